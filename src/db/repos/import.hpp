// The import facade: the one entry through which a file reaches the import pipeline.
//
// `Parse` turns a file into an import result without touching any store. The facade keeps a copy
// of every file in object storage, recognises its format and hands it to the reader of that format.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "types/id.hpp"
#include "types/import.hpp"
#include "types/time.hpp"

namespace corvantis::db::repos {

class XImportRepo {
 public:
  virtual ~XImportRepo() = default;
  // The file's records. `file_name` is the name the file came under (the path as typed, or an
  // archive entry's name): only its extension and its text in messages and storage keys count.
  virtual common::Result<std::shared_ptr<types::ImportResult>> Parse(std::string_view file_name,
                                                                     std::string_view bytes) = 0;
};

// The bucket of import copies: "corvantis-disk.<environment>".
std::string ImportBucket(std::string_view environment);
// The object key of an import copy: "/workspaces/<workspace, public form>/imports/<time>__<name>",
// the time in UTC as "2026-03-04 05:06:07.25 +0000 UTC" (fraction without trailing zeros).
std::string ImportKey(const types::ID& workspace_id, const types::Time& now, std::string_view file_name);

// The extension of a file name: the text from its last "." to the end, provided no "/" follows
// that "."; empty when there is none. A backslash is an ordinary character.
std::string FileExtension(std::string_view file_name);

}  // namespace corvantis::db::repos

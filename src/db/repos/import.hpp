// The import facade: the one entry through which a file reaches the import pipeline.
//
// `Parse` turns a file into an import result without touching any store. The facade keeps a copy
// of every file in object storage, recognises its format and hands it to the reader of that format.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "types/import.hpp"

namespace corvantis::db::repos {

class XImportRepo {
 public:
  virtual ~XImportRepo() = default;
  // The file's records. `file_name` is the name the file came under (the path as typed, or an
  // archive entry's name): only its extension and its text in messages and storage keys count.
  virtual common::Result<std::shared_ptr<types::ImportResult>> Parse(std::string_view file_name,
                                                                     std::string_view bytes) = 0;
};

// The extension of a file name: the text from its last "." to the end, provided no "/" follows
// that "."; empty when there is none. A backslash is an ordinary character.
std::string FileExtension(std::string_view file_name);

}  // namespace corvantis::db::repos

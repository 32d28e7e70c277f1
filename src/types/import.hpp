// The import result: the outcome of one conversion or workspace import, a list of import records,
// one per scenario, folder, environment or global that the input produced. The converter writes it
// as its output document.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/list.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

struct Environment;
struct Folder;
struct Global;
struct Scenario;

// One item of an import: its status, its failure's text and the converted model record. On the
// converter's road an IMPORTED record holds the record in the member matching `Type` and null in
// the other three; an ERRORED record holds the failure's text and four nulls.
struct ImportRecord {
  types::ID ID;
  ImportStatus Status;
  // Empty when the item converted.
  std::string Error;
  ImportType Type;
  std::shared_ptr<types::Scenario> Scenario;
  std::shared_ptr<types::Folder> Folder;
  std::shared_ptr<types::Environment> Environment;
  std::shared_ptr<types::Global> Global;
  // The item's source text, kept for error records of the workspace import; never written.
  std::string Raw;
};

// {"id", "status", "error", "type", "scenario", "folder", "environment", "global"}.
void WriteJson(common::JsonWriter& writer, const ImportRecord& record);

struct ImportResult {
  // In the order the importer produced them; null when never created.
  List<std::shared_ptr<ImportRecord>> Records;
  // The recognised format; empty for the joined entries of an archive.
  ImportFileType Type;
};

// {"records", "type"}.
void WriteJson(common::JsonWriter& writer, const ImportResult& result);

// Takes the records of one conversion one at a time, in the order of the import result, as soon
// as each is made, so that a caller writing them out need not hold them all. Whoever makes a
// record lets go of it once it is handed over. An empty sink leaves the records in the result.
using RecordSink = std::function<void(std::shared_ptr<ImportRecord> record)>;

}  // namespace corvantis::types

// JSON writers of the import result and its records: the converter's output document.

#include "types/import.hpp"

#include "common/json-writer.hpp"
#include "types/environment.hpp"
#include "types/folder.hpp"
#include "types/global.hpp"
#include "types/scenario.hpp"

namespace corvantis::types {

void WriteJson(common::JsonWriter& writer, const ImportRecord& record) {
  // The record's own keys, written for every record of the output: put without being looked at.
  using common::WritePlainMember;
  writer.BeginObject();
  WritePlainMember(writer, "id", record.ID);
  WritePlainMember(writer, "status", record.Status);
  WritePlainMember(writer, "error", record.Error);
  WritePlainMember(writer, "type", record.Type);
  WritePlainMember(writer, "scenario", record.Scenario);
  WritePlainMember(writer, "folder", record.Folder);
  WritePlainMember(writer, "environment", record.Environment);
  WritePlainMember(writer, "global", record.Global);
  writer.EndObject();
}

void WriteJson(common::JsonWriter& writer, const ImportResult& result) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "records", result.Records);
  WriteField(writer, "type", result.Type);
  writer.EndObject();
}

}  // namespace corvantis::types

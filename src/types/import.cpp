#include "types/import.hpp"

#include "common/json-writer.hpp"
#include "types/environment.hpp"
#include "types/folder.hpp"
#include "types/global.hpp"
#include "types/scenario.hpp"

namespace corvantis::types {

void WriteJson(common::JsonWriter& writer, const ImportRecord& record) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", record.ID);
  WriteField(writer, "status", record.Status);
  WriteField(writer, "error", record.Error);
  WriteField(writer, "type", record.Type);
  WriteField(writer, "scenario", record.Scenario);
  WriteField(writer, "folder", record.Folder);
  WriteField(writer, "environment", record.Environment);
  WriteField(writer, "global", record.Global);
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

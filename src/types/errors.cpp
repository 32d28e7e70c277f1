#include "types/errors.hpp"

#include "common/json-writer.hpp"

namespace corvantis::types {

void WriteJson(common::JsonWriter& writer, const Error& error) {
  writer.BeginObject();
  common::WriteField(writer, "scope", error.Scope);
  common::WriteField(writer, "type", error.Type);
  common::WriteField(writer, "message", error.Message);
  writer.EndObject();
}

void Errors::WriteRecord(common::JsonWriter& writer) const {
  writer.BeginObject();
  common::WriteField(writer, "errors", Errors);
  writer.EndObject();
}

void WriteJson(common::JsonWriter& writer, const types::Errors& errors) { errors.WriteRecord(writer); }

}  // namespace corvantis::types

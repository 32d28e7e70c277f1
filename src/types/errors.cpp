// The error payload: its JSON writers and its making from `common::Error`.

#include "types/errors.hpp"

#include <vector>

#include "common/error.hpp"
#include "common/json-writer.hpp"

namespace corvantis::types {

// Turns internal errors into payload entries and writes those entries as JSON. `ToGraphQL`
// converts a list through `ToGraphQLError`, and `WriteRecord` puts such a list under one key.
void WriteJson(common::JsonWriter& writer, const Error& error) {
  writer.BeginObject();
  common::WriteField(writer, "scope", error.Scope);
  common::WriteField(writer, "type", error.Type);
  common::WriteField(writer, "message", error.Message);
  writer.EndObject();
}

std::shared_ptr<Error> ToGraphQLError(const common::Error& error) {
  auto entry = std::make_shared<Error>();
  entry->Scope = ErrorScope(error.scope());
  entry->Type = ErrorType(error.type());
  entry->Message = error.message();
  return entry;
}

List<std::shared_ptr<Error>> ToGraphQL(const common::Errors& errors) {
  // Kept apart from an empty list: the vector below would turn an absent list into a present one
  // with no entries.
  if (errors.IsAbsent()) return std::nullopt;
  std::vector<std::shared_ptr<Error>> entries;
  entries.reserve(errors.size());
  for (const auto& item : errors) entries.push_back(ToGraphQLError(*item));
  return entries;
}

void Errors::WriteRecord(common::JsonWriter& writer) const {
  writer.BeginObject();
  // Inside this method `Errors` names the list member, not the enclosing type.
  common::WriteField(writer, "errors", Errors);
  writer.EndObject();
}

void WriteJson(common::JsonWriter& writer, const types::Errors& errors) { errors.WriteRecord(writer); }

}  // namespace corvantis::types

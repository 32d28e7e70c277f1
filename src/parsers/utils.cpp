#include "parsers/utils.hpp"

namespace corvantis::parsers {
namespace {

// The field when `value` is an object holding it with a value other than JSON null; else absent.
common::JsonValue FoundField(const common::JsonValue& value, std::string_view field) {
  if (!value.IsObject()) return {};
  common::JsonValue found = value.GetKey(field);
  if (!found.Exists() || found.Kind() == common::JsonKind::kNull) return {};
  return found;
}

}  // namespace

std::string ToStringValue(const common::JsonValue& found) { return found.NormalisedText(); }

bool ToBoolValue(const common::JsonValue& found) { return ToStringValue(found) == "true"; }

std::string ToString(const common::JsonValue& value, std::string_view field, std::optional<std::string_view> fallback) {
  const common::JsonValue found = FoundField(value, field);
  if (found.Exists()) return ToStringValue(found);
  return std::string(fallback.value_or(""));
}

bool ToBool(const common::JsonValue& value, std::string_view field, std::optional<bool> fallback) {
  const common::JsonValue found = FoundField(value, field);
  if (found.Exists()) return ToBoolValue(found);
  return fallback.value_or(false);
}

void ForEachPostmanVariable(const common::JsonValue& document,
                            const std::function<void(std::string name, std::string value, bool visible)>& visit) {
  const common::JsonValue values = document.GetKey("values");
  if (!values.IsArray()) return;
  values.ForEachElement([&visit](const common::JsonValue& item) {
    std::string name = ToString(item, "key");
    if (!name.empty()) visit(std::move(name), ToString(item, "value"), ToBool(item, "enabled", true));
    return true;
  });
}

}  // namespace corvantis::parsers

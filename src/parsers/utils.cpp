// Field readers of Postman environment and globals files, and the counts of their variables.

#include "parsers/utils.hpp"

#include <unordered_set>

namespace corvantis::parsers {
namespace {

// The field when `value` is an object holding it with a value other than JSON null; else absent.
common::JsonValue FoundField(const common::JsonValue& value, std::string_view field) {
  if (!value.IsObject()) return {};
  common::JsonValue found = value.GetKey(field);
  if (!found.Exists() || found.Kind() == common::JsonKind::kNull) return {};
  return found;
}

// Calls `visit` with each item of the `values` array of `document` whose name (`key`) is not
// empty, and that name, in file order, until `visit` returns false.
template <class Visit>
void ForEachNamedItem(const common::JsonValue& document, Visit&& visit) {
  const common::JsonValue values = document.GetKey("values");
  if (!values.IsArray()) return;
  values.ForEachElement([&visit](const common::JsonValue& item) {
    std::string name = ToString(item, "key");
    return name.empty() || visit(item, std::move(name));
  });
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
  ForEachNamedItem(document, [&visit](const common::JsonValue& item, std::string name) {
    visit(std::move(name), ToString(item, "value"), ToBool(item, "enabled", true));
    return true;
  });
}

PostmanVariableCount CountPostmanVariables(const common::JsonValue& document, std::uint64_t cap) {
  PostmanVariableCount count;
  std::unordered_set<std::string> names;
  ForEachNamedItem(document, [&](const common::JsonValue&, std::string name) {
    if (count.items == cap) {
      count.more = true;
      return false;
    }
    ++count.items;
    names.insert(std::move(name));
    return true;
  });
  count.names = names.size();
  return count;
}

std::uint64_t PostmanValuesLength(const common::JsonValue& document) {
  const common::JsonValue values = document.GetKey("values");
  std::uint64_t length = 0;
  if (values.IsArray()) {
    values.ForEachElement([&length](const common::JsonValue&) {
      ++length;
      return true;
    });
  }
  return length;
}

}  // namespace corvantis::parsers

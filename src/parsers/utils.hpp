// Field readers shared by the Postman environment and globals readers: the text form and the
// flag of one field of a JSON object, with a default for everything that is not there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json-path.hpp"

namespace corvantis::parsers {

// The text form of `field` of `value` when `value` is an object that has the field and the field
// is not JSON null; otherwise `fallback`, or the empty text when none is given.
std::string ToString(const common::JsonValue& value, std::string_view field,
                     std::optional<std::string_view> fallback = std::nullopt);

// The flag of `field` of `value` (see `ToBoolValue`) when `value` is an object that has the field
// and the field is not JSON null; otherwise `fallback`, or false when none is given.
bool ToBool(const common::JsonValue& value, std::string_view field, std::optional<bool> fallback = std::nullopt);

// The text form of a found field: a string's content; a number as written when it is digits
// with an optional leading minus, else in plain decimal with the fewest digits that give back the
// same 64-bit float; "true" or "false"; the JSON text of an object or an array.
std::string ToStringValue(const common::JsonValue& found);

// True exactly when the text form of `found` is "true": the JSON true and the string "true" are
// true; false, 1, "TRUE" and everything else are false.
bool ToBoolValue(const common::JsonValue& found);

// Calls `visit` with the name (`key`), value (`value`) and visibility (`enabled`, true when
// missing or null) of each item of the `values` array of `document`, in file order, in one pass
// over the array. Items whose name is empty or missing are skipped; items of the same name are
// all visited. No `values` array: no call.
void ForEachPostmanVariable(const common::JsonValue& document,
                            const std::function<void(std::string name, std::string value, bool visible)>& visit);

// What `ForEachPostmanVariable` would visit, counted without building anything: the visited
// items and their distinct names. Counting stops once more than `cap` items are counted (`more`
// is then set and the counts are those so far), so neither the cost nor the names held grow past
// the cap.
struct PostmanVariableCount {
  std::uint64_t items = 0;
  std::uint64_t names = 0;
  bool more = false;
};
PostmanVariableCount CountPostmanVariables(const common::JsonValue& document, std::uint64_t cap);

// The number of items of the `values` array of `document` (0 when there is none): a bound on the
// variables `ForEachPostmanVariable` visits, found without reading any item.
std::uint64_t PostmanValuesLength(const common::JsonValue& document);

}  // namespace corvantis::parsers

// The response-header checks of a stored step, read back from the text the step keeps of them.
//
// Kept apart from the step store because it reads the text with the raw-text JSON path reader,
// whose value type shares its name with the reader of stored records.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "types/scenario.hpp"

namespace corvantis::db::repos {

// One entry per member of an object, in text order; one per element of an array, or one for a
// single value, with empty names; none for a text that begins no JSON value. Values as text: a
// string unescaped, an integer as written, another number in the shortest plain decimal, true and
// false as words, null as "", an object or array as its raw JSON.
std::vector<std::shared_ptr<types::StepResponseHeaderValidation>> ReadHeaderChecks(std::string_view text);

}  // namespace corvantis::db::repos

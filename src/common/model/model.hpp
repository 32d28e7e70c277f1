// The common helpers that speak the model's types: identifier lists, optional identifiers,
// enumeration normalisers and access-control strings. They sit above `types`, apart from the
// model-free helpers of common/common.hpp, which the model itself builds on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"

namespace corvantis::common::model {

// True when `list` holds an identifier with the same raw text as `id`.
bool ContainsID(const std::vector<types::ID>& list, const types::ID& id);
// The position of the first identifier equal to `id`, or -1.
long long IndexOfID(const std::vector<types::ID>& list, const types::ID& id);
// `list` without repeats; first occurrences keep their order.
std::vector<types::ID> DeduplicateIDs(const std::vector<types::ID>& list);
// The elements of `wanted` that `source` lacks, in the order of `wanted`, repeats kept.
std::vector<types::ID> FindMissingIDs(const std::vector<types::ID>& source, const std::vector<types::ID>& wanted);
// A list as messages print it: "[", the public forms separated by single blanks, "]".
std::string IDListText(const std::vector<types::ID>& list);

// The present identifier, or the zero identifier when absent.
types::ID ToID(const std::optional<types::ID>& value);

// The empty text gives NOT_SET, a valid method is kept, anything else gives INVALID.
types::ScenarioMethod ToScenarioMethod(std::string_view text);
// `text` without blanks at both ends and upper-cased: NONE when that is empty, the type when it is
// valid, else the failure "`%s` is not a valid HTTPRequestType value" quoting `text` as given.
Result<types::HTTPRequestType> ToHTTPRequestType(std::string_view text);

// "WORKSPACE:<id>:<permission>" and "WORKSPACE:<id>:*", the identifier in public form.
std::vector<std::string> ToWorkspaceACL(const types::ID& workspace_id, std::string_view permission);
// "USER:<id>:<permission>" and "USER:<id>:*", the identifier in public form.
std::vector<std::string> ToUserACL(const types::ID& user_id, std::string_view permission);
// The caller's access entries: the workspace pair when the workspace is not zero, then the user
// pair when the user is not zero; empty when both are zero.
std::vector<std::string> ToACL(const types::ID& workspace_id, const types::ID& user_id, std::string_view permission);

}  // namespace corvantis::common::model

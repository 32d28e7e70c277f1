// The model-typed helpers: identifier lists, enumeration normalisers and access-control strings.

#include "common/model/model.hpp"

#include <unordered_set>
#include <utility>

#include "common/failure.hpp"
#include "common/string.hpp"

namespace corvantis::common::model {
namespace {

// Stateless helpers that search, deduplicate and print identifier lists, turn text into
// enumeration values and build access-control strings. Membership tests rest on the index search,
// and both the workspace and user builders go through one pair builder, which puts the
// exact-permission entry before the `*` entry. The combined builder joins their results, workspace
// first.
std::vector<std::string> ACLPair(std::string_view kind, const types::ID& id, std::string_view permission) {
  const std::string public_id = id.String();
  return {Sprintf("%s:%s:%s", kind, public_id, permission), Sprintf("%s:%s:*", kind, public_id)};
}

}  // namespace

bool ContainsID(const std::vector<types::ID>& list, const types::ID& id) { return IndexOfID(list, id) >= 0; }

long long IndexOfID(const std::vector<types::ID>& list, const types::ID& id) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == id) return static_cast<long long>(i);
  }
  // No valid index is negative, so ContainsID can test for >= 0 and still count a match at
  // position 0.
  return -1;
}

std::vector<types::ID> DeduplicateIDs(const std::vector<types::ID>& list) {
  std::vector<types::ID> unique;
  std::unordered_set<types::ID> seen;
  for (const types::ID& id : list) {
    // `insert` reports true only for an identifier not yet seen, so a, b, a gives a, b.
    if (seen.insert(id).second) unique.push_back(id);
  }
  return unique;
}

std::vector<types::ID> FindMissingIDs(const std::vector<types::ID>& source, const std::vector<types::ID>& wanted) {
  const std::unordered_set<types::ID> present(source.begin(), source.end());
  std::vector<types::ID> missing;
  for (const types::ID& id : wanted) {
    // A missing identifier isn't added to `present`, so source {a} with wanted {b, a, b} gives b,
    // b.
    if (present.count(id) == 0) missing.push_back(id);
  }
  return missing;
}

std::string IDListText(const std::vector<types::ID>& list) {
  std::string text = "[";
  for (std::size_t id_idx = 0; id_idx < list.size(); ++id_idx) {
    // The blank goes before each element but the first, so an empty list prints as "[]".
    if (id_idx > 0) text += ' ';
    text += list[id_idx].String();
  }
  return text + "]";
}

types::ID ToID(const std::optional<types::ID>& value) { return value.value_or(types::ID()); }

types::ScenarioMethod ToScenarioMethod(std::string_view text) {
  if (text.empty()) return types::ScenarioMethod::NOT_SET;
  types::ScenarioMethod method(text);
  if (method.IsValid()) return method;
  return types::ScenarioMethod::INVALID;
}

Result<types::HTTPRequestType> ToHTTPRequestType(std::string_view text) {
  // " json " is looked up as "JSON", and text of blanks alone ends as NONE, not as a failure.
  const std::string upper = ToUpper(TrimBlanks(text));
  if (upper.empty()) return types::HTTPRequestType(types::HTTPRequestType::NONE);
  types::HTTPRequestType type(upper);
  if (!type.IsValid()) return Errorf("`%s` is not a valid HTTPRequestType value", text);
  return type;
}

std::vector<std::string> ToWorkspaceACL(const types::ID& workspace_id, std::string_view permission) {
  return ACLPair("WORKSPACE", workspace_id, permission);
}

std::vector<std::string> ToUserACL(const types::ID& user_id, std::string_view permission) {
  return ACLPair("USER", user_id, permission);
}

std::vector<std::string> ToACL(const types::ID& workspace_id, const types::ID& user_id, std::string_view permission) {
  std::vector<std::string> acl;
  // Skipping a zero identifier keeps entries naming it out of the result.
  if (!workspace_id.IsZero()) acl = ToWorkspaceACL(workspace_id, permission);
  if (!user_id.IsZero()) {
    // The returned vector lives until the loop ends, so its strings can be moved out instead of
    // copied.
    for (std::string& entry : ToUserACL(user_id, permission)) acl.push_back(std::move(entry));
  }
  return acl;
}

}  // namespace corvantis::common::model

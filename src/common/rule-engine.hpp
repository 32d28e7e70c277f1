// The rule engine behind the record validator: checks records and single values against the rule
// texts their fields declare (see common/record-fields.hpp) and lists every broken rule.
//
// Rule texts are comma-separated rules, applied in order; the first broken one is the field's only
// failure:
//   required    text not empty, number not zero, flag true, reference or list present, time not
//               zero (the identifier "0" is present: it is not the empty text)
//   omitempty   skip the remaining rules when the value has none (as `required` tells)
//   max=N       texts count characters, lists elements, numbers compare by value
//   min=N       as max, from below
//   oneof=A B   the text (or integer) is one of the blank-separated values ('a b' quotes a blank)
//   dive        the remaining rules apply to every element of the list, named "<field>[<index>]"
//   -           (alone) the field is not checked at all
//   any tag given to `RegisterRule`
// A null reference passes every rule but `required`. After its rules, a record value (or a present
// reference to one) is always descended into; list elements only under `dive`. In a parameter,
// "0x2C" stands for a comma and "0x7C" for a bar.
//
// Misuse (an unknown rule, a rule that cannot check the value's kind, `dive` over something that is
// no list, a non-record given to `Struct`, nesting deeper than `kMaxDepth`) is reported as the
// engine's own failure, never as a crash.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.hpp"
#include "common/record-fields.hpp"
#include "common/result.hpp"

namespace corvantis::common {

// One broken rule.
struct FieldFailure {
  // The record's type name and the names of the fields down to the failing one, joined by "."
  // ("ScenarioInput.steps[0].title"); for a single value it starts at the element ("[0].title")
  // or is empty.
  std::string Namespace;
  // The failing field's name ("title", "steps[0]"); empty for a single value.
  std::string Field;
  // The rule that failed ("max") and its parameter ("1000").
  std::string Tag;
  std::string Param;

  // "Key: '<Namespace>' Error:Field validation for '<Field>' failed on the '<Tag>' tag".
  std::string Error() const;

  friend bool operator==(const FieldFailure&, const FieldFailure&) = default;
};
using FieldFailures = std::vector<FieldFailure>;

// The engine's failure for broken rules: each `FieldFailure::Error` text, joined by LF.
class ValidationErrors final : public Failure::Impl {
 public:
  explicit ValidationErrors(FieldFailures failures) : failures_(std::move(failures)) {}
  std::string Text() const override;
  const FieldFailures& failures() const { return failures_; }

 private:
  FieldFailures failures_;
};

// How fields are named in namespaces.
enum class FieldNaming {
  kOwnName,   // the member's own name ("Title"): the engine's default settings
  kJsonName,  // the JSON key ("title"), or the own name when the JSON tag is "-" or empty
};

// A custom rule: true when `value` (never a null reference; references are followed) passes with
// the rule's parameter `param` (empty when none was given).
using RuleCheck = std::function<bool(const ValueRef& value, std::string_view param)>;

class RuleEngine {
 public:
  // Deepest nesting of records and list elements walked; deeper values are misuse.
  static constexpr int kMaxDepth = 64;

  explicit RuleEngine(FieldNaming naming = FieldNaming::kOwnName);

  // Makes `tag` usable in rule texts, replacing a built-in rule of that name (max, min, oneof).
  // Fails for an empty check, an empty tag, a tag holding ',', '=', '|' or a blank, and the tags
  // the rule syntax needs (required, omitempty, dive, -).
  Failure RegisterRule(std::string_view tag, RuleCheck check);

  // Fails when `rules` does not parse: an unknown rule, a parameter missing, not a number or not
  // allowed.
  Failure CheckRules(std::string_view rules) const;
  // Fails when a rule text that `record` (a record or a present reference to one) declares for
  // one of its own fields does not parse, or when it gives no type name.
  Failure CheckRecord(const ValueRef& record) const;

  // The broken rules of a record or a present reference to one, in field order, depth first; or
  // the misuse failure.
  Result<FieldFailures> Struct(const ValueRef& value) const;
  // The broken rules of a single value against `rules` (empty rules: none); or the misuse failure.
  Result<FieldFailures> Var(const ValueRef& value, std::string_view rules) const;

  // `Struct` and `Var` as one failure value: empty when valid, a `ValidationErrors` for broken
  // rules, or the misuse failure.
  Failure ValidateStruct(const ValueRef& value) const;
  Failure ValidateVar(const ValueRef& value, std::string_view rules) const;

  FieldNaming naming() const { return naming_; }
  // The check registered for `tag`; null when none is.
  const RuleCheck* CustomRule(std::string_view tag) const;

 private:
  FieldNaming naming_;
  std::map<std::string, RuleCheck, std::less<>> custom_;
};

}  // namespace corvantis::common

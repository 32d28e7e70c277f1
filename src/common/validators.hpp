// The record validator handed to the stores: checks records, lists of records and single values
// against the rules their fields declare (common/record-fields.hpp tells how a record declares
// them) and reports every broken rule as an exposed `Error` with an English message, collected in
// an `Err`:
//
//   if (auto failure = validator.ValidateStruct(input)) return E()->Wrap(failure);
//
// Messages name fields by their JSON keys under the record's type name ("ScenarioInput.title";
// list elements as "steps[0]"): "`ScenarioInput.title` must have a value." for required, "length
// of `ScenarioInput.title` must be less than or equal to 1000." for max, and for every other rule
// "Key: 'UpdateFolderInput.name' Error:Field validation for 'name' failed on the 'min' tag".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/failure.hpp"
#include "common/record-fields.hpp"
#include "common/rule-engine.hpp"

namespace corvantis::common {

// The validator as the stores see it. Each operation gives an empty failure when the value is
// valid, else an `Err` (level ERROR) holding `ErrXValidator`, the operation's own marker and one
// exposed `Error` (scope VALIDATION, type VALIDATION_INVALID_INPUT, level INFO) per broken rule.
// When the value cannot be checked at all (not a record, an unknown rule, `dive` over something
// that is no list, nesting too deep) the `Err` holds the two markers and, at level
// UNEXPECTED_ERROR, `ErrUnexpectedError` and `ErrXValidatorFieldErrorCastFailure`.
class XValidator {
 public:
  virtual ~XValidator() = default;

  // Every element of a list by its own rules ("omitempty,dive"): an absent, null or empty list
  // passes. A failure is a new `Err` holding `ErrXValidator`, `ErrXValidatorValidateSlice` and the
  // failure of `ValidateValue` as one element.
  virtual Failure ValidateSlice(const ValueRef& value) const = 0;
  // A record or a reference to one; an absent value (no value at all) passes, a null reference
  // cannot be checked. Marker `ErrXValidatorValidateStruct`.
  virtual Failure ValidateStruct(const ValueRef& value) const = 0;
  // A single value against a rule text; an absent value or an empty rule text passes. Marker
  // `ErrXValidatorValidateValue`.
  virtual Failure ValidateValue(const ValueRef& value, std::string_view rules) const = 0;
};

class Validator final : public XValidator {
 public:
  // Fields named by their JSON keys, the English messages above.
  Validator();

  // Adds a custom rule (see `RuleEngine::RegisterRule`); its failures get the generic message.
  Failure RegisterRule(std::string_view tag, RuleCheck check) { return validate_.RegisterRule(tag, std::move(check)); }
  // The engine underneath, e.g. to check that declared rule texts parse.
  const RuleEngine& engine() const { return validate_; }

  // The English message of one broken rule, blanks trimmed at both ends.
  static std::string Message(const FieldFailure& failure);

  // XValidator
  Failure ValidateSlice(const ValueRef& value) const override;
  Failure ValidateStruct(const ValueRef& value) const override;
  Failure ValidateValue(const ValueRef& value, std::string_view rules) const override;

 private:
  RuleEngine validate_;
};

// The shared validator of the wiring; cannot fail.
std::unique_ptr<Validator> NewValidator();

}  // namespace corvantis::common

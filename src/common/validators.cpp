// The record validator: the rule engine's failures as exposed `Error`s with English messages.

#include "common/validators.hpp"

#include "common/err.hpp"
#include "common/error.hpp"
#include "common/string.hpp"

namespace corvantis::common {
namespace {

// The rule text that checks every element of a list and lets an empty one pass.
constexpr std::string_view kSliceRules = "omitempty,dive";

// Turns the engine's answer into one `Failure` under the caller's `marker`, telling apart a check
// that could not run, a valid value and a list of broken rules.
Failure Report(const Result<FieldFailures>& result, const Failure& marker) {
  if (!result) return E(ErrXValidator, marker)->UnexpectedError(ErrXValidatorFieldErrorCastFailure);
  // Has to return before `err` is built, because an `Err` holding just the two markers would
  // already count as a failure to the caller.
  if (result->empty()) return {};
  auto err = E(ErrXValidator, marker);
  for (const FieldFailure& failure : *result) {
    // Each broken rule gets its own `Error`, in the engine's order; `internal` set to false is
    // what exposes its message.
    err->Wrap(Error::Make(Validator::Message(failure), /*internal=*/false)
                  ->Scope(ErrorScopeValidation)
                  ->Type(ErrorTypeValidationInvalidInput)
                  ->Level(ErrorLevelInfo));
  }
  return err;
}

}  // namespace

Validator::Validator() : validate_(FieldNaming::kJsonName) {}

std::string Validator::Message(const FieldFailure& failure) {
  std::string message;
  if (failure.Tag == "required") {
    // With no namespace the backquotes are dropped too, leaving " must have a value."; the trim at
    // the end removes the leading blank.
    const std::string name = failure.Namespace.empty() ? std::string() : "`" + failure.Namespace + "`";
    message = name + " must have a value.";
  } else if (failure.Tag == "max") {
    message = "length of `" + failure.Namespace + "` must be less than or equal to " + failure.Param + ".";
  } else {
    message = failure.Error();
  }
  return std::string(TrimBlanks(message));
}

Failure Validator::ValidateSlice(const ValueRef& value) const {
  // The inner failure already carries the markers of `ValidateValue`, so it is nested whole
  // instead of being merged into the outer `Err`.
  const Failure failure = ValidateValue(value, kSliceRules);
  if (failure.IsNone()) return {};
  return E(ErrXValidator, ErrXValidatorValidateSlice, failure);
}

Failure Validator::ValidateStruct(const ValueRef& value) const {
  // Absence is settled here, before the engine is asked; a null reference is not absent and goes
  // on to `Struct`.
  if (value.IsAbsent()) return {};
  return Report(validate_.Struct(value), ErrXValidatorValidateStruct);
}

Failure Validator::ValidateValue(const ValueRef& value, std::string_view rules) const {
  if (value.IsAbsent() || rules.empty()) return {};
  return Report(validate_.Var(value, rules), ErrXValidatorValidateValue);
}

std::unique_ptr<Validator> NewValidator() { return std::make_unique<Validator>(); }

}  // namespace corvantis::common

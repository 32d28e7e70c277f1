// `Err`: an accumulating failure that collects marker errors, detailed failures and metadata under
// a level, and the shared marker errors and message formats around it.
//
// Like `Error`, an `Err` is handled by reference (`std::shared_ptr<Err>`); every builder changes
// the object it is called on and returns it, and it converts to a `Failure` holding that object:
//
//   return E()->NilPointer("input")->ScenarioID(id);
//
// Markers are process-wide failures whose text is their own name; recognise them with `Is`.
//
// Use an `Err` where one operation gathers several failures, markers and metadata under a level:
// the record validator, the placeholder language, the workspace content store and the access
// services. A single classified failure is an `Error` (common/error.hpp), a plain one a `Failure`
// (common/failure.hpp).
#pragma once

#include <concepts>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/failure.hpp"

namespace corvantis::common {

// The severity of an `Err`.
using ErrLevel = std::string;

inline constexpr std::string_view ErrLevelInfo = "INFO";
inline constexpr std::string_view ErrLevelWarning = "WARNING";
inline constexpr std::string_view ErrLevelError = "ERROR";
inline constexpr std::string_view ErrLevelUnexpectedError = "UNEXPECTED_ERROR";

inline constexpr std::string_view ErrMetaWorkspaceID = "WORKSPACE_ID";
inline constexpr std::string_view ErrMetaScenarioID = "SCENARIO_ID";
inline constexpr std::string_view ErrMetaStepID = "STEP_ID";
inline constexpr std::string_view ErrMetaStep = "STEP";
// One metadata line: the key, then the value in its default text form.
inline constexpr std::string_view ErrMetaTemplate = "`%s`: `%v`";
// Separator of `Err` texts and metadata lines.
inline constexpr std::string_view NewLine = "\r\n";
inline constexpr std::string_view ErrNilPointerMessage = "unexpected `nil` pointer was provided for %s";
inline constexpr std::string_view ErrInvalidInterpolatedStringMessage = "`%s` is not a valid `InterpolatedString`";

// Markers. Made before `main`; not to be used by other static initialisers.
extern const Failure ErrUnexpectedError;
extern const Failure ErrNilPointer;
extern const Failure ErrInvalidInterpolatedString;
extern const Failure ErrPostgres;
extern const Failure ErrXValidator;
extern const Failure ErrXValidatorValidateStruct;
extern const Failure ErrXValidatorValidateSlice;
extern const Failure ErrXValidatorValidateValue;
extern const Failure ErrXValidatorFieldErrorCastFailure;

namespace err_detail {
inline Failure ToFailure(Failure failure) { return failure; }
inline Failure ToFailure(const Errors& list) { return list.E(); }
// The model's identifier type, `types::ID`, told by its shape: this header sits below the model.
template <class T>
concept Identifier = requires(const T& id) {
  { id.Raw() } -> std::same_as<const std::string&>;
  { id.String() } -> std::convertible_to<std::string>;
};
}  // namespace err_detail

class Err final : public Failure::Impl, public std::enable_shared_from_this<Err> {
  struct Private {};

 public:
  using Ref = std::shared_ptr<Err>;

  // Level ERROR, no elements, no metadata. Use `E`.
  explicit Err(Private) : level_(ErrLevelError) {}
  static Ref Make() { return std::make_shared<Err>(Private{}); }

  // Appends each failure (a `Failure`, `Error`, `Err` or `Errors`): an absent one is skipped, an
  // `Errors` list adds its elements one by one, anything else is added whole. A failure that
  // contains this `Err` is skipped too, so that no `Err` ever holds itself.
  template <class... Failures>
  Ref Wrap(const Failures&... failures) {
    return WrapAll(std::vector<Failure>{err_detail::ToFailure(failures)...});
  }
  Ref WrapAll(const std::vector<Failure>& failures);
  // Appends a plain text failure with exactly `text`.
  Ref Message(std::string_view text);
  // Appends `ErrNilPointer`, then "unexpected `nil` pointer was provided for <field>".
  Ref NilPointer(std::string_view field);
  // Appends `ErrInvalidInterpolatedString`, "`<value>` is not a valid `InterpolatedString`" and
  // the cause when there is one.
  Ref InvalidInterpolatedString(std::string_view value, const Failure& cause = Failure());
  // Appends `ErrPostgres`, then the cause when there is one.
  Ref Postgres(const Failure& cause);
  // Appends a new exposed `Error` (scope VALIDATION, the given type, level INFO) whose message is
  // the cause's text, unchanged. Nothing is appended for an absent cause.
  Ref AsValidationError(std::string_view type, const Failure& cause);
  // Sets the level UNEXPECTED_ERROR, appends `ErrUnexpectedError`, then the failures as `Wrap`.
  template <class... Failures>
  Ref UnexpectedError(const Failures&... failures) {
    return UnexpectedErrorAll(std::vector<Failure>{err_detail::ToFailure(failures)...});
  }
  Ref UnexpectedErrorAll(const std::vector<Failure>& failures);

  // Metadata WORKSPACE_ID, SCENARIO_ID or STEP_ID (printed in public form), replacing an earlier one.
  template <err_detail::Identifier Id>
  Ref WorkspaceID(const Id& id) { return SetMetadata(ErrMetaWorkspaceID, id); }
  template <err_detail::Identifier Id>
  Ref ScenarioID(const Id& id) { return SetMetadata(ErrMetaScenarioID, id); }
  template <err_detail::Identifier Id>
  Ref StepID(const Id& id) { return SetMetadata(ErrMetaStepID, id); }
  // Metadata `name` = `value`, printed in its default text form; replaces an earlier value.
  Ref SetMetadata(std::string_view name, const FormatArg& value);

  Ref Info();
  Ref Warning();
  Ref Unexpected();
  const ErrLevel& Level() const { return level_; }

  // False for an absent target; true when any element is the target or wraps it.
  bool Is(const Failure& target) const;

  // `ToErrors` of every element, concatenated in order; absent when there are no elements.
  common::Errors Errors() const;

  // The texts of the elements joined by CR LF.
  std::string Text() const override;
  // One "`key`: `value`" line per metadata entry in key order, then the `Meta` of every element
  // that is itself an `Err` (even when empty), all joined by CR LF.
  std::string Meta() const;
  // `Text` and `Meta`, each only when not empty, joined by CR LF.
  std::string String() const;

  std::vector<Failure> Causes() const override { return errors_; }
  const std::vector<Failure>& Elements() const { return errors_; }

 private:
  void Append(const Failure& failure);

  std::vector<Failure> errors_;
  std::map<std::string, FormatArg, std::less<>> meta_;
  ErrLevel level_;
};

// A new `Err` (level ERROR, no metadata) holding `failures` as `Wrap` adds them.
template <class... Failures>
Err::Ref E(const Failures&... failures) {
  return Err::Make()->Wrap(failures...);
}

}  // namespace corvantis::common

// `Err`: the shared markers, the builders that collect failures under a level, and its text forms.

#include "common/err.hpp"

namespace corvantis::common {
namespace {

// The separator goes between parts and empty parts are not skipped: {"a", "", "b"} gives "a", CR
// LF, CR LF, "b". A caller that wants no blank lines has to drop empty parts first, as `String`
// does.
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t idx = 0; idx < parts.size(); ++idx) {
    if (idx > 0) out += NewLine;
    out += parts[idx];
  }
  return out;
}

}  // namespace

const Failure ErrUnexpectedError = Failure::New("ErrUnexpectedError");
const Failure ErrNilPointer = Failure::New("ErrNilPointer");
const Failure ErrInvalidInterpolatedString = Failure::New("ErrInvalidInterpolatedString");
const Failure ErrPostgres = Failure::New("ErrPostgres");
const Failure ErrXValidator = Failure::New("ErrXValidator");
const Failure ErrXValidatorValidateStruct = Failure::New("ErrXValidatorValidateStruct");
const Failure ErrXValidatorValidateSlice = Failure::New("ErrXValidatorValidateSlice");
const Failure ErrXValidatorValidateValue = Failure::New("ErrXValidatorValidateValue");
const Failure ErrXValidatorFieldErrorCastFailure = Failure::New("ErrXValidatorFieldErrorCastFailure");

void Err::Append(const Failure& failure) {
  if (failure.IsNone()) return;
  // A list is unpacked so that its errors become elements of their own, which `Text` then joins by
  // CR LF like the rest. An absent or empty list adds nothing.
  if (const auto list = failure.As<ErrorsFailure>()) {
    for (const auto& item : list->list()) errors_.emplace_back(item);
    return;
  }
  // Holding itself, directly or through a nested Err, would make every text form recurse forever.
  if (failure.Is(Failure(shared_from_this()))) return;
  errors_.push_back(failure);
}

Err::Ref Err::WrapAll(const std::vector<Failure>& failures) {
  for (const auto& failure : failures) Append(failure);
  return shared_from_this();
}

Err::Ref Err::Message(std::string_view text) {
  Append(Failure::New(std::string(text)));
  return shared_from_this();
}

Err::Ref Err::NilPointer(std::string_view field) {
  // The marker goes in before the detail, so for the field "input" `Text` starts with the line
  // "ErrNilPointer" and the sentence naming `input` follows.
  Append(ErrNilPointer);
  Append(Failure::New(Sprintf(ErrNilPointerMessage, field)));
  return shared_from_this();
}

Err::Ref Err::InvalidInterpolatedString(std::string_view value, const Failure& cause) {
  Append(ErrInvalidInterpolatedString);
  Append(Failure::New(Sprintf(ErrInvalidInterpolatedStringMessage, value)));
  Append(cause);
  return shared_from_this();
}

Err::Ref Err::Postgres(const Failure& cause) {
  Append(ErrPostgres);
  Append(cause);
  return shared_from_this();
}

Err::Ref Err::AsValidationError(std::string_view type, const Failure& cause) {
  if (cause.IsNone()) return shared_from_this();
  // The cause's text is passed as an argument to "%s", since a percent sign in it would otherwise
  // be read as a format directive. Only the text is carried over: `Is` can't find the cause's own
  // markers through this element.
  Append(NewError("%s", cause.Text())->Scope(ErrorScopeValidation)->Type(type)->Level(ErrorLevelInfo)->Exposed());
  return shared_from_this();
}

Err::Ref Err::UnexpectedErrorAll(const std::vector<Failure>& failures) {
  level_ = ErrLevelUnexpectedError;
  // Nothing here looks for an earlier marker, so a second call appends it again.
  Append(ErrUnexpectedError);
  return WrapAll(failures);
}

Err::Ref Err::SetMetadata(std::string_view name, const FormatArg& value) {
  // The map sorts by key, so `Meta` does not follow the order of the calls: STEP_ID set before
  // SCENARIO_ID is still printed after it.
  meta_.insert_or_assign(std::string(name), value);
  return shared_from_this();
}

Err::Ref Err::Info() {
  level_ = ErrLevelInfo;
  return shared_from_this();
}

Err::Ref Err::Warning() {
  level_ = ErrLevelWarning;
  return shared_from_this();
}

Err::Ref Err::Unexpected() {
  level_ = ErrLevelUnexpectedError;
  return shared_from_this();
}

bool Err::Is(const Failure& target) const {
  if (target.IsNone()) return false;
  for (const auto& element : errors_) {
    if (element.Is(target)) return true;
  }
  return false;
}

Errors Err::Errors() const {
  if (errors_.empty()) return {};
  // The list starts present but empty, unlike a default-made one, which is absent. `common::` is
  // needed because inside the class `Errors` names this method. `ToErrors` calls back into this
  // method for a nested `Err`; the recursion ends because `Append` refuses an element that
  // contains this object.
  common::Errors all(std::vector<Error::Ref>{});
  for (const auto& element : errors_) {
    for (const auto& item : ToErrors(element)) all.Append(item);
  }
  return all;
}

std::string Err::Text() const {
  std::vector<std::string> parts;
  parts.reserve(errors_.size());
  for (const auto& element : errors_) parts.push_back(element.Text());
  return Join(parts);
}

std::string Err::Meta() const {
  std::vector<std::string> parts;
  for (const auto& [key, value] : meta_) parts.push_back(FormatText(ErrMetaTemplate, {FormatArg(key), value}));
  for (const auto& element : errors_) {
    // A nested `Err` without metadata still adds an empty part, so one STEP entry followed by such
    // an element gives the STEP line with a CR LF at its end.
    if (const auto nested = element.As<Err>()) parts.push_back(nested->Meta());
  }
  return Join(parts);
}

std::string Err::String() const {
  std::vector<std::string> parts;
  // `text` is a copy because the elements of an initializer list are const and could not be moved
  // from.
  for (auto text : {Text(), Meta()}) {
    if (!text.empty()) parts.push_back(std::move(text));
  }
  return Join(parts);
}

}  // namespace corvantis::common

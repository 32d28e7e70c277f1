// The request token of a placeholder: what a placeholder of a stored step refers to. The
// operations are members of `Placeholder` (placeholder.hpp).
#include "common/is/placeholder.hpp"

#include "common/unicode.hpp"
#include "types/id.hpp"

namespace corvantis::common::is {
namespace {

// Turns a parsed placeholder into a request token: the dispatcher picks a converter by type, and
// each converter checks the type again, so it can also be called directly. A token is built from a
// kind name, a sub-type that only random values fill, and the identifier or, without one, the key.
constexpr std::string_view kTokenGlobal = "global";
constexpr std::string_view kTokenRandom = "random";
constexpr std::string_view kTokenTemplate = "template";
constexpr std::string_view kTokenReference = "reference";

Failure Refusal(const PlaceholderType& type, std::string_view kind) {
  return Failure::New(Sprintf("cannot transform a `%s` placeholder to %s `RequestToken`", type.String(), kind));
}

}  // namespace

// Call only after `HasID()` is true: the options pointer and the identifier option are
// dereferenced unchecked.
std::string Placeholder::DecodedID() const {
  return types::ID(options_->Get(kIDOption)->ID()).Decode();
}

Result<types::RequestToken> Placeholder::ToRequestToken() const {
  // An invalid placeholder has the empty type too, so it gives a global token with an empty key;
  // `Validate` tells the two apart.
  if (type_ == PlaceholderTypeGlobal) return ToGlobalRequestToken();
  if (type_ == PlaceholderTypeRandom) return ToRandomRequestToken();
  if (type_ == PlaceholderTypeReference) return ToReferenceRequestToken();
  return Failure::New(Sprintf("`%s` cannot be mapped to a RequestToken", type_.String()));
}

Result<types::RequestToken> Placeholder::ToGlobalRequestToken() const {
  if (type_ != PlaceholderTypeGlobal) return Refusal(type_, kTokenGlobal);
  return types::RequestToken{std::string(kTokenGlobal), {}, HasID() ? DecodedID() : key_};
}

Result<types::RequestToken> Placeholder::ToRandomRequestToken() const {
  if (type_ != PlaceholderTypeRandom) return Refusal(type_, kTokenRandom);
  if (IsRandom()) {
    // Only the sub-type is lower-cased: "{{$Email}}" gives "random", "email", "Email".
    return types::RequestToken{std::string(kTokenRandom), ToLower(key_), HasID() ? options_->ID() : key_};
  }
  // Unlike a random value or a reference, a template's identifier is decoded.
  return types::RequestToken{std::string(kTokenTemplate), {}, HasID() ? DecodedID() : key_};
}

Result<types::RequestToken> Placeholder::ToReferenceRequestToken() const {
  if (type_ != PlaceholderTypeReference) return Refusal(type_, kTokenReference);
  return types::RequestToken{std::string(kTokenReference), {}, HasID() ? options_->ID() : key_};
}

}  // namespace corvantis::common::is

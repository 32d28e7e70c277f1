// `HTTPCookie`: its scope set from its user after each store round trip, and its JSON writer.

#include "types/cookie.hpp"

#include "common/record-json.hpp"

namespace corvantis::types {

void HTTPCookie::patch() { Scope = UserID.IsZero() ? HTTPCookieScope::WORKSPACE : HTTPCookieScope::USER; }

common::Failure HTTPCookie::AfterSelect() {
  patch();
  return {};
}

common::Failure HTTPCookie::AfterInsert() {
  patch();
  return {};
}

common::Failure HTTPCookie::AfterUpdate() {
  patch();
  return {};
}

void WriteJson(common::JsonWriter& writer, const HTTPCookie& cookie) { common::WriteRecord(writer, cookie); }

}  // namespace corvantis::types

#include "types/cookie.hpp"

#include "common/json-writer.hpp"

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

void WriteJson(common::JsonWriter& writer, const HTTPCookie& cookie) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", cookie.ID);
  WriteField(writer, "name", cookie.Name);
  WriteField(writer, "value", cookie.Value);
  WriteField(writer, "domain", cookie.Domain);
  WriteField(writer, "expires", cookie.Expires);
  WriteField(writer, "httpOnly", cookie.HTTPOnly);
  WriteField(writer, "maxAge", cookie.MaxAge);
  WriteField(writer, "path", cookie.Path);
  WriteField(writer, "sameSite", cookie.SameSite);
  WriteField(writer, "secure", cookie.Secure);
  WriteField(writer, "partitioned", cookie.Partitioned);
  WriteField(writer, "included", cookie.Included);
  WriteField(writer, "raw", cookie.Raw);
  WriteField(writer, "createdAt", cookie.CreatedAt);
  WriteField(writer, "valueUpdatedAt", cookie.ValueUpdatedAt);
  WriteField(writer, "scope", cookie.Scope);
  writer.EndObject();
}

}  // namespace corvantis::types

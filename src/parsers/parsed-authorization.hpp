// The format-neutral authorization of a request, as a collection reader found it, and its
// conversion into the system's authentication input.
//
// The SoapUI project reader fills these records; `ToAuthenticationInput` fixes every default the
// input of such a reader gets. Nothing here fails, keeps state or does input or output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "types/authentication.hpp"

namespace corvantis::parsers {

// The authorization kind as a reader names it: the SoapUI reader writes one of the constants
// below; `ToAuthenticationInput` also understands the other spellings it lists.
using AuthType = std::string;

inline constexpr std::string_view kAuthTypeBasic = "basic";
inline constexpr std::string_view kAuthTypeNTLM = "ntlm";
inline constexpr std::string_view kAuthTypeOAuth1 = "oauth1";
inline constexpr std::string_view kAuthTypeOAuth2 = "oauth2";

struct ParsedBasicAuth {
  std::string Username;
  std::string Password;
};

struct ParsedNTLMAuth {
  std::string Username;
  std::string Password;
  std::string Domain;
};

struct ParsedOAuth1Auth {
  std::string Username;
  std::string Password;
  std::string Domain;
  std::string ProfileName;
  std::string ConsumerKey;
  std::string ConsumerSecret;
  std::string AccessToken;
  std::string AccessTokenSecret;
  std::string AuthorizationURI;
  std::string AccessTokenURI;
  std::string TemporaryTokenURI;
  std::string RedirectURI;
  std::string AccessTokenPosition;
};

struct ParsedOAuth2Auth {
  std::string AccessToken;
  std::string RefreshToken;
  std::string AccessTokenPosition;
  std::string Flow;
  std::string RefreshAccessTokenMethod;
  std::string AccessTokenExpirationTime;
  std::string AccessTokenExpirationTimeUnit;
  std::string AuthorizationURI;
  std::string AccessTokenURI;
  std::string RedirectURI;
  std::string ClientID;
  std::string ClientSecret;
  std::string Scope;
  std::string ProfileName;
};

// The kind and one optional settings record per kind; only the record of the kind is read.
struct ParsedAuthorization {
  AuthType Type;
  std::optional<ParsedBasicAuth> Basic;
  std::optional<ParsedNTLMAuth> NTLM;
  std::optional<ParsedOAuth1Auth> OAuth1;
  std::optional<ParsedOAuth2Auth> OAuth2;
};

// The authentication input of `authorization`; always a record:
// - no authorization gives the kind NOT_SET;
// - the kind is `Type` trimmed of white space and lower-cased: "none", "noauth", "no_auth" give
//   NO_AUTH; "basic" BASIC_AUTH; "ntlm" NTLM; "oauth1", "oauth_1", "oauth 1" OAUTH1; "oauth2",
//   "oauth_2", "oauth 2" OAUTH2; anything else NOT_SET;
// - a kind whose settings record is absent gives NOT_SET; otherwise only that kind's settings
//   input is set, from the record's values trimmed of white space and the fixed defaults of a
//   reader's authentication (basic: prefix "Basic" in the header "Authorization"; NTLM: protocol
//   1, retried; OAuth 1: two-legged HMAC-SHA1 with POST token requests; OAuth 2: authorization
//   code of another provider, refreshed per request, client authentication in the body, SHA-256
//   code challenge).
types::AuthenticationInput ToAuthenticationInput(const std::optional<ParsedAuthorization>& authorization);

}  // namespace corvantis::parsers

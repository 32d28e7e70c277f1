// The authentication converter: completes the input form of authentication settings into the
// model form (every block present, what the input leaves out taken from the blank defaults), and
// turns model blocks back into input blocks.
//
// `AuthenticationRepo` has no state and no interface; the wiring makes one and shares it. No
// operation fails, and every result is a new value owned by the caller. Passwords, secrets, keys
// and tokens pass through unchanged: none is removed, masked, checked or logged.
//
// Enumeration values are tested exactly (case-sensitive, untrimmed): an OAuth 2 provider "okta"
// is not OKTA.
#pragma once

#include <memory>

#include "types/authentication.hpp"

namespace corvantis::db::repos {

// What `CompleteStoredAuthentication` repairs besides the missing blocks and the OAuth values.
struct StoredAuthenticationRepairs {
  // A type outside `AuthenticationType` becomes NOT_SET. Steps keep the type as stored.
  bool Type = true;
};

class AuthenticationRepo {
 public:
  // The input completed: null gives the blank; the type is copied untested (an empty type stays
  // empty); the basic, bearer-token and API-key blocks are copied as they are; the other five go
  // through their own operation below. The result always holds all eight blocks.
  std::shared_ptr<types::Authentication> ToAuthentication(const types::AuthenticationInput* input) const;

  // A fresh record on every call: type NOT_SET and every block holding its defaults (basic
  // "Basic"/"Authorization", bearer token "Bearer"/"Authorization", API key "api_key" in HEADER,
  // OAuth 2 OTHER/AUTHORIZATION_CODE/BASIC_AUTH_HEADER/PLAIN/PER_REQUEST, OAuth 1 TWO_LEGGED,
  // PLAINTEXT, HEADER, POST and POST with encodeParams and lastAmpersand on, NTLM version 1 with
  // retry on, AWS HEADER, EdgeGrid all empty); every other text empty, number 0, switch off.
  std::shared_ptr<types::Authentication> ToBlankAuthentication() const;

  // Completes settings read back from storage, in place (the stored text is not touched): null
  // becomes `ToBlankAuthentication()` and nothing else happens. Otherwise a type outside
  // `AuthenticationType` becomes NOT_SET (unless `repairs.Type` is off); each null block is taken
  // from one fresh blank of this call, so no two records share a block; in the OAuth 1 block a
  // flow, signature method, request-token or access-token method outside its values becomes
  // TWO_LEGGED, PLAINTEXT, POST and POST; an OAuth 2 provider outside its values becomes OTHER.
  // Every test is exact and case-sensitive; every other value is kept as stored.
  void CompleteStoredAuthentication(std::shared_ptr<types::Authentication>& authentication,
                                    const StoredAuthenticationRepairs& repairs = {}) const;

  // Input block to model block; null gives the blank's block.

  // Copied field by field; empty values stay empty.
  std::shared_ptr<types::BasicAuthenticationSettings> ToBasicAuthenticationSettings(
      const types::BasicAuthenticationSettingsInput* input) const;
  // Copied field by field; empty values stay empty.
  std::shared_ptr<types::BearerTokenAuthenticationSettings> ToBearerTokenAuthenticationSettings(
      const types::BearerTokenAuthenticationSettingsInput* input) const;
  // Copied field by field; an empty destination stays empty.
  std::shared_ptr<types::APIKeyAuthenticationSettings> ToAPIKeyAuthenticationSettings(
      const types::APIKeyAuthenticationSettingsInput* input) const;
  // A provider that is absent or not one of the four values becomes OTHER; every other field is
  // copied, so an empty grant type or method stays empty.
  std::shared_ptr<types::OAuth2Settings> ToOAuth2Settings(const types::OAuth2SettingsInput* input) const;
  // Flow, signature method and both token methods outside their values become TWO_LEGGED,
  // PLAINTEXT, POST and POST (an absent method too); an absent bearer becomes HEADER, a present one
  // is copied untested; a nonce length outside 0 to 100 (or absent) becomes 0; absent
  // includeBodyHash and emptyParams become false, absent encodeParams and lastAmpersand true;
  // absent texts become empty.
  std::shared_ptr<types::OAuth1Settings> ToOAuth1Settings(const types::OAuth1SettingsInput* input) const;
  // Absent texts become empty, an absent protocol version 0 (not the blank's 1), an absent retry
  // switch true.
  std::shared_ptr<types::NTLMSettings> ToNTLMSettings(const types::NTLMSettingsInput* input) const;
  // Absent texts become empty.
  std::shared_ptr<types::AkamaiEdgeGridAuthenticationSettings> ToAkamaiEdgeGridAuthenticationSettings(
      const types::AkamaiEdgeGridAuthenticationSettingsInput* input) const;
  // Copied, an empty destination included; an absent session token becomes empty.
  std::shared_ptr<types::AWSSignatureAuthenticationSettings> ToAWSSignatureAuthenticationSettings(
      const types::AWSSignatureAuthenticationSettingsInput* input) const;

  // Model block to input block; null gives null. Every member of the input block is present, so a
  // valid model block comes back unchanged from its input form.

  std::shared_ptr<types::BasicAuthenticationSettingsInput> ToBasicAuthenticationSettingsInput(
      const types::BasicAuthenticationSettings* settings) const;
  std::shared_ptr<types::BearerTokenAuthenticationSettingsInput> ToBearerTokenAuthenticationSettingsInput(
      const types::BearerTokenAuthenticationSettings* settings) const;
  std::shared_ptr<types::APIKeyAuthenticationSettingsInput> ToAPIKeyAuthenticationSettingsInput(
      const types::APIKeyAuthenticationSettings* settings) const;
  // The provider is normalised as in `ToOAuth2Settings`.
  std::shared_ptr<types::OAuth2SettingsInput> ToOAuth2SettingsInput(const types::OAuth2Settings* settings) const;
  // Flow, signature method and both token methods are normalised as in `ToOAuth1Settings`; the
  // bearer and the nonce length are copied untested.
  std::shared_ptr<types::OAuth1SettingsInput> ToOAuth1SettingsInput(const types::OAuth1Settings* settings) const;
  std::shared_ptr<types::NTLMSettingsInput> ToNTLMSettingsInput(const types::NTLMSettings* settings) const;
  std::shared_ptr<types::AkamaiEdgeGridAuthenticationSettingsInput> ToAkamaiEdgeGridAuthenticationSettingsInput(
      const types::AkamaiEdgeGridAuthenticationSettings* settings) const;
  std::shared_ptr<types::AWSSignatureAuthenticationSettingsInput> ToAWSSignatureAuthenticationSettingsInput(
      const types::AWSSignatureAuthenticationSettings* settings) const;
};

}  // namespace corvantis::db::repos

// A reader's format-neutral authorization as the system's authentication input, defaults fixed.

#include "parsers/parsed-authorization.hpp"

#include <memory>

#include "common/string.hpp"
#include "common/unicode.hpp"

namespace corvantis::parsers {
namespace {

using types::AuthenticationInput;
using types::AuthenticationType;

// Converts the authorization a reader found into one authentication input whose kind and settings
// agree. ToAuthenticationInput maps the free-text kind to an enum value, then hands the matching
// settings record to one builder per kind. Each builder starts from OfKind, allocates just its own
// settings object, copies trimmed values and adds fixed defaults. Whatever cannot be matched, by
// kind or by record, ends as NOT_SET instead of a failure.
std::string Trimmed(std::string_view text) { return std::string(common::TrimSpace(text)); }

// Trimming and lower-casing come first, so " OAuth_2 " is compared as "oauth_2" and gives OAUTH2.
// Inner characters are not touched: "oauth-2" matches no spelling and gives NOT_SET.
AuthenticationType ToAuthenticationType(std::string_view type) {
  const std::string normalised = common::ToLower(common::TrimSpace(type));
  if (normalised == "none" || normalised == "noauth" || normalised == "no_auth") return AuthenticationType::NO_AUTH;
  if (normalised == "basic") return AuthenticationType::BASIC_AUTH;
  if (normalised == "ntlm") return AuthenticationType::NTLM;
  if (normalised == "oauth1" || normalised == "oauth_1" || normalised == "oauth 1") return AuthenticationType::OAUTH1;
  if (normalised == "oauth2" || normalised == "oauth_2" || normalised == "oauth 2") return AuthenticationType::OAUTH2;
  return AuthenticationType::NOT_SET;
}

// Sets the kind alone; a builder that needs settings has to allocate them itself, and the kinds
// NOT_SET and NO_AUTH are complete as returned here.
AuthenticationInput OfKind(AuthenticationType type) {
  AuthenticationInput input;
  input.Type = type;
  return input;
}

AuthenticationInput ToNotSetAuthentication() { return OfKind(AuthenticationType::NOT_SET); }

AuthenticationInput ToNoAuthAuthentication() { return OfKind(AuthenticationType::NO_AUTH); }

AuthenticationInput ToBasicAuthentication(const ParsedBasicAuth& basic) {
  AuthenticationInput input = OfKind(AuthenticationType::BASIC_AUTH);
  input.Basic = std::make_shared<types::BasicAuthenticationSettingsInput>();
  input.Basic->Username = Trimmed(basic.Username);
  // Trimming covers secrets too, so a password with blanks at either end loses them.
  input.Basic->Password = Trimmed(basic.Password);
  // These two are constants, not values of the record: the scheme word and the name of the header
  // that carries it.
  input.Basic->Prefix = "Basic";
  input.Basic->Bearer = "Authorization";
  return input;
}

AuthenticationInput ToNTLMAuthentication(const ParsedNTLMAuth& ntlm) {
  AuthenticationInput input = OfKind(AuthenticationType::NTLM);
  input.Ntlm = std::make_shared<types::NTLMSettingsInput>();
  // The protocol version and the retry flag are the same for every NTLM input, as the record has
  // no fields for them.
  input.Ntlm->NtlmProtocolVersion = 1;
  input.Ntlm->Username = Trimmed(ntlm.Username);
  input.Ntlm->Password = Trimmed(ntlm.Password);
  input.Ntlm->Domain = Trimmed(ntlm.Domain);
  input.Ntlm->RetryRequest = true;
  return input;
}

AuthenticationInput ToOAuth1Authentication(const ParsedOAuth1Auth& oauth1) {
  AuthenticationInput input = OfKind(AuthenticationType::OAUTH1);
  input.Oauth1 = std::make_shared<types::OAuth1SettingsInput>();
  // An alias into the object `input.Oauth1` owns, so the assignments below fill the returned input
  // directly.
  types::OAuth1SettingsInput& settings = *input.Oauth1;
  // The flow is fixed even when the record carries token and authorization addresses; those are
  // still copied below.
  settings.Flow = types::OAuth1Flow::TWO_LEGGED;
  settings.SignatureMethod = types::OAuth1SignatureMethod::HMAC_SHA1;
  settings.ConsumerKey = Trimmed(oauth1.ConsumerKey);
  settings.ConsumerSecret = Trimmed(oauth1.ConsumerSecret);
  settings.AccessToken = Trimmed(oauth1.AccessToken);
  // Names differ between the two sides here and in the next line: AccessTokenSecret feeds
  // TokenSecret, and TemporaryTokenURI feeds RequestTokenURL.
  settings.TokenSecret = Trimmed(oauth1.AccessTokenSecret);
  settings.RequestTokenURL = Trimmed(oauth1.TemporaryTokenURI);
  settings.RequestTokenMethod = types::HTTPRequestMethod::POST;
  settings.AuthoriseURL = Trimmed(oauth1.AuthorizationURI);
  settings.AccessTokenURL = Trimmed(oauth1.AccessTokenURI);
  settings.AccessTokenMethod = types::HTTPRequestMethod::POST;
  settings.CallbackURL = Trimmed(oauth1.RedirectURI);
  settings.NonceLength = 32;
  settings.Version = "1.0";
  settings.IncludeBodyHash = false;
  settings.EmptyParams = false;
  settings.EncodeParams = true;
  settings.LastAmpersand = true;
  return input;
}

// Six values come from the record: three addresses, the client ID and secret, and the scope. The
// record's Flow, tokens, expiry and position are not read, so a record with another flow still
// gives AUTHORIZATION_CODE.
AuthenticationInput ToOAuth2Authentication(const ParsedOAuth2Auth& oauth2) {
  AuthenticationInput input = OfKind(AuthenticationType::OAUTH2);
  input.Oauth2 = std::make_shared<types::OAuth2SettingsInput>();
  types::OAuth2SettingsInput& settings = *input.Oauth2;
  settings.Provider = types::OAuth2Provider::OTHER;
  settings.GrantType = types::OAuth2GrantType::AUTHORIZATION_CODE;
  settings.RefreshPolicy = types::OAuth2TokenRefreshPolicy::PER_REQUEST;
  settings.AuthorizationURL = Trimmed(oauth2.AuthorizationURI);
  settings.CallbackURL = Trimmed(oauth2.RedirectURI);
  settings.AccessTokenURL = Trimmed(oauth2.AccessTokenURI);
  settings.ClientID = Trimmed(oauth2.ClientID);
  settings.ClientSecret = Trimmed(oauth2.ClientSecret);
  settings.Scope = Trimmed(oauth2.Scope);
  settings.ClientAuthenticationType = types::OAuth2ClientAuthenticationType::BODY;
  settings.CodeChallengeMethod = types::OAuth2CodeChallengeMethod::SHA_256;
  return input;
}

}  // namespace

AuthenticationInput ToAuthenticationInput(const std::optional<ParsedAuthorization>& authorization) {
  if (!authorization) return ToNotSetAuthentication();
  const AuthenticationType type = ToAuthenticationType(authorization->Type);
  // Handled before the record tests because this kind has no settings record to require.
  if (type == AuthenticationType::NO_AUTH) return ToNoAuthAuthentication();
  // In this line and the next three the presence test guards the dereference. A record of another
  // kind does not help: "basic" with only an OAuth2 record falls through to NOT_SET.
  if (type == AuthenticationType::BASIC_AUTH && authorization->Basic) return ToBasicAuthentication(*authorization->Basic);
  if (type == AuthenticationType::NTLM && authorization->NTLM) return ToNTLMAuthentication(*authorization->NTLM);
  if (type == AuthenticationType::OAUTH1 && authorization->OAuth1) return ToOAuth1Authentication(*authorization->OAuth1);
  if (type == AuthenticationType::OAUTH2 && authorization->OAuth2) return ToOAuth2Authentication(*authorization->OAuth2);
  return ToNotSetAuthentication();
}

}  // namespace corvantis::parsers

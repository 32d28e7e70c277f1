// Authentication settings of steps, folders and environments, in two forms.
//
// The input form (`...Input`) is what a format reader fills from a file: a member the file may
// leave out is an optional or a null pointer. The model form is what the conversions complete
// (every block present, defaults filled in) and what the output document and the stores hold.
// An `Authentication` names the kind in force and keeps one settings block per kind, so a
// BASIC_AUTH record still carries the other seven blocks with their own values.
//
// Passwords, secrets, keys and tokens are held and written as given: carrying them is what a
// converted collection is for. Never log them or put them into an error text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/type-traits.hpp"
#include "types/enums.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

// ---- Model form ----

struct BasicAuthenticationSettings {
  std::string Username;
  std::string Password;
  std::string Prefix;  // scheme word before the credentials, "Basic" in the blank
  std::string Bearer;  // header name, "Authorization" in the blank

  friend bool operator==(const BasicAuthenticationSettings&, const BasicAuthenticationSettings&) = default;
};

struct BearerTokenAuthenticationSettings {
  std::string Token;
  std::string Prefix;  // "Bearer" in the blank
  std::string Bearer;  // header name, "Authorization" in the blank

  friend bool operator==(const BearerTokenAuthenticationSettings&,
                         const BearerTokenAuthenticationSettings&) = default;
};

struct APIKeyAuthenticationSettings {
  std::string APIKey;  // the key's value
  std::string Bearer;  // the name it is sent under, "api_key" in the blank
  AuthenticationTokenSegment Destination;

  friend bool operator==(const APIKeyAuthenticationSettings&, const APIKeyAuthenticationSettings&) = default;
};

struct OAuth2Settings {
  OAuth2Provider Provider;
  OAuth2GrantType GrantType;
  OAuth2TokenRefreshPolicy RefreshPolicy;
  std::string AuthorizationURL;
  std::string CallbackURL;
  std::string AccessTokenURL;
  std::string ClientID;
  std::string ClientSecret;
  std::string Scope;
  std::string State;
  OAuth2ClientAuthenticationType ClientAuthenticationType;
  OAuth2CodeChallengeMethod CodeChallengeMethod;
  std::string CodeVerifier;
  std::string Username;
  std::string Password;
  std::string Audience;

  friend bool operator==(const OAuth2Settings&, const OAuth2Settings&) = default;
};

struct OAuth1Settings {
  OAuth1Flow Flow;
  OAuth1SignatureMethod SignatureMethod;
  std::string ConsumerKey;
  std::string ConsumerSecret;
  std::string PrivateKey;
  std::string PrivateKeyFilename;
  std::string AccessToken;
  std::string TokenSecret;
  std::string RequestTokenURL;
  HTTPRequestMethod RequestTokenMethod;
  std::string AuthoriseURL;
  std::string AccessTokenURL;
  HTTPRequestMethod AccessTokenMethod;
  std::string CallbackURL;
  std::string Verifier;
  std::string Timestamp;
  std::string Nonce;
  std::int64_t NonceLength = 0;
  std::string Version;
  std::string Realm;
  bool IncludeBodyHash = false;
  bool EmptyParams = false;
  bool EncodeParams = false;
  bool LastAmpersand = false;
  std::string ParameterSeparator;
  OAuth1Bearer Bearer;  // where the OAuth parameters are sent

  friend bool operator==(const OAuth1Settings&, const OAuth1Settings&) = default;
};

struct NTLMSettings {
  std::int64_t NtlmProtocolVersion = 0;
  std::string Username;
  std::string Password;
  std::string Domain;
  std::string Workstation;
  bool RetryRequest = false;

  friend bool operator==(const NTLMSettings&, const NTLMSettings&) = default;
};

struct AWSSignatureAuthenticationSettings {
  std::string Region;
  std::string Service;
  std::string AccessKeyID;
  std::string SecretAccessKey;
  std::string SessionToken;
  AuthenticationTokenSegment Destination;  // where the signature is put

  friend bool operator==(const AWSSignatureAuthenticationSettings&,
                         const AWSSignatureAuthenticationSettings&) = default;
};

struct AkamaiEdgeGridAuthenticationSettings {
  std::string AccessToken;
  std::string ClientToken;
  std::string ClientSecret;
  std::string Nonce;
  std::string Timestamp;
  std::string BaseURL;
  std::string HeadersToSign;
  std::string MaxBodySize;  // a text, as files give it

  friend bool operator==(const AkamaiEdgeGridAuthenticationSettings&,
                         const AkamaiEdgeGridAuthenticationSettings&) = default;
};

struct Authentication {
  AuthenticationType Type;  // the kind in force
  std::shared_ptr<BasicAuthenticationSettings> Basic;
  std::shared_ptr<BearerTokenAuthenticationSettings> BearerToken;
  std::shared_ptr<APIKeyAuthenticationSettings> APIKey;
  std::shared_ptr<OAuth2Settings> Oauth2;
  std::shared_ptr<OAuth1Settings> Oauth1;
  std::shared_ptr<NTLMSettings> Ntlm;
  std::shared_ptr<AWSSignatureAuthenticationSettings> AwsSignature;
  std::shared_ptr<AkamaiEdgeGridAuthenticationSettings> AkamaiEdgeGrid;
};

// ---- The keys of the model form, in the order they are written (common/record-json.hpp) ----

template <common::MaybeConst<BasicAuthenticationSettings> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("username", r.Username).Field("password", r.Password).Field("prefix", r.Prefix);
  v.Field("bearer", r.Bearer);
}

template <common::MaybeConst<BearerTokenAuthenticationSettings> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("token", r.Token).Field("prefix", r.Prefix).Field("bearer", r.Bearer);
}

template <common::MaybeConst<APIKeyAuthenticationSettings> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("apiKey", r.APIKey).Field("bearer", r.Bearer).Field("destination", r.Destination);
}

template <common::MaybeConst<OAuth2Settings> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("provider", r.Provider).Field("grantType", r.GrantType).Field("refreshPolicy", r.RefreshPolicy);
  v.Field("authorizationUrl", r.AuthorizationURL).Field("callbackUrl", r.CallbackURL);
  v.Field("accessTokenUrl", r.AccessTokenURL).Field("clientId", r.ClientID);
  v.Field("clientSecret", r.ClientSecret).Field("scope", r.Scope).Field("state", r.State);
  v.Field("clientAuthenticationType", r.ClientAuthenticationType);
  v.Field("codeChallengeMethod", r.CodeChallengeMethod).Field("codeVerifier", r.CodeVerifier);
  v.Field("username", r.Username).Field("password", r.Password).Field("audience", r.Audience);
}

template <common::MaybeConst<OAuth1Settings> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("flow", r.Flow).Field("signatureMethod", r.SignatureMethod).Field("consumerKey", r.ConsumerKey);
  v.Field("consumerSecret", r.ConsumerSecret).Field("privateKey", r.PrivateKey);
  v.Field("privateKeyFilename", r.PrivateKeyFilename).Field("accessToken", r.AccessToken);
  v.Field("tokenSecret", r.TokenSecret).Field("requestTokenUrl", r.RequestTokenURL);
  v.Field("requestTokenMethod", r.RequestTokenMethod).Field("authoriseUrl", r.AuthoriseURL);
  v.Field("accessTokenUrl", r.AccessTokenURL).Field("accessTokenMethod", r.AccessTokenMethod);
  v.Field("callbackUrl", r.CallbackURL).Field("verifier", r.Verifier).Field("timestamp", r.Timestamp);
  v.Field("nonce", r.Nonce).Field("nonceLength", r.NonceLength).Field("version", r.Version);
  v.Field("realm", r.Realm).Field("includeBodyHash", r.IncludeBodyHash).Field("emptyParams", r.EmptyParams);
  v.Field("encodeParams", r.EncodeParams).Field("lastAmpersand", r.LastAmpersand);
  v.Field("parameterSeparator", r.ParameterSeparator).Field("bearer", r.Bearer);
}

template <common::MaybeConst<NTLMSettings> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("ntlmProtocolVersion", r.NtlmProtocolVersion).Field("username", r.Username);
  v.Field("password", r.Password).Field("domain", r.Domain).Field("workstation", r.Workstation);
  v.Field("retryRequest", r.RetryRequest);
}

template <common::MaybeConst<AWSSignatureAuthenticationSettings> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("region", r.Region).Field("service", r.Service).Field("accessKeyId", r.AccessKeyID);
  v.Field("secretAccessKey", r.SecretAccessKey).Field("sessionToken", r.SessionToken);
  v.Field("destination", r.Destination);
}

template <common::MaybeConst<AkamaiEdgeGridAuthenticationSettings> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("accessToken", r.AccessToken).Field("clientToken", r.ClientToken);
  v.Field("clientSecret", r.ClientSecret).Field("nonce", r.Nonce).Field("timestamp", r.Timestamp);
  v.Field("baseUrl", r.BaseURL).Field("headersToSign", r.HeadersToSign).Field("maxBodySize", r.MaxBodySize);
}

template <common::MaybeConst<Authentication> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("type", r.Type).Field("basic", r.Basic).Field("bearerToken", r.BearerToken);
  v.Field("apiKey", r.APIKey).Field("oauth2", r.Oauth2).Field("oauth1", r.Oauth1).Field("ntlm", r.Ntlm);
  v.Field("awsSignature", r.AwsSignature).Field("akamaiEdgeGrid", r.AkamaiEdgeGrid);
}

// Each writes one JSON object with the record's keys in their fixed order; a null block is
// written as null.
void WriteJson(common::JsonWriter& w, const BasicAuthenticationSettings& v);
void WriteJson(common::JsonWriter& w, const BearerTokenAuthenticationSettings& v);
void WriteJson(common::JsonWriter& w, const APIKeyAuthenticationSettings& v);
void WriteJson(common::JsonWriter& w, const OAuth2Settings& v);
void WriteJson(common::JsonWriter& w, const OAuth1Settings& v);
void WriteJson(common::JsonWriter& w, const NTLMSettings& v);
void WriteJson(common::JsonWriter& w, const AWSSignatureAuthenticationSettings& v);
void WriteJson(common::JsonWriter& w, const AkamaiEdgeGridAuthenticationSettings& v);
// Keys: type, basic, bearerToken, apiKey, oauth2, oauth1, ntlm, awsSignature, akamaiEdgeGrid.
void WriteJson(common::JsonWriter& w, const Authentication& v);

// ---- Input form: a member a file may leave out is an optional or a pointer, empty when not given ----

struct BasicAuthenticationSettingsInput {
  std::string Username;
  std::string Password;
  std::string Prefix;
  std::string Bearer;

  friend bool operator==(const BasicAuthenticationSettingsInput&, const BasicAuthenticationSettingsInput&) = default;
};

struct BearerTokenAuthenticationSettingsInput {
  std::string Token;
  std::string Prefix;
  std::string Bearer;

  friend bool operator==(const BearerTokenAuthenticationSettingsInput&,
                         const BearerTokenAuthenticationSettingsInput&) = default;
};

struct APIKeyAuthenticationSettingsInput {
  std::string APIKey;
  std::string Bearer;
  AuthenticationTokenSegment Destination;

  friend bool operator==(const APIKeyAuthenticationSettingsInput&,
                         const APIKeyAuthenticationSettingsInput&) = default;
};

struct OAuth2SettingsInput {
  std::optional<OAuth2Provider> Provider;
  OAuth2GrantType GrantType;
  OAuth2TokenRefreshPolicy RefreshPolicy;
  std::string AuthorizationURL;
  std::string CallbackURL;
  std::string AccessTokenURL;
  std::string ClientID;
  std::string ClientSecret;
  std::string Scope;
  std::string State;
  OAuth2ClientAuthenticationType ClientAuthenticationType;
  OAuth2CodeChallengeMethod CodeChallengeMethod;
  std::string CodeVerifier;
  std::string Username;
  std::string Password;
  std::string Audience;

  friend bool operator==(const OAuth2SettingsInput&, const OAuth2SettingsInput&) = default;
};

// Every member after `ConsumerKey` may be left out.
struct OAuth1SettingsInput {
  OAuth1Flow Flow;
  OAuth1SignatureMethod SignatureMethod;
  std::string ConsumerKey;
  std::optional<std::string> ConsumerSecret;
  std::optional<std::string> PrivateKey;
  std::optional<std::string> PrivateKeyFilename;
  std::optional<std::string> AccessToken;
  std::optional<std::string> TokenSecret;
  std::optional<std::string> RequestTokenURL;
  std::optional<HTTPRequestMethod> RequestTokenMethod;
  std::optional<std::string> AuthoriseURL;
  std::optional<std::string> AccessTokenURL;
  std::optional<HTTPRequestMethod> AccessTokenMethod;
  std::optional<std::string> CallbackURL;
  std::optional<std::string> Verifier;
  std::optional<std::string> Timestamp;
  std::optional<std::string> Nonce;
  std::optional<std::int64_t> NonceLength;
  std::optional<std::string> Version;
  std::optional<std::string> Realm;
  std::optional<bool> IncludeBodyHash;
  std::optional<bool> EmptyParams;
  std::optional<bool> EncodeParams;
  std::optional<bool> LastAmpersand;
  std::optional<std::string> ParameterSeparator;
  std::optional<OAuth1Bearer> Bearer;

  friend bool operator==(const OAuth1SettingsInput&, const OAuth1SettingsInput&) = default;
};

struct NTLMSettingsInput {
  std::optional<std::int64_t> NtlmProtocolVersion;
  std::optional<std::string> Username;
  std::optional<std::string> Password;
  std::optional<std::string> Domain;
  std::optional<std::string> Workstation;
  std::optional<bool> RetryRequest;

  friend bool operator==(const NTLMSettingsInput&, const NTLMSettingsInput&) = default;
};

struct AWSSignatureAuthenticationSettingsInput {
  std::string Region;
  std::string Service;
  std::string AccessKeyID;
  std::string SecretAccessKey;
  std::optional<std::string> SessionToken;
  AuthenticationTokenSegment Destination;

  friend bool operator==(const AWSSignatureAuthenticationSettingsInput&,
                         const AWSSignatureAuthenticationSettingsInput&) = default;
};

struct AkamaiEdgeGridAuthenticationSettingsInput {
  std::optional<std::string> AccessToken;
  std::optional<std::string> ClientToken;
  std::optional<std::string> ClientSecret;
  std::optional<std::string> Nonce;
  std::optional<std::string> Timestamp;
  std::optional<std::string> BaseURL;
  std::optional<std::string> HeadersToSign;
  std::optional<std::string> MaxBodySize;

  friend bool operator==(const AkamaiEdgeGridAuthenticationSettingsInput&,
                         const AkamaiEdgeGridAuthenticationSettingsInput&) = default;
};

// Same keys and order as `Authentication`; a block the file does not give is null.
struct AuthenticationInput {
  AuthenticationType Type;
  std::shared_ptr<BasicAuthenticationSettingsInput> Basic;
  std::shared_ptr<BearerTokenAuthenticationSettingsInput> BearerToken;
  std::shared_ptr<APIKeyAuthenticationSettingsInput> APIKey;
  std::shared_ptr<OAuth2SettingsInput> Oauth2;
  std::shared_ptr<OAuth1SettingsInput> Oauth1;
  std::shared_ptr<NTLMSettingsInput> Ntlm;
  std::shared_ptr<AWSSignatureAuthenticationSettingsInput> AwsSignature;
  std::shared_ptr<AkamaiEdgeGridAuthenticationSettingsInput> AkamaiEdgeGrid;
};

}  // namespace corvantis::types

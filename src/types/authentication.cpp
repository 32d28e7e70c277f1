#include "types/authentication.hpp"

#include "common/json-writer.hpp"

namespace corvantis::types {

using common::WriteField;

void WriteJson(common::JsonWriter& w, const BasicAuthenticationSettings& v) {
  w.BeginObject();
  WriteField(w, "username", v.Username);
  WriteField(w, "password", v.Password);
  WriteField(w, "prefix", v.Prefix);
  WriteField(w, "bearer", v.Bearer);
  w.EndObject();
}

void WriteJson(common::JsonWriter& w, const BearerTokenAuthenticationSettings& v) {
  w.BeginObject();
  WriteField(w, "token", v.Token);
  WriteField(w, "prefix", v.Prefix);
  WriteField(w, "bearer", v.Bearer);
  w.EndObject();
}

void WriteJson(common::JsonWriter& w, const APIKeyAuthenticationSettings& v) {
  w.BeginObject();
  WriteField(w, "apiKey", v.APIKey);
  WriteField(w, "bearer", v.Bearer);
  WriteField(w, "destination", v.Destination);
  w.EndObject();
}

void WriteJson(common::JsonWriter& w, const OAuth2Settings& v) {
  w.BeginObject();
  WriteField(w, "provider", v.Provider);
  WriteField(w, "grantType", v.GrantType);
  WriteField(w, "refreshPolicy", v.RefreshPolicy);
  WriteField(w, "authorizationUrl", v.AuthorizationURL);
  WriteField(w, "callbackUrl", v.CallbackURL);
  WriteField(w, "accessTokenUrl", v.AccessTokenURL);
  WriteField(w, "clientId", v.ClientID);
  WriteField(w, "clientSecret", v.ClientSecret);
  WriteField(w, "scope", v.Scope);
  WriteField(w, "state", v.State);
  WriteField(w, "clientAuthenticationType", v.ClientAuthenticationType);
  WriteField(w, "codeChallengeMethod", v.CodeChallengeMethod);
  WriteField(w, "codeVerifier", v.CodeVerifier);
  WriteField(w, "username", v.Username);
  WriteField(w, "password", v.Password);
  WriteField(w, "audience", v.Audience);
  w.EndObject();
}

void WriteJson(common::JsonWriter& w, const OAuth1Settings& v) {
  w.BeginObject();
  WriteField(w, "flow", v.Flow);
  WriteField(w, "signatureMethod", v.SignatureMethod);
  WriteField(w, "consumerKey", v.ConsumerKey);
  WriteField(w, "consumerSecret", v.ConsumerSecret);
  WriteField(w, "privateKey", v.PrivateKey);
  WriteField(w, "privateKeyFilename", v.PrivateKeyFilename);
  WriteField(w, "accessToken", v.AccessToken);
  WriteField(w, "tokenSecret", v.TokenSecret);
  WriteField(w, "requestTokenUrl", v.RequestTokenURL);
  WriteField(w, "requestTokenMethod", v.RequestTokenMethod);
  WriteField(w, "authoriseUrl", v.AuthoriseURL);
  WriteField(w, "accessTokenUrl", v.AccessTokenURL);
  WriteField(w, "accessTokenMethod", v.AccessTokenMethod);
  WriteField(w, "callbackUrl", v.CallbackURL);
  WriteField(w, "verifier", v.Verifier);
  WriteField(w, "timestamp", v.Timestamp);
  WriteField(w, "nonce", v.Nonce);
  WriteField(w, "nonceLength", v.NonceLength);
  WriteField(w, "version", v.Version);
  WriteField(w, "realm", v.Realm);
  WriteField(w, "includeBodyHash", v.IncludeBodyHash);
  WriteField(w, "emptyParams", v.EmptyParams);
  WriteField(w, "encodeParams", v.EncodeParams);
  WriteField(w, "lastAmpersand", v.LastAmpersand);
  WriteField(w, "parameterSeparator", v.ParameterSeparator);
  WriteField(w, "bearer", v.Bearer);
  w.EndObject();
}

void WriteJson(common::JsonWriter& w, const NTLMSettings& v) {
  w.BeginObject();
  WriteField(w, "ntlmProtocolVersion", v.NtlmProtocolVersion);
  WriteField(w, "username", v.Username);
  WriteField(w, "password", v.Password);
  WriteField(w, "domain", v.Domain);
  WriteField(w, "workstation", v.Workstation);
  WriteField(w, "retryRequest", v.RetryRequest);
  w.EndObject();
}

void WriteJson(common::JsonWriter& w, const AWSSignatureAuthenticationSettings& v) {
  w.BeginObject();
  WriteField(w, "region", v.Region);
  WriteField(w, "service", v.Service);
  WriteField(w, "accessKeyId", v.AccessKeyID);
  WriteField(w, "secretAccessKey", v.SecretAccessKey);
  WriteField(w, "sessionToken", v.SessionToken);
  WriteField(w, "destination", v.Destination);
  w.EndObject();
}

void WriteJson(common::JsonWriter& w, const AkamaiEdgeGridAuthenticationSettings& v) {
  w.BeginObject();
  WriteField(w, "accessToken", v.AccessToken);
  WriteField(w, "clientToken", v.ClientToken);
  WriteField(w, "clientSecret", v.ClientSecret);
  WriteField(w, "nonce", v.Nonce);
  WriteField(w, "timestamp", v.Timestamp);
  WriteField(w, "baseUrl", v.BaseURL);
  WriteField(w, "headersToSign", v.HeadersToSign);
  WriteField(w, "maxBodySize", v.MaxBodySize);
  w.EndObject();
}

void WriteJson(common::JsonWriter& w, const Authentication& v) {
  w.BeginObject();
  WriteField(w, "type", v.Type);
  WriteField(w, "basic", v.Basic);
  WriteField(w, "bearerToken", v.BearerToken);
  WriteField(w, "apiKey", v.APIKey);
  WriteField(w, "oauth2", v.Oauth2);
  WriteField(w, "oauth1", v.Oauth1);
  WriteField(w, "ntlm", v.Ntlm);
  WriteField(w, "awsSignature", v.AwsSignature);
  WriteField(w, "akamaiEdgeGrid", v.AkamaiEdgeGrid);
  w.EndObject();
}

}  // namespace corvantis::types

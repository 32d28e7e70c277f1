#include "types/json-read.hpp"

#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace corvantis::types {

using common::Failure;
using common::JsonTree;
using common::ObjectReader;

Failure ReadJson(const JsonTree& value, ID& out) {
  if (value.is_null()) return {};
  if (!value.is_string()) return common::JsonKindMismatch(value, "ID");
  auto raw = DecodeID(value.get_ref<const std::string&>());
  if (!raw) return raw.error();
  out = ID(std::move(*raw));
  return {};
}

Failure ReadJson(const JsonTree& value, Grant& out) {
  ObjectReader r(value, "Grant");
  r.Field("scope", out.Scope).Field("id", out.ID).Field("permissions", out.Permissions);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, Header& out) {
  ObjectReader r(value, "Header");
  r.Field("name", out.Name).Field("value", out.Value).Field("status", out.Status);
  return r.Done();
}

namespace {

// Query parameters and variables share their five keys.
template <class T>
Failure ReadScopedValue(const JsonTree& value, std::string_view record, T& out) {
  ObjectReader r(value, record);
  r.Field("name", out.Name).Field("value", out.Value).Field("scope", out.Scope).Field("state", out.State);
  r.Field("type", out.Type);
  return r.Done();
}

}  // namespace

Failure ReadJson(const JsonTree& value, QueryParam& out) { return ReadScopedValue(value, "QueryParam", out); }

Failure ReadJson(const JsonTree& value, Variable& out) { return ReadScopedValue(value, "Variable", out); }

Failure ReadJson(const JsonTree& value, HTTPQueryParam& out) {
  ObjectReader r(value, "HTTPQueryParam");
  r.Field("name", out.Name).Field("value", out.Value).Field("included", out.Included);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, HTTPCookie& out) {
  ObjectReader r(value, "HTTPCookie");
  r.Field("id", out.ID).Field("name", out.Name).Field("value", out.Value).Field("domain", out.Domain);
  r.Field("expires", out.Expires).Field("httpOnly", out.HTTPOnly).Field("maxAge", out.MaxAge);
  r.Field("path", out.Path).Field("sameSite", out.SameSite).Field("secure", out.Secure);
  r.Field("partitioned", out.Partitioned).Field("included", out.Included).Field("raw", out.Raw);
  r.Field("createdAt", out.CreatedAt).Field("valueUpdatedAt", out.ValueUpdatedAt).Field("scope", out.Scope);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, BasicAuthenticationSettings& out) {
  ObjectReader r(value, "BasicAuthenticationSettings");
  r.Field("username", out.Username).Field("password", out.Password).Field("prefix", out.Prefix);
  r.Field("bearer", out.Bearer);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, BearerTokenAuthenticationSettings& out) {
  ObjectReader r(value, "BearerTokenAuthenticationSettings");
  r.Field("token", out.Token).Field("prefix", out.Prefix).Field("bearer", out.Bearer);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, APIKeyAuthenticationSettings& out) {
  ObjectReader r(value, "APIKeyAuthenticationSettings");
  r.Field("apiKey", out.APIKey).Field("bearer", out.Bearer).Field("destination", out.Destination);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, OAuth2Settings& out) {
  ObjectReader r(value, "OAuth2Settings");
  r.Field("provider", out.Provider).Field("grantType", out.GrantType).Field("refreshPolicy", out.RefreshPolicy);
  r.Field("authorizationUrl", out.AuthorizationURL).Field("callbackUrl", out.CallbackURL);
  r.Field("accessTokenUrl", out.AccessTokenURL).Field("clientId", out.ClientID);
  r.Field("clientSecret", out.ClientSecret).Field("scope", out.Scope).Field("state", out.State);
  r.Field("clientAuthenticationType", out.ClientAuthenticationType);
  r.Field("codeChallengeMethod", out.CodeChallengeMethod).Field("codeVerifier", out.CodeVerifier);
  r.Field("username", out.Username).Field("password", out.Password).Field("audience", out.Audience);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, OAuth1Settings& out) {
  ObjectReader r(value, "OAuth1Settings");
  r.Field("flow", out.Flow).Field("signatureMethod", out.SignatureMethod).Field("consumerKey", out.ConsumerKey);
  r.Field("consumerSecret", out.ConsumerSecret).Field("privateKey", out.PrivateKey);
  r.Field("privateKeyFilename", out.PrivateKeyFilename).Field("accessToken", out.AccessToken);
  r.Field("tokenSecret", out.TokenSecret).Field("requestTokenUrl", out.RequestTokenURL);
  r.Field("requestTokenMethod", out.RequestTokenMethod).Field("authoriseUrl", out.AuthoriseURL);
  r.Field("accessTokenUrl", out.AccessTokenURL).Field("accessTokenMethod", out.AccessTokenMethod);
  r.Field("callbackUrl", out.CallbackURL).Field("verifier", out.Verifier).Field("timestamp", out.Timestamp);
  r.Field("nonce", out.Nonce).Field("nonceLength", out.NonceLength).Field("version", out.Version);
  r.Field("realm", out.Realm).Field("includeBodyHash", out.IncludeBodyHash).Field("emptyParams", out.EmptyParams);
  r.Field("encodeParams", out.EncodeParams).Field("lastAmpersand", out.LastAmpersand);
  r.Field("parameterSeparator", out.ParameterSeparator).Field("bearer", out.Bearer);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, NTLMSettings& out) {
  ObjectReader r(value, "NTLMSettings");
  r.Field("ntlmProtocolVersion", out.NtlmProtocolVersion).Field("username", out.Username);
  r.Field("password", out.Password).Field("domain", out.Domain).Field("workstation", out.Workstation);
  r.Field("retryRequest", out.RetryRequest);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, AWSSignatureAuthenticationSettings& out) {
  ObjectReader r(value, "AWSSignatureAuthenticationSettings");
  r.Field("region", out.Region).Field("service", out.Service).Field("accessKeyId", out.AccessKeyID);
  r.Field("secretAccessKey", out.SecretAccessKey).Field("sessionToken", out.SessionToken);
  r.Field("destination", out.Destination);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, AkamaiEdgeGridAuthenticationSettings& out) {
  ObjectReader r(value, "AkamaiEdgeGridAuthenticationSettings");
  r.Field("accessToken", out.AccessToken).Field("clientToken", out.ClientToken);
  r.Field("clientSecret", out.ClientSecret).Field("nonce", out.Nonce).Field("timestamp", out.Timestamp);
  r.Field("baseUrl", out.BaseURL).Field("headersToSign", out.HeadersToSign).Field("maxBodySize", out.MaxBodySize);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, Authentication& out) {
  ObjectReader r(value, "Authentication");
  r.Field("type", out.Type).Field("basic", out.Basic).Field("bearerToken", out.BearerToken);
  r.Field("apiKey", out.APIKey).Field("oauth2", out.Oauth2).Field("oauth1", out.Oauth1).Field("ntlm", out.Ntlm);
  r.Field("awsSignature", out.AwsSignature).Field("akamaiEdgeGrid", out.AkamaiEdgeGrid);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, ProxyServer& out) {
  ObjectReader r(value, "ProxyServer");
  r.Field("protocol", out.Protocol).Field("intercepts", out.Intercepts).Field("port", out.Port);
  r.Field("host", out.Host).Field("username", out.Username).Field("password", out.Password);
  r.Field("bypass", out.Bypass);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, Proxy& out) {
  ObjectReader r(value, "Proxy");
  r.Field("type", out.Type).Field("server", out.Server);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, DraftEntityRange& out) {
  ObjectReader r(value, "DraftEntityRange");
  r.Field("key", out.Key).Field("length", out.Length).Field("offset", out.Offset);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, DraftBlock& out) {
  ObjectReader r(value, "DraftBlock");
  r.Field("data", out.Data).Field("depth", out.Depth).Field("entityRanges", out.EntityRanges);
  r.Field("inlineStyleRanges", out.InlineStyleRanges).Field("key", out.Key).Field("text", out.Text);
  r.Field("type", out.Type);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, DraftEntityData& out) {
  ObjectReader r(value, "DraftEntityData");
  r.Field("type", out.Type).Field("id", out.ID).Field("meta", out.Meta);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, DraftEntity& out) {
  ObjectReader r(value, "DraftEntity");
  r.Field("type", out.Type).Field("mutability", out.Mutability).Field("data", out.Data);
  return r.Done();
}

Failure ReadJson(const JsonTree& value, DraftState& out) {
  ObjectReader r(value, "DraftState");
  r.Field("blocks", out.Blocks);
  std::optional<std::map<std::string, std::shared_ptr<DraftEntity>>> entities;
  r.Field("entityMap", entities);
  if (Failure failure = r.Done()) return failure;
  if (!r.Has("entityMap")) return {};
  if (!entities) {
    out.EntityMap.reset();
    return {};
  }
  std::map<std::int64_t, std::shared_ptr<DraftEntity>> by_number;
  for (auto& [key, entity] : *entities) {
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
    if (error != std::errc() || end != key.data() + key.size() || key.empty()) {
      return common::Errorf("DraftState.entityMap: json: cannot unmarshal key \"%s\" into integer", key);
    }
    by_number[number] = std::move(entity);
  }
  out.EntityMap = std::move(by_number);
  return {};
}

}  // namespace corvantis::types

#include "support/samples.hpp"

#include <memory>

namespace corvantis::testing {

using namespace types;  // this file is nothing but model names

types::Authentication FilledAuthentication() {
  Authentication a;
  a.Type = AuthenticationType::BASIC_AUTH;
  a.Basic = std::make_shared<BasicAuthenticationSettings>(
      BasicAuthenticationSettings{"basic-user", "basic-pass", "Basic", "Authorization"});
  a.BearerToken = std::make_shared<BearerTokenAuthenticationSettings>(
      BearerTokenAuthenticationSettings{"bearer-token", "Bearer", "X-Auth"});
  a.APIKey = std::make_shared<APIKeyAuthenticationSettings>(
      APIKeyAuthenticationSettings{"key-value", "api_key", AuthenticationTokenSegment::QUERY_STRING});

  auto oauth2 = std::make_shared<OAuth2Settings>();
  oauth2->Provider = OAuth2Provider::AUTH0;
  oauth2->GrantType = OAuth2GrantType::AUTHORIZATION_CODE_WITH_PKCE;
  oauth2->RefreshPolicy = OAuth2TokenRefreshPolicy::REUSE_TILL_EXPIRES;
  oauth2->AuthorizationURL = "https://auth.example/authorize?a=1&b=<2>";
  oauth2->CallbackURL = "https://app.example/callback";
  oauth2->AccessTokenURL = "https://auth.example/token";
  oauth2->ClientID = "client-id";
  oauth2->ClientSecret = "client-secret";
  oauth2->Scope = "read write";
  oauth2->State = "state-1";
  oauth2->ClientAuthenticationType = OAuth2ClientAuthenticationType::BODY;
  oauth2->CodeChallengeMethod = OAuth2CodeChallengeMethod::SHA_256;
  oauth2->CodeVerifier = "verifier-2";
  oauth2->Username = "owner";
  oauth2->Password = "owner-pass";
  oauth2->Audience = "api://default";
  a.Oauth2 = oauth2;

  auto oauth1 = std::make_shared<OAuth1Settings>();
  oauth1->Flow = OAuth1Flow::THREE_LEGGED;
  oauth1->SignatureMethod = OAuth1SignatureMethod::RSA_SHA256;
  oauth1->ConsumerKey = "consumer-key";
  oauth1->ConsumerSecret = "consumer-secret";
  oauth1->PrivateKey = "-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----";
  oauth1->PrivateKeyFilename = "key.pem";
  oauth1->AccessToken = "oauth1-token";
  oauth1->TokenSecret = "token-secret";
  oauth1->RequestTokenURL = "https://api.example/request_token";
  oauth1->RequestTokenMethod = HTTPRequestMethod::GET;
  oauth1->AuthoriseURL = "https://api.example/authorise";
  oauth1->AccessTokenURL = "https://api.example/access_token";
  oauth1->AccessTokenMethod = HTTPRequestMethod::PUT;
  oauth1->CallbackURL = "https://app.example/oauth1";
  oauth1->Verifier = "oauth1-verifier";
  oauth1->Timestamp = "1700000000";
  oauth1->Nonce = "nonce-1";
  oauth1->NonceLength = 32;
  oauth1->Version = "1.0";
  oauth1->Realm = "realm-1";
  oauth1->IncludeBodyHash = true;
  oauth1->EmptyParams = true;
  oauth1->EncodeParams = false;
  oauth1->LastAmpersand = true;
  oauth1->ParameterSeparator = ",";
  oauth1->Bearer = OAuth1Bearer::BODY;
  a.Oauth1 = oauth1;

  a.Ntlm = std::make_shared<NTLMSettings>(NTLMSettings{2, "ntlm-user", "ntlm-pass", "CORP", "WS-7", true});
  a.AwsSignature = std::make_shared<AWSSignatureAuthenticationSettings>(AWSSignatureAuthenticationSettings{
      "eu-west-1", "execute-api", "AKIDEXAMPLE", "aws-secret", "session-token", AuthenticationTokenSegment::HEADER});
  a.AkamaiEdgeGrid = std::make_shared<AkamaiEdgeGridAuthenticationSettings>(AkamaiEdgeGridAuthenticationSettings{
      "akab-access", "akab-client", "edge-secret", "edge-nonce", "20260101T00:00:00+0000", "https://akab.example",
      "X-One;X-Two", "131072"});
  return a;
}

}  // namespace corvantis::testing

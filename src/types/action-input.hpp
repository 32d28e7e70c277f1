// The inputs from which step actions are created or changed, as part of a step input.
//
// Every settings member is null unless it is the input's kind. No reader of the converter fills
// these; they travel with `HTTPRequestInput::Actions`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "types/enums.hpp"
#include "types/id.hpp"

namespace corvantis::types {

struct ActionSetGlobalValueInput {
  types::ID GlobalID;
  bool SetDefaultValue = false;
  RequestSegment Segment;
  std::string Path;
};

struct ActionExecuteScenarioSettingsInput {
  types::ID ScenarioID;
};

struct ActionSetBasicAuthenticationInput {
  std::string Username;
  std::string Password;
  std::string Prefix;
  std::string Bearer;
};

struct ActionSetBearerTokenInput {
  std::string Token;
  std::string Prefix;
  std::string Bearer;
};

struct ActionSetAPIKeyInput {
  std::string APIKey;
  AuthenticationTokenSegment Destination;
  std::string Bearer;
};

struct ActionRefInput {
  types::ID RefActionID;
};

// The members of the OAuth 2 settings input, same order.
struct ActionOAuth2Input {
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
};

// The members of the OAuth 1 settings input, except that the timestamp is spelt `Timestamap`
// (key "timestamap", kept for stored documents) and there is no bearer member.
struct ActionOAuth1Input {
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
  std::optional<std::string> Timestamap;
  std::optional<std::string> Nonce;
  std::optional<std::int64_t> NonceLength;
  std::optional<std::string> Version;
  std::optional<std::string> Realm;
  std::optional<bool> IncludeBodyHash;
  std::optional<bool> EmptyParams;
  std::optional<bool> EncodeParams;
  std::optional<bool> LastAmpersand;
  std::optional<std::string> ParameterSeparator;
};

struct ActionNTLMInput {
  std::optional<std::string> Username;
  std::optional<std::string> Password;
  std::optional<std::string> Domain;
  std::optional<std::string> Workstation;
  std::optional<bool> RetryRequest;
  std::optional<std::int64_t> NTLMProtocolVersion;
};

// The members of the AWS signature settings input.
struct ActionAWSSignatureInput {
  std::string Region;
  std::string Service;
  std::string AccessKeyID;
  std::string SecretAccessKey;
  std::optional<std::string> SessionToken;
  AuthenticationTokenSegment Destination;
};

// The members of the Akamai EdgeGrid settings input.
struct ActionAkamaiEdgeGridAuthorizationInput {
  std::optional<std::string> AccessToken;
  std::optional<std::string> ClientToken;
  std::optional<std::string> ClientSecret;
  std::optional<std::string> Nonce;
  std::optional<std::string> Timestamp;
  std::optional<std::string> BaseURL;
  std::optional<std::string> HeadersToSign;
  std::optional<std::string> MaxBodySize;
};

struct ActionSettingsInput {
  std::shared_ptr<ActionSetGlobalValueInput> SetGlobalValue;
  std::shared_ptr<ActionExecuteScenarioSettingsInput> ExecuteScenario;
  std::shared_ptr<ActionSetBasicAuthenticationInput> SetBasicAuthentication;
  std::shared_ptr<ActionSetBearerTokenInput> SetBearerToken;
  std::shared_ptr<ActionSetAPIKeyInput> SetAPIKey;
  std::shared_ptr<ActionRefInput> Ref;
  std::shared_ptr<ActionOAuth2Input> Oauth2;
  std::shared_ptr<ActionOAuth1Input> Oauth1;
  std::shared_ptr<ActionNTLMInput> Ntlm;
  std::shared_ptr<ActionAWSSignatureInput> AwsSignature;
  std::shared_ptr<ActionAkamaiEdgeGridAuthorizationInput> AkamaiEdgeGrid;
};

// An action to create or change.
struct ActionInput {
  std::optional<types::ID> ID;  // the action's identifier, when it has one
  std::optional<std::string> Name;
  types::ID WorkspaceID;
  types::ID ScenarioID;  // never written
  types::ID StepID;      // zero for a reusable action
  ActionType Type;
  ActionExecutionType ExecutionType;
  ActionFailureBehaviour FailureBehaviour;
  std::shared_ptr<ActionSettingsInput> Settings;
  bool IsNewAction = false;  // never written
};

}  // namespace corvantis::types

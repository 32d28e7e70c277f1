// The authentication converter: blocks completed from the blank defaults, input to model and back.

#include "db/repos/authentication.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace corvantis::db::repos {
namespace {

using types::HTTPRequestMethod;
using types::OAuth1Flow;
using types::OAuth1SignatureMethod;
using types::OAuth2Provider;

// The bound is inclusive and is applied on the way from input to model, in NonceLengthOrZero.
constexpr std::int64_t kMaxNonceLength = 100;

// `value` when it is one of its enumeration's values, else `fallback`.
template <class E>
E ValidOr(const E& value, typename E::Const fallback) {
  // The type of `fallback` is a nested name and takes no part in deduction, so E comes from
  // `value` alone and a bare enumerator can be passed as the fallback.
  return value.IsValid() ? value : E(fallback);
}

// An absent value and a present but invalid one both end as the fallback. A call with an optional
// lands here because the overload above would need a `Const` inside std::optional, which does not
// exist.
template <class E>
E ValidOr(const std::optional<E>& value, typename E::Const fallback) {
  return value ? ValidOr(*value, fallback) : E(fallback);
}

// The model holds plain texts, so after this an absent text and an empty one can no longer be told
// apart.
std::string TextOrEmpty(const std::optional<std::string>& value) { return value.value_or(std::string()); }

// A length out of range becomes 0 and is not clamped to the nearest bound: 100 stays 100, while
// 101 and -1 both give 0.
std::int64_t NonceLengthOrZero(std::int64_t length) {
  return length >= 0 && length <= kMaxNonceLength ? length : 0;
}

// The OAuth 2 members other than the provider: the same names and types in both forms, copied
// unchanged in both directions.
template <class From, class To>
void CopyOAuth2Members(const From& from, To& to) {
  // Put calls this with an input as the source, ToOAuth2SettingsInput with a model block, so a
  // member listed here must exist under the same name on both sides. The enumerations among them
  // are not checked; the provider is left out because both callers run it through ValidOr.
  to.GrantType = from.GrantType;
  to.RefreshPolicy = from.RefreshPolicy;
  to.AuthorizationURL = from.AuthorizationURL;
  to.CallbackURL = from.CallbackURL;
  to.AccessTokenURL = from.AccessTokenURL;
  to.ClientID = from.ClientID;
  to.ClientSecret = from.ClientSecret;
  to.Scope = from.Scope;
  to.State = from.State;
  to.ClientAuthenticationType = from.ClientAuthenticationType;
  to.CodeChallengeMethod = from.CodeChallengeMethod;
  to.CodeVerifier = from.CodeVerifier;
  to.Username = from.Username;
  to.Password = from.Password;
  to.Audience = from.Audience;
}

// Each block's blank values, put into a block that holds no others yet (a new one).
void PutBlank(types::BasicAuthenticationSettings& block) {
  // The username and password are not touched and keep what construction gave them, which is why
  // the block has to be new.
  block.Prefix = "Basic";
  block.Bearer = "Authorization";
}

void PutBlank(types::BearerTokenAuthenticationSettings& block) {
  block.Prefix = "Bearer";
  block.Bearer = "Authorization";
}

void PutBlank(types::APIKeyAuthenticationSettings& block) {
  // Unlike the two blocks above, this one has a destination besides its bearer text, and the blank
  // choice is the header.
  block.Bearer = "api_key";
  block.Destination = types::AuthenticationTokenSegment::HEADER;
}

void PutBlank(types::OAuth2Settings& block) {
  // Only the enumerated choices get a value; the URLs, client credentials and other texts stay as
  // constructed. OTHER is also the fallback that Put uses for an invalid provider.
  block.Provider = OAuth2Provider::OTHER;
  block.GrantType = types::OAuth2GrantType::AUTHORIZATION_CODE;
  block.ClientAuthenticationType = types::OAuth2ClientAuthenticationType::BASIC_AUTH_HEADER;
  block.CodeChallengeMethod = types::OAuth2CodeChallengeMethod::PLAIN;
  block.RefreshPolicy = types::OAuth2TokenRefreshPolicy::PER_REQUEST;
}

void PutBlank(types::OAuth1Settings& block) {
  // These values have to agree with the fallbacks in the OAuth 1 Put, so that leaving out the
  // whole block and leaving out these members give the same settings. Change one place and the
  // other must follow.
  block.Flow = OAuth1Flow::TWO_LEGGED;
  block.SignatureMethod = OAuth1SignatureMethod::PLAINTEXT;
  block.EncodeParams = true;
  block.LastAmpersand = true;
  block.Bearer = types::OAuth1Bearer::HEADER;
  block.RequestTokenMethod = HTTPRequestMethod::POST;
  block.AccessTokenMethod = HTTPRequestMethod::POST;
}

void PutBlank(types::NTLMSettings& block) {
  // Put uses the same default when an input block leaves this member out.
  block.RetryRequest = true;
  block.NtlmProtocolVersion = 1;
}

void PutBlank(types::AWSSignatureAuthenticationSettings& block) {
  block.Destination = types::AuthenticationTokenSegment::HEADER;
}

// The empty overload is still needed: Put for this block and ToBlankAuthentication both call
// PutBlank on it.
void PutBlank(types::AkamaiEdgeGridAuthenticationSettings&) {}  // all empty texts

// Each model block from its input block, put into a new block: the blank values when there is no
// input block.
void Put(const types::BasicAuthenticationSettingsInput* input, types::BasicAuthenticationSettings& block) {
  // The blank values stand in for a missing block only, not for single members: an input block
  // with an empty prefix keeps it empty and does not get "Basic".
  if (input == nullptr) return PutBlank(block);
  // The members are filled by position, so this list must follow the declaration order of the
  // model type. Swapping two members of the same type there would still compile and would mix up
  // the values here.
  block = types::BasicAuthenticationSettings{input->Username, input->Password, input->Prefix, input->Bearer};
}

void Put(const types::BearerTokenAuthenticationSettingsInput* input,
         types::BearerTokenAuthenticationSettings& block) {
  if (input == nullptr) return PutBlank(block);
  // Filled by position as well: token, prefix, bearer. An empty prefix given by the input is kept.
  block = types::BearerTokenAuthenticationSettings{input->Token, input->Prefix, input->Bearer};
}

void Put(const types::APIKeyAuthenticationSettingsInput* input, types::APIKeyAuthenticationSettings& block) {
  if (input == nullptr) return PutBlank(block);
  // The destination is taken over as it is, without the ValidOr check that the OAuth enumerations
  // get.
  block = types::APIKeyAuthenticationSettings{input->APIKey, input->Bearer, input->Destination};
}

void Put(const types::OAuth2SettingsInput* input, types::OAuth2Settings& block) {
  if (input == nullptr) return PutBlank(block);
  // The provider is the one OAuth 2 member with a fallback; the rest are copied unchanged by the
  // next call.
  block.Provider = ValidOr(input->Provider, OAuth2Provider::OTHER);
  CopyOAuth2Members(*input, block);
}

void Put(const types::OAuth1SettingsInput* input, types::OAuth1Settings& block) {
  if (input == nullptr) return PutBlank(block);
  // Here the fallbacks work member by member: an input block that names only its consumer key gets
  // the two-legged flow, PLAINTEXT and POST for both token requests, as a blank block would.
  block.Flow = ValidOr(input->Flow, OAuth1Flow::TWO_LEGGED);
  block.SignatureMethod = ValidOr(input->SignatureMethod, OAuth1SignatureMethod::PLAINTEXT);
  // Copied directly, while the texts below are optional in the input and go through TextOrEmpty.
  block.ConsumerKey = input->ConsumerKey;
  block.ConsumerSecret = TextOrEmpty(input->ConsumerSecret);
  block.PrivateKey = TextOrEmpty(input->PrivateKey);
  block.PrivateKeyFilename = TextOrEmpty(input->PrivateKeyFilename);
  block.AccessToken = TextOrEmpty(input->AccessToken);
  block.TokenSecret = TextOrEmpty(input->TokenSecret);
  block.RequestTokenURL = TextOrEmpty(input->RequestTokenURL);
  block.RequestTokenMethod = ValidOr(input->RequestTokenMethod, HTTPRequestMethod::POST);
  block.AuthoriseURL = TextOrEmpty(input->AuthoriseURL);
  block.AccessTokenURL = TextOrEmpty(input->AccessTokenURL);
  block.AccessTokenMethod = ValidOr(input->AccessTokenMethod, HTTPRequestMethod::POST);
  block.CallbackURL = TextOrEmpty(input->CallbackURL);
  block.Verifier = TextOrEmpty(input->Verifier);
  block.Timestamp = TextOrEmpty(input->Timestamp);
  block.Nonce = TextOrEmpty(input->Nonce);
  // An absent length becomes 0 first and then passes the range check, so absent, negative and over
  // 100 all end as 0.
  block.NonceLength = NonceLengthOrZero(input->NonceLength.value_or(0));
  block.Version = TextOrEmpty(input->Version);
  block.Realm = TextOrEmpty(input->Realm);
  // The defaults differ by member: the body hash and empty parameters are off unless asked for,
  // while encoding and the last ampersand are on unless switched off.
  block.IncludeBodyHash = input->IncludeBodyHash.value_or(false);
  block.EmptyParams = input->EmptyParams.value_or(false);
  block.EncodeParams = input->EncodeParams.value_or(true);
  block.LastAmpersand = input->LastAmpersand.value_or(true);
  block.ParameterSeparator = TextOrEmpty(input->ParameterSeparator);
  // Only absence brings the fallback. A bearer that is present is kept even if it is not a valid
  // value, unlike the flow, the signature method and the two request methods.
  block.Bearer = input->Bearer.value_or(types::OAuth1Bearer(types::OAuth1Bearer::HEADER));
}

void Put(const types::NTLMSettingsInput* input, types::NTLMSettings& block) {
  if (input == nullptr) return PutBlank(block);
  block.NtlmProtocolVersion = input->NtlmProtocolVersion.value_or(0);
  block.Username = TextOrEmpty(input->Username);
  block.Password = TextOrEmpty(input->Password);
  block.Domain = TextOrEmpty(input->Domain);
  block.Workstation = TextOrEmpty(input->Workstation);
  // Absent means retry, the same as in the blank block; only an explicit false turns it off.
  block.RetryRequest = input->RetryRequest.value_or(true);
}

void Put(const types::AkamaiEdgeGridAuthenticationSettingsInput* input,
         types::AkamaiEdgeGridAuthenticationSettings& block) {
  if (input == nullptr) return PutBlank(block);
  // Every member of this block is optional in the input and a text in the model, the maximum body
  // size included, so no number is parsed here.
  block.AccessToken = TextOrEmpty(input->AccessToken);
  block.ClientToken = TextOrEmpty(input->ClientToken);
  block.ClientSecret = TextOrEmpty(input->ClientSecret);
  block.Nonce = TextOrEmpty(input->Nonce);
  block.Timestamp = TextOrEmpty(input->Timestamp);
  block.BaseURL = TextOrEmpty(input->BaseURL);
  block.HeadersToSign = TextOrEmpty(input->HeadersToSign);
  block.MaxBodySize = TextOrEmpty(input->MaxBodySize);
}

void Put(const types::AWSSignatureAuthenticationSettingsInput* input,
         types::AWSSignatureAuthenticationSettings& block) {
  if (input == nullptr) return PutBlank(block);
  // Filled by position in declaration order. The session token is the one optional member and
  // becomes an empty text when absent; the destination is copied unchecked.
  block = types::AWSSignatureAuthenticationSettings{input->Region,          input->Service,
                                                    input->AccessKeyID,     input->SecretAccessKey,
                                                    TextOrEmpty(input->SessionToken), input->Destination};
}

// A new block of its own, from its input block or blank.
template <class Block, class Input>
std::shared_ptr<Block> NewBlock(const Input* input) {
  // The block is freshly constructed, which is what PutBlank relies on when it sets only some
  // members. Which Put runs follows from the input's pointer type, so a new kind of block needs
  // its own Put and PutBlank overloads.
  auto block = std::make_shared<Block>();
  Put(input, *block);
  return block;
}

// The eight blocks of one authentication in one allocation. An authentication is made for every
// record of an import, a hundred thousand in a long one, and one allocation (and one release)
// then stands for eight. Each block's pointer shares the ownership of all eight, so a block handed
// on to another record keeps its siblings' memory until it goes; no two calls share a block.
struct AuthenticationBlocks {
  types::BasicAuthenticationSettings basic;
  types::BearerTokenAuthenticationSettings bearer_token;
  types::APIKeyAuthenticationSettings api_key;
  types::OAuth2Settings oauth2;
  types::OAuth1Settings oauth1;
  types::NTLMSettings ntlm;
  types::AWSSignatureAuthenticationSettings aws_signature;
  types::AkamaiEdgeGridAuthenticationSettings akamai_edge_grid;
};

// A new authentication of type `type` whose blocks `put(blocks)` fills.
template <class PutBlocks>
std::shared_ptr<types::Authentication> NewAuthentication(types::AuthenticationType type, const PutBlocks& put) {
  // make_shared value-initializes the struct, so each block starts from its defaults before `put`
  // fills it.
  auto blocks = std::make_shared<AuthenticationBlocks>();
  put(*blocks);
  auto result = std::make_shared<types::Authentication>();
  result->Type = std::move(type);
  // The aliasing constructor points at one member but counts references on the whole struct. Eight
  // such pointers and the local `blocks` make nine owners; on return the local one goes, and the
  // memory is freed once the last of the remaining owners is released.
  result->Basic = std::shared_ptr<types::BasicAuthenticationSettings>(blocks, &blocks->basic);
  result->BearerToken = std::shared_ptr<types::BearerTokenAuthenticationSettings>(blocks, &blocks->bearer_token);
  result->APIKey = std::shared_ptr<types::APIKeyAuthenticationSettings>(blocks, &blocks->api_key);
  result->Oauth2 = std::shared_ptr<types::OAuth2Settings>(blocks, &blocks->oauth2);
  result->Oauth1 = std::shared_ptr<types::OAuth1Settings>(blocks, &blocks->oauth1);
  result->Ntlm = std::shared_ptr<types::NTLMSettings>(blocks, &blocks->ntlm);
  result->AwsSignature = std::shared_ptr<types::AWSSignatureAuthenticationSettings>(blocks, &blocks->aws_signature);
  result->AkamaiEdgeGrid =
      std::shared_ptr<types::AkamaiEdgeGridAuthenticationSettings>(blocks, &blocks->akamai_edge_grid);
  return result;
}

}  // namespace

std::shared_ptr<types::Authentication> AuthenticationRepo::ToAuthentication(
    const types::AuthenticationInput* input) const {
  // A missing input gives a complete authentication of type NOT_SET rather than null, so callers
  // can read its blocks without a test.
  if (input == nullptr) return ToBlankAuthentication();
  // The type is taken over without a validity check. The lambda runs within this call, so
  // capturing the raw `input` pointer does not outlive it.
  return NewAuthentication(input->Type, [input](AuthenticationBlocks& blocks) {
    // Each Put accepts null and then writes the blank values, so the result has all eight blocks
    // whichever ones the input carries.
    Put(input->Basic.get(), blocks.basic);
    Put(input->BearerToken.get(), blocks.bearer_token);
    Put(input->APIKey.get(), blocks.api_key);
    Put(input->Oauth2.get(), blocks.oauth2);
    Put(input->Oauth1.get(), blocks.oauth1);
    Put(input->Ntlm.get(), blocks.ntlm);
    Put(input->AwsSignature.get(), blocks.aws_signature);
    Put(input->AkamaiEdgeGrid.get(), blocks.akamai_edge_grid);
  });
}

std::shared_ptr<types::Authentication> AuthenticationRepo::ToBlankAuthentication() const {
  // A fresh set is made on each call instead of one shared constant, because
  // CompleteStoredAuthentication hands these blocks to records that can then be changed.
  return NewAuthentication(types::AuthenticationType::NOT_SET, [](AuthenticationBlocks& blocks) {
    PutBlank(blocks.basic);
    PutBlank(blocks.bearer_token);
    PutBlank(blocks.api_key);
    PutBlank(blocks.oauth2);
    PutBlank(blocks.oauth1);
    PutBlank(blocks.ntlm);
    PutBlank(blocks.aws_signature);
    PutBlank(blocks.akamai_edge_grid);
  });
}

void AuthenticationRepo::CompleteStoredAuthentication(std::shared_ptr<types::Authentication>& authentication,
                                                      const StoredAuthenticationRepairs& repairs) const {
  // A blank authentication is already complete and valid, so neither the repairs nor the steps
  // below apply to it.
  if (authentication == nullptr) {
    authentication = ToBlankAuthentication();
    return;
  }
  // The repair works in place, so other holders of the same authentication see the changes too.
  types::Authentication& stored = *authentication;
  // An invalid type is replaced only when the caller asks for that repair; otherwise it stays as
  // stored.
  if (repairs.Type && !stored.Type.IsValid()) stored.Type = types::AuthenticationType::NOT_SET;
  const std::shared_ptr<types::Authentication> blank = ToBlankAuthentication();
  // Only a block that is missing altogether is filled in. A stored block keeps its members, empty
  // ones included, and gets no blank prefix or bearer.
  if (stored.APIKey == nullptr) stored.APIKey = blank->APIKey;
  if (stored.Basic == nullptr) stored.Basic = blank->Basic;
  if (stored.BearerToken == nullptr) stored.BearerToken = blank->BearerToken;
  if (stored.Oauth2 == nullptr) stored.Oauth2 = blank->Oauth2;
  if (stored.AwsSignature == nullptr) stored.AwsSignature = blank->AwsSignature;
  if (stored.AkamaiEdgeGrid == nullptr) stored.AkamaiEdgeGrid = blank->AkamaiEdgeGrid;
  if (stored.Ntlm == nullptr) stored.Ntlm = blank->Ntlm;
  if (stored.Oauth1 == nullptr) stored.Oauth1 = blank->Oauth1;

  // This dereference, and that of the OAuth 2 block below, needs the null checks above to have run
  // first.
  types::OAuth1Settings& oauth1 = *stored.Oauth1;
  // These repairs do not depend on `repairs`: an invalid stored flow becomes TWO_LEGGED while the
  // rest of the block is kept. The bearer and the nonce length are left as stored.
  oauth1.Flow = ValidOr(oauth1.Flow, OAuth1Flow::TWO_LEGGED);
  oauth1.SignatureMethod = ValidOr(oauth1.SignatureMethod, OAuth1SignatureMethod::PLAINTEXT);
  oauth1.RequestTokenMethod = ValidOr(oauth1.RequestTokenMethod, HTTPRequestMethod::POST);
  oauth1.AccessTokenMethod = ValidOr(oauth1.AccessTokenMethod, HTTPRequestMethod::POST);
  // The other OAuth 2 enumerations are not checked here, just as they are not when converting an
  // input.
  stored.Oauth2->Provider = ValidOr(stored.Oauth2->Provider, OAuth2Provider::OTHER);
}

// ---- Input to model ----

std::shared_ptr<types::BasicAuthenticationSettings> AuthenticationRepo::ToBasicAuthenticationSettings(
    const types::BasicAuthenticationSettingsInput* input) const {
  // A null input yields a blank block, not null, in each of these eight conversions. The block has
  // an allocation of its own, so holding it keeps no sibling blocks alive.
  return NewBlock<types::BasicAuthenticationSettings>(input);
}

std::shared_ptr<types::BearerTokenAuthenticationSettings> AuthenticationRepo::ToBearerTokenAuthenticationSettings(
    const types::BearerTokenAuthenticationSettingsInput* input) const {
  // With null the result has the "Bearer" prefix and an empty token.
  return NewBlock<types::BearerTokenAuthenticationSettings>(input);
}

std::shared_ptr<types::APIKeyAuthenticationSettings> AuthenticationRepo::ToAPIKeyAuthenticationSettings(
    const types::APIKeyAuthenticationSettingsInput* input) const {
  // With null the key is left empty and is destined for the header under "api_key".
  return NewBlock<types::APIKeyAuthenticationSettings>(input);
}

std::shared_ptr<types::OAuth2Settings> AuthenticationRepo::ToOAuth2Settings(
    const types::OAuth2SettingsInput* input) const {
  // The result has a valid provider whether the input is null, complete or names an unknown one.
  return NewBlock<types::OAuth2Settings>(input);
}

std::shared_ptr<types::OAuth1Settings> AuthenticationRepo::ToOAuth1Settings(
    const types::OAuth1SettingsInput* input) const {
  // This is the conversion that changes the most: absent members get defaults, four enumerations
  // are checked and the nonce length is bounded.
  return NewBlock<types::OAuth1Settings>(input);
}

std::shared_ptr<types::NTLMSettings> AuthenticationRepo::ToNTLMSettings(const types::NTLMSettingsInput* input) const {
  // With null the retry is on, as it is for an input that leaves the choice out.
  return NewBlock<types::NTLMSettings>(input);
}

std::shared_ptr<types::AkamaiEdgeGridAuthenticationSettings>
AuthenticationRepo::ToAkamaiEdgeGridAuthenticationSettings(
    const types::AkamaiEdgeGridAuthenticationSettingsInput* input) const {
  // A null input and an input with no member set give the same result here, since the blank block
  // is all empty texts.
  return NewBlock<types::AkamaiEdgeGridAuthenticationSettings>(input);
}

std::shared_ptr<types::AWSSignatureAuthenticationSettings> AuthenticationRepo::ToAWSSignatureAuthenticationSettings(
    const types::AWSSignatureAuthenticationSettingsInput* input) const {
  // With null only the destination is set, to the header; region, service and keys stay empty.
  return NewBlock<types::AWSSignatureAuthenticationSettings>(input);
}

// ---- Model to input ----

std::shared_ptr<types::BasicAuthenticationSettingsInput> AuthenticationRepo::ToBasicAuthenticationSettingsInput(
    const types::BasicAuthenticationSettings* settings) const {
  // In this direction null stays null in each conversion, so a caller can still tell that there
  // was no block. Converting that null back gives a blank block, so a round trip does not preserve
  // it.
  if (settings == nullptr) return nullptr;
  // The temporary is built with braces, by position, and then moved into the shared object; the
  // order must follow the input type's declaration.
  return std::make_shared<types::BasicAuthenticationSettingsInput>(types::BasicAuthenticationSettingsInput{
      settings->Username, settings->Password, settings->Prefix, settings->Bearer});
}

std::shared_ptr<types::BearerTokenAuthenticationSettingsInput>
AuthenticationRepo::ToBearerTokenAuthenticationSettingsInput(
    const types::BearerTokenAuthenticationSettings* settings) const {
  if (settings == nullptr) return nullptr;
  // Same positional order as the opposite conversion: token, prefix, bearer.
  return std::make_shared<types::BearerTokenAuthenticationSettingsInput>(
      types::BearerTokenAuthenticationSettingsInput{settings->Token, settings->Prefix, settings->Bearer});
}

std::shared_ptr<types::APIKeyAuthenticationSettingsInput> AuthenticationRepo::ToAPIKeyAuthenticationSettingsInput(
    const types::APIKeyAuthenticationSettings* settings) const {
  if (settings == nullptr) return nullptr;
  // The destination goes back unchecked, so an invalid one survives a round trip.
  return std::make_shared<types::APIKeyAuthenticationSettingsInput>(
      types::APIKeyAuthenticationSettingsInput{settings->APIKey, settings->Bearer, settings->Destination});
}

std::shared_ptr<types::OAuth2SettingsInput> AuthenticationRepo::ToOAuth2SettingsInput(
    const types::OAuth2Settings* settings) const {
  if (settings == nullptr) return nullptr;
  auto block = std::make_shared<types::OAuth2SettingsInput>();
  // A stored provider may be invalid, so it is checked in this direction too and the input never
  // carries an unknown one.
  block->Provider = ValidOr(settings->Provider, OAuth2Provider::OTHER);
  CopyOAuth2Members(*settings, *block);
  return block;
}

std::shared_ptr<types::OAuth1SettingsInput> AuthenticationRepo::ToOAuth1SettingsInput(
    const types::OAuth1Settings* settings) const {
  if (settings == nullptr) return nullptr;
  auto block = std::make_shared<types::OAuth1SettingsInput>();
  // The four enumerations checked when converting an input are checked again here, since a model
  // block may come from the store without having passed through Put.
  block->Flow = ValidOr(settings->Flow, OAuth1Flow::TWO_LEGGED);
  block->SignatureMethod = ValidOr(settings->SignatureMethod, OAuth1SignatureMethod::PLAINTEXT);
  block->ConsumerKey = settings->ConsumerKey;
  // The text is assigned to an optional, which then holds a value even when the text is empty. A
  // secret that was absent in the first input therefore comes back as present and empty.
  block->ConsumerSecret = settings->ConsumerSecret;
  block->PrivateKey = settings->PrivateKey;
  block->PrivateKeyFilename = settings->PrivateKeyFilename;
  block->AccessToken = settings->AccessToken;
  block->TokenSecret = settings->TokenSecret;
  block->RequestTokenURL = settings->RequestTokenURL;
  block->RequestTokenMethod = ValidOr(settings->RequestTokenMethod, HTTPRequestMethod::POST);
  block->AuthoriseURL = settings->AuthoriseURL;
  block->AccessTokenURL = settings->AccessTokenURL;
  block->AccessTokenMethod = ValidOr(settings->AccessTokenMethod, HTTPRequestMethod::POST);
  block->CallbackURL = settings->CallbackURL;
  block->Verifier = settings->Verifier;
  block->Timestamp = settings->Timestamp;
  block->Nonce = settings->Nonce;
  // The length is not bounded in this direction: a stored 250 is passed on as 250 and becomes 0
  // only when ToOAuth1Settings converts it back.
  block->NonceLength = settings->NonceLength;
  block->Version = settings->Version;
  block->Realm = settings->Realm;
  block->IncludeBodyHash = settings->IncludeBodyHash;
  block->EmptyParams = settings->EmptyParams;
  // The optional is set explicitly, so a stored false survives: it comes back as a present false,
  // and the default of true in Put does not apply.
  block->EncodeParams = settings->EncodeParams;
  block->LastAmpersand = settings->LastAmpersand;
  block->ParameterSeparator = settings->ParameterSeparator;
  // Copied without a check, matching Put, which also keeps any bearer that is present.
  block->Bearer = settings->Bearer;
  return block;
}

std::shared_ptr<types::NTLMSettingsInput> AuthenticationRepo::ToNTLMSettingsInput(
    const types::NTLMSettings* settings) const {
  if (settings == nullptr) return nullptr;
  // Each member is set in the result, so converting it back uses these values and none of the
  // defaults in Put, a false retry included.
  return std::make_shared<types::NTLMSettingsInput>(
      types::NTLMSettingsInput{settings->NtlmProtocolVersion, settings->Username, settings->Password,
                               settings->Domain, settings->Workstation, settings->RetryRequest});
}

std::shared_ptr<types::AkamaiEdgeGridAuthenticationSettingsInput>
AuthenticationRepo::ToAkamaiEdgeGridAuthenticationSettingsInput(
    const types::AkamaiEdgeGridAuthenticationSettings* settings) const {
  if (settings == nullptr) return nullptr;
  // All eight values are given by position, and texts are easy to confuse here: the access token,
  // client token and client secret must stay in declaration order.
  return std::make_shared<types::AkamaiEdgeGridAuthenticationSettingsInput>(
      types::AkamaiEdgeGridAuthenticationSettingsInput{settings->AccessToken, settings->ClientToken,
                                                       settings->ClientSecret, settings->Nonce, settings->Timestamp,
                                                       settings->BaseURL, settings->HeadersToSign,
                                                       settings->MaxBodySize});
}

std::shared_ptr<types::AWSSignatureAuthenticationSettingsInput>
AuthenticationRepo::ToAWSSignatureAuthenticationSettingsInput(
    const types::AWSSignatureAuthenticationSettings* settings) const {
  if (settings == nullptr) return nullptr;
  // The session token is present in the result even when it is empty, which converts back to the
  // same empty text.
  return std::make_shared<types::AWSSignatureAuthenticationSettingsInput>(
      types::AWSSignatureAuthenticationSettingsInput{settings->Region, settings->Service, settings->AccessKeyID,
                                                     settings->SecretAccessKey, settings->SessionToken,
                                                     settings->Destination});
}

}  // namespace corvantis::db::repos

/*
 * Checks how a parsed authorization becomes an authentication input: its kind text selects one
 * settings block, and the record of that kind fills the block with trimmed values and fixed
 * defaults. The first test runs a table of kinds over authorizations that carry four records at
 * once, and reduces each result to a short text that shows which blocks came out set. The later
 * tests take one kind at a time and compare the block with a complete expected struct, so a value
 * landing in an unexpected field fails too.
 */
#include "parsers/parsed-authorization.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvantis::parsers {
namespace {

// An authorization of `type` that carries every settings record, so only the kind decides.
ParsedAuthorization WithEveryRecord(std::string type) {
  ParsedAuthorization authorization;
  authorization.Type = std::move(type);
  authorization.Basic = ParsedBasicAuth{};
  authorization.NTLM = ParsedNTLMAuth{};
  authorization.OAuth1 = ParsedOAuth1Auth{};
  authorization.OAuth2 = ParsedOAuth2Auth{};
  return authorization;
}

// Which settings inputs are set, as one text: B(asic), N(TLM), 1 (OAuth 1), 2 (OAuth 2), and the
// blocks no parsed authorization fills.
std::string SetBlocks(const types::AuthenticationInput& input) {
  // The marks are added in a fixed order, so an input with two blocks set would read "BN" or "12"
  // and fail against the single mark a row expects.
  std::string blocks;
  if (input.Basic) blocks += "B";
  if (input.Ntlm) blocks += "N";
  if (input.Oauth1) blocks += "1";
  if (input.Oauth2) blocks += "2";
  // These four blocks share one mark because no row of the table expects it: any of them being set
  // makes the comparison fail, whichever it was.
  if (input.BearerToken || input.APIKey || input.AwsSignature || input.AkamaiEdgeGrid) blocks += "?";
  return blocks;
}

// A block appears when two conditions hold: the kind is recognised after trimming and case
// folding, and the record of that kind is there. " Basic\t" therefore gives BASIC_AUTH with "B",
// while "oauth  2" with two inner blanks stays NOT_SET, because blanks inside the text are not
// collapsed.
TEST(ToAuthenticationInput, KindIsNormalisedAndNeedsItsRecord) {
  struct Case {
    std::optional<ParsedAuthorization> authorization;
    std::string_view want_type;
    std::string_view want_blocks;
  };
  // One record is taken away while the other three stay. The kind is valid, so NOT_SET shows that
  // the missing record decides and that no other record steps in for it.
  ParsedAuthorization basic_without_record = WithEveryRecord("basic");
  basic_without_record.Basic.reset();
  ParsedAuthorization oauth2_without_record = WithEveryRecord("oauth2");
  oauth2_without_record.OAuth2.reset();
  const Case kCases[] = {
      {std::nullopt, "NOT_SET", ""},
      {WithEveryRecord("none"), "NO_AUTH", ""},
      {WithEveryRecord("NoAuth"), "NO_AUTH", ""},
      {WithEveryRecord("no_auth"), "NO_AUTH", ""},
      {WithEveryRecord("basic"), "BASIC_AUTH", "B"},
      {WithEveryRecord(" Basic\t"), "BASIC_AUTH", "B"},
      {WithEveryRecord("ntlm"), "NTLM", "N"},
      {WithEveryRecord("oauth1"), "OAUTH1", "1"},
      {WithEveryRecord("oauth_1"), "OAUTH1", "1"},
      {WithEveryRecord("OAuth 1"), "OAUTH1", "1"},
      {WithEveryRecord("oauth2"), "OAUTH2", "2"},
      {WithEveryRecord("oauth_2"), "OAUTH2", "2"},
      {WithEveryRecord("  OAUTH 2  "), "OAUTH2", "2"},
      {WithEveryRecord("bearer"), "NOT_SET", ""},
      {WithEveryRecord(""), "NOT_SET", ""},
      {WithEveryRecord("oauth  2"), "NOT_SET", ""},
      {basic_without_record, "NOT_SET", ""},
      {oauth2_without_record, "NOT_SET", ""},
  };
  for (const Case& c : kCases) {
    // The quotes make blanks and an empty kind visible in a failure. The rows without a record
    // share their label with the full rows of the same kind, so the wanted value has to tell them
    // apart.
    const std::string label = c.authorization ? "'" + c.authorization->Type + "'" : "no authorization";
    const types::AuthenticationInput input = ToAuthenticationInput(c.authorization);
    EXPECT_EQ(input.Type.String(), c.want_type) << label;
    EXPECT_EQ(SetBlocks(input), c.want_blocks) << label;
  }
}

// Blanks, tabs and line ends are cut from both ends of the record's texts. The scheme "Basic" and
// the header name "Authorization" are not in the record; the conversion supplies them.
TEST(ToAuthenticationInput, BasicAndNTLMSettingsAreTrimmedWithFixedDefaults) {
  ParsedAuthorization basic;
  basic.Type = "basic";
  basic.Basic = ParsedBasicAuth{" ann ", "\tsecret\n"};
  const types::AuthenticationInput basic_input = ToAuthenticationInput(basic);
  // The assertion ends the test on a null block, which the next line would otherwise dereference.
  ASSERT_NE(basic_input.Basic, nullptr);
  EXPECT_EQ(*basic_input.Basic, (types::BasicAuthenticationSettingsInput{"ann", "secret", "Basic", "Authorization"}));

  ParsedAuthorization ntlm;
  ntlm.Type = "ntlm";
  ntlm.NTLM = ParsedNTLMAuth{" bob ", "", " CORP "};
  const types::AuthenticationInput ntlm_input = ToAuthenticationInput(ntlm);
  ASSERT_NE(ntlm_input.Ntlm, nullptr);
  // Fields not assigned here keep their default value, so the comparison also demands that the
  // conversion leaves them alone.
  types::NTLMSettingsInput want_ntlm;
  want_ntlm.NtlmProtocolVersion = 1;
  want_ntlm.Username = "bob";
  want_ntlm.Password = "";  // present even when empty
  want_ntlm.Domain = "CORP";
  want_ntlm.RetryRequest = true;
  EXPECT_EQ(*ntlm_input.Ntlm, want_ntlm);
}

// The record's first four values and its final "HEADER" appear nowhere in the expected settings:
// the conversion takes the keys, tokens and addresses, and sets flow, signature method and the
// remaining options itself.
TEST(ToAuthenticationInput, OAuth1SettingsTakeTheProfileWithFixedDefaults) {
  ParsedAuthorization authorization;
  authorization.Type = "oauth1";
  authorization.OAuth1 = ParsedOAuth1Auth{"user", "pass", "dom", "Profile", " ck ", " cs ", " at ", " ats ",
                                          " https://a/authorize ", " https://a/token ", " https://a/temporary ",
                                          " https://me/callback ", "HEADER"};
  const types::AuthenticationInput input = ToAuthenticationInput(authorization);
  ASSERT_NE(input.Oauth1, nullptr);
  types::OAuth1SettingsInput want;
  want.Flow = types::OAuth1Flow::TWO_LEGGED;
  want.SignatureMethod = types::OAuth1SignatureMethod::HMAC_SHA1;
  want.ConsumerKey = "ck";
  want.ConsumerSecret = "cs";
  want.AccessToken = "at";
  want.TokenSecret = "ats";
  // The third address of the record feeds this field, and the second feeds AccessTokenURL. Both
  // are plain texts, so a swap would compile; the distinct paths make it show.
  want.RequestTokenURL = "https://a/temporary";
  want.RequestTokenMethod = types::HTTPRequestMethod::POST;
  want.AuthoriseURL = "https://a/authorize";
  want.AccessTokenURL = "https://a/token";
  want.AccessTokenMethod = types::HTTPRequestMethod::POST;
  want.CallbackURL = "https://me/callback";
  want.NonceLength = 32;
  want.Version = "1.0";
  want.IncludeBodyHash = false;
  want.EmptyParams = false;
  want.EncodeParams = true;
  want.LastAmpersand = true;
  EXPECT_EQ(*input.Oauth1, want);

  // Empty values stay present.
  authorization.OAuth1 = ParsedOAuth1Auth{};
  const types::AuthenticationInput empty = ToAuthenticationInput(authorization);
  EXPECT_EQ(empty.Oauth1->ConsumerSecret, std::optional<std::string>(""));
  EXPECT_EQ(empty.Oauth1->CallbackURL, std::optional<std::string>(""));
  // These two stay absent even for an empty record, unlike the texts above, which are present and
  // empty.
  EXPECT_FALSE(empty.Oauth1->PrivateKey.has_value());
  EXPECT_FALSE(empty.Oauth1->Bearer.has_value());
}

// The record carries AUTOMATIC and a provider name, yet the result holds PER_REQUEST and OTHER, so
// those fields are fixed and not read. The scope keeps its inner blank: " read write " becomes
// "read write".
TEST(ToAuthenticationInput, OAuth2SettingsTakeTheProfileWithFixedDefaults) {
  ParsedAuthorization authorization;
  authorization.Type = "oauth2";
  authorization.OAuth2 = ParsedOAuth2Auth{"token", "refresh", "HEADER", "AUTHORIZATION_CODE_GRANT", "AUTOMATIC",
                                          "3600", "SECONDS", " https://a/auth ", " https://a/token ",
                                          " https://me/cb ", " client ", " secret ", " read write ", "Google"};
  const types::AuthenticationInput input = ToAuthenticationInput(authorization);
  ASSERT_NE(input.Oauth2, nullptr);
  types::OAuth2SettingsInput want;
  want.Provider = types::OAuth2Provider::OTHER;
  want.GrantType = types::OAuth2GrantType::AUTHORIZATION_CODE;
  want.RefreshPolicy = types::OAuth2TokenRefreshPolicy::PER_REQUEST;
  want.AuthorizationURL = "https://a/auth";
  want.CallbackURL = "https://me/cb";
  want.AccessTokenURL = "https://a/token";
  want.ClientID = "client";
  want.ClientSecret = "secret";
  want.Scope = "read write";
  want.ClientAuthenticationType = types::OAuth2ClientAuthenticationType::BODY;
  want.CodeChallengeMethod = types::OAuth2CodeChallengeMethod::SHA_256;
  EXPECT_EQ(*input.Oauth2, want);
}

}  // namespace
}  // namespace corvantis::parsers

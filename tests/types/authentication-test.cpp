#include "types/authentication.hpp"

#include <gtest/gtest.h>

#include "common/json-writer.hpp"
#include "support/golden.hpp"
#include "support/samples.hpp"

namespace corvantis::types {
namespace {

TEST(Authentication, WritesEveryBlockOfABasicAuthentication) {
  auto text = common::ToJson(testing::FilledAuthentication());
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/authentication-basic-auth-filled.want.json");
}

TEST(Authentication, WritesMissingBlocksAsNull) {
  Authentication a;
  a.Type = AuthenticationType::NO_AUTH;
  a.Ntlm = std::make_shared<NTLMSettings>();
  auto text = common::ToJson(a, {0, true});
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_EQ(*text,
            "{\"type\":\"NO_AUTH\",\"basic\":null,\"bearerToken\":null,\"apiKey\":null,\"oauth2\":null,"
            "\"oauth1\":null,\"ntlm\":{\"ntlmProtocolVersion\":0,\"username\":\"\",\"password\":\"\","
            "\"domain\":\"\",\"workstation\":\"\",\"retryRequest\":false},\"awsSignature\":null,"
            "\"akamaiEdgeGrid\":null}");
}

TEST(Authentication, InputOAuth1LeavesUnsetMembersEmpty) {
  OAuth1SettingsInput input;
  input.Flow = OAuth1Flow::TWO_LEGGED;
  input.SignatureMethod = OAuth1SignatureMethod::HMAC_SHA1;
  input.ConsumerKey = "key";
  EXPECT_FALSE(input.ConsumerSecret);
  EXPECT_FALSE(input.RequestTokenMethod);
  EXPECT_FALSE(input.NonceLength);
  EXPECT_FALSE(input.EncodeParams);
  EXPECT_FALSE(input.Bearer);
}

}  // namespace
}  // namespace corvantis::types

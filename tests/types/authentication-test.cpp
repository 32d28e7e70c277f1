#include "types/authentication.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

// Records carry their settings as their own objects, equal or not: a document of several, with
// blocks changed in place between writes, reads as each written on its own.
TEST(Authentication, SettingsWrittenOneAfterAnotherReadAsEachOnItsOwn) {
  std::vector<std::shared_ptr<Authentication>> list;
  for (int idx = 0; idx < 6; ++idx) list.push_back(std::make_shared<Authentication>(testing::FilledAuthentication()));
  list[2]->Basic->Password = "changed";
  list[3]->Oauth1 = nullptr;
  list[4]->Type = AuthenticationType::NO_AUTH;
  // One block shared by two records and changed after the first of them was written.
  list[5]->Ntlm = list[0]->Ntlm;

  common::JsonWriter w({2, true});
  std::string want = "{";
  w.BeginObject();
  for (std::size_t idx = 0; idx < list.size(); ++idx) {
    if (idx == 1) list[0]->Ntlm->Domain = "elsewhere";
    const std::string key = "a" + std::to_string(idx);
    w.Key(key);
    WriteJson(w, *list[idx]);
    auto alone = common::ToJson(*list[idx], {2, true});
    ASSERT_TRUE(alone);
    // Alone it stands at the top; in the document one level down.
    std::string nested;
    for (const char c : *alone) {
      nested += c;
      if (c == '\n') nested += "  ";
    }
    want += std::string(idx == 0 ? "" : ",") + "\n  \"" + key + "\": " + nested;
  }
  w.EndObject();
  want += "\n}";
  const auto text = w.Finish();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, want);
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

#include "platform/aws/credentials.hpp"

#include <gtest/gtest.h>

#include "support/cloud.hpp"

namespace corvantis::platform::aws {
namespace {

using testing::FixedEnvironment;

TEST(Credentials, ReadsTheVariablesWithTheirFallbacks) {
  struct Case {
    const char* reason;
    std::map<std::string, std::string> env;
    std::string access, secret, token;
  };
  const Case kCases[] = {
      {"primary names", {{"AWS_ACCESS_KEY_ID", "a1"}, {"AWS_SECRET_ACCESS_KEY", "s1"}}, "a1", "s1", ""},
      {"fallback names", {{"AWS_ACCESS_KEY", "a2"}, {"AWS_SECRET_KEY", "s2"}}, "a2", "s2", ""},
      {"primary wins",
       {{"AWS_ACCESS_KEY_ID", "a1"}, {"AWS_ACCESS_KEY", "a2"}, {"AWS_SECRET_ACCESS_KEY", "s1"}, {"AWS_SECRET_KEY", "s2"}},
       "a1", "s1", ""},
      {"an empty primary falls back", {{"AWS_ACCESS_KEY_ID", ""}, {"AWS_ACCESS_KEY", "a2"}, {"AWS_SECRET_KEY", "s2"}},
       "a2", "s2", ""},
      {"token", {{"AWS_ACCESS_KEY_ID", "a1"}, {"AWS_SECRET_KEY", "s2"}, {"AWS_SESSION_TOKEN", "t"}}, "a1", "s2", "t"},
  };
  for (const auto& c : kCases) {
    auto got = ReadCredentials(FixedEnvironment(c.env));
    ASSERT_TRUE(got) << c.reason << ": " << got.error().Text();
    EXPECT_EQ(got->access_key, c.access) << c.reason;
    EXPECT_EQ(got->secret_key, c.secret) << c.reason;
    EXPECT_EQ(got->session_token, c.token) << c.reason;
  }
}

TEST(Credentials, MissingKeysNameTheVariablesAndNoValue) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  };
  const Case kCases[] = {
      {{}, "aws: no credentials: AWS_ACCESS_KEY_ID (or AWS_ACCESS_KEY) is not set"},
      {{{"AWS_SECRET_ACCESS_KEY", "very-secret"}}, "aws: no credentials: AWS_ACCESS_KEY_ID (or AWS_ACCESS_KEY) is not set"},
      {{{"AWS_ACCESS_KEY_ID", "AKIDVALUE"}},
       "aws: no credentials: AWS_SECRET_ACCESS_KEY (or AWS_SECRET_KEY) is not set"},
  };
  for (const auto& c : kCases) {
    auto got = ReadCredentials(FixedEnvironment(c.env));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

TEST(Credentials, SourceReadsAtFirstUseAndRetriesUntilComplete) {
  std::map<std::string, std::string> env;
  int lookups = 0;
  CredentialSource source([&](const std::string& name) -> std::optional<std::string> {
    ++lookups;
    auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  });
  EXPECT_EQ(lookups, 0) << "nothing is read when the source is made";
  EXPECT_FALSE(source.Get());
  env = testing::ExampleCredentials();  // set after the source was made
  auto got = source.Get();
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->access_key, "AKIAIOSFODNN7EXAMPLE");
  env.clear();
  EXPECT_TRUE(source.Get()) << "the first complete set is kept";
}

}  // namespace
}  // namespace corvantis::platform::aws

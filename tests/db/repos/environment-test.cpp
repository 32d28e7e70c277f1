#include "db/repos/environment.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace corvantis::db::repos {
namespace {

std::shared_ptr<PostgresEnvironmentRepo> Store() {
  return NewEnvironmentRepo(nullptr, nullptr, nullptr, nullptr, std::make_shared<AuthenticationRepo>());
}

TEST(EnvironmentRepo, ToAddEnvironmentInput) {
  auto authentication = std::make_shared<types::AuthenticationInput>();
  authentication->Type = types::AuthenticationType("BASIC");

  types::AddEnvironmentInput filled;
  filled.Name = "Staging";
  filled.Type = types::EnvironmentType::PRIVATE;
  filled.GlobalValues = std::vector<std::shared_ptr<types::GlobalValueInput>>{
      std::make_shared<types::GlobalValueInput>(types::GlobalValueInput{types::ID("4"), "token", "abc", true})};
  filled.Authentication = authentication;
  filled.SslVerification = types::SSLVerification::DO_NOT_VERIFY;
  filled.FollowRedirects = types::FollowRedirects("sometimes");  // copied untested
  filled.MaxRedirects = -3;                                     // copied untested
  filled.History = types::HistoryBehaviour::STORE_SESSION;
  filled.Timeout = 2.5;
  filled.ExternalID = "ext-1";
  filled.ID = types::ID("99");

  types::AddEnvironmentInput empty;  // every member the file may leave out is null
  empty.GlobalValues = std::vector<std::shared_ptr<types::GlobalValueInput>>{};

  struct Case {
    const char* reason;
    const types::AddEnvironmentInput* input;
  };
  const Case kCases[] = {
      {"every member set; global values, external ID and ID dropped", &filled},
      {"nulls kept; an empty global-value list dropped too", &empty},
  };
  auto store = Store();
  const XEnvironmentRepo& environments = *store;
  for (const auto& c : kCases) {
    auto got = environments.ToAddEnvironmentInput(c.input);
    ASSERT_NE(got, nullptr) << c.reason;
    EXPECT_EQ(got->Name, c.input->Name) << c.reason;
    EXPECT_EQ(got->Type, c.input->Type) << c.reason;
    EXPECT_EQ(got->Authentication, c.input->Authentication) << c.reason;
    EXPECT_EQ(got->SSLVerification, c.input->SslVerification) << c.reason;
    EXPECT_EQ(got->FollowRedirects, c.input->FollowRedirects) << c.reason;
    EXPECT_EQ(got->MaxRedirects, c.input->MaxRedirects) << c.reason;
    EXPECT_EQ(got->History, c.input->History) << c.reason;
    EXPECT_EQ(got->Timeout, c.input->Timeout) << c.reason;
    EXPECT_FALSE(got->GlobalValues.has_value()) << c.reason;
  }
  EXPECT_EQ(*environments.ToAddEnvironmentInput(&filled)->Timeout, 2.5);
  EXPECT_EQ(environments.ToAddEnvironmentInput(&empty)->Authentication, nullptr);
  EXPECT_FALSE(environments.ToAddEnvironmentInput(&empty)->SSLVerification.has_value());
}

TEST(EnvironmentRepo, ToAddEnvironmentInputOfNullIsNull) {
  EXPECT_EQ(Store()->ToAddEnvironmentInput(nullptr), nullptr);
}

}  // namespace
}  // namespace corvantis::db::repos

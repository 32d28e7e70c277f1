#include "types/cookie.hpp"

#include <gtest/gtest.h>

namespace corvantis::types {
namespace {

TEST(HTTPCookie, ScopeFollowsTheOwningUserAfterEveryHook) {
  struct Case {
    const char* user;
    const char* before;
    const char* want;
  };
  // Each starts from the opposite scope, so a hook that left the scope alone would show.
  const Case kCases[] = {
      {"", "USER", "WORKSPACE"},    // no owning user
      {"0", "USER", "WORKSPACE"},   // the zero identifier's text form
      {"7", "WORKSPACE", "USER"},   // a user's cookie
      {"00", "WORKSPACE", "USER"},  // only "" and "0" are zero
  };
  using Hook = common::Failure (HTTPCookie::*)();
  const std::pair<const char*, Hook> kHooks[] = {
      {"AfterSelect", &HTTPCookie::AfterSelect},
      {"AfterInsert", &HTTPCookie::AfterInsert},
      {"AfterUpdate", &HTTPCookie::AfterUpdate},
  };
  for (const auto& c : kCases) {
    HTTPCookie cookie;
    cookie.UserID = types::ID(c.user);
    cookie.Scope = HTTPCookieScope(c.before);
    cookie.patch();
    EXPECT_EQ(cookie.Scope.String(), c.want) << "patch, user '" << c.user << "'";
    for (const auto& [name, hook] : kHooks) {
      HTTPCookie hooked;
      hooked.UserID = types::ID(c.user);
      hooked.Scope = HTTPCookieScope(c.before);
      EXPECT_TRUE((hooked.*hook)().IsNone()) << name;
      EXPECT_EQ(hooked.Scope.String(), c.want) << name << ", user '" << c.user << "'";
    }
  }
}

}  // namespace
}  // namespace corvantis::types

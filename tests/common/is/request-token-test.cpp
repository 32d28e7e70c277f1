/*
 * Checks how `{{...}}` placeholders turn into request tokens, and when they refuse to. One table
 * runs raw text through `ToRequestToken` and compares whole tokens. The refusal tests cover types
 * that have no token, then the typed converters called on a placeholder of another type, down to
 * the exact error text.
 */
#include <gtest/gtest.h>

#include "common/is/placeholder.hpp"
#include "support/scrambler.hpp"
#include "types/id.hpp"

namespace corvantis::common::is {
namespace {

using RequestTokens = testing::WithTestScrambler;

TEST_F(RequestTokens, ByKind) {
  const std::string public_id = types::ID("123").String();
  struct Case {
    std::string raw;
    types::RequestToken token;
  };
  // Global and template tokens decode the text after `_id:`, and text that does not decode gives
  // "0"; random and reference tokens keep it as written. After `$`, `email` in any case selects a
  // random token with a lower-case key, while a name such as `tmpl` falls to template.
  const Case kCases[] = {
      {"{{name}}", {"global", "", "name"}},
      {"{{name=_id:" + public_id + "}}", {"global", "", "123"}},  // the public form decoded
      {"{{name=_id:abc}}", {"global", "", "0"}},
      {"{{name=_id:}}", {"global", "", "name"}},  // an empty identifier is none
      {"{{ Name }}", {"global", "", " Name "}},
      {"{{$Email}}", {"random", "email", "Email"}},
      {"{{$EMAIL=_id:1234567891}}", {"random", "email", "1234567891"}},  // as written, not decoded
      {"{{$number=_id:" + public_id + "}}", {"random", "number", public_id}},
      {"{{$tmpl}}", {"template", "", "tmpl"}},
      {"{{$tmpl=_id:" + public_id + "}}", {"template", "", "123"}},
      {"{{$tmpl=_id:x}}", {"template", "", "0"}},
      {"{{$}}", {"template", "", ""}},
      {"{{@step}}", {"reference", "", "step"}},
      {"{{@step=_id:" + public_id + ",path:a}}", {"reference", "", public_id}},
      {"{{ab", {"global", "", ""}},  // an invalid placeholder has no type, key or identifier
  };
  for (const auto& c : kCases) {
    auto token = NewPlaceholder(c.raw, 0)->ToRequestToken();
    // Must be fatal, since the next line dereferences the token. The message is evaluated only on
    // failure, so `error()` is not read from a success.
    ASSERT_TRUE(token) << c.raw << ": " << token.error().Text();
    EXPECT_EQ(*token, c.token) << c.raw;
  }
}

TEST(RequestTokenRefusals, OtherTypesHaveNoToken) {
  for (std::string_view type : {"%", "!", "#", "&", "*", "+", "=", "^"}) {
    auto token = NewPlaceholder("{{" + std::string(type) + "x}}", 0)->ToRequestToken();
    ASSERT_FALSE(token) << type;
    EXPECT_EQ(token.error().Text(), "`" + std::string(type) + "` cannot be mapped to a RequestToken");
  }
  // A call is written without a `%`, yet its refusal names that type.
  auto call = NewPlaceholder("{{fn(x)}}", 0)->ToRequestToken();
  ASSERT_FALSE(call);
  EXPECT_EQ(call.error().Text(), "`%` cannot be mapped to a RequestToken");
}

TEST(RequestTokenRefusals, ConvertersCheckTheType) {
  const auto global = NewPlaceholder("{{x}}", 0);
  const auto random = NewPlaceholder("{{$x}}", 0);
  const auto reference = NewPlaceholder("{{@x}}", 0);
  // Holds the result itself, so all six conversions run while the table is built.
  struct Case {
    Result<types::RequestToken> token;
    std::string_view text;
  };
  // Each placeholder meets the two converters that are not its own. A global one has an empty
  // type, hence the empty backticks.
  const Case kCases[] = {
      {random->ToGlobalRequestToken(), "cannot transform a `$` placeholder to global `RequestToken`"},
      {reference->ToGlobalRequestToken(), "cannot transform a `@` placeholder to global `RequestToken`"},
      {global->ToRandomRequestToken(), "cannot transform a `` placeholder to random `RequestToken`"},
      {reference->ToRandomRequestToken(), "cannot transform a `@` placeholder to random `RequestToken`"},
      {global->ToReferenceRequestToken(), "cannot transform a `` placeholder to reference `RequestToken`"},
      {random->ToReferenceRequestToken(), "cannot transform a `$` placeholder to reference `RequestToken`"},
  };
  for (const auto& c : kCases) {
    ASSERT_FALSE(c.token.ok()) << c.text;
    EXPECT_EQ(c.token.error().Text(), c.text);
  }
}

}  // namespace
}  // namespace corvantis::common::is

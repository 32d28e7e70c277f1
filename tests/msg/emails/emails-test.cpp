/*
 * Tests the making of email templates from a folder of HTML bodies, and the small template
 * language they are written in. BoxTest cases edit files in a scratch folder and call
 * MakeTemplates again, so a change made early in a test still holds for its later calls. The
 * remaining cases need no such folder: they cover the switched-off state, a table of parser inputs
 * and the order in which a subject and a body are parsed. Failures are mostly compared by their
 * full text, so rewording a message breaks them.
 */
#include "msg/emails/emails.hpp"

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "support/paths.hpp"

namespace corvantis::msg::emails {
namespace {

namespace fs = std::filesystem;

// File names under emails/, without the .html that Write and Remove add.
const char* const kFiles[] = {"signup",         "signup-google",  "forget-password",    "automation-failed",
                              "verify-alert-email", "workspace-invite", "workspace-transfer", "usage-reminder",
                              "usage-reminder-100", "maxed-out"};

// A box root of its own per test, filled with a body for every template unless told otherwise.
class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name in the path keeps tests that run at the same time out of each other's
    // folders. Leftovers of a run that never reached TearDown are cleared first.
    root_ = fs::path(testing::BinaryDir()) / "emails-test" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    fs::create_directories(root_ / "emails");
    // Each body names its own file, so filled text shows which file it came from.
    for (const char* name : kFiles) Write(name, std::string("<p>Hello {{.FirstName}} from ") + name + "</p>");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& name, const std::string& body) {
    // Replaces an existing body. The stream is a temporary that closes at the end of the
    // statement, so the text is on disk before the next MakeTemplates.
    std::ofstream(root_ / "emails" / (name + ".html"), std::ios::binary) << body;
  }
  void Remove(const std::string& name) { fs::remove(root_ / "emails" / (name + ".html")); }
  std::string root() const { return root_.string(); }

 private:
  fs::path root_;
};

TEST(Emails, SwitchedOffInThisProgram) {
  EXPECT_EQ(EmailsEnabled, "false");
  // Switched off, nothing is opened: a missing box is no failure and every template is absent.
  auto templates = MakeTemplates("false", testing::BinaryDir() + "/no-such-dist");
  ASSERT_TRUE(templates) << templates.error().Text();
  EXPECT_FALSE(templates->SignupEmail);
  EXPECT_FALSE(templates->WorkspaceMaxedOutEmail);
  LoadAtStart();  // the start-up step of this build
  EXPECT_FALSE(Templates().SignupEmail);
  EXPECT_FALSE(Templates().GoogleSignupEmail);
}

TEST_F(BoxTest, EnabledMakesAllTen) {
  auto templates = MakeTemplates("true", root());
  ASSERT_TRUE(templates) << templates.error().Text();
  const EmailTemplates& t = *templates;
  // Points at the optionals themselves, so an absent template fails the check instead of being
  // dereferenced.
  for (const auto* slot : {&t.SignupEmail, &t.GoogleSignupEmail, &t.ForgetPasswordEmail, &t.AutomationFailedEmail,
                           &t.VerifyAlertEmailEmail, &t.WorkspaceInviteEmail, &t.WorkspaceTransferEmail,
                           &t.WorkspaceUsageReminderEmail, &t.WorkspaceUsageReminder100Email,
                           &t.WorkspaceMaxedOutEmail}) {
    EXPECT_TRUE(slot->has_value());
  }
  const TextTemplate::Data data{{"FirstName", "Ann <&> 'B'"}, {"WorkspaceName", "W&Co"}, {"Usage", "80"}};
  // Subjects stay plain; bodies escape what they substitute.
  EXPECT_EQ(*t.SignupEmail->Subject.Execute(data), "Ann <&> 'B', welcome to Corvantis");
  // The same first name that the subject above left alone: < becomes &lt;, & becomes &amp;, >
  // becomes &gt; and ' becomes &#39;.
  EXPECT_EQ(*t.SignupEmail->Body.Execute(data), "<p>Hello Ann &lt;&amp;&gt; &#39;B&#39; from signup</p>");
  EXPECT_EQ(*t.WorkspaceUsageReminderEmail->Subject.Execute(data),
            "[Important] W&Co workspace has reached 80% usage");
  EXPECT_EQ(*t.WorkspaceTransferEmail->Subject.Execute(data), "Request to transfer workspace owenrship to you");
  EXPECT_EQ(t.SignupEmail->Body.Name(), "signup");
  // `data` has no AutomationName. A field without a value fails the filling, and the error names
  // the template and the field, instead of leaving a gap in the text.
  auto missing = t.AutomationFailedEmail->Subject.Execute(data);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "template: automation-failed: no value for field \"AutomationName\"");
}

TEST_F(BoxTest, MissingAndBrokenFiles) {
  // signup-google may be missing (empty body); the others may not.
  Remove("signup-google");
  auto templates = MakeTemplates("true", root());
  ASSERT_TRUE(templates) << templates.error().Text();
  ASSERT_TRUE(templates->GoogleSignupEmail);
  // An empty body has no fields to fill, so even empty data succeeds.
  EXPECT_EQ(*templates->GoogleSignupEmail->Body.Execute({}), "");

  // Three templates may fail to parse and stay absent.
  Write("workspace-transfer", "{{.Broken");
  // Two kinds of parse failure: an action that is never closed, here and in usage-reminder-100,
  // and a closed one that the language doesn't support, in usage-reminder.
  Write("usage-reminder", "{{range .X}}");
  Write("usage-reminder-100", "{{");
  templates = MakeTemplates("true", root());
  ASSERT_TRUE(templates) << templates.error().Text();
  EXPECT_FALSE(templates->WorkspaceTransferEmail);
  EXPECT_FALSE(templates->WorkspaceUsageReminderEmail);
  EXPECT_FALSE(templates->WorkspaceUsageReminder100Email);
  EXPECT_TRUE(templates->WorkspaceMaxedOutEmail);

  Write("maxed-out", "line one\n{{.Usage}\n");
  templates = MakeTemplates("true", root());
  ASSERT_FALSE(templates);
  EXPECT_EQ(templates.error().Text(), "template: maxed-out:2: unclosed action");

  // maxed-out is still broken, so the error about signup also shows that the missing file is met
  // first.
  Remove("signup");
  templates = MakeTemplates("true", root());
  ASSERT_FALSE(templates);
  EXPECT_EQ(templates.error().Text(), "file box: unable to read 'emails/signup.html'");

  // "1" switches the emails on as well: the missing folder is now a failure, while with "false" it
  // went unnoticed.
  templates = MakeTemplates("1", root() + "/missing");
  ASSERT_FALSE(templates);
  EXPECT_EQ(templates.error().Text(), "file box: '" + root() + "/missing' is not a folder");
}

TEST_F(BoxTest, BoxStaysInsideItsRoot) {
  auto box = FileBox::Open(root());
  ASSERT_TRUE(box);
  // A read that works comes first, so the refusals below can't come from a box that is unusable
  // altogether.
  EXPECT_TRUE(box->Read("emails/signup.html"));
  EXPECT_FALSE(box->Read("../outside.html"));
  EXPECT_FALSE(box->Read("/etc/hostname"));
  EXPECT_FALSE(box->Read("emails"));  // a folder is no file
}

TEST(TextTemplate, ParseTable) {
  struct Case {
    std::string_view text;
    std::string want;  // the filled text, or the failure
  };
  const Case kCases[] = {
      {"plain", "plain"},
      {"{{ .A }}-{{.B}}", "1-2"},
      {"{{/* note */}}x", "x"},
      {"a {{ b", "template: t:1: unclosed action"},
      {"{{}}", "template: t:1: unsupported action \"\""},
      {"{{.}}", "template: t:1: unsupported action \".\""},
      {"\n\n{{if .A}}", "template: t:3: unsupported action \"if .A\""},
      {"{{.A.B}}", "template: t:1: unsupported action \".A.B\""},
      {"}} stray", "}} stray"},
  };
  const TextTemplate::Data data{{"A", "1"}, {"B", "2"}};
  for (const Case& c : kCases) {
    auto parsed = TextTemplate::Parse("t", c.text, false);
    std::string got;
    if (!parsed) {
      // Failures of parsing and of filling both end up in `got`, so one column of the table can
      // hold either outcome.
      got = parsed.error().Text();
    } else {
      auto filled = parsed->Execute(data);
      got = filled ? *filled : filled.error().Text();
    }
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(Emails, NewEmailTempalteParsesBodyFirst) {
  // Both texts are invalid, so the one named in the error tells which was parsed first.
  auto made = NewEmailTempalte("n", "{{bad subject}}", "{{bad body}}");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().Text(), "template: n:1: unsupported action \"bad body\"");
}

}  // namespace
}  // namespace corvantis::msg::emails

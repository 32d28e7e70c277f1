// The e-mail templates of the service (sign-up, password reset, alerts, invitations, usage
// warnings) and the start-up step that makes them.
//
// The feature is fixed when the program is built through `EmailsEnabled`; it is "false" here, so
// start-up opens no file box and every template stays absent. The enabled path is kept working
// (and tested) for builds that turn it on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "msg/emails/text-template.hpp"

#ifndef CORVANTIS_EMAILS_ENABLED
#define CORVANTIS_EMAILS_ENABLED "false"
#endif

namespace corvantis::msg::emails {

// Whether this build makes the e-mail templates: any text other than "false" turns them on.
inline constexpr std::string_view EmailsEnabled = CORVANTIS_EMAILS_ENABLED;
// The folder the file box is rooted at, relative to the working directory.
inline constexpr std::string_view kBoxRoot = "../dist";

// Read-only access to the files below one folder.
class FileBox {
 public:
  // Fails with "file box: '%s' is not a folder" when `root` is no readable folder.
  static common::Result<FileBox> Open(std::string root);
  // The bytes of the file at `relative` below the root; fails with
  // "file box: unable to read '%s'" (the relative path) when it is missing or unreadable, or when
  // the path leaves the root.
  common::Result<std::string> Read(std::string_view relative) const;

 private:
  explicit FileBox(std::string root) : root_(std::move(root)) {}
  std::string root_;
};

struct EmailTemplate {
  TextTemplate Subject;  // plain text
  TextTemplate Body;     // HTML: filled values are escaped
};

// Parses `body`, then `subject`, each as a template named `name`; the first parse failure.
common::Result<EmailTemplate> NewEmailTempalte(const std::string& name, std::string_view subject,
                                               std::string_view body);

// The bytes of "emails/<name>.html" in `box`, or the box's failure.
common::Result<std::string> LoadEmailTemplate(const FileBox& box, std::string_view name);

// The ten templates; each absent unless the feature is on and it was made.
struct EmailTemplates {
  std::optional<EmailTemplate> SignupEmail;
  std::optional<EmailTemplate> GoogleSignupEmail;
  std::optional<EmailTemplate> ForgetPasswordEmail;
  std::optional<EmailTemplate> AutomationFailedEmail;
  std::optional<EmailTemplate> VerifyAlertEmailEmail;
  std::optional<EmailTemplate> WorkspaceInviteEmail;
  std::optional<EmailTemplate> WorkspaceTransferEmail;
  std::optional<EmailTemplate> WorkspaceUsageReminderEmail;
  std::optional<EmailTemplate> WorkspaceUsageReminder100Email;
  std::optional<EmailTemplate> WorkspaceMaxedOutEmail;
};

// The start-up rules: `enabled` exactly "false" makes nothing and opens nothing. Otherwise the box
// at `box_root` is opened and the ten templates made in order. A file that cannot be loaded is a
// failure, except signup-google, whose body is then empty; a template that does not parse is a
// failure, except workspace-transfer, usage-reminder and usage-reminder-100, which stay absent.
common::Result<EmailTemplates> MakeTemplates(std::string_view enabled, const std::string& box_root);

// Start-up: `MakeTemplates(EmailsEnabled, kBoxRoot)`, stopping the process with the failure's
// text when it fails.
void LoadAtStart();

// The templates made at start (all absent before `LoadAtStart` and in this program).
const EmailTemplates& Templates();

}  // namespace corvantis::msg::emails

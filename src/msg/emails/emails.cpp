// The e-mail templates: their list, the file box they are read from, and the start-up step.

#include "msg/emails/emails.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/stop.hpp"

namespace corvantis::msg::emails {
namespace {

// Loads a fixed table of e-mail templates from a folder and keeps the result for the whole
// process. LoadAtStart calls MakeTemplates, which walks the table, reads each HTML body through a
// FileBox, parses body and subject into a pair and stores it in the member the row points to. Two
// flags per row decide whether a missing file or a parse failure ends the load or is tolerated.
// The finished set replaces a function-local static that Templates hands out by reference, so
// LoadAtStart has to run before a caller expects a template to be present.
struct TemplateSpec {
  std::optional<EmailTemplate> EmailTemplates::*slot;
  std::string_view file;
  std::string_view subject;
  bool missing_file_ok;   // the body is then empty
  bool parse_failure_ok;  // the template then stays absent
};

// Row order is load order, so with several broken rows the first one decides which failure is
// reported. The file column is a bare name: "signup" is read from "emails/signup.html".
constexpr TemplateSpec kTemplates[] = {
    {&EmailTemplates::SignupEmail, "signup", "{{.FirstName}}, welcome to Corvantis", false, false},
    {&EmailTemplates::GoogleSignupEmail, "signup-google", "{{.FirstName}}, welcome to Corvantis", true, false},
    {&EmailTemplates::ForgetPasswordEmail, "forget-password",
     "{{.FirstName}}, we have received a request to reset your password", false, false},
    {&EmailTemplates::AutomationFailedEmail, "automation-failed", "Failed: {{.AutomationName}}", false, false},
    {&EmailTemplates::VerifyAlertEmailEmail, "verify-alert-email",
     "Please verify your email to receive alerts from Corvantis", false, false},
    {&EmailTemplates::WorkspaceInviteEmail, "workspace-invite", "Congrats! You have invited to join Corvantis", false,
     false},
    {&EmailTemplates::WorkspaceTransferEmail, "workspace-transfer", "Request to transfer workspace owenrship to you",
     false, true},
    {&EmailTemplates::WorkspaceUsageReminderEmail, "usage-reminder",
     "[Important] {{.WorkspaceName}} workspace has reached {{.Usage}}% usage", false, true},
    {&EmailTemplates::WorkspaceUsageReminder100Email, "usage-reminder-100",
     "[Critical] {{.WorkspaceName}} workspace has reached {{.Usage}}% usage", false, true},
    {&EmailTemplates::WorkspaceMaxedOutEmail, "maxed-out",
     "[Critical] Workspace {{.WorkspaceName}} has reached {{.Usage}}% usage", false, false},
};

// True when `relative` names a path below the root: not absolute, no ".." part.
bool StaysInside(std::string_view relative) {
  // The test looks at the text of the path, not the disk: "emails/signup.html" passes, while
  // "a/../b" is refused even though it would end up below the root.
  const std::filesystem::path path{std::string(relative)};
  if (relative.empty() || path.is_absolute()) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

EmailTemplates& MutableTemplates() {
  // Built on the first call, so it does not depend on the initialisation order of other statics.
  static EmailTemplates templates;
  return templates;
}

}  // namespace

common::Result<FileBox> FileBox::Open(std::string root) {
  std::error_code ec;
  // The error_code overload keeps a missing or inaccessible path from throwing; it simply counts
  // as no folder.
  if (!std::filesystem::is_directory(root, ec)) return common::Errorf("file box: '%s' is not a folder", root);
  return FileBox(std::move(root));
}

common::Result<std::string> FileBox::Read(std::string_view relative) const {
  const auto failure = [&] { return common::Errorf("file box: unable to read '%s'", relative); };
  if (!StaysInside(relative)) return failure();
  const std::filesystem::path path = std::filesystem::path(root_) / std::string(relative);
  std::error_code ec;
  // Rejects folders before the open, since some platforms let a stream open a folder and fail only
  // on reading.
  if (!std::filesystem::is_regular_file(path, ec)) return failure();
  std::ifstream file(path, std::ios::binary);
  if (!file) return failure();
  std::ostringstream bytes;
  bytes << file.rdbuf();
  // The file stream is tested, not `bytes`: inserting an empty file sets the fail bit on `bytes`,
  // yet an empty file is a valid, empty result.
  if (file.bad()) return failure();
  return bytes.str();
}

common::Result<EmailTemplate> NewEmailTempalte(const std::string& name, std::string_view subject,
                                               std::string_view body) {
  // Only the body escapes its values; the subject is plain text, where "&amp;" would show
  // literally.
  auto parsed_body = TextTemplate::Parse(name, body, /*escape_html=*/true);
  if (!parsed_body) return parsed_body.error();
  auto parsed_subject = TextTemplate::Parse(name, subject, /*escape_html=*/false);
  if (!parsed_subject) return parsed_subject.error();
  return EmailTemplate{std::move(parsed_subject).value(), std::move(parsed_body).value()};
}

common::Result<std::string> LoadEmailTemplate(const FileBox& box, std::string_view name) {
  return box.Read("emails/" + std::string(name) + ".html");
}

common::Result<EmailTemplates> MakeTemplates(std::string_view enabled, const std::string& box_root) {
  EmailTemplates templates;
  if (enabled == "false") return templates;
  auto box = FileBox::Open(box_root);
  if (!box) return box.error();
  for (const TemplateSpec& entry : kTemplates) {
    auto body = LoadEmailTemplate(*box, entry.file);
    // Returning here drops the templates already made, so callers get a full set or a failure.
    if (!body && !entry.missing_file_ok) return body.error();
    const std::string name(entry.file);
    // A tolerated missing file is parsed as empty text, which succeeds, so the template is present
    // with its subject and an empty body.
    auto made = NewEmailTempalte(name, entry.subject, body ? *body : std::string());
    if (!made) {
      if (entry.parse_failure_ok) continue;
      return made.error();
    }
    // The member access `entry.slot` binds before `.*`, so this assigns to the member of
    // `templates` that the row selects.
    templates.*entry.slot = std::move(made).value();
  }
  return templates;
}

void LoadAtStart() {
  auto templates = MakeTemplates(EmailsEnabled, std::string(kBoxRoot));
  // Relies on Stop not returning: the next line takes the value, which a failed result does not
  // have.
  if (!templates) common::Stop(templates.error().Text());
  MutableTemplates() = std::move(templates).value();
}

const EmailTemplates& Templates() { return MutableTemplates(); }

}  // namespace corvantis::msg::emails

// The process-wide configuration: every setting of the service, bound once at start from the
// process environment, completed by the file "../.env", or else from its built-in default.
//
// `LoadAtStart` is the first thing `main` runs; afterwards `Current()` is read-only. The binder
// below it takes an injectable variable lookup and ".env" path, so tests never touch the process
// environment. Settings that hold credentials have no built-in value; nothing here logs a value.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "types/id.hpp"

namespace corvantis::cfg {

// One field per setting, in the order of the settings table; the comment names the variable.
struct Config {
  std::string Environment;                         // ENVIRONMENT
  std::string PG;                                  // PG (credential)
  std::uint64_t OptimusPrime = 0;                  // OPTIMUS_PRIME
  std::uint64_t OptimusMod = 0;                    // OPTIMUS_MOD
  std::uint64_t OptimusRandom = 0;                 // OPTIMUS_RANDOM
  std::string AppBaseURL;                          // BASE_URL
  std::string NoReplyEmailAddress;                 // NO_REPLY_EMAIL_ADDRESS
  std::string EncryptionKey;                       // ENCRYPTION_KEY (credential)
  bool DrumoAutomationEmails = false;              // DRUMO_AUTOMATION_EMAILS
  bool DrumoAutomationSlacks = false;              // DRUMO_AUTOMATION_SLACKS
  bool DrumoAutomationText = false;                // DRUMO_AUTOMATION_TEXT
  std::string SlackClientID;                       // SLACK_CLIENT_ID
  std::string SlackClientSecret;                   // SLACK_CLIENT_SECRET (credential)
  std::string TwillioAccountSID;                   // TWILLIO_ACCOUNT_SID (credential)
  std::string TwillioAuthToken;                    // TWILLIO_AUTH_TOKEN (credential)
  std::string TwillioPhoneNumber;                  // TWILLIO_PHONE_NUMBER
  std::string BFFPort;                             // BFF_PORT
  std::int64_t SystemUserID = 0;                   // SYSTEM_USER_ID
  std::string CorvantisEventBus;                   // CORVANTIS_EVENT_BUS
  std::string CorvantisScenariosQueueArn;          // CORVANTIS_SCENARIOS_QUEUE_ARN
  std::int64_t MaxedOutWorkspacesSyncInterval = 0; // MAXED_OUT_WORKSPACES_SYNC_INTERVAL
  bool MaxedOutWorkspacesSyncPrint = false;        // MAXED_OUT_WORKSPACES_SYNC_PRINT
  std::int64_t WorkspaceUsageSyncInterval = 0;     // WORKSPACE_USAGE_SYNC_INTERVAL
  bool WorkspaceUsageSyncPrint = false;            // WORKSPACE_USAGE_SYNC_PRINT
  std::vector<std::int64_t> PowerUsers;            // POWER_USERS, separator ":"
  std::int64_t CorvantisCLIUserID = 0;             // CORVANTIS_CLI_USER_ID
  std::vector<std::string> BrisvaneAcceptedOrigins;  // BRISVANE_ACCEPTED_ORIGINS, separator "_"
  std::string BrisvanePort;                        // BRISVANE_PORT
  bool BrisvanePlayground = false;                 // BRISVANE_PLAYGROUND
  bool BrisvaneIntrospection = false;              // BRISVANE_INTROSPECTION
  std::string AWSPinpointAppID;                    // AWS_PINPOINT_APP_ID
  std::vector<std::string> DrumoTaskLogs;          // DRUMO_TASK_LOGS, separator ","
  std::string IPStackAccessKey;                    // IP_STACK_ACCESS_KEY (credential)
  std::int64_t MaxOwnedWorkspaces = 0;             // MAX_OWNED_WORKSPACES
  std::string GitHubClientID;                      // GITHUB_CLIENT_ID
  std::string GitHubClientSecret;                  // GITHUB_CLIENT_SECRET (credential)
  std::string GitHubClientID2;                     // GITHUB_CLIENT_ID2
  std::string GitHubClientSecret2;                 // GITHUB_CLIENT_SECRET2 (credential)
  std::string GitHubRedirectURL;                   // GITHUB_REDIRECT_URL
  std::string GoogleClientID;                      // GOOGLE_CLIENT_ID
  std::string GoogleClientSecret;                  // GOOGLE_CLIENT_SECRET (credential)
  std::string GoogleRedirectURL;                   // GOOGLE_REDIRECT_URL
  std::string GoogleRedirectURL2;                  // GOOGLE_REDIRECT_URL2
  std::string AWSRegion;                           // AWS_REGION
  std::string DynamoDBEndpoint;                    // DYNAMO_DB_ENDPOINT
  std::string JuneKey;                             // JUNE_KEY (credential)
  std::string KEKArn;                              // KEK_ARN
  bool EncryptSnapshots = false;                   // ENCRYPT_SNAPSHOTS
  bool OpenIDSkipVerify = false;                   // OPENID_SKIP_VERIFY
  types::ID PredefinedRoleOwnerID;                 // PREDEFINED_ROLE_OWNER_ID (raw text)
  bool MaintenanceMode = false;                    // MAINTENANCE_MODE
  std::int64_t CloudConnectTimeout = 0;            // CLOUD_CONNECT_TIMEOUT, seconds
  std::int64_t CloudRequestTimeout = 0;            // CLOUD_REQUEST_TIMEOUT, seconds
  std::int64_t DynamoDBPingTimeout = 0;            // DYNAMO_DB_PING_TIMEOUT, seconds
  std::int64_t PGConnectTimeout = 0;               // PG_CONNECT_TIMEOUT, seconds; 0: none
  std::int64_t PGStatementTimeout = 0;             // PG_STATEMENT_TIMEOUT, seconds; 0: none
  std::int64_t PGKeepaliveIdle = 0;                // PG_KEEPALIVE_IDLE, seconds; 0: no keepalives
  std::int64_t PGImportLockTimeout = 0;            // PG_IMPORT_LOCK_TIMEOUT, seconds; 0: none
  std::uint64_t ZipMaxEntryBytes = 0;              // ZIP_MAX_ENTRY_BYTES, bytes of one archive entry
  std::uint64_t ZipMaxArchiveBytes = 0;            // ZIP_MAX_ARCHIVE_BYTES, bytes of all entries of one archive
  std::uint64_t InputMaxBytes = 0;                 // INPUT_MAX_BYTES, bytes of the input file (an archive too)

  bool operator==(const Config&) const = default;
};

// The variable of every setting, in the order of the settings table.
std::vector<std::string_view> SettingKeys();

// The message every configuration failure stops start-up with.
inline constexpr std::string_view kParseFailure = "corvantis -> cfg: failed to parse config.";
// The ".env" file start-up reads, relative to the working directory.
inline constexpr std::string_view kDotEnvPath = "../.env";

// The value of a variable, or no value when it is not set (set to the empty text is a value).
using VariableLookup = std::function<std::optional<std::string>(const std::string& key)>;

// The entries of a ".env" text, in file order, in the common dialect: one KEY=VALUE per line, an
// optional "export " before the key, blank lines and lines starting with # ignored; values bare
// (trimmed, a # after a blank starts a comment), in single quotes (taken literally) or in double
// quotes (\n \r \t \" \\ \$ unescaped; may span lines). No variable expansion. A line that is no
// entry (no key, no "=", an unclosed quote) is skipped.
std::vector<std::pair<std::string, std::string>> ParseDotEnv(std::string_view text);

// The entries of the ".env" file at `path`; none when it is missing or unreadable.
std::vector<std::pair<std::string, std::string>> ReadDotEnv(const std::string& path);

// Binds every setting: the variable from `lookup` when it is set, else the entry of the ".env" file
// at `dotenv_path`, else the built-in default. Values are parsed: decimal whole numbers within their
// range; flags 1 t T TRUE true True and 0 f F FALSE false False; lists split at their separator.
// An empty value of a setting that parses its value (a number, a flag, a list of numbers) is no
// value, so the default applies; a text setting (lists of texts and identifiers too) takes the
// empty text, and a credential has no default.
// Bounds take whole seconds in a range, 0 turning the bound off: PG_CONNECT_TIMEOUT,
// PG_STATEMENT_TIMEOUT, PG_IMPORT_LOCK_TIMEOUT, CLOUD_CONNECT_TIMEOUT, CLOUD_REQUEST_TIMEOUT and
// DYNAMO_DB_PING_TIMEOUT from 0 to 2147483, PG_KEEPALIVE_IDLE from 0 to 32767.
//
// A value that does not parse or is out of range, or a scrambler whose prime and inverse are no
// pair modulo 2^31 (or whose mask is not below 2^31), fails with `kParseFailure` wrapping one
// cause, "KEY takes <what it takes>", which names the setting and never its value.
common::Result<Config> Load(const VariableLookup& lookup, const std::string& dotenv_path);

// `Load`, stopping the process with `kParseFailure` (see common::Stop) when it fails; a failure's
// cause is written on the line after it.
Config LoadOrStop(const VariableLookup& lookup, const std::string& dotenv_path);

// Start-up: merges `kDotEnvPath` into the process environment (variables already set win), binds
// `Current()` from the process environment, and stops on failure. Called once, first, by `main`.
void LoadAtStart();

// The bound configuration; the built-in defaults until `LoadAtStart` has run.
const Config& Current();

}  // namespace corvantis::cfg

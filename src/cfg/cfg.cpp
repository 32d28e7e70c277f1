// The settings table, its typed setters, the ".env" parser, and the configuration loaded at start.

#include "cfg/cfg.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>

#include "common/stop.hpp"

namespace corvantis::cfg {
namespace {

// The identifier scrambler's parameters, fixed for good: public identifiers depend on them.
constexpr std::string_view kOptimusPrime = "1695928799";
constexpr std::string_view kOptimusMod = "1907567135";
constexpr std::string_view kOptimusRandom = "1805452770";
constexpr std::uint64_t kMask31 = (std::uint64_t{1} << 31) - 1;

// Parses a non-empty value into its field; false when it does not parse or is out of range.
using Setter = std::function<bool(Config&, std::string_view)>;

// How a setting's value is read: the setter, and what a value that does not parse is told, after
// the key: the values the setting takes. Empty for a setting that takes every text, the empty
// one included.
struct Reader {
  Setter set;
  std::string takes;
};

struct Setting {
  std::string_view key;
  std::optional<std::string_view> fallback;  // the built-in default as text; none for credentials
  Reader read;
};

// The most seconds a bound may take: its milliseconds fit the 32-bit integers the server's
// statement_timeout and libpq's connect_timeout and tcp_user_timeout are, and a deadline that far
// ahead fits the clocks.
constexpr std::int64_t kMaxBoundSeconds = 2147483;
// The most seconds of idleness before keepalive probes: Linux refuses a longer TCP_KEEPIDLE, and
// libpq then fails the connection.
constexpr std::int64_t kMaxKeepaliveIdleSeconds = 32767;

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Decimal digits with an optional sign for signed types; nothing else, not even blanks.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out, 10);
  return ec == std::errc() && ptr == end;
}

bool ParseFlag(std::string_view text, bool& out) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) return out = true, true;
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) return out = false, true;
  }
  return false;
}

// "from <min> to <max>" of a number type, or of a range within it.
template <class T>
std::string FromTo(T min, T max) {
  return "from " + std::to_string(min) + " to " + std::to_string(max);
}

Reader Text(std::string Config::*field) {
  return {[field](Config& c, std::string_view v) {
            c.*field = std::string(v);
            return true;
          },
          ""};
}

// A decimal whole number within `min` and `max` (the type's own range when not given).
template <class T>
Reader Number(T Config::*field, T min = std::numeric_limits<T>::min(), T max = std::numeric_limits<T>::max()) {
  return {[field, min, max](Config& c, std::string_view v) {
            T n = 0;
            if (!ParseNumber(v, n) || n < min || n > max) return false;
            c.*field = n;
            return true;
          },
          "a whole number " + FromTo(min, max)};
}

// Bytes of a bound, any count the field holds.
Reader Bytes(std::uint64_t Config::*field) {
  Reader read = Number(field);
  read.takes = "a whole number of bytes " + FromTo(std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max());
  return read;
}

// Whole seconds from 0 to `max`; `zero` says what 0 means.
Reader Seconds(std::int64_t Config::*field, std::int64_t max, std::string_view zero) {
  Reader read = Number(field, std::int64_t{0}, max);
  read.takes = "whole seconds from 0 (" + std::string(zero) + ") to " + std::to_string(max);
  return read;
}

Reader Flag(bool Config::*field) {
  return {[field](Config& c, std::string_view v) { return ParseFlag(v, c.*field); },
          "one of 1, t, T, TRUE, true, True, 0, f, F, FALSE, false, False"};
}

Reader IntegerList(std::vector<std::int64_t> Config::*field, char separator) {
  return {[field, separator](Config& c, std::string_view v) {
            std::vector<std::int64_t> list;
            for (std::string_view part : Split(v, separator)) {
              std::int64_t n = 0;
              if (!ParseNumber(part, n)) return false;
              list.push_back(n);
            }
            c.*field = std::move(list);
            return true;
          },
          "whole numbers " + FromTo(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()) +
              " separated by \"" + std::string(1, separator) + "\""};
}

Reader TextList(std::vector<std::string> Config::*field, char separator) {
  return {[field, separator](Config& c, std::string_view v) {
            std::vector<std::string> list;
            for (std::string_view part : Split(v, separator)) list.emplace_back(part);
            c.*field = std::move(list);
            return true;
          },
          ""};
}

Reader Identifier(types::ID Config::*field) {
  return {[field](Config& c, std::string_view v) {
            c.*field = types::ID(std::string(v));
            return true;
          },
          ""};
}

// Every setting in table order. Defaults that name outside resources are plain placeholders.
const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings{
      {"ENVIRONMENT", "local", Text(&Config::Environment)},
      {"PG", std::nullopt, Text(&Config::PG)},
      {"OPTIMUS_PRIME", kOptimusPrime, Number(&Config::OptimusPrime)},
      {"OPTIMUS_MOD", kOptimusMod, Number(&Config::OptimusMod)},
      {"OPTIMUS_RANDOM", kOptimusRandom, Number(&Config::OptimusRandom, std::uint64_t{0}, kMask31)},
      {"BASE_URL", "http://localhost:2020", Text(&Config::AppBaseURL)},
      {"NO_REPLY_EMAIL_ADDRESS", "Corvantis <no-reply@example.com>", Text(&Config::NoReplyEmailAddress)},
      {"ENCRYPTION_KEY", std::nullopt, Text(&Config::EncryptionKey)},
      {"DRUMO_AUTOMATION_EMAILS", "true", Flag(&Config::DrumoAutomationEmails)},
      {"DRUMO_AUTOMATION_SLACKS", "true", Flag(&Config::DrumoAutomationSlacks)},
      {"DRUMO_AUTOMATION_TEXT", "true", Flag(&Config::DrumoAutomationText)},
      {"SLACK_CLIENT_ID", "slack-client-id", Text(&Config::SlackClientID)},
      {"SLACK_CLIENT_SECRET", std::nullopt, Text(&Config::SlackClientSecret)},
      {"TWILLIO_ACCOUNT_SID", std::nullopt, Text(&Config::TwillioAccountSID)},
      {"TWILLIO_AUTH_TOKEN", std::nullopt, Text(&Config::TwillioAuthToken)},
      {"TWILLIO_PHONE_NUMBER", "+10000000000", Text(&Config::TwillioPhoneNumber)},
      {"BFF_PORT", ":1985", Text(&Config::BFFPort)},
      {"SYSTEM_USER_ID", "1", Number(&Config::SystemUserID)},
      {"CORVANTIS_EVENT_BUS", "corvantis_local", Text(&Config::CorvantisEventBus)},
      {"CORVANTIS_SCENARIOS_QUEUE_ARN", "arn:aws:sqs:us-west-2:000000000000:corvantis-scenarios_local",
       Text(&Config::CorvantisScenariosQueueArn)},
      {"MAXED_OUT_WORKSPACES_SYNC_INTERVAL", "5", Number(&Config::MaxedOutWorkspacesSyncInterval)},
      {"MAXED_OUT_WORKSPACES_SYNC_PRINT", "false", Flag(&Config::MaxedOutWorkspacesSyncPrint)},
      {"WORKSPACE_USAGE_SYNC_INTERVAL", "5", Number(&Config::WorkspaceUsageSyncInterval)},
      {"WORKSPACE_USAGE_SYNC_PRINT", "false", Flag(&Config::WorkspaceUsageSyncPrint)},
      {"POWER_USERS", "0", IntegerList(&Config::PowerUsers, ':')},
      {"CORVANTIS_CLI_USER_ID", "1", Number(&Config::CorvantisCLIUserID)},
      {"BRISVANE_ACCEPTED_ORIGINS",
       "desktop://localhost_https://desktop.localhost_http://localhost:1430_http://localhost:2020_"
       "http://localhost:8080_https://app.example.com_https://acceptance.example.com_https://studio.example.com",
       TextList(&Config::BrisvaneAcceptedOrigins, '_')},
      {"BRISVANE_PORT", "8080", Text(&Config::BrisvanePort)},
      {"BRISVANE_PLAYGROUND", "true", Flag(&Config::BrisvanePlayground)},
      {"BRISVANE_INTROSPECTION", "true", Flag(&Config::BrisvaneIntrospection)},
      {"AWS_PINPOINT_APP_ID", "pinpoint-app-id", Text(&Config::AWSPinpointAppID)},
      {"DRUMO_TASK_LOGS", "all", TextList(&Config::DrumoTaskLogs, ',')},
      {"IP_STACK_ACCESS_KEY", std::nullopt, Text(&Config::IPStackAccessKey)},
      {"MAX_OWNED_WORKSPACES", "0", Number(&Config::MaxOwnedWorkspaces)},
      {"GITHUB_CLIENT_ID", "github-client-id", Text(&Config::GitHubClientID)},
      {"GITHUB_CLIENT_SECRET", std::nullopt, Text(&Config::GitHubClientSecret)},
      {"GITHUB_CLIENT_ID2", "github-client-id", Text(&Config::GitHubClientID2)},
      {"GITHUB_CLIENT_SECRET2", std::nullopt, Text(&Config::GitHubClientSecret2)},
      {"GITHUB_REDIRECT_URL", "http://localhost:2020/auth-callback/github", Text(&Config::GitHubRedirectURL)},
      {"GOOGLE_CLIENT_ID", "google-client-id", Text(&Config::GoogleClientID)},
      {"GOOGLE_CLIENT_SECRET", std::nullopt, Text(&Config::GoogleClientSecret)},
      {"GOOGLE_REDIRECT_URL", "http://localhost:2020/sso/google/callback2", Text(&Config::GoogleRedirectURL)},
      {"GOOGLE_REDIRECT_URL2", "http://localhost:2020/sso/google/callback2", Text(&Config::GoogleRedirectURL2)},
      {"AWS_REGION", "us-west-2", Text(&Config::AWSRegion)},
      {"DYNAMO_DB_ENDPOINT", "http://localhost:8821", Text(&Config::DynamoDBEndpoint)},
      {"JUNE_KEY", std::nullopt, Text(&Config::JuneKey)},
      {"KEK_ARN", "arn:aws:kms:us-west-2:000000000000:alias/corvantis_nonprod", Text(&Config::KEKArn)},
      {"ENCRYPT_SNAPSHOTS", "true", Flag(&Config::EncryptSnapshots)},
      {"OPENID_SKIP_VERIFY", "false", Flag(&Config::OpenIDSkipVerify)},
      {"PREDEFINED_ROLE_OWNER_ID", "22", Identifier(&Config::PredefinedRoleOwnerID)},
      {"MAINTENANCE_MODE", "false", Flag(&Config::MaintenanceMode)},
      // The cloud calls' bounds; 0 leaves libcurl's own (300 s for a connection, none for a request).
      {"CLOUD_CONNECT_TIMEOUT", "5", Seconds(&Config::CloudConnectTimeout, kMaxBoundSeconds, "libcurl's own")},
      {"CLOUD_REQUEST_TIMEOUT", "120", Seconds(&Config::CloudRequestTimeout, kMaxBoundSeconds, "no timeout")},
      // The start-up table listing: its outcome is ignored, so a silent endpoint must not hold the
      // program for a whole request timeout.
      {"DYNAMO_DB_PING_TIMEOUT", "2", Seconds(&Config::DynamoDBPingTimeout, kMaxBoundSeconds, "no wait")},
      // A database that stops answering, or a path to it that stops carrying anything, ends a
      // store call within the statement timeout and a few seconds; a statement of the largest
      // imports runs for seconds.
      {"PG_CONNECT_TIMEOUT", "5", Seconds(&Config::PGConnectTimeout, kMaxBoundSeconds, "no timeout")},
      {"PG_STATEMENT_TIMEOUT", "60", Seconds(&Config::PGStatementTimeout, kMaxBoundSeconds, "no timeout")},
      {"PG_KEEPALIVE_IDLE", "30", Seconds(&Config::PGKeepaliveIdle, kMaxKeepaliveIdleSeconds, "no keepalives")},
      // How long a workspace import waits for the one ahead of it in the same workspace: a few
      // times the largest import's run.
      {"PG_IMPORT_LOCK_TIMEOUT", "300", Seconds(&Config::PGImportLockTimeout, kMaxBoundSeconds, "no bound")},
      // Far above any real export (the largest collections run to tens of MB), and low enough
      // that a small archive cannot unpack gigabytes: 128 MiB per entry, 512 MiB per archive.
      {"ZIP_MAX_ENTRY_BYTES", "134217728", Bytes(&Config::ZipMaxEntryBytes)},
      {"ZIP_MAX_ARCHIVE_BYTES", "536870912", Bytes(&Config::ZipMaxArchiveBytes)},
      // One input file is read into memory whole; it may be as large as all of an archive's entries.
      {"INPUT_MAX_BYTES", "536870912", Bytes(&Config::InputMaxBytes)},
  };
  return settings;
}

bool IsKeyStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsKeyChar(char c) { return IsKeyStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Reads one ".env" text line by line; `pos` walks the text so double-quoted values may span lines.
class DotEnvParser {
 public:
  explicit DotEnvParser(std::string_view text) : text_(text) {}

  std::vector<std::pair<std::string, std::string>> Entries() {
    std::vector<std::pair<std::string, std::string>> entries;
    while (pos_ < text_.size()) {
      const std::size_t line_start = pos_;
      std::optional<std::pair<std::string, std::string>> entry = Entry();
      if (entry) {
        entries.push_back(std::move(*entry));
      } else {
        pos_ = line_start;  // an unusable line: skip just that line
      }
      SkipLine();
    }
    return entries;
  }

 private:
  std::optional<std::pair<std::string, std::string>> Entry() {
    SkipSpaces();
    if (AtLineEnd() || text_[pos_] == '#') return std::nullopt;
    if (text_.compare(pos_, 7, "export ") == 0) {
      pos_ += 7;
      SkipSpaces();
    }
    const std::size_t key_start = pos_;
    if (pos_ >= text_.size() || !IsKeyStart(text_[pos_])) return std::nullopt;
    while (pos_ < text_.size() && IsKeyChar(text_[pos_])) ++pos_;
    std::string key(text_.substr(key_start, pos_ - key_start));
    SkipSpaces();
    if (pos_ >= text_.size() || text_[pos_] != '=') return std::nullopt;
    ++pos_;
    SkipSpaces();
    std::optional<std::string> value = Value();
    if (!value) return std::nullopt;
    return std::make_pair(std::move(key), std::move(*value));
  }

  std::optional<std::string> Value() {
    if (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '"')) return Quoted(text_[pos_]);
    const std::size_t start = pos_;
    std::size_t end = start;
    while (!AtLineEnd()) {
      if (text_[pos_] == '#' && pos_ > start && IsSpace(text_[pos_ - 1])) break;
      ++pos_;
      end = pos_;
    }
    std::string_view value = text_.substr(start, end - start);
    while (!value.empty() && IsSpace(value.back())) value.remove_suffix(1);
    return std::string(value);
  }

  std::optional<std::string> Quoted(char quote) {
    ++pos_;
    std::string value;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == quote) return value;
      if (quote == '\'' && (c == '\n' || c == '\r')) return std::nullopt;
      if (quote == '"' && c == '\\' && pos_ < text_.size()) {
        const char escaped = text_[pos_++];
        value.push_back(escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped == 't' ? '\t' : escaped);
        continue;
      }
      value.push_back(c);
    }
    return std::nullopt;  // unclosed
  }

  bool AtLineEnd() const { return pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r'; }
  void SkipSpaces() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  void SkipLine() {
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    if (pos_ < text_.size()) ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

std::optional<std::string> ProcessVariable(const std::string& key) {
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Config& MutableCurrent() {
  static Config current = [] {
    common::Result<Config> defaults = Load([](const std::string&) { return std::optional<std::string>(); }, "");
    return defaults ? std::move(defaults).value() : Config{};
  }();
  return current;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseDotEnv(std::string_view text) {
  return DotEnvParser(text).Entries();
}

std::vector<std::pair<std::string, std::string>> ReadDotEnv(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return {};
  return ParseDotEnv(text.str());
}

std::vector<std::string_view> SettingKeys() {
  std::vector<std::string_view> keys;
  for (const Setting& setting : Settings()) keys.push_back(setting.key);
  return keys;
}

common::Result<Config> Load(const VariableLookup& lookup, const std::string& dotenv_path) {
  std::map<std::string, std::string> dotenv;
  for (auto& [key, value] : ReadDotEnv(dotenv_path)) dotenv.emplace(std::move(key), std::move(value));
  // The value itself is never repeated: nothing here shows a value.
  const auto refused = [](std::string cause) {
    return common::Failure::Wrapping(std::string(kParseFailure), {common::Failure::New(std::move(cause))});
  };
  Config config;
  for (const Setting& setting : Settings()) {
    const std::string key(setting.key);
    std::optional<std::string> value = lookup(key);
    if (!value) {
      if (auto it = dotenv.find(key); it != dotenv.end()) value = it->second;
    }
    // Unset takes the default (a credential has none). So does an empty value of a setting that
    // parses its value: an empty bound must not pass for 0. A text setting takes the empty text.
    if (!value || (value->empty() && !setting.read.takes.empty())) value = std::string(setting.fallback.value_or(""));
    if (value->empty()) continue;
    if (!setting.read.set(config, *value)) return refused(key + " takes " + setting.read.takes);
  }
  if (((config.OptimusPrime * config.OptimusMod) & kMask31) != 1) {
    return refused("OPTIMUS_MOD takes the inverse of OPTIMUS_PRIME modulo 2147483648");
  }
  return config;
}

Config LoadOrStop(const VariableLookup& lookup, const std::string& dotenv_path) {
  common::Result<Config> config = Load(lookup, dotenv_path);
  if (!config) {
    const std::vector<common::Failure> causes = config.error().Causes();
    common::Stop(config.error().Text(), causes.empty() ? std::string() : causes.front().Text());
  }
  return std::move(config).value();
}

void LoadAtStart() {
  // Later readers of the process environment (cloud credentials, for one) see the file's entries too.
  for (const auto& [key, value] : ReadDotEnv(std::string(kDotEnvPath))) {
    ::setenv(key.c_str(), value.c_str(), /*overwrite=*/0);
  }
  MutableCurrent() = LoadOrStop(ProcessVariable, "");
}

const Config& Current() { return MutableCurrent(); }

}  // namespace corvantis::cfg

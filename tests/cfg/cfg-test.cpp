/*
 * Checks how settings are loaded from process variables, a ".env" file and built-in defaults, and
 * how a bad value is refused. `Vars` turns a map into the variable lookup, and `MustLoad` passes
 * it to `Load` and reports a failure to the running test. Tests of refused values call `Load`
 * themselves, to read the error text and its causes. `DotEnvFile` puts a real file on disk for as
 * long as a test needs it, while the dialect test hands text straight to `ParseDotEnv`. The death
 * tests run `LoadOrStop` and check its exit code and message.
 */
#include "cfg/cfg.hpp"

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "support/paths.hpp"

namespace corvantis::cfg {
namespace {

// The returned lookup owns the map, so it stays valid after this call. An absent key gives no
// value and a key set to "" gives the empty text; the tests of empty values rest on that
// difference.
VariableLookup Vars(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& key) -> std::optional<std::string> {
    auto it = vars.find(key);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns a `Config`. After a failed load the test is marked failed and goes on with
// a plain `Config{}`.
Config MustLoad(std::map<std::string, std::string> vars, const std::string& dotenv = "") {
  common::Result<Config> config = Load(Vars(std::move(vars)), dotenv);
  // The streamed part runs only when the check fails, so `error()` is read only when there is one.
  EXPECT_TRUE(config) << config.error().Text();
  return config ? std::move(config).value() : Config{};
}

// A ".env" file of its own for each test, below the build tree.
class DotEnvFile {
 public:
  // Must be made inside a running test, because gtest gives no current test info outside one. The
  // folder carries the test's name alone, so a second object in the same test would write over the
  // first one's file.
  explicit DotEnvFile(std::string_view text) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(testing::BinaryDir()) / "cfg-test" / info->name();
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / ".env").string();
    // Binary mode keeps the line ends exactly as the test wrote them. The unnamed stream is
    // destroyed at the end of this statement, which flushes and closes the file before a load
    // reads it.
    std::ofstream(path_, std::ios::binary) << text;
  }
  // Removes the test's own folder with the file in it; the shared "cfg-test" folder stays. The
  // object must therefore outlive the load that uses its path.
  ~DotEnvFile() { std::filesystem::remove_all(dir_); }
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

TEST(Cfg, Defaults) {
  // No variable and no ".env" path, so each value checked below is a built-in one.
  const Config c = MustLoad({});
  EXPECT_EQ(c.Environment, "local");
  EXPECT_EQ(c.AppBaseURL, "http://localhost:2020");
  EXPECT_EQ(c.AWSRegion, "us-west-2");
  EXPECT_EQ(c.DynamoDBEndpoint, "http://localhost:8821");
  // The scrambler's parameters fix every public identifier: never change them.
  EXPECT_EQ(c.OptimusPrime, 1695928799u);
  // The inverse of the prime modulo 2147483648 (2 to the power 31): 1695928799 * 1907567135 leaves
  // the remainder 1. The two values can only change together.
  EXPECT_EQ(c.OptimusMod, 1907567135u);
  EXPECT_EQ(c.OptimusRandom, 1805452770u);
  EXPECT_EQ(c.PowerUsers, std::vector<std::int64_t>{0});
  EXPECT_EQ(c.DrumoTaskLogs, std::vector<std::string>{"all"});
  EXPECT_EQ(c.BrisvaneAcceptedOrigins.size(), 8u);
  EXPECT_EQ(c.BrisvaneAcceptedOrigins[2], "http://localhost:1430");
  EXPECT_EQ(c.SystemUserID, 1);
  EXPECT_EQ(c.CorvantisCLIUserID, 1);
  EXPECT_EQ(c.BFFPort, ":1985");
  EXPECT_EQ(c.MaxedOutWorkspacesSyncInterval, 5);
  EXPECT_TRUE(c.DrumoAutomationEmails);
  EXPECT_FALSE(c.MaintenanceMode);
  EXPECT_EQ(c.PredefinedRoleOwnerID.Raw(), "22");
  EXPECT_EQ(c.GitHubRedirectURL, "http://localhost:2020/auth-callback/github");
  // Compared with the other field rather than a literal, so the check is that both defaults are
  // the same.
  EXPECT_EQ(c.GoogleRedirectURL2, c.GoogleRedirectURL);
  EXPECT_EQ(c.CloudConnectTimeout, 5);
  EXPECT_EQ(c.CloudRequestTimeout, 120);
  EXPECT_EQ(c.DynamoDBPingTimeout, 2);
  EXPECT_EQ(c.PGConnectTimeout, 5);
  EXPECT_EQ(c.PGStatementTimeout, 60);
  EXPECT_EQ(c.PGKeepaliveIdle, 30);
  EXPECT_EQ(c.PGImportLockTimeout, 300);
  // 128 * 1024 * 1024 bytes; the archive limit below is 512 * 1024 * 1024.
  EXPECT_EQ(c.ZipMaxEntryBytes, 134217728u);
  EXPECT_EQ(c.ZipMaxArchiveBytes, 536870912u);
  EXPECT_EQ(c.InputMaxBytes, c.ZipMaxArchiveBytes);
  // Credentials have no built-in value.
  for (const std::string* secret : {&c.PG, &c.EncryptionKey, &c.SlackClientSecret, &c.TwillioAccountSID,
                                    &c.TwillioAuthToken, &c.IPStackAccessKey, &c.GitHubClientSecret,
                                    &c.GitHubClientSecret2, &c.GoogleClientSecret, &c.JuneKey}) {
    EXPECT_EQ(*secret, "");
  }
  // Before start-up binds it, the record holds the defaults.
  EXPECT_EQ(Current().Environment, "local");
  // Holds only as long as no earlier test in the same process has bound a record with another
  // prime.
  EXPECT_EQ(Current().OptimusPrime, c.OptimusPrime);
}

TEST(Cfg, ProcessVariableBeatsDotEnvWhichBeatsDefault) {
  // One setting for each level: ENVIRONMENT is in both sources, AWS_REGION only in the file, and
  // the DynamoDB endpoint in neither.
  DotEnvFile file("ENVIRONMENT=from-file\nAWS_REGION=eu-central-1\n");
  const Config c = MustLoad({{"ENVIRONMENT", "from-process"}}, file.path());
  EXPECT_EQ(c.Environment, "from-process");
  EXPECT_EQ(c.AWSRegion, "eu-central-1");
  EXPECT_EQ(c.DynamoDBEndpoint, "http://localhost:8821");
}

TEST(Cfg, MissingDotEnvIsIgnored) {
  // That the load succeeds is checked inside `MustLoad`; the line after it checks that the default
  // is in place.
  const Config c = MustLoad({}, testing::BinaryDir() + "/no-such-folder/.env");
  EXPECT_EQ(c.Environment, "local");
}

// An empty value of a setting that parses its value is no value, wherever it comes from: the
// setting takes its default. A text setting takes the empty text, as written.
TEST(Cfg, AnEmptyValueTakesTheDefaultUnlessTheSettingIsAText) {
  const Config defaults = MustLoad({});
  // Must follow the order of `SettingKeys()`, since the two vectors are compared element by
  // element. A new text setting with a non-empty default has to be added here at its place.
  const std::vector<std::string_view> kTexts = {
      "ENVIRONMENT", "BASE_URL", "NO_REPLY_EMAIL_ADDRESS", "SLACK_CLIENT_ID", "TWILLIO_PHONE_NUMBER",
      "BFF_PORT", "CORVANTIS_EVENT_BUS", "CORVANTIS_SCENARIOS_QUEUE_ARN", "BRISVANE_ACCEPTED_ORIGINS",
      "BRISVANE_PORT", "AWS_PINPOINT_APP_ID", "DRUMO_TASK_LOGS", "GITHUB_CLIENT_ID", "GITHUB_CLIENT_ID2",
      "GITHUB_REDIRECT_URL", "GOOGLE_CLIENT_ID", "GOOGLE_REDIRECT_URL", "GOOGLE_REDIRECT_URL2", "AWS_REGION",
      "DYNAMO_DB_ENDPOINT", "KEK_ARN", "PREDEFINED_ROLE_OWNER_ID"};
  std::vector<std::string_view> kept_empty;
  for (std::string_view key : SettingKeys()) {
    // Sets one key at a time to the empty text; a result that differs from the defaults means the
    // empty text was kept. A text setting whose default is already empty, such as a credential,
    // shows no difference and so does not belong in `kTexts`.
    if (!(MustLoad({{std::string(key), ""}}) == defaults)) kept_empty.push_back(key);
  }
  EXPECT_EQ(kept_empty, kTexts);
  const Config texts = MustLoad({{"ENVIRONMENT", ""}, {"DRUMO_TASK_LOGS", ""}, {"PREDEFINED_ROLE_OWNER_ID", ""}});
  EXPECT_EQ(texts.Environment, "");
  // An empty text gives a list of no elements, not a list of one empty element.
  EXPECT_TRUE(texts.DrumoTaskLogs.empty());
  EXPECT_EQ(texts.PredefinedRoleOwnerID.Raw(), "");
  // The file's empty values likewise.
  DotEnvFile file("INPUT_MAX_BYTES=\nMAINTENANCE_MODE=''\nOPTIMUS_PRIME=\"\"\nPOWER_USERS=\n");
  // The file above spells the empty value in three ways: nothing after "=", a pair of single
  // quotes and a pair of double quotes. Comparing the whole record also shows that no other
  // setting moved.
  EXPECT_EQ(MustLoad({}, file.path()), defaults);
}

TEST(Cfg, Lists) {
  // Each list has its own separator: ":" for the power users, "," for the task logs and "_" for
  // the origins. Empty elements of a text list are kept, so "a,,b" has three.
  const Config c = MustLoad({{"POWER_USERS", "1:2:3"}, {"DRUMO_TASK_LOGS", "a,,b"}, {"BRISVANE_ACCEPTED_ORIGINS", "x_y"}});
  EXPECT_EQ(c.PowerUsers, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(c.DrumoTaskLogs, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(c.BrisvaneAcceptedOrigins, (std::vector<std::string>{"x", "y"}));
}

TEST(Cfg, ValueParsing) {
  struct Case {
    const char* key;
    const char* value;
    bool parses;
  };
  // Flags match exact spellings, with no trimming and no free mix of cases: "tRUE" and " true" are
  // refused. Integers may carry a sign but no spaces, and 9223372036854775808 is one more than a
  // signed 64-bit integer holds. An empty element makes a number list fail, also after a trailing
  // ":".
  const Case kCases[] = {
      {"MAINTENANCE_MODE", "1", true},      {"MAINTENANCE_MODE", "t", true},
      {"MAINTENANCE_MODE", "T", true},      {"MAINTENANCE_MODE", "TRUE", true},
      {"MAINTENANCE_MODE", "true", true},   {"MAINTENANCE_MODE", "True", true},
      {"MAINTENANCE_MODE", "0", true},      {"MAINTENANCE_MODE", "f", true},
      {"MAINTENANCE_MODE", "F", true},      {"MAINTENANCE_MODE", "FALSE", true},
      {"MAINTENANCE_MODE", "false", true},  {"MAINTENANCE_MODE", "False", true},
      {"MAINTENANCE_MODE", "yes", false},   {"MAINTENANCE_MODE", "tRUE", false},
      {"MAINTENANCE_MODE", " true", false}, {"SYSTEM_USER_ID", "-3", true},
      {"SYSTEM_USER_ID", "+3", true},       {"SYSTEM_USER_ID", "0x10", false},  // decimal only
      {"SYSTEM_USER_ID", "3 ", false},      {"SYSTEM_USER_ID", "9223372036854775808", false},
      {"OPTIMUS_RANDOM", "-1", false},      {"POWER_USERS", "a", false},
      {"POWER_USERS", "1::2", false},       {"POWER_USERS", "1:", false},
  };
  for (const Case& c : kCases) {
    common::Result<Config> config = Load(Vars({{c.key, c.value}}), "");
    EXPECT_EQ(config.ok(), c.parses) << c.key << "=" << c.value;
    if (!config) {
      // The text is the same whichever setting was refused; the setting is named in the error's
      // causes, which the next test reads.
      EXPECT_EQ(config.error().Text(), "corvantis -> cfg: failed to parse config.");
    }
  }
  // The table shows only whether a value parses; these two lines check what it becomes.
  EXPECT_TRUE(MustLoad({{"MAINTENANCE_MODE", "True"}}).MaintenanceMode);
  EXPECT_EQ(MustLoad({{"SYSTEM_USER_ID", "-3"}}).SystemUserID, -3);
}

// Every kind of setting that can refuse a value names itself and what it takes, never the value.
TEST(Cfg, ARefusedValueNamesTheSettingAndWhatItTakes) {
  constexpr const char* kBytes = "a whole number of bytes from 0 to 18446744073709551615";
  constexpr const char* kInteger = "a whole number from -9223372036854775808 to 9223372036854775807";
  constexpr const char* kFlag = "one of 1, t, T, TRUE, true, True, 0, f, F, FALSE, false, False";
  struct Case {
    const char* key;
    const char* value;
    const char* takes;
  };
  // `takes` is the wording after the setting's name. Timeouts share one range but each says what
  // its 0 means, so those texts are written out instead of sharing a constant.
  const Case kCases[] = {
      {"INPUT_MAX_BYTES", "-1", kBytes},
      {"INPUT_MAX_BYTES", "abc", kBytes},
      {"INPUT_MAX_BYTES", "18446744073709551616", kBytes},  // one past the largest
      {"ZIP_MAX_ENTRY_BYTES", "-1", kBytes},
      {"ZIP_MAX_ENTRY_BYTES", "1 ", kBytes},
      {"ZIP_MAX_ARCHIVE_BYTES", "abc", kBytes},
      {"ZIP_MAX_ARCHIVE_BYTES", "1e9", kBytes},
      {"CLOUD_CONNECT_TIMEOUT", "-1", "whole seconds from 0 (libcurl's own) to 2147483"},
      {"CLOUD_REQUEST_TIMEOUT", "2147484", "whole seconds from 0 (no timeout) to 2147483"},
      {"DYNAMO_DB_PING_TIMEOUT", "2s", "whole seconds from 0 (no wait) to 2147483"},
      {"OPTIMUS_PRIME", "abc", "a whole number from 0 to 18446744073709551615"},
      {"OPTIMUS_RANDOM", "-1", "a whole number from 0 to 2147483647"},
      {"SYSTEM_USER_ID", "9223372036854775808", kInteger},
      {"MAXED_OUT_WORKSPACES_SYNC_INTERVAL", "5m", kInteger},
      {"MAINTENANCE_MODE", "yes", kFlag},
      {"POWER_USERS", "1::2",
       "whole numbers from -9223372036854775808 to 9223372036854775807 separated by \":\""},
  };
  for (const Case& c : kCases) {
    const std::string where = std::string(c.key) + "=" + c.value;
    common::Result<Config> config = Load(Vars({{c.key, c.value}}), "");
    // ASSERT rather than EXPECT, because the lines below read the error, which a successful load
    // does not have.
    ASSERT_FALSE(config) << where;
    EXPECT_EQ(config.error().Text(), "corvantis -> cfg: failed to parse config.") << where;
    const std::vector<common::Failure> causes = config.error().Causes();
    // One bad setting gives exactly one cause. The check also has to stop the test here, or
    // `causes[0]` could read past the end of an empty vector.
    ASSERT_EQ(causes.size(), 1u) << where;
    EXPECT_EQ(causes[0].Text(), std::string(c.key) + " takes " + c.takes) << where;
  }
  // The ends of a range are in it.
  const Config ends = MustLoad({{"INPUT_MAX_BYTES", "18446744073709551615"}, {"ZIP_MAX_ENTRY_BYTES", "0"},
                                {"CLOUD_CONNECT_TIMEOUT", "0"}, {"CLOUD_REQUEST_TIMEOUT", "2147483"}});
  EXPECT_EQ(ends.InputMaxBytes, 18446744073709551615u);
  EXPECT_EQ(ends.ZipMaxEntryBytes, 0u);
  EXPECT_EQ(ends.CloudConnectTimeout, 0);
  // 2147483 seconds are 2147483000 milliseconds, which still fit a signed 32-bit integer (at most
  // 2147483647); 2147484 seconds would not.
  EXPECT_EQ(ends.CloudRequestTimeout, 2147483);
}

TEST(Cfg, ScramblerPairIsChecked) {
  // Another valid pair loads; an inverse that does not match, or a mask of 31 bits or more, does not.
  const Config c = MustLoad({{"OPTIMUS_PRIME", "3"}, {"OPTIMUS_MOD", "715827883"}, {"OPTIMUS_RANDOM", "0"}});
  EXPECT_EQ(c.OptimusPrime, 3u);
  struct Case {
    std::map<std::string, std::string> vars;
    const char* cause;
  };
  // Settings not named keep their defaults. The first case moves the inverse by one; the second
  // changes the prime alone, and 3 * 1907567135 leaves 1427734109 instead of 1. Both are reported
  // under OPTIMUS_MOD. The third keeps the valid default pair, so its only cause is the mask, one
  // past its largest value.
  const Case kCases[] = {
      {{{"OPTIMUS_MOD", "1907567136"}}, "OPTIMUS_MOD takes the inverse of OPTIMUS_PRIME modulo 2147483648"},
      {{{"OPTIMUS_PRIME", "3"}}, "OPTIMUS_MOD takes the inverse of OPTIMUS_PRIME modulo 2147483648"},
      {{{"OPTIMUS_RANDOM", "2147483648"}}, "OPTIMUS_RANDOM takes a whole number from 0 to 2147483647"},
  };
  for (const Case& k : kCases) {
    common::Result<Config> config = Load(Vars(k.vars), "");
    ASSERT_FALSE(config) << k.cause;
    EXPECT_EQ(config.error().Text(), "corvantis -> cfg: failed to parse config.");
    const std::vector<common::Failure> causes = config.error().Causes();
    // A mismatched pair counts as one cause, not as one for each of its two settings.
    ASSERT_EQ(causes.size(), 1u) << k.cause;
    EXPECT_EQ(causes[0].Text(), k.cause);
  }
}

// A bound on the database takes whole seconds whose milliseconds the server and libpq can hold;
// anything else would pass for no bound (a negative value, one that overflows on its way to
// milliseconds, an empty one) or fail only at the first connection.
TEST(Cfg, DatabaseBoundsTakeWholeSecondsInTheirRange) {
  struct Case {
    const char* key;
    const char* value;
    std::int64_t want;  // -1: refused
  };
  // Each setting is tried at both ends of its range and just outside them, and an empty value must
  // give the default. 9223372036854775807 still fits a signed 64-bit integer, so it is the range
  // that refuses it, while the number after it does not fit at all. The keepalive limit of 32767
  // is the largest signed 16-bit value.
  const Case kCases[] = {
      {"PG_CONNECT_TIMEOUT", "0", 0},
      {"PG_CONNECT_TIMEOUT", "2147483", 2147483},
      {"PG_CONNECT_TIMEOUT", "", 5},
      {"PG_CONNECT_TIMEOUT", "-1", -1},
      {"PG_CONNECT_TIMEOUT", "2147484", -1},
      {"PG_CONNECT_TIMEOUT", "3000000000", -1},
      {"PG_CONNECT_TIMEOUT", "1.5", -1},
      {"PG_STATEMENT_TIMEOUT", "0", 0},
      {"PG_STATEMENT_TIMEOUT", "+90", 90},
      {"PG_STATEMENT_TIMEOUT", "2147483", 2147483},
      {"PG_STATEMENT_TIMEOUT", "", 60},
      {"PG_STATEMENT_TIMEOUT", "-1", -1},
      {"PG_STATEMENT_TIMEOUT", "9223372036854775807", -1},
      {"PG_STATEMENT_TIMEOUT", "9223372036854775808", -1},
      {"PG_STATEMENT_TIMEOUT", "60s", -1},
      {"PG_KEEPALIVE_IDLE", "0", 0},
      {"PG_KEEPALIVE_IDLE", "32767", 32767},
      {"PG_KEEPALIVE_IDLE", "", 30},
      {"PG_KEEPALIVE_IDLE", "32768", -1},
      {"PG_KEEPALIVE_IDLE", "-30", -1},
      {"PG_IMPORT_LOCK_TIMEOUT", "0", 0},
      {"PG_IMPORT_LOCK_TIMEOUT", "+15", 15},
      {"PG_IMPORT_LOCK_TIMEOUT", "2147483", 2147483},
      {"PG_IMPORT_LOCK_TIMEOUT", "", 300},
      {"PG_IMPORT_LOCK_TIMEOUT", "-1", -1},
      {"PG_IMPORT_LOCK_TIMEOUT", " 15", -1},
      {"PG_IMPORT_LOCK_TIMEOUT", "2147484", -1},
  };
  for (const Case& c : kCases) {
    common::Result<Config> config = Load(Vars({{c.key, c.value}}), "");
    const std::string where = std::string(c.key) + "=" + c.value;
    // A negative `want` can mark a refusal because no bound here accepts a negative number.
    if (c.want < 0) {
      ASSERT_FALSE(config) << where;
      EXPECT_EQ(config.error().Text(), "corvantis -> cfg: failed to parse config.") << where;
      const std::vector<common::Failure> causes = config.error().Causes();
      ASSERT_EQ(causes.size(), 1u) << where;
      // The range text depends on the key: keepalive has its own upper end, the import lock says
      // "no bound", and the connect and statement timeouts share the last text.
      const std::string range = std::string(c.key) == "PG_KEEPALIVE_IDLE"        ? "whole seconds from 0 (no keepalives) to 32767"
                                : std::string(c.key) == "PG_IMPORT_LOCK_TIMEOUT" ? "whole seconds from 0 (no bound) to 2147483"
                                                                                 : "whole seconds from 0 (no timeout) to 2147483";
      EXPECT_EQ(causes[0].Text(), std::string(c.key) + " takes " + range) << where;
      // A refused load has no `Config`, so the value checks below must not run for it.
      continue;
    }
    ASSERT_TRUE(config) << where << ": " << config.error().Text();
    const std::string key = c.key;
    // `key` is a `std::string`, so these comparisons look at the characters and not at pointers.
    // The last arm takes whatever is left: a case for a new setting needs an arm of its own, or it
    // would be checked against the keepalive value.
    const std::int64_t got = key == "PG_CONNECT_TIMEOUT"       ? config->PGConnectTimeout
                             : key == "PG_STATEMENT_TIMEOUT"   ? config->PGStatementTimeout
                             : key == "PG_IMPORT_LOCK_TIMEOUT" ? config->PGImportLockTimeout
                                                               : config->PGKeepaliveIdle;
    EXPECT_EQ(got, c.want) << where;
  }
  // The empty value in the ".env" file is no value either.
  DotEnvFile file("PG_STATEMENT_TIMEOUT=\n");
  EXPECT_EQ(MustLoad({}, file.path()).PGStatementTimeout, 60);
}

TEST(Cfg, DotEnvDialect) {
  struct Case {
    const char* line;
    const char* value;  // null: no entry for KEY
  };
  // A "#" starts a comment only after a space, and not inside quotes. In the file's own text,
  // single quotes keep a backslash and "n" as two characters, while double quotes turn them into a
  // line break and also resolve escaped quotes and backslashes. A double-quoted value may run over
  // several lines.
  const Case kCases[] = {
      {"KEY=plain", "plain"},
      {"KEY = spaced  ", "spaced"},
      {"export KEY=exported", "exported"},
      {"KEY=a # comment", "a"},
      {"KEY=a#not-a-comment", "a#not-a-comment"},
      {"KEY='single # \\n kept'", "single # \\n kept"},
      {"KEY=\"double \\\"q\\\" \\n\\\\\" # after", "double \"q\" \n\\"},
      {"KEY=\"two\nlines\"", "two\nlines"},
      {"KEY=", ""},
      {"KEY=\"\"", ""},
      {"KEY=windows\r", "windows"},
      {"# KEY=commented", nullptr},
      {"   ", nullptr},
      {"KEY", nullptr},                  // no "="
      {"KEY=\"unclosed", nullptr},
      {"1KEY=bad key", nullptr},
      {"KEY=$OTHER", "$OTHER"},          // no expansion
  };
  for (const Case& c : kCases) {
    const auto entries = ParseDotEnv(c.line);
    const std::pair<std::string, std::string>* found = nullptr;
    for (const auto& entry : entries) {
      // Points into `entries`, which lives until the end of this round. The loop does not stop at
      // a match, so with a repeated key the last entry would be the one checked.
      if (entry.first == "KEY") found = &entry;
    }
    // A null `value` expects no entry at all, which differs from "KEY=", where an entry with the
    // empty text must exist.
    if (c.value == nullptr) {
      EXPECT_EQ(found, nullptr) << c.line;
    } else {
      ASSERT_NE(found, nullptr) << c.line;
      EXPECT_EQ(found->second, c.value) << c.line;
    }
  }
  // A bad line costs only itself.
  const auto entries = ParseDotEnv("# settings\n\nA=1\nbroken line\nB='2'\nC=\"x\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"A", "1"}));
  EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"B", "2"}));
}

TEST(CfgDeathTest, UnparsableValueStopsStartUp) {
  // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program.
  // It checks for exit code 2 and searches the child's standard error for the pattern, which may
  // be followed by more output.
  EXPECT_EXIT(LoadOrStop(Vars({{"POWER_USERS", "a"}}), ""), ::testing::ExitedWithCode(2),
              "^panic: corvantis -> cfg: failed to parse config\\.\n");
  // This value is a well-formed number, two above the default prime, but the default inverse no
  // longer matches it. Start-up thus stops on a failed pair check just as on a value that does not
  // parse.
  EXPECT_EXIT(LoadOrStop(Vars({{"OPTIMUS_PRIME", "1695928801"}}), ""), ::testing::ExitedWithCode(2),
              "^panic: corvantis -> cfg: failed to parse config\\.\n");
  // A bound out of its range is named, with the range, on the line after the message.
  EXPECT_EXIT(LoadOrStop(Vars({{"PG_STATEMENT_TIMEOUT", "-1"}}), ""), ::testing::ExitedWithCode(2),
              "^panic: corvantis -> cfg: failed to parse config\\.\n"
              "cause: PG_STATEMENT_TIMEOUT takes whole seconds from 0 \\(no timeout\\) to 2147483\n");
  // The same for a setting whose 0 is worded "no bound". The parentheses are escaped because the
  // expected text is a regular expression.
  EXPECT_EXIT(LoadOrStop(Vars({{"PG_IMPORT_LOCK_TIMEOUT", "-5"}}), ""), ::testing::ExitedWithCode(2),
              "^panic: corvantis -> cfg: failed to parse config\\.\n"
              "cause: PG_IMPORT_LOCK_TIMEOUT takes whole seconds from 0 \\(no bound\\) to 2147483\n");
}

}  // namespace
}  // namespace corvantis::cfg

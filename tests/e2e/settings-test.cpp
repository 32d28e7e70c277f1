// The converter's settings as a user sets them: a value that does not parse, or is out of range,
// stops the run at start with a `cause:` line naming the setting and what it takes; an empty
// value of one that parses its value takes the default.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/e2e.hpp"
#include "support/paths.hpp"
#include "support/zip.hpp"

namespace corvantis {
namespace {

using testing::ConverterSandbox;
using testing::OutputName;
using testing::RunResult;

constexpr const char* kEnvironment = "postman-environment/environment.json";

// An archive of one environment file: every byte bound of the converter applies to it.
void WriteArchive(const ConverterSandbox& sandbox, const std::string& name) {
  testing::WriteZip(sandbox.Path(name),
                    {{"environment.json", testing::ReadFileBytes(testing::FixturePath(kEnvironment))}});
}

TEST(SettingsE2e, ABadValueStopsTheStartNamingTheSettingAndWhatItTakes) {
  constexpr const char* kBytes = "a whole number of bytes from 0 to 18446744073709551615";
  struct Case {
    const char* key;
    const char* value;
    std::string cause;  // the line after the panic line
  };
  const Case kCases[] = {
      {"INPUT_MAX_BYTES", "-1", std::string("INPUT_MAX_BYTES takes ") + kBytes},
      {"INPUT_MAX_BYTES", "abc", std::string("INPUT_MAX_BYTES takes ") + kBytes},
      {"ZIP_MAX_ENTRY_BYTES", "-1", std::string("ZIP_MAX_ENTRY_BYTES takes ") + kBytes},
      {"ZIP_MAX_ARCHIVE_BYTES", "abc", std::string("ZIP_MAX_ARCHIVE_BYTES takes ") + kBytes},
      {"CLOUD_CONNECT_TIMEOUT", "abc", "CLOUD_CONNECT_TIMEOUT takes whole seconds from 0 (libcurl's own) to 2147483"},
      {"CLOUD_REQUEST_TIMEOUT", "-1", "CLOUD_REQUEST_TIMEOUT takes whole seconds from 0 (no timeout) to 2147483"},
      {"DYNAMO_DB_PING_TIMEOUT", "3000000", "DYNAMO_DB_PING_TIMEOUT takes whole seconds from 0 (no wait) to 2147483"},
      {"OPTIMUS_PRIME", "-1", "OPTIMUS_PRIME takes a whole number from 0 to 18446744073709551615"},
      {"OPTIMUS_MOD", "1907567137", "OPTIMUS_MOD takes the inverse of OPTIMUS_PRIME modulo 2147483648"},
      {"OPTIMUS_RANDOM", "2147483648", "OPTIMUS_RANDOM takes a whole number from 0 to 2147483647"},
      {"PG_STATEMENT_TIMEOUT", "60s", "PG_STATEMENT_TIMEOUT takes whole seconds from 0 (no timeout) to 2147483"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    ConverterSandbox sandbox;
    WriteArchive(sandbox, "bundle.zip");
    const RunResult run = sandbox.Convert("bundle.zip", {{{c.key, c.value}}});
    EXPECT_EQ(run.exit_status, 2) << run.Describe();
    // The cause, then the blank line before the trace.
    EXPECT_EQ(run.err.substr(0, run.err.find("\n\n") + 2),
              "panic: corvantis -> cfg: failed to parse config.\ncause: " + c.cause + "\n\n")
        << run.Describe();
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(sandbox.Exists(OutputName("bundle.zip")));
  }
}

// Empty, a byte bound would refuse every input, and an empty half of the scrambler's pair would
// stop the run: each takes its default instead, as every setting that parses its value does (a
// text setting, as BASE_URL, takes the empty text: see the Postman and Insomnia tests).
TEST(SettingsE2e, AnEmptyValueTakesTheDefault) {
  ConverterSandbox plain;
  WriteArchive(plain, "bundle.zip");
  testing::ExpectSuccess(plain.Convert("bundle.zip"));
  const std::optional<std::string> want = plain.Output("bundle.zip");
  ASSERT_TRUE(want);
  for (const char* key : {"INPUT_MAX_BYTES", "ZIP_MAX_ENTRY_BYTES", "ZIP_MAX_ARCHIVE_BYTES", "OPTIMUS_PRIME",
                          "OPTIMUS_MOD", "OPTIMUS_RANDOM", "CLOUD_CONNECT_TIMEOUT", "CLOUD_REQUEST_TIMEOUT",
                          "DYNAMO_DB_PING_TIMEOUT"}) {
    SCOPED_TRACE(key);
    ConverterSandbox sandbox;
    WriteArchive(sandbox, "bundle.zip");
    testing::ExpectSuccess(sandbox.Convert("bundle.zip", {{{key, ""}}}));
    const std::optional<std::string> got = sandbox.Output("bundle.zip");
    ASSERT_TRUE(got);
    EXPECT_EQ(testing::MaskOutput(*got), testing::MaskOutput(*want));
  }
}

}  // namespace
}  // namespace corvantis

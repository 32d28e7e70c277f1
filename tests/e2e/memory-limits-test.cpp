// The converter under an address-space limit (`ulimit -v`), as a user with little memory runs it:
// each run either converts or stops with "panic: runtime: out of memory", and leaves no unfinished
// file either way; it never dies of a signal. Address-space limits and a sanitizer's shadow memory
// do not go together, so these tests run against the Release converter only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e.hpp"
#include "support/paths.hpp"

namespace corvantis {
namespace {

using testing::ConverterSandbox;
using testing::OutputName;
using testing::RunResult;

constexpr const char* kShell = "/bin/sh";

// Runs the converter on `input` under an address-space limit of `mebibytes`.
RunResult ConvertWithin(const ConverterSandbox& sandbox, const std::string& input, int mebibytes) {
  return sandbox.RunProgram(kShell, {"-c", "ulimit -v \"$1\" && exec \"$0\" \"$2\"", testing::ConverterBinary(),
                                     std::to_string(mebibytes * 1024), input});
}

// A Postman collection of about `bytes` bytes: requests with a JSON body each, in a few folders.
std::string LargeCollection(std::size_t bytes) {
  std::string collection =
      R"({"info":{"name":"large","schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},"item":[)";
  const std::string body = std::string(R"({"mode":"raw","raw":")") + std::string(300, 'b') + R"("})";
  for (int folder_idx = 0; collection.size() < bytes; ++folder_idx) {
    if (folder_idx > 0) collection += ',';
    collection += R"({"name":"folder )" + std::to_string(folder_idx) + R"(","item":[)";
    for (int request_idx = 0; request_idx < 2000; ++request_idx) {
      if (request_idx > 0) collection += ',';
      collection += R"({"name":"r)" + std::to_string(request_idx) + R"(","request":{"method":"POST","url":"http://h/)" +
                    std::to_string(request_idx) + R"(","header":[{"key":"Accept","value":"*/*"}],"body":)" + body +
                    "}}";
    }
    collection += "]}";
  }
  collection += "]}";
  return collection;
}

// How a generated description is written, so that each of the document readers reads it.
enum class Style {
  kBlock,    // block style only: the line scanner
  kAnchors,  // an anchor on every operation: the reference reader, with nothing to copy
  kAliases,  // an alias in every operation: the reference reader
  kJson,     // JSON
};

// An OpenAPI 3 description of about `bytes` bytes in `style`: one operation per path.
std::string LargeDescription(std::size_t bytes, Style style) {
  const bool json = style == Style::kJson;
  std::string text = json ? R"({"openapi":"3.0.0","info":{"title":"t","version":"1"},"paths":{)"
                          : "openapi: 3.0.0\ninfo:\n  title: t\n  version: '1'\nx-shared: &shared\n  a: b\npaths:\n";
  for (int path_idx = 0; text.size() < bytes; ++path_idx) {
    const std::string n = std::to_string(path_idx);
    if (json) {
      text += (path_idx > 0 ? "," : "") + std::string(R"("/p)") + n + R"(":{"get":{"summary":"operation )" + n +
              R"(","responses":{"200":{"description":"ok"}}}})";
      continue;
    }
    text += "  /p" + n + ":\n    get:" + (style == Style::kAnchors ? " &o" + n : std::string()) +
            "\n      summary: operation " + n + "\n" + (style == Style::kAliases ? "      x-shared: *shared\n" : "") +
            "      responses:\n        '200':\n          description: ok\n";
  }
  return text + (json ? "}}" : "");
}

// Either a whole conversion or the stop for want of memory, nothing left behind, no signal.
// Returns true when it converted.
bool ExpectConvertedOrOutOfMemory(const ConverterSandbox& sandbox, const std::string& input, const RunResult& run,
                                  const std::vector<std::string>& before) {
  EXPECT_EQ(run.signal, 0) << run.Describe();
  if (run.exit_status == 0) {
    testing::ExpectSuccess(run);
    const std::string output = sandbox.Read(OutputName(input));
    EXPECT_TRUE(!output.empty() && output.back() == '}') << "the output is not whole";
    std::vector<std::string> after = before;
    after.push_back(OutputName(input));
    std::sort(after.begin(), after.end());
    EXPECT_EQ(sandbox.List(), after);
    return true;
  }
  testing::ExpectPanic(run, "runtime: out of memory");
  EXPECT_EQ(sandbox.List(), before) << "an unfinished file was left";
  return false;
}

class MemoryLimitsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::ConverterIsRelease()) GTEST_SKIP() << "address-space limits need the Release converter";
  }

  // Converts `input` of `sandbox` under each limit of `limits` (MiB, rising): each run converts
  // or stops for want of memory; the first limit is too low and the last is enough. Below some
  // 44 MiB the binary's own image cannot be mapped, before any of its code runs.
  static void Sweep(const ConverterSandbox& sandbox, const std::string& input, const std::vector<int>& limits) {
    const std::vector<std::string> before = sandbox.List();
    for (std::size_t limit_idx = 0; limit_idx < limits.size(); ++limit_idx) {
      SCOPED_TRACE(std::to_string(limits[limit_idx]) + " MiB");
      const RunResult run = ConvertWithin(sandbox, input, limits[limit_idx]);
      const bool converted = ExpectConvertedOrOutOfMemory(sandbox, input, run, before);
      if (limit_idx == 0) {
        EXPECT_FALSE(converted) << "the lowest limit is meant to be too low";
      }
      if (limit_idx + 1 == limits.size()) {
        EXPECT_TRUE(converted) << "the highest limit is meant to be enough";
      }
      if (converted) std::filesystem::remove(sandbox.Path(OutputName(input)));
    }
  }
};

TEST_F(MemoryLimitsE2e, ACorpusDescriptionConvertsOrStopsForWantOfMemory) {
  const std::string description = testing::CorpusPath("openapi3/twilio_api_v2010.yaml");
  if (!std::filesystem::is_regular_file(description)) GTEST_SKIP() << "no corpus at " << description;
  ConverterSandbox sandbox;
  // Read in place, through a link: the output goes beside the link.
  std::filesystem::create_symlink(description, sandbox.Path("twilio.yaml"));
  Sweep(sandbox, "twilio.yaml", {48, 70, 90, 110, 150, 200, 300, 2048});
}

// Memory that runs out in any of the document readers is out of memory, never a text it cannot
// read.
TEST_F(MemoryLimitsE2e, ALargeDescriptionInEveryReaderConvertsOrStopsForWantOfMemory) {
  const struct {
    const char* name;
    Style style;
  } kCases[] = {
      {"block.yaml", Style::kBlock},
      {"anchors.yaml", Style::kAnchors},
      {"aliases.yaml", Style::kAliases},
      {"description.json", Style::kJson},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ConverterSandbox sandbox;
    sandbox.Write(c.name, LargeDescription(std::size_t{8} << 20, c.style));
    Sweep(sandbox, c.name, {48, 64, 100, 170, 250, 400, 2048});
  }
}

TEST_F(MemoryLimitsE2e, ALargeCollectionConvertsOrStopsForWantOfMemory) {
  ConverterSandbox sandbox;
  sandbox.Write("large.json", LargeCollection(std::size_t{20} << 20));
  Sweep(sandbox, "large.json", {48, 90, 150, 300, 2048});
}

}  // namespace
}  // namespace corvantis

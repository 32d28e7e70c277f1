// The end-to-end harness itself: its masking of output documents and its guard against traffic
// to non-loopback hosts.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.hpp"

namespace corvantis {
namespace {

// Numbers follow first appearance and start again at 1 with each document: r1, r2, r1 become 1, 2,
// 1. The whole text is compared, so spacing, line breaks and key order have to come through the
// masking unchanged as well.
TEST(MaskOutput, ReplacesIdentifiersAndTimesOnly) {
  struct Case {
    std::string why;
    std::string document;
    std::string want;
  };
  const Case kCases[] = {
      {"one identifier keeps one number wherever it shows",
       R"({"id": "NZb8a", "global": {"id": "Qx1", "environmentId": "NZb8a"}})",
       R"({"id": "<id-1>", "global": {"id": "<id-2>", "environmentId": "<id-1>"}})"},
      {"an empty identifier stays empty", R"({"id": "", "workspaceId": ""})", R"({"id": "", "workspaceId": ""})"},
      {"the same text under another key is data",
       R"({"id": "abc", "name": "abc", "clientId": "abc", "traceId": "t"})",
       R"({"id": "<id-1>", "name": "abc", "clientId": "abc", "traceId": "t"})"},
      {"lists of identifiers", R"({"roleIds": ["r1", "r2", "r1"], "tags": ["r1"]})",
       R"({"roleIds": ["<id-1>", "<id-2>", "<id-1>"], "tags": ["r1"]})"},
      {"times other than the zero time",
       R"({"createdAt": "2026-12-15T10:00:00.5Z", "updatedAt": "0001-01-01T00:00:00Z"})",
       R"({"createdAt": "<time>", "updatedAt": "0001-01-01T00:00:00Z"})"},
      {"a key after a nested object is read afresh",
       "{\n  \"a\": [{\"id\": \"x\"}, \"y\"],\n  \"id\": \"x\\\"q\"\n}",
       "{\n  \"a\": [{\"id\": \"<id-1>\"}, \"y\"],\n  \"id\": \"<id-2>\"\n}"},
      {"values that are no strings stay", R"({"id": null, "createdAt": 5})", R"({"id": null, "createdAt": 5})"},
  };
  // An EXPECT rather than an ASSERT, so one wrong case does not hide those after it; the reason
  // text tells which case failed.
  for (const auto& c : kCases) EXPECT_EQ(testing::MaskOutput(c.document), c.want) << c.why;
}

// A run whose DynamoDB endpoint names an outside host: the request goes to the harness's proxy.
void RunAgainstAnOutsideHost() {
  testing::ConverterSandbox sandbox;
  const testing::RunResult run = sandbox.Run({}, {{{"DYNAMO_DB_ENDPOINT", "http://dynamodb.example.invalid"},
                                                   {"AWS_ACCESS_KEY_ID", "AKIDEXAMPLEDUMMY"},
                                                   {"AWS_SECRET_ACCESS_KEY", "dummy-secret"}}});
  // The table listing that cannot get through does not change how the run ends: with no file
  // named, it still stops with this panic. This check has to hold, since a failure here would be a
  // second one beside the guard's.
  testing::ExpectPanic(run, "no file was provided.");
}

TEST(ConverterSandbox, ARequestToANonLoopbackHostFailsTheTest) {
  // The macro passes only when the call gives exactly one non-fatal failure containing this text.
  // Its statement cannot use local variables of the test, so the run has a function of its own,
  // with the sandbox created and destroyed inside it.
  EXPECT_NONFATAL_FAILURE(RunAgainstAnOutsideHost(), "the converter tried to reach a non-loopback address: POST "
                                                     "http://dynamodb.example.invalid/ HTTP/1.1");
}

TEST(ConverterSandbox, TheChildSeesABareEnvironment) {
  // The converter prints nothing of its environment, so a shell stands in for it here.
  ::setenv("AWS_ACCESS_KEY_ID", "from-the-test-process", 1);
  ::setenv("DYNAMO_DB_ENDPOINT", "http://from-the-test-process", 1);
  // Built while both variables are set, and they stay set until the shell has ended, so a copy of
  // the test's environment taken at either point would show in the output.
  testing::ConverterSandbox sandbox;
  // The expected HOME is the parent of the working folder: for "/tmp/x/work" it would be "/tmp/x".
  const std::string home = sandbox.Dir().substr(0, sandbox.Dir().rfind('/'));
  const testing::RunResult run = sandbox.RunProgram("/bin/sh", {"-c", "pwd; echo \"$HOME\"; env | sort"});
  ::unsetenv("AWS_ACCESS_KEY_ID");
  ::unsetenv("DYNAMO_DB_ENDPOINT");
  // The variables are already unset here, so an early return leaves nothing behind for later
  // tests.
  ASSERT_EQ(run.exit_status, 0) << run.Describe();
  // Searching backwards from position 0 makes this a prefix check: the first two lines are the
  // working folder and HOME.
  EXPECT_EQ(run.out.rfind(sandbox.Dir() + "\n" + home + "\n", 0), 0u) << run.out;
  EXPECT_EQ(run.out.find("AWS_"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("DYNAMO_DB_ENDPOINT"), std::string::npos) << run.out;
  // The line breaks on both sides demand the whole line with exactly this value; the two lines
  // printed before the list ensure that even its first entry has one in front.
  EXPECT_NE(run.out.find("\nno_proxy=127.0.0.1,localhost,::1\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace corvantis

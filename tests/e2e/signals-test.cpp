// How a signal ends the converter, seen from the processes around it: the converter dies of the
// signal after removing its unfinished file, so that a shell knows what ended it, and a signal its
// parent had it ignore leaves the run going.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "support/e2e.hpp"

namespace corvantis {
namespace {

using testing::ConverterSandbox;
using testing::OutputName;
using testing::RunOptions;
using testing::RunResult;

constexpr const char* kEnv = "/usr/bin/env";
constexpr const char* kSetsid = "/usr/bin/setsid";
constexpr const char* kBash = "/bin/bash";

// A collection long enough to be signalled while its records are written.
std::string LongCollection() {
  std::string collection =
      R"({"info":{"name":"c","schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},"item":[)";
  for (int idx = 0; idx < 60000; ++idx) {
    if (idx > 0) collection += ',';
    collection += R"({"name":"r)" + std::to_string(idx) + R"(","request":{"method":"GET","url":"http://h/)" +
                  std::to_string(idx) + R"("}})";
  }
  collection += "]}";
  return collection;
}

constexpr std::string_view kShortCollection =
    R"({"info":{"name":"s","schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},"item":[]})";

// The pid of the converter writing the output of `input` in `sandbox`, read from the name of its
// partial file; 0 while there is none.
int WriterOf(const ConverterSandbox& sandbox, const std::string& input) {
  const std::string prefix = OutputName(input) + ".partial-";
  for (const std::string& entry : sandbox.List()) {
    if (entry.rfind(prefix, 0) == 0) return std::stoi(entry.substr(prefix.size()));
  }
  return 0;
}

// Signals are sent by the test; the children start with the three at their default action
// whatever the test process was started with, except where a case has one ignored.
std::string DefaultSignals() { return "--default-signal=INT,TERM,HUP"; }

TEST(SignalsE2e, TheConverterDiesOfTheSignalAfterRemovingItsPartialFile) {
  const std::string collection = LongCollection();
  for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signo);
    ConverterSandbox sandbox;
    sandbox.Write("long.json", collection);
    sandbox.Write(OutputName("long.json"), "an older output\n");
    const std::vector<std::string> before = sandbox.List();
    bool signalled = false;
    RunOptions options;
    options.while_running = [&](int) {
      if (signalled) return;
      if (const int writer = WriterOf(sandbox, "long.json"); writer != 0) {
        ::kill(writer, signo);
        signalled = true;
      }
    };
    const RunResult run = sandbox.RunProgram(kEnv, {DefaultSignals(), testing::ConverterBinary(), "long.json"}, options);
    ASSERT_TRUE(signalled) << "the run ended before its partial output was seen: " << run.Describe();
    EXPECT_EQ(run.signal, signo) << run.Describe();
    EXPECT_EQ(run.exit_status, -1);
    EXPECT_EQ(sandbox.List(), before);
    EXPECT_EQ(sandbox.Read(OutputName("long.json")), "an older output\n");
  }
}

TEST(SignalsE2e, ASignalIgnoredAtStartStaysIgnored) {
  const std::string collection = LongCollection();
  struct Case {
    const char* name;
    std::vector<std::string> command;  // runs the converter on long.json
    int signo;
  };
  const Case kCases[] = {
      // nohup's way: the converter starts with SIGHUP ignored.
      {"under nohup", {kEnv, DefaultSignals(), "--ignore-signal=HUP", testing::ConverterBinary(), "long.json"}, SIGHUP},
      // A shell without job control starts a background job with SIGINT (and SIGQUIT) ignored.
      {"a background job", {kEnv, DefaultSignals(), kBash, "-c", "\"$0\" long.json & wait", testing::ConverterBinary()},
       SIGINT},
      {"SIGTERM ignored", {kEnv, DefaultSignals(), "--ignore-signal=TERM", testing::ConverterBinary(), "long.json"},
       SIGTERM},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ConverterSandbox sandbox;
    sandbox.Write("long.json", collection);
    bool signalled = false;
    RunOptions options;
    options.while_running = [&](int) {
      if (signalled) return;
      if (const int writer = WriterOf(sandbox, "long.json"); writer != 0) {
        ::kill(writer, c.signo);
        signalled = true;
      }
    };
    const std::vector<std::string> args(c.command.begin() + 1, c.command.end());
    const RunResult run = sandbox.RunProgram(c.command.front(), args, options);
    ASSERT_TRUE(signalled) << "the run ended before its partial output was seen: " << run.Describe();
    testing::ExpectSuccess(run);
    EXPECT_EQ(sandbox.List(), (std::vector<std::string>{"long.json", OutputName("long.json")}));
    const std::string output = sandbox.Read(OutputName("long.json"));
    EXPECT_NE(output.find("\"r59999\""), std::string::npos) << "the output is not whole";
  }
}

// Ctrl-C sends SIGINT to the whole foreground group: the shell and the converter it waits for. A
// shell breaks out of a loop only when the child died of the signal too (a child that exits
// instead is taken to have handled it), so the next file is not converted.
TEST(SignalsE2e, AShellLoopStopsAtAnInterruptedConversion) {
  ConverterSandbox sandbox;
  sandbox.Write("long.json", LongCollection());
  sandbox.Write("short.json", kShortCollection);
  const std::vector<std::string> before = sandbox.List();
  bool signalled = false;
  RunOptions options;
  options.while_running = [&](int shell) {
    if (!signalled && WriterOf(sandbox, "long.json") != 0) {
      ::kill(-shell, SIGINT);  // the group setsid made, led by the shell
      signalled = true;
    }
  };
  const RunResult run = sandbox.RunProgram(
      kSetsid,
      {kEnv, DefaultSignals(), kBash, "-c", "for f in long.json short.json; do \"$0\" \"$f\"; done",
       testing::ConverterBinary()},
      options);
  ASSERT_TRUE(signalled) << "the run ended before its partial output was seen: " << run.Describe();
  EXPECT_EQ(run.signal, SIGINT) << run.Describe();
  EXPECT_EQ(sandbox.List(), before) << "a file was converted after the interrupted one";
}

}  // namespace
}  // namespace corvantis

// How a signal ends the converter, seen from the processes around it: the converter dies of the
// signal after removing its unfinished file, so that a shell knows what ended it; once the new
// output is in place it ends with status 0 instead; and a signal its parent had it ignore leaves
// the run going.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// A collection of `requests` requests; the default is long enough to be signalled while its
// records are written.
std::string LongCollection(int requests = 60000) {
  std::string collection =
      R"({"info":{"name":"c","schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},"item":[)";
  for (int idx = 0; idx < requests; ++idx) {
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

// Notice of a file renamed into place as `name` in the folder `dir`, from the kernel, at the moment
// of the rename: a signal sent on it reaches the converter while it is still on its way out.
class RenameWatch {
 public:
  RenameWatch(const std::string& dir, std::string name) : fd_(::inotify_init1(IN_CLOEXEC)), name_(std::move(name)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO) < 0) {
      ADD_FAILURE() << "inotify on " << dir << ": " << std::strerror(errno);
    }
  }
  ~RenameWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  RenameWatch(const RenameWatch&) = delete;
  RenameWatch& operator=(const RenameWatch&) = delete;

  // Waits until the rename has been done, at most `timeout_ms`; false when it was not.
  bool Wait(int timeout_ms) const {
    alignas(struct inotify_event) char buffer[4096];
    struct pollfd ready {fd_, POLLIN, 0};
    while (::poll(&ready, 1, timeout_ms) > 0) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        if (event->len > 0 && name_ == event->name) return true;
        at += static_cast<ssize_t>(sizeof *event + event->len);
      }
    }
    return false;
  }

 private:
  int fd_;
  std::string name_;
};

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

// A short collection, converted many times: the time between the rename and the end of the
// process is short, and each run is one more chance for a signal to land in it.
constexpr int kRequestsAtTheRename = 2000;
constexpr int kRunsAtTheRename = 8;

// Once the new output has replaced the older one, the work is done: a signal that comes then, on
// the converter's way out, ends the run with status 0, which tells that the new output is there.
// The signal is sent the moment the kernel reports the rename, so it lands in the short time
// between the rename and the end of the process.
TEST(SignalsE2e, ASignalOnceTheNewOutputIsInPlaceEndsTheRunWell) {
  const std::string collection = LongCollection(kRequestsAtTheRename);
  for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
    for (int run_idx = 0; run_idx < kRunsAtTheRename; ++run_idx) {
      SCOPED_TRACE(::testing::Message() << "signal " << signo << ", run " << run_idx);
      ConverterSandbox sandbox;
      sandbox.Write("long.json", collection);
      sandbox.Write(OutputName("long.json"), "an older output\n");
      const RenameWatch renamed(sandbox.Dir(), OutputName("long.json"));
      bool waited = false;
      bool signalled = false;
      RunOptions options;
      options.while_running = [&](int pid) {
        if (waited) return;
        waited = true;
        // Blocks until the rename, for as long as the run may take.
        signalled = renamed.Wait(50000) && ::kill(pid, signo) == 0;
      };
      const RunResult run =
          sandbox.RunProgram(kEnv, {DefaultSignals(), testing::ConverterBinary(), "long.json"}, options);
      ASSERT_TRUE(signalled) << "no rename was seen: " << run.Describe();
      EXPECT_EQ(run.signal, 0) << "the run died of the signal with its new output in place";
      testing::ExpectSuccess(run);
      EXPECT_EQ(sandbox.List(), (std::vector<std::string>{"long.json", OutputName("long.json")}));
      EXPECT_NE(sandbox.Read(OutputName("long.json")).find("\"r" + std::to_string(kRequestsAtTheRename - 1) + "\""),
                std::string::npos)
          << "the output is not the new one";
    }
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

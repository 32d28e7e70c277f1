// Start-up of the built program: the real process environment and "../.env" of a child process,
// never of the test process.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/paths.hpp"

namespace corvantis::cfg {
namespace {

namespace fs = std::filesystem;

// The status stays -1 unless the child exits by itself, so a failed pipe or a death by signal
// never looks like an exit code a test waits for.
struct ProgramRun {
  int status = -1;
  std::string err;
};

// Runs the built `corvantis` without arguments in `cwd` with exactly `env` as its environment.
ProgramRun RunProgram(const fs::path& cwd, std::vector<std::string> env) {
  const std::string program = testing::BinaryDir() + "/src/corvantis";
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    // Changing folder before execve makes the program's relative "../.env" resolve from `cwd`. The
    // child leaves by _exit, which skips the exit handlers and stream buffers it inherited from
    // the test process.
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::vector<char*> envp;
    // The pointers lead into the strings of `env`, which must stay unchanged until execve. An
    // empty `env` leaves just the closing null, so the program sees no variables.
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  ProgramRun run;
  char buffer[4096];
  // The read gives 0 only once no write end is open, hence the parent closed its own above.
  // Reading before waitpid keeps a child that fills the pipe from blocking forever.
  ssize_t n = 0;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) run.err.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::path(testing::BinaryDir()) / "start-test" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an aborted run left. The program runs in "work", so its "../.env" falls inside
    // this test's own folder.
    fs::remove_all(base_);
    fs::create_directories(base_ / "work");
  }
  void TearDown() override { fs::remove_all(base_); }
  void WriteDotEnv(const std::string& text) { std::ofstream(base_ / ".env", std::ios::binary) << text; }
  fs::path work() const { return base_ / "work"; }

 private:
  fs::path base_;
};

constexpr std::string_view kPanic = "panic: corvantis -> cfg: failed to parse config.\n";

TEST_F(StartTest, BadVariableStops) {
  const ProgramRun run = RunProgram(work(), {"POWER_USERS=a"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.substr(0, kPanic.size()), kPanic) << run.err;
}

TEST_F(StartTest, NoSettingsAndNoDistPassLoading) {
  const ProgramRun run = RunProgram(work(), {});
  EXPECT_NE(run.err.substr(0, kPanic.size()), kPanic) << run.err;
}

TEST_F(StartTest, DotEnvIsReadAndLosesToTheEnvironment) {
  WriteDotEnv("# settings\nPOWER_USERS=a\n");
  ProgramRun run = RunProgram(work(), {});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.substr(0, kPanic.size()), kPanic) << run.err;
  // The file still holds the bad value "a": were it to win, the panic would show again.
  run = RunProgram(work(), {"POWER_USERS=1:2"});
  EXPECT_NE(run.err.substr(0, kPanic.size()), kPanic) << run.err;
}

}  // namespace
}  // namespace corvantis::cfg

// End-to-end helpers: run the converter binary the way a user runs it, as a child process in a
// fresh folder with a bare environment, and read what it printed and wrote; mask the random parts
// of an output document so it can be compared with a golden file.
//
// Every run gets an environment of its own: PATH, the locale, TZ, TMPDIR and the sanitizer options
// of the test process, HOME pointed at the fresh folder (so no ~/.aws or other home file is read),
// and nothing else: no AWS credential, profile or container-credential variable and no setting of
// the converter reaches the child unless the test passes it. Proxy variables point at a loopback
// server of the harness (loopback addresses excepted), so a request the converter would send to a
// non-loopback host ends there, is refused, and fails the test.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis::testing {

struct RunOptions {
  // Variables added to the child's environment (they win over the harness's own).
  std::map<std::string, std::string> env;
  // The child is killed after this long, and the test fails.
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
  // Called with the child's pid every few milliseconds while it runs (to signal it, for example).
  std::function<void(int pid)> while_running = nullptr;
};

// How one run of the binary ended and what it printed.
struct RunResult {
  int exit_status = -1;  // the exit status; -1 when the child did not exit (signal, timeout, no start)
  int signal = 0;        // the signal that ended the child; 0 when none
  bool timed_out = false;
  std::string out;  // standard output
  std::string err;  // standard error

  // The standard error stream up to its first line break (all of it when there is none).
  std::string ErrFirstLine() const;
  // "exit 2, stderr: ..." for failure messages.
  std::string Describe() const;
};

// Absolute path of the converter binary under test: the one named by the environment variable
// CORVANTIS_TEST_CONVERTER when it is set (the Release converter, which ./test runs the end-to-end
// tests against a second time), otherwise the one of the build tree the tests were built in.
std::string ConverterBinary();

// True when the binary under test is the Release converter (CORVANTIS_TEST_CONVERTER is set): for
// tests that only hold on it, such as runs under an address-space limit, which the sanitizer build
// cannot take. Such a test skips on the build tree's own binary.
bool ConverterIsRelease();

// A fresh folder <tmp>/corvantis-e2e-XXXXXX/ with the working folder work/ inside. The binary
// runs in work/ and reads its settings file from ../.env, i.e. from the fresh folder, which holds
// none. Names below are relative to work/. Removed with everything in it by the destructor.
class ConverterSandbox {
 public:
  ConverterSandbox();
  ~ConverterSandbox();
  ConverterSandbox(const ConverterSandbox&) = delete;
  ConverterSandbox& operator=(const ConverterSandbox&) = delete;

  // The working folder, absolute.
  const std::string& Dir() const { return work_; }
  // Absolute path of `name` in the working folder.
  std::string Path(const std::string& name) const;
  // Writes `bytes` to `name`, making its parent folders. Adds a test failure when it cannot.
  void Write(const std::string& name, std::string_view bytes) const;
  // Copies the fixture tests/fixtures/`relative` to `name`.
  void CopyFixture(const std::string& relative, const std::string& name) const;
  // The bytes of `name`; empty when it cannot be read.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Every entry below the working folder (folders end in "/"), sorted.
  std::vector<std::string> List() const;

  // Runs the binary with `args` (not including the program name) in the working folder.
  // Adds a test failure when the child cannot be started, runs past the timeout (it is killed)
  // or tried to reach a non-loopback address.
  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) const;
  // Runs `program` (an absolute path) with `args` as `Run` runs the binary, with the same
  // environment and checks; for testing the harness with a stand-in.
  RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const RunOptions& options = {}) const;
  // Runs the binary on `input` (as typed: relative to the working folder, or absolute).
  RunResult Convert(const std::string& input, const RunOptions& options = {}) const { return Run({input}, options); }
  // The output document of `input`: "<input>_converted.json"; nullopt when there is none.
  std::optional<std::string> Output(const std::string& input) const;

 private:
  std::string root_;
  std::string work_;
};

// The output file name of `input`: the input path as typed followed by "_converted.json".
std::string OutputName(const std::string& input);

// `document` (JSON text) with the random parts replaced, everything else byte for byte: each
// non-empty identifier value (keys "id", "workspaceId", "parentId", "globalId", "environmentId",
// "scenarioId", "stepId", "EndpointID", "refActionId", "targetScenarioId", "userId", "roleId",
// "organisationId", "defaultEnvironmentId", "defaultUserRoleId", "defaultWorkspaceCreatorRoleId",
// and the elements of "roleIds", "userIds", "groupIds") becomes "<id-N>", numbered by first
// appearance, so one identifier keeps one N wherever it shows (links between records stay
// visible); each time value ("createdAt", "updatedAt", "deletedAt", "valueUpdatedAt") other than
// the zero time 0001-01-01T00:00:00Z becomes "<time>".
std::string MaskOutput(std::string_view document);

// Expects `run` to have ended as the converter stops on a failure: exit status 2 and the first
// line of standard error exactly "panic: " followed by `message`.
void ExpectPanic(const RunResult& run, const std::string& message);

// Expects `run` to have succeeded: exit status 0, both streams empty.
void ExpectSuccess(const RunResult& run);

// The golden test of one input: copies the fixture tests/fixtures/`fixture` into a fresh sandbox
// under its own file name, converts it through the binary, expects success, and compares the
// masked output document (MaskOutput) with the golden file tests/fixtures/`golden` (ExpectGolden;
// CORVANTIS_UPDATE_GOLDEN=1 rewrites it).
void ExpectConvertsToGolden(const std::string& fixture, const std::string& golden);

}  // namespace corvantis::testing

/*
 * Drives the converter as a child process and checks what it leaves behind. A sandbox owns a
 * temporary folder; tests write inputs into it, run the binary, and read back the streams and
 * files. A run builds the child's arguments and environment, forks, polls for the end until a
 * deadline, and then reports any traffic that reached the harness's proxy. The masking function
 * scans JSON text in one pass, without a parser, so its result keeps the original bytes around the
 * replaced values. The expectation helpers at the end join these steps into whole tests.
 */
#include "support/e2e.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "support/golden.hpp"
#include "support/listener.hpp"
#include "support/paths.hpp"

extern char** environ;

namespace corvantis::testing {
namespace {

namespace fs = std::filesystem;

// Names the binary under test when it is not the build tree's own (the Release converter).
constexpr const char* kConverterVariable = "CORVANTIS_TEST_CONVERTER";

// Variables of the test process a child may see; everything else is dropped.
bool PassesThrough(std::string_view key) {
  static const std::set<std::string_view> kKeys{"PATH",         "LANG",          "LC_ALL",       "TZ", "TMPDIR",
                                                "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
  return kKeys.count(key) != 0 || key.substr(0, 3) == "LC_";
}

// Later steps win over earlier ones: inherited variables, then HOME and the proxies, then the
// test's own. PATH is the exception, since emplace adds the default only when none was inherited.
std::map<std::string, std::string> ChildEnvironment(const std::string& home, int proxy_port,
                                                    const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The first '=' ends the name; further ones belong to the value, as in ASAN_OPTIONS=a=1:b=2.
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || !PassesThrough(text.substr(0, equals))) continue;
    env.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  env.emplace("PATH", "/usr/bin:/bin");
  env["HOME"] = home;
  const std::string proxy = "http://127.0.0.1:" + std::to_string(proxy_port);
  // HTTP_PROXY in capitals is absent: libcurl reads that variable in lower case only.
  for (const char* key : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) env[key] = proxy;
  for (const char* key : {"no_proxy", "NO_PROXY"}) env[key] = "127.0.0.1,localhost,::1";
  for (const auto& [key, value] : extra) env[key] = value;
  return env;
}

// The pointers borrow from `texts`, which must stay alive and unchanged until exec. The closing
// null is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The keys whose string value, or whose list's string elements, are identifiers.
bool IsIdentifierKey(std::string_view key) {
  static const std::set<std::string_view> kKeys{
      "id",        "workspaceId", "parentId",       "globalId",           "environmentId",     "scenarioId",
      "stepId",    "EndpointID",  "refActionId",    "targetScenarioId",   "userId",            "roleId",
      "organisationId", "defaultEnvironmentId", "defaultUserRoleId", "defaultWorkspaceCreatorRoleId",
      "roleIds",   "userIds",     "groupIds"};
  return kKeys.count(key) != 0;
}

bool IsTimeKey(std::string_view key) {
  return key == "createdAt" || key == "updatedAt" || key == "deletedAt" || key == "valueUpdatedAt";
}

// The end (one past the closing quote) of the JSON string starting at `begin`.
std::size_t StringEnd(std::string_view text, std::size_t begin) {
  // A backslash skips the character after it, so an escaped quote does not end the string: for
  // "a\"b" starting at 0 the scan visits 1, 2, 4 and 5 and returns 6. An unterminated string ends
  // with the text.
  std::size_t at = begin + 1;
  while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
  return at < text.size() ? at + 1 : text.size();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string RunResult::ErrFirstLine() const { return err.substr(0, err.find('\n')); }

std::string RunResult::Describe() const {
  // The timeout is tested first because a child killed for it also carries a signal.
  std::string text = timed_out ? "timed out" : signal != 0 ? "signal " + std::to_string(signal)
                                                           : "exit " + std::to_string(exit_status);
  return text + "\n--- stdout ---\n" + out + "\n--- stderr ---\n" + err;
}

std::string ConverterBinary() {
  const char* named = std::getenv(kConverterVariable);
  // A variable that is set but empty counts as unset, here and in ConverterIsRelease.
  return named != nullptr && *named != '\0' ? std::string(named) : BinaryDir() + "/src/corvantis";
}

bool ConverterIsRelease() {
  const char* named = std::getenv(kConverterVariable);
  return named != nullptr && *named != '\0';
}

std::string OutputName(const std::string& input) { return input + "_converted.json"; }

ConverterSandbox::ConverterSandbox() {
  // mkdtemp replaces the X's in place, so the pattern must be a writable string of our own.
  std::string pattern = (fs::temp_directory_path() / "corvantis-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    return;
  }
  // Set only once the folder exists; the destructor takes an empty root as nothing to remove.
  root_ = pattern;
  work_ = root_ + "/work";
  std::error_code error;
  fs::create_directory(work_, error);
  if (error) ADD_FAILURE() << "cannot make " << work_ << ": " << error.message();
}

ConverterSandbox::~ConverterSandbox() {
  std::error_code error;
  if (!root_.empty()) fs::remove_all(root_, error);
}

std::string ConverterSandbox::Path(const std::string& name) const { return work_ + "/" + name; }

void ConverterSandbox::Write(const std::string& name, std::string_view bytes) const {
  const fs::path path = Path(name);
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) ADD_FAILURE() << "cannot write " << path;
}

void ConverterSandbox::CopyFixture(const std::string& relative, const std::string& name) const {
  const std::string path = FixturePath(relative);
  if (!fs::is_regular_file(path)) ADD_FAILURE() << "no fixture " << path;
  Write(name, ReadFileBytes(path));
}

std::string ConverterSandbox::Read(const std::string& name) const { return ReadFileBytes(Path(name)); }

bool ConverterSandbox::Exists(const std::string& name) const {
  std::error_code error;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  return fs::exists(fs::symlink_status(Path(name), error));
}

std::vector<std::string> ConverterSandbox::List() const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(work_, error)) {
    std::string name = fs::relative(entry.path(), work_, error).string();
    if (entry.is_directory(error)) name += "/";
    names.push_back(std::move(name));
  }
  // Directory iteration has no fixed order; sorting lets tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> ConverterSandbox::Output(const std::string& input) const {
  const std::string name = OutputName(input);
  // An absolute input has its output beside it, outside the working folder: /data/a.json gives
  // /data/a.json_converted.json.
  const std::string path = !name.empty() && name.front() == '/' ? name : Path(name);
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  return ReadFileBytes(path);
}

RunResult ConverterSandbox::Run(const std::vector<std::string>& args, const RunOptions& options) const {
  return RunProgram(ConverterBinary(), args, options);
}

RunResult ConverterSandbox::RunProgram(const std::string& binary, const std::vector<std::string>& args,
                                       const RunOptions& options) const {
  RunResult result;
  // Checked before the fork, because a failed exec in the child would show only as exit status
  // 127. This and the other early returns leave exit_status at -1.
  if (::access(binary.c_str(), X_OK) != 0) {
    if (ConverterIsRelease() && binary == ConverterBinary()) {
      ADD_FAILURE() << "no Release converter at " << binary << " (" << kConverterVariable
                    << "): build it as ./run does, with cmake --preset release && cmake --build --preset release";
    } else {
      ADD_FAILURE() << "no program at " << binary << ": build the whole tree first";
    }
    return result;
  }
  // Anything sent towards a non-loopback host goes through this server, which refuses it.
  LoopbackHttpServer outside({403, {}, "outside addresses are closed to the converter under test"});

  std::vector<std::string> argv_texts{binary};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  // All strings and pointer lists are built before the fork, since allocating memory is not
  // allowed in the child of a process with several threads.
  std::vector<std::string> env_texts;
  for (const auto& [key, value] : ChildEnvironment(root_, outside.Port(), options.env)) {
    env_texts.push_back(key + "=" + value);
  }
  // Taken only when both lists are complete: a growing vector moves its strings and would leave
  // these pointers dangling.
  std::vector<char*> argv = Pointers(argv_texts);
  std::vector<char*> envp = Pointers(env_texts);
  // The streams go to files in the root, so they do not show up in List. Unlike a pipe, a file
  // does not block a child that prints a lot while nobody reads.
  const std::string out_path = root_ + "/stdout";
  const std::string err_path = root_ + "/stderr";
  // O_CLOEXEC does not carry over to the copies dup2 makes, so the child keeps 0, 1 and 2 while
  // these descriptors vanish at exec.
  const int in_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0) {
    ADD_FAILURE() << "cannot open the child's streams in " << root_ << ": " << std::strerror(errno);
    for (int fd : {in_fd, out_fd, err_fd}) {
      if (fd >= 0) ::close(fd);
    }
    return result;
  }

  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec: the test process may have other threads.
    if (::chdir(work_.c_str()) != 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) {
      ::_exit(127);
    }
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    ::execve(binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  for (int fd : {in_fd, out_fd, err_fd}) ::close(fd);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  int status = 0;
  while (true) {
    // WNOHANG returns 0 while the child runs. Asking before the deadline is checked means a child
    // that has already ended is not reported as timed out.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
    // The child has not been reaped at this point, so its pid cannot have passed to another
    // process and the callback may signal it. Time spent in the callback delays the next check.
    if (options.while_running) options.while_running(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal keeps exit_status -1, and one that exited keeps signal 0.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadFileBytes(out_path);
  result.err = ReadFileBytes(err_path);

  // Reported after the streams are read, so the message shows what the child printed before it was
  // killed.
  if (result.timed_out) {
    ADD_FAILURE() << "the converter ran longer than " << options.timeout.count() << " ms and was killed\n"
                  << result.Describe();
  }
  for (const RecordedRequest& request : outside.Requests()) {
    ADD_FAILURE() << "the converter tried to reach a non-loopback address: " << request.RequestLine();
  }
  // Catches a connection that was opened without a request being recorded.
  if (outside.Requests().empty() && outside.Connections() > 0) {
    ADD_FAILURE() << "the converter connected to the harness's proxy";
  }
  return result;
}

std::string MaskOutput(std::string_view document) {
  // One open object or array. The key matters for arrays, whose string elements have none of their
  // own: in "roleIds":["a","b"] both elements are judged by roleIds.
  struct Container {
    bool is_array;
    std::string key;  // the key whose value the container is; "" when none
  };
  std::vector<Container> open;
  // One numbering serves all identifier keys, so links between records survive. std::less<> allows
  // a lookup by string_view without building a string.
  std::map<std::string, int, std::less<>> numbers;
  std::string masked;
  masked.reserve(document.size());
  std::string pending_key;  // the key just read, until its value comes
  bool have_key = false;
  for (std::size_t at = 0; at < document.size();) {
    const char c = document[at];
    if (c != '"') {
      if (c == '{' || c == '[') {
        open.push_back({c == '[', have_key ? pending_key : ""});
      } else if ((c == '}' || c == ']') && !open.empty()) {
        open.pop_back();
      }
      // Drops a key whose value was not a string. After "id":5, the key must not apply to the next
      // string.
      if (c == '{' || c == '[' || c == '}' || c == ']' || c == ',') have_key = false;
      masked += c;
      ++at;
      continue;
    }
    const std::size_t end = StringEnd(document, at);
    const std::string_view token = document.substr(at, end - at);
    std::size_t next = end;
    while (next < document.size() && IsBlank(document[next])) ++next;
    // A string followed by a colon, blanks allowed between, is a key and is copied unchanged. Its
    // name is remembered without the quotes, with escapes left undecoded.
    if (next < document.size() && document[next] == ':') {
      pending_key = std::string(token.substr(1, token.size() >= 2 ? token.size() - 2 : 0));
      have_key = true;
      masked += token;
      at = end;
      continue;
    }
    std::string_view key;
    if (have_key) {
      // A view into pending_key, which stays unchanged until the next key is read.
      key = pending_key;
    } else if (!open.empty() && open.back().is_array) {
      key = open.back().key;
    }
    have_key = false;
    if (IsIdentifierKey(key) && token != "\"\"") {
      auto found = numbers.find(token);
      // The size is read before the insertion, so numbers start at 1:
      // {"id":"a","parentId":"a","userId":"b"} yields <id-1>, <id-1> and <id-2>.
      if (found == numbers.end()) found = numbers.emplace(std::string(token), static_cast<int>(numbers.size()) + 1).first;
      masked += "\"<id-" + std::to_string(found->second) + ">\"";
    } else if (IsTimeKey(key) && token != "\"0001-01-01T00:00:00Z\"") {
      masked += "\"<time>\"";
    } else {
      masked += token;
    }
    at = end;
  }
  return masked;
}

void ExpectPanic(const RunResult& run, const std::string& message) {
  EXPECT_EQ(run.exit_status, 2) << run.Describe();
  // Only the first line is compared, so whatever follows it on standard error does not matter.
  EXPECT_EQ(run.ErrFirstLine(), "panic: " + message) << run.Describe();
}

void ExpectSuccess(const RunResult& run) {
  EXPECT_EQ(run.exit_status, 0) << run.Describe();
  EXPECT_EQ(run.out, "") << run.Describe();
  EXPECT_EQ(run.err, "") << run.Describe();
}

void ExpectConvertsToGolden(const std::string& fixture, const std::string& golden) {
  ConverterSandbox sandbox;
  // Only the file name is kept, so a fixture x/y.json is converted as y.json directly in the
  // working folder.
  const std::string name = fs::path(fixture).filename().string();
  sandbox.CopyFixture(fixture, name);
  const RunResult run = sandbox.Convert(name);
  ExpectSuccess(run);
  const std::optional<std::string> output = sandbox.Output(name);
  // ASSERT leaves the function here, so the missing output is never dereferenced below; a failed
  // ExpectSuccess does not stop the test.
  ASSERT_TRUE(output) << "no " << OutputName(name) << "\n" << run.Describe();
  ExpectGolden(MaskOutput(*output), golden);
}

}  // namespace corvantis::testing

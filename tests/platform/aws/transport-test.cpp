#include "platform/aws/transport.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/listener.hpp"

namespace corvantis::platform::aws {
namespace {

// libcurl is opened once per process, so each test runs its steps in a process of its own (a
// death test re-executed from the start) and reports them on standard error.
class TransportLoading : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

bool CurlLoaded() { return dlopen(CORVANTIS_CURL_SONAME, RTLD_NOW | RTLD_NOLOAD) != nullptr; }

std::string SendToClosedPort(Transport& transport) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) + "/";
  auto sent = transport.Send({"GET", url, {}, ""});
  return sent ? std::string("a response") : sent.error().Text();
}

std::string FirstRequestSteps() {
  auto transport = NewCurlTransport({std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)});
  if (!transport) return "no transport: " + transport.error().Text();
  std::string steps = std::string("made: ") + (CurlLoaded() ? "loaded" : "not loaded") + "\n";
  steps += "sent: " + SendToClosedPort(**transport) + "\n";
  steps += std::string("after: ") + (CurlLoaded() ? "loaded" : "not loaded") + "\n";
  return steps;
}

TEST_F(TransportLoading, LibcurlIsOpenedAtTheFirstRequest) {
  EXPECT_EXIT(
      {
        std::fputs(FirstRequestSteps().c_str(), stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^made: not loaded\nsent: aws: GET http://127\\.0\\.0\\.1:[0-9]+/: [^\n]+\nafter: loaded\n$");
}

// The stand-in is loaded first, so the request finds it under libcurl's name.
std::string StandInSteps() {
  if (dlopen(CORVANTIS_CURL_STUB, RTLD_NOW | RTLD_LOCAL) == nullptr) return std::string("no stand-in: ") + dlerror();
  auto transport = NewCurlTransport({});
  if (!transport) return "no transport: " + transport.error().Text();
  const std::string want = "aws: the HTTP layer can't start: " CORVANTIS_CURL_STUB ": undefined symbol: curl_global_init";
  std::string steps;
  for (const char* attempt : {"first", "second"}) {
    const std::string sent = SendToClosedPort(**transport);
    steps += std::string(attempt) + ": " + (sent == want ? "as expected" : sent) + "\n";
  }
  return steps;
}

TEST_F(TransportLoading, ALibcurlWithoutItsFunctionsFailsEveryRequest) {
  EXPECT_EXIT(
      {
        std::fputs(StandInSteps().c_str(), stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^first: as expected\nsecond: as expected\n$");
}

}  // namespace
}  // namespace corvantis::platform::aws

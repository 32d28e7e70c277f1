// Test helpers for cloud clients: a transport that records requests and answers with canned
// responses, a fixed clock and environment, and the moto_server endpoint of the test run.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/aws/session.hpp"
#include "platform/aws/transport.hpp"

namespace corvantis::testing {

struct CannedResponse {
  long status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers each request with the next canned response (200 and an empty body when none is left)
// and keeps every request it was given.
class CannedTransport final : public platform::aws::Transport {
 public:
  explicit CannedTransport(std::vector<CannedResponse> responses = {});
  common::Result<platform::aws::HttpResponse> Send(const platform::aws::HttpRequest& request) override;

  std::vector<platform::aws::HttpRequest> Requests() const;
  // The value of header `name` (case-insensitive) of `request`, "" when absent.
  static std::string Header(const platform::aws::HttpRequest& request, const std::string& name);

 private:
  mutable std::mutex mutex_;
  std::deque<CannedResponse> responses_;
  std::vector<platform::aws::HttpRequest> requests_;
};

// An environment lookup over a fixed map.
platform::aws::EnvLookup FixedEnvironment(std::map<std::string, std::string> variables);

// The environment of AWS's documented signing examples.
std::map<std::string, std::string> ExampleCredentials();

// A clock stopped at `amz_date` ("YYYYMMDDTHHMMSSZ").
platform::aws::Clock FixedClock(const std::string& amz_date);

// Session settings on `transport` with the example credentials, region us-east-1 and a clock
// stopped at 20130524T000000Z.
platform::aws::SessionSettings ExampleSession(std::shared_ptr<platform::aws::Transport> transport);

// Session settings for loopback servers: region us-east-1, `variables` as the environment, short
// timeouts; `transport` empty means the libcurl transport.
platform::aws::SessionSettings LoopbackSession(std::map<std::string, std::string> variables,
                                               std::shared_ptr<platform::aws::Transport> transport = nullptr);

// The moto_server endpoint of this test run (CORVANTIS_TEST_MOTO_ENDPOINT), or nullopt.
std::optional<std::string> MotoEndpoint();
// The interpreter that runs the botocore reference: CORVANTIS_TEST_PYTHON (./test sets it to the
// one scripts/install-deps chose), or python3 on PATH.
std::string ReferencePython();
// True when the tests run under CI, where a missing server is a failure, not a skip.
bool UnderCi();

}  // namespace corvantis::testing

// Puts the moto endpoint into `variable`, or fails (under CI) or skips the test.
#define CORVANTIS_REQUIRE_MOTO(variable)                                                               \
  std::string variable;                                                                                \
  do {                                                                                                 \
    auto corvantis_moto_ = ::corvantis::testing::MotoEndpoint();                                       \
    if (!corvantis_moto_) {                                                                            \
      if (::corvantis::testing::UnderCi()) {                                                           \
        FAIL() << "CORVANTIS_TEST_MOTO_ENDPOINT is not set: run the tests through ./test";             \
      }                                                                                                \
      GTEST_SKIP() << "CORVANTIS_TEST_MOTO_ENDPOINT is not set (./test starts moto_server and sets it)"; \
    }                                                                                                  \
    variable = *corvantis_moto_;                                                                       \
  } while (false)

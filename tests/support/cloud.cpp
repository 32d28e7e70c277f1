#include "support/cloud.hpp"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace corvantis::testing {

CannedTransport::CannedTransport(std::vector<CannedResponse> responses)
    : responses_(responses.begin(), responses.end()) {}

common::Result<platform::aws::HttpResponse> CannedTransport::Send(const platform::aws::HttpRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(request);
  CannedResponse canned;
  if (!responses_.empty()) {
    canned = std::move(responses_.front());
    responses_.pop_front();
  }
  platform::aws::HttpResponse response;
  response.status = canned.status;
  response.headers = std::move(canned.headers);
  response.body = std::make_unique<platform::aws::StringBodyStream>(std::move(canned.body));
  return response;
}

std::vector<platform::aws::HttpRequest> CannedTransport::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::string CannedTransport::Header(const platform::aws::HttpRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.headers) {
    if (key.size() != name.size()) continue;
    bool same = true;
    for (size_t idx = 0; idx < key.size(); ++idx) {
      same = same && std::tolower(static_cast<unsigned char>(key[idx])) ==
                         std::tolower(static_cast<unsigned char>(name[idx]));
    }
    if (same) return value;
  }
  return {};
}

platform::aws::EnvLookup FixedEnvironment(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

std::map<std::string, std::string> ExampleCredentials() {
  return {{"AWS_ACCESS_KEY_ID", "AKIAIOSFODNN7EXAMPLE"},
          {"AWS_SECRET_ACCESS_KEY", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"}};
}

platform::aws::Clock FixedClock(const std::string& amz_date) {
  std::tm utc{};
  utc.tm_year = std::stoi(amz_date.substr(0, 4)) - 1900;
  utc.tm_mon = std::stoi(amz_date.substr(4, 2)) - 1;
  utc.tm_mday = std::stoi(amz_date.substr(6, 2));
  utc.tm_hour = std::stoi(amz_date.substr(9, 2));
  utc.tm_min = std::stoi(amz_date.substr(11, 2));
  utc.tm_sec = std::stoi(amz_date.substr(13, 2));
  const auto time = std::chrono::system_clock::from_time_t(timegm(&utc));
  return [time] { return time; };
}

platform::aws::SessionSettings ExampleSession(std::shared_ptr<platform::aws::Transport> transport) {
  platform::aws::SessionSettings settings;
  settings.region = "us-east-1";
  settings.environment = FixedEnvironment(ExampleCredentials());
  settings.transport = std::move(transport);
  settings.clock = FixedClock("20130524T000000Z");
  return settings;
}

platform::aws::SessionSettings LoopbackSession(std::map<std::string, std::string> variables,
                                               std::shared_ptr<platform::aws::Transport> transport) {
  platform::aws::SessionSettings settings;
  settings.region = "us-east-1";
  settings.connect_timeout = std::chrono::milliseconds(2000);
  settings.request_timeout = std::chrono::milliseconds(30000);
  settings.environment = FixedEnvironment(std::move(variables));
  settings.transport = std::move(transport);
  return settings;
}

std::optional<std::string> MotoEndpoint() {
  const char* value = std::getenv("CORVANTIS_TEST_MOTO_ENDPOINT");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string ReferencePython() {
  const char* value = std::getenv("CORVANTIS_TEST_PYTHON");
  if (value == nullptr || *value == '\0') return "python3";
  return std::string(value);
}

bool UnderCi() {
  const char* value = std::getenv("CI");
  return value != nullptr && std::string(value) == "true";
}

}  // namespace corvantis::testing

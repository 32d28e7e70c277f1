// Test helpers for DynamoDB on the moto_server of the test run: a transport that counts the
// operations it forwards, clients on it, and tables of the system's key schema under an
// environment name of their own, so tests running side by side on one server never meet.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "platform/aws/dynamodb.hpp"
#include "platform/aws/transport.hpp"

namespace corvantis::testing {

// Forwards every request to the libcurl transport and counts them by DynamoDB operation (the
// part of X-Amz-Target after the dot).
class CountingTransport final : public platform::aws::Transport {
 public:
  CountingTransport();
  common::Result<platform::aws::HttpResponse> Send(const platform::aws::HttpRequest& request) override;

  // Requests of `operation` so far; every request when `operation` is empty.
  int Count(const std::string& operation = "") const;
  // The bodies of the requests of `operation`, in order.
  std::vector<std::string> Bodies(const std::string& operation) const;

 private:
  std::shared_ptr<platform::aws::Transport> inner_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> sent_;  // operation, body
};

// A new environment name for this process and call ("t<pid>x<n>"), for table names of one test.
std::string FreshEnvironment();

// A client on `endpoint` with the example credentials, sending through `transport`.
std::shared_ptr<platform::aws::DynamoClient> DynamoClientOn(const std::string& endpoint,
                                                            std::shared_ptr<platform::aws::Transport> transport);

// Creates the table `name` with "workspaceId" as hash and "id" as range key, both texts.
common::Failure CreateKeyedTable(const platform::aws::DynamoClient& client, const std::string& name);

}  // namespace corvantis::testing

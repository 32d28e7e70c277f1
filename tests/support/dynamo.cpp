/*
 * Lets a test see which DynamoDB calls were made while they still go out over HTTP. The transport
 * records the operation and body of each request and then hands it to the libcurl transport; a
 * client built on it shares that record with the test holding the same pointer. The other helpers
 * make names and tables that keep tests apart.
 */
#include "support/dynamo.hpp"

#include <unistd.h>

#include <atomic>
#include <utility>

#include "support/cloud.hpp"

namespace corvantis::testing {

CountingTransport::CountingTransport() {
  auto transport = platform::aws::NewCurlTransport({std::chrono::milliseconds(2000), std::chrono::milliseconds(30000)});
  // On failure the inner pointer stays null, and Send reports that for each request.
  if (transport) inner_ = *transport;
}

common::Result<platform::aws::HttpResponse> CountingTransport::Send(const platform::aws::HttpRequest& request) {
  std::string target = CannedTransport::Header(request, "X-Amz-Target");
  // Erasing through the last dot leaves the operation: "DynamoDB_20120810.PutItem" becomes
  // "PutItem". A target without a dot is kept whole.
  if (auto dot = target.rfind('.'); dot != std::string::npos) target.erase(0, dot + 1);
  {
    // Recording comes before sending, so requests that fail are counted too. The lock ends before
    // the network call, so parallel requests do not wait for one another.
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.emplace_back(target, request.body);
  }
  if (!inner_) return common::Failure::New("test: the libcurl transport did not start");
  return inner_->Send(request);
}

int CountingTransport::Count(const std::string& operation) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int count = 0;
  for (const auto& [sent_operation, body] : sent_) count += operation.empty() || sent_operation == operation;
  return count;
}

std::vector<std::string> CountingTransport::Bodies(const std::string& operation) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> bodies;
  for (const auto& [sent_operation, body] : sent_) {
    // Unlike in Count, an empty operation is no wildcard here.
    if (sent_operation == operation) bodies.push_back(body);
  }
  return bodies;
}

std::string FreshEnvironment() {
  static std::atomic<int> counter{0};
  // The pid separates processes and the atomic counter separates calls within one, so process 1234
  // gets t1234x0, then t1234x1.
  return "t" + std::to_string(getpid()) + "x" + std::to_string(counter++);
}

std::shared_ptr<platform::aws::DynamoClient> DynamoClientOn(const std::string& endpoint,
                                                            std::shared_ptr<platform::aws::Transport> transport) {
  auto session = platform::aws::Session::New(LoopbackSession(ExampleCredentials(), std::move(transport)));
  // The caller gets null without the session's error.
  if (!session) return nullptr;
  return std::make_shared<platform::aws::DynamoClient>(*session, endpoint);
}

common::Failure CreateKeyedTable(const platform::aws::DynamoClient& client, const std::string& name) {
  auto created = client.Call(
      "CreateTable",
      {{"TableName", name},
       {"AttributeDefinitions",
        {{{"AttributeName", "workspaceId"}, {"AttributeType", "S"}}, {{"AttributeName", "id"}, {"AttributeType", "S"}}}},
       {"KeySchema", {{{"AttributeName", "workspaceId"}, {"KeyType", "HASH"}}, {{"AttributeName", "id"}, {"KeyType", "RANGE"}}}},
       {"BillingMode", "PAY_PER_REQUEST"}});
  if (!created) return created.error();
  // A default Failure is how success is reported here.
  return {};
}

}  // namespace corvantis::testing

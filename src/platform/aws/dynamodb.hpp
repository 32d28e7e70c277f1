// A DynamoDB client: one generic signed call per operation of the JSON protocol, and the table
// listing the start-up check uses. Item operations are built on `Call` by the stores.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "platform/aws/session.hpp"

namespace corvantis::platform::aws {

// The client's "no item found" error ("dynamo: no item found"); one value for the process, so
// `Is` recognises it however it is wrapped.
const common::Failure& NoItemFound();

class DynamoClient {
 public:
  // `endpoint` empty: the service's regional endpoint "https://dynamodb.<region>.amazonaws.com".
  // A malformed endpoint is kept and makes every call fail.
  DynamoClient(std::shared_ptr<Session> session, std::string endpoint);

  // The endpoint as configured (or the regional default).
  const std::string& ConfiguredEndpoint() const { return endpoint_text_; }

  // POSTs `input` as operation `operation` (X-Amz-Target DynamoDB_20120810.<operation>) and returns
  // the response document. An error status gives a `ServiceError`.
  common::Result<nlohmann::json> Call(std::string_view operation, const nlohmann::json& input) const;

  // The names of every table of the account and region, following every page.
  common::Result<std::vector<std::string>> ListTables() const;

 private:
  std::shared_ptr<Session> session_;
  std::string endpoint_text_;
  common::Result<Endpoint> endpoint_;
};

}  // namespace corvantis::platform::aws

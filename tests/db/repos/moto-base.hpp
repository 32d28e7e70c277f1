// A bootstrapped DynamoDB base on the moto_server of the test run, under an environment name of
// its own, with its requests counted.
#pragma once

#include <memory>
#include <string>

#include "common/result.hpp"
#include "db/repos/dynamo.hpp"
#include "support/cloud.hpp"
#include "support/dynamo.hpp"

namespace corvantis::db::repos {

// A base on `endpoint` that sends through `transport`, with the tables `names` made.
inline common::Result<std::shared_ptr<DynamoRepo>> MotoBase(const std::string& endpoint,
                                                            std::shared_ptr<testing::CountingTransport> transport,
                                                            const std::vector<std::string>& names) {
  DynamoRepoOptions options;
  options.Environment = testing::FreshEnvironment();
  options.Endpoint = endpoint;
  options.Session = testing::LoopbackSession(testing::ExampleCredentials(), std::move(transport));
  auto base = NewDynamoRepo(options);
  if (!base) return base.error();
  for (const auto& name : names) {
    if (auto failure = testing::CreateKeyedTable(*(*base)->DB, (*base)->TableName(name))) return failure;
  }
  return base;
}

}  // namespace corvantis::db::repos

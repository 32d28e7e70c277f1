// A DynamoDB client: one generic signed call per operation of the JSON protocol, the table
// listing the start-up check uses, and the item operations the stores use: queries on the hash
// key, batch reads and writes, and puts and deletes of one item without conditions. Items are in
// the protocol's form; platform/aws/dynamodb-item.hpp converts records to and from it.
//
// The service refuses an empty text in a key; the client refuses one before anything is sent,
// with a `ServiceError` of code "ValidationException" like the service's, so a local server that
// takes such keys behaves as production does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "platform/aws/dynamodb-item.hpp"
#include "platform/aws/session.hpp"

namespace corvantis::platform::aws {

// The client's "no item found" error ("dynamo: no item found"); one value for the process, so
// `Is` recognises it however it is wrapped.
const common::Failure& NoItemFound();

// One key attribute and its text value.
struct KeyAttribute {
  std::string Name;
  std::string Value;
};

// The two-part primary key of an item, hash attribute first.
struct ItemKey {
  KeyAttribute Hash;
  KeyAttribute Range;
};

// The names of a table's key attributes.
struct KeySchema {
  std::string Hash;
  std::string Range;
};

// A query on the hash key, optionally with the range key equal to a value, optionally filtered
// by an expression that uses no values (e.g. "attribute_not_exists(stepId)").
struct QueryInput {
  std::string Table;
  KeyAttribute Hash;
  std::optional<KeyAttribute> Range;
  std::string Filter;
};

// How unprocessed keys and items of a batch are retried: `attempts` requests at most, waiting
// `first_wait` before the second and twice as long before each further one, never more than
// `max_wait`. `sleep` empty: the thread sleeps.
struct RetryPolicy {
  int attempts = 8;
  std::chrono::milliseconds first_wait{50};
  std::chrono::milliseconds max_wait{2000};
  std::function<void(std::chrono::milliseconds)> sleep;
};

// One request of a batch: sends the pending part (a "RequestItems" map) and returns what the
// service left unprocessed (an empty object when nothing).
using BatchStep = std::function<common::Result<nlohmann::json>(const nlohmann::json& pending)>;

// Runs `step` on `pending` and then on what it leaves, under `policy`. When requests run out with
// work left it fails with "dynamo: <operation>: <n> left unprocessed after <attempts> attempts",
// counting the keys or write requests left; a failing step ends it with that failure.
common::Failure RunUntilProcessed(std::string_view operation, nlohmann::json pending, const BatchStep& step,
                                  const RetryPolicy& policy);

// The validation failure the client gives for an empty key text of attribute `name`.
common::Failure EmptyKeyError(std::string_view name);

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

  // The number of items the query matches (after the filter), over every page.
  common::Result<std::int64_t> QueryCount(const QueryInput& input) const;
  // The one item the query matches; `NoItemFound()` when there is none, a failure when there are
  // more.
  common::Result<Item> QueryOne(const QueryInput& input) const;
  // Every item the query matches, in range-key order, following every page (also pages that
  // the filter left empty).
  common::Result<std::vector<Item>> QueryAll(const QueryInput& input) const;

  // The items of `keys` that exist, in the order the service returns them. A key given twice is
  // asked for once; at most 100 keys go in one request; unprocessed keys are retried.
  // `NoItemFound()` when none exists (and, without a request, for no keys).
  common::Result<std::vector<Item>> BatchGet(const std::string& table, const std::vector<ItemKey>& keys) const;
  // Puts `items` (each must hold the key attributes of `schema` as non-empty texts), at most 25 in
  // one request, unprocessed ones retried. Nothing to write sends nothing. A failed request ends
  // the call; the requests before it stay written.
  common::Failure BatchPut(const std::string& table, const KeySchema& schema, const std::vector<Item>& items) const;
  // Deletes the items of `keys` in the same way.
  common::Failure BatchDelete(const std::string& table, const std::vector<ItemKey>& keys) const;
  // Puts one item without a condition: an item of the same key is replaced.
  common::Failure Put(const std::string& table, const KeySchema& schema, const Item& item) const;
  // Deletes one item without a condition; a missing item is no failure.
  common::Failure Delete(const std::string& table, const ItemKey& key) const;

  // Test seams. Items per query page (0: as many as the service gives); the retry policy of
  // batches. Set them before the client is shared.
  void SetQueryPageSize(int size) { page_size_ = size; }
  void SetRetryPolicy(RetryPolicy policy) { retry_ = std::move(policy); }

 private:
  // Runs the query page by page, handing each page's response to `page`.
  common::Failure RunQuery(const QueryInput& input, bool count,
                           const std::function<void(const nlohmann::json&)>& page) const;
  common::Failure BatchWrite(const std::string& table, std::vector<nlohmann::json> requests) const;

  std::shared_ptr<Session> session_;
  std::string endpoint_text_;
  common::Result<Endpoint> endpoint_;
  int page_size_ = 0;
  RetryPolicy retry_;
};

}  // namespace corvantis::platform::aws

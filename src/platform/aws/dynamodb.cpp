// The DynamoDB client: signed JSON protocol calls, key checks, queries, batch reads and writes.

#include "platform/aws/dynamodb.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/aws/service-error.hpp"

namespace corvantis::platform::aws {
namespace {

// A listing of more pages than this is taken as a server that never ends it.
constexpr int kMaxTablePages = 100000;

// A query of more pages than this is taken as a server that never ends it.
constexpr int kMaxQueryPages = 1000000;
// The service's limits on one batch request.
constexpr std::size_t kMaxBatchGetKeys = 100;
constexpr std::size_t kMaxBatchWriteRequests = 25;

std::string DefaultEndpoint(const std::string& region) { return "https://dynamodb." + region + ".amazonaws.com"; }

nlohmann::json Text(const std::string& value) { return {{"S", value}}; }

// The key as the protocol has it, or the validation failure for an empty text.
common::Result<nlohmann::json> EncodeKey(const ItemKey& key) {
  // The hash attribute is tested first, so when both values are empty the failure names the hash.
  for (const KeyAttribute* attribute : {&key.Hash, &key.Range}) {
    if (attribute->Value.empty()) return EmptyKeyError(attribute->Name);
  }
  return nlohmann::json{{key.Hash.Name, Text(key.Hash.Value)}, {key.Range.Name, Text(key.Range.Value)}};
}

// The service's own refusal of an item that lacks a key attribute or holds one empty.
common::Failure CheckItemKey(const KeySchema& schema, const Item& item) {
  for (const std::string* name : {&schema.Hash, &schema.Range}) {
    // An item that isn't an object is treated as lacking the key, and the failure then names the
    // hash attribute.
    auto found = item.is_object() ? item.find(*name) : item.end();
    if (found == item.end()) {
      return common::Failure(std::make_shared<ServiceError>(
          "dynamodb", 400, "ValidationException",
          "One or more parameter values were invalid: Missing the key " + *name + " in the item"));
    }
    // Only an empty S is caught here. A key attribute of another kind passes and is left for the
    // service to judge.
    const auto text = found->find("S");
    if (text != found->end() && text->is_string() && text->get_ref<const std::string&>().empty()) {
      return EmptyKeyError(*name);
    }
  }
  return {};
}

// How many keys or write requests a "RequestItems" map (or its unprocessed part) holds.
std::size_t PendingCount(const nlohmann::json& pending) {
  std::size_t count = 0;
  if (!pending.is_object()) return count;
  // Two shapes are counted: writes map a table to a list of requests, reads map it to an object
  // with a "Keys" list. {"t": [a, b]} counts 2 and {"t": {"Keys": [k]}} counts 1.
  for (const auto& [table, work] : pending.items()) {
    if (work.is_array()) count += work.size();
    if (work.is_object()) {
      auto keys = work.find("Keys");
      if (keys != work.end() && keys->is_array()) count += keys->size();
    }
  }
  return count;
}

// The member `name` of `response` when it is an object with something in it, else an empty object.
nlohmann::json Leftover(const nlohmann::json& response, const char* name) {
  auto found = response.find(name);
  // A map that names tables but holds no work, such as {"t": {"Keys": []}}, counts as nothing
  // left, so `RunUntilProcessed` stops on it.
  if (found == response.end() || !found->is_object() || PendingCount(*found) == 0) return nlohmann::json::object();
  return *found;
}

bool SameKey(const ItemKey& a, const ItemKey& b) {
  return a.Hash.Name == b.Hash.Name && a.Hash.Value == b.Hash.Value && a.Range.Name == b.Range.Name &&
         a.Range.Value == b.Range.Value;
}

}  // namespace

// Made locally in the form of a service refusal, so that an empty key is reported as a
// `ServiceError` without a request being sent.
common::Failure EmptyKeyError(std::string_view name) {
  return common::Failure(std::make_shared<ServiceError>(
      "dynamodb", 400, "ValidationException",
      "One or more parameter values are not valid. The AttributeValue for a key attribute cannot contain an "
      "empty string value. Key: " +
          std::string(name)));
}

// Calls `step` with the pending work and repeats with whatever it returns as left over, until
// nothing is left or the attempts run out. What earlier attempts processed stays done even when
// this fails.
common::Failure RunUntilProcessed(std::string_view operation, nlohmann::json pending, const BatchStep& step,
                                  const RetryPolicy& policy) {
  // At least one attempt is made, even when the policy says zero or less.
  const int attempts = std::max(policy.attempts, 1);
  std::chrono::milliseconds wait = policy.first_wait;
  for (int attempt = 1;; ++attempt) {
    auto left = step(pending);
    // A failed call ends the loop at once; the attempts here are only for work the service
    // accepted the request for but left unprocessed.
    if (!left) return left.error();
    if (PendingCount(*left) == 0) return {};
    // Tested before the wait, so the last attempt isn't followed by a pointless pause: three
    // attempts have two waits between them.
    if (attempt >= attempts) {
      return common::Errorf("dynamo: %s: %d left unprocessed after %d attempts", std::string(operation),
                            PendingCount(*left), attempts);
    }
    if (policy.sleep) {
      policy.sleep(wait);
    } else {
      std::this_thread::sleep_for(wait);
    }
    // The wait doubles up to the cap: a first wait of 50 ms with a cap of 300 gives 50, 100, 200,
    // 300, 300. The first wait itself isn't capped.
    wait = std::min(wait * 2, policy.max_wait);
    // Only the leftover is sent again; repeating the full work in a read would collect the same
    // items twice.
    pending = std::move(*left);
  }
}

const common::Failure& NoItemFound() {
  static const common::Failure kNoItemFound = common::Failure::New("dynamo: no item found");
  return kNoItemFound;
}

// The initialisers build on each other: the region comes from `session_`, and `endpoint_` is
// parsed from `endpoint_text_`. Members are initialised in the order of their declaration, so that
// order must stay the same as here. A parse failure is kept in `endpoint_` until the first call.
DynamoClient::DynamoClient(std::shared_ptr<Session> session, std::string endpoint)
    : session_(std::move(session)),
      endpoint_text_(endpoint.empty() ? DefaultEndpoint(session_->Region()) : std::move(endpoint)),
      endpoint_(ParseEndpoint(endpoint_text_)) {}

common::Result<nlohmann::json> DynamoClient::Call(std::string_view operation, const nlohmann::json& input) const {
  // An endpoint that couldn't be parsed is reported here, by every operation, since the
  // constructor can't return a failure.
  if (!endpoint_) return endpoint_.error();
  AwsRequest request;
  request.method = "POST";
  request.headers = {{"Content-Type", "application/x-amz-json-1.0"},
                     {"X-Amz-Target", "DynamoDB_20120810." + std::string(operation)}};
  // Compact output. Bytes that aren't valid UTF-8 become the replacement character, where the
  // default error handler would throw.
  request.body = input.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto response = session_->Send(*endpoint_, "dynamodb", std::move(request));
  if (!response) return response.error();
  // The body is read before the status is judged, because a refusal's details are in it.
  auto body = ReadBody(*response);
  if (!body) return body.error();
  if (!IsSuccess(response->status)) return DynamoErrorFromBody(response->status, *body);
  // With exceptions turned off, malformed text gives a discarded value, which is turned into a
  // failure below.
  auto document = nlohmann::json::parse(*body, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    return common::Errorf("dynamo: %s: the response is not a JSON object", std::string(operation));
  }
  return document;
}

common::Result<std::vector<std::string>> DynamoClient::ListTables() const {
  std::vector<std::string> names;
  std::string start;
  for (int page = 0; page < kMaxTablePages; ++page) {
    nlohmann::json input = nlohmann::json::object();
    if (!start.empty()) input["ExclusiveStartTableName"] = start;
    auto output = Call("ListTables", input);
    if (!output) return output.error();
    auto found = output->find("TableNames");
    if (found != output->end() && found->is_array()) {
      for (const auto& name : *found) {
        if (name.is_string()) names.push_back(name.get<std::string>());
      }
    }
    auto last = output->find("LastEvaluatedTableName");
    // A missing or empty last name marks the final page.
    if (last == output->end() || !last->is_string() || last->get<std::string>().empty()) return names;
    // The service returned the name this page was started after, so the next request would be
    // identical to this one. The first page can't trip this: `start` is still empty then, and
    // `last` isn't.
    if (last->get<std::string>() == start) {
      return common::Failure::New("dynamo: ListTables returned the same page twice");
    }
    start = last->get<std::string>();
  }
  return common::Failure::New("dynamo: ListTables did not end");
}

// Runs the query page by page and hands each response to `page` as it arrives. A later page may
// still fail after earlier ones were handed over, so the callers discard what they gathered when a
// failure comes back.
common::Failure DynamoClient::RunQuery(const QueryInput& input, bool count,
                                       const std::function<void(const nlohmann::json&)>& page) const {
  if (input.Hash.Value.empty()) return EmptyKeyError(input.Hash.Name);
  if (input.Range && input.Range->Value.empty()) return EmptyKeyError(input.Range->Name);
  // The names and values travel in their own maps behind placeholders, so an attribute name that
  // is a reserved word works and no value becomes part of the expression's text.
  nlohmann::json request = {{"TableName", input.Table},
                            {"KeyConditionExpression", "#h = :h"},
                            {"ExpressionAttributeNames", {{"#h", input.Hash.Name}}},
                            {"ExpressionAttributeValues", {{":h", Text(input.Hash.Value)}}}};
  if (input.Range) {
    // The range key is matched by equality, like the hash, and replaces the expression set above.
    request["KeyConditionExpression"] = "#h = :h AND #r = :r";
    request["ExpressionAttributeNames"]["#r"] = input.Range->Name;
    request["ExpressionAttributeValues"][":r"] = Text(input.Range->Value);
  }
  // The filter is passed on as written. The maps define only #h and :h, plus #r and :r with a
  // range, so it can use no other placeholders.
  if (!input.Filter.empty()) request["FilterExpression"] = input.Filter;
  if (count) request["Select"] = "COUNT";
  // Limits one page, not the result: the loop goes on to read every page. Zero or less leaves the
  // page size to the service.
  if (page_size_ > 0) request["Limit"] = page_size_;
  nlohmann::json start;
  for (int page_idx = 0; page_idx < kMaxQueryPages; ++page_idx) {
    if (!start.is_null()) request["ExclusiveStartKey"] = start;
    auto output = Call("Query", request);
    if (!output) return output.error();
    page(*output);
    auto last = output->find("LastEvaluatedKey");
    // Only a missing or empty key ends the query. A page without items doesn't, because the
    // service filters after reading a page and may drop everything on it.
    if (last == output->end() || !last->is_object() || last->empty()) return {};
    // `start` is null on the first page and so never equals the object in `last`; later, equality
    // means that the query isn't advancing.
    if (*last == start) return common::Failure::New("dynamo: Query returned the same page twice");
    start = *last;
  }
  return common::Failure::New("dynamo: Query did not end");
}

common::Result<std::int64_t> DynamoClient::QueryCount(const QueryInput& input) const {
  std::int64_t total = 0;
  // Each page reports only its own count, so they are added up: pages of 40, 40 and 5 give 85.
  auto failure = RunQuery(input, true, [&](const nlohmann::json& page) {
    auto found = page.find("Count");
    if (found != page.end() && found->is_number_integer()) total += found->get<std::int64_t>();
  });
  if (failure) return failure;
  return total;
}

common::Result<std::vector<Item>> DynamoClient::QueryAll(const QueryInput& input) const {
  std::vector<Item> items;
  auto failure = RunQuery(input, false, [&](const nlohmann::json& page) {
    auto found = page.find("Items");
    // Leaves this page only; `RunQuery` goes on with the next.
    if (found == page.end() || !found->is_array()) return;
    for (const auto& item : *found) items.push_back(item);
  });
  if (failure) return failure;
  return items;
}

common::Result<Item> DynamoClient::QueryOne(const QueryInput& input) const {
  // All pages are read before counting, so a second match is noticed even when it stands on
  // another page.
  auto items = QueryAll(input);
  if (!items) return items.error();
  if (items->empty()) return NoItemFound();
  if (items->size() > 1) return common::Failure::New("dynamo: the query found more than one item");
  return std::move(items->front());
}

common::Result<std::vector<Item>> DynamoClient::BatchGet(const std::string& table,
                                                         const std::vector<ItemKey>& keys) const {
  // The service refuses a request that names one key twice.
  std::vector<const ItemKey*> distinct;
  // Keeps the first occurrence of each key. The pointers refer to elements of `keys`, which
  // outlives them. Each key is compared with all those kept, so the cost grows with the square of
  // the number of keys.
  for (const ItemKey& key : keys) {
    bool seen = false;
    for (const ItemKey* kept : distinct) seen = seen || SameKey(*kept, key);
    if (!seen) distinct.push_back(&key);
  }
  std::vector<nlohmann::json> encoded;
  encoded.reserve(distinct.size());
  // Every key is encoded before the first request, so an empty key value fails the call with
  // nothing sent.
  for (const ItemKey* key : distinct) {
    auto one = EncodeKey(*key);
    if (!one) return one.error();
    encoded.push_back(std::move(*one));
  }
  std::vector<Item> items;
  // Shared by all chunks and their repeats: it captures `items` by reference and adds what each
  // response brings. Items therefore stand in the order of the responses, which needn't be that of
  // `keys`.
  const BatchStep step = [&](const nlohmann::json& pending) -> common::Result<nlohmann::json> {
    auto output = Call("BatchGetItem", {{"RequestItems", pending}});
    if (!output) return output.error();
    auto responses = output->find("Responses");
    if (responses != output->end() && responses->is_object()) {
      auto found = responses->find(table);
      if (found != responses->end() && found->is_array()) {
        for (const auto& item : *found) items.push_back(item);
      }
    }
    return Leftover(*output, "UnprocessedKeys");
  };
  // 250 distinct keys go out as 100, 100 and 50. Without keys no request is made, and the result
  // is `NoItemFound`.
  for (std::size_t first = 0; first < encoded.size(); first += kMaxBatchGetKeys) {
    const std::size_t last = std::min(first + kMaxBatchGetKeys, encoded.size());
    nlohmann::json chunk = nlohmann::json::array();
    for (std::size_t key_idx = first; key_idx < last; ++key_idx) chunk.push_back(encoded[key_idx]);
    nlohmann::json pending = {{table, {{"Keys", std::move(chunk)}}}};
    // Each chunk gets the full number of attempts. If one fails, the items already gathered are
    // dropped with it.
    if (auto failure = RunUntilProcessed("BatchGetItem", std::move(pending), step, retry_)) return failure;
  }
  // Keys without an item aren't reported one by one; the failure comes only when none of them was
  // found.
  if (items.empty()) return NoItemFound();
  return items;
}

// Sends the requests in chunks, so 60 of them go out as 25, 25 and 10. The chunks aren't one
// transaction: when one fails, those before it stay written and those after it aren't sent.
common::Failure DynamoClient::BatchWrite(const std::string& table, std::vector<nlohmann::json> requests) const {
  const BatchStep step = [&](const nlohmann::json& pending) -> common::Result<nlohmann::json> {
    auto output = Call("BatchWriteItem", {{"RequestItems", pending}});
    if (!output) return output.error();
    return Leftover(*output, "UnprocessedItems");
  };
  for (std::size_t first = 0; first < requests.size(); first += kMaxBatchWriteRequests) {
    const std::size_t last = std::min(first + kMaxBatchWriteRequests, requests.size());
    nlohmann::json chunk = nlohmann::json::array();
    for (std::size_t request_idx = first; request_idx < last; ++request_idx) {
      // Moved rather than copied, which the by-value parameter allows; each request is used in one
      // chunk only.
      chunk.push_back(std::move(requests[request_idx]));
    }
    nlohmann::json pending = {{table, std::move(chunk)}};
    if (auto failure = RunUntilProcessed("BatchWriteItem", std::move(pending), step, retry_)) return failure;
  }
  return {};
}

common::Failure DynamoClient::BatchPut(const std::string& table, const KeySchema& schema,
                                       const std::vector<Item>& items) const {
  std::vector<nlohmann::json> requests;
  requests.reserve(items.size());
  for (const Item& item : items) {
    // All items are checked before `BatchWrite` runs, so one with a bad key keeps the whole batch
    // from being sent.
    if (auto failure = CheckItemKey(schema, item)) return failure;
    requests.push_back({{"PutRequest", {{"Item", item}}}});
  }
  return BatchWrite(table, std::move(requests));
}

common::Failure DynamoClient::BatchDelete(const std::string& table, const std::vector<ItemKey>& keys) const {
  std::vector<nlohmann::json> requests;
  requests.reserve(keys.size());
  for (const ItemKey& key : keys) {
    // As with puts, an empty key value stops the call before the first delete is sent.
    auto encoded = EncodeKey(key);
    if (!encoded) return encoded.error();
    requests.push_back({{"DeleteRequest", {{"Key", std::move(*encoded)}}}});
  }
  return BatchWrite(table, std::move(requests));
}

common::Failure DynamoClient::Put(const std::string& table, const KeySchema& schema, const Item& item) const {
  if (auto failure = CheckItemKey(schema, item)) return failure;
  // The response is used only to tell success from failure. An existing item with the same key is
  // replaced as a whole, not merged.
  auto output = Call("PutItem", {{"TableName", table}, {"Item", item}});
  if (!output) return output.error();
  return {};
}

common::Failure DynamoClient::Delete(const std::string& table, const ItemKey& key) const {
  auto encoded = EncodeKey(key);
  if (!encoded) return encoded.error();
  // Deleting a key that has no item succeeds too, so success doesn't show that an item was there.
  auto output = Call("DeleteItem", {{"TableName", table}, {"Key", std::move(*encoded)}});
  if (!output) return output.error();
  return {};
}

}  // namespace corvantis::platform::aws

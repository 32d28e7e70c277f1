// The DynamoDB base: table names of the environment, two-part keys and the client's error classes.

#include "db/repos/dynamo.hpp"

#include <utility>

#include "common/error.hpp"
#include "common/failure.hpp"
#include "platform/aws/service-error.hpp"

namespace corvantis::db::repos {
namespace {

// Names tables, builds their two-part keys, sorts client failures and opens the shared client.
// `NewDynamoRepo` constructs the base and runs `bootstrap`, which makes a session, wraps it in a
// client, tries one table listing and publishes the client in `DB` last. `Table` copies `DB` into
// the handle as it is at that moment, so a handle taken before `bootstrap` keeps a null client
// even after it has run.
std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  // Without this return, `substr` would start at `npos` and throw for text that is empty or only
  // blanks.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

platform::aws::KeySchema TableKeySchema() { return {kHashKeyAttribute, kRangeKeyAttribute}; }

platform::aws::ItemKey ToItemKey(const DynamoKey& key) {
  return {{kHashKeyAttribute, key.Hash.Raw()}, {kRangeKeyAttribute, key.Range.Raw()}};
}

std::vector<platform::aws::ItemKey> ToItemKeys(const std::vector<DynamoKey>& keys) {
  std::vector<platform::aws::ItemKey> out;
  out.reserve(keys.size());
  for (const DynamoKey& key : keys) out.push_back(ToItemKey(key));
  return out;
}

common::Failure NoDynamoClientError() {
  return common::NewError("the DynamoDB client is not bootstrapped")->E();
}

DynamoRepo::DynamoRepo(DynamoRepoOptions options) : options_(std::move(options)) {}

bool DynamoRepo::IsCondCheckFailed(const common::Failure& err) const {
  auto service = platform::aws::FindServiceError(err);
  if (!service) return false;
  if (service->Code() == "ConditionalCheckFailedException") return true;
  // A cancelled transaction hides the failed condition in its list of reasons, whose code lacks
  // the "Exception" suffix; one cancelled for other reasons only gives false.
  if (service->Code() != "TransactionCanceledException") return false;
  for (const auto& reason : service->CancellationReasons()) {
    if (reason.Code == "ConditionalCheckFailed") return true;
  }
  return false;
}

bool DynamoRepo::IsNotFoundError(const common::Failure& err) const { return err.Is(platform::aws::NoItemFound()); }

DynamoTable DynamoRepo::Table(const std::string& name) const { return {TableName(name), DB}; }

std::string DynamoRepo::TableName(const std::string& name) const {
  // Only `name` is trimmed: with the environment "dev", " roles " becomes "corvantis_dev_roles".
  return common::Sprintf("corvantis_%s_%s", options_.Environment, TrimBlanks(name));
}

DynamoKey DynamoRepo::ToKey(const types::ID& hash, const types::ID& range) const { return {hash, range}; }

std::vector<DynamoKey> DynamoRepo::ToKeys(const types::ID& hash, const std::vector<types::ID>& ranges) const {
  std::vector<DynamoKey> keys;
  keys.reserve(ranges.size());
  for (const auto& range : ranges) keys.push_back(ToKey(hash, range));
  return keys;
}

common::Failure DynamoRepo::bootstrap() {
  if (DB) return common::NewError("DynamoRepo is already bootstrapped")->E();
  auto made = session();
  if (!made) return made.error();
  const DynamoConfig settings = config();
  auto client = std::make_shared<platform::aws::DynamoClient>(*made, settings.Endpoint);
  // An unreachable endpoint or missing credentials surface at the first real request instead.
  // Nobody waits for the listing's outcome, so it gets a bound of its own, shorter than a request's.
  platform::aws::SessionSettings bounded = options_.Session;
  // The deadline is a fixed point in time, so it is set on a copy of the settings; the session
  // behind the lasting client must not carry it.
  bounded.deadline = std::chrono::steady_clock::now() + options_.PingTimeout;
  if (auto listing = platform::aws::Session::New(std::move(bounded))) {
    (void)ping(platform::aws::DynamoClient(*listing, settings.Endpoint));
  }
  // Assigned after the only step that can fail `bootstrap`, so a failed call leaves `DB` null and
  // may be repeated.
  DB = std::move(client);
  return {};
}

common::Result<std::shared_ptr<platform::aws::Session>> DynamoRepo::session() const {
  return platform::aws::Session::New(options_.Session);
}

common::Failure DynamoRepo::ping(const platform::aws::DynamoClient& client) const {
  auto tables = client.ListTables();
  if (tables) return {};
  return common::NewError("unable to ping DynamoDB at `%s`", client.ConfiguredEndpoint())->Cause(tables.error())->E();
}

DynamoConfig DynamoRepo::config() const { return {options_.Endpoint, options_.Session.region}; }

common::Result<std::shared_ptr<DynamoRepo>> NewDynamoRepo(DynamoRepoOptions options) {
  auto repo = std::make_shared<DynamoRepo>(std::move(options));
  // On failure the half-built base is dropped, so a caller of this function gets either a base
  // with a client or the error.
  if (auto failure = repo->bootstrap()) return failure;
  return repo;
}

}  // namespace corvantis::db::repos

// The DynamoDB base: the one DynamoDB client of the process, the physical table names of the
// running environment, the two-part keys every table uses, and the classification of the
// client's errors for the stores built on it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "types/id.hpp"
#include "platform/aws/dynamodb.hpp"
#include "platform/aws/session.hpp"

namespace corvantis::db::repos {

// A handle on one table: its physical name and the shared client. Cheap to copy; `DB` is null
// when the handle came from a base that was never bootstrapped.
struct DynamoTable {
  std::string Name;
  std::shared_ptr<platform::aws::DynamoClient> DB;
};

// The primary key of an item: the workspace's identifier (attribute "workspaceId") first, the
// item's own identifier (attribute "id") second, both identifiers in raw form.
struct DynamoKey {
  types::ID Hash;
  types::ID Range;
  friend bool operator==(const DynamoKey&, const DynamoKey&) = default;
};

inline constexpr const char* kHashKeyAttribute = "workspaceId";
inline constexpr const char* kRangeKeyAttribute = "id";

// The key attributes of every table of the system.
platform::aws::KeySchema TableKeySchema();
// The key as the client takes it: "workspaceId" = the hash, "id" = the range, raw forms.
platform::aws::ItemKey ToItemKey(const DynamoKey& key);
std::vector<platform::aws::ItemKey> ToItemKeys(const std::vector<DynamoKey>& keys);
// The failure of an item operation on a handle without a client (a base never bootstrapped).
common::Failure NoDynamoClientError();

class XDynamoRepo {
 public:
  virtual ~XDynamoRepo() = default;
  // True when `err` is, or wraps, a failed write condition: a service error with the code
  // "ConditionalCheckFailedException", or a cancelled transaction with a reason coded
  // "ConditionalCheckFailed".
  virtual bool IsCondCheckFailed(const common::Failure& err) const = 0;
  // True when `err` is, or wraps, the client's "dynamo: no item found" error.
  virtual bool IsNotFoundError(const common::Failure& err) const = 0;
  // A handle on the table `TableName(name)`; no request, no check that the table exists.
  virtual DynamoTable Table(const std::string& name) const = 0;
  // "corvantis_<ENVIRONMENT>_<name>" with blanks (U+0020 only) trimmed from both ends of `name`.
  virtual std::string TableName(const std::string& name) const = 0;
  // The key (hash, range); identifiers in raw form.
  virtual DynamoKey ToKey(const types::ID& hash, const types::ID& range) const = 0;
  // One key per range identifier, in order, duplicates kept.
  virtual std::vector<DynamoKey> ToKeys(const types::ID& hash, const std::vector<types::ID>& ranges) const = 0;
};

// What the base is built from; the wiring fills it from the configuration.
struct DynamoRepoOptions {
  std::string Environment;                  // the setting ENVIRONMENT
  std::string Endpoint;                     // the setting DYNAMO_DB_ENDPOINT; empty: the regional endpoint
  platform::aws::SessionSettings Session;   // region (AWS_REGION), timeouts, credential lookup
  // The start-up table listing, every page and every wait included, ends within this (the setting
  // DYNAMO_DB_PING_TIMEOUT); nothing is sent when it is zero.
  std::chrono::milliseconds PingTimeout{2000};
};

// The client configuration `bootstrap` uses.
struct DynamoConfig {
  std::string Endpoint;
  std::string Region;
};

class DynamoRepo final : public XDynamoRepo {
 public:
  // A base that is not bootstrapped yet.
  explicit DynamoRepo(DynamoRepoOptions options);

  // XDynamoRepo
  bool IsCondCheckFailed(const common::Failure& err) const override;
  bool IsNotFoundError(const common::Failure& err) const override;
  DynamoTable Table(const std::string& name) const override;
  std::string TableName(const std::string& name) const override;
  DynamoKey ToKey(const types::ID& hash, const types::ID& range) const override;
  std::vector<DynamoKey> ToKeys(const types::ID& hash, const std::vector<types::ID>& ranges) const override;

  // Makes the client once: fails with "DynamoRepo is already bootstrapped" when it exists (the
  // first client is kept), or with the session's error when it can't be made. The table
  // listing's outcome is ignored, so a missing endpoint, missing credentials or an HTTP layer that
  // can't start never fail it; it runs on a session of its own bounded by the ping timeout, so
  // an endpoint that never answers holds start-up no longer than that.
  common::Failure bootstrap();
  // A new session: the region and the environment credentials, read at the first signing.
  common::Result<std::shared_ptr<platform::aws::Session>> session() const;
  // Lists every table; fails with "unable to ping DynamoDB at `<endpoint>`".
  common::Failure ping(const platform::aws::DynamoClient& client) const;
  // The endpoint and region of the client.
  DynamoConfig config() const;

  // The client; null until `bootstrap` has run.
  std::shared_ptr<platform::aws::DynamoClient> DB;

 private:
  DynamoRepoOptions options_;
};

// A bootstrapped base. The caller stops the program when this fails.
common::Result<std::shared_ptr<DynamoRepo>> NewDynamoRepo(DynamoRepoOptions options);

}  // namespace corvantis::db::repos

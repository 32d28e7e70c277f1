// The row records of a workspace's content as the content store keeps it in PostgreSQL: folders,
// scenarios, their steps (request rows), environments, globals with their per-environment values,
// and templates; each with its table description, its JSON form and the hooks the PostgreSQL layer
// calls after reading or inserting a row.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "common/json-writer.hpp"
#include "db/columns.hpp"
#include "types/id.hpp"
#include "types/time.hpp"

namespace corvantis::db {

// A stored template of random or fixed values.
struct Template {
  types::ID ID;
  types::ID WorkspaceID;
  std::string Type;
  std::string Name;
  common::JsonAny Settings;
  types::Time CreatedAt;
  types::Time DeletedAt;
  // How many steps use the template; filled by queries, not stored.
  std::int64_t References = 0;

  static const Table& Describe();
};

}  // namespace corvantis::db

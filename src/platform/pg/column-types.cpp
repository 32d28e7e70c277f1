// The column-type cache: the catalog's types of a table's columns, read once per database.

#include "platform/pg/database.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace corvantis::platform::pg {

using common::Result;

// Looks in the cache first and asks the catalog through `exec` only on a miss; callers share the
// immutable map.
Result<std::shared_ptr<const ColumnTypes>> Database::TypesOfColumns(Executor& exec, std::string_view table) {
  {
    // Held for the lookup only, so no thread waits on the mutex while another waits for the
    // server.
    std::lock_guard lock(types_mutex_);
    if (auto kept = types_.find(table); kept != types_.end()) return kept->second;
  }
  // `to_regclass` gives NULL for a missing table, so that case yields no rows instead of an error.
  auto rows = exec.Query(
      "SELECT a.attname, quote_ident(n.nspname) || '.' || quote_ident(t.typname), t.typtype IN ('b', 'e') AND "
      "t.typcategory <> 'A' FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type t ON t.oid = a.atttypid JOIN "
      "pg_catalog.pg_namespace n ON n.oid = t.typnamespace WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND "
      "NOT a.attisdropped",
      {Value::Text(std::string(table))});
  if (!rows) return rows.error();
  auto types = std::make_shared<ColumnTypes>();
  for (std::size_t r = 0; r < rows->Size(); ++r) {
    auto scalar = ParseBool(rows->At(r, 2).value_or(""));
    if (!scalar) return scalar.error();
    types->emplace(rows->At(r, 0).value_or(""), ColumnType{rows->At(r, 1).value_or(""), *scalar});
  }
  // A table yet to be made is asked for again.
  if (types->empty()) return std::shared_ptr<const ColumnTypes>(std::move(types));
  std::lock_guard lock(types_mutex_);
  // Another thread may have stored the same table meanwhile; `emplace` then keeps the earlier
  // entry, and that one is returned.
  return types_.emplace(std::string(table), std::move(types)).first->second;
}

}  // namespace corvantis::platform::pg

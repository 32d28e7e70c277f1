// Conditions on the bigint identifier columns, from identifiers a caller handed in. An identifier
// whose raw text can be no bigint key (`platform::pg::IsBigintKey`: a ULID, "abc", the empty text,
// "007", a number past 2^63-1) names no row: it is left out of the statement rather than sent to
// the server, which would refuse the whole statement, so a read finds nothing and an update or a
// delete changes nothing.
#pragma once

#include <string_view>
#include <vector>

#include "db/query.hpp"
#include "types/id.hpp"

namespace corvantis::db {

// The identifiers of `ids` that can be bigint keys, in order, repeats kept.
std::vector<types::ID> KeyIDs(const std::vector<types::ID>& ids);

// "column" = the identifier; never true for one that can be no key.
Cond IDIs(std::string_view column, const types::ID& id);
// "column" is one of the identifiers that can be keys; never true when none can.
Cond IDIn(std::string_view column, const std::vector<types::ID>& ids);
// The array column shares an element with the identifiers that can be keys.
Cond IDsOverlap(std::string_view column, const std::vector<types::ID>& ids);

}  // namespace corvantis::db

// The PostgreSQL tables of the access records: roles, the permission catalogue, organisations and
// user assignments. The records themselves are model records (types/), which know nothing of the
// database layer; their table descriptions are the specialisations of `TableOf` below instead of a
// `Describe()` on the record. Include this header to use `TableOf<types::Role>()` and the like.
#pragma once

#include "db/columns.hpp"
#include "types/organisation.hpp"
#include "types/permission.hpp"
#include "types/role.hpp"
#include "types/user-assignment.hpp"

namespace corvantis::db {

// Table "roles": soft-deleted on deleted_at; the inheritance switches are written even when false;
// `Inherited` and `Type` are read from a listing's result columns of those names; extra columns
// ignored.
template <>
const Table& TableOf<types::Role>();
// Table "permissions": soft-deleted on deleted_at; extra columns ignored.
template <>
const Table& TableOf<types::Permission2>();
// Table "organisations": the accept_internal_users_from array column, the JSON columns
// accept_external_users_from and workspace_settings; `Storage` is no column; extra columns ignored.
template <>
const Table& TableOf<types::Organisation>();
// Table "user_assignments": the array columns role_ids and group_ids, the three switches written
// even when false; `Updated` is no column; extra columns ignored.
template <>
const Table& TableOf<types::UserAssignment>();

}  // namespace corvantis::db

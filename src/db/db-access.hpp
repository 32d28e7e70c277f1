// The PostgreSQL tables of the access records: roles, the permission catalogue, organisations and
// user assignments. The records themselves are model records (types/); their `Describe()` lives
// here, with the other table descriptions, so that the model does not depend on the database
// layer. Include this header to use `TableOf<types::Role>()` and the like.
#pragma once

#include "db/columns.hpp"
#include "types/organisation.hpp"
#include "types/permission.hpp"
#include "types/role.hpp"
#include "types/user-assignment.hpp"

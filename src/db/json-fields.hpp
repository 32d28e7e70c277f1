// The record JSON helpers (common/record-json.hpp) under the names the row records of this folder
// use, with the readers of the model records their JSON columns hold, and the JSON writer of a row
// record's `VisitRow` list (db/columns.hpp).
#pragma once

#include <string_view>

#include "common/record-json.hpp"
#include "db/columns.hpp"
#include "types/json-read.hpp"

namespace corvantis::db {

using common::EnsureList;
using common::FieldReader;
using common::FieldWriter;
using common::ReadObject;
using common::ReadRecord;
using common::WriteObject;
using common::WriteRecord;

// The JSON writer of a row record's `VisitRow` list.
using common::RowFieldWriter;
using common::WriteRow;

}  // namespace corvantis::db

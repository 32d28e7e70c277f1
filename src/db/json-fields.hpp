// The record JSON helpers (common/record-json.hpp) under the names the row records of this folder
// use, with the readers of the model records their JSON columns hold.
#pragma once

#include "common/record-json.hpp"
#include "types/json-read.hpp"

namespace corvantis::db {

using common::EnsureList;
using common::FieldReader;
using common::FieldWriter;
using common::ReadObject;
using common::ReadRecord;
using common::WriteObject;
using common::WriteRecord;

}  // namespace corvantis::db

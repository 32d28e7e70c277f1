// A GraphQL input value, as the GraphQL layer hands it to the `UnmarshalGQL` operations of
// identifiers and enumerations. Only scalars reach those operations; lists and objects are
// represented by `GqlOther` so that they can be rejected.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace corvantis::types {

struct GqlNull {};
struct GqlOther {};  // a list or an input object

using GqlValue = std::variant<GqlNull, std::string, std::int64_t, double, bool, GqlOther>;

}  // namespace corvantis::types

// The shape of every list member of the model records.
//
// A list that was never created is null in JSON, one created empty is []; `std::nullopt` and an
// empty vector keep that difference. Elements that are records are `std::shared_ptr<T>` (a null
// element is written as null).
#pragma once

#include <optional>
#include <vector>

namespace corvantis::types {

template <class T>
using List = std::optional<std::vector<T>>;

}  // namespace corvantis::types

// `List<T>`: a list that can be absent. A list that was never created is written as null, a
// created but empty one as []; readers and converters rely on telling the two apart.
#pragma once

#include <optional>
#include <vector>

namespace corvantis::types {

template <class T>
using List = std::optional<std::vector<T>>;

}  // namespace corvantis::types

// Small list helpers.
#pragma once

#include <cstddef>
#include <vector>

namespace corvantis::common::slices {

// A list of `length` copies of `value`; a negative length gives the empty list.
template <class T>
std::vector<T> FillWithValue(long long length, const T& value) {
  if (length <= 0) return {};
  return std::vector<T>(static_cast<std::size_t>(length), value);
}

}  // namespace corvantis::common::slices

// Small views of built models that the model tests compare against expected lists.
#pragma once

#include <string>
#include <vector>

#include "common/apidoc/schema.hpp"
#include "common/failure.hpp"

namespace corvantis::common::apidoc::model_test {

// The texts of `errors`, in order.
inline std::vector<std::string> Texts(const std::vector<Failure>& errors) {
  std::vector<std::string> out;
  for (const auto& error : errors) out.push_back(error.Text());
  return out;
}

// The names of `map`, in order.
template <class T>
std::vector<std::string> Names(const OrderedMap<T>& map) {
  std::vector<std::string> out;
  for (const auto& entry : map) out.push_back(entry.first);
  return out;
}

}  // namespace corvantis::common::apidoc::model_test

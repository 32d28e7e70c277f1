// `RequestToken`: what one placeholder of a stored step refers to (a global, a random value, a
// template or a value of an earlier step), kept in the step row's tokens column.
#pragma once

#include <string>

#include "common/json-reader.hpp"

namespace corvantis::types {

struct RequestToken {
  // "global", "random", "template" or "reference".
  std::string Type;
  // The kind of random value; empty for the other types.
  std::string SubType;
  // The identifier or name of what the placeholder refers to.
  std::string ReferenceID;

  friend bool operator==(const RequestToken&, const RequestToken&) = default;
};

// {"type", "subType", "referenceId"}.
void WriteJson(common::JsonWriter& w, const RequestToken& v);
common::Failure ReadJson(const common::JsonTree& value, RequestToken& out);

}  // namespace corvantis::types

// `RequestToken`'s JSON writer and reader, for the step row's tokens column.

#include "types/request-token.hpp"

namespace corvantis::types {

void WriteJson(common::JsonWriter& w, const RequestToken& v) {
  w.BeginObject();
  common::WriteField(w, "type", v.Type);
  common::WriteField(w, "subType", v.SubType);
  common::WriteField(w, "referenceId", v.ReferenceID);
  w.EndObject();
}

common::Failure ReadJson(const common::JsonTree& value, RequestToken& out) {
  common::ObjectReader r(value, "RequestToken");
  r.Field("type", out.Type).Field("subType", out.SubType).Field("referenceId", out.ReferenceID);
  return r.Done();
}

}  // namespace corvantis::types

// The document decoder's hook for identifiers: null, or the public text form read to the raw form.

#include "types/json-decode.hpp"

#include <utility>

namespace corvantis::types {

void DecodeFoldValue(common::FoldDecoder& decoder, const common::FoldDocument& value, ID& out) {
  if (value.is_null()) {
    out = ID();
    return;
  }
  if (!value.is_string()) {
    decoder.WrongKind(value, "an identifier");
    return;
  }
  auto raw = DecodeID(value.get_ref<const std::string&>());
  if (!raw) {
    decoder.Fail(common::Sprintf("invalid identifier: %s", raw.error().Text()));
    return;
  }
  out = ID(std::move(*raw));
}

}  // namespace corvantis::types

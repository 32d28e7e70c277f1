// The hooks by which the document decoder (common/json-fold-decoder.hpp) reads the model's own
// value types: identifiers from their public form, enumerations as their bare text, unchecked.
// Include this wherever a document holding model records is decoded.
#pragma once

#include <string>

#include "common/json-fold-decoder.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"

namespace corvantis::types {

// A public identifier; null reads as the empty identifier.
void DecodeFoldValue(common::FoldDecoder& decoder, const common::FoldDocument& value, ID& out);

// Any text, kept unchecked; null reads as the empty value.
template <class E>
void DecodeFoldValue(common::FoldDecoder& decoder, const common::FoldDocument& value, TextType<E>& out) {
  if (value.is_null()) {
    static_cast<E&>(out) = E();
  } else if (value.is_string()) {
    static_cast<E&>(out) = E(value.get_ref<const std::string&>());
  } else {
    decoder.WrongKind(value, "text");
  }
}

}  // namespace corvantis::types

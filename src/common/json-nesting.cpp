// `JsonTextWithin`: a scan of JSON text for nesting deeper than a bound, before a recursive parser.

#include "common/json-nesting.hpp"

#include <cstddef>

namespace corvantis::common {

bool JsonTextWithin(std::string_view text, int limit) {
  JsonNestingGuard nesting(limit);
  bool in_string = false;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (in_string) {
      if (c == '\\') {
        ++pos;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (!nesting.Open()) return false;
    } else if (c == ']' || c == '}') {
      nesting.Close();
    }
  }
  return true;
}

}  // namespace corvantis::common

/*
 * Reads the fixture whole and compares it as one string; on a mismatch it walks both texts to the
 * first differing byte, from which the line number and the two quoted lines are worked out.
 */
#include "support/golden.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "support/paths.hpp"

namespace corvantis::testing {
namespace {

// Gives the line around `offset` without its newline. In "ab\ncd" offset 4 finds the newline at 2,
// so the line runs from 3 to 5: "cd". An offset on a newline belongs to the line it ends.
std::string_view LineAt(std::string_view text, std::size_t offset) {
  std::size_t begin = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  begin = (begin == std::string_view::npos || offset == 0) ? 0 : begin + 1;
  std::size_t end = text.find('\n', offset);
  if (end == std::string_view::npos) end = text.size();
  if (begin > end) begin = end;
  return text.substr(begin, end - begin);
}

}  // namespace

void ExpectGolden(const std::string& got, const std::string& relative) {
  const std::string path = FixturePath(relative);
  const char* update = std::getenv("CORVANTIS_UPDATE_GOLDEN");
  if (update != nullptr && std::string_view(update) == "1") {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << got;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string want = buffer.str();
  if (got == want) return;

  // When one text is a prefix of the other, this stops at the shorter one's size, which `LineAt`
  // accepts.
  std::size_t offset = 0;
  while (offset < got.size() && offset < want.size() && got[offset] == want[offset]) ++offset;
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) line += got[i] == '\n' ? 1 : 0;
  ADD_FAILURE() << relative << " differs at line " << line << " (byte " << offset << ")\n"
                << "  want: " << LineAt(want, offset) << "\n"
                << "  got:  " << LineAt(got, offset);
}

}  // namespace corvantis::testing

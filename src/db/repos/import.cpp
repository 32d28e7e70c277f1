#include "db/repos/import.hpp"

namespace corvantis::db::repos {

std::string FileExtension(std::string_view file_name) {
  for (std::size_t pos = file_name.size(); pos > 0; --pos) {
    const char c = file_name[pos - 1];
    if (c == '/') return {};
    if (c == '.') return std::string(file_name.substr(pos - 1));
  }
  return {};
}

}  // namespace corvantis::db::repos

#include "common/string.hpp"

#include <unordered_set>

namespace corvantis::common {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool ContainsString(const std::vector<std::string>& list, std::string_view value) {
  for (const std::string& element : list) {
    if (element == value) return true;
  }
  return false;
}

bool ContainsStringCaseInsensitive(const std::vector<std::string>& list, std::string_view value) {
  const std::string lower = ToLower(value);
  for (const std::string& element : list) {
    if (ToLower(element) == lower) return true;
  }
  return false;
}

std::vector<std::string> LowerString(const std::vector<std::string>& list) {
  std::vector<std::string> lowered;
  lowered.reserve(list.size());
  for (const std::string& element : list) lowered.push_back(ToLower(element));
  return lowered;
}

std::vector<std::string> DeduplicateStrings(const std::vector<std::string>& list) {
  std::vector<std::string> unique;
  std::unordered_set<std::string_view> seen;
  for (const std::string& element : list) {
    if (seen.insert(element).second) unique.push_back(element);
  }
  return unique;
}

std::string NormaliseNewline(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

std::string RemoveNewline(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

}  // namespace corvantis::common

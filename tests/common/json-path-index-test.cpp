// The reader's table of object and array ends against the bracket-counting scan it replaced: over
// real files and generated text (deep, wide, escaped, non-ASCII, cut short, broken), both must
// find the same values with the same byte ranges, kinds and member names.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/json-path.hpp"
#include "support/paths.hpp"

namespace corvantis::common {
namespace {

// One value found by a walk: its depth-first position is its place in the list.
struct Found {
  std::string name;  // the member name, unescaped; "[]" for an array element
  std::size_t begin = 0;
  std::size_t end = 0;
  JsonKind kind = JsonKind::kNull;
  bool operator==(const Found&) const = default;
};

// --- The scan as it was: every skip of a nested value counts its brackets again. ---

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNumberByte(char c) { return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

std::size_t SkipBlanks(std::string_view s, std::size_t pos, std::size_t limit) {
  while (pos < limit && IsBlank(s[pos])) ++pos;
  return pos;
}

std::optional<JsonKind> KindOf(char c) {
  switch (c) {
    case 'n': return JsonKind::kNull;
    case 'f': return JsonKind::kFalse;
    case 't': return JsonKind::kTrue;
    case '"': return JsonKind::kString;
    case '{':
    case '[': return JsonKind::kJSON;
    default: return (c == '-' || IsDigit(c)) ? std::optional<JsonKind>(JsonKind::kNumber) : std::nullopt;
  }
}

std::size_t OldStringEnd(std::string_view s, std::size_t pos, std::size_t limit) {
  for (++pos; pos < limit; ++pos) {
    if (s[pos] == '\\') {
      ++pos;
    } else if (s[pos] == '"') {
      return pos + 1;
    }
  }
  return limit;
}

std::size_t OldValueEnd(std::string_view s, std::size_t pos, std::size_t limit, JsonKind kind) {
  switch (kind) {
    case JsonKind::kString: return OldStringEnd(s, pos, limit);
    case JsonKind::kJSON: {
      std::size_t depth = 0;
      while (pos < limit) {
        const char c = s[pos];
        if (c == '"') {
          pos = OldStringEnd(s, pos, limit);
          continue;
        }
        if (c == '{' || c == '[') {
          ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
          return pos + 1;
        }
        ++pos;
      }
      return limit;
    }
    case JsonKind::kNumber:
      ++pos;
      while (pos < limit && IsNumberByte(s[pos])) ++pos;
      return pos;
    default:
      ++pos;
      while (pos < limit && IsAlnum(s[pos])) ++pos;
      return pos;
  }
}

// The old walk of every value below [begin, end), depth first, in document order. A member's
// name is its raw key unescaped by the reader (unescaping is not what changed).
void OldWalk(std::string_view s, std::size_t begin, std::size_t end, std::vector<Found>& out) {
  // A stack of containers still to list; each lists its children, then they are walked in order.
  std::vector<std::vector<Found>> levels;
  const auto children = [&](std::size_t from, std::size_t to) {
    std::vector<Found> list;
    if (s[from] == '{') {
      std::size_t pos = SkipBlanks(s, from + 1, to);
      while (pos < to && s[pos] == '"') {
        const std::size_t key_end = OldStringEnd(s, pos, to);
        std::size_t value_pos = SkipBlanks(s, key_end, to);
        if (value_pos >= to || s[value_pos] != ':') break;
        value_pos = SkipBlanks(s, value_pos + 1, to);
        if (value_pos >= to) break;
        const std::optional<JsonKind> kind = KindOf(s[value_pos]);
        if (!kind) break;
        const std::size_t value_end = OldValueEnd(s, value_pos, to, *kind);
        // The name unescaped by the reader: parse the raw key as a JSON string on its own.
        list.push_back({ParseJson(std::string(s.substr(pos, key_end - pos))).Text(), value_pos, value_end, *kind});
        pos = SkipBlanks(s, value_end, to);
        if (pos >= to || s[pos] != ',') break;
        pos = SkipBlanks(s, pos + 1, to);
      }
    } else {
      std::size_t pos = SkipBlanks(s, from + 1, to);
      while (pos < to) {
        const std::optional<JsonKind> kind = KindOf(s[pos]);
        if (!kind) break;
        const std::size_t value_end = OldValueEnd(s, pos, to, *kind);
        list.push_back({"[]", pos, value_end, *kind});
        pos = SkipBlanks(s, value_end, to);
        if (pos >= to || s[pos] != ',') break;
        pos = SkipBlanks(s, pos + 1, to);
      }
    }
    return list;
  };
  levels.push_back(children(begin, end));
  std::vector<std::size_t> next{0};
  while (!levels.empty()) {
    if (next.back() == levels.back().size()) {
      levels.pop_back();
      next.pop_back();
      continue;
    }
    const Found found = levels.back()[next.back()++];
    out.push_back(found);
    if (found.kind == JsonKind::kJSON) {
      levels.push_back(children(found.begin, found.end));
      next.push_back(0);
    }
  }
}

std::vector<Found> OldValues(const std::string& text) {
  std::vector<Found> out;
  const std::string_view s = text;
  std::size_t pos = s.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  pos = SkipBlanks(s, pos, s.size());
  const std::optional<JsonKind> kind = pos < s.size() ? KindOf(s[pos]) : std::nullopt;
  if (!kind) return out;
  const std::size_t end = OldValueEnd(s, pos, s.size(), *kind);
  out.push_back({"", pos, end, *kind});
  if (*kind == JsonKind::kJSON) OldWalk(s, pos, end, out);
  return out;
}

// --- The reader under test. ---

std::vector<Found> NewValues(const std::string& text) {
  std::vector<Found> out;
  const JsonValue root = ParseJsonView(text);
  if (!root.Exists()) return out;
  const auto offset = [&](const JsonValue& value) {
    return static_cast<std::size_t>(value.Raw().data() - text.data());
  };
  out.push_back({"", offset(root), offset(root) + root.Raw().size(), root.Kind()});
  // Depth first without recursion: a stack of child lists.
  std::vector<std::vector<std::pair<std::string, JsonValue>>> levels;
  std::vector<std::size_t> next;
  const auto children = [](const JsonValue& value) {
    std::vector<std::pair<std::string, JsonValue>> list;
    value.ForEachMember([&](std::string_view name, const JsonValue& member) {
      list.emplace_back(std::string(name), member);
      return true;
    });
    value.ForEachElement([&](const JsonValue& element) {
      list.emplace_back("[]", element);
      return true;
    });
    return list;
  };
  levels.push_back(children(root));
  next.push_back(0);
  while (!levels.empty()) {
    if (next.back() == levels.back().size()) {
      levels.pop_back();
      next.pop_back();
      continue;
    }
    const auto [name, value] = levels.back()[next.back()++];
    out.push_back({name, offset(value), offset(value) + value.Raw().size(), value.Kind()});
    if (value.Kind() == JsonKind::kJSON) {
      levels.push_back(children(value));
      next.push_back(0);
    }
  }
  return out;
}

void ExpectSameValues(const std::string& text, const std::string& label) {
  const std::vector<Found> old_values = OldValues(text);
  const std::vector<Found> new_values = NewValues(text);
  ASSERT_EQ(old_values.size(), new_values.size()) << label;
  for (std::size_t idx = 0; idx < old_values.size(); ++idx) {
    ASSERT_EQ(old_values[idx], new_values[idx]) << label << ": value " << idx << " (offset "
                                                << old_values[idx].begin << ")";
  }
}

TEST(JsonPathIndex, RealFilesGiveTheSameValuesAsTheScan) {
  std::size_t files = 0;
  for (const std::string& root : {testing::CorpusPath(""), testing::FixturePath("")}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!testing::IsCorpusInput(entry)) continue;
      ExpectSameValues(testing::ReadFileBytes(entry.path().string()), entry.path().string());
      ++files;
    }
  }
  EXPECT_GT(files, 100u);
}

// Seeded text made of the pieces that decide where values end: brackets of both kinds (matched,
// crossed and stray), strings with escaped quotes and runs of backslashes, non-ASCII bytes,
// numbers, words and blanks.
std::string GeneratedText(std::mt19937& rng, std::size_t pieces) {
  static const std::vector<std::string> kPieces = {
      "{", "}", "[", "]", "{\"k\":", "\"a\":", ",", ":", " ", "\n", "\"x\"", "\"q\\\"\"", "\"\\\\\"",
      "\"\\\\\\\"]\"", "\"{[\"", "\"\xC3\xA9\xE4\xB8\xAD\"", "\"\\u00e9\\ud83d\\ude00\"", "12", "-1.5e3", "true",
      "null", "fals", "\"a\\", "\xF0\x9F\x98\x80", "\"\"", "\\"};
  std::string text = "{";
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  for (std::size_t idx = 0; idx < pieces; ++idx) text += kPieces[pick(rng)];
  return text;
}

TEST(JsonPathIndex, GeneratedTextGivesTheSameValuesAsTheScan) {
  std::mt19937 rng(31);
  for (int round = 0; round < 400; ++round) {
    const std::string text = GeneratedText(rng, 5 + round % 200);
    ExpectSameValues(text, "generated round " + std::to_string(round) + ": " + text);
  }
}

// As above with runs of blanks of every length from none to 40 (spaces, tabs, line breaks) between
// the pieces, the way indented files look, so that runs end at every place in a block of bytes.
TEST(JsonPathIndex, IndentedTextGivesTheSameValuesAsTheScan) {
  std::mt19937 rng(47);
  static const std::string kBlanks = " \t\n\r";
  std::uniform_int_distribution<std::size_t> run_length(0, 40);
  std::uniform_int_distribution<std::size_t> blank(0, kBlanks.size() - 1);
  for (int round = 0; round < 300; ++round) {
    const std::string plain = GeneratedText(rng, 5 + round % 120);
    std::string text;
    for (const char c : plain) {
      text += c;
      if (c != ',' && c != ':' && c != '{' && c != '[') continue;
      const std::size_t run = run_length(rng);
      for (std::size_t idx = 0; idx < run; ++idx) text += round % 3 ? ' ' : kBlanks[blank(rng)];
    }
    ExpectSameValues(text, "indented round " + std::to_string(round) + ": " + text);
  }
}

TEST(JsonPathIndex, DeepWideAndCutShortDocumentsGiveTheSameValuesAsTheScan) {
  std::string deep;
  for (int idx = 0; idx < 20000; ++idx) deep += idx % 2 ? "{\"k\\\"\":" : "[";
  ExpectSameValues(deep, "deep, never closed");
  std::string closed = deep + "1";
  for (int idx = 19999; idx >= 0; --idx) closed += idx % 2 ? "}" : "]";
  ExpectSameValues(closed, "deep, closed");

  std::string wide = "{\"list\": [";
  for (int idx = 0; idx < 5000; ++idx) {
    wide += (idx ? "," : "") + std::string("{\"n\xC3\xA9\": \"v\\\\\", \"o\": [") + std::to_string(idx) + "]}";
  }
  wide += "], \"after\": \"\xE4\xB8\xAD\"}";
  ExpectSameValues(wide, "wide");

  // Every prefix of a small document: values cut short end at the end of the text.
  const std::string small = R"({"a": [1, {"b\"": "c\\"}, []], "d": {"e": "f\u00e9"}, "g": tru})";
  for (std::size_t size = 0; size <= small.size(); ++size) {
    ExpectSameValues(small.substr(0, size), "prefix of " + std::to_string(size) + " bytes");
  }
}

}  // namespace
}  // namespace corvantis::common

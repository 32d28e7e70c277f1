// The JSON path reader: every view of every value, and lookups by paths made from the document's
// own keys, indexes and "#", over a copy of the input in a buffer of exactly its size, so that a
// read past the text is a sanitizer report.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json-path.hpp"
#include "fuzz/targets.hpp"

namespace corvantis::fuzz {
namespace {

using common::JsonValue;

// Bounds that keep one input's checks linear in its size: values visited, members and elements
// of one value checked one by one, the depth up to which paths are looked up from the top and
// how many such lookups are made (the walk is breadth first, so the upper levels are covered), and
// the size up to which an object's or array's text is compared with its raw text.
constexpr std::size_t kMaxValues = 4096;
constexpr std::size_t kMaxChildrenChecked = 8;
constexpr std::size_t kMaxPathDepth = 32;
constexpr std::size_t kMaxPathLookups = 256;
constexpr std::size_t kMaxTextCompared = 256;

struct Visit {
  JsonValue value;
  std::string path;     // the path from the top that `Get` should find this value by
  bool has_path;        // false below a duplicate key (the first one wins) or past kMaxPathDepth
  std::size_t depth;
  // The same value as nlohmann reads it, when the whole text is JSON nlohmann accepts and no
  // duplicate key on the way makes the two readers pick different members; else null.
  const nlohmann::json* expected;
};

// A key as one path component: "." and "\" are taken literally after a backslash.
std::string Component(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '.' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string Child(const Visit& parent, const std::string& component) {
  return parent.depth == 0 ? component : parent.path + "." + component;
}

bool Same(const JsonValue& a, const JsonValue& b) {
  return a.Exists() == b.Exists() && a.Kind() == b.Kind() && a.Raw().data() == b.Raw().data() &&
         a.Raw().size() == b.Raw().size();
}

// Every view of one value; the text of what broke, or empty.
Verdict CheckViews(const JsonValue& value, std::string_view text) {
  const std::string_view raw = value.Raw();
  if (!raw.empty() && (raw.data() < text.data() || raw.data() + raw.size() > text.data() + text.size())) {
    return "a value's raw text lies outside the input";
  }
  if (value.IsObject() || value.IsArray()) {
    if (value.Kind() != common::JsonKind::kJSON) return "an object or array whose kind is not JSON";
  }
  (void)value.KindName();
  // An object's or array's text is its raw text: compared only while small, so that the walk
  // does not copy the document once per level.
  if (value.Kind() != common::JsonKind::kJSON) {
    (void)value.Text();
    (void)value.NormalisedText();
  } else if (raw.size() <= kMaxTextCompared && (value.Text() != raw || value.NormalisedText() != raw)) {
    return "the text of an object or array is not its raw text";
  }
  (void)value.Bool();
  const auto as_double = value.Double();
  const auto as_int = value.Int();
  if (as_int && !as_double) return "a number read as an integer but not as a float";
  return {};
}

// The value against nlohmann's reading of it: kind, text of strings, numbers and booleans.
Verdict CheckAgainstNlohmann(const JsonValue& value, const nlohmann::json& expected) {
  using common::JsonKind;
  switch (value.Kind()) {
    case JsonKind::kNull:
      if (!expected.is_null()) return "a null value that nlohmann reads otherwise";
      break;
    case JsonKind::kTrue:
    case JsonKind::kFalse:
      if (!expected.is_boolean() || expected.get<bool>() != value.Bool()) return "a boolean nlohmann reads otherwise";
      break;
    case JsonKind::kString:
      if (!expected.is_string() || expected.get_ref<const std::string&>() != value.Text()) {
        return "the text of a string differs from nlohmann's: " + std::string(value.Raw().substr(0, 80));
      }
      break;
    case JsonKind::kNumber: {
      if (!expected.is_number()) return "a number nlohmann reads otherwise";
      const auto as_double = value.Double();
      if (!as_double || *as_double != expected.get<double>()) {
        return "a number differs from nlohmann's: " + std::string(value.Raw().substr(0, 80));
      }
      if (expected.is_number_integer() && !expected.is_number_unsigned() && value.Int() != expected.get<std::int64_t>()) {
        return "an integer differs from nlohmann's: " + std::string(value.Raw().substr(0, 80));
      }
      break;
    }
    case JsonKind::kJSON:
      // Only an array's size: an object may hold duplicate keys, which nlohmann keeps once.
      if (value.IsObject() != expected.is_object() || value.IsArray() != expected.is_array() ||
          (value.IsArray() && value.Size() != expected.size())) {
        return "an object or array nlohmann reads otherwise";
      }
      break;
  }
  return {};
}

}  // namespace

Verdict FuzzJsonPath(std::string_view bytes) {
  const std::unique_ptr<char[]> buffer(new char[bytes.size()]);
  if (!bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
  const std::string_view text(buffer.get(), bytes.size());

  const JsonValue doc = common::ParseJsonView(text);
  // The owning form reads the same document.
  const JsonValue owned = common::ParseJson(std::string(text));
  if (owned.Exists() != doc.Exists() || owned.Raw() != doc.Raw()) return "ParseJson and ParseJsonView differ";
  if (!doc.Exists()) return {};
  const nlohmann::json whole = nlohmann::json::parse(text, nullptr, false);

  std::deque<Visit> queue;
  queue.push_back({doc, "", true, 0, whole.is_discarded() ? nullptr : &whole});
  std::size_t visited = 0;
  std::size_t lookups = 0;
  while (!queue.empty() && visited < kMaxValues) {
    const Visit visit = std::move(queue.front());
    queue.pop_front();
    ++visited;
    const JsonValue& value = visit.value;
    if (Verdict verdict = CheckViews(value, text); !verdict.empty()) return verdict;
    if (visit.has_path && visit.depth > 0 && lookups++ < kMaxPathLookups && !Same(doc.Get(visit.path), value)) {
      return "the path \"" + visit.path + "\" does not find the value it was made from";
    }
    if (visit.expected != nullptr) {
      if (Verdict verdict = CheckAgainstNlohmann(value, *visit.expected); !verdict.empty()) return verdict;
    }
    const bool child_paths = visit.has_path && visit.depth < kMaxPathDepth;

    if (value.IsArray()) {
      const std::vector<JsonValue> elements = value.Elements();
      if (value.Size() != elements.size()) return "Size and Elements of an array differ";
      std::size_t seen = 0;
      value.ForEachElement([&](const JsonValue& element) {
        return seen < elements.size() && Same(element, elements[seen++]);
      });
      if (seen != elements.size()) return "ForEachElement and Elements of an array differ";
      if (value.At(elements.size()).Exists()) return "an array has an element past its end";
      if (child_paths && lookups++ < kMaxPathLookups) {
        const JsonValue count = doc.Get(Child(visit, "#"));
        if (count.Text() != std::to_string(elements.size())) {
          return "\"#\" of \"" + visit.path + "\" is not the element count";
        }
      }
      for (std::size_t element_idx = 0; element_idx < elements.size(); ++element_idx) {
        if (element_idx < kMaxChildrenChecked && !Same(value.At(element_idx), elements[element_idx])) {
          return "At and Elements of an array differ";
        }
        queue.push_back({elements[element_idx], Child(visit, std::to_string(element_idx)), child_paths,
                         visit.depth + 1, visit.expected != nullptr ? &(*visit.expected)[element_idx] : nullptr});
      }
    } else if (value.IsObject()) {
      const std::vector<common::JsonMember> members = value.Members();
      if (value.Size() != members.size()) return "Size and Members of an object differ";
      std::size_t seen = 0;
      value.ForEachMember([&](std::string_view name, const JsonValue& member) {
        return seen < members.size() && name == members[seen].name && Same(member, members[seen++].value);
      });
      if (seen != members.size()) return "ForEachMember and Members of an object differ";
      std::set<std::string> names;
      for (const common::JsonMember& member : members) names.insert(member.name);
      // nlohmann keeps one member per name, so with duplicates the two readings part here.
      const nlohmann::json* expected = names.size() == members.size() ? visit.expected : nullptr;
      names.clear();
      for (std::size_t member_idx = 0; member_idx < members.size(); ++member_idx) {
        const common::JsonMember& member = members[member_idx];
        const bool first = names.insert(member.name).second;
        if (first && member_idx < kMaxChildrenChecked && !Same(value.GetKey(member.name), member.value)) {
          return "GetKey does not find the first member named \"" + member.name + "\"";
        }
        const nlohmann::json* expected_member = nullptr;
        if (expected != nullptr) {
          const auto found = expected->find(member.name);
          if (found == expected->end()) return "nlohmann has no member named \"" + member.name + "\"";
          expected_member = &*found;
        }
        queue.push_back(
            {member.value, Child(visit, Component(member.name)), child_paths && first, visit.depth + 1, expected_member});
      }
    } else if (value.Size() != 0 || !value.Elements().empty() || !value.Members().empty()) {
      return "a scalar has elements or members";
    }
  }
  return {};
}

}  // namespace corvantis::fuzz

// The cases of the public YAML test suite (tests/fixtures/apidoc/yaml-test-suite/cases.json), for
// the tests that run a YAML reader over every one of them: each case, the value a reader must give
// for it, and the text of a minimal description that holds it, for `LoadDocument`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/apidoc/document.hpp"
#include "support/paths.hpp"

namespace corvantis::common::apidoc::suite {

struct Case {
  std::string id;  // the suite's name, with the index in its file after a dot ("DK95.04")
  std::string yaml;
  bool fail = false;            // the text is not valid YAML
  std::optional<Value> value;   // the value of its first document, where the suite gives one
};

// Every case, in the fixture's order; read once.
inline const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = [] {
    std::vector<Case> read;
    const Value all = Value::parse(testing::ReadFileBytes(testing::FixturePath("apidoc/yaml-test-suite/cases.json")));
    for (const Value& entry : all) {
      Case one{entry.at("id").get<std::string>(), entry.at("yaml").get<std::string>(), entry.value("fail", false),
               std::nullopt};
      if (entry.contains("value")) one.value = entry.at("value");
      read.push_back(std::move(one));
    }
    return read;
  }();
  return cases;
}

// `value` with its mappings in the order of their keys: the suite's JSON does not always keep the
// order of the text (YAML's mappings have none), so two trees are compared without it.
inline Value KeysSorted(const Value& value) {
  if (value.is_object()) {
    std::vector<std::string> keys;
    for (const auto& entry : value.items()) keys.push_back(entry.key());
    std::sort(keys.begin(), keys.end());
    Value sorted = Value::object();
    for (const std::string& key : keys) sorted[key] = KeysSorted(value.at(key));
    return sorted;
  }
  if (value.is_array()) {
    Value sorted = Value::array();
    for (const Value& item : value) sorted.push_back(KeysSorted(item));
    return sorted;
  }
  return value;
}

// The tree as a test prints it, and compares it: the kinds of numbers show ("450.0" is a float,
// "450" an integer), and mappings in the order of their keys.
inline std::string Shown(const Value& value) {
  return KeysSorted(value).dump(-1, ' ', false, Value::error_handler_t::replace);
}

// Where a case's text is placed in a description for `LoadDocument`, and the description.
struct Placed {
  std::string text;       // the description; empty where the case cannot be placed
  std::string pointer;    // where its value is in the tree: "/x", or "" for the top level
  std::string why_not;    // why it cannot be placed
};

// The first line of `yaml` that holds anything but blanks and a comment, or npos.
inline std::size_t FirstContentLine(std::string_view yaml) {
  for (std::size_t at = 0; at < yaml.size();) {
    const std::size_t end = std::min(yaml.find('\n', at), yaml.size());
    const std::string_view line = yaml.substr(at, end - at);
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos && line[first] != '#') return at;
    at = end + 1;
  }
  return std::string_view::npos;
}

// A description that holds `c`: a case whose text is a block mapping from the first column gets
// "openapi" as its first key; any other is placed, indented by two, as the value of "x". A text
// that holds a directive or a document marker, or a byte order mark, would not mean the same
// there: it is not placed.
inline Placed Place(const Case& c) {
  const std::string_view yaml = c.yaml;
  if (yaml.substr(0, 3) == "\xEF\xBB\xBF") return {"", "", "a byte order mark stands only at the start of a text"};
  for (std::size_t at = 0; at < yaml.size(); at = yaml.find('\n', at) + 1) {
    const std::string_view line = yaml.substr(at, yaml.find('\n', at) - at);
    if (!line.empty() && line[0] == '%') return {"", "", "a directive stands only at the top level"};
    if (line.substr(0, 3) == "---" || line.substr(0, 3) == "...") {
      return {"", "", "a document marker stands only at the top level"};
    }
    if (yaml.find('\n', at) == std::string_view::npos) break;
  }
  const std::size_t first = FirstContentLine(yaml);
  const bool block_mapping = c.value && c.value->is_object() && !c.value->contains("openapi") &&
                             first != std::string_view::npos && std::string_view("{[!& \t").find(yaml[first]) ==
                                                                    std::string_view::npos;
  if (block_mapping) return {"openapi: 3.0.0\n" + c.yaml, "", ""};
  std::string text = "openapi: 3.0.0\nx:\n";
  for (std::size_t at = 0; at < yaml.size();) {
    const std::size_t end = yaml.find('\n', at);
    text += "  ";
    text += yaml.substr(at, end == std::string_view::npos ? std::string_view::npos : end + 1 - at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return {text, "/x", ""};
}

// The value `LoadDocument` must give for a placed case whose value is `value`.
inline Value PlacedValue(const Placed& placed, const Value& value) {
  if (!placed.pointer.empty()) return Value{{"openapi", "3.0.0"}, {"x", value}};
  Value whole = Value{{"openapi", "3.0.0"}};
  for (const auto& entry : value.items()) whole[entry.key()] = entry.value();
  return whole;
}

}  // namespace corvantis::common::apidoc::suite

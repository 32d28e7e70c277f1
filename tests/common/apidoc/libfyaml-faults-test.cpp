// The faults of libfyaml on valid YAML that the reference YAML reader works around, each on the
// smallest text that shows it: libfyaml's own reading of the text, and the reader's, which is
// YAML's. A row whose libfyaml reading no longer holds names a fault the found release has fixed:
// its workaround may go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include <libfyaml.h>

#include "common/apidoc/document.hpp"
#include "common/apidoc/yaml-suite-cases.hpp"

namespace corvantis::common::apidoc {
namespace {

// libfyaml's reading of `text` as the reference reader sets it up: the texts of its scalars in
// order, as a JSON list, or "refused" where it stops with an error.
std::string LibfyamlReading(std::string_view text) {
  fy_parse_cfg config{};
  config.flags =
      static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_DISABLE_DEPTH_LIMIT | FYPCF_JSON_NONE);
  const std::unique_ptr<fy_parser, void (*)(fy_parser*)> parser(fy_parser_create(&config), fy_parser_destroy);
  if (!parser || fy_parser_set_string(parser.get(), text.data(), text.size()) != 0) return "no parser";
  Value scalars = Value::array();
  while (fy_event* event = fy_parser_parse(parser.get())) {
    if (event->type == FYET_SCALAR) {
      std::size_t size = 0;
      const char* bytes = fy_token_get_text(event->scalar.value, &size);
      scalars.push_back(std::string(bytes, size));
    }
    fy_parser_event_free(parser.get(), event);
  }
  if (fy_parser_get_stream_error(parser.get())) return "refused";
  return scalars.dump(-1, ' ', false, Value::error_handler_t::replace);
}

TEST(LibfyamlFaults, EachFormTheReferenceReaderWorksAroundIsStillMisreadByLibfyaml) {
  struct Row {
    std::string_view why;
    std::string text;
    std::string libfyaml;  // its scalars, or "refused"; "not " and YAML's scalars where its text varies
    std::string yaml;      // YAML's value, as JSON
  };
  const Row kRows[] = {
      {"two escaped single quotes in a row", "x: 'a''''b'\n", R"(["x","a'''"])", R"({"x":"a''b"})"},
      {"an escaped backslash before a tab and a line break", "x: \"a\\\\\t\n  b\"\n", R"(["x","a\\\t "])",
       R"({"x":"a\\ b"})"},
      {"an escaped line break before an empty line", "x: \"a\\\n\n  b\"\n", R"(["x","a\nb"])", R"({"x":"a\nb"})"},
      {"an escaped blank before a line break", "x: \"a\\ \n  b\"\n", R"(not ["x","a  b"])",
       R"({"x":"a  b"})"},
      {"a folded block with an indicator, an empty line before a more-indented one", "x: >2-\n  a\n\n   b\n",
       "[\"x\",\"a\\n b\\u0000\"]", R"({"x":"a\n\n b"})"},
      {"a folded block without an indicator, an empty line before a more-indented one", "x: >\n  a\n\n   b\n",
       "[\"x\",\"a\\n b\\n\\u0000\"]", R"({"x":"a\n\n b\n"})"},
      {"an empty block scalar before a sibling in a nested mapping", "x:\n  a: >\n  b: c\n", R"(["x","a","b: c\n"])",
       R"({"x":{"a":"","b":"c"}})"},
      {"an empty block scalar of kept line feeds before a sibling", "x:\n  a: |+\n\n  b: c\n",
       R"(["x","a","\nb: c\n"])", R"({"x":{"a":"\n","b":"c"}})"},
      {"a flow mapping closed at its key's column", "x: {\n  a: 1\n}\n", "refused", R"({"x":{"a":1}})"},
      {"a flow list closed at its dash's column", "x:\n- [\n  a\n]\n", "refused", R"({"x":[["a"]]})"},
      {"an empty entry of a list at its key's column", "x:\n-\n- a\n", "refused", R"({"x":[null,"a"]})"},
      {"an empty entry of blanks of a list at its key's column", "x:\n- \n- a\n", "refused", R"({"x":[null,"a"]})"},
      {"a line of a tab alone inside an indented block", "x:\n  a: 1\n\t\n  b: 2\n", "refused",
       R"({"x":{"a":1,"b":2}})"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.why);
    if (row.libfyaml.rfind("not ", 0) == 0) {
      EXPECT_NE(LibfyamlReading(row.text), row.libfyaml.substr(4));
    } else {
      EXPECT_EQ(LibfyamlReading(row.text), row.libfyaml);
    }
    const Result<Value> read = ReadYamlReference(row.text);
    EXPECT_EQ(read ? suite::Shown(*read) : read.error().Text(), row.yaml);
  }
}

}  // namespace
}  // namespace corvantis::common::apidoc

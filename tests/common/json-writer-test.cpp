/*
 * Compares the JSON writer's output with text made without it: literals, and two reference
 * routines, EscapeOneByteAtATime for strings and WriteByHand for whole trees. A writer takes
 * begin, key, value and end calls in document order, and Finish yields either the text or a
 * failure kept from an earlier call, so errors are looked for only there. When StreamTo is called
 * before the first write, the text goes to a sink in pieces and Finish returns an empty string.
 * Other tests cover cycles between shared records, the depth bound, failing sinks and the reuse of
 * text by Repeated.
 */
#include "common/json-writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/bound.hpp"

namespace corvantis::common {
namespace {

TEST(JsonWriter, EscapesTexts) {
  struct Case {
    std::string text;
    std::string html;   // the output document's mode
    std::string plain;  // MarshalIndent's mode
  };
  const Case kCases[] = {
      {"a<b>&c", "\"a\\u003cb\\u003e\\u0026c\"", "\"a<b>&c\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9", "\"\\u2028|\\u2029\"", "\"\\u2028|\\u2029\""},
      {"\x01\t\n\r\b\f", "\"\\u0001\\t\\n\\r\\b\\f\"", "\"\\u0001\\t\\n\\r\\b\\f\""},
      {"q\"b\\", "\"q\\\"b\\\\\"", "\"q\\\"b\\\\\""},
      {"bad\xFFz", "\"bad\\ufffdz\"", "\"bad\\ufffdz\""},
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\"", "\"\\ufffd\\ufffd\\ufffd\""},  // an encoded surrogate is not UTF-8
      {"\xC3\xA9\x7F", "\"\xC3\xA9\x7F\"", "\"\xC3\xA9\x7F\""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(*ToJson(c.text, {2, true}), c.html) << c.text;
    EXPECT_EQ(*ToJson(c.text, {2, false}), c.plain) << c.text;
  }
}

// The escaper as it once was, one byte at a time: the bulk copy of plain runs must give the same
// bytes on every input.
std::string EscapeOneByteAtATime(std::string_view text, bool escape_html) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      if (c == '"') out += "\\\"";
      else if (c == '\\') out += "\\\\";
      else if (c == '\b') out += "\\b";
      else if (c == '\t') out += "\\t";
      else if (c == '\n') out += "\\n";
      else if (c == '\f') out += "\\f";
      else if (c == '\r') out += "\\r";
      else if (c < 0x20 || (escape_html && (c == '<' || c == '>' || c == '&'))) {
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++pos;
      continue;
    }
    // Decode by hand: the longest valid UTF-8 sequence, else one replacement per byte.
    const auto at = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
    // Past the end this is false, so a sequence cut off by the end of the text is taken as invalid
    // and no byte beyond the view is read.
    const auto cont = [&](std::size_t i) { return i < text.size() && (at(i) & 0xC0) == 0x80; };
    // Zero stays when no range fits. The ranges refuse overlong forms (C0, C1, E0 followed by less
    // than A0, F0 by less than 90), surrogates (ED followed by more than 9F) and values above
    // U+10FFFF (F4 followed by more than 8F, and F5 up).
    std::size_t len = 0;
    if (c >= 0xC2 && c <= 0xDF && cont(pos + 1)) len = 2;
    else if (c >= 0xE0 && c <= 0xEF && cont(pos + 1) && cont(pos + 2) && !(c == 0xE0 && at(pos + 1) < 0xA0) &&
             !(c == 0xED && at(pos + 1) > 0x9F)) len = 3;
    else if (c >= 0xF0 && c <= 0xF4 && cont(pos + 1) && cont(pos + 2) && cont(pos + 3) &&
             !(c == 0xF0 && at(pos + 1) < 0x90) && !(c == 0xF4 && at(pos + 1) > 0x8F)) len = 4;
    // Only one byte is skipped, so the bytes after it are judged afresh: ED A0 80 gives three
    // replacements, because A0 and 80 cannot start a sequence either.
    if (len == 0) {
      out += "\\ufffd";
      ++pos;
      continue;
    }
    // E2 80 A8 and E2 80 A9 are U+2028 and U+2029. They are valid UTF-8 yet are escaped whatever
    // escape_html says.
    if (len == 3 && c == 0xE2 && at(pos + 1) == 0x80 && (at(pos + 2) == 0xA8 || at(pos + 2) == 0xA9)) {
      out += at(pos + 2) == 0xA8 ? "\\u2028" : "\\u2029";
    } else {
      out.append(text.substr(pos, len));
    }
    pos += len;
  }
  return out;
}

TEST(JsonWriter, EscapingInRunsMatchesEscapingByteByByte) {
  // Seeded texts drawn from the bytes that matter: plain runs, quotes, controls, the HTML three,
  // DEL, and pieces of valid and broken UTF-8.
  const std::vector<std::string> pieces = {
      "plain text ", "\"", "\\", "\n", "\x01", "\x1F", "\x7F", "<", ">", "&", "\xC3\xA9", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xF0\x9F\x98\x80", "\xE6\x97\xA5", "\xFF", "\xC3", "\xE2\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
  std::mt19937 random(20261215);
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    const int count = static_cast<int>(random() % 12);
    // No piece starts with a continuation byte, so joining pieces cannot complete a broken one:
    // \xC3 is still invalid whatever piece follows it.
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    for (const bool html : {true, false}) {
      ASSERT_EQ(EscapeJsonString(text, html), EscapeOneByteAtATime(text, html)) << text;
      std::string appended = "prefix";
      AppendEscapedJsonString(appended, text, html);
      ASSERT_EQ(appended, "prefix" + EscapeOneByteAtATime(text, html)) << text;
    }
  }
}

TEST(JsonWriter, KeysAndStringsOfEveryLengthAndDepthAreWrittenAsEscaped) {
  // Lengths and depths on both sides of where the writer puts a key with its indent, or a short
  // string, together in one piece; the last byte plain or one that must be escaped.
  for (const int indent : {0, 2}) {
    for (const bool html : {true, false}) {
      for (const std::size_t length : {0, 1, 100, 200, 221, 222, 223, 224, 225, 226, 300}) {
        for (const std::string tail : {"", "\"", "<", "\xC3\xA9", "\x01", "\xFF"}) {
          for (const int depth : {1, 2, 40, 110, 130}) {
            const std::string text = std::string(length, 'k') + tail;
            const std::string escaped = "\"" + EscapeOneByteAtATime(text, html) + "\"";
            // The break before a member at the given level: with indent 2, level 3 gives a newline
            // and six spaces; with indent 0 it is empty.
            const auto line = [&](int level) {
              return indent > 0 ? "\n" + std::string(static_cast<std::size_t>(level * indent), ' ') : std::string();
            };
            const std::string colon = indent > 0 ? ": " : ":";
            JsonWriter w({indent, html});
            std::string want;
            // Each object's first key holds the next object, so the indent before a key grows with
            // every level: at indent 2 and depth 110 the innermost key stands after 220 spaces.
            for (int level = 1; level <= depth; ++level) {
              w.BeginObject();
              w.Key(text);
              want += "{" + line(level) + escaped + colon;
            }
            w.String(text);
            // The innermost object gets the same key a second time: the writer does not reject
            // duplicates, and this key follows a comma instead of an opening brace.
            w.Key(text);
            w.String(text);
            want += escaped + "," + line(depth) + escaped + colon + escaped;
            for (int level = depth; level >= 1; --level) {
              w.EndObject();
              want += line(level - 1) + "}";
            }
            auto written = w.Finish();
            ASSERT_TRUE(written);
            ASSERT_EQ(*written, want) << "indent " << indent << ", length " << length << ", depth " << depth;
          }
        }
      }
    }
  }
}

// A key the caller vouches for is written as `Key` writes it, at every length, depth and layout,
// alone or with a text, and misplaced it fails as `Key` does.
TEST(JsonWriter, PlainKeysAreWrittenAsKeysAre) {
  const JsonWriterOptions layouts[] = {{0, false}, {0, true}, {2, false}, {4, true}, {0, false, true}};
  // Both runs make the same calls in the same order and differ only in the key method, so unequal
  // texts can come only from PlainKey.
  const auto write = [](const JsonWriterOptions& options, int depth, const std::string& key, bool plain) {
    JsonWriter w(options);
    const auto put = [&](const std::string& text) { plain ? w.PlainKey(text) : w.Key(text); };
    for (int level = 1; level <= depth; ++level) {
      w.BeginObject();
      put(key);
    }
    w.BeginObject();
    put(key);
    w.Int(1);
    put(key + "x");
    w.String(key);
    w.EndObject();
    for (int level = 1; level <= depth; ++level) w.EndObject();
    return w.Finish();
  };
  for (const JsonWriterOptions& options : layouts) {
    for (std::size_t length = 0; length <= 30; ++length) {
      std::string key;
      // Letters only, starting again at a after 26, because PlainKey is for keys that need no
      // escaping; length 0 gives the empty key.
      for (std::size_t idx = 0; idx < length; ++idx) key += static_cast<char>('a' + idx % 26);
      for (const int depth : {0, 1, 15, 16, 17, 31, 32, 33, 70}) {
        auto by_key = write(options, depth, key, false);
        auto by_plain_key = write(options, depth, key, true);
        ASSERT_TRUE(by_key && by_plain_key);
        ASSERT_EQ(*by_plain_key, *by_key) << "indent " << options.indent << ", length " << length << ", depth "
                                          << depth;
      }
    }
  }
  // A key with a text: as the key and then the text, for texts plain or not, short or long.
  const std::string texts[] = {"", "x", "NOT_SET", std::string(63, 'a') + "\"", std::string(64, 'b'),
                               std::string(65, 'c'), "<&>", "\xC3\xA9\xE2\x80\xA8", "\x01\n", "\xFF",
                               std::string(62, 'd') + "\xE6\x97\xA5"};
  for (const JsonWriterOptions& options : layouts) {
    for (const std::string& text : texts) {
      for (const int depth : {1, 31, 33}) {
        const auto with = [&](bool together) {
          JsonWriter w(options);
          for (int level = 1; level <= depth; ++level) {
            w.BeginObject();
            w.PlainKey("k");
          }
          w.BeginObject();
          for (const std::string_view key : {"a", "storageEngine", "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwxyz"}) {
            if (together) {
              w.PlainKeyString(key, text);
            } else {
              w.PlainKey(key);
              w.String(text);
            }
          }
          w.EndObject();
          for (int level = 1; level <= depth; ++level) w.EndObject();
          return w.Finish();
        };
        auto apart = with(false);
        auto together = with(true);
        ASSERT_TRUE(apart && together);
        ASSERT_EQ(*together, *apart) << "indent " << options.indent << ", text " << text << ", depth " << depth;
      }
    }
  }
  // Runs one misuse per place and collects what Finish reports. Nothing is checked between the
  // calls, since a failure is kept in the writer until Finish; comparing the lists then compares
  // the failure text for each place in order.
  const auto misplaced = [](const std::function<void(JsonWriter&)>& put) {
    std::vector<std::string> failures;
    const std::function<void(JsonWriter&)> kPlaces[] = {
        [](JsonWriter&) {},                             // no object open
        [](JsonWriter& w) { w.BeginArray(); },          // inside a list
        [](JsonWriter& w) {                              // a key after a key
          w.BeginObject();
          w.Key("a");
        },
    };
    for (const auto& place : kPlaces) {
      JsonWriter w;
      place(w);
      put(w);
      auto written = w.Finish();
      failures.push_back(written ? std::string("no failure") : written.error().Text());
    }
    return failures;
  };
  const auto by_key = misplaced([](JsonWriter& w) {
    w.Key("k");
    w.String("v");
  });
  EXPECT_EQ(misplaced([](JsonWriter& w) {
              w.PlainKey("k");
              w.String("v");
            }),
            by_key);
  EXPECT_EQ(misplaced([](JsonWriter& w) { w.PlainKeyString("k", "v"); }), by_key);
}

// The writer's layout, written out by hand over a generic tree: the reference the writer's own
// buffering and escaping must match byte for byte.
void WriteByHand(const JsonAny& v, const JsonWriterOptions& options, int depth, std::string& out) {
  // An indent above zero wins over break_lines. With indent 0, break_lines still gives a bare
  // newline, and with neither set the text stays on one line.
  const auto line = [&](int level) {
    if (options.indent > 0) return "\n" + std::string(static_cast<std::size_t>(level * options.indent), ' ');
    return options.break_lines ? std::string("\n") : std::string();
  };
  const bool spaced = options.indent > 0 || options.break_lines;
  // Floating-point values have no branch and reach the failure at the end, so a tree passed here
  // must hold none; SampleTree makes none.
  switch (v.type()) {
    case JsonAny::value_t::null: out += "null"; return;
    case JsonAny::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case JsonAny::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return;
    case JsonAny::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return;
    case JsonAny::value_t::string:
      out += "\"" + EscapeOneByteAtATime(v.get_ref<const std::string&>(), options.escape_html) + "\"";
      return;
    case JsonAny::value_t::array: {
      out += "[";
      bool first = true;
      for (const auto& element : v) {
        out += (first ? "" : ",") + line(depth + 1);
        WriteByHand(element, options, depth + 1, out);
        first = false;
      }
      // `first` is still true only for an empty list, which is written as [] with no break inside
      // even when indented.
      out += (first ? "" : line(depth)) + "]";
      return;
    }
    case JsonAny::value_t::object: {
      out += "{";
      bool first = true;
      for (const auto& [key, value] : v.items()) {
        out += (first ? "" : ",") + line(depth + 1) + "\"" + EscapeOneByteAtATime(key, options.escape_html) + "\":";
        if (spaced) out += " ";
        WriteByHand(value, options, depth + 1, out);
        first = false;
      }
      out += (first ? "" : line(depth)) + "}";
      return;
    }
    default: FAIL() << "no such value in the sample";
  }
}

// A seeded tree: deep and wide containers, keys and texts of every length up to past the
// writer's slices, made of plain runs, escapes, HTML characters, non-ASCII and broken UTF-8.
// `budget` bounds the number of values of the tree.
JsonAny SampleTree(std::mt19937& random, int depth, int& budget) {
  static const std::vector<std::string> pieces = {
      "plain", " text of some length ", "\"", "\\", "\n", "\t", "\x01", "\x1F", "\x7F", "<", ">", "&",
      "\xC3\xA9", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xF0\x9F\x98\x80", "\xE6\x97\xA5\xE6\x9C\xAC", "\xFF", "\xC3",
      "\xE2\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "0123456789abcdef0123456789abcdef", std::string(70, 'x')};
  const auto text = [&](std::size_t at_most) {
    std::string t;
    const std::size_t count = random() % at_most;
    for (std::size_t i = 0; i < count; ++i) t += pieces[random() % pieces.size()];
    return t;
  };
  --budget;
  // With the budget spent or at depth 60 only cases 0 to 4, the leaves, can be drawn, which ends
  // the recursion; containers already begun still fill up to their width with leaves.
  const unsigned pick = depth >= 60 || budget <= 0 ? random() % 5 : random() % 8;
  switch (pick) {
    case 0: return nullptr;
    case 1: return random() % 2 == 0;
    case 2: return static_cast<std::int64_t>(random()) - 2147483648LL;
    case 3: return random() % 20 == 0 ? text(400) : text(8);  // now and then a text past one slice
    // A multiple of 2^32, beyond the signed 64-bit range when the drawn top bit is set, so
    // unsigned writing is tested too.
    case 4: return static_cast<std::uint64_t>(random()) << 32;
    case 5:
    case 6: {
      JsonAny object = JsonAny::object();
      const unsigned width = random() % 3 == 0 ? random() % 40 : random() % 4;
      // No piece ends in a digit, so the trailing index keeps the keys of one object distinct and
      // no member replaces another.
      for (unsigned i = 0; i < width; ++i) object[text(6) + std::to_string(i)] = SampleTree(random, depth + 1, budget);
      return object;
    }
    default: {
      JsonAny array = JsonAny::array();
      const unsigned width = random() % 3 == 0 ? random() % 30 : random() % 3;
      for (unsigned i = 0; i < width; ++i) array.push_back(SampleTree(random, depth + 1, budget));
      return array;
    }
  }
}

TEST(JsonWriter, SeededTreesAreWrittenAsByHandInEveryLayoutAndInPieces) {
  std::mt19937 random(31415);
  const JsonWriterOptions layouts[] = {{2, true, false}, {2, false, false}, {0, true, false}, {0, false, true}, {3, true, true}};
  for (int n = 0; n < 300; ++n) {
    // Every tenth tree is one long chain, deeper than the indent pieces the writer keeps.
    int budget = 300;
    JsonAny tree = SampleTree(random, 0, budget);
    // Each turn wraps the tree as the first element of a new two-element list, with a number after
    // it. At most 60 levels from SampleTree and 150 from here stay well within the writer's depth
    // bound.
    if (n % 10 == 0) {
      for (int level = 0; level < 150; ++level) tree = JsonAny::array({tree, level});
    }
    for (const JsonWriterOptions& options : layouts) {
      std::string want;
      WriteByHand(tree, options, 0, want);
      const auto whole = ToJson(tree, options);
      ASSERT_TRUE(whole);
      ASSERT_EQ(*whole, want) << "tree " << n;
      // Streamed in small pieces, the same bytes.
      std::string streamed;
      JsonWriter w(options);
      w.StreamTo([&](std::string_view piece) { streamed += piece; return Failure(); }, 1 + n % 97);
      WriteJson(w, tree);
      const auto rest = w.Finish();
      ASSERT_TRUE(rest);
      ASSERT_EQ(*rest, "");
      ASSERT_EQ(streamed, want) << "tree " << n;
    }
  }
}

TEST(JsonWriter, LongTextsAreEscapedAsByHandAcrossSlices) {
  // Sequences of every length around the edges where the writer cuts a text in slices.
  const std::vector<std::string> tails = {"", "\xC3\xA9", "\xE2\x80\xA8", "\xF0\x9F\x98\x80", "\xE2\x80", "\xFF", "\"", "<"};
  for (const std::size_t length : {4090, 4093, 4094, 4095, 4096, 4097, 8190, 8191, 8192, 20000}) {
    for (const std::string& tail : tails) {
      for (const bool html : {true, false}) {
        // The second tail falls at another distance from the edge. A three-byte tail at length
        // 4094 takes bytes 4094 to 4096, so it lies across offset 4096 and must not be cut into
        // invalid halves.
        const std::string text = std::string(length, 'a') + tail + std::string(length % 7, 'b') + tail;
        const std::string want = "\"" + EscapeOneByteAtATime(text, html) + "\"";
        ASSERT_EQ(*ToJson(text, {2, html}), want) << length;
        EXPECT_EQ(EscapeJsonString(text, html), want.substr(1, want.size() - 2)) << length;
        JsonWriter w({2, html});
        w.BeginObject();
        w.Key(text);
        w.Null();
        w.EndObject();
        ASSERT_EQ(*w.Finish(), "{\n  " + want + ": null\n}") << length;
      }
    }
  }
}

TEST(JsonWriter, Numbers) {
  struct Case {
    double value;
    std::string want;
  };
  // Plain digits run from 1e-6 to below 1e21, and exponents are used outside: 1e-6 is 0.000001 but
  // 1e-7 stays 1e-7, 1e20 has 21 digits but 1e21 is 1e+21.
  const Case kCases[] = {
      {30, "30"}, {0.5, "0.5"}, {0, "0"}, {1e-6, "0.000001"}, {1e-7, "1e-7"},
      {1e20, "100000000000000000000"}, {1e21, "1e+21"}, {-2.5, "-2.5"}, {123.456, "123.456"},
  };
  for (const auto& c : kCases) EXPECT_EQ(*ToJson(c.value), c.want) << c.value;
  // JSON has no spelling for NaN or infinity, so the writer fails instead of writing invalid text.
  EXPECT_FALSE(ToJson(std::nan("")));
  EXPECT_FALSE(ToJson(std::numeric_limits<double>::infinity()));
}

// From 2^53 up every double is a whole number: `Double` gives all the digits of its exact value,
// `ShortestDouble` the shortest digits that read back, padded with zeros to the units.
TEST(JsonWriter, ShortestDoublesPadTheShortestDigitsOfLargeNumbers) {
  struct Case {
    double value;
    std::string exact;     // `Double`
    std::string shortest;  // `ShortestDouble`
  };
  // 2^63 reads back from the 16 digits 9223372036854776, so the shortest form adds three zeros to
  // reach 19 digits, while the exact form ends in 5808. From 1e21 up both use the same exponent
  // form.
  const Case kCases[] = {
      {0x1p63, "9223372036854775808", "9223372036854776000"},
      {-0x1p63, "-9223372036854775808", "-9223372036854776000"},
      {0x1p64, "18446744073709551616", "18446744073709552000"},
      {1234567890123456768.0, "1234567890123456768", "1234567890123456800"},
      {9.999999999999999e20, "999999999999999868928", "999999999999999900000"},  // the last below 1e21
      {0x1p53, "9007199254740992", "9007199254740992"},
      {0x1p53 + 2, "9007199254740994", "9007199254740994"},
      {1e20, "100000000000000000000", "100000000000000000000"},
      {1e21, "1e+21", "1e+21"},
      {1.2345678901234568e+29, "1.2345678901234568e+29", "1.2345678901234568e+29"},
      {123.456, "123.456", "123.456"},
      {1e-7, "1e-7", "1e-7"},
      {-0.0, "-0", "-0"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FormatJsonNumber(c.value), c.exact) << c.exact;
    EXPECT_EQ(FormatShortestJsonNumber(c.value), c.shortest) << c.exact;
    JsonWriter w({0, true});
    w.BeginArray();
    w.Double(c.value);
    w.ShortestDouble(c.value);
    w.EndArray();
    EXPECT_EQ(*w.Finish(), "[" + c.exact + "," + c.shortest + "]");
  }
  for (const double value : {std::nan(""), -std::numeric_limits<double>::infinity()}) {
    JsonWriter w;
    w.ShortestDouble(value);
    EXPECT_FALSE(w.Finish()) << value;
  }
}

TEST(JsonWriter, IndentsLikeTheOutputDocument) {
  JsonWriter w({2, true});
  w.BeginObject();
  // An optional without a value is written as null, while an empty vector is []; the two stay
  // distinct in the output and neither is left out.
  WriteField(w, "records", std::optional<std::vector<int>>());
  WriteField(w, "empty", std::vector<int>{});
  WriteField(w, "list", std::vector<int>{1, 2});
  w.Key("object");
  w.BeginObject();
  w.EndObject();
  WriteField(w, "type", std::string());
  w.EndObject();
  auto text = w.Finish();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n  \"records\": null,\n  \"empty\": [],\n  \"list\": [\n    1,\n    2\n  ],\n"
            "  \"object\": {},\n  \"type\": \"\"\n}");
  EXPECT_EQ(*ToJson(std::vector<int>{1, 2}, {0, true}), "[1,2]");
}

TEST(JsonWriter, LineBreaksWithoutIndentation) {
  const std::map<std::string, std::string> members{{"b", "1"}, {"a", "<&>\u2028"}};
  // The third option breaks lines at indent 0 and, as with an indent, puts a space after the
  // colon. Members come out as a before b because std::map holds its keys sorted.
  EXPECT_EQ(*ToJson(members, {0, true, true}), "{\n\"a\": \"\\u003c\\u0026\\u003e\\u2028\",\n\"b\": \"1\"\n}");
  EXPECT_EQ(*ToJson(std::vector<std::vector<int>>{{1}, {}}, {0, false, true}), "[\n[\n1\n],\n[]\n]");
  EXPECT_EQ(*ToJson(std::map<std::string, int>{}, {0, true, true}), "{}");
}

// `parent` owns its node, so a ring of parents keeps itself alive and must be broken by hand after
// use.
struct Node {
  std::string name;
  std::shared_ptr<Node> parent;
};
void WriteJson(JsonWriter& w, const Node& n) {
  w.BeginObject();
  WriteField(w, "name", n.name);
  // Writing the parent comes back to this function for a non-null pointer, so a chain of n nodes
  // nests n objects; a null pointer ends it with null.
  WriteField(w, "parent", n.parent);
  w.EndObject();
}

TEST(JsonWriter, SharedRecordsAreWrittenInFullAndCyclesFail) {
  auto root = std::make_shared<Node>(Node{"root", nullptr});
  // The root appears twice side by side, never inside itself, so both copies are written out; only
  // a record met again while it is still open counts as a cycle.
  std::vector<std::shared_ptr<Node>> two = {root, root, nullptr};
  EXPECT_EQ(*ToJson(two, {0, true}), "[{\"name\":\"root\",\"parent\":null},{\"name\":\"root\",\"parent\":null},null]");

  auto self = std::make_shared<Node>(Node{"self", nullptr});
  self->parent = self;
  auto text = ToJson(self);
  EXPECT_FALSE(text);
  self->parent.reset();  // break the cycle so the test does not leak
}

TEST(JsonWriter, CyclesAreFoundAtAnyDepthOfNestedRecords) {
  // A chain of records deeper than the few the writer looks through one by one.
  for (const int length : {3, 16, 17, 40}) {
    std::vector<std::shared_ptr<Node>> chain;
    for (int i = 0; i < length; ++i) chain.push_back(std::make_shared<Node>(Node{std::to_string(i), nullptr}));
    for (int i = 0; i + 1 < length; ++i) chain[i]->parent = chain[i + 1];
    // Every node is an element and also carries its parents after it, so 40 nodes give 40 + 39 +
    // ... + 1 = 820 objects, none of them within itself.
    const auto written = ToJson(chain, {0, true});
    ASSERT_TRUE(written) << length;
    // The last node points to the first, the middle or itself. Writing still begins at the front,
    // so with the later targets the cycle starts below the first record.
    for (const int back : {0, length / 2, length - 1}) {
      chain.back()->parent = chain[back];  // a cycle through every record from `back` on
      const auto cycle = ToJson(chain.front(), {0, true});
      ASSERT_FALSE(cycle) << length << " " << back;
      EXPECT_EQ(cycle.error().Text(), "json: unsupported value: encountered a cycle");
      chain.back()->parent.reset();
    }
    // Written in turn, not nested: the same record twice is no cycle.
    EXPECT_TRUE(ToJson(std::vector<std::shared_ptr<Node>>{chain.front(), chain.front()}, {0, true})) << length;
    for (auto& node : chain) node->parent.reset();
  }
}

TEST(JsonWriter, AFailureLeavesNoText) {
  JsonWriter w;
  w.BeginArray();
  w.String("kept?");
  // The failure sticks: the calls after it are ignored and Finish gives it back in place of the
  // text already written.
  w.Fail(Failure::New("boom"));
  w.String("ignored");
  w.EndArray();
  auto text = w.Finish();
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().Text(), "boom");
}

TEST(JsonWriter, NestingPastTheDepthBoundFailsAndNamesTheBound) {
  // The bound itself is allowed and one level more is not. Without indent each list takes one byte
  // per bracket, so a depth of 1000 gives 2000 bytes.
  for (const int depth : {JsonWriter::kMaxDepth, JsonWriter::kMaxDepth + 1}) {
    JsonWriter w({0, false});
    for (int level = 0; level < depth; ++level) w.BeginArray();
    for (int level = 0; level < depth; ++level) w.EndArray();
    auto text = w.Finish();
    if (depth <= JsonWriter::kMaxDepth) {
      ASSERT_TRUE(text) << text.error().Text();
      EXPECT_EQ(text->size(), 2 * static_cast<std::size_t>(depth));
      continue;
    }
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().Text(), "json: nesting too deep");
    EXPECT_EQ(BoundOf(text.error()), "JSON output nested deeper than 1000 levels");
  }
}

// A document with nesting, long and escaped texts and every kind of value, written by `w`.
void WriteSample(JsonWriter& w) {
  w.BeginObject();
  w.Key("records");
  w.BeginArray();
  // Titles grow from 0 to 39 * 37 = 1443 filler letters, so the escapes at their ends land at many
  // different offsets from the chunk borders.
  for (int idx = 0; idx < 40; ++idx) {
    w.BeginObject();
    WriteField(w, "id", idx);
    WriteField(w, "title", std::string(static_cast<std::size_t>(idx * 37), 'x') + "<\"\u00e9\x01>");
    WriteField(w, "empty", std::vector<int>{});
    WriteField(w, "none", std::optional<std::string>());
    WriteField(w, "ratio", idx / 8.0);
    WriteField(w, "on", idx % 2 == 0);
    w.EndObject();
  }
  w.EndArray();
  WriteField(w, "type", std::string("POSTMAN_COLLECTION"));
  w.EndObject();
}

TEST(JsonWriter, StreamedPiecesMakeTheSameTextAtEveryChunkSize) {
  JsonWriter whole({2, true});
  WriteSample(whole);
  const auto want = whole.Finish();
  ASSERT_TRUE(want);
  // The largest size exceeds the document, so the text may come in one piece; Finish must still
  // hand it to the sink and return an empty string.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, std::size_t{4096},
                                  std::size_t{1} << 20}) {
    JsonWriter w({2, true});
    std::string streamed;
    std::size_t pieces = 0;
    w.StreamTo(
        [&](std::string_view piece) {
          streamed += piece;
          ++pieces;
          return Failure();
        },
        chunk);
    WriteSample(w);
    const auto rest = w.Finish();
    ASSERT_TRUE(rest) << chunk;
    EXPECT_EQ(*rest, "") << chunk;
    EXPECT_EQ(streamed, *want) << chunk;
    if (chunk < want->size()) {
      EXPECT_GT(pieces, 1u) << chunk;
    }
  }
}

TEST(JsonWriter, AFailingSinkFailsTheDocumentAndIsNotCalledAgain) {
  JsonWriter w({2, true});
  int calls = 0;
  w.StreamTo(
      [&](std::string_view) {
        ++calls;
        // The sink's failure becomes the document's own, word for word. A single call is expected
        // although most of the document is still to come, since nothing more may be sent after a
        // failed write.
        return Failure::New("write out.json: no space left on device");
      },
      16);
  WriteSample(w);
  const auto text = w.Finish();
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().Text(), "write out.json: no space left on device");
  EXPECT_EQ(calls, 1);
}

// A value written through `Repeated`, counting the times its text is made.
struct Pair {
  int a = 0;
  std::string b;
  // Compares both members, which are all that is written, so equal pairs give equal text; a
  // written member left out of the comparison would let stale text be reused.
  friend bool operator==(const Pair&, const Pair&) = default;
};

void WritePlain(JsonWriter& w, const Pair& v) {
  w.BeginObject();
  w.Key("a");
  w.Int(v.a);
  w.Key("b");
  w.String(v.b);
  w.EndObject();
}

void WriteRepeated(JsonWriter& w, const Pair& v, int& made) {
  // Repeated takes three callbacks: whether the kept value matches, how to write the value, and
  // what to keep. The last returns a copy, so the kept pair does not follow later changes to v.
  w.Repeated<Pair>([&](const Pair& kept) { return kept == v; },
                   [&] {
                     ++made;
                     WritePlain(w, v);
                   },
                   [&] { return v; });
}

// The same document, once with `write` for the pairs and once written plainly: members at two
// depths, pairs that repeat and pairs that change, and pairs in a list, which are never reused.
template <class Write>
void WritePairs(JsonWriter& w, const Write& write) {
  const Pair blank{0, "x<"};
  const Pair other{1, "y"};
  w.BeginArray();
  // Three runs of two. The blank pair returns after the other one and its text must be made again,
  // so only the latest value is kept for each depth.
  for (const Pair* pair : {&blank, &blank, &other, &other, &blank, &blank}) {
    w.BeginObject();
    w.Key("pair");
    write(*pair);
    w.Key("deeper");
    w.BeginObject();
    w.Key("pair");
    write(*pair);
    w.EndObject();
    w.Key("listed");
    w.BeginArray();
    write(*pair);
    write(*pair);
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
}

TEST(JsonWriter, ARepeatedValueGivesTheTextItWouldBeWrittenAs) {
  for (const JsonWriterOptions options : {JsonWriterOptions{2, true}, JsonWriterOptions{0, false},
                                          JsonWriterOptions{0, true, true}, JsonWriterOptions{4, false}}) {
    JsonWriter plain(options);
    WritePairs(plain, [&](const Pair& v) { WritePlain(plain, v); });
    const auto want = plain.Finish();
    ASSERT_TRUE(want);
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{100}}) {
      SCOPED_TRACE(chunk);
      JsonWriter w(options);
      std::string streamed;
      // At chunk 0 no sink is set and Finish returns the whole text; otherwise `streamed` has all
      // of it. Joining the two below covers both.
      if (chunk > 0) {
        w.StreamTo([&](std::string_view piece) { streamed += piece; return Failure(); }, chunk);
      }
      int made = 0;
      WritePairs(w, [&](const Pair& v) { WriteRepeated(w, v, made); });
      const auto text = w.Finish();
      ASSERT_TRUE(text);
      EXPECT_EQ(streamed + *text, *want);
      // Made once at each of its two depths for each run of equal values (three runs), and every
      // time in a list (two of each of the six pairs).
      EXPECT_EQ(made, 3 * 2 + 6 * 2);
    }
  }
}

TEST(JsonWriter, ARepeatedValueChangedAfterItWasWrittenIsWrittenAnew) {
  JsonWriter w({0, false});
  Pair v{1, "a"};
  int made = 0;
  w.BeginObject();
  w.Key("first");
  WriteRepeated(w, v, made);
  // The same object is passed again with new content. A match by address would reuse the first
  // text; the kept copy still has "a" in its member b, so it differs.
  v.b = "b";
  w.Key("second");
  WriteRepeated(w, v, made);
  w.EndObject();
  EXPECT_EQ(*w.Finish(), R"({"first":{"a":1,"b":"a"},"second":{"a":1,"b":"b"}})");
  EXPECT_EQ(made, 2);
}

TEST(JsonWriter, GenericValues) {
  JsonAny any = JsonAny::parse(R"({"z":1,"a":[true,null,1.5,"x<"]})");
  // Members keep the order of the parsed text, z before a, where WriteCanonicalJson would sort
  // them.
  EXPECT_EQ(*ToJson(any, {0, true}), R"({"z":1,"a":[true,null,1.5,"x\u003c"]})");
}

}  // namespace
}  // namespace corvantis::common

/*
 * Exercises the conversion between text with {{...}} placeholders and a block-and-entity draft, in
 * both directions. Forward tests go through Convert, which splits text into blocks, strips the
 * braces from supported placeholders and records each as a byte range whose key points into the
 * draft's entity map. Backward tests hand drafts to FromDraft, either straight from memory or
 * after a trip through JSON, and compare the rebuilt text. Most tests are tables of cases walked
 * by one loop, with failures checked by their exact message as well as by error value. Block keys
 * and some identifiers are random, so tests either seed the generator, read the value from the
 * result or check only its shape.
 */
#include "common/is/draft-transformer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/common.hpp"
#include "common/json-reader.hpp"
#include "common/json-writer.hpp"
#include "types/json-read.hpp"

namespace corvantis::common::is {
namespace {

using types::DraftBlock;
using types::DraftEntity;
using types::DraftEntityRange;
using types::DraftEntityReferenceMetadata;
using types::DraftState;

// A complete reference with every option that ReferenceMetadata checks. The path and the default
// value hold a colon and a comma in escaped form (%3A and %2C), because those two characters
// separate the options themselves. FromDraft gives back this very text, so the order of the
// options matters too.
constexpr std::string_view kReference =
    "{{@r=step-index:2,segment:request-body,path:a%3Ab,missing-value:use-null,default-value:d%2Ce}}";

// Accepts ten characters from 1 to 9. A zero fails the check, so "1234567890" is not an identifier
// of this shape even though it has ten digits.
bool IsReferenceID(const std::string& id) {
  return id.size() == 10 && id.find_first_not_of("123456789") == std::string::npos;
}

// Builds a new transformer for each call, so cases in a table can't influence one another through
// transformer state. The random generator is outside of it and does carry on from call to call
// unless a test seeds it.
Result<DraftConversion> Convert(std::string_view text, bool multiline, DraftTransformerOptions options = {}) {
  return NewDraftTransformer(std::move(options)).ToDraft(text, multiline);
}

// The draft as the step store keeps it: written to JSON and read back.
Result<DraftState> ThroughJson(const DraftState& draft) {
  auto text = ToJson(draft, {0, false});
  if (!text) return text.error();
  DraftState back;
  // A Failure converts to true when something went wrong, the reverse of a Result, which is true
  // on success.
  if (Failure failure = FromJson(*text, back)) return failure;
  return back;
}

std::string Compact(const DraftState& draft) {
  auto text = ToJson(draft, {0, false});
  // A failed write comes back as text in angle brackets instead of stopping the test, so a
  // comparison with expected JSON fails and shows the reason.
  return text ? *text : "<" + text.error().Text() + ">";
}

// The worked example: a global x at byte 2 (5 bytes) and a random String at byte 10 (11 bytes).
TEST(DraftTransformer, WorkedExample) {
  // The generator is seeded twice with the same number. The first run draws the five characters
  // that the conversion will draw as its block key, and the second puts the generator back to the
  // start. This works only while the block key is the first thing drawn during the conversion.
  SeedRandomForTesting(11);
  const std::string block_key = RandomString(5);
  SeedRandomForTesting(11);
  auto got = Convert("a {{x}} b {{$String}}", false);
  ASSERT_TRUE(got) << got.error().Text();
  // Range offsets count in the stripped text, not in the source. The String placeholder starts at
  // source byte 10, but the four braces of {{x}} before it are gone, so its offset is 6. Its
  // length is 6 as well, for the key without braces and dollar sign. The visible text keeps the
  // capital letter while the entity's type and id are in lower case.
  EXPECT_EQ(Compact(got->Draft),
            R"({"blocks":[{"data":null,"depth":0,"entityRanges":[{"key":0,"length":1,"offset":2},)"
            R"({"key":1,"length":6,"offset":6}],"inlineStyleRanges":null,"key":")" +
                block_key +
                R"(","text":"a x b String","type":"unstyled"}],"entityMap":{)"
                R"("0":{"type":"global","mutability":"IMMUTABLE","data":{"type":"","id":"","meta":null}},)"
                R"("1":{"type":"random","mutability":"IMMUTABLE","data":{"type":"string","id":"string","meta":null}}}})");
  ASSERT_EQ(got->Strings.size(), 1u);
  EXPECT_EQ(got->Strings[0]->Source(), "a {{x}} b {{$String}}");
  EXPECT_EQ(got->Strings[0]->Placeholders().size(), 2u);
}

// Fixes how text becomes blocks when it has no placeholders. With multiline set, n line breaks
// give n + 1 blocks, CR LF counting as one break, so "\n\n" gives three empty blocks. Empty text
// still gives one block, never an empty list.
TEST(DraftTransformer, LinesOfTheText) {
  struct Case {
    std::string_view text;
    bool multiline;
    std::vector<std::string> blocks;
  };
  const Case kCases[] = {
      {"a\r\nb\rc\n", true, {"a", "b", "c", ""}},  // CR LF, lone CR, a final LF: the last line is empty
      {"a\r\nb\rc\n", false, {"abc"}},             // line breaks removed, nothing in their place
      {"abc", false, {"abc"}},
      {"abc", true, {"abc"}},
      {"", true, {""}},
      {"", false, {""}},
      {"\n\n", true, {"", "", ""}},
  };
  for (const auto& c : kCases) {
    auto got = Convert(c.text, c.multiline);
    ASSERT_TRUE(got) << c.text;
    ASSERT_TRUE(got->Draft.Blocks);
    std::vector<std::string> texts;
    for (const auto& block : *got->Draft.Blocks) {
      texts.push_back(block->Text);
      EXPECT_EQ(block->Type, "unstyled");
      EXPECT_EQ(block->Key.size(), 5u);
      // Keys are random, so only their alphabet and length can be checked here.
      EXPECT_EQ(block->Key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << block->Key;
      // A block without placeholders has no range list at all, while the draft's entity map is
      // present and empty. In JSON this is the difference between null and {}, which
      // EmptyTextJsonForm pins down.
      EXPECT_FALSE(block->EntityRanges) << c.text;
    }
    EXPECT_EQ(texts, c.blocks) << c.text << " multiline=" << c.multiline;
    ASSERT_TRUE(got->Draft.EntityMap);
    EXPECT_TRUE(got->Draft.EntityMap->empty());
    ASSERT_EQ(got->Strings.size(), c.blocks.size());
    // The interpolated strings run parallel to the blocks, one for each line, and hold the line
    // without its line break.
    for (std::size_t idx = 0; idx < c.blocks.size(); ++idx) EXPECT_EQ(got->Strings[idx]->Source(), c.blocks[idx]);
  }
}

TEST(DraftTransformer, EmptyTextJsonForm) {
  auto got = Convert("", false);
  ASSERT_TRUE(got);
  // The key has to be taken from the result before the expected JSON can be built, as this test
  // does not seed the generator.
  const std::string key = (*got->Draft.Blocks)[0]->Key;
  EXPECT_EQ(Compact(got->Draft), R"({"blocks":[{"data":null,"depth":0,"entityRanges":null,"inlineStyleRanges":null,"key":")" +
                                     key + R"(","text":"","type":"unstyled"}],"entityMap":{}})");
}

// Checks two counters that behave differently: offsets start again at 0 in each block, while
// entity numbers continue through the whole draft. In the first case the second line "x{{b}}" has
// its range at offset 1, but its key is 2 because the first line used 0 and 1.
TEST(DraftTransformer, RangesAndEntityNumbers) {
  struct Range {
    // The order here is key, offset, length. DraftEntityRange itself is initialized as key,
    // length, offset, so values can't be copied between the two without swapping.
    std::int64_t key, offset, length;
  };
  struct Case {
    std::string_view text;
    std::vector<std::string> blocks;
    std::vector<std::vector<Range>> ranges;
    // Entity types by number.
    std::vector<std::string> entities;
  };
  // Placeholders that stay in the text still count towards later offsets: "{{fn(x)}} " keeps its
  // ten bytes, so the "a" after it is at 10. In the nested case "a{{b}}c" is one key of seven
  // bytes, and with " and " behind it the next range starts at 12.
  const Case kCases[] = {
      {"{{a}} {{$String}}\nx{{b}}",
       {"a String", "xb"},
       {{{0, 0, 1}, {1, 2, 6}}, {{2, 1, 1}}},
       {"global", "random", "global"}},  // numbers run across blocks
      {"{{a}}{{a}}", {"aa"}, {{{0, 0, 1}, {1, 1, 1}}}, {"global", "global"}},  // written twice: two of each
      {"{{fn(x)}} {{a}}", {"{{fn(x)}} a"}, {{{0, 10, 1}}}, {"global"}},          // the call stays, full length
      {"{{%y}} {{a}} {{%long one}} {{$tmpl}}",
       {"{{%y}} a {{%long one}} tmpl"},
       {{{0, 7, 1}, {1, 23, 4}}},
       {"global", "template"}},
      {"{{\xc3\xa9\xc3\xa9}}!", {"\xc3\xa9\xc3\xa9!"}, {{{0, 0, 4}}}, {"global"}},  // bytes, not characters
      {"\xc3\xa9{{ k }}", {"\xc3\xa9 k "}, {{{0, 2, 3}}}, {"global"}},               // the key keeps its blanks
      {"{{a{{b}}c}} and {{d}}", {"a{{b}}c and d"}, {{{0, 0, 7}, {1, 12, 1}}}, {"global", "global"}},
      {"{{a}}\n\n{{b}}", {"a", "", "b"}, {{{0, 0, 1}}, {}, {{1, 0, 1}}}, {"global", "global"}},
  };
  for (const auto& c : kCases) {
    auto got = Convert(c.text, true);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Text();
    const auto& blocks = *got->Draft.Blocks;
    // The sizes are asserted before indexing, since the loop below uses the same index for the
    // actual and the expected blocks.
    ASSERT_EQ(blocks.size(), c.blocks.size()) << c.text;
    for (std::size_t block_idx = 0; block_idx < blocks.size(); ++block_idx) {
      EXPECT_EQ(blocks[block_idx]->Text, c.blocks[block_idx]) << c.text;
      const auto& want = c.ranges[block_idx];
      // An empty list in the table stands for a missing range list, not for a list with no
      // members.
      if (want.empty()) {
        EXPECT_FALSE(blocks[block_idx]->EntityRanges) << c.text;
        continue;
      }
      ASSERT_TRUE(blocks[block_idx]->EntityRanges) << c.text;
      const auto& ranges = *blocks[block_idx]->EntityRanges;
      ASSERT_EQ(ranges.size(), want.size()) << c.text;
      for (std::size_t range_idx = 0; range_idx < ranges.size(); ++range_idx) {
        EXPECT_EQ(ranges[range_idx]->Key, want[range_idx].key) << c.text << " range " << range_idx;
        EXPECT_EQ(ranges[range_idx]->Offset, want[range_idx].offset) << c.text << " range " << range_idx;
        EXPECT_EQ(ranges[range_idx]->Length, want[range_idx].length) << c.text << " range " << range_idx;
      }
    }
    const auto& entities = *got->Draft.EntityMap;
    ASSERT_EQ(entities.size(), c.entities.size()) << c.text;
    for (std::size_t number = 0; number < c.entities.size(); ++number) {
      // Looking up 0 to n - 1 after checking that the map has n entries proves that the numbers
      // start at 0 and have no gaps.
      const auto& entity = entities.at(static_cast<std::int64_t>(number));
      EXPECT_EQ(entity->Type, c.entities[number]) << c.text << " entity " << number;
      EXPECT_EQ(entity->Mutability, "IMMUTABLE");
    }
  }
}

// Shows where an entity's identifier comes from. For global and template placeholders the one
// written as _id comes first, then the map in the options, and otherwise it stays empty. Random
// ones use their written _id or else the lower-case type name. References get fresh digits even
// when an _id is written, as the last case shows.
TEST(DraftTransformer, EntitiesByKind) {
  struct Case {
    std::string_view placeholder;
    DraftTransformerOptions options;
    std::string type;
    std::string data_type;
    std::string id;  // "<ref>" for ten fresh digits
  };
  // Keys of this map carry the dollar sign for templates but no prefix for globals. The $String
  // entry is there to prove that random placeholders ignore the map: the case expects "string",
  // not "333".
  auto ids = std::make_shared<const std::map<std::string, std::string>>(
      std::map<std::string, std::string>{{"x", "111"}, {"$tmpl", "222"}, {"$String", "333"}});
  const Case kCases[] = {
      {"{{x}}", {}, "global", "", ""},
      {"{{x=_id:abc}}", {}, "global", "", "abc"},  // as written, not decoded
      {"{{x}}", {false, ids}, "global", "", "111"},
      {"{{x=_id:own}}", {false, ids}, "global", "", "own"},  // its own identifier wins
      {"{{$String}}", {}, "random", "string", "string"},
      {"{{$EMAIL=_id:77}}", {}, "random", "email", "77"},
      {"{{$String}}", {false, ids}, "random", "string", "string"},  // random ones are not looked up
      {"{{$tmpl}}", {}, "template", "", ""},
      {"{{$tmpl=_id:t1}}", {}, "template", "", "t1"},
      {"{{$tmpl}}", {false, ids}, "template", "", "222"},
      {std::string_view(kReference), {}, "reference", "", "<ref>"},
      {"{{@r=step-index:1,segment:request-body,path:p,missing-value:use-null,_id:5}}", {}, "reference", "", "<ref>"},
  };
  for (const auto& c : kCases) {
    auto got = Convert(c.placeholder, false, c.options);
    ASSERT_TRUE(got) << c.placeholder << ": " << got.error().Text();
    // One placeholder must give exactly one entity, which makes the lookup of number 0 below
    // valid.
    ASSERT_EQ(got->Draft.EntityMap->size(), 1u) << c.placeholder;
    const auto& entity = *got->Draft.EntityMap->at(0);
    EXPECT_EQ(entity.Type, c.type) << c.placeholder;
    EXPECT_EQ(entity.Data.Type, c.data_type) << c.placeholder;
    // A reference's identifier can't be known ahead, so only its shape is checked. The metadata
    // record goes with references alone; the other kinds must leave it absent.
    if (c.id == "<ref>") {
      EXPECT_TRUE(IsReferenceID(entity.Data.ID)) << c.placeholder << ": " << entity.Data.ID;
      EXPECT_NE(entity.Data.Meta.Reference(), nullptr) << c.placeholder;
    } else {
      EXPECT_EQ(entity.Data.ID, c.id) << c.placeholder;
      EXPECT_TRUE(entity.Data.Meta.IsAbsent()) << c.placeholder;
    }
  }
}

// With the first option set to true, a random placeholder gets ten digits instead of its type
// name. The same placeholder written twice must get two different identifiers, so they can't be
// derived from its text.
TEST(DraftTransformer, RandomIdentifiersWhenAsked) {
  auto got = Convert("{{$Number}} {{$Number}}", false, {true, nullptr});
  ASSERT_TRUE(got);
  const auto& entities = *got->Draft.EntityMap;
  ASSERT_EQ(entities.size(), 2u);
  const auto& placeholders = got->Strings[0]->Placeholders();
  for (std::int64_t number = 0; number < 2; ++number) {
    const std::string& id = entities.at(number)->Data.ID;
    EXPECT_TRUE(IsReferenceID(id)) << id;
    EXPECT_EQ(entities.at(number)->Data.Type, "number");
    // The identifier is the one the returned interpolated string carries.
    EXPECT_EQ(placeholders[static_cast<std::size_t>(number)]->Options()->ID(), id);
  }
  EXPECT_NE(entities.at(0)->Data.ID, entities.at(1)->Data.ID);
}

// Repeating a seed must repeat the whole draft. Comparing the JSON covers block keys, reference
// identifiers and the identifier of the random placeholder in one step, so a source of randomness
// outside the seeded generator would show up as a difference.
TEST(DraftTransformer, BlockKeysAndReferenceIdentifiersFromTheSeededGenerator) {
  const std::string text = std::string(kReference) + "\n{{$Email}} " + std::string(kReference);
  SeedRandomForTesting(5);
  auto first = Convert(text, true, {true, nullptr});
  SeedRandomForTesting(5);
  auto second = Convert(text, true, {true, nullptr});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Compact(first->Draft), Compact(second->Draft));
  // Every reference gets an identifier of its own.
  EXPECT_NE(first->Draft.EntityMap->at(0)->Data.ID, first->Draft.EntityMap->at(2)->Data.ID);
}

// ToDraftBlock handles a single line and knows nothing of other blocks, so it leaves every range
// key at 0 and returns the entities as a list beside the block. ToDraft can then number them
// across blocks. Until it does, the position in the two lists is the only link between a range and
// its entity.
TEST(DraftTransformer, OneBlockBeforeNumbering) {
  auto transformer = NewDraftTransformer({});
  auto got = transformer.ToDraftBlock("{{$tmpl}} {{b}} {{%c}} {{$Number}}");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->Block->Text, "tmpl b {{%c}} Number");
  ASSERT_TRUE(got->Block->EntityRanges);
  const auto& ranges = *got->Block->EntityRanges;
  ASSERT_EQ(ranges.size(), 3u);
  ASSERT_EQ(got->Entities.size(), 3u);
  // Offsets in "tmpl b {{%c}} Number". The {{%c}} gets neither range nor entity, but its six bytes
  // stay in the text and push Number to 14.
  const std::vector<std::pair<std::int64_t, std::string>> want = {{0, "template"}, {5, "global"}, {14, "random"}};
  for (std::size_t idx = 0; idx < want.size(); ++idx) {
    EXPECT_EQ(ranges[idx]->Key, 0);  // numbered by ToDraft
    EXPECT_EQ(ranges[idx]->Offset, want[idx].first);
    EXPECT_EQ(got->Entities[idx]->Type, want[idx].second);  // entity i belongs to range i
  }
  EXPECT_EQ(got->String->Source(), "{{$tmpl}} {{b}} {{%c}} {{$Number}}");
}

// Follows a reference's options into the metadata record and then into JSON, where the names
// change from the dashed form, such as step-index, to stepIndex.
TEST(DraftTransformer, ReferenceMetadata) {
  auto got = Convert(kReference, false);
  ASSERT_TRUE(got) << got.error().Text();
  const auto* meta = got->Draft.EntityMap->at(0)->Data.Meta.Reference();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->StepIndex, 2);
  EXPECT_EQ(meta->Segment, "request-body");
  EXPECT_EQ(meta->Path, "a:b");  // escapes resolved
  EXPECT_EQ(meta->MissingValue, "use-null");
  EXPECT_EQ(meta->DefaultValue, "d,e");

  // Written with the record's keys.
  const std::string id = got->Draft.EntityMap->at(0)->Data.ID;
  EXPECT_NE(Compact(got->Draft).find(R"("data":{"type":"","id":")" + id +
                                     R"(","meta":{"stepIndex":2,"segment":"request-body","path":"a:b",)"
                                     R"("missingValue":"use-null","defaultValue":"d,e"}})"),
            std::string::npos)
      << Compact(got->Draft);

  // No default value, a step index that is no number (read as 0).
  got = Convert("{{@r=step-index:x,segment:response-headers,path:p,missing-value:test-fails}}", false);
  ASSERT_TRUE(got) << got.error().Text();
  // The pointer has to be fetched again, since the earlier one pointed into the result that the
  // assignment has just replaced.
  meta = got->Draft.EntityMap->at(0)->Data.Meta.Reference();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->StepIndex, 0);
  EXPECT_EQ(meta->DefaultValue, "");
}

// Lists text that can't become a draft. The step index is checked before the other reference
// options: a bare {{@r}} lacks all of them and still reports only the step index. The other
// reference cases leave out or spoil one option each, so they don't depend on the order of the
// later checks.
TEST(DraftTransformer, Refusals) {
  // Completes a reference after its step index with valid options, so that the step index or the
  // key is the only thing wrong.
  const std::string kValid = ",segment:request-body,path:p,missing-value:use-null}}";
  struct Case {
    std::string text;
    const Failure& value;
    std::string message;
  };
  // For an unsupported type the message names the first character inside the braces, which is why
  // {{=x}} ends in "type==". Placeholders are handled from the right. Replacing the rightmost
  // first leaves the byte positions of those to its left unchanged.
  const Case kCases[] = {
      {"{{$}}", ErrDraftTransformerEmptyPlaceholderKey(), "ERR_DRAFT_TRANSFORMER: extracted placeholder key is empty"},
      {"{{$}}{{x}}", ErrDraftTransformerEmptyPlaceholderKey(),
       "ERR_DRAFT_TRANSFORMER: extracted placeholder key is empty"},
      {"{{@=step-index:1" + kValid, ErrDraftTransformerEmptyPlaceholderKey(),
       "ERR_DRAFT_TRANSFORMER: extracted placeholder key is empty"},
      {"{{=x}}", ErrDraftTransformerUnsupportedType(),
       "ERR_DRAFT_TRANSFORMER: provided placeholder type is not supported: type=="},
      {"a {{^x}} b", ErrDraftTransformerUnsupportedType(),
       "ERR_DRAFT_TRANSFORMER: provided placeholder type is not supported: type=^"},
      {"{{@r}}", ErrDraftTransformerInvalidStepIndex(),
       "ERR_DRAFT_TRANSFORMER: provided `StepIndex` is invalid. step-index=nil"},
      {"{{@r=segment:request-body}}", ErrDraftTransformerInvalidStepIndex(),
       "ERR_DRAFT_TRANSFORMER: provided `StepIndex` is invalid. step-index=nil"},
      {"{{@r=step-index:-1" + kValid, ErrDraftTransformerInvalidStepIndex(),
       "ERR_DRAFT_TRANSFORMER: provided `StepIndex` is invalid. step-index=-1"},
      {"{{@r=step-index:1,segment:request-body,missing-value:use-null}}", ErrDraftTransformerMissingPath(),
       "ERR_DRAFT_TRANSFORMER: missing `Path`"},
      {"{{@r=step-index:1,path:p,missing-value:use-null}}", ErrDraftTransformerMissingSegment(),
       "ERR_DRAFT_TRANSFORMER: missing `Segment`"},
      {"{{@r=step-index:1,segment:RESPONSE-BODY,path:p,missing-value:use-null}}", ErrDraftTransformerInvalidSegment(),
       "ERR_DRAFT_TRANSFORMER: invaild `Segment`. segment=RESPONSE-BODY"},
      {"{{@r=step-index:1,segment:request-body,path:p}}", ErrDraftTransformerMissingMissingValueAct(),
       "ERR_DRAFT_TRANSFORMER: missing `MissingValue`"},
      {"{{@r=step-index:1,segment:request-body,path:p,missing-value:use-nil}}",
       ErrDraftTransformerInvalidMissingValueAct(),
       "ERR_DRAFT_TRANSFORMER: invaild `MissingValue`. missing-value=use-nil"},
      // From the end of the line: the reference on the right is reported, not the type on the left.
      {"{{=x}} {{@r}}", ErrDraftTransformerInvalidStepIndex(),
       "ERR_DRAFT_TRANSFORMER: provided `StepIndex` is invalid. step-index=nil"},
      // A failing later line fails the whole text.
      {"{{a}}\n{{=b}}", ErrDraftTransformerUnsupportedType(),
       "ERR_DRAFT_TRANSFORMER: provided placeholder type is not supported: type=="},
  };
  for (const auto& c : kCases) {
    auto got = Convert(c.text, true);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().Text(), c.message) << c.text;
    // A failure with details added must still match the specific error value and also the general
    // one, so callers can test for either without reading the text.
    EXPECT_TRUE(got.error().Is(c.value)) << c.text;
    EXPECT_TRUE(got.error().Is(ErrDraftTransformer())) << c.text;
  }
}

// Shows what survives a trip to a draft and back. Globals and random placeholders lose their
// options, templates keep only _id, and references lose theirs but always gain default-value, even
// when it is empty. Line breaks come back as LF whatever they were. The calls and % placeholders
// here survive because they were left in the text with their braces.
TEST(DraftTransformer, RoundTripThroughStoredJson) {
  struct Case {
    std::string_view text;
    bool multiline;
    std::string_view back;
  };
  const Case kCases[] = {
      {"a {{x}} b {{$String}}", false, "a {{x}} b {{$String}}"},
      {"{{$tmpl=_id:t1}}", false, "{{$tmpl=_id:t1}}"},
      {"{{$tmpl=_id:t1,other:2}}", false, "{{$tmpl=_id:t1}}"},
      {"{{host=_id:abc}}/path", false, "{{host}}/path"},  // a global comes back bare
      {"{{$String=_id:1234567890}}", false, "{{$String}}"},
      {"{{@r=_id:9,step-index:3,segment:response-body,path:a%3Ab,missing-value:test-fails}}", false,
       "{{@r=step-index:3,segment:response-body,path:a%3Ab,missing-value:test-fails,default-value:}}"},
      {kReference, false, kReference},
      {"{{a}}\n{{b}}", true, "{{a}}\n{{b}}"},
      {"x {{%y}} {z} }}{{\n{{a}}", true, "x {{%y}} {z} }}{{\n{{a}}"},  // braces in a block without ranges
      {"{{fn(x)}} {{a}}", false, "{{fn(x)}} {{a}}"},
      {"{{ k }} \xc3\xa9{{\xc3\xa9}}", false, "{{ k }} \xc3\xa9{{\xc3\xa9}}"},
      {"vault {{vault:a:b}}", false, "vault {{vault:a:b}}"},
      {"{{host:8080}} {{secret:API_KEY}}", false, "{{host:8080}} {{secret:API_KEY}}"},
      {"a\r\nb", true, "a\nb"},
      {"", true, ""},
  };
  for (const auto& c : kCases) {
    auto draft = Convert(c.text, c.multiline);
    ASSERT_TRUE(draft) << c.text << ": " << draft.error().Text();
    // In memory, with the metadata record.
    auto direct = DraftTransformer::FromDraft(&draft->Draft);
    ASSERT_TRUE(direct) << c.text << ": " << direct.error().Text();
    EXPECT_EQ(*direct, c.back) << c.text;
    // As stored, with the metadata read back as JSON.
    auto stored = ThroughJson(draft->Draft);
    ASSERT_TRUE(stored) << c.text << ": " << stored.error().Text();
    auto back = DraftTransformer::FromDraft(&*stored);
    ASSERT_TRUE(back) << c.text << ": " << back.error().Text();
    EXPECT_EQ(*back, c.back) << c.text;
  }
}

// A draft of one block "abc" with the given range and a global entity 0.
DraftState OneBlock(std::string text, std::shared_ptr<DraftEntityRange> range, std::string entity_type = "global") {
  // Block key and block type keep their defaults, since rebuilding the text doesn't need them. The
  // entity is always number 0, so a range with another key refers to nothing. The range may be
  // null.
  DraftState draft;
  auto block = std::make_shared<DraftBlock>();
  block->Text = std::move(text);
  block->EntityRanges = std::vector<std::shared_ptr<DraftEntityRange>>{std::move(range)};
  draft.Blocks = std::vector<std::shared_ptr<DraftBlock>>{block};
  auto entity = std::make_shared<DraftEntity>();
  entity->Type = std::move(entity_type);
  entity->Mutability = "IMMUTABLE";
  // The map is an optional member, so it has to be created before entry 0 can be set.
  draft.EntityMap.emplace()[0] = entity;
  return draft;
}

// Takes the offset before the length and swaps them for the struct, whose own order is key,
// length, offset.
std::shared_ptr<DraftEntityRange> Range(std::int64_t key, std::int64_t offset, std::int64_t length) {
  return std::make_shared<DraftEntityRange>(DraftEntityRange{key, length, offset});
}

// Stored drafts may hold ranges that don't match their text. For "abc" an offset from 0 to 3 is
// accepted, so offset 3 fails on its length and only 4 fails on the offset. The length must be at
// least 1 and the range must end at or before byte 3.
TEST(DraftTransformer, StoredRangesThatDoNotFit) {
  // Used as a length with offset 1, this makes offset + length exceed 64 bits. The expected answer
  // is an ordinary length failure, so the check must not rely on a sum that could wrap round to a
  // negative number.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::string kOffset = "ERR_DRAFT_TRANSFORMER: an invalid offset within an entity range was provided";
  const std::string kLength = "ERR_DRAFT_TRANSFORMER: an invalid length within an entity range was provided";
  struct Case {
    const char* why;
    std::shared_ptr<DraftEntityRange> range;
    std::string message;
  };
  const Case kCases[] = {
      {"no entity", Range(5, 0, 1), "ERR_DRAFT_TRANSFORMER: entity is missing. key=5"},
      {"length 0", Range(0, 1, 0), kLength},
      {"negative length", Range(0, 1, -1), kLength},
      {"past the end", Range(0, 1, 3), kLength},
      {"offset -1", Range(0, -1, 1), kOffset},
      {"offset past the end", Range(0, 4, 1), kOffset},
      {"offset at the end", Range(0, 3, 1), kLength},
      {"huge length", Range(0, 1, kMax), kLength},
      {"huge offset", Range(0, kMax, kMax), kOffset},
      {"no range", nullptr, "ERR_DRAFT_TRANSFORMER: a nil entity range was provided"},
  };
  for (const auto& c : kCases) {
    const DraftState draft = OneBlock("abc", c.range);
    auto got = DraftTransformer::FromDraft(&draft);
    ASSERT_FALSE(got) << c.why;
    // The message is compared in full, so range failures from FromDraft carry no numbers, unlike
    // those from ReplacePlaceholder.
    EXPECT_EQ(got.error().Text(), c.message) << c.why;
  }
  // The whole text fits.
  const DraftState whole = OneBlock("abc", Range(0, 0, 3));
  EXPECT_EQ(*DraftTransformer::FromDraft(&whole), "{{abc}}");
}

// When both offset and length are wrong, the offset is the one reported. The check takes the
// length of the text rather than the text itself.
TEST(DraftTransformer, ValidateEntityRangeChecksInOrder) {
  struct Case {
    std::int64_t text_length;
    DraftEntityRange range;
    const Failure* value;  // null: fits
  };
  // Ranges are written as key, length, offset. The entry {0, 1, 2} is therefore one byte at offset
  // 2, which ends at 3 and just fits, while {0, 0, 4} has both a zero length and an offset past
  // the end. In an empty text offset 0 is valid, but no length is.
  const Case kCases[] = {
      {3, {0, 0, -1}, &ErrDraftTransformerInvalidOffset()},  // the offset before the length
      {3, {0, 0, 4}, &ErrDraftTransformerInvalidOffset()},
      {3, {0, -2, 0}, &ErrDraftTransformerInvalidLength()},
      {3, {0, 4, 0}, &ErrDraftTransformerInvalidLength()},
      {3, {0, 3, 0}, nullptr},
      {3, {0, 1, 2}, nullptr},
      {0, {0, 1, 0}, &ErrDraftTransformerInvalidLength()},
  };
  for (const auto& c : kCases) {
    const Failure got = DraftTransformer::ValidateEntityRange(c.text_length, &c.range);
    if (c.value == nullptr) {
      EXPECT_TRUE(got.IsNone()) << c.range.Offset << "+" << c.range.Length << ": " << got.Text();
    } else {
      EXPECT_EQ(got, *c.value) << c.range.Offset << "+" << c.range.Length;
    }
  }
  EXPECT_EQ(DraftTransformer::ValidateEntityRange(3, nullptr), ErrDraftTransformerNilEntityRange());
  // Bytes 2 and 3, "cd", give way to the longer replacement and the rest moves along. The
  // temporary range lives until the end of the statement, so passing its raw pointer is fine.
  auto replaced = DraftTransformer::ReplaceEntityRange("abcdef", Range(0, 2, 2).get(), "{{X}}");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(*replaced, "ab{{X}}ef");
  // The same range ends at byte 4, past the three bytes of "abc", so the replacement is refused
  // instead of being cut short.
  EXPECT_FALSE(DraftTransformer::ReplaceEntityRange("abc", Range(0, 2, 2).get(), "{{X}}"));
}

// Separates the ways in which parts of a draft can be absent, because they don't all give the same
// answer.
TEST(DraftTransformer, BlocksAndEntitiesMissingInStoredDrafts) {
  DraftState no_map = OneBlock("abc", Range(0, 0, 1));
  // Without a map each lookup finds nothing, so this reports a missing entity, just as an unknown
  // key does.
  no_map.EntityMap.reset();
  auto got = DraftTransformer::FromDraft(&no_map);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(ErrDraftTransformerMissingEntity()));

  // Here the key exists but its pointer is null, which has an error of its own.
  DraftState null_entity = OneBlock("abc", Range(0, 0, 1));
  (*null_entity.EntityMap)[0] = nullptr;
  got = DraftTransformer::FromDraft(&null_entity);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "ERR_DRAFT_TRANSFORMER: provided entity struct is nil");

  // A null block gives the same error value as a null draft.
  DraftState null_block;
  null_block.Blocks = std::vector<std::shared_ptr<DraftBlock>>{nullptr};
  got = DraftTransformer::FromDraft(&null_block);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), ErrDraftTransformerNilDraft());

  got = DraftTransformer::FromDraft(nullptr);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "ERR_DRAFT_TRANSFORMER: provided draft struct is nil");

  // A draft without a block list is valid and gives empty text.
  DraftState no_blocks;
  EXPECT_EQ(*DraftTransformer::FromDraft(&no_blocks), "");

  // Two blocks, one of them empty, joined by one LF each.
  DraftState two;
  auto first = std::make_shared<DraftBlock>();
  first->Text = "a";
  // The list has three entries, with one block object at both ends and a default one between them.
  // Neither ranges nor an entity map are set, which is allowed as long as no range needs a lookup.
  two.Blocks = std::vector<std::shared_ptr<DraftBlock>>{first, std::make_shared<DraftBlock>(), first};
  EXPECT_EQ(*DraftTransformer::FromDraft(&two), "a\n\na");
}

// A key may be stored in a marked form: an opening brace, one of g, r or t, a colon, the name and
// a closing brace. Only the complete form is unwrapped. If the opening or closing brace is
// missing, or the letter or bracket is another one, the key stays as it is, which keeps keys with
// colons such as "host:8080" intact.
TEST(DraftTransformer, PlaceholderKeys) {
  struct Case {
    std::string key_text;
    std::string key;  // empty: refused as an empty key
  };
  const Case kCases[] = {
      {"vault:a:b", "vault:a:b"},
      {"vault:g:x}", "vault:g:x}"},
      {"{g:name}", "name"},
      {"{r:x}", "x"},
      {"{t:a b}", "a b"},
      {"{g:}", ""},  // the marked form with nothing inside
      {"t:x", "t:x"},
      {"host:8080", "host:8080"},
      {"secret:API_KEY", "secret:API_KEY"},
      {"[g:name]", "[g:name]"},
      {"{x:name}", "{x:name}"},
      {"{g:name", "{g:name"},
      {"{g}", "{g}"},
      {"k", "k"},
  };
  for (const auto& c : kCases) {
    // The range covers the whole key text, so the result depends only on how the key is unwrapped.
    const DraftEntityRange range{0, static_cast<std::int64_t>(c.key_text.size()), 0};
    auto got = DraftTransformer::ToPlaceholderKey(c.key_text, &range);
    if (c.key.empty()) {
      ASSERT_FALSE(got) << c.key_text;
      EXPECT_EQ(got.error(), ErrDraftTransformerEmptyPlaceholderKey()) << c.key_text;
      continue;
    }
    ASSERT_TRUE(got) << c.key_text << ": " << got.error().Text();
    EXPECT_EQ(*got, c.key) << c.key_text;
  }
  // Inside a block: only the range's bytes are the key.
  const DraftState draft = OneBlock("x {g:name} y", Range(0, 2, 8));
  EXPECT_EQ(*DraftTransformer::FromDraft(&draft), "x {{name}} y");
}

// Type names are matched without regard to case and after trimming blanks. Random and template
// entities both come back with a dollar sign, so the rebuilt text alone doesn't tell which of the
// two it was.
TEST(DraftTransformer, EntityTypes) {
  struct Case {
    std::string type;
    std::string want;  // empty: refused
  };
  const Case kCases[] = {
      {" GLOBAL ", "{{abc}}"},
      {"Random", "{{$abc}}"},
      {"TEMPLATE", "{{$abc}}"},
      {"foo", ""},
      {"", ""},
      {"\tglobal", ""},  // only blanks are trimmed
  };
  for (const auto& c : kCases) {
    const DraftState draft = OneBlock("abc", Range(0, 0, 3), c.type);
    auto got = DraftTransformer::FromDraft(&draft);
    if (c.want.empty()) {
      ASSERT_FALSE(got) << c.type;
      EXPECT_EQ(got.error().Text(), "ERR_PLACEHOLDER_LEGACY_TYPE: invalid placeholder value. (type:" + c.type + ")");
      // An unknown type is reported through the placeholder error family, not through
      // ErrDraftTransformer, so a caller testing only for the latter won't match it.
      EXPECT_TRUE(got.error().Is(ErrPlaceholderLegancyTypeInvalid()));
      continue;
    }
    ASSERT_TRUE(got) << c.type << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.type;
  }
}

// Only templates write their identifier back. It is copied without escaping, so a colon or comma
// in it stays, whereas a reference's path and default value are escaped. An empty identifier gives
// no options at all, not even the equals sign.
TEST(DraftTransformer, TemplateIdentifierWrittenAsIs) {
  DraftEntity entity;
  entity.Type = "template";
  entity.Data.ID = "a:b,c";
  EXPECT_EQ(*DraftTransformer::ToPlaceholderOptions(entity), "=_id:a:b,c");
  entity.Data.ID.clear();
  EXPECT_EQ(*DraftTransformer::ToPlaceholderOptions(entity), "");
  entity.Type = "global";
  entity.Data.ID = "g1";
  EXPECT_EQ(*DraftTransformer::ToPlaceholderOptions(entity), "");
  entity.Type = "random";
  EXPECT_EQ(*DraftTransformer::ToPlaceholderOptions(entity), "");
}

JsonAny ParseAny(std::string_view json) {
  auto parsed = ParseJsonText(json);
  // The ASSERT macros of GoogleTest return from the function without a value, so a helper that
  // returns one has to use EXPECT.
  EXPECT_TRUE(parsed) << json;
  JsonAny any;
  EXPECT_TRUE(ReadJson(*parsed, any).IsNone()) << json;
  return any;
}

// Reference options from a meta read back from storage (numbers as decoded JSON numbers).
Result<std::string> OptionsOfStoredMeta(std::string_view json) {
  DraftEntity entity;
  entity.Type = "reference";
  entity.Data.Meta = ParseAny(json);
  return DraftTransformer::ToPlaceholderOptions(entity);
}

// Metadata is first decoded into the record's fields and then checked like a fresh reference. A
// wrong kind of value stops at decoding with the "meta is invalid" message, while values of the
// right kind that make no sense get the specific errors. Those name fields as in the JSON, for
// example stepIndex=-1, where the forward direction says step-index=-1.
TEST(DraftTransformer, ReferenceMetaDecoding) {
  const std::string kOptions = "=step-index:2,segment:request-body,path:p,missing-value:use-null,default-value:";
  // The record itself and a map with its names in any case give the same text.
  DraftEntity record;
  record.Type = "reference";
  record.Data.Meta = DraftEntityReferenceMetadata{2, "request-body", "p", "use-null", ""};
  EXPECT_EQ(*DraftTransformer::ToPlaceholderOptions(record), kOptions);

  struct Case {
    std::string_view meta;
    std::string want;  // the options text, or the start of the failure text after "!"
  };
  // The message continues with the metadata itself, so cases with this value can compare only the
  // beginning.
  const std::string kInvalid = "!ERR_DRAFT_TRANSFORMER: provided meta is invalid. meta=";
  // Fractions are cut towards zero before the sign is checked: -0.5 becomes 0 and passes, but -1
  // is refused. A null step index also counts as 0, whereas a string or a boolean is not
  // converted. The largest 64-bit integer fails here because a double can't hold it and rounds up
  // to 2^63, one past the range.
  const Case kCases[] = {
      {R"({"StepIndex":2,"SEGMENT":"request-body","path":"p","missingvalue":"use-null"})", kOptions},
      {R"({"stepIndex":2,"segment":"request-body","path":"p","missingValue":"use-null","defaultValue":"","x":1})",
       kOptions},  // other names ignored
      {R"({"stepIndex":2.9,"segment":"request-body","path":"p","missingValue":"use-null"})", kOptions},  // truncated
      {R"({"stepIndex":-0.5,"segment":"request-body","path":"x:y","missingValue":"use-null","defaultValue":"a,b"})",
       "=step-index:0,segment:request-body,path:x%3Ay,missing-value:use-null,default-value:a%2Cb"},
      {R"({"stepIndex":null,"segment":"request-body","path":"p","missingValue":"use-null"})",
       "=step-index:0,segment:request-body,path:p,missing-value:use-null,default-value:"},
      {R"({"stepIndex":"2","segment":"request-body","path":"p","missingValue":"use-null"})", kInvalid},
      {R"({"stepIndex":true,"segment":"request-body","path":"p","missingValue":"use-null"})", kInvalid},
      {R"({"stepIndex":1e19,"segment":"request-body","path":"p","missingValue":"use-null"})", kInvalid},
      {R"({"stepIndex":9223372036854775807,"segment":"request-body","path":"p","missingValue":"use-null"})",
       kInvalid},  // read back as a float, just past the range
      {R"({"stepIndex":2,"segment":3,"path":"p","missingValue":"use-null"})", kInvalid},
      {R"("meta")", kInvalid},
      {R"([1])", kInvalid},
      {R"(null)", "!ERR_DRAFT_TRANSFORMER: provided meta field is nil"},
      {R"({"stepIndex":-1,"segment":"request-body","path":"p","missingValue":"use-null"})",
       "!ERR_DRAFT_TRANSFORMER: provided `StepIndex` is invalid. stepIndex=-1"},
      {R"({"stepIndex":1,"segment":"request-body","missingValue":"use-null"})",
       "!ERR_DRAFT_TRANSFORMER: missing `Path`"},
      {R"({"stepIndex":1,"path":"p","missingValue":"use-null"})", "!ERR_DRAFT_TRANSFORMER: missing `Segment`"},
      {R"({"stepIndex":1,"segment":"RESPONSE-BODY","path":"p","missingValue":"use-null"})",
       "!ERR_DRAFT_TRANSFORMER: invaild `Segment`. segment=RESPONSE-BODY"},
      {R"({"stepIndex":1,"segment":"request-body","path":"p"})", "!ERR_DRAFT_TRANSFORMER: missing `MissingValue`"},
      {R"({"stepIndex":1,"segment":"request-body","path":"p","missingValue":"x"})",
       "!ERR_DRAFT_TRANSFORMER: invaild `MissingValue`. missingValue=x"},
  };
  for (const auto& c : kCases) {
    auto got = OptionsOfStoredMeta(c.meta);
    // Options start with an equals sign when present, so a leading "!" can't be mistaken for one.
    if (c.want.starts_with("!")) {
      ASSERT_FALSE(got) << c.meta << " gave " << *got;
      EXPECT_TRUE(got.error().Text().starts_with(c.want.substr(1))) << c.meta << ": " << got.error().Text();
      continue;
    }
    ASSERT_TRUE(got) << c.meta << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.meta;
  }

  // Numbers held in memory as integers: the whole 64-bit range, and no further.
  DraftEntity entity;
  entity.Type = "reference";
  JsonAny meta = ParseAny(R"({"segment":"request-body","path":"p","missingValue":"use-null"})");
  // The same number that is refused when parsed from JSON passes here, since the integer is stored
  // exactly and never goes through a double.
  meta["stepIndex"] = std::numeric_limits<std::int64_t>::max();
  entity.Data.Meta = meta;
  auto got = DraftTransformer::ToPlaceholderOptions(entity);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_TRUE(got->starts_with("=step-index:9223372036854775807,")) << *got;
  // An unsigned value of 2^64 - 1 doesn't fit a signed step index. It must be refused, because a
  // plain conversion would turn it into -1 and report the wrong error.
  meta["stepIndex"] = std::numeric_limits<std::uint64_t>::max();
  entity.Data.Meta = meta;
  got = DraftTransformer::ToPlaceholderOptions(entity);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(ErrDraftTransformerInvalidMeta()));
}

// The placeholder {{x}} takes five bytes, so in the seven bytes of "ab{{x}}" it fits up to offset
// 2. At offset 3 it would end at 8, which is a length failure; the "length=7" in that message is
// the length of the text. Offset 8 is already past the end and fails on the offset.
TEST(DraftTransformer, ReplacePlaceholderChecksPosition) {
  struct Case {
    std::string_view text;
    std::int64_t offset;
    std::string want;  // the result, or the failure text after "!"
  };
  const Case kCases[] = {
      {"ab{{x}}", 2, "abx"},
      {"ab{{x}}cd", 2, "abxcd"},
      {"abcdefg", 2, "abx"},  // the replaced bytes are not compared
      {"ab{{x}}", -1, "!ERR_DRAFT_TRANSFORMER: an invalid offset within an entity range was provided. offset=-1"},
      {"ab{{x}}", 8, "!ERR_DRAFT_TRANSFORMER: an invalid offset within an entity range was provided. offset=8"},
      {"ab{{x}}", 3,
       "!ERR_DRAFT_TRANSFORMER: an invalid length within an entity range was provided. offset=3, length=7, end=8"},
  };
  for (const auto& c : kCases) {
    auto got = DraftTransformer::ReplacePlaceholder(c.text, NewPlaceholder("{{x}}", c.offset));
    if (c.want.starts_with("!")) {
      ASSERT_FALSE(got) << c.text << " @" << c.offset;
      EXPECT_EQ(got.error().Text(), c.want.substr(1));
      continue;
    }
    ASSERT_TRUE(got) << c.text << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want);
  }
  EXPECT_EQ(DraftTransformer::ReplacePlaceholder("x", nullptr).error(), ErrPlaceholderIsNil());
}

// Tests the single steps apart from a full conversion, mainly their answer to a null placeholder:
// an error value, not a crash.
TEST(DraftTransformer, PlaceholderParts) {
  // The length counts the bytes of the key alone: two characters of two bytes each make 4, and
  // neither the braces nor "=_id:1" add to it. The offset is taken from the placeholder unchanged.
  auto range = DraftTransformer::ToEntityRange(NewPlaceholder("{{\xc3\xa9\xc3\xa9=_id:1}}", 3));
  ASSERT_TRUE(range);
  EXPECT_EQ(range->Key, 0);
  EXPECT_EQ(range->Offset, 3);
  EXPECT_EQ(range->Length, 4);
  EXPECT_EQ(DraftTransformer::ToEntityRange(nullptr).error(), ErrPlaceholderIsNil());
  auto transformer = NewDraftTransformer({});
  EXPECT_EQ(transformer.ToEntity(nullptr).error(), ErrPlaceholderIsNil());
  EXPECT_EQ(transformer.ToReferenceEntity(nullptr).error(), ErrPlaceholderIsNil());
  EXPECT_EQ(DraftTransformer::ToGlobalEntity(nullptr).error(), ErrPlaceholderIsNil());
  EXPECT_EQ(DraftTransformer::ToRandomEntity(nullptr).error(), ErrPlaceholderIsNil());
}

// Pins the bare text of the error values. Other tests expect these texts followed by details such
// as ". step-index=nil", so a change of wording here shows up there as well.
TEST(DraftTransformer, ErrorTexts) {
  struct Case {
    const Failure& value;
    std::string_view text;
  };
  const Case kCases[] = {
      {ErrDraftTransformer(), "ERR_DRAFT_TRANSFORMER"},
      {ErrDraftTransformerUnsupportedLegacyType(), "ERR_DRAFT_TRANSFORMER: provided legacy type is not supported"},
      {ErrDraftTransformerUnsupportedType(), "ERR_DRAFT_TRANSFORMER: provided placeholder type is not supported"},
      {ErrDraftTransformerNilDraft(), "ERR_DRAFT_TRANSFORMER: provided draft struct is nil"},
      {ErrDraftTransformerNilEntity(), "ERR_DRAFT_TRANSFORMER: provided entity struct is nil"},
      {ErrDraftTransformerNilMeta(), "ERR_DRAFT_TRANSFORMER: provided meta field is nil"},
      {ErrDraftTransformerInvalidMeta(), "ERR_DRAFT_TRANSFORMER: provided meta is invalid"},
      {ErrDraftTransformerInvalidStepIndex(), "ERR_DRAFT_TRANSFORMER: provided `StepIndex` is invalid"},
      {ErrDraftTransformerMissingPath(), "ERR_DRAFT_TRANSFORMER: missing `Path`"},
      {ErrDraftTransformerMissingSegment(), "ERR_DRAFT_TRANSFORMER: missing `Segment`"},
      {ErrDraftTransformerInvalidSegment(), "ERR_DRAFT_TRANSFORMER: invaild `Segment`"},
      {ErrDraftTransformerMissingMissingValueAct(), "ERR_DRAFT_TRANSFORMER: missing `MissingValue`"},
      {ErrDraftTransformerInvalidMissingValueAct(), "ERR_DRAFT_TRANSFORMER: invaild `MissingValue`"},
      {ErrDraftTransformerEmptyPlaceholderKey(), "ERR_DRAFT_TRANSFORMER: extracted placeholder key is empty"},
      {ErrDraftTransformerNilEntityRange(), "ERR_DRAFT_TRANSFORMER: a nil entity range was provided"},
      {ErrDraftTransformerInvalidOffset(), "ERR_DRAFT_TRANSFORMER: an invalid offset within an entity range was provided"},
      {ErrDraftTransformerInvalidLength(), "ERR_DRAFT_TRANSFORMER: an invalid length within an entity range was provided"},
      {ErrDraftTransformerMissingEntity(), "ERR_DRAFT_TRANSFORMER: entity is missing"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.value.Text(), c.text);
    // Each value must belong to the general error, and the general error must match itself, as it
    // is the first entry in the table.
    EXPECT_TRUE(c.value.Is(ErrDraftTransformer())) << c.text;
  }
}

}  // namespace
}  // namespace corvantis::common::is

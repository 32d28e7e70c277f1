/*
 * Checks the JSON text of rich-text drafts, once against a golden file for a filled draft and once
 * against inline text for containers that are absent or empty.
 */
#include "types/draft.hpp"

#include <gtest/gtest.h>

#include "support/golden.hpp"

namespace corvantis::types {
namespace {

TEST(Draft, TwoBlocksAndElevenEntities) {
  DraftState draft;
  auto first = std::make_shared<DraftBlock>();
  first->Key = "a1b2c";
  first->Text = "GET base";
  first->Type = "unstyled";
  first->EntityRanges = std::vector<std::shared_ptr<DraftEntityRange>>{std::make_shared<DraftEntityRange>(DraftEntityRange{0, 4, 4})};
  auto second = std::make_shared<DraftBlock>();
  second->Key = "zz9yx";
  second->Type = "unstyled";  // no ranges: entityRanges stays null
  draft.Blocks = std::vector<std::shared_ptr<DraftBlock>>{first, second};
  draft.EntityMap.emplace();
  // Running to 10 brings in a two-digit key: in numeric order it follows 9, in text order it would
  // stand between 1 and 2, and the golden text accepts only one of the two.
  for (std::int64_t key = 0; key <= 10; ++key) {
    auto entity = std::make_shared<DraftEntity>();
    entity->Type = key == 3 ? "reference" : "global";
    entity->Mutability = "IMMUTABLE";
    entity->Data.ID = std::to_string(1000000000 + key);
    if (key == 3) entity->Data.Meta = ToJsonAny(DraftEntityReferenceMetadata{1, "RESPONSE_BODY", "$.id", "ERROR", "x"});
    (*draft.EntityMap)[key] = entity;
  }
  auto text = common::ToJson(draft, {2, true});
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/draft-two-blocks.want.json");
}

// An optional never created is written as null; emplace() creates an empty one, written as [] or
// {}.
TEST(Draft, AbsentAndEmptyEntityMaps) {
  DraftState absent;
  EXPECT_EQ(*common::ToJson(absent, {0, true}), R"({"blocks":null,"entityMap":null})");
  DraftState empty;
  empty.Blocks.emplace();
  empty.EntityMap.emplace();
  EXPECT_EQ(*common::ToJson(empty, {0, true}), R"({"blocks":[],"entityMap":{}})");
}

}  // namespace
}  // namespace corvantis::types

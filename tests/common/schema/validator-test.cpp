/*
 * Pins the fixed tables and small text rules of the schema code: the predefined value kinds, the
 * default configuration with its JSON form, and the functions that tell whether a text is a
 * placeholder, a version or a known word. Those functions are tested directly first, then through
 * Validator::Check, which picks a rule by its tag and gives an error, not false, for a tag it does
 * not know.
 */
#include "common/schema/validator.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvantis::common::schema {
namespace {

TEST(SchemaValueKinds, Predefined) {
  struct Case {
    const ValueKind& kind;
    std::string_view name;
    std::string_view category;
    std::string_view tag;
    std::string_view type;
  };
  const Case kCases[] = {
      {ValueKindEmail, "email", "email", "email", "string"},
      {ValueKindUUID3, "uuid3", "id", "uuid3", "string"},
      {ValueKindUUID4, "uuid4", "id", "uuid4", "string"},
      {ValueKindUUID5, "uuid5", "id", "uuid5", "string"},
      {ValueKindULID, "ulid", "id", "ulid", "string"},
      {ValueKindNumber, "number", "id", "number", "number"},
      {ValueKindBoolean, "boolean", "unknown", "boolean", "boolean"},
      {ValueKindLowecase, "lowercase", "unknown", "lowercase", "string"},
      {ValueKindMD5, "md5", "cryptography", "md5", "string"},
      {ValueKindUnknown, "unknown", "unknown", "none", "unknown"},
      {ValueKindPlaceholder, "placeholder", "unknown", "placeholder", "unknown"},
      {ValueKindAPIResource, "api-resource", "unknown", "api-resource", "string"},
      {ValueKindVersion, "version", "unknown", "version", "string"},
      {ValueKindAPI, "api", "unknown", "api", "string"},
      {ValueKindString, "string", "unknown", "string", "string"},
      {ValueKindNull, "null", "unknown", "null", "null"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.kind.Kind(), c.name);
    EXPECT_EQ(c.kind.String(), c.name);
    EXPECT_EQ(c.kind.Category().String(), c.category) << c.name;
    EXPECT_EQ(c.kind.ValidationTag(), c.tag) << c.name;
    EXPECT_EQ(c.kind.PrimitiveType().String(), c.type) << c.name;
  }
  std::vector<std::string> order;
  // ValueKinds holds 11 of the 16 kinds above, without lowercase, md5, unknown, api-resource and
  // string. The order is compared too, so moving an entry fails the test.
  for (const auto& kind : ValueKinds) order.push_back(kind.Kind());
  EXPECT_EQ(order, (std::vector<std::string>{"null", "placeholder", "uuid5", "uuid4", "uuid3", "email", "ulid",
                                             "number", "boolean", "version", "api"}));
}

TEST(SchemaValueKinds, BuildAndCompare) {
  auto kind = NewValueKind("hex");
  EXPECT_EQ(kind.Category(), ValueKindCategoryUnknown);
  EXPECT_EQ(kind.PrimitiveType(), ValueKindPrimitiveTypeUknown);
  // A new kind has an empty tag, unlike ValueKindUnknown, whose tag is the text "none".
  EXPECT_EQ(kind.ValidationTag(), "");
  auto& same = kind.WithCategory(ValueKindCategoryCRYPTOGRAPHY).WithValidationTag("hexadecimal").WithPrimitiveType(
      ValueKindPrimitiveTypeString);
  // The setters change the kind in place and return it, so the chain ends at the same object.
  EXPECT_EQ(&same, &kind);
  EXPECT_EQ(kind.Category(), ValueKindCategoryCRYPTOGRAPHY);
  EXPECT_EQ(kind.ValidationTag(), "hexadecimal");
  EXPECT_EQ(kind.PrimitiveType(), ValueKindPrimitiveTypeString);

  EXPECT_TRUE(NewValueKind("email").Is(ValueKindEmail));  // the name decides
  EXPECT_FALSE(ValueKindAPI.Is(ValueKindAPIResource));
  EXPECT_EQ(*ValueKindAPIResource.MarshalJSON(), "\"api-resource\"");
  EXPECT_EQ(*NewValueKind("a\"<b").MarshalJSON(), "\"a\\\"\\u003cb\"");
}

TEST(SchemaConfig, Defaults) {
  auto config = DefaultSchemaConfig();
  EXPECT_EQ(config.ObjectSimilarityThreshhold, 75.0f);
  EXPECT_EQ(config.ObjectSimilartyFieldThreshold, 75.0f);
  EXPECT_EQ(config.ObjectSimilartyCommonFieldThreshold, 3);
  EXPECT_TRUE(config.ObjectSimilarityTypeField);
  EXPECT_FALSE(config.ObjectSimilarityTypeFieldNames.has_value());
  EXPECT_FALSE(config.ObjectSimilartySkipUncommon);
  EXPECT_FALSE(config.ObjectSimilaritySkipSubObject);
  EXPECT_TRUE(config.ValueSimilarityCategory);
  EXPECT_TRUE(config.ValueSimilarityPrimitive);
  EXPECT_TRUE(config.ValueSimilarityNull);

  // This pins the keys, their spelling and their order. The unset list of field names is written
  // as null, not left out.
  EXPECT_EQ(*ToJson(config, {0, true}),
            R"({"objectSimilarityThreshhold":75,"objectSimilartyFieldThreshold":75,)"
            R"("objectSimilartyCommonFieldThreshold":3,"objectSimilarityTypeField":true,)"
            R"("objectSimilarityTypeFieldNames":null,"objectSimilartySkipUncommon":false,)"
            R"("objectSimilaritySkipSubObject":false,"valueSimilarityCategory":true,)"
            R"("valueSimilarityPrimitive":true,"valueSimilarityNull":true})");

  auto& same = config.WithObjectSimilartyCommonFieldThreshold(7);
  EXPECT_EQ(&same, &config);
  EXPECT_EQ(config.ObjectSimilartyCommonFieldThreshold, 7);
  EXPECT_EQ(DefaultSchemaConfig().ObjectSimilartyCommonFieldThreshold, 3);  // each call is a fresh copy
}

TEST(SchemaRules, IsPlaceholder) {
  struct Case {
    std::string_view text;
    bool want;
  };
  // "{{x}" counts because it still has an opening and a closing brace with something between them,
  // while "{{}}" fails for having nothing inside its double braces. Without a closing brace "{{x"
  // fails, but a leading colon needs nothing after it.
  const Case kCases[] = {
      {":id", true},         {":", true},       {"{{token}}", true}, {"{{\"a\"}}", true},  // quotes only matter in {}
      {"{id}", true},        {"(x)", true},     {"{{}}", false},     {"{\"a\"}", false},
      {"{}", false},         {"()", false},     {"x", false},        {"", false},
      {"{{x}", true},        {"id:", false},    {"{{x", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsPlaceholder(c.text), c.want) << c.text;
}

TEST(SchemaRules, IsVersion) {
  struct Case {
    std::string_view text;
    bool want;
  };
  const Case kCases[] = {
      {"v1", true},       {"V2.0", true},   {"v1.2.*", true}, {"v10.20.30", true}, {"|1", true},  // the pattern's bracket
      {"v", false},       {"1.0", false},   {"v1.2.3.4", false}, {"v1.", false}, {"v*.1", false},
      {"v1\n", false},    {"", false},      {"vv1", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsVersion(c.text), c.want) << c.text;
}

TEST(SchemaRules, WordRules) {
  EXPECT_TRUE(IsAPIResource("Users"));
  EXPECT_TRUE(IsAPIResource("NEWSLETTERS"));
  EXPECT_FALSE(IsAPIResource("user-list"));
  EXPECT_FALSE(IsAPIResource("newsletter"));
  EXPECT_FALSE(IsAPIResource(""));
  // Feeds the word list back to its own lookup, so an entry spelled in a way the lookup cannot
  // match would show here.
  for (auto word : apiResourceTokens) EXPECT_TRUE(IsAPIResource(word)) << word;
  // Letter case does not matter, but the whole word does: the plural "apis" is refused.
  EXPECT_TRUE(IsAPI("API"));
  EXPECT_FALSE(IsAPI("apis"));
  EXPECT_TRUE(IsNull("Null"));
  EXPECT_FALSE(IsNull(""));
}

TEST(SchemaValidator, ChecksTheFiveRules) {
  const Validator validator;
  struct Case {
    JsonAny value;
    std::string_view tag;
    bool want;
  };
  const Case kCases[] = {
      {"API", "api", true},
      {"apis", "api", false},
      {"Null", "null", true},
      {3, "null", false},       // not text: checked as the empty text
      {nullptr, "null", false},  // JSON null is not the text null
      {"Products", "api-resource", true},
      {"{id}", "placeholder", true},
      {true, "placeholder", false},
      {"v3", "version", true},
      {JsonAny::array({"v3"}), "version", false},
  };
  for (const auto& c : kCases) {
    auto got = validator.Check(c.value, c.tag);
    ASSERT_TRUE(got) << c.tag;
    EXPECT_EQ(*got, c.want) << c.value.dump() << " " << c.tag;
  }
  // uuid4 is the tag of a predefined kind, yet not one of the validator's five rules, so the
  // answer is an error that names the tag.
  auto unknown = validator.Check("x", "uuid4");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Text(), "schema: unknown validation rule uuid4");
}

}  // namespace
}  // namespace corvantis::common::schema

/*
 * Checks how a text in double braces becomes a placeholder with a type, a key and options, and
 * which errors describe a text that can't. NewPlaceholder hands back an object even for bad input
 * and keeps the failure inside, to be read with IsValid and Validate. The functions that make a
 * type, by contrast, return either a value or an error. The prefixed key and identifier are built
 * from the type together with the key or the current options. The error tables pin both the
 * wording and the base that each error can be matched against.
 */
#include "common/is/placeholder.hpp"

#include <gtest/gtest.h>

#include "common/errors/errors.hpp"
#include "common/is/resolver-errors.hpp"

namespace corvantis::common::is {
namespace {

TEST(Placeholder, ErrorValues) {
  struct Case {
    const Failure& value;
    // Null marks an error without a base. Taking the address of a base compiles only because these
    // functions return references, not temporaries.
    const Failure* base;
    std::string_view text;
  };
  const Case kCases[] = {
      {ErrPlaceholderInvalid(), nullptr, "invalid_placeholder"},
      {ErrPlaceholderEmptyString(), &ErrPlaceholderInvalid(),
       "invalid_placeholder: empty string is not a valid placeholder"},
      {ErrPlaceholderMinLengh(), &ErrPlaceholderInvalid(),
       "invalid_placeholder: placeholder cannot have less than 5 characters"},
      {ErrPlaceholderBeginsWith(), &ErrPlaceholderInvalid(), "invalid_placeholder: placeholder must beings with {{"},
      {ErrPlaceholderEndsWith(), &ErrPlaceholderInvalid(), "invalid_placeholder: placeholder must ends with }}"},
      {ErrPlaceholderIsNil(), &errors::ErrNilPointer, "ERR_NIL_POINTER: placeholder is nil"},
      {ErrPlaceholderLegancyType(), nullptr, "ERR_PLACEHOLDER_LEGACY_TYPE"},
      {ErrPlaceholderLegancyTypeInvalid(), &ErrPlaceholderLegancyType(),
       "ERR_PLACEHOLDER_LEGACY_TYPE: invalid placeholder value"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.value.Text(), c.text);
    if (c.base != nullptr) {
      EXPECT_TRUE(c.value.Is(*c.base)) << c.text;
    }
  }
  // Made once: every call gives the same value.
  EXPECT_EQ(ErrPlaceholderMinLengh(), ErrPlaceholderMinLengh());
  // The nil error belongs to the nil-pointer family, so a caller that tests only for an invalid
  // placeholder doesn't catch it.
  EXPECT_FALSE(ErrPlaceholderIsNil().Is(ErrPlaceholderInvalid()));
}

TEST(Placeholder, ResolverErrorValues) {
  struct Case {
    const Failure& value;
    const Failure& base;
    std::string_view text;
  };
  // There are three separate families here. Each base is listed as its own base too, so the loop
  // also checks that Is holds for an error compared with itself.
  const Case kCases[] = {
      {ErrPlaceholderResolvers(), ErrPlaceholderResolvers(), "ERR_PLACEHOLDER_RESOLVERS"},
      {ErrPlaceholderResolversNoSupportedType(), ErrPlaceholderResolvers(),
       "ERR_PLACEHOLDER_RESOLVERS: resolver does not accept any type"},
      {ErrPlaceholderResolversNoResolverForDirective(), ErrPlaceholderResolvers(),
       "ERR_PLACEHOLDER_RESOLVERS: could not find resolver for directive"},
      {ErrPlaceholderResolversDirectiveAlreadyOccupied(), ErrPlaceholderResolvers(),
       "ERR_PLACEHOLDER_RESOLVERS: supported directive spot is already occupied"},
      {ErrRandomValuePlaceholderResolver(), ErrRandomValuePlaceholderResolver(),
       "ERR_RANDOM_VALUE_PLACEHOLDER_RESOLVER"},
      {ErrRandomValuePlaceholderResolverRandomStringFailed(), ErrRandomValuePlaceholderResolver(),
       "ERR_RANDOM_VALUE_PLACEHOLDER_RESOLVER: failed to generate a random string"},
      {ErrRandomValuePlaceholderResolverRandomEmailFailed(), ErrRandomValuePlaceholderResolver(),
       "ERR_RANDOM_VALUE_PLACEHOLDER_RESOLVER: failed to generate a random email"},
      {ErrRandomValuePlaceholderResolverRandomIntFailed(), ErrRandomValuePlaceholderResolver(),
       "ERR_RANDOM_VALUE_PLACEHOLDER_RESOLVER: failed to generate a random integer"},
      {ErrRandomValuePlaceholderResolverRandomFloatFailed(), ErrRandomValuePlaceholderResolver(),
       "ERR_RANDOM_VALUE_PLACEHOLDER_RESOLVER: failed to generate a random float"},
      {ErrRandomValuePlaceholderResolverDuplicatePlaceholder(), ErrRandomValuePlaceholderResolver(),
       "ERR_RANDOM_VALUE_PLACEHOLDER_RESOLVER: a duplicate placeholder cannot be added"},
      {ErrRandomValuePlaceholderResolverUnsupportedTemplateType(), ErrRandomValuePlaceholderResolver(),
       "ERR_RANDOM_VALUE_PLACEHOLDER_RESOLVER: the provided template type is not supported"},
      {ErrRandomValuePlaceholderResolverMissingTemplateType(), ErrRandomValuePlaceholderResolver(),
       "ERR_RANDOM_VALUE_PLACEHOLDER_RESOLVER: the provided template does not have a type"},
      {ErrRandomValuePlaceholderResolverMissingTemplateID(), ErrRandomValuePlaceholderResolver(),
       "ERR_RANDOM_VALUE_PLACEHOLDER_RESOLVER: the provided template does not have an id"},
      {ErrRandomValuePlaceholderResolverMissingResolver(), ErrRandomValuePlaceholderResolver(),
       "ERR_RANDOM_VALUE_PLACEHOLDER_RESOLVER: the provided placeholder is missing a resolver"},
      {ErrRandomValuePlaceholderResolverUnsupportedDirective(), ErrRandomValuePlaceholderResolver(),
       "ERR_RANDOM_VALUE_PLACEHOLDER_RESOLVER: the placeholder comes with unsupported directive"},
      {ErrPlaceholderResolverError(), ErrPlaceholderResolverError(), "err_placeholder_resolver"},
      {ErrPlaceholderResolverKeyExist(), ErrPlaceholderResolverError(),
       "err_placeholder_resolver: a placeholder with this key is already added"},
      {ErrPlaceholderResolverTypeNotSupported(), ErrPlaceholderResolverError(),
       "err_placeholder_resolver: the provided type is not supported"},
      {ErrPlaceholderResolverKeyNotFound(), ErrPlaceholderResolverError(),
       "err_placeholder_resolver: the provided key does not exist"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.value.Text(), c.text);
    EXPECT_TRUE(c.value.Is(c.base)) << c.text;
  }
}

TEST(Placeholder, InvalidTextsKeepTheirFailure) {
  struct Case {
    std::string_view raw;
    // The shared error to match with Is; the text column holds the longer message of this
    // instance, with the offending input added.
    const Failure& value;
    std::string_view text;
  };
  // The checks run in order: empty, length, opening, ending. "{{ab" also lacks its closing braces
  // and "é}}" its opening ones, yet both are reported as too short. "é}}" has 2 + 2 = 4 bytes, one
  // below the minimum of 5.
  const Case kCases[] = {
      {"", ErrPlaceholderEmptyString(), "invalid_placeholder: empty string is not a valid placeholder"},
      {"{{ab", ErrPlaceholderMinLengh(),
       "invalid_placeholder: placeholder cannot have less than 5 characters, `{{ab` got only 4"},
      {"{{}}", ErrPlaceholderMinLengh(),
       "invalid_placeholder: placeholder cannot have less than 5 characters, `{{}}` got only 4"},
      {"foooooo}}", ErrPlaceholderBeginsWith(),
       "invalid_placeholder: placeholder must beings with {{, got `foooooo}}`"},
      {"{{foooo", ErrPlaceholderEndsWith(), "invalid_placeholder: placeholder must ends with }}, got `{{foooo`"},
      {"é}}", ErrPlaceholderMinLengh(),  // three characters, four bytes: bytes count
       "invalid_placeholder: placeholder cannot have less than 5 characters, `é}}` got only 4"},
  };
  for (const auto& c : kCases) {
    const auto placeholder = NewPlaceholder(c.raw, 3);
    SCOPED_TRACE(std::string(c.raw));
    EXPECT_FALSE(placeholder->IsValid());
    const Failure failure = placeholder->Validate();
    EXPECT_EQ(failure.Text(), c.text);
    EXPECT_TRUE(failure.Is(c.value));
    EXPECT_TRUE(failure.Is(ErrPlaceholderInvalid()));
    EXPECT_EQ(placeholder->Type(), "");
    EXPECT_EQ(placeholder->Key(), "");
    // An invalid placeholder has no options, so check IsValid before dereferencing them. The text,
    // length and offset stay available, and the prefixed forms return empty strings instead of
    // failing.
    EXPECT_EQ(placeholder->Options(), nullptr);
    EXPECT_EQ(placeholder->Raw(), c.raw);
    EXPECT_EQ(placeholder->Length(), static_cast<std::int64_t>(c.raw.size()));
    EXPECT_EQ(placeholder->Offset(), 3);
    EXPECT_EQ(placeholder->PrefixedKey(), "");
    EXPECT_EQ(placeholder->PrefixedID(), "");
    EXPECT_FALSE(placeholder->IsRandom());
    EXPECT_FALSE(placeholder->IsTemplate());
  }
}

TEST(Placeholder, ParsesTypeKeyAndOptions) {
  struct Case {
    std::string_view raw;
    // One of the type characters right after the braces, "%" for the call form, or empty for a
    // plain name.
    std::string_view type;
    std::string_view key;
    std::string_view options;
    // True for type "$" with a known generator key, whatever its letter case. A "$" placeholder
    // with another key, or with none as in "{{$}}", counts as a template instead, so a blank
    // before "string" is enough to change the kind.
    bool random;
    bool template_;
    std::string_view prefixed_key;
    // The type followed by the identifier from the options, or empty when there is none: "$" and
    // "123456789" give "$123456789".
    std::string_view prefixed_id;
  };
  // The type is settled first, then the first "=" after it divides key from options, so
  // "{{k=a=b}}" gives "k" and "a=b". The call form is judged on the whole inner text: "fn(a=1)" is
  // a call and gets "%", and only then is it cut into "fn(a" and "1)". A call must end with its
  // closing bracket, so "fn(x)y" is a plain key.
  const Case kCases[] = {
      {"{{$}}", "$", "", "", false, true, "$", ""},  // the shortest placeholder: a template
      {"{{=abc}}", "=", "abc", "", false, false, "=abc", ""},  // "=" right after the braces is a type
      {"{{%x}}", "%", "x", "", false, false, "%x", ""},
      {"{{fn(a=1)}}", "%", "fn(a", "1)", false, false, "%fn(a", ""},  // the call form
      {"{{fn()}}", "%", "fn()", "", false, false, "%fn()", ""},
      {"{{fn(\xff\xfe)}}", "%", "fn(\xff\xfe)", "", false, false, "%fn(\xff\xfe)", ""},  // bytes, not UTF-8
      {"{{fn(\n)}}", "", "fn(\n)", "", false, false, "fn(\n)", ""},  // a line feed ends the call form
      {"{{fn(\r)}}", "%", "fn(\r)", "", false, false, "%fn(\r)", ""},
      {"{{ fn(x)}}", "", " fn(x)", "", false, false, " fn(x)", ""},  // a call starts with a word
      {"{{fé(x)}}", "", "fé(x)", "", false, false, "fé(x)", ""},     // "\w" is ASCII only
      {"{{fn(x)y}}", "", "fn(x)y", "", false, false, "fn(x)y", ""},
      {"{{ a =x}}", "", " a ", "x", false, false, " a ", ""},  // keys keep their blanks
      {"{{k=a=b}}", "", "k", "a=b", false, false, "k", ""},
      {"{{k=a:1}}", "", "k", "a:1", false, false, "k", ""},
      {"{{k= a:1 , b }}", "", "k", "a:1 , b", false, false, "k", ""},
      {"{{$string}}", "$", "string", "", true, false, "$string", ""},
      {"{{$STRING}}", "$", "STRING", "", true, false, "$STRING", ""},
      {"{{$Email}}", "$", "Email", "", true, false, "$Email", ""},
      {"{{$number=_id:123456789}}", "$", "number", "_id:123456789", true, false, "$number", "$123456789"},
      {"{{$Strings}}", "$", "Strings", "", false, true, "$Strings", ""},
      {"{{$ string}}", "$", " string", "", false, true, "$ string", ""},
      {"{{x=_id:}}", "", "x", "_id:", false, false, "x", ""},
      {"{{x=_id: 7 }}", "", "x", "_id: 7", false, false, "x", "7"},
      {"{{@step=_id:abc,path:a}}", "@", "step", "_id:abc,path:a", false, false, "@step", "@abc"},
      {"{{!x}}", "!", "x", "", false, false, "!x", ""},
  };
  for (const auto& c : kCases) {
    const auto placeholder = NewPlaceholder(c.raw, 7);
    SCOPED_TRACE(std::string(c.raw));
    // A failed assertion leaves the whole test, so the cases after it are not run.
    ASSERT_TRUE(placeholder->IsValid()) << placeholder->Validate().Text();
    EXPECT_TRUE(placeholder->Validate().IsNone());
    EXPECT_EQ(placeholder->Type(), c.type);
    EXPECT_EQ(placeholder->Key(), c.key);
    ASSERT_NE(placeholder->Options(), nullptr);
    EXPECT_EQ(placeholder->Options()->Raw(), c.options);
    EXPECT_EQ(placeholder->Raw(), c.raw);
    // Length counts bytes of the full text, braces included: the case with the bytes ff and fe has
    // 2 + 6 + 2 = 10.
    EXPECT_EQ(placeholder->Length(), static_cast<std::int64_t>(c.raw.size()));
    EXPECT_EQ(placeholder->Offset(), 7);
    EXPECT_EQ(placeholder->IsRandom(), c.random);
    EXPECT_EQ(placeholder->IsTemplate(), c.template_);
    EXPECT_EQ(placeholder->PrefixedKey(), c.prefixed_key);
    EXPECT_EQ(placeholder->PrefixedID(), c.prefixed_id);
  }
}

// The options can be changed through the placeholder, and PrefixedID reflects the change at once.
// Raw and Length still describe the source text, so a new identifier is not written back into it.
TEST(Placeholder, ChangedOptionsLeaveTheTextAlone) {
  const auto placeholder = NewPlaceholder("{{$Email}}", 0);
  ASSERT_EQ(placeholder->Options()->SetID("123456789", true), nullptr);
  EXPECT_EQ(placeholder->PrefixedID(), "$123456789");
  EXPECT_EQ(placeholder->Raw(), "{{$Email}}");
  EXPECT_EQ(placeholder->Length(), 10);
  EXPECT_EQ(placeholder->PrefixedKey(), "$Email");
}

TEST(PlaceholderType, FromText) {
  struct Case {
    std::string_view text;
    std::string_view type;  // or the failure's text
    bool ok;
  };
  // Length is checked first here as well: "{{a}" also lacks its ending but gets the general
  // message. "{{go(1)}}" and "{{%go(1)}}" lead to the same type, one by its form and the other by
  // its explicit character.
  const Case kCases[] = {
      {"{{a}", "provided '{{a}' is not a valid placeholder", false},
      {"x{{a}}", "provided 'x{{a}}' is not a vlaid placeholder, does not start with {{", false},
      {"{{a}}x", "provided '{{a}}x' is not a vlaid placeholder, does not end with }}", false},
      {"{{a}}", "", true},
      {"{{@a}}", "@", true},
      {"{{^a}}", "^", true},
      {"{{go(1)}}", "%", true},
      {"{{%go(1)}}", "%", true},
  };
  for (const auto& c : kCases) {
    auto type = NewPlaceholderType(c.text);
    // This must stop the test on a mismatch, because the branches below read either the value or
    // the error, and just one of them exists.
    ASSERT_EQ(type.ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(*type, c.type) << c.text;
    } else {
      EXPECT_EQ(type.error().Text(), c.type);
      // These failures stand outside the invalid-placeholder family that NewPlaceholder uses, so
      // the same Is test doesn't work for both.
      EXPECT_FALSE(type.error().Is(ErrPlaceholderInvalid()));
    }
  }
  // The constructor accepts any text, so validity has to be asked for separately. The empty type
  // is valid: it is what a plain name such as "{{a}}" gets.
  for (std::string_view valid : {"", "!", "#", "$", "%", "&", "*", "+", "=", "@", "^"}) {
    EXPECT_TRUE(PlaceholderType(valid).IsValid()) << valid;
  }
  for (std::string_view invalid : {"x", "$$", " ", "?"}) EXPECT_FALSE(PlaceholderType(invalid).IsValid()) << invalid;
  EXPECT_TRUE(PlaceholderType().IsEmpty());
}

TEST(PlaceholderLegacyType, Names) {
  struct Case {
    std::string_view text;
    std::string_view legacy;
    std::string_view type;
  };
  // Outer spaces are dropped and letters lowered before the name is compared. Both "random" and
  // "template" lead to "$", so the old name can't be recovered from the new type.
  const Case kCases[] = {
      {"global", "global", ""},
      {"random", "random", "$"},
      {"template", "template", "$"},
      {"reference", "reference", "@"},
      {" Reference ", "reference", "@"},
      {" GLOBAL ", "global", ""},
  };
  for (const auto& c : kCases) {
    auto legacy = NewPlaceholderLegancyType(c.text);
    ASSERT_TRUE(legacy) << c.text;
    EXPECT_EQ(*legacy, c.legacy);
    EXPECT_TRUE(legacy->IsValid());
    auto type = legacy->ToPlaceholderType();
    // Success must be read from the result, not from the type's text: "global" converts
    // successfully to an empty type.
    ASSERT_TRUE(type) << c.text;
    EXPECT_EQ(*type, c.type);
  }
  // Only spaces are trimmed, so a leading tab makes the name unknown. An empty name is refused
  // here, although an empty PlaceholderType is valid.
  for (std::string_view text : {"references", "\tglobal", "", "foo"}) {
    auto legacy = NewPlaceholderLegancyType(text);
    ASSERT_FALSE(legacy) << text;
    EXPECT_EQ(legacy.error().Text(),
              "ERR_PLACEHOLDER_LEGACY_TYPE: invalid placeholder value. (type:" + std::string(text) + ")");
    EXPECT_TRUE(legacy.error().Is(ErrPlaceholderLegancyTypeInvalid()));
    EXPECT_TRUE(legacy.error().Is(ErrPlaceholderLegancyType()));
  }
  // Direct construction keeps the text as given, without trimming or lowering. "Global" is
  // therefore invalid and fails to convert, while " GLOBAL " passes through
  // NewPlaceholderLegancyType above.
  auto mixed = PlaceholderLegacyType("Global").ToPlaceholderType();
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().Text(), "ERR_PLACEHOLDER_LEGACY_TYPE: invalid placeholder value. (type:Global)");
  EXPECT_TRUE(mixed.error().Is(ErrPlaceholderLegancyTypeInvalid()));
  EXPECT_FALSE(PlaceholderLegacyType("Global").IsValid());
  EXPECT_TRUE(PlaceholderLegacyType().IsEmpty());
}

}  // namespace
}  // namespace corvantis::common::is

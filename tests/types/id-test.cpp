/*
 * Pins down how an ID turns raw text into its public form and back. Decimal text is parsed as an
 * unsigned 64-bit number and scrambled, 26-byte text passes through as it is, and anything else
 * fails to encode. The JSON writer and EncodeID report that failure, while String and the GraphQL
 * output fall back to empty text. Reading runs the other way: JSON or GraphQL input must hold a
 * public form, which is decoded into the raw text.
 */
#include "types/id.hpp"

#include <gtest/gtest.h>

#include "common/json-writer.hpp"

namespace corvantis::types {
namespace {

// Sets the scrambler's numbers before each test, because encoding and decoding agree only while
// both use the same ones.
class IDTest : public ::testing::Test {
 protected:
  // Test values of the scrambler: a prime, its inverse modulo 2^31 and a mask.
  void SetUp() override { Configure(1000000007, 2068349879, 123456789); }
};

TEST_F(IDTest, RoundTripsBelowTwoToThe31) {
  // The last value, 2^31-1, is the largest that Int can return whole, because Int keeps only the
  // low 31 bits.
  for (std::uint64_t n : {0ull, 1ull, 42ull, 999999ull, 2147483647ull}) {
    ID id(std::to_string(n));
    const std::string pub = id.String();
    ASSERT_FALSE(pub.empty()) << n;
    auto back = DecodeID(pub);
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(*back, std::to_string(n));
    EXPECT_EQ(id.Int(), static_cast<std::int64_t>(n));
  }
  // The public form of "0" is not "0": zero is scrambled like any number.
  EXPECT_NE(ID("0").String(), "0");
}

// Each row runs one raw text through every accessor, since their answers are independent: "00"
// encodes but is not zero, and 27 letters count as a ULID yet do not encode.
TEST_F(IDTest, Forms) {
  struct Case {
    std::string raw;
    bool encodes;
    bool is_zero;
    bool is_ulid;
    std::int64_t int_value;
    const char* reason;
  };
  const std::string punct26 = "!@#$%^&*()_+-=[]{};:,.<>/?";
  // The Int column shows the masking: 2147483653 - 2147483648 leaves 5, and 2^64-1 has all low 31
  // bits set, giving 2147483647. Text that does not parse gives 0.
  const Case kCases[] = {
      {"", true, true, false, 0, "empty is no identifier and encodes to empty"},
      {"0", true, true, false, 0, "single zero digit is zero but still encodes"},
      {"00", true, false, false, 0, "two zero digits are not zero"},
      {punct26, true, false, true, 0, "26 bytes pass unchanged whatever they are"},
      {std::string(25, '1'), false, false, false, 0, "25 digits overflow 64 bits"},
      {std::string(27, 'a'), false, false, true, 0, "27 bytes go through the decimal parser"},
      {"2147483653", true, false, false, 5, "2^31+5 keeps only its low 31 bits"},
      {"18446744073709551615", true, false, false, 2147483647, "2^64-1 still encodes; low 31 bits"},
      {"18446744073709551616", false, false, false, 0, "2^64 is out of range"},
      {"+5", false, false, false, 0, "no sign"},
      {" 5", false, false, false, 0, "no blanks"},
      {"abc", false, false, false, 0, "a name"},
  };
  for (const auto& c : kCases) {
    ID id(c.raw);
    EXPECT_EQ(EncodeID(c.raw).ok(), c.encodes) << c.reason;
    EXPECT_EQ(id.IsZero(), c.is_zero) << c.reason;
    EXPECT_EQ(id.IsULID(), c.is_ulid) << c.reason;
    if (c.int_value >= 0) {
      EXPECT_EQ(id.Int(), c.int_value) << c.reason;
    }
    EXPECT_EQ(common::ToJson(id).ok(), c.encodes) << c.reason;
    // String and MarshalGQL have no failure to return, so a bad identifier shows up there only as
    // empty text.
    if (!c.encodes) {
      EXPECT_EQ(id.String(), "") << c.reason;
      std::string gql;
      id.MarshalGQL(gql);
      EXPECT_EQ(gql, "\"\"") << c.reason;
    }
  }
  EXPECT_EQ(ID(punct26).String(), punct26);
  EXPECT_EQ(ID("007").String(), ID("7").String());  // leading zeros do not matter
}

TEST_F(IDTest, TheWriterAndEncodeIDGiveTheSameTextOrFailure) {
  // This is 2^64-1, the last value that parses; the rows below add one to it and append a digit to
  // it.
  const std::string kMax = "18446744073709551615";
  struct Case {
    std::string raw;
    const char* failure;  // nullptr when it encodes
  };
  // Bad syntax outranks overflow: the twenty nines before the "x" are already past 64 bits, yet
  // that row reports invalid syntax.
  const Case kCases[] = {
      {"", nullptr},
      {"0", nullptr},
      {"000000000000000000000000042", nullptr},  // 27 digits: leading zeros do not overflow
      {kMax, nullptr},
      {std::string(26, 'z'), nullptr},
      {"18446744073709551616", "parsing \"18446744073709551616\": value out of range"},
      {"184467440737095516150", "parsing \"184467440737095516150\": value out of range"},
      {"99999999999999999999x", "parsing \"99999999999999999999x\": invalid syntax"},
      {"1x", "parsing \"1x\": invalid syntax"},
      {"-1", "parsing \"-1\": invalid syntax"},
  };
  for (const auto& c : kCases) {
    const auto encoded = EncodeID(c.raw);
    const auto written = common::ToJson(ID(c.raw));
    if (c.failure == nullptr) {
      ASSERT_TRUE(encoded) << c.raw;
      ASSERT_TRUE(written) << c.raw;
      EXPECT_EQ(*written, "\"" + *encoded + "\"") << c.raw;
    } else {
      ASSERT_FALSE(encoded) << c.raw;
      ASSERT_FALSE(written) << c.raw;
      EXPECT_EQ(encoded.error().Text(), c.failure);
      EXPECT_EQ(written.error().Text(), c.failure);
    }
  }
  // Parsing drops the leading zeros, so both texts scramble the same number, 42.
  EXPECT_EQ(*EncodeID("000000000000000000000000042"), *EncodeID("42"));
}

TEST_F(IDTest, JsonForms) {
  // An ID with no text is written as an empty string; only an absent optional becomes null.
  EXPECT_EQ(*common::ToJson(ID()), "\"\"");
  EXPECT_EQ(*common::ToJson(ID("5")), "\"" + ID("5").String() + "\"");
  EXPECT_EQ(*common::ToJson(std::optional<ID>()), "null");

  // One object goes through all the reads, so each check also depends on what the previous read
  // left. UnmarshalJSON returns a failure that tests true, so EXPECT_FALSE means the read
  // succeeded. Null clears the raw text here.
  ID read("9");
  EXPECT_FALSE(read.UnmarshalJSON("null"));
  EXPECT_EQ(read.Raw(), "");
  EXPECT_FALSE(read.UnmarshalJSON("\"" + ID("77").String() + "\""));
  EXPECT_EQ(read.Raw(), "77");
  EXPECT_TRUE(read.UnmarshalJSON("77"));          // a number is not an identifier
  EXPECT_TRUE(read.UnmarshalJSON("\"a name\""));  // neither is a name
  EXPECT_EQ(read.Raw(), "77");                    // unchanged on failure
}

TEST_F(IDTest, GraphQLInput) {
  // Both rejected inputs must leave "3" in place; the third is a valid public form and replaces it
  // with the decoded "12".
  ID id("3");
  EXPECT_EQ(id.UnmarshalGQL(GqlValue{std::int64_t{5}}).Text(), "ID should be string");
  EXPECT_EQ(id.UnmarshalGQL(GqlValue{std::string("x")}).Text(), "ID is not valid");
  EXPECT_EQ(id.Raw(), "3");
  EXPECT_FALSE(id.UnmarshalGQL(GqlValue{ID("12").String()}));
  EXPECT_EQ(id.Raw(), "12");
}

}  // namespace
}  // namespace corvantis::types

#include "common/base64.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstddef>
#include <random>
#include <string>

namespace corvantis::common {
namespace {

TEST(Base64, EncodesStandardAlphabetWithPadding) {
  struct Case {
    std::string bytes;
    std::string_view want;
  };
  const Case kCases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      // The last two letters of the alphabet are + and /, never - and _; a NUL byte is encoded.
      {std::string("\xFB\xFF\xBF\x00", 4), "+/+/AA=="},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.want) << c.want;
  }
}

TEST(Base64, LargeInputIsOneContinuousText) {
  // Larger than one encoding piece, so the pieces must join without padding between them; one byte
  // is left over at the end (7 MiB is 1 modulo 3).
  const std::string bytes(7 * 1024 * 1024, 'a');
  const std::string encoded = Base64Encode(bytes);
  ASSERT_EQ(encoded.size(), (bytes.size() + 2) / 3 * 4);
  EXPECT_EQ(encoded.substr(0, 8), "YWFhYWFh");
  EXPECT_EQ(encoded.find('='), encoded.size() - 2);
}

// OpenSSL's encoder, the reference: every length up to a few hundred bytes, so that each of the
// three tails (no byte, one or two bytes left) meets every byte value in every position.
TEST(Base64, MatchesOpenSslOnRandomBytesOfEveryLength) {
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t length = 0; length <= 300; ++length) {
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(byte(random));
    std::string want((length + 2) / 3 * 4 + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(want.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(length));
    want.resize(static_cast<std::size_t>(written));
    EXPECT_EQ(Base64Encode(bytes), want) << length;
  }
}

}  // namespace
}  // namespace corvantis::common

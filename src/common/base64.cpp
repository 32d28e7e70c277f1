// Standard base64 encoding, padded with "=".

#include "common/base64.hpp"

#include <cstddef>

namespace corvantis::common {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

unsigned Byte(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* to = out.data();
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const unsigned group = Byte(bytes, at) << 16 | Byte(bytes, at + 1) << 8 | Byte(bytes, at + 2);
    *to++ = kAlphabet[group >> 18];
    *to++ = kAlphabet[group >> 12 & 63];
    *to++ = kAlphabet[group >> 6 & 63];
    *to++ = kAlphabet[group & 63];
  }
  // One or two bytes left: two or three characters, the rest of the group stays padding.
  const std::size_t left = bytes.size() - at;
  if (left > 0) {
    const unsigned group = Byte(bytes, at) << 16 | (left == 2 ? Byte(bytes, at + 1) << 8 : 0);
    *to++ = kAlphabet[group >> 18];
    *to++ = kAlphabet[group >> 12 & 63];
    if (left == 2) *to = kAlphabet[group >> 6 & 63];
  }
  return out;
}

}  // namespace corvantis::common

#include "common/base64.hpp"

#include <cstddef>

#include <openssl/evp.h>

namespace corvantis::common {
namespace {

// EVP_EncodeBlock takes an int length; larger inputs are encoded in pieces of this many bytes (a
// multiple of 3, so no padding appears inside the text).
constexpr std::size_t kChunk = 3 * 1024 * 1024;

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  while (!bytes.empty()) {
    const std::size_t take = bytes.size() < kChunk ? bytes.size() : kChunk;
    const std::size_t begin = out.size();
    // EVP_EncodeBlock writes a terminating NUL after the text.
    out.resize(begin + (take + 2) / 3 * 4 + 1);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + begin),
                                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(take));
    out.resize(begin + static_cast<std::size_t>(written < 0 ? 0 : written));
    bytes.remove_prefix(take);
  }
  return out;
}

}  // namespace corvantis::common

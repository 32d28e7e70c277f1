// Signature Version 4: canonical requests, signatures, presigned addresses, URI encoding, digests.

#include "platform/aws/signer.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>

#include <fmt/format.h>

#include "common/base64.hpp"

namespace corvantis::platform::aws {
namespace {

// Signs a request in stages: reduces it to one canonical text, hashes that into a string to sign,
// and signs this with a key derived from the secret, the day, the region and the service.
// SignRequest and PresignRequest share these stages, but the first puts the date and token in
// headers and the second in the query. Both change the request they are given, so the caller must
// build what it sends from the changed one. No state is kept between calls.
constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";

std::string ToHex(const unsigned char* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t idx = 0; idx < size; ++idx) {
    out.push_back(kDigits[data[idx] >> 4]);
    out.push_back(kDigits[data[idx] & 0x0f]);
  }
  return out;
}

// Returns the raw 32 bytes, not hex, because Signature feeds them in as the next key. They may
// hold zero bytes, hence the explicit size.
std::string Hmac(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), digest, &size);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Trims the value and folds each run of blanks inside it into one blank.
std::string CanonicalValue(std::string_view value) {
  std::string out;
  bool blank = false;
  for (char c : value) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    // A run of blanks is written only when another character follows it, so a trailing run
    // vanishes, and a leading one is dropped because out is still empty: "  a   b " gives "a b".
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

struct Canonical {
  std::string headers;         // "name:value\n" lines
  std::string signed_headers;  // "name;name"
};

Canonical CanonicalHeaders(const RequestToSign& request) {
  // The map sorts the lower-cased names and joins repeated ones in the order given: "X-A: 1" and
  // "x-a: 2" become "x-a:1,2". Starting with the host means it is signed even when the request has
  // no headers.
  std::map<std::string, std::string> merged;
  merged["host"] = CanonicalValue(request.host);
  for (const auto& [name, value] : request.headers) {
    auto& slot = merged[Lower(name)];
    if (!slot.empty()) slot += ",";
    slot += CanonicalValue(value);
  }
  Canonical out;
  for (const auto& [name, value] : merged) {
    out.headers += name + ":" + value + "\n";
    if (!out.signed_headers.empty()) out.signed_headers += ";";
    out.signed_headers += name;
  }
  return out;
}

std::string Scope(const std::string& date, const SigningScope& scope) {
  return fmt::format("{}/{}/{}/aws4_request", date, scope.region, scope.service);
}

std::string Signature(const Credentials& credentials, const SigningScope& scope, const std::string& amz_date,
                      const std::string& canonical_request) {
  const std::string date = amz_date.substr(0, 8);
  const std::string to_sign = fmt::format("{}\n{}\n{}\n{}", kAlgorithm, amz_date, Scope(date, scope),
                                          Sha256Hex(canonical_request));
  // Each result keys the next step, so the order is fixed: day, region, service, then the
  // constant. The key is therefore good for one day, region and service.
  std::string key = Hmac("AWS4" + credentials.secret_key, date);
  key = Hmac(key, scope.region);
  key = Hmac(key, scope.service);
  key = Hmac(key, "aws4_request");
  const std::string signature = Hmac(key, to_sign);
  return ToHex(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
}

// The header block already ends in a newline, so the one after it in the format leaves the blank
// line the canonical form requires.
std::string CanonicalRequest(const RequestToSign& request, const Canonical& headers) {
  return fmt::format("{}\n{}\n{}\n{}\n{}\n{}", request.method, request.path.empty() ? "/" : request.path,
                     CanonicalQuery(request.query), headers.headers, headers.signed_headers, request.payload_hash);
}

}  // namespace

// A space becomes "%20", never "+". Without keep_slash "a b/c" gives "a%20b%2Fc", with it
// "a%20b/c".
std::string UriEncode(std::string_view text, bool keep_slash) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~' || (keep_slash && c == '/')) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kDigits[byte >> 4]);
      out.push_back(kDigits[byte & 0x0f]);
    }
  }
  return out;
}

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return ToHex(digest, sizeof digest);
}

std::string Md5Base64(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
  return common::Base64Encode(std::string_view(reinterpret_cast<const char*>(digest), size));
}

std::string AmzDate(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[17];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

std::string CanonicalQuery(const Pairs& query) {
  std::vector<std::pair<std::string, std::string>> encoded;
  encoded.reserve(query.size());
  for (const auto& [name, value] : query) encoded.emplace_back(UriEncode(name, false), UriEncode(value, false));
  // Sorting follows encoding, which can change the order: "a-" sorts before "a/" but after "a%2F".
  // Pairs are compared, not joined text, so "a" precedes "a-" although "a-=" would sort before
  // "a=".
  std::sort(encoded.begin(), encoded.end());
  std::string out;
  for (const auto& [name, value] : encoded) {
    if (!out.empty()) out += "&";
    out += name + "=" + value;
  }
  return out;
}

std::string SignRequest(RequestToSign& request, const Credentials& credentials, const SigningScope& scope,
                        std::chrono::system_clock::time_point now) {
  const std::string amz_date = AmzDate(now);
  // Must come before CanonicalHeaders, or the date would be missing from the signature. Each call
  // appends again, so a second call on the same request would sign two dates.
  request.headers.emplace_back("X-Amz-Date", amz_date);
  if (!credentials.session_token.empty()) request.headers.emplace_back("X-Amz-Security-Token", credentials.session_token);
  const Canonical headers = CanonicalHeaders(request);
  const std::string signature = Signature(credentials, scope, amz_date, CanonicalRequest(request, headers));
  return fmt::format("{} Credential={}/{}, SignedHeaders={}, Signature={}", kAlgorithm, credentials.access_key,
                     Scope(amz_date.substr(0, 8), scope), headers.signed_headers, signature);
}

std::string PresignRequest(RequestToSign& request, const Credentials& credentials, const SigningScope& scope,
                           std::chrono::system_clock::time_point now, long expires_seconds) {
  const std::string amz_date = AmzDate(now);
  // Only Host may be signed here, to match the X-Amz-SignedHeaders value below; a header left in
  // would enter the signature without being listed there.
  request.headers.clear();
  request.payload_hash = std::string(kUnsignedPayload);
  request.query.emplace_back("X-Amz-Algorithm", std::string(kAlgorithm));
  // The slashes stay raw because CanonicalQuery encodes them; encoding them here too would turn
  // "%2F" into "%252F".
  request.query.emplace_back("X-Amz-Credential", credentials.access_key + "/" + Scope(amz_date.substr(0, 8), scope));
  request.query.emplace_back("X-Amz-Date", amz_date);
  request.query.emplace_back("X-Amz-Expires", std::to_string(expires_seconds));
  request.query.emplace_back("X-Amz-SignedHeaders", "host");
  if (!credentials.session_token.empty()) request.query.emplace_back("X-Amz-Security-Token", credentials.session_token);
  // The signature covers the parameters added above, so they must be in the query by now; the
  // order they were added in doesn't matter, as CanonicalQuery sorts them.
  return Signature(credentials, scope, amz_date, CanonicalRequest(request, CanonicalHeaders(request)));
}

}  // namespace corvantis::platform::aws

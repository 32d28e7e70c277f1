// Signature Version 4 signing of cloud requests: the Authorization header and presigned
// addresses, plus the encodings and digests the signature is built from. The digests, and so
// the signatures, need libcrypto: they are called only after `LoadCryptoLibrary`
// (crypto-library.hpp) succeeded.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/aws/credentials.hpp"

namespace corvantis::platform::aws {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes every byte outside A-Z a-z 0-9 "-" "_" "." "~" as %XX (upper-case hex);
// "/" stays as it is when `keep_slash` is set.
std::string UriEncode(std::string_view text, bool keep_slash);

// Lower-case hex SHA-256 of `data`.
std::string Sha256Hex(std::string_view data);
// Base64 of the MD5 digest of `data`, as the Content-MD5 header wants it.
std::string Md5Base64(std::string_view data);

// "YYYYMMDDTHHMMSSZ" of `time` in UTC.
std::string AmzDate(std::chrono::system_clock::time_point time);

// The SHA-256 of an empty payload, and the marker presigned addresses sign in its place.
inline constexpr std::string_view kEmptyPayloadHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
inline constexpr std::string_view kUnsignedPayload = "UNSIGNED-PAYLOAD";

// A request as the signature sees it.
struct RequestToSign {
  std::string method;
  std::string host;   // the Host header: lower-case host, ":port" only when not the scheme's default
  std::string path;   // the path exactly as sent, already URI-encoded
  Pairs query;        // names and values not yet encoded
  Pairs headers;      // every header to sign except Host
  std::string payload_hash;
};

struct SigningScope {
  std::string region;
  std::string service;
};

// The canonical query string: names and values URI-encoded, sorted by name then value.
std::string CanonicalQuery(const Pairs& query);

// Adds X-Amz-Date (and X-Amz-Security-Token when the credentials carry a token) to the request's
// headers, then returns the Authorization header value that signs them all.
std::string SignRequest(RequestToSign& request, const Credentials& credentials, const SigningScope& scope,
                        std::chrono::system_clock::time_point now);

// Adds the X-Amz-* query parameters of a presigned address valid `expires_seconds` (Host is the only
// signed header, the payload is unsigned) and returns the signature; the caller appends it as
// X-Amz-Signature after the others.
std::string PresignRequest(RequestToSign& request, const Credentials& credentials, const SigningScope& scope,
                           std::chrono::system_clock::time_point now, long expires_seconds);

}  // namespace corvantis::platform::aws

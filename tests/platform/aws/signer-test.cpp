#include "platform/aws/signer.hpp"

#include <gtest/gtest.h>

#include "support/cloud.hpp"

namespace corvantis::platform::aws {
namespace {

using testing::FixedClock;

const Credentials kExample{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", ""};
const SigningScope kScope{"us-east-1", "s3"};
constexpr const char* kHost = "examplebucket.s3.amazonaws.com";

// AWS's published Signature Version 4 examples for S3 (header signing).
TEST(Signer, MatchesTheDocumentedHeaderExamples) {
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    Pairs query;
    Pairs headers;
    std::string payload_hash;
    std::string signed_headers;
    std::string signature;
  };
  const std::string empty(kEmptyPayloadHash);
  const Case kCases[] = {
      {"GET object with a range", "GET", "/test.txt", {}, {{"Range", "bytes=0-9"}, {"x-amz-content-sha256", empty}},
       empty, "host;range;x-amz-content-sha256;x-amz-date",
       "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
      {"GET bucket lifecycle (a parameter without value)", "GET", "/", {{"lifecycle", ""}},
       {{"x-amz-content-sha256", empty}}, empty, "host;x-amz-content-sha256;x-amz-date",
       "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
      {"GET bucket listing (parameters sorted)", "GET", "/", {{"prefix", "J"}, {"max-keys", "2"}},
       {{"x-amz-content-sha256", empty}}, empty, "host;x-amz-content-sha256;x-amz-date",
       "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
  };
  for (const auto& c : kCases) {
    RequestToSign request{c.method, kHost, c.path, c.query, c.headers, c.payload_hash};
    const std::string authorization = SignRequest(request, kExample, kScope, FixedClock("20130524T000000Z")());
    EXPECT_EQ(authorization, "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
                             "SignedHeaders=" + c.signed_headers + ", Signature=" + c.signature)
        << c.name;
  }
}

TEST(Signer, MatchesTheDocumentedPresignExample) {
  RequestToSign request{"GET", kHost, "/test.txt", {}, {}, ""};
  const std::string signature = PresignRequest(request, kExample, kScope, FixedClock("20130524T000000Z")(), 86400);
  EXPECT_EQ(signature, "aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
  EXPECT_EQ(CanonicalQuery(request.query),
            "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2F"
            "aws4_request&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host");
}

TEST(Signer, SessionTokenIsSignedAsAHeader) {
  Credentials with_token = kExample;
  with_token.session_token = "token/with+chars=";
  RequestToSign request{"GET", kHost, "/test.txt", {}, {}, std::string(kEmptyPayloadHash)};
  const std::string authorization = SignRequest(request, with_token, kScope, FixedClock("20130524T000000Z")());
  EXPECT_NE(authorization.find("SignedHeaders=host;x-amz-date;x-amz-security-token,"), std::string::npos)
      << authorization;
  EXPECT_EQ(testing::CannedTransport::Header({"GET", "", request.headers, ""}, "X-Amz-Security-Token"),
            "token/with+chars=");
  EXPECT_EQ(authorization.find("token/with"), std::string::npos) << "the token itself is never in the signature";
}

TEST(Signer, UriEncodeKeepsOnlyUnreservedBytes) {
  struct Case {
    std::string text;
    bool keep_slash;
    std::string want;
  };
  const Case kCases[] = {
      {"AZaz09-_.~", false, "AZaz09-_.~"},
      {"a b+c", false, "a%20b%2Bc"},                 // blank is %20, never "+"
      {"a/b", false, "a%2Fb"},
      {"a/b", true, "a/b"},                          // object paths keep their "/"
      {"x:y\\z=&?#%", true, "x%3Ay%5Cz%3D%26%3F%23%25"},
      {"\xc3\xa9", true, "%C3%A9"},                  // UTF-8 bytes, upper-case hex
      {"../a/./b", true, "../a/./b"},                // dot segments are sent literally
      {"", true, ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(UriEncode(c.text, c.keep_slash), c.want) << c.text;
}

TEST(Signer, DigestsAndDate) {
  EXPECT_EQ(Sha256Hex(""), kEmptyPayloadHash);
  EXPECT_EQ(Sha256Hex("Welcome to Amazon S3."), "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
  EXPECT_EQ(Md5Base64(""), "1B2M2Y8AsgTpgAmY7PhCfg==");
  EXPECT_EQ(Md5Base64("Welcome to Amazon S3."), "1EfQ6PKJ8WoS/2AnznfCWA==");
  EXPECT_EQ(AmzDate(FixedClock("20240506T070809Z")()), "20240506T070809Z");
}

}  // namespace
}  // namespace corvantis::platform::aws

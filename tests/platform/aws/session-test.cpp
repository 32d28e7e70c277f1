#include "platform/aws/session.hpp"

#include <gtest/gtest.h>

#include "support/cloud.hpp"
#include "support/listener.hpp"

namespace corvantis::platform::aws {
namespace {

using testing::CannedTransport;

TEST(Session, ParsesEndpoints) {
  struct Case {
    std::string text;
    std::string host;  // "!" when the endpoint is refused, then `base` is what the error shows
    std::string base;
  };
  const Case kCases[] = {
      {"http://127.0.0.1:4566", "127.0.0.1:4566", "http://127.0.0.1:4566"},
      {"https://s3.us-west-2.amazonaws.com/", "s3.us-west-2.amazonaws.com", "https://s3.us-west-2.amazonaws.com"},
      {"HTTP://LocalHost:8821", "localhost:8821", "http://localhost:8821"},
      {"http://example.com:80", "example.com", "http://example.com"},  // the Host header drops default ports
      {"https://example.com:443", "example.com", "https://example.com"},
      {"http://example.com:8080", "example.com:8080", "http://example.com:8080"},
      {"localhost:8000", "!", "localhost:8000"},
      {"ftp://example.com", "!", "ftp://example.com"},
      {"http://", "!", "http://"},
      {"http://example.com/prefix", "!", "http://example.com"},
      {"http://user@example.com", "!", "http://example.com"},
      // The error shows scheme, host and port only: never user info, path or query.
      {"http://user:secret@host:9000", "!", "http://host:9000"},
      {"https://user:se/cr@et@[::1]:4566/p?k=secret", "!", "https://[::1]:4566"},
      {"user:secret@localhost:4566", "!", "localhost:4566"},
      {"http://user:12/34@host?mail=a@secret", "!", "http://host"},
      {"http://host/secret", "!", "http://host"},
      {"se cret://host", "!", "://host"},
      {"http://se cret", "!", "http://"},
  };
  for (const auto& c : kCases) {
    auto got = ParseEndpoint(c.text);
    if (c.host == "!") {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().Text(), "aws: invalid endpoint `" + c.base + "`");
      EXPECT_EQ(got.error().Text().find("secret"), std::string::npos) << got.error().Text();
      EXPECT_EQ(got.error().Text().find("cret"), std::string::npos) << got.error().Text();
      continue;
    }
    ASSERT_TRUE(got) << c.text << ": " << got.error().Text();
    EXPECT_EQ(got->host, c.host) << c.text;
    EXPECT_EQ(got->base, c.base) << c.text;
  }
}

TEST(Session, SignsAndSendsWhatItSigned) {
  auto transport = std::make_shared<CannedTransport>();
  auto session = Session::New(testing::ExampleSession(transport));
  ASSERT_TRUE(session);
  auto endpoint = ParseEndpoint("http://127.0.0.1:9000");
  ASSERT_TRUE(endpoint);
  AwsRequest request;
  request.method = "PUT";
  request.path = "/b/a%20b";
  request.query = {{"x", "1 2"}};
  request.body = "Welcome to Amazon S3.";
  request.content_sha256_header = true;
  auto sent = (*session)->Send(*endpoint, "s3", request);
  ASSERT_TRUE(sent) << sent.error().Text();
  const auto got = transport->Requests().at(0);
  EXPECT_EQ(got.url, "http://127.0.0.1:9000/b/a%20b?x=1%202");
  EXPECT_EQ(got.body, "Welcome to Amazon S3.");
  EXPECT_EQ(CannedTransport::Header(got, "Host"), "127.0.0.1:9000");
  EXPECT_EQ(CannedTransport::Header(got, "X-Amz-Date"), "20130524T000000Z");
  EXPECT_EQ(CannedTransport::Header(got, "x-amz-content-sha256"),
            "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
  EXPECT_EQ(CannedTransport::Header(got, "Authorization").rfind(
                "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
                "SignedHeaders=host;x-amz-content-sha256;x-amz-date, Signature=",
                0),
            0u);
}

TEST(Session, TransportFailuresShowNoQueryOrSecret) {
  auto transport = NewCurlTransport({std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)});
  ASSERT_TRUE(transport);
  const std::string base = "http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) + "/bucket/key";
  auto sent = (*transport)->Send({"GET", base + "?X-Amz-Signature=0123secret", {}, ""});
  ASSERT_FALSE(sent);
  const std::string text = sent.error().Text();
  EXPECT_EQ(text.rfind("aws: GET " + base + ": ", 0), 0u) << text;
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

TEST(Session, CredentialsSetAfterTheSessionWasMadeAreUsed) {
  std::map<std::string, std::string> env;
  auto transport = std::make_shared<CannedTransport>();
  auto settings = testing::ExampleSession(transport);
  settings.environment = [&env](const std::string& name) -> std::optional<std::string> {
    auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  };
  auto session = Session::New(settings);
  ASSERT_TRUE(session);
  auto endpoint = ParseEndpoint("http://127.0.0.1:9000");
  ASSERT_TRUE(endpoint);
  AwsRequest request;
  request.method = "GET";
  EXPECT_FALSE((*session)->Send(*endpoint, "s3", request));
  EXPECT_TRUE(transport->Requests().empty()) << "no request goes out unsigned";
  env = {{"AWS_ACCESS_KEY", "AKIDLATE"}, {"AWS_SECRET_KEY", "late-secret"}};
  ASSERT_TRUE((*session)->Send(*endpoint, "s3", request));
  const auto got = transport->Requests().at(0);
  EXPECT_NE(CannedTransport::Header(got, "Authorization").find("Credential=AKIDLATE/"), std::string::npos);
  EXPECT_EQ(CannedTransport::Header(got, "Authorization").find("late-secret"), std::string::npos);
}

}  // namespace
}  // namespace corvantis::platform::aws

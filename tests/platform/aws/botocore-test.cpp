// Compares the signer's output with botocore's on the same requests (tests/fixtures/aws/botocore-sign.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/aws/dynamodb.hpp"
#include "platform/aws/s3.hpp"
#include "support/cloud.hpp"
#include "support/paths.hpp"

namespace corvantis::platform::aws {
namespace {

using testing::CannedTransport;

std::string Hex(const std::string& data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : data) {
    out.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
    out.push_back(kDigits[static_cast<unsigned char>(c) & 0x0f]);
  }
  return out;
}

// Runs the reference script once on all `jobs` (botocore takes a while to load); fails the test
// with the script's output when it fails. One result per job, empty objects on failure.
std::vector<nlohmann::json> Botocore(std::vector<nlohmann::json> jobs) {
  const std::vector<nlohmann::json> failed(jobs.size(), nlohmann::json::object());
  for (auto& job : jobs) {
    job["access_key"] = "AKIAIOSFODNN7EXAMPLE";
    job["secret_key"] = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    job["amz_date"] = "20130524T000000Z";
    job["region"] = "us-east-1";
  }
  std::string path = testing::BinaryDir() + "/botocore-job-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    ADD_FAILURE() << "unable to create " << path;
    return failed;
  }
  close(fd);
  std::ofstream(path) << nlohmann::json(jobs).dump();
  const std::string python = testing::ReferencePython();
  const std::string command =
      "'" + python + "' '" + testing::FixturePath("aws/botocore-sign.py") + "' '" + path + "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    std::remove(path.c_str());
    ADD_FAILURE() << "unable to run " << command;
    return failed;
  }
  char chunk[4096];
  size_t count = 0;
  while ((count = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, count);
  const int status = pclose(pipe);
  std::remove(path.c_str());
  auto result = nlohmann::json::parse(output, nullptr, false);
  if (status != 0 || !result.is_array() || result.size() != jobs.size()) {
    ADD_FAILURE() << "the botocore reference failed (" << python << " with botocore is needed):\n" << output;
    return failed;
  }
  return result.get<std::vector<nlohmann::json>>();
}

// The header-signing job for a request the client sent; the headers botocore adds itself are left out.
nlohmann::json HeaderJob(const HttpRequest& request, const std::string& service) {
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& [name, value] : request.headers) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "authorization" || lower == "x-amz-date" || lower == "x-amz-security-token" || lower == "host" ||
        lower == "x-amz-content-sha256") {
      continue;
    }
    headers[name] = value;
  }
  return {{"mode", "header"}, {"service", service}, {"method", request.method}, {"url", request.url},
          {"headers", headers}, {"body_hex", Hex(request.body)}};
}

std::string PathOf(const std::string& url) {
  const auto start = url.find('/', url.find("://") + 3);
  return url.substr(start, url.find('?') - start);
}

std::vector<std::string> QueryOf(const std::string& url) {
  std::vector<std::string> params;
  const auto mark = url.find('?');
  if (mark == std::string::npos) return params;
  std::string rest = url.substr(mark + 1);
  size_t start = 0;
  while (start <= rest.size()) {
    const auto end = std::min(rest.find('&', start), rest.size());
    params.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  std::sort(params.begin(), params.end());
  return params;
}

std::shared_ptr<Session> MakeSession(std::shared_ptr<Transport> transport, const std::string& token = "") {
  auto settings = testing::ExampleSession(std::move(transport));
  auto env = testing::ExampleCredentials();
  if (!token.empty()) env["AWS_SESSION_TOKEN"] = token;
  settings.environment = testing::FixedEnvironment(env);
  auto session = Session::New(settings);
  EXPECT_TRUE(session);
  return *session;
}

TEST(Botocore, ListTablesSignsAlike) {
  for (const std::string token : {"", "FQoGZXIvYXdzE+token/=="}) {
    auto transport = std::make_shared<CannedTransport>(std::vector<testing::CannedResponse>{{200, {}, "{}"}});
    DynamoClient client(MakeSession(transport, token), "http://127.0.0.1:8000");
    ASSERT_TRUE(client.ListTables());
    const auto request = transport->Requests().at(0);
    EXPECT_EQ(request.url, "http://127.0.0.1:8000/");
    EXPECT_EQ(CannedTransport::Header(request, "X-Amz-Target"), "DynamoDB_20120810.ListTables");
    EXPECT_EQ(CannedTransport::Header(request, "X-Amz-Security-Token"), token);
    auto job = HeaderJob(request, "dynamodb");
    job["token"] = token;
    EXPECT_EQ(CannedTransport::Header(request, "Authorization"), Botocore({job})[0].value("authorization", "?"))
        << "token: " << token;
  }
}

TEST(Botocore, PutObjectOfAwkwardKeysSignsAndEncodesAlike) {
  const std::string kKeys[] = {
      "workspaces/w/imports/2024-05-06 07:08:09.12 +0000 UTC__my file.json",  // blanks and "+"
      "a:b\\c~d",                                                              // ":" "\" "~"
      "na\xc3\xafve/\xe6\x97\xa5\xe6\x9c\xac.txt",                             // non-ASCII
      "a/../b/./c",                                                            // dot segments stay
      "q?x=1&y#z%",
  };
  std::vector<HttpRequest> requests;
  std::vector<nlohmann::json> jobs;
  for (const auto& key : kKeys) {
    auto transport = std::make_shared<CannedTransport>();
    S3Client client(MakeSession(transport), "http://127.0.0.1:45678");
    ASSERT_FALSE(client.PutObject("corvantis-disk.local", key, "content \x01\xff"));
    requests.push_back(transport->Requests().at(0));
    jobs.push_back({{"mode", "path"}, {"bucket", "corvantis-disk.local"}, {"key", key}});
    jobs.push_back(HeaderJob(requests.back(), "s3"));
  }
  const auto reference = Botocore(jobs);
  for (size_t idx = 0; idx < requests.size(); ++idx) {
    EXPECT_EQ(PathOf(requests[idx].url), reference[2 * idx].value("path", "?")) << kKeys[idx];
    EXPECT_EQ(CannedTransport::Header(requests[idx], "Authorization"),
              reference[2 * idx + 1].value("authorization", "?"))
        << kKeys[idx];
  }
}

TEST(Botocore, ListObjectsWithPrefixSignsAlike) {
  auto transport = std::make_shared<CannedTransport>(
      std::vector<testing::CannedResponse>{{200, {}, "<ListBucketResult></ListBucketResult>"}});
  S3Client client(MakeSession(transport, "session-token"), "http://127.0.0.1:45678");
  ASSERT_TRUE(client.ListObjectsV2("corvantis-disk.local", "workspaces/w s+/sc\xc3\xa9/"));
  const auto request = transport->Requests().at(0);
  EXPECT_EQ(QueryOf(request.url), (std::vector<std::string>{"list-type=2", "prefix=workspaces%2Fw%20s%2B%2Fsc%C3%A9%2F"}));
  auto job = HeaderJob(request, "s3");
  job["token"] = "session-token";
  EXPECT_EQ(CannedTransport::Header(request, "Authorization"), Botocore({job})[0].value("authorization", "?"));
}

TEST(Botocore, PresignedAddressesSignAlike) {
  std::vector<std::string> urls;
  std::vector<nlohmann::json> jobs;
  for (const std::string token : {"", "session/token+="}) {
    for (const std::string method : {"GET", "PUT"}) {
      auto transport = std::make_shared<CannedTransport>();
      S3Client client(MakeSession(transport, token), "http://127.0.0.1:45678");
      const std::string key = "workspaces/w/exports/2024-05-06/my export.json";
      auto url = method == "GET" ? client.PresignGetObject("corvantis-disk.local", key)
                                 : client.PresignPutObject("corvantis-disk.local", key);
      ASSERT_TRUE(url) << url.error().Text();
      EXPECT_TRUE(transport->Requests().empty()) << "presigning sends nothing";
      EXPECT_NE(url->find("X-Amz-Expires=900"), std::string::npos);
      urls.push_back(*url);
      jobs.push_back({{"mode", "presign"}, {"service", "s3"}, {"method", method},
                       {"url", url->substr(0, url->find('?'))}, {"token", token}, {"expires", 900}});
    }
  }
  const auto reference = Botocore(jobs);
  for (size_t idx = 0; idx < urls.size(); ++idx) {
    const std::string want = reference[idx].value("url", "?");
    EXPECT_EQ(PathOf(urls[idx]), PathOf(want)) << jobs[idx].dump();
    EXPECT_EQ(QueryOf(urls[idx]), QueryOf(want)) << jobs[idx].dump();
  }
}

}  // namespace
}  // namespace corvantis::platform::aws

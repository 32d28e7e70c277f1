// The libraries the Release converter opens at run time instead of linking them, through the
// binary: it starts without them, reads an archive through libzip, and signs a request with
// libcrypto and sends it with libcurl to the moto_server of the test run. The sanitizer build links
// them; its binary takes the same roads.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/aws/credentials.hpp"
#include "platform/aws/signer.hpp"
#include "platform/aws/transport.hpp"
#include "support/cloud.hpp"
#include "support/e2e.hpp"
#include "support/paths.hpp"
#include "support/zip.hpp"

namespace corvantis {
namespace {

using testing::ConverterSandbox;
using testing::RunResult;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(ForwardedLibraries, TheReleaseConverterStartsWithoutThem) {
  if (!testing::ConverterIsRelease()) GTEST_SKIP() << "the sanitizer build links them";
  ConverterSandbox sandbox;
  // The dynamic loader lists what the program needs loaded before it starts, and stops there.
  const RunResult run = sandbox.Run({}, {{{"LD_TRACE_LOADED_OBJECTS", "1"}}});
  ASSERT_EQ(run.exit_status, 0) << run.Describe();
  ASSERT_NE(run.out.find("libc.so"), std::string::npos) << run.out;
  for (const char* library : {"libzip", "libcrypto", "libcurl", "libpq", "libstdc++", "libasan"}) {
    EXPECT_EQ(run.out.find(library), std::string::npos) << library << " is loaded at the start:\n" << run.out;
  }
}

// The archive reader's failures carry libzip's own text: an entry it cannot open (here one marked
// encrypted, for which no password is given) stops the run with it.
TEST(ForwardedLibraries, AnArchiveEntryThatCannotBeOpenedStopsWithLibzipsText) {
  ConverterSandbox sandbox;
  testing::WriteZip(sandbox.Path("locked.zip"), {{"environment.json", R"({"name": "e", "values": []})"}});
  std::string bytes = sandbox.Read("locked.zip");
  // Bit 0 of the general purpose flags, in the local header (offset 6) and in the central
  // directory's entry (offset 8), marks the entry encrypted.
  const auto local = bytes.find("PK\x03\x04");
  const auto central = bytes.find("PK\x01\x02");
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(central, std::string::npos);
  bytes[local + 6] = static_cast<char>(bytes[local + 6] | 1);
  bytes[central + 8] = static_cast<char>(bytes[central + 8] | 1);
  sandbox.Write("locked.zip", bytes);

  testing::ExpectPanic(sandbox.Convert("locked.zip"), "No password provided");
  EXPECT_EQ(sandbox.List(), std::vector<std::string>{"locked.zip"});
}

// A request of the test itself to the moto_server at `endpoint`: its body, or why there is none.
common::Result<std::string> MotoRequest(const std::string& endpoint, const std::string& method,
                                        const std::string& path) {
  auto transport = platform::aws::NewCurlTransport({});
  if (!transport) return transport.error();
  auto response = (*transport)->Send({method, endpoint + path, {}, ""});
  if (!response) return response.error();
  auto body = platform::aws::ReadBody(*response);
  if (!body) return body.error();
  if (!platform::aws::IsSuccess(response->status)) {
    return common::Failure::New(method + " " + path + ": status " + std::to_string(response->status) + ": " + *body);
  }
  return *body;
}

std::string DecodeBase64(const std::string& text) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    const auto digit = kDigits.find(c);
    if (digit == std::string::npos) continue;  // padding
    bits = (bits << 6) | static_cast<unsigned>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xff));
    }
  }
  return out;
}

// The entries of moto's recording (one JSON object a line) whose Authorization names `access_key`.
// Another request's entry written beside one of them in the same line is cut off.
std::vector<nlohmann::json> RecordedWithKey(const std::string& recording, const std::string& access_key) {
  std::vector<nlohmann::json> entries;
  std::istringstream lines(recording);
  const std::string mark = "Credential=" + access_key + "/";
  for (std::string line; std::getline(lines, line);) {
    if (line.find(mark) == std::string::npos) continue;
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (entry.is_discarded()) entry = nlohmann::json::parse(line.substr(line.rfind("{\"headers\"")), nullptr, false);
    if (entry.is_object()) entries.push_back(std::move(entry));
  }
  return entries;
}

std::string HeaderOf(const nlohmann::json& entry, const std::string& name) {
  for (const auto& [key, value] : entry["headers"].items()) {
    if (Lower(key) == Lower(name) && value.is_string()) return value.get<std::string>();
  }
  return "";
}

// The text between `key` and the next "," (or the end) in an Authorization value.
std::string AuthorizationPart(const std::string& authorization, const std::string& key) {
  const auto at = authorization.find(key);
  if (at == std::string::npos) return "";
  const auto from = at + key.size();
  return authorization.substr(from, authorization.find(',', from) - from);
}

std::chrono::system_clock::time_point ParseAmzDate(const std::string& amz_date) {
  std::tm utc{};
  if (::strptime(amz_date.c_str(), "%Y%m%dT%H%M%SZ", &utc) == nullptr) return {};
  return std::chrono::system_clock::from_time_t(::timegm(&utc));
}

// The start-up table listing goes to the DynamoDB endpoint signed. moto keeps what it was sent
// (its recorder, started here and left on: another test may be waiting for a request of its own),
// and the signature of the request it got, made again here with the linked libcrypto over the
// same headers, body and time, is the one the binary sent.
TEST(ForwardedLibraries, TheStartUpTableListingReachesMotoSigned) {
  CORVANTIS_REQUIRE_MOTO(moto);
  auto started = MotoRequest(moto, "POST", "/moto-api/recorder/start-recording");
  ASSERT_TRUE(started) << started.error().Text();

  // A key of this run alone picks its request out of the recording.
  const std::string access_key = "AKIDFORWARD" + std::to_string(::getpid()) +
                                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  const std::string secret_key = "a-secret-for-the-loopback-moto-server";
  ConverterSandbox sandbox;
  const RunResult run = sandbox.Run({}, {{{"DYNAMO_DB_ENDPOINT", moto},
                                          {"AWS_ACCESS_KEY_ID", access_key},
                                          {"AWS_SECRET_ACCESS_KEY", secret_key}}});
  testing::ExpectPanic(run, "no file was provided.");

  auto recording = MotoRequest(moto, "GET", "/moto-api/recorder/download-recording");
  ASSERT_TRUE(recording) << recording.error().Text();
  const std::vector<nlohmann::json> entries = RecordedWithKey(*recording, access_key);
  ASSERT_EQ(entries.size(), 1u) << "moto got no request, or more than the table listing, signed with " << access_key;
  const nlohmann::json& entry = entries.front();
  EXPECT_EQ(entry["method"], "POST");
  EXPECT_EQ(HeaderOf(entry, "X-Amz-Target"), "DynamoDB_20120810.ListTables");

  const std::string authorization = HeaderOf(entry, "Authorization");
  const std::string url = entry["url"].get<std::string>();
  platform::aws::RequestToSign request;
  request.method = entry["method"].get<std::string>();
  request.host = HeaderOf(entry, "Host");
  request.path = url.substr(url.find('/', url.find("://") + 3));
  ASSERT_EQ(request.path, "/") << url;
  const std::string body = entry.value("body_encoded", false) ? DecodeBase64(entry.value("body", ""))
                                                              : entry.value("body", "");
  request.payload_hash = platform::aws::Sha256Hex(body);
  // Every signed header but those the signer sets itself (the time) or takes apart (the host).
  std::istringstream signed_headers(AuthorizationPart(authorization, "SignedHeaders="));
  for (std::string name; std::getline(signed_headers, name, ';');) {
    if (name == "host" || name == "x-amz-date") continue;
    request.headers.emplace_back(name, HeaderOf(entry, name));
  }
  const std::string amz_date = HeaderOf(entry, "X-Amz-Date");
  const std::string region = "us-west-2";  // the built-in AWS_REGION
  const std::string expected = platform::aws::SignRequest(request, {access_key, secret_key, ""},
                                                          {region, "dynamodb"}, ParseAmzDate(amz_date));
  EXPECT_EQ(authorization, expected) << entry.dump(2);
}

}  // namespace
}  // namespace corvantis

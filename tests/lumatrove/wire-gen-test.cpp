#include "lumatrove/wire-gen.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "cfg/cfg.hpp"
#include "common/clock.hpp"
#include "db/repos/importers/import.hpp"
#include "db/repos/s3.hpp"
#include "platform/aws/s3.hpp"
#include "platform/aws/session.hpp"
#include "support/cloud.hpp"
#include "support/listener.hpp"
#include "support/paths.hpp"
#include "support/recording-logger.hpp"
#include "support/scrambler.hpp"
#include "types/role.hpp"

namespace corvantis::lumatrove {
namespace {

class WiringOnMoto : public testing::WithTestScrambler {};

// The wired facade on moto: each parsed file leaves one copy under its key, and a DynamoDB
// endpoint that refuses connections leaves no trace.
TEST_F(WiringOnMoto, TheFacadeStoresOneCopyPerFile) {
  CORVANTIS_REQUIRE_MOTO(endpoint);
  const std::map<std::string, std::string> credentials = testing::ExampleCredentials();
  const std::string bucket = db::repos::ImportBucket(cfg::Current().Environment);
  {
    auto session = platform::aws::Session::New(testing::LoopbackSession(credentials));
    ASSERT_TRUE(session);
    // The bucket may be left from an earlier run on the same server.
    (void)platform::aws::S3Client(*session, endpoint).CreateBucket(bucket);
  }

  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const types::Time time = types::Time::FromUnix(
      std::chrono::duration_cast<std::chrono::seconds>(now).count(), 123000000, 0);
  auto logs = std::make_shared<testing::RecordingLoggerFactory>();
  WiringSeams seams;
  seams.S3Endpoint = endpoint;
  seams.DynamoDBEndpoint = "http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort());
  seams.CloudEnvironment = testing::FixedEnvironment(credentials);
  seams.Clock = std::make_shared<common::FixedClock>(time);
  seams.LoggerFactory = logs;
  auto components = BuildComponents(seams);
  ASSERT_TRUE(components) << components.error().Text();

  const std::string bytes = testing::ReadFileBytes(testing::FixturePath("postman/environment.json"));
  auto result = components->Facade->Parse("env.json", bytes);
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_TRUE(logs->Events().empty()) << logs->Events().front().message;

  db::repos::S3RepoOptions options;
  options.Endpoint = endpoint;
  options.Session = testing::LoopbackSession(credentials);
  auto store = db::repos::NewS3Repo(std::move(options));
  ASSERT_TRUE(store) << store.error().Text();
  auto copy = (*store)->Get(bucket, db::repos::ImportKey(types::ID("0"), time, "env.json"));
  ASSERT_TRUE(copy) << copy.error().Text();
  EXPECT_EQ(*copy, bytes);
}

class Wiring : public testing::WithTestScrambler {};

// A database of the service is opened with the bounds the settings give, by default the database
// layer's own.
TEST(DatabaseSettings, CarryTheSettingsAndDefaultToTheDatabaseLayersBounds) {
  const platform::pg::Settings layer;
  auto defaults = cfg::Load([](const std::string&) { return std::nullopt; }, "");
  ASSERT_TRUE(defaults) << defaults.error().Text();
  const platform::pg::Settings by_default = DatabaseSettings(*defaults);
  EXPECT_EQ(by_default.connect_timeout, layer.connect_timeout);
  EXPECT_EQ(by_default.statement_timeout, layer.statement_timeout);
  EXPECT_EQ(by_default.keepalive_idle, layer.keepalive_idle);
  const std::map<std::string, std::string> set = {
      {"PG_CONNECT_TIMEOUT", "3"}, {"PG_STATEMENT_TIMEOUT", "0"}, {"PG_KEEPALIVE_IDLE", "12"}};
  auto configured = cfg::Load(
      [&](const std::string& key) -> std::optional<std::string> {
        auto found = set.find(key);
        if (found == set.end()) return std::nullopt;
        return found->second;
      },
      "");
  ASSERT_TRUE(configured) << configured.error().Text();
  const platform::pg::Settings settings = DatabaseSettings(*configured);
  EXPECT_EQ(settings.connect_timeout, std::chrono::seconds(3));
  EXPECT_EQ(settings.statement_timeout, std::chrono::milliseconds(0));
  EXPECT_EQ(settings.keepalive_idle, std::chrono::seconds(12));
}

// The predefined roles take their creation times from the wiring's clock, as the components do.
TEST_F(Wiring, StampsThePredefinedRolesFromItsClock) {
  const types::Time time = types::Time::FromUnix(1767225600, 250000000);
  WiringSeams seams;
  seams.S3Endpoint = "http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort());
  seams.DynamoDBEndpoint = seams.S3Endpoint;
  seams.CloudEnvironment = testing::FixedEnvironment(testing::ExampleCredentials());
  seams.Clock = std::make_shared<common::FixedClock>(time);
  auto components = BuildComponents(seams);
  ASSERT_TRUE(components) << components.error().Text();
  for (const types::Role* role : types::AllPredefinedRoles()) EXPECT_EQ(role->CreatedAt, time) << role->Name;
}

// With credentials set the converter lists the DynamoDB tables at start-up; an endpoint that takes
// the connection and never answers holds it for the listing's bound (DYNAMO_DB_PING_TIMEOUT, 2 s
// by default), not for the request timeout of 120 s.
TEST_F(Wiring, ASilentDynamoEndpointHoldsStartUpOnlyForTheListingsBound) {
  ASSERT_EQ(cfg::Current().DynamoDBPingTimeout, 2);
  ASSERT_EQ(cfg::Current().CloudRequestTimeout, 120);
  testing::LoopbackListener silent;
  WiringSeams seams;
  seams.DynamoDBEndpoint = silent.Endpoint();
  seams.S3Endpoint = "http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort());
  seams.CloudEnvironment = testing::FixedEnvironment(testing::ExampleCredentials());
  const auto start = std::chrono::steady_clock::now();
  auto components = BuildComponents(seams);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(components) << components.error().Text();
  EXPECT_TRUE(silent.SawConnection()) << "the listing was sent";
  EXPECT_LT(took, std::chrono::seconds(10));
}

}  // namespace
}  // namespace corvantis::lumatrove

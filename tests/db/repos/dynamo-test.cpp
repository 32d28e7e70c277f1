/*
 * Checks how the DynamoDB repo names tables, builds keys, classifies errors and starts up, and how
 * the client beneath it pages through table listings and words its failures. Canned transports
 * feed fixed HTTP replies to the client where the reply matters; loopback ports stand in where the
 * point is whether and how long a connection is tried. NewDynamoRepo constructs the repo and
 * bootstraps it, which makes the client and lists the tables once, whereas constructing DynamoRepo
 * directly skips that step. A failed listing does not stop the start: it surfaces when ping is
 * called. The last test talks to a Moto server.
 */
#include "db/repos/dynamo.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "common/failure.hpp"
#include "platform/aws/service-error.hpp"
#include "support/cloud.hpp"
#include "support/listener.hpp"

namespace corvantis::db::repos {
namespace {

using testing::CannedResponse;
using testing::CannedTransport;

// Tests that dial a loopback port leave the transport out, and the one that counts start-up
// requests passes a canned one.
DynamoRepoOptions Options(std::string endpoint, std::map<std::string, std::string> env,
                          std::shared_ptr<platform::aws::Transport> transport = nullptr) {
  DynamoRepoOptions options;
  options.Environment = "local";
  options.Endpoint = std::move(endpoint);
  options.Session = testing::LoopbackSession(std::move(env), std::move(transport));
  return options;
}

// The name is `corvantis_`, the environment, an underscore and the given name with its outer
// blanks removed. " actions " in `local` becomes `corvantis_local_actions`, and a name of three
// blanks leaves just `corvantis_local_`. Nothing is refused, so a caller that passes an empty name
// gets a prefix and no error.
TEST(DynamoRepo, TableNames) {
  struct Case {
    std::string environment;
    std::string name;
    std::string want;
  };
  const Case kCases[] = {
      {"local", " actions ", "corvantis_local_actions"},
      {"local", "roles", "corvantis_local_roles"},
      {"", "actions", "corvantis__actions"},         // an empty environment leaves two underscores
      {"prod", "\tteams\n", "corvantis_prod_\tteams\n"},  // only blanks are trimmed
      {"local", "   ", "corvantis_local_"},
  };
  for (const auto& c : kCases) {
    DynamoRepoOptions options;
    options.Environment = c.environment;
    // Constructed directly, since naming needs no client and NewDynamoRepo would also send a table
    // listing.
    DynamoRepo repo(options);
    EXPECT_EQ(repo.TableName(c.name), c.want) << "[" << c.name << "]";
  }
}

// ToKeys pairs the first ID with each entry of the list in turn. The list {2, 3, 2} gives three
// keys, the last equal to the first, so results can be matched to the input by position; code that
// needs distinct keys has to remove duplicates itself.
TEST(DynamoRepo, KeysKeepOrderAndDuplicates) {
  DynamoRepo repo(DynamoRepoOptions{});
  const types::ID w("1"), a("2"), b("3");
  EXPECT_EQ(repo.ToKey(w, a), (DynamoKey{w, a}));
  EXPECT_EQ(repo.ToKeys(w, {a, b, a}), (std::vector<DynamoKey>{{w, a}, {w, b}, {w, a}}));
  EXPECT_TRUE(repo.ToKeys(w, {}).empty());
}

// Recognition goes by the identity of the shared NoItemFound failure and not by its text. Wrapping
// with %w keeps that identity reachable, so callers may add context to the error before testing
// it.
TEST(DynamoRepo, RecognisesTheNotFoundError) {
  DynamoRepo repo(DynamoRepoOptions{});
  const auto& not_found = platform::aws::NoItemFound();
  EXPECT_EQ(not_found.Text(), "dynamo: no item found");
  EXPECT_FALSE(repo.IsNotFoundError(common::Failure()));
  EXPECT_FALSE(repo.IsNotFoundError(common::Failure::New("dynamo: no item found"))) << "same text, other error";
  EXPECT_TRUE(repo.IsNotFoundError(not_found));
  EXPECT_TRUE(repo.IsNotFoundError(common::Errorf("unable to read the action: %w", not_found)));
}

// A failed condition arrives in two forms: as the error code itself, or as one of the reasons of a
// cancelled transaction. In the second case the reasons have to be searched: {None,
// ConditionalCheckFailed} counts, {TransactionConflict} does not. The status cannot decide, as
// both kinds of answer come with 400.
TEST(DynamoRepo, RecognisesFailedConditionsInServiceErrors) {
  struct Case {
    const char* reason;
    long status;
    std::string body;
    bool want;
  };
  const Case kCases[] = {
      {"condition failed", 400,
       R"({"__type":"com.amazonaws.dynamodb.v20120810#ConditionalCheckFailedException","message":"The conditional request failed"})",
       true},
      {"a cancelled transaction with a failed condition", 400,
       R"({"__type":"com.amazonaws.dynamodb.v20120810#TransactionCanceledException","Message":"Transaction cancelled",
           "CancellationReasons":[{"Code":"None"},{"Code":"ConditionalCheckFailed","Message":"The conditional request failed"}]})",
       true},
      {"a cancelled transaction for another reason", 400,
       R"({"__type":"com.amazonaws.dynamodb.v20120810#TransactionCanceledException","CancellationReasons":[{"Code":"TransactionConflict"}]})",
       false},
      {"another service error", 400,
       R"({"__type":"com.amazonaws.dynamodb.v20120810#ResourceNotFoundException","message":"Requested resource not found"})",
       false},
      {"a body that is not JSON", 500, "<html>oops</html>", false},
  };
  DynamoRepo repo(DynamoRepoOptions{});
  for (const auto& c : kCases) {
    // Each case gets its own transport holding a single reply, so no answer carries over to the
    // next case.
    auto transport = std::make_shared<CannedTransport>(std::vector<CannedResponse>{{c.status, {}, c.body}});
    auto session = platform::aws::Session::New(testing::ExampleSession(transport));
    ASSERT_TRUE(session);
    platform::aws::DynamoClient client(*session, "http://127.0.0.1:8000");
    // The request body does not matter, because the canned reply decides the outcome.
    auto got = client.Call("PutItem", nlohmann::json::object());
    ASSERT_FALSE(got) << c.reason;
    EXPECT_EQ(repo.IsCondCheckFailed(got.error()), c.want) << c.reason;
    EXPECT_EQ(repo.IsCondCheckFailed(common::Errorf("unable to store the action: %w", got.error())), c.want)
        << c.reason << " (wrapped)";
  }
  EXPECT_FALSE(repo.IsCondCheckFailed(common::Failure()));
  // The exception's name in an ordinary failure is not enough; the code has to come from a service
  // error.
  EXPECT_FALSE(repo.IsCondCheckFailed(common::Failure::New("ConditionalCheckFailedException")));
}

// The code is the part of `__type` after the `#`, or the whole value when there is none. The
// message is read from `message` or `Message`, as the service uses both spellings. With an empty
// body, only the status is left to report.
TEST(DynamoRepo, ServiceErrorTexts) {
  struct Case {
    long status;
    std::string body;
    std::string want;
  };
  const Case kCases[] = {
      {400, R"({"__type":"com.amazonaws.dynamodb.v20120810#ResourceNotFoundException","message":"Requested resource not found"})",
       "ResourceNotFoundException: Requested resource not found (status 400)"},
      {400, R"({"__type":"UnrecognizedClientException","Message":"bad token"})",
       "UnrecognizedClientException: bad token (status 400)"},
      {503, "", "dynamodb: request failed with status 503"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(platform::aws::DynamoErrorFromBody(c.status, c.body).Text(), c.want) << c.body;
  }
}

// The `LastEvaluatedTableName` of one reply becomes the `ExclusiveStartTableName` of the next
// request, and a reply without it ends the listing. Three pages therefore take three requests, and
// their names are joined in the order received.
TEST(DynamoRepo, ListTablesFollowsEveryPage) {
  auto transport = std::make_shared<CannedTransport>(std::vector<CannedResponse>{
      {200, {}, R"({"TableNames":["a","b"],"LastEvaluatedTableName":"b"})"},
      {200, {}, R"({"TableNames":["c"],"LastEvaluatedTableName":"c"})"},
      {200, {}, R"({"TableNames":["d"]})"},
  });
  auto session = platform::aws::Session::New(testing::ExampleSession(transport));
  ASSERT_TRUE(session);
  platform::aws::DynamoClient client(*session, "http://127.0.0.1:8000");
  auto tables = client.ListTables();
  ASSERT_TRUE(tables) << tables.error().Text();
  EXPECT_EQ(*tables, (std::vector<std::string>{"a", "b", "c", "d"}));
  const auto requests = transport->Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The first request carries an empty object and no start name, since there is no earlier page to
  // continue from.
  EXPECT_EQ(requests[0].body, "{}");
  EXPECT_EQ(requests[1].body, R"({"ExclusiveStartTableName":"b"})");
  EXPECT_EQ(requests[2].body, R"({"ExclusiveStartTableName":"c"})");
  EXPECT_EQ(CannedTransport::Header(requests[0], "Content-Type"), "application/x-amz-json-1.0");
}

// A 200 status alone does not make a success. The bodies cover an empty reply, valid JSON of the
// wrong kind (`[]`), a truncated object and markup, and they share one message that names the
// operation.
TEST(DynamoRepo, ASuccessThatIsNoJsonObjectFails) {
  for (const std::string body : {"", "[]", "{\"TableNames\":", "<html/>"}) {
    auto transport = std::make_shared<CannedTransport>(std::vector<CannedResponse>{{200, {}, body}});
    auto session = platform::aws::Session::New(testing::ExampleSession(transport));
    ASSERT_TRUE(session);
    auto tables = platform::aws::DynamoClient(*session, "http://127.0.0.1:8000").ListTables();
    ASSERT_FALSE(tables) << body;
    EXPECT_EQ(tables.error().Text(), "dynamo: ListTables: the response is not a JSON object") << body;
  }
}

// The first reply's `a` is an ordinary continuation; getting `a` again after asking for what
// follows it means there is no progress. Without this stop, a server that kept repeating itself
// would hold the listing in an endless loop.
TEST(DynamoRepo, ListTablesStopsOnARepeatedPage) {
  auto transport = std::make_shared<CannedTransport>(std::vector<CannedResponse>{
      {200, {}, R"({"TableNames":["a"],"LastEvaluatedTableName":"a"})"},
      {200, {}, R"({"TableNames":["a"],"LastEvaluatedTableName":"a"})"},
  });
  auto session = platform::aws::Session::New(testing::ExampleSession(transport));
  ASSERT_TRUE(session);
  auto tables = platform::aws::DynamoClient(*session, "http://127.0.0.1:8000").ListTables();
  ASSERT_FALSE(tables);
  EXPECT_EQ(tables.error().Text(), "dynamo: ListTables returned the same page twice");
}

TEST(DynamoRepo, BootstrapsOnceAndOpensTables) {
  auto transport = std::make_shared<CannedTransport>();
  auto repo = NewDynamoRepo(Options("http://127.0.0.1:8000", testing::ExampleCredentials(), transport));
  ASSERT_TRUE(repo) << repo.error().Text();
  auto first = (*repo)->DB;
  ASSERT_TRUE(first);
  EXPECT_EQ(transport->Requests().size(), 1u) << "one table listing at start-up";
  // NewDynamoRepo has already bootstrapped the repo, so this is the second call. It is refused
  // before anything is sent or replaced, which keeps tables opened earlier on the same client as
  // later ones.
  auto again = (*repo)->bootstrap();
  EXPECT_EQ(again.Text(), "INTERNAL_SERVER_ERROR: DynamoRepo is already bootstrapped");
  EXPECT_EQ((*repo)->DB, first) << "the first client is kept";
  auto table = (*repo)->Table(" actions ");
  EXPECT_EQ(table.Name, "corvantis_local_actions");
  EXPECT_EQ(table.DB, first);
  EXPECT_EQ(transport->Requests().size(), 1u) << "opening a table sends nothing";
}

// Missing settings do not prevent the start: the repo is returned with a client, and the cause
// appears when a request is attempted. Requests must be signed with credentials and a region, so
// the attempt ends before a connection is opened, which the listener confirms.
TEST(DynamoRepo, StartsWithoutCredentialsOrRegionAndConnectsNowhere) {
  struct Case {
    const char* reason;
    std::map<std::string, std::string> env;
    std::string region;
    std::string cause;
  };
  const Case kCases[] = {
      {"no credentials", {}, "us-east-1", "aws: no credentials: AWS_ACCESS_KEY_ID (or AWS_ACCESS_KEY) is not set"},
      {"no region", testing::ExampleCredentials(), "", "aws: no region: the setting AWS_REGION is empty"},
  };
  for (const auto& c : kCases) {
    testing::LoopbackListener listener;
    auto options = Options(listener.Endpoint(), c.env);
    // Set after Options has built the session, so that each case lacks one thing: the first has a
    // region but no credentials, the second has credentials but an empty region.
    options.Session.region = c.region;
    auto repo = NewDynamoRepo(options);
    ASSERT_TRUE(repo) << c.reason << ": " << repo.error().Text();
    ASSERT_TRUE((*repo)->DB) << c.reason;
    auto ping = (*repo)->ping(*(*repo)->DB);
    EXPECT_EQ(ping.Text(), "INTERNAL_SERVER_ERROR: unable to ping DynamoDB at `" + listener.Endpoint() + "`") << c.reason;
    // The outer text names the endpoint, and the single cause beneath it tells what is missing.
    ASSERT_EQ(ping.Causes().size(), 1u);
    EXPECT_EQ(ping.Causes()[0].Text(), c.cause) << c.reason;
    EXPECT_FALSE(listener.SawConnection()) << c.reason;
  }
}

// A refused connection is treated like any other failed listing at start-up. The client exists and
// table names can be built, so the service may come up later than this process.
TEST(DynamoRepo, StartsWhenTheEndpointIsClosed) {
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort());
  auto repo = NewDynamoRepo(Options(endpoint, testing::ExampleCredentials()));
  ASSERT_TRUE(repo) << repo.error().Text();
  ASSERT_TRUE((*repo)->DB);
  auto ping = (*repo)->ping(*(*repo)->DB);
  EXPECT_EQ(ping.Text(), "INTERNAL_SERVER_ERROR: unable to ping DynamoDB at `" + endpoint + "`");
  EXPECT_EQ((*repo)->Table("roles").Name, "corvantis_local_roles");
}

// An endpoint that takes the connection and never answers: the listing ends at its own bound,
// not at the connect or request timeout, and the client is kept all the same. The bounds are ones
// that no scheduling can stretch: already passed when the listing is sent, or 1 ms left, which
// runs out between the check before sending and libcurl's timeouts (a timeout of 0 would be none).
TEST(DynamoRepo, TheStartUpListingEndsWithinItsBoundOnASilentEndpoint) {
  // Far beyond what the bound allows, and far below the timeouts the listing must not wait for.
  constexpr auto kBound = std::chrono::seconds(10);
  testing::LoopbackListener silent;
  auto options = Options(silent.Endpoint(), testing::ExampleCredentials());
  // Both timeouts are far above kBound. If the listing waited for either of them, it would take
  // 120 seconds and fail the 10-second check.
  options.Session.connect_timeout = std::chrono::seconds(120);
  options.Session.request_timeout = std::chrono::seconds(120);
  // Constructed directly, so that no start-up listing runs before the timed pings.
  DynamoRepo repo(options);
  struct Case {
    const char* reason;
    std::chrono::milliseconds left;
  };
  const Case kCases[] = {
      // First, so that libcurl is loaded before the 1 ms case starts its clock.
      {"passed", std::chrono::milliseconds(-1)},
      {"1 ms left", std::chrono::milliseconds(1)},
  };
  for (const auto& c : kCases) {
    // A copy for each case, because the deadline differs and the session options are moved away
    // below.
    auto bounded = options.Session;
    const auto start = std::chrono::steady_clock::now();
    // The deadline is a point on the steady clock and not a duration. With -1 ms it already lies
    // in the past when the session is made.
    bounded.deadline = start + c.left;
    auto session = platform::aws::Session::New(std::move(bounded));
    ASSERT_TRUE(session) << session.error().Text();
    auto ping = repo.ping(platform::aws::DynamoClient(*session, silent.Endpoint()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBound) << c.reason;
    EXPECT_EQ(ping.Text(), "INTERNAL_SERVER_ERROR: unable to ping DynamoDB at `" + silent.Endpoint() + "`") << c.reason;
    ASSERT_EQ(ping.Causes().size(), 1u) << c.reason;
    // Both cases must give this text, whether the time ran out before sending or during the
    // transfer, so callers see one kind of timeout.
    EXPECT_EQ(ping.Causes()[0].Text(), "aws: POST " + silent.Endpoint() + "/: the time allowed for it has run out")
        << c.reason;
  }

  // The same bound, now given as a setting: NewDynamoRepo applies PingTimeout to its own listing
  // and still returns a repo when that runs out.
  options.PingTimeout = std::chrono::milliseconds(1);
  const auto start = std::chrono::steady_clock::now();
  auto made = NewDynamoRepo(options);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
  ASSERT_TRUE(made) << made.error().Text();
  EXPECT_TRUE((*made)->DB);

  // A bound of zero sends nothing.
  testing::LoopbackListener untouched;
  // Rebuilding the options also drops the 120-second timeouts, so the next start uses the ordinary
  // session settings.
  options = Options(untouched.Endpoint(), testing::ExampleCredentials());
  options.PingTimeout = std::chrono::milliseconds(0);
  ASSERT_TRUE(NewDynamoRepo(options));
  EXPECT_FALSE(untouched.SawConnection());
}

// The macro supplies `endpoint`, the address of the Moto server used below.
TEST(DynamoRepo, BootstrapsAgainstMoto) {
  CORVANTIS_REQUIRE_MOTO(endpoint);
  auto repo = NewDynamoRepo(Options(endpoint, testing::ExampleCredentials()));
  ASSERT_TRUE(repo) << repo.error().Text();
  ASSERT_TRUE((*repo)->DB);
  // The process ID keeps test processes that run at the same time against one server from creating
  // the same table.
  const std::string name = (*repo)->TableName("bootstrap-" + std::to_string(getpid()));
  // DynamoDB requires every attribute named in KeySchema to be declared in AttributeDefinitions,
  // so the two lists must change together. Both keys are strings, and on-demand billing means that
  // no throughput has to be given.
  auto created = (*repo)->DB->Call(
      "CreateTable",
      {{"TableName", name},
       {"AttributeDefinitions",
        {{{"AttributeName", kHashKeyAttribute}, {"AttributeType", "S"}}, {{"AttributeName", kRangeKeyAttribute}, {"AttributeType", "S"}}}},
       {"KeySchema", {{{"AttributeName", kHashKeyAttribute}, {"KeyType", "HASH"}}, {{"AttributeName", kRangeKeyAttribute}, {"KeyType", "RANGE"}}}},
       {"BillingMode", "PAY_PER_REQUEST"}});
  ASSERT_TRUE(created) << created.error().Text();
  // ping returns an empty failure when the listing succeeds.
  EXPECT_FALSE((*repo)->ping(*(*repo)->DB));
  auto tables = (*repo)->DB->ListTables();
  ASSERT_TRUE(tables) << tables.error().Text();
  EXPECT_NE(std::find(tables->begin(), tables->end(), name), tables->end());
  auto missing = (*repo)->DB->Call("DescribeTable", {{"TableName", "corvantis_local_missing"}});
  ASSERT_FALSE(missing);
  // Pulls the typed service error out of the failure, so the code can be compared without parsing
  // text.
  auto service = platform::aws::FindServiceError(missing.error());
  ASSERT_TRUE(service);
  EXPECT_EQ(service->Code(), "ResourceNotFoundException");
}

}  // namespace
}  // namespace corvantis::db::repos

#include "platform/aws/dynamodb.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/aws/service-error.hpp"
#include "support/cloud.hpp"
#include "support/dynamo.hpp"
#include "types/actions.hpp"
#include "types/team.hpp"

namespace corvantis::platform::aws {
namespace {

using testing::CountingTransport;

const KeySchema kSchema{"workspaceId", "id"};

ItemKey Key(const std::string& workspace, const std::string& id) { return {{"workspaceId", workspace}, {"id", id}}; }

Item Keyed(const std::string& workspace, const std::string& id) {
  return {{"workspaceId", {{"S", workspace}}}, {"id", {{"S", id}}}};
}

std::string IdOf(const Item& item) { return item.at("id").at("S").get<std::string>(); }

// A client on moto with a counting transport and one fresh table.
class DynamoOnMoto : public ::testing::Test {
 protected:
  void SetUp() override {
    CORVANTIS_REQUIRE_MOTO(endpoint);
    transport_ = std::make_shared<CountingTransport>();
    client_ = testing::DynamoClientOn(endpoint, transport_);
    ASSERT_NE(client_, nullptr);
    table_ = "corvantis_" + testing::FreshEnvironment() + "_actions";
    ASSERT_FALSE(testing::CreateKeyedTable(*client_, table_));
  }

  void PutAll(const std::vector<Item>& items) {
    auto failure = client_->BatchPut(table_, kSchema, items);
    ASSERT_FALSE(failure) << failure.Text();
  }

  std::shared_ptr<CountingTransport> transport_;
  std::shared_ptr<DynamoClient> client_;
  std::string table_;
};

TEST_F(DynamoOnMoto, EveryKindRoundTrips) {
  const types::Time created = types::Time::FromUnix(1700000000, 123456789);
  types::StoreItem view;
  types::AddText(view, "workspaceId", "w1");
  types::AddText(view, "id", "a1");
  types::AddText(view, "text", "plain ünïcode");
  types::AddFlag(view, "yes", true);
  types::AddFlag(view, "no", false);
  types::AddTime(view, "createdAt", created);
  view.push_back({"count", types::StoreValue::Number("42")});
  view.push_back({"ratio", types::StoreValue::Number("-1.5")});
  view.push_back({"nothing", types::StoreValue::Null()});
  view.push_back({"list", types::StoreValue::List({types::StoreValue::Text("x"), types::StoreValue::Number("7"),
                                                   types::StoreValue::Record({{"inner", types::StoreValue::Flag(true)}})})});
  view.push_back({"record", types::StoreValue::Record({{"a", types::StoreValue::Text("b")},
                                                       {"empty", types::StoreValue::List({})}})});
  ASSERT_FALSE(client_->Put(table_, kSchema, EncodeItem(view)));

  auto stored = client_->QueryOne({table_, {"workspaceId", "w1"}, KeyAttribute{"id", "a1"}, ""});
  ASSERT_TRUE(stored) << stored.error().Text();
  auto decoded = DecodeItem(*stored);
  ASSERT_TRUE(decoded) << decoded.error().Text();
  // A time is stored as its RFC 3339 text; everything else comes back as it went.
  types::StoreItem want = view;
  for (auto& attribute : want) {
    if (attribute.Name == "createdAt") attribute.Value = types::StoreValue::Text(created.String());
  }
  for (const auto& attribute : want) {
    const auto* got = types::FindAttribute(*decoded, attribute.Name);
    ASSERT_NE(got, nullptr) << attribute.Name;
    EXPECT_EQ(*got, attribute.Value) << attribute.Name << ": " << types::DebugString(*decoded);
  }
  EXPECT_EQ(decoded->size(), want.size());

  types::Time read_back;
  std::int64_t count = 0;
  bool no = true;
  ItemReader reader(*stored);
  reader.Time("createdAt", read_back).Int("count", count).Flag("no", no);
  ASSERT_FALSE(reader.Failure()) << reader.Failure().Text();
  EXPECT_TRUE(read_back.Equal(created)) << read_back.String() << " (the nanoseconds are kept)";
  EXPECT_EQ(count, 42);
  EXPECT_FALSE(no);
}

TEST(DynamoItem, AStoreViewLeavesEmptyTextsOutAndKeepsFalseFlags) {
  types::ActionSetGlobalValue action;
  action.WorkspaceID = types::ID("12");
  action.ID = types::ID("01HZX3Q6J9W8M1R2T3V4W5X6Y7");
  action.GlobalID = types::ID("4");
  action.CreatedAt = types::Time::FromUnix(1700000000, 5);
  const Item item = EncodeItem(action.ToStoreItem());
  EXPECT_FALSE(item.contains("name"));
  EXPECT_FALSE(item.contains("stepId"));
  EXPECT_FALSE(item.contains("path"));
  EXPECT_FALSE(item.contains("deletedAt"));
  EXPECT_EQ(item.at("setDefaultValue"), (nlohmann::json{{"BOOL", false}}));
  EXPECT_EQ(item.at("createdAt"), (nlohmann::json{{"S", "2023-11-14T22:13:20.000000005Z"}}));
  EXPECT_EQ(item.at("workspaceId"), (nlohmann::json{{"S", "12"}}));
}

// A team written to an item and read back through its one list holds every stored field again;
// roles and users are not stored, so they do not come back.
TEST(DynamoItem, ATeamComesBackThroughItsList) {
  types::Team full;
  full.ID = types::ID("01HX0000000000000000000001");
  full.Name = "Shop";
  full.Description = "Everyone at the till";
  full.WorkspaceID = types::ID("12");
  full.CreatedAt = types::Time::FromUnix(1767225600, 250000001);
  full.RoleIDs = {{types::ID("01GTE18CJ7AGES69NV2C1VAZ1R")}};
  full.UserIDs = {{types::ID("7"), types::ID("8")}};
  full.Roles = {{std::make_shared<types::Role>()}};
  types::Team sparse;  // empty texts are kept, a null list stays null, an empty one empty
  sparse.UserIDs.emplace();
  for (const types::Team* team : {&full, &sparse}) {
    const Item item = EncodeItem(ToStoreItem(*team));
    types::Team read;
    ItemReader reader(item);
    StoreFieldReader fields(reader);
    VisitStore(read, fields);
    ASSERT_FALSE(reader.Failure()) << reader.Failure().Text();
    EXPECT_EQ(EncodeItem(ToStoreItem(read)), item);
    EXPECT_EQ(read.ID, team->ID);
    EXPECT_EQ(read.Name, team->Name);
    EXPECT_EQ(read.Description, team->Description);
    EXPECT_EQ(read.WorkspaceID, team->WorkspaceID);
    EXPECT_TRUE(read.CreatedAt.Equal(team->CreatedAt)) << read.CreatedAt.String();
    EXPECT_EQ(read.RoleIDs, team->RoleIDs);
    EXPECT_EQ(read.UserIDs, team->UserIDs);
    EXPECT_FALSE(read.Roles);
    EXPECT_FALSE(read.Users);
  }
}

TEST(DynamoItem, ReadingNamesTheAttributeAndKindButNeverTheValue) {
  const Item item = {{"password", {{"N", "1"}}},
                     {"token", {{"S", "s3cr3t"}}},
                     {"setDefaultValue", {{"S", "s3cr3t"}}},
                     {"roleIds", {{"L", {{{"S", "a"}}, {{"N", "s3cr3t"}}}}}},
                     {"count", {{"N", "s3cr3t"}}},
                     {"stepId", {{"NULL", true}}},
                     {"extra", {{"SS", {"s3cr3t"}}}}};
  struct Case {
    const char* reason;
    std::function<void(ItemReader&)> read;
    std::string want;
  };
  std::string text;
  bool flag = false;
  types::Time time;
  std::int64_t number = 0;
  types::List<types::ID> ids;
  const Case kCases[] = {
      {"a number where a text belongs", [&](ItemReader& r) { r.Text("password", text); },
       "dynamo: attribute \"password\" is not an S"},
      {"a text where a flag belongs", [&](ItemReader& r) { r.Flag("setDefaultValue", flag); },
       "dynamo: attribute \"setDefaultValue\" is not a BOOL"},
      {"a text that is no time", [&](ItemReader& r) { r.Time("token", time); },
       "dynamo: attribute \"token\" is not an S holding an RFC 3339 time"},
      {"a list with a number", [&](ItemReader& r) { r.IDList("roleIds", ids); },
       "dynamo: attribute \"roleIds\" is not an L of S"},
      {"a number that is no number", [&](ItemReader& r) { r.Int("count", number); },
       "dynamo: attribute \"count\" is not an N holding a whole number"},
  };
  for (const auto& c : kCases) {
    ItemReader reader(item);
    c.read(reader);
    EXPECT_EQ(reader.Failure().Text(), c.want) << c.reason;
    EXPECT_EQ(reader.Failure().Text().find("s3cr3t"), std::string::npos) << c.reason;
  }
  auto decoded = DecodeItem(item);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().Text(), "dynamo: attribute \"extra\" is not an S, N, BOOL, NULL, L or M value");

  // Missing and NULL attributes leave fields as they are; unknown ones are ignored; the first
  // failure stays.
  std::string step = "kept";
  std::string missing = "kept";
  ItemReader reader(item);
  reader.Text("stepId", step).Text("absent", missing).Text("password", text).Text("token", text);
  EXPECT_EQ(step, "kept");
  EXPECT_EQ(missing, "kept");
  EXPECT_EQ(reader.Failure().Text(), "dynamo: attribute \"password\" is not an S");
  EXPECT_EQ(text, "") << "reads after a failure do nothing";
}

TEST(DynamoRetry, RetriesUnprocessedWorkWithGrowingWaits) {
  const nlohmann::json three = {{"t", {{"Keys", {Keyed("w", "a"), Keyed("w", "b"), Keyed("w", "c")}}}}};
  const nlohmann::json one = {{"t", {{"Keys", {Keyed("w", "c")}}}}};
  std::vector<long> waits;
  RetryPolicy policy;
  policy.sleep = [&](std::chrono::milliseconds wait) { waits.push_back(static_cast<long>(wait.count())); };

  std::vector<nlohmann::json> sent;
  const std::vector<nlohmann::json> answers = {one, one, nlohmann::json::object()};
  auto failure = RunUntilProcessed(
      "BatchGetItem", three,
      [&](const nlohmann::json& pending) -> common::Result<nlohmann::json> {
        sent.push_back(pending);
        return answers[sent.size() - 1];
      },
      policy);
  EXPECT_FALSE(failure) << failure.Text();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], three);
  EXPECT_EQ(sent[1], one) << "only what was left is sent again";
  EXPECT_EQ(sent[2], one);
  EXPECT_EQ(waits, (std::vector<long>{50, 100}));

  waits.clear();
  int calls = 0;
  failure = RunUntilProcessed(
      "BatchWriteItem", three,
      [&](const nlohmann::json& pending) -> common::Result<nlohmann::json> {
        ++calls;
        return pending;
      },
      policy);
  EXPECT_EQ(failure.Text(), "dynamo: BatchWriteItem: 3 left unprocessed after 8 attempts");
  EXPECT_EQ(calls, 8);
  EXPECT_EQ(waits, (std::vector<long>{50, 100, 200, 400, 800, 1600, 2000}));

  const auto broken = common::Failure::New("connection reset");
  failure = RunUntilProcessed(
      "BatchGetItem", three, [&](const nlohmann::json&) -> common::Result<nlohmann::json> { return broken; }, policy);
  EXPECT_EQ(failure, broken);
}

TEST_F(DynamoOnMoto, QueriesReadEveryPage) {
  std::vector<Item> items;
  for (const std::string id : {"a", "b", "c", "d", "e"}) {
    Item item = Keyed("w1", id);
    if (id != "e") item["stepId"] = {{"S", "7"}};
    items.push_back(item);
  }
  items.push_back(Keyed("w2", "a"));
  PutAll(items);
  client_->SetQueryPageSize(2);
  const KeyAttribute w1{"workspaceId", "w1"};

  auto count = client_->QueryCount({table_, w1, std::nullopt, ""});
  ASSERT_TRUE(count) << count.error().Text();
  EXPECT_EQ(*count, 5);
  EXPECT_EQ(transport_->Count("Query"), 3) << "pages of 2, 2 and 1";

  auto one = client_->QueryOne({table_, w1, KeyAttribute{"id", "c"}, ""});
  ASSERT_TRUE(one) << one.error().Text();
  EXPECT_EQ(IdOf(*one), "c");
  auto none = client_->QueryOne({table_, w1, KeyAttribute{"id", "z"}, ""});
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().Is(NoItemFound()));
  EXPECT_EQ(none.error().Text(), "dynamo: no item found");

  auto all = client_->QueryAll({table_, w1, std::nullopt, ""});
  ASSERT_TRUE(all) << all.error().Text();
  std::vector<std::string> ids;
  for (const auto& item : *all) ids.push_back(IdOf(item));
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "d", "e"}));

  const int before = transport_->Count("Query");
  auto reusable = client_->QueryAll({table_, w1, std::nullopt, "attribute_not_exists(stepId)"});
  ASSERT_TRUE(reusable) << reusable.error().Text();
  ASSERT_EQ(reusable->size(), 1u) << "the first two pages filter to nothing";
  EXPECT_EQ(IdOf(reusable->front()), "e");
  EXPECT_EQ(transport_->Count("Query") - before, 3);
  const auto body = nlohmann::json::parse(transport_->Bodies("Query").back());
  EXPECT_EQ(body.at("FilterExpression"), "attribute_not_exists(stepId)");
  EXPECT_EQ(body.at("ExpressionAttributeValues"), (nlohmann::json{{":h", {{"S", "w1"}}}}))
      << "the filter adds no values";
}

TEST_F(DynamoOnMoto, BatchGetSplitsKeysAndReportsNoneFound) {
  std::vector<Item> items;
  std::vector<ItemKey> keys;
  for (int item_idx = 0; item_idx < 249; ++item_idx) {
    const std::string id = "k" + std::to_string(1000 + item_idx);
    items.push_back(Keyed("w1", id));
    keys.push_back(Key("w1", id));
  }
  PutAll(items);
  EXPECT_EQ(transport_->Count("BatchWriteItem"), 10) << "249 puts, 25 a request";
  keys.insert(keys.begin() + 120, Key("w1", "missing"));

  auto got = client_->BatchGet(table_, keys);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(transport_->Count("BatchGetItem"), 3) << "250 keys, 100 a request";
  std::vector<std::string> ids;
  for (const auto& item : *got) ids.push_back(IdOf(item));
  std::sort(ids.begin(), ids.end());
  ASSERT_EQ(ids.size(), 249u) << "the missing key is simply absent";
  EXPECT_EQ(ids.front(), "k1000");
  EXPECT_EQ(ids.back(), "k1248");

  auto repeated = client_->BatchGet(table_, {Key("w1", "k1000"), Key("w1", "k1001"), Key("w1", "k1000")});
  ASSERT_TRUE(repeated) << repeated.error().Text();
  EXPECT_EQ(repeated->size(), 2u);
  const auto body = nlohmann::json::parse(transport_->Bodies("BatchGetItem").back());
  EXPECT_EQ(body.at("RequestItems").at(table_).at("Keys").size(), 2u) << "a repeated key is sent once";

  auto none = client_->BatchGet(table_, {Key("w1", "nope"), Key("w2", "k1000")});
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().Is(NoItemFound()));
}

TEST_F(DynamoOnMoto, WritesReplaceAndDeleteWithoutConditions) {
  Item first = Keyed("w1", "a");
  first["name"] = {{"S", "first"}};
  Item second = Keyed("w1", "a");
  second["name"] = {{"S", "second"}};
  ASSERT_FALSE(client_->Put(table_, kSchema, first));
  ASSERT_FALSE(client_->Put(table_, kSchema, second));
  auto stored = client_->QueryOne({table_, {"workspaceId", "w1"}, KeyAttribute{"id", "a"}, ""});
  ASSERT_TRUE(stored) << stored.error().Text();
  EXPECT_EQ(stored->at("name"), (nlohmann::json{{"S", "second"}}));

  ASSERT_FALSE(client_->Delete(table_, Key("w1", "a")));
  EXPECT_FALSE(client_->Delete(table_, Key("w1", "a"))) << "a missing item is no failure";
  auto count = client_->QueryCount({table_, {"workspaceId", "w1"}, std::nullopt, ""});
  ASSERT_TRUE(count) << count.error().Text();
  EXPECT_EQ(*count, 0);

  std::vector<Item> items;
  std::vector<ItemKey> keys;
  for (int item_idx = 0; item_idx < 26; ++item_idx) {
    items.push_back(Keyed("w1", "b" + std::to_string(item_idx)));
    keys.push_back(Key("w1", "b" + std::to_string(item_idx)));
  }
  const int before = transport_->Count("BatchWriteItem");
  PutAll(items);
  ASSERT_FALSE(client_->BatchDelete(table_, std::vector<ItemKey>(keys.begin(), keys.begin() + 25)));
  EXPECT_EQ(transport_->Count("BatchWriteItem") - before, 3) << "26 puts in 2 requests, 25 deletes in 1";
  auto left = client_->QueryAll({table_, {"workspaceId", "w1"}, std::nullopt, ""});
  ASSERT_TRUE(left) << left.error().Text();
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ(IdOf(left->front()), "b25");

  const int total = transport_->Count();
  EXPECT_FALSE(client_->BatchPut(table_, kSchema, {}));
  EXPECT_FALSE(client_->BatchDelete(table_, {}));
  auto no_keys = client_->BatchGet(table_, {});
  ASSERT_FALSE(no_keys);
  EXPECT_TRUE(no_keys.error().Is(NoItemFound()));
  EXPECT_EQ(transport_->Count(), total) << "nothing to do sends nothing";
}

TEST_F(DynamoOnMoto, EmptyKeyTextsAreRefusedBeforeSending) {
  const std::string empty_id =
      "ValidationException: One or more parameter values are not valid. The AttributeValue for a key attribute "
      "cannot contain an empty string value. Key: id (status 400)";
  const std::string empty_workspace =
      "ValidationException: One or more parameter values are not valid. The AttributeValue for a key attribute "
      "cannot contain an empty string value. Key: workspaceId (status 400)";
  Item no_id = Keyed("w1", "x");
  no_id.erase("id");
  struct Case {
    const char* reason;
    std::function<common::Failure()> run;
    std::string want;
  };
  const Case kCases[] = {
      {"put", [&] { return client_->Put(table_, kSchema, Keyed("w1", "")); }, empty_id},
      {"put without the key",
       [&] { return client_->Put(table_, kSchema, no_id); },
       "ValidationException: One or more parameter values were invalid: Missing the key id in the item (status 400)"},
      {"batch put", [&] { return client_->BatchPut(table_, kSchema, {Keyed("w1", "a"), Keyed("", "b")}); },
       empty_workspace},
      {"delete", [&] { return client_->Delete(table_, Key("w1", "")); }, empty_id},
      {"batch delete", [&] { return client_->BatchDelete(table_, {Key("w1", "a"), Key("w1", "")}); }, empty_id},
      {"batch get", [&] { return client_->BatchGet(table_, {Key("", "a")}).error(); }, empty_workspace},
      {"query on the hash key", [&] { return client_->QueryAll({table_, {"workspaceId", ""}, std::nullopt, ""}).error(); },
       empty_workspace},
      {"query on the range key",
       [&] { return client_->QueryCount({table_, {"workspaceId", "w1"}, KeyAttribute{"id", ""}, ""}).error(); },
       empty_id},
  };
  const int before = transport_->Count();
  for (const auto& c : kCases) {
    auto failure = c.run();
    EXPECT_EQ(failure.Text(), c.want) << c.reason;
    auto service = FindServiceError(failure);
    ASSERT_NE(service, nullptr) << c.reason;
    EXPECT_EQ(service->Code(), "ValidationException") << c.reason;
  }
  EXPECT_EQ(transport_->Count(), before) << "nothing was sent";
}

}  // namespace
}  // namespace corvantis::platform::aws

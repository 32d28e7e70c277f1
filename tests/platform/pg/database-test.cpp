#include "platform/pg/database.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pg.hpp"

namespace corvantis::platform::pg {
namespace {

using testing::TestDatabase;

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { CORVANTIS_PG_TEST_DATABASE(test_db_); }
  Database& db() { return test_db_->Db(); }
  std::int64_t GlobalCount() {
    auto rows = db().QueryOne("SELECT count(*) FROM globals", {});
    EXPECT_TRUE(rows) << rows.error().Text();
    return rows ? std::stoll(*rows->At(0, 0)) : -1;
  }
  std::unique_ptr<TestDatabase> test_db_;
};

// Texts that would change a statement if they reached its text instead of a parameter.
const std::vector<std::string> kHostile = {"'", "\"", "$1", "\\", "'); DROP TABLE globals;--", "{a,b}", "NULL", ""};

TEST_F(DatabaseTest, HostileTextsRoundTripAsValuesAndArrayElements) {
  ASSERT_TRUE(db().Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'keep')", {}));
  for (const std::string& text : kHostile) {
    auto rows = db().QueryOne("SELECT $1::text, $2::text[]", {Value::Text(text), Value::TextArray({text, "x", text})});
    ASSERT_TRUE(rows) << text << ": " << rows.error().Text();
    EXPECT_EQ(rows->At(0, 0), text);
    auto items = ParseArray(*rows->At(0, 1));
    ASSERT_TRUE(items) << items.error().Text();
    EXPECT_EQ(*items, (std::vector<std::optional<std::string>>{text, "x", text})) << text;
  }
  EXPECT_EQ(GlobalCount(), 1);
}

TEST_F(DatabaseTest, ScalarValuesRoundTrip) {
  const types::Time time = types::Time::FromUnix(1700000000, 123456789);
  auto rows = db().QueryOne("SELECT $1::bigint, $2::boolean, $3::double precision, $4::timestamptz, $5::bigint[], $6::jsonb",
                            {Value::Int(-42), Value::Bool(true), Value::Float(0.1), Value::Time(time),
                             Value::IntArray({1, 2}), Value::Json(R"({"b":1,"a":"x"})")});
  ASSERT_TRUE(rows) << rows.error().Text();
  EXPECT_EQ(*ParseInt(*rows->At(0, 0)), -42);
  EXPECT_TRUE(*ParseBool(*rows->At(0, 1)));
  EXPECT_EQ(*ParseFloat(*rows->At(0, 2)), 0.1);
  auto read = ParseTimestamp(*rows->At(0, 3));
  ASSERT_TRUE(read) << read.error().Text();
  // A timestamptz keeps microseconds; the rest is cut, not rounded.
  EXPECT_TRUE(read->Equal(types::Time::FromUnix(1700000000, 123456000))) << read->String();
  EXPECT_EQ(*rows->At(0, 4), "{1,2}");
  EXPECT_EQ(*rows->At(0, 5), R"({"a": "x", "b": 1})");
}

TEST_F(DatabaseTest, NullIsBoundAndRead) {
  auto rows = db().QueryOne("SELECT $1::text IS NULL, $1::text", {Value::Null()});
  ASSERT_TRUE(rows) << rows.error().Text();
  EXPECT_EQ(rows->At(0, 0), "t");
  EXPECT_FALSE(rows->At(0, 1).has_value());
}

TEST_F(DatabaseTest, NulByteIsRefusedAndNothingIsWritten) {
  const std::int64_t before = db().StatementCount();
  auto done = db().Exec("INSERT INTO globals (workspace_id, name) VALUES (1, $1)", {Value::Text(std::string("a\0b", 3))});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().Text(), "pg: parameter $1 holds a NUL byte, which PostgreSQL cannot store in text");
  EXPECT_EQ(db().StatementCount(), before + 1);
  EXPECT_EQ(GlobalCount(), 0);
  // Refused before it was sent, so the transaction it was meant for goes on.
  auto failure = RunInTx(db(), [](Tx& tx) -> common::Failure {
    EXPECT_FALSE(tx.Exec("INSERT INTO globals (workspace_id, name) VALUES (1, $1)", {Value::Text(std::string(1, '\0'))}));
    return tx.Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'ok')", {}).error();
  });
  EXPECT_FALSE(failure) << failure.Text();
  EXPECT_EQ(GlobalCount(), 1);
}

TEST_F(DatabaseTest, RunInTxCommitsAndRunsAfterCommitWork) {
  std::vector<std::string> events;
  auto failure = RunInTx(db(), [&](Tx& tx) -> common::Failure {
    tx.AfterCommit([&] { events.push_back("after commit"); });
    auto done = tx.Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'a')", {});
    events.push_back(done ? "inserted" : done.error().Text());
    return {};
  });
  EXPECT_FALSE(failure) << failure.Text();
  EXPECT_EQ(events, (std::vector<std::string>{"inserted", "after commit"}));
  EXPECT_EQ(GlobalCount(), 1);
}

TEST_F(DatabaseTest, RunInTxRollsBackOnFailureWithoutAfterCommitWork) {
  bool ran = false;
  auto failure = RunInTx(db(), [&](Tx& tx) -> common::Failure {
    tx.AfterCommit([&] { ran = true; });
    EXPECT_TRUE(tx.Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'a')", {}));
    // Seen inside the transaction, not outside it.
    EXPECT_EQ(*tx.QueryOne("SELECT count(*) FROM globals", {})->At(0, 0), "1");
    EXPECT_EQ(GlobalCount(), 0);
    return common::Failure::New("stop");
  });
  EXPECT_EQ(failure.Text(), "stop");
  EXPECT_FALSE(ran);
  EXPECT_EQ(GlobalCount(), 0);
}

TEST_F(DatabaseTest, CommitAfterAFailedStatementIsAFailure) {
  bool ran = false;
  auto failure = RunInTx(db(), [&](Tx& tx) -> common::Failure {
    tx.AfterCommit([&] { ran = true; });
    EXPECT_TRUE(tx.Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'a')", {}));
    EXPECT_FALSE(tx.Exec("INSERT INTO globals (name) VALUES ('no workspace')", {}));
    return {};  // the failure is dropped, but the server has already aborted the transaction
  });
  EXPECT_EQ(failure.Text(), "pg: the transaction was rolled back because a statement in it failed");
  EXPECT_FALSE(ran);
  EXPECT_EQ(GlobalCount(), 0);
}

TEST_F(DatabaseTest, ErrorsCarryNoDetailOrValues) {
  auto done = db().Exec("INSERT INTO globals (name, value) VALUES ($1, $2)", {Value::Text("token"), Value::Text("s3cr3t")});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().Text(),
            "ERROR #23502 null value in column \"workspace_id\" of relation \"globals\" violates not-null constraint");
  EXPECT_EQ(SqlState(done.error()), "23502");
  EXPECT_EQ(done.error().Text().find("s3cr3t"), std::string::npos);
}

TEST_F(DatabaseTest, AnIdentifierAnIntegerColumnCannotTakeGivesTheServersError) {
  for (const std::string raw : {"", "01ARZ3NDEKTSV4RRFFQ69G5FAV"}) {
    auto done = db().Exec("INSERT INTO globals (workspace_id) VALUES ($1)", {Value::ID(types::ID(raw))});
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().Text(), "ERROR #22P02 invalid input syntax for type bigint: \"\xE2\x80\xA6\"");
  }
}

// The server quotes the value it could not read; the error keeps its SQLSTATE and message, never
// the value, while the names of tables, columns and constraints stay.
TEST_F(DatabaseTest, ErrorsReplaceEveryQuotedValue) {
  const std::string kEllipsis = "\xE2\x80\xA6";
  struct Case {
    const char* sql;
    std::string value;
    std::string want;
  };
  const Case kCases[] = {
      {"SELECT $1::bigint", "Bearer secret-token-123",
       "ERROR #22P02 invalid input syntax for type bigint: \"" + kEllipsis + "\""},
      {"SELECT $1::bigint", "99999999999999999999secret",
       "ERROR #22P02 invalid input syntax for type bigint: \"" + kEllipsis + "\""},
      {"SELECT $1::bigint", "9223372036854775808",
       "ERROR #22003 value \"" + kEllipsis + "\" is out of range for type bigint"},
      // Quotes of its own do not end the value.
      {"SELECT $1::bigint", "a\" relation \"secret\" b\"c",
       "ERROR #22P02 invalid input syntax for type bigint: \"" + kEllipsis + "\""},
      // Nor does a line break, after which the message is cut.
      {"SELECT $1::bigint", "secret\nsecret", "ERROR #22P02 invalid input syntax for type bigint: \"" + kEllipsis + "\""},
      {"SELECT $1::bigint[]", "secret", "ERROR #22P02 malformed array literal: \"" + kEllipsis + "\""},
      {"SELECT $1::bigint[]", "{5,secret}", "ERROR #22P02 invalid input syntax for type bigint: \"" + kEllipsis + "\""},
      {"SELECT $1::timestamptz", "secret", "ERROR #22007 invalid input syntax for type timestamp with time zone: \"" +
                                               kEllipsis + "\""},
      {"SELECT $1::jsonb", "secret", "ERROR #22P02 invalid input syntax for type json"},
      {"INSERT INTO globals (workspace_id, name) VALUES (1, $1) RETURNING \"secret\"", "x",
       "ERROR #42703 column \"secret\" does not exist"},
      {"SELECT * FROM \"no_such_table\" WHERE $1 = ''", "x", "ERROR #42P01 relation \"no_such_table\" does not exist"},
  };
  for (const auto& c : kCases) {
    auto rows = db().Query(c.sql, {Value::Text(c.value)});
    ASSERT_FALSE(rows) << c.sql << " " << c.value;
    EXPECT_EQ(rows.error().Text(), c.want) << c.sql << " " << c.value;
    if (std::string(c.sql).find("secret") == std::string::npos) {
      EXPECT_EQ(rows.error().Text().find("secret"), std::string::npos) << rows.error().Text();
    }
  }
}

TEST_F(DatabaseTest, QueryOneWithoutRowsIsNoRows) {
  auto rows = db().QueryOne("SELECT id FROM globals WHERE id = $1", {Value::Int(7)});
  ASSERT_FALSE(rows);
  EXPECT_TRUE(rows.error().Is(ErrNoRows()));
  EXPECT_EQ(rows.error().Text(), "no rows in result set");
}

TEST_F(DatabaseTest, UniqueViolationIsRecognised) {
  ASSERT_TRUE(db().Exec("INSERT INTO global_values (global_id, environment_id) VALUES (1, 2)", {}));
  auto done = db().Exec("INSERT INTO global_values (global_id, environment_id) VALUES (1, 2)", {});
  ASSERT_FALSE(done);
  EXPECT_TRUE(IsUniqueViolation(done.error()));
  EXPECT_EQ(done.error().Text(),
            "ERROR #23505 duplicate key value violates unique constraint \"global_values_global_id_environment_id_key\"");
}

TEST_F(DatabaseTest, ATransactionLeavesRoomForStatementsOutsideIt) {
  auto failure = RunInTx(db(), [&](Tx& tx) -> common::Failure {
    EXPECT_TRUE(tx.Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'in tx')", {}));
    EXPECT_EQ(GlobalCount(), 0);  // runs on another connection while the transaction is open
    return {};
  });
  EXPECT_FALSE(failure) << failure.Text();
  EXPECT_EQ(GlobalCount(), 1);
}

TEST_F(DatabaseTest, SessionsRunInUtc) {
  auto rows = db().QueryOne("SELECT current_setting('TimeZone'), '2024-01-02 03:04:05+02'::timestamptz", {});
  ASSERT_TRUE(rows) << rows.error().Text();
  EXPECT_EQ(*rows->At(0, 0), "UTC");
  EXPECT_EQ(*rows->At(0, 1), "2024-01-02 01:04:05+00");
}

TEST(DatabaseOpen, AFailureShowsNeitherTheUrlNorThePassword) {
  for (const std::string url : {"postgresql://corvantis:hunter2@127.0.0.1:1/nothing", "hunter2 is no url"}) {
    auto db = Database::Open(url);
    ASSERT_FALSE(db) << url;
    EXPECT_EQ(db.error().Text().find("hunter2"), std::string::npos) << db.error().Text();
    EXPECT_EQ(db.error().Text().rfind("pg: cannot connect to the database: ", 0), 0u) << db.error().Text();
  }
}

TEST(ParseTimestamp, ReadsTheServersIsoForm) {
  struct Case {
    std::string_view text;
    std::string_view rfc3339;  // empty: fails
  };
  const Case kCases[] = {
      {"2026-12-15 15:16:45.123456+00", "2026-12-15T15:16:45.123456Z"},
      {"2026-12-15 15:16:45+00", "2026-12-15T15:16:45Z"},
      {"2026-12-15 17:16:45+02", "2026-12-15T15:16:45Z"},
      {"2026-12-15 15:16:45+05:30", "2026-12-15T09:46:45Z"},
      {"infinity", ""},
      {"0044-03-15 00:00:00+00 BC", ""},
  };
  for (const Case& c : kCases) {
    auto time = ParseTimestamp(c.text);
    if (c.rfc3339.empty()) {
      EXPECT_FALSE(time) << c.text;
    } else {
      ASSERT_TRUE(time) << c.text << ": " << time.error().Text();
      EXPECT_EQ(time->String(), c.rfc3339) << c.text;
    }
  }
}

TEST(ParseArray, ReadsTheServersArrayForm) {
  using Items = std::vector<std::optional<std::string>>;
  struct Case {
    std::string_view text;
    std::optional<Items> items;  // absent: fails
  };
  const Case kCases[] = {
      {"{}", Items{}},
      {R"({a,'b,"c d",NULL,"NULL","","q\"\\"})", Items{"a", "'b", "c d", std::nullopt, "NULL", "", "q\"\\"}},
      {"{1,2}", Items{"1", "2"}},
      {"{{1,2},{3,4}}", std::nullopt},  // two dimensions
      {R"({"open)", std::nullopt},
      {"a,b", std::nullopt},
  };
  for (const Case& c : kCases) {
    auto items = ParseArray(c.text);
    if (!c.items) {
      EXPECT_FALSE(items) << c.text;
    } else {
      ASSERT_TRUE(items) << c.text << ": " << items.error().Text();
      EXPECT_EQ(*items, *c.items) << c.text;
    }
  }
}

}  // namespace
}  // namespace corvantis::platform::pg

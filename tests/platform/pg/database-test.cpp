#include "platform/pg/database.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/no-threads.hpp"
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

// Each column's type by a name that carries no modifier, so that a value cast to it is checked by
// the column itself; read once, on the executor given, and kept for the database.
TEST_F(DatabaseTest, TheTypesOfATablesColumnsAreReadOnceByNamesWithoutModifiers) {
  ASSERT_TRUE(db().Exec("CREATE DOMAIN tag_list AS text[]", {}));
  ASSERT_TRUE(db().Exec("CREATE TABLE \"Typed\" (a varchar(3), b numeric(5,2), gone int, c bigint[], d tag_list, "
                        "e timestamptz, f character(2))",
                        {}));
  ASSERT_TRUE(db().Exec("ALTER TABLE \"Typed\" DROP COLUMN gone", {}));
  const ColumnTypes expected = {{"a", {"pg_catalog.\"varchar\"", true}}, {"b", {"pg_catalog.\"numeric\"", true}},
                                {"c", {"pg_catalog._int8", false}},       {"d", {"public.tag_list", false}},
                                {"e", {"pg_catalog.timestamptz", true}},  {"f", {"pg_catalog.bpchar", true}}};
  const std::int64_t before = db().StatementCount();
  common::Failure failure = RunInTx(db(), [&](Tx& tx) -> common::Failure {
    auto types = db().TypesOfColumns(tx, "\"Typed\"");
    if (!types) return types.error();
    EXPECT_EQ(**types, expected);
    return {};
  });
  ASSERT_FALSE(failure) << failure.Text();
  auto again = db().TypesOfColumns(db(), "\"Typed\"");
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_EQ(**again, expected);
  EXPECT_EQ(db().StatementCount() - before, 1);
  // Cast to those names, a value too long for its column is refused as it is in a list of values.
  for (const char* column : {"a", "f"}) {
    const std::string cast = expected.at(column).name;
    auto refused = db().Exec("INSERT INTO \"Typed\" (" + std::string(column) + ") SELECT * FROM unnest($1::" + cast +
                                 "[])",
                             {Value::TextArray({"ok", "much too long"})});
    ASSERT_FALSE(refused) << cast;
    EXPECT_EQ(SqlState(refused.error()), "22001") << cast << ": " << refused.error().Text();
  }

  // A table the catalog does not know has no columns, and is asked for again once it exists.
  auto none = db().TypesOfColumns(db(), "later");
  ASSERT_TRUE(none) << none.error().Text();
  EXPECT_TRUE((*none)->empty());
  ASSERT_TRUE(db().Exec("CREATE TABLE later (x text)", {}));
  auto made = db().TypesOfColumns(db(), "later");
  ASSERT_TRUE(made) << made.error().Text();
  EXPECT_EQ(**made, (ColumnTypes{{"x", {"pg_catalog.text", true}}}));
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

// A transaction's commit asks the check the transaction was begun with, once, after its
// statements and just before COMMIT: a refusal rolls it back and is the commit's failure, with no
// after-commit work. A transaction begun without one, open at the same time on the same thread,
// is not asked: a check belongs to its transaction, not to the thread.
TEST_F(DatabaseTest, ACommitAsksTheCheckOfItsOwnTransactionOnly) {
  struct Case {
    const char* name;
    bool refuse;
    bool through_run_in_tx;
    std::vector<std::string> events;
    std::int64_t stored;  // rows of both transactions committed
  };
  const Case kCases[] = {
      {"a passing check", false, false, {"inserted", "asked, 0 committed", "after commit"}, 2},
      {"a refusing check", true, false, {"inserted", "asked, 0 committed", "gone"}, 1},
      {"a refusing check of RunInTx", true, true, {"inserted", "asked, 0 committed", "gone"}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db().Exec("DELETE FROM globals", {}));
    std::vector<std::string> events;
    const CommitCheck check([&] {
      // Read on another connection: nothing of either transaction is committed yet.
      events.push_back("asked, " + std::to_string(GlobalCount()) + " committed");
      return c.refuse ? common::Failure::New("gone") : common::Failure();
    });
    auto unchecked = db().Begin();
    ASSERT_TRUE(unchecked) << unchecked.error().Text();
    ASSERT_TRUE((*unchecked)->Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'unchecked')", {}));
    const auto work = [&](Tx& tx) -> common::Failure {
      tx.AfterCommit([&] { events.push_back("after commit"); });
      auto done = tx.Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'checked')", {});
      events.push_back(done ? "inserted" : done.error().Text());
      return {};
    };
    common::Failure failure;
    if (c.through_run_in_tx) {
      failure = RunInTx(db(), work, check);
    } else {
      auto checked = db().Begin(check);
      ASSERT_TRUE(checked) << checked.error().Text();
      if (failure = work(**checked); !failure) failure = (*checked)->Commit();
    }
    if (failure) events.push_back(failure.Text());
    EXPECT_EQ(events, c.events);
    EXPECT_FALSE((*unchecked)->Commit());
    EXPECT_EQ(events.size(), c.events.size()) << "the unchecked commit asked the check";
    EXPECT_EQ(GlobalCount(), c.stored);
  }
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

// The statements this connection holds prepared, by their text (this question left out).
std::vector<std::string> PreparedTexts(Executor& exec) {
  auto rows = exec.Query(
      "SELECT statement FROM pg_prepared_statements WHERE statement NOT LIKE '%pg_prepared_statements%' "
      "ORDER BY statement",
      {});
  EXPECT_TRUE(rows) << rows.error().Text();
  std::vector<std::string> texts;
  for (std::size_t i = 0; rows && i < rows->Size(); ++i) texts.push_back(rows->At(i, 0).value_or(""));
  return texts;
}

// A text sent again on a connection is prepared there, and answers and fails as it did unprepared:
// its rows, its error (quoted values still replaced) and, in a transaction, what the server then
// refuses. One that leaves the types of its parameters to the server answers alike and is never
// kept, since they would be the types its columns have when it is prepared.
TEST_F(DatabaseTest, ARepeatedStatementIsPreparedAndAnswersAsBefore) {
  const std::string insert =
      "INSERT INTO globals (workspace_id, name, value) VALUES ($1::bigint, $2::text, $3::text) RETURNING name";
  const std::string inferred = "INSERT INTO globals (workspace_id, name, value) VALUES ($1, $2, $3) RETURNING name";
  for (const std::string* sql : {&insert, &inferred}) {
    for (const std::string& text : kHostile) {
      auto rows = db().QueryOne(*sql, {Value::Int(1), Value::Text("n" + text), Value::Text(text)});
      ASSERT_TRUE(rows) << *sql << ", " << text << ": " << rows.error().Text();
      EXPECT_EQ(rows->At(0, 0), "n" + text);
    }
  }
  const auto stored = static_cast<std::int64_t>(2 * kHostile.size());
  EXPECT_EQ(GlobalCount(), stored);
  EXPECT_EQ(PreparedTexts(db()), std::vector<std::string>{insert});

  const std::string bad = "SELECT $1::bigint";
  for (int run = 0; run < 3; ++run) {
    auto rows = db().QueryOne(bad, {Value::Text("s3cr3t")});
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().Text(), "ERROR #22P02 invalid input syntax for type bigint: \"\xE2\x80\xA6\"") << run;
  }
  EXPECT_EQ(PreparedTexts(db()), (std::vector<std::string>{insert, bad}));

  auto failure = RunInTx(db(), [&](Tx& tx) -> common::Failure {
    EXPECT_TRUE(tx.QueryOne(insert, {Value::Int(2), Value::Text("in tx"), Value::Null()}));
    EXPECT_FALSE(tx.QueryOne(insert, {Value::Null(), Value::Text("no workspace"), Value::Null()}));
    auto refused = tx.QueryOne(insert, {Value::Int(2), Value::Text("after"), Value::Null()});
    EXPECT_FALSE(refused);
    if (!refused) {
      EXPECT_EQ(SqlState(refused.error()), "25P02");
    }
    return {};
  });
  EXPECT_EQ(failure.Text(), "pg: the transaction was rolled back because a statement in it failed");
  EXPECT_EQ(GlobalCount(), stored);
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
       "ERROR #22003 value \"" + kEllipsis + "\" is out of range for type bigint"},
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

// The process id of the server backend that runs the database's next statement.
std::int64_t BackendOf(Executor& executor) {
  auto rows = executor.QueryOne("SELECT pg_backend_pid()", {});
  EXPECT_TRUE(rows) << rows.error().Text();
  return rows ? *ParseInt(*rows->At(0, 0)) : -1;
}

TEST_F(DatabaseTest, AKeptConnectionWhoseBackendWasEndedIsReplacedBeforeUse) {
  auto admin = Database::Open(test_db_->Url());
  ASSERT_TRUE(admin) << admin.error().Text();
  // Ended from a second connection, as a server restart or failover ends every backend; the
  // statement waits until the backend has gone.
  const auto end = [&](std::int64_t backend) {
    auto ended = (*admin)->QueryOne("SELECT pg_terminate_backend($1::integer, 10000)", {Value::Int(backend)});
    ASSERT_TRUE(ended) << ended.error().Text();
    EXPECT_EQ(ended->At(0, 0), "t");
  };
  const std::int64_t first = BackendOf(db());
  end(first);
  const std::int64_t second = BackendOf(db());
  EXPECT_NE(second, first);
  EXPECT_NE(second, -1);
  // The same for a transaction's connection, and the new connection has the session's settings.
  end(second);
  auto failure = RunInTx(db(), [&](Tx& tx) -> common::Failure {
    EXPECT_NE(BackendOf(tx), second);
    EXPECT_EQ(*tx.QueryOne("SELECT current_setting('TimeZone')", {})->At(0, 0), "UTC");
    return tx.Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'after the restart')", {}).error();
  });
  EXPECT_FALSE(failure) << failure.Text();
  EXPECT_EQ(GlobalCount(), 1);
}

TEST_F(DatabaseTest, ATransactionWhoseBackendEndsBeforeCommitIsNotCommitted) {
  auto admin = Database::Open(test_db_->Url());
  ASSERT_TRUE(admin) << admin.error().Text();
  auto tx = db().Begin();
  ASSERT_TRUE(tx) << tx.error().Text();
  ASSERT_TRUE((*tx)->Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'lost')", {}));
  const std::int64_t backend = BackendOf(**tx);
  ASSERT_TRUE((*admin)->QueryOne("SELECT pg_terminate_backend($1::integer, 10000)", {Value::Int(backend)}));
  bool ran = false;
  (*tx)->AfterCommit([&] { ran = true; });
  // Known before COMMIT is sent: the server rolled the transaction back when the session ended.
  EXPECT_EQ((*tx)->Commit().Text(), "pg: the connection to the database was lost");
  EXPECT_FALSE(ran);
  EXPECT_EQ(GlobalCount(), 0);
}

TEST_F(DatabaseTest, AStatementInATransactionWhoseBackendEndedFailsAndNothingIsRetried) {
  auto admin = Database::Open(test_db_->Url());
  ASSERT_TRUE(admin) << admin.error().Text();
  auto tx = db().Begin();
  ASSERT_TRUE(tx) << tx.error().Text();
  ASSERT_TRUE((*tx)->Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'first')", {}));
  const std::int64_t backend = BackendOf(**tx);
  ASSERT_TRUE((*admin)->QueryOne("SELECT pg_terminate_backend($1::integer, 10000)", {Value::Int(backend)}));
  auto next = (*tx)->Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'second')", {});
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().Text(), "pg: the connection to the database was lost");
  EXPECT_EQ((*tx)->Commit().Text(), "pg: the connection to the database was lost");
  EXPECT_EQ(GlobalCount(), 0);
}

// A session's transactions run on its own connection, one at a time, and what the session holds
// beyond a transaction (a session-level lock) lasts across them. Once the server has ended it,
// nothing runs on it any more: no transaction of it begins on another connection.
TEST_F(DatabaseTest, ASessionRunsItsTransactionsOnItsOwnConnectionAndEndsWithIt) {
  auto admin = Database::Open(test_db_->Url());
  ASSERT_TRUE(admin) << admin.error().Text();
  auto session = db().Hold();
  ASSERT_TRUE(session) << session.error().Text();
  const CommitCheck on({}, *session);
  const std::int64_t backend = BackendOf(**session);
  ASSERT_TRUE((*session)->Query("SELECT pg_advisory_lock(7)", {}));
  for (const char* name : {"first", "second"}) {
    auto tx = db().Begin(on);
    ASSERT_TRUE(tx) << tx.error().Text();
    EXPECT_EQ(BackendOf(**tx), backend);
    auto another = db().Begin(on);
    ASSERT_FALSE(another);
    EXPECT_EQ(another.error().Text(), "pg: a transaction runs on the session");
    EXPECT_EQ((*session)->Query("SELECT 1", {}).error().Text(), "pg: a transaction runs on the session");
    EXPECT_TRUE((*session)->StillOpen());
    ASSERT_TRUE((*tx)->Exec("INSERT INTO globals (workspace_id, name) VALUES (1, $1)", {Value::Text(name)}));
    EXPECT_FALSE((*tx)->Commit());
  }
  auto holder = (*admin)->QueryOne("SELECT pid FROM pg_locks WHERE locktype = 'advisory' AND granted", {});
  ASSERT_TRUE(holder) << holder.error().Text();
  EXPECT_EQ(holder->At(0, 0), std::to_string(backend));
  auto other = Database::Open(test_db_->Url());
  ASSERT_TRUE(other) << other.error().Text();
  auto elsewhere = (*other)->Begin(on);
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().Text(), "pg: the session belongs to another database");

  ASSERT_TRUE((*admin)->QueryOne("SELECT pg_terminate_backend($1::integer, 10000)", {Value::Int(backend)}));
  EXPECT_FALSE((*session)->StillOpen());
  auto after = db().Begin(on);
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().Text(), "pg: the connection to the database was lost");
  EXPECT_EQ((*session)->Query("SELECT 1", {}).error().Text(), "pg: the connection to the database was lost");
  auto in_tx = RunInTx(
      db(), [](Tx& tx) { return tx.Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'late')", {}).error(); },
      on);
  EXPECT_EQ(in_tx.Text(), "pg: the connection to the database was lost");
  EXPECT_EQ(GlobalCount(), 2);
}

// A loopback relay to the test server, one connection at a time. It can cut both sides as soon as
// it has passed a COMMIT on (the server carries the COMMIT out and the client never hears of it),
// and it can stop forwarding while both sockets stay open, as a proxy or a network path that has
// gone silent does.
class Relay {
 public:
  enum class Fault { kNone, kCutAfterCommit };

  Relay(int server_port, Fault fault) : server_port_(server_port), fault_(fault) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "no loopback listener for the relay";
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Relay() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  int Port() const { return port_; }
  bool Cut() const { return cut_; }
  // While held, nothing is read or forwarded either way; a side that ends is noticed once the
  // hold is released.
  void Hold(bool hold) { held_ = hold; }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
  }

  void Serve() {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (poll(&waiting, 1, 50) <= 0) continue;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address = Loopback(server_port_);
      if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        Forward(client, server);
      }
      if (server >= 0) close(server);
      close(client);
    }
  }

  // Copies each side to the other until one ends, the relay stops, or a COMMIT has gone through
  // a relay that cuts after it.
  void Forward(int client, int server) {
    char buffer[1 << 16];
    while (!stopping_) {
      if (held_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      // Held while waiting: what arrives after the hold stays unread.
      if (poll(ends, 2, 50) <= 0 || held_) continue;
      for (int side = 0; side < 2; ++side) {
        if ((ends[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t read = recv(ends[side].fd, buffer, sizeof buffer, 0);
        if (read <= 0) return;
        const int to = side == 0 ? server : client;
        for (ssize_t sent = 0; sent < read;) {
          const ssize_t n = send(to, buffer + sent, static_cast<std::size_t>(read - sent), MSG_NOSIGNAL);
          if (n <= 0) return;
          sent += n;
        }
        const std::string_view passed(buffer, static_cast<std::size_t>(read));
        if (fault_ == Fault::kCutAfterCommit && side == 0 && passed.find("COMMIT") != std::string_view::npos) {
          cut_ = true;
          return;
        }
      }
    }
  }

  int server_port_;
  Fault fault_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> held_{false};
  std::atomic<bool> cut_{false};
  std::thread thread_;
};

// The port of a URL "postgresql://user@127.0.0.1:5432/db..." and the URL with another port.
int PortOf(const std::string& url) {
  const std::size_t colon = url.find(':', url.find('@'));
  return std::stoi(url.substr(colon + 1));
}
std::string WithPort(const std::string& url, int port) {
  const std::size_t colon = url.find(':', url.find('@'));
  const std::size_t end = url.find_first_not_of("0123456789", colon + 1);
  return url.substr(0, colon + 1) + std::to_string(port) + url.substr(end);
}

TEST_F(DatabaseTest, AConnectionLostDuringCommitLeavesTheOutcomeUnknown) {
  Relay relay(PortOf(test_db_->Url()), Relay::Fault::kCutAfterCommit);
  ASSERT_NE(relay.Port(), 0);
  auto through = Database::Open(WithPort(test_db_->Url(), relay.Port()));
  ASSERT_TRUE(through) << through.error().Text();
  bool ran = false;
  auto failure = RunInTx(**through, [&](Tx& tx) -> common::Failure {
    tx.AfterCommit([&] { ran = true; });
    return tx.Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'in doubt')", {}).error();
  });
  EXPECT_TRUE(relay.Cut());
  EXPECT_TRUE(failure.Is(ErrOutcomeUnknown())) << failure.Text();
  EXPECT_EQ(failure.Text(), "pg: the outcome of the transaction is unknown");
  EXPECT_FALSE(ran);
  // Here the server did commit, which is why the failure may not read as "not committed".
  std::int64_t count = 0;
  for (int wait = 0; wait < 100 && count == 0; ++wait) {
    count = GlobalCount();
    if (count == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(count, 1);
}

// A path to the server that stops carrying anything, with both sockets open, is met by no
// keepalive and no server-side timeout: the client gives up after the statement timeout and its
// grace, on every road a statement takes, and the connection it gave up on is not used again.
TEST_F(DatabaseTest, ASilentPathEndsEveryCallWithinItsBound) {
  const std::string kNoAnswer = "pg: the database did not answer within 600 ms; the connection was closed";
  struct Case {
    const char* road;
    // Runs the road with the relay held at the point that matters; the failure it ends with.
    std::function<std::string(Database&, Relay&)> run;
    std::string want;
  };
  const Case kCases[] = {
      {"a statement",
       [](Database& db, Relay& relay) {
         relay.Hold(true);
         return db.Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'held')", {}).error().Text();
       },
       kNoAnswer},
      {"BEGIN",
       [](Database& db, Relay& relay) {
         relay.Hold(true);
         return RunInTx(db, [](Tx&) { return common::Failure(); }).Text();
       },
       kNoAnswer},
      {"a statement in a transaction",
       [&](Database& db, Relay& relay) {
         auto tx = db.Begin();
         EXPECT_TRUE(tx) << tx.error().Text();
         if (!tx) return std::string();
         relay.Hold(true);
         const std::string failed =
             (*tx)->Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'held')", {}).error().Text();
         EXPECT_EQ(failed, kNoAnswer);
         return (*tx)->Commit().Text();
       },
       "pg: the connection to the database was lost"},
      {"COMMIT",
       [](Database& db, Relay& relay) {
         return RunInTx(db, [&](Tx& tx) {
                  auto done = tx.Exec("INSERT INTO globals (workspace_id, name) VALUES (1, 'held')", {});
                  relay.Hold(true);
                  return done.error();
                })
             .Text();
       },
       "pg: the outcome of the transaction is unknown"},
  };
  Settings settings;
  settings.statement_timeout = std::chrono::milliseconds(300);
  for (const Case& c : kCases) {
    Relay relay(PortOf(test_db_->Url()), Relay::Fault::kNone);
    ASSERT_NE(relay.Port(), 0);
    auto through = Database::Open(WithPort(test_db_->Url(), relay.Port()), settings);
    ASSERT_TRUE(through) << through.error().Text();
    const std::int64_t before = BackendOf(**through);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.run(**through, relay), c.want) << c.road;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(600)) << c.road;
    EXPECT_LT(took, std::chrono::seconds(30)) << c.road;
    // Forwarding again: the next call goes out on a new connection and works.
    relay.Hold(false);
    const std::int64_t after = BackendOf(**through);
    EXPECT_NE(after, -1) << c.road;
    EXPECT_NE(after, before) << c.road;
  }
}

// A statement that runs too long is cancelled by the server, with the server's error, and the
// connection goes on; the default bound is a minute.
TEST_F(DatabaseTest, TheServerCancelsAStatementPastTheStatementTimeout) {
  auto rows = db().QueryOne("SELECT current_setting('statement_timeout')", {});
  ASSERT_TRUE(rows) << rows.error().Text();
  EXPECT_EQ(*rows->At(0, 0), "1min");
  Settings settings;
  settings.statement_timeout = std::chrono::milliseconds(200);
  auto short_bound = Database::Open(test_db_->Url(), settings);
  ASSERT_TRUE(short_bound) << short_bound.error().Text();
  const std::int64_t backend = BackendOf(**short_bound);
  auto slow = (*short_bound)->Query("SELECT pg_sleep(5)", {});
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().Text(), "ERROR #57014 canceling statement due to statement timeout");
  EXPECT_EQ(BackendOf(**short_bound), backend);
}

// The TCP timer of the local end of `backend`'s connection as the kernel lists it: its kind (2 is
// the keepalive timer) and the clock ticks left; absent when the socket is not listed.
std::optional<std::pair<int, long>> ClientSocketTimer(Executor& exec) {
  auto rows = exec.QueryOne("SELECT inet_client_port(), inet_server_port()", {});
  EXPECT_TRUE(rows) << rows.error().Text();
  if (!rows) return std::nullopt;
  const int client_port = std::stoi(*rows->At(0, 0));
  const int server_port = std::stoi(*rows->At(0, 1));
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer;
      fields >> slot >> local >> remote >> state >> queues >> timer;
      const auto port = [](const std::string& address) {
        return std::stoi(address.substr(address.rfind(':') + 1), nullptr, 16);
      };
      if (port(local) != client_port || port(remote) != server_port) continue;
      const std::size_t colon = timer.find(':');
      return std::make_pair(std::stoi(timer.substr(0, colon)), std::stol(timer.substr(colon + 1), nullptr, 16));
    }
  }
  return std::nullopt;
}

TEST_F(DatabaseTest, ConnectionsProbeAnIdlePeerWithKeepalives) {
  Settings settings;
  settings.keepalive_idle = std::chrono::seconds(7);
  auto probed = Database::Open(test_db_->Url(), settings);
  ASSERT_TRUE(probed) << probed.error().Text();
  const auto timer = ClientSocketTimer(**probed);
  ASSERT_TRUE(timer) << "the connection's socket is not listed";
  EXPECT_EQ(timer->first, 2);
  // The kernel's default waits two hours before the first probe.
  EXPECT_LE(timer->second, 7 * ::sysconf(_SC_CLK_TCK));
  // The system's when the setting is zero, and a URL's own parameters win.
  settings.keepalive_idle = std::chrono::seconds(0);
  auto system = Database::Open(test_db_->Url(), settings);
  ASSERT_TRUE(system) << system.error().Text();
  EXPECT_GT(ClientSocketTimer(**system)->second, 7 * ::sysconf(_SC_CLK_TCK));
  const std::string url = test_db_->Url();
  auto own = Database::Open(url + (url.find('?') == std::string::npos ? "?" : "&") + "keepalives=0");
  ASSERT_TRUE(own) << own.error().Text();
  EXPECT_EQ(ClientSocketTimer(**own)->first, 0);
}

// A column whose type changes under a statement the connection had prepared: the server refuses
// that statement unrun (0A000). Outside a transaction it runs again, unprepared, and nobody sees
// the refusal; so it does as the first statement of a transaction, which is begun again for it.
// Later in a transaction the transaction has failed. Either way the connection drops its
// prepared statements and every later call on it works.
// A text written by hand that leaves its parameters' types to the server is never kept, even
// when its result shows the type of a column it writes as the query builder's statements do: that
// it shows every column a parameter goes into is nothing a text can claim. Here it shows the
// name's type and not the value's, so a kept one would still read 1.5 as double precision after
// the value became bigint, and store 2.
TEST_F(DatabaseTest, AHandWrittenTextShowingTheTypeOfAColumnItWritesIsNotKept) {
  const std::string insert =
      "INSERT INTO globals (workspace_id, name, value) VALUES ($1, $2, $3) RETURNING id, "
      "(NULL::\"globals\").\"name\" AS \"?column type\"";
  test_db_->Run("ALTER TABLE globals ALTER COLUMN value TYPE double precision USING value::double precision");
  const auto run = [&](bool in_tx, const char* name, const char* value) -> common::Failure {
    const Values values{Value::Int(1), Value::Text(name), Value::Text(value)};
    if (in_tx) return RunInTx(db(), [&](Tx& tx) { return tx.Query(insert, values).error(); });
    return db().Query(insert, values).error();
  };
  for (const bool in_tx : {false, true}) {
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(run(in_tx, "before", "2.5")) << in_tx;
  }
  const std::vector<std::string> texts = PreparedTexts(db());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), insert), texts.end());
  test_db_->RunElsewhere("ALTER TABLE globals ALTER COLUMN value TYPE bigint USING value::bigint");
  for (const bool in_tx : {false, true}) {
    const common::Failure failure = run(in_tx, "after", "1.5");
    EXPECT_EQ(SqlState(failure), "22P02") << in_tx << ": " << failure.Text();
  }
  auto stored = db().QueryOne("SELECT count(*) FROM globals WHERE name = 'after'", {});
  ASSERT_TRUE(stored) << stored.error().Text();
  EXPECT_EQ(stored->At(0, 0), "0");
}

TEST_F(DatabaseTest, AColumnTypeChangeUnderAPreparedStatementFailsOnceAtMost) {
  const std::string read = "SELECT max_redirects FROM environments WHERE id = $1::bigint";
  const auto kept = [&](const std::string& sql) {
    const std::vector<std::string> texts = PreparedTexts(db());
    return std::find(texts.begin(), texts.end(), sql) != texts.end();
  };
  struct Case {
    bool in_transaction;
    bool after_another;  // in the transaction after another statement
    std::string want;    // the failure of the first read after the change; empty: none
  };
  const Case kCases[] = {
      {false, false, ""},
      {true, false, ""},
      {true, true, "ERROR #0A000 cached plan must not change result type"},
  };
  auto admin = Database::Open(test_db_->Url());
  ASSERT_TRUE(admin) << admin.error().Text();
  test_db_->Run("INSERT INTO environments (id, workspace_id, max_redirects) VALUES (1, 1, 5)");
  const char* kTypes[] = {"integer", "bigint"};
  for (std::size_t case_idx = 0; case_idx < std::size(kCases); ++case_idx) {
    const Case& c = kCases[case_idx];
    const std::int64_t backend = BackendOf(db());
    for (int run = 0; run < 2; ++run) ASSERT_TRUE(db().QueryOne(read, {Value::Int(1)}));
    ASSERT_TRUE(kept(read));
    ASSERT_TRUE((*admin)->Exec(std::string("ALTER TABLE environments ALTER COLUMN max_redirects TYPE ") +
                                   kTypes[case_idx % 2],
                               {}));
    std::string failed;
    if (c.in_transaction) {
      failed = RunInTx(db(), [&](Tx& tx) -> common::Failure {
                 if (c.after_another) {
                   if (auto other = tx.Query("SELECT 1", {}); !other) return other.error();
                 }
                 auto rows = tx.QueryOne(read, {Value::Int(1)});
                 if (!rows) return rows.error();
                 EXPECT_EQ(rows->At(0, 0), "5");
                 return {};
               }).Text();
    } else {
      auto rows = db().QueryOne(read, {Value::Int(1)});
      failed = rows ? "" : rows.error().Text();
      if (rows) {
        EXPECT_EQ(rows->At(0, 0), "5");
      }
    }
    EXPECT_EQ(failed, c.want) << case_idx;
    EXPECT_FALSE(kept(read)) << case_idx;
    // Prepared anew and answering, outside a transaction and in one, on the same connection.
    for (int run = 0; run < 3; ++run) {
      auto rows = db().QueryOne(read, {Value::Int(1)});
      ASSERT_TRUE(rows) << run << ": " << rows.error().Text();
      EXPECT_EQ(rows->At(0, 0), "5");
    }
    auto failure = RunInTx(db(), [&](Tx& tx) { return tx.QueryOne(read, {Value::Int(1)}).error(); });
    EXPECT_FALSE(failure) << failure.Text();
    EXPECT_TRUE(kept(read)) << case_idx;
    EXPECT_EQ(BackendOf(db()), backend) << case_idx;
  }
}

// A statement is kept prepared only while it holds little of the server's memory.
TEST_F(DatabaseTest, AStatementOfManyParametersOrALongTextIsNotKept) {
  // SELECT $1::int + ... + $n::int, with `padding` bytes of comment.
  const auto sum = [](int parameters, std::size_t padding) {
    std::string sql = "SELECT ";
    for (int p = 1; p <= parameters; ++p) sql += (p > 1 ? " + $" : "$") + std::to_string(p) + "::int";
    return sql + " -- " + std::string(padding, 'x');
  };
  struct Case {
    std::string sql;
    int parameters;
    bool kept;
  };
  const int most = static_cast<int>(kMaxKeptParameters);
  const Case kCases[] = {
      {sum(most, 0), most, true},
      {sum(most + 1, 0), most + 1, false},
      {sum(1, kMaxKeptText - sum(1, 0).size()), 1, true},
      {sum(1, kMaxKeptText + 1 - sum(1, 0).size()), 1, false},
  };
  std::vector<std::string> kept;
  for (const Case& c : kCases) {
    Values values;
    for (int p = 0; p < c.parameters; ++p) values.push_back(Value::Int(1));
    for (int run = 0; run < 3; ++run) {
      auto rows = db().QueryOne(c.sql, values);
      ASSERT_TRUE(rows) << rows.error().Text();
      EXPECT_EQ(rows->At(0, 0), std::to_string(c.parameters));
    }
    if (c.kept) kept.push_back(c.sql);
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(PreparedTexts(db()), kept);
}

// The watch over a wait needs a thread of its own; with none to spare the statements still run,
// unwatched, and the watch starts with the first wait after a thread can be had.
TEST_F(DatabaseTest, StatementsRunWhenNoThreadCanWatchTheirWait) {
  std::shared_ptr<Database> fresh;
  {
    const testing::NoThreadToSpare limit;
    auto opened = Database::Open(test_db_->Url());
    ASSERT_TRUE(opened) << opened.error().Text();
    fresh = std::move(*opened);
    for (int run = 0; run < 2; ++run) {
      auto rows = fresh->QueryOne("SELECT 40 + 2", {});
      ASSERT_TRUE(rows) << rows.error().Text();
      EXPECT_EQ(rows->At(0, 0), "42");
    }
  }
  auto rows = fresh->QueryOne("SELECT 40 + 2", {});
  ASSERT_TRUE(rows) << rows.error().Text();
  EXPECT_EQ(rows->At(0, 0), "42");
}

// A statement too large to keep, sent again and again in a transaction (the parts of a large
// insert), answers each time as sent unprepared, and holds nothing once another text follows it or
// the transaction ends.
TEST_F(DatabaseTest, ALargeStatementRepeatedInATransactionLeavesNothingPrepared) {
  const int parameters = static_cast<int>(kMaxKeptParameters) + 1;
  std::string large = "SELECT 0";
  Values values;
  int sum = 0;
  for (int p = 1; p <= parameters; ++p) {
    large += " + $" + std::to_string(p) + "::int";
    values.push_back(Value::Int(p % 3));
    sum += p % 3;
  }
  const std::string want = std::to_string(sum);
  auto failure = RunInTx(db(), [&](Tx& tx) -> common::Failure {
    for (int round = 0; round < 2; ++round) {
      for (int run = 0; run < 3; ++run) {
        auto rows = tx.QueryOne(large, values);
        if (!rows) return rows.error();
        EXPECT_EQ(rows->At(0, 0), want) << round << " " << run;
      }
      EXPECT_TRUE(PreparedTexts(tx).empty()) << round;
    }
    // The last statement of the transaction.
    auto rows = tx.QueryOne(large, values);
    return rows ? common::Failure() : rows.error();
  });
  ASSERT_FALSE(failure) << failure.Text();
  EXPECT_TRUE(PreparedTexts(db()).empty());
  // A failed statement leaves the transaction aborted; the statement is dropped after it ends.
  failure = RunInTx(db(), [&](Tx& tx) -> common::Failure {
    EXPECT_TRUE(tx.QueryOne(large, values));
    Values bad = values;
    bad.back() = Value::Text("not a number");
    EXPECT_FALSE(tx.QueryOne(large, bad));
    return {};
  });
  EXPECT_EQ(failure.Text(), "pg: the transaction was rolled back because a statement in it failed");
  EXPECT_TRUE(PreparedTexts(db()).empty());
}

// The server's own memory for the session's cached plans: the statements it keeps prepared, their
// parsed queries and their generic plans.
std::int64_t PlanBytes(Executor& exec) {
  auto rows = exec.QueryOne(
      "SELECT coalesce(sum(total_bytes), 0) FROM pg_backend_memory_contexts "
      "WHERE name IN ('CachedPlanSource', 'CachedPlanQuery', 'CachedPlan')",
      {});
  EXPECT_TRUE(rows) << rows.error().Text();
  return rows ? std::stoll(*rows->At(0, 0)) : -1;
}

// What a statement keeps on the server depends on its shape far more than on its length: a 4 KB
// expression or a short six-way join holds many times what a simple statement of that length
// does. Each shape is sent often enough for the server to keep its generic plan; the statements
// kept stay within 8 MiB of the server's memory all the same, and some are kept.
TEST_F(DatabaseTest, KeptStatementsStayWithinTheBoundOfServerMemory) {
  constexpr std::int64_t kBound = std::int64_t{8} << 20;
  // SELECT <i> + ($1::bigint * 2 + 3) * 2 + ... of about 4 KB.
  const auto expression = [](int i) {
    std::string sql = "SELECT " + std::to_string(i) + " + ($1::bigint";
    while (sql.size() < 3990) sql += " * 2 + 3";
    return sql + ")";
  };
  // Six tables joined, 234 bytes or so.
  const auto join = [](int i) {
    return "SELECT g.id FROM globals g JOIN global_values v ON v.global_id = g.id JOIN environments e ON "
           "e.id = v.environment_id JOIN workspaces w ON w.id = e.workspace_id JOIN templates t ON "
           "t.workspace_id = w.id JOIN folders f ON f.id = g.id WHERE g.id = $1::bigint AND v.id > " +
           std::to_string(i);
  };
  struct Case {
    const char* shape;
    std::function<std::string(int)> text;
    int texts;
  };
  const Case kCases[] = {{"4 KB expressions", expression, 80}, {"six-way joins", join, 600}};
  for (const Case& c : kCases) {
    for (int i = 0; i < c.texts; ++i) {
      const std::string sql = c.text(i);
      for (int run = 0; run < 7; ++run) {
        auto rows = db().Query(sql, {Value::Int(1)});
        ASSERT_TRUE(rows) << c.shape << ": " << rows.error().Text();
      }
    }
    EXPECT_LE(PlanBytes(db()), kBound) << c.shape;
    EXPECT_FALSE(PreparedTexts(db()).empty()) << c.shape;
    // In a transaction too, with texts enough to fill the bound again.
    auto failure = RunInTx(db(), [&](Tx& tx) -> common::Failure {
      for (int i = 0; i < c.texts / 4; ++i) {
        for (int run = 0; run < 7; ++run) {
          auto rows = tx.Query(c.text(c.texts + i), {Value::Int(1)});
          if (!rows) return rows.error();
        }
      }
      EXPECT_LE(PlanBytes(tx), kBound) << c.shape;
      return {};
    });
    EXPECT_FALSE(failure) << c.shape << ": " << failure.Text();
  }
}

// A value libpq cannot read in the connection string is masked; the option it belongs to is named.
TEST(DatabaseOpen, AnOptionLibpqRefusesIsNamedAndItsValueMasked) {
  Settings settings;
  settings.connect_timeout = std::chrono::seconds(3000000000);
  auto db = Database::Open("postgresql://corvantis:hunter2@127.0.0.1:1/nothing", settings);
  ASSERT_FALSE(db);
  const std::string text = db.error().Text();
  const std::string named = "invalid integer value \"xxxxx\" for connection option \"connect_timeout\"";
  EXPECT_EQ(text.rfind("pg: cannot connect to the database: ", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - std::min(text.size(), named.size())), named);
  EXPECT_EQ(text.find("3000000000"), std::string::npos) << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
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

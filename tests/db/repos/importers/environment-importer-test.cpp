/*
 * Tests how Postman environment files and data dumps become import records, and how parsed
 * environments become inputs for adding them to a workspace. Most tests take an importer without a
 * database from Importer and parsed input from Environment, then inspect the result, in which
 * globals come before the environments that use them. Record identifiers are drawn from number
 * ranges whose use is tracked for the whole process, as is the count of overflows. Tests on
 * exhausted ranges therefore use ranges of their own and compare the counter before and after.
 * Only the last test writes to a database.
 */
#include "db/repos/importers/environment-importer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json-writer.hpp"
#include "common/unique-number.hpp"
#include "db/repos/environment.hpp"
#include "parsers/postman-dump.hpp"
#include "parsers/postman-environment-file.hpp"
#include "support/golden.hpp"
#include "support/paths.hpp"
#include "support/pg.hpp"
#include "support/scrambler.hpp"
#include "types/authentication.hpp"
#include "types/environment.hpp"
#include "types/global.hpp"

namespace corvantis::db::repos {
namespace {

// The empty handle and the null environment repository are enough for reading and converting, but
// not for ImportParsedEnvironment, which stores what it is given. Tests that watch the numbers
// pass a range of their own.
std::shared_ptr<PostgresEnvironmentImporterRepo> Importer(RecordIDRange ids = {}) {
  return NewEnvironmentImporterRepo(db::Handle(), nullptr, AuthenticationRepo(), common::NewUUIDv4, ids);
}

// Sets each of these settings to NOT_SET, so what a test changes afterwards is all that stands
// out. The name doubles as the file identifier, which matters where a test checks ExternalID.
std::shared_ptr<parsers::ParsedEnvironment> Environment(const std::string& name,
                                                        const std::vector<parsers::ParsedEnvironmentVariable>& values) {
  auto environment = std::make_shared<parsers::ParsedEnvironment>();
  environment->ID = name;
  environment->Name = name;
  environment->Values = values;
  environment->Type = types::EnvironmentType::INTERNET;
  environment->SSLVerification = types::SSLVerification::NOT_SET;
  environment->FollowRedirects = types::FollowRedirects::NOT_SET;
  environment->History = types::HistoryBehaviour::NOT_SET;
  environment->Authentication.Type = types::AuthenticationType::NOT_SET;
  return environment;
}

// Accepts 1 to 99999 without leading zeros. This tells a drawn record number from a UUID or an
// empty identifier.
bool IsRecordNumber(const types::ID& id) {
  if (id.Raw().empty() || id.Raw().size() > 5 || id.Raw().front() == '0') return false;
  for (const char digit : id.Raw()) {
    if (digit < '0' || digit > '9') return false;
  }
  return true;
}

// Two things mark an environment file: the scope marker with the value "environment", which is
// enough alone, or an id, a name and a values list together. A marker that says "globals"
// outweighs the matching shape.
TEST(EnvironmentImporter, IsEnvironmentFile) {
  struct Case {
    std::string_view bytes;
    bool want;
    std::string_view why;
  };
  // The binary case gives its length explicitly, because its first byte is zero and would
  // otherwise end the string at once.
  const Case kCases[] = {
      {R"({"id":"1","name":"n","values":[]})", true, "the shape"},
      {"\xEF\xBB\xBF{\"_postman_variable_scope\":\"environment\"}", true, "a byte order mark"},
      {R"({"_postman_variable_scope":"globals","id":"1","name":"n","values":[]})", false, "a globals file"},
      {"<environment/>", false, "XML"},
      {"id: 1\nname: n\nvalues: []\n", false, "YAML"},
      {std::string_view("\x00\x01\x02\xff", 4), false, "binary"},
      {"", false, "empty"},
      // The whole text is not validated: a value cut short ends at the end of the text.
      {R"({"id":"1","name":"n","values":[)", true, "cut short after the array opens"},
      {R"({"id":"1","name":"n","values":[{"key":"a")", false, "cut short inside an item"},
  };
  for (const Case& c : kCases) {
    const auto [type, ok] = Importer()->IsEnvironmentFile(std::string(c.bytes));
    EXPECT_EQ(ok, c.want) << c.why;
    EXPECT_EQ(type.String(), c.want ? "POSTMAN_ENVIRONMENT" : "") << c.why;
  }
}

// Pins the record order and how the objects point at each other. Each variable is split in two:
// its name becomes a global, and its value and enabled flag become a value of the environment.
TEST(EnvironmentImporter, TwoVariablesGiveTwoGlobalsThenTheEnvironment) {
  auto got = Importer()->Parse(
      R"({"id":"e","name":"Dev","values":[{"key":"a","value":"1","enabled":true},{"key":"b","value":"2","enabled":false}]})");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ((*got)->Type, types::ImportFileType::POSTMAN_ENVIRONMENT);
  ASSERT_TRUE((*got)->Records.has_value());
  const auto& records = *(*got)->Records;
  ASSERT_EQ(records.size(), 3u);
  for (std::size_t idx = 0; idx < 2; ++idx) {
    EXPECT_EQ(records[idx]->Type, types::ImportType::GLOBAL);
    EXPECT_EQ(records[idx]->Status, types::ImportStatus::IMPORTED);
    EXPECT_EQ(records[idx]->Error, "");
    ASSERT_NE(records[idx]->Global, nullptr);
    EXPECT_EQ(records[idx]->ID, records[idx]->Global->ID);
    // The file's "1" and "2" do not become defaults of the globals. They are found only in the
    // environment's values, checked further down.
    EXPECT_EQ(records[idx]->Global->DefaultValue, "");
    // This holds for "b" too, although the file disables it: the flag goes to the value, and the
    // global itself stays visible.
    EXPECT_TRUE(records[idx]->Global->Visible);
    EXPECT_EQ(records[idx]->Environment, nullptr);
  }
  EXPECT_EQ(records[0]->Global->Name, "a");
  EXPECT_EQ(records[1]->Global->Name, "b");
  const auto& environment = records[2]->Environment;
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(records[2]->Type, types::ImportType::ENVIRONMENT);
  EXPECT_EQ(records[2]->ID, environment->ID);
  EXPECT_EQ(environment->Name, "Dev");
  ASSERT_EQ(environment->GlobalValues->size(), 2u);
  for (std::size_t idx = 0; idx < 2; ++idx) {
    const auto& value = (*environment->GlobalValues)[idx];
    EXPECT_EQ(value->Global->ID, records[idx]->ID);
    EXPECT_EQ(value->Environment->ID, environment->ID);
    // The two identifier fields stay empty; before anything is stored, the links run through the
    // Global and Environment objects alone.
    EXPECT_EQ(value->GlobalID.Raw(), "");
    EXPECT_EQ(value->EnvironmentID.Raw(), "");
    // The global lists the very value object the environment holds.
    ASSERT_EQ(records[idx]->Global->Values->size(), 1u);
    EXPECT_EQ(records[idx]->Global->Values->front(), value);
  }
  EXPECT_EQ((*environment->GlobalValues)[0]->Value, "1");
  EXPECT_TRUE((*environment->GlobalValues)[0]->Visible);
  EXPECT_FALSE((*environment->GlobalValues)[1]->Visible);

  std::set<std::string> ids;
  for (const auto& record : records) {
    EXPECT_TRUE(IsRecordNumber(record->ID)) << record->ID.Raw();
    ids.insert(record->ID.Raw());
  }
  for (const auto& value : *environment->GlobalValues) {
    EXPECT_TRUE(IsRecordNumber(value->ID)) << value->ID.Raw();
    ids.insert(value->ID.Raw());
  }
  // Three records and two values make five identifiers, and a set of five shows that none repeats.
  // Values draw from the same numbers as records although they are not records themselves.
  EXPECT_EQ(ids.size(), 5u);
}

// The null entry is skipped, and "a" is one global however often it occurs, across environments or
// within one. Its values keep the input order 1, 2, 3, so the result is one global and two
// environments.
TEST(EnvironmentImporter, EnvironmentsSharingANameShareOneGlobal) {
  const auto records = Importer()->ToImportRecords({Environment("One", {{"a", "1", true}}), nullptr,
                                                    Environment("Two", {{"a", "2", false}, {"a", "3", true}})});
  ASSERT_EQ(records.size(), 3u);
  ASSERT_NE(records[0]->Global, nullptr);
  EXPECT_EQ(records[0]->Global->Name, "a");
  ASSERT_EQ(records[0]->Global->Values->size(), 3u);
  EXPECT_EQ((*records[0]->Global->Values)[0]->Value, "1");
  EXPECT_EQ((*records[0]->Global->Values)[1]->Value, "2");
  EXPECT_EQ((*records[0]->Global->Values)[2]->Value, "3");
  // The shared global does not blur ownership: each value still points at the environment it came
  // from.
  EXPECT_EQ((*records[0]->Global->Values)[0]->Environment->ID, records[1]->ID);
  EXPECT_EQ((*records[0]->Global->Values)[1]->Environment->ID, records[2]->ID);
}

// The list must be present and empty, so that the output has [] and not null or a missing member.
TEST(EnvironmentImporter, NoVariablesGiveAnEmptyValueList) {
  const auto records = Importer()->ToImportRecords({Environment("Empty", {})});
  ASSERT_EQ(records.size(), 1u);
  ASSERT_NE(records[0]->Environment, nullptr);
  common::Result<std::string> text = common::ToJson(*records[0]->Environment, {0, true});
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"("globalValues":[])"), std::string::npos) << *text;
  EXPECT_TRUE(Importer()->ToImportRecords({}).empty());
}

// The part the environment brings is kept, and the other seven are filled with the same blanks
// that ToBlankAuthentication gives. ToAddEnvironmentInput differs in this: it leaves absent parts
// absent.
TEST(EnvironmentImporter, AuthenticationHasAllEightPartsWithTheEnvironmentsOwn) {
  auto environment = Environment("Auth", {});
  environment->Authentication.Type = types::AuthenticationType::BASIC_AUTH;
  environment->Authentication.Basic = std::make_shared<types::BasicAuthenticationSettings>();
  environment->Authentication.Basic->Username = "alice";
  const auto records = Importer()->ToImportRecords({environment});
  ASSERT_EQ(records.size(), 1u);
  const auto& authentication = records[0]->Environment->Settings.Authentication;
  ASSERT_NE(authentication, nullptr);
  EXPECT_EQ(authentication->Type, types::AuthenticationType::BASIC_AUTH);
  // Compares pointers, so the record has to hold the very settings object of the parsed
  // environment and not a copy.
  EXPECT_EQ(authentication->Basic, environment->Authentication.Basic);
  const auto blank = AuthenticationRepo().ToBlankAuthentication();
  // The seven parts have different types, so one generic lambda compares them by their JSON text.
  // It dereferences its argument, which is why the null checks below come first.
  const auto json = [](const auto& part) {
    common::Result<std::string> text = common::ToJson(*part, {0, false});
    return text ? *text : text.error().Text();
  };
  ASSERT_NE(authentication->BearerToken, nullptr);
  ASSERT_NE(authentication->APIKey, nullptr);
  ASSERT_NE(authentication->Oauth2, nullptr);
  ASSERT_NE(authentication->Oauth1, nullptr);
  ASSERT_NE(authentication->Ntlm, nullptr);
  ASSERT_NE(authentication->AwsSignature, nullptr);
  ASSERT_NE(authentication->AkamaiEdgeGrid, nullptr);
  EXPECT_EQ(json(authentication->BearerToken), json(blank->BearerToken));
  EXPECT_EQ(json(authentication->APIKey), json(blank->APIKey));
  EXPECT_EQ(json(authentication->Oauth2), json(blank->Oauth2));
  EXPECT_EQ(json(authentication->Oauth1), json(blank->Oauth1));
  EXPECT_EQ(json(authentication->Ntlm), json(blank->Ntlm));
  EXPECT_EQ(json(authentication->AwsSignature), json(blank->AwsSignature));
  EXPECT_EQ(json(authentication->AkamaiEdgeGrid), json(blank->AkamaiEdgeGrid));
}

// Parse turns each failure into a common::Error: a file of the wrong kind is a validation error
// that is not internal, while a fault during reading is an internal one that carries the cause in
// its message.
TEST(EnvironmentImporter, ParseFailures) {
  auto got = Importer()->Parse(testing::ReadFileBytes(testing::FixturePath("postman/globals.json")));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "VALIDATION_INVALID_INPUT: provided file is not an environment file");
  const auto error = got.error().As<common::Error>();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->scope(), "VALIDATION");
  EXPECT_EQ(error->level(), "ERROR");
  EXPECT_FALSE(error->internal());

  // The file below has no id, so the reader must ask this generator for one, and its failure is
  // what surfaces.
  const auto failing = NewEnvironmentImporterRepo(
      db::Handle(), nullptr, AuthenticationRepo(),
      []() -> common::Result<std::string> { return common::Failure::New("no entropy"); });
  got = failing->Parse(R"({"_postman_variable_scope":"environment"})");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(),
            "INTERNAL_SERVER_ERROR: something went wrong file trying to parse the file. error was: "
            "unable to issue a random id for the environment: no entropy");
  const auto internal = got.error().As<common::Error>();
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->scope(), "INTERNAL");
  EXPECT_EQ(internal->level(), "ERROR");
  EXPECT_TRUE(internal->internal());
}

// Meets the same two failures as Parse, but hands them on unwrapped: the first is no
// common::Error, and the second can still be recognised as its cause.
TEST(EnvironmentImporter, ParseFile) {
  auto got = Importer()->ParseFile("[]");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "provided file is not an environment file");
  EXPECT_EQ(got.error().As<common::Error>(), nullptr);

  const common::Failure cause = common::Failure::New("no entropy");
  got = NewEnvironmentImporterRepo(db::Handle(), nullptr, AuthenticationRepo(), [&cause]() -> common::Result<std::string> {
          return cause;
        })->ParseFile(R"({"_postman_variable_scope":"environment"})");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "unable to issue a random id for the environment: no entropy");
  EXPECT_TRUE(got.error().Is(cause));

  got = Importer()->ParseFile(testing::ReadFileBytes(testing::FixturePath("postman/environment.json")));
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
  // An id given in the file is kept as it stands; the generator is used only when there is none.
  EXPECT_EQ(got->front()->ID, "8d3f2a71-5c4e-4b9a-9f10-2b7e6c1d4a55");
  EXPECT_EQ(got->front()->Values.size(), 4u);
}

TEST(EnvironmentImporter, AUsedUpRangeIsCountedNotLoopedOn) {
  // 2 variables need 2 globals, 1 environment and 2 values: five numbers from a range of three.
  const std::uint64_t before = common::UniqueRandomOverflows();
  // ToImportRecords does not check beforehand whether the range suffices. Three draws find a free
  // number, the other two are counted as overflows, and all three records are built all the same.
  const auto records = Importer({70001, 70003})->ToImportRecords(
      {Environment("Small", {{"a", "1", true}, {"b", "2", true}})});
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(common::UniqueRandomOverflows(), before + 2);
  for (const auto& record : records) {
    EXPECT_GE(std::stoll(record->ID.Raw()), 70001);
    EXPECT_LE(std::stoll(record->ID.Raw()), 70003);
  }
}

// An environment file of `size` variables, named k0, k1, ... or all k0.
std::string EnvironmentFile(int size, bool distinct) {
  // The marker makes this an environment file, and the given id keeps the generator out of it, so
  // the size is all that varies.
  std::string text = R"({"id":"e1","name":"E","_postman_variable_scope":"environment","values":[)";
  for (int idx = 0; idx < size; ++idx) {
    if (idx > 0) text += ',';
    text += R"({"key":"k)" + std::to_string(distinct ? idx : 0) + R"(","value":"v","enabled":true})";
  }
  return text + "]}";
}

// ParseDocument counts the numbers a file needs before building anything. This keeps a file of
// 100000 variables from being turned into records that would have to be thrown away.
TEST(EnvironmentImporter, RecordsTooManyForTheirRangeAreRefusedBeforeAnyIsBuilt) {
  struct Case {
    int size;
    bool distinct;
    bool fits;  // a global per name, a value per variable and the environment, from ten numbers
  };
  // Four distinct names need 4 globals, 4 values and 1 environment, so 9 numbers, and five need
  // 11. With one shared name, eight variables need 1 + 8 + 1 = 10, which just fits, and nine need
  // 11.
  const Case kCases[] = {
      {4, true, true},     {5, true, false},       {8, false, true},         {9, false, false},
      {1000, true, false}, {100000, false, false}, {100000, true, false},
  };
  std::int64_t min = 70101;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.distinct ? " distinct" : " one key"));
    // Both ends belong to the range, so min + 9 gives ten numbers.
    const RecordIDRange ids{min, min + 9};
    min += 10;  // a fresh range per case
    const std::uint64_t before = common::UniqueRandomOverflows();
    const std::string text = EnvironmentFile(c.size, c.distinct);
    auto result = Importer(ids)->ParseDocument(common::ParseJsonView(text));
    // Too many records is not reported as a failure. The result is valid but has an empty record
    // list, and the overflow counter is what tells the caller.
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)->Type, types::ImportFileType::POSTMAN_ENVIRONMENT);
    // Values draw numbers but are not records: four distinct variables use nine numbers and give
    // five records.
    const std::size_t records = (c.distinct ? c.size : 1) + 1;  // the globals and the environment
    if (c.fits) {
      EXPECT_EQ((*result)->Records->size(), records);
      EXPECT_EQ(common::UniqueRandomOverflows(), before);
    } else {
      EXPECT_EQ((*result)->Records->size(), 0u);  // nothing built: the caller refuses the file
      EXPECT_GT(common::UniqueRandomOverflows(), before);
      EXPECT_EQ(common::UniqueRandomNumbersLeft(ids.Min, ids.Max), 0u);  // as the draws would leave it
    }
  }
}

// The environments of a data dump are counted on the document before any is read: the count is
// the identifiers their building then draws, and a dump over the range is refused with the range
// used up, as drawing them would leave it.
TEST(EnvironmentImporter, ADumpsEnvironmentRecordsAreCountedAsTheyAreBuilt) {
  struct Case {
    const char* environments;  // the dump's "environments" member
    std::uint64_t records;
  };
  // In the fourth case both "a" variables are values, so 1 global, 2 values and 1 environment make
  // 4. In the fifth, 2 globals, 3 values and 2 environments make 7. In the last, even the text and
  // the number count as environments without values.
  const Case kCases[] = {
      {R"([])", 0},
      {R"([null, {"name": "e"}, null, {"name": "f"}])", 2},                         // null is no environment
      {R"([{"values": [{"key": "a"}, {"key": "b"}]}])", 5},                         // two globals, two values
      {R"([{"values": [{"key": "a"}, {"key": "a"}, {"key": ""}, {}]}])", 4},         // one global; nameless skipped
      {R"([{"values": [{"key": "a"}]}, {"values": [{"key": "a"}, {"key": "b"}]}])", 7},  // names shared over both
      {R"([{"values": {"key": "a"}}, "text", 3])", 3},                              // values that are no list
  };
  std::int64_t min = 70301;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.environments);
    const std::string text =
        std::string(R"({"version": 1, "collections": [{"id": "c", "name": "C"}], "environments": )") + c.environments + "}";
    const common::JsonValue document = common::ParseJsonView(text);
    EXPECT_EQ(parsers::CountPostmanDumpEnvironmentRecords(document, 1000), c.records);
    // The cap is unsigned, so subtracting 1 from zero records would wrap around to a huge number.
    if (c.records > 0) {
      // With a cap of 4, five records still count as 5. A result above the cap is thus how a
      // caller learns that the limit is passed.
      EXPECT_EQ(parsers::CountPostmanDumpEnvironmentRecords(document, c.records - 1), c.records);  // past the cap
    }

    // With no records the exact range would end before it begins, and with one the shorter range
    // would.
    if (c.records < 2) continue;
    // Drawn from a range of just that many numbers, the records fit; from one fewer they do not.
    const RecordIDRange exact{min, min + static_cast<std::int64_t>(c.records) - 1};
    const RecordIDRange short_one{min + 100, min + 100 + static_cast<std::int64_t>(c.records) - 2};
    min += 200;
    // A check that succeeds must not take numbers itself, because the building below needs every
    // number of this same range.
    EXPECT_TRUE(Importer(exact)->DumpEnvironmentRecordsFit(document));
    auto dump = parsers::ParsePostmanDump(document, common::NewUUIDv4);
    ASSERT_TRUE(dump);
    std::vector<std::shared_ptr<parsers::ParsedEnvironment>> environments;
    // ToImportRecords takes shared pointers while the dump holds its environments by value, so
    // each is moved into one.
    for (auto& environment : dump->Environments) {
      environments.push_back(std::make_shared<parsers::ParsedEnvironment>(std::move(environment)));
    }
    const std::uint64_t overflows = common::UniqueRandomOverflows();
    // The records are discarded; what counts is how many numbers building them takes from the
    // range.
    static_cast<void>(Importer(exact)->ToImportRecords(environments));
    // No overflow means that at most the counted number was drawn, and an empty range below means
    // that at least that number was. Together they prove the count exact.
    EXPECT_EQ(common::UniqueRandomOverflows(), overflows) << "more were drawn than counted";
    EXPECT_EQ(common::UniqueRandomNumbersLeft(exact.Min, exact.Max), 0u) << "fewer were drawn than counted";
    EXPECT_FALSE(Importer(short_one)->DumpEnvironmentRecordsFit(document));
    // Nothing had overflowed up to the check on the shorter range, so the increase comes from that
    // refusal.
    EXPECT_GT(common::UniqueRandomOverflows(), overflows);
    EXPECT_EQ(common::UniqueRandomNumbersLeft(short_one.Min, short_one.Max), 0u);
  }
}

// The file needs five numbers and the range has two, so both faults are present at once. The
// failing generator must win: the caller gets an error, not the empty record list of an overfull
// range.
TEST(EnvironmentImporter, AnIdentifierThatCannotBeDrawnStillFailsFirst) {
  const auto importer = NewEnvironmentImporterRepo(
      db::Handle(), nullptr, AuthenticationRepo(),
      [] { return common::Result<std::string>(common::Failure::New("no entropy")); }, RecordIDRange{70201, 70202});
  const std::string text = R"({"_postman_variable_scope":"environment","values":[{"key":"a"},{"key":"b"}]})";
  auto result = importer->ParseDocument(common::ParseJsonView(text));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(),
            "INTERNAL_SERVER_ERROR: something went wrong file trying to parse the file. error was: unable to issue a "
            "random id for the environment: no entropy");
}

// Replaces each identifier's written form with a name in order of appearance, after checking that
// all of them differ.
std::string MaskIdentifiers(std::string text, const std::vector<types::ID>& ids) {
  std::set<std::string> distinct;
  for (const types::ID& id : ids) distinct.insert(id.Raw());
  // Without this check, two records sharing an identifier would both be masked by the first name,
  // and the golden text would merely look different.
  EXPECT_EQ(distinct.size(), ids.size()) << "identifiers repeat";
  int counter = 0;
  for (const types::ID& id : ids) {
    // An empty written form would match every empty string in the JSON text and mask values that
    // are no identifiers.
    EXPECT_FALSE(id.String().empty()) << id.Raw();
    // The quotes belong to the search text, so an identifier cannot match inside a longer one.
    const std::string written = "\"" + id.String() + "\"";
    const std::string name = "\"<id " + std::to_string(++counter) + ">\"";
    // The search resumes behind the inserted name, so replaced text is not scanned again. Numbers
    // follow the order of the ids passed in: the first becomes <id 1> wherever it occurs.
    for (std::size_t pos = text.find(written); pos != std::string::npos; pos = text.find(written, pos + name.size())) {
      text.replace(pos, written.size(), name);
    }
  }
  return text;
}

using EnvironmentImporterOutput = testing::WithTestScrambler;

// Record numbers are drawn at random, so the golden file can only match once they are masked. The
// scrambler fixture is needed because identifiers appear in their written form.
TEST_F(EnvironmentImporterOutput, TheEnvironmentFixtureAsTheOutputWritesIt) {
  auto got = Importer()->Parse(testing::ReadFileBytes(testing::FixturePath("postman/environment.json")));
  ASSERT_TRUE(got) << got.error().Text();
  std::vector<types::ID> ids;
  for (const auto& record : *(*got)->Records) ids.push_back(record->ID);
  // The environment is the last record, behind its globals, and its values carry identifiers that
  // the record loop above does not reach.
  for (const auto& value : *(*got)->Records->back()->Environment->GlobalValues) ids.push_back(value->ID);
  // Four globals and one environment give five records, and the four values bring the total to
  // nine.
  ASSERT_EQ(ids.size(), 9u);
  common::Result<std::string> text = common::ToJson(**got, {2, true});
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(MaskIdentifiers(*text, ids), "postman/environment.want.json");
}

// Both parts absent, or both present and equal.
template <class T>
::testing::AssertionResult SamePart(const std::shared_ptr<T>& got, const std::shared_ptr<T>& want) {
  // Compares what the pointers refer to, since the converter builds new objects. A mismatch says
  // whether the part is missing, unexpected or different.
  if (got == nullptr && want == nullptr) return ::testing::AssertionSuccess();
  if (got == nullptr || want == nullptr) {
    return ::testing::AssertionFailure() << (got == nullptr ? "absent, wanted present" : "present, wanted absent");
  }
  if (*got == *want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "differs";
}

// Each case gives the environment one part and expects that part alone in the input, with the same
// contents.
TEST(EnvironmentImporter, ToAddEnvironmentInputBuildsOnlyThePartsTheEnvironmentHas) {
  const AuthenticationRepo converter;
  // The OAuth settings start from the blank ones and change two fields each. Their expected inputs
  // come from the same converter, so these cases check that the importer agrees with it, while the
  // other cases spell out each field.
  types::OAuth2Settings oauth2 = *converter.ToBlankAuthentication()->Oauth2;
  oauth2.ClientID = "client";
  oauth2.ClientSecret = "secret";
  types::OAuth1Settings oauth1 = *converter.ToBlankAuthentication()->Oauth1;
  oauth1.ConsumerKey = "consumer";
  oauth1.TokenSecret = "token-secret";

  struct Case {
    const char* kind;
    std::function<void(types::Authentication&)> give;
    std::function<void(types::AuthenticationInput&)> want;
  };
  const Case kCases[] = {
      {"none", [](types::Authentication&) {}, [](types::AuthenticationInput&) {}},
      {"basic",
       [](types::Authentication& a) {
         a.Basic = std::make_shared<types::BasicAuthenticationSettings>(
             types::BasicAuthenticationSettings{"user", "pass", "Basic", "Authorization"});
       },
       [](types::AuthenticationInput& a) {
         a.Basic = std::make_shared<types::BasicAuthenticationSettingsInput>(
             types::BasicAuthenticationSettingsInput{"user", "pass", "Basic", "Authorization"});
       }},
      {"bearer token",
       [](types::Authentication& a) {
         a.BearerToken = std::make_shared<types::BearerTokenAuthenticationSettings>(
             types::BearerTokenAuthenticationSettings{"tok", "Bearer", "X-Auth"});
       },
       [](types::AuthenticationInput& a) {
         a.BearerToken = std::make_shared<types::BearerTokenAuthenticationSettingsInput>(
             types::BearerTokenAuthenticationSettingsInput{"tok", "Bearer", "X-Auth"});
       }},
      {"API key",
       [](types::Authentication& a) {
         a.APIKey = std::make_shared<types::APIKeyAuthenticationSettings>(types::APIKeyAuthenticationSettings{
             "key", "api_key", types::AuthenticationTokenSegment::QUERY_STRING});
       },
       [](types::AuthenticationInput& a) {
         a.APIKey = std::make_shared<types::APIKeyAuthenticationSettingsInput>(types::APIKeyAuthenticationSettingsInput{
             "key", "api_key", types::AuthenticationTokenSegment::QUERY_STRING});
       }},
      {"NTLM",
       [](types::Authentication& a) {
         a.Ntlm = std::make_shared<types::NTLMSettings>(types::NTLMSettings{2, "user", "pass", "dom", "ws", true});
       },
       [](types::AuthenticationInput& a) {
         a.Ntlm = std::make_shared<types::NTLMSettingsInput>(
             types::NTLMSettingsInput{2, "user", "pass", "dom", "ws", true});
       }},
      {"EdgeGrid",
       [](types::Authentication& a) {
         a.AkamaiEdgeGrid = std::make_shared<types::AkamaiEdgeGridAuthenticationSettings>(
             types::AkamaiEdgeGridAuthenticationSettings{"at", "ct", "cs", "n", "ts", "https://base", "h", "128"});
       },
       [](types::AuthenticationInput& a) {
         a.AkamaiEdgeGrid = std::make_shared<types::AkamaiEdgeGridAuthenticationSettingsInput>(
             types::AkamaiEdgeGridAuthenticationSettingsInput{"at", "ct", "cs", "n", "ts", "https://base", "h", "128"});
       }},
      {"AWS signature",
       [](types::Authentication& a) {
         a.AwsSignature = std::make_shared<types::AWSSignatureAuthenticationSettings>(
             types::AWSSignatureAuthenticationSettings{"eu-west-1", "s3", "AKID", "SECRET", "session",
                                                       types::AuthenticationTokenSegment::HEADER});
       },
       [](types::AuthenticationInput& a) {
         a.AwsSignature = std::make_shared<types::AWSSignatureAuthenticationSettingsInput>(
             types::AWSSignatureAuthenticationSettingsInput{"eu-west-1", "s3", "AKID", "SECRET", "session",
                                                            types::AuthenticationTokenSegment::HEADER});
       }},
      {"OAuth 2", [&](types::Authentication& a) { a.Oauth2 = std::make_shared<types::OAuth2Settings>(oauth2); },
       [&](types::AuthenticationInput& a) { a.Oauth2 = converter.ToOAuth2SettingsInput(&oauth2); }},
      {"OAuth 1", [&](types::Authentication& a) { a.Oauth1 = std::make_shared<types::OAuth1Settings>(oauth1); },
       [&](types::AuthenticationInput& a) { a.Oauth1 = converter.ToOAuth1SettingsInput(&oauth1); }},
  };
  for (const Case& c : kCases) {
    auto environment = Environment("Env", {});
    // The type stays BASIC_AUTH in every case, even when another part is given. So the parts are
    // chosen by their presence and not by the type.
    environment->Authentication.Type = types::AuthenticationType::BASIC_AUTH;
    c.give(environment->Authentication);
    types::AuthenticationInput want;
    want.Type = types::AuthenticationType::BASIC_AUTH;
    c.want(want);

    auto inputs = Importer()->ToAddEnvironmentInput({environment});
    ASSERT_TRUE(inputs) << c.kind;
    ASSERT_EQ(inputs->size(), 1u) << c.kind;
    const auto& got = inputs->front()->Authentication;
    ASSERT_NE(got, nullptr) << c.kind;
    EXPECT_EQ(got->Type, want.Type) << c.kind;
    // All eight parts are compared in every case, so a part that appears without being given fails
    // as surely as a lost one.
    EXPECT_TRUE(SamePart(got->Basic, want.Basic)) << c.kind << ": basic";
    EXPECT_TRUE(SamePart(got->BearerToken, want.BearerToken)) << c.kind << ": bearer token";
    EXPECT_TRUE(SamePart(got->APIKey, want.APIKey)) << c.kind << ": API key";
    EXPECT_TRUE(SamePart(got->Oauth2, want.Oauth2)) << c.kind << ": OAuth 2";
    EXPECT_TRUE(SamePart(got->Oauth1, want.Oauth1)) << c.kind << ": OAuth 1";
    EXPECT_TRUE(SamePart(got->Ntlm, want.Ntlm)) << c.kind << ": NTLM";
    EXPECT_TRUE(SamePart(got->AwsSignature, want.AwsSignature)) << c.kind << ": AWS signature";
    EXPECT_TRUE(SamePart(got->AkamaiEdgeGrid, want.AkamaiEdgeGrid)) << c.kind << ": EdgeGrid";
  }
}

// Covers everything but the authentication: the settings, the variables and the identifier.
TEST(EnvironmentImporter, ToAddEnvironmentInputCarriesSettingsValuesAndTheFileIdentifier) {
  auto environment = Environment("Staging", {{"token", "abc", true}, {"hidden", "", false}});
  environment->ID = "file-id";
  environment->Type = types::EnvironmentType::PRIVATE;
  environment->SSLVerification = types::SSLVerification::VERIFY;
  environment->FollowRedirects = types::FollowRedirects::FOLLOW;
  environment->MaxRedirects = 5;
  environment->History = types::HistoryBehaviour::STORE;
  environment->Timeout = 2.5;
  // The null entry is skipped, so three entries give two inputs, with "Staging" first and "Bare"
  // last.
  auto inputs = Importer()->ToAddEnvironmentInput({nullptr, environment, Environment("Bare", {})});
  ASSERT_TRUE(inputs);
  ASSERT_EQ(inputs->size(), 2u);
  const types::AddEnvironmentInput& input = *inputs->front();
  EXPECT_EQ(input.Name, "Staging");
  EXPECT_EQ(input.Type, types::EnvironmentType::PRIVATE);
  // The identifier from the file is kept as an external one, while the input's own ID stays zero:
  // no stored environment is named by it.
  EXPECT_EQ(input.ExternalID, "file-id");
  EXPECT_TRUE(input.ID.IsZero());
  EXPECT_EQ(input.SslVerification, types::SSLVerification(types::SSLVerification::VERIFY));
  EXPECT_EQ(input.FollowRedirects, types::FollowRedirects(types::FollowRedirects::FOLLOW));
  EXPECT_EQ(input.MaxRedirects, 5);
  EXPECT_EQ(input.History, types::HistoryBehaviour(types::HistoryBehaviour::STORE));
  EXPECT_EQ(input.Timeout, 2.5);
  ASSERT_TRUE(input.GlobalValues);
  ASSERT_EQ(input.GlobalValues->size(), 2u);
  // The global is not known at this point, so its identifier stays zero and the variable's name
  // says which one is meant.
  EXPECT_TRUE((*input.GlobalValues)[0]->GlobalID.IsZero());
  EXPECT_EQ((*input.GlobalValues)[0]->Name, "token");
  EXPECT_EQ((*input.GlobalValues)[0]->Value, "abc");
  EXPECT_EQ((*input.GlobalValues)[0]->Visible, true);
  EXPECT_EQ((*input.GlobalValues)[1]->Visible, false);
  // Settings the file leaves out are present all the same, as the reader set them.
  EXPECT_EQ(inputs->back()->MaxRedirects, 0);
  EXPECT_EQ(inputs->back()->SslVerification, types::SSLVerification(types::SSLVerification::NOT_SET));
  // No variables give a list that is present but empty, not an absent one.
  EXPECT_TRUE(inputs->back()->GlobalValues && inputs->back()->GlobalValues->empty());
}

// The workspace already holds "Dev". The first import finds that name taken and stores "Dev (2)";
// the second finds both taken and stores "Dev (3)", rather than adding a suffix to a suffix.
TEST(EnvironmentImporter, ImportingAnExistingNameWithNewTwiceNumbersOnwards) {
  // Declared first so that the database outlives the repositories built on its handle.
  std::unique_ptr<testing::TestDatabase> test_db;
  CORVANTIS_PG_TEST_DATABASE(test_db);
  test_db->Run("INSERT INTO environments (name, workspace_id, type) VALUES ('Dev', 4, 'local')");
  // The environment repository shares this object, while the importer is given the repository by
  // value.
  auto authentication = std::make_shared<AuthenticationRepo>();
  auto importer = NewEnvironmentImporterRepo(
      test_db->Handle(), NewEnvironmentRepo(test_db->Handle(), nullptr, nullptr, nullptr, authentication),
      *authentication);
  for (int round = 0; round < 2; ++round) {
    auto records = importer->ImportParsedEnvironment(types::ID("4"), types::ImportDuplicateBehaviour::NEW,
                                                     {Environment("Dev", {{"a", "1", true}})});
    ASSERT_TRUE(records) << records.error().Text();
    // Unlike ToImportRecords, this reports one record for the environment and none for the global
    // "a", though that is stored as well.
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front()->Status, types::ImportStatus::IMPORTED);
  }
  // Ordering by id lists the rows as they were inserted, with the seeded one first.
  auto names = test_db->Db().Query("SELECT name FROM environments WHERE workspace_id = 4 ORDER BY id", {});
  ASSERT_TRUE(names) << names.error().Text();
  ASSERT_EQ(names->Size(), 3u);
  EXPECT_EQ(names->At(0, 0).value_or(""), "Dev");
  EXPECT_EQ(names->At(1, 0).value_or(""), "Dev (2)");
  EXPECT_EQ(names->At(2, 0).value_or(""), "Dev (3)");
  // The global the values need was added once, by the first import.
  auto globals = test_db->Db().Query("SELECT count(*) FROM globals WHERE workspace_id = 4 AND name = 'a'", {});
  ASSERT_TRUE(globals) << globals.error().Text();
  EXPECT_EQ(globals->At(0, 0).value_or(""), "1");
}

}  // namespace
}  // namespace corvantis::db::repos

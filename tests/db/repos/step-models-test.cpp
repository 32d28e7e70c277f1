// Model steps from stored step rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/err.hpp"
#include "common/is/draft-transformer.hpp"
#include "db/db-content.hpp"
#include "db/repos/step-header-checks.hpp"
#include "db/repos/step.hpp"
#include "support/scrambler.hpp"
#include "types/authentication.hpp"
#include "types/environment.hpp"

namespace corvantis::db::repos {
namespace {

using types::DraftState;
using types::ID;

// Checks how stored request rows are read back into model steps. Each test takes a small valid row
// from `Row`, changes a few settings and hands it to `ToModel`, or to one of the narrower
// converters for the body and the validations, then compares the result or the error text. Texts
// with placeholders are stored as drafts, which `Draft` and `DraftRef` make from plain text, while
// `Broken` makes one that cannot be rendered. No database or store takes part, so the tests cover
// conversion alone.
class StepToModel : public testing::WithTestScrambler {};

// Only the authentication repository is real. The other collaborators are null, so tests may call
// just the conversion methods that work without them. Each call builds a new repository, and
// nothing carries over between cases.
std::shared_ptr<PostgresStepRepo> Repo() {
  return NewStepRepo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, std::make_shared<AuthenticationRepo>(),
                     nullptr);
}

// A text that cannot be parsed is reported as a non-fatal failure and gives an empty draft, so the
// calling test goes on without reading a failed result. Pass `multiline` as false for values kept
// on one line, as for the URL and header values here.
DraftState Draft(std::string_view text, bool multiline = true) {
  auto draft = common::is::NewDraftTransformer({}).ToDraft(text, multiline);
  EXPECT_TRUE(draft) << draft.error().Text();
  return draft ? std::move(draft->Draft) : DraftState{};
}

std::shared_ptr<DraftState> DraftRef(std::string_view text) { return std::make_shared<DraftState>(Draft(text)); }

// A draft whose one range points to an entity that is not there.
std::shared_ptr<DraftState> Broken() {
  // The one placeholder becomes a range in the block that refers to entity 0. Clearing the map
  // leaves that range in place, so rendering fails with `entity is missing. key=0`, which the
  // expected error texts below rely on.
  auto draft = DraftRef("{{x}}");
  draft->EntityMap->clear();
  return draft;
}

// The smallest row that `ToModel` accepts. The method has to be a known one, as an empty one is
// refused, while an empty content type is fine and means no body. The URL holds a placeholder, so
// each full conversion also renders an entity.
db::Request Row(std::string method = "get", std::string content_type = "") {
  db::Request row;
  row.ID = ID("31");
  row.Settings.Method = std::move(method);
  row.Settings.ContentType = std::move(content_type);
  row.Settings.URL = Draft("https://{{host}}/a", false);
  return row;
}

TEST_F(StepToModel, Methods) {
  struct Case {
    std::string stored;
    std::string method;  // empty: refused
  };
  // Case and outer blanks do not matter when a stored method is read: ` post ` gives POST, and
  // both `get` and `OPTIONS` are found. Empty and unknown texts are refused, not replaced by a
  // default.
  const Case kCases[] = {{"get", "GET"}, {" post ", "POST"}, {"OPTIONS", "OPTIONS"}, {"", ""}, {"fetch", ""}};
  for (const auto& c : kCases) {
    const db::Request row = Row(c.stored);
    auto step = Repo()->ToModel(&row);
    if (c.method.empty()) {
      ASSERT_FALSE(step) << c.stored;
      // The outermost layer of the error comes first and the cause last, joined by line breaks.
      // The cause quotes the stored text as it is, so the empty case shows an empty pair of
      // backquotes.
      EXPECT_EQ(step.error().Text(), "ErrXStepRepo\r\nErrXStepRepoToModel\r\nErrUnexpectedError\r\nunable to cast method\r\n"
                                     "provided `" + c.stored + "` is not a valid HTTPRequestMethod");
      continue;
    }
    ASSERT_TRUE(step) << c.stored << ": " << step.error().Text();
    EXPECT_EQ((*step)->Method.String(), c.method);
    EXPECT_EQ((*step)->URL, "https://{{host}}/a");
  }
}

// Writing and reading differ here: `ToStep` accepts an input without a method and stores an empty
// text, but `ToModel` refuses that row. Making either side stricter or more lenient changes this
// test.
TEST_F(StepToModel, AStepStoredWithoutMethodCannotBeRead) {
  types::HTTPRequestInput input;
  input.URL = "https://example.com";
  auto row = Repo()->ToStep(ID("1"), ID("2"), 0, nullptr, &input);
  ASSERT_TRUE(row) << row.error().Text();
  EXPECT_EQ(row->Settings.Method, "");
  auto step = Repo()->ToModel(&*row);
  ASSERT_FALSE(step);
  // The line breaks on both sides make sure that the message stands as a line of its own and not
  // as part of a longer one.
  EXPECT_NE(step.error().Text().find("\r\nunable to cast method\r\n"), std::string::npos) << step.error().Text();
}

// The row does hold an XML text, but the empty type reads as NONE and so the text is not taken
// over.
TEST_F(StepToModel, EmptyContentTypeIsNoBody) {
  db::Request row = Row();
  row.Settings.XML = "<x/>";
  auto step = Repo()->ToModel(&row);
  ASSERT_TRUE(step) << step.error().Text();
  EXPECT_EQ((*step)->Type.String(), "NONE");
  ASSERT_NE((*step)->Body, nullptr);  // present, every part absent
  // Comparing the whole JSON shows that each of the eleven parts is null. A part added to the
  // body, or a changed member order, has to be followed here and in the cases of
  // `BodyByRequestType`.
  EXPECT_EQ(*common::ToJson(*(*step)->Body, {0, false}),
            R"({"json":null,"xml":null,"html":null,"yaml":null,"javascript":null,"text":null,"raw":null,)"
            R"("graphqlQuery":null,"graphqlVariables":null,"form":null,"binary":null})");
}

TEST_F(StepToModel, BodyByRequestType) {
  // Every part stored; the type picks the one that is read.
  db::Request full = Row();
  RequestSettings& s = full.Settings;
  s.XML = "<x/>";
  // Stored empty on purpose: a plain text is returned as an empty string when its type is chosen.
  // The empty draft for the GraphQL variables below behaves differently and reads as null.
  s.HTML = "";
  s.Text = "t";
  s.JavaScript = "js";
  s.Yaml = "y";
  s.Raw = "r";
  s.Content = Draft("{\n\"a\": \"{{j}}\"\n}");
  s.GraphQLQuery = Draft("query {{q}}");
  s.GraphQLVariables = Draft("");
  s.Binary = std::make_shared<RequestBinaryBody>(RequestBinaryBody{"f.bin"});
  // Included flag, file and content type are left out, so the `formdata` case also shows the
  // defaults: included, type TEXT and an empty content type.
  s.FormContent = std::vector<RequestFormField>{RequestFormField{"f", DraftRef("{{v}}"), {}, {}, {}}};
  struct Case {
    std::string content_type;
    std::string want;  // the body's JSON
  };
  // The seven leading members, all null, without the opening brace. Cases that use none of them
  // put the brace in front and append the remaining four members.
  const std::string kNone = R"("json":null,"xml":null,"html":null,"yaml":null,"javascript":null,"text":null,"raw":null,)";
  const Case kCases[] = {
      {"xml", R"({"json":null,"xml":"<x/>","html":null,"yaml":null,"javascript":null,"text":null,"raw":null,)"
              R"("graphqlQuery":null,"graphqlVariables":null,"form":null,"binary":null})"},
      {"html", R"({"json":null,"xml":null,"html":"","yaml":null,"javascript":null,"text":null,"raw":null,)"
               R"("graphqlQuery":null,"graphqlVariables":null,"form":null,"binary":null})"},  // present though empty
      {"json", R"({"json":"{\n\"a\": \"{{j}}\"\n}","xml":null,"html":null,"yaml":null,"javascript":null,"text":null,)"
               R"("raw":null,"graphqlQuery":null,"graphqlVariables":null,"form":null,"binary":null})"},
      {"graphql", "{" + kNone + R"("graphqlQuery":"query {{q}}","graphqlVariables":null,"form":null,"binary":null})"},
      {"binary", "{" + kNone + R"("graphqlQuery":null,"graphqlVariables":null,"form":null,)"
                 R"("binary":{"filename":"f.bin","downloadUrl":""}})"},
      {"formdata", "{" + kNone + R"("graphqlQuery":null,"graphqlVariables":null,)"
                   R"("form":[{"name":"f","value":"{{v}}","included":true,"type":"TEXT","downloadUrl":"","contentType":""}],)"
                   R"("binary":null})"},
      {"none", "{" + kNone + R"("graphqlQuery":null,"graphqlVariables":null,"form":null,"binary":null})"},
  };
  for (const auto& c : kCases) {
    // Each case works on its own copy, so the content type is the only thing that differs and
    // leftover parts of other types must come back as null.
    db::Request row = full;
    row.Settings.ContentType = c.content_type;
    auto body = Repo()->toModelBody(row);
    ASSERT_TRUE(body) << c.content_type << ": " << body.error().Text();
    EXPECT_EQ(*common::ToJson(**body, {0, false}), c.want) << c.content_type;
  }
  // A JSON body that renders empty has no json part; a binary type without stored part an empty name.
  db::Request empty = Row("get", "json");
  EXPECT_FALSE((*Repo()->toModelBody(empty))->JSON);
  empty.Settings.ContentType = "binary";
  EXPECT_EQ((*Repo()->toModelBody(empty))->Binary->Filename, "");
  // An unknown type is refused.
  empty.Settings.ContentType = "soap";
  auto refused = Repo()->toModelBody(empty);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "ErrXStepRepo\r\nErrXStepRepotoModelBody\r\nErrUnexpectedError\r\n"
                                    "could not cast contentType\r\n`soap` is not a valid HTTPRequestType value");
}

// A stored form field has no type of its own; the reader derives it. A value draft gives TEXT with
// the rendered text, otherwise a file name gives FILE with that name as the value, and with
// neither the field is an empty TEXT.
TEST_F(StepToModel, FormFields) {
  struct Case {
    RequestFormField stored;
    std::string type, value, content_type;
    bool included;
  };
  // In case `c` the stored content type is dropped, because there is no value it could belong to,
  // whereas `a` keeps its `text/plain`. A missing included flag reads as true, in `c` as well as
  // in `d`.
  const Case kCases[] = {
      {{"a", DraftRef("x{{y}}"), {}, std::string("text/plain"), false}, "TEXT", "x{{y}}", "text/plain", false},
      {{"b", nullptr, std::string("report.pdf"), {}, true}, "FILE", "report.pdf", "", true},
      {{"c", nullptr, {}, std::string("ignored"), {}}, "TEXT", "", "", true},  // neither value nor file; no included
      {{"d", DraftRef("v"), std::string("also.pdf"), {}, {}}, "TEXT", "v", "", true},  // the value wins
  };
  for (const auto& c : kCases) {
    // All cases use the url-encoded type, and `b` still reads as FILE: the reader goes by what is
    // stored and not by the request type. On the writing side the same type keeps no files.
    db::Request row = Row("get", "xwwwformurlencoded");
    row.Settings.FormContent = std::vector<RequestFormField>{c.stored};
    auto body = Repo()->toModelBody(row);
    ASSERT_TRUE(body) << c.stored.Name;
    ASSERT_EQ((*body)->Form->size(), 1u);
    const auto& field = *(*(*body)->Form)[0];
    EXPECT_EQ(field.Name, c.stored.Name);
    EXPECT_EQ(field.Type.String(), c.type) << c.stored.Name;
    EXPECT_EQ(field.Value, c.value) << c.stored.Name;
    EXPECT_EQ(field.ContentType, c.content_type) << c.stored.Name;
    EXPECT_EQ(field.Included, std::optional<bool>(c.included)) << c.stored.Name;
    EXPECT_EQ(field.DownloadURL, "");
  }
}

// A failure deep in the body has to surface through `ToModel` with every layer named. The script
// holds a marker text that must not show up anywhere in the error.
TEST_F(StepToModel, FailingFormValue) {
  db::Request row = Row("get", "formdata");
  row.ID = ID("77");
  row.Settings.BeforeScript = "secret-token";
  row.Settings.FormContent = std::vector<RequestFormField>{RequestFormField{"f", Broken(), {}, {}, {}}};
  auto step = Repo()->ToModel(&row);
  ASSERT_FALSE(step);
  // Four lines come from `ToModel`, four from the body conversion it called, and the last from the
  // draft transformer. A change of wording in any of the three breaks this comparison.
  EXPECT_EQ(step.error().Text(),
            "ErrXStepRepo\r\nErrXStepRepoToModel\r\nErrUnexpectedError\r\nunable to transform step body\r\n"
            "ErrXStepRepo\r\nErrXStepRepotoModelBody\r\nErrUnexpectedError\r\ncould not cast header value\r\n"
            "ERR_DRAFT_TRANSFORMER: entity is missing. key=0");
  const auto err = step.error().As<common::Err>();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Level(), "UNEXPECTED_ERROR");
  // The step's identifier, never the row with its settings.
  const std::string step_line = "`STEP`: `" + ID("77").String() + "`";
  // Two layers wrapped the cause, the body conversion and `ToModel`, and the step line appears
  // twice in the details.
  EXPECT_EQ(err->Meta(), step_line + "\r\n" + step_line);
  EXPECT_EQ(err->String().find("secret-token"), std::string::npos);
}

TEST_F(StepToModel, RowFailuresNameThePart) {
  struct Case {
    const char* why;
    // A plain function pointer, so the lambdas in the table cannot capture anything; each one gets
    // the row to change as its argument.
    void (*set)(db::Request&);
    std::string message;
  };
  const Case kCases[] = {
      {"url", [](db::Request& r) { r.Settings.URL = *Broken(); }, "unable to transform url to string"},
      {"header",
       [](db::Request& r) { r.Settings.Headers = std::vector<HTTPHeaderSetting>{HTTPHeaderSetting{"H", *Broken(), true}}; },
       "unable to transform header value"},
      {"type", [](db::Request& r) { r.Settings.ContentType = "soap"; }, "unable to transform request type"},
      {"validations",
       [](db::Request& r) {
         // The fields are positional: environment, body draft, header draft, status codes, time.
         // The broken draft is therefore the response body, while the block after the loop covers
         // the response headers.
         r.Settings.Assertions = std::vector<RawRequestAssertion>{RawRequestAssertion{ID(), Broken(), nullptr, {}, {}}};
       },
       "unable to transform step validations"},
  };
  for (const auto& c : kCases) {
    db::Request row = Row();
    c.set(row);
    auto step = Repo()->ToModel(&row);
    ASSERT_FALSE(step) << c.why;
    // Only the beginning is compared, as the causes differ from case to case. The line break after
    // the message makes sure that the message ends there.
    EXPECT_TRUE(step.error().Text().starts_with("ErrXStepRepo\r\nErrXStepRepoToModel\r\nErrUnexpectedError\r\n" +
                                                c.message + "\r\n"))
        << step.error().Text();
  }
  // The first assertion is empty and does not fail, but it still counts: the error names index 1,
  // the position in the stored list. The row is a temporary that lives until the call returns.
  auto validation = Repo()->toModelValidation([] {
    db::Request row = Row();
    row.Settings.Assertions = std::vector<RawRequestAssertion>{RawRequestAssertion{}, RawRequestAssertion{}};
    (*row.Settings.Assertions)[1].ResponseHeaders = Broken();
    return row;
  }());
  ASSERT_FALSE(validation);
  EXPECT_EQ(validation.error().Text(),
            "ErrXStepRepo\r\nErrXStepRepoToModelValidation\r\nErrUnexpectedError\r\n"
            "unable to transform validation at index 1\r\n"
            "ErrXStepRepo\r\nErrXStepRepoToStepValidation\r\nErrUnexpectedError\r\n"
            "unable to transform common response header validation\r\n"
            "ERR_DRAFT_TRANSFORMER: entity is missing. key=0");
}

// A null row is an error, both alone and inside a list, while an empty list is a success with no
// steps.
TEST_F(StepToModel, MissingRows) {
  auto step = Repo()->ToModel(nullptr);
  ASSERT_FALSE(step);
  EXPECT_EQ(step.error().Text(), "ErrXStepRepo\r\nErrXStepRepoToModel\r\nErrUnexpectedError\r\nErrNilPointer\r\n"
                                 "unexpected `nil` pointer was provided for source");
  // The first row is valid, yet the call fails as a whole: one null row means that no partial list
  // is returned.
  auto steps = Repo()->ToModels({std::make_shared<db::Request>(Row()), nullptr});
  ASSERT_FALSE(steps);
  EXPECT_TRUE(steps.error().Is(common::ErrNilPointer));
  auto none = Repo()->ToModels({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // One step per row, in row order.
  db::Request second = Row("put");
  // The position of the step in its scenario, which becomes `Index` in the model. It is read from
  // the row and not counted from the place in the list.
  second.ScenarioStepID = 1;
  auto two = Repo()->ToModels({std::make_shared<db::Request>(Row()), std::make_shared<db::Request>(second)});
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0]->Method.String(), "GET");
  EXPECT_EQ((*two)[1]->Method.String(), "PUT");
  EXPECT_EQ((*two)[1]->Index, 1);
}

// A validation exists when at least one check has content: a time above zero, a non-empty list of
// codes, or a body or header draft with text. Otherwise the call succeeds with a null pointer, so
// success and presence are tested separately.
TEST_F(StepToModel, WhenAValidationIsPresent) {
  struct Case {
    const char* why;
    std::int64_t time;
    types::List<std::int64_t> codes;
    std::shared_ptr<DraftState> body;
    std::shared_ptr<DraftState> headers;
    bool present;
  };
  const Case kCases[] = {
      {"nothing", 0, {}, nullptr, nullptr, false},
      {"time 0, no codes, empty drafts", 0, std::vector<std::int64_t>{}, DraftRef(""), DraftRef(""), false},
      {"a time", 10, {}, nullptr, nullptr, true},
      {"a negative time", -5, {}, nullptr, nullptr, false},
      {"codes", 0, std::vector<std::int64_t>{200}, nullptr, nullptr, true},
      {"a body", 0, {}, DraftRef("{{x}}"), nullptr, true},
      {"header text that is no JSON", 0, {}, nullptr, DraftRef("x"), true},
  };
  for (const auto& c : kCases) {
    auto got = Repo()->toStepValidation(c.time, c.codes, c.body.get(), c.headers.get());
    ASSERT_TRUE(got) << c.why;
    EXPECT_EQ(*got != nullptr, c.present) << c.why;
  }
  // Any header text makes the validation present, but text that is not JSON gives no checks. The
  // header list is therefore set and empty, while the other three parts stay unset.
  auto headers_only = Repo()->toStepValidation(0, {}, nullptr, DraftRef("x").get());
  ASSERT_TRUE(headers_only && *headers_only);
  EXPECT_TRUE((*headers_only)->ResponseHeaders->empty());
  EXPECT_FALSE((*headers_only)->ResponseTime);
  EXPECT_FALSE((*headers_only)->ResponseCodes);
  EXPECT_FALSE((*headers_only)->ResponseBody);
}

TEST_F(StepToModel, ValidationsFromAssertionsOrTheOlderFields) {
  db::Request row = Row();
  // These three older fields stay set for the raw assertions further down, which shows that they
  // are ignored as soon as `Assertions` is filled.
  row.Settings.ResponseTime = 500;
  row.Settings.ResponseStatusCode = std::vector<std::int64_t>{404};
  row.Settings.ResponseAssertions = Draft("legacy");
  // Older fields alone: one validation without environment.
  auto legacy = Repo()->toModelValidation(row);
  ASSERT_TRUE(legacy);
  ASSERT_EQ(legacy->size(), 1u);
  EXPECT_EQ((*legacy)[0]->ResponseTime, std::optional<std::int64_t>(500));
  EXPECT_EQ((*legacy)[0]->ResponseBody, std::optional<std::string>("legacy"));
  EXPECT_EQ((*legacy)[0]->Environment, nullptr);

  // Raw assertions win; an empty one is skipped even with an environment; "0" is no environment.
  row.Settings.Assertions = std::vector<RawRequestAssertion>{
      RawRequestAssertion{ID("5"), nullptr, nullptr, std::vector<std::int64_t>{201}, {}},
      RawRequestAssertion{ID("6"), DraftRef(""), nullptr, std::vector<std::int64_t>{}, 0},
      RawRequestAssertion{ID("0"), DraftRef("{{b}}"), nullptr, {}, 20},
  };
  // Of the three assertions the one for environment 6 has an empty draft, an empty list of codes
  // and a time of 0, so it is dropped. Element 1 of the result is thus the third stored assertion.
  auto raw = Repo()->toModelValidation(row);
  ASSERT_TRUE(raw) << raw.error().Text();
  ASSERT_EQ(raw->size(), 2u);
  ASSERT_NE((*raw)[0]->Environment, nullptr);
  EXPECT_EQ((*raw)[0]->Environment->ID, ID("5"));
  EXPECT_EQ(*(*raw)[0]->ResponseCodes, std::vector<std::int64_t>{201});
  // This assertion has no time, and the 500 from the older field is not filled in for it: the two
  // sources are not mixed.
  EXPECT_FALSE((*raw)[0]->ResponseTime);
  EXPECT_EQ((*raw)[1]->Environment, nullptr);
  EXPECT_EQ((*raw)[1]->ResponseBody, std::optional<std::string>("{{b}}"));
  EXPECT_EQ((*raw)[1]->ResponseTime, std::optional<std::int64_t>(20));

  // Neither: no validations, an empty list.
  auto none = Repo()->toModelValidation(Row());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// An object gives one check per member, an array one unnamed check per item, and a single value
// one unnamed check. A null becomes an empty value, and text that is not JSON gives no checks at
// all.
TEST_F(StepToModel, HeaderChecksReadBack) {
  using Checks = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string text;
    Checks checks;
  };
  // Numbers with a fraction or exponent are printed anew, so 1.50 becomes 1.5 and 1e3 becomes
  // 1000. The twenty-digit integer exceeds the signed 64-bit range and would lose digits as a
  // double, so it has to keep its text. A nested object stays as raw JSON, and escapes in strings
  // are decoded.
  const Case kCases[] = {
      {"{\n\"X-B\": \"1\",\n\"X-A\": \"2\"\n}", {{"X-B", "1"}, {"X-A", "2"}}},  // text order
      {R"(["x", 1])", {{"", "x"}, {"", "1"}}},
      {R"("x")", {{"", "x"}}},
      {"1.50", {{"", "1.5"}}},
      {"1e3", {{"", "1000"}}},
      {"12", {{"", "12"}}},
      {"12345678901234567890", {{"", "12345678901234567890"}}},  // digits as written
      {"null", {{"", ""}}},
      {"true", {{"", "true"}}},
      {R"({"a": {"b": 1}, "c": null, "d": "\u003c"})", {{"a", R"({"b": 1})"}, {"c", ""}, {"d", "<"}}},
      {"x", {}},
  };
  for (const auto& c : kCases) {
    Checks got;
    for (const auto& check : ReadHeaderChecks(c.text)) got.emplace_back(check->Name, check->Value);
    EXPECT_EQ(got, c.checks) << c.text;
  }
  // Through a stored draft, one block per line.
  auto validation = Repo()->toStepValidation(0, {}, nullptr, DraftRef("{\n\"X-A\": \"{{a}}\",\n\"X-B\": \"1\"\n}").get());
  ASSERT_TRUE(validation && *validation);
  ASSERT_EQ((*validation)->ResponseHeaders->size(), 2u);
  EXPECT_EQ((*(*validation)->ResponseHeaders)[0]->Name, "X-A");
  EXPECT_EQ((*(*validation)->ResponseHeaders)[0]->Value, "{{a}}");
}

// Plain fields are copied, while some unusable settings are replaced: an unknown redirect rule
// becomes NOT_SET, a negative redirect limit 0 and an unknown provider OTHER. The unknown SSL
// value is left alone.
TEST_F(StepToModel, SettingsAndRepairs) {
  db::Request row = Row();
  row.WorkspaceID = ID("1");
  row.ScenarioID = ID("2");
  row.EndpointID = ID("3");
  row.ScenarioStepID = 4;
  row.Caption = "title";
  row.AllocatedMemory = 64;
  row.ActionIDs = std::vector<ID>{ID("9")};
  RequestSettings& s = row.Settings;
  s.Headers = std::vector<HTTPHeaderSetting>{HTTPHeaderSetting{"H", Draft("{{t}}", false), false}};
  s.Params = std::vector<types::HTTPQueryParam>{types::HTTPQueryParam{"q", "{{p}}", true}};
  s.SSLVerification = types::SSLVerification("ODD");
  s.FollowRedirects = types::FollowRedirects("MAYBE");
  s.MaxRedirects = -3;
  s.History = types::HistoryBehaviour::DO_NOT_STORE;
  s.Timeout = 1.5;
  s.BeforeScript = "before";
  s.Authentication = AuthenticationRepo().ToBlankAuthentication();
  s.Authentication->Oauth2->Provider = types::OAuth2Provider("GITHUB");
  auto step = Repo()->ToModel(&row);
  ASSERT_TRUE(step) << step.error().Text();
  const types::Step& got = **step;
  EXPECT_EQ(got.ID, ID("31"));
  EXPECT_EQ(got.WorkspaceID, ID("1"));
  EXPECT_EQ(got.ScenarioID, ID("2"));
  EXPECT_EQ(got.EndpointID, ID("3"));
  EXPECT_EQ(got.Index, 4);
  EXPECT_EQ(got.Title, "title");
  EXPECT_EQ(got.AllocatedMemory, 64);
  EXPECT_EQ(*got.ActionIDs, std::vector<ID>{ID("9")});
  ASSERT_EQ(got.Headers->size(), 1u);
  EXPECT_EQ((*got.Headers)[0]->Value, "{{t}}");
  EXPECT_FALSE((*got.Headers)[0]->Included);
  EXPECT_EQ((*got.Params)[0]->Value, "{{p}}");
  EXPECT_EQ(got.SSLVerification.String(), "ODD");  // passed through
  EXPECT_EQ(got.FollowRedirects.String(), "NOT_SET");
  EXPECT_EQ(got.MaxRedirects, 0);
  EXPECT_EQ(got.History.String(), "DO_NOT_STORE");
  EXPECT_EQ(got.Timeout, 1.5);
  EXPECT_EQ(got.BeforeScript, "before");
  EXPECT_EQ(got.Authentication->Oauth2->Provider.String(), "OTHER");
  // The repair is written through the row's own authentication pointer, so reading a row can
  // change it. Whoever shares that record sees the new provider too.
  EXPECT_EQ(row.Settings.Authentication->Oauth2->Provider.String(), "OTHER");  // the row's own record
  // The row stores only the identifiers of the actions. `ToModel` passes those on and leaves the
  // actions themselves unset.
  EXPECT_FALSE(got.Actions);

  // Absent settings read as NOT_SET; a known provider stays.
  db::Request plain = Row();
  plain.Settings.Authentication = AuthenticationRepo().ToBlankAuthentication();
  plain.Settings.Authentication->Oauth2->Provider = types::OAuth2Provider::AUTH0;
  auto bare = Repo()->ToModel(&plain);
  ASSERT_TRUE(bare);
  EXPECT_EQ((*bare)->FollowRedirects.String(), "NOT_SET");
  EXPECT_EQ((*bare)->History.String(), "NOT_SET");
  EXPECT_EQ((*bare)->Authentication->Oauth2->Provider.String(), "AUTH0");
}

}  // namespace
}  // namespace corvantis::db::repos

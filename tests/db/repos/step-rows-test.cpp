// Stored step rows from step inputs: drafts, request tokens and plain settings.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/err.hpp"
#include "common/is/draft-transformer.hpp"
#include "common/is/interpolated-string.hpp"
#include "db/db-content.hpp"
#include "db/repos/global.hpp"
#include "db/repos/template.hpp"
#include "db/repos/step.hpp"
#include "db/repos/step-fixtures.hpp"
#include "support/scrambler.hpp"
#include "types/authentication.hpp"
#include "types/request-token.hpp"

namespace corvantis::db::repos {
namespace {

using types::HTTPRequestInput;
using types::HTTPRequestType;
using types::ID;
using types::RequestToken;

// Identifiers go through their public form and back.
class StepToStep : public testing::WithTestScrambler {};

// Enough for `ToStep`, which gets the placeholder identifiers as an argument and does not look
// them up. Tests that need globals or templates build their own repository with fakes.
std::shared_ptr<PostgresStepRepo> Repo() {
  return NewStepRepo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, std::make_shared<AuthenticationRepo>(),
                     nullptr);
}

// A valid input with nothing optional set, so each test adds just the part it is about.
HTTPRequestInput Input(std::string url = "https://example.com") {
  HTTPRequestInput input;
  input.Method = types::HTTPRequestMethod::GET;
  input.Type = HTTPRequestType::NONE;
  input.URL = std::move(url);
  return input;
}

std::shared_ptr<types::HTTPRequestHeaderInput> Header(std::string name, std::string value) {
  return std::make_shared<types::HTTPRequestHeaderInput>(types::HTTPRequestHeaderInput{std::move(name), std::move(value), true});
}

// Fixes workspace 1, scenario 2 and index 3, which later expectations repeat. Without a map of
// identifiers a placeholder is known by its name alone, so `{{g}}` gives the token `global//g`.
db::Request Convert(const HTTPRequestInput& input, PlaceholderIDs ids = nullptr) {
  auto row = Repo()->ToStep(ID("1"), ID("2"), 3, ids, &input);
  EXPECT_TRUE(row) << row.error().Text();
  return row ? std::move(row).value() : db::Request{};
}

// A draft that cannot be rendered gives its error in angle brackets, so the comparison fails with
// the cause in view and the test goes on.
std::string Text(const types::DraftState& draft) {
  auto text = common::is::DraftTransformer::FromDraft(&draft);
  return text ? *text : "<" + text.error().Text() + ">";
}

// Returns the text as the blocks hold it. A placeholder appears there without braces, as `tok` for
// `{{tok}}`, because its kind is kept in the entity; `Text` puts the braces back.
std::vector<std::string> BlockTexts(const types::DraftState& draft) {
  std::vector<std::string> texts;
  if (draft.Blocks) {
    for (const auto& block : *draft.Blocks) texts.push_back(block->Text);
  }
  return texts;
}

// A multiset, because the order of the tokens does not matter here but a repeated token does. An
// empty subtype leaves two slashes next to each other, as in `global//7`.
std::multiset<std::string> TokenTexts(const db::Request& row) {
  std::multiset<std::string> texts;
  if (row.Tokens) {
    for (const auto& token : *row.Tokens) texts.insert(token.Type + "/" + token.SubType + "/" + token.ReferenceID);
  }
  return texts;
}

// Sets only the identifier and the name, the two fields from which the placeholder map is made.
db::Global GlobalRow(std::string id, std::string name) {
  db::Global row;
  row.ID = ID(std::move(id));
  row.Name = std::move(name);
  return row;
}

db::Template TemplateRow(std::string id, std::string name) {
  db::Template row;
  row.ID = ID(std::move(id));
  row.Name = std::move(name);
  return row;
}

// Globals are entered in the map under their name and templates under their name with a `$` in
// front, so a global `a` and a template `a` do not collide. The values are identifiers in public
// form.
TEST_F(StepToStep, PlaceholderIdentifiersOfAWorkspace) {
  auto globals = std::make_shared<FakeGlobals>();
  auto templates = std::make_shared<FakeTemplates>();
  globals->rows = {GlobalRow("1", "a"), GlobalRow("3", "x"), GlobalRow("4", "x")};
  templates->rows = {TemplateRow("2", "a"), TemplateRow("", "blank")};
  auto repo = NewStepRepo(nullptr, templates, globals, nullptr, nullptr, nullptr, nullptr, nullptr);
  auto ids = repo->getPlaceholderIDs(ID("9"));
  ASSERT_TRUE(ids) << ids.error().Text();
  const std::map<std::string, std::string> want{
      {"a", ID("1").String()}, {"$a", ID("2").String()}, {"x", ID("4").String()}, {"$blank", ""}};
  EXPECT_EQ(**ids, want);  // a global and a template of one name; the later global wins
  EXPECT_EQ(globals->asked.WorkspaceID, ID("9"));
  // The query names no single global, so it asks for those of the whole workspace.
  EXPECT_TRUE(globals->asked.GlobalID.IsZero());
  EXPECT_EQ(templates->asked, ID("9"));

  // Either store failing.
  for (int failing = 0; failing < 2; ++failing) {
    const common::Failure cause = common::Failure::New("connection refused");
    // The repository shares these fakes, so changing them here affects its next call. Each round
    // sets one failure and clears the other: the globals fail in round 0 and the templates in
    // round 1. Both give the same text, so the error does not tell which store failed.
    globals->failure = failing == 0 ? cause : common::Failure();
    templates->failure = failing == 1 ? cause : common::Failure();
    auto failed = repo->getPlaceholderIDs(ID("9"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().Text(), "ErrXStepRepo\r\nErrUnexpectedError\r\nconnection refused");
    const auto err = failed.error().As<common::Err>();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->Level(), "UNEXPECTED_ERROR");
    EXPECT_EQ(err->Meta(), "`WORKSPACE_ID`: `" + ID("9").String() + "`");
  }
}

// The same identifier appears in two forms: the entities of the draft keep the public form from
// the map, while the tokens hold the raw one, here 7 and 8.
TEST_F(StepToStep, GlobalFoundInTheMap) {
  auto ids = std::make_shared<const std::map<std::string, std::string>>(
      std::map<std::string, std::string>{{"host", ID("7").String()}, {"$tmpl", ID("8").String()}});
  const db::Request row = Convert(Input("{{host}}/a/{{$tmpl}}"), ids);
  // Entities are keyed by number in the order in which the placeholders appear in the text: the
  // global is 0 and the template is 1.
  const auto& entities = *row.Settings.URL.EntityMap;
  ASSERT_EQ(entities.size(), 2u);
  EXPECT_EQ(entities.at(0)->Type, "global");
  EXPECT_EQ(entities.at(0)->Data.ID, ID("7").String());  // the public form, as the map holds it
  EXPECT_EQ(entities.at(1)->Type, "template");
  EXPECT_EQ(entities.at(1)->Data.ID, ID("8").String());
  // Tokens carry the raw identifiers.
  EXPECT_EQ(TokenTexts(row), (std::multiset<std::string>{"global//7", "template//8"}));
  // Rendering writes the identifier back for a template but not for a global, so the text differs
  // from the input even though nothing was lost.
  EXPECT_EQ(Text(row.Settings.URL), "{{host}}/a/{{$tmpl=_id:" + ID("8").String() + "}}");
  EXPECT_EQ(row.ScenarioStepID, 3);
  EXPECT_EQ(row.WorkspaceID, ID("1"));
  EXPECT_EQ(row.ScenarioID, ID("2"));
}

// Placeholders are collected over the URL and the headers together and reduced to distinct ones. A
// random placeholder without an identifier gets a new one each time, so two of them remain two
// tokens, while two with identifier 5 become one.
TEST_F(StepToStep, OneTokenPerDistinctPlaceholder) {
  struct Case {
    const char* why;
    std::string url;
    std::vector<std::string> headers;
    std::multiset<std::string> tokens;
  };
  const Case kCases[] = {
      {"a global in the URL and two headers", "{{g}}", {"{{g}}", "x {{g}}"}, {"global//g"}},
      {"random without identifier, twice: each gets its own", "{{$String}}{{$String}}", {}, {"random/string/", "random/string/"}},
      {"random with the same identifier, twice", "{{$String=_id:5}}", {"{{$String=_id:5}}"}, {"random/string/5"}},
      {"text left as written and calls give none", "{{%x}} {{fn(1)}}", {}, {}},
      {"a reference", "{{@r=step-index:0,segment:response-body,path:id,missing-value:use-null}}", {},
       {"reference//r"}},
  };
  for (const auto& c : kCases) {
    HTTPRequestInput input = Input(c.url);
    // Creates the list even for cases without headers, so these store an empty list and not a
    // missing one.
    auto& headers = input.Headers.emplace();
    for (const auto& value : c.headers) headers.push_back(Header("H", value));
    const db::Request row = Convert(input);
    std::multiset<std::string> got;
    for (const auto& token : *row.Tokens) {
      // Random identifiers are fresh ten digits: only their presence is compared.
      const bool fresh = token.Type == "random" && token.ReferenceID.size() == 10;
      got.insert(token.Type + "/" + token.SubType + "/" + (fresh ? "" : token.ReferenceID));
    }
    EXPECT_EQ(got, c.tokens) << c.why;
  }
  // The call text stays in the draft as written.
  EXPECT_EQ(BlockTexts(Convert(Input("{{%x}} {{fn(1)}}")).Settings.URL), std::vector<std::string>{"{{%x}} {{fn(1)}}"});
}

// Unlike the URL and the headers, query parameters are not parsed for placeholders: `{{g}}` is
// stored as written and adds no token.
TEST_F(StepToStep, ParametersArePlainText) {
  HTTPRequestInput input = Input();
  input.Params = std::vector<std::shared_ptr<types::HTTPQueryParamInput>>{
      std::make_shared<types::HTTPQueryParamInput>(types::HTTPQueryParamInput{"q", "{{g}}", true})};
  const db::Request row = Convert(input);
  ASSERT_EQ(row.Settings.Params->size(), 1u);
  EXPECT_EQ((*row.Settings.Params)[0].Value, "{{g}}");
  EXPECT_TRUE((*row.Settings.Params)[0].Included);
  // The list of tokens is present and empty, not missing, when a step has no placeholders.
  EXPECT_TRUE(row.Tokens->empty());
}

// Fills every part at once. The placeholder names differ from part to part (`j`, `q`, `v`, `f`),
// so the tokens of a row show which parts were parsed.
std::shared_ptr<types::HTTPRequestBodyInput> FullBody() {
  auto body = std::make_shared<types::HTTPRequestBodyInput>();
  body->JSON = "{\n\"a\": \"{{j}}\"\n}";
  body->XML = "<x/>";
  body->HTML = "<p/>";
  body->Text = "text";
  body->Javascript = "js";
  body->Yaml = "a: 1";
  body->Raw = "raw";
  body->GraphqlQuery = "query {\n{{q}}\n}";
  body->GraphqlVariables = "{\"v\": \"{{v}}\"}";
  body->Form = std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>>{
      std::make_shared<types::HTTPRequestFormFieldInput>(types::HTTPRequestFormFieldInput{"f", "{{f}}", true, {}, {}})};
  body->Binary = std::make_shared<types::HTTPRequestBinaryBodyInput>();
  body->Binary->Filename = "file.bin";
  return body;
}

// The request type decides which parts become drafts: JSON content, GraphQL query and variables,
// or the form. The XML, YAML, raw and binary parts are copied along with any body.
TEST_F(StepToStep, BodyByRequestType) {
  struct Case {
    HTTPRequestType type;
    bool body;
    std::string content_type;
    std::string content;
    std::string query;
    std::string variables;
    bool form;
    std::multiset<std::string> tokens;
  };
  const Case kCases[] = {
      {HTTPRequestType::JSON, true, "json", "{\n\"a\": \"{{j}}\"\n}", "", "", false, {"global//j"}},
      {HTTPRequestType::GRAPHQL, true, "graphql", "", "query {\n{{q}}\n}", "{\"v\": \"{{v}}\"}", false,
       {"global//q", "global//v"}},
      {HTTPRequestType::FORMDATA, true, "formdata", "", "", "", true, {"global//f"}},
      {HTTPRequestType::XWWWFORMURLENCODED, true, "xwwwformurlencoded", "", "", "", true, {"global//f"}},
      {HTTPRequestType::XML, true, "xml", "", "", "", false, {}},
      {HTTPRequestType::JSON, false, "json", "", "", "", false, {}},  // no body at all
  };
  for (const auto& c : kCases) {
    HTTPRequestInput input = Input();
    input.Type = c.type;
    if (c.body) input.Body = FullBody();
    const db::Request row = Convert(input);
    const RequestSettings& settings = row.Settings;
    const std::string why = c.content_type + (c.body ? "" : " without body");
    EXPECT_EQ(settings.ContentType, c.content_type) << why;
    EXPECT_EQ(Text(settings.Content), c.content) << why;
    // A multiline draft: one block per line.
    EXPECT_EQ(settings.Content.Blocks ? settings.Content.Blocks->size() : 0u, c.content.empty() ? 0u : 3u) << why;
    EXPECT_EQ(Text(settings.GraphQLQuery), c.query) << why;
    EXPECT_EQ(Text(settings.GraphQLVariables), c.variables) << why;
    EXPECT_EQ(settings.FormContent.has_value(), c.form) << why;
    // The plain texts and the binary part come with any body, whatever the type.
    EXPECT_EQ(settings.XML, c.body ? "<x/>" : "") << why;
    EXPECT_EQ(settings.Yaml, c.body ? "a: 1" : "") << why;
    EXPECT_EQ(settings.Raw, c.body ? "raw" : "") << why;
    ASSERT_EQ(settings.Binary != nullptr, c.body) << why;
    if (c.body) {
      EXPECT_EQ(settings.Binary->Filename, "file.bin");
    }
    // Parts that the type does not use must not leave tokens. The JSON case yields `global//j`
    // alone, although the same body also holds `{{q}}`, `{{v}}` and `{{f}}`.
    EXPECT_EQ(TokenTexts(row), c.tokens) << why;
  }
  // A body without binary part stores an empty file name.
  HTTPRequestInput input = Input();
  // The type is NONE here, so the binary part depends on the body being there and not on the type.
  input.Body = std::make_shared<types::HTTPRequestBodyInput>();
  const db::Request row = Convert(input);
  ASSERT_NE(row.Settings.Binary, nullptr);
  EXPECT_EQ(row.Settings.Binary->Filename, "");
}

// Where the value of a form field ends up depends on the type of the request and of the field: in
// a draft, in the file name, or nowhere.
TEST_F(StepToStep, FormFields) {
  struct Case {
    HTTPRequestType request;
    std::optional<types::HTTPRequestFormFieldType> type;
    bool drafted;
    std::optional<std::string> file;
  };
  // The same input value `v{{x}}` is drafted for TEXT and for a field without type. For FILE in a
  // multipart form it is kept as a plain file name, braces included. A field of unknown type keeps
  // its name and content type but loses the value.
  const Case kCases[] = {
      {HTTPRequestType::XWWWFORMURLENCODED, types::HTTPRequestFormFieldType::FILE, true, {}},  // no files there
      {HTTPRequestType::FORMDATA, types::HTTPRequestFormFieldType::FILE, false, "v{{x}}"},
      {HTTPRequestType::FORMDATA, types::HTTPRequestFormFieldType::TEXT, true, {}},
      {HTTPRequestType::FORMDATA, {}, true, {}},
      {HTTPRequestType::FORMDATA, types::HTTPRequestFormFieldType("OTHER"), false, {}},
  };
  for (const auto& c : kCases) {
    HTTPRequestInput input = Input();
    input.Type = c.request;
    input.Body = std::make_shared<types::HTTPRequestBodyInput>();
    input.Body->Form = std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>>{
        std::make_shared<types::HTTPRequestFormFieldInput>(
            types::HTTPRequestFormFieldInput{"name", "v{{x}}", false, c.type, "text/plain"})};
    const db::Request row = Convert(input);
    const std::string why = c.request.String() + " " + (c.type ? c.type->String() : "no type");
    ASSERT_EQ(row.Settings.FormContent->size(), 1u) << why;
    const RequestFormField& field = (*row.Settings.FormContent)[0];
    EXPECT_EQ(field.Name, "name");
    EXPECT_EQ(field.Included, std::optional<bool>(false)) << why;  // always written
    EXPECT_EQ(field.ContentType, std::optional<std::string>("text/plain")) << why;
    ASSERT_EQ(field.Value != nullptr, c.drafted) << why;
    if (c.drafted) {
      EXPECT_EQ(Text(*field.Value), "v{{x}}") << why;
    }
    EXPECT_EQ(field.File, c.file) << why;
    // The one token comes from `{{x}}` and exists only when the value was drafted; a file name is
    // not parsed.
    EXPECT_EQ(row.Tokens->size(), c.drafted ? 1u : 0u) << why;
  }
}

// Keeps the order and any repeated names as given, since sorting and replacing are what the tests
// look at.
std::shared_ptr<types::HTTPResponseValidationInput> HeaderChecks(
    const std::vector<std::pair<std::string, std::string>>& checks) {
  auto validation = std::make_shared<types::HTTPResponseValidationInput>();
  auto& list = validation->ResponseHeaders.emplace();
  for (const auto& [name, value] : checks) {
    list.push_back(std::make_shared<types::HTTPResponseHeaderValidation>(types::HTTPResponseHeaderValidation{name, value}));
  }
  return validation;
}

// The checks are written as the text of a JSON object, one member per line and sorted by name, and
// that text is then drafted. This is why a name can occur only once.
TEST_F(StepToStep, ResponseHeaderChecks) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> checks;
    std::vector<std::string> blocks;
  };
  const Case kCases[] = {
      {{{"X-B", "1"}, {"X-A", "2"}}, {"{", "\"X-A\": \"2\",", "\"X-B\": \"1\"", "}"}},
      {{{"X", "<a&b>\xe2\x80\xa8"}}, {"{", "\"X\": \"\\u003ca\\u0026b\\u003e\\u2028\"", "}"}},
      {{{"X", "1"}, {"X", "2"}}, {"{", "\"X\": \"2\"", "}"}},  // a later check of the name replaces it
      {{{"X", "{{tok}}"}}, {"{", "\"X\": \"tok\"", "}"}},
  };
  for (const auto& c : kCases) {
    HTTPRequestInput input = Input();
    input.Validations = std::vector<std::shared_ptr<types::HTTPResponseValidationInput>>{HeaderChecks(c.checks)};
    const db::Request row = Convert(input);
    ASSERT_EQ(row.Settings.Assertions->size(), 1u);
    const auto& headers = (*row.Settings.Assertions)[0].ResponseHeaders;
    ASSERT_NE(headers, nullptr);
    EXPECT_EQ(BlockTexts(*headers), c.blocks);
  }
  // The same text before it is drafted: names in order and no comma after the last member.
  EXPECT_EQ(*HeaderCheckText({{"b", "1"}, {"a", "2"}}), "{\n\"a\": \"2\",\n\"b\": \"1\"\n}");
}

// An empty validation is stored as an assertion of its own, so two inputs give two assertions.
// Leaving out empty ones happens only when the row is read.
TEST_F(StepToStep, ValidationsCopied) {
  HTTPRequestInput input = Input();
  auto validation = std::make_shared<types::HTTPResponseValidationInput>();
  validation->EnvironmentID = ID("9");
  validation->ResponseTime = 300;
  validation->ResponseCodes = std::vector<std::int64_t>{200, 201};
  validation->ResponseBody = "{\n\"id\": \"{{g}}\"\n}";
  input.Validations = std::vector<std::shared_ptr<types::HTTPResponseValidationInput>>{
      validation, std::make_shared<types::HTTPResponseValidationInput>()};
  const db::Request row = Convert(input);
  ASSERT_EQ(row.Settings.Assertions->size(), 2u);
  const RawRequestAssertion& first = (*row.Settings.Assertions)[0];
  EXPECT_EQ(first.EnvironmentID, ID("9"));
  EXPECT_EQ(first.ResponseTime, std::optional<std::int64_t>(300));
  ASSERT_TRUE(first.ResponseCode);
  EXPECT_EQ(*first.ResponseCode, (std::vector<std::int64_t>{200, 201}));
  ASSERT_NE(first.ResponseBody, nullptr);
  EXPECT_EQ(first.ResponseBody->Blocks->size(), 3u);
  // Without header checks the draft is null; no empty JSON object is written in its place.
  EXPECT_EQ(first.ResponseHeaders, nullptr);
  // Nothing was set in this one, so the codes and the time have to stay absent. A time of 0 or an
  // empty list would not be the same.
  const RawRequestAssertion& second = (*row.Settings.Assertions)[1];
  EXPECT_TRUE(second.EnvironmentID.IsZero());
  EXPECT_FALSE(second.ResponseCode);
  EXPECT_FALSE(second.ResponseTime);
  EXPECT_EQ(second.ResponseBody, nullptr);
  EXPECT_EQ(TokenTexts(row), std::multiset<std::string>{"global//g"});

  // Without validations the list is null; without body there is no binary part.
  const db::Request plain = Convert(Input());
  EXPECT_FALSE(plain.Settings.Assertions);
  EXPECT_EQ(plain.Settings.Binary, nullptr);
}

// Each case changes the minimal input with `set` and inspects the stored settings with `check`.
// Both are plain function pointers, so the lambdas cannot capture anything.
TEST_F(StepToStep, Settings) {
  struct Case {
    const char* why;
    void (*set)(HTTPRequestInput&);
    void (*check)(const RequestSettings&);
  };
  const Case kCases[] = {
      {"defaults",
       [](HTTPRequestInput&) {},
       [](const RequestSettings& s) {
         // Methods and request types are stored in lower case, unlike the upper-case names of the
         // model.
         EXPECT_EQ(s.Method, "get");
         EXPECT_EQ(s.ContentType, "none");
         EXPECT_EQ(s.SSLVerification.String(), "NOT_SET");
         // The input leaves the redirect and history settings unset, but the row stores them
         // explicitly as NOT_SET and 0.
         EXPECT_EQ(s.FollowRedirects->String(), "NOT_SET");
         EXPECT_EQ(s.MaxRedirects, std::optional<std::int64_t>(0));
         EXPECT_EQ(s.History->String(), "NOT_SET");
         EXPECT_EQ(s.Timeout, 0);
         // A failing `ASSERT` leaves only this lambda, not the test, so the remaining cases still
         // run. It guards the two lines below, which dereference the record.
         ASSERT_NE(s.Authentication, nullptr);
         EXPECT_EQ(s.Authentication->Type.String(), "NOT_SET");  // the blank defaults
         EXPECT_NE(s.Authentication->Oauth2, nullptr);
       }},
      {"known values kept",
       [](HTTPRequestInput& in) {
         in.Method = types::HTTPRequestMethod::DELETE;
         in.FollowRedirects = types::FollowRedirects::DO_NOT_FOLLOW;
         in.MaxRedirects = 5;
         in.History = types::HistoryBehaviour::STORE_SESSION;
         in.SslVerification = types::SSLVerification("WHATEVER");  // kept: the reader repairs it
         in.Timeout = 2.5;
         in.BeforeScript = "b";
         in.AfterScript = "a";
       },
       [](const RequestSettings& s) {
         EXPECT_EQ(s.Method, "delete");
         EXPECT_EQ(s.FollowRedirects->String(), "DO_NOT_FOLLOW");
         EXPECT_EQ(s.MaxRedirects, std::optional<std::int64_t>(5));
         EXPECT_EQ(s.History->String(), "STORE_SESSION");
         EXPECT_EQ(s.SSLVerification.String(), "WHATEVER");
         EXPECT_EQ(s.Timeout, 2.5);
         EXPECT_EQ(s.BeforeScript, "b");
         EXPECT_EQ(s.AfterScript, "a");
       }},
      {"unknown values repaired",
       [](HTTPRequestInput& in) {
         // Unknown names and a negative limit are replaced before they are stored. The reader
         // makes the same repairs for the redirect settings, which covers rows that already hold
         // such values.
         in.FollowRedirects = types::FollowRedirects("SOMETIMES");
         in.MaxRedirects = -1;
         in.History = types::HistoryBehaviour("KEEP");
       },
       [](const RequestSettings& s) {
         EXPECT_EQ(s.FollowRedirects->String(), "NOT_SET");
         EXPECT_EQ(s.MaxRedirects, std::optional<std::int64_t>(0));
         EXPECT_EQ(s.History->String(), "NOT_SET");
       }},
  };
  for (const auto& c : kCases) {
    // The check functions do not know which case they belong to; the trace adds its name to every
    // failure inside them.
    SCOPED_TRACE(c.why);
    HTTPRequestInput input = Input();
    c.set(input);
    // The converted row is a temporary and lives until `check` returns, so the reference to its
    // settings stays valid for the call.
    c.check(Convert(input).Settings);
  }
}

TEST_F(StepToStep, RowFields) {
  HTTPRequestInput input = Input();
  input.ID = ID("44");
  input.Title = "get it";
  input.AllocatedMemory = 128;
  auto action = std::make_shared<types::ActionInput>();
  // An identifier that is not a number has to pass through unchanged as well. Only identifiers go
  // into the row, not the actions.
  action->ID = ID("01J0000000000000000000000A");
  input.Actions = std::vector<std::shared_ptr<types::ActionInput>>{action};
  auto cookie = std::make_shared<types::HTTPCookieInput>();
  // Set so that the test can show it is dropped: the stored cookie has a zero identifier.
  cookie->ID = ID("5");
  cookie->Name = "c";
  cookie->Domain = "example.com";
  input.Cookies = std::vector<std::shared_ptr<types::HTTPCookieInput>>{cookie};
  const db::Request row = Convert(input);
  EXPECT_EQ(row.ID, ID("44"));
  EXPECT_EQ(row.Caption, "get it");
  EXPECT_EQ(row.AllocatedMemory, 128);
  ASSERT_TRUE(row.ActionIDs);
  EXPECT_EQ(*row.ActionIDs, std::vector<ID>{ID("01J0000000000000000000000A")});
  ASSERT_EQ(row.Settings.Cookies->size(), 1u);
  const types::HTTPCookie& stored = (*row.Settings.Cookies)[0];
  EXPECT_EQ(stored.Name, "c");
  EXPECT_EQ(stored.Value, "");
  EXPECT_EQ(stored.Domain, std::optional<std::string>("example.com"));
  EXPECT_FALSE(stored.Included);
  EXPECT_TRUE(stored.ID.IsZero());  // not copied
  // No clock was handed in here, yet the times must be equal. `ToStep` therefore has to use one
  // time for the row and its cookies and not ask the clock again for each.
  EXPECT_EQ(stored.CreatedAt, row.CreatedAt);
  EXPECT_EQ(stored.ValueUpdatedAt, row.CreatedAt);
}

TEST_F(StepToStep, RowAndCookiesTakeTheirTimeFromTheStoreClock) {
  // Has a fraction of a second, so a time cut to whole seconds on its way into the row would not
  // match.
  const types::Time time = types::Time::FromUnix(1767225600, 250000000);
  // Even the authentication repository is null here: `ToStep` does without it when the input has
  // no authentication.
  auto repo = NewStepRepo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          std::make_shared<common::FixedClock>(time));
  HTTPRequestInput input = Input();
  input.Cookies = std::vector<std::shared_ptr<types::HTTPCookieInput>>{std::make_shared<types::HTTPCookieInput>()};
  auto row = repo->ToStep(ID("1"), ID("2"), 3, nullptr, &input);
  ASSERT_TRUE(row) << row.error().Text();
  EXPECT_EQ(row->CreatedAt, time);
  ASSERT_EQ(row->Settings.Cookies->size(), 1u);
  EXPECT_EQ((*row->Settings.Cookies)[0].CreatedAt, time);
  EXPECT_EQ((*row->Settings.Cookies)[0].ValueUpdatedAt, time);
}

// Each case spoils one part of a valid input, and the conversion has to fail as a whole. The error
// names the exact element and carries both identifiers, so a caller can tell which step was
// refused.
TEST_F(StepToStep, Refusals) {
  const std::string kPrefix = "ErrXStepRepo\r\nErrXStepRepoToStep\r\n";
  struct Case {
    const char* why;
    void (*set)(HTTPRequestInput&);
    std::string text;
  };
  const Case kCases[] = {
      {"a missing validation",
       [](HTTPRequestInput& in) {
         in.Validations = std::vector<std::shared_ptr<types::HTTPResponseValidationInput>>{
             std::make_shared<types::HTTPResponseValidationInput>(), nullptr};
       },
       "ErrNilPointer\r\nunexpected `nil` pointer was provided for input.Validations[1]"},
      {"a missing header",
       [](HTTPRequestInput& in) { in.Headers = std::vector<std::shared_ptr<types::HTTPRequestHeaderInput>>{nullptr}; },
       "ErrNilPointer\r\nunexpected `nil` pointer was provided for input.Headers[0]"},
      {"a missing action",
       [](HTTPRequestInput& in) { in.Actions = std::vector<std::shared_ptr<types::ActionInput>>{nullptr}; },
       "ErrNilPointer\r\nunexpected `nil` pointer was provided for input.Actions[0]"},
      {"a missing parameter",
       [](HTTPRequestInput& in) {
         // The valid element in front makes the index matter: the error has to say `[1]`, not just
         // that some parameter is missing.
         in.Params = std::vector<std::shared_ptr<types::HTTPQueryParamInput>>{
             std::make_shared<types::HTTPQueryParamInput>(), nullptr};
       },
       "ErrNilPointer\r\nunexpected `nil` pointer was provided for input.Params[1]"},
      {"a missing cookie",
       [](HTTPRequestInput& in) { in.Cookies = std::vector<std::shared_ptr<types::HTTPCookieInput>>{nullptr}; },
       "ErrNilPointer\r\nunexpected `nil` pointer was provided for input.Cookies[0]"},
      {"a missing form field",
       [](HTTPRequestInput& in) {
         // The type has to be one with a form; for the others the form is not read and the missing
         // field would not be noticed.
         in.Type = HTTPRequestType::FORMDATA;
         in.Body = std::make_shared<types::HTTPRequestBodyInput>();
         in.Body->Form = std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>>{nullptr};
       },
       "ErrNilPointer\r\nunexpected `nil` pointer was provided for input.Body.Form[0]"},
      {"a missing response-header check",
       [](HTTPRequestInput& in) {
         auto validation = std::make_shared<types::HTTPResponseValidationInput>();
         validation->ResponseHeaders = std::vector<std::shared_ptr<types::HTTPResponseHeaderValidation>>{
             std::make_shared<types::HTTPResponseHeaderValidation>(), nullptr};
         // The path in the error has two indexes, one for the validation and one for the check
         // inside it, and both are 1 here because a valid element precedes each.
         in.Validations = std::vector<std::shared_ptr<types::HTTPResponseValidationInput>>{
             std::make_shared<types::HTTPResponseValidationInput>(), validation};
       },
       "ErrNilPointer\r\nunexpected `nil` pointer was provided for input.Validations[1].ResponseHeaders[1]"},
      {"an action without id",
       [](HTTPRequestInput& in) {
         // An action that is present but has no identifier is a different refusal from a null
         // action, with a message of its own and no `ErrNilPointer`. The index again counts from
         // 0.
         auto with = std::make_shared<types::ActionInput>();
         with->ID = ID("3");
         in.Actions = std::vector<std::shared_ptr<types::ActionInput>>{with, std::make_shared<types::ActionInput>()};
       },
       "missing id for the action at index 1"},
      {"an unsupported type in a header",
       [](HTTPRequestInput& in) { in.Headers = std::vector<std::shared_ptr<types::HTTPRequestHeaderInput>>{Header("H", "{{=x}}")}; },
       "ErrInvalidInterpolatedString\r\n`{{=x}}` is not a valid `InterpolatedString`\r\n"
       "ERR_DRAFT_TRANSFORMER: provided placeholder type is not supported: type=="},
      {"an empty key in the URL",
       [](HTTPRequestInput& in) { in.URL = "a{{$}}"; },
       "ErrInvalidInterpolatedString\r\n`a{{$}}` is not a valid `InterpolatedString`\r\n"
       "ERR_DRAFT_TRANSFORMER: extracted placeholder key is empty"},
  };
  for (const auto& c : kCases) {
    HTTPRequestInput input = Input();
    c.set(input);
    auto row = Repo()->ToStep(ID("1"), ID("2"), 0, nullptr, &input);
    ASSERT_FALSE(row) << c.why;
    EXPECT_EQ(row.error().Text(), kPrefix + c.text) << c.why;
    const auto err = row.error().As<common::Err>();
    ASSERT_NE(err, nullptr) << c.why;
    // Both identifiers appear in their public form, whatever the cause was.
    EXPECT_EQ(err->Meta(), "`SCENARIO_ID`: `" + ID("2").String() + "`\r\n`WORKSPACE_ID`: `" + ID("1").String() + "`");
  }
  auto missing = Repo()->ToStep(ID("1"), ID("2"), 0, nullptr, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), kPrefix + "ErrNilPointer\r\nunexpected `nil` pointer was provided for input");
}

TEST_F(StepToStep, TokensFailForPlaceholdersWithoutAKind) {
  // The drafts refuse these types before any token is asked for; a hand-made list reaches the
  // token refusal itself.
  auto interpolated = common::is::NewInterpolatedString("{{g}} {{!x}}");
  auto tokens = PostgresStepRepo::generateTokens({interpolated});
  ASSERT_FALSE(tokens);
  // The bare message: the prefix seen in `Refusals` is not part of what `generateTokens` itself
  // returns.
  EXPECT_EQ(tokens.error().Text(), "`!` cannot be mapped to a RequestToken");
}

}  // namespace
}  // namespace corvantis::db::repos

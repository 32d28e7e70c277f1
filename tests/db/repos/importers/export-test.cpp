/*
 * Checks how an exported workspace document is turned from JSON text into folders, scenarios,
 * environments and globals, and how it is refused when it does not decode. The fixture builds the
 * repo with null stores and a recording logger, so the reader works on the given text alone. Tests
 * send a document through Read or MustRead and compare the result; broken folder links leave the
 * reading successful and show up as warnings instead. The dump functions render a whole result as
 * ordered JSON for the golden comparison. TestFieldWriter and WriteJson go the opposite way and
 * write a filled record as text, which the last test decodes and writes again.
 */
#include "db/repos/importers/export.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.hpp"
#include "common/json-path.hpp"
#include "common/json-writer.hpp"
#include "support/golden.hpp"
#include "support/paths.hpp"
#include "support/record-filler.hpp"
#include "support/recording-logger.hpp"
#include "types/authentication.hpp"
#include "types/folder-input.hpp"
#include "types/id.hpp"
#include "types/proxy.hpp"
#include "types/scenario-input.hpp"

namespace corvantis::db::repos {

// The document's writer is not built yet; this one walks the records' field lists as a writer
// would, so a round trip shows the decoder reading every key the lists give.
class TestFieldWriter {
 public:
  explicit TestFieldWriter(common::JsonWriter& w) : w_(w) {}
  template <class T>
  TestFieldWriter& Field(std::string_view key, const T& value) {
    // Passes the key and value on to the shared writer and returns itself, so a field list can
    // chain its calls.
    common::WriteField(w_, key, value);
    return *this;
  }
  template <class T>
  TestFieldWriter& OmitEmpty(std::string_view key, const T& value) {
    // Writes empty values too, although the field list marks them as ones to leave out. This way
    // the round trip covers those keys as well.
    return Field(key, value);
  }

 private:
  // Borrowed, not owned. WriteJson makes a field writer for one record and drops it on return, so
  // the reference does not outlive the JsonWriter it was given.
  common::JsonWriter& w_;
};

// Accepts just those records whose field list can be visited with this writer. It stands outside
// the unnamed namespace below because argument-dependent lookup, by which templates in common can
// reach it, does not look into unnamed namespaces.
template <class R>
  requires requires(const R& record, TestFieldWriter& fields) { VisitFields(record, fields); }
void WriteJson(common::JsonWriter& w, const R& record) {
  w.BeginObject();
  TestFieldWriter fields(w);
  VisitFields(record, fields);
  w.EndObject();
}

namespace {

using Dump = nlohmann::ordered_json;
using types::XFolder;

// ---- A readable form of what the reader returns, for exact comparisons ----

template <class T>
Dump Opt(const std::optional<T>& value) {
  // Null stands for an absent value, which keeps it apart from one that is present but empty: no
  // text gives null, an empty text gives "".
  return value ? Dump(*value) : Dump(nullptr);
}

// Prints the enum's own text, so a value the reader passed on unchecked appears in the dump as it
// was written.
template <class E>
Dump OptEnum(const std::optional<E>& value) {
  return value ? Dump(value->String()) : Dump(nullptr);
}

// Keeps an absent list apart from an empty one: the first gives null, the second []. The callback
// renders one item, and the items stay in their order.
template <class T, class F>
Dump ListDump(const types::List<T>& list, F each) {
  if (!list) return nullptr;
  Dump out = Dump::array();
  for (const T& item : *list) out.push_back(each(item));
  return out;
}

// Adds a key only for the settings blocks that are set, so a block that is wrongly filled in
// appears as an extra key next to "type".
Dump AuthDump(const types::AuthenticationInput* auth) {
  if (auth == nullptr) return nullptr;
  Dump out;
  out["type"] = auth->Type.String();
  if (auth->Basic) {
    // A braced list of plain values becomes a JSON array, so the golden text identifies these
    // fields by position. Reordering them here changes the text even if the reader behaves the
    // same.
    out["basic"] = {auth->Basic->Username, auth->Basic->Password, auth->Basic->Prefix, auth->Basic->Bearer};
  }
  if (auth->BearerToken) {
    out["bearerToken"] = {auth->BearerToken->Token, auth->BearerToken->Prefix, auth->BearerToken->Bearer};
  }
  if (auth->APIKey) {
    out["apiKey"] = {auth->APIKey->APIKey, auth->APIKey->Bearer, auth->APIKey->Destination.String()};
  }
  if (auth->Oauth2) {
    const types::OAuth2SettingsInput& o = *auth->Oauth2;
    out["oauth2"] = {OptEnum(o.Provider), o.GrantType.String(), o.RefreshPolicy.String(), o.AuthorizationURL,
                     o.CallbackURL, o.AccessTokenURL, o.ClientID, o.ClientSecret, o.Scope, o.State,
                     o.ClientAuthenticationType.String(), o.CodeChallengeMethod.String(), o.CodeVerifier,
                     o.Username, o.Password, o.Audience};
  }
  // For oauth1, awsSignature and akamaiEdgeGrid a single field is printed. It shows that the block
  // arrived, while a change in its other fields does not reach the golden text.
  if (auth->Oauth1) out["oauth1"] = auth->Oauth1->ConsumerKey;
  if (auth->Ntlm) out["ntlm"] = {Opt(auth->Ntlm->Username), Opt(auth->Ntlm->Password)};
  if (auth->AwsSignature) out["awsSignature"] = auth->AwsSignature->Region;
  if (auth->AkamaiEdgeGrid) out["akamaiEdgeGrid"] = Opt(auth->AkamaiEdgeGrid->AccessToken);
  return out;
}

// Renders a folder through its getters. The parent appears by name alone, since it has its own
// entry in the list of folders and nesting it would repeat that entry under each child.
Dump FolderDump(const XFolder::Ref& node) {
  Dump out;
  out["name"] = node->Name();
  // The raw form, which for a public identifier differs from the text in the document.
  out["refId"] = node->RefID().Raw();
  out["path"] = node->Path();
  out["level"] = node->Level();
  out["parent"] = node->Parent() ? Dump(node->Parent()->Name()) : Dump(nullptr);
  out["sortNumber"] = node->SortNumber();
  out["variables"] = ListDump(node->Variables(), [](const auto& v) {
    return Dump{v->Name, Opt(v->Value), OptEnum(v->Scope), OptEnum(v->State)};
  });
  out["headers"] = ListDump(node->Headers(), [](const auto& h) { return Dump{h->Name, h->Value, h->Status.String()}; });
  out["params"] = ListDump(node->QueryParams(), [](const auto& p) {
    return Dump{p->Name, Opt(p->Value), OptEnum(p->Scope), OptEnum(p->State)};
  });
  out["auth"] = AuthDump(node->Auth().get());
  const auto proxy = node->Proxy();
  if (proxy == nullptr) {
    out["proxy"] = nullptr;
  } else {
    // Stays null when the proxy has no server, so a custom proxy without one prints as ["CUSTOM",
    // null] and differs from a folder with no proxy, which prints null.
    Dump server = nullptr;
    if (proxy->Server) {
      const types::ProxyServerInput& s = *proxy->Server;
      server = {s.Protocol.String(), s.Intercepts.String(), s.Port, s.Host, s.Username, s.Password, s.Bypass};
    }
    out["proxy"] = {proxy->Type.String(), server};
  }
  out["beforeScript"] = node->BeforeScript();
  out["afterScript"] = node->AfterScript();
  out["timeout"] = node->Timeout();
  out["delay"] = node->Delay();
  out["allocatedMemory"] = node->AllocatedMemory();
  out["sslVerification"] = node->SSLVerification().String();
  out["followRedirects"] = node->FollowRedirects().String();
  out["maxRedirects"] = node->MaxRedirects();
  out["history"] = node->History().String();
  return out;
}

// Prints a key for each kind of body even when it is absent, so the dump shows both which kind was
// filled and that the rest stayed empty.
Dump BodyDump(const types::HTTPRequestBodyInput* body) {
  if (body == nullptr) return nullptr;
  Dump out;
  out["json"] = Opt(body->JSON);
  out["xml"] = Opt(body->XML);
  out["html"] = Opt(body->HTML);
  out["text"] = Opt(body->Text);
  out["yaml"] = Opt(body->Yaml);
  out["javascript"] = Opt(body->Javascript);
  out["graphqlQuery"] = Opt(body->GraphqlQuery);
  out["graphqlVariables"] = Opt(body->GraphqlVariables);
  out["raw"] = Opt(body->Raw);
  out["form"] = ListDump(body->Form, [](const auto& f) {
    return Dump{f->Name, f->Value, f->Included, OptEnum(f->Type), Opt(f->ContentType)};
  });
  out["binary"] = body->Binary ? Dump{body->Binary->Filename, Opt(body->Binary->Content)} : Dump(nullptr);
  return out;
}

// Optional settings go through Opt or OptEnum, so "not given" stays visible as null and is not
// merged with zero or an empty text.
Dump StepDump(const types::HTTPRequestInput& step) {
  Dump out;
  out["index"] = Opt(step.Index);
  out["title"] = step.Title;
  out["type"] = step.Type.String();
  out["url"] = step.URL;
  out["method"] = step.Method.String();
  out["headers"] = ListDump(step.Headers, [](const auto& h) { return Dump{h->Name, h->Value, h->Included}; });
  out["params"] = ListDump(step.Params, [](const auto& p) { return Dump{p->Name, p->Value, p->Included}; });
  out["auth"] = AuthDump(step.Authentication.get());
  out["body"] = BodyDump(step.Body.get());
  out["sslVerification"] = OptEnum(step.SslVerification);
  out["followRedirects"] = OptEnum(step.FollowRedirects);
  out["maxRedirects"] = Opt(step.MaxRedirects);
  out["history"] = OptEnum(step.History);
  out["beforeScript"] = Opt(step.BeforeScript);
  out["afterScript"] = Opt(step.AfterScript);
  out["timeout"] = Opt(step.Timeout);
  out["allocatedMemory"] = Opt(step.AllocatedMemory);
  out["validations"] = ListDump(step.Validations, [](const auto& v) {
    Dump validation;
    validation["environmentId"] = v->EnvironmentID ? Dump(v->EnvironmentID->Raw()) : Dump(nullptr);
    validation["responseTime"] = Opt(v->ResponseTime);
    validation["responseCodes"] = v->ResponseCodes ? Dump(*v->ResponseCodes) : Dump(nullptr);
    validation["responseBody"] = Opt(v->ResponseBody);
    validation["responseHeaders"] =
        ListDump(v->ResponseHeaders, [](const auto& h) { return Dump{h->Name, h->Value}; });
    return validation;
  });
  out["id"] = step.ID ? Dump(step.ID->Raw()) : Dump(nullptr);
  // Actions and cookies are reduced to whether they are set; their contents are not printed.
  out["actions"] = step.Actions.has_value();
  out["cookies"] = step.Cookies.has_value();
  return out;
}

// Places the scenario by its parent's path and prints the error it carries, if there is one. Thus
// a scenario that could not be placed still has an entry in the dump.
Dump ScenarioDump(const types::ScenarioInput& input) {
  Dump out;
  out["title"] = input.Title;
  out["refId"] = Opt(input.RefID);
  out["scope"] = input.Scope.String();
  out["sortNumber"] = Opt(input.SortNumber);
  out["parent"] = input.Parent ? Dump(input.Parent->Path()) : Dump(nullptr);
  out["error"] = input.Error ? Dump(input.Error.Text()) : Dump(nullptr);
  // Presence flags only: they tell a field that was left unset from one that was set to an empty
  // list.
  out["folderIds"] = input.FolderIds.has_value();
  out["paths"] = input.Paths.has_value();
  out["tags"] = input.Tags.has_value();
  out["steps"] = ListDump(input.Steps, [](const auto& step) { return StepDump(*step); });
  return out;
}

// The settings here are plain values and not optionals, so a missing setting prints as the
// fallback that the reader chose and not as null.
Dump EnvironmentDump(const parsers::ParsedEnvironment& environment) {
  Dump out;
  out["id"] = environment.ID;
  out["name"] = environment.Name;
  out["values"] = Dump::array();
  for (const auto& value : environment.Values) out["values"].push_back({value.Name, value.Value, value.Visible});
  out["type"] = environment.Type.String();
  out["sslVerification"] = environment.SSLVerification.String();
  const types::Authentication& auth = environment.Authentication;
  Dump auth_dump;
  auth_dump["type"] = auth.Type.String();
  if (auth.BearerToken) {
    auth_dump["bearerToken"] = {auth.BearerToken->Token, auth.BearerToken->Prefix, auth.BearerToken->Bearer};
  }
  // Folds the remaining kinds into one flag. It turns true if a block other than the bearer token
  // is set, without telling which.
  auth_dump["others"] = auth.Basic != nullptr || auth.APIKey != nullptr || auth.Oauth2 != nullptr ||
                        auth.Oauth1 != nullptr || auth.Ntlm != nullptr || auth.AwsSignature != nullptr ||
                        auth.AkamaiEdgeGrid != nullptr;
  out["authentication"] = auth_dump;
  out["timeout"] = environment.Timeout;
  out["followRedirects"] = environment.FollowRedirects.String();
  out["maxRedirects"] = environment.MaxRedirects;
  out["history"] = environment.History.String();
  return out;
}

// Keeps the order of each list as the reader returned it, so the golden comparison also checks the
// sorting of the folders.
Dump InputsDump(const ExportedInputs& inputs) {
  Dump out;
  out["folders"] = Dump::array();
  for (const auto& node : inputs.Folders) out["folders"].push_back(FolderDump(node));
  out["scenarios"] = Dump::array();
  for (const auto& input : inputs.Scenarios) out["scenarios"].push_back(ScenarioDump(*input));
  out["environments"] = Dump::array();
  for (const auto& environment : inputs.Environments) out["environments"].push_back(EnvironmentDump(environment));
  // Null means that the document had no globals, [] that it had globals without variables.
  if (inputs.Globals) {
    Dump globals = Dump::array();
    for (const auto& variable : inputs.Globals->Variables) globals.push_back({variable.Name, variable.Value, variable.Visible});
    out["globals"] = globals;
  } else {
    out["globals"] = nullptr;
  }
  return out;
}

// String() gives the dotted path, such as "Parent.Child", so one list of strings checks order and
// nesting together.
std::vector<std::string> Names(const std::vector<XFolder::Ref>& nodes) {
  std::vector<std::string> names;
  for (const auto& node : nodes) names.push_back(node->String());
  return names;
}

// Public 1234567 is raw 62401339 under the start-up scrambler values.
constexpr std::string_view kPublic = "1234567";
constexpr std::string_view kRaw = "62401339";

// A new fixture is made for each test, so the log starts empty there. Tests that loop over cases
// that warn must clear it themselves.
class ExportReader : public ::testing::Test {
 protected:
  // The start-up defaults of the scrambler, so public identifiers decode as the program decodes them.
  void SetUp() override { types::Configure(1695928799, 1907567135, 1805452770); }

  // Hands back the result untouched, for tests that expect a failure and look at its error.
  common::Result<ExportedInputs> Read(std::string_view document) const { return repo_->ToScenarioInputs(document); }

  // The reading, which must succeed.
  ExportedInputs MustRead(std::string_view document) const {
    // On failure this records a non-fatal failure along with the document and returns empty
    // inputs. Callers that index a list should therefore assert its size first.
    auto inputs = Read(document);
    EXPECT_TRUE(inputs) << document << ": " << inputs.error().Text();
    return inputs ? std::move(*inputs) : ExportedInputs{};
  }

  // Collects the messages in the order they were logged, and checks on the way that each event
  // came from the "ExportRepo" logger at warning level. Reading does not empty the log, so a
  // second call returns the same messages again.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> warnings;
    for (const auto& event : logs_.Events()) {
      EXPECT_EQ(event.logger, "ExportRepo");
      EXPECT_EQ(event.level, core::logger::Level::kWarn);
      warnings.push_back(event.message);
    }
    return warnings;
  }

  // Must stay above repo_: members are initialised in order of declaration, and the initialiser of
  // repo_ passes this logger on.
  testing::RecordingLoggerFactory logs_;
  std::shared_ptr<ExportRepo> repo_ =
      NewExportRepo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, logs_);
};

// ---- Recognition ----

TEST_F(ExportReader, RecognisesTheTopLevelKeyWhateverItsValue) {
  struct Case {
    std::string_view document;
    bool want;
  };
  const Case kCases[] = {
      {R"({"corvantis": "1.20.0"})", true},
      {R"({"corvantis": null})", true},  // a null key is present
      {R"({"corvantis": 1})", true},     // recognised, fails to decode
      {R"({"Corvantis": "1.20.0"})", false},  // recognition is exact
      {R"({"info": {"corvantis": "1"}})", false},
      {R"(["corvantis"])", false},
      {"not json", false},
  };
  // The text that is not JSON goes through ParseJson too, so the recognition has to answer false
  // for whatever comes back for bad text.
  for (const Case& c : kCases) {
    EXPECT_EQ(repo_->IsCorvantisRequestFile(common::ParseJson(std::string(c.document))), c.want) << c.document;
  }
}

// ---- Documents that fail as a whole ----

TEST_F(ExportReader, ADocumentThatDoesNotDecodeFailsWholeWithAnInternalError) {
  // The object and the 600 nested arrays make 601 levels, above the limit of 512. The brackets are
  // balanced, so depth is the only reason to refuse the text.
  const std::string deep = R"({"x": )" + std::string(600, '[') + std::string(600, ']') + "}";
  struct Case {
    std::string document;
    std::string_view message;
  };
  // Each message starts with the path to the offending value, with indexes counted from zero.
  // Numbers are judged by how they are written as well as by size: 1e2 equals 100 and is still
  // refused as a whole number, and 9223372036854775808 is one more than the largest signed 64-bit
  // value. An identifier must be a string, so the bare number 1234567 fails where "1234567"
  // decodes.
  const Case kCases[] = {
      {R"({"corvantis": 1})", "corvantis: cannot read a number as text"},
      {R"({"scenarios": [{"id": 1234567}]})", "scenarios[0].id: cannot read a number as an identifier"},
      {R"({"scenarios": [{"id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"}]})",
       R"(scenarios[0].id: invalid identifier: parsing "3f2504e0-4f89-11d3-9a0c-0305e82c3301": invalid syntax)"},
      {R"({"scenarios": [{"steps": [{"id": 7}]}]})", "scenarios[0].steps[0].id: cannot read a number as an identifier"},
      {R"({"folders": [{"sortNumber": 1.0}]})",
       "folders[0].sortNumber: cannot read a number with a fraction or an exponent as a whole number"},
      {R"({"folders": [{"sortNumber": 1e2}]})",
       "folders[0].sortNumber: cannot read a number with a fraction or an exponent as a whole number"},
      {R"({"folders": [{"maxRedirects": 9223372036854775808}]})",
       "folders[0].maxRedirects: 9223372036854775808 is out of range of a whole number"},
      {R"({"folders": [{"variables": [{"included": "true"}]}]})",
       "folders[0].variables[0].included: cannot read a string as a flag"},
      {R"({"folders": [{"timeout": "5"}]})", "folders[0].timeout: cannot read a string as a number"},
      {R"({"folders": [{"executionMode": 1}]})", "folders[0].executionMode: cannot read a number as text"},
      {R"({"scenarios": [{"steps": {}}]})", "scenarios[0].steps: cannot read an object as a list"},
      {R"({"scenarios": [{"steps": [{"validations": [{"environmentName": 3}]}]}]})",
       "scenarios[0].steps[0].validations[0].environmentName: cannot read a number as text"},
      {R"({"scenarios": [{"steps": [{"body": {"form": [{"included": 1}]}}]}]})",
       "scenarios[0].steps[0].body.form[0].included: cannot read a number as a flag"},
      {R"({"environments": [{"authentication": {"basic": {"username": false}}}]})",
       "environments[0].authentication.basic.username: cannot read a boolean as text"},
      {R"({"globals": []})", "globals: cannot read an array as a record"},
      {R"({"createdAt": "2026-13-01T00:00:00Z"})",
       R"(createdAt: parsing time "2026-13-01T00:00:00Z" as RFC 3339: month out of range)"},
      {R"({"createdAt": "2026-11-03T14:25:36.1234567891Z"})",
       R"(createdAt: the time "2026-11-03T14:25:36.1234567891Z" has more than nine fraction digits)"},
      {R"({"createdAt": 0})", "createdAt: cannot read a number as a time"},
      {"[]", "cannot read an array as a record"},
      {"{", "invalid JSON: [json.exception.parse_error.101] parse error at line 1, column 2: syntax error while "
            "parsing object key - unexpected end of input; expected string literal"},
      {"corvantis", "invalid JSON: [json.exception.parse_error.101] parse error at line 1, column 1: syntax error "
                    "while parsing value - invalid literal; last read: 'c'"},
      {deep, "invalid JSON: the document is nested deeper than 512 levels"},
  };
  for (const Case& c : kCases) {
    // One value that can't be decoded fails the whole document; no folders or scenarios that were
    // read before it are returned.
    auto inputs = Read(c.document);
    ASSERT_FALSE(inputs) << c.document;
    // As gives null when the error is of another type, so this is asserted before the fields are
    // read.
    const auto error = inputs.error().As<common::Error>();
    ASSERT_NE(error, nullptr) << c.document;
    EXPECT_EQ(error->message(), c.message) << c.document;
    EXPECT_EQ(error->scope(), common::ErrorScopeInternal);
    EXPECT_EQ(error->type(), common::ErrorTypeInternalServerError);
    EXPECT_EQ(error->level(), common::ErrorLevelError);
    EXPECT_TRUE(error->IsInternal());
  }
}

// ---- Documents that pass ----

TEST_F(ExportReader, DecodesKeysCaseInsensitivelyLastWinsUnknownIgnored) {
  struct Case {
    std::string_view document;
    std::vector<std::string> folders;
  };
  // A later match replaces an earlier one even when it is null: "folders" with one entry followed
  // by "FOLDERS": null leaves no folders. The last case differs from the empty ones, because a
  // folder whose fields are all null is still a folder, with an empty name.
  const Case kCases[] = {
      {R"({"corvantis": null})", {}},
      {R"({"corvantis": "x"})", {}},
      {"null", {}},  // the zero document
      {R"({"Folders": [{"NAME": "a"}]})", {"a"}},
      {R"({"folders": [{"name": "a", "Name": "b", "name": "c"}]})", {"c"}},  // the last matching key wins
      {R"({"folders": [{"name": "a"}], "FOLDERS": null})", {}},
      {R"({"folders": [{"name": "a", "colour": {"deep": [1, 2]}}], "extra": true})", {"a"}},
      {R"({"folders": [null, {"name": "a"}, null]})", {"a"}},  // null elements are skipped
      {R"({"folders": [{"name": null, "sortNumber": null, "parentId": null}]})", {""}},
  };
  // The documents hold folders at most, so the other lists must stay empty and the globals absent.
  for (const Case& c : kCases) {
    const ExportedInputs inputs = MustRead(c.document);
    EXPECT_EQ(Names(inputs.Folders), c.folders) << c.document;
    EXPECT_TRUE(inputs.Scenarios.empty()) << c.document;
    EXPECT_TRUE(inputs.Environments.empty()) << c.document;
    EXPECT_FALSE(inputs.Globals.has_value()) << c.document;
  }
}

TEST_F(ExportReader, GlobalsArePresentExactlyWhenTheDocumentHasThem) {
  // An empty variable list still counts as globals, while null reads like a missing key. Code that
  // uses the result can therefore tell "no globals" from "globals with nothing in them".
  ExportedInputs inputs = MustRead(R"({"corvantis": "1", "globals": {"variables": []}})");
  ASSERT_TRUE(inputs.Globals.has_value());
  EXPECT_TRUE(inputs.Globals->Variables.empty());

  inputs = MustRead(R"({"corvantis": "1", "globals": null})");
  EXPECT_FALSE(inputs.Globals.has_value());

  // The second variable has no "included" and comes out as not visible. Form fields in a step body
  // treat the same missing key the other way round.
  inputs = MustRead(R"({"globals": {"variables": [{"key": "a", "value": "1", "included": true}, {"key": "b"}]}})");
  ASSERT_TRUE(inputs.Globals.has_value());
  ASSERT_EQ(inputs.Globals->Variables.size(), 2U);
  EXPECT_EQ(inputs.Globals->Variables[0].Name, "a");
  EXPECT_EQ(inputs.Globals->Variables[0].Value, "1");
  EXPECT_TRUE(inputs.Globals->Variables[0].Visible);
  EXPECT_EQ(inputs.Globals->Variables[1].Name, "b");
  EXPECT_FALSE(inputs.Globals->Variables[1].Visible);
}

TEST_F(ExportReader, TimesWithAFractionAndAnOffsetDecode) {
  // The text must come back exactly: the offset +02:00 is not converted to UTC and the fraction .5
  // is not padded. Nine fraction digits are the longest accepted form, as the failure table
  // refuses ten.
  for (std::string_view time : {"2026-11-03T14:25:36Z", "2026-11-03T14:25:36.5+02:00",
                                "2026-11-03T14:25:36.123456789-07:30"}) {
    // Decodes to the record itself, one stage before the conversion to inputs, because the
    // creation time is read from that record.
    auto exported = DecodeExported(std::string(R"({"createdAt": ")") + std::string(time) + "\"}");
    ASSERT_TRUE(exported) << time << ": " << exported.error().Text();
    EXPECT_EQ(exported->CreatedAt.String(), time);
  }
}

// ---- Folder links ----

TEST_F(ExportReader, BrokenFolderLinksAreCutWithAWarning) {
  // Unlike the numeric public identifiers in the next test, these are expected in the warnings
  // exactly as written here.
  const std::string a = "01JCXA00000000000000000001";
  const std::string b = "01JCXB00000000000000000001";
  struct Case {
    std::string name;
    std::string document;
    std::vector<std::string> folders;  // dotted names in sorted order
    std::vector<std::string> warnings;
  };
  // A bad link is removed and the folder stays, so each case still returns all its folders. In the
  // cycle, A is put under B first. Linking B under A would then close the loop, so that link is
  // refused, B becomes a top folder and the result is B and B.A. An empty parentId counts as a
  // link to an unknown folder and produces a warning.
  const Case kCases[] = {
      {"unknown parent",
       R"({"folders": [{"id": ")" + a + R"(", "name": "A", "parentId": "42"}]})",
       {"A"},
       {"toXFolders: could not find parent (42) for folder with id '" + a + "'"}},
      {"self parent",
       R"({"folders": [{"id": ")" + a + R"(", "name": "A", "parentId": ")" + a + R"("}]})",
       {"A"},
       {"toXFolders: folder (" + a + ") as parent of itself which is not allowed."}},
      {"two folders share an id: the parent is the later one",
       R"({"folders": [{"id": ")" + a + R"(", "name": "A1", "parentId": ")" + a + R"("},
                       {"id": ")" + a + R"(", "name": "A2"}]})",
       {"A1", "A2"},
       {"toXFolders: folder (" + a + ") points to itself as parent which is not allowed."}},
      {"a cycle is cut at its last folder",
       R"({"folders": [{"id": ")" + a + R"(", "name": "A", "parentId": ")" + b + R"("},
                       {"id": ")" + b + R"(", "name": "B", "parentId": ")" + a + R"("}]})",
       {"B", "B.A"},
       {"toXFolders: circular reference detected. folder (" + b + ") cannot have descendant (" + a + ") as parent."}},
      {"an empty parent identifier names no folder",
       R"({"folders": [{"id": ")" + a + R"(", "name": "A", "parentId": ""}]})",
       {"A"},
       {"toXFolders: could not find parent () for folder with id '" + a + "'"}},
  };
  for (const Case& c : kCases) {
    // The log gathers messages for the whole test, so without this each case would also see the
    // warnings of the cases before it.
    logs_.Clear();
    const ExportedInputs inputs = MustRead(c.document);
    EXPECT_EQ(Names(inputs.Folders), c.folders) << c.name;
    EXPECT_EQ(Warnings(), c.warnings) << c.name;
  }
}

TEST_F(ExportReader, PublicIdentifiersPrintInWarningsAndStayRawInNodes) {
  // The document's 1234567 is held in the node as 62401339 and turned back for the warning, so a
  // person who reads the log can find the folder in the document.
  const ExportedInputs inputs = MustRead(
      std::string(R"({"folders": [{"id": ")") + std::string(kPublic) + R"(", "name": "A", "parentId": "42"}]})");
  ASSERT_EQ(inputs.Folders.size(), 1U);
  EXPECT_EQ(inputs.Folders[0]->RefID().Raw(), kRaw);
  EXPECT_EQ(Warnings(), std::vector<std::string>{"toXFolders: could not find parent (42) for folder with id '" +
                                                 std::string(kPublic) + "'"});
}

TEST_F(ExportReader, FoldersSortParentsFirstAndSiblingsBySortNumber) {
  struct Case {
    std::string name;
    std::string document;
    std::vector<std::string> folders;
  };
  // Sort numbers are compared between siblings only. The child with number 0 still comes after its
  // parent with number 9, because the parent has to be there first. A missing sort number reads as
  // 0, so "b" and "a" tie and keep their document order, which calls for a stable order.
  const Case kCases[] = {
      {"tops by sort number", R"({"folders": [{"name": "Three", "sortNumber": 3}, {"name": "One", "sortNumber": 1}]})",
       {"One", "Three"}},
      {"equal sort numbers keep document order, names play no part",
       R"({"folders": [{"name": "b"}, {"name": "a"}]})", {"b", "a"}},
      {"a child listed before its parent follows it",
       R"({"folders": [{"id": "2", "name": "Child", "parentId": "1", "sortNumber": 0},
                       {"id": "1", "name": "Parent", "sortNumber": 9}]})",
       {"Parent", "Parent.Child"}},
      {"siblings by sort number under their parent",
       R"({"folders": [{"id": "3", "name": "Y", "parentId": "1", "sortNumber": 2},
                       {"id": "2", "name": "X", "parentId": "1", "sortNumber": 1},
                       {"id": "1", "name": "P"}]})",
       {"P", "P.X", "P.Y"}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Names(MustRead(c.document).Folders), c.folders) << c.name;
  }
}

// ---- Scenarios ----

TEST_F(ExportReader, ScenariosFindTheirFolderOrCarryTheError) {
  // The folder and the first scenario share the identifier 1234567 on purpose: the scenario keeps
  // it in public form and the folder in raw form. The other scenarios cover a parent that does not
  // exist, a null parent and a missing id.
  const std::string document = std::string(R"({
    "folders": [{"id": ")") + std::string(kPublic) + R"(", "name": "Users"}],
    "scenarios": [
      {"id": ")" + std::string(kPublic) + R"(", "parentFolderId": ")" + std::string(kPublic) + R"(", "title": "In",
       "sortNumber": 4, "steps": [{"title": "a"}, {"title": "b"}, {"title": ""}]},
      {"id": "01JCXS00000000000000000001", "parentFolderId": "42", "title": "Lost", "sortNumber": 2,
       "steps": [{"title": "a"}]},
      {"id": "01JCXS00000000000000000002", "parentFolderId": null, "title": "Loose"},
      {"title": "No id"}
    ]})";
  const ExportedInputs inputs = MustRead(document);
  // The scenario with the unknown parent is counted too: it is returned with an error and does not
  // fail the document.
  ASSERT_EQ(inputs.Scenarios.size(), 4U);

  const types::ScenarioInput& in = *inputs.Scenarios[0];
  EXPECT_EQ(in.Title, "In");
  EXPECT_EQ(in.RefID, std::string(kPublic));  // the scenario's identifier in public form
  ASSERT_NE(in.Parent, nullptr);
  EXPECT_EQ(in.Parent, inputs.Folders[0]);
  EXPECT_EQ(in.Parent->RefID().Raw(), kRaw);  // the folder's in raw form
  EXPECT_EQ(in.SortNumber, 4);
  EXPECT_EQ(in.Scope, types::ScenarioScope::WORKSPACE);
  EXPECT_TRUE(in.Error.IsNone());
  ASSERT_TRUE(in.Steps.has_value());
  ASSERT_EQ(in.Steps->size(), 3U);
  // An empty title is replaced by one made from the position counted from one, so the step with
  // index 2 becomes "Step 3".
  EXPECT_EQ((*in.Steps)[2]->Title, "Step 3");
  EXPECT_EQ((*in.Steps)[2]->Index, 2);

  const types::ScenarioInput& lost = *inputs.Scenarios[1];
  EXPECT_EQ(lost.Title, "Lost");
  // A scenario whose folder is not found carries just its title and the error. The sort number 2
  // and the step from the document are not copied, so code that uses it must look at Error before
  // the other fields.
  EXPECT_EQ(lost.Error.Text(), "could not find parent folder with id '42' for request with title 'Lost'");
  EXPECT_FALSE(lost.RefID.has_value());
  EXPECT_FALSE(lost.SortNumber.has_value());
  EXPECT_FALSE(lost.Steps.has_value());
  EXPECT_EQ(lost.Parent, nullptr);

  const types::ScenarioInput& loose = *inputs.Scenarios[2];
  EXPECT_TRUE(loose.Error.IsNone());
  EXPECT_EQ(loose.Parent, nullptr);
  // A missing sort number reads as 0 here and not as unset, which sets this scenario apart from
  // the failed one above.
  EXPECT_EQ(loose.SortNumber, 0);
  EXPECT_FALSE(loose.Steps.has_value());

  // Without an id the reference is present but empty, whereas on the scenario with the error it is
  // absent.
  EXPECT_EQ(inputs.Scenarios[3]->RefID, "");
}

TEST_F(ExportReader, TwoFoldersWithOneIdPlaceScenariosInTheFirstSortedOne) {
  // "Late" comes first in the document, but "Early" has the lower sort number and so stands first
  // in the sorted list. Scenarios take the first match there, while a parent link between folders
  // takes the later folder of the document.
  const ExportedInputs inputs = MustRead(R"({
    "folders": [{"id": "7", "name": "Late", "sortNumber": 5}, {"id": "7", "name": "Early", "sortNumber": 1}],
    "scenarios": [{"parentFolderId": "7", "title": "S"}]})");
  ASSERT_EQ(inputs.Scenarios.size(), 1U);
  ASSERT_NE(inputs.Scenarios[0]->Parent, nullptr);
  EXPECT_EQ(inputs.Scenarios[0]->Parent->Name(), "Early");
}

// ---- Normalisation of settings ----

TEST_F(ExportReader, FolderSettingsFallBackToNotSetOrZero) {
  struct Case {
    std::string_view folder;
    std::string_view ssl;
    std::string_view follow;
    std::int64_t max_redirects;
    std::string_view history;
  };
  // Names must match exactly, including case: "verify" and "ALWAYS" become NOT_SET, as do null and
  // the empty text. A redirect limit is kept when positive, as with 1 and 7, and a negative one
  // such as -1 becomes 0.
  const Case kCases[] = {
      {R"({})", "NOT_SET", "NOT_SET", 0, "NOT_SET"},
      {R"({"sslVerification": "VERIFY", "followRedirects": "FOLLOW", "maxRedirects": 1, "history": "STORE"})",
       "VERIFY", "FOLLOW", 1, "STORE"},
      {R"({"sslVerification": "DO_NOT_VERIFY", "followRedirects": "DO_NOT_FOLLOW", "maxRedirects": 7,
           "history": "DO_NOT_STORE"})",
       "DO_NOT_VERIFY", "DO_NOT_FOLLOW", 7, "DO_NOT_STORE"},
      {R"({"sslVerification": "verify", "followRedirects": "ALWAYS", "maxRedirects": 0, "history": "STORE_SESSION"})",
       "NOT_SET", "NOT_SET", 0, "STORE_SESSION"},
      {R"({"sslVerification": null, "followRedirects": "", "maxRedirects": -1, "history": "KEEP"})", "NOT_SET",
       "NOT_SET", 0, "NOT_SET"},
  };
  for (const Case& c : kCases) {
    const ExportedInputs inputs = MustRead(std::string(R"({"folders": [)") + std::string(c.folder) + "]}");
    ASSERT_EQ(inputs.Folders.size(), 1U);
    const XFolder::Ref& node = inputs.Folders[0];
    EXPECT_EQ(node->SSLVerification().String(), c.ssl) << c.folder;
    EXPECT_EQ(node->FollowRedirects().String(), c.follow) << c.folder;
    EXPECT_EQ(node->MaxRedirects(), c.max_redirects) << c.folder;
    EXPECT_EQ(node->History().String(), c.history) << c.folder;
  }
}

TEST_F(ExportReader, EnvironmentSettingsFallBackToNotSetOrZero) {
  struct Case {
    std::string_view environment;
    std::string_view follow;
    std::int64_t max_redirects;
    std::string_view history;
  };
  // The same fallbacks as for folders, applied to environments: 3 is kept and -4 becomes 0, while
  // "follow" and "STORED" match no known name and become NOT_SET.
  const Case kCases[] = {
      {R"({})", "NOT_SET", 0, "NOT_SET"},
      {R"({"followRedirects": "DO_NOT_FOLLOW", "maxRedirects": 3, "history": "STORE"})", "DO_NOT_FOLLOW", 3, "STORE"},
      {R"({"followRedirects": "follow", "maxRedirects": 0, "history": null})", "NOT_SET", 0, "NOT_SET"},
      {R"({"followRedirects": null, "maxRedirects": -4, "history": "STORED"})", "NOT_SET", 0, "NOT_SET"},
  };
  for (const Case& c : kCases) {
    const ExportedInputs inputs = MustRead(std::string(R"({"environments": [)") + std::string(c.environment) + "]}");
    ASSERT_EQ(inputs.Environments.size(), 1U);
    EXPECT_EQ(inputs.Environments[0].FollowRedirects.String(), c.follow) << c.environment;
    EXPECT_EQ(inputs.Environments[0].MaxRedirects, c.max_redirects) << c.environment;
    EXPECT_EQ(inputs.Environments[0].History.String(), c.history) << c.environment;
  }
}

TEST_F(ExportReader, StepBodiesAndValidationsNormalise) {
  // The first step holds a form and two validations, one with empty or zero values and one filled
  // in. The second step has a null body and setting values that match no known name.
  const ExportedInputs inputs = MustRead(R"({"scenarios": [{"steps": [
    {"body": {"form": [{"name": "a"}, {"name": "b", "included": false}, {"name": "c", "included": null}]},
     "validations": [{"statusCode": 0, "responseTime": 0, "environmentId": ""},
                     {"statusCode": 204, "responseTime": 20, "responseBody": "x", "environmentId": "42",
                      "responseHeaders": [{"name": "h", "value": "v"}]}]},
    {"body": null, "sslVerification": "sometimes", "followRedirects": "sometimes", "history": "never"}
  ]}]})");
  ASSERT_EQ(inputs.Scenarios.size(), 1U);
  const auto& steps = *inputs.Scenarios[0]->Steps;
  ASSERT_EQ(steps.size(), 2U);

  const types::HTTPRequestBodyInput& body = *steps[0]->Body;
  ASSERT_EQ(body.Form->size(), 3U);
  EXPECT_TRUE((*body.Form)[0]->Included);  // without "included": included
  EXPECT_FALSE((*body.Form)[1]->Included);
  EXPECT_TRUE((*body.Form)[2]->Included);
  EXPECT_EQ((*body.Form)[0]->Type, types::HTTPRequestFormFieldType(""));  // no "type": the empty type
  ASSERT_NE(body.Binary, nullptr);  // always present
  EXPECT_EQ(body.Binary->Filename, "");
  EXPECT_FALSE(body.JSON.has_value());

  const auto& validations = *steps[0]->Validations;
  ASSERT_EQ(validations.size(), 2U);
  // An empty environmentId reads as no environment. This differs from a folder's empty parentId,
  // which counts as a broken link.
  EXPECT_FALSE(validations[0]->EnvironmentID.has_value());
  EXPECT_FALSE(validations[0]->ResponseTime.has_value());
  EXPECT_FALSE(validations[0]->ResponseCodes.has_value());  // statusCode 0: no code
  EXPECT_FALSE(validations[0]->ResponseBody.has_value());
  EXPECT_FALSE(validations[0]->ResponseHeaders.has_value());
  // The raw form depends on the scrambler values from SetUp, so the expected value is decoded here
  // and not written out.
  EXPECT_EQ(validations[1]->EnvironmentID->Raw(), types::DecodeID("42").value());
  EXPECT_EQ(validations[1]->ResponseTime, 20);
  // The document has a single status code, the step input a list, so 204 becomes a list of one and
  // 0 leaves the list unset.
  EXPECT_EQ(validations[1]->ResponseCodes, std::vector<std::int64_t>{204});
  EXPECT_EQ(validations[1]->ResponseBody, "x");
  ASSERT_EQ(validations[1]->ResponseHeaders->size(), 1U);

  // Step values pass unchecked: the scenario conversion normalises them.
  EXPECT_EQ(steps[1]->Body, nullptr);
  EXPECT_EQ(steps[1]->SslVerification, types::SSLVerification("sometimes"));
  EXPECT_EQ(steps[1]->FollowRedirects, types::FollowRedirects("sometimes"));
  EXPECT_EQ(steps[1]->History, types::HistoryBehaviour("never"));
  // A step keeps a missing redirect limit unset, where folders and environments turn it into 0.
  EXPECT_FALSE(steps[1]->MaxRedirects.has_value());
  EXPECT_FALSE(steps[1]->Validations.has_value());
}

TEST_F(ExportReader, ProxyServersAreKeptForCustomProxiesOnly) {
  struct Case {
    std::string_view proxy;
    std::string_view type;
    bool server;
  };
  // The server is kept only when the type is exactly "CUSTOM". With "ENV" or lower-case "custom"
  // it is dropped although the document has one, and the type text stays as written. A null proxy
  // still gives a proxy object, of type NOT_SET.
  const Case kCases[] = {
      {R"(null)", "NOT_SET", false},
      {R"({"type": "CUSTOM", "server": {"host": "p", "port": 3128}})", "CUSTOM", true},
      {R"({"type": "CUSTOM", "server": null})", "CUSTOM", false},
      {R"({"type": "ENV", "server": {"host": "p"}})", "ENV", false},
      {R"({"type": "custom", "server": {"host": "p"}})", "custom", false},  // the type as written
  };
  for (const Case& c : kCases) {
    const ExportedInputs inputs = MustRead(std::string(R"({"folders": [{"proxy": )") + std::string(c.proxy) + "}]}");
    // There is no size check before this line, so at() is used: it throws on an empty list, where
    // operator[] would be undefined.
    const auto proxy = inputs.Folders.at(0)->Proxy();
    ASSERT_NE(proxy, nullptr) << c.proxy;
    EXPECT_EQ(proxy->Type.String(), c.type) << c.proxy;
    EXPECT_EQ(proxy->Server != nullptr, c.server) << c.proxy;
  }
}

// ---- The whole fixture ----

TEST_F(ExportReader, ReadsTheWorkspaceFixture) {
  const ExportedInputs inputs = MustRead(testing::ReadFileBytes(testing::FixturePath("corvantis/workspace.json")));
  // The JSON type keeps keys in the order they were added, so the order of assignments in the dump
  // functions is part of the golden text, together with the indent of two and the final line
  // break.
  testing::ExpectGolden(InputsDump(inputs).dump(2) + "\n", "corvantis/workspace.inputs.want.json");
  // The order matters as well: the vectors are compared whole, and the warning about the
  // self-parent must come before the one about the cycle.
  EXPECT_EQ(Warnings(), (std::vector<std::string>{
                            "toXFolders: folder (01JCXFD0000000000000000001) as parent of itself which is not allowed.",
                            "toXFolders: circular reference detected. folder (01JCXFF0000000000000000001) cannot have "
                            "descendant (01JCXFE0000000000000000001) as parent.",
                        }));
}

// ---- One field list per record ----

TEST_F(ExportReader, EveryRecordDecodesWhatItsFieldListWrites) {
  const Exported exported = testing::Filled<Exported>();
  // Makes sure that the filler reached the nested records. With empty lists or a null
  // authentication the round trip would pass without testing their fields.
  ASSERT_EQ(exported.Folders.size(), 1u);
  ASSERT_NE(exported.Folders.front().Authentication, nullptr);
  auto text = common::ToJson(exported, {.indent = 0});
  ASSERT_TRUE(text) << text.error().Text();
  auto decoded = DecodeExported(*text);
  ASSERT_TRUE(decoded) << decoded.error().Text();
  auto again = common::ToJson(*decoded, {.indent = 0});
  ASSERT_TRUE(again) << again.error().Text();
  // Comparing the texts avoids the need for equality on every record. A key that the decoder
  // missed would hold its zero value in the second text and no longer match the filled value in
  // the first.
  EXPECT_EQ(*again, *text);
}

// ---- The writer is not built yet ----

}  // namespace
}  // namespace corvantis::db::repos

// Stored step rows from step inputs: drafts of the placeholder texts, request tokens and the plain
// settings of one step.
#include <utility>

#include "common/clock.hpp"
#include "common/err.hpp"
#include "common/is/draft-transformer.hpp"
#include "common/is/interpolated-string.hpp"
#include "common/json-writer.hpp"
#include "common/unicode.hpp"
#include "db/db-content.hpp"
#include "db/repos/step.hpp"
#include "types/request-token.hpp"

namespace corvantis::db::repos {
namespace {

using common::Err;
using common::Failure;
using common::is::DraftTransformer;

// Spelt as text because FillHTTPSettings builds its default SSLVerification from a string; the
// other settings there use their NOT_SET constants.
constexpr std::string_view kNotSet = "NOT_SET";

// Every value, made together on first use.
struct StepMarkers {
  Failure XStepRepo = Failure::New("ErrXStepRepo");
  Failure ToStep = Failure::New("ErrXStepRepoToStep");
  Failure AddMany = Failure::New("ErrXStepRepoAddMany");
  Failure ByParams = Failure::New("ErrXStepRepoByParams");
  Failure ToModel = Failure::New("ErrXStepRepoToModel");
  Failure toModelBody = Failure::New("ErrXStepRepotoModelBody");
  Failure ToModelValidation = Failure::New("ErrXStepRepoToModelValidation");
  Failure ToStepValidation = Failure::New("ErrXStepRepoToStepValidation");
};

const StepMarkers& Markers() {
  // A function-local static is built once, on the first call, even with several threads calling.
  // The references that the accessors below return stay valid until the program's statics are
  // destroyed.
  static const StepMarkers markers;
  return markers;
}

// Drafts texts with one transformer and keeps the interpolated strings of every text, in the order
// the texts are drafted.
class Drafter {
 public:
  explicit Drafter(const PlaceholderIDs& placeholder_ids)
      : transformer_(common::is::NewDraftTransformer({true, placeholder_ids})) {}

  // The draft of `text`, or the step's error naming the text.
  common::Result<types::DraftState> Draft(const Err::Ref& err, const std::string& text, bool multiline) {
    // One transformer serves all texts of a step, so the same placeholder identifiers apply to
    // each.
    auto conversion = transformer_.ToDraft(text, multiline);
    if (!conversion) return Failure(err->InvalidInterpolatedString(text, conversion.error()));
    // Strings are gathered only from a text that was drafted in full. Their order here later
    // decides the order of the request tokens, so changing the order of Draft calls in ToStep
    // changes the stored token order.
    for (auto& interpolated : conversion->Strings) strings_.push_back(std::move(interpolated));
    return std::move(conversion->Draft);
  }

  const std::vector<common::is::XInterpolatedString::Ref>& Strings() const { return strings_; }

 private:
  DraftTransformer transformer_;
  std::vector<common::is::XInterpolatedString::Ref> strings_;
};

// The public form of `id`; empty for an identifier that has none.
std::string PublicForm(const types::ID& id) {
  auto text = types::EncodeID(id.Raw());
  // The encoding error is dropped on purpose of the result: the placeholder map then holds an
  // empty text for that name.
  return text ? std::move(text).value() : std::string();
}

// Names an entry in an error message: "input.Headers" and 2 give "input.Headers[2]".
std::string Indexed(std::string_view list, std::size_t index) { return common::Sprintf("%s[%d]", list, index); }

// Turns an input cookie into a stored one. Value and Raw become "" when absent, and Included
// becomes false, unlike a form field, whose missing flag is stored as missing and read as true.
// Both times are set to the same `now`, since the cookie and its value are new together.
types::HTTPCookie ToCookie(const types::HTTPCookieInput& input, const common::Time& now) {
  types::HTTPCookie cookie;
  cookie.Name = input.Name;
  cookie.Value = input.Value.value_or("");
  cookie.Domain = input.Domain;
  cookie.Expires = input.Expires;
  cookie.HTTPOnly = input.HTTPOnly;
  cookie.MaxAge = input.MaxAge;
  cookie.Path = input.Path;
  cookie.SameSite = input.SameSite;
  cookie.Secure = input.Secure;
  cookie.Partitioned = input.Partitioned;
  cookie.Included = input.Included.value_or(false);
  cookie.Raw = input.Raw.value_or("");
  cookie.CreatedAt = now;
  cookie.ValueUpdatedAt = now;
  return cookie;
}

// The plain HTTP settings: known values kept, anything else NOT_SET.
void FillHTTPSettings(const types::HTTPRequestInput& input, RequestSettings& settings) {
  settings.SSLVerification =
      input.SslVerification ? *input.SslVerification : types::SSLVerification(std::string(kNotSet));
  settings.FollowRedirects = input.FollowRedirects && input.FollowRedirects->IsValid()
                                 ? *input.FollowRedirects
                                 : types::FollowRedirects(types::FollowRedirects::NOT_SET);
  // The same rule that reading applies: 5 stays 5, and -1 or an absent limit becomes 0.
  settings.MaxRedirects = input.MaxRedirects && *input.MaxRedirects >= 0 ? *input.MaxRedirects : 0;
  settings.History = input.History && input.History->IsValid() ? *input.History
                                                               : types::HistoryBehaviour(types::HistoryBehaviour::NOT_SET);
}

// Calls `each(entry, index)` for the entries of `list` in order (none for an absent list). A null
// entry fails as a missing value at "<name>[<index>]"; the first failure ends the walk.
template <class T, class Each>
Failure ForEachEntry(const Err::Ref& err, const types::List<std::shared_ptr<T>>& list, std::string_view name,
                     Each each) {
  // An absent list is a success with no calls, which is why the callers create their output list
  // before they come here.
  if (!list) return {};
  for (std::size_t idx = 0; idx < list->size(); ++idx) {
    const std::shared_ptr<T>& entry = (*list)[idx];
    // Null entries are found during the walk, not ahead of it, so `each` has already run for the
    // entries before. With a null at index 2, entries 0 and 1 have been added. ToStep returns the
    // failure and discards the settings, so the partial list is never stored.
    if (entry == nullptr) return Failure(err->NilPointer(Indexed(name, idx)));
    if (Failure failure = each(*entry, idx)) return failure;
  }
  return {};
}

// The headers, their values drafted; an empty list when the input has none.
Failure DraftHeaders(Drafter& drafter, const Err::Ref& err, const types::HTTPRequestInput& input,
                     RequestSettings& settings) {
  // `headers` is a reference into `settings`, and the callback below appends through it. The list
  // must not be emplaced again during the walk.
  auto& headers = settings.Headers.emplace();
  return ForEachEntry(err, input.Headers, "input.Headers", [&](const auto& header, std::size_t) -> Failure {
    // Only the value is drafted. The name is stored as plain text, so a placeholder written in a
    // header name yields no token.
    auto value = drafter.Draft(err, header.Value, false);
    if (!value) return value.error();
    headers.push_back(HTTPHeaderSetting{header.Name, std::move(value).value(), header.Included});
    return {};
  });
}

// The query parameters as given; an empty list when the input has none.
Failure CopyParams(const Err::Ref& err, const types::HTTPRequestInput& input, RequestSettings& settings) {
  auto& params = settings.Params.emplace();
  return ForEachEntry(err, input.Params, "input.Params", [&](const auto& param, std::size_t) -> Failure {
    // Name and value are both copied undrafted, so parameters add nothing to the drafter's strings
    // or to the tokens.
    params.push_back(types::HTTPQueryParam{param.Name, param.Value, param.Included});
    return {};
  });
}

// The cookies, made and valued `now`; an empty list when the input has none.
Failure CopyCookies(const Err::Ref& err, const types::HTTPRequestInput& input, const common::Time& now,
                    RequestSettings& settings) {
  auto& cookies = settings.Cookies.emplace();
  return ForEachEntry(err, input.Cookies, "input.Cookies", [&](const auto& cookie, std::size_t) -> Failure {
    // Every cookie of the step gets the one time passed in, instead of reading the clock for each.
    cookies.push_back(ToCookie(cookie, now));
    return {};
  });
}

// The form fields: text values drafted (every value of a URL-encoded form, which carries no
// files), file fields keeping their file name.
Failure DraftForm(Drafter& drafter, const Err::Ref& err, const types::HTTPRequestBodyInput& body, bool url_encoded,
                  RequestSettings& settings) {
  auto& fields = settings.FormContent.emplace();
  return ForEachEntry(err, body.Form, "input.Body.Form", [&](const auto& field, std::size_t) -> Failure {
    RequestFormField stored;
    stored.Name = field.Name;
    stored.Included = field.Included;
    stored.ContentType = field.ContentType;
    // A missing type counts as TEXT. In a URL-encoded form the stated type does not matter: a
    // field marked FILE with the value "a.txt" is drafted as the text "a.txt". In a multipart form
    // the same field would keep "a.txt" as its file name.
    if (!field.Type || *field.Type == types::HTTPRequestFormFieldType::TEXT || url_encoded) {
      auto value = drafter.Draft(err, field.Value, false);
      if (!value) return value.error();
      // Setting Value or File is what records the kind of field, as no type is stored. toModelBody
      // tells text from file by which of the two is filled, so no field may be given both.
      stored.Value = std::make_shared<types::DraftState>(std::move(value).value());
    } else if (*field.Type == types::HTTPRequestFormFieldType::FILE) {
      stored.File = field.Value;
    }
    fields.push_back(std::move(stored));
    return {};
  });
}

// The body of a request of `type`: the GraphQL texts, the form or the JSON text drafted, as the
// type asks; every other text copied as it is.
Failure DraftBody(Drafter& drafter, const Err::Ref& err, const types::HTTPRequestBodyInput& body,
                  const types::HTTPRequestType& type, RequestSettings& settings) {
  // Drafting depends on the type because each drafted text adds its placeholders to the step's
  // tokens. Texts left over from another type are not drafted and so add none.
  if (type == types::HTTPRequestType::GRAPHQL) {
    if (body.GraphqlQuery) {
      auto query = drafter.Draft(err, *body.GraphqlQuery, true);
      if (!query) return query.error();
      settings.GraphQLQuery = std::move(query).value();
    }
    if (body.GraphqlVariables) {
      auto variables = drafter.Draft(err, *body.GraphqlVariables, true);
      if (!variables) return variables.error();
      settings.GraphQLVariables = std::move(variables).value();
    }
  }
  const bool url_encoded = type == types::HTTPRequestType::XWWWFORMURLENCODED;
  // The flag is passed on so that DraftForm can treat every field as text. For other types
  // FormContent stays absent, even if the input has form fields.
  if (type == types::HTTPRequestType::FORMDATA || url_encoded) {
    if (Failure failure = DraftForm(drafter, err, body, url_encoded, settings)) return failure;
  }
  // Content is drafted only for a JSON request. JSON text given with any other type is not stored,
  // in contrast to the plain texts below.
  if (type == types::HTTPRequestType::JSON && body.JSON) {
    auto content = drafter.Draft(err, *body.JSON, true);
    if (!content) return content.error();
    settings.Content = std::move(content).value();
  }
  // These are copied whatever the type, with "" for an absent one. toModelBody later returns just
  // the one that matches the stored content type.
  settings.XML = body.XML.value_or("");
  settings.HTML = body.HTML.value_or("");
  settings.Text = body.Text.value_or("");
  settings.JavaScript = body.Javascript.value_or("");
  settings.Yaml = body.Yaml.value_or("");
  settings.Raw = body.Raw.value_or("");
  // The binary record is made for every body, with or without a file, and each row gets its own.
  settings.Binary = std::make_shared<RequestBinaryBody>();
  if (body.Binary != nullptr) settings.Binary->Filename = body.Binary->Filename;
  return {};
}

// The response-header checks of the validation at `index` as one drafted text, or null when it
// has none.
common::Result<std::shared_ptr<types::DraftState>> DraftHeaderChecks(
    Drafter& drafter, const Err::Ref& err, const types::HTTPResponseValidationInput& validation, std::size_t index) {
  // A null pointer in a successful result means there are no header checks. toStepValidation skips
  // a null draft in the same way when the row is read.
  if (!validation.ResponseHeaders || validation.ResponseHeaders->empty()) return std::shared_ptr<types::DraftState>();
  // The map sorts the checks by name and keeps one value for each. Given B=1, A=2 and B=3 it holds
  // A=2 and B=3: the last value of a repeated name wins, and reading the text back gives the
  // checks in name order.
  std::map<std::string, std::string> checks;
  // Builds a nested place such as "input.Validations[1].ResponseHeaders", to which ForEachEntry
  // adds the index of the missing check.
  const std::string name = Indexed("input.Validations", index) + ".ResponseHeaders";
  Failure missing = ForEachEntry(err, validation.ResponseHeaders, name, [&](const auto& check, std::size_t) -> Failure {
    checks[check.Name] = check.Value;
    return {};
  });
  if (missing) return missing;
  auto text = HeaderCheckText(checks);
  if (!text) return Failure(err->UnexpectedError(text.error()));
  // The whole JSON text is drafted at once, so placeholders in names as well as in values take
  // part in the step's tokens.
  auto drafted = drafter.Draft(err, *text, true);
  if (!drafted) return drafted.error();
  return std::make_shared<types::DraftState>(std::move(drafted).value());
}

// The response checks, their body and header texts drafted; none when the input has none.
Failure DraftAssertions(Drafter& drafter, const Err::Ref& err, const types::HTTPRequestInput& input,
                        RequestSettings& settings) {
  // An empty list leaves Assertions absent, as a missing one does. toModelValidation treats absent
  // and empty alike.
  if (!input.Validations || input.Validations->empty()) return {};
  auto& assertions = settings.Assertions.emplace();
  auto each = [&](const types::HTTPResponseValidationInput& validation, std::size_t idx) -> Failure {
    RawRequestAssertion assertion;
    // A validation without an environment gets the zero identifier, which toModelValidation reads
    // as no environment.
    assertion.EnvironmentID = validation.EnvironmentID.value_or(types::ID());
    assertion.ResponseTime = validation.ResponseTime;
    assertion.ResponseCode = validation.ResponseCodes;
    // The body is drafted before the headers of the same validation, which fixes the order of
    // their tokens.
    if (validation.ResponseBody) {
      auto response_body = drafter.Draft(err, *validation.ResponseBody, true);
      if (!response_body) return response_body.error();
      assertion.ResponseBody = std::make_shared<types::DraftState>(std::move(response_body).value());
    }
    auto response_headers = DraftHeaderChecks(drafter, err, validation, idx);
    if (!response_headers) return response_headers.error();
    assertion.ResponseHeaders = std::move(response_headers).value();
    assertions.push_back(std::move(assertion));
    return {};
  };
  return ForEachEntry(err, input.Validations, "input.Validations", each);
}

// The identifiers of the step's actions, each of which must have one; an empty list when the
// input has none.
Failure CopyActionIDs(const Err::Ref& err, const types::HTTPRequestInput& input, db::Request& row) {
  // The identifiers must be in place before this runs, because the row stores nothing else about
  // its actions. upsertMany and NewScenarioRows see to that by calling patchActionIDs ahead of the
  // conversion. An action whose identifier is absent or zero fails here with its index.
  auto& action_ids = row.ActionIDs.emplace();
  return ForEachEntry(err, input.Actions, "input.Actions", [&](const auto& action, std::size_t idx) -> Failure {
    if (!action.ID || action.ID->IsZero()) {
      return Failure(err->Message(common::Sprintf("missing id for the action at index %d", idx)));
    }
    action_ids.push_back(*action.ID);
    return {};
  });
}

}  // namespace

// Each accessor returns a reference into the one record that Markers() builds, so the markers
// exist whenever they are first asked for, whatever order the program's statics start in.
const Failure& ErrXStepRepo() { return Markers().XStepRepo; }
const Failure& ErrXStepRepoToStep() { return Markers().ToStep; }
const Failure& ErrXStepRepoAddMany() { return Markers().AddMany; }
const Failure& ErrXStepRepoByParams() { return Markers().ByParams; }
const Failure& ErrXStepRepoToModel() { return Markers().ToModel; }
const Failure& ErrXStepRepotoModelBody() { return Markers().toModelBody; }
const Failure& ErrXStepRepoToModelValidation() { return Markers().ToModelValidation; }
const Failure& ErrXStepRepoToStepValidation() { return Markers().ToStepValidation; }

common::Result<std::string> HeaderCheckText(const std::map<std::string, std::string>& checks) {
  // Writes the checks as one JSON object with names as keys. Keys follow the map's order, so equal
  // maps give equal texts. ReadHeaderChecks reads this form back once the draft has been rendered.
  return common::ToJson(checks, common::JsonWriterOptions{.indent = 0, .escape_html = true, .break_lines = true});
}

// Builds the map from placeholder name to public identifier that ToStep hands to its drafter. Both
// repositories are tested first, and a failure in either lookup gives up the whole map, so
// drafting never runs with half the names. The result is shared, which lets convertInputs keep it
// for later calls.
common::Result<PlaceholderIDs> PostgresStepRepo::getPlaceholderIDs(const types::ID& workspace_id) const {
  const Err::Ref err = common::E(ErrXStepRepo())->WorkspaceID(workspace_id);
  if (global_repo_ == nullptr) return Failure(err->UnexpectedError()->NilPointer("globalRepo"));
  if (template_repo_ == nullptr) return Failure(err->UnexpectedError()->NilPointer("templateRepo"));
  auto ids = std::make_shared<std::map<std::string, std::string>>();
  // The second identifier is left zero, so the query names only the workspace.
  auto globals = global_repo_->ByParams(GlobalsByParamsInput{workspace_id, types::ID()});
  if (!globals) return Failure(err->UnexpectedError(globals.error()));
  for (const auto& global : *globals) (*ids)[global.Name] = PublicForm(global.ID);
  const TemplatesByParams query{workspace_id};
  auto templates = template_repo_->ByParams(&query);
  if (!templates) return Failure(err->UnexpectedError(templates.error()));
  // The "$" keeps templates apart from globals: a global `user` is stored under "user" and a
  // template `user` under "$user", so neither replaces the other. Within one kind, a repeated name
  // keeps the identifier of the last row.
  for (const auto& row : *templates) (*ids)["$" + row.Name] = PublicForm(row.ID);
  return PlaceholderIDs(std::move(ids));
}

// Makes one token for each distinct placeholder, in the order of first appearance. Texts holding
// a, b and a again give two tokens, a and b. The first placeholder that can't be turned into a
// token ends the work with its error.
common::Result<std::vector<types::RequestToken>> PostgresStepRepo::generateTokens(
    const std::vector<std::shared_ptr<common::is::XInterpolatedString>>& interpolated_strings) {
  std::vector<types::RequestToken> tokens;
  std::map<std::string, std::size_t> seen;
  for (const auto& interpolated : interpolated_strings) {
    if (interpolated == nullptr) continue;
    for (const auto& placeholder : interpolated->Placeholders()) {
      // Verbatim placeholders get no token.
      if (placeholder->Type() == common::is::PlaceholderTypeVerbatim) continue;
      const auto options = placeholder->Options();
      // A placeholder that has an identifier is known by it, and one without is known by its key.
      // Two mentions with the same identifier therefore count as one, whatever key each carries.
      const std::string key =
          options != nullptr && options->HasID() ? placeholder->PrefixedID() : placeholder->PrefixedKey();
      if (seen.contains(key)) continue;
      auto token = placeholder->ToRequestToken();
      if (!token) return token.error();
      // Marked as seen only after the token was made; the number stored is the token's position in
      // the list.
      seen.emplace(key, tokens.size());
      tokens.push_back(std::move(token).value());
    }
  }
  return tokens;
}

// Converts one input into a row without writing to the database. The drafted texts go through a
// single Drafter in a fixed order: URL, headers, body, then response checks. The tokens are made
// from the strings it gathered. A failure at any point returns an error and no row.
common::Result<db::Request> PostgresStepRepo::ToStep(const types::ID& workspace_id, const types::ID& scenario_id,
                                                     std::int64_t scenario_step_id, const PlaceholderIDs& placeholder_ids,
                                                     const types::HTTPRequestInput* input) const {
  const Err::Ref err = common::E(ErrXStepRepo(), ErrXStepRepoToStep())->WorkspaceID(workspace_id)->ScenarioID(scenario_id);
  if (input == nullptr) return Failure(err->NilPointer("input"));
  Drafter drafter(placeholder_ids);
  // Read once, so the row's creation time and its cookies' times are equal.
  const common::Time now = clock_->Now();
  RequestSettings settings;

  auto url = drafter.Draft(err, input->URL, false);
  if (!url) return url.error();
  settings.URL = std::move(url).value();
  if (Failure failure = DraftHeaders(drafter, err, *input, settings)) return failure;
  if (Failure failure = CopyParams(err, *input, settings)) return failure;
  if (Failure failure = CopyCookies(err, *input, now, settings)) return failure;

  // Stored in lower case: a method of "GET" is kept as "get". The content type is handled the same
  // way, while DraftBody below still compares the input's own type.
  settings.Method = common::ToLower(input->Method.String());
  settings.ContentType = common::ToLower(input->Type.String());
  // A default-made repository stands in when none was given, so this conversion works without one.
  const AuthenticationRepo stateless;
  const AuthenticationRepo& authentication = authentication_repo_ != nullptr ? *authentication_repo_ : stateless;
  settings.Authentication = authentication.ToAuthentication(input->Authentication.get());
  settings.BeforeScript = input->BeforeScript.value_or("");
  settings.AfterScript = input->AfterScript.value_or("");
  settings.Timeout = input->Timeout.value_or(0);
  FillHTTPSettings(*input, settings);

  // Without a body the body settings keep their initial state, and Binary is not made.
  if (input->Body != nullptr) {
    if (Failure failure = DraftBody(drafter, err, *input->Body, input->Type, settings)) return failure;
  }
  if (Failure failure = DraftAssertions(drafter, err, *input, settings)) return failure;

  db::Request row;
  row.ScenarioStepID = scenario_step_id;
  row.WorkspaceID = workspace_id;
  row.ScenarioID = scenario_id;
  row.Caption = input->Title;
  row.CreatedAt = now;
  // A new step leaves the row's identifier empty for the database to fill. addMany clears it in
  // any case; UpdateMany needs it to find the stored row.
  if (input->ID) row.ID = *input->ID;
  row.AllocatedMemory = input->AllocatedMemory.value_or(0);

  // Must come after the last Draft call, since a text drafted later would have no tokens in the
  // row.
  auto tokens = generateTokens(drafter.Strings());
  if (!tokens) return Failure(err->Wrap(tokens.error()));
  row.Tokens = std::move(tokens).value();
  if (Failure failure = CopyActionIDs(err, *input, row)) return failure;
  // Moved last: `settings` must not be read after this line.
  row.Settings = std::move(settings);
  return row;
}

}  // namespace corvantis::db::repos

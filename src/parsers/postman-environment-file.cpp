// Postman environment files: the recognition test, the environment's identifier, and the reader.

#include "parsers/postman-environment-file.hpp"

#include "common/failure.hpp"
#include "parsers/utils.hpp"

namespace corvantis::parsers {
namespace {

// Tells Postman environment documents from other JSON and turns a document into a
// `ParsedEnvironment`. Recognition and reading are independent: the reader does not run the
// recognition test, so a caller that needs that check makes it first. The reader settles the
// identifier through `PostmanEnvironmentID`, then the name and the variables, and a failed
// identifier ends it before anything else is read.
constexpr std::string_view kScopeKey = "_postman_variable_scope";

}  // namespace

bool IsPostmanEnvironmentFile(const common::JsonValue& document) {
  if (!document.Exists()) return false;
  const common::JsonValue scope = document.GetKey(kScopeKey);
  if (scope.Exists()) {
    const std::string text = ToStringValue(scope);
    if (text == "environment") return true;
    // Any other scope text, such as "collection", decides nothing and falls through to the shape
    // test below.
    if (text == "globals") return false;
  }
  for (const std::string_view key : {"id", "name", "values"}) {
    if (!document.GetKey(key).Exists()) return false;
  }
  const common::JsonValue values = document.GetKey("values");
  if (!values.IsArray()) return false;
  // Returning false from the callback only ends the walk, so the verdict leaves through `shaped`;
  // with no items it stays true.
  bool shaped = true;
  values.ForEachElement([&shaped](const common::JsonValue& item) {
    for (const std::string_view key : {"key", "value", "enabled"}) {
      if (!item.GetKey(key).Exists()) {
        shaped = false;
        return false;
      }
    }
    return true;
  });
  return shaped;
}

common::Result<std::string> PostmanEnvironmentID(const common::JsonValue& document, const common::UUIDSource& uuid) {
  std::string id = ToString(document, "id");
  if (!id.empty()) return id;
  // An empty `uuid` function becomes an ordinary failure here instead of being called.
  common::Result<std::string> drawn =
      uuid ? uuid() : common::Result<std::string>(common::Failure::New("no random source"));
  if (!drawn) return common::Errorf("unable to issue a random id for the environment: %w", drawn.error());
  return drawn;
}

common::Result<ParsedEnvironment> ParsePostmanEnvironmentFile(const common::JsonValue& document,
                                                              const common::UUIDSource& uuid) {
  ParsedEnvironment environment;
  // Settled before the name, whose fallback contains it: an empty name with the identifier "7f"
  // gives "Unnamed environment 7f".
  common::Result<std::string> id = PostmanEnvironmentID(document, uuid);
  if (!id) return id.error();
  environment.ID = std::move(id).value();
  environment.Name = ToString(document, "name");
  if (environment.Name.empty()) environment.Name = common::Sprintf("Unnamed environment %s", environment.ID);
  ForEachPostmanVariable(document, [&environment](std::string name, std::string value, bool visible) {
    environment.Values.push_back({std::move(name), std::move(value), visible});
  });
  environment.Type = types::EnvironmentType::INTERNET;
  environment.SSLVerification = types::SSLVerification::NOT_SET;
  environment.FollowRedirects = types::FollowRedirects::NOT_SET;
  environment.History = types::HistoryBehaviour::NOT_SET;
  environment.Authentication.Type = types::AuthenticationType::NOT_SET;
  return environment;
}

}  // namespace corvantis::parsers

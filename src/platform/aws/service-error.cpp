// `ServiceError`: DynamoDB's JSON and S3's XML error bodies decoded, and found in a failure chain.

#include "platform/aws/service-error.hpp"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <unordered_set>
#include <utility>

#include <fmt/format.h>

namespace corvantis::platform::aws {
namespace {

// A missing member and one that is not a string both give an empty text. Testing the type first
// matters because `get<std::string>` throws on another type.
std::string TextMember(const nlohmann::json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

// Searches depth first: the failure itself, then its causes in order, each with all its own causes
// before the next. `seen` is shared by the whole search, so a cause reached by two paths is
// visited once and a cycle ends; the depth limit bounds the recursion.
std::shared_ptr<ServiceError> Find(const common::Failure& failure, std::unordered_set<const void*>& seen,
                                   int depth) {
  if (failure.IsNone() || depth > 64 || !seen.insert(failure.impl().get()).second) return nullptr;
  if (auto found = failure.As<ServiceError>()) return found;
  for (const auto& cause : failure.Causes()) {
    if (auto found = Find(cause, seen, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

ServiceError::ServiceError(std::string service, long status, std::string code, std::string message,
                           std::vector<CancellationReason> reasons)
    : service_(std::move(service)),
      status_(status),
      code_(std::move(code)),
      message_(std::move(message)),
      reasons_(std::move(reasons)) {}

std::string ServiceError::Text() const {
  // Without a code the message is left out too: a 502 whose body is no XML reads "s3: request
  // failed with status 502".
  if (code_.empty()) return fmt::format("{}: request failed with status {}", service_, status_);
  return fmt::format("{}: {} (status {})", code_, message_, status_);
}

std::shared_ptr<ServiceError> FindServiceError(const common::Failure& failure) {
  std::unordered_set<const void*> seen;
  return Find(failure, seen, 0);
}

common::Failure DynamoErrorFromBody(long status, std::string_view body) {
  // With exceptions turned off, a malformed body gives a discarded value that is not an object, so
  // the error is still built, with the status and no code.
  const auto document = nlohmann::json::parse(body, nullptr, false);
  std::string code;
  std::string message;
  std::vector<CancellationReason> reasons;
  if (document.is_object()) {
    code = TextMember(document, "__type");
    // "com.amazonaws.dynamodb.v20120810#ValidationException" becomes "ValidationException"; a type
    // without '#' is kept whole.
    if (auto hash = code.rfind('#'); hash != std::string::npos) code.erase(0, hash + 1);
    message = TextMember(document, "message");
    if (message.empty()) message = TextMember(document, "Message");
    auto found = document.find("CancellationReasons");
    if (found != document.end() && found->is_array()) {
      for (const auto& entry : *found) {
        if (!entry.is_object()) continue;
        // An entry that lacks a code or message is still added, with empty texts.
        reasons.push_back({TextMember(entry, "Code"), TextMember(entry, "Message")});
      }
    }
  }
  return common::Failure(std::make_shared<ServiceError>("dynamodb", status, std::move(code), std::move(message),
                                                        std::move(reasons)));
}

common::Failure S3ErrorFromBody(long status, std::string_view body) {
  std::string code;
  std::string message;
  pugi::xml_document document;
  // An empty or unreadable body leaves code and message empty, so the status alone describes the
  // error.
  if (!body.empty() && document.load_buffer(body.data(), body.size())) {
    const auto error = document.child("Error");
    code = error.child("Code").text().as_string();
    message = error.child("Message").text().as_string();
  }
  return common::Failure(std::make_shared<ServiceError>("s3", status, std::move(code), std::move(message)));
}

}  // namespace corvantis::platform::aws

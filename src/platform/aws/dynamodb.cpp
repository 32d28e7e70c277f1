#include "platform/aws/dynamodb.hpp"

#include <utility>

#include "platform/aws/service-error.hpp"

namespace corvantis::platform::aws {
namespace {

// A listing of more pages than this is taken as a server that never ends it.
constexpr int kMaxTablePages = 100000;

std::string DefaultEndpoint(const std::string& region) { return "https://dynamodb." + region + ".amazonaws.com"; }

}  // namespace

const common::Failure& NoItemFound() {
  static const common::Failure kNoItemFound = common::Failure::New("dynamo: no item found");
  return kNoItemFound;
}

DynamoClient::DynamoClient(std::shared_ptr<Session> session, std::string endpoint)
    : session_(std::move(session)),
      endpoint_text_(endpoint.empty() ? DefaultEndpoint(session_->Region()) : std::move(endpoint)),
      endpoint_(ParseEndpoint(endpoint_text_)) {}

common::Result<nlohmann::json> DynamoClient::Call(std::string_view operation, const nlohmann::json& input) const {
  if (!endpoint_) return endpoint_.error();
  AwsRequest request;
  request.method = "POST";
  request.headers = {{"Content-Type", "application/x-amz-json-1.0"},
                     {"X-Amz-Target", "DynamoDB_20120810." + std::string(operation)}};
  request.body = input.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto response = session_->Send(*endpoint_, "dynamodb", std::move(request));
  if (!response) return response.error();
  auto body = ReadBody(*response);
  if (!body) return body.error();
  if (!IsSuccess(response->status)) return DynamoErrorFromBody(response->status, *body);
  auto document = nlohmann::json::parse(*body, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    return common::Errorf("dynamo: %s: the response is not a JSON object", std::string(operation));
  }
  return document;
}

common::Result<std::vector<std::string>> DynamoClient::ListTables() const {
  std::vector<std::string> names;
  std::string start;
  for (int page = 0; page < kMaxTablePages; ++page) {
    nlohmann::json input = nlohmann::json::object();
    if (!start.empty()) input["ExclusiveStartTableName"] = start;
    auto output = Call("ListTables", input);
    if (!output) return output.error();
    auto found = output->find("TableNames");
    if (found != output->end() && found->is_array()) {
      for (const auto& name : *found) {
        if (name.is_string()) names.push_back(name.get<std::string>());
      }
    }
    auto last = output->find("LastEvaluatedTableName");
    if (last == output->end() || !last->is_string() || last->get<std::string>().empty()) return names;
    if (last->get<std::string>() == start) {
      return common::Failure::New("dynamo: ListTables returned the same page twice");
    }
    start = last->get<std::string>();
  }
  return common::Failure::New("dynamo: ListTables did not end");
}

}  // namespace corvantis::platform::aws

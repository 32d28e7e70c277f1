#include "db/repos/folder.hpp"

#include <algorithm>
#include <utility>

#include "common/clock.hpp"
#include "common/error.hpp"
#include "common/failure.hpp"
#include "common/slug.hpp"
#include "common/string.hpp"
#include "types/authentication.hpp"
#include "types/proxy.hpp"

namespace corvantis::db::repos {
namespace {

// The failure of a header or parameter input: a validation error the caller may show.
template <class... Args>
common::Failure InvalidInput(std::string_view format, const Args&... args) {
  return common::NewError(format, args...)
      ->Scope(common::ErrorScopeValidation)
      ->Type(common::ErrorTypeValidationInvalidInput)
      ->Level(common::ErrorLevelError)
      ->Exposed();
}

// The identifier a node's record carries: its workspace ID once known, else its unique ID.
types::ID RecordID(const types::XFolder& node) {
  types::ID id = node.ID();
  return id.IsZero() ? node.UniqueID() : id;
}

// `convert` of every input in order; the first failure ends it. No inputs give an empty list.
template <class Output, class Input, class Convert>
common::Result<std::vector<std::shared_ptr<Output>>> ConvertAll(const types::List<std::shared_ptr<Input>>& inputs,
                                                                 Convert convert) {
  std::vector<std::shared_ptr<Output>> converted;
  if (!inputs) return converted;
  converted.reserve(inputs->size());
  for (const std::shared_ptr<Input>& input : *inputs) {
    common::Result<std::shared_ptr<Output>> one = convert(input.get());
    if (!one) return one.error();
    converted.push_back(std::move(one).value());
  }
  return converted;
}

}  // namespace

PostgresFolderRepo::PostgresFolderRepo(db::Handle db, std::shared_ptr<common::XValidator> validator,
                                       std::shared_ptr<XBelongsToRepo> belongs_to,
                                       std::shared_ptr<XRoleRepo> role_repo, core::logger::Logger logger,
                                       AuthenticationRepo authentication_repo, std::shared_ptr<XProxyRepo> proxy_repo,
                                       std::shared_ptr<const common::XClock> clock)
    : db_(std::move(db)),
      validator_(std::move(validator)),
      belongs_to_(std::move(belongs_to)),
      role_repo_(std::move(role_repo)),
      logger_(std::move(logger)),
      authentication_repo_(authentication_repo),
      proxy_repo_(proxy_repo != nullptr ? std::move(proxy_repo) : std::make_shared<ProxyRepo>()),
      clock_(clock != nullptr ? std::move(clock) : std::make_shared<common::SystemClock>()) {}

types::XFolder::Ref PostgresFolderRepo::FindMatch(const std::vector<types::XFolder::Ref>& nodes,
                                                  std::string_view path) const {
  for (const types::XFolder::Ref& node : nodes) {
    if (node != nullptr && node->Match(path)) return node;
  }
  return nullptr;
}

common::Result<std::shared_ptr<types::Folder>> PostgresFolderRepo::ToFolder2(const types::XFolder& node) const {
  std::shared_ptr<types::Authentication> authentication = authentication_repo_.ToAuthentication(node.Auth().get());
  ToProxyResult proxy = proxy_repo_->ToProxy(node.Proxy().get());
  if (proxy.failure) return proxy.failure;
  auto headers = toHeaders(node.Headers());
  if (!headers) return headers.error();
  auto params = toParams(node.QueryParams());
  if (!params) return params.error();
  auto variables = toVariables(node.Variables(), std::nullopt, types::VariableScope::WORKSPACE, std::nullopt);
  if (!variables) return variables.error();

  auto folder = std::make_shared<types::Folder>();
  folder->ID = RecordID(node);
  folder->Name = node.Name();
  folder->Type = types::FolderType::WORKSPACE_REQUEST;
  folder->CreatedAt = clock_->Now();
  folder->Grants.emplace();
  folder->UserHeaders.emplace();
  folder->Headers = std::move(headers).value();
  folder->Params = std::move(params).value();
  folder->Variables = std::move(variables).value();
  folder->Authentication = std::move(authentication);
  folder->Proxy = std::move(proxy.proxy);
  folder->SortNumber = node.SortNumber();
  folder->ExecutionMode = types::FolderExecutionMode::NOT_SET;
  folder->BeforeScript = node.BeforeScript();
  folder->AfterScript = node.AfterScript();
  folder->Timeout = node.Timeout();
  folder->Delay = node.Delay();
  folder->AllocatedMemory = node.AllocatedMemory();
  folder->SSLVerification = node.SSLVerification();
  folder->FollowRedirects = node.FollowRedirects();
  folder->MaxRedirects = node.MaxRedirects();
  folder->History = node.History();
  folder->Granted = true;

  if (const types::XFolder::Ref parent = node.Parent(); parent != nullptr) {
    folder->Parent = std::make_shared<types::Folder>();
    folder->Parent->ID = RecordID(*parent);
    folder->Parent->Name = parent->Name();
    folder->Parent->Type = types::FolderType::WORKSPACE_REQUEST;
  }
  return folder;
}

std::string PostgresFolderRepo::ToPath(const std::vector<std::string>& names) const {
  std::string path;
  for (std::size_t idx = 0; idx < names.size(); ++idx) {
    if (idx > 0) path += "\u2192";
    path += common::Slug(names[idx]);
  }
  return path;
}

common::Result<std::vector<std::shared_ptr<types::Header>>> PostgresFolderRepo::toHeaders(
    const types::List<std::shared_ptr<types::HeaderInput>>& inputs) const {
  return ConvertAll<types::Header>(inputs, [this](const types::HeaderInput* input) { return toHeader(input); });
}

common::Result<std::shared_ptr<types::Header>> PostgresFolderRepo::toHeader(const types::HeaderInput* input) const {
  if (input == nullptr) return InvalidInput("nil header input was provided");
  if (!input->Status.IsValid()) return InvalidInput("'%s' is not a valid header status", input->Status.String());
  return std::make_shared<types::Header>(types::Header{input->Name, input->Value, input->Status});
}

common::Result<std::vector<std::shared_ptr<types::QueryParam>>> PostgresFolderRepo::toParams(
    const types::List<std::shared_ptr<types::QueryParamInput>>& inputs) const {
  return ConvertAll<types::QueryParam>(inputs, [this](const types::QueryParamInput* input) { return toParam(input); });
}

common::Result<std::shared_ptr<types::QueryParam>> PostgresFolderRepo::toParam(
    const types::QueryParamInput* input) const {
  if (input == nullptr) return InvalidInput("nil param input was provided");
  const types::QueryParamState state = input->State.value_or(types::QueryParamState::INCLUDED);
  if (!state.IsValid()) return InvalidInput("'%s' is not a valid param state", state.String());
  const types::QueryParamScope scope = input->Scope.value_or(types::QueryParamScope::WORKSPACE);
  if (!scope.IsValid()) return InvalidInput("'%s' is not a valid param scope", scope.String());
  return std::make_shared<types::QueryParam>(
      types::QueryParam{input->Name, input->Value.value_or(""), scope, state, types::QueryParamType::FOLDER});
}

common::Result<types::List<std::shared_ptr<types::Variable>>> PostgresFolderRepo::toVariables(
    const types::List<std::shared_ptr<types::VariableInput>>& inputs,
    const types::List<std::shared_ptr<types::Variable>>& existing, types::VariableScope scope,
    std::optional<bool> overwrite_existing) const {
  const bool overwrite = overwrite_existing.value_or(true);
  if (!inputs || inputs->empty()) {
    if (overwrite) return types::List<std::shared_ptr<types::Variable>>(std::in_place);
    return existing;
  }
  std::vector<std::shared_ptr<types::Variable>> variables;
  if (!overwrite && existing) variables = *existing;

  for (std::size_t idx = 0; idx < inputs->size(); ++idx) {
    const std::shared_ptr<types::VariableInput>& input = (*inputs)[idx];
    if (input == nullptr) return common::Errorf("provided input at index %d is nil", idx);
    const std::string_view name = common::TrimBlanks(input->Name);
    auto named = [name](const std::shared_ptr<types::Variable>& variable) {
      return variable != nullptr && common::TrimBlanks(variable->Name) == name;
    };
    if (!input->Value) {
      variables.erase(std::remove_if(variables.begin(), variables.end(), named), variables.end());
      continue;
    }
    bool matched = false;
    for (const std::shared_ptr<types::Variable>& variable : variables) {
      if (!named(variable)) continue;
      variable->Value = *input->Value;
      matched = true;
    }
    if (!matched) variables.push_back(toVariable(*input, scope));
  }
  return types::List<std::shared_ptr<types::Variable>>(std::move(variables));
}

std::shared_ptr<types::Variable> PostgresFolderRepo::toVariable(const types::VariableInput& input,
                                                                types::VariableScope scope) const {
  auto variable = std::make_shared<types::Variable>(types::Variable{
      "", "", types::VariableScope::WORKSPACE, types::VariableState::INCLUDED, types::VariableType::FOLDER});
  variable->Name = input.Name;
  variable->Value = input.Value.value_or("");
  if (input.State) variable->State = *input.State;
  variable->Scope = scope;
  return variable;
}

std::shared_ptr<PostgresFolderRepo> NewFolderRepo(db::Handle db, std::shared_ptr<common::XValidator> validator,
                                                  std::shared_ptr<XBelongsToRepo> belongs_to,
                                                  std::shared_ptr<XRoleRepo> role_repo,
                                                  const core::logger::XLoggerFactory& logger_factory,
                                                  AuthenticationRepo authentication_repo,
                                                  std::shared_ptr<XProxyRepo> proxy_repo,
                                                  std::shared_ptr<const common::XClock> clock) {
  return std::make_shared<PostgresFolderRepo>(std::move(db), std::move(validator), std::move(belongs_to),
                                              std::move(role_repo), logger_factory.Create("FolderRepo"),
                                              authentication_repo, std::move(proxy_repo), std::move(clock));
}

}  // namespace corvantis::db::repos

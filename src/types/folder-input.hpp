// The inputs of folders: a folder as a reader found it or a caller creates it, and the
// changeable members of an existing folder.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/list.hpp"

namespace corvantis::common {
class RecordFields;
}

namespace corvantis::types {

struct AuthenticationInput;
struct ProxyInput;

struct HeaderInput {
  std::string Name;
  std::string Value;
  HeaderStatus Status;
};

// A query parameter; a null value differs from an empty one.
struct QueryParamInput {
  std::string Name;
  std::optional<std::string> Value;
  std::optional<QueryParamScope> Scope;
  std::optional<QueryParamState> State;
};

struct VariableInput {
  std::string Name;
  std::optional<std::string> Value;
  std::optional<VariableScope> Scope;
  std::optional<VariableState> State;
};

struct GrantInput {
  GrantScope Scope;
  types::ID ID;
  List<Permission> Permissions;
};

struct FolderInput {
  FolderType Type;
  std::optional<types::Storage> Storage;
  std::optional<std::string> StoragePath;
  std::string Name;
  std::optional<types::ID> ParentFolderID;
  List<std::shared_ptr<GrantInput>> Grants;
  List<std::shared_ptr<HeaderInput>> Headers;
  List<std::shared_ptr<HeaderInput>> UserHeaders;
  List<std::shared_ptr<VariableInput>> Variables;
  List<std::shared_ptr<VariableInput>> UserVariables;
  List<std::shared_ptr<QueryParamInput>> Params;
  List<std::shared_ptr<QueryParamInput>> UserParams;
  std::shared_ptr<AuthenticationInput> Authentication;
  std::optional<std::int64_t> SortNumber;
  std::optional<FolderExecutionMode> ExecutionMode;
  std::shared_ptr<ProxyInput> Proxy;
  std::optional<std::string> ExternalID;
  std::optional<std::string> ExternalParentID;
  std::optional<std::string> BeforeScript;
  std::optional<std::string> AfterScript;
  std::optional<double> Timeout;
  std::optional<double> Delay;
  std::optional<std::int64_t> AllocatedMemory;
  std::optional<types::SSLVerification> SSLVerification;
  std::optional<types::FollowRedirects> FollowRedirects;
  std::optional<std::int64_t> MaxRedirects;
  std::optional<HistoryBehaviour> History;
  // Never written: the external identifiers of the folder's children in the file's order.
  List<std::string> Orders;
};

// Name: required, at most 1000 characters.
void DescribeRecord(common::RecordFields& fields, const FolderInput& input);

// The changeable members of a folder; each null member stays unchanged.
struct UpdateFolderInput {
  std::optional<std::string> Name;
  List<std::shared_ptr<GrantInput>> Grants;
  List<std::shared_ptr<HeaderInput>> Headers;
  List<std::shared_ptr<HeaderInput>> UserHeaders;
  std::optional<types::Storage> Storage;
  std::optional<std::string> StoragePath;
  List<std::shared_ptr<VariableInput>> Variables;
  // Absent or true: `Variables` replace the stored ones; false: they are merged into them.
  std::optional<bool> OverwriteVariables;
  List<std::shared_ptr<VariableInput>> UserVariables;
  // The same for the caller's own `UserVariables`.
  std::optional<bool> OverwriteUserVariables;
  List<std::shared_ptr<QueryParamInput>> Params;
  List<std::shared_ptr<QueryParamInput>> UserParams;
  std::shared_ptr<AuthenticationInput> Authentication;
  std::optional<std::int64_t> SortNumber;
  std::optional<FolderExecutionMode> ExecutionMode;
  std::shared_ptr<ProxyInput> Proxy;
  std::optional<std::string> BeforeScript;
  std::optional<std::string> AfterScript;
  std::optional<double> Delay;
  std::optional<std::int64_t> AllocatedMemory;
  std::optional<double> Timeout;
  std::optional<types::ID> ParentFolderID;
  std::optional<types::SSLVerification> SslVerification;
  std::optional<types::FollowRedirects> FollowRedirects;
  std::optional<std::int64_t> MaxRedirects;
  std::optional<HistoryBehaviour> History;
};

// Name: when given, 1 to 1000 characters.
void DescribeRecord(common::RecordFields& fields, const UpdateFolderInput& input);

}  // namespace corvantis::types

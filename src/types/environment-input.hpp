// The inputs of environments and of changes to globals.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/list.hpp"

namespace corvantis::types {

struct AuthenticationInput;

// One value of a global in an environment. The environment importer matches existing globals,
// and creates missing ones, by `Name`.
struct GlobalValueInput {
  types::ID GlobalID;
  std::string Name;
  std::string Value;
  std::optional<bool> Visible;
};

// An environment to add.
struct AddEnvironmentInput {
  std::string Name;
  EnvironmentType Type;
  List<std::shared_ptr<GlobalValueInput>> GlobalValues;
  std::shared_ptr<AuthenticationInput> Authentication;
  std::optional<SSLVerification> SslVerification;
  std::optional<types::FollowRedirects> FollowRedirects;
  std::optional<std::int64_t> MaxRedirects;
  std::optional<HistoryBehaviour> History;
  std::optional<double> Timeout;
  std::string ExternalID;
  // Never written: the stored environment's identifier, once added.
  types::ID ID;
};

// One change of a global; every member may be null.
struct GlobalOp {
  std::optional<types::ID> GlobalID;
  std::optional<std::string> Name;
  std::optional<GlobalType> Type;
  std::optional<std::string> Value;
  std::optional<std::string> TraceID;
  std::optional<bool> Unset;
  std::optional<bool> Visible;
};

}  // namespace corvantis::types

// The inputs a reader produces for one scenario and its request steps.
//
// What a file may leave out is held as a null reference (an empty optional, a null pointer, an
// absent list), so that the converters can tell a missing value from an empty one and apply their
// defaults to missing values only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "types/action-input.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/list.hpp"
#include "types/time.hpp"

namespace corvantis::common {
class RecordFields;
}

namespace corvantis::types {

struct AuthenticationInput;
class XFolder;

// A request header or query parameter of a step (same shape).
struct HTTPRequestHeaderInput {
  std::string Name;
  std::string Value;
  bool Included = false;
};

struct HTTPQueryParamInput {
  std::string Name;
  std::string Value;
  bool Included = false;
};

struct HTTPRequestFormFieldInput {
  std::string Name;
  std::string Value;
  bool Included = false;
  std::optional<HTTPRequestFormFieldType> Type;  // null for a text field
  std::optional<std::string> ContentType;
};

struct HTTPRequestBinaryBodyInput {
  std::string Filename;
  std::optional<std::string> Content;  // the file's content
};

// A step's body; every member may be null. The member order differs from the model body.
struct HTTPRequestBodyInput {
  std::optional<std::string> JSON;
  std::optional<std::string> XML;
  std::optional<std::string> HTML;
  std::optional<std::string> Text;
  std::optional<std::string> Yaml;
  std::optional<std::string> Javascript;
  std::optional<std::string> GraphqlQuery;
  std::optional<std::string> GraphqlVariables;
  List<std::shared_ptr<HTTPRequestFormFieldInput>> Form;
  std::optional<std::string> Raw;
  std::shared_ptr<HTTPRequestBinaryBodyInput> Binary;
};

struct HTTPResponseHeaderValidation {
  std::string Name;
  std::string Value;
};

struct HTTPResponseValidationInput {
  // The environment the checks belong to; null, empty or "0" for none.
  std::optional<types::ID> EnvironmentID;
  std::optional<std::int64_t> ResponseTime;
  List<std::int64_t> ResponseCodes;
  std::optional<std::string> ResponseBody;
  List<std::shared_ptr<HTTPResponseHeaderValidation>> ResponseHeaders;
};

struct HTTPCookieInput {
  std::optional<types::ID> ID;
  std::string Name;
  std::optional<std::string> Value;
  std::optional<std::string> Domain;
  std::optional<Time> Expires;
  std::optional<bool> HTTPOnly;
  std::optional<std::int64_t> MaxAge;
  std::optional<std::string> Path;
  std::optional<HTTPCookieSameSitePolicy> SameSite;
  std::optional<bool> Secure;
  std::optional<bool> Included;
  std::optional<bool> Partitioned;
  std::optional<std::string> Raw;
  std::optional<HTTPCookieScope> Scope;
};

// One request step.
struct HTTPRequestInput {
  std::optional<types::ID> ID;
  std::optional<std::int64_t> Index;
  std::string Title;  // empty for a default name
  HTTPRequestType Type;
  std::string URL;
  HTTPRequestMethod Method;
  List<std::shared_ptr<HTTPRequestHeaderInput>> Headers;
  List<std::shared_ptr<HTTPQueryParamInput>> Params;
  std::shared_ptr<HTTPRequestBodyInput> Body;
  List<std::shared_ptr<HTTPResponseValidationInput>> Validations;
  List<std::shared_ptr<ActionInput>> Actions;
  std::shared_ptr<AuthenticationInput> Authentication;
  std::optional<SSLVerification> SslVerification;
  std::optional<types::FollowRedirects> FollowRedirects;
  std::optional<std::int64_t> MaxRedirects;
  std::optional<HistoryBehaviour> History;
  common::Failure Error;  // a reading failure of this step
  std::optional<std::string> BeforeScript;
  std::optional<std::string> AfterScript;
  std::optional<double> Timeout;
  std::optional<std::int64_t> AllocatedMemory;
  List<std::shared_ptr<HTTPCookieInput>> Cookies;
};

// Title: at most 1000 characters.
void DescribeRecord(common::RecordFields& fields, const HTTPRequestInput& input);

// A folder path: the folder names from the top down. A path is its last name and a link to the
// path of the folder above it, so the paths of one tree share what they have in common: every
// scenario under a deep folder holds one link, not a copy of the names above it.
class FolderNames {
 public:
  FolderNames() = default;
  FolderNames(const std::vector<std::string>& names);  // NOLINT: a list of names reads as a path
  FolderNames(std::initializer_list<std::string> names) : FolderNames(std::vector<std::string>(names)) {}

  // This path with the folder `name` below its last one; this path is shared, not copied.
  FolderNames Child(std::string name) const;
  // The path of the folder above the last one; empty for a path of one name.
  FolderNames Parent() const;
  // The last name; the path must not be empty.
  const std::string& Last() const { return last_->name; }
  std::size_t size() const { return last_ == nullptr ? 0 : last_->size; }
  bool empty() const { return last_ == nullptr; }
  // The same for every copy of one path, and for nothing else alive: paths met again are told
  // apart from new ones without comparing their names.
  const void* Identity() const { return last_.get(); }
  // The names spelled out, the top folder first.
  std::vector<std::string> Names() const;

  friend bool operator==(const FolderNames& a, const FolderNames& b);

 private:
  struct Link {
    std::shared_ptr<const Link> up;
    std::string name;
    std::size_t size;  // names from the top down to this one
  };
  explicit FolderNames(std::shared_ptr<const Link> last) : last_(std::move(last)) {}
  std::shared_ptr<const Link> last_;
};

// One scenario as a reader found it.
struct ScenarioInput {
  std::string Title;
  std::optional<std::string> RefID;
  List<types::ID> FolderIds;
  List<std::shared_ptr<HTTPRequestInput>> Steps;
  ScenarioScope Scope;
  List<std::string> Tags;
  // Folder paths, each the folder names from the top down (Insomnia, OpenAPI and Swagger readers).
  List<FolderNames> Paths;
  // A reading failure of this scenario: when set, its import record is ERRORED with this text.
  common::Failure Error;
  std::optional<std::int64_t> SortNumber;
  // Never written: the folder node the scenario lies in, its source text, and the source file's
  // identifier of its folder.
  std::shared_ptr<XFolder> Parent;
  std::string Raw;
  std::optional<std::string> ExternalFolderID;
};

// Title: required, at most 1000 characters; every step by its own rules.
void DescribeRecord(common::RecordFields& fields, const ScenarioInput& input);

// A change of a scenario (wider service; no reader fills it).
struct UpdateScenarioInput {
  std::optional<std::string> Title;
  List<types::ID> FolderIds;
  std::optional<std::int64_t> SortNumber;
  List<std::shared_ptr<HTTPRequestInput>> Steps;
};

// Title: at most 100 characters when given; every step by its own rules.
void DescribeRecord(common::RecordFields& fields, const UpdateScenarioInput& input);

}  // namespace corvantis::types

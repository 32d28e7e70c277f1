// Model parts that OpenAPI 3 and Swagger 2 write alike: the info block, security schemes and
// requirements, and the result of building a model.
#pragma once

#include <string>
#include <vector>

#include "common/apidoc/schema.hpp"
#include "common/failure.hpp"

namespace corvantis::common::apidoc {

struct DocumentInfo {
  std::string Title;  // empty when `info` or its `title` is absent
};

// A security scheme (OpenAPI 3 `components.securitySchemes`, Swagger 2 `securityDefinitions`).
// Texts are as written ("apiKey", "basic", "http", "oauth2", ...); empty when absent.
struct SecurityScheme {
  std::string Type;
  std::string In;
  std::string Name;
};

// One security requirement: scheme names, in document order, each with its scopes.
using SecurityRequirement = OrderedMap<std::vector<std::string>>;

// A built model and every model error met while building it (empty when there were none). The
// model is given even with errors; the faulty parts are left out of it.
template <class M>
struct ModelBuild {
  M Model;
  std::vector<Failure> Errors;
};

}  // namespace corvantis::common::apidoc

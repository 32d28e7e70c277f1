// `HTTPCookie`: a cookie kept for a workspace or for one user of it, as a step sends it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/failure.hpp"
#include "common/type-traits.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/time.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

struct HTTPCookie {
  types::ID ID;
  std::string Name;
  std::string Value;
  std::optional<std::string> Domain;
  std::optional<Time> Expires;
  std::optional<bool> HTTPOnly;
  std::optional<std::int64_t> MaxAge;
  std::optional<std::string> Path;
  std::optional<HTTPCookieSameSitePolicy> SameSite;
  std::optional<bool> Secure;
  std::optional<bool> Partitioned;
  bool Included = false;
  std::string Raw;
  Time CreatedAt;
  Time ValueUpdatedAt;
  // Soft-deletion time; zero while the cookie lives. Never written.
  Time DeletedAt;
  // Not stored: derived from `UserID` by `patch`.
  HTTPCookieScope Scope;
  // The owners; `UserID` is zero for a workspace cookie. Never written.
  types::ID WorkspaceID;
  types::ID UserID;

  // Derives `Scope` from the owner: WORKSPACE when `UserID` is zero (empty or "0"), else USER.
  void patch();

  // Hooks of the database layer after a cookie row was read, inserted or updated: each derives the
  // scope (`patch`) and never fails.
  common::Failure AfterSelect();
  common::Failure AfterInsert();
  common::Failure AfterUpdate();
};

// The keys, in the order they are written (common/record-json.hpp).
template <common::MaybeConst<HTTPCookie> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("id", r.ID).Field("name", r.Name).Field("value", r.Value).Field("domain", r.Domain);
  v.Field("expires", r.Expires).Field("httpOnly", r.HTTPOnly).Field("maxAge", r.MaxAge);
  v.Field("path", r.Path).Field("sameSite", r.SameSite).Field("secure", r.Secure);
  v.Field("partitioned", r.Partitioned).Field("included", r.Included).Field("raw", r.Raw);
  v.Field("createdAt", r.CreatedAt).Field("valueUpdatedAt", r.ValueUpdatedAt).Field("scope", r.Scope);
}

void WriteJson(common::JsonWriter& writer, const HTTPCookie& cookie);

}  // namespace corvantis::types

// Readers of the model records that database rows keep inside their JSON columns: identifiers,
// times, enumerations, folder grants, headers, query parameters and variables, step query
// parameters, cookies, authentication and proxy settings, and rich-text drafts.
//
// Each reads the form its `WriteJson` writes, walking the record's one field list (its
// `VisitFields`, common/record-json.hpp), under the rules of `common/json-reader.hpp`:
// identifiers are read from their public form into their raw form, times from RFC 3339 text,
// enumerations as their bare text, unchecked.
//
// Use these for the model records kept in JSON columns; the rules and the base kinds (texts,
// numbers, lists, maps) are common/json-reader.hpp. Documents from outside are read with
// common/json-path.hpp instead.
#pragma once

#include "common/json-reader.hpp"
#include "types/authentication.hpp"
#include "types/cookie.hpp"
#include "types/draft.hpp"
#include "types/enums.hpp"
#include "types/folder.hpp"
#include "types/id.hpp"
#include "types/proxy.hpp"
#include "types/scenario.hpp"
#include "types/time.hpp"

namespace corvantis::types {

// A JSON string in public form; fails when it is not a decimal number or a 26-character text.
common::Failure ReadJson(const common::JsonTree& value, ID& out);

// Any JSON string, kept unchecked.
template <class E>
common::Failure ReadJson(const common::JsonTree& value, TextType<E>& out) {
  if (value.is_null()) return {};
  if (!value.is_string()) return common::JsonKindMismatch(value, E::kName);
  static_cast<E&>(out) = E(value.get<std::string>());
  return {};
}

// Reads scope, id and permissions; the loaded role, team and user are not read back.
common::Failure ReadJson(const common::JsonTree& value, Grant& out);
common::Failure ReadJson(const common::JsonTree& value, Header& out);
common::Failure ReadJson(const common::JsonTree& value, QueryParam& out);
common::Failure ReadJson(const common::JsonTree& value, Variable& out);
common::Failure ReadJson(const common::JsonTree& value, HTTPQueryParam& out);
// Every written key; the owner and the deletion time are never written, so they stay unchanged.
common::Failure ReadJson(const common::JsonTree& value, HTTPCookie& out);

common::Failure ReadJson(const common::JsonTree& value, BasicAuthenticationSettings& out);
common::Failure ReadJson(const common::JsonTree& value, BearerTokenAuthenticationSettings& out);
common::Failure ReadJson(const common::JsonTree& value, APIKeyAuthenticationSettings& out);
common::Failure ReadJson(const common::JsonTree& value, OAuth2Settings& out);
common::Failure ReadJson(const common::JsonTree& value, OAuth1Settings& out);
common::Failure ReadJson(const common::JsonTree& value, NTLMSettings& out);
common::Failure ReadJson(const common::JsonTree& value, AWSSignatureAuthenticationSettings& out);
common::Failure ReadJson(const common::JsonTree& value, AkamaiEdgeGridAuthenticationSettings& out);
common::Failure ReadJson(const common::JsonTree& value, Authentication& out);

common::Failure ReadJson(const common::JsonTree& value, ProxyServer& out);
common::Failure ReadJson(const common::JsonTree& value, Proxy& out);

common::Failure ReadJson(const common::JsonTree& value, DraftEntityRange& out);
common::Failure ReadJson(const common::JsonTree& value, DraftBlock& out);
// Always as the JSON value, null included.
common::Failure ReadJson(const common::JsonTree& value, DraftEntityMeta& out);
common::Failure ReadJson(const common::JsonTree& value, DraftEntityData& out);
common::Failure ReadJson(const common::JsonTree& value, DraftEntity& out);
// The entity map's keys must be decimal integers.
common::Failure ReadJson(const common::JsonTree& value, DraftState& out);

}  // namespace corvantis::types

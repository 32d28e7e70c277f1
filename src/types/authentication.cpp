#include "types/authentication.hpp"

#include "common/record-json.hpp"

namespace corvantis::types {

void WriteJson(common::JsonWriter& w, const BasicAuthenticationSettings& v) { common::WriteRecord(w, v); }

void WriteJson(common::JsonWriter& w, const BearerTokenAuthenticationSettings& v) { common::WriteRecord(w, v); }

void WriteJson(common::JsonWriter& w, const APIKeyAuthenticationSettings& v) { common::WriteRecord(w, v); }

void WriteJson(common::JsonWriter& w, const OAuth2Settings& v) { common::WriteRecord(w, v); }

void WriteJson(common::JsonWriter& w, const OAuth1Settings& v) { common::WriteRecord(w, v); }

void WriteJson(common::JsonWriter& w, const NTLMSettings& v) { common::WriteRecord(w, v); }

void WriteJson(common::JsonWriter& w, const AWSSignatureAuthenticationSettings& v) { common::WriteRecord(w, v); }

void WriteJson(common::JsonWriter& w, const AkamaiEdgeGridAuthenticationSettings& v) { common::WriteRecord(w, v); }

void WriteJson(common::JsonWriter& w, const Authentication& v) { common::WriteRecord(w, v); }

}  // namespace corvantis::types

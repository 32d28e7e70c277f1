// JSON writers of the authentication settings; the eight-block record is written once per change.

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

namespace {

// Whether two settings blocks hold the same: both absent, or both there with equal members.
template <class Block>
bool SameBlock(const std::shared_ptr<Block>& a, const std::shared_ptr<Block>& b) {
  return a == nullptr ? b == nullptr : b != nullptr && *a == *b;
}

template <class Block>
std::shared_ptr<Block> CopyOf(const std::shared_ptr<Block>& block) {
  return block == nullptr ? nullptr : std::make_shared<Block>(*block);
}

bool SameSettings(const Authentication& a, const Authentication& b) {
  return a.Type == b.Type && SameBlock(a.Basic, b.Basic) && SameBlock(a.BearerToken, b.BearerToken) &&
         SameBlock(a.APIKey, b.APIKey) && SameBlock(a.Oauth2, b.Oauth2) && SameBlock(a.Oauth1, b.Oauth1) &&
         SameBlock(a.Ntlm, b.Ntlm) && SameBlock(a.AwsSignature, b.AwsSignature) &&
         SameBlock(a.AkamaiEdgeGrid, b.AkamaiEdgeGrid);
}

// A copy that shares no block with `v`, so that what is kept does not change with it.
Authentication DeepCopy(const Authentication& v) {
  return Authentication{v.Type,         CopyOf(v.Basic), CopyOf(v.BearerToken), CopyOf(v.APIKey),
                        CopyOf(v.Oauth2), CopyOf(v.Oauth1), CopyOf(v.Ntlm),     CopyOf(v.AwsSignature),
                        CopyOf(v.AkamaiEdgeGrid)};
}

}  // namespace

// Every step, folder and environment carries all eight blocks, nearly always the blank ones: the
// text of the last one written is reused while they stay the same.
void WriteJson(common::JsonWriter& w, const Authentication& v) {
  w.Repeated<Authentication>([&](const Authentication& kept) { return SameSettings(v, kept); },
                             [&] { common::WriteRecord(w, v); }, [&] { return DeepCopy(v); });
}

}  // namespace corvantis::types

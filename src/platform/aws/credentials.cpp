// Cloud credentials read from the environment at their first use.

#include "platform/aws/credentials.hpp"

#include <cstdlib>
#include <utility>

namespace corvantis::platform::aws {
namespace {

// Tries `first`, then `second`, which may be null when there is no alternative name. A variable
// set to an empty text is passed over, so an empty AWS_ACCESS_KEY_ID still lets AWS_ACCESS_KEY
// count. An empty result means that neither gave a value.
std::string FirstSet(const EnvLookup& lookup, const char* first, const char* second) {
  for (const char* name : {first, second}) {
    if (name == nullptr) continue;
    auto value = lookup(name);
    if (value && !value->empty()) return *value;
  }
  return {};
}

}  // namespace

EnvLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    // Copied at once, since a later change to the environment may alter the text `getenv` points
    // to.
    return std::string(value);
  };
}

common::Result<Credentials> ReadCredentials(const EnvLookup& lookup) {
  Credentials credentials;
  credentials.access_key = FirstSet(lookup, "AWS_ACCESS_KEY_ID", "AWS_ACCESS_KEY");
  credentials.secret_key = FirstSet(lookup, "AWS_SECRET_ACCESS_KEY", "AWS_SECRET_KEY");
  credentials.session_token = FirstSet(lookup, "AWS_SESSION_TOKEN", nullptr);
  if (credentials.access_key.empty()) {
    return common::Failure::New("aws: no credentials: AWS_ACCESS_KEY_ID (or AWS_ACCESS_KEY) is not set");
  }
  if (credentials.secret_key.empty()) {
    return common::Failure::New("aws: no credentials: AWS_SECRET_ACCESS_KEY (or AWS_SECRET_KEY) is not set");
  }
  return credentials;
}

CredentialSource::CredentialSource(EnvLookup lookup)
    : lookup_(lookup ? std::move(lookup) : ProcessEnvironment()) {}

common::Result<Credentials> CredentialSource::Get() {
  // Held during the read too: callers that arrive while the first read runs wait, and take its
  // result if it succeeded.
  std::lock_guard<std::mutex> lock(mutex_);
  if (cached_) return *cached_;
  auto read = ReadCredentials(lookup_);
  if (!read) return read.error();
  cached_ = *read;
  return *cached_;
}

}  // namespace corvantis::platform::aws

// Credentials for signed cloud requests, read from the environment when the first request is
// signed rather than when the client is made, so start-up never depends on them.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace corvantis::platform::aws {

// Looks up one environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The lookup of the process environment.
EnvLookup ProcessEnvironment();

// An access key pair and the optional session token. Never printed or logged.
struct Credentials {
  std::string access_key;
  std::string secret_key;
  std::string session_token;  // empty when there is none
};

// Reads credentials through `lookup`: the access key from AWS_ACCESS_KEY_ID, else AWS_ACCESS_KEY;
// the secret key from AWS_SECRET_ACCESS_KEY, else AWS_SECRET_KEY; the token from AWS_SESSION_TOKEN.
// An empty variable counts as unset. Fails when either key is missing; the error names the
// variables and never a value.
common::Result<Credentials> ReadCredentials(const EnvLookup& lookup);

// Reads the credentials on first use and keeps the first complete set; a failed read is retried
// on the next use, so variables set after the client was made are picked up. Thread-safe.
class CredentialSource {
 public:
  // An empty `lookup` reads the process environment.
  explicit CredentialSource(EnvLookup lookup);

  common::Result<Credentials> Get();

 private:
  EnvLookup lookup_;
  std::mutex mutex_;
  std::optional<Credentials> cached_;
};

}  // namespace corvantis::platform::aws

// A cloud session: the region, the credential source and the transport shared by the clients
// made on it. It signs each request just before sending it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "platform/aws/credentials.hpp"
#include "platform/aws/signer.hpp"
#include "platform/aws/transport.hpp"

namespace corvantis::platform::aws {

using Clock = std::function<std::chrono::system_clock::time_point()>;

struct SessionSettings {
  std::string region;
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds request_timeout{120000};
  // Set: every request of the session ends by then (see TransportSettings).
  std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt;
  EnvLookup environment;                 // empty: the process environment
  std::shared_ptr<Transport> transport;  // empty: the libcurl transport
  Clock clock;                           // empty: the system clock
};

// An endpoint split for signing: "http://127.0.0.1:4566" gives scheme "http", host
// "127.0.0.1:4566". The scheme's default port is left out of `host`, as the Host header has it.
struct Endpoint {
  std::string scheme;
  std::string host;
  std::string base;  // "scheme://host"
};

// Parses "http[s]://host[:port][/]"; any other form fails with a text naming the endpoint.
common::Result<Endpoint> ParseEndpoint(const std::string& text);

// A request before signing.
struct AwsRequest {
  std::string method;
  std::string path = "/";  // already URI-encoded; sent and signed as it is
  Pairs query;             // not yet encoded
  Pairs headers;
  std::string body;
  bool content_sha256_header = false;  // S3 wants the payload hash as x-amz-content-sha256
};

class Session {
 public:
  // Fails only when the transport can't be made (the libcurl transport always can: it opens the
  // library at its first request). Neither credentials nor the region are looked at here.
  static common::Result<std::shared_ptr<Session>> New(SessionSettings settings);

  const std::string& Region() const { return settings_.region; }

  // Signs `request` for `service` at `endpoint`. Fails, before any connection, when the region is
  // empty or the credentials are missing.
  common::Result<HttpRequest> Sign(const Endpoint& endpoint, const std::string& service, AwsRequest request);

  // The failure `Sign` would give now for a missing region or missing credentials, or none: lets
  // a caller skip gathering a large body for a request that cannot go out.
  common::Failure CheckSignable();

  // Signs and sends; returns once the status is known.
  common::Result<HttpResponse> Send(const Endpoint& endpoint, const std::string& service, AwsRequest request);

  // A presigned address of `request` (its headers and body are ignored), valid `expires_seconds`.
  common::Result<std::string> Presign(const Endpoint& endpoint, const std::string& service, AwsRequest request,
                                      long expires_seconds);

 private:
  explicit Session(SessionSettings settings);
  common::Failure CheckRegion() const;

  SessionSettings settings_;
  CredentialSource credentials_;
};

}  // namespace corvantis::platform::aws

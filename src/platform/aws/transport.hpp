// The HTTP transport under signed cloud requests: a libcurl implementation and the seam through
// which tests hand in canned responses.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace corvantis::platform::aws {

struct HttpRequest {
  std::string method;
  std::string url;  // fully encoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// A response body read piece by piece. The owner must `Close` it (the destructor closes too).
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  // Reads up to `size` bytes into `buffer`; 0 at the end of the body. Fails when the transfer does.
  virtual common::Result<size_t> Read(char* buffer, size_t size) = 0;
  // Ends the transfer and frees it; reading afterwards gives the end of the body.
  virtual void Close() = 0;
};

// Reads `stream` to its end, failing with the stream's error; `limit` bounds what is kept (the rest
// is read and dropped).
common::Result<std::string> ReadAll(BodyStream& stream, size_t limit = static_cast<size_t>(-1));

// A body held in memory.
class StringBodyStream final : public BodyStream {
 public:
  explicit StringBodyStream(std::string body) : body_(std::move(body)) {}
  common::Result<size_t> Read(char* buffer, size_t size) override;
  void Close() override { offset_ = body_.size(); }

 private:
  std::string body_;
  size_t offset_ = 0;
};

// A response whose status and headers are known and whose body may still be on the wire.
struct HttpResponse {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names as received
  std::unique_ptr<BodyStream> body;

  // The first header of that name (case-insensitive), "" when absent.
  std::string Header(std::string_view name) const;
};

// True for a 2xx status.
inline bool IsSuccess(long status) { return status >= 200 && status < 300; }

// Reads the whole body of `response` and closes it. Of an error response's body at most
// `error_limit` bytes are kept: error documents are short.
common::Result<std::string> ReadBody(HttpResponse& response, size_t error_limit = 1 << 16);

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends `request` and returns as soon as the status and headers are in. A failure means no
  // HTTP response came (connection, timeout); an error status is a response, not a failure.
  virtual common::Result<HttpResponse> Send(const HttpRequest& request) = 0;
};

struct TransportSettings {
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds request_timeout{120000};  // the whole exchange, body included
  // Set: no exchange runs past this moment (its timeouts are cut to the time left), and one that
  // would start after it fails at once.
  std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt;
};

// The libcurl transport: TLS peers always verified, no redirects followed, the path sent as given
// (no dot segments resolved). Making it loads nothing and does not fail: libcurl is opened at the
// first `Send` of the process, which fails with "aws: the HTTP layer can't start: <why>" when the
// library, one of its functions or its global set-up is missing (every later `Send` the same).
common::Result<std::shared_ptr<Transport>> NewCurlTransport(const TransportSettings& settings);

}  // namespace corvantis::platform::aws

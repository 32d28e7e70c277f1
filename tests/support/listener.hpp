// Loopback TCP listeners that show whether, and with what, a client tried to connect: one that
// never accepts, and a small HTTP server that records each request and answers it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/cloud.hpp"

namespace corvantis::testing {

class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // "http://127.0.0.1:<port>".
  std::string Endpoint() const;
  // True when a connection is waiting to be accepted.
  bool SawConnection() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port that nothing listens on (bound, then released).
int ClosedLoopbackPort();

// One HTTP request as it came over the wire.
struct RecordedRequest {
  std::string head;  // request line and header lines, CRLF-separated, without the blank line
  std::string body;  // by Content-Length; empty without one

  // "POST / HTTP/1.1" and the like.
  std::string RequestLine() const;
  // The value of header `name` (case-insensitive), trimmed; "" when absent.
  std::string Header(const std::string& name) const;
};

// An HTTP/1.1 server on a loopback port that handles one connection at a time on its own thread:
// it reads one request, keeps it, sends `answer` with "Connection: close" and closes. Counts every
// accepted connection, also one that sent no complete request. Stopped by its destructor.
class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(CannedResponse answer = {200, {{"Content-Type", "application/x-amz-json-1.0"}}, "{}"});
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // "http://127.0.0.1:<port>".
  std::string Endpoint() const;
  int Port() const { return port_; }
  // Connections accepted so far.
  int Connections() const;
  // The requests read so far, in arrival order.
  std::vector<RecordedRequest> Requests() const;

 private:
  void Serve();
  void Handle(int connection);

  CannedResponse answer_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  int connections_ = 0;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

}  // namespace corvantis::testing

// A loopback TCP listener that never accepts, to show whether a client tried to connect.
#pragma once

#include <string>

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

}  // namespace corvantis::testing

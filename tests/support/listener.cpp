#include "support/listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvantis::testing {
namespace {

int BindLoopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fd;
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

LoopbackListener::LoopbackListener() {
  fd_ = BindLoopback(port_);
  if (fd_ >= 0) listen(fd_, 4);
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) close(fd_);
}

std::string LoopbackListener::Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

bool LoopbackListener::SawConnection() const {
  pollfd entry{fd_, POLLIN, 0};
  return poll(&entry, 1, 50) > 0 && (entry.revents & POLLIN) != 0;
}

int ClosedLoopbackPort() {
  int port = 0;
  const int fd = BindLoopback(port);
  if (fd >= 0) close(fd);
  return port;
}

}  // namespace corvantis::testing

#include "support/listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <utility>

namespace corvantis::testing {
namespace {

// Returns the socket even when binding fails, so the caller still has to close it; `port` is then
// left as it was. A negative result means there is no socket.
int BindLoopback(int& port) {
  // Close-on-exec, so a converter started as a child process holds no listener of the test.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which `getsockname` reads back below.
  address.sin_port = 0;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fd;
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Waits up to `timeout_ms` for `fd` to become readable.
bool Readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  // A hang-up counts as readable, so that the following `recv` reports the end instead of the wait
  // running out.
  return poll(&entry, 1, timeout_ms) > 0 && (entry.revents & (POLLIN | POLLHUP)) != 0;
}

void SendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    // `send` may take only part of the text, hence the loop. MSG_NOSIGNAL turns a client that has
    // gone away into an error return; otherwise SIGPIPE would end the test process.
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::string ReasonPhrase(long status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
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
  // Waits up to 50 ms for a connection to arrive. It is not accepted, so asking again gives the
  // same answer.
  return poll(&entry, 1, 50) > 0 && (entry.revents & POLLIN) != 0;
}

int ClosedLoopbackPort() {
  int port = 0;
  const int fd = BindLoopback(port);
  if (fd >= 0) close(fd);
  return port;
}

std::string RecordedRequest::RequestLine() const { return head.substr(0, head.find("\r\n")); }

std::string RecordedRequest::Header(const std::string& name) const {
  const std::string wanted = Lower(name);
  // Starting at the first CRLF skips the request line. The last header has no CRLF after it, so
  // `end` is npos there and ends the loop. The first header of that name wins.
  std::size_t start = head.find("\r\n");
  while (start != std::string::npos) {
    start += 2;
    const std::size_t end = head.find("\r\n", start);
    const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && Lower(line.substr(0, colon)) == wanted) return Trim(line.substr(colon + 1));
    start = end;
  }
  return "";
}

LoopbackHttpServer::LoopbackHttpServer(CannedResponse answer) : answer_(std::move(answer)) {
  fd_ = BindLoopback(port_);
  if (fd_ >= 0) listen(fd_, 16);
  // Started last, because the thread reads `fd_` at once and must find it bound and listening.
  thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // The flag must be set before the join, as it is what ends the loop in `Serve`; the socket is
  // closed only after the join, because the thread polls it until then.
  stopping_ = true;
  thread_.join();
  if (fd_ >= 0) close(fd_);
}

std::string LoopbackHttpServer::Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

int LoopbackHttpServer::Connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::Serve() {
  while (!stopping_ && fd_ >= 0) {
    // The short wait lets the loop look at `stopping_` about every 20 ms while no client comes.
    if (!Readable(fd_, 20)) continue;
    const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++connections_;
    }
    // Called without the lock, since `Handle` takes the same non-recursive mutex to record the
    // request.
    Handle(connection);
    close(connection);
  }
}

void LoopbackHttpServer::Handle(int connection) {
  // A client that stalls for this long is dropped, so the destructor never waits on it.
  constexpr int kIdleMs = 5000;
  std::string data;
  char buffer[4096];
  std::size_t head_end = std::string::npos;
  std::size_t body_size = 0;
  while (!stopping_) {
    // The 4 is the blank line's "\r\n\r\n". For "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"
    // the head ends at 34, so reading stops at 34 + 4 + 2 = 40 bytes.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + body_size) break;
    if (!Readable(connection, kIdleMs)) return;
    const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, static_cast<std::size_t>(n));
    if (head_end == std::string::npos) {
      head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        RecordedRequest probe{data.substr(0, head_end), ""};
        // A missing header gives "", which converts to 0, so the request is complete once its head
        // is.
        body_size = static_cast<std::size_t>(std::strtoull(probe.Header("Content-Length").c_str(), nullptr, 10));
        // A client that sent this header may hold its body back until it gets the interim answer.
        if (Lower(probe.Header("Expect")) == "100-continue") SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
      }
    }
  }
  if (head_end == std::string::npos) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the answer is sent, so a client that has its response can already find the
    // request in `Requests()`.
    requests_.push_back({data.substr(0, head_end), data.substr(head_end + 4, body_size)});
  }
  std::string response = "HTTP/1.1 " + std::to_string(answer_.status) + " " + ReasonPhrase(answer_.status) + "\r\n";
  for (const auto& [name, value] : answer_.headers) response += name + ": " + value + "\r\n";
  response += "Content-Length: " + std::to_string(answer_.body.size()) + "\r\nConnection: close\r\n\r\n";
  response += answer_.body;
  SendAll(connection, response);
}

}  // namespace corvantis::testing

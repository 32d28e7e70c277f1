/*
 * Adds latency between a client and a local server by keeping each chunk in memory until it falls
 * due. One acceptor thread pairs an accepted client with a new connection to the target port, and
 * each pair gets two threads, one per direction, so traffic one way does not wait for the other. A
 * mutex guards the stop flag and the lists of sockets and threads, and the destructor depends on
 * an order: flag and shutdown, then join, then close. Two URL helpers point a database URL at a
 * local port and read the port it names.
 */
#include "support/delaying-relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <string>
#include <utility>

namespace corvantis::testing {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// Small messages go out at once, as the client and the server send them.
void NoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would by
    // default end the whole test process.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

std::unique_ptr<DelayingRelay> DelayingRelay::Start(int target_port, std::chrono::milliseconds delay,
                                                    ClientChunk on_client_chunk) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel pick a free port, and getsockname below writes the chosen one back into
  // this address.
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ADD_FAILURE() << "the relay cannot listen on loopback: errno " << errno;
    if (fd >= 0) close(fd);
    return nullptr;
  }
  return std::unique_ptr<DelayingRelay>(
      new DelayingRelay(fd, ntohs(address.sin_port), target_port, delay, std::move(on_client_chunk)));
}

DelayingRelay::DelayingRelay(int listener, int port, int target_port, std::chrono::milliseconds delay,
                             ClientChunk on_client_chunk)
    : listener_(listener),
      port_(port),
      target_port_(target_port),
      delay_(delay),
      on_client_chunk_(std::move(on_client_chunk)) {
  // Started in the body, once every member is initialised, because the thread uses them at once.
  acceptor_ = std::thread([this] { Accept(); });
}

DelayingRelay::~DelayingRelay() {
  {
    // Under the lock, a connection is either already listed and shut down here, or the acceptor
    // sees the flag before taking it. The lock must be released before the join, since the
    // acceptor needs it to read the flag.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
  }
  acceptor_.join();
  // No thread is added once the acceptor has ended.
  for (std::thread& thread : threads_) thread.join();
  // Closing waits until the threads have ended, so none of them can use a descriptor number that
  // already belongs to something else.
  for (int fd : sockets_) close(fd);
  close(listener_);
}

void DelayingRelay::Accept() {
  while (true) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms limit bounds how long a stop goes unnoticed while nobody connects.
    const int ready = ::poll(&waiting, 1, 50);
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (ready <= 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = Loopback(target_port_);
    // With no server to relay to, the client sees its accepted connection close instead of a
    // refused one, and the relay goes on accepting.
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
      close(client);
      if (server >= 0) close(server);
      continue;
    }
    NoDelay(client);
    NoDelay(server);
    sockets_.push_back(client);
    sockets_.push_back(server);
    threads_.emplace_back([this, client, server] { Relay(client, server, true); });
    threads_.emplace_back([this, client, server] { Relay(server, client, false); });
  }
}

void DelayingRelay::Relay(int from, int to, bool from_client) {
  struct Chunk {
    Clock::time_point due;
    std::string bytes;  // empty: the end of the stream
  };
  std::deque<Chunk> held;
  bool reading = true;
  char buffer[16384];
  while (reading || !held.empty()) {
    int wait = -1;
    if (!held.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(held.front().due - Clock::now());
      // The cast drops fractions, so 0.4 ms left becomes 0; adding 1 makes poll sleep 1 ms instead
      // of spinning until the chunk is due. An overdue chunk gives 0, and an empty queue keeps -1,
      // which waits for input without limit.
      wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count() + 1));
    }
    if (reading) {
      pollfd waiting{from, POLLIN, 0};
      const int ready = ::poll(&waiting, 1, wait);
      if (ready > 0) {
        const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          // A receive error counts as the end of the stream too. The end is queued like a chunk,
          // so it arrives after the bytes before it and with the same delay.
          reading = false;
          held.push_back({Clock::now() + delay_, std::string()});
        } else {
          held.push_back({Clock::now() + delay_, std::string(buffer, static_cast<std::size_t>(got))});
        }
        continue;
      }
    } else {
      std::this_thread::sleep_until(held.front().due);
    }
    // The delay is constant and the clock never goes back, so the front chunk is the earliest due
    // and the rest need no look.
    while (!held.empty() && held.front().due <= Clock::now()) {
      Chunk chunk = std::move(held.front());
      held.pop_front();
      if (chunk.bytes.empty()) {
        // Only the sending half is closed, so the answer can still flow back through the other
        // thread.
        shutdown(to, SHUT_WR);
        continue;
      }
      if (from_client && on_client_chunk_) on_client_chunk_(chunk.bytes);
      if (!WriteAll(to, chunk.bytes)) {
        // The other side is gone: so is this one.
        shutdown(from, SHUT_RDWR);
        shutdown(to, SHUT_RDWR);
        return;
      }
    }
  }
}

std::string ThroughPort(const std::string& url, int port) {
  const std::size_t scheme = url.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t end = url.find_first_of("/?", start);
  const std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const std::size_t at = authority.rfind('@');
  const std::string user = at == std::string::npos ? "" : authority.substr(0, at + 1);
  return url.substr(0, start) + user + "127.0.0.1:" + std::to_string(port) +
         (end == std::string::npos ? "" : url.substr(end));
}

int PortOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t end = url.find_first_of("/?", start);
  const std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const std::size_t at = authority.rfind('@');
  const std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
  // The user part is cut off first, so the colon of a user:password pair is not taken for the
  // port's.
  const std::size_t colon = host.rfind(':');
  if (colon == std::string::npos) return 5432;
  return std::stoi(host.substr(colon + 1));
}

}  // namespace corvantis::testing

// A TCP relay on loopback that holds every chunk of bytes for a while before passing it on, as a
// server in another zone answers: each connection made to the relay is relayed to a port of
// 127.0.0.1, and whatever either side sends reaches the other `delay` later. Started by a test and
// stopped when it is destroyed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvantis::testing {

class DelayingRelay {
 public:
  // What the relay does with a chunk the client sent, when its delay is over and just before it
  // passes it on: the chunk waits until this returns, and so does all the client sends after it.
  using ClientChunk = std::function<void(std::string_view bytes)>;

  // A relay on a free port of 127.0.0.1 to `target_port` of 127.0.0.1; null (and a test failure)
  // when it cannot listen.
  static std::unique_ptr<DelayingRelay> Start(int target_port, std::chrono::milliseconds delay,
                                              ClientChunk on_client_chunk = {});
  // Closes every connection and joins the relay's threads.
  ~DelayingRelay();
  DelayingRelay(const DelayingRelay&) = delete;
  DelayingRelay& operator=(const DelayingRelay&) = delete;

  int Port() const { return port_; }

 private:
  DelayingRelay(int listener, int port, int target_port, std::chrono::milliseconds delay, ClientChunk on_client_chunk);
  void Accept();
  // Passes what `from` sends on to `to`, each chunk `delay_` after it came.
  void Relay(int from, int to, bool from_client);

  int listener_;
  int port_;
  int target_port_;
  std::chrono::milliseconds delay_;
  ClientChunk on_client_chunk_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// `url` (postgresql://user@host:port/db?...) with the host and port of `port` on 127.0.0.1.
std::string ThroughPort(const std::string& url, int port);
// The port of a postgresql:// URL; 5432 when it names none.
int PortOf(const std::string& url);

}  // namespace corvantis::testing

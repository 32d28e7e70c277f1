// ULIDs: kernel random bytes pooled per thread and process, Crockford base-32 text, the generator.

#include "common/ulid.hpp"

#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <random>
#include <utility>

namespace corvantis::common {
namespace {

constexpr char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::uint64_t kMaxMillis = (std::uint64_t{1} << 48) - 1;

std::uint64_t Milliseconds(const Time& now) {
  if (now.Unix() < 0) return 0;
  const auto seconds = static_cast<std::uint64_t>(now.Unix());
  if (seconds > kMaxMillis / 1000) return kMaxMillis;
  const std::uint64_t millis = seconds * 1000 + static_cast<std::uint64_t>(now.Nanosecond()) / 1000000;
  return millis > kMaxMillis ? kMaxMillis : millis;
}

// This process's identifier, asked of the kernel once and again only in a child made by fork:
// the entropy pool compares it for every identifier it hands out, and a system call each time
// costs more than the rest of making one.
std::atomic<pid_t> known_process{0};

void ForgetProcess() { known_process.store(0, std::memory_order_relaxed); }

pid_t ThisProcess() {
  pid_t process = known_process.load(std::memory_order_relaxed);
  if (process != 0) return process;
  static const bool forgotten_in_children = ::pthread_atfork(nullptr, nullptr, ForgetProcess) == 0;
  process = ::getpid();
  // Without the fork handler every call asks the kernel.
  if (forgotten_in_children) known_process.store(process, std::memory_order_relaxed);
  return process;
}

// Fills `bytes` from the kernel's generator; false when it can't. A call can return fewer bytes
// than asked for (or none, when a signal comes first): the rest is asked for again.
bool KernelRandom(std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

UlidRandom SystemUlidEntropy() {
  // A system call costs far more than the bytes it gives, and a reader may make an identifier per
  // element: the bytes are drawn for many identifiers at once. The pool is the thread's own, and a
  // forked child draws its own, so no two processes hand out the same bytes.
  struct Pool {
    std::array<std::uint8_t, 4000> bytes{};
    std::size_t used = 0;
    pid_t owner = -1;
  };
  static_assert(std::tuple_size_v<decltype(Pool::bytes)> % std::tuple_size_v<UlidRandom> == 0);
  thread_local Pool pool;
  UlidRandom random{};
  const pid_t process = ThisProcess();
  if (pool.owner != process || pool.used == pool.bytes.size()) {
    if (!KernelRandom(pool.bytes.data(), pool.bytes.size())) {
      // The kernel's generator can't be asked (a system without getrandom); the standard
      // library's device still is unpredictable.
      pool.owner = -1;
      std::random_device device;
      for (auto& byte : random) byte = static_cast<std::uint8_t>(device());
      return random;
    }
    pool.owner = process;
    pool.used = 0;
  }
  const auto from = pool.bytes.begin() + static_cast<std::ptrdiff_t>(pool.used);
  std::copy(from, from + static_cast<std::ptrdiff_t>(random.size()), random.begin());
  // Bytes handed out are not kept.
  std::fill(from, from + static_cast<std::ptrdiff_t>(random.size()), std::uint8_t{0});
  pool.used += random.size();
  return random;
}

UlidGenerator::UlidGenerator(const XClock& clock, UlidEntropy entropy) : clock_(clock), entropy_(std::move(entropy)) {}

std::string UlidGenerator::New() const { return EncodeUlid(Milliseconds(clock_.Now()), entropy_()); }

std::string EncodeUlid(std::uint64_t milliseconds, const UlidRandom& random) {
  // 128 bits: the 48-bit time, then the 80 random bits; written from the top in 5-bit groups, the
  // first character holding only the top 3 bits (26 * 5 = 130).
  std::uint64_t high = (milliseconds & kMaxMillis) << 16 | std::uint64_t{random[0]} << 8 | random[1];
  std::uint64_t low = 0;
  for (std::size_t idx = 2; idx < random.size(); ++idx) low = low << 8 | random[idx];
  std::string out(26, '0');
  for (std::size_t pos = 26; pos-- > 0;) {
    out[pos] = kCrockford[low & 31];
    low = low >> 5 | (high & 31) << 59;
    high >>= 5;
  }
  return out;
}

const UlidGenerator& SystemUlidGenerator() {
  static const SystemClock clock;
  static const UlidGenerator generator(clock, SystemUlidEntropy);
  return generator;
}

std::string NewUlid() { return SystemUlidGenerator().New(); }

}  // namespace corvantis::common

// The command-line converter: converts the file named by the first argument (or every entry of a
// ".zip" archive) and writes "<path>_converted.json" beside it. Prints nothing on success; every
// failure it cannot absorb stops the program with "panic: <message>" and exit status 2.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "cfg/cfg.hpp"
#include "common/bound.hpp"
#include "common/stop.hpp"
#include "lumatrove/convert.hpp"
#include "lumatrove/interrupt.hpp"
#include "lumatrove/wire-gen.hpp"
#include "msg/emails/emails.hpp"
#include "types/id.hpp"

namespace {

// A run is short and its memory goes back with the process. Pages the process has not touched
// yet are what it pays for most (each first touch is a fault), so memory it frees is kept for
// reuse: large blocks come from the heap instead of a mapping of their own that is unmapped when
// freed, and the free top of the heap is not handed back. Allocation results are unchanged.
void KeepFreedMemory() {
  (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest threshold glibc takes
  (void)mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// Even so, first touches cost 15-25 us per 4 kB page on a virtual machine, half the time of a
// mid-size file. So the heap is grown once, by an address range far larger than a run needs (it
// costs nothing until touched), and the kernel is asked to back that range with 2 MB pages: one
// fault per 2 MB. Growth past the range, and an allocator that is not glibc's heap (a sanitizer's),
// fall back to ordinary pages, as before. Below the trim threshold, so the range is never returned.
// The block that keeps the heap below the range from use (see the end of the function):
void* volatile below_large_pages = nullptr;

// The range backed by large pages, once `BackHeapWithLargePages` has set it up.
std::uintptr_t large_pages_begin = 0;
std::uintptr_t large_pages_end = 0;

void BackHeapWithLargePages() {
  constexpr std::size_t kReserve = std::size_t{512} << 20;
  constexpr std::size_t kProbe = std::size_t{1} << 20;
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  constexpr int kDefaultTopPad = 128 << 10;
  const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  (void)mallopt(M_TOP_PAD, static_cast<int>(kReserve));
  // Larger than the free top of a fresh heap, so the heap grows (by the pad) to serve it.
  void* volatile probe = std::malloc(kProbe);
  const auto at = reinterpret_cast<std::uintptr_t>(probe);
  std::free(probe);
  (void)mallopt(M_TOP_PAD, kDefaultTopPad);
  const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0)) & ~(kLargePage - 1);
  // A 2 MB page takes a large page only if nothing in it was touched before, and the allocator
  // wrote a header just past the probe: the range starts at the next boundary after it.
  const std::uintptr_t first = (at + kProbe + 64 + kLargePage - 1) & ~(kLargePage - 1);
  if (at == 0 || end <= before || end <= first) return;
  if (::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE) == 0) {
    large_pages_begin = first;
    large_pages_end = end;
  }
  // The heap below that boundary is taken by a block that is kept (and never touched past its
  // header), so that what the run allocates comes from the large pages from its first byte on.
  below_large_pages = std::malloc(first - at);
}

// A long run still spends much of its time in the first touches of the heap's large pages: each
// has the kernel clear 2 MB (and, on a virtual machine, the host back it) while the conversion
// waits. The heap is used from the bottom of its range up, so a thread of its own has the kernel
// fill the pages just above those in use before the conversion reaches them (MADV_POPULATE_WRITE,
// which leaves a page already in use as it is). It fills a stretch at a time but one page, which
// it leaves for the conversion to touch: that touch tells it to fill the next stretch while the
// conversion goes through the rest of this one. So no more than a stretch beyond what the run uses
// is ever filled: a quarter of the input's size, at most `kLongestStretch`, which keeps a run
// within the peak memory it is held to (three times the input). An input too small for a stretch
// of two pages starts no thread; without the request (an older kernel) the thread ends at once.
class PagesAhead {
 public:
  static constexpr std::uintptr_t kPage = std::uintptr_t{2} << 20;
  static constexpr std::uintptr_t kLongestStretch = std::uintptr_t{32} << 20;

  // The stretch filled at a time for an input of `input_bytes`; 0 for none.
  static std::uintptr_t StretchFor(off_t input_bytes) {
    const auto quarter = static_cast<std::uintptr_t>(input_bytes) / 4 / kPage * kPage;
    const std::uintptr_t stretch = std::min(kLongestStretch, quarter);
    return stretch >= 2 * kPage ? stretch : 0;
  }

  PagesAhead(std::uintptr_t begin, std::uintptr_t end, std::uintptr_t stretch)
      : begin_(begin), end_(end), stretch_(stretch) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread to spare: the conversion touches its pages first itself, as on a small input.
    }
  }
  ~PagesAhead() {
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
  }
  PagesAhead(const PagesAhead&) = delete;
  PagesAhead& operator=(const PagesAhead&) = delete;

 private:
  static bool Present(std::uintptr_t page) {
    unsigned char state = 0;
    return ::mincore(reinterpret_cast<void*>(page), 1, &state) == 0 && (state & 1) != 0;
  }
  static bool Fill(std::uintptr_t from, std::uintptr_t to) {
    return from >= to || ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
  }

  void Run() {
    std::uintptr_t from = begin_;
    while (!stop_.load(std::memory_order_relaxed)) {
      while (from < end_ && Present(from)) from += kPage;
      if (from >= end_) return;
      const std::uintptr_t to = std::min(end_, from + stretch_);
      const std::uintptr_t mark = from + (to - from) / 2 / kPage * kPage;
      if (!Fill(from, mark) || !Fill(mark + kPage, to)) return;
      // The conversion may also pass the mark without touching it (a block it reserved and left
      // unused): then it is seen above the stretch.
      while (!stop_.load(std::memory_order_relaxed) && !Present(mark) && (to >= end_ || !Present(to))) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      from = to;
    }
  }

  const std::uintptr_t begin_;
  const std::uintptr_t end_;
  const std::uintptr_t stretch_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int Run(int argc, char** argv) {
  using namespace corvantis;
  KeepFreedMemory();
  BackHeapWithLargePages();
  // Start-up: settings first (a bad value stops here), the e-mail templates (switched off in this
  // build, so no file box is opened), then the identifier scrambler, whose three values default
  // to the fixed ones.
  // A signal that ends the run removes the output file being written, whenever it comes; so does
  // a stop, memory that runs out where no caller can be told included.
  lumatrove::EndCleanlyOnSignals();
  lumatrove::EndCleanlyOnStop();
  cfg::LoadAtStart();
  msg::emails::LoadAtStart();
  const cfg::Config& config = cfg::Current();
  types::Configure(config.OptimusPrime, config.OptimusMod, config.OptimusRandom);

  // The graph is built before the argument is looked at, so the table listing happens anyway.
  auto facade = lumatrove::InitDependencies("");
  if (!facade) common::Stop(facade.error().Text());

  if (argc < 2) common::Stop("no file was provided.");
  std::optional<PagesAhead> pages_ahead;
  struct stat input {};
  if (large_pages_end > large_pages_begin && ::stat(argv[1], &input) == 0 && input.st_size > 0) {
    if (const std::uintptr_t stretch = PagesAhead::StretchFor(input.st_size); stretch != 0) {
      pages_ahead.emplace(large_pages_begin, large_pages_end, stretch);
    }
  }
  const lumatrove::ArchiveLimits limits{config.ZipMaxEntryBytes, config.ZipMaxArchiveBytes, config.InputMaxBytes};
  if (common::Failure failure = lumatrove::ConvertFile(**facade, argv[1], limits)) {
    // A bound that stopped the file is named on the line after the failure's own text.
    common::Stop(failure.Text(), common::BoundOf(failure));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    corvantis::common::Stop("runtime: out of memory");
  } catch (const std::exception& error) {
    corvantis::common::Stop(error.what());
  } catch (...) {
    corvantis::common::Stop("unexpected failure");
  }
}

// The heap tuning for one run: the mallopt settings and the 2 MB-page range grown at start-up.

#include "lumatrove/heap-tuning.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace corvantis::lumatrove {
namespace {

// What this file assumes of glibc's allocator (malloc/malloc.c), in one place:
//   - a block below `M_MMAP_THRESHOLD` comes from the heap, and glibc takes that threshold up to
//     32 MiB on a 64-bit system (DEFAULT_MMAP_THRESHOLD_MAX);
//   - the main thread's heap grows by sbrk, by what a request lacks plus `M_TOP_PAD`, and serves
//     requests from its bottom up; its free top is handed back only past `M_TRIM_THRESHOLD`;
//   - a block's header is written within `kHeaderBytes` past the end of the block below it.
constexpr int kLargestMmapThreshold = 32 << 20;
constexpr int kDefaultTopPad = 128 << 10;
constexpr std::uintptr_t kHeaderBytes = 64;
// The kernel's large pages (transparent huge pages on x86-64).
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

// The block that keeps the heap below the large pages from use (see `BackHeapWithLargePages`).
void* volatile below_large_pages = nullptr;

// Whether a limit of the address space or of the data segment holds the run.
bool MemoryLimited() {
  rlimit address_space{};
  rlimit data{};
  return ::getrlimit(RLIMIT_AS, &address_space) != 0 || address_space.rlim_cur != RLIM_INFINITY ||
         ::getrlimit(RLIMIT_DATA, &data) != 0 || data.rlim_cur != RLIM_INFINITY;
}

// A run is short and its memory goes back with the process. Pages the process has not touched
// yet are what it pays for most (each first touch is a fault), so memory it frees is kept for
// reuse: large blocks come from the heap instead of a mapping of their own that is unmapped when
// freed, and the free top of the heap is not handed back.
void KeepFreedMemory() {
  (void)mallopt(M_MMAP_THRESHOLD, kLargestMmapThreshold);
  (void)mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// Even so, first touches cost 15-25 us per 4 kB page on a virtual machine, half the time of a
// mid-size file. So the heap is grown once, by an address range far larger than a run needs (it
// costs nothing until touched), and the kernel is asked to back that range with 2 MB pages: one
// fault per 2 MB. Growth past the range, and an allocator that is not glibc's heap, fall back to
// ordinary pages. Below the trim threshold, so the range is never returned.
void BackHeapWithLargePages() {
  constexpr std::size_t kReserve = std::size_t{512} << 20;
  constexpr std::size_t kProbe = std::size_t{1} << 20;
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
  const std::uintptr_t first = (at + kProbe + kHeaderBytes + kLargePage - 1) & ~(kLargePage - 1);
  if (at == 0 || end <= before || end <= first) return;
  (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  // The heap below that boundary is taken by a block that is kept (and never touched past its
  // header), so that what the run allocates comes from the large pages from its first byte on.
  below_large_pages = std::malloc(first - at);
}

}  // namespace

void TuneHeapForOneRun() {
  if (MemoryLimited()) {
    // Each thread that allocates first gets an arena of its own, which reserves 64 MiB of address
    // space: under a limit of the address space that reserve, not the data, is what runs out.
    (void)mallopt(M_ARENA_MAX, 1);
    return;
  }
  KeepFreedMemory();
  BackHeapWithLargePages();
}

}  // namespace corvantis::lumatrove

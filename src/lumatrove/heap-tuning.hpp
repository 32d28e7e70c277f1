// The converter's heap, tuned for one short run: memory it frees is kept for reuse, and its heap
// is grown once at start-up over a range backed by 2 MB pages, so that the first touches of the
// pages a conversion uses fault once per 2 MB instead of once per 4 kB.
//
// Only a hint to glibc's allocator (heap-tuning.cpp names what it assumes of it): with another
// allocator (a sanitizer's), or a kernel without large pages, only the speed changes. Allocation
// results never change.
#pragma once

namespace corvantis::lumatrove {

// Tunes the heap; to be called once at start-up, before any other thread starts. Under a limit of
// the address space or of the data segment (`ulimit -v`, `ulimit -d`) the heap is not grown ahead
// and freed memory is not kept, since both would take from what the limit leaves the conversion;
// instead every thread allocates from the one arena.
void TuneHeapForOneRun();

}  // namespace corvantis::lumatrove

// How start-up and the entry point end the process on a failure they cannot absorb.
#pragma once

#include <string_view>

namespace corvantis::common {

// Writes "panic: ", `message` and a line break to the standard error stream, then, when `bound`
// is not empty, "cause: ", `bound` and a line break, then a short trace of the call stack, and
// ends the process at once with exit status 2, allocating nothing. Only start-up, the entry point
// and the end of a run that ran out of memory where it cannot be returned (see `BeforeStop`) call
// it; everything else returns its failure.
[[noreturn]] void Stop(std::string_view message, std::string_view bound = {});

// Has `Stop` call `cleanup` first (replacing an earlier one): what must not outlive the process,
// such as its unfinished output file. `cleanup` may run on any thread and must not allocate.
void BeforeStop(void (*cleanup)());

}  // namespace corvantis::common

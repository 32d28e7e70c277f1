// The functions of a shared library opened at run time (dlopen) instead of being linked, for a
// library that only some runs need: the table of its functions is filled with `BindFunction`, and
// a failure says why with `DynamicLoadError`.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace corvantis::common {

// The dynamic loader's last message, or `fallback` when it has none (dlerror is per thread and
// cleared by reading it).
inline std::string DynamicLoadError(std::string_view fallback) {
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : std::string(fallback);
}

// Points `slot` at the function `name` of `library`; false when the library has none.
template <class Function>
bool BindFunction(void* library, const char* name, Function& slot) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) return false;
  slot = reinterpret_cast<Function>(symbol);
  return true;
}

// The table of functions `Api` of a library opened at run time, and why it could not be (empty
// when it was).
template <class Api>
struct RunTimeLibrary {
  Api api{};
  std::string error;

  // The table for a forwarder. Callers check the library before they call into it, so a forwarder
  // reached without it is a fault of its layer: there is no function to call and no value the
  // caller could read as a failure.
  const Api& Functions() const {
    if (!error.empty()) std::abort();
    return api;
  }
};

// The library `soname`, opened at the first call and kept for the life of the process, its table
// filled by `bind(library, api)` (false when a function is missing). One library per `Api`: call
// it from one place.
template <class Api, class Bind>
const RunTimeLibrary<Api>& OpenAtFirstUse(const char* soname, Bind bind) {
  static RunTimeLibrary<Api> library;
  static std::once_flag once;
  std::call_once(once, [&] {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      library.error = DynamicLoadError(std::string(soname) + ": can't be opened");
    } else if (!bind(handle, library.api)) {
      library.error = DynamicLoadError(std::string(soname) + ": no such function");
    }
  });
  return library;
}

}  // namespace corvantis::common

// The functions of a shared library opened at run time (dlopen) instead of being linked, for a
// library that only some runs need: `OpenAtFirstUse` opens it by the soname the build found
// (CORVANTIS_<NAME>_SONAME, cmake/Dependencies.cmake) and fills the table of its functions, and a
// failure says why.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "common/failure.hpp"

// For a list `LIST(X)` of function names: `CORVANTIS_LIBRARY_TABLE(Api, LIST)` declares the
// table `Api` with a slot for each function, of the type of its declaration, named as it is, and
// the `Bind` that `OpenAtFirstUse` fills it with.
#define CORVANTIS_LIBRARY_SLOT(name) decltype(&::name) name;
#define CORVANTIS_LIBRARY_BIND(name) &&::corvantis::common::BindFunction(library, #name, name)
#define CORVANTIS_LIBRARY_TABLE(Api, LIST)                         \
  struct Api {                                                     \
    LIST(CORVANTIS_LIBRARY_SLOT)                                   \
    bool Bind(void* library) { return true LIST(CORVANTIS_LIBRARY_BIND); } \
  }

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

  // The failure `what` followed by why, when the library can't be used; none when it can.
  Failure Check(std::string_view what) const {
    if (error.empty()) return {};
    return Failure::New(std::string(what) + error);
  }

  // The table for a forwarder. Callers check the library before they call into it, so a forwarder
  // reached without it is a fault of its layer: there is no function to call and no value the
  // caller could read as a failure.
  const Api& Functions() const {
    if (!error.empty()) std::abort();
    return api;
  }
};

// What a library needs done once it is bound, before its first use: nothing.
struct NothingToStart {
  template <class Api>
  std::string operator()(const Api&) const {
    return {};
  }
};

// The library `soname`, opened at the first call and kept for the life of the process, its table
// filled by `Api::Bind(library)` (false when a function is missing), then `start(api)` run, which
// says why the library can't start ("" when it did). One library per `Api`: call it from one
// place.
template <class Api, class Start = NothingToStart>
const RunTimeLibrary<Api>& OpenAtFirstUse(const char* soname, Start start = {}) {
  static RunTimeLibrary<Api> library;
  static std::once_flag once;
  std::call_once(once, [&] {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      library.error = DynamicLoadError(std::string(soname) + ": can't be opened");
    } else if (!library.api.Bind(handle)) {
      library.error = DynamicLoadError(std::string(soname) + ": no such function");
    } else {
      library.error = start(library.api);
    }
  });
  return library;
}

}  // namespace corvantis::common

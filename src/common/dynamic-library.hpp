// The functions of a shared library opened at run time (dlopen) instead of being linked, for a
// library that only some runs need: the table of its functions is filled with `BindFunction`, and
// a failure says why with `DynamicLoadError`.
#pragma once

#include <dlfcn.h>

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

}  // namespace corvantis::common

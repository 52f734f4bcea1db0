// Loading a needed library on first use, failing as the dynamic loader fails.
#include "support/required_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace tagwell {
namespace {

[[noreturn]] void Fail(const char* library, const char* why) {
  std::fflush(stdout);
  std::fprintf(stderr, "tagwell: error while loading shared libraries: %s: %s\n", library,
               why != nullptr ? why : "not usable");
  std::_Exit(127);
}

}  // namespace

void* OpenRequiredLibrary(const char* library) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) Fail(library, dlerror());
  return handle;
}

void* RequiredSymbol(void* handle, const char* library, const char* name) {
  dlerror();
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) Fail(library, dlerror());
  return symbol;
}

}  // namespace tagwell

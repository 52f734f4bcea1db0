// Libraries the program needs but loads only when first used (dlopen): when
// one cannot be loaded, the process ends with the dynamic loader's message
// and exit status, as it would have at start had the library been linked.
#pragma once

namespace tagwell {

// The library's handle (loaded for the life of the process).
void* OpenRequiredLibrary(const char* library);
// The address of `name` in the library opened as `library`.
void* RequiredSymbol(void* handle, const char* library, const char* name);

template <typename Function>
Function RequiredFunction(void* handle, const char* library, const char* name) {
  return reinterpret_cast<Function>(RequiredSymbol(handle, library, name));
}

}  // namespace tagwell

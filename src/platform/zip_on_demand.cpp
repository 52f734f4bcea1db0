// libzip loaded on the first call of one of its functions, so that a start
// that opens and saves no workbook never maps libzip and the crypto library
// it links. The libzip functions the program calls are defined here, hidden
// from other modules, and forward to those of the loaded library. A libzip
// function missing here is simply linked from libzip itself (the link keeps
// libzip only when something still needs it).

// Declared without libzip's export attribute, so the definitions below can
// be hidden.
#define ZIP_EXTERN
#include <zip.h>

#include "support/required_library.h"

namespace {

constexpr const char* kLibzip = "libzip.so.4";

// The loaded library's function `name`, of the type of our own definition.
template <typename Function>
Function Real(Function, const char* name) {
  static void* const library = tagwell::OpenRequiredLibrary(kLibzip);
  return tagwell::RequiredFunction<Function>(library, kLibzip, name);
}

}  // namespace

// Each forwarder resolves its function once (thread-safe static).
#define TAGWELL_ZIP(name) static const auto real = Real(&::name, #name); return real

extern "C" {
#pragma GCC visibility push(hidden)

zip_t* zip_open(const char* path, int flags, int* error) { TAGWELL_ZIP(zip_open)(path, flags, error); }
int zip_close(zip_t* zip) { TAGWELL_ZIP(zip_close)(zip); }
void zip_discard(zip_t* zip) { TAGWELL_ZIP(zip_discard)(zip); }
const char* zip_strerror(zip_t* zip) { TAGWELL_ZIP(zip_strerror)(zip); }
void zip_error_init_with_code(zip_error_t* error, int code) { TAGWELL_ZIP(zip_error_init_with_code)(error, code); }
const char* zip_error_strerror(zip_error_t* error) { TAGWELL_ZIP(zip_error_strerror)(error); }
void zip_error_fini(zip_error_t* error) { TAGWELL_ZIP(zip_error_fini)(error); }
zip_int64_t zip_get_num_entries(zip_t* zip, zip_flags_t flags) { TAGWELL_ZIP(zip_get_num_entries)(zip, flags); }
int zip_stat_index(zip_t* zip, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat) {
  TAGWELL_ZIP(zip_stat_index)(zip, index, flags, stat);
}
zip_file_t* zip_fopen_index(zip_t* zip, zip_uint64_t index, zip_flags_t flags) {
  TAGWELL_ZIP(zip_fopen_index)(zip, index, flags);
}
zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t length) {
  TAGWELL_ZIP(zip_fread)(file, buffer, length);
}
int zip_fclose(zip_file_t* file) { TAGWELL_ZIP(zip_fclose)(file); }
const char* zip_file_strerror(zip_file_t* file) { TAGWELL_ZIP(zip_file_strerror)(file); }
zip_source_t* zip_source_buffer(zip_t* zip, const void* data, zip_uint64_t length, int freeData) {
  TAGWELL_ZIP(zip_source_buffer)(zip, data, length, freeData);
}
void zip_source_free(zip_source_t* source) { TAGWELL_ZIP(zip_source_free)(source); }
zip_int64_t zip_file_add(zip_t* zip, const char* name, zip_source_t* source, zip_flags_t flags) {
  TAGWELL_ZIP(zip_file_add)(zip, name, source, flags);
}
int zip_set_file_compression(zip_t* zip, zip_uint64_t index, zip_int32_t method, zip_uint32_t level) {
  TAGWELL_ZIP(zip_set_file_compression)(zip, index, method, level);
}
// The streamed parts of a workbook save: a source whose callback produces the bytes.
zip_source_t* zip_source_function(zip_t* zip, zip_source_callback callback, void* userdata) {
  TAGWELL_ZIP(zip_source_function)(zip, callback, userdata);
}
void zip_stat_init(zip_stat_t* stat) { TAGWELL_ZIP(zip_stat_init)(stat); }
void zip_error_init(zip_error_t* error) { TAGWELL_ZIP(zip_error_init)(error); }
void zip_error_set(zip_error_t* error, int zipError, int systemError) {
  TAGWELL_ZIP(zip_error_set)(error, zipError, systemError);
}
zip_int64_t zip_error_to_data(const zip_error_t* error, void* data, zip_uint64_t length) {
  TAGWELL_ZIP(zip_error_to_data)(error, data, length);
}

#pragma GCC visibility pop
}

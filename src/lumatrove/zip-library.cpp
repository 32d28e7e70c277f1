// libzip opened at the first archive, and the forwarders of the zip functions the reader calls.

#include "lumatrove/zip-library.hpp"

#ifdef CORVANTIS_ZIP_AT_RUN_TIME

#include <zip.h>

#include "common/dynamic-library.hpp"

namespace corvantis::lumatrove {
namespace {

// Every function of libzip that the archive reader calls. Its calls resolve to the functions of the
// same names defined below, which forward to the library through this table. A reader that calls
// one more leaves it undefined, and the program no longer links: add it here.
// clang-format off
#define CORVANTIS_ZIP_FUNCTIONS(X) \
  X(zip_discard) X(zip_error_fini) X(zip_error_init) X(zip_error_strerror) X(zip_fclose) X(zip_file_strerror) \
  X(zip_fopen_index) X(zip_fread) X(zip_get_name) X(zip_get_num_entries) X(zip_open_from_source) \
  X(zip_source_buffer_create) X(zip_source_free) X(zip_stat_index) X(zip_stat_init) X(zip_strerror)
// clang-format on

CORVANTIS_LIBRARY_TABLE(ZipApi, CORVANTIS_ZIP_FUNCTIONS);

// The library, opened at the first call.
const common::RunTimeLibrary<ZipApi>& State() { return common::OpenAtFirstUse<ZipApi>(CORVANTIS_ZIP_SONAME); }

// The table for a forwarder: no archive is opened before `LoadZipLibrary` succeeded.
const ZipApi& Loaded() { return State().Functions(); }

}  // namespace

common::Failure LoadZipLibrary() { return State().Check("zip: the zip library can't be loaded: "); }

}  // namespace corvantis::lumatrove

using corvantis::lumatrove::Loaded;

// The forwarders, each with the signature of its declaration in <zip.h>.
extern "C" {
void zip_discard(zip_t* archive) { Loaded().zip_discard(archive); }
void zip_error_fini(zip_error_t* error) { Loaded().zip_error_fini(error); }
void zip_error_init(zip_error_t* error) { Loaded().zip_error_init(error); }
const char* zip_error_strerror(zip_error_t* error) { return Loaded().zip_error_strerror(error); }
int zip_fclose(zip_file_t* file) { return Loaded().zip_fclose(file); }
const char* zip_file_strerror(zip_file_t* file) { return Loaded().zip_file_strerror(file); }
zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
  return Loaded().zip_fopen_index(archive, index, flags);
}
zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t size) {
  return Loaded().zip_fread(file, buffer, size);
}
const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
  return Loaded().zip_get_name(archive, index, flags);
}
zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) {
  return Loaded().zip_get_num_entries(archive, flags);
}
zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error) {
  return Loaded().zip_open_from_source(source, flags, error);
}
zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t size, int freep, zip_error_t* error) {
  return Loaded().zip_source_buffer_create(data, size, freep, error);
}
void zip_source_free(zip_source_t* source) { Loaded().zip_source_free(source); }
int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* info) {
  return Loaded().zip_stat_index(archive, index, flags, info);
}
void zip_stat_init(zip_stat_t* info) { Loaded().zip_stat_init(info); }
const char* zip_strerror(zip_t* archive) { return Loaded().zip_strerror(archive); }
}

#else

namespace corvantis::lumatrove {

// libzip is linked.
common::Failure LoadZipLibrary() { return {}; }

}  // namespace corvantis::lumatrove

#endif

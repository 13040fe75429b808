// The zip library, opened when a command first needs it (a spreadsheet export). Linked as usual, it
// and the crypto library it loads cost every quorix-cli call several milliseconds at start, more
// than reading a 15 MB FCS file. Each zip function used by the core is defined here and forwards to
// the library's own, looked up on first use.

#include <dlfcn.h>
#include <zip.h>

#include <stdexcept>
#include <string>

#ifndef QUORIX_LIBZIP_SONAME
#define QUORIX_LIBZIP_SONAME "libzip.so"
#endif

namespace {

// Throws when the library or the function is missing: the export reports it like any failure.
void* ZipFunction(const char* name) {
  static void* const library = dlopen(QUORIX_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr)
    throw std::runtime_error(std::string("the zip library ") + QUORIX_LIBZIP_SONAME + " cannot be loaded");
  void* f = dlsym(library, name);
  if (f == nullptr) throw std::runtime_error(std::string("the zip library has no ") + name);
  return f;
}

}  // namespace

#define QUORIX_ZIP_FORWARD(result, name, params, args)                                 \
  extern "C" result name params {                                                      \
    static const auto forward = reinterpret_cast<decltype(&name)>(ZipFunction(#name)); \
    return forward args;                                                               \
  }

QUORIX_ZIP_FORWARD(int, zip_close, (zip_t * za), (za))
QUORIX_ZIP_FORWARD(void, zip_discard, (zip_t * za), (za))
QUORIX_ZIP_FORWARD(void, zip_error_fini, (zip_error_t * e), (e))
QUORIX_ZIP_FORWARD(void, zip_error_init, (zip_error_t * e), (e))
QUORIX_ZIP_FORWARD(const char*, zip_error_strerror, (zip_error_t * e), (e))
QUORIX_ZIP_FORWARD(int, zip_fclose, (zip_file_t * f), (f))
QUORIX_ZIP_FORWARD(zip_int64_t, zip_file_add, (zip_t * za, const char* name, zip_source_t* s, zip_flags_t fl),
                   (za, name, s, fl))
QUORIX_ZIP_FORWARD(const char*, zip_file_strerror, (zip_file_t * f), (f))
QUORIX_ZIP_FORWARD(zip_file_t*, zip_fopen_index, (zip_t * za, zip_uint64_t i, zip_flags_t fl), (za, i, fl))
QUORIX_ZIP_FORWARD(zip_int64_t, zip_fread, (zip_file_t * f, void* buf, zip_uint64_t n), (f, buf, n))
QUORIX_ZIP_FORWARD(zip_int64_t, zip_get_num_entries, (zip_t * za, zip_flags_t fl), (za, fl))
QUORIX_ZIP_FORWARD(zip_t*, zip_open_from_source, (zip_source_t * s, int flags, zip_error_t* e), (s, flags, e))
QUORIX_ZIP_FORWARD(zip_source_t*, zip_source_buffer,
                   (zip_t * za, const void* data, zip_uint64_t n, int freep), (za, data, n, freep))
QUORIX_ZIP_FORWARD(zip_source_t*, zip_source_buffer_create,
                   (const void* data, zip_uint64_t n, int freep, zip_error_t* e), (data, n, freep, e))
QUORIX_ZIP_FORWARD(int, zip_source_close, (zip_source_t * s), (s))
QUORIX_ZIP_FORWARD(void, zip_source_free, (zip_source_t * s), (s))
QUORIX_ZIP_FORWARD(void, zip_source_keep, (zip_source_t * s), (s))
QUORIX_ZIP_FORWARD(int, zip_source_open, (zip_source_t * s), (s))
QUORIX_ZIP_FORWARD(zip_int64_t, zip_source_read, (zip_source_t * s, void* buf, zip_uint64_t n), (s, buf, n))
QUORIX_ZIP_FORWARD(int, zip_source_seek, (zip_source_t * s, zip_int64_t offset, int whence),
                   (s, offset, whence))
QUORIX_ZIP_FORWARD(zip_int64_t, zip_source_tell, (zip_source_t * s), (s))
QUORIX_ZIP_FORWARD(int, zip_stat_index, (zip_t * za, zip_uint64_t i, zip_flags_t fl, zip_stat_t* st),
                   (za, i, fl, st))
QUORIX_ZIP_FORWARD(void, zip_stat_init, (zip_stat_t * st), (st))
QUORIX_ZIP_FORWARD(const char*, zip_strerror, (zip_t * za), (za))

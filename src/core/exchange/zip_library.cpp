/*
 * Fills one table of libzip function pointers by dlopen and dlsym on the first request, then gives
 * each caller that same table, or the same failure text.
 */
#include "core/exchange/zip_library.h"

#include <dlfcn.h>

namespace exchange {
namespace {

// `functions` may be used only when `ok` is true: a failed load leaves some or all of its pointers
// null.
struct Loaded {
    ZipLibrary functions{};
    std::string error;
    bool ok = false;
};

// F comes from the field passed in, so the cast takes its type from zip.h; dlsym itself matches
// the name alone.
template <class F> bool Take(void* handle, const char* name, F& to, std::string& error)
{
    to = reinterpret_cast<F>(::dlsym(handle, name));
    if (!to)
        error = std::string(OSTRANA_LIBZIP_SONAME) + " lacks " + name;
    return to != nullptr;
}

Loaded LoadOnce()
{
    Loaded l;
    // RTLD_NOW makes unresolved functions fail here, not at a later call.
    void* handle = ::dlopen(OSTRANA_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror may return null, which a std::string cannot take.
        const char* why = ::dlerror();
        l.error = why ? why : OSTRANA_LIBZIP_SONAME " cannot be loaded";
        return l;
    }
    ZipLibrary& z = l.functions;
    // The chain stops at the first missing name, so `error` keeps that one.
    l.ok = Take(handle, "zip_open", z.open, l.error) && Take(handle, "zip_close", z.close, l.error) &&
           Take(handle, "zip_discard", z.discard, l.error) &&
           Take(handle, "zip_error_init_with_code", z.errorInitWithCode, l.error) &&
           Take(handle, "zip_error_fini", z.errorFini, l.error) &&
           Take(handle, "zip_error_strerror", z.errorStrerror, l.error) &&
           Take(handle, "zip_get_error", z.getError, l.error) &&
           Take(handle, "zip_source_buffer", z.sourceBuffer, l.error) &&
           Take(handle, "zip_source_free", z.sourceFree, l.error) &&
           Take(handle, "zip_file_add", z.fileAdd, l.error) &&
           Take(handle, "zip_set_file_compression", z.setFileCompression, l.error) &&
           Take(handle, "zip_get_num_entries", z.getNumEntries, l.error) &&
           Take(handle, "zip_stat_init", z.statInit, l.error) &&
           Take(handle, "zip_stat_index", z.statIndex, l.error) &&
           Take(handle, "zip_fopen_index", z.fopenIndex, l.error) && Take(handle, "zip_fread", z.fread, l.error) &&
           Take(handle, "zip_fclose", z.fclose, l.error) &&
           Take(handle, "zip_file_get_error", z.fileGetError, l.error);
    // The handle stays open for the process: the functions are used until it ends.
    return l;
}

} // namespace

const ZipLibrary* LoadZipLibrary(std::string& error)
{
    // Initialised once even when threads arrive together; a failure is kept too and not retried.
    static const Loaded loaded = LoadOnce();
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}

} // namespace exchange

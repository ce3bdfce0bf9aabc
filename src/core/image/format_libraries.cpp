/*
 * Loads the TIFF, PNG and JPEG libraries on demand and publishes a table of function pointers for
 * each. The first caller fills a table under its slot's mutex and then raises an atomic flag;
 * later callers see the flag and read the table without locking. Load reports failure to its
 * caller, while the accessors have no way to do so and abort.
 */
#include "core/image/format_libraries.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace image::formats {
namespace {

// One library's table, filled under the mutex; `loaded` set once it is complete.
template <class Table> struct Slot {
    std::mutex mutex;
    std::atomic<bool> loaded{false};
    // Written once, before loaded is set, and read without the mutex afterwards, so it must not
    // change again.
    Table table{};
};
Slot<TiffLibrary> g_tiff;
Slot<PngLibrary> g_png;
Slot<JpegLibrary> g_jpeg;

template <class F> bool Take(void* handle, const char* name, F& to, std::string& error)
{
    // dlsym returns an untyped address; the cast takes its type from the table member, so nothing
    // checks that the library's function really has that signature.
    to = reinterpret_cast<F>(::dlsym(handle, name));
    if (!to)
        error = std::string("lacks ") + name;
    return to != nullptr;
}

// Each listed function adds one "&&Take(...)" after the leading true in Fill. The chain stops at
// the first missing function, whose name is then the one in error.
#define OSTRANA_FORMAT_TAKE(f) &&Take(handle, #f, t.f, error)

bool Fill(void* handle, TiffLibrary& t, std::string& error)
{
    return true OSTRANA_TIFF_FUNCTIONS(OSTRANA_FORMAT_TAKE);
}
bool Fill(void* handle, PngLibrary& t, std::string& error) { return true OSTRANA_PNG_FUNCTIONS(OSTRANA_FORMAT_TAKE); }
bool Fill(void* handle, JpegLibrary& t, std::string& error)
{
    return true OSTRANA_JPEG_FUNCTIONS(OSTRANA_FORMAT_TAKE);
}

#undef OSTRANA_FORMAT_TAKE

template <class Table>
bool LoadInto(Slot<Table>& slot, const char* soname, bool* noMemory, std::string* error)
{
    if (slot.loaded.load(std::memory_order_acquire))
        return true;
    const std::lock_guard lock(slot.mutex);
    // Another thread may have finished the load while this one waited for the mutex. The lock
    // already orders the accesses, so a relaxed read is enough.
    if (slot.loaded.load(std::memory_order_relaxed))
        return true;
    std::string why;
    bool lackOfMemory = false;
    // The handle stays open for the process: the functions are used until it ends.
    if (void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
        // A local table is filled first, so a library lacking a function never leaves a
        // half-filled slot.
        Table table{};
        if (Fill(handle, table, why)) {
            slot.table = table;
            // The release store pairs with the acquire loads: a thread that sees true also sees
            // the whole table.
            slot.loaded.store(true, std::memory_order_release);
            return true;
        }
        why = std::string(soname) + ": " + why;
    } else {
        const char* text = ::dlerror();
        why = text ? text : std::string(soname) + ": cannot be loaded";
        // The loader maps the library's segments: under a limit on the address space that is
        // what fails ("failed to map segment", "cannot allocate memory").
        lackOfMemory = why.find("failed to map") != std::string::npos ||
                       why.find("annot allocate memory") != std::string::npos ||
                       why.find("out of memory") != std::string::npos;
    }
    // Outputs are written on failure only, and either may be null. The flag stays false for a
    // missing function. As loaded is still unset, a later call tries again.
    if (noMemory)
        *noMemory = lackOfMemory;
    if (error)
        *error = why;
    return false;
}

template <class Table> const Table& Need(Slot<Table>& slot, const char* soname)
{
    std::string why;
    if (!LoadInto(slot, soname, nullptr, &why)) {
        // The caller expects a usable reference, so the reason is printed and flushed before the
        // abort.
        std::fprintf(stderr, "%s\n", why.c_str());
        std::fflush(stderr);
        std::abort();
    }
    return slot.table;
}

} // namespace

bool Load(Library library, bool* noMemory, std::string* error)
{
    switch (library) {
    case Library::Tiff:
        return LoadInto(g_tiff, OSTRANA_TIFF_SONAME, noMemory, error);
    case Library::Png:
        return LoadInto(g_png, OSTRANA_PNG_SONAME, noMemory, error);
    case Library::Jpeg:
        return LoadInto(g_jpeg, OSTRANA_JPEG_SONAME, noMemory, error);
    }
    return false;
}

// Only reports the state and never starts a load; it is false while another thread is still
// filling the table.
bool Loaded(Library library)
{
    switch (library) {
    case Library::Tiff:
        return g_tiff.loaded.load();
    case Library::Png:
        return g_png.loaded.load();
    case Library::Jpeg:
        return g_jpeg.loaded.load();
    }
    return false;
}

const TiffLibrary& Tiff()
{
    // After the first load each call costs one atomic read; Need is entered only while the flag is
    // unset.
    return g_tiff.loaded.load(std::memory_order_acquire) ? g_tiff.table : Need(g_tiff, OSTRANA_TIFF_SONAME);
}
const PngLibrary& Png()
{
    return g_png.loaded.load(std::memory_order_acquire) ? g_png.table : Need(g_png, OSTRANA_PNG_SONAME);
}
const JpegLibrary& Jpeg()
{
    return g_jpeg.loaded.load(std::memory_order_acquire) ? g_jpeg.table : Need(g_jpeg, OSTRANA_JPEG_SONAME);
}

} // namespace image::formats

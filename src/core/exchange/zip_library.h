#pragma once
#include <zip.h>

#include <string>

// libzip, loaded the first time an ImageJ RoiSet is read or written: a program that never
// touches one starts without it and without the libraries it brings (libcrypto among them),
// which took most of ostrana-cli's start.
namespace exchange {

struct ZipLibrary {
    decltype(&::zip_open) open;
    decltype(&::zip_close) close;
    decltype(&::zip_discard) discard;
    decltype(&::zip_error_init_with_code) errorInitWithCode;
    decltype(&::zip_error_fini) errorFini;
    decltype(&::zip_error_strerror) errorStrerror;
    decltype(&::zip_get_error) getError;
    decltype(&::zip_source_buffer) sourceBuffer;
    decltype(&::zip_source_free) sourceFree;
    decltype(&::zip_file_add) fileAdd;
    decltype(&::zip_set_file_compression) setFileCompression;
    decltype(&::zip_get_num_entries) getNumEntries;
    decltype(&::zip_stat_init) statInit;
    decltype(&::zip_stat_index) statIndex;
    decltype(&::zip_fopen_index) fopenIndex;
    decltype(&::zip_fread) fread;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_file_get_error) fileGetError;
};

// The library, loaded once for the process; null, with `error` saying why, when it cannot be.
const ZipLibrary* LoadZipLibrary(std::string& error);

} // namespace exchange

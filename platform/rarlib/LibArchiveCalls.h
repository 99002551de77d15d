#pragma once
// The calls of libarchive the RAR backend makes, taken from the library when the first
// RAR archive is opened rather than linked, so that no other run maps it (with the
// libraries it pulls in). The pointers have the types of the header's declarations.
#include <archive.h>
#include <archive_entry.h>

namespace qm::platform::rarlib {

// The library's file name with the version of the interface the header describes.
inline constexpr const char* kLibArchiveFile = "libarchive.so.13";

#define QM_LIBARCHIVE_CALLS(X)                                                                     \
    X(archive_read_new)                                                                            \
    X(archive_read_free)                                                                           \
    X(archive_read_support_format_rar)                                                             \
    X(archive_read_set_open_callback)                                                              \
    X(archive_read_set_read_callback)                                                              \
    X(archive_read_set_seek_callback)                                                              \
    X(archive_read_set_skip_callback)                                                              \
    X(archive_read_set_close_callback)                                                             \
    X(archive_read_set_switch_callback)                                                            \
    X(archive_read_append_callback_data)                                                           \
    X(archive_read_open1)                                                                          \
    X(archive_read_next_header)                                                                    \
    X(archive_read_data_block)                                                                     \
    X(archive_entry_filetype)                                                                      \
    X(archive_entry_symlink)

struct LibArchiveCalls {
#define QM_LIBARCHIVE_POINTER(name) decltype(&::name) name;
    QM_LIBARCHIVE_CALLS(QM_LIBARCHIVE_POINTER)
#undef QM_LIBARCHIVE_POINTER
};

// The calls, loaded at the first use and kept; null when the library or one of its
// calls cannot be found.
const LibArchiveCalls* LibArchive();

} // namespace qm::platform::rarlib

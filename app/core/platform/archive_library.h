#pragma once
// libarchive, opened the first time something is unpacked rather than with the application
// library: it maps its XML, crypto and compression libraries with it, and only installing a tool
// or the browser companion ever unpacks an archive.

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace tarvo {

struct ArchiveLibrary {
    decltype(&::archive_error_string) error_string = nullptr;

    decltype(&::archive_read_new) read_new = nullptr;
    decltype(&::archive_read_free) read_free = nullptr;
    decltype(&::archive_read_support_format_zip) read_support_format_zip = nullptr;
    decltype(&::archive_read_support_format_tar) read_support_format_tar = nullptr;
    decltype(&::archive_read_support_filter_xz) read_support_filter_xz = nullptr;
    decltype(&::archive_read_support_filter_gzip) read_support_filter_gzip = nullptr;
    decltype(&::archive_read_open_filename) read_open_filename = nullptr;
    decltype(&::archive_read_next_header) read_next_header = nullptr;
    decltype(&::archive_read_data) read_data = nullptr;
    decltype(&::archive_read_data_block) read_data_block = nullptr;
    decltype(&::archive_read_data_skip) read_data_skip = nullptr;

    decltype(&::archive_write_disk_new) write_disk_new = nullptr;
    decltype(&::archive_write_disk_set_options) write_disk_set_options = nullptr;
    decltype(&::archive_write_header) write_header = nullptr;
    decltype(&::archive_write_data_block) write_data_block = nullptr;
    decltype(&::archive_write_finish_entry) write_finish_entry = nullptr;
    decltype(&::archive_write_close) write_close = nullptr;
    decltype(&::archive_write_free) write_free = nullptr;

    decltype(&::archive_entry_filetype) entry_filetype = nullptr;
    decltype(&::archive_entry_pathname) entry_pathname = nullptr;
    decltype(&::archive_entry_pathname_utf8) entry_pathname_utf8 = nullptr;
    decltype(&::archive_entry_size) entry_size = nullptr;
    decltype(&::archive_entry_hardlink) entry_hardlink = nullptr;
    decltype(&::archive_entry_symlink) entry_symlink = nullptr;
    decltype(&::archive_entry_set_pathname_utf8) entry_set_pathname_utf8 = nullptr;
    decltype(&::archive_entry_set_perm) entry_set_perm = nullptr;
    decltype(&::archive_entry_unset_mtime) entry_unset_mtime = nullptr;
};

// Opens libarchive once per process; later calls answer the same. Null when it cannot be opened
// or lacks a function, with the reason in `error` (the same reason every time, logged once).
const ArchiveLibrary* openArchiveLibrary(std::string* error = nullptr);

// The same for code that unpacks: throws StateError ("Archives cannot be unpacked: " and the
// reason) instead of answering null, so the unpacking fails before it touches anything.
const ArchiveLibrary& requireArchiveLibrary();

// Opens the named library and fills `library` from it, uncached and unlogged: the reason it
// cannot, or empty text. What openArchiveLibrary does once with the soname the headers are for.
std::string loadArchiveLibrary(const char* soname, ArchiveLibrary& library);

} // namespace tarvo

/*
 * Binds libarchive at run time, so the program can start on a system that lacks it.
 * loadArchiveLibrary fills a table of function pointers or returns the reason it could not.
 * openArchiveLibrary does this once per process and keeps the outcome, which requireArchiveLibrary
 * turns into an exception on failure. Code that unpacks archives calls through the table.
 */
#include "core/platform/archive_library.h"

#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"

#include <QString>

#include <dlfcn.h>

#include <mutex>
#include <type_traits>

namespace tarvo {

namespace {

// The soname the development files link against; another major version would be another
// interface.
constexpr const char* kArchiveSoname = "libarchive.so.13";

// An empty error means that the table is completely bound.
struct LoadedArchiveLibrary {
    ArchiveLibrary library;
    std::string error;
};

// One function for every slot, so that the reason is built in one place rather than once for
// each function type of the table.
void* lookUpArchiveSymbol(void* handle, const char* soname, const char* name, std::string& error)
{
    void* symbol = dlsym(handle, name);
    if (!symbol)
        error = std::string(soname) + " has no " + name;
    return symbol;
}

std::once_flag archiveOnce;
// Allocated once and not freed, so pointers into it stay valid even while static objects are
// destroyed at exit.
LoadedArchiveLibrary* archiveState = nullptr;

} // namespace

std::string loadArchiveLibrary(const char* soname, ArchiveLibrary& library)
{
    // Kept open for the life of the process once bound: the table points into it.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read at once, because a later dl call may replace the message. It may be null, which
        // std::string must not be given.
        const char* reason = dlerror();
        return std::string("cannot open ") + soname + ": " + (reason ? reason : "unknown reason");
    }
    // Filled locally, so the caller's table is untouched when a name is missing.
    ArchiveLibrary a;
    std::string e;
    const auto b = [&](const char* name, auto& slot) {
        // The slot's own type gives the cast its target. Its reference has to be stripped first,
        // as decltype of the parameter is a reference type.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(lookUpArchiveSymbol(handle, soname, name, e));
        return slot != nullptr;
    };
    // The chain stops at the first missing name, so the error tells that one, such as
    // "libarchive.so.13 has no archive_read_new". A function added to the table needs its line
    // here too, or its slot stays unbound.
    const bool bound = b("archive_error_string", a.error_string) && b("archive_read_new", a.read_new) &&
                       b("archive_read_free", a.read_free) &&
                       b("archive_read_support_format_zip", a.read_support_format_zip) &&
                       b("archive_read_support_format_tar", a.read_support_format_tar) &&
                       b("archive_read_support_filter_xz", a.read_support_filter_xz) &&
                       b("archive_read_support_filter_gzip", a.read_support_filter_gzip) &&
                       b("archive_read_open_filename", a.read_open_filename) &&
                       b("archive_read_next_header", a.read_next_header) && b("archive_read_data", a.read_data) &&
                       b("archive_read_data_block", a.read_data_block) &&
                       b("archive_read_data_skip", a.read_data_skip) &&
                       b("archive_write_disk_new", a.write_disk_new) &&
                       b("archive_write_disk_set_options", a.write_disk_set_options) &&
                       b("archive_write_header", a.write_header) &&
                       b("archive_write_data_block", a.write_data_block) &&
                       b("archive_write_finish_entry", a.write_finish_entry) &&
                       b("archive_write_close", a.write_close) && b("archive_write_free", a.write_free) &&
                       b("archive_entry_filetype", a.entry_filetype) &&
                       b("archive_entry_pathname", a.entry_pathname) &&
                       b("archive_entry_pathname_utf8", a.entry_pathname_utf8) &&
                       b("archive_entry_size", a.entry_size) && b("archive_entry_hardlink", a.entry_hardlink) &&
                       b("archive_entry_symlink", a.entry_symlink) &&
                       b("archive_entry_set_pathname_utf8", a.entry_set_pathname_utf8) &&
                       b("archive_entry_set_perm", a.entry_set_perm) &&
                       b("archive_entry_unset_mtime", a.entry_unset_mtime);
    if (!bound) {
        // The pointers bound so far go stale here, but they exist in the local table alone.
        dlclose(handle);
        return e;
    }
    library = a;
    return {};
}

const ArchiveLibrary* openArchiveLibrary(std::string* error)
{
    // Concurrent first callers wait for the one that loads. A failure is kept as well: it is
    // logged once, and a library installed later is found after a restart.
    std::call_once(archiveOnce, [] {
        archiveState = new LoadedArchiveLibrary;
        archiveState->error = loadArchiveLibrary(kArchiveSoname, archiveState->library);
        if (!archiveState->error.empty())
            appLogger().warning(QStringLiteral("Archives cannot be unpacked"), QString::fromStdString(archiveState->error));
    });
    if (!archiveState->error.empty()) {
        // Written on failure; on success the caller's string is left as it was.
        if (error)
            *error = archiveState->error;
        return nullptr;
    }
    return &archiveState->library;
}

// The reference stays valid for the life of the process, so callers may keep it.
const ArchiveLibrary& requireArchiveLibrary()
{
    std::string unavailable;
    const ArchiveLibrary* library = openArchiveLibrary(&unavailable);
    if (!library)
        throw StateError(QStringLiteral("Archives cannot be unpacked: ") + QString::fromStdString(unavailable));
    return *library;
}

} // namespace tarvo

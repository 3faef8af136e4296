/*
 * Opens libcurl at run time, looks up its functions by name and hands out one process-wide table
 * of pointers to them. The first openCurlLibrary call runs load, which binds the names and then
 * runs curl's global initialisation. The outcome is kept whether it is good or bad, so a failure
 * is final for the process and later calls report the same text.
 */
#include "direct/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace tarvo::native {

namespace {

// The soname the development files link against; a major version of its own would be another
// interface.
constexpr const char* kCurlSoname = "libcurl.so.4";

struct Loaded {
    CurlLibrary library;
    std::string error;
    bool ok = false;
};

// Fn is deduced from the slot, so the cast gives the pointer the type declared in CurlLibrary. A
// missing name leaves the slot as it was and writes an error such as "libcurl.so.4 has no
// curl_url".
template <class Fn>
bool bind(void* handle, const char* name, Fn& slot, std::string& error)
{
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        error = std::string(kCurlSoname) + " has no " + name;
        return false;
    }
    slot = reinterpret_cast<Fn>(symbol);
    return true;
}

Loaded load()
{
    Loaded loaded;
    // Kept open for the life of the process: libcurl's global state cannot be unloaded safely.
    void* handle = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message when read, so it is called once and the answer kept; it may
        // be null.
        const char* reason = dlerror();
        loaded.error = std::string("cannot open ") + kCurlSoname + ": " + (reason ? reason : "unknown reason");
        return loaded;
    }
    CurlLibrary& c = loaded.library;
    std::string& e = loaded.error;
    // The && chain stops at the first missing name, so the error names that one and no later
    // lookup overwrites it.
    const bool bound = bind(handle, "curl_global_init", c.global_init, e) &&
                       bind(handle, "curl_easy_init", c.easy_init, e) &&
                       bind(handle, "curl_easy_cleanup", c.easy_cleanup, e) &&
                       bind(handle, "curl_easy_strerror", c.easy_strerror, e) &&
                       bind(handle, "curl_easy_setopt", c.easy_setopt, e) &&
                       bind(handle, "curl_easy_getinfo", c.easy_getinfo, e) &&
                       bind(handle, "curl_multi_init", c.multi_init, e) &&
                       bind(handle, "curl_multi_cleanup", c.multi_cleanup, e) &&
                       bind(handle, "curl_multi_add_handle", c.multi_add_handle, e) &&
                       bind(handle, "curl_multi_remove_handle", c.multi_remove_handle, e) &&
                       bind(handle, "curl_multi_perform", c.multi_perform, e) &&
                       bind(handle, "curl_multi_info_read", c.multi_info_read, e) &&
                       bind(handle, "curl_multi_poll", c.multi_poll, e) &&
                       bind(handle, "curl_multi_wakeup", c.multi_wakeup, e) &&
                       bind(handle, "curl_slist_append", c.slist_append, e) &&
                       bind(handle, "curl_slist_free_all", c.slist_free_all, e) &&
                       bind(handle, "curl_url", c.url, e) && bind(handle, "curl_url_cleanup", c.url_cleanup, e) &&
                       bind(handle, "curl_url_set", c.url_set, e) && bind(handle, "curl_url_get", c.url_get, e) &&
                       bind(handle, "curl_free", c.free, e);
    if (!bound)
        return loaded;
    // Must follow the binding, since both this call and the failure text go through the table.
    if (const CURLcode rc = c.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        loaded.error = std::string("libcurl refused to initialise: ") + c.easy_strerror(rc);
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

std::once_flag once;
// Never freed, so pointers handed out stay valid until the process ends.
Loaded* state = nullptr;

} // namespace

const CurlLibrary* openCurlLibrary(std::string* error)
{
    std::call_once(once, [] { state = new Loaded(load()); });
    if (!state->ok) {
        if (error)
            *error = state->error;
        return nullptr;
    }
    return &state->library;
}

} // namespace tarvo::native

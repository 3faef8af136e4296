/*
 * Opens libmpv at run time and resolves its functions into one table that the whole process
 * shares. load does the work and reports failure as text in Loaded; mpvApi runs it once and turns
 * that text into an exception. An empty error therefore is what marks the table as usable.
 */
#include "core/platform/mpv_library.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace tarvo {

namespace {

struct Loaded {
    MpvApi api{};
    std::string error;
};

Loaded load()
{
    Loaded out;
    void* library = nullptr;
    // The soname the headers were built for first; the development link name as a fallback.
    for (const char* name : {"libmpv.so.2", "libmpv.so"}) {
        // RTLD_NOW makes unresolved symbols fail here rather than in the middle of playback, and
        // RTLD_LOCAL keeps the library's symbols out of later lookups by others.
        library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (library)
            break;
        out.error = dlerror();
    }
    if (!library) {
        out.error = "mpv: cannot open the media engine library: " + out.error;
        return out;
    }
    bool complete = true;
    auto bind = [&](auto& slot, const char* symbol) {
        // The slot's own type gives the cast, so each symbol name must match its slot. Only the
        // first missing symbol is reported; the rest are still looked up.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, symbol));
        if (!slot && complete) {
            complete = false;
            out.error = std::string("mpv: the media engine library lacks ") + symbol;
        }
    };
    MpvApi& a = out.api;
    bind(a.client_api_version, "mpv_client_api_version");
    bind(a.error_string, "mpv_error_string");
    bind(a.free, "mpv_free");
    bind(a.create, "mpv_create");
    bind(a.initialize, "mpv_initialize");
    bind(a.terminate_destroy, "mpv_terminate_destroy");
    bind(a.set_option_string, "mpv_set_option_string");
    bind(a.command, "mpv_command");
    bind(a.set_property, "mpv_set_property");
    bind(a.set_property_string, "mpv_set_property_string");
    bind(a.get_property, "mpv_get_property");
    bind(a.get_property_string, "mpv_get_property_string");
    bind(a.free_node_contents, "mpv_free_node_contents");
    bind(a.observe_property, "mpv_observe_property");
    bind(a.wait_event, "mpv_wait_event");
    bind(a.set_wakeup_callback, "mpv_set_wakeup_callback");
    bind(a.render_context_create, "mpv_render_context_create");
    bind(a.render_context_set_update_callback, "mpv_render_context_set_update_callback");
    bind(a.render_context_update, "mpv_render_context_update");
    bind(a.render_context_render, "mpv_render_context_render");
    bind(a.render_context_free, "mpv_render_context_free");
    // The upper 16 bits hold the major version: 2.1 and 2.5 pass as equal, 1.x against 2.x does
    // not. Testing `complete` first keeps a null client_api_version from being called.
    if (complete && (a.client_api_version() >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
        complete = false;
        out.error = "mpv: the media engine library speaks another client API";
    }
    if (!complete) {
        dlclose(library);
        out.api = {};
    } else {
        // Drops the message left when the first name failed but the second one opened.
        out.error.clear();
    }
    return out;
}

} // namespace

const MpvApi& mpvApi()
{
    static std::once_flag once;
    static Loaded loaded;
    // A failed load is remembered too: later calls throw the same text without trying again.
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.error.empty())
        throw std::runtime_error(loaded.error);
    return loaded.api;
}

} // namespace tarvo

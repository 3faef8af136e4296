#include "core/desktop/window_compositing.h"

#include <QByteArray>
#include <QGuiApplication>

#if QT_CONFIG(xcb)
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace tarvo {

namespace {

#if QT_CONFIG(xcb)

// The X connection's library is the one the window system's plugin already loaded; it is looked
// up, never loaded here, so a program on another window system does not need it.
struct XcbCalls {
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_get_selection_owner) selectionOwner = nullptr;
    decltype(&xcb_get_selection_owner_reply) selectionOwnerReply = nullptr;
    bool complete() const { return internAtom && internAtomReply && selectionOwner && selectionOwnerReply; }
};

XcbCalls loadedXcb()
{
    XcbCalls calls;
    void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return calls;
    calls.internAtom = reinterpret_cast<decltype(calls.internAtom)>(dlsym(library, "xcb_intern_atom"));
    calls.internAtomReply = reinterpret_cast<decltype(calls.internAtomReply)>(dlsym(library, "xcb_intern_atom_reply"));
    calls.selectionOwner = reinterpret_cast<decltype(calls.selectionOwner)>(dlsym(library, "xcb_get_selection_owner"));
    calls.selectionOwnerReply =
        reinterpret_cast<decltype(calls.selectionOwnerReply)>(dlsym(library, "xcb_get_selection_owner_reply"));
    // The handle stays open for as long as the plugin keeps the library; dropping our count now
    // leaves the plugin's.
    dlclose(library);
    return calls;
}

// The screen of DISPLAY (":1.2" is screen 2); the first when none is named.
int x11ScreenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (colon < 0 || dot < 0)
        return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok && screen >= 0 ? screen : 0;
}

bool x11CompositingManagerRuns()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    static const XcbCalls xcb = loadedXcb();
    if (!xcb.complete())
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x11ScreenNumber());
    xcb_intern_atom_reply_t* atom =
        xcb.internAtomReply(connection, xcb.internAtom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner = xcb.selectionOwnerReply(connection, xcb.selectionOwner(connection, selection), nullptr);
    const bool held = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return held;
}
#else
bool x11CompositingManagerRuns() { return false; }
#endif

} // namespace

bool windowSystemComposites()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    if (platform == QLatin1String("xcb"))
        return x11CompositingManagerRuns();
    return false;
}

} // namespace tarvo

#pragma once

#include <QString>

class QObject;

namespace tarvo {

class WebViewFactory;

// The one persistent environment (profile folder with cookies, storage and cache) that every
// in-app web view shares. Made by the web engine's library on a folder.
class WebViewEnvironment {
public:
    virtual ~WebViewEnvironment() = default;
    virtual QString userDataFolder() const = 0;
    // The engine's own profile object the web views are made on; none where no engine stands behind.
    virtual QObject* profile() const { return nullptr; }
    // The pages and views on this environment's profile; none where no engine stands behind.
    virtual WebViewFactory* viewFactory() { return nullptr; }
};

// The entry point the web engine's library exports: the environment on a folder, or none with the
// reason in error.
using OpenWebViewEnvironment = WebViewEnvironment* (*)(const QString& userDataFolder, QString* error);
inline constexpr const char* kOpenWebViewEnvironmentSymbol = "tarvoOpenWebViewEnvironment";
// The library's file, beside the executable.
inline constexpr const char* kWebEngineLibraryFile = "libtarvo_webengine.so";

} // namespace tarvo

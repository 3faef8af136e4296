#pragma once

#include "core/services/web_view_environment_service.h"

#include <QString>

#include <memory>

namespace tarvo {
class WebViewFactory;
}

namespace tarvo::test {

class TempEnvironment;

// The shared web-view environment on the web engine library of this build, in folders of a test's
// temporary environment; the sandbox is switched off as the engine needs when run as root.
class WebEngineSession {
public:
    explicit WebEngineSession(TempEnvironment& env);
    // Empty when the library was built; else why the engine cannot be used here.
    static QString unavailable();
    // Opens the environment; false (with a recorded failure) when it does not open.
    bool open();
    WebViewFactory* factory() const;
    WebViewEnvironmentService& service() { return *m_service; }

private:
    std::unique_ptr<WebViewEnvironmentService> m_service;
};

} // namespace tarvo::test

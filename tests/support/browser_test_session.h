#pragma once

#include "core/providers/provider_container.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/web_engine_session.h"

namespace tarvo::test {

// What a browser screen test on the real engine stands on: a temporary environment, the shared
// web-view environment, a server on 127.0.0.1 for its pages and a root container whose
// preferences live in the temporary folder.
class BrowserTestSession {
public:
    BrowserTestSession();
    // Opens the engine and starts the server; false (with a recorded failure) when either fails.
    bool start();

    TempEnvironment env;
    WebEngineSession engine{env};
    TestHttpServer site;
    ProviderContainer container;
};

} // namespace tarvo::test

/*
 * Sets up a web-view environment service for tests on the engine library in this build's bin
 * folder. Constructing the session only prepares the service; open waits for its init, and factory
 * has something to return only once that has worked. unavailable is static, so a test can ask it
 * before making a session.
 */
#include "support/web_engine_session.h"

#include "core/services/web_view_environment.h"
#include "core/services/web_view_factory.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace tarvo::test {

namespace {

QString webEngineLibraryPath() { return tarvo::test::buildDir() + QStringLiteral("/bin/libtarvo_webengine.so"); }

} // namespace

WebEngineSession::WebEngineSession(TempEnvironment& env)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.keepUntilProgramEnd();
    // The callback keeps env by reference, so the temporary environment must outlive every call
    // the service makes to it.
    m_service = std::make_unique<WebViewEnvironmentService>(
        [&env] {
            return WebViewEnvironmentService::Folders{env.path(QStringLiteral("support")), env.path(QStringLiteral("data")),
                                                      QStringLiteral("tarvo")};
        },
        WebViewEnvironmentService::engineFactory(webEngineLibraryPath()));
}

QString WebEngineSession::unavailable()
{
    return QFileInfo::exists(webEngineLibraryPath()) ? QString() : QStringLiteral("the web engine's library was not built");
}

bool WebEngineSession::open()
{
    awaitTask(m_service->init());
    // Success is judged by whether a factory can be had, since that is what callers need.
    const bool opened = factory() != nullptr;
    EXPECT_TRUE(opened) << "the web-view environment did not open";
    return opened;
}

WebViewFactory* WebEngineSession::factory() const
{
    const std::shared_ptr<WebViewEnvironment> environment = m_service->environment();
    return environment ? environment->viewFactory() : nullptr;
}

} // namespace tarvo::test

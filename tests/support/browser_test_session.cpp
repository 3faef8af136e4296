/*
 * Keeps the container's preferences in a file of the temporary environment, and starts the server
 * only once the engine has opened.
 */
#include "support/browser_test_session.h"

#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"

namespace tarvo::test {

BrowserTestSession::BrowserTestSession()
{
    container.overrideWithValue(sharedPreferencesProvider, std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs.json"))));
}

bool BrowserTestSession::start() { return engine.open() && site.start(); }

} // namespace tarvo::test

/*
 * Gives the assistant's tests a small running application: a backend service that talks to a fake
 * backend, a provider container that hands out that service and a fake clock, and the English
 * texts. Set-up finishes one call before a test starts and clears the record of requests. The
 * clock stands at noon on 10 March 2026 until a test advances it, which fixes greetings and
 * relative times. The JSON builders make the sessions and messages that a test puts on the
 * backend.
 */
#pragma once

#include "core/l10n/localization.h"
#include "core/network/backend_client.h"
#include "core/network/backend_service.h"
#include "core/network/telemetry_policy.h"
#include "core/providers/provider_container.h"
#include "core/services/backend_providers.h"
#include "core/storage/secure_credential_store.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock_provider.h"
#include "support/await.h"
#include "support/fake_backend.h"
#include "support/fake_backend_service.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {

// A root container on the fake backend and a fake clock; the device registers once in SetUp so
// that each test sees only its own requests.
class AssistantTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        backendService = backendServiceOn(backend.baseUrl());
        container = std::make_unique<ProviderContainer>();
        // The overrides go in before a view reads the providers; the cast gives the clock the base
        // type under which it is overridden.
        container->overrideWithValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        container->overrideWithValue(backendServiceProvider, backendService);
        Localization::instance().load(QStringLiteral("en"));
        // Waited for, so that its requests are in the record before the next line empties it; a
        // test's counts then start at zero.
        awaitTask(backendService->listAiSessions());
        backend.clearRequests();
    }
    void TearDown() override
    {
        // The container goes while the texts are still loaded and the theme is still installed.
        container->dispose();
        container.reset();
        Localization::instance().unload();
        AppTheme::resetInstalled();
    }

    static QJsonObject session(const QString& id, const QString& title, const QString& status, const QString& updated,
                               QJsonArray messages = {})
    {
        // One time serves as both creation and update time.
        QJsonObject s{{QStringLiteral("id"), id},
                      {QStringLiteral("device_id"), QStringLiteral("dev-1")},
                      {QStringLiteral("title"), title},
                      {QStringLiteral("created_at"), updated},
                      {QStringLiteral("updated_at"), updated},
                      {QStringLiteral("messages"), messages}};
        // An empty status leaves the key out altogether instead of sending an empty string.
        if (!status.isEmpty())
            s.insert(QStringLiteral("status"), status);
        return s;
    }
    static QJsonObject message(const QString& id, const QString& role, const QString& content, const QString& at = {})
    {
        return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("role"), role}, {QStringLiteral("content"), content},
                           {QStringLiteral("created_at"), at}};
    }
    // The texts of the snack bars on screen now.
    static QStringList snackTexts()
    {
        QStringList texts;
        // Searches the whole application by object name, so a test needs no pointer to the bar;
        // hidden bars are passed over.
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String("snack-message") && w->isVisible())
                if (auto* label = qobject_cast<QLabel*>(w))
                    texts << label->text();
        return texts;
    }

    // Declared first and so destroyed last, after the service that was built on its address.
    FakeBackend backend;
    std::shared_ptr<BackendService> backendService;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    std::unique_ptr<ProviderContainer> container;
};

} // namespace tarvo::test

/*
 * Sets up what the support screen tests share: a builder for failed downloads and a fixture that
 * wires a provider container to test doubles. SetUp replaces four providers with objects the
 * fixture owns, so a screen built on the container reads its downloads from the fixture's list and
 * sends its retries into another list there. A test fills the list through setDownloads, which
 * also announces the change. The language, the theme and the brand override are global, so
 * TearDown puts them back after the container is gone.
 */
#pragma once

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/network/backend_client.h"
#include "core/network/backend_service.h"
#include "core/network/telemetry_policy.h"
#include "core/providers/provider_container.h"
#include "core/services/backend_providers.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "core/storage/secure_credential_store.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock_provider.h"
#include "features/support/presentation/providers/support_providers.h"
#include "support/await.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {

inline DownloadEntity supportFailure(qint64 id, QString platform, QString message, QString title, QDateTime updated,
                                     QString url = {})
{
    // The same time goes into both date arguments, so a failure has one moment that orders it
    // among the others.
    DownloadEntity d = DownloadEntity::create(id, url.isEmpty() ? QStringLiteral("https://www.youtube.com/watch?v=v%1").arg(id) : url,
                                              QStringLiteral("clip%1.mp4").arg(id), QStringLiteral("/home/alice/Videos"),
                                              DownloadStatus::failed, std::move(platform), updated, updated);
    // An empty message or title leaves what create() put there.
    if (!message.isEmpty())
        d.errorMessage = message;
    if (!title.isEmpty())
        d.title = title;
    return d;
}

// A root container with a real preferences file, a fake clock, the fake backend and a support
// host whose downloads the test sets.
class SupportScreenTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        // The credential store is in memory, so the device's registration leaves nothing behind
        // for the next test.
        auto client = std::make_shared<BackendClient>(std::make_shared<InMemorySecureCredentialStore>(), nullptr, nullptr,
                                                      config(), registration());
        backendService = std::make_shared<BackendService>(client, std::make_shared<TelemetryPolicy>());
        container = std::make_unique<ProviderContainer>();
        // The overrides come before any screen is built, so what a screen reads from the container
        // is already the fixture's.
        container->overrideWithValue(sharedPreferencesProvider, preferences);
        container->overrideWithValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        container->overrideWithValue(backendServiceProvider, backendService);
        container->overrideWithValue(supportHostProvider, host);
        // The callback reads the member at the time of the call, so a later setDownloads is seen
        // without wiring the host again.
        host->downloads = [this] { return downloads; };
        host->retry = [this](qint64 id) { retried << id; };
        host->reportSettings = [] { return SupportReportSettings{QStringLiteral("ytdlpOnly"), false, 3}; };
        host->toolStatuses = [] {
            return std::vector<std::pair<QString, QString>>{{QStringLiteral("yt-dlp"), QStringLiteral("2025.01.01")},
                                                            {QStringLiteral("ffmpeg"), QStringLiteral("6.0")},
                                                            {QStringLiteral("deno"), QStringLiteral("MISSING")}};
        };
        Localization::instance().load(QStringLiteral("en"));
        // The device registers once here, so that each test sees only its own requests.
        awaitTask(backendService->listTickets());
        backend.clearRequests();
    }
    void TearDown() override
    {
        // The container is disposed of and freed while the host, the clock and the preferences it
        // was given are still alive as members.
        container->dispose();
        container.reset();
        Localization::instance().unload();
        AppTheme::resetInstalled();
        setThemeBrandOverride(std::nullopt);
    }

    void setDownloads(QList<DownloadEntity> list)
    {
        // The list is stored before the announcement, because listeners that ask the host again
        // must find the new downloads.
        downloads = std::move(list);
        host->announceDownloadsChanged();
    }

    static QString screenshotFolder()
    {
        const QString folder = buildDir() + QStringLiteral("/screenshots/support");
        QDir().mkpath(folder);
        return folder;
    }

    BackendClientConfig config() const
    {
        BackendClientConfig c;
        c.baseUrl = backend.baseUrl();
        return c;
    }
    static DeviceRegistrationSources registration()
    {
        // Fixed answers replace the machine's own, so that the registration doesn't vary with the
        // computer the tests run on.
        DeviceRegistrationSources s = DeviceRegistrationSources::defaults();
        s.strongFingerprint = [] { return std::optional<QString>(QStringLiteral("desktop_v2_0123456789abcdef")); };
        s.legacyFingerprint = [] { return QStringLiteral("desktop_0000abcd_testhost"); };
        s.deviceName = [] { return QStringLiteral("testhost"); };
        s.osVersion = [] { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); };
        return s;
    }

    FakeBackend backend;
    std::shared_ptr<BackendService> backendService;
    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>(env.path("prefs.json"));
    // Noon on a fixed day keeps the age of a failure the same on every run.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    std::shared_ptr<SupportHost> host = std::make_shared<SupportHost>();
    std::unique_ptr<ProviderContainer> container;
    QList<DownloadEntity> downloads;
    QList<qint64> retried;
};

} // namespace tarvo::test

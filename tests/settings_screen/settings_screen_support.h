#pragma once

#include "core/providers/provider_container.h"
#include "core/services/secure_credential_providers.h"
#include "core/desktop/auto_launch.h"
#include "core/storage/preferences_providers.h"
#include "core/utils/clock_provider.h"
#include "features/settings/presentation/providers/settings_hooks.h"
#include "features/settings/presentation/providers/settings_notifier.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "settings/settings_test_support.h"
#include "support/await.h"
#include "support/fake_clock.h"

#include <QList>
#include <QTest>
#include <QUrl>

namespace tarvo::test {

// Pickers that answer what the test set and an opener that records the links it was given.
class RecordingDesktop : public SettingsDesktop {
public:
    QString folder, saveFile, openFile;
    QList<QUrl> opened;
    QString pickFolder(QWidget*, const QString&, const QString&) override { return folder; }
    QString pickSaveFile(QWidget*, const QString&, const QString&) override { return saveFile; }
    QString pickOpenFile(QWidget*, const QString&) override { return openFile; }
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
};

// A real preferences file and credential store behind the settings providers, a fake clock, and
// recording pickers.
class SettingsScreenTest : public SettingsStoreTest {
protected:
    void SetUp() override
    {
        SettingsStoreTest::SetUp();
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue(sharedPreferencesProvider, preferences);
        container->overrideWithValue(secureCredentialStoreProvider,
                                     std::static_pointer_cast<SecureCredentialStore>(credentials));
        container->overrideWithValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        container->overrideWithValue(settingsDesktopProvider, std::static_pointer_cast<SettingsDesktop>(desktop));
        // Start at login reads and writes its entry under the test's own configuration folder.
        container->overrideWith(autoLaunchServiceProvider, [this](ProviderRef&) -> std::shared_ptr<AutoLaunchService> {
            const QString config = env.path(QStringLiteral("config"));
            return std::make_shared<LinuxXdgAutoLauncher>(
                [config](const char* name) { return qstrcmp(name, "XDG_CONFIG_HOME") == 0 ? config : QString(); });
        });
        notifier = container->readShared(settingsProvider);
        ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->isInitialized(); }, 5000));
    }

    void TearDown() override
    {
        container->dispose();
        container.reset();
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<SettingsNotifier> notifier;
};

} // namespace tarvo::test

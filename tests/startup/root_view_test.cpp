#include "bridge/native_bridge_failure.h"
#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "startup/tarvo_app.h"
#include "support/temp_environment.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class RootView : public tarvo::test::TempEnvTest {
protected:
    RootView()
    {
        Localization::instance().load(QStringLiteral("en"));
        container.overrideWithValue(sharedPreferencesProvider, PreferencesStore::instance());
    }
    ~RootView() override { container.dispose(); }
    ProviderContainer container;
};

} // namespace

TEST_F(RootView, TheSplashShowsTheMarkAndTheRingWhileTheToolsAreChecked)
{
    TarvoApp app(container);
    ASSERT_EQ(app.screen(), TarvoApp::Screen::splash);
    QWidget* splash = app.currentContent();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->objectName(), QStringLiteral("app-startup-splash"));
    auto* logo = splash->findChild<QLabel*>(QStringLiteral("app-startup-splash-logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(72, 72));
    EXPECT_FALSE(logo->pixmap().isNull());
    EXPECT_TRUE(logo->accessibleName().isEmpty());
    auto* loader = splash->findChild<QWidget*>(QStringLiteral("app-startup-splash-loader"));
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->size(), QSize(22, 22));
    // The mark and the ring are announced together as what is happening.
    auto* status = splash->findChild<QWidget*>(QStringLiteral("app-startup-splash-status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->accessibleName(), Localization::instance().tr(QStringLiteral("firstRunSetup.preparing")));
    EXPECT_TRUE(status->isAncestorOf(logo) && status->isAncestorOf(loader));
}

TEST_F(RootView, DatesAndNumbersFollowTheChosenLanguage)
{
    const QLocale before;
    {
        TarvoApp app(container);
        EXPECT_EQ(QLocale().language(), QLocale::English);
        // The user picks another language while the window is open.
        Localization::instance().setLanguage(QStringLiteral("vi"), nullptr);
        EXPECT_EQ(QLocale().language(), QLocale::Vietnamese);
        Localization::instance().setLanguage(QStringLiteral("de"), nullptr);
        EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1.234,5"));
    }
    Localization::instance().load(QStringLiteral("en"));
    QLocale::setDefault(before);
}

TEST_F(RootView, ANativeBridgeFailureStandsInsteadOfEverythingElse)
{
    container.overrideWithValue(nativeBridgeFailureProvider,
                                std::make_shared<NativeBridgeFailure>(NativeBridgeFailure{
                                    std::make_shared<Exception>(QStringLiteral("libnative.so is missing beside the executable"))}));
    TarvoApp app(container);
    EXPECT_EQ(app.screen(), TarvoApp::Screen::nativeBridgeFailure);
    auto* text = app.findChild<QLabel*>(QStringLiteral("native-bridge-failure-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(QStringLiteral("libnative.so is missing beside the executable")));
    EXPECT_EQ(app.findChild<QWidget*>(QStringLiteral("app-startup-splash")), nullptr);
    // The tool check does not leave the failure screen.
    app.checkBinaries();
    EXPECT_EQ(app.screen(), TarvoApp::Screen::nativeBridgeFailure);
}

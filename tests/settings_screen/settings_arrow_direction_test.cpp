// The lone arrows of the settings pages as a right-to-left reader meets them: a row that opens
// more points to where the line ends, a way back to where it starts, whichever way the lines
// run, also after the direction turns while the page is open.
#include "core/auth/presentation/cookie_management_screen.h"
#include "core/services/web_view_environment_service.h"
#include "core/l10n/localization.h"
#include "features/settings/presentation/about_screen.h"
#include "features/settings/presentation/settings_controls.h"
#include "features/settings/presentation/settings_screen.h"
#include "settings_screen/settings_screen_support.h"
#include "support/drawn_arrow.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace tarvo;
using namespace tarvo::test;

class SettingsArrowDirection : public SettingsScreenTest {
protected:
    void SetUp() override
    {
        Localization::instance().load(QStringLiteral("en"));
        SettingsScreenTest::SetUp();
    }
    void TearDown() override
    {
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        SettingsScreenTest::TearDown();
    }
};

} // namespace

TEST_F(SettingsArrowDirection, LoneArrowsPointOnOrBackAlongTheReadingDirectionAlsoAfterALiveTurn)
{
    container->read(settingsExtensionsProvider).browsingData =
        std::make_shared<SettingsBrowsingData>(SettingsBrowsingData{[] {}, [] {}, [] {}});
    container->read(settingsUpdateCheckProvider).checkNow = []() -> QCoro::Task<bool> { co_return false; };
    const auto settingsPage = [this](SettingsSection section) {
        auto screen = std::make_unique<SettingsScreen>(*container, Brand::tarvo);
        screen->selectSection(section);
        return std::unique_ptr<QWidget>(std::move(screen));
    };
    const struct {
        const char* place;
        std::function<std::unique_ptr<QWidget>()> build;
        const char* holder; // the widget that holds the arrow
        bool on;            // points on to where the line ends, else back to where it starts
    } places[] = {
        {"a row that opens a picker", [&] { return settingsPage(SettingsSection::advanced); }, "settings_export", true},
        {"the sign-ins page button", [&] { return settingsPage(SettingsSection::browser); }, "sign_ins_setting", true},
        {"the update check row", [this] { return std::unique_ptr<QWidget>(std::make_unique<SettingsAboutSection>(*container, Brand::tarvo)); },
         "about_check_updates", true},
        {"the sign-ins page's way back", [] { return std::unique_ptr<QWidget>(std::make_unique<CookieManagementScreen>(WebViewEnvironmentService::instance())); },
         "cookie_management_back", false},
    };
    const struct {
        Qt::LayoutDirection built;
        Qt::LayoutDirection shown;
    } turns[] = {{Qt::LeftToRight, Qt::LeftToRight}, {Qt::RightToLeft, Qt::RightToLeft}, {Qt::LeftToRight, Qt::RightToLeft},
                 {Qt::RightToLeft, Qt::LeftToRight}};
    for (const auto& place : places) {
        for (const auto& turn : turns) {
            SCOPED_TRACE(testing::Message() << place.place << ", built " << turn.built << ", shown " << turn.shown);
            QGuiApplication::setLayoutDirection(turn.built);
            std::unique_ptr<QWidget> page = place.build();
            page->resize(1000, 700);
            page->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
            QGuiApplication::setLayoutDirection(turn.shown);
            QCoreApplication::processEvents();

            auto* holder = page->findChild<QWidget*>(QLatin1String(place.holder));
            ASSERT_NE(holder, nullptr);
            QWidget* arrow = loneArrow(holder);
            ASSERT_NE(arrow, nullptr);
            const bool towardsRight = place.on == (turn.shown == Qt::LeftToRight);
            EXPECT_EQ(drawnArrowPointing(arrow), towardsRight ? Qt::RightArrow : Qt::LeftArrow) << shownText(arrow).toStdString();
        }
    }
}

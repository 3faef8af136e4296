#include <gtest/gtest.h>
#include "features/settings/data/browser_cookie_import_service.h"
#include "features/settings/presentation/providers/browser_cookie_arguments.h"
#include "support/await.h"
#include "settings_test_support.h"

namespace tarvo::test {
namespace {

class CookieImportTest : public SettingsStoreTest {
protected:
    BrowserCookieImportService service() const
    {
        return BrowserCookieImportService(preferences, env.path(QStringLiteral("home")), env.path(QStringLiteral("home/.config")));
    }
    void install(const char* relative) { ASSERT_TRUE(QDir().mkpath(env.path(QStringLiteral("home/")) + QLatin1String(relative))); }
};

TEST_F(CookieImportTest, DetectsNativeFlatpakAndSnapProfilesInTableOrder)
{
    EXPECT_TRUE(service().detectInstalled().empty());
    EXPECT_TRUE(service().suggestFallbackBrowserChain().empty());
    EXPECT_FALSE(service().suggestFallbackBrowser().has_value());

    install(".config/google-chrome");
    install(".var/app/com.microsoft.Edge/config/microsoft-edge");
    EXPECT_EQ(service().detectInstalled(), (std::vector<BrowserType>{BrowserType::chrome, BrowserType::edge}));
    EXPECT_EQ(service().suggestFallbackBrowserChain(), (std::vector<BrowserType>{BrowserType::edge, BrowserType::chrome}));
    EXPECT_EQ(service().suggestFallbackBrowser(), BrowserType::edge);

    install("snap/firefox/common/.mozilla/firefox");
    install("snap/chromium/common/chromium");
    EXPECT_EQ(service().detectInstalled(),
              (std::vector<BrowserType>{BrowserType::chrome, BrowserType::firefox, BrowserType::edge, BrowserType::chromium}));
    for (BrowserType browser : service().suggestFallbackBrowserChain())
        EXPECT_NE(browser, BrowserType::safari);
}

TEST_F(CookieImportTest, TheChoiceCountsOnlyWhileThatBrowserIsInstalled)
{
    ASSERT_TRUE(tarvo::test::awaitTask(service().setSelectedBrowser(BrowserType::firefox)));
    EXPECT_EQ(preferences->getString(BrowserCookieImportService::preferenceKey), QStringLiteral("firefox"));
    EXPECT_FALSE(service().selectedBrowser().has_value());
    EXPECT_FALSE(service().cookiesFromBrowserArg().has_value());
    EXPECT_TRUE(preferences->containsKey(BrowserCookieImportService::preferenceKey)) << "the stored choice stays";

    install(".mozilla/firefox");
    EXPECT_EQ(service().cookiesFromBrowserArg(), QStringLiteral("firefox"));

    ASSERT_TRUE(preferences->setString(BrowserCookieImportService::preferenceKey, QStringLiteral("Firefox")));
    EXPECT_FALSE(service().selectedBrowser().has_value()) << "names are exact";

    ASSERT_TRUE(tarvo::test::awaitTask(service().setSelectedBrowser(std::nullopt)));
    EXPECT_FALSE(preferences->containsKey(BrowserCookieImportService::preferenceKey));
}

TEST_F(CookieImportTest, ProvidersGiveTheArgumentsAndFollowARefresh)
{
    qputenv("XDG_CONFIG_HOME", env.path(QStringLiteral("xdg")).toUtf8());
    QDir().mkpath(env.path(QStringLiteral("xdg/vivaldi")));
    QDir().mkpath(env.path(QStringLiteral("xdg/BraveSoftware/Brave-Browser")));
    ProviderContainer container;
    container.overrideWithValue(sharedPreferencesProvider, preferences);
    EXPECT_EQ(container.read(cookiesFromBrowserFallbackChainProvider), (QStringList{"brave", "vivaldi"}));
    EXPECT_EQ(container.read(cookiesFromBrowserFallbackProvider), QStringLiteral("brave"));
    EXPECT_FALSE(container.read(cookiesFromBrowserProvider).has_value());

    tarvo::test::awaitTask(container.read(browserCookieImportServiceProvider).setSelectedBrowser(BrowserType::vivaldi));
    container.invalidate(browserCookieImportServiceProvider);
    EXPECT_EQ(container.read(cookiesFromBrowserProvider), QStringLiteral("vivaldi"));
    container.dispose();
    qunsetenv("XDG_CONFIG_HOME");
}

// An analysis reads the browsers anew each time: a browser installed or chosen after the first
// read counts at once, while the kept argument stays what the container first read.
TEST_F(CookieImportTest, AnalysisArgumentsAreTestedAnewOnEachRead)
{
    qputenv("XDG_CONFIG_HOME", env.path(QStringLiteral("xdg")).toUtf8());
    ProviderContainer container;
    container.overrideWithValue(sharedPreferencesProvider, preferences);
    const BrowserCookieArguments before = browserCookieArgumentsOf(container);
    EXPECT_FALSE(before.chosen.has_value());
    EXPECT_FALSE(before.fallback.has_value());
    EXPECT_TRUE(before.fallbackChain.isEmpty());
    EXPECT_FALSE(keptBrowserCookieArgumentOf(container).has_value());

    QDir().mkpath(env.path(QStringLiteral("xdg/vivaldi")));
    QDir().mkpath(env.path(QStringLiteral("xdg/BraveSoftware/Brave-Browser")));
    ASSERT_TRUE(tarvo::test::awaitTask(container.read(browserCookieImportServiceProvider).setSelectedBrowser(BrowserType::vivaldi)));
    const BrowserCookieArguments after = browserCookieArgumentsOf(container);
    EXPECT_EQ(after.chosen, QStringLiteral("vivaldi"));
    EXPECT_EQ(after.fallback, QStringLiteral("brave"));
    EXPECT_EQ(after.fallbackChain, (QStringList{"brave", "vivaldi"}));
    EXPECT_FALSE(keptBrowserCookieArgumentOf(container).has_value()) << "kept until the service is rebuilt";
    container.dispose();
    qunsetenv("XDG_CONFIG_HOME");
}

// The source dialog lists the browsers installed now and keeps the one the user picks; the kept
// argument the engines read follows the choice at once.
TEST_F(CookieImportTest, TheDialogListsInstalledBrowsersAndAPickIsKeptAndReadAtOnce)
{
    qputenv("XDG_CONFIG_HOME", env.path(QStringLiteral("xdg")).toUtf8());
    ProviderContainer container;
    container.overrideWithValue(sharedPreferencesProvider, preferences);
    EXPECT_TRUE(installedCookieBrowsersOf(container).isEmpty());
    QDir().mkpath(env.path(QStringLiteral("xdg/vivaldi")));
    const QList<std::pair<QString, QString>> installed = installedCookieBrowsersOf(container);
    ASSERT_EQ(installed.size(), 1);
    EXPECT_EQ(installed.first().first, QStringLiteral("vivaldi"));
    EXPECT_EQ(installed.first().second, browserDisplayName(BrowserType::vivaldi));

    EXPECT_FALSE(keptBrowserCookieArgumentOf(container).has_value());
    tarvo::test::awaitTask(chooseCookieBrowser(container, QStringLiteral("vivaldi")));
    EXPECT_EQ(keptBrowserCookieArgumentOf(container), QStringLiteral("vivaldi"));
    tarvo::test::awaitTask(chooseCookieBrowser(container, QStringLiteral("not-a-browser")));
    EXPECT_FALSE(keptBrowserCookieArgumentOf(container).has_value()) << "an unknown argument clears the choice";
    container.dispose();
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(BrowserType, ParsesOnlyExactArguments)
{
    EXPECT_EQ(browserTypeFromString(QStringLiteral("chrome")), BrowserType::chrome);
    EXPECT_FALSE(browserTypeFromString(QStringLiteral("Chrome")).has_value());
    EXPECT_FALSE(browserTypeFromString(QString()).has_value());
    EXPECT_FALSE(browserTypeFromString(std::nullopt).has_value());
    EXPECT_EQ(browserDisplayName(BrowserType::edge), QStringLiteral("Microsoft Edge"));
}

} // namespace
} // namespace tarvo::test

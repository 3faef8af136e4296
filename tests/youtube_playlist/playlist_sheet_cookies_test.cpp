// The playlist sheet's lookups of one video (the pinned one and a lone watch address) sign in as
// its listings do: with the browser whose cookies the settings name at the time of the load.
#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "features/settings/presentation/providers/browser_cookie_arguments.h"
#include "features/youtube_playlist/presentation/youtube_playlist_notifier.h"
#include "shell/playlist_sheet_composition.h"
#include "startup/program_startup_subsystems.h"
#include "startup/subsystem_bindings.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

class PlaylistSheetCookies : public TempEnvTest {};

TEST_F(PlaylistSheetCookies, EachLoadSignsInWithTheBrowserTheSettingsNameThen)
{
    qputenv("XDG_CONFIG_HOME", env.path(QStringLiteral("xdg")).toUtf8());
    ASSERT_TRUE(QDir().mkpath(env.path(QStringLiteral("xdg/vivaldi"))));
    ProviderContainer container;
    bindSubsystems(container, std::make_shared<ProgramStartupSubsystems>());
    // The listing is built anew when the cookie browser changes: each load asks the one there is.
    const auto browserOfALoad = [&](const QString& address) {
        YouTubePlaylistNotifier& sheet = container.read(youtubePlaylistProvider);
        EXPECT_TRUE(sheet.loaders().authentication);
        return awaitTask(sheet.loaders().authentication(address)).authentication.cookiesFromBrowser;
    };
    const QString address = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk&list=PLx");

    EXPECT_EQ(browserOfALoad(address), std::nullopt);
    awaitTask(chooseCookieBrowser(container, QStringLiteral("vivaldi")));
    EXPECT_EQ(browserOfALoad(address),
              std::optional<QString>(QStringLiteral("vivaldi")));
    awaitTask(chooseCookieBrowser(container, QString()));
    EXPECT_EQ(browserOfALoad(address), std::nullopt);
    container.dispose();
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace tarvo::test

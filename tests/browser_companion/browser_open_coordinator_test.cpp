/*
 * Runs the coordinator that decides where a web address opens, with its four callbacks replaced by
 * a recorder, so no window or installed program is involved. The experience field picks the road:
 * in-app by default, or the companion browser, where the launcher is the fallback when that
 * browser does not open. Both the returned result and the recorded calls are compared. The second
 * test enters from a failed download instead and follows the recovery launcher through the same
 * coordinator.
 */
#include "core/navigation/browser_open_coordinator.h"
#include "core/providers/provider_container.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/providers/youtube_browser_recovery_launcher.h"
#include "features/browser/presentation/providers/youtube_stream_capture.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "startup/youtube_browser_recovery_composition.h"
#include "support/await.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Records what the coordinator asked of the program.
struct CoordinatorRecorder {
    QStringList inApp;
    // The inner optional keeps a launcher shown without an address (nullopt) apart from a launcher
    // that was not shown, which adds no entry.
    QList<std::optional<QString>> launcher;
    QStringList failures;
    // Looked up at the time of an open, so a test can replace it after bind and change the answer
    // of the next open.
    std::function<bool(QString)> installed = [](QString) { return false; };

    // The callbacks hold this recorder by pointer, so it must stay in place for as long as the
    // coordinator may call them.
    void bind(BrowserOpenCoordinator& coordinator)
    {
        coordinator.openInApp = [this](std::optional<QUrl> address) { inApp << (address ? address->toString() : QStringLiteral("-")); };
        coordinator.showLauncher = [this](std::optional<QString> address) { launcher << address; };
        coordinator.onOpenFailed = [this](const std::exception& failure) { failures << QString::fromUtf8(failure.what()); };
        coordinator.openInstalled = [this](QString address) -> QCoro::Task<bool> { co_return installed(address); };
    }
};

TEST(BrowserOpenCoordinator, InAppAndCompanionRoads)
{
    // Outer spaces are trimmed, the host is lower-cased and the inner space becomes %20.
    EXPECT_EQ(BrowserOpenCoordinator::normalizeHttpUrl(" https://Example.test/a b "), QUrl("https://example.test/a%20b"));
    for (const char* bad : {"", "   ", "ftp://example.test/a", "https:nohost", "mailto:a@b.test", "javascript:alert(1)"})
        EXPECT_EQ(BrowserOpenCoordinator::normalizeHttpUrl(bad), std::nullopt) << bad;

    BrowserOpenCoordinator inApp;
    CoordinatorRecorder shown;
    shown.bind(inApp);
    EXPECT_EQ(test::awaitTask(inApp.open("https://example.test/v/1")), BrowserOpenResult::inAppOpened);
    // An address that does not normalize still opens the in-app browser, but with no address,
    // which is recorded as the dash.
    EXPECT_EQ(test::awaitTask(inApp.open("ftp://example.test")), BrowserOpenResult::inAppOpened);
    EXPECT_EQ(shown.inApp, (QStringList{"https://example.test/v/1", "-"}));

    BrowserOpenCoordinator companion;
    companion.experience = BrowserExperience::chromiumFork;
    CoordinatorRecorder started;
    started.bind(companion);
    // The default answer is false: the companion is not there, so the launcher is shown with the
    // address kept.
    EXPECT_EQ(test::awaitTask(companion.open("https://example.test/p")), BrowserOpenResult::chromiumForkUnavailable);
    started.installed = [](QString) { return true; };
    EXPECT_EQ(test::awaitTask(companion.open("https://example.test/q")), BrowserOpenResult::chromiumForkOpened);
    // A throw is told apart from a plain false: it reports the failure text as well as showing the
    // launcher.
    started.installed = [](QString) -> bool { throw std::runtime_error("browser_inventory_file_mismatch"); };
    EXPECT_EQ(test::awaitTask(companion.open("https://example.test/r")), BrowserOpenResult::chromiumForkFailed);
    EXPECT_EQ(test::awaitTask(companion.open("  ")), BrowserOpenResult::chromiumForkUnavailable);
    // The address ending in /q is missing because it opened; the blank one arrives as nullopt.
    EXPECT_EQ(started.launcher, (QList<std::optional<QString>>{QString("https://example.test/p"), QString("https://example.test/r"), std::nullopt}));
    EXPECT_EQ(started.failures, QStringList{"browser_inventory_file_mismatch"});
    EXPECT_TRUE(started.inApp.isEmpty());
}

// The recovery of a failed YouTube download opens its page in the program's own browser with the
// media panel open, whichever browser opens links; a page that is not a web address starts nothing.
TEST(BrowserOpenCoordinator, TheRecoveryActionOpensOnlyAWebPageInTheProgramsBrowserWithItsMediaPanel)
{
    struct Case {
        const char* page;
        bool opens;
    };
    for (const Case& c : {Case{"https://www.youtube.com/watch?v=hArb0urWalk", true}, Case{"ftp://www.youtube.com/watch?v=x", false},
                          Case{"  ", false}, Case{"javascript:alert(1)", false}}) {
        SCOPED_TRACE(c.page);
        // A fresh container for each case keeps the panel and recovery state of one case out of
        // the next.
        ProviderContainer root;
        bindYouTubeBrowserRecovery(root);
        BrowserOpenCoordinator& coordinator = root.read(browserOpenCoordinatorProvider);
        // Links are set to go to the companion, so an entry in shown.inApp proves that recovery
        // ignores this choice.
        coordinator.experience = BrowserExperience::chromiumFork;
        CoordinatorRecorder shown;
        shown.bind(coordinator);
        DownloadEntity download;
        download.id = 7;
        download.url = QString::fromLatin1(c.page);
        root.read(youtubeBrowserRecoveryLauncherProvider).launch(download);
        const YouTubeBrowserRecoveryState& state = root.read(youtubeBrowserRecoveryProvider).state();
        EXPECT_EQ(root.read(sniffPanelOpenProvider).value(), c.opens);
        EXPECT_EQ(state.status, c.opens ? YouTubeBrowserRecoveryStatus::waitingForPlayback : YouTubeBrowserRecoveryStatus::idle);
        EXPECT_EQ(shown.inApp, c.opens ? QStringList{QString::fromLatin1(c.page)} : QStringList());
        EXPECT_TRUE(shown.launcher.isEmpty());
    }
}

} // namespace
} // namespace tarvo

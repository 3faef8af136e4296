#include "core/navigation/browser_open_coordinator.h"
#include "support/await.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Records what the coordinator asked of the program.
struct CoordinatorRecorder {
    QStringList inApp;
    QList<std::optional<QString>> launcher;
    QStringList failures;
    std::function<bool(QString)> installed = [](QString) { return false; };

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
    EXPECT_EQ(BrowserOpenCoordinator::normalizeHttpUrl(" https://Example.test/a b "), QUrl("https://example.test/a%20b"));
    for (const char* bad : {"", "   ", "ftp://example.test/a", "https:nohost", "mailto:a@b.test", "javascript:alert(1)"})
        EXPECT_EQ(BrowserOpenCoordinator::normalizeHttpUrl(bad), std::nullopt) << bad;

    BrowserOpenCoordinator inApp;
    CoordinatorRecorder shown;
    shown.bind(inApp);
    EXPECT_EQ(test::awaitTask(inApp.open("https://example.test/v/1")), BrowserOpenResult::inAppOpened);
    EXPECT_EQ(test::awaitTask(inApp.open("ftp://example.test")), BrowserOpenResult::inAppOpened);
    EXPECT_EQ(shown.inApp, (QStringList{"https://example.test/v/1", "-"}));

    BrowserOpenCoordinator companion;
    companion.experience = BrowserExperience::chromiumFork;
    CoordinatorRecorder started;
    started.bind(companion);
    EXPECT_EQ(test::awaitTask(companion.open("https://example.test/p")), BrowserOpenResult::chromiumForkUnavailable);
    started.installed = [](QString) { return true; };
    EXPECT_EQ(test::awaitTask(companion.open("https://example.test/q")), BrowserOpenResult::chromiumForkOpened);
    started.installed = [](QString) -> bool { throw std::runtime_error("browser_inventory_file_mismatch"); };
    EXPECT_EQ(test::awaitTask(companion.open("https://example.test/r")), BrowserOpenResult::chromiumForkFailed);
    EXPECT_EQ(test::awaitTask(companion.open("  ")), BrowserOpenResult::chromiumForkUnavailable);
    EXPECT_EQ(started.launcher, (QList<std::optional<QString>>{QString("https://example.test/p"), QString("https://example.test/r"), std::nullopt}));
    EXPECT_EQ(started.failures, QStringList{"browser_inventory_file_mismatch"});
    EXPECT_TRUE(started.inApp.isEmpty());
}

} // namespace
} // namespace tarvo

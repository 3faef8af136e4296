// Start at login: the XDG autostart entry this program writes and reads back, and the controller
// that serialises reads and changes (shared reads, one change at a time, refused changes).

#include "core/desktop/auto_launch.h"
#include "core/platform/stable_executable_path.h"

#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tarvo;
using namespace tarvo::test;

namespace {

AutoLaunchRegistration registration(const QString& path = QStringLiteral("/opt/tarvo/bin/tarvo"))
{
    return {QStringLiteral("com.tarvo.app"), QStringLiteral("Tarvo"), path, {QStringLiteral("--background-live-watch")}};
}

TEST(AutoLaunchEntry, EscapesNamesAndExecTokens)
{
    struct Case {
        const char* token;
        const char* written;
    };
    const Case cases[] = {{"/opt/tarvo/bin/tarvo", "/opt/tarvo/bin/tarvo"},
                          {"/home/a b/tarvo", "\"/home/a b/tarvo\""},
                          {"--rate=50%", "--rate=50%%"},
                          {"/x/$HOME\\`q\"", "\"/x/\\$HOME\\\\\\`q\\\"\""},
                          {"a;b", "\"a;b\""}};
    for (const Case& c : cases)
        EXPECT_EQ(LinuxXdgAutoLauncher::escapeExecToken(QString::fromUtf8(c.token)), QString::fromUtf8(c.written)) << c.token;
    for (const QString& bad : {QStringLiteral("a\nb"), QStringLiteral("a\rb"), QString(QChar(0))})
        EXPECT_THROW(LinuxXdgAutoLauncher::escapeExecToken(bad), std::invalid_argument);

    AutoLaunchRegistration odd = registration(QStringLiteral("/home/a b/tarvo"));
    odd.name = QStringLiteral("Tar\nvo");
    const QString entry = LinuxXdgAutoLauncher::desktopEntry(odd);
    EXPECT_EQ(entry, QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=Tar\\nvo\n"
                                    "Comment=Start Tar\\nvo for scheduled livestream monitoring\n"
                                    "Exec=\"/home/a b/tarvo\" --background-live-watch\nStartupNotify=false\n"
                                    "Terminal=false\nX-GNOME-Autostart-enabled=true\n"));
}

TEST(AutoLaunchEntry, ControllerWritesReadsAndRemovesTheEntry)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A relative XDG_CONFIG_HOME does not count: the entry goes under HOME.
    auto launcher = std::make_shared<LinuxXdgAutoLauncher>([&home](const char* name) {
        return qstrcmp(name, "HOME") == 0 ? home.path() : QStringLiteral("relative/config");
    });
    AutoLaunchController controller(launcher, registration(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.state().status == AutoLaunchStatus::disabled; }, 2000));
    const QString file = home.path() + QStringLiteral("/.config/autostart/com.tarvo.app.desktop");
    EXPECT_EQ(launcher->filePath(), file);

    EXPECT_TRUE(awaitTask(controller.setEnabled(true)));
    EXPECT_EQ(controller.state(), (AutoLaunchState{AutoLaunchStatus::enabled, false}));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), LinuxXdgAutoLauncher::desktopEntry(registration()));
    written.close();

    // One character off is not this program's entry.
    ASSERT_TRUE(written.open(QIODevice::Append));
    written.write(" ");
    written.close();
    EXPECT_EQ(awaitTask(controller.refresh()), AutoLaunchStatus::disabled);

    ASSERT_TRUE(awaitTask(controller.setEnabled(true)));
    EXPECT_TRUE(awaitTask(controller.setEnabled(false)));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(controller.state().status, AutoLaunchStatus::disabled);
}

// A facility whose answers a test holds back and counts.
class HeldAutoLaunch : public AutoLaunchService {
public:
    int reads = 0;
    int changes = 0;
    bool registered = false;
    bool enableAnswers = true;
    std::optional<QFuture<void>> hold;
    QCoro::Task<void> initialize(AutoLaunchRegistration) override { co_return; }
    QCoro::Task<bool> isEnabled() override
    {
        ++reads;
        if (hold) {
            QFuture<void> waiting = *hold;
            co_await waiting;
        }
        co_return registered;
    }
    QCoro::Task<bool> enable() override
    {
        ++changes;
        if (hold) {
            QFuture<void> waiting = *hold;
            co_await waiting;
        }
        registered = enableAnswers;
        co_return enableAnswers;
    }
    QCoro::Task<bool> disable() override
    {
        ++changes;
        registered = false;
        co_return true;
    }
};

TEST(AutoLaunchController, SharesReadsRunsOneChangeAndKeepsTheStatusOfARefusedOne)
{
    auto service = std::make_shared<HeldAutoLaunch>();
    QPromise<void> gate;
    gate.start();
    service->hold = gate.future();
    AutoLaunchController controller(service, registration(), true);
    EXPECT_EQ(controller.state(), (AutoLaunchState{AutoLaunchStatus::loading, false}));
    // The read of the creation is still running: a refresh shares it.
    QCoro::Task<AutoLaunchStatus> second = controller.refresh();
    gate.finish();
    EXPECT_EQ(awaitTask(std::move(second)), AutoLaunchStatus::disabled);
    EXPECT_EQ(service->reads, 1);

    // While a change is pending another is refused at once and the state stays as it is.
    QPromise<void> slow;
    slow.start();
    service->hold = slow.future();
    QCoro::Task<bool> first = controller.setEnabled(true);
    EXPECT_EQ(controller.state(), (AutoLaunchState{AutoLaunchStatus::disabled, true}));
    EXPECT_FALSE(awaitTask(controller.setEnabled(false)));
    EXPECT_EQ(controller.state(), (AutoLaunchState{AutoLaunchStatus::disabled, true}));
    // A refresh asked meanwhile reads after the change.
    QCoro::Task<AutoLaunchStatus> after = controller.refresh();
    EXPECT_EQ(service->reads, 1);
    slow.finish();
    EXPECT_TRUE(awaitTask(std::move(first)));
    EXPECT_EQ(awaitTask(std::move(after)), AutoLaunchStatus::enabled);
    EXPECT_EQ(service->changes, 1);
    EXPECT_EQ(service->reads, 3);

    // A facility that refuses the change: the status before it, no longer changing, false.
    service->hold.reset();
    ASSERT_TRUE(awaitTask(controller.setEnabled(false)));
    service->enableAnswers = false;
    EXPECT_FALSE(awaitTask(controller.setEnabled(true)));
    EXPECT_EQ(controller.state(), (AutoLaunchState{AutoLaunchStatus::disabled, false}));
}

TEST(AutoLaunchController, AnUnsupportedDesktopIsUnavailableAndChangesNothing)
{
    AutoLaunchController controller(std::make_shared<UnsupportedAutoLauncher>(), registration(QString()), false);
    EXPECT_EQ(awaitTask(controller.refresh()), AutoLaunchStatus::unavailable);
    EXPECT_FALSE(awaitTask(controller.setEnabled(true)));
    EXPECT_EQ(controller.state(), (AutoLaunchState{AutoLaunchStatus::unavailable, false}));
}

} // namespace

namespace {

// Desktop entries name an installed program through <root>/current, which the next update moves
// along; only when that link leads to the very same file.
TEST(StableExecutablePath, AnInstalledVersionIsNamedThroughCurrent)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString versioned = root.filePath(QStringLiteral("versions/1.2.0/bin/tarvo"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(versioned).path()));
    QFile program(versioned);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    const QString other = root.filePath(QStringLiteral("versions/1.1.0/bin/tarvo"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(other).path()));
    QFile older(other);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.close();

    // No current link yet: the path as it is.
    EXPECT_EQ(tarvo::stableExecutablePath(versioned), versioned);
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("versions/1.2.0")), root.filePath(QStringLiteral("current"))));
    EXPECT_EQ(tarvo::stableExecutablePath(versioned), root.filePath(QStringLiteral("current/bin/tarvo")));
    // A version the link does not lead to, and a path outside any install, stay as they are.
    EXPECT_EQ(tarvo::stableExecutablePath(other), other);
    EXPECT_EQ(tarvo::stableExecutablePath(QStringLiteral("/usr/bin/tarvo")), QStringLiteral("/usr/bin/tarvo"));
}

} // namespace

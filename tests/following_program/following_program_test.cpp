// Following as a user meets it in the real Pelkin program, in a display, session bus and network of
// its own: two followed channels with new uploads wait in the program's database; the rail's
// Following entry shows them with their unread counts and feed, in light and dark, and in Arabic
// after a live switch of the language. The screen is grabbed at each step.
#include "core/database/app_database.h"
#include "core/l10n/localization.h"
#include "features/youtube_channel/data/channel_subscription_local_data_source.h"
#include "shell/left_nav_rail.h"
#include "support/await.h"
#include "support/inner_session.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

const QString kPelkin = tarvo::test::buildDir() + QStringLiteral("/bin/tarvo-pelkin");

class FollowingProgram : public TempEnvTest {
protected:
    static InnerSession session()
    {
        InnerSession s;
        s.tools = {QStringLiteral("xdotool"), QStringLiteral("ffmpeg")};
        return s;
    }
    void SetUp() override
    {
        TempEnvTest::SetUp();
        if (!QFileInfo::exists(kPelkin))
            GTEST_SKIP() << "this build has no Pelkin program";
        if (insideInnerSession())
            return;
        const QString unavailable = innerSessionUnavailable(session());
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
    }
    bool runInside() { return runCurrentTestInside(session()); }
    QString home() const { return env.path(QStringLiteral("home")); }
    QProcessEnvironment programEnvironment() const { return programEnvironmentInside(home()); }
    QString tool(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(programEnvironment());
        process.start(program, arguments);
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, programEnvironment()).exitCode; }
    QString shownTexts() { return runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output; }
    void screenshot(const QString& step)
    {
        const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/following_program");
        QDir().mkpath(folder);
        tool(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                        QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-i"),
                                        qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                                        folder + QLatin1Char('/') + step + QStringLiteral(".png")});
    }

    // Two channels followed with a baseline, and three uploads found since on the first.
    void seed()
    {
        QDir().mkpath(home() + QStringLiteral("/Documents"));
        db::AppDatabase database(db::AppDatabase::Options{.path = home() + QStringLiteral("/Documents/pelkin.db")});
        ChannelSubscriptionLocalDataSource local(database);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto follow = [&](const QString& id, const QString& name, const QList<std::pair<QString, bool>>& items) {
            awaitTask(local.subscribe({.id = id,
                                       .title = name,
                                       .uploaderId = QStringLiteral("@") + id.toLower(),
                                       .webpageUrl = QStringLiteral("https://www.youtube.com/@") + id.toLower()}));
            ChannelSubscriptionLocalDataSource::Discovery discovery;
            for (const auto& [video, isNew] : items)
                discovery.candidates << SubscriptionDiscoveryCandidate{
                    .remoteMediaId = video,
                    .sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=") + video,
                    .title = name + QStringLiteral(" — episode ") + video,
                    .publishedAt = now.addDays(-1),
                    .isNew = isNew};
            discovery.sourceId = id;
            discovery.now = now;
            discovery.latestVideoId = items.first().first;
            // Not due for a day: the program's poll leaves them alone while the test looks.
            discovery.nextCheckAt = now.addDays(1);
            awaitTask(local.reconcileDiscovery(discovery));
        };
        follow(QStringLiteral("Skyline"), QStringLiteral("Skyline Films"),
               {{QStringLiteral("s4"), true}, {QStringLiteral("s3"), true}, {QStringLiteral("s2"), true},
                {QStringLiteral("s1"), false}});
        follow(QStringLiteral("Harbour"), QStringLiteral("Harbour Radio"), {{QStringLiteral("h1"), false}});
    }
};

TEST_F(FollowingProgram, TheRailOpensFollowedChannelsWithTheirNewUploads)
{
    if (runInside())
        return;
    seed();
    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString following = l10n.tr(QStringLiteral("navigation.following"));
    const QString dark = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString light = l10n.tr(QStringLiteral("settings.themeLight"));
    ASSERT_TRUE(l10n.load(QStringLiteral("ar")));
    const QString arabicSources = l10n.tr(QStringLiteral("followingWorkspace.sources"));
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const qsizetype arabic = tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabic, 0);

    QProcess program;
    program.setProcessEnvironment(programEnvironment());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kPelkin, {});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), following, QStringLiteral("60")}), 0) << program.readAll().toStdString();
    ASSERT_EQ(drive({QStringLiteral("click"), following}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Skyline Films"), QStringLiteral("30")}), 0)
        << shownTexts().toStdString();
    const QString texts = shownTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Harbour Radio"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("3 new"))) << "the first channel's status line";
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("New 3"), QStringLiteral("10")}), 0) << "the feed's unread toggle";
    EXPECT_TRUE(texts.contains(QStringLiteral("Skyline Films — episode s4"))) << texts.toStdString();
    screenshot(QStringLiteral("pelkin-1-light"));

    ASSERT_EQ(drive({QStringLiteral("click"), dark}), 0);
    EXPECT_EQ(drive({QStringLiteral("wait"), light, QStringLiteral("30")}), 0) << shownTexts().toStdString();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Skyline Films")));
    screenshot(QStringLiteral("pelkin-2-dark"));

    // The language menu is a window of its own: the keyboard walks it to Arabic.
    const auto shownWindows = [&] {
        return tool(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(program.processId())})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size();
    };
    const qsizetype windowsBefore = shownWindows();
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("English")}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownWindows() > windowsBefore; }, 20000));
    QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")};
    for (qsizetype i = 0; i <= arabic; ++i)
        keys << QStringLiteral("Down");
    tool(QStringLiteral("xdotool"), keys);
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_EQ(drive({QStringLiteral("wait"), arabicSources, QStringLiteral("30")}), 0) << shownTexts().toStdString();
    screenshot(QStringLiteral("pelkin-3-arabic-dark"));

    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
    if (!program.waitForFinished(30000)) {
        program.terminate();
        program.waitForFinished(10000);
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
}

} // namespace

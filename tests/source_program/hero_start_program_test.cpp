// The real program of each brand whose road differs here: a link to a media file on 127.0.0.1
// typed on home and started with the header's button becomes, in one click, an execution of its
// own ("hero-") whose one download lands an ffprobe-valid file and stands in the list as one row,
// and the same link typed again while it still downloads starts nothing but a notice; Norpeqx,
// which always takes the start road, downloads it without an execution. Each brand is looked at
// light in English, then dark in Arabic after both were switched from the rail while it ran.
// Corvanta takes Tarvo's road and differs from it only in colours, fonts and corner radii.
#include "source_program_fixture.h"

#include "core/l10n/localization.h"
#include "shell/left_nav_rail.h"

#include "support/pelkin_library_root.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class HeroStartProgram : public SourceProgram, public ::testing::WithParamInterface<const char*> {
protected:
    // Each brand names its database after itself.
    QString value(const QString& sql)
    {
        const QStringList files = QDir(home() + QStringLiteral("/Documents")).entryList({QStringLiteral("*.db")}, QDir::Files);
        if (files.isEmpty())
            return {};
        db::SqliteConnection c;
        c.open(home() + QStringLiteral("/Documents/") + files.first());
        return db::sqlValueDebugText(c.selectValue(sql));
    }
    QString downloadStates()
    {
        return value(QStringLiteral("SELECT group_concat(status || ':' || ifnull(playlist_id, '') || ':' || "
                                    "ifnull(error_message, ''), ' | ') FROM downloads"));
    }
    QStringList rows()
    {
        return runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, environment())
            .output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Types the link into the field named `field` and presses the button named `startLabel`, which
    // the field offers once it holds a link.
    void startOnHome(const QString& link, const QString& field, const QString& startLabel)
    {
        ASSERT_TRUE(typeIntoField(environment(), field, link, 10)) << shownTexts().toStdString();
        ASSERT_EQ(drive({QStringLiteral("wait"), startLabel, QStringLiteral("20")}), 0) << shownTexts().toStdString();
        ASSERT_EQ(drive({QStringLiteral("click"), startLabel}), 0);
    }
    QString heroExecutions() { return value(QStringLiteral("SELECT COUNT(*) FROM playlist_execution_sessions WHERE id LIKE 'hero-%'")); }
    // Completed downloads that belong to a one-click execution, and those that belong to none.
    QString heroDownloads()
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM downloads d JOIN playlist_execution_sessions s "
                                    "ON d.playlist_id = 'single_' || s.id WHERE d.status = 'completed' "
                                    "AND s.source_kind = 'single_media' AND s.id LIKE 'hero-%'"));
    }
    QString plainDownloads()
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM downloads WHERE status = 'completed' AND "
                                    "ifnull(playlist_id, '') NOT LIKE 'single_hero-%'"));
    }
};

TEST_P(HeroStartProgram, AMediaLinkStartedOnHomeLandsThroughItsOwnExecution)
{
    if (runCurrentTestInside(session()))
        return;
    const QString brand = QString::fromLatin1(GetParam());
    if (!QFileInfo::exists(program(brand)))
        GTEST_SKIP() << "this build has no " << program(brand).toStdString();
    const bool oneClick = brand != QLatin1String("norpeqx");
    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString startLabel = l10n.tr(QStringLiteral("home.startDownload"));
    const QString dark = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString light = l10n.tr(QStringLiteral("settings.themeLight"));
    ASSERT_TRUE(l10n.load(QStringLiteral("ar")));
    const QString arabicStart = l10n.tr(QStringLiteral("home.startDownload"));
    const QString arabicField = l10n.tr(QStringLiteral("home.urlLabel"));
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const qsizetype arabic = railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabic, 0);

    TestHttpServer media;
    ASSERT_TRUE(media.start());
    media.routeFile(QStringLiteral("/harbour.mp4"), TestMedia::mp4(2), "video/mp4");
    media.routeFile(QStringLiteral("/quay.mp4"), TestMedia::mp4(2, QSize(160, 120)), "video/mp4");
    // Slow enough to be typed again while it arrives, at the loopback's speed once let go.
    const auto tideReleased = std::make_shared<std::atomic<bool>>(false);
    BytesRouteOptions slow;
    slow.trickleBytes = 4 * 1024;
    slow.trickleInterval = std::chrono::milliseconds(60);
    slow.trickleReleased = tideReleased;
    media.routeFile(QStringLiteral("/tide.mp4"), TestMedia::mp4(12, QSize(480, 270)), "video/mp4", slow);
    prepareHome({}, {}, appNameOf(brand));
    // Pelkin files into its library, whose root its user confirmed at the first start.
    if (brand == QLatin1String("pelkin")) {
        ASSERT_NO_FATAL_FAILURE(confirmPelkinLibraryRoot(home(), program(brand), saveFolder()));
    }
    const QString look = brand.isEmpty() ? QStringLiteral("tarvo") : brand;

    QProcess tarvo;
    start(tarvo, brand);
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("90")}), 0) << shownTexts().toStdString();

    startOnHome(media.url(QStringLiteral("/harbour.mp4")).toString(), QStringLiteral("Address"), startLabel);
    if (HasFatalFailure()) {
        stop(tarvo);
        return;
    }
    const bool landed = QTest::qWaitFor([&] { return (oneClick ? heroDownloads() : plainDownloads()) == QStringLiteral("1"); },
                                        120000);
    // The row the list shows once the download completed.
    const bool shown = landed && QTest::qWaitFor([&] { return !rows().filter(QStringLiteral("Completed")).isEmpty(); }, 30000);
    screenshot(look + QStringLiteral("-hero-light"));
    const QStringList listed = rows();
    if (!landed || !shown) {
        const QString states = downloadStates();
        const QString log = programLog();
        stop(tarvo);
        FAIL() << states.toStdString() << "\n" << listed.join(QLatin1Char('\n')).toStdString() << "\n" << log.toStdString();
    }
    EXPECT_EQ(heroExecutions(), oneClick ? QStringLiteral("1") : QStringLiteral("0"));
    EXPECT_EQ(listed.size(), 1) << "one row for the link: " << listed.join(QLatin1Char('\n')).toStdString();

    // The same link typed again while its download still arrives starts nothing: the user is told
    // the copy is running, and the list keeps the running copy's row alone, with no row of the
    // refusal reading cancelled or failed.
    const QString tide = media.url(QStringLiteral("/tide.mp4")).toString();
    startOnHome(tide, QStringLiteral("Address"), startLabel);
    if (HasFatalFailure()) {
        stop(tarvo);
        return;
    }
    const QString downloading = l10n.tr(QStringLiteral("downloadStatus.active"));
    const bool arriving = QTest::qWaitFor([&] { return !rows().filter(downloading).isEmpty(); }, 120000);
    if (arriving)
        startOnHome(tide, QStringLiteral("Address"), startLabel);
    const QString running = l10n.tr(QStringLiteral("downloads.existingCopyRunning"));
    const bool told = arriving && !HasFatalFailure() && QTest::qWaitFor([&] { return shownTexts().contains(running); }, 60000);
    screenshot(look + QStringLiteral("-hero-again-light"));
    // The refused one-click execution has ended once the oldest two ended and a third exists.
    const bool settled = told && (!oneClick || QTest::qWaitFor([&] {
        return value(QStringLiteral("SELECT COUNT(*) FROM playlist_execution_sessions WHERE id LIKE 'hero-%' AND state IN "
                                    "('completed', 'completed_with_errors', 'needs_attention', 'cancelled', 'failed')"))
               == QStringLiteral("2");
    }, 60000));
    tideReleased->store(true);
    const bool tideLanded =
        settled && QTest::qWaitFor([&] { return (oneClick ? heroDownloads() : plainDownloads()) == QStringLiteral("2"); }, 120000);
    const QStringList afterRefusal = tideLanded ? rows() : QStringList{};
    // The one-click execution that linked no download: the refused one.
    const QString refusedExecution = value(QStringLiteral(
        "SELECT ifnull(group_concat(s.state, ','), '') FROM playlist_execution_sessions s WHERE s.id LIKE 'hero-%' AND NOT "
        "EXISTS (SELECT 1 FROM playlist_execution_items i WHERE i.execution_id = s.id AND i.download_id IS NOT NULL)"));
    if (!arriving || !told || !settled || !tideLanded) {
        const QString states = downloadStates();
        const QString shown = shownTexts();
        stop(tarvo);
        FAIL() << "arriving " << arriving << ", told " << told << ", settled " << settled << ", landed " << tideLanded << "\n"
               << states.toStdString() << "\n" << shown.toStdString();
    }
    EXPECT_EQ(afterRefusal.size(), 2) << afterRefusal.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(afterRefusal.filter(l10n.tr(QStringLiteral("downloadStatus.cancelled"))).isEmpty())
        << afterRefusal.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(afterRefusal.filter(l10n.tr(QStringLiteral("downloadStatus.failed"))).isEmpty())
        << afterRefusal.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(refusedExecution, oneClick ? QStringLiteral("completed") : QString()) << "it ended as nothing gone wrong";

    // Dark and in Arabic, switched while the program runs; a second link goes the same way.
    ASSERT_EQ(drive({QStringLiteral("click"), dark}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), light, QStringLiteral("30")}), 0) << shownTexts().toStdString();
    ASSERT_TRUE(chooseRailLanguage(environment(), tarvo.processId(), QStringLiteral("English"), arabic));
    startOnHome(media.url(QStringLiteral("/quay.mp4")).toString(), arabicField, arabicStart);
    if (HasFatalFailure()) {
        stop(tarvo);
        return;
    }
    const bool second = QTest::qWaitFor([&] { return (oneClick ? heroDownloads() : plainDownloads()) == QStringLiteral("3"); },
                                        120000);
    QTest::qWait(500);
    screenshot(look + QStringLiteral("-hero-dark-arabic"));
    const QString states = downloadStates();
    const QString executions = heroExecutions();
    stop(tarvo);
    ASSERT_TRUE(second) << states.toStdString();
    // The refused one made an execution of its own, which started nothing.
    EXPECT_EQ(executions, oneClick ? QStringLiteral("4") : QStringLiteral("0"));

    const QStringList files = landed ? this->landed() : QStringList{};
    ASSERT_EQ(files.size(), 3) << files.join(QLatin1Char(',')).toStdString();
    for (const QString& file : files)
        EXPECT_TRUE(ffprobeReads(file)) << file.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Brands, HeroStartProgram, ::testing::Values("", "norpeqx", "pelkin"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? info.param : "tarvo");
                         });

} // namespace

// The playlist sheet's four faces in the real program, each reached as a user reaches it from
// home's link field: a playlist link shows the loading face while its listing comes and then the
// playlist; a watch link inside a playlist opens the quick face over that video; a mix opens it
// too and shows its list on request; a playlist without videos leaves the search face. The program
// shows every face in light and in dark (switched live from the rail), and, started once more, after
// a live switch to Arabic in dark: two starts, so that each run stays within the inner session's
// time. No brand changes the sheet's road, only its colours: every brand's faces are drawn
// by the sheet's offscreen picture test. The listings come from the
// stand-in yt-dlp; a watch link's own video is read by Debian's from 127.0.0.1.
#include "core/l10n/localization.h"
#include "shell/left_nav_rail.h"
#include "support/playlist_program_fixture.h"
#include "support/program_session_steps.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo::test;

const QStringList kClips{QStringLiteral("clipa"), QStringLiteral("clipb"), QStringLiteral("clipc")};

class PlaylistSheetModesProgram : public PlaylistProgramTest {
protected:
    void screenshot(const QString& step)
    {
        PlaylistProgramTest::screenshot(QStringLiteral("playlist_sheet_modes_program"), step);
    }
    QString tr(const char* key) const { return tarvo::Localization::instance().tr(QString::fromLatin1(key)); }

    // Serves the clips, writes the listings of every look and starts the brand's program on home.
    // Each look has lists of its own (the same titles and videos under other ids), so that every
    // link a look types is new to the program, as it was to a freshly started one.
    void startWithListings(QProcess& tarvo, const QStringList& looks)
    {
        ASSERT_TRUE(serveClips(m_media, TestMedia::mp4(2), kClips));
        for (const QString& look : looks) {
            writePlaylistListing(listingsFile(), listOf("PLthree", look), QStringLiteral("Three clips"), kClips);
            writePlaylistListing(listingsFile(), listOf("PLslow", look), QStringLiteral("Slow clips"), kClips, 6);
            writePlaylistListing(listingsFile(), listOf("RDclipa", look), QStringLiteral("Mix - Clip A"), kClips);
            writePlaylistListing(listingsFile(), listOf("PLempty", look), QStringLiteral("Nothing here"), {});
        }
        startProgram(tarvo);
    }
    // The look's own id of a list: letters only, so that a mix's id still reads as one.
    static QString listOf(const char* list, const QString& look)
    {
        return QString::fromLatin1(list) + QString(look).remove(QLatin1Char('-'));
    }
    // Types a link into home's field, named as the language on show names it, and presses Enter.
    void typeLink(const QString& link)
    {
        ASSERT_TRUE(typeIntoField(programEnvironment(), tr("home.urlLabel"), link)) << shownTexts().toStdString();
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }
    // The first text on show that starts with the prefix; empty when none shows within the time.
    QString waitForText(const QString& prefix, int seconds = 60)
    {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                for (const QString& line : shownTexts().split(QLatin1Char('\n')))
                    if (line.trimmed().startsWith(prefix)) {
                        found = line.trimmed();
                        return true;
                    }
                return false;
            },
            seconds * 1000);
        return found;
    }
    // Waits for a button (not in the texts) of exactly that name.
    bool waitForButton(const QString& name, int seconds = 60)
    {
        return drive({QStringLiteral("wait"), name, QString::number(seconds)}) == 0;
    }
    // Escape closes the sheet: a text of its face goes.
    void closeSheet(const QString& faceText)
    {
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shownTexts().contains(faceText); }, 20000)) << faceText.toStdString();
    }

    // Each face once, shot as "<n>-<face>-<suffix>".
    void shootEveryFace(const QString& suffix)
    {
        typeLink(QStringLiteral("https://www.youtube.com/playlist?list=") + listOf("PLslow", suffix));
        // The first loading shows only an outline; assistive technology knows it by its name.
        ASSERT_TRUE(waitForButton(tr("youtubePlaylist.loading"))) << shownTexts().toStdString();
        screenshot(QStringLiteral("1-initial-loading-") + suffix);
        ASSERT_FALSE(waitForText(QStringLiteral("Slow clips")).isEmpty()) << shownTexts().toStdString();
        ASSERT_TRUE(waitForButton(tr("youtubePlaylistSurface.downloadAll"))) << shownTexts().toStdString();
        screenshot(QStringLiteral("2-playlist-") + suffix);
        closeSheet(QStringLiteral("Slow clips"));

        typeLink(QStringLiteral("https://www.youtube.com/watch?v=clipb&list=") + listOf("PLthree", suffix));
        ASSERT_TRUE(waitForButton(tr("browser.downloadVideo"))) << shownTexts().toStdString();
        ASSERT_FALSE(waitForText(QStringLiteral("clipb")).isEmpty()) << shownTexts().toStdString();
        screenshot(QStringLiteral("3-quick-") + suffix);
        closeSheet(tr("youtubePlaylistSurface.quickOptions"));

        typeLink(QStringLiteral("https://www.youtube.com/watch?v=clipa&list=") + listOf("RDclipa", suffix));
        const QString threeVideos = tarvo::l10n(QStringLiteral("youtubePlaylist.videosCount"), {{QStringLiteral("count"), QStringLiteral("3")}});
        ASSERT_TRUE(waitForButton(tr("browser.downloadVideo"))) << shownTexts().toStdString();
        // Only the mix's own video is read until its list is asked for.
        const QString showList = tr("smartCta.viewPlaylist");
        ASSERT_TRUE(waitForButton(showList)) << shownTexts().toStdString();
        screenshot(QStringLiteral("4-mix-quick-") + suffix);
        ASSERT_EQ(drive({QStringLiteral("click"), showList}), 0);
        // A mix counts what it has loaded on its download button.
        ASSERT_TRUE(waitForButton(tr("youtubePlaylistSurface.downloadAll") + QStringLiteral("  \u2022  ") + threeVideos))
            << shownTexts().toStdString();
        screenshot(QStringLiteral("5-mix-playlist-") + suffix);
        closeSheet(QStringLiteral("Mix - Clip A"));

        typeLink(QStringLiteral("https://www.youtube.com/playlist?list=") + listOf("PLempty", suffix));
        ASSERT_FALSE(waitForText(tr("youtubePlaylist.emptyTitle")).isEmpty()) << shownTexts().toStdString();
        screenshot(QStringLiteral("6-search-") + suffix);
        closeSheet(tr("youtubePlaylist.emptyTitle"));
    }
    // The rail's entry names the theme it switches to.
    void toggleTheme()
    {
        const QString now = tr(m_dark ? "settings.themeLight" : "settings.themeDark");
        const QString then = tr(m_dark ? "settings.themeDark" : "settings.themeLight");
        ASSERT_EQ(drive({QStringLiteral("click"), now}), 0);
        ASSERT_EQ(drive({QStringLiteral("wait"), then, QStringLiteral("30")}), 0);
        m_dark = !m_dark;
    }

    // The program on home shows each face of the sheet in each of the looks in turn, each switched
    // live: the theme from the rail, Arabic from the rail's language menu.
    void shootInEachLook(const QStringList& looks)
    {
        tarvo::Localization& l10n = tarvo::Localization::instance();
        ASSERT_TRUE(l10n.load(QStringLiteral("en")));
        QProcess tarvo;
        startWithListings(tarvo, looks);
        if (HasFatalFailure())
            return;
        [&] {
            for (const QString& look : looks) {
                SCOPED_TRACE(look.toStdString());
                if (look.startsWith(QLatin1String("arabic")) && l10n.language() != QLatin1String("ar")) {
                    ASSERT_TRUE(chooseRailLanguage(programEnvironment(), tarvo.processId(), QStringLiteral("English"),
                                                   tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"))));
                    ASSERT_TRUE(l10n.load(QStringLiteral("ar")));
                    ASSERT_EQ(drive({QStringLiteral("wait"), tr("home.urlLabel"), QStringLiteral("30")}), 0)
                        << shownTexts().toStdString();
                }
                if (look.endsWith(QLatin1String("dark")) != m_dark)
                    toggleTheme();
                if (HasFatalFailure())
                    return;
                shootEveryFace(look);
                if (HasFatalFailure())
                    return;
            }
        }();
        EXPECT_TRUE(l10n.load(QStringLiteral("en")));
        quitProgram(tarvo);
    }

    TestHttpServer m_media;
    bool m_dark = false;
};

} // namespace

TEST_P(PlaylistSheetModesProgram, EachFaceInLightAndThenInDark)
{
    if (!runInside())
        shootInEachLook({QStringLiteral("light"), QStringLiteral("dark")});
}

// In Arabic the faces are shot in dark, the theme the English run ended in; the light Arabic faces
// are the offscreen picture test's.
TEST_P(PlaylistSheetModesProgram, EachFaceInDarkAfterALiveSwitchToArabic)
{
    if (!runInside())
        shootInEachLook({QStringLiteral("arabic-dark")});
}

INSTANTIATE_TEST_SUITE_P(EachBrand, PlaylistSheetModesProgram, ::testing::Values("tarvo"),
                         playlistProgramBrandName);

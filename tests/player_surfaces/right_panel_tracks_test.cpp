// The right panel's tracks and chapters pages under the embedded player: the real engine's tracks
// of an ffmpeg-made file with two unnamed audio tracks and a titled subtitle, chosen from the page,
// and the chapter that the position marks and that a row seeks to.
#include "support/test_paths.h"
#include "core/l10n/localization.h"
#include "core/providers/value_holder.h"
#include "core/theme/app_theme.h"
#include "features/home/presentation/right_panel/right_panel_tabs.h"
#include "player_surfaces/surface_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Checks the track label functions on their own, then drives `RightPanelTabs` through its tracks
// and chapters pages. In the tracks test a row click goes to the player, and the outcome comes
// back by two ways, the shared choice cells and a list drawn anew, so the test polls for each and
// fetches the list again instead of keeping a pointer. The chapters test uses no player: the rows
// come from the download's chapter JSON, positions are set by hand, and a click is seen as a seek
// signal in milliseconds.
class RightPanelTracks : public SurfaceTest {};

// Section headers are items of the list too, so they appear among the texts and count in the row
// indexes.
QStringList rowTexts(QListWidget* rows)
{
    QStringList texts;
    for (int i = 0; i < rows->count(); ++i)
        texts << rows->item(i)->text();
    return texts;
}

TEST(RightPanelTrackLabels, LanguageTitleAndFallbackInTheirOrderPerKind)
{
    // This test runs without the fixture, so it loads the language itself; the "Track n" fallbacks
    // below are English text.
    Localization::instance().load(QStringLiteral("en"));
    struct Case {
        MediaTrack track;
        QString audio;
        QString subtitle;
    };
    // With both a language and a title, audio shows the language and subtitles the title. With
    // neither, the number has a different source per kind: audio takes the position passed in, 2,
    // and a subtitle its own id, 4.
    const QList<Case> cases{
        {{QStringLiteral("1"), QStringLiteral("Commentary"), QStringLiteral("eng")}, QStringLiteral("eng"), QStringLiteral("Commentary")},
        {{QStringLiteral("2"), QStringLiteral("Director"), QString()}, QStringLiteral("Director"), QStringLiteral("Director")},
        {{QStringLiteral("3"), QString(), QStringLiteral("fra")}, QStringLiteral("fra"), QStringLiteral("fra")},
        {{QStringLiteral("4"), QString(), QString()}, QStringLiteral("Track 2"), QStringLiteral("Track 4")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rightPanelAudioTrackLabel(c.track, 2), c.audio) << c.track.id.toStdString();
        EXPECT_EQ(rightPanelSubtitleTrackLabel(c.track), c.subtitle) << c.track.id.toStdString();
    }
    // The "auto" and "no" entries are selection modes, not tracks: of the four given only "1" and
    // "2" stay, in their order.
    const QList<MediaTrack> real =
        rightPanelRealTracks({{QStringLiteral("auto")}, {QStringLiteral("no")}, {QStringLiteral("1")}, {QStringLiteral("2")}});
    ASSERT_EQ(real.size(), 2);
    EXPECT_EQ(real.first().id, QStringLiteral("1"));
}

TEST_F(RightPanelTracks, ThePageListsThePlayersTracksAndAChoiceReachesThePlayer)
{
    const QString srt = env.path(QStringLiteral("line.srt"));
    {
        // The inner scope closes the file, and so flushes it, before ffmpeg reads it as an input.
        QFile file(srt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1\n00:00:00,000 --> 00:00:03,000\nHello\n");
    }
    // Inputs 0 to 3 are the picture, two tones and the subtitle file. Each is mapped explicitly
    // because ffmpeg by default keeps just one audio stream. The title goes to the subtitle stream
    // alone, which leaves both audio tracks to be labelled by number.
    const QString media = TestMedia::make(
        QStringLiteral("Tracks.mkv"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=160x90:rate=10:duration=3"),
         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=3"),
         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=660:duration=3"),
         QStringLiteral("-i"), srt, QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
         QStringLiteral("-map"), QStringLiteral("2"), QStringLiteral("-map"), QStringLiteral("3"), QStringLiteral("-c:v"),
         QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-c:s"), QStringLiteral("srt"),
         QStringLiteral("-metadata:s:s:0"), QStringLiteral("title=Commentary")});
    ASSERT_FALSE(media.isEmpty());
    const DownloadEntity d = completed(1, media, QStringLiteral("Tracks.mkv"));
    RightPanelTabs tabs(d, 0, 700);
    // Until a player is set, this page is no list but a widget holding the "not ready" label.
    QWidget* page = tabs.pages()->widget(RightPanelTabs::subsAudio);
    ASSERT_NE(page->findChild<QLabel*>(QStringLiteral("right_panel_tab_empty")), nullptr);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("right_panel_tab_empty"))->text(), l10n(QStringLiteral("rightPanel.subsAudioTab.notReady")));

    // The choices every player shares, as the players' state holds them.
    auto audioCell = std::make_shared<ValueHolder<TrackChoice>>(TrackChoice{QStringLiteral("no"), false});
    // Both cells start at "no", so a later change in one shows which kind a click has touched.
    auto subtitleCell = std::make_shared<ValueHolder<TrackChoice>>(TrackChoice{QStringLiteral("no"), false});
    tabs.setTrackCells(audioCell, subtitleCell);
    auto player = openedPlayer(d);
    tabs.setPlayer(player);
    // Looks the page up at every call, since the widget at this index is replaced when the page is
    // drawn anew. The cast gives null while the page is not a list, hence the `rows() &&` in the
    // waits.
    auto rows = [&] { return qobject_cast<QListWidget*>(tabs.pages()->widget(RightPanelTabs::subsAudio)); };
    // Six rows: header 0, audio 1 and 2, header 3, subtitle 4 and "Off" 5. The clicks below rely
    // on these indexes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() && rows()->count() == 6; }, 10000));
    EXPECT_EQ(rowTexts(rows()), (QStringList{QStringLiteral("Audio tracks (2)"), QStringLiteral("Track 1"), QStringLiteral("Track 2"),
                                             QStringLiteral("Subtitles (1)"), QStringLiteral("Commentary"), QStringLiteral("Off")}));
    const QList<MediaTrack> audio = rightPanelRealTracks(player->tracks(TrackKind::audio));
    ASSERT_EQ(audio.size(), 2);

    // The second audio track, the subtitle, then subtitles off: the player takes each, the page
    // marks it and it becomes the current choice of its kind.
    Q_EMIT rows()->itemClicked(rows()->item(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->selectedTrack(TrackKind::audio).id == audio[1].id; }, 10000));
    // The player may have switched before the page shows it, so the mark has its own wait; the
    // count is checked first so that `item(2)` exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() && rows()->count() == 6 && rows()->item(2)->font().weight() == QFont::DemiBold; }, 10000));
    EXPECT_NE(rows()->item(1)->font().weight(), QFont::DemiBold);
    EXPECT_EQ(audioCell->value().id, audio[1].id);
    // Choosing audio must leave the subtitle choice alone.
    EXPECT_EQ(subtitleCell->value().id, QStringLiteral("no"));
    const QList<MediaTrack> subtitles = rightPanelRealTracks(player->tracks(TrackKind::subtitle));
    ASSERT_EQ(subtitles.size(), 1);
    Q_EMIT rows()->itemClicked(rows()->item(4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return subtitleCell->value().id == subtitles[0].id; }, 10000));
    EXPECT_EQ(subtitleCell->value().title, QStringLiteral("Commentary"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->selectedTrack(TrackKind::subtitle).id == subtitles[0].id; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() && rows()->count() == 6 && rows()->item(4)->font().weight() == QFont::DemiBold; }, 10000));
    Q_EMIT rows()->itemClicked(rows()->item(5));
    // "Off" is a choice like the others, carried as the id "no".
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->selectedTrack(TrackKind::subtitle).id == QLatin1String("no"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() && rows()->count() == 6 && rows()->item(5)->font().weight() == QFont::DemiBold; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return subtitleCell->value().id == QLatin1String("no"); }, 10000));
    EXPECT_EQ(audioCell->value().id, audio[1].id);
    // A choice another player publishes draws the page anew.
    QPointer<QListWidget> drawn = rows();
    audioCell->set(TrackChoice{audio[0].id, false});
    // Either sign proves a new list: the old one is destroyed, which nulls the `QPointer`, or
    // another stands in its place. The null check also covers a new list allocated at the old
    // address.
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawn.isNull() || rows() != drawn.data(); }, 10000));
    // A header is no choice.
    Q_EMIT rows()->itemClicked(rows()->item(0));

    // A section header stands 8 above and 4 below its line; pictures of the page in the light and
    // dark themes and right to left.
    EXPECT_EQ(rows()->visualItemRect(rows()->item(0)).height(), 8 + rows()->fontMetrics().height() + 4);
    const QString folder = buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    tabs.resize(320, 420);
    tabs.show();
    tabs.findChild<QTabBar*>(QStringLiteral("right_panel_tab_bar"))->setCurrentIndex(RightPanelTabs::subsAudio);
    for (const auto& [look, dark, language] : {std::tuple{"light", false, "en"}, std::tuple{"dark", true, "en"}, std::tuple{"ar", false, "ar"}}) {
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().load(QString::fromLatin1(language));
        qApp->setLayoutDirection(QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // Taking the player away and giving it back has the page built under the theme, language
        // and direction just set.
        tabs.setPlayer(nullptr);
        tabs.setPlayer(player);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows() && rows()->count() == 6; }, 10000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(tabs.grab().save(folder + QStringLiteral("/right_panel_tracks_%1.png").arg(QLatin1String(look))));
    }
    // Theme, language and direction belong to the whole process, so they are put back for the
    // tests that follow.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    Localization::instance().load(QStringLiteral("en"));
    qApp->setLayoutDirection(Qt::LeftToRight);

    // The player goes: the page says so again.
    tabs.setPlayer(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rows(); }, 5000));
}

TEST_F(RightPanelTracks, ThePositionMarksItsChapterAndARowSeeksToItsStart)
{
    DownloadEntity d = completed(1, TestMedia::mp4(2), QStringLiteral("Clip.mp4"));
    // The chapters run far past the two-second clip, which does no harm because nothing is played
    // here.
    d.chaptersJson = QStringLiteral(R"([{"title":"Intro","startTime":0,"endTime":60},{"title":"Middle","startTime":60,"endTime":120},)"
                                    R"({"title":"Late","startTime":3725.4,"endTime":3800}])");
    RightPanelTabs tabs(d, 0, 700);
    EXPECT_EQ(tabs.currentTab(), RightPanelTabs::chapters);
    auto* rows = qobject_cast<QListWidget*>(tabs.pages()->widget(RightPanelTabs::chapters));
    ASSERT_NE(rows, nullptr);
    // 3725.4 s is 3600 + 120 + 5, shown as 1:02:05 with the fraction dropped.
    EXPECT_EQ(rows->item(2)->text(), QStringLiteral("1:02:05  Late"));
    // Positions are milliseconds: 59900 is still inside "Intro", while 60000, the end of one
    // chapter and the start of the next, already belongs to "Middle".
    tabs.setPosition(59900);
    EXPECT_EQ(rows->item(0)->font().weight(), QFont::DemiBold);
    EXPECT_NE(rows->item(1)->font().weight(), QFont::DemiBold);
    tabs.setPosition(60000);
    EXPECT_EQ(rows->item(1)->font().weight(), QFont::DemiBold);
    EXPECT_NE(rows->item(0)->font().weight(), QFont::DemiBold);
    tabs.resize(320, 700);
    tabs.show();
    QTest::qWait(50);
    EXPECT_TRUE(tabs.grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/right_panel_chapters.png")));
    // A click on a row's time or title reaches the list under it.
    QSignalSpy seeks(&tabs, &RightPanelTabs::chapterSeekRequested);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(2)).center());
    ASSERT_EQ(seeks.size(), 1);
    // Cleared so that the emitted click is counted apart from the mouse click.
    seeks.clear();
    Q_EMIT rows->itemClicked(rows->item(2));
    ASSERT_EQ(seeks.size(), 1);
    // The seek keeps the fraction that the label drops: 3725.4 s becomes 3725400 ms.
    EXPECT_EQ(seeks.first().first().toLongLong(), 3725400);
}

} // namespace

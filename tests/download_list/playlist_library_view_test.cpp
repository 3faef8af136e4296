/*
 * Builds real cards and grids from made-up playlist entries and reads back their texts, their
 * geometry and, for covers, the pixels of a grab. A card derives its status, play button, subtitle
 * and cover from the entry's downloads; the view lays the cards out in columns by its width and
 * passes on requests to open or play. Covers arrive after the card is shown, so those tests poll
 * for them. The default locale is shared by the whole process, so a test that changes it puts it
 * back through a scope guard.
 */
#include "core/l10n/localization.h"
#include "features/home/presentation/list/download_thumbnail_store.h"
#include "features/home/presentation/list/playlist_library_view.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

QString tr(const QString& key, const TrNamedArgs& named = {}) { return Localization::instance().tr(key, {}, named); }

DownloadEntity member(qint64 id, DownloadStatus status, const QString& file)
{
    DownloadEntity d;
    d.id = id;
    d.status = status;
    d.filename = file;
    // Noon UTC on the first is still in March in every time zone, which the month checks further
    // down rely on.
    d.createdAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    return d;
}

PlaylistLibraryItem playlist(QList<DownloadEntity> downloads, PlaylistLibraryKind kind = PlaylistLibraryKind::user)
{
    // The id is the same for each entry made here; a test that puts several into one view
    // overwrites it.
    return PlaylistLibraryItem{QStringLiteral("p1"), QStringLiteral("Road trip"), kind, std::move(downloads)};
}

TEST(PlaylistLibrary, StatusPlayButtonAndErrorColourFollowTheMembers)
{
    struct Case {
        const char* name;
        QList<DownloadEntity> downloads;
        QString status;
        bool playable;
        bool error;
    };
    const QString completed = tr(displayLabelKey(DownloadStatus::completed));
    // The expected texts come from the translation keys, so the table does not depend on the
    // language loaded. With one download running and none completed, "done" is 0 of 3 and the two
    // failures do not colour the status. With nothing running, one failure sets text and colour,
    // yet the finished video beside it keeps the play button on. In the last case the only
    // finished file is "a.MP3", so the suffix has to be recognised in upper case.
    const QList<Case> cases{
        {"empty", {}, tr("playlist.addDialog.empty"), false, false},
        {"running wins over failures",
         {member(1, DownloadStatus::downloading, "a.mp4"), member(2, DownloadStatus::failed, "b.mp4"),
          member(3, DownloadStatus::failed, "c.mp4")},
         tr("playlist.progressActive", {{"done", "0"}, {"total", "3"}}), false, false},
        {"failures alone", {member(1, DownloadStatus::failed, "a.mp4"), member(2, DownloadStatus::completed, "b.mp4")},
         tr("playlist.failedCount", {{"count", "1"}}), true, true},
        {"only pictures are not playable", {member(1, DownloadStatus::completed, "a.jpg"), member(2, DownloadStatus::completed, "b.png")},
         completed, false, false},
        {"part done", {member(1, DownloadStatus::completed, "a.MP3"), member(2, DownloadStatus::paused, "b.mp3")},
         "1/2 " + completed, true, false},
    };
    for (const Case& c : cases) {
        // No thumbnail store is passed: the status, button and subtitle have to work without one.
        PlaylistLibraryCard card(playlist(c.downloads), nullptr);
        EXPECT_EQ(card.statusText(), c.status) << c.name;
        EXPECT_EQ(card.playButton()->isEnabled(), c.playable) << c.name;
        EXPECT_EQ(card.statusIsError(), c.error) << c.name;
    }
    // No members: no date after the kind.
    EXPECT_EQ(PlaylistLibraryCard(playlist({}, PlaylistLibraryKind::batch), nullptr).subtitle(), tr("homeBatchDownload.title"));
    // Only the part up to the separator is compared, as the date after it depends on the locale.
    EXPECT_TRUE(PlaylistLibraryCard(playlist({member(1, DownloadStatus::completed, "a.mp4")}), nullptr)
                    .subtitle()
                    .startsWith(tr("rightPanel.tabs.playlist") + "  ·  "));
}

TEST(PlaylistLibrary, ListBelow760ThenTwoAndThreeColumnsAndEnterOpens)
{
    // Both sides of each threshold are tried, so 760 and 1180 themselves already belong to the
    // wider layout.
    EXPECT_EQ(PlaylistLibraryView::columnsForWidth(759), 1);
    EXPECT_EQ(PlaylistLibraryView::columnsForWidth(760), 2);
    EXPECT_EQ(PlaylistLibraryView::columnsForWidth(1179), 2);
    EXPECT_EQ(PlaylistLibraryView::columnsForWidth(1180), 3);
    // The factor is held between 1 and 1.6: 2.0 gives qRound(198.4) = 198, and 0.8 gives the plain
    // 124.
    EXPECT_EQ(PlaylistLibraryView::cellHeight(2.0), qRound(124 * 1.6));
    EXPECT_EQ(PlaylistLibraryView::cellHeight(0.8), 124);

    PlaylistLibraryView view;
    QList<PlaylistLibraryItem> items;
    for (int i = 0; i < 3; ++i) {
        PlaylistLibraryItem item = playlist({member(i + 1, DownloadStatus::completed, "a.mp4")});
        // The helper gives equal ids; the key comparisons below need the three entries told apart.
        item.id = QString::number(i);
        items << item;
    }
    view.setItems(items);
    // 1000 lies between 760 and 1180, so the first two cards share a row and the third starts the
    // next.
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.cards().size(), 3);
    EXPECT_EQ(view.cards()[0]->y(), view.cards()[1]->y()) << "two columns";
    EXPECT_GT(view.cards()[2]->y(), view.cards()[0]->y());

    QList<QString> opened, played;
    QObject::connect(&view, &PlaylistLibraryView::openRequested, [&](const PlaylistLibraryItem& i) { opened << i.key(); });
    QObject::connect(&view, &PlaylistLibraryView::playRequested, [&](const PlaylistLibraryItem& i) { played << i.key(); });
    view.cards()[1]->setFocus();
    QTest::keyClick(view.cards()[1], Qt::Key_Return);
    // This point is on the card but away from its play button, which stands at the other end, so
    // the click opens. The button's own click below has to reach the play list alone: the open
    // list still holds just two keys.
    QTest::mouseClick(view.cards()[2], Qt::LeftButton, {}, QPoint(40, 40));
    view.cards()[0]->playButton()->click();
    EXPECT_EQ(opened, (QList<QString>{items[1].key(), items[2].key()}));
    EXPECT_EQ(played, QList<QString>{items[0].key()});

    // The grid's cells grow with the text size, up to 1.6 times.
    EXPECT_EQ(view.cards()[0]->height(), 124);
    // 28 pixels goes past the upper limit and 11 falls below the lower one. The heights are read
    // straight after setFont(), so the view has to lay its cards out within that call.
    QFont doubled = view.font();
    doubled.setPixelSize(28);
    view.setFont(doubled);
    EXPECT_EQ(view.cards()[0]->height(), qRound(124 * 1.6));
    doubled.setPixelSize(11);
    view.setFont(doubled);
    EXPECT_EQ(view.cards()[0]->height(), 124);

    view.resize(700, 600);
    // Pending events are handled first, so that the positions read next belong to the new width.
    QApplication::processEvents();
    EXPECT_GT(view.cards()[1]->y(), view.cards()[0]->y()) << "a list below 760";
}

// A cover layer whose local picture cannot be read shows the download's remote picture instead.
TEST(PlaylistLibrary, ACoverWhoseLocalPictureFailsShowsTheRemoteOne)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString remote = folder.filePath(QStringLiteral("remote.png"));
    QImage green(160, 90, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    ASSERT_TRUE(green.save(remote));
    DownloadEntity d = member(1, DownloadStatus::completed, "a.mp4");
    // Nothing is written at this path, so the local picture cannot load. The "remote" one is a
    // file in the same folder, which keeps the test off the network.
    d.localThumbnailPath = folder.filePath(QStringLiteral("gone.jpg"));
    d.thumbnail = remote;
    // Declared before the card, so it is destroyed after it and the card's pointer stays valid.
    DownloadThumbnailStore store;
    PlaylistLibraryCard card(playlist({d}), &store);
    card.resize(600, 124);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    // Looks at each third pixel of the left third, where the cover stands in a left-to-right card.
    // The limits leave room around the pure (0, 200, 0) for scaling and blending.
    auto greenShown = [&] {
        const QImage shot = card.grab().toImage();
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width() / 3; x += 3) {
                const QColor c = shot.pixelColor(x, y);
                if (c.green() > 150 && c.red() < 60 && c.blue() < 60)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(greenShown, 5000));
}

} // namespace

// In a right-to-left language the card runs from the right: its cover stands at the right, its
// play button at the left, and the grid's first column is the right one. A live switch of the
// reading direction turns a shown card and grid round.
TEST(PlaylistLibrary, InARightToLeftLanguageTheCardsAndTheGridRunFromTheRight)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("cover.png"));
    QImage green(160, 90, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    ASSERT_TRUE(green.save(picture));
    DownloadEntity d = member(1, DownloadStatus::completed, "a.mp4");
    d.localThumbnailPath = picture;
    DownloadThumbnailStore store;
    PlaylistLibraryCard card(playlist({d}), &store);
    card.resize(600, 124);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    // Where the green cover shows: in the left or the right third of the card.
    auto greenIn = [&](bool right) {
        const QImage shot = card.grab().toImage();
        // Taken from the image's own width, which differs from the card's on a scaled display. For
        // 600 pixels the right third runs from 400 to 599.
        const int from = right ? shot.width() * 2 / 3 : 0;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = from; x < from + shot.width() / 3; x += 3) {
                const QColor c = shot.pixelColor(x, y);
                if (c.green() > 150 && c.red() < 60 && c.blue() < 60)
                    return true;
            }
        return false;
    };
    // The cover has to be in place before the direction changes: the checks after the switch do
    // not wait, so a card still loading would fail them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return greenIn(false); }, 5000));
    EXPECT_GT(card.playButton()->x(), card.width() / 2);

    card.setLayoutDirection(Qt::RightToLeft);
    EXPECT_TRUE(greenIn(true));
    EXPECT_FALSE(greenIn(false));
    EXPECT_LT(card.playButton()->geometry().right(), card.width() / 2);
    // The button keeps a margin of 12 pixels, now measured from the left edge.
    EXPECT_EQ(card.playButton()->x(), 12);

    PlaylistLibraryView view;
    QList<PlaylistLibraryItem> items;
    for (int i = 0; i < 2; ++i) {
        PlaylistLibraryItem item = playlist({member(i + 1, DownloadStatus::completed, "a.mp4")});
        item.id = QString::number(i);
        items << item;
    }
    view.setItems(items);
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.cards().size(), 2);
    EXPECT_LT(view.cards()[0]->x(), view.cards()[1]->x());
    EXPECT_EQ(view.cards()[0]->x(), 16);
    view.setLayoutDirection(Qt::RightToLeft);
    EXPECT_GT(view.cards()[0]->x(), view.cards()[1]->x()) << "the first column is the right one";
    // QRect::right() is one less than the true edge, hence the 1. The 16 pixel margin is measured
    // inside the viewport, so a scroll bar's width would not count.
    EXPECT_EQ(view.cards()[0]->geometry().right() + 1, view.viewport()->width() - 16);
}

// The subtitle's date is written in the language the program shows (the root view makes it the
// default locale), not in this machine's: after a switch to Arabic the month is Arabic.
TEST(PlaylistLibrary, TheSubtitlesMonthIsWrittenInTheChosenLanguage)
{
    struct Case {
        const char* language;
        const char* month;
        const char* notThere;
    };
    // Each language has a month that must appear and one that must not, so a card that kept to
    // another language fails.
    const Case cases[] = {
        {"en", "Mar", "\xd9\x85\xd8\xa7\xd8\xb1\xd8\xb3"},
        {"ar", "\xd9\x85\xd8\xa7\xd8\xb1\xd8\xb3", "Mar"},
        {"de", "M\xc3\xa4rz", "Mar "},
    };
    // A default-constructed QLocale takes the current default, so this has to come before the
    // first switch.
    const QLocale before;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.language)));
        // Built after the switch, as a switch of language builds the home again.
        PlaylistLibraryCard card(playlist({member(1, DownloadStatus::completed, "a.mp4")}), nullptr);
        const QString subtitle = card.subtitle();
        EXPECT_TRUE(subtitle.contains(QString::fromUtf8(c.month))) << c.language << ": " << subtitle.toStdString();
        EXPECT_FALSE(subtitle.contains(QString::fromUtf8(c.notThere))) << c.language << ": " << subtitle.toStdString();
    }
}

// The subtitle's date keeps its own order inside a right-to-left line: "1 Mar 2026" does not
// read "Mar 2026 1".
TEST(PlaylistLibrary, TheSubtitlesDateKeepsItsOrderInARightToLeftLine)
{
    // A locale that writes the day first, whatever this machine's.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The guard runs on an early return too, so a failing ASSERT below does not leave the British
    // locale to later tests.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    PlaylistLibraryCard card(playlist({member(1, DownloadStatus::completed, "a.mp4")}), nullptr);
    // Only the kind in front is swapped for Arabic text. From the separator on it is the card's
    // own string, so whatever keeps the date in order there is tested too.
    const QString subtitle = QString::fromUtf8("قائمة التشغيل") + card.subtitle().mid(card.subtitle().indexOf(QStringLiteral("  ·  ")));
    // The Arabic kind holds no digit and no Latin letter, so the first match of each pattern lies
    // in the date.
    const qsizetype day = subtitle.indexOf(QRegularExpression(QStringLiteral("[0-9]")));
    const qsizetype month = subtitle.indexOf(QRegularExpression(QStringLiteral("[A-Za-z]")));
    ASSERT_GE(day, 0);
    // The day has to come first in the string itself; only then does the comparison of positions
    // on screen say something about reordering.
    ASSERT_GT(month, day) << subtitle.toStdString();
    QTextLayout layout(subtitle, card.font());
    QTextOption option;
    // The base direction is set by hand, as the default one would follow the application or the
    // text.
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough to hold the subtitle on this one line, so both positions are measured on it.
    line.setLineWidth(1000);
    layout.endLayout();
    // Just after the day's first digit, and just after the month's first letter: the day stands
    // left of the month, as the date is written.
    EXPECT_LT(line.cursorToX(int(day) + 1), line.cursorToX(int(month) + 1));
}

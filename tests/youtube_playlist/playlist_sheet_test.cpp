// The playlist sheet and its small dialogs as a user meets them: the mode each input opens, the
// submissions it hands over, a declined acceptance that keeps it open, the preset selector's
// working copies, the pagination, the actions menu's entries and the cancel confirmation's texts.

#include "core/l10n/localization.h"
#include "core/theme/desktop_appearance.h"
#include "features/youtube_playlist/presentation/playlist_execution_actions_menu.h"
#include "core/widgets/tinted_menu.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_page_model.h"
#include "features/youtube_playlist/presentation/playlist_preset_labels.h"
#include "features/youtube_playlist/presentation/playlist_preset_selector_dialog.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_rules.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/youtube_playlist_sheet.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/image_cache.h"
#include "converter/studio_app_look.h"
#include "core/theme/app_theme.h"
#include "support/await.h"
#include "support/drawn_ink.h"
#include "support/test_paths.h"
#include "support/temp_environment.h"
#include "youtube_playlist/recording_listing.h"
#include "youtube_playlist/sheet_harness.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

#include <QCoroFuture>

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvo;
using namespace tarvo::test;

namespace {

namespace rules = playlist_sheet_rules;
namespace labels = playlist_preset_labels;

} // namespace

// Drives the playlist sheet, its preset selector, actions menu and cancel question through their
// widgets, found by object name, and checks the state, submissions and pixels that result. Most
// sheet tests set up a harness with a scripted listing, open an address on it, and then read the
// sheet, the notifier's state and what the harness recorded. A promise used as a gate holds an
// answer back where a passing state has to be seen. Language, reading direction, theme and image
// cache belong to the whole process, so a test that changes them puts them back.
TEST(PlaylistSheet, EachInputOpensItsMode)
{
    struct Case {
        const char* name;
        QString url;
        PlaylistSheetMode mode;
    };
    const QList<Case> cases{
        {"a playlist address lists at once", QStringLiteral("https://www.youtube.com/playlist?list=PLbig"),
         PlaylistSheetMode::playlist},
        {"a watch address with a playlist offers its video", QStringLiteral("https://www.youtube.com/watch?v=v3&list=PLbig"),
         PlaylistSheetMode::quick},
        {"an anchored index offers its video first", QStringLiteral("https://www.youtube.com/watch?v=v27&list=PLbig&index=27"),
         PlaylistSheetMode::quick},
        {"no address is a search", QString(), PlaylistSheetMode::search},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetHarness harness;
        auto sheet = harness.open(c.url);
        EXPECT_EQ(sheet->mode(), c.mode);
        // The mode is a value and the stack's page is what the user sees; both are checked so that
        // the two cannot drift apart.
        EXPECT_EQ(sheet->stack()->currentWidget()->objectName().toStdString(),
                  c.mode == PlaylistSheetMode::playlist ? "playlist_list"
                  : c.mode == PlaylistSheetMode::quick  ? "playlist_quick"
                                                        : "playlist_search");
    }
}

TEST(PlaylistSheet, AnOpenSheetFollowsALiveSwitchOfLanguage)
{
    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.setLanguage(QStringLiteral("en"), nullptr));
    SheetHarness harness;
    auto sheet = harness.open(QStringLiteral("https://www.youtube.com/playlist?list=PLbig"));
    ASSERT_EQ(sheet->mode(), PlaylistSheetMode::playlist);
    // Reads the texts from the live widgets at each call and in a fixed order, so that entry i of
    // one list is the same label as entry i of another.
    const auto texts = [&] {
        QStringList out{sheet->windowTitle(),
                        sheet->pageModel()->headerData(PlaylistPageModel::titleColumn, Qt::Horizontal, Qt::DisplayRole).toString()};
        for (const char* name : {"playlist-download-all", "playlist-create-folder", "playlist-quick-download"})
            out << sheet->findChild<QAbstractButton*>(QString::fromLatin1(name))->text();
        for (const char* name : {"playlist-dialog-title", "playlist-count-total", "playlist-selected-count"})
            out << sheet->findChild<QLabel*>(QString::fromLatin1(name))->text();
        out << sheet->findChild<QToolButton*>(QStringLiteral("playlist-next-page"))->toolTip();
        return out;
    };
    const QStringList english = texts();

    ASSERT_TRUE(l10n.setLanguage(QStringLiteral("ar"), nullptr));
    const QStringList arabic = texts();
    // English comes back before the first assertion that could leave the test, so a mismatch below
    // does not leave later tests in Arabic.
    EXPECT_TRUE(l10n.setLanguage(QStringLiteral("en"), nullptr));
    // Guards the loop below, which reads both lists by the same index.
    ASSERT_EQ(arabic.size(), english.size());
    // Each text has to differ, not just the list as a whole: one label that missed the switch
    // fails here and is named by its English text.
    for (qsizetype i = 0; i < arabic.size(); ++i)
        EXPECT_NE(arabic[i], english[i]) << english[i].toStdString();
    EXPECT_EQ(texts(), english) << "and back";
}

// The quick options' tiles: the preset over its arrow, the save folder beside its own folder
// button, which asks for a folder; a long folder name is cut on one line, the tile keeping its
// height.
TEST(PlaylistSheet, TheOptionTilesKeepOneLineAndTheFolderButtonAsksForAFolder)
{
    SheetHarness harness;
    // The folder's name is 31 characters repeated five times, 154 once the last space is trimmed,
    // far more than the tile can show. The trimming matters for the accessible name below, which
    // has to end exactly as the path does.
    const QString picked = QStringLiteral("/media/") + QString(QStringLiteral("Recordings of the whole summer ")).repeated(5).trimmed();
    QStringList asked;
    // Stands in for the system's folder dialog: it notes the title and the starting folder, in
    // that order, and answers at once.
    harness.pickFolder = [&](QWidget*, QString title, QString start) {
        asked << title << start;
        return std::optional<QString>(picked);
    };
    auto sheet = harness.open(QStringLiteral("https://www.youtube.com/watch?v=v3&list=PLbig"));
    ASSERT_EQ(sheet->mode(), PlaylistSheetMode::quick);
    // The size is set and its events are run before the height is read, so that the comparison
    // further down starts from a finished layout with the short folder name.
    sheet->resize(760, 700);
    QCoreApplication::processEvents();
    auto* tile = sheet->findChild<QPushButton*>(QStringLiteral("playlist-folder-tile"));
    ASSERT_TRUE(tile);
    const int height = tile->height();
    auto* button = tile->findChild<QToolButton*>(QStringLiteral("playlist-folder-tile-button"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), l10n(QStringLiteral("home.preset.saveLocationPickerTitle")));
    button->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000));
    // Exactly two entries: one question was asked, with the picker's title, starting from the
    // folder in use.
    EXPECT_EQ(asked, (QStringList{l10n(QStringLiteral("home.preset.saveLocationPickerTitle")), QStringLiteral("/home/user/Downloads")}));
    QCoreApplication::processEvents();
    auto* value = tile->findChild<QLabel*>(QStringLiteral("playlist-option-value"));
    ASSERT_TRUE(value);
    // U+2026 is the ellipsis. The shown text is cut, while the accessible name further down still
    // ends with the whole folder name, so a screen reader loses nothing.
    EXPECT_TRUE(value->text().endsWith(QChar(0x2026))) << value->text().toStdString();
    EXPECT_EQ(tile->height(), height);
    EXPECT_TRUE(tile->accessibleName().endsWith(picked.section(QLatin1Char('/'), -1)));

    for (QPushButton* preset : sheet->findChildren<QPushButton*>(QStringLiteral("playlist_default_preset_menu")))
        EXPECT_TRUE(preset->findChild<QLabel*>(QStringLiteral("playlist-option-arrow"))) << "each form shows its drop-down arrow";
}

// A playlist asked for from the search face shows eight outlined rows while it loads, in place of
// the empty face's texts, and the page once it has come.
TEST(PlaylistSheet, ASearchedPlaylistShowsOutlinedRowsWhileItLoads)
{
    SheetHarness harness;
    harness.listing.count = 12;
    auto sheet = harness.open(QString());
    ASSERT_EQ(sheet->mode(), PlaylistSheetMode::search);
    QWidget* skeleton = sheet->findChild<QWidget*>(QStringLiteral("playlist-search-skeleton"));
    ASSERT_TRUE(skeleton);
    // isVisible() is true only when every parent up to the window is shown as well. The mark
    // checked below is visible in the same sheet, so this false is about the outline itself and
    // not about a hidden window.
    EXPECT_FALSE(skeleton->isVisible()) << "nothing asked for yet";
    QLabel* mark = sheet->findChild<QLabel*>(QStringLiteral("playlist-empty-mark"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isVisible() && !mark->pixmap().isNull()) << "the empty face's playlist mark";
    QPromise<void> release;
    release.start();
    // The gate can be set after opening here, because a sheet without an address has nothing to
    // list until the field is submitted.
    harness.listing.gate = release.future();
    auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("playlist-url-field"));
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("https://www.youtube.com/playlist?list=PLbig"));
    // Return in the field submits the address, as pressing the search button beside it would.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return skeleton->isVisible(); }, 5000));
    EXPECT_EQ(skeleton->findChildren<QWidget*>(QStringLiteral("playlist-video-skeleton")).size(), 8);
    // Eight rows at no less than 70 each make 560, so an outline squeezed into the empty face's
    // height fails.
    EXPECT_GE(skeleton->height(), 8 * 70) << "the outline takes the rows' room";
    // The texts and the search button give way to the outline and the ring; with both shown at
    // once the face would ask for an address and load one together.
    EXPECT_FALSE(sheet->findChild<QLabel*>(QStringLiteral("playlist-empty-title"))->isVisible());
    EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("playlist-url-loading"))->isVisible()) << "a ring in place of search";
    EXPECT_FALSE(sheet->findChild<QToolButton*>(QStringLiteral("playlist-url-search"))->isVisible());
    EXPECT_FALSE(sheet->findChild<QLabel*>(QStringLiteral("playlist-empty-mark"))->isVisible());
    // Without animations the new face stands at once, with no fade over it.
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    release.finish();
    // The mode and the missing fade are read one after the other: with animations off there is
    // nothing to wait for, so an effect found on the next line means that a fade was started all
    // the same.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->mode() == PlaylistSheetMode::playlist; }, 10000));
    EXPECT_TRUE(sheet->findChildren<QGraphicsOpacityEffect*>().isEmpty());
    // The override is shared by the whole process; an empty value gives the choice back, so that
    // later tests see fades again.
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// The first loading shows the playlist face's outline, part for part, and reads as loading to
// assistive technology; a search that fails reads as its failure.
TEST(PlaylistSheet, TheFirstLoadingOutlinesThePlaylistFaceAndItsLiveRegionsAreNamed)
{
    {
        // The block ends the first sheet before the second opens. Locals go in reverse order, so
        // the sheet is deleted first, then the promise, then the harness that the sheet was built
        // on.
        SheetHarness harness;
        QPromise<void> release;
        release.start();
        harness.listing.gate = release.future();
        auto sheet = harness.open(QStringLiteral("https://www.youtube.com/playlist?list=PLbig"));
        sheet->resize(1000, 760);
        sheet->show();
        // Read without waiting: the sheet has to stand in its loading mode as soon as it opens,
        // with the gate still closed.
        ASSERT_EQ(sheet->mode(), PlaylistSheetMode::initialLoading);
        QWidget* page = sheet->stack()->currentWidget();
        for (const char* part : {"playlist-loading-thumbnail", "playlist-loading-download-options",
                                 "playlist-loading-folder-checkbox", "playlist-loading-playlist-checkbox",
                                 "playlist-loading-table-header", "playlist-loading-table"})
            EXPECT_TRUE(page->findChild<QWidget*>(QLatin1String(part))) << part;
        // 280 wide at 16:9 is 157.5 high, taken as 158, the same size as the picture on the quick
        // face.
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("playlist-loading-thumbnail"))->size(), QSize(280, 158));
        EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("playlist-loading-row")).size(), 4);
        EXPECT_TRUE(page->findChild<QScrollArea*>(QStringLiteral("playlist-loading-scroll"))) << "a short window scrolls it";
        EXPECT_EQ(page->accessibleName(), l10n(QStringLiteral("youtubePlaylist.loading")));
        release.finish();
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->mode() == PlaylistSheetMode::playlist; }, 10000));
    }
    SheetHarness harness;
    // The second half covers the failing way: the sheet opens on its search face and the address
    // is typed in, so the error arrives on a face that is already shown.
    harness.listing.failure = QStringLiteral("Playlist fetch failed: gone");
    auto sheet = harness.open(QString());
    sheet->show();
    auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("playlist-url-field"));
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("https://www.youtube.com/playlist?list=PLbig"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->findChild<QLabel*>(QStringLiteral("playlist_error")); }, 5000));
    // The name is read from the loading region and not from the error label: the same region that
    // announced the loading goes on to announce the failure.
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("playlist_loading"))->accessibleName(),
              l10n(QStringLiteral("youtubePlaylist.loadFailed")));
}

// Below 820 high the playlist face's cover shrinks from 334 to 220 wide (16:9, its cards 10
// above) and the description keeps 2 lines instead of 4.
TEST(PlaylistSheet, AShortSheetShowsTheCompactPlaylistHeader)
{
    SheetHarness harness;
    harness.listing.count = 12;
    auto sheet = harness.open(QStringLiteral("https://www.youtube.com/playlist?list=PLbig"));
    ASSERT_EQ(sheet->mode(), PlaylistSheetMode::playlist);
    QWidget* cover = sheet->findChild<QWidget*>(QStringLiteral("playlist-cover-stack"));
    auto* description = sheet->findChild<ElidedLabel*>(QStringLiteral("playlist-description"));
    auto* title = sheet->findChild<QLabel*>(QStringLiteral("playlist-title"));
    ASSERT_TRUE(cover && description && title);
    // 35 characters repeated 40 times make 1400, enough to fill four lines at this width. The
    // number of lines measured below therefore comes from the limit and not from the text running
    // out.
    description->setFullText(QString(QStringLiteral("a long description of the playlist ")).repeated(40));
    sheet->show();
    struct Case {
        int height;
        bool compact;
        QSize cover;
        int lines;
    };
    // The heights go from tall to short and back to tall, so the header has to grow again as well
    // as shrink. The cover's height is the 16:9 picture rounded down plus 10: 334 gives 187 + 10 =
    // 197, and 220 gives 123 + 10 = 133.
    for (const Case& c : {Case{900, false, QSize(334, 197), 4}, Case{700, true, QSize(220, 133), 2},
                          Case{860, false, QSize(334, 197), 4}}) {
        SCOPED_TRACE(c.height);
        sheet->resize(1000, c.height);
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet->isCompact(), c.compact);
        EXPECT_EQ(cover->size(), c.cover);
        // The main card sits 10 lower at full width, the plain cards behind it 10 and 20 narrower.
        QWidget* main = cover->findChild<QWidget*>(QStringLiteral("playlist-thumbnail-layer-main"));
        QWidget* far = cover->findChild<QWidget*>(QStringLiteral("playlist-thumbnail-layer-far"));
        ASSERT_TRUE(main && far);
        EXPECT_EQ(main->geometry(), QRect(0, 10, c.cover.width(), c.cover.height() - 10));
        // The far card starts 10 in and is 20 narrower, so it is centred: at 334 wide it spans 10
        // to 324 and leaves 10 free on each side.
        EXPECT_EQ(far->geometry().topLeft(), QPoint(10, 0));
        EXPECT_EQ(far->width(), c.cover.width() - 20);
        // The height the label asks for at its present width, divided by the line spacing, gives
        // the lines it keeps. Rounding takes up the small difference between a line's height and
        // the spacing between lines.
        const int lines = qRound(double(description->heightForWidth(description->width())) /
                                 description->fontMetrics().lineSpacing());
        EXPECT_EQ(lines, c.lines);
    }
    sheet->resize(1000, 700);
    // The font is read straight after resize(), with no events run between, so the sheet has to
    // choose its title's size while it takes the new height and not at some later moment.
    const int compactTitle = title->font().pixelSize();
    sheet->resize(1000, 900);
    EXPECT_GT(title->font().pixelSize(), compactTitle) << "a larger title unless compact";
}

// The quick face downloads one video through the caller's own way for single videos. The address
// handed back has lost its list parameter, so the caller sees a plain video; nothing is recorded
// as a playlist submission, and the sheet closes.
TEST(PlaylistSheet, QuickModeHandsBackTheWatchAddressOfItsVideo)
{
    SheetHarness harness;
    auto sheet = harness.open(QStringLiteral("https://www.youtube.com/watch?v=v3&list=PLbig"));
    ASSERT_EQ(sheet->mode(), PlaylistSheetMode::quick);
    sheet->findChild<QPushButton*>(QStringLiteral("playlist-quick-download"))->click();
    // Asserted before it is read below: the pair is there only if the press handed something back.
    ASSERT_TRUE(harness.handedBack);
    EXPECT_EQ(harness.handedBack->first, QStringLiteral("https://www.youtube.com/watch?v=v3"));
    EXPECT_TRUE(harness.submitted.isEmpty());
    EXPECT_FALSE(sheet->isVisible());
}

// Follows one sheet from its quick face to a submission of the whole playlist, then checks the
// ordering rules by themselves on a copy of the state. The two kinds of submission differ in what
// they carry: the whole playlist names no videos and lists just the presets that were changed,
// while a selection names each video and gives each its preset.
TEST(PlaylistSheet, SubmissionsOfAllAndOfASelection)
{
    SheetHarness harness;
    harness.listing.count = 41;
    harness.listing.reportedTotal = 41;
    auto sheet = harness.open(QStringLiteral("https://www.youtube.com/watch?v=v2&list=PLbig&index=2"));
    ASSERT_EQ(sheet->mode(), PlaylistSheetMode::quick);
    // Showing the list lists the playlist at the anchored page, as a window.
    awaitTask(sheet->openPlaylistMode());
    ASSERT_EQ(sheet->mode(), PlaylistSheetMode::playlist);
    // A page window holds the listing around the anchored page and not necessarily from its start,
    // which is why the submission below must not describe itself by the loaded videos.
    ASSERT_TRUE(harness.notifier->state().isPageWindow);
    const YouTubePlaylistState& s = harness.notifier->state();
    // Starts from the sheet's own preset so that the override differs in its kind and container
    // alone and keeps the same save folder.
    FormatPresetExtended audio = sheet->defaultPreset();
    audio.audioOnly = true;
    audio.containerFormat = QStringLiteral("mp3");
    sheet->setVideoPreset(s.videos.at(4), audio); // v5
    // A preset for a video that the listing has not loaded. It has to be dropped from the
    // submission: only v5's override is expected below.
    PlaylistVideo elsewhere;
    elsewhere.id = QStringLiteral("gone");
    elsewhere.url = QStringLiteral("https://www.youtube.com/watch?v=gone");
    sheet->setVideoPreset(elsewhere, audio);

    // The whole playlist: overrides only for loaded videos.
    awaitTask(sheet->downloadAllVideos());
    ASSERT_EQ(harness.submitted.size(), 1);
    const PlaylistExecutionSubmission all = harness.submitted.takeFirst();
    EXPECT_EQ(all.selectionMode, PlaylistExecutionSelectionMode::entirePlaylist);
    // An empty list together with the entire-playlist mode means all of it; the videos loaded so
    // far are not written out.
    EXPECT_TRUE(all.selectedVideoIds.isEmpty());
    // The id carries a prefix for its platform in front of the list's own id: PLbig becomes
    // yt_PLbig.
    EXPECT_EQ(all.sourcePlaylistId, QStringLiteral("yt_PLbig"));
    EXPECT_EQ(all.reportedTotal, 41);
    ASSERT_EQ(all.presetByVideoId.size(), 1);
    EXPECT_EQ(all.presetByVideoId.first().first, QStringLiteral("v5"));
    EXPECT_FALSE(sheet->isVisible()) << "an accepted submission closes the sheet";

    // An explicit order: loaded entries in listing order, then the pinned video, then the rest.
    YouTubePlaylistState pinned = s;
    PlaylistVideo current;
    current.id = QStringLiteral("pinned");
    pinned.pinnedCurrentVideo = current;
    PlaylistVideo other;
    other.id = QStringLiteral("other");
    // The selection goes in out of order as other, v10, pinned, v2. The loaded ones come first in
    // listing order, v2 and v10; the pinned one follows, and a video known to neither goes last.
    const QList<PlaylistVideo> ordered =
        rules::orderForSubmission(pinned, {other, s.videos.at(9), current, s.videos.at(1)});
    EXPECT_EQ(idsOf(ordered), (QStringList{"v2", "v10", "pinned", "other"}));
    // The empty argument is the set of overrides. With none given each of the four videos still
    // gets a preset, the default one, so a video's settings do not depend on what the default is
    // later.
    const PlaylistExecutionSubmission some =
        rules::downloadSelectedSubmission(pinned, ordered, sheet->defaultPreset(), {}, true, false, QStringLiteral("x"));
    EXPECT_EQ(some.selectionMode, PlaylistExecutionSelectionMode::explicitIds);
    EXPECT_EQ(some.selectedVideoIds, (QStringList{"v2", "v10", "pinned", "other"}));
    EXPECT_EQ(some.presetByVideoId.size(), 4) << "every selected video carries its preset";
    EXPECT_FALSE(some.createPlayerPlaylist);
}

// A mix goes out as a fixed list of videos, so what is loaded and can be downloaded decides both
// the button's count and the submission. The harness answers no, which must leave the sheet
// usable: a sheet that closed, or left its button inactive, would lose the user's choices.
TEST(PlaylistSheet, AMixIsSubmittedAsItsLoadedVideosAndADeclinedAcceptanceKeepsTheSheet)
{
    SheetHarness harness;
    harness.listing.playlistId = QStringLiteral("RDmix");
    harness.listing.unavailable = {QStringLiteral("v4")};
    harness.acceptAnswer = false;
    auto sheet = harness.open(QStringLiteral("https://www.youtube.com/playlist?list=RDmix"));
    ASSERT_EQ(sheet->mode(), PlaylistSheetMode::playlist);
    // The count on the button leaves out v4, the entry that cannot be downloaded, and so agrees
    // with the 19 ids submitted below.
    EXPECT_TRUE(sheet->findChild<QPushButton*>(QStringLiteral("playlist-download-all"))->text().contains(
        l10n(QStringLiteral("youtubePlaylist.videosCount"), {{QStringLiteral("count"), QStringLiteral("19")}})));
    awaitTask(sheet->downloadAllVideos());
    ASSERT_EQ(harness.submitted.size(), 1);
    EXPECT_EQ(harness.submitted.first().selectionMode, PlaylistExecutionSelectionMode::explicitIds);
    EXPECT_EQ(harness.submitted.first().selectedVideoIds.size(), 19) << "the unavailable entry stays out";
    EXPECT_TRUE(sheet->isVisible()) << "declined: the sheet stays open";
    EXPECT_TRUE(sheet->findChild<QPushButton*>(QStringLiteral("playlist-download-all"))->isEnabled())
        << "and is ready for another attempt";
}

// A pinned current video that cannot be downloaded takes no press: its controls are inactive
// and the pointer over it stays the plain arrow.
TEST(PlaylistSheet, AnUnselectablePinnedVideoTakesNoPressAndKeepsThePlainPointer)
{
    SheetHarness harness;
    // 12 entries loaded of 60 reported leave place 50 outside the loaded rows, so the current
    // video needs a row of its own above them.
    harness.listing.count = 12;
    harness.listing.reportedTotal = 60;
    // The listing cannot resolve this video: it is pinned as unavailable.
    const QString address = QStringLiteral("https://www.youtube.com/watch?v=x50&list=PLbig&index=50");
    auto sheet = harness.open(address);
    // Awaited so that the pinned video is settled before it is looked at; the sheet shares this
    // notifier and follows its state.
    awaitTask(harness.notifier->loadPlaylist(address));
    ASSERT_TRUE(harness.notifier->state().pinnedCurrentVideo.has_value());
    // Nothing to download at once: the sheet opens on its quick face, its list a press away.
    ASSERT_EQ(sheet->mode(), PlaylistSheetMode::quick);
    sheet->findChild<QPushButton*>(QStringLiteral("playlist_show_list_button"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->mode() == PlaylistSheetMode::playlist; }, 5000));
    QWidget* row = sheet->findChild<QWidget*>(QStringLiteral("playlist-pinned-current-video"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->isVisible(); }, 5000));
    EXPECT_FALSE(row->isEnabled());
    EXPECT_EQ(row->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("playlist-pinned-title"))->text(),
              l10n(QStringLiteral("youtubePlaylist.currentVideoUnavailable")));
    // The press goes to the middle of the row, where a row that can be chosen would take it. The
    // state is checked afterwards because the look alone would not show a hidden selection.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_FALSE(harness.notifier->state().isSelected(QStringLiteral("x50")));
}

// The current video not among the loaded ones is pinned above the rows, ticked; a press on its
// row takes the tick away as its check box does, and a second press gives it back.
TEST(PlaylistSheet, APressOnThePinnedRowTicksTheCurrentVideo)
{
    SheetHarness harness;
    harness.listing.count = 12;
    harness.listing.reportedTotal = 60;
    const QString address = QStringLiteral("https://www.youtube.com/watch?v=v50&list=PLbig&index=50");
    auto sheet = harness.open(address);
    // Loading by the full address keeps the video and its place, so v50 at 50 is found outside the
    // 12 loaded entries and pinned.
    awaitTask(harness.notifier->loadPlaylist(address));
    ASSERT_TRUE(harness.notifier->state().pinnedCurrentVideo.has_value());
    ASSERT_EQ(sheet->mode(), PlaylistSheetMode::playlist);
    QWidget* row = sheet->findChild<QWidget*>(QStringLiteral("playlist-pinned-current-video"));
    ASSERT_TRUE(row && row->isVisible() && row->isEnabled());
    QLabel* title = row->findChild<QLabel*>(QStringLiteral("playlist-pinned-title"));
    ASSERT_TRUE(title);
    QLabel* current = row->findChild<QLabel*>(QStringLiteral("playlist_current_video_v50"));
    // The label's name ends in the video's id, as the rows' own labels do, so a test or a tool can
    // ask for a certain video's mark.
    ASSERT_TRUE(current) << "the current-video label is its own, keyed by the video";
    EXPECT_TRUE(current->isVisible());
    EXPECT_EQ(current->text(), l10n(QStringLiteral("youtubePlaylist.currentVideo")));
    EXPECT_FALSE(title->text().contains(current->text()));
    // In left-to-right reading, the label's left edge lies at or past the title's right edge: the
    // two stand side by side and do not overlap.
    EXPECT_GE(current->geometry().left(), title->geometry().right()) << "behind the title";
    ASSERT_TRUE(harness.notifier->state().isSelected(QStringLiteral("v50"))) << "the current video comes ticked";
    QLabel* picture = row->findChild<QLabel*>(QStringLiteral("playlist-pinned-picture"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixmap().size(), PlaylistPageModel::kThumbnailSize) << "a picture's place, as a row has";
    // A picture taken during the cross-fade would show both faces mixed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->findChildren<QGraphicsOpacityEffect*>().isEmpty(); }, 10000));
    QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots/playlist_sheet"));
    sheet->grab().save(test::buildDir() + QStringLiteral("/screenshots/playlist_sheet/pinned-row.png"));
    QCheckBox* check = sheet->findChild<QCheckBox*>(QStringLiteral("playlist-pinned-selection"));
    // The press lands on the title and not on the check box, so it is the row that has to take it.
    // The state and the box are both read afterwards, because the box has to follow a selection
    // that it did not make itself.
    QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
    EXPECT_FALSE(harness.notifier->state().isSelected(QStringLiteral("v50")));
    EXPECT_FALSE(check->isChecked());
    QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
    EXPECT_TRUE(harness.notifier->state().isSelected(QStringLiteral("v50")));
    EXPECT_TRUE(check->isChecked());
}

// While a selection is being handed over, the download-selected button shows a turning ring in its
// icon's place and takes no second press; its download icon comes back once the answer is in.
TEST(PlaylistSheet, DownloadSelectedShowsARingWhileItsSelectionIsHandedOver)
{
    // Built without the harness, because here the acceptance itself has to stay open while the
    // button is looked at. The sheet is declared last and so goes first, before the services, the
    // promise and the listing it uses.
    RecordingListing listing;
    listing.count = 12;
    YouTubePlaylistSheetServices services;
    services.listing = std::make_shared<YouTubePlaylistNotifier>(loadersOver(listing));
    services.downloadFolder = QStringLiteral("/home/user/Downloads");
    QPromise<bool> answer;
    answer.start();
    int asked = 0;
    // The lambda is itself a coroutine: its captures stay in the lambda object and not in the
    // coroutine's frame, so that object and the locals it refers to must outlast the wait for the
    // answer.
    services.acceptPlaylistExecution = [&](PlaylistExecutionSubmission) -> QCoro::Task<bool> {
        ++asked;
        QFuture<bool> waiting = answer.future();
        co_return co_await waiting;
    };
    YouTubePlaylistSheet sheet(QStringLiteral("https://www.youtube.com/playlist?list=PLbig"), services);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.mode() == PlaylistSheetMode::playlist; }, 5000));
    // The selection is made in the notifier and not in the table; the button becomes active from
    // the shared state.
    services.listing->toggleSelection(QStringLiteral("v2"));
    auto* button = sheet.findChild<QPushButton*>(QStringLiteral("playlist-download-selected"));
    ASSERT_TRUE(button && button->isEnabled());
    // The icon at rest, drawn at 18 x 18, is what the busy icon has to differ from and the final
    // one has to equal.
    const QImage resting = button->icon().pixmap(18, 18).toImage();
    button->click();
    // Read without waiting: the press asks for acceptance before click() returns, and the button
    // must be inactive by then as well, or a quick second press would hand over the selection
    // twice.
    ASSERT_EQ(asked, 1);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->findChild<QVariantAnimation*>(QStringLiteral("playlist-icon-busy"))) << "a ring turns";
    // The animation exists at once, but the icon changes with its first drawn step, so this part
    // waits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->icon().pixmap(18, 18).toImage() != resting; }, 5000));
    // The answer is no, so the sheet stays open and its button can be looked at again. The result
    // is stored before finish(), since a future that finishes without one has nothing to give to
    // the waiting coroutine.
    answer.addResult(false);
    answer.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 5000));
    EXPECT_FALSE(button->findChild<QVariantAnimation*>(QStringLiteral("playlist-icon-busy")));
    EXPECT_EQ(button->icon().pixmap(18, 18).toImage(), resting) << "the download icon is back";
}

// A mix is known by its listed id, or by the address's list when the listing names no id of its
// own; either way it is submitted as the videos loaded now, never as a whole playlist.
TEST(PlaylistSheet, AMixIsKnownByItsAddressWhenItsListingNamesNoId)
{
    struct Case {
        const char* name;
        QString listedId;
        QString url;
        PlaylistExecutionSelectionMode submitted;
    };
    // The second and third rows both list without an id and differ in the address alone:
    // list=RDmix makes it a mix and list=PLbig does not. The first and last give the id and the
    // address in agreement.
    const QList<Case> cases{
        {"listed as a mix", QStringLiteral("RDmix"), QStringLiteral("https://www.youtube.com/playlist?list=RDmix"),
         PlaylistExecutionSelectionMode::explicitIds},
        {"no listed id, a mix's address", QString(), QStringLiteral("https://www.youtube.com/playlist?list=RDmix"),
         PlaylistExecutionSelectionMode::explicitIds},
        {"no listed id, a playlist's address", QString(), QStringLiteral("https://www.youtube.com/playlist?list=PLbig"),
         PlaylistExecutionSelectionMode::entirePlaylist},
        {"listed as a playlist", QStringLiteral("PLbig"), QStringLiteral("https://www.youtube.com/playlist?list=PLbig"),
         PlaylistExecutionSelectionMode::entirePlaylist},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetHarness harness;
        // Loaded and reported counts are equal, so an explicit list cannot come from a playlist
        // that is merely half loaded.
        harness.listing.count = 12;
        harness.listing.reportedTotal = 12;
        harness.listing.playlistId = c.listedId;
        auto sheet = harness.open(c.url);
        ASSERT_EQ(sheet->mode(), PlaylistSheetMode::playlist);
        awaitTask(sheet->downloadAllVideos());
        ASSERT_EQ(harness.submitted.size(), 1);
        EXPECT_EQ(harness.submitted.first().selectionMode, c.submitted);
    }
}

// Each row shows its video's picture before the title; a row whose picture does not come keeps
// the place of one, so the titles line up. A video listed with a small still of YouTube's shows its
// high-quality still. The pictures are laid in the image cache's disk copy, so nothing is fetched.
TEST(PlaylistSheet, EachRowShowsItsVideosPicture)
{
    TempEnvironment env;
    auto cache = std::make_shared<ImageCache>();
    // The pictures are written straight into the cache's folder, which has to exist first.
    QDir().mkpath(cache->cacheFolder());
    // The listing gives the first kind of address, while the files are stored under the second. A
    // row that asked the cache for the small still as listed would find no file there.
    const auto address = [](const QString& id) { return QStringLiteral("https://i.ytimg.com/vi/") + id + QStringLiteral("/mqdefault.jpg"); };
    const auto still = [](const QString& id) { return QStringLiteral("https://img.youtube.com/vi/") + id + QStringLiteral("/hqdefault.jpg"); };
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // The format is named because QImage would otherwise take it from the file name's suffix.
    ASSERT_TRUE(picture.save(cache->cacheFileFor(still(QStringLiteral("v1"))), "PNG"));
    {
        // The file is closed at the end of the block, so its bytes are on the disk before the
        // sheet looks for them.
        QFile broken(cache->cacheFileFor(still(QStringLiteral("v2"))));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not an image");
    }
    setWidgetImageCache(cache);
    // The widgets' cache is shared by the whole process. The destructor takes it away on each way
    // out of the test, a fatal assertion included, and runs after the sheet and the harness, which
    // are declared later and go earlier.
    struct Restore {
        ~Restore() { setWidgetImageCache(nullptr); }
    } restore;
    SheetHarness harness;
    harness.listing.count = 2;
    harness.listing.reportedTotal = 2;
    harness.listing.thumbnail = address;
    auto sheet = harness.open(QStringLiteral("https://www.youtube.com/playlist?list=PLpictures"));
    PlaylistPageModel* rows = sheet->pageModel();
    ASSERT_EQ(rows->videos().size(), 2);
    // Pictures are read after the rows are shown, so the first is waited for. The second can be
    // checked as absent because its file cannot be decoded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->hasThumbnail(QStringLiteral("v1")); }, 5000));
    const QPixmap first = rows->data(rows->index(0, PlaylistPageModel::titleColumn), Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(first.size(), PlaylistPageModel::kThumbnailSize);
    EXPECT_EQ(first.toImage().pixelColor(38, 21), QColor(Qt::darkGreen));
    EXPECT_FALSE(rows->hasThumbnail(QStringLiteral("v2")));
    const QPixmap second = rows->data(rows->index(1, PlaylistPageModel::titleColumn), Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(second.size(), PlaylistPageModel::kThumbnailSize) << "the place stays";
    // A pixel inside the place differs from one near its corner, so the place is not a flat empty
    // field.
    EXPECT_NE(second.toImage().pixelColor(38, 21), second.toImage().pixelColor(2, 2)) << "with a play mark in it";
    // A playlist without a picture of its own: its header's cover shows the first video's.
    QWidget* cover = sheet->findChild<QWidget*>(QStringLiteral("playlist-cover-stack"));
    ASSERT_TRUE(cover);
    // The cover is drawn again when its picture comes, so it is grabbed anew at each try until the
    // pixel has the picture's colour.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cover->grab().toImage().pixelColor(80, 60) == QColor(Qt::darkGreen); }, 5000));
    // This also covers v2: its unreadable file leads to an empty place and not to a request over
    // the network.
    EXPECT_EQ(cache->networkFetchCount(), 0);
}

// Automation finds a row, its preset button and the current video's label by their keys; the
// loading-more row has its own and stands for no video.
TEST(PlaylistSheet, RowCellsCarryTheKeysOfTheirControls)
{
    PlaylistPageModel model;
    PlaylistVideo first;
    first.id = QStringLiteral("a1");
    first.title = QStringLiteral("First");
    PlaylistVideo current;
    current.id = QStringLiteral("b2");
    current.title = QStringLiteral("Current");
    // No video is ticked, b2 is the current one, and more entries are loading, so the two videos
    // are followed by a third row.
    model.setPage({first, current}, 1, {}, QStringLiteral("b2"), true);
    ASSERT_EQ(model.rowCount(), 3);
    // Two roles are compared: one names the row and is the same in its columns, the other names
    // the control in one cell. A cell without a control of its own gives an empty text, as the
    // plain title of row 0 does and the loading row's preset cell does.
    const struct {
        int row;
        int column;
        int role;
        QString key;
    } cases[] = {
        {0, PlaylistPageModel::selectionColumn, PlaylistPageModel::kKeyRole, QStringLiteral("playlist_video_a1")},
        {0, PlaylistPageModel::presetColumn, PlaylistPageModel::kKeyRole, QStringLiteral("playlist_video_a1")},
        {0, PlaylistPageModel::presetColumn, PlaylistPageModel::kCellKeyRole, QStringLiteral("playlist_row_preset_menu_a1")},
        {0, PlaylistPageModel::titleColumn, PlaylistPageModel::kCellKeyRole, QString()},
        {1, PlaylistPageModel::titleColumn, PlaylistPageModel::kCellKeyRole, QStringLiteral("playlist_current_video_b2")},
        {1, PlaylistPageModel::presetColumn, PlaylistPageModel::kCellKeyRole, QStringLiteral("playlist_row_preset_menu_b2")},
        {1, PlaylistPageModel::channelColumn, PlaylistPageModel::kCellKeyRole, QString()},
        {2, PlaylistPageModel::titleColumn, PlaylistPageModel::kKeyRole, QStringLiteral("playlist_loading_more")},
        {2, PlaylistPageModel::presetColumn, PlaylistPageModel::kCellKeyRole, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model.data(model.index(c.row, c.column), c.role).toString(), c.key) << c.row << " " << c.column << " " << c.role;
}

// The title caption stands over the titles, past the pictures before them.
TEST(PlaylistSheet, TheTitleCaptionStandsOverTheTitles)
{
    SheetHarness harness;
    auto sheet = harness.open(QStringLiteral("https://www.youtube.com/playlist?list=PLbig"));
    ASSERT_EQ(sheet->mode(), PlaylistSheetMode::playlist);
    auto* table = sheet->findChild<QTableView*>(QStringLiteral("playlist-rows"));
    ASSERT_TRUE(table);
    QHeaderView* header = table->horizontalHeader();
    // The header has no height until it is laid out, and the middle line used below is taken from
    // that height.
    ASSERT_TRUE(QTest::qWaitFor([&] { return header->isVisible() && header->height() > 0; }, 5000));
    const QImage drawn = header->grab().toImage();
    const int left = header->sectionViewportPosition(PlaylistPageModel::titleColumn);
    const int inset = PlaylistTableHeader::titleCaptionInset();
    const int middle = drawn.height() / 2;
    // The section's own fill may shade from top to bottom: each line is measured against itself.
    const auto inked = [&](int from, int to) {
        for (int y = middle - 5; y <= middle + 5; ++y) {
            const QColor background = drawn.pixelColor(left + inset / 2, y);
            for (int x = from; x < to; ++x)
                if (drawn.pixelColor(x, y) != background)
                    return true;
        }
        return false;
    };
    // The range starts 3 in, past the section's edge, and ends before the inset, so a dividing
    // line there does not count as text.
    EXPECT_FALSE(inked(left + 3, left + inset - 1)) << "nothing over the pictures";
    EXPECT_TRUE(inked(left + inset, left + inset + 24)) << "the caption starts over the titles";
}

// A ticked row is tinted with the accent, faintly enough that its title reads as well as on any
// row, in the light and the dark theme alike.
TEST(PlaylistSheet, ATickedRowIsTintedAndItsTitleStaysReadable)
{
    // The relative luminance of WCAG: each channel is first made linear, then weighted by how
    // bright the eye finds it. A channel of 0.5 counts as about 0.21 and not as a half, which is
    // why the plain colour values cannot be compared.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The lighter luminance goes on top, so the order of the two colours does not matter and the
    // result is 1 or more. Black on white gives (1 + 0.05) / (0 + 0.05) = 21; equal colours give
    // 1.
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    PlaylistPageModel model;
    PlaylistVideo plain;
    plain.id = QStringLiteral("a1");
    plain.title = QStringLiteral("Not ticked");
    PlaylistVideo ticked;
    ticked.id = QStringLiteral("b2");
    ticked.title = QStringLiteral("Ticked");
    // Just b2 is ticked, with no current video and no loading row, so the tick is the one
    // difference between the grounds of the two rows.
    model.setPage({plain, ticked}, 1, {QStringLiteral("b2")}, std::nullopt, false);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QTableView table;
        table.setModel(&model);
        // A view does not take ownership of its delegates; the table is given as the parent so
        // that the delegate goes with it.
        table.setItemDelegateForColumn(PlaylistPageModel::titleColumn, new PlaylistTitleDelegate(&table));
        table.verticalHeader()->setDefaultSectionSize(48);
        table.verticalHeader()->hide();
        table.setShowGrid(false);
        table.setSelectionMode(QAbstractItemView::NoSelection);
        table.horizontalHeader()->setSectionResizeMode(PlaylistPageModel::titleColumn, QHeaderView::Stretch);
        table.resize(900, 120);
        table.show();
        // The grab needs a window that is laid out and themed, since the cells' places are read
        // from the same table afterwards.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        const QImage drawn = table.viewport()->grab().toImage();
        QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots/playlist_sheet"));
        drawn.save(test::buildDir() + QStringLiteral("/screenshots/playlist_sheet/ticked-row-%1.png").arg(dark ? "dark" : "light"));
        // The empty channel cells show each row's ground.
        const QPoint spot(table.visualRect(model.index(0, PlaylistPageModel::channelColumn)).center().x(), 0);
        const QColor ground = drawn.pixelColor(spot.x(), table.visualRect(model.index(0, 0)).center().y());
        const QColor tinted = drawn.pixelColor(spot.x(), table.visualRect(model.index(1, 0)).center().y());
        EXPECT_NE(tinted, ground) << "the ticked row stands out";
        // 4.5 to 1 is the level WCAG asks for ordinary text. It is measured against the tint as
        // drawn, so a stronger accent or a change of theme shows here.
        EXPECT_GE(contrast(table.palette().color(QPalette::Text), tinted), 4.5) << tinted.name().toStdString();
    }
    // The theme and its style sheet apply to the whole application and would otherwise stay on for
    // the tests that follow.
    AppTheme::resetInstalled();
    qApp->setStyleSheet(QString());
}

// The current video's row keeps its title as the title and shows the "current video" label as a
// mark of its own, in the accent colour, whole even where a long title has to be cut for it.
TEST(PlaylistSheet, TheCurrentVideoRowShowsItsLabelApartFromTheTitle)
{
    PlaylistPageModel model;
    PlaylistVideo other;
    other.id = QStringLiteral("a1");
    // 37 characters repeated six times make 222, more than the title column can show, so the label
    // has to win its room from the title.
    other.title = QString(QStringLiteral("A rather long title of another video ")).repeated(6);
    // The second row copies the first one's title, so whatever else is drawn in its cell comes
    // from the label.
    PlaylistVideo current = other;
    current.id = QStringLiteral("b2");
    model.setPage({other, current}, 1, {}, QStringLiteral("b2"), false);
    const QString label = l10n(QStringLiteral("youtubePlaylist.currentVideo"));
    const QModelIndex otherTitle = model.index(0, PlaylistPageModel::titleColumn);
    const QModelIndex currentTitle = model.index(1, PlaylistPageModel::titleColumn);
    // The title stays free of the label in the data too: a reader of the display text gets the
    // plain title, and the label has a role of its own.
    EXPECT_EQ(model.data(currentTitle, Qt::DisplayRole).toString(), current.title);
    EXPECT_EQ(model.data(currentTitle, PlaylistPageModel::kCurrentLabelRole).toString(), label);
    EXPECT_EQ(model.data(otherTitle, PlaylistPageModel::kCurrentLabelRole).toString(), QString());

    struct Look {
        const char* name;
        bool dark;
        const char* language;
    };
    for (const Look& look : {Look{"light-en", false, "en"}, Look{"dark-en", true, "en"}, Look{"light-ar", false, "ar"}}) {
        SCOPED_TRACE(look.name);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        const bool arabic = QByteArray(look.language) == "ar";
        ASSERT_TRUE(Localization::instance().setLanguage(QString::fromLatin1(look.language), nullptr));
        QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        // The model stands here without the sheet around it, so the test itself tells it to take
        // its texts again after the switch.
        model.retranslate();
        QTableView table;
        table.setModel(&model);
        table.setItemDelegateForColumn(PlaylistPageModel::titleColumn, new PlaylistTitleDelegate(&table));
        table.setItemDelegateForColumn(PlaylistPageModel::presetColumn, new PlaylistSettingsDelegate(&table));
        table.verticalHeader()->setDefaultSectionSize(48);
        table.verticalHeader()->hide();
        table.setShowGrid(false);
        table.setWordWrap(false);
        table.setIconSize(PlaylistPageModel::kThumbnailSize);
        table.horizontalHeader()->setSectionResizeMode(PlaylistPageModel::titleColumn, QHeaderView::Stretch);
        table.resize(900, 160);
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        const QImage drawn = table.viewport()->grab().toImage();
        QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots/playlist_sheet"));
        drawn.save(test::buildDir() + QStringLiteral("/screenshots/playlist_sheet/current-label-%1.png").arg(QLatin1String(look.name)));
        // The scheme keeps its colours as packed values; fromRgb() reads one as an opaque colour,
        // which can be compared with the drawn pixels.
        const QColor accent = QColor::fromRgb(AppTheme::installed().scheme.primary);
        const QRect currentCell = table.visualRect(currentTitle);
        const QRect otherCell = table.visualRect(otherTitle);
        // The measure is how far the nearest pixel in the area is from the given colour. Text has
        // smoothed edges and may hold no pixel of the exact colour, so a limit of 60 stands for
        // near enough instead of 0.
        EXPECT_LT(nearestInk(drawn, currentCell, accent), 60) << "the label is drawn in the accent colour";
        EXPECT_GT(nearestInk(drawn, otherCell, accent), 60) << "another row has no label";
        // The label ends the cell's text: its ink reaches the cell's far end, past the cut title.
        const int quarter = currentCell.width() / 4;
        // A quarter of the cell at the end of the reading direction: the right in English, the
        // left in Arabic. right() is the last column inside the cell, so for a cell 400 wide
        // starting at 0 the area covers 299 to 398.
        const QRect farEnd(arabic ? currentCell.left() : currentCell.right() - quarter, currentCell.top(), quarter,
                           currentCell.height());
        EXPECT_LT(nearestInk(drawn, farEnd, accent), 60);
        // The title starts 12 past the row's picture, on the side the language reads from.
        {
            const QRect cellRect = table.visualRect(otherTitle);
            const int pictureEnd = PlaylistTitleDelegate::kPictureInset + PlaylistPageModel::kThumbnailSize.width();
            // A strip measured from the edge where reading starts, mirrored for Arabic. For a cell
            // from 100 and 400 wide, 10 in and 16 wide gives 110 to 125 in English and 474 to 489
            // in Arabic. The added 1 is there because right() is one less than left plus width.
            const auto band = [&](int from, int width) {
                return arabic ? QRect(cellRect.right() + 1 - from - width, cellRect.top(), width, cellRect.height())
                              : QRect(cellRect.left() + from, cellRect.top(), width, cellRect.height());
            };
            const QColor ink = table.palette().color(QPalette::Text);
            // The strip leaves out one pixel on each side of the gap, so the smoothed edges of the
            // picture and of the first letter are not taken for ink in it.
            EXPECT_GT(nearestInk(drawn, band(pictureEnd + 1, PlaylistTitleDelegate::kPictureGap - 2), ink), 150) << "the gap is bare";
            EXPECT_LT(nearestInk(drawn, band(pictureEnd + PlaylistTitleDelegate::kPictureGap, 16), ink), 150) << "the title follows it";
        }
        // Each row's settings button is the settings mark in the middle of its cell, in the text's ink.
        const QRect preset = table.visualRect(model.index(0, PlaylistPageModel::presetColumn));
        // 18 x 18 around the cell's centre, where the delegate draws the mark. Text in the cell
        // would not be seen by this check, so the display text is checked to be empty below.
        const QRect middle(preset.center() - QPoint(9, 9), QSize(18, 18));
        EXPECT_LT(nearestInk(drawn, middle, table.palette().color(QPalette::Text)), 90);
        EXPECT_TRUE(model.data(model.index(0, PlaylistPageModel::presetColumn), Qt::DisplayRole).toString().isEmpty());
    }
    EXPECT_FALSE(model.headerData(PlaylistPageModel::presetColumn, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull())
        << "a settings mark heads the preset column";
    // The loop ends in Arabic with the reading direction turned, and both are settings of the
    // whole process.
    ASSERT_TRUE(Localization::instance().setLanguage(QStringLiteral("en"), nullptr));
    QApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::resetInstalled();
    qApp->setStyleSheet(QString());
}

// The quick face pictures what the playlist holds: a short list its first video's picture, a
// longer one its first three fanned like cards; a picture in the image cache's disk copy is
// drawn, so nothing is fetched.
TEST(PlaylistSheet, TheQuickFacePicturesTheFirstVideosFannedOnceTheListIsLong)
{
    TempEnvironment env;
    auto cache = std::make_shared<ImageCache>();
    QDir().mkpath(cache->cacheFolder());
    const auto address = [](const QString& id) { return QStringLiteral("https://i.ytimg.com/vi/") + id + QStringLiteral("/mqdefault.jpg"); };
    // Listed with small stills, drawn from the high-quality ones.
    const auto still = [](const QString& id) { return QStringLiteral("https://img.youtube.com/vi/") + id + QStringLiteral("/hqdefault.jpg"); };
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // The first three videos have a picture each, as many as the fan shows, so the six-entry case
    // needs nothing from the network for its cards.
    for (const char* id : {"v1", "v2", "v3"})
        ASSERT_TRUE(picture.save(cache->cacheFileFor(still(QString::fromLatin1(id))), "PNG"));
    setWidgetImageCache(cache);
    // Runs however the test ends and after the loop's sheets are gone, so no widget is left using
    // a cache that has been taken away.
    struct Restore {
        ~Restore() { setWidgetImageCache(nullptr); }
    } restore;
    struct Case {
        int count;
        bool fanned;
        int shown;
    };
    // Three entries count as a short list and show one picture; six count as long and are fanned.
    for (const Case& c : {Case{3, false, 1}, Case{6, true, 3}}) {
        SCOPED_TRACE(c.count);
        SheetHarness harness;
        harness.listing.count = c.count;
        harness.listing.reportedTotal = c.count;
        harness.listing.thumbnail = address;
        const QString watch = QStringLiteral("https://www.youtube.com/watch?v=v2&list=PLbig");
        auto sheet = harness.open(watch);
        // The playlist itself listed, its current video among the entries: still the quick face.
        awaitTask(harness.notifier->loadPlaylist(watch));
        ASSERT_EQ(harness.notifier->state().videos.size(), c.count);
        // v2 is among the entries that were just listed, which would be enough to show the list; a
        // watch address still keeps to the quick face until the user asks for the list.
        ASSERT_EQ(sheet->mode(), PlaylistSheetMode::quick);
        QWidget* stack = sheet->findChild<QWidget*>(QStringLiteral("playlist-thumbnail-stack"));
        ASSERT_TRUE(stack);
        EXPECT_EQ(stack->size(), QSize(280, 158));
        // Each painted card's place carries its layer's name; one picture is the main layer alone.
        QWidget* far = stack->findChild<QWidget*>(QStringLiteral("playlist-thumbnail-layer-far"));
        QWidget* near = stack->findChild<QWidget*>(QStringLiteral("playlist-thumbnail-layer-near"));
        QWidget* main = stack->findChild<QWidget*>(QStringLiteral("playlist-thumbnail-layer-main"));
        ASSERT_TRUE(far && near && main);
        EXPECT_EQ(far->isVisible(), c.fanned);
        EXPECT_EQ(near->isVisible(), c.fanned);
        // A single picture fills the whole 280 x 158. In the fan the front card gives up 6 at the
        // top, 158 - 6 = 152, for the cards behind to show.
        EXPECT_EQ(main->geometry(), c.fanned ? QRect(0, 6, 280, 152) : QRect(0, 0, 280, 158));
        if (c.fanned) {
            // The cards behind step 3 to the right and 3 up each, and all three end at the same
            // lower right corner: 3 + 277 and 6 + 274 are both 280, 3 + 155 and 0 + 158 are both
            // 158.
            EXPECT_EQ(near->geometry(), QRect(3, 3, 277, 155));
            EXPECT_EQ(far->geometry(), QRect(6, 0, 274, 158));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // (140, 79) is the centre of the 280 x 158 stack, which the front card covers in both
            // cases.
            return stack->grab().toImage().pixelColor(140, 79) == QColor(Qt::darkGreen);
        }, 5000)) << "the front picture is drawn";
        // While the face fades in, its pixels are mixed with what lies behind, so the exact colour
        // below can be compared only after the effect has gone.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->findChildren<QGraphicsOpacityEffect*>().isEmpty(); }, 10000));
        const QImage drawn = stack->grab().toImage();
        // The fanned stack leaves its first rows of pixels to the cards behind: the front card sits 6 lower.
        const bool frontAtTop = drawn.pixelColor(140, 2) == QColor(Qt::darkGreen);
        EXPECT_EQ(frontAtTop, !c.fanned);
        QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots/playlist_sheet"));
        sheet->grab().save(test::buildDir() + QStringLiteral("/screenshots/playlist_sheet/quick-stack-%1.png").arg(c.count));
    }
    EXPECT_EQ(cache->networkFetchCount(), 0);
}

// A next page beyond the loaded entries asks for more; meanwhile the row after the page's last
// is an outlined row across the table, gone once the entries have come.
TEST(PlaylistSheet, MoreEntriesAskedForShowAnOutlinedRowUntilTheyCome)
{
    SheetHarness harness;
    harness.listing.count = 130;
    harness.listing.reportedTotal = 130;
    auto sheet = harness.open(QStringLiteral("https://www.youtube.com/playlist?list=PLbig"));
    ASSERT_EQ(sheet->mode(), PlaylistSheetMode::playlist);
    // The first listing brings 100 of the 130 entries, which fill pages 0 to 4 at 20 a page. Page
    // 5 starts at entry 100 and so cannot be shown without asking for more.
    ASSERT_EQ(harness.notifier->state().videos.size(), 100);
    auto* table = sheet->findChild<QTableView*>(QStringLiteral("playlist-rows"));
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->findChild<QWidget*>(QStringLiteral("playlist-loading-more-skeleton")));
    QPromise<void> release;
    release.start();
    // Set after the first listing has come, so it holds back just the request for further entries.
    harness.listing.gate = release.future();
    // The task begins to run when it is called and stops at the gate. It is kept and awaited after
    // the release; awaiting it here would wait for an answer that the test itself holds back.
    QCoro::Task<> moving = sheet->goToPlaylistPage(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.notifier->state().isLoadingMore; }, 5000));
    const int loadingRow = sheet->pageModel()->rowCount() - 1;
    // The outline is one widget set on the row's first cell, and that cell spans all the columns,
    // so it covers the whole row in place of separate cells.
    QWidget* outline = table->indexWidget(sheet->pageModel()->index(loadingRow, 0));
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->objectName(), QStringLiteral("playlist-loading-more-skeleton"));
    EXPECT_EQ(table->columnSpan(loadingRow, 0), sheet->pageModel()->columnCount());
    QWidget* nextBusy = sheet->findChild<QWidget*>(QStringLiteral("playlist-next-page-busy"));
    ASSERT_TRUE(nextBusy);
    EXPECT_TRUE(nextBusy->isVisible()) << "a ring turns where the next page's chevron was";
    table->scrollToBottom();
    // The mode's cross-fade is over once its effect is gone from the page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->findChildren<QGraphicsOpacityEffect*>().isEmpty(); }, 10000));
    QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots/playlist_sheet"));
    sheet->grab().save(test::buildDir() + QStringLiteral("/screenshots/playlist_sheet/loading-more.png"));
    release.finish();
    // Moved in, since a task has one owner. Once it is done, the page has changed as well as the
    // entries having come.
    awaitTask(std::move(moving));
    EXPECT_EQ(sheet->pageIndex(), 5);
    // The outline may be deleted a moment after its row has gone, so its end is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !table->findChild<QWidget*>(QStringLiteral("playlist-loading-more-skeleton")); }, 5000));
    EXPECT_FALSE(nextBusy->isVisible());
}

// YouTube counts the unavailable videos it hides from a listing: a playlist that reports 130 but
// lists 100. "Next" on the last listed page asks once for more, finds none, and leaves the sheet
// where it was with nothing more to ask, rather than asking again and again.
TEST(PlaylistSheet, NextPastTheListedEntriesOfAShortListingAsksOnceAndStops)
{
    SheetHarness harness;
    harness.listing.count = 100;
    harness.listing.reportedTotal = 130;
    // With the answers coming later, the press below returns while its request is still under way,
    // which is the moment when a second request could slip in.
    harness.listing.answerLater = true;
    auto sheet = harness.open(QStringLiteral("https://www.youtube.com/playlist?list=PLbig"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.notifier->state().videos.size() == 100; }, 5000));
    // Page 4 holds entries 80 to 99, the last ones the listing has, though 100 is still below the
    // 130 reported.
    awaitTask(sheet->goToPlaylistPage(4));
    ASSERT_EQ(sheet->pageIndex(), 4);
    auto* next = sheet->findChild<QToolButton*>(QStringLiteral("playlist-next-page"));
    ASSERT_TRUE(next->isEnabled()) << "130 reported: a sixth page is expected";
    // The count is taken after the first loading, so that the check further down sees just the
    // requests made by the press.
    const qsizetype before = harness.listing.calls.size();
    next->click();
    // Done once the listing is idle again; a second request for the same range is the fault.
    (void)QTest::qWaitFor([&] { return harness.listing.calls.size() > before + 1 ||
                                       (harness.listing.calls.size() == before + 1 &&
                                        !harness.notifier->state().isLoadingMore); },
                          5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.listing.calls.size(), before + 1);
    // An answer that brings nothing new ends the asking, even though 100 is less than the reported
    // 130; the reported total alone would keep the next button active for ever.
    EXPECT_FALSE(harness.notifier->state().hasMore);
    EXPECT_EQ(sheet->pageIndex(), 4);
    EXPECT_EQ(sheet->pageModel()->videos().size(), 20);
    EXPECT_FALSE(next->isEnabled()) << "nothing beyond the listed entries";
    EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("playlist-next-page-busy"))->isVisible());
}

// Pages are counted from 0 inside the sheet and from 1 in its label. At 20 a page, 41 videos make
// 3 pages of 20, 20 and 1; with a total known the label names both numbers, and next ends at index
// 2.
TEST(PlaylistSheet, PaginationOfFortyOneVideos)
{
    SheetHarness harness;
    harness.listing.count = 41;
    harness.listing.reportedTotal = 41;
    auto sheet = harness.open(QStringLiteral("https://www.youtube.com/playlist?list=PLbig"));
    auto* next = sheet->findChild<QToolButton*>(QStringLiteral("playlist-next-page"));
    auto* label = sheet->findChild<QLabel*>(QStringLiteral("playlist-page-of"));
    EXPECT_EQ(label->text(), l10n(QStringLiteral("libraryExplorer.pageOf"),
                                  {{QStringLiteral("page"), QStringLiteral("1")}, {QStringLiteral("pages"), QStringLiteral("3")}}));
    // Awaited, as moving to a page may have to load entries first; here all 41 may be needed
    // before the page is complete.
    awaitTask(sheet->goToPlaylistPage(2));
    EXPECT_EQ(sheet->pageIndex(), 2);
    EXPECT_EQ(sheet->pageModel()->videos().size(), 1);
    EXPECT_FALSE(next->isEnabled()) << "the last of 3 pages";

    // The page box selects the page's selectable entries, then clears them.
    awaitTask(sheet->goToPlaylistPage(0));
    // The same call ticks and clears: it fills the page when something on it is unticked and
    // empties it when all of it is ticked. Only this page's 20 are taken, not the 41 of the
    // playlist.
    sheet->togglePageSelection();
    EXPECT_EQ(harness.notifier->state().selectedVideoIds.size(), 20);
    EXPECT_EQ(sheet->findChild<QCheckBox*>(QStringLiteral("playlist-page-selection"))->checkState(), Qt::Checked);
    sheet->togglePageSelection();
    EXPECT_TRUE(harness.notifier->state().selectedVideoIds.isEmpty());

    // Without a total: the page alone, and next follows what is loaded and whether more exists.
    YouTubePlaylistState unknown;
    // The first 40 videos, two full pages exactly, put the second page right on the limit, where
    // an error by one would show.
    unknown.videos = harness.notifier->state().videos.mid(0, 40);
    unknown.hasMore = false;
    EXPECT_FALSE(rules::paginationFor(unknown, 1, false).nextEnabled) << "(1 + 1) x 20 is not below 40";
    // No number of pages is given at all, since a guess from the loaded entries would change as
    // more of them come.
    EXPECT_FALSE(rules::paginationFor(unknown, 1, false).pages);
    unknown.hasMore = true;
    // The same page with the same 40 videos: that more exists is enough for next to be active, and
    // pressing it then loads them.
    EXPECT_TRUE(rules::paginationFor(unknown, 1, false).nextEnabled);
    EXPECT_FALSE(rules::paginationFor(unknown, 1, true).nextEnabled) << "nothing while busy";
}

// The selector keeps one working copy for Video and one for Audio, both made from the preset it is
// opened with, and saving gives back the copy of the tab in view. The rest checks the format
// choices and short labels, which are plain functions of a preset.
TEST(PlaylistPresetSelector, WorkingCopiesAndTheirLabels)
{
    FormatPresetExtended aac;
    aac.audioOnly = true;
    aac.containerFormat = QStringLiteral("aac");
    aac.maxResolution = 720;
    // The folder picker is passed in, so the test can answer for the user without a system dialog.
    PlaylistPresetSelectorDialog dialog(aac, QStringLiteral("/music"), [](QWidget*, QString, QString) {
        return std::optional<QString>(QStringLiteral("/picked/folder"));
    });
    EXPECT_EQ(dialog.tabIndex(), 1) << "an audio preset opens on Audio";
    QCoreApplication::processEvents();
    auto* mp3 = dialog.findChild<QToolButton*>(QStringLiteral("playlist_preset_audio_format_mp3"));
    ASSERT_TRUE(mp3);
    EXPECT_TRUE(mp3->isChecked());
    // The audio copy is brought into what the tab offers: the aac it came with becomes mp3, and
    // the resolution of 720, which means nothing for sound, becomes 0.
    EXPECT_EQ(dialog.audioDraft().containerFormat, QStringLiteral("mp3"));
    EXPECT_EQ(dialog.audioDraft().maxResolution, 0);

    // A folder chosen on Video is kept when Audio is saved.
    dialog.setTabIndex(0);
    dialog.show();
    // Picked while Video is in view and saved from Audio below: the folder belongs to both copies,
    // whereas the rest of a copy stays with its tab.
    dialog.pickFolder();
    dialog.setTabIndex(1);
    dialog.apply();
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(dialog.result()->saveLocation, QStringLiteral("/picked/folder"));
    EXPECT_TRUE(dialog.result()->audioOnly);

    FormatPresetExtended windows;
    windows.playbackTarget = PlaybackPlatformTarget::windows;
    windows.maxResolution = 1080;
    windows.videoCodec = QStringLiteral("h264");
    // A playback target decides the choice by itself; the resolution and the codec set beside it
    // do not turn it into a plain format.
    EXPECT_EQ(labels::formatChoiceFor(windows).id, QStringLiteral("platform:windows"));
    // The preset is built in place by a lambda called at once, and the choice found for it is then
    // applied to another preset.
    const PlaylistFormatChoice webm = labels::formatChoiceFor(labels::asVideoPreset([] {
        FormatPresetExtended p;
        p.containerFormat = QStringLiteral("webm");
        return p;
    }()));
    const FormatPresetExtended asWebm = webm.apply(windows);
    // Choosing a plain container gives up the platform, as one preset cannot follow both, but
    // keeps the resolution the user had set.
    EXPECT_FALSE(asWebm.playbackTarget);
    EXPECT_EQ(asWebm.maxResolution, 1080);
    // Taken by its place in the list of choices, so this line depends on their order: the ninth
    // has to be the one for Android, as the target checked below shows.
    const PlaylistFormatChoice android = PlaylistFormatChoice::values().at(8);
    const FormatPresetExtended asAndroid = android.apply(windows);
    EXPECT_EQ(asAndroid.containerFormat, QStringLiteral("mp4"));
    // The h264 chosen for the former target is not carried over; the new platform starts with its
    // codec left open.
    EXPECT_EQ(asAndroid.videoCodec, QStringLiteral("auto"));
    EXPECT_EQ(asAndroid.playbackTarget, PlaybackPlatformTarget::android);

    EXPECT_EQ(PlaylistFormatChoice::values().size(), 16);
    // The last part of a path, with a trailing separator dropped first. A root has no last part,
    // so it is shown as it is instead of as an empty text, and a drive keeps its letter and colon.
    EXPECT_EQ(labels::shortPath(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(labels::shortPath(QStringLiteral("C:\\")), QStringLiteral("C:"));
    EXPECT_EQ(labels::shortPath(QStringLiteral("/home/user/Music/")), QStringLiteral("Music"));
    FormatPresetExtended p1080;
    p1080.maxResolution = 1080;
    EXPECT_EQ(labels::compactLabel(p1080), QStringLiteral("MP4 1080p"));
}

// The selector's parts stand apart by dividers, its chips wrap within the pane, and a long save
// folder reads on one line, cut at its end, with the whole path as its tooltip; in either theme
// and reading way.
TEST(PlaylistPresetSelector, ItsPartsAreDividedAndALongFolderStaysOnOneLine)
{
    const test::ApplicationLookRestorer applicationLook;
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/playlist_preset_selector");
    QDir().mkpath(folder);
    // 28 characters repeated six times with the last space trimmed, 167 in all after the home
    // folder, which cannot fit a dialog 460 wide.
    const QString longFolder = QStringLiteral("/home/user/") + QString(QStringLiteral("Downloads of a long weekend ")).repeated(6).trimmed();
    FormatPresetExtended preset;
    preset.maxResolution = 1080;
    preset.saveLocation = longFolder;
    for (const auto& [name, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true}, std::tuple{"arabic", "ar", false}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        QGuiApplication::setLayoutDirection(QString::fromLatin1(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        // The folder picker is left empty, since nothing here presses the button that would call
        // it.
        PlaylistPresetSelectorDialog dialog(preset, QStringLiteral("/music"), {});
        dialog.resize(460, 540);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << name;
        for (const int tab : {0, 1}) {
            dialog.setTabIndex(tab);
            QCoreApplication::processEvents();
            // Widgets given to deleteLater() on the change of tab are deleted now. processEvents()
            // by itself may leave such deletions waiting, and the counts below would then take in
            // parts of the tab before.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(dialog.findChildren<QFrame*>(QStringLiteral("playlist_preset_divider")).size(), 4) << name;
            // The chips of a tab share the start of their names, so the prefix and the visibility
            // together pick out the tab in view.
            const QString prefix = tab == 0 ? QStringLiteral("playlist_preset_video") : QStringLiteral("playlist_preset_audio");
            int chips = 0;
            for (QToolButton* chip : dialog.findChildren<QToolButton*>()) {
                if (!chip->objectName().startsWith(prefix) || !chip->isVisible())
                    continue;
                ++chips;
                // A chip's own position is relative to its parent, so it is mapped to the dialog
                // before the two are compared. The whole rectangle has to lie inside, so a chip
                // cut at the edge fails.
                const QRect place(chip->mapTo(&dialog, QPoint(0, 0)), chip->size());
                EXPECT_TRUE(dialog.rect().contains(place)) << name << " " << chip->objectName().toStdString();
            }
            // Video has 11 chips of one kind and 6 of another, 17 in all. Audio has 5 and then as
            // many as there are quality options; these take in the preset's own quality, so their
            // number is asked for and not written here.
            EXPECT_EQ(chips, tab == 0 ? 11 + 6 : 5 + int(AudioQualityChoice::optionsIncluding(preset.audioQualityChoice()).size())) << name;
            dialog.grab().save(folder + QStringLiteral("/%1-%2.png").arg(QLatin1String(name), tab == 0 ? QStringLiteral("video") : QStringLiteral("audio")));
        }
        auto* location = dialog.findChild<QLabel*>(QStringLiteral("playlist_preset_save_location"));
        ASSERT_TRUE(location) << name;
        EXPECT_EQ(location->toolTip(), longFolder) << name;
        EXPECT_TRUE(location->text().endsWith(QChar(0x2026))) << name << " " << location->text().toStdString();
        // One and a half font heights let one line with its margins pass and a second line fail:
        // at a height of 16 the limit is 24, while two lines need about 32.
        EXPECT_LE(location->height(), location->fontMetrics().height() * 3 / 2) << name;
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// The entries are made anew from the session each time a menu is built. A running session offers
// pause, a paused one resume, and a completed one neither; retry, play and open folder come from
// flags given beside the session.
TEST(PlaylistExecutionMenu, EntriesFollowTheSessionWhenTheMenuOpens)
{
    // Builds a menu for a session and writes its entries as the last part of each action's name,
    // with a bar for a divider, so that a whole menu can be compared as one list.
    auto names = [](const PlaylistExecutionSession& session, bool retry, bool play, bool folder) {
        PlaylistExecutionActionsMenu button({session, retry, play, folder, 48, 20}, {});
        // Built without a parent, the menu belongs to nobody else, so the unique pointer deletes
        // it.
        std::unique_ptr<QMenu> menu(button.buildMenu(nullptr));
        QStringList out;
        for (QAction* action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("|") : action->objectName().section(QLatin1Char('-'), -1));
        return out;
    };
    PlaylistExecutionSession running;
    running.id = QStringLiteral("e1");
    running.state = PlaylistExecutionState::active;
    EXPECT_EQ(names(running, false, false, false),
              (QStringList{"pause", "copyUrl", "openInBrowser", "|", "cancel", "removeRecord", "deleteFilesAndRecord"}));
    PlaylistExecutionSession paused = running;
    // Pausing is an intent beside the state: the session is still active here, and yet the menu
    // offers to resume it.
    paused.controlIntent = PlaylistExecutionControlIntent::pause;
    EXPECT_EQ(names(paused, true, true, true).mid(0, 4), (QStringList{"resume", "retryFailed", "play", "openFolder"}));
    PlaylistExecutionSession done = running;
    done.state = PlaylistExecutionState::completed;
    // A finished session that is kept as a history item can have its record removed; the entry
    // that deletes the files too is absent, and so is cancelling.
    done.historyProjection = QStringLiteral("item");
    EXPECT_EQ(names(done, false, false, false), (QStringList{"copyUrl", "openInBrowser", "|", "removeRecord"}));

    PlaylistExecutionActionsMenu item({done, false, false, false, 48, 20}, {});
    std::unique_ptr<QMenu> menu(item.buildMenu(nullptr));
    // The removing entry's text changes with the session as well: for this one it reads simply as
    // deleting.
    EXPECT_EQ(menu->actions().last()->text(), l10n(QStringLiteral("contextMenu.delete")));
}

// The detail header's menu: every entry with its icon, and deleting the files with the record in
// the theme's error colour, its label as well as its icon, in either theme and reading way.
TEST(PlaylistExecutionMenu, DeletingTheFilesReadsInTheErrorColourBesideItsIcon)
{
    const test::ApplicationLookRestorer applicationLook;
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/execution-menu");
    QDir().mkpath(folder);
    PlaylistExecutionSession running;
    running.id = QStringLiteral("e1");
    running.state = PlaylistExecutionState::active;
    for (const auto& [name, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true}, std::tuple{"arabic", "ar", false}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        QGuiApplication::setLayoutDirection(QString::fromLatin1(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        // All three flags are on, so the retry, play and folder entries are drawn and checked too.
        PlaylistExecutionActionsMenu button({running, true, true, true, 48, 20}, {});
        std::unique_ptr<QMenu> menu(button.buildMenu(nullptr));
        // popup() returns at once, where exec() would hold the test until the menu closed.
        menu->popup(QPoint(40, 40));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get())) << name;
        const QImage drawn = menu->grab().toImage();
        drawn.save(folder + QStringLiteral("/detail-header-") + QLatin1String(name) + QStringLiteral(".png"));
        const QColor error = QColor::fromRgb(AppTheme::installed().scheme.error);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            EXPECT_FALSE(action->icon().isNull()) << name;
            // Measured in the label's area and not over the whole entry, since the icon has the
            // same colour and would hide a label left in the ordinary one.
            const int ink = test::nearestInk(drawn, test::menuEntryLabelArea(*menu, action), error);
            // The two limits leave a space between 40 and 60 that passes for neither, so a colour
            // merely close to the error colour does not count for any entry.
            if (action->objectName().endsWith(QLatin1String("-deleteFilesAndRecord")))
                EXPECT_LT(ink, 40) << name;
            else
                EXPECT_GT(ink, 60) << name << " " << action->objectName().toStdString();
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// A label longer than a menu may be wide is cut on one line with an ellipsis, its whole text kept
// as its tooltip; the others stand whole. French names deleting the files at length. The divider
// before cancelling takes a slot of 16.
TEST(PlaylistExecutionMenu, ALabelTooLongForTheMenuIsCutWithAnEllipsis)
{
    const test::ApplicationLookRestorer applicationLook;
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/execution-menu");
    QDir().mkpath(folder);
    PlaylistExecutionSession running;
    running.id = QStringLiteral("e1");
    running.state = PlaylistExecutionState::active;
    struct Case {
        const char* name;
        const char* language;
        bool dark;
        bool deletingCut;
    };
    // Only the French menus expect a cut, in both themes; the English and Arabic labels have to
    // stand whole within the same limit.
    for (const Case& c : {Case{"en", "en", false, false}, Case{"fr-light", "fr", false, true},
                          Case{"fr-dark", "fr", true, true}, Case{"arabic", "ar", false, false}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.language)));
        QGuiApplication::setLayoutDirection(QString::fromLatin1(c.language) == QLatin1String("ar") ? Qt::RightToLeft
                                                                                                  : Qt::LeftToRight);
        AppTheme::install(*qApp, c.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QWidget holder;
        PlaylistExecutionActionsMenu button({running, true, true, true, 48, 20}, {}, &holder);
        // The menu has the button as its parent and a unique pointer as well. The pointer is
        // declared later and so deletes the menu first, which takes it off its parent's list of
        // children before the button goes.
        std::unique_ptr<QMenu> menu(button.buildMenu(&button));
        menu->popup(QPoint(40, 40));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get())) << c.name;
        menu->grab().save(folder + QStringLiteral("/long-label-") + QLatin1String(c.name) + QStringLiteral(".png"));
        EXPECT_LE(menu->width(), TintedMenu::kMaxWidth) << c.name;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                EXPECT_EQ(menu->actionGeometry(action).height(), 16) << c.name;
                continue;
            }
            const bool deleting = action->objectName().endsWith(QLatin1String("-deleteFilesAndRecord"));
            // The whole text is needed for the deleting entry alone; other labels are checked just
            // for having no ellipsis.
            const QString whole = deleting ? l10n(QStringLiteral("playlistExecution.deleteFilesAndRecord")) : QString();
            if (deleting && c.deletingCut) {
                EXPECT_TRUE(action->text().endsWith(QChar(0x2026))) << c.name << " " << action->text().toStdString();
                // Without its ellipsis the shown text has to be the beginning of the whole one, so
                // a label shortened in the middle or put in other words fails.
                EXPECT_TRUE(whole.startsWith(action->text().chopped(1))) << c.name;
                EXPECT_EQ(action->toolTip(), whole) << c.name;
            } else {
                EXPECT_FALSE(action->text().endsWith(QChar(0x2026))) << c.name << " " << action->text().toStdString();
            }
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// A press on the window outside the cancel question, the preset selector or the playlist sheet
// closes it as its cancel would: the question answers no, the selector gives no preset, the sheet
// hands nothing back; the press does not reach the window under it.
TEST(PlaylistOverlays, APressOutsideClosesEachWithNothingChosen)
{
    QWidget host;
    host.setGeometry(40, 40, 1100, 900);
    auto* under = new QPushButton(QStringLiteral("Under"), &host);
    // The button sits in the corner of a window of 1100 x 900, where none of the dialogs laid over
    // the window reaches, so a press on it is a press outside.
    under->setGeometry(4, 4, 80, 30);
    int pressedUnder = 0;
    QObject::connect(under, &QPushButton::clicked, &host, [&] { ++pressedUnder; });
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Waits until the named dialog is up, then aims the press at the button under it. Looking
    // among the host's children shows that the dialog belongs to this window and is not found in
    // some other one.
    auto pressOutside = [&](const QString& dialogName) {
        QDialog* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            dialog = host.findChild<QDialog*>(dialogName);
            return dialog && dialog->isVisible();
        }, 5000)) << dialogName.toStdString();
        QTest::mouseClick(under, Qt::LeftButton);
    };

    // Each of the three is started and kept, not awaited: it answers only after the press, so
    // awaiting it first would never get that far.
    QCoro::Task<bool> asking = showPlaylistExecutionCancelConfirmation(&host, 3, 1, 4, false);
    pressOutside(QStringLiteral("playlist-execution-cancel-dialog"));
    EXPECT_FALSE(awaitTask(std::move(asking)));

    QCoro::Task<std::optional<FormatPresetExtended>> choosing =
        PlaylistPresetSelectorDialog::choose(&host, QStringLiteral("/music"), FormatPresetExtended{}, {});
    pressOutside(QStringLiteral("playlist_preset_selector"));
    // No preset at all, which differs from giving back the one it was opened with: the caller can
    // tell a dismissal from a choice.
    EXPECT_FALSE(awaitTask(std::move(choosing)).has_value());

    RecordingListing listing;
    listing.count = 12;
    YouTubePlaylistSheetServices services;
    services.listing = std::make_shared<YouTubePlaylistNotifier>(loadersOver(listing));
    services.downloadFolder = QStringLiteral("/home/user/Downloads");
    bool handedBack = false;
    // Notes whether a video was handed back; an outside press must not be taken for the quick
    // face's download.
    services.downloadVideo = [&](QString, FormatPresetExtended) { handedBack = true; };
    QCoro::Task<> presenting = YouTubePlaylistSheet::present(&host, QStringLiteral("https://www.youtube.com/playlist?list=PLbig"), services);
    pressOutside(QStringLiteral("youtube_playlist_sheet"));
    awaitTask(std::move(presenting));
    EXPECT_FALSE(handedBack);

    EXPECT_EQ(pressedUnder, 0) << "each press closed the dialog and went no further";
}

// Counts come first and texts follow from them: a number that is not known stays empty, and the
// dialog then uses a wording without numbers in place of a zero. Each dialog's answer is yes only
// through its confirming button.
TEST(PlaylistExecutionCancel, CountsAndTheirTexts)
{
    PlaylistExecutionSession group;
    group.selectionMode = PlaylistExecutionSelectionMode::entirePlaylist;
    // No items yet and no total known: neither count.
    PlaylistExecutionCancelCounts unknown = playlistExecutionCancelCounts(group, {});
    EXPECT_FALSE(unknown.totalCount);
    EXPECT_FALSE(unknown.remainingCount);
    PlaylistExecutionCancelDialog dialog(unknown.completedCount, unknown.totalCount, unknown.remainingCount, false);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("playlist-execution-cancel-completed-copy"))->text(),
              l10n(QStringLiteral("playlistExecution.cancelFilesKept")));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("playlist-execution-cancel-remaining-copy"))->text(),
              l10n(QStringLiteral("playlistExecution.cancelRemainingUnknown")));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("playlist-execution-confirm-cancel"))->text(),
              l10n(QStringLiteral("playlistExecution.cancelDownloads")));
    dialog.findChild<QPushButton*>(QStringLiteral("playlist-execution-keep-downloading"))->click();
    // Keeping the downloads answers no, the same answer as closing the question by a press
    // outside.
    EXPECT_FALSE(dialog.result());

    // Posts of a TikTok execution, its expected total standing for both counts.
    PlaylistExecutionSession posts;
    posts.sourcePlatform = QStringLiteral("tiktok");
    // No items exist yet, but the three chosen ids already say how many to expect, so total and
    // remaining are both 3.
    posts.selectedVideoIds = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const PlaylistExecutionCancelCounts expected = playlistExecutionCancelCounts(posts, {});
    EXPECT_EQ(expected.totalCount, 3);
    EXPECT_EQ(expected.remainingCount, 3);
    EXPECT_TRUE(expected.usePostWording);
    PlaylistExecutionCancelDialog postDialog(0, 3, 3, true);
    EXPECT_EQ(postDialog.findChild<QPushButton*>(QStringLiteral("playlist-execution-confirm-cancel"))->text(),
              l10n(QStringLiteral("playlistExecution.cancelCountPosts"), {{QStringLiteral("count"), QStringLiteral("3")}}));
    postDialog.confirm();
    EXPECT_TRUE(postDialog.result());

    // Every item finished: nothing to cancel.
    const PlaylistExecutionCancelCounts finished = playlistExecutionCancelCounts(group, {5, 5, 0});
    EXPECT_TRUE(finished.nothingToCancel());

    // Pictures for a person to look at: the wrapping texts in light and dark, in English and in
    // Arabic after a switch.
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/playlist_execution_cancel");
    QDir().mkpath(folder);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        ASSERT_TRUE(Localization::instance().load(language));
        QGuiApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const bool dark : {false, true}) {
            AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            // 5 finished and 7 remaining of 12, so each text has a number to show and the numbers
            // agree.
            PlaylistExecutionCancelDialog shown(5, 12, 7, false);
            shown.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
            // The answers wear the themed looks: keeping outlined, confirming filled with the action
            // colour; and each label has the room its text needs as laid out.
            const QString where = language + (dark ? QStringLiteral(" dark") : QStringLiteral(" light"));
            auto* keep = shown.findChild<QPushButton*>(QStringLiteral("playlist-execution-keep-downloading"));
            auto* confirmButton = shown.findChild<QPushButton*>(QStringLiteral("playlist-execution-confirm-cancel"));
            EXPECT_EQ(keep->property("variant").toString(), QStringLiteral("outlined")) << where.toStdString();
            EXPECT_EQ(confirmButton->property("variant").toString(), QStringLiteral("filled")) << where.toStdString();
            const QImage confirmDrawn = confirmButton->grab().toImage();
            // A patch of 4 x 4 near the left edge at half height, inside the button but before its
            // label: for a button 36 high it covers 4 to 7 across and 16 to 19 down. A fill is a
            // flat colour, so an exact 0 is asked for here, unlike for text.
            EXPECT_EQ(tarvo::test::nearestInk(confirmDrawn, QRect(4, confirmDrawn.height() / 2 - 2, 4, 4),
                                              QColor::fromRgb(AppTheme::installed().roles.actionBg)),
                      0)
                << "the confirm button is filled, " << where.toStdString();
            for (QPushButton* button : {keep, confirmButton}) {
                // The width of the text in the button's own font, after the language and theme are
                // in place.
                const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
                EXPECT_GE(button->sizeHint().width(), textWidth) << where.toStdString();
                // The option describes the button to its style as it is laid out now. Focus is
                // cleared so that both buttons are measured in the same state, whichever of them
                // has the focus.
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = button->text();
                option.state.setFlag(QStyle::State_HasFocus, false);
                // What the style leaves for the label once its borders and padding are taken off.
                // The size hint above says what the button asks for; this says what it got, so a
                // layout that squeezes it is seen.
                const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
                EXPECT_GE(room.width(), textWidth) << button->objectName().toStdString() << ", " << where.toStdString();
            }
            EXPECT_TRUE(shown.grab().save(folder + QStringLiteral("/%1-%2.png").arg(language, dark ? QStringLiteral("dark")
                                                                                                  : QStringLiteral("light"))));
        }
    }
    // The loops end in the dark theme, in Arabic and right to left; these lines leave light,
    // English and left to right behind.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// The drawer of copied links over a real history file and a real preferences file: what it shows
// per tab, selection, download with and without keep-after-download, deletion (also when the
// history cannot be written), clear-all, its host over a window, and the home screen's road for
// its entries with real yt-dlp on a 127.0.0.1 MP4.
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/brand_switch.h"
#include "download_start/start_fixture.h"
#include "features/downloads/data/cache/extraction_cache.h"
#include "features/downloads/data/cache/extraction_cache_service.h"
#include "features/downloads/data/cache/extraction_cache_store.h"
#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "features/downloads/presentation/widgets/extraction_history_drawer.h"
#include "features/home/presentation/home/home_screen.h"
#include "shell/history_drawer_wrapper.h"
#include "support/await.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include "support/test_paths.h"

namespace tarvo::test {
namespace {

// Runs the drawer over a real history cache, finds its widgets by object name and compares its
// rows with the history behind them. A change goes from the notifier through stateChanged to the
// fixture, which recomputes the pending entries and pushes them into the drawer; what the user
// does comes back through callbacks that record it. Changes to the history finish asynchronously,
// so the tests poll with qWaitFor before they check. The last test leaves the drawer out and
// passes entries straight to the home screen.
QString tr(const QString& key) { return Localization::instance().tr(key); }

// The history and its keep switch over files in the test's folder, and the drawer over them; the
// pending list is recomputed from the history and the downloads the test says exist.
class DrawerFixture {
public:
    // Keeps a reference to the environment, which must outlive the fixture. English is loaded
    // first because the tests compare visible labels, and the history is initialised to the end
    // before anything can be copied into it.
    explicit DrawerFixture(const TempEnvironment& env)
        : m_env(env), storeFolder(env.path(QStringLiteral("store")))
    {
        Localization::instance().load(QStringLiteral("en"));
        cache = std::make_shared<ExtractionCache>(
            std::make_shared<ExtractionCacheFileStore>(storeFolder + QStringLiteral("/cache.json")));
        history = std::make_unique<ExtractionHistoryNotifier>(
            cache, [](VideoInfo) -> QCoro::Task<bool> { co_return true; },
            std::make_shared<ExtractionCacheService>(env.path(QStringLiteral("files"))));
        awaitTask(history->ensureInitialized());
        preferences = std::make_shared<PreferencesStore>(env.path(QStringLiteral("preferences.json")));
        keep = std::make_unique<PendingClipboardKeepAfterDownloadNotifier>(preferences);
    }

    // Builds the drawer and ties it to the history. Without a parent nobody but TearDown deletes
    // it; with one, Qt deletes it together with the parent.
    ExtractionHistoryDrawer* open(QWidget* parent = nullptr)
    {
        ExtractionHistoryDrawerSources sources;
        sources.history = history.get();
        sources.keepAfterDownload = keep.get();
        sources.autoClipboardDetection = [this] { return autoDetection; };
        // The fixture owns the setting, so a toggle has to be pushed back into the drawer for its
        // switch to show the new value.
        sources.toggleAutoClipboardDetection = [this] {
            autoDetection = !autoDetection;
            ++toggles;
            if (drawer)
                drawer->setAutoClipboardDetection(autoDetection);
        };
        ExtractionHistoryDrawerCallbacks callbacks;
        callbacks.onOpenItem = [this](const VideoInfo& info) { opened << info.url; };
        callbacks.onCustomizeItem = [this](const VideoInfo& info) { customized << info.url; };
        callbacks.onDownloadItems = [this](const QList<VideoInfo>& items) {
            QStringList urls;
            for (const VideoInfo& info : items)
                urls << info.url;
            // One element per call, so the size of handedOver counts hand-overs and not links.
            handedOver << urls;
            // What the history held when the host got the entries.
            keptAtHandOff.clear();
            listedAtHandOff.clear();
            // Taken at the moment of the call, this copy shows whether marking or removing came
            // before or after the hand-over; looking at the history later could not tell.
            for (const CacheEntry& entry : history->state()) {
                listedAtHandOff << entry.videoInfo.url;
                if (entry.keepAfterDownload)
                    keptAtHandOff << entry.videoInfo.url;
            }
        };
        callbacks.onClose = [this] { ++closes; };
        drawer = new ExtractionHistoryDrawer(std::move(sources), std::move(callbacks), parent);
        drawer->resize(520, 640);
        // The drawer is the context object, so Qt drops this connection when the drawer is
        // destroyed.
        QObject::connect(history.get(), &ExtractionHistoryNotifier::stateChanged, drawer, [this] { republish(); });
        // Links copied before opening raised their signal when no drawer was listening, so the
        // first fill is done by hand.
        republish();
        return drawer;
    }

    // The downloads exist now: their links leave the pending list unless kept.
    void downloaded(const QStringList& urls)
    {
        QList<DownloadEntity> downloads;
        for (const QString& url : urls) {
            DownloadEntity d;
            d.url = url;
            downloads << d;
        }
        // The index is replaced and not extended: a second call forgets the links of the first.
        // The history sends no signal for this, hence the explicit republish.
        index = DownloadUrlIdentityIndex::fromDownloads(downloads);
        republish();
    }

    // Waits until the link is remembered, so the order of the calls is the order of the entries;
    // the last one copied is listed first.
    void copy(const QString& url) { awaitTask(history->rememberClipboardUrl(url)); }

    // Everything the notifier holds, whatever the tab. rowUrls gives what the drawer lists now, so
    // the two differ when a tab filters or a download hides an entry.
    QStringList historyUrls() const
    {
        QStringList urls;
        for (const CacheEntry& entry : history->state())
            urls << entry.videoInfo.url;
        return urls;
    }
    QStringList rowUrls() const
    {
        QStringList urls;
        for (const CacheEntry& entry : drawer->visibleEntries())
            urls << entry.videoInfo.url;
        return urls;
    }

    // Writes fail from now on: the store's folder becomes a regular file.
    void breakStore()
    {
        // The folder must go before a file can take its name. With a file at that path, cache.json
        // can be neither opened nor created below it, while the entries already loaded stay in
        // memory.
        QDir(storeFolder).removeRecursively();
        m_env.writeFile(QStringLiteral("store"), "not a folder");
    }

    // A row's checkbox, as a click on it would.
    void check(const QString& url) const
    {
        // The object name ends in the entry's exact link, so the text passed here must match it
        // character for character, blanks included.
        auto* box = find<QCheckBox>(QStringLiteral("clipboard_item_select_") + url);
        ASSERT_TRUE(box) << url.toStdString();
        box->click();
    }

    template <class W = QWidget> W* find(const QString& name) const { return drawer->findChild<W*>(name); }
    // Asks whether the widget would be visible if the drawer were, so it also works in tests that
    // never show the drawer. An unknown name counts as not shown.
    bool shown(const QString& name) const
    {
        QWidget* w = find(name);
        return w && w->isVisibleTo(drawer);
    }
    void click(const QString& name) const
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        // QAbstractButton::click also fires on a hidden button, so visibility is required here. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(button->isVisibleTo(drawer)) << name.toStdString();
        button->click();
    }

    const TempEnvironment& m_env;
    QString storeFolder;
    std::shared_ptr<ExtractionCache> cache;
    std::unique_ptr<ExtractionHistoryNotifier> history;
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<PendingClipboardKeepAfterDownloadNotifier> keep;
    DownloadUrlIdentityIndex index;
    // Turns null when a parent deletes the drawer first, so that republish and TearDown never use
    // a dead pointer.
    QPointer<ExtractionHistoryDrawer> drawer;
    bool autoDetection = true;
    int toggles = 0;
    int closes = 0;
    QStringList opened, customized;
    QList<QStringList> handedOver;
    QStringList keptAtHandOff, listedAtHandOff;

private:
    // The one way entries reach the drawer in normal use: the history's clipboard entries, less
    // those the download index covers, unless they are marked as kept.
    void republish()
    {
        if (drawer)
            drawer->setPendingEntries(pendingExtractionHistoryEntries(clipboardExtractionHistoryEntries(history->state()), index));
    }
};

class ExtractionHistoryDrawerTest : public TempEnvTest {
protected:
    // The drawer holds raw pointers to the notifiers in f, so it has to be deleted here, before
    // the fixture's members are destroyed. After a test whose window owned it, the pointer is null
    // and the delete does nothing.
    void TearDown() override
    {
        AppSnackBar::reset();
        delete f.drawer.data();
    }
    // The environment comes from the base class, so it is built before f and destroyed after it.
    DrawerFixture f{env};
};

const QString kVideo = QStringLiteral("https://www.youtube.com/watch?v=abc");
const QString kPlaylist = QStringLiteral("https://www.youtube.com/playlist?list=PL1");
const QString kChannel = QStringLiteral("https://www.youtube.com/@someone");
const QString kOtherVideo = QStringLiteral("https://vimeo.com/12345");

// A wrapping text of the drawer keeps the body style's line spacing.
void expectBodyLineHeight(QLabel* label)
{
    ASSERT_NE(label, nullptr);
    // The cast gives null for an ordinary QLabel, which has no line height of its own to compare.
    auto* spaced = dynamic_cast<tarvo::SpacedLabel*>(label);
    ASSERT_NE(spaced, nullptr) << label->objectName().toStdString() << " is drawn with the font's own spacing";
    EXPECT_EQ(spaced->lineHeight(), tarvo::AppTypography::textTheme().bodyMedium.lineHeight);
    EXPECT_TRUE(spaced->wordWrap());
}

TEST(ClipboardEntryKinds, ByPathAndQuery)
{
    // The cases fix the order of the rules. A list parameter beats /watch, unless it is blank once
    // decoded, as with %20. Path words match in any case. /@name/video/123 is a video, yet
    // /@name/live/abc stays a channel. Links without a scheme fall back to video, and blanks
    // around a link are ignored.
    const struct {
        const char* url;
        ClipboardEntryKind kind;
    } cases[] = {
        {"https://www.tiktok.com/@name", ClipboardEntryKind::channel},
        {"https://www.tiktok.com/@name/video/123", ClipboardEntryKind::video},
        {"https://www.tiktok.com/@name/VIDEO/123", ClipboardEntryKind::video},
        {"https://www.youtube.com/watch?v=x&list=PL9", ClipboardEntryKind::playlist},
        {"https://www.youtube.com/watch?v=x&list=%20", ClipboardEntryKind::video},
        {"https://music.test/Playlist/abc", ClipboardEntryKind::playlist},
        {"https://www.youtube.com/user/name/videos", ClipboardEntryKind::channel},
        {"https://www.youtube.com/channel/UC1", ClipboardEntryKind::channel},
        {"https://www.youtube.com/c/name", ClipboardEntryKind::channel},
        {"https://www.youtube.com/shorts/abc", ClipboardEntryKind::video},
        {"https://www.youtube.com/@name/live/abc", ClipboardEntryKind::channel},
        {"www.youtube.com/@name", ClipboardEntryKind::video},
        {"/playlist?list=PL1", ClipboardEntryKind::video},
        {"  https://www.youtube.com/@padded  ", ClipboardEntryKind::channel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clipboardEntryKindForUrl(QString::fromUtf8(c.url)), c.kind) << c.url;

    QList<CacheEntry> entries;
    for (const QString& url : {kVideo, kPlaylist, kChannel, kOtherVideo}) {
        CacheEntry entry;
        entry.videoInfo.url = url;
        entries << entry;
    }
    // Four entries in all: two videos, one playlist and one channel. The first number is the total
    // and not a kind of its own.
    EXPECT_EQ(ClipboardTabCounts::from(entries), (ClipboardTabCounts{4, 2, 1, 1}));
}

TEST_F(ExtractionHistoryDrawerTest, WhatItShowsWithNothingAndWithNothingInTheTab)
{
    f.open();
    EXPECT_FALSE(f.shown(QStringLiteral("clipboard_history_clear_all")));
    EXPECT_TRUE(f.shown(QStringLiteral("clipboard_radar_toggle")));
    EXPECT_TRUE(f.shown(QStringLiteral("clipboard_keep_after_download_switch")));
    EXPECT_TRUE(f.shown(QStringLiteral("clipboard_history_empty")));
    expectBodyLineHeight(f.find<QLabel>(QStringLiteral("clipboard_history_empty_text")));
    EXPECT_FALSE(f.shown(QStringLiteral("clipboard_history_tab_all")));
    EXPECT_FALSE(f.shown(QStringLiteral("clipboard_history_bulk_bar")));

    // The drawer is already open, so these links reach it through the history's signal and not
    // through the first fill.
    f.copy(kVideo);
    f.copy(kOtherVideo);
    EXPECT_TRUE(f.shown(QStringLiteral("clipboard_history_clear_all")));
    EXPECT_FALSE(f.shown(QStringLiteral("clipboard_history_empty")));
    // Newest saved first.
    EXPECT_EQ(f.rowUrls(), (QStringList{kOtherVideo, kVideo}));
    // Both links are videos, so this tab is empty while the history is not. The tabs must stay, or
    // there would be no way back, but the bulk bar has nothing to act on.
    f.click(QStringLiteral("clipboard_history_tab_channel"));
    EXPECT_TRUE(f.shown(QStringLiteral("clipboard_history_tab_all")));
    EXPECT_EQ(f.find<QPushButton>(QStringLiteral("clipboard_history_tab_all"))->text(), QStringLiteral("All  2"));
    EXPECT_EQ(f.find<QPushButton>(QStringLiteral("clipboard_history_tab_channel"))->text(), QStringLiteral("Channels  0"));
    EXPECT_TRUE(f.find<QPushButton>(QStringLiteral("clipboard_history_tab_channel"))->isChecked());
    EXPECT_TRUE(f.shown(QStringLiteral("clipboard_history_empty")));
    EXPECT_FALSE(f.shown(QStringLiteral("clipboard_history_bulk_bar")));

    // The radar switch flips the setting whatever it reports; the keep switch writes its preference.
    f.find<BrandSwitch>(QStringLiteral("clipboard_radar_toggle"))->setFocus();
    // The setting starts as true. One key press must flip it once, and the switch then shows the
    // false that the fixture pushed back.
    QTest::keyClick(f.find(QStringLiteral("clipboard_radar_toggle")), Qt::Key_Space);
    EXPECT_EQ(f.toggles, 1);
    EXPECT_FALSE(f.find<BrandSwitch>(QStringLiteral("clipboard_radar_toggle"))->value());
    QTest::mouseClick(f.find(QStringLiteral("clipboard_keep_after_download_switch")), Qt::LeftButton);
    EXPECT_TRUE(f.keep->state());
    // A preference that was never written reads as false here, so the check also fails when only
    // the notifier's state changed.
    EXPECT_TRUE(f.preferences->getBool(QStringLiteral("pending_clipboard_keep_after_download")).value_or(false));
}

// In a drawer too narrow for them, the keep switch's title and subtitle each keep one line, cut
// with an ellipsis.
TEST_F(ExtractionHistoryDrawerTest, TheKeepSwitchTextsTakeOneLineEachInANarrowDrawer)
{
    f.open();
    f.drawer->resize(240, 640);
    f.drawer->show();
    // Widths are settled only once the window is laid out, so the label checks need it on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.drawer));
    QWidget* tile = f.find(QStringLiteral("clipboard_keep_after_download_switch"));
    ASSERT_TRUE(tile);
    const QList<QLabel*> texts = tile->findChildren<QLabel*>();
    ASSERT_EQ(texts.size(), 2);
    for (QLabel* label : texts) {
        // The text is cut to the width the layout gives, which may take a few more events, so the
        // fit is polled.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->contentsRect().width();
        })) << label->text().toStdString();
        EXPECT_FALSE(label->wordWrap()) << label->text().toStdString();
        // One line of text plus four pixels of slack; a second line would exceed this.
        EXPECT_LE(label->height(), QFontMetrics(label->font()).lineSpacing() + 4) << label->text().toStdString();
    }
    // Only the last label, the subtitle, must really be cut at this width; the title may fit
    // whole.
    EXPECT_TRUE(texts.last()->text().endsWith(QChar(0x2026))) << texts.last()->text().toStdString();
}

TEST_F(ExtractionHistoryDrawerTest, SelectionFollowsTheVisibleListAndTheBarFollowsTheSelection)
{
    f.copy(kVideo);
    f.copy(kPlaylist);
    f.copy(kOtherVideo);
    f.open();
    f.drawer->show();
    auto* selectAll = f.find<QCheckBox>(QStringLiteral("clipboard_select_all_visible"));
    // The flags follow the order of the checks below. With no selection the bar offers only to
    // download everything; with one, the three selection actions take that place.
    const auto barShows = [&](bool downloadAll, bool clearSelection, bool deleteSelected, bool downloadSelected) {
        EXPECT_EQ(f.shown(QStringLiteral("clipboard_bulk_download_all")), downloadAll);
        EXPECT_EQ(f.shown(QStringLiteral("clipboard_clear_selection")), clearSelection);
        EXPECT_EQ(f.shown(QStringLiteral("clipboard_bulk_delete_selected")), deleteSelected);
        EXPECT_EQ(f.shown(QStringLiteral("clipboard_bulk_download_selected")), downloadSelected);
    };
    barShows(true, false, false, false);
    EXPECT_EQ(f.find<QLabel>(QStringLiteral("clipboard_select_label"))->text(), tr(QStringLiteral("extractionHistory.selectAll")));

    QTest::mouseClick(f.find(QStringLiteral("clipboard_item_select_") + kPlaylist), Qt::LeftButton);
    // One of three rows gives the partial state. A click from there selects the remaining rows
    // instead of clearing, and only the next click empties the selection.
    EXPECT_EQ(selectAll->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(f.find<QLabel>(QStringLiteral("clipboard_select_label"))->text(), QStringLiteral("1 selected"));
    barShows(false, true, true, true);
    QTest::mouseClick(selectAll, Qt::LeftButton);
    EXPECT_EQ(selectAll->checkState(), Qt::Checked);
    EXPECT_EQ(f.drawer->selection().size(), 3);
    QTest::mouseClick(selectAll, Qt::LeftButton);
    EXPECT_EQ(selectAll->checkState(), Qt::Unchecked);
    EXPECT_TRUE(f.drawer->selection().isEmpty());

    // A selection in one tab is gone after choosing a tab, also the same one.
    f.click(QStringLiteral("clipboard_history_tab_video"));
    // The playlist is filtered out and the remaining rows keep their newest-first order.
    EXPECT_EQ(f.rowUrls(), (QStringList{kOtherVideo, kVideo}));
    f.check(kVideo);
    EXPECT_EQ(f.drawer->selection(), QSet<QString>{kVideo});
    f.click(QStringLiteral("clipboard_history_tab_playlist"));
    EXPECT_TRUE(f.drawer->selection().isEmpty());
    f.check(kPlaylist);
    f.click(QStringLiteral("clipboard_history_tab_playlist"));
    EXPECT_TRUE(f.drawer->selection().isEmpty());

    // A tap on the row opens it; its options button asks for options.
    QTest::qWait(10);
    QTest::mouseClick(f.find(kPlaylist), Qt::LeftButton, {}, QPoint(200, 20));
    f.click(QStringLiteral("clipboard_item_options_") + kPlaylist);
    // One entry, although two clicks were made: the options button must not count as a tap on its
    // row as well.
    EXPECT_EQ(f.opened, QStringList{kPlaylist});
    EXPECT_EQ(f.customized, QStringList{kPlaylist});
    EXPECT_TRUE(f.handedOver.isEmpty());
}

TEST_F(ExtractionHistoryDrawerTest, DownloadingMarksFirstWhenKeptAndRemovesAfterwardsWhenNot)
{
    f.copy(kVideo);
    f.copy(kPlaylist);
    f.copy(kOtherVideo);
    f.open();
    f.drawer->show();

    // Kept: every mark is stored before the host gets the entries, which stay listed.
    f.keep->setKeepAfterDownload(true);
    f.check(kVideo);
    f.check(kOtherVideo);
    f.click(QStringLiteral("clipboard_bulk_download_selected"));
    // The marks are stored asynchronously first, so the hand-over does not come within the click
    // itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.handedOver.size() == 1; }));
    // The entries arrive in the order of the rows, newest first, although kVideo was checked
    // first.
    EXPECT_EQ(f.handedOver.first(), (QStringList{kOtherVideo, kVideo}));
    EXPECT_EQ(QSet<QString>(f.keptAtHandOff.begin(), f.keptAtHandOff.end()), (QSet<QString>{kVideo, kOtherVideo}));
    EXPECT_TRUE(f.drawer->selection().isEmpty());
    // Without the marks these two would now drop out of the pending list and only the playlist
    // would be left.
    f.downloaded({kVideo, kOtherVideo});
    EXPECT_EQ(f.rowUrls(), (QStringList{kOtherVideo, kPlaylist, kVideo}));

    // Not kept: the host has the entries while they are still in the history; then they go.
    f.keep->setKeepAfterDownload(false);
    // A row's own button takes the same callback as the bulk action, with a list of one.
    f.click(QStringLiteral("clipboard_item_download_") + kPlaylist);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.handedOver.size() == 2; }));
    EXPECT_EQ(f.handedOver.last(), QStringList{kPlaylist});
    EXPECT_TRUE(f.listedAtHandOff.contains(kPlaylist));
    // The removal comes after the hand-over and is asynchronous, so it is awaited apart from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.historyUrls().contains(kPlaylist); }));
    // Stored again from the file: the removal was written.
    ExtractionCache reread(std::make_shared<ExtractionCacheFileStore>(f.storeFolder + QStringLiteral("/cache.json")));
    awaitTask(reread.initialize());
    // Three links were copied and one removed. A second cache over the same file sees two, so the
    // result does not rest on the notifier's memory.
    EXPECT_EQ(reread.getHistory().size(), 2);
}

TEST_F(ExtractionHistoryDrawerTest, EntriesWithoutALinkCanBeNeitherSelectedNorDownloaded)
{
    f.open();
    f.drawer->show();
    CacheEntry blank;
    blank.videoInfo.url = QStringLiteral("   ");
    blank.videoInfo.title = QStringLiteral("Nothing");
    // Put straight into the drawer, past the history, to have a row whose link is nothing but
    // blanks.
    f.drawer->setPendingEntries({blank});
    f.check(QStringLiteral("   "));
    EXPECT_TRUE(f.drawer->selection().isEmpty());
    // The click itself would tick the box, so the drawer has to take the tick back when it refuses
    // the entry.
    EXPECT_FALSE(f.find<QCheckBox>(QStringLiteral("clipboard_item_select_   "))->isChecked());
    QTest::mouseClick(f.find(QStringLiteral("clipboard_select_all_visible")), Qt::LeftButton);
    EXPECT_TRUE(f.drawer->selection().isEmpty());
    f.click(QStringLiteral("clipboard_bulk_download_all"));
    // A hand-over may come later than the click, so it gets time to show up before its absence is
    // checked.
    QTest::qWait(20);
    EXPECT_TRUE(f.handedOver.isEmpty());
}

TEST_F(ExtractionHistoryDrawerTest, ClearAllInOneTabRemovesEveryTab)
{
    f.copy(kVideo);
    f.copy(kPlaylist);
    f.copy(kChannel);
    f.open();
    f.drawer->show();
    // This tab shows one of the three entries, so a clear-all limited to the visible rows would
    // leave two behind.
    f.click(QStringLiteral("clipboard_history_tab_playlist"));
    f.click(QStringLiteral("clipboard_history_clear_all"));
    QDialog* dialog = nullptr;
    // The lambda stores the dialog it finds and returns it as the condition, so the wait ends with
    // the pointer set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = f.drawer->findChild<QDialog*>(QStringLiteral("clipboard_clear_dialog"))); }));
    expectBodyLineHeight(dialog->findChild<QLabel*>(QStringLiteral("clipboard_history_clear_message")));
    dialog->findChild<QPushButton*>(QStringLiteral("clipboard_clear_confirm"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.historyUrls().isEmpty(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.drawer->findChild<QDialog*>(QStringLiteral("clipboard_clear_dialog")); }));
    EXPECT_TRUE(f.shown(QStringLiteral("clipboard_history_empty")));
}

// Every change the history cannot write keeps what is shown and says so: a swiped row slides
// back, a bulk deletion keeps its selection, and the clear-all dialog stays open.
TEST_F(ExtractionHistoryDrawerTest, AChangeThatIsNotStoredKeepsTheRows)
{
    f.copy(kVideo);
    f.copy(kOtherVideo);
    f.open();
    f.drawer->show();
    // Broken only after the links are stored and shown, so each failure below has rows that it
    // could wrongly lose.
    f.breakStore();
    const QString saveFailed = tr(QStringLiteral("extractionHistory.saveFailed"));
    // Gives an empty text while no card is up, so it can be polled from the start.
    const auto snackText = [&]() -> QString {
        auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(f.drawer));
        return card ? card->look().message : QString();
    };
    // The message of the step before goes first, so that each step shows its own.
    const auto clearSnack = [&] {
        AppSnackBar::dismiss(f.drawer);
        AppSnackBar::reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !AppSnackBar::currentCard(f.drawer); }));
    };

    QWidget* row = f.find(kVideo);
    ASSERT_TRUE(row);
    const int y = row->height() / 2;
    // Sends the event straight to the row. As Qt does, a move names no button of its own and only
    // carries the held ones, and a release carries none.
    const auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(x, y), row->mapToGlobal(QPointF(x, y)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(row, &event);
    };
    // The swipe goes left from near the right edge to x = 5, almost the whole width of the row.
    send(QEvent::MouseButtonPress, row->width() - 10, Qt::LeftButton);
    send(QEvent::MouseMove, row->width() / 2, Qt::LeftButton);
    send(QEvent::MouseMove, 5, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 5, Qt::NoButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return snackText() == saveFailed; }));
    EXPECT_EQ(f.rowUrls(), (QStringList{kOtherVideo, kVideo}));
    EXPECT_EQ(f.find(QStringLiteral("clipboard_item_content"))->x(), 0);
    // The press and release of the swipe must not also be taken as a tap.
    EXPECT_TRUE(f.opened.isEmpty());

    clearSnack();
    f.check(kOtherVideo);
    f.click(QStringLiteral("clipboard_bulk_delete_selected"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return snackText() == saveFailed; }));
    // The row stays selected, so the same deletion can be tried again.
    EXPECT_EQ(f.drawer->selection(), QSet<QString>{kOtherVideo});
    EXPECT_EQ(f.historyUrls().size(), 2);

    clearSnack();
    f.click(QStringLiteral("clipboard_history_clear_all"));
    QDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = f.drawer->findChild<QDialog*>(QStringLiteral("clipboard_clear_dialog"))); }));
    dialog->findChild<QPushButton*>(QStringLiteral("clipboard_clear_confirm"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return snackText() == saveFailed; }));
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();

    // A swipe that can be stored lets the row go.
    QDir().remove(f.storeFolder);
    QDir().mkpath(f.storeFolder);
    EXPECT_EQ(f.historyUrls().size(), 2);
    EXPECT_EQ(f.rowUrls().size(), 2);
    // Looked up again, because the row may have been rebuilt since. The send lambda holds the
    // variable by reference and so aims at the new widget.
    row = f.find(kVideo);
    send(QEvent::MouseButtonPress, row->width() - 10, Qt::LeftButton);
    send(QEvent::MouseMove, 5, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 5, Qt::NoButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.rowUrls() == QStringList{kOtherVideo}; }));
    EXPECT_EQ(f.historyUrls(), QStringList{kOtherVideo});
}

// The host over a window: Escape and the dimmed area close it once each, the focus goes back to
// the field, and while it closes clicks reach what is below.
TEST_F(ExtractionHistoryDrawerTest, TheHostClosesByEscapeAndBackdropAndGivesTheFocusBack)
{
    QWidget window;
    window.resize(1000, 700);
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 10, 300, 30);
    int fieldClicks = 0;
    auto* below = new QPushButton(QStringLiteral("below"), &window);
    below->setGeometry(20, 300, 200, 40);
    QObject::connect(below, &QPushButton::clicked, [&] { ++fieldClicks; });
    int closes = 0;
    // Declared before it is built because the close callback captures it by reference and uses it
    // later.
    HistoryDrawerWrapper* host = nullptr;
    host = new HistoryDrawerWrapper(
        [this](std::function<void()> onClose, QWidget* parent) -> QWidget* {
            QWidget* drawer = f.open(parent);
            QObject::connect(f.drawer->findChild<QPushButton*>(QStringLiteral("clipboard_history_close")), &QPushButton::clicked,
                             parent, [onClose] { onClose(); });
            return drawer;
        },
        [&] {
            ++closes;
            // The callback does the closing and the counting together, so a close requested twice
            // would show in the count.
            host->setOpen(false);
        },
        &window);
    // The host starts 40 pixels down: the field lies above it and stays uncovered, the button lies
    // beneath it.
    host->setGeometry(0, 40, 1000, 660);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    field->setFocus();
    QApplication::setActiveWindow(&window);

    host->setOpen(true);
    // It fades in from 96 % as it slides, and rests without the fade.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->progress() > 0.0; }));
    // On a slow machine the slide may be over when the wait returns, and then there is no effect
    // left to look at.
    if (host->progress() < 1.0) {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(host->panel()->graphicsEffect());
        ASSERT_NE(fade, nullptr);
        EXPECT_GE(fade->opacity(), 0.96);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->progress() == 1.0; }));
    EXPECT_EQ(host->panel()->graphicsEffect(), nullptr);
    // In the host's own coordinates: against the right edge of its 1000 pixels, from its top, over
    // its full height of 660.
    EXPECT_EQ(host->panel()->geometry(), QRect(1000 - HistoryDrawerWrapper::kDrawerWidth, 0, HistoryDrawerWrapper::kDrawerWidth, 660));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->isAncestorOf(QApplication::focusWidget()); }));
    // Sent to whatever has the focus inside the host, so Escape has to work from there and not
    // only on the panel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(host->isOpen());
    // Closing: the button below takes the click.
    QTest::mouseClick(below, Qt::LeftButton);
    EXPECT_EQ(fieldClicks, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), field);

    host->setOpen(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->progress() == 1.0; }));
    // A point near the left edge, since the panel sits on the right.
    QTest::mouseClick(host->backdrop(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(closes, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host->isVisible(); }));

    // Opening and closing before the slide ends turns back from where it was.
    host->setOpen(true);
    QTest::qWait(100);
    const double reached = host->progress();
    host->setOpen(false);
    QTest::qWait(10);
    // Turning back must not jump to the fully open position first. Equality is allowed, as no
    // animation step may have run in ten milliseconds.
    EXPECT_LE(host->progress(), reached);
    EXPECT_GT(reached, 0.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host->isVisible(); }));

    // Without animations it is open, and closed, at once.
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    host->setOpen(true);
    // Read without any wait: with animations off, setOpen must have finished the change when it
    // returns.
    EXPECT_EQ(host->progress(), 1.0);
    EXPECT_EQ(host->panel()->graphicsEffect(), nullptr);
    host->setOpen(false);
    EXPECT_EQ(host->progress(), 0.0);
    EXPECT_FALSE(host->isVisible());
    // The override sits in a shared instance and would switch animations off for later tests.
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// Saves one picture per theme and compares it with nothing; the test fails only if the drawer
// cannot be drawn or the file not written.
TEST_F(ExtractionHistoryDrawerTest, Screenshots)
{
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/extraction_history"));
    QDir().mkpath(folder);
    f.copy(kVideo);
    f.copy(kPlaylist);
    f.copy(kChannel);
    for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                      std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
        AppTheme::install(*qApp, theme);
        // A new drawer is built under each theme. On the first pass there is none yet, and
        // deleting null does nothing.
        delete f.drawer.data();
        f.open();
        f.drawer->show();
        QTest::mouseClick(f.find(QStringLiteral("clipboard_item_select_") + kPlaylist), Qt::LeftButton);
        QTest::qWait(20);
        ASSERT_TRUE(f.drawer->grab().save(folder + QStringLiteral("/drawer-") + name + QStringLiteral(".png")));
    }
    // The theme applies to the whole application, so the light one is put back for the tests that
    // follow.
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

// The home screen's road for the drawer's entries: a stored analysis goes to the decision
// without a second one (and with options when asked); a copied link never analysed is analysed.
class DrawerHomeRoad : public StartTest {};

TEST_F(DrawerHomeRoad, StoredAnalysesStartDirectlyAndForcedOptionsAsk)
{
    server.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(2), "video/mp4");
    server.routeFile(QStringLiteral("/other.mp4"), TestMedia::mp4(1), "video/mp4");
    const VideoInfo stored = analyse(QStringLiteral("/clip.mp4"));
    // The qualities are what the stored analysis brings along; without them the entry would look
    // like a link that was merely copied.
    ASSERT_FALSE(stored.availableQualities.isEmpty());
    SettingsState settings;
    settings.downloadPath = save;
    // Both lists are captured by reference in the callbacks and are declared before the home
    // screen, so they outlive it.
    QStringList analysed;
    QStringList asked;
    HomeScreenDependencies deps;
    deps.analyse = [&](QString url) {
        analysed << url;
        return analysis->call(url);
    };
    // The fixture keeps ownership of the use case; the empty deleter stops this shared pointer
    // from deleting it a second time.
    deps.start.startDownload = std::shared_ptr<StartDownloadUseCase>(useCase.get(), [](StartDownloadUseCase*) {});
    deps.repository = repository;
    deps.settings = [settings] { return settings; };
    deps.start.chooseDownloadConfig = [&](QWidget*, VideoInfo info, QString) -> QCoro::Task<std::optional<DownloadConfig>> {
        asked << info.url;
        // No configuration means the sheet was closed without a choice, so the download must not
        // start.
        co_return std::nullopt;
    };
    HomeScreen home(std::move(deps));
    int closes = 0;
    home.setHistoryDrawerHost(true, [] {}, [&] { ++closes; });

    // Options asked: the sheet opens although the preset would decide; closing it starts nothing.
    awaitTask(home.downloadClipboardHistoryItem(stored, true), std::chrono::seconds(60));
    EXPECT_EQ(asked, QStringList{stored.url});
    EXPECT_TRUE(analysed.isEmpty());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(home.urlField()->text(), stored.url);
    EXPECT_TRUE(awaitTask(repository->getAllDownloads()).dataOrNull()->isEmpty());

    // Downloaded as it is: no second analysis, no sheet.
    awaitTask(home.downloadClipboardHistoryItems({stored, stored}), std::chrono::seconds(60));
    // Still the single question from the step before.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(analysed.isEmpty());
    QList<DownloadEntity> rows = *awaitTask(repository->getAllDownloads()).dataOrNull();
    // The same entry was passed twice but gives one record. The check is an ASSERT because first()
    // needs a row.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().url, stored.url);

    // A copied link without an analysis takes the start road.
    VideoInfo copied;
    // Only the link and its method are set. With no qualities stored, the home screen has to
    // analyse it before it can start.
    copied.url = server.url(QStringLiteral("/other.mp4")).toString();
    copied.downloadMethod = QStringLiteral("clipboard");
    awaitTask(home.downloadClipboardHistoryItem(copied, false), std::chrono::seconds(120));
    // Exactly one analysis in the whole test, and it is for the copied link; the stored entry
    // never needed one.
    EXPECT_EQ(analysed, QStringList{copied.url});
    rows = *awaitTask(repository->getAllDownloads()).dataOrNull();
    // The record of the stored entry plus that of the copied link.
    ASSERT_EQ(rows.size(), 2);
    // Both run to their end here: nothing of them outlives the test.
    for (const DownloadEntity& row : rows)
        EXPECT_TRUE(waitForRecord(row.id, [](const DownloadEntity& d) { return d.status == DownloadStatus::completed; }));
}

} // namespace
} // namespace tarvo::test

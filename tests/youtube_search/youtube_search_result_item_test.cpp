// The result row follows the result's download: which record belongs to it, the state its action
// area shows for each record, the finished file's hint, the two-second guard and the row's widths.
#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/services/download_queue_service_providers.h"
#include "features/youtube_search/presentation/youtube_search_result_item.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/shimmer.h"
#include "core/theme/app_colors.h"
#include "core/theme/desktop_appearance.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_paths.h"

#include <QAccessible>
#include <QBuffer>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using State = YouTubeSearchResultItem::ActionState;

// The URL is built from the id, so a record made from `rowVideo(id).url` belongs to this row and
// to no row with another id. The default id has eleven letters, the length the id matching needs.
// Tests that want a channel start from here, replace the URL with a `/channel/` one and reset the
// duration.
YouTubeSearchResult rowVideo(QString id = QStringLiteral("abcdefghijk"))
{
    YouTubeSearchResult video;
    video.id = id;
    video.title = QStringLiteral("Harbour at dawn");
    video.channel = QStringLiteral("Harbour Radio");
    video.url = QStringLiteral("https://www.youtube.com/watch?v=") + id;
    video.durationSeconds = 95;
    video.viewCount = 12500;
    return video;
}

// The file name is fixed to an mp4, which is where the "MP4" in the hints of rows built on such a
// record comes from. `sourceUrl` stays empty unless a test wants a record whose own URL is a media
// file and whose page is known only through its source. Byte counts and quality are left for the
// caller to fill in.
DownloadEntity rowRecord(qint64 id, QString url, DownloadStatus status, QString sourceUrl = {})
{
    DownloadEntity record = DownloadEntity::create(id, std::move(url), QStringLiteral("Harbour at dawn.mp4"), QStringLiteral("/tmp"),
                                                   status, QStringLiteral("youtube"), QDateTime::currentDateTimeUtc(),
                                                   QDateTime::currentDateTimeUtc());
    record.sourceUrl = std::move(sourceUrl);
    return record;
}

// Calls the static matcher directly, with no widget built. The cases separate the ways a record
// can belong to a result: by the page URL, by the record's source URL, or by the video id found in
// either.
TEST(YouTubeSearchResultRowMatch, TheNewestRecordOfTheResultsPageSourceOrVideoId)
{
    const QString page = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    const QString media = QStringLiteral("https://cdn.example.test/v/abcdefghijk.mp4");
    // An empty `matched` means that no record may be found. `what` is printed when a case fails.
    struct Case {
        const char* what;
        YouTubeSearchResult result;
        QList<DownloadEntity> records;
        std::optional<qint64> matched;
    };
    // Twelve letters, and a page that is not a YouTube one. Neither the URL nor the id can then
    // tie it to the record, even though the record's eleven-letter id is the start of this one.
    YouTubeSearchResult shortId = rowVideo(QStringLiteral("abcdefghijkl"));
    shortId.url = QStringLiteral("https://media.test/page");
    // Keeps the foreign page URL but has a real eleven-letter id, so a match in its cases can come
    // only from the id and not from equal URLs.
    YouTubeSearchResult byId = shortId;
    byId.id = QStringLiteral("abcdefghijk");
    // Its case gives the record exactly the channel's own URL. An equal URL alone would match, so
    // the empty result shows that channels are ruled out before addresses are compared.
    YouTubeSearchResult channel = rowVideo(QStringLiteral("UCharbour"));
    channel.url = QStringLiteral("https://www.youtube.com/channel/UCharbour");
    channel.durationSeconds.reset();
    // In the two-record case both share the page: 7 is completed and 9 failed, and 9 must win. A
    // finished older download does not outrank a newer failed one, so the row offers a retry
    // instead of play.
    const QList<Case> cases{
        {"the page itself", rowVideo(), {rowRecord(1, page, DownloadStatus::completed)}, 1},
        {"the page with other parameters", rowVideo(), {rowRecord(1, page + QStringLiteral("&t=4"), DownloadStatus::completed)}, 1},
        {"a media URL made from the page", rowVideo(), {rowRecord(3, media, DownloadStatus::downloading, page)}, 3},
        {"the short link of the same id", rowVideo(), {rowRecord(4, QStringLiteral("https://youtu.be/abcdefghijk"), DownloadStatus::queued)}, 4},
        {"an id not 11 long matches by page only", shortId, {rowRecord(5, page, DownloadStatus::completed)}, std::nullopt},
        {"an 11-letter id matches the record's video", byId, {rowRecord(6, page, DownloadStatus::completed)}, 6},
        {"or the video of its source page", byId, {rowRecord(8, media, DownloadStatus::completed, page)}, 8},
        {"a short by its path, whatever other video its query names", byId,
         {rowRecord(10, QStringLiteral("https://m.youtube.com/shorts/abcdefghijk?v=zzzzzzzzzzz"), DownloadStatus::completed)}, 10},
        {"the newer of two, even failed", rowVideo(),
         {rowRecord(7, page, DownloadStatus::completed), rowRecord(9, page, DownloadStatus::failed)}, 9},
        {"another video", rowVideo(), {rowRecord(2, QStringLiteral("https://www.youtube.com/watch?v=zzzzzzzzzzz"), DownloadStatus::completed)},
         std::nullopt},
        {"a channel never", channel, {rowRecord(2, channel.url, DownloadStatus::completed)}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Only the id is compared, since it is unique within each case's list and tells which
        // record was picked. An empty result is turned into an empty optional, so "none found"
        // compares like any other outcome.
        const std::optional<DownloadEntity> found = YouTubeSearchResultItem::matchDownload(c.result, DownloadList(c.records));
        EXPECT_EQ(found ? std::optional<qint64>(found->id) : std::nullopt, c.matched) << c.what;
    }
}

// Checks the two text helpers without a widget. One record is changed step by step, so what an
// earlier step set stays in place until it is overwritten.
TEST(YouTubeSearchResultRowMatch, ChipTextsAndTheDownloadedHint)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    DownloadEntity record = rowRecord(1, QStringLiteral("https://x.test/a"), DownloadStatus::downloading);
    // Writes both byte counts into the shared record before asking for the text. The record is
    // still `downloading` here, the status for which a percentage is shown.
    const auto percent = [&](qint64 done, qint64 total) {
        record.downloadedBytes = done;
        record.totalBytes = total;
        return YouTubeSearchResultItem::progressText(record);
    };
    // A total of zero means the size is not known yet. The text must be "0%", with no division by
    // that zero.
    EXPECT_EQ(percent(0, 0), "0%");
    EXPECT_EQ(percent(996, 1000), "100%") << "99.6 rounds up";
    // 425 of 1000 is 42.5 percent. Rounding halves to the even number would give 42, so this value
    // tells the two ways apart.
    EXPECT_EQ(percent(425, 1000), "43%") << "halves away from zero";
    // The record still holds 425 of 1000 bytes, yet the chip now reads the localized status label:
    // outside an active download the state matters more than the share done.
    record.status = DownloadStatus::paused;
    EXPECT_EQ(YouTubeSearchResultItem::progressText(record), Localization::instance().tr(displayLabelKey(DownloadStatus::paused)));

    // Quality, file extension and size are each optional parts of the hint. A part with nothing to
    // say drops out together with its separator, and with no parts left the hint is empty.
    struct Hint {
        std::optional<QString> quality;
        QString filename;
        qint64 total;
        QString expected;
    };
    // The first case is trimmed to "1080p", takes "MP4" from the name, and shows 1536 / 1024 as
    // "1.50 KB". A blank quality, a name without a dot, a name ending in one and a name whose only
    // dot comes first add nothing, nor does a size of zero. With several dots the last counts:
    // "a.b.webm" gives "WEBM".
    const QList<Hint> hints{
        {QStringLiteral(" 1080p "), QStringLiteral("clip.mp4"), 1536, QStringLiteral("1080p  ·  MP4  ·  1.50 KB")},
        {QStringLiteral("  "), QStringLiteral("clip"), 0, QString()},
        {std::nullopt, QStringLiteral("clip."), 2048, QStringLiteral("2.00 KB")},
        {std::nullopt, QStringLiteral(".hidden"), 0, QString()},
        {QStringLiteral("720p"), QStringLiteral("a.b.webm"), 0, QStringLiteral("720p  ·  WEBM")},
    };
    // All three fields are overwritten on each pass, so no case sees a leftover of the one before.
    // The status is still `paused` from above, which shows that the hint does not look at it.
    for (const Hint& h : hints) {
        record.qualityLabel = h.quality;
        record.filename = h.filename;
        record.totalBytes = h.total;
        EXPECT_EQ(YouTubeSearchResultItem::downloadedHint(record), h.expected) << h.filename.toStdString();
    }
}

// Gives the rows a download list held in memory in place of the real queue. A test changes the
// list with `setRecords`, the rows hear of it through `changes`, and what the rows ask for in
// return (retry, play, show folder) lands as record ids in three lists that the test compares.
class YouTubeSearchResultRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        auto rows = std::make_shared<YouTubeResultDownloads>();
        // Reads `records` at the time of the call, so a row that asks again after a change gets
        // the new list and not the one present when it was built.
        rows->downloads = [this] { return DownloadList(records); };
        // `objectNameChanged` serves as a ready-made change signal, which spares a class with a
        // signal of its own. The receiver is the connection's context, so Qt drops the connection
        // when that object is destroyed and no callback reaches a dead row.
        rows->watchDownloads = [this](QObject* receiver, std::function<void()> callback) {
            QObject::connect(&changes, &QObject::objectNameChanged, receiver, [callback] { callback(); });
        };
        // Rows read live byte counts from this registry. It is the container's own instance, so
        // the fixture, and with it the container, must outlive the rows built on it.
        rows->progress = &registry;
        // The three actions only note which record they were called for. Nothing is downloaded or
        // opened, and a test can compare the whole list, which also catches a second, unwanted
        // call.
        rows->retry = [this](qint64 id) { retried << id; };
        rows->openPlayer = [this](QWidget*, DownloadEntity d) { opened << d.id; };
        rows->openFolder = [this](QWidget*, DownloadEntity d) { revealed << d.id; };
        // Handed over only once each callback is set: from here on it is shared as const, and the
        // rows of a test use the same object.
        downloads = rows;
    }
    // The list is replaced before the signal goes out, because the connected callbacks run inside
    // `setObjectName` and read `records` at once. When this returns, existing rows have already
    // been told.
    void setRecords(QList<DownloadEntity> next)
    {
        records = std::move(next);
        // Qt emits `objectNameChanged` only if the name really differs. Adding a dot makes each
        // name new (".", "..", and so on), so a notice goes out even when the same records are set
        // again.
        changes.setObjectName(changes.objectName() + QLatin1Char('.'));
    }
    // Builds a row wired to the fixture's list and fake clock. The returned pointer owns the row
    // even when a parent is given, so the row must be destroyed before that parent, or both would
    // delete it. Callers get this by declaring the parent first.
    std::unique_ptr<YouTubeSearchResultItem> row(int width, std::function<void()> onDownload, QWidget* trailing = nullptr,
                                                 QWidget* parent = nullptr, QString id = QStringLiteral("abcdefghijk"))
    {
        YouTubeResultItemInputs inputs;
        inputs.result = rowVideo(id);
        inputs.onDownload = std::move(onDownload);
        inputs.trailing = trailing;
        inputs.downloads = downloads;
        inputs.clock = clock;
        auto item = std::make_unique<YouTubeSearchResultItem>(std::move(inputs), parent);
        // The size is set before the row is shown, so its first visible layout is already the one
        // for the tested width.
        item->resize(width, 120);
        // A row with a parent is left alone: it becomes visible with the parent once the test
        // shows that.
        if (!parent)
            item->show();
        return item;
    }
    // Asks whether a widget would be visible if the row were, so the answer does not depend on a
    // window being on screen. Being found is not enough, as a piece may exist but be hidden, and
    // one visible widget of that name suffices.
    static bool shows(const YouTubeSearchResultItem& item, const QString& name)
    {
        for (QWidget* widget : item.findChildren<QWidget*>(name))
            if (widget->isVisibleTo(&item))
                return true;
        return false;
    }
    // Returns the first visible progress text, or an empty string if there is none. An expected
    // empty chip in the cases therefore means that no chip is shown.
    static QString chipText(const YouTubeSearchResultItem& item)
    {
        for (QLabel* label : item.findChildren<QLabel*>(QStringLiteral("youtube-result-progress-text")))
            if (label->isVisibleTo(&item))
                return label->text();
        return QString();
    }

    // Carries no data: its object name exists only to be changed, which is how `setRecords`
    // signals.
    QObject changes;
    QList<DownloadEntity> records;
    // The registry the program hands out, which the engines write live counters to.
    ProviderContainer container;
    // A reference into `container`, so it must stay declared after it. Members are initialised in
    // the order of their declaration, and this one is read from the container straight away.
    DownloadProgressRegistry& registry = container.read(queueProgressRegistryProvider);
    // Time for the guard moves only when a test calls `advance`, so the tests neither wait two
    // real seconds nor depend on the speed of the machine.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<const YouTubeResultDownloads> downloads;
    // Record ids in the order in which the rows asked for a retry, the player and the folder.
    QList<qint64> retried, opened, revealed;
};

// Walks through the statuses with a new row for each, then goes on with one row whose record
// changes under it. The first half covers what is built at the start, the second what an update
// does to a living row.
TEST_F(YouTubeSearchResultRowTest, EveryRecordStateShowsItsOwnActions)
{
    const QString page = rowVideo().url;
    // No `status` stands for a video without a record. `shown` names the widget that must be
    // visible in that state, and `chip` is empty where no progress text belongs.
    struct Case {
        const char* what;
        std::optional<DownloadStatus> status;
        qint64 done, total;
        State state;
        QString shown;
        QString chip;
    };
    // Queued, paused and cancelled share the progress state with a running download and differ
    // from it by a label in place of a percentage. Only `failed` leads to the retry button: a
    // cancelled record does not.
    const QList<Case> cases{
        {"nothing downloaded", std::nullopt, 0, 0, State::download, QStringLiteral("youtube-result-download"), {}},
        {"queued", DownloadStatus::queued, 0, 0, State::progress, QStringLiteral("youtube-result-progress"),
         Localization::instance().tr(displayLabelKey(DownloadStatus::queued))},
        {"downloading, nothing yet", DownloadStatus::downloading, 0, 0, State::progress, QStringLiteral("youtube-result-progress"),
         QStringLiteral("0%")},
        {"downloading", DownloadStatus::downloading, 300, 1000, State::progress, QStringLiteral("youtube-result-progress"),
         QStringLiteral("30%")},
        {"paused", DownloadStatus::paused, 300, 1000, State::progress, QStringLiteral("youtube-result-progress"),
         Localization::instance().tr(displayLabelKey(DownloadStatus::paused))},
        {"cancelled", DownloadStatus::cancelled, 0, 0, State::progress, QStringLiteral("youtube-result-progress"),
         Localization::instance().tr(displayLabelKey(DownloadStatus::cancelled))},
        {"failed", DownloadStatus::failed, 0, 0, State::retry, QStringLiteral("youtube-result-retry"), {}},
        {"completed", DownloadStatus::completed, 1000, 1000, State::completed, QStringLiteral("youtube-result-play"), {}},
    };
    for (const Case& c : cases) {
        // The list is set before the row is built, so the row finds its record while it is being
        // constructed and needs no later notice.
        if (c.status) {
            DownloadEntity record = rowRecord(11, page, *c.status);
            record.downloadedBytes = c.done;
            record.totalBytes = c.total;
            record.qualityLabel = QStringLiteral("720p");
            setRecords({record});
        } else {
            setRecords({});
        }
        auto item = row(800, [] {});
        EXPECT_EQ(item->actionState(), c.state) << c.what;
        EXPECT_TRUE(shows(*item, c.shown)) << c.what;
        EXPECT_EQ(chipText(*item), c.chip) << c.what;
        // The quality label is set on the record in each case that has one, so a hint could be
        // composed for other states too. It must still appear only on the completed row.
        EXPECT_EQ(shows(*item, QStringLiteral("youtube-result-downloaded-hint")), c.state == State::completed) << c.what;
    }

    // The finished row: its hint, play and menu act on the record.
    auto item = row(800, [] {});
    // `records` still holds the last case, the completed record 11 with 1000 bytes. That is below
    // 1024, so the size stays in bytes and reads "1000.00 B".
    EXPECT_EQ(item->findChild<QLabel*>(QStringLiteral("youtube-result-downloaded-hint"))->text(), "720p  ·  MP4  ·  1000.00 B");
    item->findChild<QPushButton*>(QStringLiteral("youtube-result-play"))->click();
    EXPECT_EQ(opened, QList<qint64>{11});
    QMenu* menu = item->findChild<QMenu*>(QStringLiteral("youtube-result-menu"));
    ASSERT_TRUE(menu);
    // The menu is read through the data of its actions and not through their texts, which keeps
    // the check free of the language. Separators become "-", so their place in the order is
    // checked too.
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->data().toString());
    EXPECT_EQ(entries, (QStringList{"folder", "copy", "-", "delete"}));
    EXPECT_EQ(menu->actions().last()->property("menuEntryTint").value<QColor>(), QColor::fromRgb(0xFFB91C1C)) << "delete reads in red";
    menu->actions().first()->trigger();
    EXPECT_EQ(revealed, QList<qint64>{11});

    // A failed one retries its own record.
    setRecords({rowRecord(12, page, DownloadStatus::failed)});
    // Looked up only after `setRecords`, as the same row has just gone from completed to failed
    // under it. The id in `retried` must be 12, the new record, and not 11, with which the row was
    // built.
    item->findChild<QPushButton*>(QStringLiteral("youtube-result-retry"))->click();
    EXPECT_EQ(retried, QList<qint64>{12});

    // Live bytes come from the registry, not from a new list.
    setRecords({rowRecord(13, page, DownloadStatus::downloading)});
    // The record in the list has no byte counts and the list is not set again, so "50%" can come
    // only from 500 of 1000 in the registry.
    registry.recordLiveProgress(13, 500, 1000, 0);
    EXPECT_EQ(chipText(*item), "50%");
    // Id 14 belongs to no record of this row. A row that took up any progress notice would now
    // read "90%".
    registry.recordLiveProgress(14, 900, 1000, 0);
    EXPECT_EQ(chipText(*item), "50%") << "another download's bytes";
}

// Follows the action area from the download button through `preparing` and back, then into the
// progress state once a record exists.
TEST_F(YouTubeSearchResultRowTest, TwoPressesWithinTheGuardStartOneDownloadThenTheRecordTakesOver)
{
    int started = 0;
    auto item = row(800, [&] { ++started; });
    // The guard starts with this press, and the state must change at once, without waiting for a
    // record.
    QTest::mouseClick(item->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(item->actionState(), State::preparing);
    EXPECT_TRUE(shows(*item, QStringLiteral("youtube-result-preparing")));
    // Presses the same button again while the clock stands still, so this falls inside the guard
    // by definition. The count must stay at one.
    QTest::mouseClick(item->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(started, 1);
    // Exactly the length of the guard. The end point counts as over: at 2000 ms the row already
    // accepts a press again.
    clock->advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(item->actionState(), State::download) << "no record came: the button returns";
    QTest::mouseClick(item->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(started, 2);
    // The clock has not moved since the second press, so its guard is still running. The record
    // must win over `preparing` immediately and not only when the two seconds are up.
    setRecords({rowRecord(20, rowVideo().url, DownloadStatus::queued)});
    EXPECT_EQ(item->actionState(), State::progress);

    // Without a download action and without a record there is nothing to act on.
    setRecords({});
    // The list is empty again and the action is null, so neither a record nor a start button can
    // fill the action area.
    auto bare = row(800, nullptr);
    EXPECT_EQ(bare->actionState(), State::none);
}

// Fixes the widths at which the row changes its look by testing on both sides of them.
TEST_F(YouTubeSearchResultRowTest, WidthsChooseIconButtonsAndATrailingPieceReplacesTheActions)
{
    // 679 and 680 are one pixel apart: below 680 the button is an icon only, and from 680 on it
    // carries its text. Without the text, the tooltip has to say what the button does.
    auto item = row(679, [] {});
    EXPECT_TRUE(item->downloadButton()->text().isEmpty());
    EXPECT_EQ(item->downloadButton()->toolTip(), Localization::instance().tr(QStringLiteral("youtubeSearch.download")));
    item->resize(680, 120);
    EXPECT_EQ(item->downloadButton()->text(), Localization::instance().tr(QStringLiteral("youtubeSearch.download")));
    // The thumbnail has a breakpoint of its own, apart from the one for the buttons: 519 gives the
    // small picture of 112 and 600 the larger of 136, while both widths still use icon buttons.
    item->resize(519, 120);
    EXPECT_EQ(item->findChild<QWidget*>(QStringLiteral("youtube-result-thumbnail"))->width(), 112);
    item->resize(600, 120);
    EXPECT_EQ(item->findChild<QWidget*>(QStringLiteral("youtube-result-thumbnail"))->width(), 136);

    // The row is already 600 wide when the record arrives, so the retry button has to follow the
    // current width when it appears, without a change of size to prompt it.
    setRecords({rowRecord(30, rowVideo().url, DownloadStatus::failed)});
    item->resize(600, 120);
    EXPECT_TRUE(item->findChild<QPushButton*>(QStringLiteral("youtube-result-retry"))->text().isEmpty());

    // A completed record would normally bring up play, menu and hint. It is set here so that the
    // missing play button is due to the trailing piece and not to a lack of records.
    setRecords({rowRecord(31, rowVideo().url, DownloadStatus::completed)});
    auto trailing = row(800, [] {}, new QPushButton(QStringLiteral("Follow")));
    // Looks for the widget itself and not for its visibility: with a trailing piece the action
    // area is not even created.
    EXPECT_FALSE(trailing->findChild<QWidget*>(QStringLiteral("youtube-result-actions")));
    EXPECT_FALSE(shows(*trailing, QStringLiteral("youtube-result-play")));
}

// Assistive technology meets a tappable row as a button whose press is the row's tap; a video row
// that downloads or picks is one element named "Download: <title>", its texts not read apart,
// only its buttons beside it.
TEST_F(YouTubeSearchResultRowTest, ATappableRowIsAButtonAndAPickingVideoRowOneElement)
{
    YouTubeSearchResult channel = rowVideo(QStringLiteral("UCharbour"));
    channel.url = QStringLiteral("https://www.youtube.com/channel/UCharbour");
    channel.durationSeconds.reset();
    // Makes sure the changes above really turn the result into a channel. Otherwise the channel
    // case below would quietly test another video.
    ASSERT_TRUE(channel.isChannel());
    // `readsTexts` tells whether the row's labels may appear as static text children of its
    // accessible node. It is false only where the row's own name already says it all.
    struct Case {
        const char* what;
        YouTubeSearchResult result;
        YouTubeResultTapIntent intent;
        bool tappable;
        QAccessible::Role role;
        QString name;
        bool readsTexts;
    };
    const QString title = rowVideo().title;
    const QString download = Localization::instance().tr(QStringLiteral("youtubeSearch.download"));
    // The "Download: " prefix needs a video, the download intent and a tap together. The channel
    // case has the same intent and the last case the same video, and both keep the plain title as
    // their name.
    const QList<Case> cases{
        {"a video that downloads", rowVideo(), YouTubeResultTapIntent::download, true, QAccessible::Button,
         download + QStringLiteral(": ") + title, false},
        {"a video that selects", rowVideo(), YouTubeResultTapIntent::select, true, QAccessible::Button, title, true},
        {"a video that previews", rowVideo(), YouTubeResultTapIntent::preview, true, QAccessible::Button, title, true},
        {"a channel that picks", channel, YouTubeResultTapIntent::download, true, QAccessible::Button, title, true},
        {"a row without a tap", rowVideo(), YouTubeResultTapIntent::download, false, QAccessible::Grouping, title, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int taps = 0;
        YouTubeResultItemInputs inputs;
        inputs.result = c.result;
        inputs.tapIntent = c.intent;
        // Left null for the last case. A missing callback is what makes a row untappable, and its
        // role then falls back from button to grouping.
        if (c.tappable)
            inputs.onTap = [&taps] { ++taps; };
        inputs.onDownload = [] {};
        inputs.downloads = downloads;
        inputs.clock = clock;
        YouTubeSearchResultItem item(std::move(inputs));
        item.resize(800, 120);
        item.show();
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&item);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->role(), c.role);
        EXPECT_EQ(node->text(QAccessible::Name), c.name);
        bool readsText = false;
        // Only direct children of the node are looked at. A child may be null, hence the check
        // before its role is asked for.
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface* child = node->child(i); child && child->role() == QAccessible::StaticText)
                readsText = true;
        EXPECT_EQ(readsText, c.readsTexts);
        QAccessibleActionInterface* actions = node->actionInterface();
        if (c.tappable) {
            ASSERT_TRUE(actions);
            ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
            // Goes the way a screen reader does, with no mouse event. One action must give exactly
            // one tap.
            actions->doAction(QAccessibleActionInterface::pressAction());
            EXPECT_EQ(taps, 1);
        } else {
            // The row may have no action interface or one without a press. Both are right, as long
            // as no press is offered that would do nothing.
            EXPECT_FALSE(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        // Leaving out the texts must not take the button with them: it is a separate action and
        // has to stay reachable as a child of the row.
        if (!c.readsTexts) {
            bool listsDownload = false;
            for (int i = 0; i < node->childCount(); ++i)
                if (node->child(i) && node->child(i)->object() == item.downloadButton())
                    listsDownload = true;
            EXPECT_TRUE(listsDownload) << "its own button stands beside it";
        }
    }
}

// While a row's picture is on its way, the plain box with the mark of what a tap does (a channel:
// its person mark) stands in it, not a shimmer; once the picture arrives it goes.
// A list names each row by its key; the row's look does not hang on its name: a selected row,
// renamed, still shows its brand-coloured left edge where an unselected one shows none.
TEST_F(YouTubeSearchResultRowTest, ARowNamedByItsListKeepsItsLook)
{
    // Holds a plain and a selected row in one window, so that the two pictures differ by the
    // selection alone and the page's own colour can be compared as well.
    QWidget page;
    page.resize(820, 300);
    auto* column = new QVBoxLayout(&page);
    QList<YouTubeSearchResultItem*> rows;
    // Unselected first: below, index 0 is the plain row and index 1 the selected one.
    for (const bool selected : {false, true}) {
        YouTubeResultItemInputs inputs;
        inputs.result = rowVideo(selected ? QStringLiteral("selectedrow") : QStringLiteral("plainrowabc"));
        inputs.onTap = [] {};
        inputs.downloads = downloads;
        inputs.clock = clock;
        // Owned by `page` through the parent, so here nothing else may delete it.
        auto* row = new YouTubeSearchResultItem(std::move(inputs), &page);
        // Renamed after construction, as a list would do. A style sheet rule that selects the row
        // by its object name would stop matching at this point, and the row would lose its edge
        // and background.
        row->setObjectName(QStringLiteral("yt_search_") + row->property("resultKey").toString());
        row->setSelected(selected);
        column->addWidget(row);
        rows << row;
    }
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QImage plain = rows.at(0)->grab().toImage();
    const QImage chosen = rows.at(1)->grab().toImage();
    // One pixel in from the left, at half height: inside the edge strip and clear of the rounded
    // or bordered ends.
    const int middle = plain.height() / 2;
    EXPECT_NE(plain.pixelColor(1, middle), chosen.pixelColor(1, middle)) << "the selected row's edge is drawn";
    // The page's pixel is taken at its far right near the top, in the layout margin, where no row
    // is drawn. If the row painted no background of its own, the two colours would be equal.
    EXPECT_NE(plain.pixelColor(1, middle), page.grab().toImage().pixelColor(page.width() - 1, 1))
        << "the row's own background is drawn";
}

// The named green and red are dark inks: in the light theme they are used as given, in the dark one
// the theme's success and error roles stand in, so that each reads on its row; a selected row is
// tinted, and its title still reads on the tint.
TEST_F(YouTubeSearchResultRowTest, ItsColoursReadOnItsRowInBothThemes)
{
    // Two rows get a record and two get none. Since each id gives its own URL, one shared list can
    // serve the four rows without mixing them up.
    const QString page = rowVideo(QStringLiteral("donevideoab")).url;
    const QString failedPage = rowVideo(QStringLiteral("failvideoab")).url;
    DownloadEntity done = rowRecord(21, page, DownloadStatus::completed);
    done.totalBytes = 2048;
    setRecords({done, rowRecord(22, failedPage, DownloadStatus::failed)});
    // Polishing applies the style to the widget. Before that its palette may not hold the final
    // text colour, and the comparison would use a stale one.
    const auto ink = [](QWidget* widget) {
        widget->ensurePolished();
        return widget->palette().color(widget->foregroundRole());
    };
    const auto contrast = [](QColor a, QColor b) { return AppColors::contrastRatio(a.rgb(), b.rgb()); };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QWidget host;
        // The host's Window colour is the one thing that differs between the two passes. The rows
        // inherit this palette as children, so it is set before they are created.
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, dark ? QColor(0x12, 0x14, 0x18) : QColor(0xF7, 0xF7, 0xF8));
        host.setPalette(palette);
        host.resize(820, 520);
        auto* column = new QVBoxLayout(&host);
        auto completed = row(800, [] {}, nullptr, &host, QStringLiteral("donevideoab"));
        auto failed = row(800, [] {}, nullptr, &host, QStringLiteral("failvideoab"));
        auto plain = row(800, [] {}, nullptr, &host, QStringLiteral("plainvideoa"));
        auto chosen = row(800, [] {}, nullptr, &host, QStringLiteral("chosenvideo"));
        chosen->setSelected(true);
        for (YouTubeSearchResultItem* item : {completed.get(), failed.get(), plain.get(), chosen.get()})
            column->addWidget(item);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // Reads the ground from the drawn picture, since a tint is painted and need not show in
        // the palette. The point is at half width and four pixels from the top, above the row's
        // content.
        const auto ground = [](YouTubeSearchResultItem& item) { return item.grab().toImage().pixelColor(item.width() / 2, 4); };

        QLabel* hint = completed->findChild<QLabel*>(QStringLiteral("youtube-result-downloaded-hint"));
        ASSERT_TRUE(hint);
        const QColor green = ink(hint);
        QPushButton* retry = failed->findChild<QPushButton*>(QStringLiteral("youtube-result-retry"));
        ASSERT_TRUE(retry);
        const QColor red = ink(retry);
        QMenu* menu = completed->findChild<QMenu*>(QStringLiteral("youtube-result-menu"));
        ASSERT_TRUE(menu);
        const QColor deleteRed = menu->actions().last()->property("menuEntryTint").value<QColor>();
        // The exact values are checked in the light theme only. In the dark one other colours
        // stand in, and what must hold there is the contrast measured below.
        if (!dark) {
            EXPECT_EQ(green, QColor::fromRgb(0xFF166534));
            EXPECT_EQ(red, QColor::fromRgb(0xFFB91C1C));
            EXPECT_EQ(deleteRed, QColor::fromRgb(0xFFB91C1C));
        }
        EXPECT_GE(contrast(green, ground(*completed)), AppColors::kReadableContrast) << green.name().toStdString();
        EXPECT_GE(contrast(red, ground(*failed)), AppColors::kReadableContrast) << red.name().toStdString();
        // Holds in both themes, so the menu entry and the retry button have to take their red from
        // the same choice.
        EXPECT_EQ(deleteRed, red) << "delete reads in the retry's red";

        const QColor before = ground(*plain);
        const QColor after = ground(*chosen);
        // Adds up the differences of the three channels: a tint that moves red by 10, green by 8
        // and blue by 6 reaches 24 and just passes. A fainter one would be hard to tell from the
        // plain row.
        const int shift = std::abs(before.red() - after.red()) + std::abs(before.green() - after.green()) + std::abs(before.blue() - after.blue());
        EXPECT_GE(shift, 24) << "the selected row is tinted: " << before.name().toStdString() << " against " << after.name().toStdString();
        QLabel* title = chosen->findChild<QLabel*>(QStringLiteral("youtube-result-title"));
        ASSERT_TRUE(title);
        // Measured against the tinted ground and not the plain one, because the tint is what could
        // cost the title its contrast.
        EXPECT_GE(contrast(ink(title), after), AppColors::kReadableContrast);
    }
}

// A press on a tappable row spreads a ripple that runs from its start to its end and stops there;
// without animations no ripple runs, and a row without a tap has none.
TEST_F(YouTubeSearchResultRowTest, APressRipplesATappableRowToItsEnd)
{
    // Of the four combinations only one, tappable with animations on, may produce a ripple.
    for (const bool still : {false, true}) {
        for (const bool tappable : {true, false}) {
            SCOPED_TRACE(testing::Message() << "still " << still << ", tappable " << tappable);
            // This setting is shared by the whole process and not tied to the row, so it is set
            // before each row is built and cleared after the loops.
            DesktopAppearance::instance().setAnimationsDisabledOverride(still);
            YouTubeResultItemInputs inputs;
            inputs.result = rowVideo();
            if (tappable)
                inputs.onTap = [] {};
            inputs.downloads = downloads;
            inputs.clock = clock;
            YouTubeSearchResultItem row(std::move(inputs));
            row.resize(800, 120);
            row.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
            // Pressed without letting go, so the ripple is seen to start from the press and not
            // from the finished click.
            QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(400, 60));
            auto* ripple = row.findChild<QVariantAnimation*>(QStringLiteral("youtube-result-ripple"));
            EXPECT_EQ(ripple != nullptr, tappable && !still);
            if (ripple) {
                EXPECT_EQ(ripple->state(), QAbstractAnimation::Running);
                QDir().mkpath(buildDir() + QStringLiteral("/screenshots/youtube_search"));
                row.grab().save(buildDir() + QStringLiteral("/screenshots/youtube_search/result_row_ripple.png"));
                // The animation object has to survive its own end, as its state and value are read
                // after it has stopped. An endless ripple would run into the five seconds and
                // fail.
                EXPECT_TRUE(QTest::qWaitFor([&] { return ripple->state() == QAbstractAnimation::Stopped; }, 5000));
                // Stopping alone could also mean that it was cut off halfway. A value of 1.0 shows
                // that it ran through to its end.
                EXPECT_EQ(ripple->currentValue().toDouble(), 1.0);
            }
            QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(400, 60));
        }
    }
    // Gives the choice back to the appearance's own rule, so that tests run later in this process
    // are not bound to the last value of the loop.
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

TEST_F(YouTubeSearchResultRowTest, WhileItsPictureLoadsARowShowsTheMarkOfItsKind)
{
    // Holds the picture back at the server to look at the loading state at leisure, then lets it
    // through and checks that the mark goes.
    TempEnvironment env;
    // A new cache, so that no picture loaded by another test can skip the loading state. It is set
    // for the whole process, which is why the guard below takes it out again on each way out, a
    // failed assertion included.
    setWidgetImageCache(std::make_shared<ImageCache>());
    struct Restore {
        ~Restore() { setWidgetImageCache(nullptr); }
    } restore;
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    // Shared between the test and the server's route: the test sets it to true when the rest of
    // the picture may come through.
    auto released = std::make_shared<std::atomic<bool>>(false);
    // Until the flag is set, the bytes come one every 20 ms. Even 300 bytes would take six
    // seconds, which leaves time for the checks on the unfinished picture.
    server.routeBytes(QStringLiteral("/still.png"), png, "image/png",
                      {.trickleBytes = 1, .trickleInterval = std::chrono::milliseconds(20), .trickleReleased = released});
    // Sets the flag on a failed assertion too. It is declared after the server and so destroyed
    // before it, which means the server is not shut down while a response is still being held
    // back.
    struct Release {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() { *flag = true; }
    } release{released};

    YouTubeSearchResult channel = rowVideo(QStringLiteral("UCharbour"));
    channel.url = QStringLiteral("https://www.youtube.com/channel/UCharbour");
    channel.durationSeconds.reset();
    struct Case {
        const char* what;
        YouTubeSearchResult result;
        YouTubeResultTapIntent intent;
        QString icon;
    };
    YouTubeSearchResult video = rowVideo(QStringLiteral("stillvideo1"));
    video.id = QStringLiteral("still-video");
    const QList<Case> cases{{"a video that previews", video, YouTubeResultTapIntent::preview, QStringLiteral("play_circle_outline")},
                            {"a channel", channel, YouTubeResultTapIntent::select, QStringLiteral("person")}};
    // Both rows exist at the same time and wait for the same address, so a single release lets
    // both finish.
    std::vector<std::unique_ptr<YouTubeSearchResultItem>> rows;
    for (const Case& c : cases) {
        YouTubeResultItemInputs inputs;
        inputs.result = c.result;
        inputs.result.thumbnail = server.url(QStringLiteral("/still.png")).toString();
        inputs.tapIntent = c.intent;
        inputs.onTap = [] {};
        inputs.downloads = downloads;
        inputs.clock = clock;
        rows.push_back(std::make_unique<YouTubeSearchResultItem>(std::move(inputs)));
        rows.back()->resize(800, 120);
        rows.back()->show();
    }
    // From here on a request is known to have reached the server, so `loading` means a picture
    // under way and not one never asked for.
    ASSERT_TRUE(server.waitForRequests(1));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases.at(qsizetype(i)).what);
        auto* image = rows.at(i)->findChild<AppCachedImage*>();
        ASSERT_TRUE(image);
        // Must be checked before the flag is released, otherwise the picture could already have
        // arrived.
        EXPECT_EQ(image->state(), AppCachedImage::State::loading);
        QLabel* mark = rows.at(i)->findChild<QLabel*>(QStringLiteral("youtube-result-placeholder"));
        ASSERT_TRUE(mark);
        EXPECT_TRUE(mark->isVisibleTo(rows.at(i).get()));
        EXPECT_EQ(mark->property("placeholderIcon").toString(), cases.at(qsizetype(i)).icon);
        // A shimmer may exist inside the row, but it must not be visible while the mark stands
        // there.
        for (ShimmerPlaceholder* shimmer : rows.at(i)->findChildren<ShimmerPlaceholder*>())
            EXPECT_FALSE(shimmer->isVisibleTo(rows.at(i).get()));
    }
    *released = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* image = rows.at(i)->findChild<AppCachedImage*>();
        // Decoding and showing happen through the event loop, so the test waits for the state
        // before it looks at the mark. The mark is only hidden and not removed: it is still found
        // by name.
        ASSERT_TRUE(QTest::qWaitFor([&] { return image->state() == AppCachedImage::State::image; }, 10000));
        EXPECT_FALSE(rows.at(i)->findChild<QLabel*>(QStringLiteral("youtube-result-placeholder"))->isVisibleTo(rows.at(i).get()));
    }
}

// A row's picture is decoded into a fixed box whatever the row's width: a video's into 320 x 180,
// a channel's into 112 x 112, so a long list of large pictures stays small in memory.
TEST_F(YouTubeSearchResultRowTest, PicturesAreDecodedIntoTheirFixedBox)
{
    // Serves pictures larger than their boxes and looks at the size of what is kept after
    // decoding, not at the size on screen.
    TempEnvironment env;
    setWidgetImageCache(std::make_shared<ImageCache>());
    struct Restore {
        ~Restore() { setWidgetImageCache(nullptr); }
    } restore;
    // Encodes a plain picture of the given size in memory. The buffer writes straight into `png`,
    // which is therefore declared first and outlives it.
    const auto pngOf = [](QSize size) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return png;
    };
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    // The sources have the shapes of their boxes: 1280 x 720 is exactly four times 320 x 180, and
    // the square stays a square. The expected sizes then need no cropping or rounding.
    server.routeBytes(QStringLiteral("/wide.png"), pngOf(QSize(1280, 720)), "image/png");
    server.routeBytes(QStringLiteral("/square.png"), pngOf(QSize(800, 800)), "image/png");
    YouTubeSearchResult channel = rowVideo(QStringLiteral("UCharbour"));
    channel.url = QStringLiteral("https://www.youtube.com/channel/UCharbour");
    channel.durationSeconds.reset();
    channel.thumbnail = server.url(QStringLiteral("/square.png")).toString();
    YouTubeSearchResult video = rowVideo(QStringLiteral("wide-video"));
    video.thumbnail = server.url(QStringLiteral("/wide.png")).toString();
    struct Case {
        const char* what;
        YouTubeSearchResult result;
        int width;
        QSize decoded;
    };
    // The same video at 400 and at 900 wide must give the same decoded size, although a row's
    // thumbnail on screen changes with its width.
    const QList<Case> cases{{"a compact video row", video, 400, QSize(320, 180)},
                            {"a wide video row", video, 900, QSize(320, 180)},
                            {"a channel row", channel, 900, QSize(112, 112)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        YouTubeResultItemInputs inputs;
        inputs.result = c.result;
        inputs.downloads = downloads;
        inputs.clock = clock;
        YouTubeSearchResultItem row(std::move(inputs));
        row.resize(c.width, 120);
        row.show();
        auto* image = row.findChild<AppCachedImage*>();
        ASSERT_TRUE(image);
        ASSERT_TRUE(QTest::qWaitFor([&] { return image->state() == AppCachedImage::State::image; }, 10000));
        // Asked only once the state is `image`, as there are no decoded pixels to measure before
        // that.
        EXPECT_EQ(image->image().size(), c.decoded);
    }
}

// Draws one page with the different row states for each look and saves it as a picture. The test
// itself checks little: that the veil fades in and that the file could be written.
TEST_F(YouTubeSearchResultRowTest, ScreenshotsOfEveryStateInLightAndDark)
{
    const QString folder = buildDir() + QStringLiteral("/screenshots/youtube_search");
    QDir().mkpath(folder);
    // Language and layout direction belong to the whole application. Restoring them in a
    // destructor also covers the assertions below, which leave the test early.
    struct RestoreLanguage {
        ~RestoreLanguage()
        {
            Localization::instance().load(QStringLiteral("en"));
            QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        }
    } restoreLanguage;
    // Arabic is drawn right to left, so the third picture shows the mirrored row as well as the
    // translated texts.
    struct Look {
        bool dark;
        bool arabic;
        QString file;
    };
    for (const Look& look : {Look{false, false, QStringLiteral("/result_rows_light.png")}, Look{true, false, QStringLiteral("/result_rows_dark.png")},
                             Look{true, true, QStringLiteral("/result_rows_dark_arabic.png")}}) {
        const bool dark = look.dark;
        Localization::instance().setLanguage(look.arabic ? QStringLiteral("ar") : QStringLiteral("en"), nullptr);
        QGuiApplication::setLayoutDirection(look.arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QWidget page;
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, dark ? QColor(0x12, 0x14, 0x18) : QColor(0xF7, 0xF7, 0xF8));
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        page.setPalette(palette);
        page.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&page);
        // Owns the rows although `page` is their parent. Declared after the page, it is destroyed
        // first, so each row is gone before the page deletes its children.
        std::vector<std::unique_ptr<YouTubeSearchResultItem>> keep;
        // The ids start again at 01 for each look. Without this, the first rows of the next
        // picture would find the records of the one before and not appear as fresh videos.
        setRecords({});
        int n = 0;
        // Each row its own video, so that each keeps its own record.
        const auto add = [&](std::optional<DownloadStatus> status, qint64 done, qint64 total, bool press) {
            // Two digits, padded with a zero, give "clipstate01", "clipstate02" and so on: eleven
            // characters each, the length of a video id.
            const QString id = QStringLiteral("clipstate%1").arg(++n, 2, 10, QLatin1Char('0'));
            if (status) {
                DownloadEntity record = rowRecord(40 + n, rowVideo(id).url, *status);
                record.downloadedBytes = done;
                record.totalBytes = total;
                record.qualityLabel = QStringLiteral("1080p");
                // The new record is added to those already there, because the list is shared.
                // Replacing it would take the earlier rows' records away and turn them back into
                // plain download rows.
                QList<DownloadEntity> next = records;
                next << record;
                setRecords(next);
            }
            auto item = row(760, [] {}, nullptr, &page, id);
            // Puts the row into `preparing`. The fake clock is not advanced in this test, so it is
            // still in that state when the picture is taken.
            if (press)
                item->downloadButton()->click();
            column->addWidget(item.get());
            keep.push_back(std::move(item));
        };
        // The order sets the rows' numbers: 1 is plain, 2 preparing, 3 downloading at 42%, 4
        // paused, 5 failed and 6 completed. Their records, where they have one, are numbered from
        // 43 to 46.
        add(std::nullopt, 0, 0, false);
        add(std::nullopt, 0, 0, true);
        add(DownloadStatus::downloading, 420, 1000, false);
        add(DownloadStatus::paused, 0, 0, false);
        // Acts on the row added last, the paused one, and so has to stay directly behind its line.
        keep.back()->setSelected(true);
        add(DownloadStatus::failed, 0, 0, false);
        add(DownloadStatus::completed, 48'000'000, 48'000'000, false);
        // A channel: its person mark beside its kind.
        YouTubeResultItemInputs channelInputs;
        channelInputs.result = rowVideo(QStringLiteral("UCharbour"));
        channelInputs.result.url = QStringLiteral("https://www.youtube.com/channel/UCharbour");
        channelInputs.result.durationSeconds.reset();
        // Long on purpose of the picture: it shows what the row does with a title that does not
        // fit on one line.
        channelInputs.result.title = QStringLiteral("Harbour Radio, the channel of the harbour's morning and evening sounds, ferries and gulls");
        channelInputs.downloads = downloads;
        channelInputs.clock = clock;
        keep.push_back(std::make_unique<YouTubeSearchResultItem>(std::move(channelInputs), &page));
        column->addWidget(keep.back().get());
        // Seven rows, the six from `add` and the channel, at 124 each: 868 in height.
        page.resize(760, 7 * 124);
        page.show();
        QTest::qWait(50);
        // The first row under the pointer: its tint and, over its picture, the veil fully faded in.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        // Sent straight to the row, so the hover look appears without a real pointer over the
        // window and whatever the platform does with the mouse.
        QApplication::sendEvent(keep.front().get(), &enter);
        QWidget* veil = keep.front()->findChild<QWidget*>(QStringLiteral("youtube-result-veil"));
        ASSERT_TRUE(veil);
        // The veil is animated. A picture taken earlier would catch it half faded, with a
        // different strength from run to run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return veil->property("veilLevel").toDouble() == 1.0; }, 5000));
        EXPECT_TRUE(page.grab().save(folder + look.file));
        // Destroys the rows while the page they are children of is still there.
        keep.clear();
    }
}

} // namespace
} // namespace tarvo::test

// The source search and download dialog on a scripted listing: paging, tabs, children with their
// saved picks, clear and undo, a failed page kept on screen and retried, the submission handed
// over (and kept open when refused), and the discard question.
#include "core/config/brand_config.h"
#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/url_classifier_service.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/elided_label.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_dialog.h"
#include "source_analysis/scripted_listing_adapter.h"
#include "support/await.h"
#include "support/test_paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Set the fields first, then call open, which copies most of them into the dialog's config and
// services. accept and failSubmit are read at each submission instead, so a test can change them
// while the dialog is open.
struct DialogFixture {
    // Shared with the dialog's factory, so a test can make pages fail or count requests after
    // opening.
    std::shared_ptr<test::ScriptedListingAdapter> adapter = std::make_shared<test::ScriptedListingAdapter>();
    // Every submission handed over, including those refused or failed.
    QList<SourceBrowseDownloadSubmission> submissions;
    // The caller's answer to a submission; false refuses it and the dialog stays open.
    bool accept = true;
    // The caller fails instead of answering.
    bool failSubmit = false;
    bool library = true;
    SourcePickerMode mode = SourcePickerMode::download;
    // The language shown, which also sets the direction the dialog reads.
    QString language = QStringLiteral("en");
    // Runs last, just before the dialog is built, so it can replace any service set by open.
    std::function<void(SourcePickerServices&)> extend;
    // Reopening a submission handed back earlier.
    std::optional<SourceBrowseDownloadSubmission> initialSubmission;
    // Becomes null if the dialog deletes itself after closing, which keeps the delete in the
    // destructor harmless.
    QPointer<SourceSearchDownloadDialog> dialog;
    // No site to read the source from: it is not supported.
    bool noAdapter = false;
    // Whether opening waits for the first page (not for a source that fails to open).
    bool waitForPage = true;

    // The ASSERT inside returns from open alone: when the first page never comes, the failure is
    // recorded but the calling test runs on.
    void open(SourcePickerSurface surface, const QString& input)
    {
        // The language is shared by the whole process and loaded before the dialog is built, so
        // its texts are made in it. Each open sets it again, so one fixture does not inherit the
        // last one's language.
        Localization::instance().load(language);
        auto factory = std::make_shared<SourceProbeCoordinatorFactory>(
            &UrlClassifierService::classifySource,
            noAdapter ? QList<std::shared_ptr<SourceBrowseAdapter>>{} : QList<std::shared_ptr<SourceBrowseAdapter>>{adapter});
        SourcePickerConfig config;
        config.input = input;
        config.surface = surface;
        config.mode = mode;
        config.initialSubmission = initialSubmission;
        // The callback reads the fixture through this, so the dialog must not outlive the fixture;
        // the destructor sees to that.
        config.onSubmit = [this](SourceBrowseDownloadSubmission submission) -> QCoro::Task<bool> {
            submissions << submission;
            // A type from outside the program's own exceptions. Thrown inside a coroutine, it is
            // kept in the task and comes out where the task is awaited.
            if (failSubmit)
                throw std::runtime_error("the caller could not take it");
            co_return accept;
        };
        SourcePickerServices services;
        // Hands out the same factory each time, so the adapter's request list covers the dialog's
        // whole life.
        services.factory = [factory]() -> QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> { co_return factory; };
        services.activePreset.saveLocation = QStringLiteral("/tmp/somewhere");
        services.libraryAvailable = library;
        if (extend)
            extend(services);
        dialog = new SourceSearchDownloadDialog(config, services);
        dialog->show();
        if (waitForPage) {
            // page() is 0 until a result is ready, so this waits for the first probe to be shown,
            // not merely started.
            ASSERT_TRUE(QTest::qWaitFor([&] { return page() == 1; }));
        }
    }
    ~DialogFixture() { delete dialog.data(); }

    // Looks a child up by type and object name together, and gives null when no child matches
    // both. The object names are what ties these tests to the dialog.
    template <class W> W* find(const QString& name) const { return dialog->findChild<W*>(name); }
    int page() const
    {
        // Gives 0 while there is no snapshot, no result or no ready status, so waiting for a page
        // number also waits for the load to end.
        const auto& snapshot = dialog->navigationSnapshot();
        return snapshot && snapshot->current.result && snapshot->current.status == SourceBrowseSessionStatus::ready
            ? snapshot->current.result->page.pageNumber
            : 0;
    }
    QScrollArea* results() const { return find<QScrollArea>(QStringLiteral("source-results")); }
    // The shown result rows in their order (rows on their way out are hidden).
    QList<QWidget*> rows() const
    {
        // Goes through the layout, because the order of items there is the order on screen.
        // Spacers have no widget and are skipped.
        QList<QWidget*> shown;
        QLayout* column = results()->widget()->layout();
        for (int i = 0; i < column->count(); ++i)
            if (QWidget* row = column->itemAt(i)->widget(); row && !row->isHidden())
                shown << row;
        return shown;
    }
    // Counts from 0 while the listing counts from 1: on the first page row 2 is the unavailable
    // video and row 3 the playlist. Past the end it is null.
    QWidget* row(int index) const { return rows().value(index); }
    bool isChecked(int index) const
    {
        // A row without a check box, such as an unavailable one, counts as not checked.
        auto* box = row(index)->findChild<QCheckBox*>(QStringLiteral("source-row-check"));
        return box && box->isChecked();
    }
    // Clicks the box, so a second call on the same row takes the pick away again.
    void check(int index) { row(index)->findChild<QCheckBox*>(QStringLiteral("source-row-check"))->click(); }
    // A tap on the row itself, away from its controls.
    void tap(int index)
    {
        // With no point given, the click lands in the middle of the title label.
        QWidget* target = row(index)->findChild<QWidget*>(QStringLiteral("source-row-title"));
        QTest::mouseClick(target, Qt::LeftButton);
    }
    // Works for any kind of button. Qt ignores click() on a disabled one, so a step that seems to
    // do nothing may mean that the button was off.
    void click(const QString& name) { find<QAbstractButton>(name)->click(); }
    // The header's lines: the title, what it lists (or a channel's handle) and the count loaded.
    QString header() const
    {
        // Reads the full text and not the painted one, which may be shortened to the width. Empty
        // lines are left out, so a test should not count on a line's number.
        QStringList lines;
        for (const char* name : {"source-header-title", "source-header-line", "source-header-count"})
            if (auto* line = find<ElidedLabel>(QString::fromLatin1(name)); line && !line->fullText().isEmpty())
                lines << line->fullText();
        return lines.join(QLatin1Char('\n'));
    }
    // Returns at once if the dialog is idle already. After a click that starts work later, wait
    // for the outcome as well.
    void waitIdle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isBusy(); })); }
};

} // namespace

// One dialog from start to end, each step building on the last: the picks on two pages, the tab
// change and the clear all add up to the 21 entries submitted.
TEST(SourceDialog, ChannelPagesTabsClearUndoAndSubmission)
{
    DialogFixture f;
    f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
    EXPECT_EQ(f.find<QLabel>(QStringLiteral("source-picker-title"))->text(), QStringLiteral("Download from channel"));
    // The first page has nothing before it, and without a pick there is nothing to download.
    EXPECT_FALSE(f.find<QPushButton>(QStringLiteral("source-previous"))->isEnabled());
    EXPECT_FALSE(f.find<QPushButton>(QStringLiteral("source-download-selected"))->isEnabled());
    // The folder name is filled in from the title of the probed listing.
    EXPECT_EQ(f.find<QLineEdit>(QStringLiteral("source-folder-name"))->text(), QStringLiteral("Listing"));

    f.check(0);
    EXPECT_EQ(f.find<QAbstractButton>(QStringLiteral("source-view-selected"))->text(), QStringLiteral("View 1 selected item"));
    f.click(QStringLiteral("source-next"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.page() == 2; }));
    f.check(1);
    EXPECT_EQ(f.find<QLabel>(QStringLiteral("source-selected-count"))->text(), QStringLiteral("2 selected"));
    EXPECT_EQ(f.find<QAbstractButton>(QStringLiteral("source-view-selected"))->text(), QStringLiteral("View 2 selected items"));

    // The shorts tab lists its own page; back on videos the page and picks are still there.
    f.click(QStringLiteral("channel-tab-shorts"));
    // The scope can change before the new tab's page has arrived, so the idle wait follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.dialog->navigationSnapshot()->current.scope == SourceInputScope::shorts; }));
    f.waitIdle();
    // The count is a label inside the tab button. It shows for the tab that holds the two picks
    // and stays hidden for shorts, which has none.
    auto* videosCount = f.find<QWidget>(QStringLiteral("channel-tab-videos"))->findChild<QLabel*>(QStringLiteral("channel-tab-count"));
    EXPECT_TRUE(videosCount->isVisible() && videosCount->text() == QStringLiteral("2")) << "the tab left counts its picks";
    EXPECT_FALSE(f.find<QWidget>(QStringLiteral("channel-tab-shorts"))->findChild<QLabel*>(QStringLiteral("channel-tab-count"))->isVisible());
    // Taken after the shorts probe has ended, so an unchanged number proves that going back to
    // videos used the kept page and asked the adapter nothing.
    const int requests = int(f.adapter->requests.size());
    f.click(QStringLiteral("channel-tab-videos"));
    f.waitIdle();
    EXPECT_EQ(f.adapter->requests.size(), requests);
    EXPECT_EQ(f.page(), 2);
    EXPECT_TRUE(f.isChecked(1));

    // The page check-all deselects a partly picked page, then selects it whole.
    f.click(QStringLiteral("source-page-check-all"));
    // Page 2 held one pick, so the first press drops it and leaves the one from page 1.
    EXPECT_EQ(f.dialog->combinedSelection().entries().size(), 1);
    f.click(QStringLiteral("source-page-check-all"));
    // Page 2 lists positions 21 to 40, none of them unavailable or a playlist, so all 20 are
    // picked: 1 + 20 = 21.
    EXPECT_EQ(f.dialog->combinedSelection().entries().size(), 21);

    f.click(QStringLiteral("source-clear-all"));
    EXPECT_TRUE(f.dialog->combinedSelection().isEmpty());
    ASSERT_TRUE(f.find<QPushButton>(QStringLiteral("source-undo-clear"))->isVisible());
    f.click(QStringLiteral("source-undo-clear"));
    // Undo brings back the picks of both pages, not just those of the page on screen.
    EXPECT_EQ(f.dialog->combinedSelection().entries().size(), 21);

    f.accept = false;
    f.click(QStringLiteral("source-download-selected"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.submissions.size() == 1; }));
    f.waitIdle();
    EXPECT_TRUE(f.dialog->isVisible()) << "a refused submission keeps the dialog open";
    // Refers into the submissions list, so it must not be read once a further submission has been
    // added.
    const SourceBrowseDownloadSubmission& submitted = f.submissions.first();
    EXPECT_EQ(submitted.selection.size(), 21);
    EXPECT_EQ(submitted.folderName, QStringLiteral("Listing"));
    // The save location set in the active preset travels into the options handed on.
    EXPECT_EQ(submitted.downloadOptionsJson().value(QStringLiteral("saveLocation")).toString(), QStringLiteral("/tmp/somewhere"));

    f.accept = true;
    f.click(QStringLiteral("source-download-selected"));
    // Once accepted, the dialog may be hidden or already deleted, so the pointer is tested before
    // it is used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.dialog || !f.dialog->isVisible(); }));
    EXPECT_EQ(f.submissions.size(), 2);
}

// What the dialog hands back carries the probed source: its canonical identity, its publisher and
// its own total, not the number of picks.
TEST(SourceDialog, TheSubmissionCarriesTheProbedSource)
{
    DialogFixture f;
    // These must be set before opening, because the probe copies them into the result it returns
    // at that moment.
    f.adapter->canonicalId = QStringLiteral("UCsomeone");
    f.adapter->publisher = SourcePublisher{QStringLiteral("Someone")};
    f.adapter->totalCount = 240;
    f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
    f.check(0);
    f.check(1);
    f.click(QStringLiteral("source-download-selected"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.submissions.size() == 1; }));
    const SourceBrowseDownloadSubmission& submitted = f.submissions.first();
    ASSERT_TRUE(submitted.browse.probed);
    EXPECT_EQ(submitted.browse.probed->canonicalId, QStringLiteral("UCsomeone"));
    EXPECT_EQ(submitted.browse.probed->canonicalUrl, QStringLiteral("https://www.youtube.com/channel/UCsomeone"));
    EXPECT_EQ(submitted.browse.probed->publisher, SourcePublisher{QStringLiteral("Someone")});
    // 240 is the listing's own total, kept apart from the 20 entries loaded and the 2 picked.
    EXPECT_EQ(submitted.browse.probed->totalCount, 240);
    // The address as entered stays the source address, next to the canonical one.
    EXPECT_EQ(submitted.browse.probed->sourceUrl, QStringLiteral("https://www.youtube.com/@someone"));
    EXPECT_EQ(submitted.selection.size(), 2);
}

// A submission reopened (from a batch draft) shows the page it was made on with its picks, and
// probes nothing; a source that cannot be opened says the error's own words.
TEST(SourceDialog, AReopenedSubmissionProbesNothingAndAnOpenFailureSaysWhy)
{
    // Lives outside the block, so the first dialog is gone before the second is opened from what
    // it submitted.
    std::optional<SourceBrowseDownloadSubmission> first;
    {
        DialogFixture f;
        f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
        f.check(1);
        f.click(QStringLiteral("source-download-selected"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.submissions.size() == 1; }));
        first = f.submissions.first();
    }
    DialogFixture again;
    // Given to the dialog at opening. The stored page is page 1, so the wait inside open is met
    // without a probe.
    again.initialSubmission = first;
    again.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
    EXPECT_TRUE(again.adapter->requests.isEmpty()) << "the stored result is shown as it was";
    EXPECT_EQ(again.dialog->combinedSelection().entries().size(), 1);
    EXPECT_TRUE(again.isChecked(1));

    Localization::instance().load(QStringLiteral("en"));
    SourcePickerConfig config;
    config.input = QStringLiteral("https://www.youtube.com/@someone");
    config.surface = SourcePickerSurface::channel;
    SourcePickerServices services;
    // The co_return after the throw is never reached but must stay: it makes the lambda a
    // coroutine, so the exception is carried by the task instead of leaving the call itself.
    services.factory = []() -> QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> {
        throw Exception(QStringLiteral("yt-dlp binary not found"));
        co_return std::shared_ptr<SourceProbeCoordinatorFactory>();
    };
    // Built by hand, because here the factory service itself has to fail, which the fixture's does
    // not.
    SourceSearchDownloadDialog failed(config, services);
    failed.show();
    auto* message = failed.findChild<QLabel*>(QStringLiteral("source-failure-message"));
    ASSERT_TRUE(message);
    // The words of the exception must appear within the message; other text around them is
    // allowed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return message->isVisibleTo(&failed) && message->text().contains(QLatin1String("yt-dlp binary not found")); }, 5000))
        << message->text().toStdString();
}

// The header of a Latin-named source reads the way the dialog does: in Arabic its summary is not
// turned around by the title's letters.
// A listing of one page leaves nowhere to page to, whether it says so or only lists fewer than a
// page, and whatever is picked on it.
// One row is downloaded from its own button while nothing is picked, inside a child too (with the
// source it was opened from); a pick, or a batch draft, takes the button away.
TEST(SourceDialog, ARowIsDownloadedAloneOnlyWhileNothingIsPicked)
{
    // Null when the row offers no button, which is the state several checks below look for.
    const auto downloadOf = [](QWidget* row) { return row->findChild<QToolButton*>(QStringLiteral("source-row-download")); };
    {
        DialogFixture f;
        // Refusing keeps the dialog open after the lone download, so its picks can be examined.
        f.accept = false;
        // Keyed by listing position: position 2 is row 1, an upcoming stream without a known
        // start.
        f.adapter->upcoming.insert(2, std::nullopt);
        f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
        QToolButton* first = downloadOf(f.row(0));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->toolTip(), QStringLiteral("Download this video"));
        EXPECT_EQ(downloadOf(f.row(1))->toolTip(), QStringLiteral("Download when live"));
        EXPECT_FALSE(downloadOf(f.row(2))) << "an unavailable row offers nothing to download";
        first->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.submissions.size() == 1; }));
        f.waitIdle();
        ASSERT_EQ(f.submissions.first().selection.size(), 1);
        // The id reads as scope 1, the videos tab, and position 1.
        EXPECT_EQ(f.submissions.first().selection.first().key.mediaId, QStringLiteral("1-1"));
        EXPECT_TRUE(f.dialog->combinedSelection().isEmpty()) << "a row downloaded alone is not picked";

        // One pick anywhere takes the download button from every row, not just from the picked
        // one.
        f.check(4);
        for (QWidget* row : f.rows())
            EXPECT_FALSE(downloadOf(row)) << row->objectName().toStdString();
        // The same click again removes the pick, and the buttons return.
        f.check(4);
        EXPECT_TRUE(downloadOf(f.row(0)));
    }
    {
        DialogFixture f;
        f.accept = false;
        f.adapter->openChild = true;
        f.open(SourcePickerSurface::search, QStringLiteral("https://www.youtube.com/results?search_query=x"));
        // Row 3 is position 4, the playlist, which opens as a child because the adapter now allows
        // it.
        f.tap(3);
        // The parent was on page 1 too, so the page alone would prove nothing; depth 2 shows that
        // the child is the one listed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.dialog->navigationSnapshot()->depth == 2 && f.page() == 1; }));
        f.waitIdle();
        downloadOf(f.row(5))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.submissions.size() == 1; }));
        const SourceBrowseDownloadSubmission& submitted = f.submissions.first();
        ASSERT_EQ(submitted.selection.size(), 1);
        ASSERT_TRUE(submitted.browse.probed);
        EXPECT_EQ(submitted.browse.probed->sourceUrl, QStringLiteral("https://www.youtube.com/results?search_query=x"))
            << "a child's row goes with the source the child was opened from";
    }
    {
        DialogFixture f;
        // A batch draft withholds the button from the start, with nothing picked.
        f.mode = SourcePickerMode::batchDraft;
        f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
        for (QWidget* row : f.rows())
            EXPECT_FALSE(downloadOf(row));
    }
}

// A caller that fails instead of answering leaves the dialog open and usable with its picks, and
// its failure reaches whoever awaits the submission; a press on the primary action survives it.
TEST(SourceDialog, ACallersFailureLeavesTheDialogUsableAndIsHandedOn)
{
    DialogFixture f;
    f.failSubmit = true;
    f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
    f.check(0);
    bool handedOn = false;
    try {
        // Called directly and not by a press, because only the returned task lets the test see the
        // exception come out.
        test::awaitTask(f.dialog->submit());
    } catch (const std::runtime_error&) {
        handedOn = true;
    }
    EXPECT_TRUE(handedOn);
    // The submission was recorded before the caller threw, so the dialog did hand it over once.
    ASSERT_EQ(f.submissions.size(), 1);
    EXPECT_FALSE(f.dialog->isBusy());
    EXPECT_TRUE(f.dialog->isVisible());
    EXPECT_EQ(f.dialog->combinedSelection().entries().size(), 1) << "the picks stay";
    EXPECT_TRUE(f.find<QAbstractButton>(QStringLiteral("source-download-selected"))->isEnabled());

    // The same failure by way of the button: the count of 2 proves that the press reached the
    // caller again, and the dialog must still be open with its pick.
    f.click(QStringLiteral("source-download-selected"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.submissions.size() == 2; }));
    f.waitIdle();
    EXPECT_TRUE(f.dialog->isVisible());
    EXPECT_EQ(f.dialog->combinedSelection().entries().size(), 1);
}

// The table's side column says when a channel's media were published, what a stream's state is on
// the streams tab, and what a search's row is; an author without posts says so.
TEST(SourceDialog, TheTablesSideColumnFollowsWhatIsListed)
{
    // Expects a side label in the row, which every row asked about here has.
    const auto sideOf = [](QWidget* row) { return row->findChild<QLabel*>(QStringLiteral("source-row-side"))->text(); };
    const auto heading = [](DialogFixture& f) { return f.find<QLabel>(QStringLiteral("source-results-side-heading"))->text(); };
    {
        DialogFixture f;
        // The adapter applies these by position on every tab, so rows 1 and 4 are upcoming among
        // the videos and among the streams alike.
        f.adapter->upcoming.insert(2, std::nullopt);
        f.adapter->upcoming.insert(5, QDateTime(QDate(2031, 3, 4), QTime(18, 30), QTimeZone::utc()));
        f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
        EXPECT_EQ(heading(f), QStringLiteral("Published"));
        // Only the end is compared, because the title and perhaps a handle come before the count.
        EXPECT_TRUE(f.header().endsWith(QStringLiteral("20 videos loaded  ·  More available"))) << f.header().toStdString();
        // The scripted entries carry no upload date, so a dash stands in the column.
        EXPECT_EQ(sideOf(f.row(0)), QStringLiteral("\u2014")) << "no publication time";
        EXPECT_EQ(sideOf(f.row(1)), QStringLiteral("Scheduled"));
        EXPECT_EQ(f.row(2)->findChild<QLabel*>(QStringLiteral("source-row-second"))->text(), QStringLiteral("Unavailable"));
        // An unavailable video cannot be picked, so its row has no check box at all.
        EXPECT_FALSE(f.row(2)->findChild<QCheckBox*>(QStringLiteral("source-row-check")));

        f.click(QStringLiteral("channel-tab-streams"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.dialog->navigationSnapshot()->current.scope == SourceInputScope::streams; }));
        f.waitIdle();
        EXPECT_EQ(heading(f), QStringLiteral("Status"));
        // On the streams tab an entry without a live status reads as a finished stream.
        EXPECT_EQ(sideOf(f.row(0)), QStringLiteral("Stream archive"));
        EXPECT_EQ(sideOf(f.row(1)), QStringLiteral("Upcoming"));
        // The start is shown in local time. Converting it here and using the program's own
        // formatters keeps the check independent of the machine's time zone.
        const QDateTime start = QDateTime(QDate(2031, 3, 4), QTime(18, 30), QTimeZone::utc()).toLocalTime();
        EXPECT_EQ(sideOf(f.row(4)), QStringLiteral("Upcoming · ") + Formatters::formatDate(start) + QStringLiteral(", ")
                                        + Formatters::formatTime(start));
    }
    {
        // The surface is a search, yet the adapter still reports its default kind, a channel. The
        // heading follows the surface, while the header names the kind that was found.
        DialogFixture f;
        f.adapter->publisher = SourcePublisher{QStringLiteral("Someone")};
        f.open(SourcePickerSurface::search, QStringLiteral("https://www.youtube.com/results?search_query=x"));
        EXPECT_EQ(heading(f), QStringLiteral("Type/Channel"));
        EXPECT_EQ(sideOf(f.row(0)), QStringLiteral("Video"));
        // Position 4 is listed as a collection, which the side column calls a playlist.
        EXPECT_EQ(sideOf(f.row(3)), QStringLiteral("Playlist"));
        EXPECT_TRUE(f.header().contains(QLatin1String("YouTube channel")));
    }
    {
        DialogFixture f;
        // The result is still a ready page 1, just without entries, so the wait inside open ends
        // as usual.
        f.adapter->emptyListing = true;
        f.adapter->kind = SourceKind::author;
        f.open(SourcePickerSurface::author, QStringLiteral("https://www.tiktok.com/@someone"));
        auto* empty = f.find<QWidget>(QStringLiteral("author-empty-state"));
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->isVisible());
        // With no rows there is nothing for the page check-all to act on.
        EXPECT_FALSE(f.find<QCheckBox>(QStringLiteral("source-page-check-all"))->isVisible());
    }
}

TEST(SourceDialog, OnASinglePageNeitherPreviousNorNextCanBePressed)
{
    DialogFixture f;
    // The page is full with 20 entries, but the adapter reports no more and gives no next cursor;
    // that alone must keep Next disabled.
    f.adapter->lastPage = 1;
    f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
    f.waitIdle();
    auto* previous = f.find<QPushButton>(QStringLiteral("source-previous"));
    auto* next = f.find<QPushButton>(QStringLiteral("source-next"));
    ASSERT_TRUE(previous->isVisible());
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    // Picking refreshes the controls, and that must not switch the paging on.
    f.check(0);
    f.check(1);
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    // Read while the dialog is wide, as the contrast to the empty text it has once narrow.
    EXPECT_EQ(next->text(), QStringLiteral("Next"));
    // Narrow, the paging buttons keep their arrows and say what they do as tooltips.
    f.dialog->resize(600, 700);
    // The band and the tabs are set out again for the narrower width when the layout next runs.
    QCoreApplication::processEvents();
    // Saving an image does not create folders, so the path is made first.
    QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots/source_analysis"));
    f.dialog->grab().save(test::buildDir() + QStringLiteral("/screenshots/source_analysis/source-dialog-narrow.png"));
    // The tabs share the narrow row by the lengths of their names, 6 : 6 : 7 : 9.
    const int videos = f.find<QWidget>(QStringLiteral("channel-tab-videos"))->width();
    const int playlists = f.find<QWidget>(QStringLiteral("channel-tab-playlists"))->width();
    // Videos and shorts have names of six letters each, so their widths may differ by one pixel of
    // rounding at most.
    EXPECT_NEAR(f.find<QWidget>(QStringLiteral("channel-tab-shorts"))->width(), videos, 1);
    // Nine letters against six give 1.5; the margin takes up rounding to whole pixels.
    EXPECT_NEAR(double(playlists) / videos, 9.0 / 6.0, 0.05);
    EXPECT_TRUE(previous->text().isEmpty());
    EXPECT_EQ(previous->toolTip(), QStringLiteral("Previous"));
    EXPECT_EQ(next->toolTip(), QStringLiteral("Next"));
}

TEST(SourceDialog, TheHeaderReadsTheWayTheDialogDoes)
{
    // Arabic comes first, then English, so the check covers a change of direction between two
    // dialogs in one process.
    for (const char* language : {"ar", "en"}) {
        DialogFixture f;
        f.language = QString::fromLatin1(language);
        f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
        const QString header = f.header();
        // Qt judges a text by its first strongly directed character. A header starting with the
        // bare Latin title would read left to right even in Arabic, so something before the title
        // has to set the direction.
        EXPECT_EQ(header.isRightToLeft(), f.dialog->layoutDirection() == Qt::RightToLeft) << language;
        EXPECT_EQ(f.dialog->layoutDirection(), f.language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_TRUE(header.contains(QStringLiteral("Listing"))) << language;
        // For a person to look at: a channel's table in both directions.
        const QString shots = buildDir() + QStringLiteral("/screenshots/source_dialog");
        QDir().mkpath(shots);
        f.dialog->grab().save(shots + QStringLiteral("/channel-") + f.language + QStringLiteral(".png"));
    }
    // The language outlives the fixture, so English is put back for the tests that follow.
    Localization::instance().load(QStringLiteral("en"));
}

TEST(SourceDialog, WithoutALibraryNeitherAFolderNorAPlayerPlaylistIsOfferedOrSubmitted)
{
    DialogFixture f;
    // Must be set before opening, since the services are filled in there.
    f.library = false;
    f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
    // Looked up as plain widgets, because the list mixes check boxes and name fields.
    for (const QString& name : {QStringLiteral("channel-create-folder"), QStringLiteral("source-folder-name"),
                                QStringLiteral("channel-create-player-playlist"), QStringLiteral("source-player-playlist-name")})
        EXPECT_FALSE(f.find<QWidget>(name)->isVisible()) << name.toStdString();
    f.check(0);
    f.click(QStringLiteral("source-download-selected"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.submissions.size() == 1; }));
    // A hidden choice must not slip into the submission as switched on.
    EXPECT_FALSE(f.submissions.first().createFolder);
    EXPECT_FALSE(f.submissions.first().createPlayerPlaylist);
}

// A channel, an author or a fixed collection gives the folder its name; any other result is a
// search the folder is named after. Each name field reads what it names, shown with its choice.
TEST(SourceDialog, TheFolderChoiceSaysWhatNamesTheFolderAndTheNameFieldsSayWhatTheyName)
{
    struct Case {
        SourcePickerSurface surface;
        SourceKind kind;
        const char* folderText;
    };
    // The last two rows share a surface and differ in kind, which shows that the wording follows
    // what was found and not where the dialog was opened.
    const Case cases[] = {
        {SourcePickerSurface::channel, SourceKind::channel, "Create Library folder"},
        {SourcePickerSurface::search, SourceKind::fixedCollection, "Create Library folder"},
        {SourcePickerSurface::search, SourceKind::search, "Create Library folder named after this search"},
    };
    for (const Case& c : cases) {
        DialogFixture f;
        f.adapter->kind = c.kind;
        // Every case uses the same address, so the difference can come only from the surface and
        // the scripted kind.
        f.open(c.surface, QStringLiteral("https://www.youtube.com/results?search_query=x"));
        SCOPED_TRACE(c.folderText);
        // Each surface knows its choice by its own name.
        auto* folder = f.find<QCheckBox>(c.surface == SourcePickerSurface::channel ? QStringLiteral("channel-create-folder")
                                                                                  : QStringLiteral("search-create-folder"));
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->text(), QString::fromUtf8(c.folderText));
        auto* playlist = f.find<QCheckBox>(c.surface == SourcePickerSurface::channel ? QStringLiteral("channel-create-player-playlist")
                                                                                    : QStringLiteral("search-create-player-playlist"));
        ASSERT_TRUE(playlist);
        // The name is taken from the brand configuration, so the check holds under another display
        // name.
        EXPECT_EQ(playlist->text(), QStringLiteral("Create playlist in ") + BrandConfig::current().displayName())
            << "the playlist is made in this program, which the choice names";
        auto* folderName = f.find<QLineEdit>(QStringLiteral("source-folder-name"));
        auto* playlistName = f.find<QLineEdit>(QStringLiteral("source-player-playlist-name"));
        // Finds the label tied to a field as its buddy, so the check rests on that link and not on
        // a label's name. Null when no label is tied to the field.
        const auto prefix = [&](QLineEdit* field) -> QLabel* {
            for (QLabel* label : f.dialog->findChildren<QLabel*>())
                if (label->buddy() == field)
                    return label;
            return nullptr;
        };
        ASSERT_TRUE(prefix(folderName) && prefix(playlistName));
        EXPECT_EQ(prefix(folderName)->text(), QStringLiteral("Folder: "));
        EXPECT_EQ(prefix(playlistName)->text(), QStringLiteral("Playlist: "));
        EXPECT_TRUE(prefix(folderName)->isVisibleTo(f.dialog));
        // The choice starts switched on, so this first click turns it off and must hide both the
        // label and the field.
        folder->click();
        EXPECT_FALSE(prefix(folderName)->isVisibleTo(f.dialog)) << "the name goes with its choice";
        EXPECT_FALSE(folderName->isVisibleTo(f.dialog));
        if (c.kind == SourceKind::search) {
            QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots/source_analysis"));
            // Switched on again, so that the picture shows the name field.
            folder->click();
            f.dialog->grab().save(test::buildDir() + QStringLiteral("/screenshots/source_analysis/source-dialog-folder-named-after-search.png"));
        }
    }
}

// The preset menu lists the presets by kind, container and height and the choice is submitted; at
// a TikTok author root its five outputs stand in its place and the last one cannot be switched off.
TEST(SourceDialog, APresetIsChosenFromTheMenuAndATikTokAuthorKeepsOneOutputOn)
{
    // No container is set here and no height for the sound preset below; the menu texts show what
    // stands in for them, MP4 and "Best quality".
    FormatPresetExtended hd;
    hd.id = QStringLiteral("hd");
    hd.maxResolution = 1080;
    FormatPresetExtended sound;
    sound.id = QStringLiteral("sound");
    sound.audioOnly = true;
    sound.containerFormat = QStringLiteral("m4a");
    const auto presets = [&](SourcePickerServices& s) {
        // The inner lambda copies both presets, because the dialog may call it long after this one
        // has returned.
        s.availablePresets = [=] { return std::vector<FormatPresetExtended>{hd, sound}; };
        // Only the id is changed, so the save location set by open stays. The menu finds its
        // current row by this id.
        s.activePreset.id = QStringLiteral("hd");
    };
    {
        DialogFixture f;
        f.extend = presets;
        f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
        auto* menu = f.find<QComboBox>(QStringLiteral("search-preset-menu"));
        ASSERT_TRUE(menu && menu->isVisibleTo(f.dialog));
        ASSERT_EQ(menu->count(), 2);
        EXPECT_EQ(menu->itemText(0), QStringLiteral("Video  \u00B7  MP4  \u00B7  1080p"));
        EXPECT_EQ(menu->itemText(1), QStringLiteral("Audio  \u00B7  M4A  \u00B7  Best quality"));
        EXPECT_EQ(menu->currentIndex(), 0);
        QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots/source_analysis"));
        f.dialog->resize(900, 640);
        f.dialog->grab().save(test::buildDir() + QStringLiteral("/screenshots/source_analysis/source-dialog-preset-menu.png"));
        // Sent by hand, because Qt emits activated for a user's choice and not when code sets the
        // index.
        Q_EMIT menu->activated(1);
        EXPECT_EQ(f.dialog->preset().id, QStringLiteral("sound"));
        f.check(0);
        f.click(QStringLiteral("source-download-selected"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.submissions.size() == 1; }));
        EXPECT_TRUE(f.submissions.first().preset.audioOnly);
    }
    {
        DialogFixture f;
        f.extend = presets;
        // The adapter reads the platform from this address, so the result is a TikTok one;
        // together with the author surface that swaps the menu for the outputs.
        f.open(SourcePickerSurface::author, QStringLiteral("https://www.tiktok.com/@someone"));
        EXPECT_FALSE(f.find<QComboBox>(QStringLiteral("search-preset-menu"))->isVisibleTo(f.dialog));
        auto* hdVideo = f.find<QCheckBox>(QStringLiteral("tiktok-output-hd-video"));
        auto* photos = f.find<QCheckBox>(QStringLiteral("tiktok-output-photos"));
        auto* audio = f.find<QCheckBox>(QStringLiteral("tiktok-output-mp3-audio"));
        ASSERT_TRUE(hdVideo && photos && audio && hdVideo->isVisibleTo(f.dialog));
        EXPECT_TRUE(hdVideo->isChecked());
        EXPECT_TRUE(photos->isChecked());
        f.dialog->resize(900, 640);
        f.dialog->grab().save(test::buildDir() + QStringLiteral("/screenshots/source_analysis/source-dialog-tiktok-outputs.png"));
        // The order matters: audio goes on first, so that HD video and photos can then be switched
        // off and leave audio as the only output.
        audio->click();
        hdVideo->click();
        photos->click();
        EXPECT_TRUE(f.dialog->tiktokOptions().mp3Audio);
        EXPECT_FALSE(f.dialog->tiktokOptions().hdVideo);
        EXPECT_FALSE(f.dialog->tiktokOptions().photos);
        audio->click();
        // The click is refused in the options, as audio is the last one on.
        EXPECT_TRUE(f.dialog->tiktokOptions().mp3Audio) << "the last output stays on";
        // A click unticks a check box by itself, so the dialog has to tick it again to match the
        // options.
        EXPECT_TRUE(audio->isChecked());
        // A tap anywhere on an output's tile turns it over.
        QWidget* sdTile = f.find<QWidget>(QStringLiteral("tiktok-output-sd-video-tile"));
        ASSERT_TRUE(sdTile);
        // Sent to the tile widget near its right edge, and not to the check box inside it.
        QTest::mouseClick(sdTile, Qt::LeftButton, {}, QPoint(sdTile->width() - 8, sdTile->height() / 2));
        EXPECT_TRUE(f.dialog->tiktokOptions().sdVideo);
        EXPECT_TRUE(f.find<QCheckBox>(QStringLiteral("tiktok-output-sd-video"))->isChecked());
        // A TikTok author's posts make no player playlist, whatever its listing is called.
        EXPECT_FALSE(f.find<QWidget>(QStringLiteral("author-create-player-playlist"))->isVisibleTo(f.dialog));
        f.check(0);
        f.click(QStringLiteral("source-download-selected"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.submissions.size() == 1; }));
        EXPECT_TRUE(f.submissions.first().tiktokOptions.mp3Audio);
        // What is submitted are the outputs as they stand after the clicks, with HD video off
        // although it was on at the start.
        EXPECT_FALSE(f.submissions.first().tiktokOptions.hdVideo);
        EXPECT_FALSE(f.submissions.first().createPlayerPlaylist);
    }
}

// The options speak the dialog's language: the TikTok outputs and the preset menu's words are
// no English left over in an Arabic dialog.
TEST(SourceDialog, TheOptionsReadInTheDialogsLanguage)
{
    // Undoes the theme and the language in its destructor, so both are put back even when an
    // ASSERT leaves the test early.
    struct Restore {
        ~Restore()
        {
            AppTheme::resetInstalled();
            Localization::instance().load(QStringLiteral("en"));
        }
    } restore;
    FormatPresetExtended hd;
    hd.id = QStringLiteral("hd");
    hd.maxResolution = 1080;
    FormatPresetExtended sound;
    sound.id = QStringLiteral("sound");
    sound.audioOnly = true;
    sound.containerFormat = QStringLiteral("m4a");
    const auto presets = [&](SourcePickerServices& s) {
        s.availablePresets = [=] { return std::vector<FormatPresetExtended>{hd, sound}; };
        s.activePreset.id = QStringLiteral("hd");
    };
    // A missing tile or label gives a shorter list, so the comparison fails and names the output.
    // The cast relies on both labels being one-line labels, whose full text is not shortened.
    const auto tileTexts = [](DialogFixture& f, const char* key) {
        QStringList texts;
        if (QWidget* tile = f.find<QWidget>(QLatin1String(key) + QStringLiteral("-tile")))
            for (const QString& part : {QStringLiteral("tiktok-output-title"), QStringLiteral("tiktok-output-description")})
                if (auto* label = tile->findChild<QLabel*>(part))
                    texts << static_cast<OneLineLabel*>(label)->fullText();
        return texts;
    };
    {
        DialogFixture f;
        f.language = QStringLiteral("ar");
        f.extend = presets;
        f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
        auto* menu = f.find<QComboBox>(QStringLiteral("search-preset-menu"));
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->count(), 2);
        // Only the words are translated; the container and the height stay as they are.
        EXPECT_EQ(menu->itemText(0), QStringLiteral("فيديو  \u00B7  MP4  \u00B7  1080p"));
        EXPECT_EQ(menu->itemText(1), QStringLiteral("الصوت  \u00B7  M4A  \u00B7  أفضل جودة"));
    }
    // Each output has a title and then a description. The title is also what the check box must be
    // called for a screen reader.
    const struct {
        const char* key;
        QStringList arabic;
    } outputs[] = {
        {"tiktok-output-hd-video", {QStringLiteral("فيديو HD"), QStringLiteral("أفضل المتاح")}},
        {"tiktok-output-sd-video", {QStringLiteral("فيديو SD"), QStringLiteral("بدون علامة مائية")}},
        {"tiktok-output-watermarked-video", {QStringLiteral("فيديو بعلامة مائية"), QStringLiteral("مع علامة مائية")}},
        {"tiktok-output-mp3-audio", {QStringLiteral("صوت MP3"), QStringLiteral("المسار الصوتي")}},
        {"tiktok-output-photos", {QStringLiteral("الصور"), QStringLiteral("كل صور العرض")}},
    };
    {
        DialogFixture f;
        f.language = QStringLiteral("ar");
        f.open(SourcePickerSurface::author, QStringLiteral("https://www.tiktok.com/@someone"));
        for (const auto& output : outputs) {
            EXPECT_EQ(tileTexts(f, output.key), output.arabic) << output.key;
            EXPECT_EQ(f.find<QCheckBox>(QLatin1String(output.key))->accessibleName(), output.arabic.first()) << output.key;
        }
    }
    // For the eye: the outputs in light, dark, and Arabic on dark.
    const QString shots = buildDir() + QStringLiteral("/screenshots/source_dialog");
    QDir().mkpath(shots);
    for (const auto& [name, dark, language] : {std::tuple{"light", false, "en"}, std::tuple{"dark", true, "en"},
                                               std::tuple{"dark-arabic", true, "ar"}}) {
        // Installed before the fixture, so the dialog is built under the theme. It applies to the
        // whole application until Restore resets it.
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        DialogFixture f;
        f.language = QString::fromLatin1(language);
        f.open(SourcePickerSurface::author, QStringLiteral("https://www.tiktok.com/@someone"));
        f.dialog->resize(980, 700);
        // Lets the layout run for the new size before the picture is taken.
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.dialog->grab().save(shots + QStringLiteral("/tiktok-outputs-") + QLatin1String(name) + QStringLiteral(".png")));
    }
}

TEST(SourceDialog, AdvancedOptionsEditThePresetOrAtATikTokAuthorItsOutputs)
{
    // Records which of the two services was called: the word "preset" for the first, the address
    // for the second.
    QStringList opened;
    const auto services = [&opened](SourcePickerServices& s) {
        // Takes the preset by value, changes it and returns it; the dialog must adopt what comes
        // back.
        s.advancedOptions = [&opened](QWidget*, FormatPresetExtended preset) -> QCoro::Task<std::optional<FormatPresetExtended>> {
            opened << QStringLiteral("preset");
            preset.maxResolution = 480;
            co_return preset;
        };
        s.tiktokProfile = [&opened](QWidget*, QString url, TikTokDownloadOptions initial)
            -> QCoro::Task<std::optional<TikTokDownloadOptions>> {
            opened << url;
            // Each of these three values ends up in a different place in the dialog: the outputs,
            // the preset and the folder choice.
            initial.mp3Audio = true;
            initial.saveLocation = QStringLiteral("/srv/tiktok");
            initial.createLibraryFolder = false;
            co_return initial;
        };
    };
    {
        DialogFixture f;
        f.extend = services;
        f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
        // The same button serves both services; the surface and the site decide which one it
        // opens.
        f.click(QStringLiteral("source-advanced-options"));
        f.waitIdle();
        EXPECT_EQ(opened, QStringList{QStringLiteral("preset")});
        EXPECT_EQ(f.dialog->preset().maxResolution, 480);
    }
    {
        opened.clear();
        DialogFixture f;
        f.extend = services;
        f.open(SourcePickerSurface::author, QStringLiteral("https://www.tiktok.com/@someone"));
        f.click(QStringLiteral("source-advanced-options"));
        f.waitIdle();
        ASSERT_EQ(opened.size(), 1);
        // The address was recorded, so it was the TikTok service that ran and not the preset
        // editor.
        EXPECT_NE(opened.first(), QStringLiteral("preset"));
        EXPECT_TRUE(f.dialog->tiktokOptions().mp3Audio);
        // The save location chosen there is written to the preset, although no preset menu is
        // shown for a TikTok author.
        EXPECT_EQ(f.dialog->preset().saveLocation, QStringLiteral("/srv/tiktok"));
        EXPECT_FALSE(f.find<QCheckBox>(QStringLiteral("author-create-folder"))->isChecked());
        f.check(0);
        f.click(QStringLiteral("source-download-selected"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.submissions.size() == 1; }));
        EXPECT_TRUE(f.submissions.first().tiktokOptions.mp3Audio);
        // The folder choice returned by the service holds for the submission too, not just for the
        // check box.
        EXPECT_FALSE(f.submissions.first().createFolder);
    }
}

TEST(SourceDialog, AChildsPicksAreSavedOnlyWhenAdded)
{
    DialogFixture f;
    f.adapter->openChild = true;
    f.open(SourcePickerSurface::search, QStringLiteral("https://www.youtube.com/results?search_query=x"));
    EXPECT_EQ(f.find<QLabel>(QStringLiteral("source-picker-title"))->text(), QStringLiteral("Download search results"));
    // A pick in the parent, which must survive everything done in the child: it is the 1 in each
    // total below.
    f.check(0);
    // Used three times, so the child is opened afresh each time. The ASSERT leaves only the lambda
    // when it fails.
    const auto openPlaylistRow = [&] {
        f.tap(3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.dialog->navigationSnapshot()->depth == 2 && f.page() == 1; }));
        f.waitIdle();
    };
    openPlaylistRow();
    EXPECT_EQ(f.find<QLabel>(QStringLiteral("source-picker-title"))->text(), QStringLiteral("Select media"));
    f.check(5);
    // Going back without adding is the cancel road, so the count returns to the parent's single
    // pick.
    f.click(QStringLiteral("source-picker-back"));
    EXPECT_EQ(f.dialog->combinedSelection().entries().size(), 1) << "the back arrow drops the child's picks";

    openPlaylistRow();
    f.check(5);
    QPushButton* add = f.find<QPushButton>(QStringLiteral("source-add-child"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->text(), QStringLiteral("Add 1 item"));
    f.check(6);
    EXPECT_EQ(add->text(), QStringLiteral("Add 2 items"));
    add->click();
    EXPECT_EQ(f.dialog->navigationSnapshot()->depth, 1);
    // The parent's one pick and the two added from the child.
    EXPECT_EQ(f.dialog->combinedSelection().entries().size(), 3);

    // Reopened, the child shows its saved picks; emptied and added, they are gone.
    openPlaylistRow();
    EXPECT_TRUE(f.isChecked(5));
    // Both rows were saved as picked, so these clicks unpick them.
    f.check(5);
    f.check(6);
    // With saved picks and none left now, the button offers to remove them; it must stay usable,
    // or a saved selection could not be emptied.
    EXPECT_EQ(f.find<QPushButton>(QStringLiteral("source-add-child"))->text(), QStringLiteral("Remove playlist selection"));
    f.click(QStringLiteral("source-add-child"));
    EXPECT_EQ(f.dialog->combinedSelection().entries().size(), 1);
}

TEST(SourceDialog, AFailedPageStaysBesideTheLastGoodOneAndClosingAsks)
{
    DialogFixture f;
    f.open(SourcePickerSurface::author, QStringLiteral("https://www.tiktok.com/@someone"));
    EXPECT_EQ(f.find<QLabel>(QStringLiteral("source-picker-title"))->text(), QStringLiteral("Download from author"));
    // Set after the first page has loaded, so the author opens normally and only the step to page
    // 2 fails.
    f.adapter->failingPages = {2};
    f.click(QStringLiteral("source-next"));
    // The notice exists from the start and is merely hidden, so it can be looked up before the
    // failure.
    QWidget* notice = f.find<QWidget>(QStringLiteral("source-retained-page-failure"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice->isVisible(); }));
    f.waitIdle();
    // Read from the snapshot directly, because page() also asks for a ready status.
    EXPECT_EQ(f.dialog->navigationSnapshot()->current.result->page.pageNumber, 1);
    // The way on is the retry button, which names the page that failed and not the one on screen.
    EXPECT_FALSE(f.find<QPushButton>(QStringLiteral("source-next"))->isEnabled());
    EXPECT_EQ(f.find<QPushButton>(QStringLiteral("source-retry-failed-page"))->text(), QStringLiteral("Retry page 2"));
    f.adapter->failingPages.clear();
    f.click(QStringLiteral("source-retry-failed-page"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.page() == 2; }));
    EXPECT_FALSE(notice->isVisible());

    // Nothing changed: Escape closes at once. After a pick it asks, and "Keep editing" stays.
    f.check(0);
    QTest::keyClick(f.dialog, Qt::Key_Escape);
    // The question does not block, so the test goes on and can press its buttons.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.dialog->isConfirmingClose(); }));
    auto* question = f.dialog->findChild<QMessageBox*>(QStringLiteral("source-discard-question"));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("Your selected media and download organization changes will be lost."));
    QPushButton* keepButton = question->findChild<QPushButton*>(QStringLiteral("source-discard-keep"));
    ASSERT_TRUE(keepButton);
    keepButton->click();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.dialog->isConfirmingClose(); }));
    EXPECT_TRUE(f.dialog->isVisible());
    // Keeping the edits settles just that one question; the next Escape has to ask again.
    QTest::keyClick(f.dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.dialog->isConfirmingClose(); }));
    f.dialog->findChild<QMessageBox*>(QStringLiteral("source-discard-question"))
        ->findChild<QPushButton*>(QStringLiteral("source-discard-confirm"))
        ->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.dialog->isVisible(); }));
}


TEST(SourceDialog, AnAuthorNeedingSignInOffersItsRecoveryRoadsAndReopensAfterOne)
{
    Localization::instance().load(QStringLiteral("en"));
    // Set up without the fixture, because it needs another adapter and services that count their
    // calls.
    auto adapter = std::make_shared<test::SignedOutAuthorAdapter>();
    // One call comes from opening, and each reopening adds another, which is how the test sees
    // that the adapters were rebuilt.
    int factories = 0;
    int invalidations = 0;
    QStringList chosenBrowsers;
    QStringList signInAddresses;
    std::function<QCoro::Task<>()> pendingRetry;
    SourcePickerConfig config;
    config.input = QStringLiteral("https://www.instagram.com/someone/");
    config.surface = SourcePickerSurface::author;
    config.onSubmit = [](SourceBrowseDownloadSubmission) -> QCoro::Task<bool> { co_return true; };
    SourcePickerServices services;
    // The callbacks here refer to local variables, so the dialog is deleted at the end of the test
    // while those still exist.
    services.factory = [adapter, &factories]() -> QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> {
        ++factories;
        co_return std::make_shared<SourceProbeCoordinatorFactory>(&UrlClassifierService::classifySource,
                                                                  QList<std::shared_ptr<SourceBrowseAdapter>>{adapter});
    };
    services.invalidateFactory = [&invalidations] { ++invalidations; };
    services.detectedBrowsers = [] { return QList<std::pair<QString, QString>>{{QStringLiteral("firefox"), QStringLiteral("Firefox")}}; };
    services.selectBrowser = [&chosenBrowsers](QString browser) -> QCoro::Task<> {
        chosenBrowsers << browser;
        co_return;
    };
    // The sign-in dialog is answered later by the test: refused first, then signed in.
    services.signInAndRetry = [&signInAddresses, &pendingRetry](QWidget*, QStringList addresses,
                                                                std::function<QCoro::Task<>()> retry) -> QCoro::Task<> {
        // Keeps the retry instead of running it, and returns at once. The dialog goes idle still
        // signed out, as when the sign-in is not finished.
        signInAddresses = addresses;
        pendingRetry = retry;
        co_return;
    };
    QPointer<SourceSearchDownloadDialog> dialog = new SourceSearchDownloadDialog(config, services);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isShowingAuthenticationRecovery(); }));
    // The site's name comes from the address, and the text speaks of a profile's posts because the
    // surface is an author.
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("author-auth-message"))->text(),
              QStringLiteral("Instagram requires a signed-in browser session to load this profile's posts."));
    auto* signIn = dialog->findChild<QPushButton*>(QStringLiteral("author-auth-sign-in"));
    ASSERT_TRUE(signIn && signIn->isVisible());
    EXPECT_EQ(signIn->text(), QStringLiteral("Sign in to Instagram"));
    EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("author-auth-choose-browser"))->isEnabled());

    // Retry and a chosen browser rebuild the adapters and reopen; still signed out, the view stays.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("author-auth-retry")), Qt::LeftButton);
    // Being idle is not enough, since that is also true before the press takes effect; the second
    // factory call proves that the retry ran.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isBusy() && factories == 2; }));
    EXPECT_TRUE(dialog->isShowingAuthenticationRecovery());
    test::awaitTask(dialog->selectBrowserAndRetry(QStringLiteral("firefox")));
    EXPECT_EQ(chosenBrowsers, QStringList{"firefox"});
    // One invalidation for the plain retry and one for the chosen browser.
    EXPECT_EQ(invalidations, 2);
    EXPECT_TRUE(dialog->isShowingAuthenticationRecovery());

    // Signing in here reopens the author, now listed.
    signIn->click();
    // Waits for the retry to be handed over and for the dialog to be idle before changing the
    // adapter's state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(pendingRetry) && !dialog->isBusy(); }));
    EXPECT_EQ(signInAddresses, QStringList{config.input});
    // Must come before the retry runs, because the adapter looks at it on each probe.
    adapter->signedIn = true;
    test::awaitTask(pendingRetry());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto& snapshot = dialog->navigationSnapshot();
        return snapshot && snapshot->current.status == SourceBrowseSessionStatus::ready;
    }));
    EXPECT_FALSE(dialog->isShowingAuthenticationRecovery());
    // The third invalidation belongs to the sign-in: the adapters are rebuilt so that they can use
    // the new session.
    EXPECT_EQ(invalidations, 3);
    delete dialog.data();
}

// A channel's handle is the first "@name" of its address; a web source's mark is its site's
// /favicon.ico (an explicit port kept), and none without an http or https address with a host.
TEST(SourceDialog, AHeaderNamesTheChannelsHandleAndTheSitesIcon)
{
    // The handle is the part of the path that starts with "@", without what follows it, such as
    // "/videos". An "@" with no name after it is no handle.
    const struct {
        const char* url;
        std::optional<QString> handle;
    } handles[] = {
        {"https://www.youtube.com/@someone/videos", QStringLiteral("@someone")},
        {"https://www.youtube.com/channel/UC1/@", std::nullopt},
        {"https://www.youtube.com/channel/UC1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : handles)
        EXPECT_EQ(SourceSearchDownloadDialog::channelHandle(QString::fromLatin1(row.url)), row.handle) << row.url;

    // The canonical address wins over the source address where a row gives one. Scheme and host
    // come out in lower case, port 8443 is kept, and path and query are dropped: "/list?page=2"
    // becomes "/favicon.ico".
    const struct {
        const char* canonical;
        const char* source;
        std::optional<QString> icon;
    } icons[] = {
        {"", "HTTPS://Media.Example.org:8443/list?page=2", QStringLiteral("https://media.example.org:8443/favicon.ico")},
        {"http://example.org/a/b", "https://other.example/x", QStringLiteral("http://example.org/favicon.ico")},
        {"", "ftp://example.org/list", std::nullopt},
        {"", "file:///srv/list", std::nullopt},
    };
    for (const auto& row : icons) {
        SourceBrowseResult result;
        if (*row.canonical)
            result.canonicalUrl = QString::fromLatin1(row.canonical);
        result.sourceUrl = QString::fromLatin1(row.source);
        EXPECT_EQ(SourceSearchDownloadDialog::sourceFaviconUrl(result), row.icon) << row.source;
    }
}

// The review lists every pick with its own remove button; removing the last one ends the review.
TEST(SourceDialog, TheReviewListsEachPickWithItsOwnRemoveButton)
{
    DialogFixture f;
    f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
    f.check(0);
    f.check(1);
    f.click(QStringLiteral("source-view-selected"));
    auto* review = f.find<QScrollArea>(QStringLiteral("source-review"));
    ASSERT_TRUE(review->isVisible());
    // Looked up afresh after each removal. A row on its way out may still exist but is hidden, so
    // buttons with a hidden parent are not counted.
    const auto removes = [&] {
        QList<QToolButton*> shown;
        for (QToolButton* button : review->findChildren<QToolButton*>(QStringLiteral("source-review-remove")))
            if (!button->parentWidget()->isHidden())
                shown << button;
        return shown;
    };
    ASSERT_EQ(removes().size(), 2);
    EXPECT_EQ(removes().first()->toolTip(), QStringLiteral("Remove from selection"));
    removes().first()->click();
    EXPECT_EQ(f.dialog->combinedSelection().entries().size(), 1);
    // The first button removed "1-1", so the review lists the picks in the order they were made.
    EXPECT_EQ(f.dialog->combinedSelection().entries().first().key.mediaId, QStringLiteral("1-2"));
    ASSERT_EQ(removes().size(), 1);
    removes().first()->click();
    EXPECT_TRUE(f.dialog->combinedSelection().isEmpty());
    EXPECT_FALSE(review->isVisible()) << "nothing is left to review";
    // The dialog returns to the listing by itself, without another press.
    EXPECT_TRUE(f.results()->isVisible());
}

// A source that cannot be opened fills the body with its failure alone, titled by the root it was
// opened for; a channel whose tab fails keeps its band, tabs, picks and primary action around it.
TEST(SourceDialog, AFailureFillsTheBodyAloneUnlessAChannelTabFailed)
{
    // Two causes of failure: no adapter supports the source, or the adapter is there and its first
    // page fails.
    const struct {
        SourcePickerSurface surface;
        bool unsupported;
        const char* title;
        const char* message;
    } cases[] = {
        {SourcePickerSurface::channel, true, "Channel results could not be loaded.", "This source is not supported."},
        {SourcePickerSurface::author, true, "Author posts could not be loaded.", "This source is not supported."},
        {SourcePickerSurface::search, false, "Search results could not be loaded.",
         "Check the source and your connection, then try again."},
    };
    // The parts around the body: hidden when the root fails, shown when only a tab does.
    const QStringList frame{QStringLiteral("source-top-band"), QStringLiteral("source-selection-summary"),
                            QStringLiteral("source-footer")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        DialogFixture f;
        f.noAdapter = c.unsupported;
        // Page 1 never becomes ready in these cases, so open would wait in vain and record a
        // failure.
        f.waitForPage = false;
        if (!c.unsupported)
            f.adapter->failingPages = {1};
        f.open(c.surface, QStringLiteral("https://www.youtube.com/@someone"));
        auto* title = f.find<QLabel>(QStringLiteral("source-failure-title"));
        // Asks for a text as well as visibility, so the comparison does not run before the title
        // is filled in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return title->isVisibleTo(f.dialog) && !title->text().isEmpty(); }));
        EXPECT_EQ(title->text(), QString::fromUtf8(c.title));
        // The adapter's own "page 1 failed" is not what the user reads; a failed probe gets a
        // general sentence.
        EXPECT_EQ(f.find<QLabel>(QStringLiteral("source-failure-message"))->text(), QString::fromUtf8(c.message));
        for (const QString& part : frame)
            EXPECT_FALSE(f.find<QWidget>(part)->isVisibleTo(f.dialog)) << part.toStdString();
    }

    DialogFixture f;
    f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
    f.check(0);
    // The videos tab has already loaded its page 1, so this hits only the first page of shorts.
    f.adapter->failingPages = {1};
    f.click(QStringLiteral("channel-tab-shorts"));
    auto* title = f.find<QLabel>(QStringLiteral("source-failure-title"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->isVisibleTo(f.dialog); }));
    f.waitIdle();
    EXPECT_EQ(title->text(), QStringLiteral("Channel results could not be loaded."));
    for (const QString& part : frame + QStringList{QStringLiteral("channel-tab-videos")})
        EXPECT_TRUE(f.find<QWidget>(part)->isVisibleTo(f.dialog)) << part.toStdString();
    // The header starts with a left-to-right mark, which has to be counted before the title.
    EXPECT_TRUE(f.header().startsWith(QStringLiteral("\u200E") + QStringLiteral("Listing"))) << f.header().toStdString();
    EXPECT_FALSE(f.find<QWidget>(QStringLiteral("source-next"))->isVisibleTo(f.dialog)) << "a failed tab has no page to move from";
    auto* primary = f.find<QPushButton>(QStringLiteral("source-download-selected"));
    // The pick was made on the videos tab and still counts while the failed tab is on screen.
    EXPECT_EQ(primary->text(), QStringLiteral("Download selected (1)"));
    EXPECT_TRUE(primary->isEnabled());
    QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots/source_analysis"));
    f.dialog->resize(1000, 760);
    f.dialog->grab().save(test::buildDir() + QStringLiteral("/screenshots/source_analysis/source-dialog-failed-tab.png"));
    // Submitting works from the failed tab, since it needs the picks and not a loaded page.
    primary->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.submissions.size() == 1; }));
}

// A playlist row whose listing cannot open children says so in words, and the listing stays.
TEST(SourceDialog, ARowThatCannotOpenSaysSoInWordsAndTheListingStays)
{
    // The snack bar is shared by the whole process. Clearing it before and after keeps a card from
    // another test out of this one, and this one's out of the next.
    AppSnackBar::reset();
    DialogFixture f;
    f.open(SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@someone"));
    // Row 3 is the playlist, and openChild was left off, so the listing does not offer the
    // capability to open it.
    f.tap(3);
    f.waitIdle();
    EXPECT_EQ(f.dialog->navigationSnapshot()->depth, 1);
    // The cast gives null for no card or one of another type, and the ASSERT stops there before
    // its look is read.
    auto* notice = qobject_cast<SnackCard*>(AppSnackBar::currentCard(f.dialog));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->look().accent, AppSnackBar::errorAccent);
    EXPECT_EQ(notice->look().message, QStringLiteral("This playlist or channel could not be opened."));
    AppSnackBar::reset();
}

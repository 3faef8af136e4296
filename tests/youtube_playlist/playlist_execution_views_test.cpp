// A playlist submission accepted on a real SQLite file, and the views of an execution on the home
// screen: where it opens, its detail dialog over 45 items, and the actions that need a question.

#include "core/database/app_database.h"
#include "core/l10n/localization.h"
#include "core/utils/formatters.h"
#include "core/widgets/elided_label.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/shimmer.h"
#include "core/widgets/modal_dialog_shell.h"
#include "core/widgets/platform_icon.h"
#include "features/home/presentation/home/home_execution_downloads_view.h"
#include "core/navigation/navigation_notifier.h"
#include "core/providers/provider_container.h"
#include "features/home/presentation/home/home_execution_views.h"
#include "features/home/presentation/providers/home_execution_composition.h"
#include "features/source_execution/presentation/providers/source_execution_providers.h"
#include "startup/source_execution_notices_composition.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/playlist_execution_detail_dialog.h"
#include "shell/playlist_execution_acceptance.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/scripted_download_queue.h"
#include "youtube_playlist/playlist_execution_fixture.h"

#include "support/test_paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Supplies an acceptance over the real repository in which every other service is scripted. The
// defaults describe the case that succeeds; a test replaces the one service whose refusal or
// failure it wants to see.
class PlaylistExecutionViewsTest : public ExecutionDbTest {
protected:
    // The two lists are captured as pointers and written to whenever a service is called, so they
    // must outlive the returned services.
    PlaylistExecutionAcceptanceServices acceptance(QStringList* woken, QStringList* errors)
    {
        PlaylistExecutionAcceptanceServices services;
        services.repository = sharedRepository();
        services.ensureLibraryRootConfirmed = []() -> QCoro::Task<bool> { co_return true; };
        // A coroutine lambda reads its captures from the lambda object and not from its own frame.
        // The services that hold it must therefore live until the task has finished.
        services.libraryRoot = [this]() -> QCoro::Task<std::optional<QString>> { co_return env.path("Library"); };
        services.wake = [woken](QString id) { *woken << id; };
        services.showError = [errors](QString message) { *errors << message; };
        // A fixed id lets the test find the row it expects. The repository refuses an id that
        // exists, so each further acceptance in a test sets its own.
        services.newId = [] { return QStringLiteral("exec-1"); };
        return services;
    }

    static PlaylistExecutionSubmission submission(bool folder)
    {
        PlaylistExecutionSubmission s;
        s.sourcePlaylistId = QStringLiteral("yt_PL1");
        s.sourceUrl = QStringLiteral("https://www.youtube.com/playlist?list=PL1");
        s.title = QStringLiteral("Trip");
        s.selectionMode = PlaylistExecutionSelectionMode::explicitIds;
        s.selectedVideoIds = {QStringLiteral("a"), QStringLiteral("b")};
        s.createFolder = folder;
        return s;
    }
};

} // namespace

// The acceptances share one database and the same two lists. Each has an id of its own, so a row
// count of 0 for that id shows that this very acceptance stored nothing.
TEST_F(PlaylistExecutionViewsTest, AcceptanceStoresTheCommandAndWakesTheExecution)
{
    QStringList woken;
    QStringList errors;
    // Without a folder and a chosen collection: neither destination nor collection.
    ASSERT_TRUE(awaitTask(acceptPlaylistExecution(acceptance(&woken, &errors), submission(false))));
    // Comparing the whole list also shows that the execution was woken once and not repeatedly.
    EXPECT_EQ(woken, QStringList{"exec-1"});
    EXPECT_EQ(text("SELECT destination_path FROM playlist_execution_sessions WHERE id = 'exec-1'"), "<null>");
    EXPECT_EQ(text("SELECT resolved_collection_id FROM playlist_execution_sessions WHERE id = 'exec-1'"), "<null>");
    EXPECT_EQ(text("SELECT preset_by_video_id_json FROM playlist_execution_sessions WHERE id = 'exec-1'"), "<null>");
    // The submission's title becomes the requested collection name, even when no folder is asked
    // for.
    EXPECT_EQ(text("SELECT requested_collection_name FROM playlist_execution_sessions WHERE id = 'exec-1'"), "Trip");
    EXPECT_EQ(text("SELECT state FROM playlist_execution_sessions WHERE id = 'exec-1'"), "enumerating");

    // A folder under a chosen collection whose folder cannot be resolved: nothing is stored.
    PlaylistExecutionAcceptanceServices failing = acceptance(&woken, &errors);
    failing.newId = [] { return QStringLiteral("exec-2"); };
    failing.destinationCollectionId = [] { return std::optional<QString>(QStringLiteral("col-9")); };
    // The failure is returned as a result and not thrown. The acceptance has to notice it, show
    // its message and answer false before it reaches the repository.
    failing.resolveCollectionPath = [](QString, QString) -> QCoro::Task<Result<QString>> {
        co_return Result<QString>::failure(Exception(QStringLiteral("Collection not found")));
    };
    EXPECT_FALSE(awaitTask(acceptPlaylistExecution(failing, submission(true))));
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlist_execution_sessions WHERE id = 'exec-2'"), 0);
    // The list is never emptied, so its size staying at 1 through the cases below shows that those
    // refusals are silent.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains("Collection not found"));

    // A folder under the library root, with a preset per video; a root not confirmed declines.
    PlaylistExecutionAcceptanceServices rooted = acceptance(&woken, &errors);
    rooted.newId = [] { return QStringLiteral("exec-3"); };
    PlaylistExecutionSubmission withPresets = submission(true);
    FormatPresetExtended audio;
    audio.audioOnly = true;
    // The preset is given for a alone although the submission selects a and b. The stored object
    // is keyed by video id.
    withPresets.presetByVideoId = {{QStringLiteral("a"), audio}};
    ASSERT_TRUE(awaitTask(acceptPlaylistExecution(rooted, withPresets)));
    // The stored destination is the library root itself; the title is not appended to it here.
    EXPECT_EQ(text("SELECT destination_path FROM playlist_execution_sessions WHERE id = 'exec-3'"), env.path("Library"));
    EXPECT_TRUE(text("SELECT preset_by_video_id_json FROM playlist_execution_sessions WHERE id = 'exec-3'")
                    .startsWith(QStringLiteral("{\"a\":{")));
    PlaylistExecutionAcceptanceServices unconfirmed = acceptance(&woken, &errors);
    unconfirmed.newId = [] { return QStringLiteral("exec-4"); };
    unconfirmed.ensureLibraryRootConfirmed = []() -> QCoro::Task<bool> { co_return false; };
    EXPECT_FALSE(awaitTask(acceptPlaylistExecution(unconfirmed, submission(true))));
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlist_execution_sessions WHERE id = 'exec-4'"), 0);
    EXPECT_EQ(errors.size(), 1) << "an unconfirmed root says nothing more";
    // Confirmed, but no root to read back: declined quietly as well.
    PlaylistExecutionAcceptanceServices rootless = acceptance(&woken, &errors);
    rootless.newId = [] { return QStringLiteral("exec-5"); };
    rootless.libraryRoot = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    EXPECT_FALSE(awaitTask(acceptPlaylistExecution(rootless, submission(true))));
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlist_execution_sessions WHERE id = 'exec-5'"), 0);
    EXPECT_EQ(errors.size(), 1) << "a root that is not there says nothing more";
}

// With the starting page size of 20, the 45 items make pages of 20, 20 and 5. The steps build on
// each other: paging, a new page size, a total that shrinks, and in the end the deletion.
TEST_F(PlaylistExecutionViewsTest, TheDetailDialogPagesFortyFiveItemsAndClosesOnceWhenDeletedElsewhere)
{
    // The dialog counts its pages from resolved_total and not from the item rows, so the seed has
    // to state it beside the 45 items it inserts.
    seedSession(QStringLiteral("e45"), QStringLiteral("active"), {{QStringLiteral("resolved_total"), qint64(45)}});
    QList<SeededItem> items;
    for (int n = 0; n < 45; ++n)
        items << SeededItem{QStringLiteral("v%1").arg(n), n < 3 ? QStringLiteral("completed") : QStringLiteral("skeleton")};
    seedItems(QStringLiteral("e45"), items);
    std::unique_ptr<db::WatchQuery> sessions = repository.watchSessions();
    sessions->start();
    // Gives the first answer up to 200 steps of 5 ms, so the dialog is built with the session
    // already known.
    for (int i = 0; i < 200 && !sessions->current().isValid(); ++i)
        QTest::qWait(5);

    PlaylistExecutionDetailServices services;
    services.repository = sharedRepository();
    // The dialog receives the watch as a bare pointer. The watch is declared first and so is
    // destroyed after the dialog.
    services.sessions = sessions.get();
    QList<PlaylistExecutionAction> actions;
    services.onAction = [&actions](PlaylistExecutionAction action) { actions << action; };
    PlaylistExecutionDetailDialog dialog(QStringLiteral("e45"), services);
    int closes = 0;
    QObject::connect(&dialog, &QDialog::finished, [&closes] { ++closes; });
    dialog.show();
    // Polls for up to two seconds and then answers the real size, not whether it succeeded. After
    // a timeout the comparison therefore shows how many items were there.
    auto waitForItems = [&dialog](int count) {
        for (int i = 0; i < 400 && dialog.pageItems().size() != count; ++i)
            QTest::qWait(5);
        return dialog.pageItems().size();
    };
    EXPECT_EQ(waitForItems(20), 20);
    EXPECT_EQ(dialog.pageCount(), 3);
    auto* pager = dialog.findChild<QLabel*>(QStringLiteral("playlist-execution-page-label"));
    EXPECT_EQ(pager->text(), QStringLiteral("1 / 3"));
    // A row's text holds several lines. Cutting off the first makes sure that the status is found
    // below the title and not within it.
    EXPECT_EQ(dialog.findChild<QListWidget*>()->item(0)->text().section('\n', 1).contains(l10n("downloadStatus.completed")), true);
    dialog.setPage(2);
    EXPECT_EQ(waitForItems(5), 5);
    EXPECT_EQ(pager->text(), QStringLiteral("3 / 3"));
    dialog.setPageSize(50);
    // A new page size goes back to the first page, because index 2 of the old pages stands for
    // other items under the new size. All 45 then fit on one page of 50.
    EXPECT_EQ(dialog.pageIndex(), 0);
    EXPECT_EQ(waitForItems(45), 45);
    EXPECT_EQ(pager->text(), QStringLiteral("1 / 1"));

    // A shrinking total shows the last page left, yet keeps the page asked for.
    dialog.setPageSize(20);
    dialog.setPage(2);
    // Only the stored total changes; the 45 item rows remain. With 15 of 20 the label has one page
    // left to show, although index 2 was asked for.
    exec(QStringLiteral("UPDATE playlist_execution_sessions SET resolved_total = 15 WHERE id = 'e45'"));
    for (int i = 0; i < 400 && dialog.total() != 15; ++i)
        QTest::qWait(5);
    EXPECT_EQ(pager->text(), QStringLiteral("1 / 1"));
    EXPECT_EQ(dialog.pageIndex(), 2);
    // The page asked for lies beyond the last one, so there is no next page to go to.
    EXPECT_FALSE(dialog.findChild<QToolButton*>(QStringLiteral("playlist-execution-next-page"))->isEnabled());

    // Deleted from another place: the dialog closes itself once.
    awaitFuture(repository.deleteExecution(QStringLiteral("e45")));
    for (int i = 0; i < 400 && closes == 0; ++i)
        QTest::qWait(5);
    // The short extra wait leaves room for a second close to arrive. Without it the count of 1
    // could be read too early to prove anything.
    QTest::qWait(20);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(dialog.closeScheduled());
}

// A press on the window outside the detail dialog closes it and completes its showing; the press
// reaches nothing under it.
TEST_F(PlaylistExecutionViewsTest, APressOutsideTheDetailDialogClosesIt)
{
    seedSession(QStringLiteral("out"), QStringLiteral("active"), {{QStringLiteral("resolved_total"), qint64(2)}});
    seedItems(QStringLiteral("out"), {SeededItem{QStringLiteral("v0"), QStringLiteral("completed")}});
    std::unique_ptr<db::WatchQuery> sessions = repository.watchSessions();
    sessions->start();
    QWidget host;
    host.setGeometry(40, 40, 1300, 900);
    auto* under = new QPushButton(QStringLiteral("Under"), &host);
    // The button spans y from 4 to 34, so a click on its middle lands at about y 19. That is
    // inside the 32 pixels which the dialog keeps free at the window's edge, and therefore outside
    // the dialog.
    under->setGeometry(4, 4, 80, 30);
    int pressedUnder = 0;
    QObject::connect(under, &QPushButton::clicked, &host, [&] { ++pressedUnder; });
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    PlaylistExecutionDetailServices services;
    services.repository = sharedRepository();
    services.sessions = sessions.get();
    // The task is kept and not awaited, since it finishes when the dialog closes. Awaiting it here
    // would mean that the click below is never made.
    QCoro::Task<> showing = PlaylistExecutionDetailDialog::present(&host, QStringLiteral("out"), services);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The dialog is looked up as a child of the host by a name that ends in the execution's
        // id. It may exist before it is shown, so visibility is part of the condition.
        dialog = host.findChild<QDialog*>(QStringLiteral("download-history-execution-detail-out"));
        return dialog && dialog->isVisible();
    }, 5000));
    EXPECT_EQ(ModalDialogShell::windowMargins(dialog), QMargins(32, 32, 32, 32));
    QTest::mouseClick(under, Qt::LeftButton);
    // This returns only when the showing is complete, so a press that failed to close the dialog
    // would hold the test here. The task is moved because it cannot be copied.
    awaitTask(std::move(showing));
    EXPECT_EQ(pressedUnder, 0);
}

// An item that failed, needs attention or was missed carries its own retry; the others do not.
TEST_F(PlaylistExecutionViewsTest, AFailedItemOfTheDetailDialogIsRetriedOnItsOwn)
{
    seedSession(QStringLiteral("r"), QStringLiteral("needsAttention"), {{QStringLiteral("resolved_total"), qint64(5)}});
    // Five items in five states, of which failed, needs_attention and missed should have a retry
    // button. Completed and queued are there to show that they have none.
    seedItems(QStringLiteral("r"), {{"v0", "completed"}, {"v1", "failed"}, {"v2", "needs_attention"}, {"v3", "missed"}, {"v4", "queued"}});
    std::unique_ptr<db::WatchQuery> sessions = repository.watchSessions();
    sessions->start();
    for (int i = 0; i < 200 && !sessions->current().isValid(); ++i)
        QTest::qWait(5);
    PlaylistExecutionDetailServices services;
    services.repository = sharedRepository();
    services.sessions = sessions.get();
    QStringList retried;
    services.onRetryItem = [&retried](QString videoId) { retried << videoId; };
    PlaylistExecutionDetailDialog dialog(QStringLiteral("r"), services);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.pageItems().size() == 5; }, 5000));
    // The buttons are waited for separately from the items, so the test does not depend on both
    // appearing in the same pass of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.findChildren<QToolButton*>(QStringLiteral("playlist-execution-item-retry")).size() == 3; }, 5000));
    const QList<QToolButton*> retries = dialog.findChildren<QToolButton*>(QStringLiteral("playlist-execution-item-retry"));
    for (QToolButton* retry : retries) {
        EXPECT_EQ(retry->toolTip(), l10n(QStringLiteral("common.retry")));
        retry->click();
    }
    // The order in which the buttons are found is not the point, so the ids are sorted before they
    // are compared. The comparison still shows that each button passed on its own video id, once.
    retried.sort();
    EXPECT_EQ(retried, (QStringList{"v1", "v2", "v3"}));
    // A playlist's header carries the playlist mark; a channel's its platform's.
    // The header icon keeps its name whichever of the two it is.
    const QString iconName = QStringLiteral("playlist-execution-detail-icon-r");
    EXPECT_TRUE(dialog.findChild<QLabel*>(iconName)->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.findChild<PlatformIcon*>());
    exec(QStringLiteral("UPDATE playlist_execution_sessions SET source_kind = 'channel', source_platform = 'youtube' WHERE id = 'r'"));
    // Both kinds of icon carry the same name, so the lookup goes by type: it succeeds once the
    // label has been replaced by a PlatformIcon.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.findChild<PlatformIcon*>(iconName) != nullptr; }, 5000));
    EXPECT_TRUE(dialog.findChild<PlatformIcon*>(iconName)->isVisibleTo(&dialog));
    // Searching for plain widgets finds either kind. A count of 1 shows that the old icon was
    // removed and not merely hidden behind the new one.
    EXPECT_EQ(dialog.findChildren<QWidget*>(iconName).size(), 1);
    // The way back is tried as well, since the dialog stays open and has to swap the icon in both
    // directions.
    exec(QStringLiteral("UPDATE playlist_execution_sessions SET source_kind = 'fixed_collection' WHERE id = 'r'"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.findChild<QLabel*>(iconName) != nullptr; }, 5000));
    EXPECT_TRUE(dialog.findChild<QLabel*>(iconName)->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.findChildren<QWidget*>(iconName).size(), 1);
}

// An item without a download is a placeholder row: its 128 by 72 picture block, its texts (or,
// not read yet, two outline lines), a ring while it is read, its status and, when it failed, its
// own retry; a box only where it can be deleted.
TEST_F(PlaylistExecutionViewsTest, AnItemWithoutADownloadShowsItsPictureTextsStatusAndRing)
{
    seedSession(QStringLiteral("p"), QStringLiteral("active"), {{QStringLiteral("resolved_total"), qint64(4)}});
    seedItems(QStringLiteral("p"), {{"v0", "skeleton"}, {"v1", "enriching"}, {"v2", "failed"}, {"v3", "queued"}});
    // Only v1 has been read, so it has a title and an author. The other three have neither, which
    // brings out what a row shows in place of them.
    exec(QStringLiteral("UPDATE playlist_execution_items SET title = 'Second clip', author = 'Maker' WHERE video_id = 'v1'"));
    std::unique_ptr<db::WatchQuery> sessions = repository.watchSessions();
    sessions->start();
    PlaylistExecutionDetailServices services;
    services.repository = sharedRepository();
    services.sessions = sessions.get();
    services.onRetryItem = [](QString) {};
    PlaylistExecutionDetailDialog dialog(QStringLiteral("p"), services);
    dialog.resize(900, 600);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.findChildren<QWidget*>(QStringLiteral("playlist-execution-placeholder")).size() == 4; }, 5000));
    struct Case {
        const char* key;
        int outlineLines;
        bool ring;
        bool retry;
        bool box;
        QString status;
    };
    // Having no title does not by itself give outline lines: v0, v2 and v3 all lack one, but only
    // the skeleton v0 is outlined. The ring belongs to v1, which is being read, and the failed v2
    // is the only one with a retry and a box.
    const QList<Case> cases{
        {"v0", 2, false, false, false, l10n(QStringLiteral("playlistExecution.waiting"))},
        {"v1", 0, true, false, false, l10n(QStringLiteral("playlistExecution.loadingDetails"))},
        {"v2", 0, false, true, true, l10n(QStringLiteral("downloadStatus.failed"))},
        {"v3", 0, false, false, false, l10n(QStringLiteral("downloadStatus.queued"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto* status = dialog.findChild<QLabel*>(QStringLiteral("playlist-execution-item-status-") + QLatin1String(c.key));
        ASSERT_TRUE(status);
        // The status label lies directly in its row, so its parent is the row, and the other parts
        // are searched there. Searching the whole dialog would also find the parts of the other
        // rows.
        QWidget* row = status->parentWidget();
        EXPECT_EQ(status->text(), c.status);
        EXPECT_LE(status->maximumWidth(), 220);
        // A height of 88 leaves 16 pixels beyond the 72 of the picture.
        EXPECT_GE(row->height(), 88);
        EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("playlist-execution-item-thumbnail"))->size(), QSize(128, 72));
        EXPECT_EQ(row->findChildren<SkeletonLine*>().size(), c.outlineLines);
        EXPECT_EQ(bool(row->findChild<QWidget*>(QStringLiteral("playlist-execution-item-progress"))), c.ring);
        EXPECT_EQ(bool(row->findChild<QToolButton*>(QStringLiteral("playlist-execution-item-retry"))), c.retry);
        EXPECT_EQ(bool(row->findChild<QCheckBox*>(QStringLiteral("playlist-execution-item-selection-") + QLatin1String(c.key))), c.box);
    }
    auto* title = dialog.findChild<QLabel*>(QStringLiteral("playlist-execution-item-status-v1"))->parentWidget()->findChild<QLabel*>(
        QStringLiteral("playlist-execution-item-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Second clip"));
    EXPECT_TRUE(title->font().bold());
    auto* unnamed = dialog.findChild<QLabel*>(QStringLiteral("playlist-execution-item-status-v2"))->parentWidget()->findChild<QLabel*>(
        QStringLiteral("playlist-execution-item-title"));
    ASSERT_TRUE(unnamed);
    // The fallback title counts from 1, while the stored positions start at 0: v2 is at position 2
    // and is called number 3.
    EXPECT_EQ(unnamed->text(), l10n(QStringLiteral("playlistExecution.videoPosition"), {{QStringLiteral("position"), QStringLiteral("3")}}));
    dialog.hide();
    // For a person to look at: the rows in light, dark and Arabic.
    const QString folder = buildDir() + QStringLiteral("/screenshots/execution_detail");
    QDir().mkpath(folder);
    // Both themes with both languages make four rounds. A new dialog is built in each, after
    // theme, language and direction are set, so that no row keeps the look of the round before.
    for (const bool dark : {false, true})
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            ASSERT_TRUE(Localization::instance().load(language));
            // The direction is set explicitly beside the language, for English as well, because
            // the round before it may have left the application running right to left.
            QApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            PlaylistExecutionDetailDialog look(QStringLiteral("p"), services);
            look.resize(900, 600);
            look.show();
            EXPECT_TRUE(QTest::qWaitFor([&] { return look.findChildren<QWidget*>(QStringLiteral("playlist-execution-placeholder")).size() == 4; }, 5000));
            EXPECT_TRUE(look.grab().save(folder + QStringLiteral("/placeholders-%1-%2.png").arg(dark ? "dark" : "light", language)));
            // Its organisation needing attention: the banner under the header, its planned folder muted.
            exec(QStringLiteral("UPDATE playlist_execution_sessions SET organization_state = 'needs_attention', "
                                "destination_path = '/home/user/Videos' WHERE id = 'p'"));
            // The banner exists from the start and is merely hidden, so it can be found at once.
            // It becomes visible when the changed session row has come through the watch.
            auto* banner = look.findChild<QWidget*>(QStringLiteral("playlist-execution-organization-recovery"));
            ASSERT_TRUE(banner);
            EXPECT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 5000));
            EXPECT_TRUE(look.grab().save(folder + QStringLiteral("/organisation-%1-%2.png").arg(dark ? "dark" : "light", language)));
            // The same session row serves the next round, whose first picture has to begin without
            // the banner. The destination path is left as it was set.
            exec(QStringLiteral("UPDATE playlist_execution_sessions SET organization_state = 'ready' WHERE id = 'p'"));
        }
    // Direction, language, theme and style sheet belong to the whole application and not to a
    // dialog. They are put back here so that tests running later in the same process do not
    // inherit Arabic or the dark theme.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
    AppTheme::resetInstalled();
    qApp->setStyleSheet(QString());
}

// A clicked notice of an execution shows home and asks it to open that execution: home opens it
// once (also when the notice was clicked before home was built) and a deleted one opens nothing.
TEST_F(PlaylistExecutionViewsTest, AClickedNoticeOpensItsExecutionOnHome)
{
    seedSession(QStringLiteral("watched"), QStringLiteral("completed"));
    ProviderContainer container;
    const std::function<void(QString)> clicked = sourceExecutionNoticeOpener(container);
    NavigationNotifier& navigation = container.read(navigationProvider);
    // Starts on another tab, since the move to home could not be seen if home were already
    // showing.
    navigation.navigateToTab(destination::settings);
    ASSERT_NE(navigation.state(), destination::home);
    // Clicked before home is there: the execution waits for it.
    clicked(QStringLiteral("watched"));
    EXPECT_EQ(navigation.state(), destination::home);
    // The provider holds the id until somebody takes it. That is how a click made before home
    // exists is not lost.
    EXPECT_EQ(container.read(pendingPlaylistExecutionOpenProvider).value(), std::optional<QString>(QStringLiteral("watched")));

    QWidget screen;
    QStringList opened;
    HomeExecutionViewServices services;
    services.openDetailDialog = [&opened](QWidget*, PlaylistExecutionSession session) -> QCoro::Task<> {
        opened << session.id;
        co_return;
    };
    HomeExecutionViews views(&screen, services);
    // Connecting home also deals with the id that is already waiting, so no further click is
    // needed for the first opening.
    openPendingExecutions(container, &views, sharedRepository());
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 5000));
    EXPECT_EQ(opened, QStringList{"watched"});
    EXPECT_FALSE(container.read(pendingPlaylistExecutionOpenProvider).value()) << "taken";

    // Home already shown; a notice of an execution gone meanwhile opens nothing.
    clicked(QStringLiteral("gone"));
    // The known execution is clicked after the missing one to give the test something to wait for.
    // Once it has opened, the list shows that "gone" added nothing.
    clicked(QStringLiteral("watched"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, 5000));
    EXPECT_EQ(opened, (QStringList{"watched", "watched"}));
    // Disposed by hand while views and screen still exist. Both were declared after the container
    // and would be destroyed before it, although the container was connected to views.
    container.dispose();
}

// Every service only counts its calls, and the counters run on through the whole test. Each
// expectation is therefore the total so far and not the calls of the last step.
TEST_F(PlaylistExecutionViewsTest, HomeOpensAnExecutionWhereItBelongsAndAsksBeforeCancellingAGroup)
{
    QWidget screen;
    int dialogs = 0;
    int panels = 0;
    int cancels = 0;
    int questions = 0;
    int clears = 0;
    // The numbers fit together as a total and its two parts, 4 = 4 + 0 here and 4 = 1 + 3 later. A
    // last number of 0 means that nothing is left to cancel.
    PlaylistExecutionCancellationSummary summary{4, 4, 0};
    HomeExecutionViewServices services;
    services.openDetailDialog = [&dialogs](QWidget*, PlaylistExecutionSession) -> QCoro::Task<> {
        ++dialogs;
        co_return;
    };
    services.chooseOptions = [&panels](PlaylistExecutionSession) -> QCoro::Task<> {
        // Each opening of the choice adds 100, so a value of 100 stands for exactly one.
        panels += 100;
        co_return;
    };
    services.cancel = [&cancels](QString) -> QCoro::Task<> {
        ++cancels;
        co_return;
    };
    // The summary is captured by reference, so assigning a new one further down changes what the
    // next cancel is told.
    services.cancellationSummary = [&summary](QString) -> QCoro::Task<PlaylistExecutionCancellationSummary> {
        co_return summary;
    };
    services.confirmCancel = [&questions](QWidget*, PlaylistExecutionCancelCounts) -> QCoro::Task<bool> {
        ++questions;
        co_return true;
    };
    services.clearSelection = [&clears] { ++clears; };
    HomeExecutionViews views(&screen, services);

    PlaylistExecutionSession group;
    group.id = QStringLiteral("g");
    group.state = PlaylistExecutionState::active;
    awaitTask(views.openExecution(group));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(clears, 2) << "the shared selection is cleared before and after the dialog";
    PlaylistExecutionSession waiting = group;
    waiting.state = PlaylistExecutionState::awaitingChoice;
    awaitTask(views.openExecution(waiting));
    EXPECT_EQ(panels, 100) << "a choice awaited opens the choice, not the dialog";

    // All finished: no question, no cancel. Some left: asked, then cancelled.
    awaitTask(views.handleAction(group, PlaylistExecutionAction::cancel));
    // Gives the event loop a turn, so that a question or a cancel still queued would have been
    // counted before the zeros are checked.
    QTest::qWait(1);
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(cancels, 0);
    summary = {4, 1, 3};
    awaitTask(views.handleAction(group, PlaylistExecutionAction::cancel));
    QTest::qWait(1);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(cancels, 1);
    // The item projection marks a session shown as a single entry. Its cancel skips the question
    // although the summary still has three left.
    PlaylistExecutionSession single = group;
    single.historyProjection = QStringLiteral("item");
    awaitTask(views.handleAction(single, PlaylistExecutionAction::cancel));
    QTest::qWait(1);
    EXPECT_EQ(questions, 1) << "a single item is cancelled at once";
    EXPECT_EQ(cancels, 2);

    // Play order: by playlist index, none last; only finished media.
    auto download = [&group](qint64 id, std::optional<int> index, DownloadStatus status, QString file) {
        DownloadEntity d = DownloadEntity::create(id, QStringLiteral("u"), file, QStringLiteral("/save/") + QString::number(id),
                                                  status, QStringLiteral("youtube"), QDateTime::currentDateTime(),
                                                  QDateTime::currentDateTime());
        // Downloads belong to an execution through the group id. This session has no source
        // playlist, so the id is "batch_g".
        d.playlistId = group.downloadGroupId();
        d.playlistIndex = index;
        return d;
    };
    // The list is in neither index nor id order, so the result cannot come out right by chance.
    // Each download has its own folder, named after its id, which shows later which one was
    // picked.
    const DownloadList list{download(5, std::nullopt, DownloadStatus::completed, "e.mp4"),
                            download(4, 2, DownloadStatus::completed, "b.mp3"),
                            download(3, 1, DownloadStatus::completed, "a.jpg"),
                            download(2, 3, DownloadStatus::downloading, "c.mp4")};
    QList<qint64> order;
    for (const DownloadEntity& d : HomeExecutionViews::playableDownloadsForExecution(group, list))
        order << d.id;
    // Download 3 is a picture and 2 is still loading, so neither can be played. Of the rest, 4 has
    // index 2 and 5 has none, which puts 5 last.
    EXPECT_EQ(order, (QList<qint64>{4, 5}));
    // The folder comes from download 3, which has the lowest index. Being a picture keeps it out
    // of the play order but not out of this choice.
    EXPECT_EQ(HomeExecutionViews::folderForExecution(group, list), QStringLiteral("/save/3"));
}

namespace {

// Finds a row by the video id kept in its user data, among the rows of the page now shown. The
// answer is null for an item that is not there, and the callers here use it unchecked, so they
// must ask for items on the page. They look it up anew each time, since rows can be rebuilt.
QListWidgetItem* detailRow(PlaylistExecutionDetailDialog& dialog, const QString& videoId)
{
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("playlist-execution-items"));
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == videoId)
            return list->item(i);
    return nullptr;
}

// Collects the messages from every top-level window, because a card may hang under any of them.
// The test uses the list to explain a failure and not as a check.
QStringList shownNotices()
{
    QStringList messages;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (const SnackCard* card : top->findChildren<SnackCard*>())
            messages << card->look().message;
    return messages;
}

// How often the shown card of that message was shown in a row (0: not shown).
int noticeRepeats(const QString& message)
{
    // The largest count is taken, not the sum. A dialog with a parent is a top-level window and
    // also a child of that parent, so the same card can be met twice in this walk.
    int repeats = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (const SnackCard* card : top->findChildren<SnackCard*>())
            if (card->look().message == message)
                repeats = std::max(repeats, card->look().repeatCount);
    return repeats;
}

} // namespace

// The steps run on one dialog and build on each other. Five items shrink to three and then to two,
// and questions keeps counting, so a step that must not ask is checked by the number staying the
// same.
TEST_F(PlaylistExecutionViewsTest, TheDetailDialogSelectsAndDeletesItemsWithTheirDownloads)
{
    // v0's file is gone (its removal is staged for undo), v1's and v2's are there (the user is
    // asked once), v3 was cancelled without a download, v4 still waits in the queue.
    writeMediaFile(QStringLiteral("clip.mp4"));
    const qint64 d0 = insertDownload("completed");
    const qint64 d1 = insertDownload("completed");
    const qint64 d2 = insertDownload("completed");
    // Points d1 and d2 at the folder where clip.mp4 was just written. The queue state below is
    // built with the same folders, so the rows and the queue agree on which files are there.
    exec(QStringLiteral("UPDATE downloads SET save_path = ? WHERE id IN (?, ?)"), {env.path("media"), d1, d2});
    seedSession(QStringLiteral("sel"), QStringLiteral("active"), {{QStringLiteral("resolved_total"), qint64(5)}});
    seedItems(QStringLiteral("sel"), {{"v0", "completed", d0}, {"v1", "completed", d1}, {"v2", "completed", d2},
                                      {"v3", "cancelled"}, {"v4", "queued"}});
    // All three downloads share one file name, so the folder alone decides whether the file is
    // found.
    auto entity = [this](qint64 id, const QString& folder) {
        return DownloadEntity::create(id, QStringLiteral("https://v.test/clip"), QStringLiteral("clip.mp4"), folder,
                                      DownloadStatus::completed, QStringLiteral("youtube"), QDateTime::currentDateTime(),
                                      QDateTime::currentDateTime());
    };
    DownloadList queueState{entity(d0, QStringLiteral("/media")), entity(d1, env.path("media")), entity(d2, env.path("media"))};
    std::unique_ptr<db::WatchQuery> sessions = repository.watchSessions();
    sessions->start();

    // The queue deletes what it accepts from the database; it refuses d2.
    int questions = 0;
    // Empty means that the question was declined, while false is a real answer with which the
    // deletion goes on. The ask function reads it by reference, so each step sets it before it
    // deletes.
    std::optional<bool> answer;
    // The undo window runs on a clock of its own, apart from the fixture's. The test can thus keep
    // a removal staged for as long as it likes and then end it in one step.
    auto undoClock = std::make_shared<FakeClock>();
    PlaylistExecutionDetailServices services;
    services.repository = sharedRepository();
    services.sessions = sessions.get();
    // Each call answers a copy of the state as it is at that moment. Downloads that the queue has
    // deleted are therefore gone the next time the dialog asks.
    services.downloads = [&queueState] { return queueState; };
    const auto parts = std::make_shared<ScriptedDownloadQueue>();
    services.downloadsView = [&](QWidget* dialog) -> ExecutionDownloadsView* {
        // The scripted deletion accepts everything but d2, and takes what it accepts out of both
        // the database and queueState, so the two cannot drift apart.
        parts->on.bulkDeleteAcceptedIds = deletingQueue(queueState, {d2});
        DownloadListQueue queue;
        queue.bulk = parts;
        // The view gets the dialog as its parent and is deleted with it, so nothing here has to
        // free it.
        auto* view = new HomeExecutionDownloadsView(queue, dialog);
        // The queue knows v0's file is gone.
        view->setFileMissingIds([d0] { return QSet<qint64>{d0}; });
        view->actions().setClock(undoClock);
        // Stands in for the question on the screen. The counter shows how often the user would
        // have been asked, which must be once per deletion and not once per file.
        view->actions().askDeleteFiles = [&](QString, QString) -> QCoro::Task<std::optional<bool>> {
            ++questions;
            co_return answer;
        };
        return view;
    };
    PlaylistExecutionDetailDialog dialog(QStringLiteral("sel"), services);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.pageItems().size() == 5; }, 5000));
    // Looks an item up on the current page. An unknown id gives an empty item instead of an error,
    // so the callers ask for ids that the page is known to hold.
    auto item = [&dialog](const QString& videoId) {
        for (const PlaylistExecutionItem& i : dialog.pageItems())
            if (i.videoId == videoId)
                return i;
        return PlaylistExecutionItem{};
    };
    auto checkable = [&dialog](const QString& videoId) {
        return bool(detailRow(dialog, videoId)->flags() & Qt::ItemIsUserCheckable);
    };
    auto* checkAll = dialog.findChild<QToolButton*>(QStringLiteral("playlist-execution-check-all"));
    ASSERT_TRUE(checkAll);
    auto* remove = dialog.findChild<QPushButton*>(QStringLiteral("playlist-execution-delete-selected"));

    EXPECT_TRUE(checkable("v3")) << "a cancelled placeholder can be deleted";
    EXPECT_FALSE(checkable("v4")) << "a queued one has no box at all";
    EXPECT_TRUE(checkable("v0"));
    EXPECT_FALSE(remove->isVisible());

    // Select all, then press again: exactly the page's keys and downloads leave the selection.
    dialog.togglePageSelection();
    // The page counts as fully checked although v4 is not chosen, because an item without a box
    // does not take part in the state.
    EXPECT_EQ(dialog.pageSelectionState(), Qt::Checked);
    EXPECT_EQ(checkAll->toolTip(), l10n("batchOps.deselectAll"));
    // This selection holds download ids and nothing else. The placeholder v3 is chosen as well but
    // has no download, so it can be found only among the item keys.
    EXPECT_EQ(dialog.batchSelection(), (QSet<qint64>{d0, d1, d2}));
    EXPECT_TRUE(remove->isVisible());
    dialog.togglePageSelection();
    EXPECT_TRUE(dialog.batchSelection().isEmpty());
    EXPECT_TRUE(dialog.selectedItemKeys().isEmpty());

    // With downloads of the page selected, the shared actions show beside the dialog's delete,
    // without a count or a delete of their own; their deselect clears the dialog's selection.
    auto* bar = dialog.findChild<QWidget*>(QStringLiteral("playlist-execution-batch-actions"));
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isVisible()) << "nothing selected";
    dialog.toggleItemSelection(item("v3"), true);
    EXPECT_FALSE(bar->isVisible()) << "a placeholder has no download for the shared actions";
    EXPECT_TRUE(remove->isVisible());
    // v3 is already chosen, so the page is partly selected and the toggle completes the selection.
    // It clears only a page that is fully selected.
    dialog.togglePageSelection();
    EXPECT_TRUE(bar->isVisible());
    // The shared bar still contains its own delete button, but hidden; the dialog's button takes
    // its place because it has to remove the items as well as their downloads.
    EXPECT_FALSE(bar->findChild<QPushButton*>(QStringLiteral("batch-action-delete"))->isVisible());
    for (QLabel* label : bar->findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisible() && label->text().contains(QStringLiteral("3"))) << "no count of its own";
    EXPECT_TRUE(remove->isVisible());
    {
        const QString folder = buildDir() + QStringLiteral("/screenshots/execution_detail");
        QDir().mkpath(folder);
        dialog.resize(1000, 600);
        // The new width takes effect through the event loop, and the picture and the measurements
        // below depend on it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.width() == 1000; }, 5000));
        // The rows' replaced widgets go first, and the list lays out the new ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/batch-actions.png")));
        // The delete stands among the shared actions, just before their deselect-all, rather
        // than apart at the far end, and it is filled in the error colours, as it takes files
        // off the disk.
        auto* deselect = bar->findChild<QPushButton*>(QStringLiteral("batch-action-deselectAll"));
        ASSERT_TRUE(bar->isAncestorOf(remove));
        // Beyond the placement itself, a common parent is what allows the comparison below:
        // geometry() is relative to the parent, so two buttons under different parents could not
        // be measured against each other.
        EXPECT_EQ(remove->parentWidget(), deselect->parentWidget());
        // The delete must end before the deselect begins, and the gap may be 16 pixels at most.
        // Together this says that the two are neighbours and nothing stands between them.
        EXPECT_GT(deselect->geometry().left(), remove->geometry().right());
        EXPECT_LE(deselect->geometry().left() - remove->geometry().right(), 16);
        const QImage face = remove->grab().toImage();
        // The filled look shades its fill, so the face is measured by hue: the error colour's red
        // leads green and blue, as no neutral or accent fill does.
        const QColor error = QColor::fromRgb(AppTheme::installed().scheme.error);
        // Checks the measure before using it. If the theme's error colour did not lead in red by
        // more than 60, the count below would say nothing about the fill.
        ASSERT_GT(error.red(), error.green() + 60);
        int errorPixels = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x) {
                const QColor pixel = face.pixelColor(x, y);
                // The comparison adds 1 or 0. A pixel of (180, 40, 30), for example, leads by 140
                // and 150 and counts, while a grey with three equal parts does not.
                errorPixels += pixel.red() > pixel.green() + 60 && pixel.red() > pixel.blue() + 60;
            }
        // A third of the face is enough, since the text and the edges of the button also take up
        // pixels.
        EXPECT_GT(errorPixels, face.width() * face.height() / 3);
    }
    bar->findChild<QPushButton*>(QStringLiteral("batch-action-deselectAll"))->click();
    // The bar belongs to the shared actions and the selection to the dialog, so the click has to
    // travel from one to the other before the selection is empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.batchSelection().isEmpty(); }, 5000));
    // The file actions (rename, move, or the overflow that holds them when narrow) need a file on
    // disk: a selection whose only finished download has lost its file does not offer them.
    auto fileActionsOffered = [bar] {
        for (const char* name : {"batch-action-rename", "batch-action-move", "batch-action-more"})
            if (auto* w = bar->findChild<QWidget*>(QString::fromLatin1(name)); w && w->isVisible())
                return true;
        return false;
    };
    dialog.toggleItemSelection(item("v0"), true);
    // The bar has to be showing first. While it is hidden none of its buttons is visible, and the
    // next check would pass without proving anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 5000));
    EXPECT_FALSE(fileActionsOffered()) << "v0's file is missing";
    dialog.toggleItemSelection(item("v1"), true);
    // One file on disk in the selection is enough to bring the file actions, even with v0 still
    // chosen beside it.
    EXPECT_TRUE(QTest::qWaitFor(fileActionsOffered, 5000)) << "v1's file is there";
    dialog.clearSelection();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.batchSelection().isEmpty(); }, 5000));
    // Only a placeholder selected again: the bar is gone and the delete is back in the footer.
    dialog.toggleItemSelection(item("v3"), true);
    EXPECT_FALSE(bar->isVisible());
    // It is the same button object all along, moved between the bar and the footer, so the pointer
    // found at the beginning stays good.
    EXPECT_FALSE(bar->isAncestorOf(remove));
    EXPECT_TRUE(remove->isVisible());
    dialog.toggleItemSelection(item("v3"), false);
    EXPECT_FALSE(remove->isVisible());
    // The keys must be empty as well as the downloads, because a placeholder left in them would be
    // deleted along with the next choice.
    EXPECT_TRUE(dialog.selectedItemKeys().isEmpty());
    EXPECT_EQ(dialog.pageSelectionState(), Qt::Unchecked);
    EXPECT_EQ(checkAll->toolTip(), l10n("batchOps.selectAll"));

    // Declining the file question leaves the item selectable again.
    dialog.toggleItemSelection(item("v1"), true);
    EXPECT_EQ(dialog.pageSelectionState(), Qt::PartiallyChecked);
    answer = std::nullopt;
    // No answer ends the whole deletion: the task finishes, the item is no longer marked as being
    // removed and nothing left the page.
    awaitTask(dialog.deleteSelectedExecutionItems());
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(dialog.removingItemKeys().isEmpty());
    EXPECT_TRUE(checkable("v1"));
    EXPECT_EQ(dialog.pageItems().size(), 5);

    // A missing file is not asked about: its removal is staged, its row shows the placeholder
    // until the undo window has passed, then both items go.
    dialog.clearSelection();
    dialog.toggleItemSelection(item("v0"), true);
    dialog.toggleItemSelection(item("v3"), true);
    awaitTask(dialog.deleteSelectedExecutionItems());
    EXPECT_EQ(questions, 1);
    // The task has returned although nothing is deleted yet. v3 has no download to wait for, but
    // it stays marked together with v0 because both were deleted in one step.
    EXPECT_EQ(dialog.removingItemKeys(), (QSet<QString>{"v0", "v3"}));
    EXPECT_FALSE(detailRow(dialog, "v0")->text().contains("clip.mp4")) << "a staged download is shown as gone";
    EXPECT_FALSE(checkable("v3")) << "an item being removed cannot be chosen again";
    // Moves the undo clock by the full window in one go, which ends the staged removal without
    // real waiting.
    undoClock->advance(DownloadListActions::kUndoWindow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.pageItems().size() == 3; }, 5000));
    EXPECT_TRUE(dialog.removingItemKeys().isEmpty());
    // The download's row must be gone as well as the item. An item that disappeared alone would
    // leave its download behind.
    EXPECT_EQ(number("SELECT COUNT(*) FROM downloads WHERE id = ?", {d0}), 0);

    // Two items asked about once; the queue keeps one download: that item stays, with a warning.
    dialog.clearSelection();
    dialog.toggleItemSelection(item("v1"), true);
    dialog.toggleItemSelection(item("v2"), true);
    answer = false;
    awaitTask(dialog.deleteSelectedExecutionItems());
    // Two files but one more question, which brings the total from 1 to 2.
    EXPECT_EQ(questions, 2);
    // Of v1 and v2 only v1 goes, since the queue refuses d2. Removing an item whose download was
    // kept would leave that download without its item.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.pageItems().size() == 2; }, 5000));
    QStringList ids;
    for (const PlaylistExecutionItem& i : dialog.pageItems())
        ids << i.videoId;
    EXPECT_EQ(ids, QStringList({"v2", "v4"}));
    EXPECT_TRUE(dialog.removingItemKeys().isEmpty());
    // One warning, of the kept item: the queue's own warning of its download came on top of it (a
    // card counted twice).
    const QString warning = l10n("batchOps.partialFailure", {{"succeeded", "1"}, {"failed", "1"}});
    EXPECT_EQ(noticeRepeats(warning), 1) << shownNotices().join(" | ").toStdString();
}

// An execution that failed before listing anything says why under the error mark; the ring stands
// alone until the sessions and the page are read.
TEST_F(PlaylistExecutionViewsTest, AFailedExecutionWithoutItemsShowsItsErrorUnderTheMark)
{
    // The session failed and has no items at all, so the error summary is the only thing the
    // dialog can show.
    seedSession(QStringLiteral("bad"), QStringLiteral("failed"), {{QStringLiteral("error_summary"), QStringLiteral("The playlist is private")}});
    std::unique_ptr<db::WatchQuery> sessions = repository.watchSessions();
    PlaylistExecutionDetailServices services;
    services.repository = sharedRepository();
    services.sessions = sessions.get();
    PlaylistExecutionDetailDialog dialog(QStringLiteral("bad"), services);
    dialog.show();
    auto* ring = dialog.findChild<QWidget*>(QStringLiteral("playlist-execution-detail-progress"));
    ASSERT_TRUE(ring);
    // The watch has not been started yet, which holds the dialog in its waiting state for as long
    // as the test needs to look at it.
    EXPECT_TRUE(ring->isVisible()) << "nothing is read yet";
    sessions->start();
    auto* message = dialog.findChild<QLabel*>(QStringLiteral("playlist-execution-detail-message"));
    // The message label exists from the start and is hidden, so the test waits for it to become
    // visible and not for it to appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return message->isVisible(); }, 5000));
    EXPECT_EQ(message->text(), QStringLiteral("The playlist is private"));
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("playlist-execution-detail-message-icon"))->isVisible());
    EXPECT_FALSE(ring->isVisible());
    // The list gives its place to the message; an empty list beside it would look like an
    // execution with nothing in it.
    EXPECT_FALSE(dialog.findChild<QListWidget*>()->isVisible());
    const QString shots = buildDir() + QStringLiteral("/screenshots/playlist_execution_views");
    QDir().mkpath(shots);
    dialog.grab().save(shots + QStringLiteral("/failed-without-items.png"));
}

// A live watch says when its stream is planned only while it waits for it: once the stream is
// being checked or recovered, the status says that alone.
TEST_F(PlaylistExecutionViewsTest, OnlyAWaitingLiveWatchShowsItsPlannedStart)
{
    seedSession(QStringLiteral("w"), QStringLiteral("active"));
    seedItems(QStringLiteral("w"), {{"waits", "skeleton", std::nullopt, std::nullopt, QStringLiteral("liveWatch")},
                                    {"checks", "skeleton", std::nullopt, std::nullopt, QStringLiteral("liveWatch")},
                                    {"recovers", "skeleton", std::nullopt, std::nullopt, QStringLiteral("liveWatch")}});
    const QDateTime planned = QDateTime(QDate(2026, 5, 4), QTime(18, 30), Qt::UTC);
    // The update has no condition, so all three items get the same planned start. If two of them
    // do not show it, the reason is their state and not a missing time.
    exec(QStringLiteral("UPDATE playlist_execution_items SET scheduled_start_at = ?"), {planned.toSecsSinceEpoch()});
    // A lease on the probe marks the stream as being checked right now, and this alone separates
    // the item from the one that waits.
    exec(QStringLiteral("UPDATE playlist_execution_items SET probe_lease_owner_id = 'probe-1' WHERE video_id = 'checks'"));
    exec(QStringLiteral("UPDATE playlist_execution_items SET archive_fallback_state = 'startup_grace_retry' WHERE video_id = 'recovers'"));
    std::unique_ptr<db::WatchQuery> sessions = repository.watchSessions();
    sessions->start();
    PlaylistExecutionDetailServices services;
    services.repository = sharedRepository();
    services.sessions = sessions.get();
    PlaylistExecutionDetailDialog dialog(QStringLiteral("w"), services);
    dialog.resize(900, 600);
    dialog.show();
    // The time is stored as seconds since the epoch and shown as local time. Building the expected
    // text through the same conversion and formatter keeps the test independent of the time zone
    // it runs in.
    const QString when = Formatters::formatDateTime(planned.toLocalTime());
    const struct {
        const char* key;
        QString status;
    } cases[] = {
        {"waits", l10n(QStringLiteral("playlistExecution.waitingForLive")) + QStringLiteral("  \u00b7  ") + when},
        {"checks", l10n(QStringLiteral("playlistExecution.checkingLive"))},
        {"recovers", l10n(QStringLiteral("playlistExecution.recovering"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        OneLineLabel* status = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The label is looked up and kept in one expression, so status points to the found
                // label as soon as the wait succeeds.
                return (status = dialog.findChild<OneLineLabel*>(QStringLiteral("playlist-execution-item-status-") + QLatin1String(c.key))) !=
                       nullptr;
            },
            5000));
        // A one-line label may shorten what it shows to its width. The full text is compared, so
        // the window's size has no influence here.
        EXPECT_EQ(status->fullText(), c.status);
    }
}

// An items page that cannot be read says why in place of the list, and keeps saying it while the
// execution itself changes around it (each change redraws the dialog).
TEST_F(PlaylistExecutionViewsTest, AnItemsPageThatCannotBeReadKeepsItsErrorThroughLaterChanges)
{
    seedSession(QStringLiteral("p"));
    seedItems(QStringLiteral("p"), {{"v0", "queued"}, {"v1", "skeleton"}});
    // Takes the items table away under its name, so that reading a page fails for real while the
    // sessions remain readable. The dialog thus knows its execution and lacks only the items.
    exec(QStringLiteral("ALTER TABLE playlist_execution_items RENAME TO playlist_execution_items_away"));
    std::unique_ptr<db::WatchQuery> sessions = repository.watchSessions();
    PlaylistExecutionDetailServices services;
    services.repository = sharedRepository();
    services.sessions = sessions.get();
    PlaylistExecutionDetailDialog dialog(QStringLiteral("p"), services);
    dialog.show();
    sessions->start();
    auto* message = dialog.findChild<QLabel*>(QStringLiteral("playlist-execution-detail-message"));
    auto* list = dialog.findChild<QListWidget*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return message->isVisible(); }, 5000));
    const QString error = message->text();
    // The message must carry the database's own reason, which names the table that could not be
    // read.
    EXPECT_TRUE(error.contains(QStringLiteral("playlist_execution_items"))) << error.toStdString();
    EXPECT_FALSE(list->isVisible());

    int changes = 0;
    // Connected after the first answer has been shown, so the counter sees only changes that come
    // later, such as the new title.
    QObject::connect(sessions.get(), &db::WatchQuery::changed, &dialog, [&changes] { ++changes; });
    exec(QStringLiteral("UPDATE playlist_execution_sessions SET title = 'Renamed' WHERE id = 'p'"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 5000));
    // Lets redrawing that the change has queued take place before the checks. Otherwise they might
    // look at the dialog as it was before the redraw.
    QCoreApplication::processEvents();
    EXPECT_TRUE(message->isVisible()) << "the error stays in place of the list";
    EXPECT_EQ(message->text(), error);
    EXPECT_FALSE(list->isVisible());
    // The ring must not come back either: the page was read and failed, so the dialog is no longer
    // waiting for it.
    EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("playlist-execution-detail-progress"))->isVisible());
}

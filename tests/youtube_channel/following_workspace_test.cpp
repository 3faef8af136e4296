// The following workspace over a real SQLite file, offscreen: rows and their status lines, sort
// and filter, the feed's new-only toggle and older pages up to 500, ticks kept by failed
// admissions, and a schedule change that cannot be stored.

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/database/app_database.h"
#include "core/l10n/localization.h"
#include "core/database/sqlite_connection.h"
#include "features/youtube_channel/presentation/following_watch_settings_dialog.h"
#include "features/youtube_channel/presentation/following_workspace/following_rules.h"
#include "features/youtube_channel/presentation/following_workspace/following_workspace.h"
#include "features/youtube_channel/presentation/providers/youtube_channel_providers.h"
#include "quiet_subscription_repository.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/shown_label_text.h"
#include "support/tab_walk.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/services/error_reporter_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/desktop_appearance.h"
#include "core/theme/app_theme.h"
#include "features/youtube_channel/domain/entities/followed_source_identity.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvo::test {
namespace {

// Joins a SQLite file in the test's temporary folder, a fake clock and a provider container whose
// outside services are replaced by recorders. Tests write through local, build the window with
// open(), and call settle() before looking at it, because database changes reach the workspace
// later through its watches.
class FollowingWorkspaceTest : public TempEnvTest {
protected:
    FollowingWorkspaceTest()
        : clock(std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(1, 0), Qt::UTC))),
          database(std::make_shared<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")}))
    {
        // The rows and status lines are checked in the words a user reads.
        Localization::instance().load(QStringLiteral("en"));
        // The overrides come before the data source is read at the end of this constructor, so
        // that it is built on the test's own database.
        container.overrideWithValue(db::databaseProvider, database);
        container.overrideWith(followingServicesProvider, [this](ProviderRef&) {
            auto services = std::make_shared<FollowingServices>();
            services->clock = clock;
            services->signIn = [this](QWidget*, QString platform, QString loginUrl) -> QCoro::Task<bool> {
                // The request is recorded before the gate is awaited, so a test can see that a
                // sign-in has begun while it is still open.
                signIns << QStringList{platform, loginUrl};
                // With no gate set, the sign-in answers straight away with signInAnswer.
                if (signInGate)
                    co_await *signInGate;
                co_return signInAnswer;
            };
            services->dropCookieFile = [this](QString url) { droppedCookieFiles << url; };
            return services;
        });
        container.overrideWith(channelSubscriptionRepositoryProvider, [this](ProviderRef&) {
            return std::make_shared<AsyncValue<std::shared_ptr<ChannelSubscriptionRepository>>>(
                [repository = repository]() -> QCoro::Task<std::shared_ptr<ChannelSubscriptionRepository>> {
                    co_return repository;
                });
        });
        // Kept by the fixture so tests can change the stored data directly, behind the workspace's
        // back.
        local = container.readShared(channelSubscriptionLocalDataSourceProvider);
    }
    ~FollowingWorkspaceTest() override
    {
        // The workspace was built on the container, so it has to go before the container is
        // disposed. The translations are unloaded last, when no widget is left to ask for them.
        workspace.reset();
        container.dispose();
        Localization::instance().unload();
    }

    // Subscribes a source and stores one finished check for it. The first unread uploads are
    // marked new and the rest are not: 3 items with 1 unread stores id-0 as new, then id-1 and
    // id-2 as already known.
    void follow(const QString& id, const QString& name, int items, int unread)
    {
        // The handle is the id in lower case, so "UCa" becomes "@uca". The source filter test
        // relies on this.
        awaitTask(local->subscribe({.id = id, .title = name, .uploaderId = "@" + id.toLower(),
                                    .webpageUrl = "https://www.youtube.com/@" + id.toLower()}));
        ChannelSubscriptionLocalDataSource::Discovery discovery;
        // Upload n was published n + 1 minutes ago, so the times are distinct and upload 0 is the
        // newest.
        for (int n = 0; n < items; ++n)
            discovery.candidates << SubscriptionDiscoveryCandidate{
                .remoteMediaId = QStringLiteral("%1-%2").arg(id).arg(n),
                .sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=%1%2").arg(id).arg(n),
                .title = QStringLiteral("%1 upload %2").arg(name).arg(n),
                .publishedAt = clock->now().addSecs(-60 * (n + 1)),
                .isNew = n < unread};
        discovery.sourceId = id;
        discovery.now = clock->now();
        // A source without uploads stores the empty-channel marker as its baseline, because there
        // is no newest id to name.
        discovery.latestVideoId = items ? QStringLiteral("%1-0").arg(id) : kEmptyChannelBaseline;
        // The next check lies a day past the fake clock's present time, so the source is not due
        // while the test runs.
        discovery.nextCheckAt = clock->now().addDays(1);
        awaitTask(local->reconcileDiscovery(discovery));
    }
    // May be called again within a test. The new workspace is built before the old one is
    // destroyed, so widget pointers taken earlier must be looked up again.
    void open(FollowingWorkspaceHost host = {})
    {
        workspace = std::make_unique<FollowingWorkspace>(container, std::move(host));
        workspace->resize(1200, 800);
        settle();
    }
    // Until the watches have delivered what the database holds.
    void settle()
    {
        // The first wait lets work already queued begin. The loop then runs until 300 ms pass
        // without a rebuild, so a call takes at least about 350 ms and ends only once the window
        // is quiet.
        QTest::qWait(50);
        QSignalSpy rebuilt(workspace.get(), &FollowingWorkspace::rebuilt);
        while (rebuilt.wait(300)) {
        }
    }
    QStringList sourceNames() const
    {
        QStringList names;
        for (const SubscribedChannel& s : workspace->visibleSources())
            names << s.channelName;
        return names;
    }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<db::AppDatabase> database;
    // Initialised here, so it already exists when the constructor's body captures it. Tests read
    // from it which sources were asked to be checked.
    std::shared_ptr<QuietSubscriptionRepository> repository = std::make_shared<QuietSubscriptionRepository>();
    // One entry for a sign-in request: the platform, then the address of its login page.
    QList<QStringList> signIns;
    bool signInAnswer = true;
    // A sign-in that stays open until the test lets it end.
    std::optional<QFuture<void>> signInGate;
    QStringList droppedCookieFiles;
    ProviderContainer container;
    std::shared_ptr<ChannelSubscriptionLocalDataSource> local;
    // Declared after the container it refers to, so even the implicit order of destruction would
    // take it down first.
    std::unique_ptr<FollowingWorkspace> workspace;
};

// Several rows meet more than one condition at once, and it is those that fix the order of the
// rules; the others show a single rule alone.
TEST_F(FollowingWorkspaceTest, StatusLinesFollowTheFirstRuleThatApplies)
{
    const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    SubscribedChannel base;
    base.channelId = QStringLiteral("UC1");
    // Three hours before now, so a source that no rule singles out reads "Checked 3h ago".
    base.lastChecked = now.addSecs(-3 * 3600);
    struct Case {
        const char* name;
        std::function<void(SubscribedChannel&)> change;
        qint64 unread;
        QString text;
    };
    // The overlapping rows give the precedence: an incomplete check beats paused, paused beats
    // failed, and failed beats 5 unread items. A needed sign-in also beats a count of 3 failures.
    const QList<Case> cases{
        {"checked", [](SubscribedChannel&) {}, 0, "Checked 3h ago"},
        {"never checked", [](SubscribedChannel& s) { s.lastChecked.reset(); }, 0, "Not checked yet"},
        {"unread", [](SubscribedChannel&) {}, 3, "3 new"},
        {"paused and failed", [](SubscribedChannel& s) { s.isPaused = true; s.consecutiveFailureCount = 2; }, 0, "Paused"},
        {"failed", [](SubscribedChannel& s) { s.consecutiveFailureCount = 1; }, 5, "Check failed"},
        {"cursor miss wins", [](SubscribedChannel& s) { s.isPaused = true; s.lastCheckErrorCode = "bounded_cursor_miss"; }, 0,
         "Check incomplete"},
        {"instagram sign-in",
         [](SubscribedChannel& s) {
             // The platform is read from the id's prefix, so the base id "UC1" has to be replaced
             // for the sign-in rule to apply.
             s.channelId = "instagram:1";
             s.lastCheckErrorCode = "authentication_required";
             s.consecutiveFailureCount = 3;
         },
         0, "Needs sign-in"},
        {"automatic without settings",
         [](SubscribedChannel& s) { s.watchMode = SubscriptionWatchMode::notifyAndAutoDownload; }, 0, "Review watch settings"},
    };
    for (const Case& c : cases) {
        // A fresh copy for this case, so that one case's change does not carry into the next.
        SubscribedChannel source = base;
        c.change(source);
        EXPECT_EQ(FollowingRules::statusText(source, c.unread, now), c.text) << c.name;
    }
    // A feed row's third line: its admission, then its download's status, then the history.
    struct RowCase {
        SubscriptionAdmissionState admission;
        std::optional<QString> download;
        const char* label;
    };
    // The admission is looked at first: an item still being admitted says so even though a
    // completed download is on record. Once admitted, a missing or unrecognised download status
    // falls back to the history text.
    const QList<RowCase> rows{
        {SubscriptionAdmissionState::admitting, QStringLiteral("completed"), "Adding to downloads..."},
        {SubscriptionAdmissionState::failed, std::nullopt, "Could not add to downloads"},
        {SubscriptionAdmissionState::admitted, QStringLiteral("pending"), "Queued"},
        {SubscriptionAdmissionState::admitted, QStringLiteral("downloading"), "Downloading"},
        {SubscriptionAdmissionState::admitted, QStringLiteral("paused"), "Paused"},
        {SubscriptionAdmissionState::admitted, QStringLiteral("completed"), "Downloaded"},
        {SubscriptionAdmissionState::admitted, QStringLiteral("failed"), "Download failed"},
        {SubscriptionAdmissionState::admitted, QStringLiteral("cancelled"), "Cancelled"},
        {SubscriptionAdmissionState::admitted, std::nullopt, "In Download History"},
        {SubscriptionAdmissionState::admitted, QStringLiteral("unknown"), "In Download History"},
    };
    for (const RowCase& row : rows) {
        SubscriptionDiscoveredItem item;
        item.admissionState = row.admission;
        item.downloadStatus = row.download;
        EXPECT_EQ(FollowingRules::admissionLabel(item), row.label) << row.download.value_or("none").toStdString();
    }
    // Going back 24 hours from 01:00 on 10 March gives 01:00 on 9 March, which is then rounded
    // down to midnight UTC. The window therefore covers 25 hours here.
    EXPECT_EQ(FollowingRules::recentCutOff(QDateTime(QDate(2026, 3, 10), QTime(1, 0), Qt::UTC), 24),
              QDateTime(QDate(2026, 3, 9), QTime(0, 0), Qt::UTC))
        << "24 hours at 01:00 UTC reach back to the start of the previous day";
}

// Follows one set of sources through sorting, filtering, ticking, selecting and unfollowing. The
// steps build on each other, so their order matters.
TEST_F(FollowingWorkspaceTest, SourcesSortAndFilterAndTheFeedFollowsTheSelection)
{
    follow(QStringLiteral("UCa"), QStringLiteral("Zebra Talks"), 3, 1);
    follow(QStringLiteral("UCb"), QStringLiteral("alpine news"), 4, 3);
    follow(QStringLiteral("UCc"), QStringLiteral("Mellow"), 0, 0);
    open();
    // The unread counts are 3, 1 and 0.
    EXPECT_EQ(sourceNames(), (QStringList{"alpine news", "Zebra Talks", "Mellow"})) << "most unread first";
    workspace->setSort(FollowingWorkspace::ChannelSort::name);
    // The order by name ignores case. By character code the capital "Z" would stand before the
    // small "a" and put Zebra Talks first.
    EXPECT_EQ(sourceNames(), (QStringList{"alpine news", "Mellow", "Zebra Talks"}));
    workspace->setSourceFilter(QStringLiteral("@uca"));
    EXPECT_EQ(sourceNames(), (QStringList{"Zebra Talks"})) << "the handle matches";
    workspace->setSourceFilter(QStringLiteral("nothing"));
    EXPECT_TRUE(sourceNames().isEmpty());
    EXPECT_TRUE(workspace->findChild<QLabel*>(QStringLiteral("following-no-source-match"))->isVisibleTo(workspace.get()));
    workspace->setSourceFilter(QString());

    // All sources together hold 3 + 4 + 0 uploads; with new-only on, 1 + 3 of them remain.
    EXPECT_EQ(workspace->visibleItems().size(), 7);
    workspace->setNewOnly(true);
    EXPECT_EQ(workspace->visibleItems().size(), 4);
    // Ticked while the whole feed is shown, so that selecting a source below has a tick to clear.
    workspace->setItemTicked(workspace->visibleItems().first().id, true);
    const SubscribedChannel alpine = *awaitTask(local->getByChannelId(QStringLiteral("UCb")));
    workspace->selectSource(alpine.id);
    settle();
    // The source has 4 uploads, 3 of them unread, so a count of 3 would mean the new-only toggle
    // was still on.
    EXPECT_EQ(workspace->visibleItems().size(), 4) << "selecting turns new-only off";
    EXPECT_TRUE(workspace->tickedVisibleIds().isEmpty()) << "and clears the ticks";
    EXPECT_EQ(workspace->findChild<QLabel*>(QStringLiteral("following-feed-title"))->text(), "alpine news");
    EXPECT_EQ(workspace->findChild<QPushButton*>(QStringLiteral("following-feed-new"))->text(), "New 3");

    // The selected source goes away: the feed returns to all sources.
    awaitTask(local->unsubscribe(QStringLiteral("UCb")));
    settle();
    // The provider holds an optional row id, and empty means all sources. Left pointing at the
    // removed row, it would keep the feed empty.
    EXPECT_FALSE(container.read(selectedSubscriptionIdProvider).value());
    EXPECT_EQ(workspace->visibleItems().size(), 3);
}

// The host's filter typed while one source is selected looks through every source; blanks
// filter nothing and leave the selection and the number of items shown alone.
TEST_F(FollowingWorkspaceTest, AFilterTypedOverASelectedSourceSearchesEverySource)
{
    // Sixty uploads are more than one page of 50, so loading older ones raises the limit to 100
    // and makes a later reset visible.
    follow(QStringLiteral("UCa"), QStringLiteral("Zebra Talks"), 60, 0);
    follow(QStringLiteral("UCb"), QStringLiteral("alpine news"), 4, 3);
    open();
    const SubscribedChannel zebra = *awaitTask(local->getByChannelId(QStringLiteral("UCa")));
    workspace->selectSource(zebra.id);
    settle();
    workspace->loadOlder();
    settle();
    // Asserted before the query is typed, since the checks below mean nothing unless the limit has
    // moved from its starting 50.
    ASSERT_EQ(container.read(subscriptionFeedLimitProvider).value(), 100);

    workspace->setQuery(QStringLiteral("   "));
    settle();
    EXPECT_EQ(container.read(selectedSubscriptionIdProvider).value(), std::optional<qint64>(zebra.id));
    EXPECT_EQ(container.read(subscriptionFeedLimitProvider).value(), 100);
    EXPECT_EQ(workspace->visibleItems().size(), 60);

    workspace->setQuery(QStringLiteral("alpine"));
    settle();
    EXPECT_FALSE(container.read(selectedSubscriptionIdProvider).value());
    // A real query drops the selection and also takes the limit back to the first page, so the
    // search does not inherit the paging of the source left behind.
    EXPECT_EQ(container.read(subscriptionFeedLimitProvider).value(), 50);
    EXPECT_EQ(workspace->visibleItems().size(), 4) << "the other source's uploads are found";
    // For a person to look at: sources and uploads without pictures show what they stand for.
    const QString folder = buildDir() + QStringLiteral("/screenshots/youtube_channel");
    // QWidget::grab() gives a pixmap, and saving it does not create missing folders, so the path
    // is made first.
    QDir().mkpath(folder);
    workspace->show();
    settle();
    EXPECT_TRUE(workspace->grab().save(folder + QStringLiteral("/following_workspace_filtered.png")));
}

// A channel that names itself in markup: its row, the feed's title and its items' lines show the
// characters it sent, never an image, a link or a 300 px heading.
TEST_F(FollowingWorkspaceTest, AChannelNamedInMarkupIsShownAsWritten)
{
    const QString name = markupName();
    follow(QStringLiteral("UCm"), name, 1, 1);
    open();
    // The stored row's own id is what selects a source, not its channel id, so it is looked up
    // here. The result is dereferenced unchecked and relies on follow() having stored it.
    workspace->selectSource(awaitTask(local->getByChannelId(QStringLiteral("UCm")))->id);
    settle();
    EXPECT_TRUE(showsAsWritten(workspace->findChild<QLabel*>(QStringLiteral("following-feed-title")), name));
    // The row and the item's line cut the name to their width, letter by letter.
    QLabel* row = workspace->findChild<QLabel*>(QStringLiteral("following-source-name"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(showsAsWritten(row, name)) << shownLabelText(row).toStdString();
    // The item's line: the channel's name and the date, cut to its width.
    int lines = 0;
    // Every label in the window is looked at, as the item's title and its line are not picked out
    // by name here.
    for (QLabel* label : workspace->findChildren<QLabel*>()) {
        // Whole, followed by more (the line's date), or cut to the label's width.
        const QString shown = shownLabelText(label);
        // A cut label ends in an ellipsis, which is taken off so that the rest can be compared
        // with the start of the name.
        const QString kept = shown.endsWith(QChar(0x2026)) ? shown.chopped(1) : shown;
        // More than 8 characters must be left, so that an empty or very short label does not count
        // as a match merely because the name begins with it.
        lines += kept.size() > 8 && (shown.startsWith(name) || name.startsWith(kept)) ? 1 : 0;
    }
    EXPECT_GE(lines, 4) << "the feed's title, the row, the item's title and its line";
}

// A source's handle is marked with its site's drawing: each site its own.
TEST_F(FollowingWorkspaceTest, EachHandleIsMarkedWithItsSitesDrawing)
{
    // One source for each of the three platforms. A plain id means YouTube, while the other two
    // get their prefix from the storage id helpers.
    follow(QStringLiteral("UCy"), QStringLiteral("Tube"), 0, 0);
    awaitTask(local->subscribe({.id = FollowedSourceIdentity::tiktokStorageId(QStringLiteral("dancer")), .title = QStringLiteral("Dancer"),
                                .uploaderId = QStringLiteral("dancer"), .webpageUrl = QStringLiteral("https://www.tiktok.com/@dancer")}));
    awaitTask(local->subscribe({.id = FollowedSourceIdentity::instagramStorageId(QStringLiteral("cafe")), .title = QStringLiteral("Cafe"),
                                .uploaderId = QStringLiteral("cafe"), .webpageUrl = QStringLiteral("https://www.instagram.com/cafe/")}));
    open();
    QList<QImage> marks;
    for (const QString& id : {QStringLiteral("UCy"), FollowedSourceIdentity::tiktokStorageId(QStringLiteral("dancer")),
                              FollowedSourceIdentity::instagramStorageId(QStringLiteral("cafe"))}) {
        // Row widgets are named after the database row id, so the storage id has to be turned into
        // that first.
        const qint64 rowId = awaitTask(local->getByChannelId(id))->id;
        QWidget* row = workspace->findChild<QWidget*>(QStringLiteral("following_channel_%1").arg(rowId));
        ASSERT_TRUE(row) << id.toStdString();
        auto* mark = row->findChild<QLabel*>(QStringLiteral("following-source-platform"));
        ASSERT_TRUE(mark) << id.toStdString();
        const QImage drawn = mark->pixmap().toImage();
        ASSERT_FALSE(drawn.isNull());
        // The drawing is compared with those collected so far, which over three sources covers all
        // three pairs.
        for (const QImage& other : std::as_const(marks))
            EXPECT_NE(drawn, other) << id.toStdString();
        marks << drawn;
    }
    // For a person to look at: the source pane in light, dark and Arabic.
    const QString folder = buildDir() + QStringLiteral("/screenshots/youtube_channel");
    QDir().mkpath(folder);
    for (const bool dark : {false, true})
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            ASSERT_TRUE(Localization::instance().load(language));
            QApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            // Opened anew for this look, so that the widgets are built under the theme, language
            // and direction just set.
            open();
            workspace->show();
            settle();
            EXPECT_TRUE(workspace->grab().save(folder + QStringLiteral("/following_sources-%1-%2.png").arg(dark ? "dark" : "light", language)));
        }
    // Direction, language and theme belong to the whole process, so they are put back for the
    // tests that follow.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
    AppTheme::resetInstalled();
}

// More uploads are stored than the feed will show, 520 against 500, so that it is the limit and
// not the end of the data that stops the paging.
TEST_F(FollowingWorkspaceTest, OlderItemsLoadInStepsOfFiftyUpTo500)
{
    follow(QStringLiteral("UCa"), QStringLiteral("Busy"), 520, 0);
    open();
    EXPECT_EQ(workspace->visibleItems().size(), 50);
    EXPECT_TRUE(workspace->hasMore());
    // Nine steps take the limit from 50 to 500. The three left over check that further calls do
    // not push it past that.
    for (int i = 0; i < 12; ++i) {
        workspace->loadOlder();
        settle();
    }
    EXPECT_EQ(container.read(subscriptionFeedLimitProvider).value(), 500);
    EXPECT_EQ(workspace->visibleItems().size(), 500);
    // Twenty older uploads are still stored, so this is false because of the limit and not because
    // nothing is left.
    EXPECT_FALSE(workspace->hasMore()) << "no load-older row at the limit";
}

// Two failures with opposite results: a tick stays so that the user can try again, while a
// schedule goes back to the value that is really stored.
TEST_F(FollowingWorkspaceTest, AFailedAdmissionKeepsItsTickAndAFailedScheduleChangeRestores)
{
    follow(QStringLiteral("UCa"), QStringLiteral("Alpha"), 2, 2);
    open();
    const QList<SubscriptionDiscoveredItem> items = workspace->visibleItems();
    ASSERT_EQ(items.size(), 2);
    workspace->tickAllVisible(true);
    // No admission road: nothing is admitted, both stay ticked.
    awaitTask(workspace->admitItems(items));
    // Both ticks remain, and the admitting state has ended, so the same items can be sent again.
    EXPECT_EQ(workspace->tickedVisibleIds().size(), 2);
    EXPECT_FALSE(workspace->isAdmitting());

    // A change that succeeds comes first. It gives the later failure a value to go back to, and
    // one other than the hourly default that unreadable text falls back to.
    awaitTask(workspace->setSchedule(SubscriptionScanSchedule::daily));
    EXPECT_EQ(workspace->shownSchedule(), SubscriptionScanSchedule::daily);
    EXPECT_EQ(awaitTask(local->getScanSchedule()), SubscriptionScanSchedule::daily);
    // The settings table cannot be written: the previous schedule is shown again.
    awaitFuture(database->run<qint64>([](db::SqliteConnection& c) {
        return c.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON app_settings BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }));
    // Inserts are refused as well as updates, so the save fails whichever statement it uses to
    // write the setting.
    awaitFuture(database->run<qint64>([](db::SqliteConnection& c) {
        return c.execute(QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON app_settings BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }));
    awaitTask(workspace->setSchedule(SubscriptionScanSchedule::manual));
    // Manual was asked for and refused. Showing it would tell the user that checks had stopped
    // while daily was still stored.
    EXPECT_EQ(workspace->shownSchedule(), SubscriptionScanSchedule::daily);
}

// Walks through the reasons automatic download is refused. The steps share one set of inputs, and
// each mends the reason before it so that the next can show.
TEST_F(FollowingWorkspaceTest, WatchSettingsRefuseWhatCannotDownloadByItself)
{
    FollowingWatchSettingsDialog::Inputs inputs;
    inputs.source.channelName = QStringLiteral("Alpha");
    inputs.activePresetId = QStringLiteral("1080p_mp4");
    inputs.activePreset.name = QStringLiteral("1080p");
    // A relative folder matters only once the dialog has to download by itself, so notify-only can
    // still be saved with it.
    inputs.downloadPath = QStringLiteral("relative/folder");
    inputs.now = clock->now();
    {
        FollowingWatchSettingsDialog dialog(inputs);
        EXPECT_TRUE(dialog.saveButton()->isEnabled()) << "notify only needs nothing";
        dialog.setMode(SubscriptionWatchMode::notifyAndAutoDownload);
        EXPECT_EQ(dialog.errorCode(), QStringLiteral("invalid_destination"));
        EXPECT_FALSE(dialog.saveButton()->isEnabled());
    }
    inputs.downloadPath = env.path("Downloads");
    inputs.useManualMode = true;
    {
        FollowingWatchSettingsDialog dialog(inputs);
        dialog.setMode(SubscriptionWatchMode::notifyAndAutoDownload);
        EXPECT_EQ(dialog.errorCode(), QStringLiteral("manual_mode_enabled"));
    }
    // Manual mode is switched off again, leaving the preset's fallback as the one thing wrong.
    // Blocking stops to ask when no format fits, which an unattended download cannot do.
    inputs.useManualMode = false;
    inputs.activePreset.fallbackBehavior = FormatPresetFallback::block;
    {
        FollowingWatchSettingsDialog dialog(inputs);
        dialog.setMode(SubscriptionWatchMode::notifyAndAutoDownload);
        EXPECT_EQ(dialog.errorCode(), QStringLiteral("interactive_preset_fallback"));
    }
    inputs.activePreset.fallbackBehavior = FormatPresetFallback::nearest;
    // Set on the source, this must come back in the saved choice although the test does not touch
    // it in the dialog.
    inputs.source.autoDownloadLookbackHours = 48;
    {
        FollowingWatchSettingsDialog dialog(inputs);
        dialog.setMode(SubscriptionWatchMode::notifyAndAutoDownload);
        EXPECT_FALSE(dialog.errorCode());
        dialog.setAudioOnly(true);
        // Turning audio on moves the format to one that suits it and changes the list of
        // qualities; turning it off brings back a video format.
        EXPECT_EQ(dialog.formatValue(), "mp3");
        EXPECT_EQ(dialog.qualityChoices(), (QList<int>{0, 320, 256, 192, 128}));
        dialog.setAudioOnly(false);
        EXPECT_EQ(dialog.formatValue(), "mp4");
        EXPECT_EQ(dialog.candidate().destinationPath, env.path("Downloads"));
        // A disabled button ignores click(), so the choice checked below also shows that Save was
        // enabled.
        dialog.saveButton()->click();
        // Asserted before use, since the optional stays empty until the dialog is saved.
        ASSERT_TRUE(dialog.choice());
        EXPECT_EQ(dialog.choice()->lookbackHours, 48);
        EXPECT_TRUE(dialog.choice()->config);
    }
}

// A click beside the dialog, on the window behind it, closes it as Cancel does: no choice is made.
TEST_F(FollowingWorkspaceTest, AClickOutsideTheWatchSettingsClosesThemWithNothingChosen)
{
    FollowingWatchSettingsDialog::Inputs inputs;
    inputs.source.channelName = QStringLiteral("Alpha");
    inputs.activePresetId = QStringLiteral("1080p_mp4");
    inputs.downloadPath = env.path("Downloads");
    inputs.now = clock->now();
    // Declared before the dialog, so it is destroyed after it. The other way round, the parent
    // would delete a child that lives on the stack.
    QWidget host;
    host.resize(1000, 900);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    FollowingWatchSettingsDialog dialog(inputs, &host);
    // open() returns at once, where exec() would wait for an answer and the click below would not
    // be reached.
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A change is made first, so that closing has something to throw away.
    dialog.setMode(SubscriptionWatchMode::notifyAndAutoDownload);
    // Sent to the host's native window, in its corner away from the dialog, so that it takes the
    // path of a real click and not that of a call on a widget.
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.choice());
}

// A tap on a mode card chooses it; the four fields stand two to a row from 480 wide and one under
// another below; Auto Start's dot takes its on or off colour. Looked at in light, dark and Arabic.
TEST_F(FollowingWorkspaceTest, WatchSettingsCardsChooseTheModeAndTheFieldsStackWhenNarrow)
{
    FollowingWatchSettingsDialog::Inputs inputs;
    inputs.source.channelName = QStringLiteral("Alpha");
    inputs.source.channelHandle = QStringLiteral("@alpha");
    inputs.activePresetId = QStringLiteral("1080p_mp4");
    inputs.activePreset.name = QStringLiteral("1080p");
    inputs.downloadPath = env.path("Downloads");
    inputs.autoStartDownloads = true;
    inputs.now = clock->now();
    const QString folder = buildDir() + QStringLiteral("/screenshots/following_watch_settings");
    QDir().mkpath(folder);
    // Puts the shared theme, language and direction back when the test ends, including when a
    // failed ASSERT returns early.
    struct Restore {
        ~Restore()
        {
            AppTheme::resetInstalled();
            Localization::instance().load(QStringLiteral("en"));
            QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        }
    } restore;
    for (const char* look : {"light", "dark", "arabic"}) {
        SCOPED_TRACE(look);
        // The Arabic look uses the light theme, so the three looks are not every combination of
        // theme and direction.
        AppTheme::install(*qApp, QLatin1String(look) == QLatin1String("dark") ? AppTheme::darkTheme() : AppTheme::lightTheme());
        if (QLatin1String(look) == QLatin1String("arabic")) {
            Localization::instance().setLanguage(QStringLiteral("ar"), nullptr);
            QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        }
        FollowingWatchSettingsDialog dialog(inputs);
        dialog.resize(620, 720);
        dialog.show();
        auto* automatic = dialog.findChild<QAbstractButton*>(QStringLiteral("watch-mode-auto-download"));
        auto* notify = dialog.findChild<QAbstractButton*>(QStringLiteral("watch-mode-notify-only"));
        ASSERT_TRUE(automatic && notify);
        EXPECT_TRUE(notify->isChecked());
        QTest::mouseClick(automatic, Qt::LeftButton, {}, QPoint(automatic->width() / 2, automatic->height() / 2));
        ASSERT_TRUE(dialog.candidate().destinationPath == env.path("Downloads"));
        EXPECT_TRUE(automatic->isChecked());
        EXPECT_FALSE(notify->isChecked());
        // The fields appear through the mode just chosen, and pending layout events have to run
        // before their positions mean anything.
        QCoreApplication::processEvents();
        auto* type = dialog.findChild<QWidget*>(QStringLiteral("watch-settings-type"));
        auto* format = dialog.findChild<QWidget*>(QStringLiteral("watch-settings-format"));
        ASSERT_TRUE(type->isVisible());
        // Both positions are mapped to the dialog, because coordinates relative to different
        // parents could not be compared. Equal heights mean the same row at 620 wide.
        EXPECT_EQ(type->mapTo(&dialog, QPoint()).y(), format->mapTo(&dialog, QPoint()).y()) << "two to a row";
        auto* autoStart = dialog.findChild<QLabel*>(QStringLiteral("watch-settings-auto-start"));
        ASSERT_TRUE(autoStart);
        const Brightness brightness = QLatin1String(look) == QLatin1String("dark") ? Brightness::dark : Brightness::light;
        // The dot's colour is written into the label's text, so its name in "#rrggbb" form can be
        // looked for there.
        EXPECT_TRUE(autoStart->text().contains(QColor::fromRgb(AppColors::success(brightness)).name())) << autoStart->text().toStdString();
        // Once the chosen card's dot has grown in.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QVariantAnimation* change : dialog.findChildren<QVariantAnimation*>())
                if (change->state() == QAbstractAnimation::Running)
                    return false;
            return true;
        }));
        EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/watch-settings-") + QLatin1String(look) + QStringLiteral(".png")));
        // Now 420 wide, below the 480 at which the fields go from two to a row to one.
        dialog.resize(420, 720);
        // Events are processed twice, as handling the resize can itself post a further layout
        // request.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_GT(format->mapTo(&dialog, QPoint()).y(), type->mapTo(&dialog, QPoint()).y()) << "one under another";
        QTest::mouseClick(notify, Qt::LeftButton, {}, QPoint(notify->width() / 2, notify->height() / 2));
        EXPECT_TRUE(notify->isChecked());
        // Notify-only downloads nothing, so the download fields are put away with it.
        EXPECT_FALSE(type->isVisible());
    }
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// The errors the program's reporter is handed, kept for the test to read.
class KeptErrors : public InertErrorReporter {
public:
    // Takes the place of sending the report: it keeps the message with the scope's "context" tag,
    // and finishes at once so that nothing waits on it.
    QCoro::Task<void> captureExceptionWithScope(std::shared_ptr<const Exception> error, ReportScope scope, QVariantMap,
                                                QString) override
    {
        kept << std::make_pair(error->message(), scope.tags.value(QStringLiteral("context")).toString());
        co_return;
    }
    // Pairs of the error's message and its context, in the order reported.
    QList<std::pair<QString, QString>> kept;
};

// A refused mark-seen after an admission gives the controls back, and the error is not lost: it goes
// to the program's reporter as one nobody handled.
TEST_F(FollowingWorkspaceTest, AMarkSeenThatCannotBeStoredGivesTheDownloadControlsBack)
{
    // Shared between the provider and the test, so what the program reports can be read here.
    auto errors = std::make_shared<KeptErrors>();
    container.overrideWith(errorReporterServiceProvider, [errors](ProviderRef&) -> std::shared_ptr<ErrorReporterService> { return errors; });
    follow(QStringLiteral("UCa"), QStringLiteral("Alpha"), 2, 2);
    QStringList asked;
    FollowingWorkspaceHost host;
    // Acts as the host's download road: it notes the address, stores a pending row in downloads
    // and answers with that row's id. It captures locals by reference, so it must not be called
    // after the test's body has ended.
    host.onAdmitFollowingDownload = [&](QString url) -> QCoro::Task<std::optional<qint64>> {
        asked << url;
        const qint64 row = awaitFuture(database->run<qint64>([url](db::SqliteConnection& c) {
            c.execute(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status) VALUES (?, 'a.mp4', '/v', 'pending')"),
                      {url});
            return c.lastInsertRowId();
        }));
        co_return row;
    };
    open(host);
    // Admission is stored, but reading the admitted item as seen is refused.
    awaitFuture(database->run<qint64>([](db::SqliteConnection& c) {
        // The trigger covers the read_state column alone, so the admission's own columns can still
        // be written. It is made after the uploads are stored, as they set that state themselves.
        return c.execute(QStringLiteral("CREATE TRIGGER refuse_seen BEFORE UPDATE OF read_state ON subscription_discovered_items "
                                        "BEGIN SELECT RAISE(ABORT, 'the feed refused to mark it seen'); END"));
    }));
    QList<QToolButton*> downloads = workspace->findChildren<QToolButton*>(QStringLiteral("following-item-download"));
    ASSERT_EQ(downloads.size(), 2);
    // Created before the click, so that a rebuild which comes early is not missed.
    QSignalSpy rebuilt(workspace.get(), &FollowingWorkspace::rebuilt);
    downloads.first()->click();
    ASSERT_TRUE(workspace->isAdmitting());
    // Waits from one rebuild to the next. If none comes within the spy's timeout, the assertion
    // ends the test, so it cannot loop for good.
    while (workspace->isAdmitting())
        ASSERT_TRUE(rebuilt.wait());
    settle();
    EXPECT_EQ(asked.size(), 1);
    auto* ticked = workspace->findChild<QAbstractButton*>(QStringLiteral("following-download-ticked"));
    auto* tickAll = workspace->findChild<QAbstractButton*>(QStringLiteral("following-tick-all"));
    ASSERT_TRUE(ticked && tickAll);
    EXPECT_TRUE(ticked->isEnabled());
    EXPECT_TRUE(tickAll->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors->kept.isEmpty(); }, 5000));
    ASSERT_EQ(errors->kept.size(), 1);
    EXPECT_TRUE(errors->kept.first().first.contains(QStringLiteral("the feed refused to mark it seen")))
        << errors->kept.first().first.toStdString();
    // The tag shows the route taken: the error came through the handler for uncaught errors and
    // was not reported by the workspace itself.
    EXPECT_EQ(errors->kept.first().second, QStringLiteral("dispatcher.onError"));

    // The other row's download starts a run of its own.
    downloads = workspace->findChildren<QToolButton*>(QStringLiteral("following-item-download"));
    QToolButton* other = nullptr;
    // The upload already admitted has its button disabled, so the enabled one belongs to the other
    // row.
    for (QToolButton* button : downloads)
        if (button->isEnabled())
            other = button;
    ASSERT_NE(other, nullptr);
    other->click();
    while (workspace->isAdmitting())
        ASSERT_TRUE(rebuilt.wait());
    EXPECT_EQ(asked.size(), 2);
}

// The count of the ticked items speaks the language chosen, as the rest of the pane does.
TEST_F(FollowingWorkspaceTest, TheTickedCountSpeaksTheChosenLanguage)
{
    follow(QStringLiteral("UCa"), QStringLiteral("Alpha"), 2, 2);
    // Restores English on every way out, including the return from a failed assertion.
    struct Restore {
        ~Restore() { Localization::instance().setLanguage(QStringLiteral("en"), nullptr); }
    } restore;
    for (const char* language : {"en", "ar", "de"}) {
        ASSERT_TRUE(Localization::instance().setLanguage(QString::fromLatin1(language), nullptr));
        // Opened after the language is set and once for each, so the whole pane is built in that
        // language.
        open();
        workspace->tickAllVisible(true);
        settle();
        auto* count = workspace->findChild<QLabel*>(QStringLiteral("following-selected-count"));
        ASSERT_TRUE(count);
        // The expected text is looked up under the same key with the count filled in, so rewording
        // a translation does not break the test.
        EXPECT_EQ(count->text(), l10n(QStringLiteral("following.selectedCount"), {{QStringLiteral("count"), QStringLiteral("2")}}))
            << language;
        // Looking up the same key would also agree if both sides fell back to English, so the
        // English word itself must be absent.
        if (QLatin1String(language) != QLatin1String("en")) {
            EXPECT_FALSE(count->text().contains(QStringLiteral("selected"))) << language;
        }
    }
}

// While the ticked items are admitted, their Download button turns a 14-wide ring in its icon's
// place, before its text, and takes no press; its download mark comes back afterwards.
TEST_F(FollowingWorkspaceTest, TheTickedItemsButtonTurnsARingWhileTheyAreAdmitted)
{
    follow(QStringLiteral("UCa"), QStringLiteral("Alpha"), 2, 2);
    // Keeps the admission open until the test gives an answer, so the busy state can be looked at
    // for as long as needed.
    QPromise<std::optional<qint64>> held;
    held.start();
    FollowingWorkspaceHost host;
    host.onAdmitFollowingDownload = [&](QString) -> QCoro::Task<std::optional<qint64>> {
        QFuture<std::optional<qint64>> answer = held.future();
        co_return co_await answer;
    };
    open(host);
    workspace->show();
    workspace->tickAllVisible(true);
    settle();
    auto* ticked = workspace->findChild<QPushButton*>(QStringLiteral("following-download-ticked"));
    ASSERT_TRUE(ticked);
    auto* ring = ticked->findChild<QWidget*>(QStringLiteral("following-download-ticked-progress"));
    ASSERT_TRUE(ring);
    // The ring exists from the start and is hidden while idle, so the pointer found here can be
    // used throughout the test.
    EXPECT_FALSE(ring->isVisible());
    EXPECT_FALSE(ticked->icon().isNull());
    // Kept as an image to compare with, both while the ring turns and after the mark should have
    // returned.
    const QImage idle = ticked->icon().pixmap(ticked->iconSize()).toImage();

    QSignalSpy rebuilt(workspace.get(), &FollowingWorkspace::rebuilt);
    ticked->click();
    // The state changes within the click itself, so the checks below need no waiting.
    ASSERT_TRUE(workspace->isAdmitting());
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->size(), QSize(14, 14));
    EXPECT_FALSE(ticked->isEnabled());
    EXPECT_TRUE(ticked->rect().contains(ring->geometry()));
    // Holds for a left-to-right layout, where the icon's place is in the left half of the button.
    EXPECT_LT(ring->geometry().center().x(), ticked->width() / 2) << "the ring stands before the text";
    EXPECT_NE(ticked->icon().pixmap(ticked->iconSize()).toImage(), idle) << "the download mark gives way";
    const QString folder = buildDir() + QStringLiteral("/screenshots/youtube_channel");
    QDir().mkpath(folder);
    QWidget* header = ticked->parentWidget();
    EXPECT_TRUE(header->grab().save(folder + QStringLiteral("/following_ticked_admitting.png")));

    // An empty answer means that no download was made. The ring has to go away after a failed
    // admission just as after a successful one.
    held.addResult(std::nullopt);
    held.finish();
    while (workspace->isAdmitting())
        ASSERT_TRUE(rebuilt.wait());
    EXPECT_FALSE(ring->isVisible());
    EXPECT_EQ(ticked->icon().pixmap(ticked->iconSize()).toImage(), idle);
}

// Of 4 uploads, 3 are unread and 1 of those is admitted beforehand, so exactly 2 should reach the
// host.
TEST_F(FollowingWorkspaceTest, DownloadUnreadAdmitsTheUnreadItemsNotYetAdmittedOnce)
{
    follow(QStringLiteral("UCa"), QStringLiteral("Alpha"), 4, 3);
    QStringList asked;
    FollowingWorkspaceHost host;
    host.onAdmitFollowingDownload = [&](QString url) -> QCoro::Task<std::optional<qint64>> {
        asked << url;
        const qint64 row = awaitFuture(database->run<qint64>([url](db::SqliteConnection& c) {
            c.execute(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status) VALUES (?, 'a.mp4', '/v', 'pending')"),
                      {url});
            return c.lastInsertRowId();
        }));
        co_return row;
    };
    open(host);
    // One unread item is already on its way: download unread leaves it alone.
    const QList<SubscriptionDiscoveredItem> items = workspace->visibleItems();
    ASSERT_EQ(items.size(), 4);
    const SubscriptionDiscoveredItem first = items.first();
    ASSERT_EQ(first.readState, SubscriptionReadState::unread);
    // The item has to be claimed before its admission can be completed. completeAdmission then
    // takes the download's row id first and the item's id second.
    ASSERT_TRUE(awaitTask(local->tryBeginAdmission(first.id)));
    awaitTask(local->completeAdmission(*awaitTask(host.onAdmitFollowingDownload(first.sourceUrl)), first.id));
    settle();
    // Preparing the first item went through the same callback, so its address is cleared and does
    // not count below.
    asked.clear();

    // Adding to Downloads loses nothing: its answer carries the download mark.
    bool marked = false;
    // Queued before the call that opens the dialog, because that call does not finish until the
    // dialog is answered. The timer fires once events are processed and plays the user.
    QTimer::singleShot(0, workspace.get(), [&] {
        auto* dialog = workspace->findChild<AppConfirmDialog*>();
        if (!dialog)
            return;
        QPushButton* confirm = dialog->confirmButton();
        // Read before the click, as the dialog may be gone afterwards.
        marked = !confirm->icon().isNull();
        const QString folder = buildDir() + QStringLiteral("/screenshots/youtube_channel");
        QDir().mkpath(folder);
        dialog->grab().save(folder + QStringLiteral("/following_download_unread.png"));
        confirm->click();
    });
    awaitTask(workspace->confirmDownloadUnread());
    settle();
    EXPECT_TRUE(marked);
    EXPECT_EQ(asked.size(), 2) << "the two unread items not yet admitted";
    EXPECT_FALSE(asked.contains(first.sourceUrl));
    int admitted = 0;
    for (const SubscriptionDiscoveredItem& item : workspace->visibleItems())
        admitted += item.admissionState == SubscriptionAdmissionState::admitted;
    // The one admitted beforehand and the two admitted now.
    EXPECT_EQ(admitted, 3);

    // Asked again, nothing is left to download: no dialog, no admission.
    awaitTask(workspace->confirmDownloadUnread());
    // No timer is queued this time, so a dialog would have nobody to answer it. Returning at all
    // shows that none was opened.
    EXPECT_EQ(asked.size(), 2);
}

// Reconnecting is a chain of sign-in, dropping the old cookies and checking the source. A step
// that is refused stops those after it.
TEST_F(FollowingWorkspaceTest, ReconnectingAnInstagramProfileSignsInDropsItsCookiesAndChecksIt)
{
    const QString id = FollowedSourceIdentity::instagramStorageId(QStringLiteral("harbour.cafe"));
    awaitTask(local->subscribe({.id = id, .title = QStringLiteral("Harbour Cafe"),
                                .webpageUrl = QStringLiteral("https://www.instagram.com/harbour.cafe/")}));
    // Stores the failure that puts the profile behind a login wall; without that code it would not
    // count as needing a sign-in.
    awaitTask(local->recordCheckFailure(clock->now(), id, subscriptionCheckCode::authenticationRequired, std::nullopt));
    open();
    const SubscribedChannel source = *awaitTask(local->getByChannelId(id));
    ASSERT_TRUE(FollowingRules::needsInstagramSignIn(source));

    // The user gives up on the sign-in. The old cookie file stays and no check is made, as it
    // would only meet the same wall.
    signInAnswer = false;
    awaitTask(workspace->reconnectSource(source));
    ASSERT_EQ(signIns.size(), 1);
    EXPECT_EQ(signIns.first(), (QStringList{"instagram", "https://www.instagram.com/accounts/login"}));
    EXPECT_TRUE(repository->checkedSourceIds.isEmpty()) << "no sign-in, no check";
    EXPECT_TRUE(droppedCookieFiles.isEmpty());

    signInAnswer = true;
    awaitTask(workspace->reconnectSource(source));
    EXPECT_EQ(signIns.size(), 2);
    // The cookies are dropped by the profile's page address, while the check is asked for by its
    // storage id.
    EXPECT_EQ(droppedCookieFiles, QStringList{source.webpageUrl});
    EXPECT_EQ(repository->checkedSourceIds, QStringList{id});

    // A profile that is not behind a login wall has nothing to reconnect.
    SubscribedChannel healthy = source;
    // The profile is still an Instagram one, but without the error code no sign-in is asked for,
    // so the count stays at 2.
    healthy.lastCheckErrorCode.reset();
    awaitTask(workspace->reconnectSource(healthy));
    EXPECT_EQ(signIns.size(), 2);
}

// While a reconnect runs, its menu entry is disabled and a ring turns in its icon's place; without
// animations the ring stands still.
TEST_F(FollowingWorkspaceTest, AReconnectUnderWayTurnsARingInItsMenuEntry)
{
    const QString id = FollowedSourceIdentity::instagramStorageId(QStringLiteral("harbour.cafe"));
    awaitTask(local->subscribe({.id = id, .title = QStringLiteral("Harbour Cafe"),
                                .webpageUrl = QStringLiteral("https://www.instagram.com/harbour.cafe/")}));
    awaitTask(local->recordCheckFailure(clock->now(), id, subscriptionCheckCode::authenticationRequired, std::nullopt));
    open();
    workspace->show();
    const SubscribedChannel source = *awaitTask(local->getByChannelId(id));
    QPromise<void> release;
    release.start();
    // Set before the reconnect starts, so that the sign-in stops at the gate and the reconnect
    // stays under way.
    signInGate = release.future();
    // The task is kept so that it can be awaited at the end; until then it rests inside the
    // sign-in.
    QCoro::Task<> reconnecting = workspace->reconnectSource(source);
    ASSERT_TRUE(QTest::qWaitFor([&] { return signIns.size() == 1; }));
    const auto openMenu = [&]() -> QMenu* {
        auto* actions = workspace->findChild<QToolButton*>(QStringLiteral("following-source-actions"));
        if (!actions)
            return nullptr;
        actions->click();
        QMenu* found = nullptr;
        (void)QTest::qWaitFor([&] {
            // An open menu is a window of its own, so it is looked for among the top-level widgets
            // and not below the workspace.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QStringLiteral("following-source-menu") && top->isVisible())
                    found = qobject_cast<QMenu*>(top);
            return found != nullptr;
        });
        return found;
    };
    // The same reconnect is looked at twice, first with animations and then without, by opening
    // its menu anew.
    for (const bool still : {false, true}) {
        SCOPED_TRACE(still);
        DesktopAppearance::instance().setAnimationsDisabledOverride(still);
        // The second look is dark and reads right to left.
        if (still) {
            AppTheme::install(*qApp, AppTheme::darkTheme());
            QApplication::setLayoutDirection(Qt::RightToLeft);
        }
        QMenu* menu = openMenu();
        ASSERT_TRUE(menu);
        QAction* entry = menu->findChild<QAction*>(QStringLiteral("following-source-reconnect"));
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->isEnabled());
        QDir().mkpath(buildDir() + QStringLiteral("/screenshots/youtube_channel"));
        menu->grab().save(buildDir() + QStringLiteral("/screenshots/youtube_channel/reconnecting-menu-%1.png")
                                           .arg(still ? QStringLiteral("dark-rtl") : QStringLiteral("light")));
        auto* ring = entry->findChild<QVariantAnimation*>(QStringLiteral("following-action-ring"));
        // With animations off no animation object is made at all, so there is nothing to find.
        EXPECT_EQ(ring != nullptr, !still);
        if (ring) {
            EXPECT_EQ(ring->state(), QAbstractAnimation::Running);
            // The cache key changes when the icon's contents do, so a new key means that another
            // frame was drawn.
            const qint64 before = entry->icon().cacheKey();
            EXPECT_TRUE(QTest::qWaitFor([&] { return entry->icon().cacheKey() != before; })) << "the ring turns";
        }
        // The menu may be deleted on closing, and the guarded pointer turns null then, so the wait
        // below can ask either way.
        QPointer<QMenu> closing(menu);
        menu->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !closing || !closing->isVisible(); }));
    }
    // An empty value takes the override away, which differs from setting it to false.
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
    QApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::resetInstalled();
    release.finish();
    // Awaited to its end before the menu is opened again, as the entry stays disabled while the
    // task runs.
    awaitTask(std::move(reconnecting));
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    QAction* entry = menu->findChild<QAction*>(QStringLiteral("following-source-reconnect"));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isEnabled()) << "its mark is back once the reconnect is over";
    // The ring's animation must be gone along with the disabled state, or it would go on redrawing
    // an idle entry.
    EXPECT_FALSE(entry->findChild<QVariantAnimation*>());
    menu->close();
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// The widgets of the rows a list shows, by object name, in their order on screen.
QList<QWidget*> rowsNamed(QWidget* list, const QString& prefix)
{
    // findChildren() gives the order in which widgets hang in the object tree, which a remade row
    // changes, so the rows are sorted afterwards by their place in the layout.
    QList<QWidget*> rows;
    for (QWidget* row : list->findChildren<QWidget*>())
        if (row->objectName().startsWith(prefix) && row->isVisibleTo(list))
            rows << row;
    // Expects the rows to sit directly in one layout of one parent, since indexes from different
    // layouts could not be compared.
    const auto place = [](QWidget* row) { return row->parentWidget()->layout()->indexOf(row); };
    std::sort(rows.begin(), rows.end(), [&](QWidget* a, QWidget* b) { return place(a) < place(b); });
    return rows;
}

// A QPointer turns null when its widget is deleted, so an old row cannot be mistaken for a new one
// at the same address.
QList<QPointer<QWidget>> guarded(const QList<QWidget*>& widgets)
{
    return QList<QPointer<QWidget>>(widgets.begin(), widgets.end());
}

// Among 100 sources and 300 uploads, one seen upload and one tick change that upload's row and its
// source's row only: every other row is the same widget, the feed stays where it was scrolled and
// Tab walks its rows in order.
TEST_F(FollowingWorkspaceTest, OneChangedRowAmongHundredsLeavesTheOtherRowsInPlace)
{
    follow(QStringLiteral("UCbusy"), QStringLiteral("Busy"), 300, 300);
    // The busy source and 99 quiet ones; the loop therefore starts at 1.
    constexpr int sources = 100;
    for (int n = 1; n < sources; ++n)
        follow(QStringLiteral("UCq%1").arg(n, 3, 10, QLatin1Char('0')), QStringLiteral("Quiet %1").arg(n), 0, 0);
    open();
    // Five steps of 50 on top of the first 50 show all 300 uploads.
    for (int i = 0; i < 5; ++i) {
        workspace->loadOlder();
        settle();
    }
    workspace->show();
    const QList<SubscriptionDiscoveredItem> items = workspace->visibleItems();
    ASSERT_EQ(items.size(), 300);
    auto* sourceList = workspace->findChild<QScrollArea*>(QStringLiteral("following-source-list"));
    auto* feedList = workspace->findChild<QScrollArea*>(QStringLiteral("following-feed-list"));
    ASSERT_NE(sourceList, nullptr);
    ASSERT_NE(feedList, nullptr);
    // Waits for the row widgets as well as the items, since both lists below must be complete
    // before they are compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsNamed(feedList, QStringLiteral("following_item_")).size() == 300; }));
    // Guarded: a widget made later may take the place in memory of one deleted.
    const QList<QPointer<QWidget>> sourcesBefore = guarded(rowsNamed(sourceList, QStringLiteral("following_channel_")));
    const QList<QPointer<QWidget>> feedBefore = guarded(rowsNamed(feedList, QStringLiteral("following_item_")));
    // Names are kept apart from the widgets, because a deleted row can no longer be asked for its
    // own.
    QStringList sourceOrder;
    for (QWidget* row : sourcesBefore)
        sourceOrder << row->objectName();
    ASSERT_EQ(sourcesBefore.size(), sources);
    ASSERT_EQ(feedBefore.size(), 300);
    QScrollBar* feedScroll = feedList->verticalScrollBar();
    // Halfway down, so that a feed that was rebuilt and jumped to the top or the end would show.
    feedScroll->setValue(feedScroll->maximum() / 2);
    const int scrolled = feedScroll->value();
    ASSERT_GT(scrolled, 0);

    const SubscriptionDiscoveredItem seen = items[150];
    const SubscribedChannel busy = *awaitTask(local->getByChannelId(QStringLiteral("UCbusy")));
    // The busy source's unread count falls from 300 to 299, so its row must change along with the
    // upload's.
    awaitTask(local->markItemsSeenByIds({seen.id}));
    settle();
    workspace->setItemTicked(items[10].id, true);
    settle();
    // Replaced rows may still be waiting for their deferred deletion. Carrying it out now makes
    // the guarded pointers null and keeps dead rows out of the lists below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QList<QWidget*> sourcesAfter = rowsNamed(sourceList, QStringLiteral("following_channel_"));
    const QList<QWidget*> feedAfter = rowsNamed(feedList, QStringLiteral("following_item_"));
    ASSERT_EQ(sourcesAfter.size(), sources);
    ASSERT_EQ(feedAfter.size(), 300);
    int sourcesMade = 0;
    for (int i = 0; i < sources; ++i) {
        EXPECT_EQ(sourcesAfter[i]->objectName(), sourceOrder[i]) << "the order stays, row " << i;
        // A remade row differs either way: the old pointer is null if its widget was deleted, or
        // it is another widget if not.
        if (sourcesAfter[i] != sourcesBefore[i].data()) {
            ++sourcesMade;
            EXPECT_EQ(sourcesAfter[i]->objectName(), QStringLiteral("following_channel_%1").arg(busy.id)) << "row " << i;
        }
    }
    EXPECT_EQ(sourcesMade, 1) << "only the source whose count of new uploads fell";
    for (int i = 0; i < 300; ++i) {
        if (i == 150) {
            EXPECT_NE(feedAfter[i], feedBefore[i].data()) << "the seen upload's row shows it";
            // An emptied unread label shows that the new row was built from the changed data and
            // not merely replaced.
            EXPECT_TRUE(feedAfter[i]->findChild<QLabel*>(QStringLiteral("following-item-unread"))->text().isEmpty());
        } else {
            EXPECT_EQ(feedAfter[i], feedBefore[i].data()) << "row " << i;
        }
    }
    // Row 10 passed the identity check above, so its tick was set on the existing widget without
    // remaking the row.
    EXPECT_TRUE(feedAfter[10]->findChild<QCheckBox*>(QStringLiteral("following-item-tick"))->isChecked())
        << "the kept row shows its tick";
    EXPECT_EQ(workspace->tickedVisibleIds(), (QSet<qint64>{items[10].id}));
    EXPECT_EQ(feedScroll->value(), scrolled) << "the feed stays where it was";
    // Gathers the buttons row by row in the order shown, which is the order in which Tab should
    // reach them. A remade widget joins the end of the focus chain unless it is put back in its
    // place.
    QList<QWidget*> stops;
    for (QWidget* row : feedAfter)
        for (QAbstractButton* button : row->findChildren<QAbstractButton*>())
            stops << button;
    EXPECT_EQ(tabWalk(stops), stops) << "Tab walks the rows as they are shown, the remade one in its place";
}

} // namespace
} // namespace tarvo::test

/*
 * Exercises the right-hand pane with made-up records and executions in place of real downloads.
 * The fixture's tests put them into a RightPanelContext, choose one through the notifier, then
 * read the widgets that a RightPanel or a dock builds for it; a scripted queue notes what the
 * buttons asked for. Other tests call the card, tab and format functions directly or build single
 * widgets and look at their pixels. Language, theme, brand, layout direction and the animation
 * override belong to the whole process, so a test that changes one sets it back at its end.
 */
#include "core/errors/error_reporter.h"
#include "core/l10n/localization.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/theme/app_typography.h"
#include "core/utils/formatters.h"
#include "core/widgets/elided_label.h"
#include "features/home/presentation/right_panel/player_embed_body.h"
#include "features/home/presentation/right_panel/right_panel.h"
#include "features/home/presentation/right_panel/right_panel_execution_item_view.h"
#include "features/home/presentation/right_panel/right_panel_item_view.h"
#include "features/home/presentation/right_panel/right_panel_queue_page.h"
#include "features/home/presentation/right_panel/right_panel_tabs.h"
#include "core/theme/brand_colors.h"
#include "features/home/presentation/right_panel/tiktok_post_detail_view.h"
#include "shell/left_nav_rail.h"
#include "shell/right_panel_dock.h"
#include "support/await.h"
#include "support/qt_printers.h"
#include "support/scripted_download_queue.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTabBar>
#include <QCoroTimer>
#include <QPointer>
#include <QTest>
#include <QVariantAnimation>
#include <QToolButton>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Looks the text up in the language loaded at the moment of the call, so an expectation written
// after a switch of language is already in the new one. Positional arguments need Localization's
// own tr().
QString tr(const QString& key, const TrNamedArgs& named = {}) { return Localization::instance().tr(key, {}, named); }

// Builds a record whose texts all derive from the id: 3 gives clip3.mp4, "Clip 3" and an address
// ending in abc3. The tests rely on it being a YouTube record of the ytdlp method, and change
// status, sizes or filename afterwards where a case needs it.
DownloadEntity record(qint64 id, DownloadStatus status)
{
    DownloadEntity d = DownloadEntity::create(id, QStringLiteral("https://www.youtube.com/watch?v=abc%1").arg(id),
                                              QStringLiteral("clip%1.mp4").arg(id), QStringLiteral("/tmp/none"), status,
                                              QStringLiteral("youtube"), QDateTime::currentDateTime(), QDateTime::currentDateTime());
    d.title = QStringLiteral("Clip %1").arg(id);
    d.downloadMethod = download_method::ytdlp;
    return d;
}

// What the pane asked of the queue, in order ("pause 3", "cancel 3", ...).
struct RecordingQueue {
    QStringList calls;
    // One object plays all the queue's parts, so every request lands in the same list and its
    // order can be compared.
    std::shared_ptr<ScriptedDownloadQueue> parts = std::make_shared<ScriptedDownloadQueue>();

    // Installs the handlers and hands out the queue. They capture this, so the recorder must stay
    // where it is and outlive whatever holds the queue.
    DownloadListQueue queue()
    {
        ScriptedDownloadQueue::Script& on = parts->on;
        // QCoro tasks start running when called and none of these handlers suspends, so the entry
        // is in the list by the time the call returns.
        on.pauseDownload = [this](qint64 id) -> QCoro::Task<bool> {
            calls << QStringLiteral("pause %1").arg(id);
            co_return true;
        };
        on.resumeDownload = [this](qint64 id) -> QCoro::Task<bool> {
            calls << QStringLiteral("resume %1").arg(id);
            co_return true;
        };
        on.cancelDownload = [this](qint64 id) -> QCoro::Task<> {
            calls << QStringLiteral("cancel %1").arg(id);
            co_return;
        };
        on.retryDownloadAccepted = [this](qint64 id) -> QCoro::Task<bool> {
            calls << QStringLiteral("retry %1").arg(id);
            co_return true;
        };
        // The suffix keeps a fresh download of a missing file apart from a plain retry, which the
        // handler above writes without it.
        on.redownloadMissingFileAccepted = [this](qint64 id) -> QCoro::Task<bool> {
            calls << QStringLiteral("retry %1 missing").arg(id);
            co_return true;
        };
        // Notes only the first id, and " files" when the files are to go too: {7} without files
        // reads "delete 7". All the ids come back as accepted.
        on.bulkDeleteAcceptedIds = [this](QList<qint64> ids, bool files) -> QCoro::Task<QSet<qint64>> {
            calls << QStringLiteral("delete %1%2").arg(ids.value(0)).arg(files ? QStringLiteral(" files") : QString());
            co_return QSet<qint64>(ids.begin(), ids.end());
        };
        DownloadListQueue q;
        q.control = parts;
        q.retries = parts;
        q.bulk = parts;
        return q;
    }
};

// Flattens a card's actions into ids in their shown order with a star after a primary one, so one
// list comparison covers which actions there are, their order and their emphasis, as in "resume*",
// "cancel".
QStringList actionIds(const RightPanelCard& card)
{
    QStringList ids;
    for (const RightPanelAction& a : card.actions)
        ids << a.id + (a.primary ? QStringLiteral("*") : QString());
    return ids;
}

// The pane's collaborators without the pane itself; each test builds its own panel, after filling
// the context or before. The order of the members matters, because later ones are constructed from
// earlier ones and destroyed before them.
class RightPanelTest : public ::testing::Test {
protected:
    // recorder.queue() may be called here because recorder is declared before actions and so
    // already exists. The undo window shrinks to 50 ms so that a staged delete reaches the queue
    // within a test's wait.
    RightPanelTest() : actions(recorder.queue(), &host), context(notifier, actions)
    {
        Localization::instance().load(QStringLiteral("en"));
        actions.setUndoWindow(std::chrono::milliseconds(50));
        context.setProgressRegistry(&registry);
    }

    QWidget host;
    RecordingQueue recorder;
    RightPanelNotifier notifier;
    DownloadListActions actions;
    DownloadProgressRegistry registry;
    RightPanelContext context;
};

} // namespace

// Runs one notifier through a chain of calls, each row starting from the state the row before
// left. The sequence rises only with an auto-play request; the empty state shows 0, yet the
// counter behind it is kept, so the next request gives 3 and not 1.
TEST(RightPanelNotifierTest, PublishedStatesFollowTheCallsAndTheSequenceNeverRepeats)
{
    RightPanelNotifier panel;
    QList<RightPanelState> seen;
    QObject::connect(&panel, &RightPanelNotifier::stateChanged, [&](const RightPanelState& s) { seen << s; });
    EXPECT_EQ(panel.current(), RightPanelState::quickStart());
    EXPECT_EQ(panel.state().autoPlaySequence, 0);

    const DownloadEntity a = record(1, DownloadStatus::completed);
    const PlaylistExecutionSession execution{QStringLiteral("exec-1")};
    // What is expected after the call. The last field is the running total of notifications, not
    // those of this step: two rows in a row with 5 mean that the second call published nothing.
    struct Step {
        std::function<void()> call;
        RightPanelMode mode;
        bool hasItem;
        bool autoPlay;
        qint64 sequence;
        int notifications;
    };
    const std::vector<Step> steps{
        {[&] { panel.showDetail(a, true); }, RightPanelMode::detail, true, true, 1, 1},
        {[&] { panel.showDetail(a, true); }, RightPanelMode::detail, true, true, 2, 2},
        {[&] { panel.showDetail(a); }, RightPanelMode::detail, true, false, 2, 3},
        {[&] { panel.showExecutionDetail(execution, {}); }, RightPanelMode::detail, false, false, 2, 4},
        {[&] { panel.showQuickStart(); }, RightPanelMode::quickStart, false, false, 0, 5},
        // Already empty: nobody hears it.
        {[&] { panel.showQuickStart(); }, RightPanelMode::quickStart, false, false, 0, 5},
        // The counter went on: one above the last request, not 1.
        {[&] { panel.showDetail(a, true); }, RightPanelMode::detail, true, true, 3, 6},
        // The same download again without auto-play still notifies.
        {[&] { panel.showDetail(a); }, RightPanelMode::detail, true, false, 3, 7},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].call();
        const RightPanelState& s = panel.state();
        EXPECT_EQ(s.mode, steps[i].mode) << i;
        EXPECT_EQ(s.item.has_value(), steps[i].hasItem) << i;
        EXPECT_EQ(s.autoPlay, steps[i].autoPlay) << i;
        EXPECT_EQ(s.autoPlaySequence, steps[i].sequence) << i;
        EXPECT_EQ(seen.size(), steps[i].notifications) << i;
        // A state holds a download or an execution, not both, and an execution comes together with
        // its actions or not at all.
        EXPECT_FALSE(s.item && s.executionSession) << i;
        EXPECT_EQ(s.executionSession.has_value(), s.executionActions.has_value()) << i;
    }
}

// Calls the card function directly, without widgets, and compares the whole card per status.
// Failed downloads have their own table in a later test.
TEST_F(RightPanelTest, EachStatusHasItsBodyTextsBarAndActions)
{
    // 1536 of 2048 bytes is 0.75, so the title says 75 percent and the bar stands at three
    // quarters.
    DownloadEntity downloading = record(1, DownloadStatus::downloading);
    downloading.totalBytes = 2048;
    downloading.downloadedBytes = 1536;
    // The total stays unset here, so there is nothing to divide by: the title says 0 percent, the
    // subtitle speaks of preparing, and there is no bar.
    DownloadEntity unknownSize = record(2, DownloadStatus::downloading);
    // A download of this method cannot be paused from the card, and once paused it offers
    // "recapture" where others offer "resume". With 0 of 100 bytes its bar exists and is empty,
    // unlike the one of unknown size.
    DownloadEntity oneShot = record(3, DownloadStatus::downloading);
    oneShot.downloadMethod = download_method::ytdlpPostOnce;
    oneShot.totalBytes = 100;
    DownloadEntity oneShotPaused = oneShot;
    oneShotPaused.status = DownloadStatus::paused;
    // 125 of 1000 is 12.5 percent. The title rounds it to 13 while the bar keeps the exact 0.125.
    DownloadEntity paused = record(4, DownloadStatus::paused);
    paused.totalBytes = 1000;
    paused.downloadedBytes = 125;
    // Merging borrows the title of a running download, here at 100 percent, but leaves only
    // "cancel": there is no pause at this stage.
    DownloadEntity merging = record(5, DownloadStatus::merging);
    merging.totalBytes = 10;
    merging.downloadedBytes = 10;

    // missing is the mark passed beside the record, not something read from it. An empty bar value
    // means that the card has no bar at all, whereas 0.0 means an empty one.
    struct Case {
        DownloadEntity download;
        bool missing;
        QString title;
        QString subtitle;
        std::optional<double> bar;
        QStringList actions;
    };
    const std::vector<Case> cases{
        {record(10, DownloadStatus::queued), false, tr(QStringLiteral("rightPanel.pendingTitle")),
         tr(QStringLiteral("rightPanel.pendingSubtitle")), std::nullopt, {QStringLiteral("cancel")}},
        {downloading, false, tr(QStringLiteral("rightPanel.downloadingTitle"), {{QStringLiteral("percent"), QStringLiteral("75")}}),
         QStringLiteral("1.5 KB / 2.0 KB"), 0.75, {QStringLiteral("pause"), QStringLiteral("cancel")}},
        {unknownSize, false, tr(QStringLiteral("rightPanel.downloadingTitle"), {{QStringLiteral("percent"), QStringLiteral("0")}}),
         tr(QStringLiteral("rightPanel.downloadingPreparingSource")), std::nullopt, {QStringLiteral("pause"), QStringLiteral("cancel")}},
        {oneShot, false, tr(QStringLiteral("rightPanel.downloadingTitle"), {{QStringLiteral("percent"), QStringLiteral("0")}}),
         QStringLiteral("0 B / 100 B"), 0.0, {QStringLiteral("cancel")}},
        {merging, false, tr(QStringLiteral("rightPanel.downloadingTitle"), {{QStringLiteral("percent"), QStringLiteral("100")}}),
         QStringLiteral("10.0 B / 10.0 B"), 1.0, {QStringLiteral("cancel")}},
        {paused, false, tr(QStringLiteral("rightPanel.pausedTitle"), {{QStringLiteral("percent"), QStringLiteral("13")}}),
         tr(QStringLiteral("rightPanel.pausedSubtitle")), 0.125, {QStringLiteral("resume*"), QStringLiteral("cancel")}},
        {oneShotPaused, false, tr(QStringLiteral("rightPanel.pausedTitle"), {{QStringLiteral("percent"), QStringLiteral("0")}}),
         tr(QStringLiteral("rightPanel.pausedSubtitle")), 0.0, {QStringLiteral("recapture*"), QStringLiteral("cancel")}},
        {record(11, DownloadStatus::waitingForNetwork), false, tr(QStringLiteral("rightPanel.waitingNetworkTitle")),
         tr(QStringLiteral("rightPanel.waitingNetworkSubtitle")), std::nullopt, {QStringLiteral("cancel")}},
        {record(12, DownloadStatus::cancelled), false, tr(QStringLiteral("rightPanel.cancelledTitle")),
         tr(QStringLiteral("rightPanel.cancelledSubtitle")), std::nullopt, {QStringLiteral("redownload*"), QStringLiteral("delete")}},
        {record(13, DownloadStatus::completed), true, tr(QStringLiteral("rightPanel.fileMissingTitle")),
         tr(QStringLiteral("rightPanel.fileMissingSubtitle")), std::nullopt, {QStringLiteral("recover*"), QStringLiteral("removeFromList")}},
    };
    for (const Case& c : cases) {
        const std::optional<RightPanelCard> card = rightPanelStatusCard(c.download, c.missing, std::nullopt);
        ASSERT_TRUE(card) << c.download.id;
        EXPECT_EQ(card->title, c.title) << c.download.id;
        EXPECT_EQ(card->subtitle, c.subtitle) << c.download.id;
        // The fractions are compared exactly, which works because 0, 0.125, 0.75 and 1 have exact
        // binary forms; a case such as 0.1 would need a tolerance.
        EXPECT_EQ(card->progress, c.bar) << c.download.id;
        EXPECT_EQ(actionIds(*card), c.actions) << c.download.id;
    }
    // A present completed file has no card: the media stands there.
    EXPECT_FALSE(rightPanelStatusCard(record(14, DownloadStatus::completed), false, std::nullopt));
}

// An open item's card and header follow a live switch of the language.
TEST_F(RightPanelTest, AnOpenItemsCardAndHeaderFollowALiveLanguageSwitch)
{
    // Starts from a known language, so the step to Arabic below is a real change. setLanguage() is
    // used where a widget already stands and must follow; tests that build their widgets
    // afterwards use load().
    Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
    RightPanelItemView view(record(1, DownloadStatus::queued), context);
    ASSERT_NE(view.statusCard(), nullptr);
    const QString english = view.statusCard()->card().title;
    Localization::instance().setLanguage(QStringLiteral("ar"), nullptr);
    // Were both languages to give the same title, the comparison below would pass without any
    // change having reached the card.
    ASSERT_NE(tr(QStringLiteral("rightPanel.pendingTitle")), english);
    // The card is asked for again and not kept from before the switch, so the test holds whether
    // the view updates its card or replaces it.
    ASSERT_NE(view.statusCard(), nullptr);
    EXPECT_EQ(view.statusCard()->card().title, tr(QStringLiteral("rightPanel.pendingTitle")));
    EXPECT_EQ(view.statusCard()->card().subtitle, tr(QStringLiteral("rightPanel.pendingSubtitle")));
    QToolButton* close = view.header()->closeButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), tr(QStringLiteral("common.close")));
    Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
    // The direction belongs to the whole application and later tests measure positions, so it goes
    // back to left to right together with the language.
    qApp->setLayoutDirection(Qt::LeftToRight);
}

// The cause is read from the stored error message. One without a known code gets the general
// texts, and codes that a sign-in can help put "signIn" first and make it the primary action in
// place of "retry".
TEST_F(RightPanelTest, FailedBodiesTellTheCauseAndOfferSignInRetryAndDelete)
{
    DownloadEntity noCode = record(1, DownloadStatus::failed);
    noCode.errorMessage = QStringLiteral("something odd");
    // toStoredMessage() packs the code and the text into the one string the record keeps, and the
    // card has to get the code back out of it.
    DownloadEntity login = record(2, DownloadStatus::failed);
    login.errorMessage = DownloadErrorCodeX::toStoredMessage(DownloadErrorCode::loginRequired, QStringLiteral("Sign in to confirm"));
    DownloadEntity botWall = record(3, DownloadStatus::failed);
    botWall.errorMessage = DownloadErrorCodeX::toStoredMessage(DownloadErrorCode::botWall, QStringLiteral("not a bot"));
    DownloadEntity disk = record(4, DownloadStatus::failed);
    disk.errorMessage = DownloadErrorCodeX::toStoredMessage(DownloadErrorCode::diskFull, QStringLiteral("No space left"));
    // The shown name is made from the record's platform id, hence the small t. The saved cookies
    // are listed as "YouTube", so a match between the two cannot depend on case.
    const QString youtube = QStringLiteral("Youtube");
    const auto tr1 = [](const QString& key, const QString& arg) { return Localization::instance().tr(key, {arg}); };

    // cookies lists the platforms that have saved cookies, or is empty when nothing is known of
    // them. With the same login failure, the list turns the subtitle from "needs sign-in" into
    // "expired" and leaves title and actions alone.
    struct Case {
        DownloadEntity download;
        std::optional<QStringList> cookies;
        QString icon;
        QString title;
        QString subtitle;
        QStringList actions;
    };
    const std::vector<Case> cases{
        {noCode, std::nullopt, QStringLiteral("error_outline"), tr(QStringLiteral("rightPanel.failedTitle")),
         tr(QStringLiteral("rightPanel.failedDefaultHint")), {QStringLiteral("retry*"), QStringLiteral("delete")}},
        {login, std::nullopt, QStringLiteral("lock"), tr1(QStringLiteral("downloads.needsSignInTitle"), youtube),
         tr1(QStringLiteral("downloads.needsSignIn"), youtube), {QStringLiteral("signIn*"), QStringLiteral("retry"), QStringLiteral("delete")}},
        // Cookies saved for the platform: the sign-in has expired.
        {login, QStringList{QStringLiteral("YouTube")}, QStringLiteral("lock"), tr1(QStringLiteral("downloads.needsSignInTitle"), youtube),
         tr1(QStringLiteral("downloads.signInExpired"), youtube), {QStringLiteral("signIn*"), QStringLiteral("retry"), QStringLiteral("delete")}},
        // A bot wall offers sign-in but keeps its own title and hint.
        {botWall, std::nullopt, QStringLiteral("verified_user_outlined"), tr(DownloadErrorCodeX::titleKey(DownloadErrorCode::botWall)),
         tr(DownloadErrorCodeX::hintKey(DownloadErrorCode::botWall)), {QStringLiteral("signIn*"), QStringLiteral("retry"), QStringLiteral("delete")}},
        {disk, std::nullopt, QStringLiteral("storage"), tr(DownloadErrorCodeX::titleKey(DownloadErrorCode::diskFull)),
         tr(DownloadErrorCodeX::hintKey(DownloadErrorCode::diskFull)), {QStringLiteral("retry*"), QStringLiteral("delete")}},
    };
    for (const Case& c : cases) {
        const RightPanelCard card = *rightPanelStatusCard(c.download, false, c.cookies);
        EXPECT_EQ(card.icon, c.icon) << c.download.id;
        EXPECT_EQ(card.tone, RightPanelTone::error) << c.download.id;
        EXPECT_EQ(card.title, c.title) << c.download.id;
        EXPECT_EQ(card.subtitle, c.subtitle) << c.download.id;
        EXPECT_EQ(actionIds(card), c.actions) << c.download.id;
    }
}

// A failed body's actions stay inside a narrow panel: they wrap onto a further row, 8 apart,
// instead of running past its edge.
TEST_F(RightPanelTest, AFailedBodysActionsWrapInsideANarrowPanel)
{
    // A login failure is chosen because it has three actions, the longest row that the failed
    // bodies in these tests offer.
    DownloadEntity login = record(2, DownloadStatus::failed);
    login.errorMessage = DownloadErrorCodeX::toStoredMessage(DownloadErrorCode::loginRequired, QStringLiteral("Sign in to confirm"));
    context.setQueueState({login}, {});
    notifier.showDetail(login);
    RightPanel panel(context);
    panel.resize(240, 900);
    panel.show();
    QWidget* rows = panel.findChild<QWidget*>(QStringLiteral("right_panel_status_action_rows"));
    ASSERT_NE(rows, nullptr);
    QList<QToolButton*> buttons;
    for (const char* id : {"signIn", "retry", "delete"}) {
        buttons << rows->findChild<QToolButton*>(QStringLiteral("right_panel_action_") + QLatin1String(id));
        ASSERT_NE(buttons.last(), nullptr) << id;
    }
    // Positions mean nothing until the layout has run, so the test waits for the row area to have
    // a width and for the last button to be visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->width() > 0 && buttons.last()->isVisible(); }, 5000));
    // Starts at -8 because n buttons have only n - 1 gaps: three of them add 24, which leaves 16
    // between the first and the last.
    int wanted = -8;
    for (QToolButton* button : buttons)
        wanted += button->sizeHint().width() + 8;
    // The precondition of the test: if the buttons fitted on one row, nothing below would show
    // that they wrap.
    ASSERT_GT(wanted, rows->width()) << "the panel is meant to be too narrow for one row";
    // QRect::right() is the last column inside the rectangle, so the furthest it may reach is the
    // width less one.
    for (QToolButton* button : buttons)
        EXPECT_LE(button->geometry().right(), rows->width() - 1) << button->objectName().toStdString();
    EXPECT_GT(buttons.last()->y(), buttons.first()->y());
    // Compares each button with the one before it. On the same row the gap is measured across,
    // otherwise down; the + 1 steps from the inclusive edge to the first free pixel, and 8 is the
    // gap.
    for (int i = 1; i < buttons.size(); ++i)
        if (buttons[i]->y() == buttons[i - 1]->y())
            EXPECT_EQ(buttons[i]->x(), buttons[i - 1]->geometry().right() + 1 + 8);
        else
            EXPECT_EQ(buttons[i]->y(), buttons[i - 1]->geometry().bottom() + 1 + 8);
}

// A body's card with the download's picture stays inside the panel, the picture as wide as the
// card's inner width, also as the panel narrows from its wide to its narrow width and below.
TEST_F(RightPanelTest, AStatusCardsPictureKeepsTheCardInsideThePanelAsItNarrows)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A real file of 16:9, larger than the card will be, so that the picture has to be scaled down
    // to fit.
    QImage picture(480, 270, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString file = folder.filePath(QStringLiteral("thumb.png"));
    ASSERT_TRUE(picture.save(file));
    DownloadEntity paused = record(2, DownloadStatus::paused);
    paused.thumbnail = file;
    context.setQueueState({paused}, {});
    notifier.showDetail(paused);
    RightPanel panel(context);
    panel.show();
    // The widths go down on purpose. A picture that kept the size of the wider panel would hold
    // the card wide and push it over the edge, which growing widths would not reveal.
    for (const int width : {360, 320, 300}) {
        SCOPED_TRACE(width);
        panel.resize(width, 760);
        RightPanelStatusCard* card = panel.itemView() ? panel.itemView()->statusCard() : nullptr;
        ASSERT_NE(card, nullptr);
        auto* thumbnail = card->findChild<QWidget*>(QStringLiteral("right_panel_status_thumbnail"));
        ASSERT_NE(thumbnail, nullptr);
        // The card's width less its frame and its layout's margins. It is worked out at each call,
        // since the card changes size while the test waits.
        const auto inner = [&] { return card->contentsRect().marginsRemoved(card->layout()->contentsMargins()); };
        // Both conditions are needed: the picture fills the card's inner width, and the card,
        // mapped to the panel's coordinates, lies wholly inside the panel.
        const auto settled = [&] {
            return thumbnail->width() == inner().width() && QRect(QPoint(), panel.size()).contains(QRect(card->mapTo(&panel, QPoint()), card->size()));
        };
        EXPECT_TRUE(QTest::qWaitFor(settled, 3000))
            << "card " << card->width() << " at " << card->mapTo(&panel, QPoint()).x() << ", picture " << thumbnail->width();
        // At a panel width of 320 the card has to end at 304, 16 before the edge.
        EXPECT_EQ(card->mapTo(&panel, QPoint()).x() + card->width() + 16, width) << "the body's margin at the end";
        // The height follows the width in whole numbers, cut down: a width of 256 gives 144.
        EXPECT_EQ(thumbnail->height(), thumbnail->width() * 9 / 16);
    }
}

// Clicks through one download's life. The scripted queue only takes notes, so the test itself
// changes the record's status between the clicks, as the real queue would.
TEST_F(RightPanelTest, CardButtonsReachTheQueueForTheShownDownload)
{
    DownloadEntity running = record(7, DownloadStatus::downloading);
    running.totalBytes = 100;
    context.setQueueState({running}, {});
    notifier.showDetail(running);
    RightPanel panel(context);
    panel.resize(320, 900);
    panel.show();
    RightPanelItemView* view = panel.itemView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(panel.currentKey(), QStringLiteral("item_7"));

    // Looks the button up at each click because the buttons change with the body. The ASSERT
    // leaves only this lambda, not the test; a click that did not happen shows up in the list of
    // calls at the end.
    auto click = [&](const QString& id) {
        QToolButton* button = panel.findChild<QToolButton*>(QStringLiteral("right_panel_action_") + id);
        ASSERT_NE(button, nullptr) << id.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    };
    click(QStringLiteral("pause"));
    // The queue's record changes: the body follows it without a new selection.
    running.status = DownloadStatus::paused;
    context.setQueueState({running}, {});
    // The view pointer is the one taken before the change, so the body changed inside the same
    // view.
    EXPECT_EQ(view->body(), RightPanelBody::paused);
    click(QStringLiteral("resume"));
    running.status = DownloadStatus::failed;
    context.setQueueState({running}, {});
    // The record stays failed after the retry, since nothing sets it otherwise, and so the delete
    // button is still there for the next click.
    click(QStringLiteral("retry"));
    click(QStringLiteral("delete"));
    // The file is not there: the removal is staged and the pane empties before the record goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier.state().mode == RightPanelMode::quickStart; }, 5000));
    // The delete is not in the list yet: it waits out the undo window, while the pane has already
    // let go of the download.
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("pause 7"), QStringLiteral("resume 7"), QStringLiteral("retry 7")}));
    // The fourth entry comes once the undo window has run out. It has no " files" after it, so the
    // record goes without a request to delete files.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls.value(3) == QStringLiteral("delete 7"); })) << "waited for: recorder.calls.value(3) == QStringLiteral(\"delete 7\")";
}

// The panel is never shown here, so the counters and the change of view work on a hidden pane as
// well.
TEST_F(RightPanelTest, LiveCountersReachTheShownDownloadOnlyAndTheSameDownloadKeepsItsView)
{
    DownloadEntity a = record(1, DownloadStatus::downloading);
    a.totalBytes = 1000;
    DownloadEntity b = record(2, DownloadStatus::downloading);
    context.setQueueState({a, b}, {});
    notifier.showDetail(a);
    RightPanel panel(context);
    panel.resize(320, 900);
    RightPanelItemView* first = panel.itemView();
    // Progress of the other running download, well ahead of the shown one: if the view did not
    // check the id, its bar would jump.
    registry.recordLiveProgress(2, 900, 1000, 5);
    EXPECT_EQ(first->statusCard()->progressBar()->value(), 0);
    registry.recordLiveProgress(1, 500, 1000, 5);
    // The registry alone moves the bar. The record in the queue still says nothing downloaded, and
    // no new state was set.
    EXPECT_EQ(first->statusCard()->progressBar()->value(), 500);
    EXPECT_EQ(first->statusCard()->titleLabel()->text(),
              tr(QStringLiteral("rightPanel.downloadingTitle"), {{QStringLiteral("percent"), QStringLiteral("50")}}));

    notifier.showDetail(a, true);
    // Choosing the same download again, even with auto-play, must not rebuild the view: the
    // pointer is equal.
    EXPECT_EQ(panel.itemView(), first);
    notifier.showDetail(b);
    QCoreApplication::processEvents();
    // The earlier view may be gone by now, so its address is only compared and not used.
    EXPECT_NE(panel.itemView(), first);
    EXPECT_EQ(panel.currentKey(), QStringLiteral("item_2"));
    // The close button empties the pane.
    QTest::mouseClick(panel.itemView()->header()->closeButton(), Qt::LeftButton);
    // The button goes through the notifier and does not just hide the widget, so everything that
    // listens to the state learns that the pane is empty.
    EXPECT_EQ(notifier.state().mode, RightPanelMode::quickStart);
    EXPECT_TRUE(panel.currentKey().isEmpty());
}

// The status card's texts and an empty tab's note wrap with their text style's line height, not
// the font's own spacing.
TEST_F(RightPanelTest, TheWrappingTextsKeepTheirStylesLineHeight)
{
    const DownloadEntity paused = record(4, DownloadStatus::paused);
    context.setQueueState({paused}, {});
    notifier.showDetail(paused);
    RightPanel panel(context);
    panel.resize(320, 900);
    // No playlist items and no chapters, so the chapters page shows its note for an empty tab.
    RightPanelTabs tabs(record(1, DownloadStatus::completed), 0, 900);
    const AppTextTheme& text = AppTypography::textTheme();
    ASSERT_NE(panel.itemView()->statusCard(), nullptr);
    // Pairs each label with the text style it should follow; the expected numbers come from the
    // theme and are not repeated here.
    const struct {
        QLabel* label;
        const char* name;
        AppTextStyle style;
    } cases[] = {{panel.itemView()->statusCard()->titleLabel(), "status title", text.titleSmall},
                 {panel.itemView()->statusCard()->subtitleLabel(), "status subtitle", text.bodySmall},
                 {tabs.pages()->widget(RightPanelTabs::chapters)->findChild<QLabel*>(QStringLiteral("right_panel_tab_empty")),
                  "empty tab", text.bodyMedium}};
    for (const auto& c : cases) {
        ASSERT_NE(c.label, nullptr) << c.name;
        EXPECT_TRUE(c.label->wordWrap()) << c.name;
        // A plain QLabel spaces its lines by the font alone, so the label must be the class that
        // carries a line height of its own.
        auto* spaced = dynamic_cast<SpacedLabel*>(c.label);
        ASSERT_NE(spaced, nullptr) << c.name << " is drawn with the font's own spacing";
        EXPECT_EQ(spaced->lineHeight(), c.style.lineHeight) << c.name;
        // Pixel sizes of a font are whole numbers, so the style's size is rounded before the
        // comparison.
        EXPECT_EQ(spaced->font().pixelSize(), qRound(c.style.size)) << c.name;
    }
}

// The second argument of setQueueState() is the set of ids marked as missing. The body follows
// that mark in both directions, without a new selection.
TEST_F(RightPanelTest, AMissingMarkWinsOverAPresentFileUntilTheQueueClearsIt)
{
    const DownloadEntity done = record(5, DownloadStatus::completed);
    context.setQueueState({done}, {5});
    notifier.showDetail(done);
    RightPanel panel(context);
    panel.resize(320, 900);
    EXPECT_EQ(panel.itemView()->body(), RightPanelBody::missingFile);
    context.setQueueState({done}, {});
    // This test writes no file, and still the player's body comes up once the mark is gone: the
    // mark decides, not a look at the disk.
    EXPECT_EQ(panel.itemView()->body(), RightPanelBody::player);
    ASSERT_NE(panel.itemView()->mediaBody(), nullptr);
    // A ready video shows no title beside the close button.
    EXPECT_FALSE(panel.itemView()->header()->titleLabel()->isVisibleTo(&panel));

    DownloadEntity audio = record(6, DownloadStatus::completed);
    // The extension alone makes this one audio. It also gets the player's body, but keeps the
    // title in the header that a video leaves out.
    audio.filename = QStringLiteral("song.mp3");
    context.setQueueState({done, audio}, {});
    notifier.showDetail(audio);
    EXPECT_EQ(panel.itemView()->body(), RightPanelBody::player);
    // isVisibleTo() asks whether the label would show if the panel did. The panel is never shown
    // here, so isVisible() would be false in either case.
    EXPECT_TRUE(panel.itemView()->header()->titleLabel()->isVisibleTo(&panel));
}

// Covers two duties of the execution's view: one running action at a time, and handing the pane
// over to the download that the execution turns into.
TEST_F(RightPanelTest, AnExecutionHandsOverToItsDownloadOnceAndIgnoresASecondCancel)
{
    PlaylistExecutionSession execution;
    execution.id = QStringLiteral("exec-9");
    execution.title = QStringLiteral("One video");
    execution.state = PlaylistExecutionState::queueing;
    execution.sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=zzz");
    int cancels = 0;
    // Shared between the test and the coroutine, which looks at it every 5 ms. The cancel thus
    // stays unfinished until the test opens the gate, and a second tap can be tried meanwhile.
    auto gate = std::make_shared<bool>(false);
    RightPanelExecutionActions callbacks;
    callbacks.onCancel = [&cancels, gate]() -> QCoro::Task<> {
        ++cancels;
        while (!*gate)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    };
    context.setExecutions(QList<PlaylistExecutionSession>{execution}, false);
    notifier.showExecutionDetail(execution, callbacks);
    RightPanel panel(context);
    panel.resize(320, 900);
    RightPanelExecutionItemView* view = panel.executionView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(panel.currentKey(), QStringLiteral("execution_exec-9"));
    EXPECT_EQ(view->statusCard()->card().title, tr(QStringLiteral("rightPanel.pendingTitle")));

    view->runAction(QStringLiteral("cancel"));
    // The first cancel is still waiting at its gate, so this one must be dropped and not queued:
    // the count is still 1 after the gate opens.
    view->runAction(QStringLiteral("cancel"));
    EXPECT_TRUE(view->busy());
    *gate = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->busy(); })) << "waited for: !view->busy()";
    EXPECT_EQ(cancels, 1);

    // Its download appears: two rebuilds before the frame schedule one departure.
    DownloadEntity download = record(40, DownloadStatus::downloading);
    // The link between the two: the view recognises its download by the group id that the record
    // carries as its playlist id.
    download.playlistId = execution.downloadGroupId();
    QSignalSpy published(&notifier, &RightPanelNotifier::stateChanged);
    context.setQueueState({download}, {});
    context.setQueueState({download}, {});
    // The view marks itself as leaving at once, but the new state is published from the event
    // loop. That is why the spy is still at 0 on the next line, and why two updates in a row lead
    // to one change.
    EXPECT_TRUE(view->leaving());
    EXPECT_EQ(published.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return published.count() == 1; })) << "waited for: published.count() == 1";
    EXPECT_EQ(notifier.state().item->id, 40);
    // The hand-over is not the user's request to play, so it must not set auto-play.
    EXPECT_FALSE(notifier.state().autoPlay);
}

namespace {

// Where the pane's unhandled failures land: each report as it arrives.
class ReportsSeen : public ErrorReporter {
public:
    void addBreadcrumb(const QString&, const std::optional<QVariantMap>&) override {}
    // Takes down the message only. A report that came this way would leave contexts empty, and the
    // test that uses this class would notice.
    QCoro::Task<void> captureException(std::shared_ptr<const Exception> error, QString, std::optional<QString>) override
    {
        messages << error->message();
        co_return;
    }
    // Also keeps the scope's "context" tag, which tells by which route a failure came in.
    QCoro::Task<void> captureExceptionWithScope(std::shared_ptr<const Exception> error, ReportScope scope, QVariantMap,
                                                QString) override
    {
        messages << error->message();
        contexts << scope.tags.value(QStringLiteral("context")).toString();
        co_return;
    }
    QStringList messages;
    QStringList contexts;
};

} // namespace

// A failing action frees the buttons and its failure goes on, as it came, to the reporter of
// failures nobody handled; the next tap runs the action again.
TEST_F(RightPanelTest, AnExecutionActionThatFailsFreesTheViewAndReachesTheErrorReporter)
{
    PlaylistExecutionSession execution;
    execution.id = QStringLiteral("exec-11");
    execution.title = QStringLiteral("Stuck");
    execution.state = PlaylistExecutionState::queueing;
    execution.sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=stuck11");
    int cancels = 0;
    RightPanelExecutionActions callbacks;
    // Suspends once before it throws, so the failure arrives after runAction() has returned, when
    // no caller is left to catch it. The count in the text tells the first failure from the
    // second.
    callbacks.onCancel = [&cancels]() -> QCoro::Task<> {
        ++cancels;
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw Exception(QStringLiteral("The queue refused the cancel of exec-11 (") + QString::number(cancels) + QLatin1Char(')'));
    };
    auto reports = std::make_shared<ReportsSeen>();
    int asked = 0;
    // The context is given a function and not the reporter itself; asked counts how often it is
    // called, and one failure must call it once.
    context.setErrorReporter([reports, &asked]() -> std::shared_ptr<ErrorReporter> {
        ++asked;
        return reports;
    });
    context.setExecutions(QList<PlaylistExecutionSession>{execution}, false);
    notifier.showExecutionDetail(execution, callbacks);
    RightPanel panel(context);
    panel.resize(320, 900);
    RightPanelExecutionItemView* view = panel.executionView();
    ASSERT_NE(view, nullptr);

    view->runAction(QStringLiteral("cancel"));
    EXPECT_TRUE(view->busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports->messages.size() == 1; }, 10000));
    // A view that stayed busy would ignore further taps, so this is what makes the second cancel
    // below possible.
    EXPECT_FALSE(view->busy());
    EXPECT_EQ(reports->messages.front(), QStringLiteral("The queue refused the cancel of exec-11 (1)"));
    EXPECT_EQ(reports->contexts, QStringList{QStringLiteral("dispatcher.onError")});
    EXPECT_EQ(asked, 1);

    view->runAction(QStringLiteral("cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports->messages.size() == 2; }, 10000));
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(reports->messages.back(), QStringLiteral("The queue refused the cancel of exec-11 (2)"));
    // The function refers to a local of this test, while the context belongs to the fixture and
    // lives on after the body ends, so it is taken out first.
    context.setErrorReporter({});
}

// Both retries are offered to the view, each with a counter, so the test can tell which of them
// the sign-in was given.
TEST_F(RightPanelTest, AnExecutionsSignInRunsTheSharedFlowWithItsOwnRetry)
{
    PlaylistExecutionSession execution;
    execution.id = QStringLiteral("exec-7");
    execution.title = QStringLiteral("Members only");
    execution.state = PlaylistExecutionState::failed;
    execution.sourceUrl = QStringLiteral("https://www.youtube.com/playlist?list=PLm");
    int retries = 0;
    int wholeRetries = 0;
    RightPanelExecutionActions callbacks;
    callbacks.onRetryFailedItems = [&retries]() -> QCoro::Task<> {
        ++retries;
        co_return;
    };
    callbacks.onRetryForCurrentState = [&wholeRetries]() -> QCoro::Task<> {
        ++wholeRetries;
        co_return;
    };
    QStringList flows;
    // Stands in for the sign-in dialogue. It notes the key and the address it was called with and
    // then runs the retry it was handed, as after a successful sign-in.
    actions.setSourceSignIn([&flows](QString key, QString address, std::function<QCoro::Task<>()> retry) -> QCoro::Task<> {
        flows << key + QLatin1Char(' ') + address;
        // Signed in: the flow runs the item's retry once.
        QCoro::Task<> again = retry();
        co_await again;
    });
    context.setExecutions(QList<PlaylistExecutionSession>{execution}, false);
    notifier.showExecutionDetail(execution, callbacks);
    RightPanel panel(context);
    RightPanelExecutionItemView* view = panel.executionView();
    ASSERT_NE(view, nullptr);
    view->runAction(QStringLiteral("signIn"));
    // The retry runs inside the sign-in flow, which is itself the view's action, so the view is
    // free only when both have ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return retries == 1 && !view->busy(); }));
    // The key is the execution's id with its kind in front, and the address is the execution's
    // source.
    EXPECT_EQ(flows, QStringList{QStringLiteral("execution:exec-7 https://www.youtube.com/playlist?list=PLm")});
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(wholeRetries, 0) << "a sign-in retries the failed items, not the execution as it stands";
}

// Two races: a departure that was scheduled before the user chose something else, and a removal
// that must not run while the pane still shows the execution.
TEST_F(RightPanelTest, AGoneExecutionLeavesOnlyWhileThePaneStillShowsIt)
{
    PlaylistExecutionSession execution;
    execution.id = QStringLiteral("exec-2");
    execution.state = PlaylistExecutionState::failed;
    bool removed = false;
    RightPanelExecutionActions callbacks;
    callbacks.onRemove = [&removed]() -> QCoro::Task<> {
        removed = true;
        co_return;
    };
    context.setExecutions(QList<PlaylistExecutionSession>{execution}, false);
    notifier.showExecutionDetail(execution, callbacks);
    RightPanel panel(context);
    RightPanelExecutionItemView* view = panel.executionView();
    // The list loses it, but the user has chosen a download meanwhile.
    context.setExecutions(QList<PlaylistExecutionSession>{}, false);
    // The departure is planned but has not run. The selection that follows gets in before it.
    EXPECT_TRUE(view->leaving());
    const DownloadEntity chosen = record(3, DownloadStatus::queued);
    notifier.showDetail(chosen);
    // Gives the planned departure time to run. It has to see that the pane shows something else by
    // now and leave it alone.
    QTest::qWait(10);
    EXPECT_EQ(notifier.state().item->id, 3);

    // Delete empties the pane before the removal has run.
    context.setExecutions(QList<PlaylistExecutionSession>{execution}, false);
    notifier.showExecutionDetail(execution, callbacks);
    QCoreApplication::processEvents();
    // The first view has left for good, so the execution shown again gets a view of its own.
    RightPanelExecutionItemView* second = panel.executionView();
    ASSERT_NE(second, nullptr);
    // Starts as true, so a pane that never announced a change would fail too. The handler samples
    // whether the removal has run at the moment the state changes.
    bool removedBeforeEmpty = true;
    QObject::connect(&notifier, &RightPanelNotifier::stateChanged, [&] { removedBeforeEmpty = removed; });
    second->runAction(QStringLiteral("delete"));
    EXPECT_FALSE(removedBeforeEmpty);
    // The callback never suspends, so pane and removal are both done by the time runAction()
    // returns.
    EXPECT_TRUE(removed);
    EXPECT_EQ(notifier.state().mode, RightPanelMode::quickStart);
}

TEST(RightPanelTabsTest, PageHeightDefaultTabAndTimesFollowTheirRules)
{
    // Input and expected height of the tab pages. An empty list and two items both get the lower
    // bound of 240, three and five items lie between, and forty reach 720.
    struct Height {
        int items;
        double width, viewport;
        int expected;
    };
    for (const Height& h : std::vector<Height>{{3, 320, 900, 246}, {0, 320, 900, 240}, {40, 320, 4000, 720}, {2, 360, 2000, 240}, {5, 320, 900, 378}})
        EXPECT_EQ(rightPanelTabViewportHeight(h.items, h.width, h.viewport), h.expected) << h.items << " " << h.viewport;

    DownloadEntity plain = record(1, DownloadStatus::completed);
    DownloadEntity chaptered = plain;
    chaptered.chaptersJson = QStringLiteral(R"([{"title":"A","startTime":0,"endTime":60}])");
    // Chapters win over a playlist, and a playlist counts from two items on; a single item falls
    // through to subtitles and audio.
    EXPECT_EQ(RightPanelTabs::pickDefaultTab(chaptered, 5), RightPanelTabs::chapters);
    EXPECT_EQ(RightPanelTabs::pickDefaultTab(plain, 2), RightPanelTabs::playlist);
    EXPECT_EQ(RightPanelTabs::pickDefaultTab(plain, 1), RightPanelTabs::subsAudio);

    // 3725.4 seconds is 1 h, 2 min and 5 s with the fraction dropped. The leading part is not
    // padded, the ones after it are; below an hour there is no hour part, so 307 reads 5:07.
    EXPECT_EQ(rightPanelFormatTimestamp(3725.4), QStringLiteral("1:02:05"));
    EXPECT_EQ(rightPanelFormatTimestamp(307), QStringLiteral("5:07"));
    // Chapter limits are in seconds and the position is in milliseconds. A limit belongs to the
    // chapter it starts: 59900 is still in the first, 60000 already in the second.
    const QList<ChapterInfo> chapters{{QStringLiteral("a"), 0, 60}, {QStringLiteral("b"), 60, 120}, {QStringLiteral("c"), 120, 180}};
    EXPECT_EQ(rightPanelCurrentChapter(chapters, 59900), 0);
    EXPECT_EQ(rightPanelCurrentChapter(chapters, 60000), 1);

    RightPanelTabs tabs(chaptered, 0, 900);
    tabs.resize(320, 600);
    EXPECT_EQ(tabs.currentTab(), RightPanelTabs::chapters);
    tabs.tabBar()->setCurrentIndex(RightPanelTabs::playlist);
    // New inputs without chapters arrive while the playlist tab is chosen; the strip and the stack
    // of pages must still agree on it.
    tabs.setInputs(plain, 3, 900);
    EXPECT_EQ(tabs.currentTab(), RightPanelTabs::playlist);
    EXPECT_EQ(tabs.pages()->currentIndex(), RightPanelTabs::playlist);
    // A 24-high divider follows the pages.
    tabs.show();
    QWidget* divider = tabs.findChild<QWidget*>(QStringLiteral("right_panel_tabs_divider"));
    ASSERT_NE(divider, nullptr);
    EXPECT_EQ(divider->height(), 24);
    EXPECT_GE(divider->y(), tabs.pages()->geometry().bottom());
}

// Every language's three tab labels show whole in the pane's strip, at the narrow pane's width and
// under the program's own style sheet: none is cut short, none hides behind the scroll arrows.
TEST(RightPanelTabsTest, EachLanguagesTabsShowTheirWholeLabelsInTheNarrowPane)
{
    // In the order of the tabs, so that the loop can use one index for the key and the tab.
    const QString keys[] = {QStringLiteral("rightPanel.tabs.playlist"), QStringLiteral("rightPanel.tabs.subsAudio"),
                            QStringLiteral("rightPanel.tabs.chapters")};
    int broken = 0;
    for (const QString& language : railLanguageCodes()) {
        SCOPED_TRACE(language.toStdString());
        // Loaded before the tabs are built, so that they are laid out with this language's labels
        // from the start.
        ASSERT_TRUE(Localization::instance().load(language));
        RightPanelTabs tabs(record(1, DownloadStatus::completed), 0, 900);
        // The program's own font and style sheet, whatever an earlier test left installed.
        tabs.setFont(AppTypography::textTheme().bodyMedium.font(QApplication::font()));
        tabs.setStyleSheet(AppTheme::lightTheme().styleSheet());
        tabs.resize(280, 600);
        tabs.show();
        QCoreApplication::processEvents();
        QTabBar* bar = tabs.tabBar();
        // A QTabBar that wants more than its width brings out its scroll buttons, so the hint must
        // fit.
        EXPECT_LE(bar->sizeHint().width(), bar->width());
        for (int i = 0; i < bar->count(); ++i) {
            const QString text = tr(keys[i]);
            // Broken at a space or between two letters of a language written without spaces.
            const QStringList lines = QString(bar->tabText(i)).replace(QStringLiteral("&&"), QStringLiteral("&")).split(QLatin1Char('\n'));
            // A break at a space took the space away and one inside a word took nothing, so the
            // lines are joined both ways. "&&" is how Qt writes a plain ampersand in a tab's text
            // and is turned back before the comparison.
            EXPECT_TRUE(lines.join(QLatin1Char(' ')) == text || lines.join(QString()) == text) << lines.join(u'|').toStdString();
            // A screen reader gets the label as it is in the language file, without line breaks or
            // doubled ampersands.
            EXPECT_EQ(bar->accessibleTabName(i), text);
            EXPECT_LE(bar->tabRect(i).right(), bar->width() - 1) << text.toStdString();
            // A label of two lines needs a tab at least two lines high, or its second line would
            // be cut off.
            EXPECT_GE(bar->tabRect(i).height(), int(lines.size()) * bar->fontMetrics().lineSpacing()) << text.toStdString();
            broken += bar->tabText(i).contains(QLatin1Char('\n')) ? 1 : 0;
        }
        // Wide, every label keeps one line.
        tabs.resize(1200, 600);
        QCoreApplication::processEvents();
        for (int i = 0; i < bar->count(); ++i)
            EXPECT_FALSE(bar->tabText(i).contains(QLatin1Char('\n'))) << bar->tabText(i).toStdString();
    }
    EXPECT_GT(broken, 0) << "no language needed two lines: the narrow width proves nothing";
    Localization::instance().load(QStringLiteral("en"));
    // With true the label may take two lines. It breaks at a space, after "Subtitles"; a Latin
    // word without one stays whole, and six Japanese characters split three and three.
    EXPECT_EQ(rightPanelTabLabel(QStringLiteral("Subtitles & audio"), true), QStringLiteral("Subtitles\n&& audio"));
    EXPECT_EQ(rightPanelTabLabel(QStringLiteral("Chapters"), true), QStringLiteral("Chapters"));
    EXPECT_EQ(rightPanelTabLabel(QStringLiteral("プレイリスト"), true), QStringLiteral("プレイ\nリスト"));
}

// Measures the strip from a picture of it, because the indicator is painted and is no widget that
// could be asked for its geometry.
TEST(RightPanelTabsTest, TabsAre36HighAndTheIndicatorIsAsWideAsTheSelectedLabel)
{
    Localization::instance().load(QStringLiteral("en"));
    RightPanelTabs tabs(record(1, DownloadStatus::completed), 0, 900);
    tabs.setFont(AppTypography::textTheme().bodyMedium.font(QApplication::font()));
    tabs.setStyleSheet(AppTheme::lightTheme().styleSheet());
    tabs.resize(480, 600);
    tabs.show();
    QCoreApplication::processEvents();
    QTabBar* bar = tabs.tabBar();
    const QColor accent = QColor::fromRgba(AppColors::rolesFor(Brightness::light).accent);
    const QImage shot = bar->grab().toImage();
    // Up to 23 steps off in each channel still count as the accent, which lets softened edge
    // pixels pass.
    auto isAccent = [&](QColor c) {
        return std::abs(c.red() - accent.red()) < 24 && std::abs(c.green() - accent.green()) < 24 && std::abs(c.blue() - accent.blue()) < 24;
    };
    for (int i = 0; i < bar->count(); ++i) {
        SCOPED_TRACE(i);
        const QRect tab = bar->tabRect(i);
        EXPECT_EQ(tab.height(), 36);
        // The accent run along the tab's bottom row: the indicator.
        int first = -1;
        int last = -1;
        // Scans the row just above the last one of the tab. first stays at the first accent pixel
        // and last moves on to the final one, so together they span the run even if it has holes.
        for (int x = tab.left(); x <= tab.right(); ++x)
            if (isAccent(shot.pixelColor(x, tab.bottom() - 1))) {
                first = first < 0 ? x : first;
                last = x;
            }
        if (i != bar->currentIndex()) {
            EXPECT_EQ(first, -1) << "only the selected tab has an indicator";
            continue;
        }
        ASSERT_GE(first, 0);
        // The selected label is drawn semi-bold and so is wider than the bar's own font would make
        // it; its width has to be measured in that weight.
        QFont semiBold = bar->font();
        semiBold.setWeight(QFont::DemiBold);
        const int label = QFontMetrics(semiBold).horizontalAdvance(bar->tabText(i).replace(QStringLiteral("&&"), QStringLiteral("&")));
        // Both ends belong to the run, hence the + 1. Pixels 40 to 99, for example, are 60 wide.
        EXPECT_NEAR(last - first + 1, label, 3);
        // Rules out an indicator that spans the tab, which could also come close to the label's
        // width if the label filled the tab.
        EXPECT_LT(last - first + 1, tab.width() - 8);
        EXPECT_NEAR((first + last) / 2.0, tab.center().x(), 2.0);
    }
    // Pictures of the strip in the light and dark themes and right to left.
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    for (const auto& [look, dark, language] : {std::tuple{"light", false, "en"}, std::tuple{"dark", true, "en"}, std::tuple{"ar", false, "ar"}}) {
        // Theme, language and direction are set before the strip is built, so each picture shows
        // one made under that look.
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().load(QString::fromLatin1(language));
        qApp->setLayoutDirection(QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        RightPanelTabs shown(record(1, DownloadStatus::completed), 2, 900);
        shown.resize(320, 300);
        shown.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown.grab().save(folder + QStringLiteral("/right_panel_tabs_%1.png").arg(QLatin1String(look))));
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
    Localization::instance().load(QStringLiteral("en"));
    qApp->setLayoutDirection(Qt::LeftToRight);
}

// Less than 12 apart in each of the three channels; alpha is not looked at. It serves both to
// match a pixel with its role and to prove that two roles are far enough apart to be told from
// each other.
bool rightPanelNearColour(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
}

// A brand whose accent is not its scheme's primary: the strip's selected tab and the queue's current
// row take the theme's accent role, not the primary.
TEST(RightPanelTabsTest, TheStripAndTheCurrentQueueRowDrawTheThemesAccentRole)
{
    Localization::instance().load(QStringLiteral("en"));
    // Under this brand the accent and the primary differ, which is what lets a pixel show the role
    // it was painted with.
    setThemeBrandOverride(Brand::pelkin);
    const AppSemanticColors roles = AppColors::rolesFor(Brightness::light);
    const AppColorScheme& scheme = AppColors::colorScheme(Brightness::light, false);
    // If the two colours were near each other, the checks below would pass whichever of them was
    // drawn.
    ASSERT_FALSE(rightPanelNearColour(QColor::fromRgba(roles.accent), QColor::fromRgba(scheme.primary)));
    ASSERT_FALSE(rightPanelNearColour(QColor::fromRgba(roles.selectionBg), QColor::fromRgba(scheme.primaryContainer)));
    {
        // The widgets live in an inner block, so they are gone before the brand is set back.
        RightPanelTabs tabs(record(1, DownloadStatus::completed), 0, 900);
        tabs.resize(480, 600);
        tabs.show();
        QCoreApplication::processEvents();
        QTabBar* bar = tabs.tabBar();
        const QRect tab = bar->tabRect(bar->currentIndex());
        // The middle of the selected tab, on the row above its last one, where the indicator runs.
        const QColor indicator = bar->grab().toImage().pixelColor(tab.center().x(), tab.bottom() - 1);
        EXPECT_TRUE(rightPanelNearColour(indicator, QColor::fromRgba(roles.accent))) << indicator.name().toStdString();

        PlaybackQueueSnapshot queue;
        queue.items = {record(1, DownloadStatus::completed), record(2, DownloadStatus::completed)};
        queue.currentIndex = 0;
        RightPanelQueuePage page(queue, 1);
        page.resize(320, 300);
        page.show();
        QCoreApplication::processEvents();
        // The rows are widgets set on the list's items; the item at index 0 is the one that the
        // snapshot names as current.
        QWidget* current = page.rows()->itemWidget(page.rows()->item(0));
        ASSERT_NE(current, nullptr);
        // Between the thumbnail and the texts the row's own background shows: the accent container.
        const QColor fill = current->grab().toImage().pixelColor(62, current->height() / 2);
        EXPECT_TRUE(rightPanelNearColour(fill, QColor::fromRgba(roles.selectionBg))) << fill.name().toStdString();
    }
    // The override holds for the whole process, and other tests compare colours with the roles of
    // the usual brand.
    setThemeBrandOverride(std::nullopt);
}

// The tabs and their pages live through a switch of the language and show its texts at once.
TEST(RightPanelTabsTest, LabelsAndPagesFollowALiveLanguageSwitch)
{
    Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
    RightPanelTabs tabs(record(1, DownloadStatus::completed), 0, 900);
    tabs.resize(320, 600);
    tabs.show();
    QCoreApplication::processEvents();
    // Chosen by hand, so that the end of the test can tell a selection that was kept from one that
    // was picked anew.
    tabs.tabBar()->setCurrentIndex(RightPanelTabs::chapters);
    const QString keys[] = {QStringLiteral("rightPanel.tabs.playlist"), QStringLiteral("rightPanel.tabs.subsAudio"),
                            QStringLiteral("rightPanel.tabs.chapters")};
    const QString emptyKeys[] = {QStringLiteral("rightPanel.playlistTab.empty"), QStringLiteral("rightPanel.subsAudioTab.notReady"),
                                 QStringLiteral("rightPanel.chaptersTab.empty")};
    const QString english = tr(keys[0]);
    Localization::instance().setLanguage(QStringLiteral("ar"), nullptr);
    // Arabic has to differ from English, or labels left in the old language would pass.
    ASSERT_NE(tr(keys[0]), english);
    QCoreApplication::processEvents();
    QTabBar* bar = tabs.tabBar();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bar->accessibleTabName(i), tr(keys[i]));
        const QString shown = QString(bar->tabText(i)).replace(QStringLiteral("&&"), QStringLiteral("&"));
        // At this width a label may stand on one line or two, so it is compared as it is, with the
        // break as a space, and with the break removed.
        EXPECT_TRUE(shown == tr(keys[i]) || QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')) == tr(keys[i]) ||
                    QString(shown).remove(QLatin1Char('\n')) == tr(keys[i]))
            << shown.toStdString();
        // Without items, chapters or media each of the three pages shows a note, which has its own
        // key and must change together with the label.
        auto* empty = tabs.pages()->widget(i)->findChild<QLabel*>(QStringLiteral("right_panel_tab_empty"));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->text(), tr(emptyKeys[i]));
    }
    // The chosen tab stays.
    EXPECT_EQ(tabs.currentTab(), RightPanelTabs::chapters);
    // The strip and the stack hold an index each, so both are checked.
    EXPECT_EQ(tabs.pages()->currentIndex(), RightPanelTabs::chapters);
    Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
    qApp->setLayoutDirection(Qt::LeftToRight);
}

// Zero and negative sizes both read "0 B". Values below 100 keep one decimal and larger ones none:
// 50 is "50.0 B", 153600 is 150 KB. TB is the largest unit, so 5 * 1024 TB stays "5120 TB".
TEST(RightPanelFormatTest, BytesAndDurations)
{
    const std::vector<std::pair<qint64, QString>> bytes{{0, QStringLiteral("0 B")},
                                                        {-5, QStringLiteral("0 B")},
                                                        {50, QStringLiteral("50.0 B")},
                                                        {512, QStringLiteral("512 B")},
                                                        {1536, QStringLiteral("1.5 KB")},
                                                        {153600, QStringLiteral("150 KB")},
                                                        {5LL * 1024 * 1024 * 1024 * 1024 * 1024, QStringLiteral("5120 TB")}};
    for (const auto& [n, text] : bytes)
        EXPECT_EQ(rightPanelFormatBytes(n), text) << n;
    // The label is the platform's id with a capital first letter, not the spelling of the brand.
    EXPECT_EQ(rightPanelPlatformLabel(QStringLiteral("youtube")), QStringLiteral("Youtube"));
}

// The pane's player writes a position and a length as a clock: minutes and seconds below an hour,
// hours, minutes and seconds from one on, each part cut toward zero and two digits at least.
TEST(RightPanelFormatTest, TheEmbeddedPlayerWritesTimesAsAClock)
{
    // 59,999 ms is cut to 59 s and not rounded up to a minute. 3,545,000 ms is 59 min 5 s and
    // 6,000,000 ms is 1 h 40 min. 360,000,000 ms shows that the hours may grow to three digits.
    const struct {
        qint64 positionMs;
        qint64 durationMs;
        const char* position;
        const char* duration;
    } cases[] = {{25'000, 120'000, "00:25", "02:00"},
                 {0, 59'999, "00:00", "00:59"},
                 {3'545'000, 6'000'000, "59:05", "01:40:00"},
                 {3'599'999, 360'000'000, "59:59", "100:00:00"}};
    PlayerEmbedControls controls(false);
    auto* duration = controls.findChild<QLabel*>(QStringLiteral("player_embed_duration"));
    ASSERT_NE(duration, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        controls.apply(true, c.positionMs, c.durationMs, 1.0, 1.0);
        // Position and length are written independently: 59:05 stands beside 01:40:00 without an
        // hour part of its own.
        EXPECT_EQ(controls.positionLabel()->text(), QString::fromLatin1(c.position));
        EXPECT_EQ(duration->text(), QString::fromLatin1(c.duration));
        // The free function has to give the same text as the control bar, so that times read alike
        // in both places.
        EXPECT_EQ(rightPanelFormatDuration(std::chrono::milliseconds(c.durationMs)), QString::fromLatin1(c.duration));
    }
}

// The status card and the player's control bar stand on the second surface tone in either theme,
// the card's bar running in the active-status colour.
TEST(RightPanelLookTest, CardsAndTheControlBarStandOnTheSecondSurfaceTone)
{
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        QWidget host;
        QPalette palette = host.palette();
        // A pure black or white window behind the card and the bar: if one of them did not paint
        // its own surface, the picture would show this colour instead.
        palette.setColor(QPalette::Window, brightness == Brightness::dark ? QColor(Qt::black) : QColor(Qt::white));
        host.setPalette(palette);
        RightPanelStatusCard card(&host);
        RightPanelCard model;
        model.icon = QStringLiteral("downloading");
        model.title = QStringLiteral("Downloading");
        model.subtitle = QStringLiteral("1 MB / 4 MB");
        // A full bar, so that the pixel in its middle belongs to the filled part.
        model.progress = 1.0;
        card.apply(model, brightness);
        card.resize(300, card.sizeHint().height());
        PlayerEmbedControls controls(false, &host);
        controls.resize(300, controls.sizeHint().height());
        const QColor surface = QColor::fromRgba(AppColors::surface2(brightness));
        const QImage cardPicture = card.grab().toImage();
        // Taken in the middle and near the bottom edge, below the card's content, where only the
        // surface shows. It is compared exactly, since a flat fill has no blending.
        EXPECT_EQ(cardPicture.pixelColor(card.width() / 2, card.height() - 6).rgb(), surface.rgb());
        EXPECT_EQ(controls.grab().toImage().pixelColor(controls.width() / 2, controls.height() - 4).rgb(), surface.rgb());
        // The bar's geometry is in its parent's coordinates and is used directly on the card's
        // picture, so the bar must be a direct child of the card.
        const QRect bar = card.progressBar()->geometry();
        EXPECT_EQ(cardPicture.pixelColor(bar.center()).rgb(), QColor::fromRgba(AppColors::statusActive(brightness)).rgb());
    }
}

TEST_F(RightPanelTest, TheDockSitsBesideWideContentAndOverNarrowContentBehindAScrim)
{
    QWidget window;
    auto* page = new QWidget();
    auto* panel = new RightPanel(context);
    // The dock is a child of the window but stands on the stack. It is declared after the window,
    // so it is destroyed first and takes itself off the window's list of children.
    RightPanelDock dock(page, panel, notifier, &window);
    dock.resize(1400, 800);
    window.show();
    EXPECT_FALSE(panel->isVisible());
    notifier.showDetail(record(1, DownloadStatus::queued));
    EXPECT_TRUE(dock.currentLayout().docked);
    EXPECT_TRUE(panel->isVisible());
    // The docked pane takes its 320 from the page, which keeps 1080.
    EXPECT_EQ(page->width(), 1400 - 320);
    EXPECT_FALSE(dock.scrim()->isVisible());

    // A batch selection hides the pane and gives the page its whole width back, without clearing
    // what is chosen: after it ends, the pane is there again for the narrow case below.
    dock.setBatchSelectionActive(true);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(page->width(), 1400);
    dock.setBatchSelectionActive(false);

    // At 1000 the pane lies over the page. The page keeps the full width but is disabled, so
    // nothing behind the scrim can be used.
    dock.resize(1000, 800);
    EXPECT_TRUE(dock.currentLayout().overlay);
    EXPECT_TRUE(dock.scrim()->isVisible());
    EXPECT_EQ(page->width(), 1000);
    EXPECT_FALSE(page->isEnabled());
    // Near the left edge, well away from the pane, which covers the last 320 pixels on the right.
    QTest::mouseClick(dock.scrim(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(notifier.state().mode, RightPanelMode::quickStart);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(page->isEnabled());
}

// The pane lies at the end of the lines: the right in English, the left in Arabic, switched live;
// the page keeps the start side, where a row's thumbnail and title stand.
TEST_F(RightPanelTest, TheDockKeepsThePaneAtTheEndOfTheLinesInEitherDirection)
{
    QWidget window;
    auto* page = new QWidget();
    auto* panel = new RightPanel(context);
    RightPanelDock dock(page, panel, notifier, &window);
    window.show();
    notifier.showDetail(record(1, DownloadStatus::queued));
    // Wide rows split the width into 1080 and 320, and the direction decides who comes first.
    // Narrow rows give the page all 1000 and lay the pane over its end, at 680 = 1000 - 320 or at
    // 0.
    const struct {
        int width;
        Qt::LayoutDirection direction;
        QRect page;
        QRect pane;
    } cases[] = {{1400, Qt::LeftToRight, QRect(0, 0, 1080, 800), QRect(1080, 0, 320, 800)},
                 {1400, Qt::RightToLeft, QRect(320, 0, 1080, 800), QRect(0, 0, 320, 800)},
                 {1000, Qt::RightToLeft, QRect(0, 0, 1000, 800), QRect(0, 0, 320, 800)},
                 {1000, Qt::LeftToRight, QRect(0, 0, 1000, 800), QRect(680, 0, 320, 800)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << (c.direction == Qt::RightToLeft ? " right to left" : " left to right"));
        // From one row to the next either the direction or the width changes, not both, so the
        // dock has to react to a change of direction without any resize.
        QGuiApplication::setLayoutDirection(c.direction);
        dock.resize(c.width, 800);
        QCoreApplication::processEvents();
        EXPECT_EQ(page->geometry(), c.page);
        EXPECT_EQ(panel->geometry(), c.pane);
        EXPECT_TRUE(panel->isVisible());
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->geometry(), QRect(680, 0, 320, 800)) << "and back again";
}

TEST_F(RightPanelTest, AnotherDownloadCrossFadesIn80MsAndTheSameDownloadAgainKeepsItsView)
{
    RightPanel panel(context);
    panel.resize(320, 600);
    panel.show();
    const DownloadEntity first = record(1, DownloadStatus::queued);
    const DownloadEntity second = record(2, DownloadStatus::paused);
    notifier.showDetail(first);
    QCoreApplication::processEvents();
    // Kept to see whether the view is replaced; after the change to the second download it is only
    // compared.
    QWidget* firstView = panel.currentView();
    ASSERT_TRUE(firstView);
    EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("right_panel_cross_fade")), nullptr) << "nothing to fade from";
    // The same download again: the same view, no fade.
    notifier.showDetail(first, true);
    EXPECT_EQ(panel.currentView(), firstView);
    EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("right_panel_cross_fade")), nullptr);
    // Another one: the new view is there at once, under the old one's picture, which fades away.
    notifier.showDetail(second);
    EXPECT_NE(panel.currentView(), firstView);
    EXPECT_EQ(panel.currentKey(), QStringLiteral("item_2"));
    // A QPointer turns null when the widget is deleted, which is how the end of the fade is
    // noticed below.
    QPointer<QWidget> fading = panel.findChild<QWidget*>(QStringLiteral("right_panel_cross_fade"));
    ASSERT_TRUE(fading);
    EXPECT_TRUE(fading->isVisible());
    // The picture of the old view lies over the new one, so clicks have to go through it to the
    // buttons beneath.
    EXPECT_TRUE(fading->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The animation is a child of the fading picture, so it goes when the picture does.
    auto* change = fading->findChild<QVariantAnimation*>();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->duration(), 80);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fading.isNull(); }, 3000));
    // While the desktop asks for no animations the new content stands at once, with nothing over it.
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    notifier.showDetail(first);
    EXPECT_EQ(panel.currentKey(), QStringLiteral("item_1"));
    EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("right_panel_cross_fade")), nullptr);
    // Gives the decision back to the desktop's own setting for the tests that follow.
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// Checks little beyond that the files are written; the pictures are there for a person to look at.
TEST_F(RightPanelTest, EachBodyAndTheEmptyPaneAsPictures)
{
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots"));
    QDir().mkpath(folder);
    DownloadEntity downloading = record(1, DownloadStatus::downloading);
    downloading.totalBytes = 4'000'000;
    downloading.downloadedBytes = 1'500'000;
    DownloadEntity paused = record(2, DownloadStatus::paused);
    DownloadEntity failed = record(3, DownloadStatus::failed);
    failed.errorMessage = DownloadErrorCodeX::toStoredMessage(DownloadErrorCode::loginRequired, QStringLiteral("Sign in"));
    const QList<std::pair<QString, DownloadEntity>> bodies{{QStringLiteral("queued"), record(4, DownloadStatus::queued)},
                                                           {QStringLiteral("downloading"), downloading},
                                                           {QStringLiteral("paused"), paused},
                                                           {QStringLiteral("failed"), failed},
                                                           {QStringLiteral("cancelled"), record(5, DownloadStatus::cancelled)},
                                                           {QStringLiteral("waiting"), record(6, DownloadStatus::waitingForNetwork)},
                                                           {QStringLiteral("missing"), record(7, DownloadStatus::completed)},
                                                           {QStringLiteral("media"), record(8, DownloadStatus::completed)}};
    QList<DownloadEntity> all;
    for (const auto& [name, d] : bodies)
        all << d;
    // Records 7 and 8 are both completed. The mark on 7 is what gives one the missing-file body
    // and the other its media.
    context.setQueueState(all, {7});
    // Each body in the light and dark themes and right to left, with the player's control bar.
    for (const auto& [look, dark, language] : {std::tuple{"light", false, "en"}, std::tuple{"dark", true, "en"}, std::tuple{"ar", false, "ar"}}) {
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().load(QString::fromLatin1(language));
        qApp->setLayoutDirection(QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // Empties the pane left by the round before, so the new panel starts without a body to
        // fade from.
        notifier.showQuickStart();
        RightPanel panel(context);
        panel.resize(320, 760);
        panel.show();
        for (const auto& [name, d] : bodies) {
            notifier.showDetail(d);
            // Once the cross-fade from the body before has ended.
            EXPECT_TRUE(QTest::qWaitFor([&] { return panel.findChild<QWidget*>(QStringLiteral("right_panel_cross_fade")) == nullptr; }, 3000));
            // A short run of the event loop after the fade, so that pending layout and paint work
            // is done before the picture is taken.
            QTest::qWait(30);
            EXPECT_TRUE(panel.grab().toImage().save(folder + QStringLiteral("/right_panel_%1_%2.png").arg(name, QLatin1String(look))))
                << name.toStdString();
        }
        PlayerEmbedControls controls(true);
        // 3,545,000 of 6,000,000 ms puts a time of minutes and seconds beside one with hours, the
        // uneven pair for the bar's layout.
        controls.apply(true, 3'545'000, 6'000'000, 0.4, 1.5);
        controls.resize(288, controls.sizeHint().height());
        controls.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(controls.grab().save(folder + QStringLiteral("/right_panel_controls_%1.png").arg(QLatin1String(look))));
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
    Localization::instance().load(QStringLiteral("en"));
    qApp->setLayoutDirection(Qt::LeftToRight);
}

// A post's long name is cut with an ellipsis in the breadcrumb and the header, its summary keeps to
// two lines, and the header menu's entries stand 48 high, each with its icon; pictures in the light
// and dark themes and right to left.
TEST(TikTokPostDetailLook, NamesAreCutTheSummaryKeepsToTwoLinesAndTheMenuEntriesCarryIcons)
{
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    QList<DownloadEntity> members;
    for (int i = 1; i <= 6; ++i) {
        // One failed member among six, as the menu below is expected to offer a retry of what
        // failed.
        DownloadEntity d = record(i, i == 2 ? DownloadStatus::failed : DownloadStatus::completed);
        // Odd numbers become pictures and even ones videos, three of each. With the long
        // uploader's name this gives the summary more text than its two lines hold.
        d.filename = QStringLiteral("photo_%1.%2").arg(i).arg(i % 2 ? QStringLiteral("jpg") : QStringLiteral("mp4"));
        d.uploader = QStringLiteral("someone with a rather long name that goes on");
        members << d;
    }
    const QString name = QStringLiteral("A morning walk along the river, with the birds, the boats and the bridges at dawn");
    for (const auto& [look, dark, language] : {std::tuple{"light", false, "en"}, std::tuple{"dark", true, "en"}, std::tuple{"ar", false, "ar"}}) {
        SCOPED_TRACE(look);
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().load(QString::fromLatin1(language));
        qApp->setLayoutDirection(QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        TikTokPostDetailView view(QStringLiteral("post7"), name, members, {});
        view.resize(460, 420);
        view.show();
        // The texts are cut to the width that the labels really have, so the window must be up
        // before they are read.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        for (const char* id : {"tiktok_post_detail_crumb", "tiktok_post_detail_title"}) {
            auto* label = view.findChild<QLabel*>(QString::fromLatin1(id));
            ASSERT_TRUE(label) << id;
            // U+2026 is the ellipsis as one character; three dots would not match.
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << id << ": " << label->text().toStdString();
        }
        auto* summary = view.findChild<QLabel*>(QStringLiteral("tiktok_post_detail_summary"));
        ASSERT_TRUE(summary);
        // One line break at most means two lines at most, and the ellipsis on the next line shows
        // that the text was really too long for them.
        EXPECT_LE(summary->text().count(QLatin1Char('\n')), 1) << summary->text().toStdString();
        EXPECT_TRUE(summary->text().endsWith(QChar(0x2026))) << summary->text().toStdString();
        EXPECT_TRUE(view.grab().save(folder + QStringLiteral("/tiktok_post_detail_%1.png").arg(QLatin1String(look))));

        view.findChild<QToolButton*>(QStringLiteral("tiktok_post_detail_more"))->click();
        QMenu* menu = nullptr;
        // The lambda also stores the menu it finds. It does not exist or is not visible right
        // after the click, and the geometry of its entries counts only once it is shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = view.findChild<QMenu*>(QStringLiteral("tiktok_post_detail_menu"))) && menu->isVisible(); }, 5000));
        QStringList ids;
        for (QAction* entry : menu->actions()) {
            ids << entry->objectName();
            EXPECT_FALSE(entry->icon().isNull()) << entry->objectName().toStdString();
            EXPECT_GE(menu->actionGeometry(entry).height(), 48) << entry->objectName().toStdString();
        }
        // The comparison covers the order as well as the entries, by object name, so it does not
        // depend on the language.
        EXPECT_EQ(ids, (QStringList{QStringLiteral("copyUrl"), QStringLiteral("openFolder"), QStringLiteral("retryFailed")}));
        EXPECT_TRUE(menu->grab().save(folder + QStringLiteral("/tiktok_post_detail_menu_%1.png").arg(QLatin1String(look))));
        // Closed before the view goes out of scope, so that no popup is left open when the next
        // look is installed.
        menu->close();
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
    Localization::instance().load(QStringLiteral("en"));
    qApp->setLayoutDirection(Qt::LeftToRight);
}

// The all-downloads screen on the brand that reaches it by keys: the shell over the queue as the
// program composes it (the root container's providers over a real database file in a temporary
// home), Debian's yt-dlp fetching an ffmpeg-made clip trickled from 127.0.0.1, and the shell's
// real shortcuts. What the user hears is read through AT-SPI, as assistive technology reads it;
// what is left behind (the file, ffprobe on it, the database row, the exported CSV in
// ~/Downloads) directly.
//
// The test runs itself again inside an X display and a session bus of its own, so that its widgets
// have an accessibility bus that a separate reader can query.
#include "bridge/bridge_test_support.h"
#include "queue/queue_program_fixture.h"
#include "core/desktop/keyboard_service.h"
#include "core/desktop/window_service.h"
#include "core/l10n/localization.h"
#include "core/process/process_helper.h"
#include "features/downloads/data/link_analysis_providers.h"
#include "features/downloads/domain/entities/download_status.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/home/presentation/history/downloads_history_screen.h"
#include "features/home/presentation/list/download_row_action_overlay.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "shell/app_scaffold.h"
#include "support/inner_session.h"
#include "support/test_media.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStyleOptionViewItem>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

QString tr(const QString& key) { return Localization::instance().tr(key); }

class AllDownloadsRoad : public ComposedQueueTest {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_SKIP() << "yt-dlp or ffmpeg is not installed";
        if (!insideInnerSession()) {
            const QString unavailable = innerSessionUnavailable(session());
            if (!unavailable.isEmpty())
                GTEST_SKIP() << unavailable.toStdString();
            return;
        }
        ensureNativeBridge();
        // The file manager that shows the exported file is the desktop's, not this test's.
        ProcessHelper::setDesktopOpener(DesktopOpener{
            [](const QString&) { return true; },
            [](QString, std::chrono::milliseconds) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }});
        ASSERT_TRUE(server.start());
        save = env.path(QStringLiteral("save"));
        QDir().mkpath(save);
        // Slow enough to be seen running, paused and resumed.
        BytesRouteOptions slow;
        slow.trickleBytes = 4 * 1024;
        slow.trickleInterval = 60ms;
        slow.trickleReleased = clipReleased;
        server.routeFile(QStringLiteral("/media/clip.mp4"), TestMedia::mp4(12, QSize(480, 270)), "video/mp4", slow);
        SettingsNotifier& settings = container.read(settingsProvider);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isInitialized(); }, 10000));
        queue = std::make_unique<DownloadQueueStartup>(container);
        queue->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue->holder()->pending().startupRecoveryDone; }, 60000));
    }
    void TearDown() override
    {
        delete window;
        WindowService::setWindow(nullptr);
        KeyboardService::reset();
        ProcessHelper::setDesktopOpener(std::nullopt);
        ComposedQueueTest::TearDown();
    }

    // The clip, queued through the same start the link field uses.
    qint64 queueClip()
    {
        const Result<VideoInfo> info =
            awaitFuture(container.read(extractVideoInfoUseCaseProvider).call(server.url(QStringLiteral("/media/clip.mp4")).toString()));
        EXPECT_TRUE(info.isSuccess()) << info.toString().toStdString();
        if (!info.isSuccess())
            return -1;
        StartDownloadRequest r;
        r.videoInfo = *info.dataOrNull();
        for (const Quality& q : r.videoInfo.availableQualities)
            if (q.encryptedUrl == QLatin1String("ytdlp:best:mp4"))
                r.quality = q;
        r.savePath = save;
        const Result<DownloadEntity> started = awaitTask(container.read(startDownloadUseCaseProvider).call(std::move(r)));
        EXPECT_TRUE(started.isSuccess()) << started.toString().toStdString();
        return started.isSuccess() ? started.dataOrNull()->id : -1;
    }
    DownloadEntity stored(qint64 id)
    {
        const Result<DownloadEntity> r = awaitTask(container.read(downloadRepositoryProvider).getDownloadById(id));
        return r.isSuccess() ? *r.dataOrNull() : DownloadEntity{};
    }
    // The test's own widgets on the inner run's display; the server stays on this machine's loopback.
    static InnerSession session()
    {
        InnerSession s;
        s.ownNetwork = false;
        s.environment = {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                         {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}};
        return s;
    }
    // Runs this very test again inside its display and session bus; true when this run is the
    // outer one (which then only reports the inner run's verdict).
    bool runInside() { return runCurrentTestInside(session()); }

    // The reader's exit status for a command of its own (0: found).
    int readerExit(const QStringList& arguments) const
    {
        return runAtspiDriver(arguments, QProcessEnvironment::systemEnvironment()).exitCode;
    }
    // What assistive technology reads for each row of the shown download list, asked over AT-SPI
    // by a reader of its own while this process keeps answering.
    QStringList spokenRows() const
    {
        return runAtspiDriver({QStringLiteral("rows"), tr(QStringLiteral("downloads.title"))},
                              QProcessEnvironment::systemEnvironment())
            .output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool waitForRow(const std::function<bool(const QString&)>& matches, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            const QStringList rows = spokenRows();
            if (std::any_of(rows.begin(), rows.end(), matches))
                return true;
            QTest::qWait(200);
        }
        return false;
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    std::shared_ptr<std::atomic<bool>> clipReleased = std::make_shared<std::atomic<bool>>(false);
    QMainWindow* window = nullptr;
    AppScaffold* shell = nullptr;
    DownloadsHistoryScreen* screen = nullptr;
};

TEST_F(AllDownloadsRoad, TheKeysOpenItItShowsLivePercentPausesResumesCompletesAndExports)
{
    if (runInside())
        return;
    const qint64 id = queueClip();
    ASSERT_GT(id, 0);

    window = new QMainWindow;
    window->resize(1400, 860);
    shell = new AppScaffold(container, Brand::norpeqx);
    window->setCentralWidget(shell);
    WindowService::setWindow(window);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    awaitTask(KeyboardService::initialize());

    // Ctrl+P: the brand whose code 1 is an explore screen shows every download on their own page.
    press(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        screen = shell->transientDestination() ? shell->transientDestination()->findChild<DownloadsHistoryScreen*>()
                                               : nullptr;
        if (!screen)
            screen = qobject_cast<DownloadsHistoryScreen*>(shell->transientDestination());
        return screen != nullptr;
    }, 10000));
    EXPECT_EQ(shell->currentDestination(), 4);
    EXPECT_EQ(screen->title()->text(), tr(QStringLiteral("downloads.allDownloads")));

    // Live percent, as assistive technology reads the row, moving while the clip arrives.
    static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    auto percentOf = [](const QString& row) {
        const QRegularExpressionMatch m = percent.match(row);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const QString downloading = tr(displayLabelKey(DownloadStatus::downloading));
    int first = -1;
    ASSERT_TRUE(waitForRow([&](const QString& row) {
        const int p = percentOf(row);
        if (row.contains(downloading) && p > 0 && p < 100)
            first = p;
        return first > 0;
    })) << spokenRows().join('\n').toStdString();
    EXPECT_TRUE(waitForRow([&](const QString& row) {
        const int p = percentOf(row);
        return row.contains(downloading) && p > first && p <= 100;
    })) << "the percent moves: " << spokenRows().join('\n').toStdString();

    // Ctrl+Shift+P pauses everything.
    press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    const QString paused = tr(displayLabelKey(DownloadStatus::paused));
    ASSERT_TRUE(waitForRow([&](const QString& row) { return row.contains(paused); }))
        << spokenRows().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(id).status == DownloadStatus::paused; }, 30000));
    // Seen running and paused: the rest of the clip may come at the loopback's own speed.
    clipReleased->store(true);

    // The row's own resume, by keys: into the list, onto the row, Tab to its button, Enter.
    screen->list()->view()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Down);
    press(Qt::Key_Tab);
    auto* resume = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(DownloadRowActionOverlay::partOf(resume), DownloadRowPart::primaryAction);
    EXPECT_EQ(resume->accessibleName(), tr(QStringLiteral("downloads.resume")));
    // Assistive technology finds the focused row's button too.
    EXPECT_EQ(readerExit({QStringLiteral("wait"), tr(QStringLiteral("downloads.resume")), QStringLiteral("20")}), 0);
    press(Qt::Key_Return);

    // It resumes and completes.
    const QString completed = tr(displayLabelKey(DownloadStatus::completed));
    ASSERT_TRUE(waitForRow([&](const QString& row) { return row.contains(completed); }, 120000))
        << spokenRows().join('\n').toStdString();
    const DownloadEntity done = stored(id);
    ASSERT_EQ(done.status, DownloadStatus::completed);
    const QString file = QDir(done.savePath).filePath(done.filename);
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_FALSE(TestMedia::probe(file).value(QStringLiteral("streams")).toArray().isEmpty());

    // The batch menu's export, chosen from the menu as a user does; the file lands in ~/Downloads.
    auto* batch = screen->findChild<QToolButton*>(QStringLiteral("downloads-history-batch-actions"));
    ASSERT_NE(batch, nullptr);
    ASSERT_TRUE(batch->isVisible());
    const QDir downloads(QDir::home().filePath(QStringLiteral("Downloads")));
    const QStringList before = downloads.entryList({QStringLiteral("tarvo_history_*.csv")}, QDir::Files);
    bool chose = false;
    QTimer::singleShot(0, window, [&] {
        if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000))
            return;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String("exportCsv")) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                chose = true;
            }
        if (!chose)
            menu->close();
    });
    QTest::mouseClick(batch, Qt::LeftButton);
    ASSERT_TRUE(chose);
    QStringList exported;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        exported = downloads.entryList({QStringLiteral("tarvo_history_*.csv")}, QDir::Files);
        for (const QString& old : before)
            exported.removeAll(old);
        return !exported.isEmpty();
    }, 10000)) << downloads.path().toStdString();
    ASSERT_EQ(exported.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tarvo_history_\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d\\.csv$"))
                    .match(exported.first())
                    .hasMatch())
        << exported.first().toStdString();
    QFile csv(downloads.filePath(exported.first()));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << "a header and the one download";
    EXPECT_TRUE(lines.at(1).contains(server.url(QStringLiteral("/media/clip.mp4")).toString())) << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("completed"), Qt::CaseInsensitive)) << lines.at(1).toStdString();

    // A click on the finished row's text shows it in the detail pane beside the list.
    QListView* view = screen->list()->view();
    QStyleOptionViewItem option;
    option.rect = view->visualRect(screen->list()->model()->index(0));
    const DownloadRowLayout layout = screen->list()->delegate()->layoutFor(
        option.rect, screen->list()->model()->itemAt(0), screen->list()->delegate()->stateFor(option, 0));
    ASSERT_TRUE(layout.title.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, layout.title.center().toPoint());
    RightPanelNotifier& panel = container.read(rightPanelProvider);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return panel.state().mode == RightPanelMode::detail && panel.state().item && panel.state().item->id == id;
    }, 10000)) << "the row shows beside the list";
    EXPECT_EQ(shell->currentDestination(), 4) << "the page stays";
}

} // namespace

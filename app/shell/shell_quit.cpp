/*
 * Carries a window close or a quit request through to the end of the process. A close counts the
 * active work and then quits, minimizes or hides to the tray; a quit asks about running work,
 * flushes the services under a time limit, drains and closes the database and calls the exit
 * function last. The coroutines hold a weak reference to m_alive, since the object may be
 * destroyed while they are suspended, and m_quitting keeps a second quit from starting beside the
 * first.
 */
#include "shell/shell_quit.h"

#include "core/desktop/desktop_service_providers.h"
#include "core/storage/preferences_providers.h"
#include "features/player/presentation/providers/player_providers.h"
#include "core/platform/shell_media_player.h"

#include "core/config/brand_config.h"
#include "core/database/app_database.h"
#include "core/desktop/notification_service.h"
#include "core/desktop/window_service.h"
#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/providers/provider_container.h"
#include "core/services/backend_providers.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "features/downloads/domain/repositories/yt_dlp_data_source.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>

#include <array>

namespace tarvo {

namespace {

// Reads as true both when the setting was never stored and when the preferences cannot be read.
bool minimizeToTraySetting(ProviderContainer& container)
{
    try {
        return container.read(sharedPreferencesProvider).getBool(QStringLiteral("minimize_to_tray")).value_or(true);
    } catch (const std::exception&) {
        return true;
    }
}

} // namespace

ShellQuit::ShellQuit(ProviderContainer& container, ProcessExit exit, Work work)
    : m_container(container), m_exit(std::move(exit)), m_work(std::move(work))
{
}

ShellQuit::~ShellQuit() = default;

// The counter is taken by reference, so the function behind it must live until the count is done.
// An empty counter reads as no work.
QCoro::Task<int> ShellQuit::count(const std::function<QCoro::Task<int>()>& counter)
{
    if (!counter)
        co_return 0;
    try {
        QCoro::Task<int> counting = counter();
        const int n = co_await counting;
        co_return n;
    } catch (const std::exception& e) {
        // A count that cannot be read must not keep the window from closing; it reads as none.
        appLogger().warning(QStringLiteral("Could not count running work: ") + QString::fromUtf8(e.what()));
        co_return 0;
    }
}

// Answers whether the quit may go on as far as this question is concerned: yes at once when
// nothing is running, otherwise only on the user's confirmation.
QCoro::Task<bool> ShellQuit::mayEnd(Question question)
{
    // After each wait this is checked before a member is used; once it has expired, the object is
    // gone and the answer is no.
    const std::weak_ptr<bool> alive = m_alive;
    QCoro::Task<int> counting = count(m_work.*question.counter);
    const int running = co_await counting;
    if (alive.expired())
        co_return false;
    if (running == 0)
        co_return true;
    // The window may be hidden in the tray, so it is brought up before the question is put.
    if (m_work.showWindow)
        m_work.showWindow();
    // With no way to ask, running work is kept and the quit is refused.
    if (!m_work.confirm)
        co_return false;
    const QString n = QString::number(running);
    QCoro::Task<bool> asking = m_work.confirm(l10n(QString::fromLatin1(question.titleKey)),
                                              l10nArgs(QString::fromLatin1(question.messageKey), {n}, {{QStringLiteral("count"), n}}),
                                              l10n(QString::fromLatin1(question.confirmKey)));
    const bool yes = co_await asking;
    co_return yes && !alive.expired();
}

QCoro::Task<> ShellQuit::onWindowClose()
{
    const std::weak_ptr<bool> alive = m_alive;
    QCoro::Task<int> counting = count(m_work.activeWorkCount);
    const int activeWork = co_await counting;
    if (alive.expired())
        co_return;
    const bool minimizeToTray = minimizeToTraySetting(m_container);
    bool trayUsable = false;
    // The tray is asked only when hiding could matter. With the setting off and no active work,
    // trayUsable stays false without a call.
    if (minimizeToTray || activeWork > 0) {
        QCoro::Task<bool> can = m_container.read(trayServiceProvider).canHideWindow();
        trayUsable = co_await can;
        if (alive.expired())
            co_return;
    }
    switch (windowCloseAction(activeWork, minimizeToTray, trayUsable)) {
    case WindowCloseAction::quit: {
        QCoro::Task<> quit = quitNow(QStringLiteral("window close button"));
        co_await quit;
        break;
    }
    case WindowCloseAction::minimize: {
        QCoro::Task<> save = WindowService::saveWindowState();
        co_await save;
        QCoro::Task<> minimize = WindowService::minimize();
        co_await minimize;
        break;
    }
    case WindowCloseAction::hide: {
        QCoro::Task<> save = WindowService::saveWindowState();
        co_await save;
        QCoro::Task<> hide = WindowService::hide();
        co_await hide;
        // Shows the count taken when the close began; work that ended during the waits above is
        // still in it.
        QCoro::Task<> status = m_container.read(trayServiceProvider).updateDownloadStatus(activeWork);
        co_await status;
        // Shown once in the life of this object; later closes hide the window without the message.
        if (activeWork > 0 && !m_backgroundNoticeShown) {
            m_backgroundNoticeShown = true;
            const QString title = l10n(QStringLiteral("tray.backgroundTitle"),
                                          {{QStringLiteral("appName"), BrandConfig::current().displayName()}});
            const QString body = l10nArgs(QStringLiteral("tray.backgroundBody"), {QString::number(activeWork)},
                                         {{QStringLiteral("count"), QString::number(activeWork)}});
            m_container.read(trayServiceProvider).showMessage(title, body);
        }
        break;
    }
    }
}

QCoro::Task<> ShellQuit::quitNow(QString reason)
{
    // The flag is cleared only when a question is refused. After the last yes it stays set, so
    // further requests return here until the process ends.
    if (m_quitting)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    m_quitting = true;
    appLogger().warning(QStringLiteral("Quit: close requested (") + reason + QLatin1Char(')'));

    // Running work ends only on a yes; a quit asked for while a question is open adds no second one.
    // The first question counts all active work, unfinished conversions among it (a queued one
    // would be lost too); the second names the conversions that are running right now.
    const std::array<Question, 2> questions{
        Question{&Work::activeWorkCount, "tray.quitDownloadsTitle",
                 "tray.quitDownloads", "tray.quitAnyway"},
        Question{&Work::runningConversionCount, "converter.quitWhileConvertingTitle", "converter.quitWhileConverting",
                 "converter.quitAnyway"}};
    // The second count is taken only after the first question is settled. With two downloads and
    // one running conversion the user is asked about 3, then about 1; a count of 0 passes without
    // a question.
    for (const Question& question : questions) {
        QCoro::Task<bool> asking = mayEnd(question);
        const bool goOn = co_await asking;
        if (alive.expired())
            co_return;
        if (!goOn) {
            m_quitting = false;
            co_return;
        }
    }

    // Shared, because the flush may still be running when the time limit passes and this frame is
    // gone; it then writes to these values and not to dead locals.
    auto finished = std::make_shared<bool>(false);
    auto error = std::make_shared<QString>();
    // The lambda takes parameters and has no captures: parameters are copied into the coroutine's
    // frame, while captures would die with the temporary lambda at its first suspension.
    [](ShellQuit* self, std::shared_ptr<bool> done, std::shared_ptr<QString> failure) -> QCoro::Task<> {
        try {
            QCoro::Task<> flush = self->flushBeforeQuit();
            co_await flush;
        } catch (const std::exception& e) {
            *failure = QString::fromUtf8(e.what());
        }
        *done = true;
    }(this, finished, error);
    // A flush that finished without suspending needs no loop. Otherwise the nested loop keeps
    // events running, which the flush needs in order to resume, until the poll sees the flag or
    // the limit fires.
    if (!*finished) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (*finished)
                loop.quit();
        });
        limit.start(kFlushLimitMs);
        poll.start(10);
        loop.exec();
    }
    // Neither a timeout nor an error stops the quit: both are logged, and the database step and
    // the exit still follow.
    if (!*finished)
        appLogger().warning(QStringLiteral("Quit: flush did not finish cleanly (time limit of 3 s passed)"));
    else if (!error->isEmpty())
        appLogger().warning(QStringLiteral("Quit: flush did not finish cleanly (") + *error + QLatin1Char(')'));
    // The database always closes, after the writes queued before the quit, under its own limit.
    drainDatabase();
    appLogger().warning(QStringLiteral("Quit: flush complete"));
    m_exit();
}

// Stops what could still produce data before saving what is left. The services to be stopped or
// flushed are read only if the container already holds them, so that quitting does not create
// them. An exception from a step without its own catch ends the flush here, and quitNow logs it.
QCoro::Task<> ShellQuit::flushBeforeQuit()
{
    appLogger().warning(QStringLiteral("Quit: stopping native Download Engine"));
    if (m_container.exists(ytdlpDataSourceProvider)) {
        try {
            QCoro::Task<bool> stop = m_container.read(ytdlpDataSourceProvider).shutdownNativeYouTube();
            if (!co_await stop)
                appLogger().warning(QStringLiteral("Quit: native Download Engine shutdown timed out"));
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Quit: native Download Engine shutdown failed (") + QString::fromUtf8(e.what()) +
                                QLatin1Char(')'));
        }
    }
    appLogger().warning(QStringLiteral("Quit: closing desktop PiP"));
    if (m_container.exists(desktopPipWindowServiceProvider)) {
        QCoro::Task<std::optional<DesktopPipPlaybackState>> closing = m_container.read(desktopPipWindowServiceProvider).disposeForQuit();
        const std::optional<DesktopPipPlaybackState> last = co_await closing;
        // The session ids must match, or the position of one video would be stored for another.
        const std::optional<MiniVideoPlayerState> video = m_container.read(miniVideoPlayerStateProvider).value();
        // The window's last state is where the user stopped watching: the next start resumes there.
        if (last && video && video->sessionId == last->sessionId) {
            QCoro::Task<> keeping = keepOverlayResumePoint(*video, *last);
            co_await keeping;
        }
    }
    // Players go before the preferences are flushed, so that nothing plays into a closing process.
    if (m_container.exists(playerManagerProvider))
        m_container.read(playerManagerProvider).disposeAll();
    if (m_container.exists(sharedPreferencesProvider)) {
        if (!m_container.read(sharedPreferencesProvider).flushPendingWrites())
            appLogger().warning(QStringLiteral("Quit: pending preferences could not be written"));
    }
    appLogger().warning(QStringLiteral("Quit: saving window state"));
    {
        QCoro::Task<> save = WindowService::saveWindowState();
        co_await save;
    }
    appLogger().warning(QStringLiteral("Quit: flushing analytics"));
    // Comes last and fails silently, so that analytics cannot hold back the steps above.
    if (m_container.exists(analyticsServiceProvider)) {
        try {
            QCoro::Task<bool> flush = m_container.read(analyticsServiceProvider).flush();
            co_await flush;
        } catch (...) {
        }
    }
}

// Both states are taken by value because the coroutine suspends at the pause and must still own
// them afterwards.
QCoro::Task<> ShellQuit::keepOverlayResumePoint(MiniVideoPlayerState video, DesktopPipPlaybackState last)
{
    try {
        qint64 durationMs = last.durationMs;
        if (video.player && !video.player->isDisposed()) {
            // The overlay's player stands where the window left off, paused; it is disposed right
            // after, so only its pause and its length matter here.
            QCoro::Task<> pausing = video.player->pause();
            co_await pausing;
            // A length known to the player wins over the window's: with 0 from the window and
            // 90000 from the player, 90000 is saved. A player that reports 0 leaves the window's
            // value in place.
            if (video.player->durationMs() >= 1)
                durationMs = video.player->durationMs();
        }
        // The position is the window's, since the overlay's player may stand elsewhere.
        m_container.read(playbackCoreProvider).saveResumePointAt(video.download, last.positionMs, durationMs);
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        if (!isDisposedPlayerError(error))
            appLogger().debug(QStringLiteral("Failed to save overlay resume point: ") + error);
    }
}

void ShellQuit::drainDatabase()
{
    appLogger().warning(QStringLiteral("Quit: closing database"));
    if (!m_container.exists(db::databaseProvider))
        return;
    try {
        db::AppDatabase& database = m_container.read(db::databaseProvider);
        if (database.isClosed())
            return;
        // An empty job serves as a marker: once it has finished, the writes queued before it are
        // done. This relies on the database running its jobs in order.
        QFuture<int> last = database.run<int>([](db::SqliteConnection&) { return 0; });
        QFutureWatcher<int> watcher;
        QEventLoop loop;
        // Connected before setFuture, so that the finished signal cannot be missed.
        QObject::connect(&watcher, &QFutureWatcher<int>::finished, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a timeout that comes after the loop is gone
        // does nothing.
        QTimer::singleShot(kDatabaseDrainLimitMs, &loop, &QEventLoop::quit);
        watcher.setFuture(last);
        if (!last.isFinished())
            loop.exec();
        if (!last.isFinished())
            appLogger().warning(QStringLiteral("Quit: database writes did not drain within 10 s"));
        // Also reached when the limit has passed, after the warning.
        database.close();
    } catch (...) {
    }
}

} // namespace tarvo

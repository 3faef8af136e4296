/*
 * Plays one media request in a small frameless window: while hidden, it opens the source, applies
 * tracks, volume, rate and position, then shows itself once a first frame has come or the wait for
 * it has run out. From then on it reports playback state on a timer and its bounds after moves,
 * and its channel handler takes replace, restore, close and quit calls. A user's exit goes through
 * finishSession, which needs the main side's consent, and ends in disposeAndClose, which tears the
 * window down. m_closing is the shared gate: while it is set, reports and further exits are turned
 * away. Coroutines can outlive the window, so a QPointer taken before a wait tells whether its
 * members may still be touched.
 */
#include "features/player/presentation/surfaces/picture_in_picture_window.h"

#include "core/errors/app_exception.h"
#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/platform/platform_channels.h"
#include "core/widgets/turning_ring.h"
#include "core/widgets/video_output_controller.h"
#include "core/services/player_hardware_decode_service.h"
#include "features/player/presentation/surfaces/picture_in_picture_view.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <stdexcept>

namespace tarvo {

namespace {

const QString kPipFloatingPanelChannel = QStringLiteral("tarvo.floating_capture.native");

// Builds a fresh channel object on each call. start() sets the handler through one and the
// destructor clears it through another, so both must name the same channel, side and window id.
MethodChannel pipWindowController(qint64 windowId)
{
    return MethodChannel(kSecondaryWindowControllerChannel, ChannelSide::secondaryWindow, windowId);
}

// Rethrowing is the way to reach the object behind an exception_ptr. The pointer must not be null,
// and the second catch covers thrown types that do not derive from std::exception.
QString pipWindowFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace

// Builds the player, then the video output on it, then the view on both; nothing is opened until
// start().
PictureInPictureWindow::PictureInPictureWindow(qint64 windowId, DesktopPipLaunchRequest request, PlayerFactory createPlayer,
                                               std::shared_ptr<Clock> clock)
    : QWidget(nullptr), m_windowId(windowId), m_request(std::move(request)), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("picture_in_picture_window"));
    // Closing does not delete the window. runDisposeAndClose does that with deleteLater, once the
    // teardown is done.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
    setWindowTitle(m_request.filename);
    m_player = createPlayer();
    // Software output: its render context exists as soon as the view does, before the file opens
    // in the still hidden window (a graphics context would only come once the window shows).
    m_videoController = std::make_shared<VideoOutputController>(
        m_player, PlayerHardwareDecodeService::createVideoControllerConfiguration(m_request.hardwareDecodeEnabled, false));
    // The ring, the message and the view share this layout and take turns: showLoaded and
    // showError show one and hide the other two.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A thin ring while the media loads (the window is normally still hidden then); the message
    // takes its place when the start fails.
    m_spinner = centredTurningRing(28, 2, this);
    m_spinner->setObjectName(QStringLiteral("picture_in_picture_spinner"));
    layout->addWidget(m_spinner);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("picture_in_picture_message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setStyleSheet(QStringLiteral("color: white;"));
    m_message->hide();
    layout->addWidget(m_message);
    // The message gets its text when a start fails, so empty text means there is nothing to
    // translate yet.
    onLanguageChanged(this, [this] {
        if (!m_message->text().isEmpty())
            m_message->setText(l10n(QStringLiteral("player.pipUnableToOpen")));
    });
    buildView();
}

// Also covers a window deleted without disposeAndClose. After a normal close the player is already
// disposed and disposePlayer returns at once.
PictureInPictureWindow::~PictureInPictureWindow()
{
    stopTimers();
    pipWindowController(m_windowId).setMethodCallHandler({});
    // An exception that leaves a destructor ends the program, so a failing disconnect is
    // swallowed; the channel may also have been disconnected by runDisposeAndClose before.
    try {
        m_eventChannel.disconnect();
    } catch (const std::exception&) {
    }
    // The view holds a raw pointer to the video controller. Left to QWidget's destructor, it would
    // be deleted after this class's members, the controller among them, so it goes by hand first.
    delete m_view.data();
    disposePlayer();
    // The render context goes before the engine does.
    m_videoController.reset();
}

// Must run before the window is shown, since setWindowFlags hides a visible widget. The start,
// least and greatest sizes are all 16:9 (400x225, 320x180, 720x405).
void PictureInPictureWindow::configureWindow(const QJsonObject& launchArguments)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    resize(400, 225);
    setMinimumSize(320, 180);
    setMaximumSize(720, 405);
    try {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.isEmpty())
            throw std::runtime_error("no display");
        QList<QRectF> areas;
        for (QScreen* screen : screens) {
            const QRect visible = screen->availableGeometry();
            // A screen that reports no valid available area counts with its full geometry.
            areas << QRectF(visible.isValid() ? visible : screen->geometry());
        }
        // x and y are taken separately, and one that is missing or not a number keeps the centre
        // of the first area. With a first area of 1920x1040 at 0,0, a host centre holding just y =
        // 300 gives the point (960, 300).
        const QPointF fallback = areas.first().center();
        QPointF point = fallback;
        const QJsonValue center = launchArguments.value(QStringLiteral("hostWindowCenter"));
        if (center.isObject()) {
            const QJsonObject c = center.toObject();
            if (c.value(QStringLiteral("x")).isDouble())
                point.setX(c.value(QStringLiteral("x")).toDouble());
            if (c.value(QStringLiteral("y")).isDouble())
                point.setY(c.value(QStringLiteral("y")).toDouble());
        }
        move(desktopPipBottomRightPosition(selectDesktopPipDisplayArea(point, areas)).toPoint());
    } catch (const std::exception&) {
        // The window keeps where the system puts it.
    }
}

// The handler is in place before loading begins, so a close or quit call that arrives during the
// load is answered too. initialize() then runs on its own; start() does not wait for it.
void PictureInPictureWindow::start()
{
    QPointer<PictureInPictureWindow> self(this);
    pipWindowController(m_windowId).setMethodCallHandler([self](const QString& method, const QVariant& arguments) -> QCoro::Task<QVariant> {
        if (!self)
            co_return QVariant();
        QCoro::Task<QVariant> handling = self->handleWindowMethod(method, arguments);
        co_return co_await handling;
    });
    QCoro::connect(initialize(), this, [] {});
}

// Brings the player to a request. The order matters: track ids are checked against the opened
// file's list, so the open comes first, and the seek comes last. Failures are thrown to the
// caller. The player is held by a shared pointer, so it stays alive if the window goes during a
// wait.
QCoro::Task<> PictureInPictureWindow::applyRequest(DesktopPipLaunchRequest request, bool boundedOpen)
{
    QPointer<PictureInPictureWindow> self(this);
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    // A replacement limits the time the open may take; the first start and the way back after a
    // failed replacement wait for it without a limit.
    if (boundedOpen) {
        // Player and path are parameters, not captures: a coroutine copies its parameters into its
        // own frame, while captures live in the lambda object and end with this block. The true it
        // returns just gives runWithin a value and is not read.
        auto opening = [](std::shared_ptr<ShellMediaPlayer> p, QString path) -> QCoro::Task<bool> {
            QCoro::Task<> open = p->open(path);
            co_await open;
            co_return true;
        };
        QCoro::Task<bool> bounded = runWithin<bool>(opening(player, request.sourcePath), *m_clock, this, kReplaceOpenLimit,
                                                    QStringLiteral("Desktop PiP replacement did not open in time"));
        co_await bounded;
    } else {
        QCoro::Task<> open = player->open(request.sourcePath);
        co_await open;
    }
    if (!self)
        co_return;
    QCoro::Task<> tracks = selectRequestedTracks(request);
    co_await tracks;
    QCoro::Task<> volume = player->setVolume(request.volume);
    co_await volume;
    QCoro::Task<> rate = player->setRate(request.rate);
    co_await rate;
    if (!self)
        co_return;
    QCoro::Task<> seeking = seekToRequestedPosition(request.positionMs);
    co_await seeking;
}

// Loads, shows and announces the window. After a wait it stops quietly if the window is gone or
// aborted() says so; an exception instead leads to the message, a pipFailed report and the close.
QCoro::Task<> PictureInPictureWindow::initialize()
{
    QPointer<PictureInPictureWindow> self(this);
    // C++ allows no co_await inside a catch block, so the exception is kept here and dealt with
    // after it.
    std::exception_ptr failure;
    try {
        m_eventChannel.connect();
        QCoro::Task<> decoding = PlayerHardwareDecodeService::apply(m_player, m_request.hardwareDecodeEnabled);
        co_await decoding;
        if (!self || aborted())
            co_return;
        QCoro::Task<> applying = applyRequest(m_request, false);
        co_await applying;
        if (!self || aborted())
            co_return;
        // From here on replacePlayback, publishState and the state timer are let through; they
        // refuse while this is false.
        m_loaded = true;
        showLoaded();
        if (m_request.playing) {
            QCoro::Task<> playing = m_player->play();
            co_await playing;
        }
        if (!self || aborted())
            co_return;
        // Playback has been started by now if it was asked for, so the window tends to appear with
        // a picture and not as a black box.
        QCoro::Task<> frame = waitForFirstFrame();
        co_await frame;
        if (!self || aborted())
            co_return;
        // Has to be set before show(): the window then appears without taking the keyboard focus
        // from the active one.
        setAttribute(Qt::WA_ShowWithoutActivating);
        show();
        raise();
        // The bounds go out before pipReady, so they have been sent by the time the main side is
        // asked to accept the window. A failed send does not stop the start.
        QCoro::Task<> bounds = publishBounds();
        co_await bounds;
        if (!self || aborted())
            co_return;
        QCoro::Task<QVariant> readying =
            m_eventChannel.invokeMethod(QStringLiteral("pipReady"), desktopPipPlaybackStateToJson(snapshot()).toVariantMap());
        const QVariant accepted = co_await readying;
        if (!self || aborted())
            co_return;
        // Acceptance must be a real boolean true. An empty reply or another type counts as a
        // refusal, and the window closes without a pipFailed report, as nothing failed here.
        if (accepted.typeId() != QMetaType::Bool || !accepted.toBool()) {
            QCoro::Task<> closing = disposeAndClose();
            co_await closing;
            co_return;
        }
        m_ready = true;
        if (m_view)
            m_view->setEnabled(true);
        startStateTimer();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || aborted())
        co_return;
    m_errorText = pipWindowFailureText(failure);
    appLogger().warning(QStringLiteral("Desktop PiP window failed to start: ") + *m_errorText);
    showError();
    // A report that cannot be delivered must not keep the window from being torn down below.
    try {
        QVariantMap failed{{QStringLiteral("sessionId"), m_request.sessionId}, {QStringLiteral("message"), *m_errorText}};
        QCoro::Task<QVariant> reporting = m_eventChannel.invokeMethod(QStringLiteral("pipFailed"), failed);
        co_await reporting;
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    QCoro::Task<> closing = disposeAndClose();
    co_await closing;
}

void PictureInPictureWindow::buildView()
{
    SystemPipView::Actions actions;
    QPointer<PictureInPictureWindow> self(this);
    // Binds one exit to a callable for the view. It answers false when the window is gone or
    // another exit is already under way, true when the session ended, and throws when the exit was
    // refused.
    auto action = [self](DesktopPipExitAction exit) {
        return [self, exit]() -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            QCoro::Task<bool> finishing = self->finishSession(exit);
            co_return co_await finishing;
        };
    };
    actions.backToApp = action(DesktopPipExitAction::restoreOverlay);
    actions.openPlayer = action(DesktopPipExitAction::openPlayer);
    actions.close = action(DesktopPipExitAction::close);
    // Built before the file opens: the engine's output binds to the view's render context.
    m_view = new SystemPipView(m_player, m_videoController.get(), m_request.filename, std::move(actions), m_clock, this);
    // No pointer input until the main window has accepted the window.
    m_view->setEnabled(false);
    m_view->hide();
    layout()->addWidget(m_view);
}

void PictureInPictureWindow::showLoaded()
{
    m_spinner->hide();
    m_message->hide();
    if (m_view)
        m_view->show();
}

void PictureInPictureWindow::showError()
{
    if (m_view)
        m_view->hide();
    m_spinner->hide();
    m_message->setText(l10n(QStringLiteral("player.pipUnableToOpen")));
    m_message->show();
}

// The signal is completed by the first frame or by the timer, whichever comes first, and the
// outcome is not looked at: media that yields no picture delays the window by kFirstFrameLimit but
// does not fail the start. The signal is shared so that both callbacks can still reach it late.
QCoro::Task<> PictureInPictureWindow::waitForFirstFrame()
{
    if (m_videoController->hasFirstFrame())
        co_return;
    auto frame = std::make_shared<Signal>();
    QMetaObject::Connection connection = connect(m_videoController.get(), &VideoOutputController::firstFrameRendered, this,
                                                 [frame] { frame->complete(true); });
    auto timer = m_clock->callAfter(kFirstFrameLimit, this, [frame] { frame->complete(false); });
    auto waiting = frame->wait();
    co_await waiting;
    QObject::disconnect(connection);
}

// Applies audio, then subtitles. A URI is passed on as it is; "no" is passed on as "no"; "auto" or
// an empty id makes no call and leaves the player's own choice. Any other id must be in the
// player's list: asked for "2" where just "1" is listed, the player gets "auto".
QCoro::Task<> PictureInPictureWindow::selectRequestedTracks(DesktopPipLaunchRequest request)
{
    QPointer<PictureInPictureWindow> self(this);
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    struct Wanted {
        TrackKind kind;
        QString id;
        bool isUri;
    };
    for (const Wanted& wanted : {Wanted{TrackKind::audio, request.audioTrackId, request.audioTrackIsUri},
                                 Wanted{TrackKind::subtitle, request.subtitleTrackId, request.subtitleTrackIsUri}}) {
        if (!self)
            co_return;
        std::optional<TrackChoice> choice;
        if (wanted.isUri)
            choice = TrackChoice{wanted.id, true};
        else if (wanted.id == QLatin1String("no"))
            choice = TrackChoice{QStringLiteral("no"), false};
        else if (wanted.id != QLatin1String("auto") && !wanted.id.isEmpty())
            choice = TrackChoice{player->trackIds(wanted.kind).contains(wanted.id) ? wanted.id : QStringLiteral("auto"), false};
        if (!choice)
            continue;
        QCoro::Task<> selecting = player->selectTrack(wanted.kind, *choice);
        co_await selecting;
    }
}

// Zero or less means the start of the file and needs no seek. Otherwise settleDesktopPipSeek gets
// three callbacks, to read the position, to seek and to wait. If it reports that the position did
// not settle, the throw fails the start or sends a replacement back.
QCoro::Task<> PictureInPictureWindow::seekToRequestedPosition(qint64 positionMs)
{
    if (positionMs <= 0)
        co_return;
    QPointer<PictureInPictureWindow> self(this);
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    std::shared_ptr<Clock> clock = m_clock;
    QCoro::Task<bool> settling = settleDesktopPipSeek(
        [player] { return player->positionMs(); },
        [player](qint64 target) -> QCoro::Task<> {
            QCoro::Task<> seeking = player->seek(target);
            co_await seeking;
        },
        positionMs,
        [self, clock]() -> QCoro::Task<> {
            if (!self)
                co_return;
            QCoro::Task<> waiting = delayOn(*clock, self.data(), kSeekWait);
            co_await waiting;
        });
    const bool settled = co_await settling;
    if (!settled)
        throw std::runtime_error(QStringLiteral("Desktop PiP seek did not settle at %1ms").arg(positionMs).toStdString());
}

DesktopPipPlaybackState PictureInPictureWindow::snapshot() const
{
    DesktopPipPlaybackState state;
    state.sessionId = m_request.sessionId;
    // A missing or disposed player is not read; the state then carries the session id and default
    // values.
    if (!m_player || m_player->isDisposed())
        return state;
    state.durationMs = m_player->durationMs();
    state.completed = m_player->completed();
    state.positionMs = desktopPipSnapshotPosition(state.completed, state.durationMs, m_player->positionMs());
    state.playing = m_player->playing();
    state.volume = m_player->volume();
    state.rate = m_player->rate();
    return state;
}

// A one-shot call that arms itself again. It does not wait for the report it starts; a slow reply
// is handled by publishState. Once m_closing is set the chain ends, and finishSession starts it
// anew after a refused exit.
void PictureInPictureWindow::startStateTimer()
{
    if (!m_loaded || m_closing)
        return;
    QPointer<PictureInPictureWindow> self(this);
    m_stateTimer = m_clock->callAfter(kStatePeriod, this, [self] {
        if (!self)
            return;
        QCoro::connect(self->publishState(), self.data(), [] {});
        self->startStateTimer();
    });
}

// The pending flags are cleared too, or a report still in flight would start another one when it
// returns.
void PictureInPictureWindow::stopTimers()
{
    m_stateTimer.reset();
    m_boundsTimer.reset();
    m_statePending = false;
    m_boundsPending = false;
}

// Keeps one report in flight. Calls made meanwhile just set a flag, so three calls during one slow
// send lead to a single follow-up, which takes a fresh snapshot.
QCoro::Task<> PictureInPictureWindow::publishState()
{
    if (!m_loaded || m_closing)
        co_return;
    if (m_stateInFlight) {
        m_statePending = true;
        co_return;
    }
    QPointer<PictureInPictureWindow> self(this);
    m_stateInFlight = true;
    try {
        QCoro::Task<QVariant> sending =
            m_eventChannel.invokeMethod(QStringLiteral("pipState"), desktopPipPlaybackStateToJson(snapshot()).toVariantMap());
        co_await sending;
    } catch (const std::exception&) {
        // The next report goes as usual.
    }
    if (!self)
        co_return;
    m_stateInFlight = false;
    if (m_statePending && m_loaded && !m_closing) {
        m_statePending = false;
        QCoro::connect(publishState(), this, [] {});
    }
}

// Joins overlapping calls as publishState does, but does not ask for m_loaded. The geometry is
// read right before the send, so a follow-up carries the latest place.
QCoro::Task<> PictureInPictureWindow::publishBounds()
{
    if (m_closing)
        co_return;
    if (m_boundsInFlight) {
        m_boundsPending = true;
        co_return;
    }
    QPointer<PictureInPictureWindow> self(this);
    m_boundsInFlight = true;
    try {
        const QRect frame = frameGeometry();
        QVariantMap bounds{{QStringLiteral("sessionId"), m_request.sessionId},
                           {QStringLiteral("left"), double(frame.left())},
                           {QStringLiteral("top"), double(frame.top())},
                           {QStringLiteral("width"), double(frame.width())},
                           {QStringLiteral("height"), double(frame.height())}};
        QCoro::Task<QVariant> sending = m_eventChannel.invokeMethod(QStringLiteral("pipBounds"), bounds);
        co_await sending;
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    m_boundsInFlight = false;
    if (m_boundsPending && !m_closing) {
        m_boundsPending = false;
        QCoro::connect(publishBounds(), this, [] {});
    }
}

// A further move or resize replaces the waiting call, so a drag is reported once it has paused for
// kBoundsDebounce. Changes made while hidden, such as those of configureWindow, are skipped;
// initialize publishes the bounds itself after show().
void PictureInPictureWindow::scheduleBoundsPublish()
{
    if (m_closing || !isVisible())
        return;
    QPointer<PictureInPictureWindow> self(this);
    m_boundsTimer = m_clock->callAfter(kBoundsDebounce, this, [self] {
        if (self)
            QCoro::connect(self->publishBounds(), self.data(), [] {});
    });
}

void PictureInPictureWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    scheduleBoundsPublish();
}

void PictureInPictureWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleBoundsPublish();
}

void PictureInPictureWindow::closeEvent(QCloseEvent* event)
{
    // Set by runDisposeAndClose. Before that, a close event is refused and becomes an exit
    // request, so the window stays open until the main side agrees.
    if (m_allowClose) {
        event->accept();
        return;
    }
    // The system's close is the user's "Close".
    event->ignore();
    QCoro::connect(finishSession(DesktopPipExitAction::close), this, [](bool) {});
}

// Serves the calls sent to this window. Bad replacement arguments and refused exits come out as
// exceptions; an unknown method gets an empty value.
QCoro::Task<QVariant> PictureInPictureWindow::handleWindowMethod(QString method, QVariant arguments)
{
    QPointer<PictureInPictureWindow> self(this);
    if (method == QLatin1String("replacePlayback")) {
        if (arguments.typeId() != QMetaType::QVariantMap)
            throw std::runtime_error("Missing desktop PiP replacement request");
        const DesktopPipLaunchRequest request = desktopPipLaunchRequestFromJson(QJsonObject::fromVariantMap(arguments.toMap()));
        QCoro::Task<DesktopPipPlaybackState> replacing = replacePlayback(request);
        const DesktopPipPlaybackState state = co_await replacing;
        co_return desktopPipPlaybackStateToJson(state).toVariantMap();
    }
    if (method == QLatin1String("requestRestore") || method == QLatin1String("requestClose")) {
        const DesktopPipExitAction action =
            method == QLatin1String("requestRestore") ? DesktopPipExitAction::restoreOverlay : DesktopPipExitAction::close;
        QCoro::Task<bool> finishing = finishSession(action);
        // The result is dropped: the true below also answers a request that found an exit already
        // under way.
        co_await finishing;
        co_return true;
    }
    // First half of quitting: reports stop and playback pauses, but the window and the player stay
    // until disposeForQuit. m_closing is not reset here, so exits asked for in between are turned
    // away.
    if (method == QLatin1String("prepareForQuit")) {
        if (!m_closing) {
            m_closing = true;
            m_stateTimer.reset();
        }
        // Taken before the pause, so that "playing" still tells what the user had running.
        const DesktopPipPlaybackState state = snapshot();
        try {
            QCoro::Task<> pausing = m_player->pause();
            co_await pausing;
        } catch (const std::exception&) {
        }
        co_return desktopPipPlaybackStateToJson(state).toVariantMap();
    }
    if (method == QLatin1String("disposeForQuit") || method == QLatin1String("window_close")) {
        QCoro::Task<> closing = disposeAndClose();
        co_await closing;
        co_return true;
    }
    co_return QVariant();
}

// Swaps the media inside the running window. The request must carry the session id the window
// already has and a source path, and the window must be loaded and not closing. If a later step
// fails, the earlier media is brought back and the failure is still thrown.
QCoro::Task<DesktopPipPlaybackState> PictureInPictureWindow::replacePlayback(DesktopPipLaunchRequest request)
{
    if (!m_loaded || m_closing || request.sessionId != m_request.sessionId || request.sourcePath.isEmpty())
        throw std::runtime_error("Desktop PiP replacement does not own this session");
    QPointer<PictureInPictureWindow> self(this);
    // Both are taken before the pause. Paused at 90000 ms, say, the way back opens the kept
    // source, seeks to 90000 and does not play.
    const DesktopPipLaunchRequest kept = m_request;
    const DesktopPipPlaybackState before = snapshot();
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    std::exception_ptr failure;
    try {
        QCoro::Task<> pausing = player->pause();
        co_await pausing;
        QCoro::Task<> decoding = PlayerHardwareDecodeService::apply(player, request.hardwareDecodeEnabled);
        co_await decoding;
        QCoro::Task<> applying = applyRequest(request, true);
        co_await applying;
        if (!self)
            throw std::runtime_error("Desktop PiP window closed during replacement");
        m_request = request;
        if (request.playing) {
            QCoro::Task<> playing = player->play();
            co_await playing;
        }
        if (!self)
            throw std::runtime_error("Desktop PiP window closed during replacement");
        setWindowTitle(request.filename);
        if (m_view)
            m_view->setTitle(request.filename);
        QCoro::Task<> publishing = publishState();
        co_await publishing;
        if (!self)
            throw std::runtime_error("Desktop PiP window closed during replacement");
        co_return snapshot();
    } catch (...) {
        failure = std::current_exception();
    }
    // With the window gone or the player disposed there is nothing left to go back to.
    if (self && !m_playerDisposed) {
        // Back to what played, where it stood; a failure on the way back changes nothing more.
        try {
            const DesktopPipLaunchRequest back = desktopPipLaunchRequestCopyWith(kept, before.positionMs, before.playing, before.volume, before.rate);
            QCoro::Task<> restoring = applyRequest(back, false);
            co_await restoring;
            if (self) {
                m_request = kept;
                if (before.playing) {
                    QCoro::Task<> playing = player->play();
                    co_await playing;
                }
            }
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Desktop PiP could not go back after a failed replacement: ") + QString::fromUtf8(e.what()));
        }
        // Runs after a failed way back as well, so that the request and the title name the earlier
        // media in either case.
        if (self) {
            m_request = kept;
            setWindowTitle(kept.filename);
            if (m_view)
                m_view->setTitle(kept.filename);
        }
    }
    // The caller learns that the replacement failed even when the earlier media plays again.
    std::rethrow_exception(failure);
}

// Hands the session over: it pauses, sends the exit with the state, and tears the window down on a
// yes. If another exit is under way it answers false; on a refusal or a failed send it undoes its
// own steps and throws.
QCoro::Task<bool> PictureInPictureWindow::finishSession(DesktopPipExitAction action)
{
    if (m_closing)
        co_return false;
    QPointer<PictureInPictureWindow> self(this);
    // Set before the first wait, so a second click during the handover is turned away at the top.
    m_closing = true;
    stopTimers();
    // Taken before the pause: the main side gets the real playing flag, and the undo below uses it
    // to decide whether to resume.
    const DesktopPipPlaybackState state = snapshot();
    try {
        QCoro::Task<> pausing = m_player->pause();
        co_await pausing;
    } catch (const std::exception&) {
    }
    const QString method = desktopPipExitMethod(action);
    std::exception_ptr failure;
    try {
        QCoro::Task<QVariant> sending = m_eventChannel.invokeMethod(method, desktopPipPlaybackStateToJson(state).toVariantMap());
        const QVariant reply = co_await sending;
        if (reply.typeId() != QMetaType::Bool || !reply.toBool())
            throw std::runtime_error(("Host rejected desktop PiP terminal action: " + method).toStdString());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return !failure;
    if (!failure) {
        QCoro::Task<> closing = disposeAndClose();
        co_await closing;
        co_return true;
    }
    // Has to be cleared before startStateTimer, which returns at once while it is set.
    m_closing = false;
    if (state.playing) {
        try {
            QCoro::Task<> playing = m_player->play();
            co_await playing;
        } catch (const std::exception&) {
        }
    }
    if (self && m_loaded)
        startStateTimer();
    std::rethrow_exception(failure);
}

// Can be called many times. The first call starts the teardown, and later ones wait on the same
// signal. It does not look at m_closing, so it works after finishSession or prepareForQuit has set
// it. The local copy keeps the signal alive when the window goes.
QCoro::Task<> PictureInPictureWindow::disposeAndClose()
{
    if (!m_closed) {
        m_closed = std::make_shared<Signal>();
        QCoro::connect(runDisposeAndClose(), this, [] {});
    }
    auto closed = m_closed;
    auto waiting = closed->wait();
    co_await waiting;
}

// Contains no wait, and QCoro tasks start at once, so the whole teardown is done before the first
// caller waits on the signal. Timers stop before the player is disposed, so no further timed
// report reads it.
QCoro::Task<> PictureInPictureWindow::runDisposeAndClose()
{
    m_closing = true;
    stopTimers();
    disposePlayer();
    try {
        m_eventChannel.disconnect();
    } catch (const std::exception&) {
    }
    // From here on a close event is accepted and no longer turned into an exit request.
    m_allowClose = true;
    const std::shared_ptr<Signal> closed = m_closed;
    hide();
    // The window goes on the next turn, after this call has answered.
    deleteLater();
    closed->complete(true);
    co_return;
}

// Runs once, whether the teardown or the destructor gets here first; the flag is set before
// dispose(), so a throw does not lead to a second try. The view is disabled first, which keeps
// clicks away from a disposed player.
void PictureInPictureWindow::disposePlayer()
{
    if (m_playerDisposed)
        return;
    m_playerDisposed = true;
    try {
        if (m_view)
            m_view->setEnabled(false);
        if (m_player)
            m_player->dispose();
    } catch (const std::exception&) {
    }
}

// Creates the window hidden and returns without one when the arguments hold no playback object.
// attachWindow may be empty. The loading started by start() goes on after this returns.
QCoro::Task<> startPictureInPictureWindow(QJsonObject arguments, std::function<void(QWidget*)> attachWindow, qint64 windowId,
                                        PictureInPictureWindow::PlayerFactory createPlayer, std::shared_ptr<Clock> clock)
{
    const QJsonValue playback = arguments.value(QStringLiteral("playback"));
    if (!playback.isObject())
        co_return;
    const DesktopPipLaunchRequest request = desktopPipLaunchRequestFromJson(playback.toObject());
    // Held by a QPointer because the window may be deleted during the wait for the panel; start()
    // is then skipped.
    QPointer<PictureInPictureWindow> window = new PictureInPictureWindow(windowId, request, std::move(createPlayer), std::move(clock));
    if (attachWindow)
        attachWindow(window);
    window->configureWindow(arguments);
    try {
        QCoro::Task<QVariant> panel = MethodChannel(kPipFloatingPanelChannel, ChannelSide::application, windowId).invokeMethod(QStringLiteral("configurePanel"));
        co_await panel;
    } catch (const std::exception&) {
        // Without the runner's panel the window is still frameless and on top.
    }
    if (window)
        window->start();
}

} // namespace tarvo

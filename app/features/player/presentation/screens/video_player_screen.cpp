/*
 * Plays one video as a full page: a picture output at the bottom, with a waiting ring, the
 * controls, a cinema-mode clock and short feedback above it. Keys and control callbacks end in the
 * same methods, which act on the player or write shared values in the provider container; changes
 * of those values come back as signals and are applied to the picture or the engine. The output
 * controller has to exist before the file opens, because opening waits until the output can draw.
 * Longer work runs in coroutines that keep a guarded pointer to the screen, since the page may
 * close during a wait. Passing the video to the picture-in-picture window or the mini player
 * records player and controller in shared state before the screen closes.
 */
#include "features/player/presentation/screens/video_player_screen.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/utils/concurrent_run.h"
#include "features/player/presentation/providers/desktop_pip_window_provider.h"
#include "core/services/player_manager.h"
#include "core/widgets/app_snack_bar.h"
#include "core/platform/shell_media_player.h"
#include "core/providers/provider_container.h"
#include "core/utils/formatters.h"
#include "core/widgets/adaptive_video_output.h"
#include "core/widgets/turning_ring.h"
#include "core/widgets/video_output_controller.h"
#include "core/services/player_hardware_decode_service.h"
#include "features/player/data/ffmpeg_datasource.h"
#include "features/player/domain/services/player_playback_calculators.h"
#include "features/player/domain/services/subtitle_files.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/widgets/player_edit_overlay.h"
#include "features/player/presentation/widgets/subtitle_look.h"
#include "features/player/presentation/widgets/subtitle_search_sheet.h"
#include "features/player/presentation/widgets/video_controls/video_controls.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFileDialog>
#include <QtConcurrent/QtConcurrentRun>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QShowEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVariantAnimation>
#include <QElapsedTimer>
#include <QTimer>

#include <type_traits>

namespace tarvo {

namespace {

// The original mode is the odd one out: it maps to none, and both callers also pass false for the
// output's third argument in that mode alone. The return after the switch serves a value that is
// none of the four cases.
VideoFit videoFitOf(AspectRatioMode mode)
{
    switch (mode) {
    case AspectRatioMode::fit: return VideoFit::contain;
    case AspectRatioMode::fill: return VideoFit::cover;
    case AspectRatioMode::stretch: return VideoFit::fill;
    case AspectRatioMode::original: return VideoFit::none;
    }
    return VideoFit::contain;
}

// OpenGL output only where a real display draws it; the software output elsewhere.
bool outputAccelerationAvailable()
{
    // These two are Qt platform plugins without a screen behind them; a platform of another name
    // counts as a real display.
    const QString platform = QGuiApplication::platformName();
    return platform != QStringLiteral("offscreen") && platform != QStringLiteral("minimal");
}

} // namespace

VideoPlayerScreen::VideoPlayerScreen(ProviderContainer& container, PlayerScreenLaunch launch, PlayerScreenHooks hooks, QWidget* parent)
    : FullPlayerScreen(container, std::move(launch), std::move(hooks), QStringLiteral("video_"), parent)
{
    setObjectName(QStringLiteral("video_player_screen"));
    // A QWidget subclass paints a style sheet background only with this attribute set, and the id
    // selector in the sheet keeps the black off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#video_player_screen{background:black;}"));
    // openPiP builds the same text again when it unregisters the player after a failed handoff, so
    // prefix and number must stay alike in both places: download 42 gives pip_video_42.
    m_handoffRegistryId = QStringLiteral("pip_video_") + QString::number(download().id);
    // Stored before start(), so that beforePlayerCreated finds a controller handed over by the
    // launch and does not make a second one.
    m_videoController = m_launch.videoController;
    // Started ahead of the player, so the logged first-frame time includes opening the file.
    m_firstFrameClock.start();
    // The global look first: a per-media font size read during the start replaces it.
    SubtitleLook::load(m_container);
    // Comes before buildPicture, which passes the controller and the player on to the widgets as
    // they stand at that moment.
    start();
    buildPicture();
    connect(&m_container.read(aspectRatioModeProvider), &ValueHolderBase::changed, this, &VideoPlayerScreen::applyAspect);
    connect(&m_container.read(subtitleDelayProvider), &ValueHolderBase::changed, this, &VideoPlayerScreen::applySubtitleLook);
    connect(&m_container.read(subtitleViewConfigProvider), &ValueHolderBase::changed, this, &VideoPlayerScreen::applySubtitleLook);
    // Loading may have changed the font size since the look was last sent; if nothing differs, the
    // method returns without touching the engine.
    connect(this, &FullPlayerScreen::loaded, this, &VideoPlayerScreen::applySubtitleLook);
}

VideoPlayerScreen::~VideoPlayerScreen()
{
    // Set first, so that key handling, the event filter and the callbacks that test it do nothing
    // during the teardown below.
    m_disposed = true;
    // A scan still listing the folder stops at its next file.
    ++*m_scanGeneration;
    // The view goes before the controller, the controller before the player it draws.
    delete m_controls;
    // Left to Qt, this child would be deleted in the QWidget destructor, after the members of this
    // class, while it was built on a raw pointer to the controller.
    delete m_output;
    m_output = nullptr;
    // The reset drops just this screen's share. A controller that the mini player's state also
    // holds lives on with it.
    if (m_ownPlayer)
        m_videoController.reset();
}

// Gives a new player its drawing side before it exists for the rest of the screen. With a
// controller taken from the launch there is nothing to make.
void VideoPlayerScreen::beforePlayerCreated(const std::shared_ptr<ShellMediaPlayer>& player)
{
    if (m_videoController)
        return;
    // Two separate questions go into the configuration: whether the user wants hardware decoding,
    // and whether this platform can show accelerated output.
    const bool hardware = m_container.read(hardwareDecodeEnabledProvider).state();
    m_videoController = std::make_shared<VideoOutputController>(
        player, PlayerHardwareDecodeService::createVideoControllerConfiguration(hardware, outputAccelerationAvailable()));
}

// Qt stacks a later child above an earlier one, so the order of creation gives the layers from
// bottom to top: picture, ring, controls, cinema clock, feedback. The controls and the output take
// the controller and player set up by start().
void VideoPlayerScreen::buildPicture()
{
    const AspectRatioMode mode = m_container.read(aspectRatioModeProvider).value();
    m_output = new AdaptiveVideoOutput(m_videoController.get(), videoFitOf(mode), mode != AspectRatioMode::original, this);
    m_output->setObjectName(QStringLiteral("video_player_picture"));
    // Shown from the start: the engine finishes opening only once its output draws.
    m_spinner = new TurningRing(2.4, 0, this);
    m_spinner->setObjectName(QStringLiteral("video_player_spinner"));
    m_spinner->setFixedSize(34, 34);
    m_spinner->setVisible(!isLoaded());
    m_spinner->raise();
    // The same ring turns while the engine waits for data during playback.
    connect(&m_container.read(isBufferingProvider), &ValueHolderBase::changed, this, [this] {
        // Until the video has loaded the ring stays whatever the buffer state says: not loaded and
        // not buffering still shows it, loaded and not buffering hides it.
        m_spinner->setVisible(!isLoaded() || m_container.read(isBufferingProvider).value());
        m_spinner->raise();
    });

    VideoControlsCallbacks callbacks;
    QPointer<VideoPlayerScreen> self(this);
    // Each button acts on the screen while it lives; a task it starts runs on by itself.
    auto act = [self](auto action) -> std::function<void()> {
        return [self, action] {
            if (!self)
                return;
            // Settled at compile time for each action: toggleCinemaMode returns nothing and is
            // just called, while closeScreen returns a task and searchSubtitlesOnline a sheet,
            // which are dropped here.
            if constexpr (std::is_void_v<decltype(((*self).*action)())>) {
                ((*self).*action)();
            } else {
                auto running = ((*self).*action)();
                Q_UNUSED(running);
            }
        };
    };
    callbacks.onClose = act(&VideoPlayerScreen::closeScreen);
    callbacks.onToggleFullscreen = act(&VideoPlayerScreen::toggleFullscreen);
    callbacks.onSkipNext = act(&VideoPlayerScreen::skipNext);
    callbacks.onSkipPrevious = act(&VideoPlayerScreen::skipPrevious);
    callbacks.onScreenshot = act(&VideoPlayerScreen::captureScreenshot);
    callbacks.onToggleCinemaMode = act(&VideoPlayerScreen::toggleCinemaMode);
    callbacks.onLoadExternalSubtitle = act(&VideoPlayerScreen::loadExternalSubtitleFile);
    // Without a picture-in-picture window the callback stays empty. openPiP still tests for the
    // window itself.
    if (m_container.readShared(desktopPipWindowProvider))
        callbacks.onOpenPiP = act(&VideoPlayerScreen::openPiP);
    callbacks.onOpenMiniPlayer = act(&VideoPlayerScreen::openMiniPlayer);
    callbacks.onToggleEdit = act(&VideoPlayerScreen::toggleEditMode);
    callbacks.onSearchSubtitlesOnline = act(&VideoPlayerScreen::searchSubtitlesOnline);
    m_controls = new VideoControls(m_container, m_player, download(), std::move(callbacks), this);
    m_cinemaTime = new QLabel(this);
    m_cinemaTime->setObjectName(QStringLiteral("video_player_cinema_time"));
    // Clicks on the clock fall through to the widget beneath it.
    m_cinemaTime->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cinemaTime->setStyleSheet(QStringLiteral("color:white;font-family:monospace;background:rgba(0,0,0,128);border-radius:2px;padding:2px 6px;"));
    // In cinema mode the time eases over 200 ms to 0.7 while the bars are hidden and away while
    // they show.
    auto* cinemaFade = new QGraphicsOpacityEffect(m_cinemaTime);
    cinemaFade->setOpacity(0);
    m_cinemaTime->setGraphicsEffect(cinemaFade);
    m_cinemaTime->hide();
    m_cinemaChange = new QVariantAnimation(m_cinemaTime);
    m_cinemaChange->setDuration(200);
    connect(m_cinemaChange, &QVariantAnimation::valueChanged, this, [this, cinemaFade](const QVariant& v) {
        // Kept as a member because the next fade starts from here, wherever this one was
        // interrupted.
        m_cinemaOpacity = v.toDouble();
        cinemaFade->setOpacity(m_cinemaOpacity);
        // The first step above 0 brings the label up, and the last step of a fade-out, at 0, takes
        // it down again.
        m_cinemaTime->setVisible(m_container.read(cinemaModeProvider).value() && m_cinemaOpacity > 0);
        m_cinemaTime->update();
    });
    // Runs on every change of mode, bars or position. Position changes arrive in the middle of a
    // fade as well, so repeating the call with the same state must not disturb a fade under way.
    auto updateCinema = [this, cinemaFade] {
        const bool cinema = m_container.read(cinemaModeProvider).value();
        // Cinema mode with hidden bars gives 0.7; shown bars, or no cinema mode, give 0.
        const double target = cinema && !m_container.read(showControlsProvider).value() ? 0.7 : 0.0;
        m_cinemaTime->setText(Formatters::formatDuration(m_container.read(playerPositionProvider).value()));
        m_cinemaTime->adjustSize();
        // Placed after adjustSize, since the new text may have changed the height. In a page 1080
        // high, a label 20 high sits at y 1044, which leaves 16 below it.
        m_cinemaTime->move(16, height() - 16 - m_cinemaTime->height());
        if (!cinema) {
            // Out of cinema mode the label is gone at once.
            m_cinemaChange->stop();
            m_cinemaOpacity = 0;
            cinemaFade->setOpacity(0);
            m_cinemaTime->hide();
            return;
        }
        // A position change during a fade-in finds 0.7 as the end value already and leaves the
        // animation alone; a restart would give it another 200 ms each time and slow the fade.
        if (m_cinemaChange->state() == QAbstractAnimation::Running && m_cinemaChange->endValue().toDouble() == target)
            return;
        m_cinemaChange->stop();
        // Already at the target, as on the position changes that follow a finished fade.
        if (m_cinemaOpacity == target)
            return;
        // Bars that return when the clock has only reached 0.35 send it from 0.35 back to 0,
        // without a jump to full strength.
        m_cinemaChange->setStartValue(m_cinemaOpacity);
        m_cinemaChange->setEndValue(target);
        m_cinemaChange->start();
    };
    connect(&m_container.read(cinemaModeProvider), &ValueHolderBase::changed, this, updateCinema);
    connect(&m_container.read(showControlsProvider), &ValueHolderBase::changed, this, updateCinema);
    connect(&m_container.read(playerPositionProvider), &ValueHolderBase::changed, this, updateCinema);
    m_feedback = new OnScreenFeedback(this);
    m_feedback->setFixedSize(480, 160);
    connect(this, &FullPlayerScreen::loaded, this, [this] {
        // From now on the ring depends on buffering alone. The raises after it run from bottom to
        // top, so the feedback ends above the clock and the clock above the controls.
        m_spinner->setVisible(m_container.read(isBufferingProvider).value());
        m_controls->raise();
        m_cinemaTime->raise();
        m_feedback->raise();
    });
    // Places the new children for the size the page has now. There is no real event, which is why
    // resizeEvent tests its argument before passing it to the base class.
    resizeEvent(nullptr);
}

void VideoPlayerScreen::onLoaded()
{
    QPointer<VideoPlayerScreen> self(this);
    appLogger().info(QStringLiteral("Video loaded successfully: ") + download().filename);
    // Not waited for: the video is already up, and the list of files reaches the controls when the
    // folder has been read.
    QCoro::Task<> scanning = scanForSubtitles();
    Q_UNUSED(scanning);
    // The first frame's time is for the developer's log only; a frame that takes over 5 s ends the
    // measurement with a warning. A player taken over was never timed.
    if (m_videoController && m_ownPlayer) {
        // One flag shared by the frame handler and the timer. Whichever runs first turns it to
        // false, and the other then finds false and logs nothing.
        auto measuring = std::make_shared<bool>(true);
        connect(m_videoController.get(), &VideoOutputController::firstFrameRendered, this, [this, measuring] {
            if (!std::exchange(*measuring, false))
                return;
            appLogger().info(QStringLiteral("Video first frame rendered: duration_ms=") +
                             QString::number(m_firstFrameClock.elapsed()) + QStringLiteral(" file=") + download().filename);
        });
        QTimer::singleShot(5000, this, [measuring] {
            if (std::exchange(*measuring, false))
                appLogger().warning(QStringLiteral("Video first-frame measurement failed: timed out after 5 s"));
        });
    }
}

// Holds proceed back until there is an output that can draw. Three cases: no controller leaves the
// decision to the base class, a ready output goes on in the next turn of the event loop, and any
// other waits for the controller's signal.
void VideoPlayerScreen::whenOutputDraws(std::function<void()> proceed)
{
    if (!m_videoController) {
        FullPlayerScreen::whenOutputDraws(std::move(proceed));
        return;
    }
    if (m_videoController->outputReady()) {
        // A ready output does not run proceed inside this call, so the caller finishes its own
        // steps first. With this as context, the call lapses if the screen is destroyed before
        // then.
        QTimer::singleShot(0, this, std::move(proceed));
        return;
    }
    // The OpenGL view makes its render context while the page is first shown: the file opens
    // right then, so that the engine reads and decodes while the rest of the page is laid out and
    // painted (from the event loop it would start only after that first paint). The software
    // view is ready while this screen is still being built, which is no place to open a file.
    const Qt::ConnectionType when = m_videoController->configuration().hardwareAcceleration ? Qt::DirectConnection : Qt::QueuedConnection;
    // The connection ends itself after one signal, so an output that reports ready a second time
    // does not run proceed again.
    connect(m_videoController.get(), &VideoOutputController::outputBecameReady, this, std::move(proceed),
            Qt::ConnectionType(when | Qt::SingleShotConnection));
}

QCoro::Task<> VideoPlayerScreen::prepareEngine(std::shared_ptr<ShellMediaPlayer> player)
{
    // The settings go through safePlayer, which supplies the player itself.
    Q_UNUSED(player);
    // While the engine is idle its settings take effect at once; once the file opens it is busy
    // decoding and each setting waits for it.
    applySubtitleLook();
    // Nothing is awaited here. QCoro tasks start at once, so the settings have been issued by the
    // time the caller holds the task.
    co_return;
}

void VideoPlayerScreen::applySubtitleLook()
{
    // The engine draws the subtitles: the look and the delay the user chose go to it.
    const SubtitleViewConfiguration look = m_container.read(subtitleViewConfigProvider).value();
    // Kept in milliseconds here but sent in seconds with three decimals: -250 becomes -0.250.
    const int delayMs = m_container.read(subtitleDelayProvider).value();
    // Eight hex digits, filled with zeros on the left. Without the filling a value with a zero
    // alpha byte would come out too short: 0xffffff must read #00ffffff.
    auto argb = [](const QColor& c) { return QStringLiteral("#%1").arg(SubtitleLook::toArgb(c), 8, 16, QLatin1Char('0')); };
    // The whole look is built as text, so that one comparison tells whether anything changed.
    // Weight becomes a yes or no with its border at 600: 500 gives no and 700 gives yes. Left is
    // tested before right, and an alignment with neither flag is sent as center.
    const QList<std::pair<QString, QString>> properties{
        {QStringLiteral("sub-delay"), QString::number(delayMs / 1000.0, 'f', 3)},
        {QStringLiteral("sub-font-size"), QString::number(look.fontSize, 'f', 1)},
        {QStringLiteral("sub-color"), argb(look.textColor)},
        {QStringLiteral("sub-back-color"), argb(look.backgroundColor)},
        {QStringLiteral("sub-margin-y"), QString::number(int(std::lround(look.margins[3])))},
        // The engine keeps one margin for both sides and lays out its own lines: the left margin
        // stands for the right, and neither the line height nor a word spacing can be handed to it.
        {QStringLiteral("sub-margin-x"), QString::number(int(std::lround(look.margins[0])))},
        {QStringLiteral("sub-spacing"), QString::number(look.letterSpacing, 'f', 1)},
        {QStringLiteral("sub-bold"), look.fontWeight >= 600 ? QStringLiteral("yes") : QStringLiteral("no")},
        {QStringLiteral("sub-align-x"), (look.alignment & Qt::AlignLeft) ? QStringLiteral("left")
                                        : (look.alignment & Qt::AlignRight) ? QStringLiteral("right") : QStringLiteral("center")}};
    // Several signals lead here and the constructor's start does too, often with the same values;
    // an equal list has been sent before and is not sent again.
    if (properties == m_appliedSubtitleLook)
        return;
    m_appliedSubtitleLook = properties;
    // Each call gets its own copies of name and value, because the list is local to this method
    // and the call may finish after it has returned.
    for (const auto& [name, value] : properties)
        safePlayer([name = name, value = value](ShellMediaPlayer& p) { return p.setEngineProperty(name, value); });
}

// Works out where the picture goes, as a plain function of mode and area. An empty area comes back
// as it is.
QRect videoPictureFrame(AspectRatioMode mode, const QRect& screen)
{
    // Fitted, the picture keeps to the largest centred 16:9 box; the other modes use the whole screen.
    if (mode != AspectRatioMode::fit || screen.isEmpty())
        return screen;
    constexpr double ratio = 16.0 / 9.0;
    // The full width is tried first, and the height decides only when that box is too tall. An
    // area of 1920 by 1200 gives 1920 by 1080 with 60 above and below; 2560 by 1080 would need a
    // height of 1440, so it becomes 1920 by 1080 with 320 at each side.
    QSize box(screen.width(), int(std::lround(screen.width() / ratio)));
    if (box.height() > screen.height())
        box = QSize(int(std::lround(screen.height() * ratio)), screen.height());
    return QRect(screen.x() + (screen.width() - box.width()) / 2, screen.y() + (screen.height() - box.height()) / 2, box.width(), box.height());
}

void VideoPlayerScreen::applyAspect()
{
    const AspectRatioMode mode = m_container.read(aspectRatioModeProvider).value();
    if (m_output)
        m_output->setInputs(m_videoController.get(), videoFitOf(mode), mode != AspectRatioMode::original);
    // The frame depends on the mode as well as on the size: going from fit to fill leaves the 16:9
    // box for the whole page, although no resize takes place.
    placePicture();
}

void VideoPlayerScreen::placePicture()
{
    if (!m_output)
        return;
    m_output->setGeometry(videoPictureFrame(m_container.read(aspectRatioModeProvider).value(), rect()));
}

// May run while the page is still being built, so each child is tested before it is placed. Layers
// that cover the page take its full rectangle; the ring and the feedback are centred by their
// fixed sizes.
void VideoPlayerScreen::resizeEvent(QResizeEvent* event)
{
    if (event)
        FullPlayerScreen::resizeEvent(event);
    placePicture();
    if (m_spinner)
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    if (m_controls)
        m_controls->setGeometry(rect());
    if (m_feedback)
        m_feedback->move((width() - m_feedback->width()) / 2, (height() - m_feedback->height()) / 2);
    if (m_cinemaTime)
        m_cinemaTime->move(16, height() - 16 - m_cinemaTime->height());
    if (m_editOverlay)
        m_editOverlay->setGeometry(rect());
}

void VideoPlayerScreen::keyPressEvent(QKeyEvent* event)
{
    // An ignored key event is offered by Qt to the parent widget, so a key this screen does not
    // use can still work further up.
    if (handleKey(event->key(), event->modifiers(), event->text(), event->isAutoRepeat()))
        event->accept();
    else
        event->ignore();
}

// Returns whether the key was used. A key that is recognised but has nothing to do at the moment
// still counts as used, which keeps it from the parent.
bool VideoPlayerScreen::handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat)
{
    // A key held down acts once: Right moves 5 seconds, and its repeats are reported as unused.
    if (autoRepeat || m_disposed)
        return false;
    // Apart from W, combinations with Ctrl or Meta are left alone, so Ctrl+S does not take a
    // screenshot.
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
        if (key == Qt::Key_W) {
            QCoro::Task<> closing = closeScreen();
            Q_UNUSED(closing);
            return true;
        }
        return false;
    }
    const qint64 position = heldPositionMs();
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_K: togglePlayPause(); return true;
    // The start is the lower limit: from 3000 ms the result would be -2000, and 0 is used.
    case Qt::Key_Left: seekTo(std::max<qint64>(0, position - 5000)); return true;
    case Qt::Key_Right: seekTo(position + 5000); return true;
    case Qt::Key_J: seekTo(std::max<qint64>(0, position - 10000)); return true;
    case Qt::Key_L: seekTo(position + 10000); return true;
    // Steps of a tenth within 0 and 1: a volume of 0.95 goes to 1.0, not 1.05.
    case Qt::Key_Up: setVolumeByKey(std::min(1.0, heldVolume() + 0.1)); return true;
    case Qt::Key_Down: setVolumeByKey(std::max(0.0, heldVolume() - 0.1)); return true;
    // Switches between silence and full volume: from 0.4 the first press gives 0.0 and the second
    // 1.0.
    case Qt::Key_M: setVolumeByKey(heldVolume() > 0 ? 0.0 : 1.0); return true;
    case Qt::Key_F: {
        QCoro::Task<> toggling = toggleFullscreen();
        Q_UNUSED(toggling);
        return true;
    }
    case Qt::Key_Escape: {
        // In fullscreen the first press only leaves fullscreen, and the next one closes the page.
        // The value read here follows the window through eventFilter.
        if (m_container.read(isFullscreenProvider).value()) {
            QCoro::Task<> toggling = toggleFullscreen();
            Q_UNUSED(toggling);
        } else {
            QCoro::Task<> closing = closeScreen();
            Q_UNUSED(closing);
        }
        return true;
    }
    case Qt::Key_Slash:
    case Qt::Key_Question:
        // Which key carries the question mark depends on the layout, so the typed text decides. A
        // plain slash is reported as unused, while H, which shares the code below, skips this
        // test.
        if (text != QStringLiteral("?"))
            return false;
        [[fallthrough]];
    case Qt::Key_H:
        if (m_hooks.showShortcuts)
            m_hooks.showShortcuts(this);
        return true;
    case Qt::Key_T: toggleTrimMode(); return true;
    case Qt::Key_I:
        // Outside trim mode the key is used up without effect, as O is below.
        if (m_container.read(isTrimModeProvider).value())
            m_container.read(trimStartProvider).set(std::chrono::milliseconds(position));
        return true;
    case Qt::Key_O:
        if (m_container.read(isTrimModeProvider).value())
            m_container.read(trimEndProvider).set(std::chrono::milliseconds(position));
        return true;
    case Qt::Key_A: toggleAbRepeatPoint(); return true;
    case Qt::Key_X: m_controls->clearAbRepeat(); return true;
    // Upper and lower case arrive under one key code and differ only in the text: z takes 100 ms
    // off, Z sets the delay to 0 and ignores the step.
    case Qt::Key_Z: changeSubtitleDelay(-100, text == QStringLiteral("Z")); return true;
    case Qt::Key_C: changeSubtitleDelay(100, false); return true;
    case Qt::Key_N: seekToNextChapter(); return true;
    case Qt::Key_P: seekToPreviousChapter(); return true;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        // One key, two uses: the text < lowers the speed whether or not the video plays, while a
        // plain comma steps one frame back and only when paused. The period key mirrors this in
        // the other direction.
        if (text == QStringLiteral("<")) {
            const double rate = PlayerSpeedService::decrease(heldSpeed());
            changeSpeed(rate);
            showFeedback(FeedbackData{FeedbackType::speed, std::nullopt, PlayerSpeedService::formatLabel(rate), std::nullopt});
        } else if (!playerPlaying()) {
            frameStep(false);
        }
        return true;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        if (text == QStringLiteral(">")) {
            const double rate = PlayerSpeedService::increase(heldSpeed());
            changeSpeed(rate);
            showFeedback(FeedbackData{FeedbackType::speed, std::nullopt, PlayerSpeedService::formatLabel(rate), std::nullopt});
        } else if (!playerPlaying()) {
            frameStep(true);
        }
        return true;
    case Qt::Key_S: {
        QCoro::Task<std::optional<QString>> capturing = captureScreenshot();
        Q_UNUSED(capturing);
        return true;
    }
    case Qt::Key_G: toggleCinemaMode(); return true;
    case Qt::Key_E: toggleEditMode(); return true;
    default: break;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // With Shift held, a digit key may type a sign instead; such a press is not taken as a
        // jump.
        if (!text.isEmpty() && !text.at(0).isDigit())
            return false;
        seekToTenth(text);
        return true;
    }
    return false;
}

// The key handler has already kept the value within 0 and 1; here it is set and shown as one step.
void VideoPlayerScreen::setVolumeByKey(double value)
{
    changeVolume(value);
    showFeedback(FeedbackData{FeedbackType::volume, value, std::nullopt, std::nullopt});
}

void VideoPlayerScreen::changeSubtitleDelay(int delta, bool reset)
{
    ValueHolder<int>& delay = m_container.read(subtitleDelayProvider);
    // Writing the value is enough: its change signal runs applySubtitleLook, which sends the new
    // delay to the engine. A delay of -50 with a step of -100 becomes -150, and at the limit
    // further steps change nothing.
    delay.set(reset ? 0 : std::clamp(delay.value() + delta, -kSubtitleDelayLimitMs, kSubtitleDelayLimitMs));
}

void VideoPlayerScreen::toggleTrimMode()
{
    m_controls->toggleTrimMode();
}

void VideoPlayerScreen::toggleAbRepeatPoint()
{
    m_controls->toggleAbRepeatPoint();
}

void VideoPlayerScreen::frameStep(bool forward)
{
    // The keys come here only when paused; the pause serves a caller that steps during playback.
    if (playerPlaying())
        safePlayer([](ShellMediaPlayer& p) { return p.pause(); });
    // The step is short, so it is counted from the player's own position, with the held one as
    // fallback when there is no live player.
    const qint64 current = m_player && !m_player->isDisposed() ? m_player->positionMs() : heldPositionMs();
    // A step is a fixed time span, whatever the frame rate of the video, and does not go below 0.
    seekTo(std::max<qint64>(0, current + (forward ? kFrameStepMs : -kFrameStepMs)));
    showFeedback(FeedbackData{FeedbackType::frameStep, std::nullopt, std::nullopt, forward ? QStringLiteral("skip_next") : QStringLiteral("skip_previous")});
}

void VideoPlayerScreen::toggleCinemaMode()
{
    ValueHolder<bool>& cinema = m_container.read(cinemaModeProvider);
    cinema.set(!cinema.value());
    // Read after the switch, so 1.0 means that cinema mode is now on.
    showFeedback(FeedbackData{FeedbackType::cinemaMode, cinema.value() ? 1.0 : 0.0, std::nullopt, std::nullopt});
}

void VideoPlayerScreen::showEvent(QShowEvent* event)
{
    FullPlayerScreen::showEvent(event);
    // The final window is known only once the page has been placed in it, and a later show may
    // find the page in another one. That is why the filter is moved here and not installed in the
    // constructor.
    QWidget* shown = window();
    if (shown == m_followedWindow)
        return;
    if (m_followedWindow)
        m_followedWindow->removeEventFilter(this);
    m_followedWindow = shown;
    shown->installEventFilter(this);
}

// Keeps the shared fullscreen value true to the window, however the change came about. A screen
// that is hidden or being destroyed leaves the value alone.
bool VideoPlayerScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The window entered or left fullscreen, by this screen, the shell or the window manager.
    if (watched == m_followedWindow && event->type() == QEvent::WindowStateChange && !m_disposed && isVisible())
        m_container.read(isFullscreenProvider).set(m_followedWindow->isFullScreen());
    // This screen only looks on; the base class decides whether the event goes further.
    return FullPlayerScreen::eventFilter(watched, event);
}

void VideoPlayerScreen::showFeedback(FeedbackData data)
{
    if (m_feedback)
        m_feedback->show(std::move(data));
}

// Asks the window for the opposite of its present state and then stores what the window reports,
// so a refused change does not leave a wrong value behind.
QCoro::Task<> VideoPlayerScreen::toggleFullscreen()
{
    // A second press during the wait is dropped, as it would read a state that is still changing.
    if (m_disposed || m_fullscreenBusy || !m_hooks.setFullscreen)
        co_return;
    m_fullscreenBusy = true;
    QPointer<VideoPlayerScreen> self(this);
    // The window is asked when a hook for that exists; the shared value stands in for it
    // otherwise.
    const bool now = m_hooks.readFullscreen ? m_hooks.readFullscreen() : m_container.read(isFullscreenProvider).value();
    bool after = now;
    try {
        QCoro::Task<bool> setting = m_hooks.setFullscreen(!now);
        after = co_await setting;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Cannot ") + (now ? QStringLiteral("exit") : QStringLiteral("enter")) + QStringLiteral(" fullscreen"),
                          QString::fromUtf8(e.what()));
        // After an error the change may or may not have happened, so the state is read afresh;
        // with no hook to read it, the old state is kept.
        after = m_hooks.readFullscreen ? m_hooks.readFullscreen() : now;
    }
    // The page may have closed during the wait, and then its members are gone.
    if (!self)
        co_return;
    m_container.read(isFullscreenProvider).set(after);
    m_fullscreenBusy = false;
}

// The picture is taken from the source file at the current position, not from the window, so the
// controls do not appear in it. Returns the path written, or nothing when it failed.
QCoro::Task<std::optional<QString>> VideoPlayerScreen::captureScreenshot()
{
    QPointer<VideoPlayerScreen> self(this);
    const DownloadEntity item = download();
    const QString source = item.savePath + QStringLiteral("/") + item.filename;
    const std::chrono::milliseconds position(m_player && !m_player->isDisposed() ? m_player->positionMs() : heldPositionMs());
    const QString folder = QDir(item.savePath).filePath(BrandConfig::current().displayName() + QStringLiteral(" Screenshots"));
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        appLogger().warning(QStringLiteral("Screenshot folder could not be created: ") + folder);
        co_return std::nullopt;
    }
    // Only the last suffix is removed before the time is added: clip.part1.mp4 begins as
    // clip.part1_.
    const QString name = QFileInfo(item.filename).completeBaseName() + QStringLiteral("_") + Formatters::formatDuration(position) + QStringLiteral(".jpg");
    const QString target = QDir(folder).filePath(name);
    // The shared hold keeps the data source alive during the capture, even if the page closes.
    std::shared_ptr<FFmpegDatasource> ffmpeg = m_container.readShared(ffmpegDatasourceProvider);
    std::optional<QString> written;
    try {
        QCoro::Task<std::optional<QString>> capturing = ffmpeg->captureScreenshot(source, position, target);
        written = co_await capturing;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Screenshot failed: ") + QString::fromUtf8(e.what()));
    }
    // The capture itself counts without the page, so its result is still returned; only the
    // feedback and the signal need a live screen.
    if (!self || m_disposed)
        co_return written;
    if (written) {
        showFeedback(FeedbackData{FeedbackType::screenshot, std::nullopt, l10n(QStringLiteral("player.controls.screenshotSaved")), QStringLiteral("camera_alt")});
        appLogger().info(QStringLiteral("Screenshot saved: ") + *written);
    } else {
        showFeedback(FeedbackData{FeedbackType::screenshot, std::nullopt, l10n(QStringLiteral("player.controls.screenshotFailed")), QStringLiteral("error_outline")});
    }
    Q_EMIT screenshotFinished(written.value_or(QString()), written.has_value());
    co_return written;
}

QCoro::Task<> VideoPlayerScreen::scanForSubtitles()
{
    // Each scan takes the next number, and a scan is current only while the shared number equals
    // its own. When scan 4 starts, scan 3 sees the difference and stops.
    const int generation = ++*m_scanGeneration;
    // Shared with the worker thread, which may still read it after the screen has been destroyed.
    const std::shared_ptr<std::atomic<int>> latest = m_scanGeneration;
    // Taken from the joined path because the file name may contain a folder: /v with a/b.mp4 is
    // searched in /v/a.
    const QString folder = QFileInfo(download().savePath + QStringLiteral("/") + download().filename).absolutePath();
    const QString baseName = download().filenameWithoutExtension();
    QPointer<VideoPlayerScreen> self(this);
    // Reading the folder happens away from the interface thread, so the work captures copies and
    // nothing of the screen.
    QFuture<std::optional<QList<ExternalSubtitle>>> listing = runConcurrently([folder, baseName, latest, generation] {
        return SubtitleFiles::scan(folder, baseName, [latest, generation] { return latest->load() == generation; });
    });
    std::optional<QList<ExternalSubtitle>> found;
    try {
        found = co_await listing;
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Subtitle scan failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // Checked after the wait as well as in the worker: a newer scan may have begun after this one
    // had finished its listing, and an older result must not replace the newer one.
    if (!self || m_disposed || !found || latest->load() != generation)
        co_return;
    // An empty result is stored and passed on too, so files that have vanished since the last scan
    // leave the list.
    m_externalSubtitles = *found;
    if (m_controls)
        m_controls->setExternalSubtitles(m_externalSubtitles);
    if (!m_externalSubtitles.isEmpty())
        appLogger().info(QStringLiteral("Found ") + QString::number(m_externalSubtitles.size()) + QStringLiteral(" external subtitle files"));
    Q_EMIT externalSubtitlesChanged();
}

void VideoPlayerScreen::selectSubtitleFile(const QString& path, const QString& title)
{
    // For a file the path serves as the track id, and true marks it as a URI. openPiP reads the
    // same two fields from the player's chosen track to pass them to its window.
    const TrackChoice choice{path, true, title};
    safePlayer([choice](ShellMediaPlayer& p) { return p.selectTrack(TrackKind::subtitle, choice); });
    m_container.read(currentSubtitleTrackProvider).set(choice);
}

void VideoPlayerScreen::loadExternalSubtitleFile()
{
    auto* chooser = new QFileDialog(this, l10n(QStringLiteral("subtitleAppearance.loadFile")), download().savePath,
                                    QStringLiteral("Subtitles (*.srt *.vtt *.ass *.ssa)"));
    chooser->setObjectName(QStringLiteral("subtitle_file_chooser"));
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<VideoPlayerScreen> self(this);
    connect(chooser, &QFileDialog::fileSelected, this, [self](const QString& path) {
        if (self && !self->m_disposed && !path.isEmpty())
            self->selectSubtitleFile(path, QFileInfo(path).fileName());
    });
    // Returns at once and does not block playback; the choice arrives through the signal above,
    // and the dialog deletes itself on closing, chosen or not.
    chooser->open();
}

SubtitleSearchSheet* VideoPlayerScreen::searchSubtitlesOnline()
{
    QPointer<VideoPlayerScreen> self(this);
    return SubtitleSearchSheet::showOver(
        m_container, this,
        [self](const QString& path) {
            if (!self || self->m_disposed)
                return;
            // The new scan lets the file turn up in the controls' list. The selection goes by path
            // and therefore does not wait for it.
            QCoro::Task<> scanning = self->scanForSubtitles();
            Q_UNUSED(scanning);
            self->selectSubtitleFile(path, {});
        },
        download().savePath + QStringLiteral("/") + download().filename);
}

void VideoPlayerScreen::toggleEditMode()
{
    if (m_editOverlay) {
        // Deleted after the click that asked for it has ended.
        m_editOverlay->hide();
        m_editOverlay->deleteLater();
        // Cleared at once although the widget lives a little longer: the pointer alone tells
        // whether edit mode is on, here and in resizeEvent.
        m_editOverlay = nullptr;
    } else {
        QPointer<VideoPlayerScreen> self(this);
        m_editOverlay = new PlayerEditOverlay(m_container, download(), [self] {
            // The overlay closes through the same toggle as the button. Without the pointer test,
            // a second request from an overlay that is waiting for its deletion would open a new
            // one.
            if (self && self->m_editOverlay)
                self->toggleEditMode();
        }, this);
        m_editOverlay->setGeometry(rect());
        m_editOverlay->show();
        m_editOverlay->raise();
    }
    if (m_controls)
        m_controls->setEditMode(m_editOverlay != nullptr);
    focusSoon();
}

// Needs the setFullscreen hook, which the caller tests first. The answer is the state the window
// ended in, not whether it obeyed, and it is returned even when the page is gone.
QCoro::Task<bool> VideoPlayerScreen::setWindowFullscreen(bool on)
{
    QPointer<VideoPlayerScreen> self(this);
    QCoro::Task<bool> setting = m_hooks.setFullscreen(on);
    const bool now = co_await setting;
    if (self)
        m_container.read(isFullscreenProvider).set(now);
    co_return now;
}

// Runs in a fixed order: save the preferences, leave fullscreen, record the player, pause it, open
// the window. Success closes this page; a failure undoes the steps in the code after the wait.
QCoro::Task<> VideoPlayerScreen::openPiP()
{
    const std::shared_ptr<DesktopPipWindow> window = m_container.readShared(desktopPipWindowProvider);
    if (m_disposed || m_handoffInProgress || !window || !m_player || m_player->isDisposed())
        co_return;
    // Set before the first wait, so that neither this button nor the mini player's can begin a
    // second handoff meanwhile.
    m_handoffInProgress = true;
    QPointer<VideoPlayerScreen> self(this);
    const QString mediaId = QString::number(download().id);
    QCoro::Task<> saving = savePrefsNow();
    co_await saving;
    if (!self)
        co_return;
    // The window opens beside a main window that is not fullscreen.
    const bool wasFullscreen = m_hooks.readFullscreen ? m_hooks.readFullscreen() : m_container.read(isFullscreenProvider).value();
    if (wasFullscreen && m_hooks.setFullscreen) {
        QCoro::Task<bool> leaving = setWindowFullscreen(false);
        const bool still = co_await leaving;
        if (!self)
            co_return;
        // Nothing has been recorded or paused yet, so giving up here takes only the flag back.
        if (still) {
            appLogger().error(QStringLiteral("PiP handoff failed"), QStringLiteral("Native window remained fullscreen during PiP handoff"));
            m_handoffInProgress = false;
            AppSnackBar::error(this, l10n(QStringLiteral("common.error")) + QStringLiteral(": ") + l10n(QStringLiteral("player.pictureInPicture")));
            co_return;
        }
        // The window opens once the main window has drawn itself out of fullscreen.
        if (isVisible()) {
            // A sleep of 0 ms gives the event loop one turn, in which pending paints can run.
            QCoro::Task<> drawn = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await drawn;
            if (!self)
                co_return;
        }
    }
    // Noted before the pause further down; the request and the undo both need the state from
    // before it.
    const bool wasPlaying = m_player->playing();
    DesktopPipLaunchRequest request;
    request.sessionId = window->createSessionId();
    request.sourcePath = QDir(download().savePath).filePath(download().filename);
    request.filename = download().filename;
    request.positionMs = m_player->positionMs();
    request.playing = wasPlaying;
    request.volume = m_player->volume();
    request.rate = m_player->rate();
    request.hardwareDecodeEnabled = m_container.read(hardwareDecodeEnabledProvider).state();
    const TrackChoice audio = m_player->selectedTrack(TrackKind::audio);
    const TrackChoice subtitle = m_player->selectedTrack(TrackKind::subtitle);
    request.audioTrackId = audio.id;
    request.audioTrackIsUri = audio.isUri;
    request.subtitleTrackId = subtitle.id;
    request.subtitleTrackIsUri = subtitle.isUri;
    // The record shares the player and its controller, so both stay alive beyond this page for as
    // long as it is set.
    MiniVideoPlayerState state;
    state.player = m_player;
    state.videoController = m_videoController;
    state.displayName = download().filename;
    state.download = download();
    state.playerId = mediaId;
    state.startPositionMs = request.positionMs;
    state.sessionId = request.sessionId;
    m_handedOff = true;
    m_container.read(playbackSurfaceSessionProvider).claim(PlaybackSurfaceKind::pictureInPicture, mediaId);
    m_container.read(miniVideoPlayerStateProvider).set(state);
    // The window receives a path, a position and settings, not this player, so the player is
    // silenced to keep the sound from running twice.
    safePlayer([](ShellMediaPlayer& p) { return p.pause(); });
    std::optional<QString> failure;
    bool cancelled = false;
    const std::shared_ptr<ShellMediaPlayer> player = m_player;
    // These locals are for the undo below, which must work even if the page was destroyed while
    // the window was opening.
    PlayerManager* manager = &m_container.read(playerManagerProvider);
    OptionalCell<MiniVideoPlayerState>* miniState = &m_container.read(miniVideoPlayerStateProvider);
    PlaybackSurfaceSessionNotifier* session = &m_container.read(playbackSurfaceSessionProvider);
    try {
        QCoro::Task<> opening = window->open(request);
        co_await opening;
    } catch (const DesktopPipStartupCancelled&) {
        // A cancelled start is undone like a failure, but neither shown nor logged as an error at
        // the end.
        cancelled = true;
        failure = QStringLiteral("cancelled");
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure) {
        if (self && !m_disposed) {
            QCoro::Task<> closing = closeScreen();
            co_await closing;
        }
        co_return;
    }
    // Everything back as it was: the claim, the overlay record, the playing state, fullscreen.
    session->claim(PlaybackSurfaceKind::expanded, mediaId);
    // The record is cleared only while it is still the one from this attempt; a handoff begun
    // meanwhile with another player or session keeps its own.
    if (miniState->value() && miniState->value()->player == player && miniState->value()->sessionId == request.sessionId)
        miniState->set(std::nullopt);
    if (!self || m_disposed) {
        // No page is left to resume the player, so its registration under the handoff name is
        // withdrawn here.
        manager->unregisterPlayer(QStringLiteral("pip_video_") + mediaId, true, player);
        co_return;
    }
    m_handedOff = false;
    m_handoffInProgress = false;
    if (wasPlaying)
        safePlayer([](ShellMediaPlayer& p) { return p.play(); });
    if (wasFullscreen && m_hooks.setFullscreen) {
        QCoro::Task<bool> restoring = setWindowFullscreen(true);
        const bool restored = co_await restoring;
        if (!self)
            co_return;
        if (!restored)
            appLogger().error(QStringLiteral("Cannot restore fullscreen after failed PiP handoff"), QStringLiteral("Native window did not restore fullscreen"));
    }
    if (!cancelled) {
        AppSnackBar::error(this, l10n(QStringLiteral("common.error")) + QStringLiteral(": ") + l10n(QStringLiteral("player.pictureInPicture")));
        appLogger().error(QStringLiteral("Desktop PiP open failed"), *failure);
    }
}

// Passes on the running player itself, so unlike openPiP it neither pauses nor builds a launch
// request.
QCoro::Task<> VideoPlayerScreen::openMiniPlayer()
{
    if (m_disposed || isClosing() || m_handoffInProgress || !m_player || m_player->isDisposed())
        co_return;
    m_handoffInProgress = true;
    QPointer<VideoPlayerScreen> self(this);
    QCoro::Task<> saving = savePrefsNow();
    co_await saving;
    if (!self)
        co_return;
    // The page may have been closed while the preferences were being saved; then there is nothing
    // to hand over.
    if (m_disposed || isClosing()) {
        m_handoffInProgress = false;
        co_return;
    }
    QCoro::Task<bool> fading = fadeOutForHandoff();
    if (!co_await fading)
        co_return;
    // Closed while it faded: its opener has the result and resumes the player itself.
    if (m_disposed || isClosing() || !m_player || m_player->isDisposed()) {
        m_handoffInProgress = false;
        undoHandoffFade();
        co_return;
    }
    stopFollowingCompletion();
    const QString mediaId = QString::number(download().id);
    MiniVideoPlayerState state;
    state.player = m_player;
    state.videoController = m_videoController;
    state.displayName = download().filename;
    state.download = download();
    state.playerId = mediaId;
    state.startPositionMs = m_player->positionMs();
    // The mark, the claim and the record all come before closeScreen, so the player already has
    // its next holder when the page goes.
    m_handedOff = true;
    m_container.read(playbackSurfaceSessionProvider).claim(PlaybackSurfaceKind::miniPlayer, mediaId);
    m_container.read(miniVideoPlayerStateProvider).set(state);
    // Read before closing, which may change the playing state.
    const bool playing = m_player->playing();
    QCoro::Task<> closing = closeScreen();
    co_await closing;
    // The card plays on what this screen played.
    if (playing && !state.player->isDisposed()) {
        // After the close the page may no longer exist, so from here only local values are used,
        // and the function keeps its own share of the player.
        const std::function<QCoro::Task<>()> resume = [player = state.player] { return player->play(); };
        PlayerSafety::safeCall(resume);
    }
}

} // namespace tarvo

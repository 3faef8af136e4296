// The right panel's player for a finished download: what it is given and holds, and the helpers
// its start and commands share. Its start and hand-overs are in player_embed_playback.cpp, the
// user's acts in player_embed_actions.cpp and the views it shows in player_embed_views.cpp.
#include "features/home/presentation/right_panel/player_embed_body.h"
#include "features/home/presentation/right_panel/player_embed_support.h"
#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/process/one_shot_signal.h"
#include "core/services/player_manager.h"
#include "core/utils/file_utils.h"
#include "core/widgets/video_output_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

QCoro::Task<> waitOnEmbedClock(std::shared_ptr<Clock> clock, std::chrono::milliseconds delay)
{
    OneShotSignal done;
    // The handle stays in the coroutine's frame through the wait. The application is the context
    // rather than a widget, so a wait doesn't end with the body that began it, and callers check
    // afterwards whether they still exist.
    std::unique_ptr<ScheduledCall> call = clock->callAfter(delay, QCoreApplication::instance(), [done]() mutable { done.complete(); });
    QCoro::Task<> waiting = done.wait();
    co_await waiting;
}

QCoro::Task<> guardedEmbedStep(QCoro::Task<> step, const char* stage, std::chrono::milliseconds limit, std::shared_ptr<Clock> clock)
{
    QCoro::Task<> guarded = guardPlayerStartupStep(std::move(step), QString::fromLatin1(stage), limit, std::move(clock));
    co_await guarded;
}


QString embedErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

void runEmbedCommand(QObject* owner, QCoro::Task<> task, std::function<void()> after)
{
    // With owner as the context, the follow-up is skipped if the owner is destroyed before the
    // task ends.
    QCoro::connect(std::move(task), owner, [after = std::move(after)] {
        if (after)
            after();
    });
}

// Player and command are taken by value, so they live in the coroutine's frame until the command
// ends, even if the body lets go of its player meanwhile.
QCoro::Task<> safeEmbedCall(std::shared_ptr<ShellMediaPlayer> player, std::function<QCoro::Task<>(ShellMediaPlayer&)> command)
{
    try {
        QCoro::Task<> running = command(*player);
        co_await running;
    } catch (const std::exception& e) {
        // A command that meets an already disposed player is an expected race of hand-overs and
        // closing, so it isn't logged. Other standard exceptions are logged and end here, so
        // callers continue as after a success.
        if (!PlayerSafety::isDisposedPlayerError(e))
            appLogger().warning(QStringLiteral("Right-panel player command failed: ") + embedErrorText(e));
    }
}

PlayerEmbedBody::PlayerEmbedBody(const DownloadEntity& download, std::shared_ptr<PlaybackCore> core, RightPanelNotifier& panel,
                                 PlayerScreens* screens, PlayerEmbedInputs inputs, QWidget* parent, std::shared_ptr<Clock> clock)
    : QWidget(parent), m_download(download), m_coreOwner(std::move(core)), m_core(*m_coreOwner), m_panel(panel), m_screens(screens), m_inputs(inputs), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("player_embed_body"));
    setFocusPolicy(Qt::ClickFocus);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_filePath = QDir(download.savePath).filePath(download.filename);
    m_isVideo = FileUtils::isVideoFile(download.filename);
    m_isAudio = FileUtils::isAudioFile(download.filename);
    m_isImage = FileUtils::isImageFile(download.filename);
    // Pictures and other files take no part in the playback surface and skip this set-up.
    if (m_isVideo || m_isAudio) {
        connect(&m_core, &PlaybackCore::surfaceSessionChanged, this, &PlayerEmbedBody::handleSessionChange);
        const PlaybackSurfaceKind kind = m_core.surfaceSession().kind;
        // The panel claims playback only when it is visible and the surface is free or already a
        // right panel's. Playback held by the full player or the overlay isn't interrupted by
        // selecting a download.
        if (m_inputs.panelVisible && (kind == PlaybackSurfaceKind::none || kind == PlaybackSurfaceKind::rightPanel)) {
            scheduleInitialPanelClaim();
        } else {
            // Suspended and ready together mean that the body shows itself without a player of its
            // own.
            m_suspended = true;
            m_ready = true;
        }
    }
    redraw();
    // A live switch of the language: the cards and the picture's hint are built anew in it, the
    // running player's controls take their texts on the redraw.
    onLanguageChanged(this, [this] {
        if (m_view != View::player)
            delete m_content;
        redraw();
    });
}

PlayerEmbedBody::~PlayerEmbedBody()
{
    // Set before the teardown, so that setPosition and syncPlayerSnapshot, if reached from it,
    // neither emit nor redraw.
    m_disposed = true;
    cancelLifecycle();
    // The resume point is read from the player, so it is saved before the player is unregistered.
    // An unknown duration, held as 0, saves nothing.
    if (m_durationMs > 0 && m_player)
        m_core.saveResumePoint(*m_player, m_download);
    releaseVideoOutput(false);
    m_videoController.reset();
    // The member is emptied before the call, so nothing reached from it finds the player here. The
    // hand-overs pass an extra false to this call; closing the body leaves that argument at its
    // default.
    if (std::shared_ptr<ShellMediaPlayer> player = std::exchange(m_player, nullptr))
        m_core.unregisterPlayerInstance(registryId(), player);
    if (m_isVideo || m_isAudio) {
        // After the frame: a body that replaces this one may have claimed by then.
        std::shared_ptr<PlaybackCore> core = m_coreOwner;
        const QString mediaId = QString::number(m_download.id);
        QTimer::singleShot(0, core.get(), [core, mediaId] {
            try {
                core->releaseSurface(PlaybackSurfaceKind::rightPanel, mediaId);
            } catch (const std::exception& e) {
                // The application is going: nobody owns playback any more.
                appLogger().debug(QStringLiteral("Right-panel release after shutdown: ") + QString::fromUtf8(e.what()));
            }
        });
    }
}

QString PlayerEmbedBody::registryId() const
{
    // The download with id 7 gives "panel_video_7" for a video and "panel_audio_7" otherwise.
    // Registration and removal must agree on this text.
    return (m_isVideo ? QStringLiteral("panel_video_") : QStringLiteral("panel_audio_")) + QString::number(m_download.id);
}

bool PlayerEmbedBody::ownsSurface() const { return m_core.surfaceSession().owns(PlaybackSurfaceKind::rightPanel, QString::number(m_download.id)); }

bool PlayerEmbedBody::holdsPlayback() const { return m_player && ownsSurface(); }

void PlayerEmbedBody::setInputs(const DownloadEntity& download, PlayerEmbedInputs inputs)
{
    // The old inputs are copied before they are overwritten, as both tests below compare against
    // them.
    const PlayerEmbedInputs old = m_inputs;
    m_download = download;
    m_inputs = inputs;
    if (old.panelVisible != inputs.panelVisible)
        handlePanelVisibilityChange();
    // The sequence number tells a new request from the same one passed again: autoPlay staying
    // true with an unchanged sequence doesn't restart playback. Visibility is handled first, so a
    // request that arrives as the panel opens finds it already shown.
    if (inputs.autoPlay && inputs.sequence != old.sequence)
        requestPanelPlayback();
}

void PlayerEmbedBody::setPosition(qint64 positionMs)
{
    if (m_positionMs == positionMs)
        return;
    m_positionMs = positionMs;
    // During teardown the value is still stored, but the controls and listeners are left alone.
    if (!m_disposed) {
        if (m_controls)
            m_controls->apply(m_playing, m_positionMs, m_durationMs, m_volume, m_speed);
        Q_EMIT positionChanged(positionMs);
    }
}

qint64 PlayerEmbedBody::livePosition() const
{
    // Asks the player when there is one, with the last stored position as the fallback if the
    // reading fails. The duration and play state below work the same way.
    return m_player ? PlayerSafety::readOr(*m_player, [](const ShellMediaPlayer& p) { return p.positionMs(); }, m_positionMs) : m_positionMs;
}

qint64 PlayerEmbedBody::liveDuration() const
{
    return m_player ? PlayerSafety::readOr(*m_player, [](const ShellMediaPlayer& p) { return p.durationMs(); }, m_durationMs) : m_durationMs;
}

bool PlayerEmbedBody::livePlaying() const
{
    return m_player ? PlayerSafety::readOr(*m_player, [](const ShellMediaPlayer& p) { return p.playing(); }, m_playing) : m_playing;
}

void PlayerEmbedBody::syncPlayerSnapshot(const ShellMediaPlayer& player, std::optional<bool> playingOverride)
{
    // A command may finish after the body has handed its player on or taken another, and that late
    // result must not overwrite the present state.
    if (m_disposed || m_player.get() != &player)
        return;
    m_playing = playingOverride.value_or(livePlaying());
    m_durationMs = liveDuration();
    m_positionMs = livePosition();
    redraw();
}

} // namespace tarvo

#include "features/home/presentation/right_panel/player_embed_body.h"

#include "core/l10n/l10n.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "features/player/presentation/providers/player_screens.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "core/process/one_shot_signal.h"
#include "core/services/player_manager.h"
#include "core/theme/app_colors.h"
#include "core/utils/file_utils.h"
#include "core/utils/formatters.h"
#include "core/widgets/adaptive_video_output.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/shimmer.h"
#include "core/widgets/video_output_controller.h"
#include "features/home/presentation/right_panel/right_panel_item_view.h"
#include "core/services/player_hardware_decode_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

constexpr std::chrono::milliseconds kEmbedRetryDelay{180};
constexpr std::chrono::milliseconds kEmbedResumeSettle{90};
constexpr std::chrono::milliseconds kEmbedProgressEvery{5000};

QCoro::Task<> waitOnEmbedClock(std::shared_ptr<Clock> clock, std::chrono::milliseconds delay)
{
    OneShotSignal done;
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

// Runs a control command on a player that may have gone; only a disposed player's error is swallowed.
void runEmbedCommand(QObject* owner, QCoro::Task<> task, std::function<void()> after = {})
{
    QCoro::connect(std::move(task), owner, [after = std::move(after)] {
        if (after)
            after();
    });
}

QCoro::Task<> safeEmbedCall(std::shared_ptr<ShellMediaPlayer> player, std::function<QCoro::Task<>(ShellMediaPlayer&)> command)
{
    try {
        QCoro::Task<> running = command(*player);
        co_await running;
    } catch (const std::exception& e) {
        if (!PlayerSafety::isDisposedPlayerError(e))
            appLogger().warning(QStringLiteral("Right-panel player command failed: ") + embedErrorText(e));
    }
}

// The frame's focus mark: a 1.5-wide ring in the theme's accent role (a brand's accent need not be
// its scheme's primary), laid over the media so that neither the picture nor the frame's own border
// hides it.
class PlayerEmbedFocusRing : public QWidget {
public:
    explicit PlayerEmbedFocusRing(QWidget* frame) : QWidget(frame)
    {
        setObjectName(QStringLiteral("player_embed_focus_ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        frame->installEventFilter(this);
        setGeometry(frame->rect());
        hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(AppColors::rolesFor(playerEmbedBrightness(this)).accent), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
};

// The panel's subtitles have one fixed look of their own, whatever the full player was set to.
const QList<std::pair<QString, QString>>& panelSubtitleLook()
{
    static const QList<std::pair<QString, QString>> look{
        {QStringLiteral("sub-font-size"), QStringLiteral("32")},      {QStringLiteral("sub-bold"), QStringLiteral("no")},
        {QStringLiteral("sub-color"), QStringLiteral("#FFFFFFFF")},   {QStringLiteral("sub-back-color"), QStringLiteral("#AA000000")},
        {QStringLiteral("sub-align-x"), QStringLiteral("center")},    {QStringLiteral("sub-margin-x"), QStringLiteral("16")},
        {QStringLiteral("sub-margin-y"), QStringLiteral("24")}};
    return look;
}

} // namespace

QList<std::pair<QString, QString>> playerEmbedSubtitleLook() { return panelSubtitleLook(); }

// ---- body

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
    if (m_isVideo || m_isAudio) {
        connect(&m_core, &PlaybackCore::surfaceSessionChanged, this, &PlayerEmbedBody::handleSessionChange);
        const PlaybackSurfaceKind kind = m_core.surfaceSession().kind;
        if (m_inputs.panelVisible && (kind == PlaybackSurfaceKind::none || kind == PlaybackSurfaceKind::rightPanel)) {
            scheduleInitialPanelClaim();
        } else {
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
    m_disposed = true;
    cancelLifecycle();
    if (m_durationMs > 0 && m_player)
        m_core.saveResumePoint(*m_player, m_download);
    releaseVideoOutput(false);
    m_videoController.reset();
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
    return (m_isVideo ? QStringLiteral("panel_video_") : QStringLiteral("panel_audio_")) + QString::number(m_download.id);
}

bool PlayerEmbedBody::ownsSurface() const { return m_core.surfaceSession().owns(PlaybackSurfaceKind::rightPanel, QString::number(m_download.id)); }

bool PlayerEmbedBody::holdsPlayback() const { return m_player && ownsSurface(); }

void PlayerEmbedBody::setInputs(const DownloadEntity& download, PlayerEmbedInputs inputs)
{
    const PlayerEmbedInputs old = m_inputs;
    m_download = download;
    m_inputs = inputs;
    if (old.panelVisible != inputs.panelVisible)
        handlePanelVisibilityChange();
    if (inputs.autoPlay && inputs.sequence != old.sequence)
        requestPanelPlayback();
}

void PlayerEmbedBody::setPosition(qint64 positionMs)
{
    if (m_positionMs == positionMs)
        return;
    m_positionMs = positionMs;
    if (!m_disposed) {
        if (m_controls)
            m_controls->apply(m_playing, m_positionMs, m_durationMs, m_volume, m_speed);
        Q_EMIT positionChanged(positionMs);
    }
}

qint64 PlayerEmbedBody::livePosition() const
{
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
    if (m_disposed || m_player.get() != &player)
        return;
    m_playing = playingOverride.value_or(livePlaying());
    m_durationMs = liveDuration();
    m_positionMs = livePosition();
    redraw();
}

void PlayerEmbedBody::scheduleInitialPanelClaim()
{
    QPointer<PlayerEmbedBody> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_disposed || !self->m_inputs.panelVisible)
            return;
        const PlaybackSurfaceKind kind = self->m_core.surfaceSession().kind;
        if (kind != PlaybackSurfaceKind::none && kind != PlaybackSurfaceKind::rightPanel)
            return;
        self->claimPanelForControlledInitialization();
        QCoro::connect(self->initializePlayer(self->m_inputs.autoPlay), self.data(), [] {});
    });
}

void PlayerEmbedBody::claimPanelForControlledInitialization()
{
    m_claimingPanel = true;
    try {
        m_core.claimSurface(PlaybackSurfaceKind::rightPanel, QString::number(m_download.id));
    } catch (...) {
        m_claimingPanel = false;
        throw;
    }
    m_claimingPanel = false;
}

std::optional<qint64> PlayerEmbedBody::savedResumePosition() const
{
    const std::optional<WatchProgress> saved = m_core.watchProgress(m_download.id);
    if (saved && saved->positionMs > 500 && saved->fraction() < 0.9)
        return saved->positionMs;
    return std::nullopt;
}

QCoro::Task<> PlayerEmbedBody::initializePlayer(bool autoPlay, std::optional<qint64> resumePositionMs, int startupAttempt)
{
    if (m_initializing || m_player || !m_inputs.panelVisible || !ownsSurface())
        co_return;
    QPointer<PlayerEmbedBody> self(this);
    const qint64 id = m_download.id;
    const QString attempt = QString::number(startupAttempt + 1);
    m_initializing = true;
    m_initError.reset();
    m_suspended = false;
    QElapsedTimer stopwatch;
    std::shared_ptr<ShellMediaPlayer> created;
    bool retry = false;
    bool playedNow = false;
    try {
        created = m_core.createPlayer();
        stopwatch.start();
        appLogger().debug(QStringLiteral("Right-panel player startup began for download %1 (attempt %2)").arg(id).arg(attempt));
        m_player = created;
        m_core.registerPlayer(registryId(), created);
        if (m_isVideo) {
            // The panel draws in software: it must run wherever the window does, offscreen included.
            m_videoController = std::make_shared<VideoOutputController>(
                created, PlayerHardwareDecodeService::createVideoControllerConfiguration(false, false));
            // The engine's output binds to the view's render context, which must exist before the file opens.
            m_videoOutput = new AdaptiveVideoOutput(m_videoController.get(), VideoFit::contain, true, this, m_clock);
            m_videoOutput->setObjectName(QStringLiteral("player_embed_video"));
            m_videoOutput->hide();
            appLogger().info(QStringLiteral("Right-panel software video output enabled for download %1").arg(id));
        }
        QCoro::Task<> decoding = PlayerHardwareDecodeService::apply(created, m_isVideo ? false : m_core.hardwareDecodeEnabled());
        co_await decoding;
        if (!self)
            co_return;
        QCoro::Task<std::optional<PlayerPrefs>> reading = m_core.playerPrefs(m_download.url);
        std::optional<PlayerPrefs> prefs;
        {
            auto holder = std::make_shared<std::optional<PlayerPrefs>>();
            auto readInto = [](QCoro::Task<std::optional<PlayerPrefs>> task, std::shared_ptr<std::optional<PlayerPrefs>> out) -> QCoro::Task<> {
                *out = co_await task;
            };
            QCoro::Task<> guarded = guardedEmbedStep(readInto(std::move(reading), holder), "preferences", std::chrono::seconds(3), m_clock);
            co_await guarded;
            prefs = *holder;
        }
        if (!self)
            co_return;
        const PlayerPrefs applied = prefs.value_or(PlayerPrefs{});
        m_volume = applied.volume;
        m_speed = applied.speed;
        QCoro::Task<> volume = guardedEmbedStep(created->setVolume(applied.volume * 100), "volume", std::chrono::seconds(3), m_clock);
        co_await volume;
        if (!self)
            co_return;
        QCoro::Task<> rate = guardedEmbedStep(created->setRate(applied.speed), "rate", std::chrono::seconds(3), m_clock);
        co_await rate;
        if (!self)
            co_return;
        // By path: a name with "%" or "#" must not be read as an address.
        QCoro::Task<> opening = guardedEmbedStep(created->open(m_filePath), "open", std::chrono::seconds(12), m_clock);
        co_await opening;
        if (!self)
            co_return;
        if (m_isVideo) {
            QCoro::Task<> styling = applyPanelSubtitleLook(created);
            co_await styling;
            if (!self)
                co_return;
        }
        syncPlayerSnapshot(*created);
        const std::optional<qint64> resume = resumePositionMs ? resumePositionMs : savedResumePosition();
        if (resume) {
            QCoro::Task<> seeking = guardedEmbedStep(seekToResumePosition(created, *resume), "resume_seek", std::chrono::seconds(5), m_clock);
            co_await seeking;
            if (!self)
                co_return;
            syncPlayerSnapshot(*created);
        }
        wirePlayerLifecycle(created);
        const bool wish = autoPlay || m_pendingAutoPlay;
        playedNow = wish && m_inputs.panelVisible;
        m_pendingAutoPlay = wish && !m_inputs.panelVisible;
        if (playedNow) {
            m_playing = true;
            redraw();
            QCoro::Task<> playing = guardedEmbedStep(created->play(), "play", std::chrono::seconds(3), m_clock);
            co_await playing;
            if (!self)
                co_return;
            if (!m_inputs.panelVisible) {
                QCoro::Task<> pausing = guardedEmbedStep(created->pause(), "visibility_pause", std::chrono::seconds(3), m_clock);
                co_await pausing;
                if (!self)
                    co_return;
                m_pendingAutoPlay = true;
                playedNow = false;
            }
        }
        if (m_player == created) {
            m_playing = playedNow ? true : livePlaying();
            m_positionMs = livePosition();
            m_durationMs = liveDuration();
        }
        m_ready = true;
        appLogger().debug(QStringLiteral("Right-panel player ready for download %1 in %2ms (attempt %3)")
                              .arg(id)
                              .arg(stopwatch.elapsed())
                              .arg(attempt));
        m_initializing = false;
        redraw();
        Q_EMIT playbackHoldChanged();
        co_return;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        cancelLifecycle();
        if (created) {
            m_core.unregisterPlayerInstance(registryId(), created);
            if (m_player == created) {
                m_player.reset();
                releaseVideoOutput(false);
                m_videoController.reset();
            }
        }
        const bool transient = dynamic_cast<const PlayerStartupTimeout*>(&e) != nullptr || PlayerSafety::isDisposedPlayerError(e);
        retry = transient && startupAttempt == 0 && ownsSurface();
        appLogger().warning(QStringLiteral("Right-panel player startup failed for download %1 (attempt %2): %3").arg(id).arg(attempt, embedErrorText(e)));
        if (!retry) {
            m_ready = true;
            m_initError = embedErrorText(e);
        }
    }
    m_initializing = false;
    redraw();
    Q_EMIT playbackHoldChanged();
    if (!retry)
        co_return;
    QCoro::Task<> waiting = waitOnEmbedClock(m_clock, kEmbedRetryDelay);
    co_await waiting;
    if (!self || m_disposed || !m_inputs.panelVisible || !ownsSurface())
        co_return;
    QCoro::Task<> again = initializePlayer(autoPlay || m_pendingAutoPlay, resumePositionMs, startupAttempt + 1);
    co_await again;
}

QCoro::Task<> PlayerEmbedBody::applyPanelSubtitleLook(std::shared_ptr<ShellMediaPlayer> player)
{
    for (const auto& [name, value] : panelSubtitleLook()) {
        try {
            QCoro::Task<> setting = player->setEngineProperty(name, value);
            co_await setting;
        } catch (const std::exception& e) {
            // An engine without the option draws its own default; the video still plays.
            appLogger().debug(QStringLiteral("Right-panel subtitle option %1 refused: %2").arg(name, embedErrorText(e)));
        }
    }
}

QCoro::Task<> PlayerEmbedBody::seekToResumePosition(std::shared_ptr<ShellMediaPlayer> player, qint64 targetMs)
{
    if (targetMs <= 500)
        co_return;
    QPointer<PlayerEmbedBody> self(this);
    if (std::llabs(player->positionMs() - targetMs) <= 800) {
        setPosition(targetMs);
        co_return;
    }
    QCoro::Task<> seeking = player->seek(targetMs);
    co_await seeking;
    if (!self)
        co_return;
    setPosition(targetMs);
    QCoro::Task<> settling = waitOnEmbedClock(m_clock, kEmbedResumeSettle);
    co_await settling;
    if (!self || player->isDisposed())
        co_return;
    if (targetMs - player->positionMs() > 800) {
        QCoro::Task<> again = player->seek(targetMs);
        co_await again;
        if (self)
            setPosition(targetMs);
    }
}

void PlayerEmbedBody::cancelLifecycle()
{
    m_progressTimer.reset();
    for (const QMetaObject::Connection& c : std::as_const(m_subscriptions))
        disconnect(c);
    m_subscriptions.clear();
}

void PlayerEmbedBody::releaseVideoOutput(bool handOver)
{
    if (!m_videoOutput)
        return;
    if (handOver && m_videoController) {
        if (QWidget* inner = m_videoController->view()) {
            inner->hide();
            inner->setParent(nullptr);
        }
    }
    delete m_videoOutput;
}

void PlayerEmbedBody::wirePlayerLifecycle(const std::shared_ptr<ShellMediaPlayer>& player)
{
    cancelLifecycle();
    m_lastAppliedPosition = m_positionMs;
    ShellMediaPlayer* raw = player.get();
    m_subscriptions << connect(raw, &ShellMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (m_lastAppliedPosition && std::llabs(position - *m_lastAppliedPosition) < 100)
            return;
        m_lastAppliedPosition = position;
        setPosition(position);
    });
    m_subscriptions << connect(raw, &ShellMediaPlayer::durationChanged, this, [this](qint64 duration) {
        m_durationMs = duration;
        redraw();
    });
    m_subscriptions << connect(raw, &ShellMediaPlayer::playingChanged, this, [this](bool playing) {
        m_playing = playing;
        redraw();
    });
    m_completionSeen = false;
    m_subscriptions << connect(raw, &ShellMediaPlayer::completedChanged, this, [this, raw](bool completed) {
        if (!completed) {
            m_completionSeen = false;
            return;
        }
        if (m_completionSeen || m_player.get() != raw)
            return;
        m_completionSeen = true;
        QCoro::connect(handlePlaybackCompleted(), this, [] {});
    });
    m_subscriptions << connect(raw, &ShellMediaPlayer::completedStreamFailed, this, &PlayerEmbedBody::handleStreamError);
    m_subscriptions << connect(raw, &ShellMediaPlayer::playingStreamFailed, this, &PlayerEmbedBody::handleStreamError);
    scheduleProgressTick();
}

void PlayerEmbedBody::scheduleProgressTick()
{
    m_progressTimer = m_clock->callAfter(kEmbedProgressEvery, this, [this] {
        if (m_playing && m_durationMs > 0 && m_player)
            m_core.saveResumePoint(*m_player, m_download);
        scheduleProgressTick();
    });
}

void PlayerEmbedBody::handleStreamError(const QString& error)
{
    if (m_disposed || !isDisposedPlayerError(error))
        return;
    m_player.reset();
    releaseVideoOutput(false);
    m_videoController.reset();
    cancelLifecycle();
    m_ready = false;
    redraw();
    if (m_inputs.panelVisible)
        QCoro::connect(initializePlayer(m_playing), this, [] {});
}

void PlayerEmbedBody::handleSessionChange(const PlaybackSurfaceSession& previous, const PlaybackSurfaceSession& next)
{
    if (m_disposed || !(m_isVideo || m_isAudio))
        return;
    const QString mediaId = QString::number(m_download.id);
    const bool wasOwner = previous.owns(PlaybackSurfaceKind::rightPanel, mediaId);
    const bool isOwner = next.owns(PlaybackSurfaceKind::rightPanel, mediaId);
    if (wasOwner && !isOwner && m_player)
        suspendPanelPlayer();
    redraw();
    Q_EMIT playbackHoldChanged();
    if (!m_inputs.panelVisible)
        return;
    if (isOwner && !m_player && !m_claimingPanel) {
        m_suspended = false;
        QCoro::connect(initializePlayer(false, m_positionMs), this, [] {});
    } else if (next.kind == PlaybackSurfaceKind::none && !m_reclaimScheduled) {
        m_reclaimScheduled = true;
        QPointer<PlayerEmbedBody> self(this);
        QTimer::singleShot(0, this, [self, mediaId] {
            if (!self)
                return;
            self->m_reclaimScheduled = false;
            if (!self->m_disposed && self->m_inputs.panelVisible && !self->m_player &&
                self->m_core.surfaceSession().kind == PlaybackSurfaceKind::none)
                self->m_core.claimSurface(PlaybackSurfaceKind::rightPanel, mediaId);
        });
    }
}

void PlayerEmbedBody::suspendPanelPlayer()
{
    cancelLifecycle();
    std::shared_ptr<ShellMediaPlayer> player = std::exchange(m_player, nullptr);
    releaseVideoOutput(false);
    m_videoController.reset();
    m_suspended = true;
    if (player)
        m_core.unregisterPlayerInstance(registryId(), player);
    if (!m_disposed) {
        m_ready = true;
        m_playing = false;
        redraw();
    }
}

void PlayerEmbedBody::handlePanelVisibilityChange()
{
    if (!m_inputs.panelVisible) {
        if (m_player && livePlaying()) {
            m_playing = false;
            redraw();
            std::shared_ptr<ShellMediaPlayer> player = m_player;
            QPointer<PlayerEmbedBody> self(this);
            runEmbedCommand(this, safeEmbedCall(player, [](ShellMediaPlayer& p) { return p.pause(); }), [self, player] {
                if (self && self->m_player == player)
                    self->syncPlayerSnapshot(*player, false);
            });
        }
        return;
    }
    if (!m_player) {
        if (m_initializing || !(m_isVideo || m_isAudio))
            return;
        const PlaybackSurfaceKind kind = m_core.surfaceSession().kind;
        if (kind == PlaybackSurfaceKind::none || kind == PlaybackSurfaceKind::rightPanel)
            scheduleInitialPanelClaim();
        return;
    }
    if (m_pendingAutoPlay && m_ready)
        requestPanelPlayback();
}

void PlayerEmbedBody::requestPanelPlayback()
{
    if (!m_inputs.panelVisible || !m_ready || !m_player) {
        m_pendingAutoPlay = true;
        return;
    }
    m_pendingAutoPlay = false;
    m_playing = true;
    redraw();
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    QPointer<PlayerEmbedBody> self(this);
    runEmbedCommand(this, safeEmbedCall(player, [](ShellMediaPlayer& p) { return p.play(); }), [self, player] {
        if (!self || self->m_player != player)
            return;
        if (self->m_inputs.panelVisible) {
            self->syncPlayerSnapshot(*player, true);
            return;
        }
        runEmbedCommand(self, safeEmbedCall(player, [](ShellMediaPlayer& p) { return p.pause(); }), [self, player] {
            if (self && self->m_player == player)
                self->syncPlayerSnapshot(*player, false);
        });
    });
}

QCoro::Task<> PlayerEmbedBody::handlePlaybackCompleted()
{
    if (m_handlingCompletion)
        co_return;
    m_handlingCompletion = true;
    m_core.recordPlaybackEnd(m_download.id);
    const int index = m_core.queueIds().indexOf(m_download.id);
    if (index < 0) {
        m_handlingCompletion = false;
        co_return;
    }
    const std::optional<DownloadEntity> current = m_core.queueCurrent();
    if (!current || current->id != m_download.id)
        m_core.queueJumpTo(index);
    const std::optional<DownloadEntity> next = m_core.queueNext();
    if (next && !m_disposed && m_player) {
        std::shared_ptr<ShellMediaPlayer> player = m_player;
        if (next->id != m_download.id) {
            QCoro::Task<> stopping = safeEmbedCall(player, [](ShellMediaPlayer& p) { return p.stop(); });
            co_await stopping;
            // This body is about to be replaced; the flag stays set.
            m_panel.showDetail(*next, true);
            co_return;
        }
        QPointer<PlayerEmbedBody> self(this);
        QCoro::Task<> rewinding = safeEmbedCall(player, [](ShellMediaPlayer& p) -> QCoro::Task<> {
            QCoro::Task<> seeking = p.seek(0);
            co_await seeking;
            QCoro::Task<> playing = p.play();
            co_await playing;
        });
        co_await rewinding;
        if (!self)
            co_return;
    }
    m_handlingCompletion = false;
}

QCoro::Task<> PlayerEmbedBody::expandFullscreen()
{
    if (!m_player || (m_isVideo && !m_videoController) || !m_screens)
        co_return;
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    std::shared_ptr<VideoOutputController> controller = m_videoController;
    const qint64 position = livePosition();
    const qint64 duration = liveDuration();
    const bool playing = livePlaying();
    if (duration > 0)
        m_core.saveResumePoint(*player, m_download);
    cancelLifecycle();
    m_core.unregisterPlayerInstance(registryId(), player, false);
    m_player.reset();
    releaseVideoOutput(true);
    m_videoController.reset();
    m_suspended = true;
    m_core.claimSurface(PlaybackSurfaceKind::expanded, QString::number(m_download.id));
    m_ready = false;
    m_playing = false;
    redraw();
    QPointer<PlayerEmbedBody> self(this);
    PlayerScreenLaunch launch{m_download, player, controller, position, playing};
    QCoro::Task<std::optional<PlayerHandoffResult>> opening =
        controller ? m_screens->openVideoPlayerScreen(std::move(launch)) : m_screens->openAudioPlayerScreen(std::move(launch));
    const std::optional<PlayerHandoffResult> result = co_await opening;
    if (!self || m_disposed)
        co_return;
    if (!result || result->resume) {
        claimPanelForControlledInitialization();
        QCoro::Task<> starting = initializePlayer(result ? result->playing : false, result ? result->positionMs : position);
        co_await starting;
        co_return;
    }
    m_suspended = true;
    m_ready = true;
    m_playing = result->playing;
    m_positionMs = result->positionMs;
    redraw();
}

QCoro::Task<> PlayerEmbedBody::moveToResponsivePiP()
{
    if (!m_isVideo || !m_player || !m_videoController || !ownsSurface() || m_core.videoOverlay())
        co_return;
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    std::shared_ptr<VideoOutputController> controller = m_videoController;
    const qint64 position = livePosition();
    const qint64 duration = liveDuration();
    const bool playing = livePlaying();
    if (duration > 0)
        m_core.saveResumePoint(*player, m_download);
    cancelLifecycle();
    const QString mediaId = QString::number(m_download.id);
    m_core.unregisterPlayerInstance(registryId(), player, false);
    m_core.registerPlayer(videoOverlayRegistryId(mediaId), player);
    m_player.reset();
    releaseVideoOutput(true);
    m_videoController.reset();
    m_suspended = true;
    m_ready = false;
    m_playing = playing;
    m_positionMs = position;
    m_durationMs = duration;
    m_core.claimSurface(PlaybackSurfaceKind::miniPlayer, mediaId);
    MiniVideoPlayerState state;
    state.player = player;
    state.videoController = controller;
    state.displayName = m_download.filename;
    state.download = m_download;
    state.playerId = mediaId;
    state.startPositionMs = position;
    m_core.setVideoOverlay(state);
    redraw();
    co_return;
}

// ---- control operations

void PlayerEmbedBody::togglePlayPause()
{
    if (!m_player)
        return;
    const bool wasPlaying = livePlaying();
    m_playing = !wasPlaying;
    redraw();
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    QPointer<PlayerEmbedBody> self(this);
    runEmbedCommand(this, safeEmbedCall(player, [wasPlaying](ShellMediaPlayer& p) { return wasPlaying ? p.pause() : p.play(); }),
                    [self, player, wasPlaying] {
                        if (self)
                            self->syncPlayerSnapshot(*player, !wasPlaying);
                    });
}

void PlayerEmbedBody::seek(qint64 positionMs)
{
    setPosition(positionMs);
    if (m_player)
        runEmbedCommand(this, safeEmbedCall(m_player, [positionMs](ShellMediaPlayer& p) { return p.seek(positionMs); }));
}

QCoro::Task<> PlayerEmbedBody::savePrefs()
{
    PlayerPrefs prefs;
    prefs.speed = m_speed;
    prefs.volume = m_volume;
    QCoro::Task<> saving = m_core.savePlayerPrefs(m_download.url, prefs);
    co_await saving;
}

QCoro::Task<> PlayerEmbedBody::applyAndSavePrefs(std::function<QCoro::Task<>(ShellMediaPlayer&)> command)
{
    redraw();
    QPointer<PlayerEmbedBody> self(this);
    QCoro::Task<> applying = safeEmbedCall(m_player, std::move(command));
    co_await applying;
    if (!self)
        co_return;
    QCoro::Task<> saving = savePrefs();
    co_await saving;
}

QCoro::Task<> PlayerEmbedBody::setVolume(double value)
{
    if (!m_player)
        co_return;
    m_volume = value;
    QCoro::Task<> applying = applyAndSavePrefs([value](ShellMediaPlayer& p) { return p.setVolume(value * 100); });
    co_await applying;
}

QCoro::Task<> PlayerEmbedBody::setSpeed(double rate)
{
    if (!m_player)
        co_return;
    m_speed = rate;
    QCoro::Task<> applying = applyAndSavePrefs([rate](ShellMediaPlayer& p) { return p.setRate(rate); });
    co_await applying;
}

QCoro::Task<> PlayerEmbedBody::toggleMute()
{
    if (!m_player)
        co_return;
    if (m_volume > 0) {
        m_volumeBeforeMute = m_volume;
        QCoro::Task<> muting = setVolume(0);
        co_await muting;
        co_return;
    }
    QCoro::Task<> restoring = setVolume(m_volumeBeforeMute > 0 ? m_volumeBeforeMute : 1.0);
    co_await restoring;
}

bool PlayerEmbedBody::handleKey(const QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    switch (event.key()) {
    case Qt::Key_Space:
        togglePlayPause();
        return true;
    case Qt::Key_Left:
        seek(std::max<qint64>(0, m_positionMs - 10000));
        return true;
    case Qt::Key_Right:
        seek(std::min<qint64>(m_durationMs, m_positionMs + 10000));
        return true;
    case Qt::Key_Up:
        QCoro::connect(setVolume(std::clamp(m_volume + 0.05, 0.0, 1.0)), this, [] {});
        return true;
    case Qt::Key_Down:
        QCoro::connect(setVolume(std::clamp(m_volume - 0.05, 0.0, 1.0)), this, [] {});
        return true;
    case Qt::Key_M:
        QCoro::connect(toggleMute(), this, [] {});
        return true;
    default:
        return false;
    }
}

void PlayerEmbedBody::retryPlayerInitialization()
{
    if (m_initializing || m_disposed || !m_inputs.panelVisible)
        return;
    m_initError.reset();
    m_ready = false;
    redraw();
    const std::optional<qint64> resume = m_positionMs > 0 ? std::optional<qint64>(m_positionMs) : std::nullopt;
    QCoro::connect(initializePlayer(m_pendingAutoPlay || m_playing, resume), this, [] {});
}

// ---- events

void PlayerEmbedBody::keyPressEvent(QKeyEvent* event)
{
    if (m_view == View::player && handleKey(*event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void PlayerEmbedBody::mousePressEvent(QMouseEvent* event)
{
    if (m_view == View::player)
        setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void PlayerEmbedBody::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_hasFocus = true;
    showFocusRing();
}

void PlayerEmbedBody::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_hasFocus = false;
    showFocusRing();
}

void PlayerEmbedBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_frame)
        m_frame->setFixedHeight(width() * 9 / 16);
    fitPicture();
}

void PlayerEmbedBody::fitPicture()
{
    auto* frame = qobject_cast<QLabel*>(m_frame.data());
    if (m_view != View::image || !frame || m_picture.isNull() || width() <= 0)
        return;
    const QSize box(width(), width() * 9 / 16);
    const qreal dpr = devicePixelRatioF();
    QPixmap fitted = m_picture.scaled(box * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(dpr);
    frame->setPixmap(fitted);
}

void PlayerEmbedBody::showFocusRing()
{
    if (m_focusRing) {
        m_focusRing->setVisible(m_hasFocus);
        m_focusRing->raise();
    }
}

// ---- drawing

void PlayerEmbedBody::redraw()
{
    if (m_disposed)
        return;
    View next = View::player;
    const PlaybackSurfaceSession session = m_core.surfaceSession();
    const QString mediaId = QString::number(m_download.id);
    if (m_isImage)
        next = QFileInfo::exists(m_filePath) ? View::image : View::missingImage;
    else if (!m_isVideo && !m_isAudio)
        next = View::unsupported;
    else if (m_initError)
        next = View::error;
    else if (!session.owns(PlaybackSurfaceKind::rightPanel, mediaId) && session.kind != PlaybackSurfaceKind::none)
        next = View::elsewhere;
    else {
        if (m_suspended && !m_player && session.owns(PlaybackSurfaceKind::rightPanel, mediaId) && m_inputs.panelVisible &&
            !m_resumeScheduled && !m_initializing) {
            m_resumeScheduled = true;
            QPointer<PlayerEmbedBody> self(this);
            QTimer::singleShot(0, this, [self] {
                if (!self)
                    return;
                self->m_resumeScheduled = false;
                if (!self->m_disposed && self->m_suspended)
                    QCoro::connect(self->initializePlayer(false, self->m_positionMs), self.data(), [] {});
            });
        }
        next = !m_ready || !m_player ? View::loading : View::player;
    }
    const bool rebuild = next != m_view || !m_content || (next == View::player && m_controls == nullptr) ||
                         next == View::elsewhere || next == View::error;
    const bool switched = next != m_view;
    m_view = next;
    if (rebuild) {
        if (m_videoOutput && m_videoOutput->parentWidget() != this) {
            m_videoOutput->hide();
            m_videoOutput->setParent(this);
        }
        delete m_content;
        m_controls = nullptr;
        m_card = nullptr;
        m_frame = nullptr;
        QWidget* content = nullptr;
        switch (next) {
        case View::image:
            content = buildImageView();
            break;
        case View::player:
            content = buildPlayerView();
            break;
        case View::loading:
            content = buildLoadingSkeleton();
            break;
        default:
            content = buildCard(next);
            break;
        }
        m_content = content;
        m_column->addWidget(content);
        if (m_frame && width() > 0)
            m_frame->setFixedHeight(width() * 9 / 16);
        fitPicture();
    }
    if (m_controls)
        m_controls->apply(m_playing, m_positionMs, m_durationMs, m_volume, m_speed);
    if (m_audioBadge) {
        const QString icon = m_playing ? QStringLiteral("equalizer") : QStringLiteral("music_note");
        if (m_audioBadge->property("icon").toString() != icon) {
            m_audioBadge->setProperty("icon", icon);
            m_audioBadge->setPixmap(AppIcon::icon(icon, QColor::fromRgba(AppColors::muted(playerEmbedBrightness(this))), 42).pixmap(42, 42));
        }
    }
    update();
    if (switched)
        Q_EMIT viewChanged();
}

QWidget* PlayerEmbedBody::buildPlayerView()
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("player_embed_view"));
    content->setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* frame = new QFrame(content);
    frame->setObjectName(QStringLiteral("player_embed_frame"));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    const Brightness brightness = playerEmbedBrightness(this);
    if (m_isVideo && m_videoController && m_videoOutput) {
        frame->setStyleSheet(QStringLiteral("#player_embed_frame { background: black; }"));
        frameLayout->addWidget(m_videoOutput);
        m_videoOutput->show();
    } else {
        frame->setStyleSheet(QStringLiteral("#player_embed_frame { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                 .arg(QColor::fromRgba(AppColors::surface2(brightness)).name(), QColor::fromRgba(AppColors::border(brightness)).name()));
        // The placeholder: the frame's colour with the badge in its centre, also what a cover that
        // cannot be loaded falls back to.
        auto* placeholder = new QWidget();
        placeholder->setObjectName(QStringLiteral("player_embed_audio_placeholder"));
        auto* centre = new QVBoxLayout(placeholder);
        centre->setContentsMargins(0, 0, 0, 0);
        auto* badge = new QLabel(placeholder);
        badge->setObjectName(QStringLiteral("player_embed_audio_badge"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(82, 82);
        badge->setStyleSheet(QStringLiteral("#player_embed_audio_badge { border: 1px solid %1; border-radius: 12px; }")
                                 .arg(QColor::fromRgba(AppColors::border(brightness)).name()));
        centre->addWidget(badge, 0, Qt::AlignCenter);
        m_audioBadge = badge;
        const std::optional<QString> preferred = m_download.preferredThumbnail();
        if (preferred && !preferred->isEmpty()) {
            AppCachedImage::Options options;
            options.address = *preferred;
            options.fit = ImageFit::cover;
            options.width = std::max(288, width());
            options.height = options.width * 9 / 16;
            if (m_download.thumbnail && !m_download.thumbnail->isEmpty() && *m_download.thumbnail != *preferred)
                options.fallbackAddress = *m_download.thumbnail;
            auto* cover = new AppCachedImage(options, placeholder, frame);
            cover->setObjectName(QStringLiteral("player_embed_audio_cover"));
            frameLayout->addWidget(cover);
        } else {
            placeholder->setParent(frame);
            frameLayout->addWidget(placeholder);
        }
    }
    m_frame = frame;
    m_focusRing = new PlayerEmbedFocusRing(frame);
    showFocusRing();
    column->addWidget(frame);
    column->addSpacing(16);
    m_controls = new PlayerEmbedControls(m_isAudio, content);
    column->addWidget(m_controls);
    connect(m_controls, &PlayerEmbedControls::playPauseRequested, this, &PlayerEmbedBody::togglePlayPause);
    connect(m_controls, &PlayerEmbedControls::seekRequested, this, &PlayerEmbedBody::seek);
    connect(m_controls, &PlayerEmbedControls::volumeRequested, this, [this](double v) { QCoro::connect(setVolume(v), this, [] {}); });
    connect(m_controls, &PlayerEmbedControls::speedRequested, this, [this](double r) { QCoro::connect(setSpeed(r), this, [] {}); });
    connect(m_controls, &PlayerEmbedControls::muteRequested, this, [this] { QCoro::connect(toggleMute(), this, [] {}); });
    connect(m_controls, &PlayerEmbedControls::expandRequested, this, [this] { QCoro::connect(expandFullscreen(), this, [] {}); });
    column->addSpacing(8);
    auto* name = new ElidedLabel(m_download.filename, 2, content);
    name->setObjectName(QStringLiteral("player_embed_filename"));
    // A style sheet colour: the theme's own label style would outrank a palette.
    name->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(QColor::fromRgba(AppColors::muted(brightness)).name()));
    column->addWidget(name);
    column->addStretch(1);
    return content;
}

QWidget* PlayerEmbedBody::buildLoadingSkeleton()
{
    // The outline of the player view: the frame, the control bar's rows and the name's two lines.
    // The shimmer paints every opaque pixel of it in the bone colour, so only the shapes count.
    auto* bones = new QWidget();
    auto* column = new QVBoxLayout(bones);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* frame = new QFrame(bones);
    frame->setObjectName(QStringLiteral("player_embed_skeleton"));
    frame->setStyleSheet(QStringLiteral("#player_embed_skeleton { border: 1px solid black; border-radius: 8px; }"));
    auto* centre = new QVBoxLayout(frame);
    centre->addWidget(new SkeletonCircle(42, frame), 0, Qt::AlignCenter);
    m_frame = frame;
    column->addWidget(frame);
    column->addSpacing(16);
    auto* controls = new QHBoxLayout();
    controls->setSpacing(0);
    controls->addWidget(new SkeletonCircle(44, bones));
    controls->addSpacing(8);
    controls->addWidget(new SkeletonLine(std::nullopt, 8, bones), 1);
    controls->addSpacing(8);
    controls->addWidget(new SkeletonLine(42, 18, bones));
    controls->addSpacing(4);
    controls->addWidget(new SkeletonCircle(32, bones));
    column->addLayout(controls);
    column->addSpacing(8);
    column->addWidget(new SkeletonLine(std::nullopt, 12, bones));
    column->addSpacing(4);
    column->addWidget(new SkeletonLine(180, 12, bones), 0, Qt::AlignLeading);
    column->addStretch(1);
    auto* shimmer = new Shimmer(bones, 1500, this);
    shimmer->setObjectName(QStringLiteral("player_embed_loading"));
    return shimmer;
}

QWidget* PlayerEmbedBody::buildImageView()
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("player_embed_image"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* frame = new QLabel(content);
    frame->setObjectName(QStringLiteral("player_embed_image_frame"));
    frame->setAlignment(Qt::AlignCenter);
    frame->setCursor(Qt::PointingHandCursor);
    QImageReader reader(m_filePath);
    reader.setAutoTransform(true);
    m_picture = QPixmap::fromImage(reader.read());
    // The frame takes the panel's width and fits the picture into it, never the other way round.
    frame->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    frame->setMinimumSize(1, 1);
    m_frame = frame;
    column->addWidget(frame);
    const Brightness brightness = playerEmbedBrightness(this);
    auto* hint = new QFrame(content);
    hint->setObjectName(QStringLiteral("player_embed_image_hint"));
    // The dark theme's card colour, else the second surface tone.
    hint->setStyleSheet(QStringLiteral("#player_embed_image_hint { border: 1px solid %1; border-radius: 8px; background: %2; }")
                            .arg(QColor::fromRgba(AppColors::border(brightness)).name(),
                                 QColor::fromRgba(brightness == Brightness::dark ? AppColors::homeDarkCardBg() : AppColors::surface2(brightness)).name()));
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(16, 16, 16, 16);
    hintRow->setSpacing(8);
    const QColor mutedText = QColor::fromRgba(AppColors::muted(brightness));
    auto* touch = new QLabel(hint);
    touch->setObjectName(QStringLiteral("player_embed_image_hint_icon"));
    touch->setPixmap(AppIcon::icon(QStringLiteral("touch_app"), mutedText, 20).pixmap(20, 20));
    hintRow->addWidget(touch, 0, Qt::AlignVCenter);
    auto* hintText = new QLabel(l10n(QStringLiteral("home.carouselClickHint")), hint);
    hintText->setObjectName(QStringLiteral("player_embed_image_hint_text"));
    hintText->setWordWrap(true);
    hintText->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(mutedText.name()));
    hintRow->addWidget(hintText, 1);
    column->addWidget(hint);
    column->addStretch(1);
    frame->installEventFilter(this);
    return content;
}

bool PlayerEmbedBody::eventFilter(QObject* watched, QEvent* event)
{
    // The picture opens in the image viewer.
    if (m_view == View::image && watched == m_frame && event->type() == QEvent::MouseButtonRelease && m_screens) {
        m_screens->openImageViewerScreen(m_download, {});
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* PlayerEmbedBody::buildCard(View view)
{
    auto* card = new RightPanelStatusCard(this);
    card->setObjectName(QStringLiteral("player_embed_card"));
    RightPanelCard model;
    model.subtitle = m_download.filename;
    model.thumbnailUrl = m_download.preferredThumbnail();
    if (m_download.thumbnail && m_download.thumbnail != model.thumbnailUrl)
        model.fallbackThumbnailUrl = m_download.thumbnail;
    switch (view) {
    case View::missingImage:
        model.icon = QStringLiteral("broken_image");
        model.tone = RightPanelTone::error;
        model.title = l10n(QStringLiteral("rightPanel.imageFileMissingTitle"));
        break;
    case View::unsupported:
        model.icon = QStringLiteral("help_outline");
        model.title = l10n(QStringLiteral("rightPanel.unsupportedTitle"));
        break;
    case View::error:
        model.icon = QStringLiteral("error_outline");
        model.tone = RightPanelTone::error;
        model.title = l10n(QStringLiteral("rightPanel.noEmbedTitle"));
        model.subtitle = l10n(QStringLiteral("rightPanel.noEmbedSubtitle"));
        model.actions = {RightPanelAction{QStringLiteral("retry"), QStringLiteral("refresh"), l10n(QStringLiteral("common.retry")), true, false}};
        if (m_screens)
            model.actions << RightPanelAction{QStringLiteral("fullscreen"), QStringLiteral("fullscreen"),
                                              l10n(QStringLiteral("rightPanel.actionFullscreen")), false, false};
        break;
    default: {
        const PlaybackSurfaceKind kind = m_core.surfaceSession().kind;
        // Where the playback went is told in the information colour.
        model.tone = RightPanelTone::info;
        if (kind == PlaybackSurfaceKind::miniPlayer) {
            model.icon = QStringLiteral("minimize");
            model.title = l10n(QStringLiteral("player.openMiniPlayer"));
        } else if (kind == PlaybackSurfaceKind::pictureInPicture) {
            model.icon = QStringLiteral("picture_in_picture");
            model.title = l10n(QStringLiteral("player.pictureInPicture"));
        } else {
            model.icon = QStringLiteral("fullscreen");
            model.title = l10n(QStringLiteral("rightPanel.actionFullscreen"));
        }
        break;
    }
    }
    card->apply(model, playerEmbedBrightness(this));
    m_card = card;
    connect(card, &RightPanelStatusCard::actionTriggered, this, [this](const QString& id) {
        if (id == QLatin1String("retry"))
            retryPlayerInitialization();
        else if (id == QLatin1String("fullscreen") && m_screens) {
            // The full screen makes a player of its own: the panel's one could not start.
            PlayerScreenLaunch launch{m_download, nullptr, nullptr, std::nullopt, true};
            if (m_isAudio)
                QCoro::connect(m_screens->openAudioPlayerScreen(std::move(launch)), this, [](const auto&) {});
            else
                QCoro::connect(m_screens->openVideoPlayerScreen(std::move(launch)), this, [](const auto&) {});
        }
    });
    return card;
}

} // namespace tarvo

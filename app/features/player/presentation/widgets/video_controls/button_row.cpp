/*
 * Builds a video player's row of playback controls and turns each button click or slider move into
 * a call to one of the callbacks in m_actions. The constructor creates the widgets once and adds
 * them in display order. After that, showState writes the volume, speed and full-screen state into
 * them; clicking mute or full screen changes no icon by itself, so the owner has to call showState
 * with the new values. setCompact only resizes two spacers, so the widgets and their connections
 * are the same in both layouts.
 */
#include "features/player/presentation/widgets/video_controls/button_row.h"

#include "core/l10n/localization.h"
#include "features/player/presentation/widgets/video_controls/control_buttons.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpacerItem>
#include <QToolButton>

#include <cmath>

namespace tarvo {

namespace {

// The fixed gap before the speed in a compact row.
constexpr int kVideoCompactButtonGap = 24;

QString volumeIconName(double volume)
{
    // Zero and below count as silent, and 0.5 already belongs to the louder icon: 0.3 gives
    // volume_down, 0.5 gives volume_up.
    if (volume <= 0)
        return QStringLiteral("volume_off");
    return volume < 0.5 ? QStringLiteral("volume_down") : QStringLiteral("volume_up");
}

} // namespace

VideoButtonRow::VideoButtonRow(ProviderContainer& container, std::shared_ptr<ShellMediaPlayer> player,
                               SubtitleMenuCallbacks subtitleCallbacks, VideoButtonRowActions actions)
    : m_actions(std::move(actions))
{
    auto* buttons = new QHBoxLayout(this);
    // This reads the member because the parameter has already been moved from. The choice is made
    // once, here, so a skip callback can't be added later. The callbacks other than the two skips
    // are called without a test and must be set, since calling an empty std::function throws.
    if (m_actions.skipPrevious) {
        QToolButton* previous = videoControlButton(this, QStringLiteral("skip_previous"), QStringLiteral("playbackQueue.skipPrevious"), QStringLiteral("video_player_previous_button"));
        connect(previous, &QToolButton::clicked, this, [this] { m_actions.skipPrevious(); });
        buttons->addWidget(previous);
    }
    // Created without an icon or tooltip. showState doesn't touch this button, so whoever takes it
    // from playPauseButton() has to supply its look.
    m_playPause = videoControlButton(this, QString(), QString(), QStringLiteral("video_player_play_pause"));
    // The row's main action always stands out from the buttons around it.
    m_playPause->setStyleSheet(activeVideoButtonStyle());
    connect(m_playPause, &QToolButton::clicked, this, [this] { m_actions.togglePlayPause(); });
    buttons->addWidget(m_playPause);
    if (m_actions.skipNext) {
        QToolButton* next = videoControlButton(this, QStringLiteral("skip_next"), QStringLiteral("playbackQueue.skipNext"), QStringLiteral("video_player_next_button"));
        connect(next, &QToolButton::clicked, this, [this] { m_actions.skipNext(); });
        buttons->addWidget(next);
    }
    QToolButton* back = videoControlButton(this, QStringLiteral("replay_10"), QStringLiteral("player.rewind10s"), QStringLiteral("video_player_rewind_button"));
    connect(back, &QToolButton::clicked, this, [this] { m_actions.rewind(); });
    buttons->addWidget(back);
    QToolButton* forward = videoControlButton(this, QStringLiteral("forward_10"), QStringLiteral("player.forward10s"), QStringLiteral("video_player_forward_button"));
    connect(forward, &QToolButton::clicked, this, [this] { m_actions.forward(); });
    buttons->addWidget(forward);
    m_volumeButton = videoControlButton(this, QStringLiteral("volume_up"), QStringLiteral("player.volume"), QStringLiteral("video_player_volume_button"));
    connect(m_volumeButton, &QToolButton::clicked, this, [this] { m_actions.toggleMute(); });
    buttons->addWidget(m_volumeButton);
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName(QStringLiteral("video_player_volume_slider"));
    m_volume->setRange(0, 100);
    m_volume->setFixedWidth(100);
    // valueChanged fires for a change made by code as well as by the user, which is why showState
    // blocks the slider's signals.
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) { m_actions.volumeSlid(value); });
    buttons->addWidget(m_volume);
    m_subtitleButton = new SubtitleMenuButton(container, std::move(player), std::move(subtitleCallbacks), this);
    buttons->addWidget(m_subtitleButton);
    // Kept as a member so that setCompact can resize it. The two spacers start out in the wide
    // arrangement, the same one setCompact(false) restores.
    m_buttonGap = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    buttons->addSpacerItem(m_buttonGap);
    m_speedButton = videoControlButton(this, QString(), QStringLiteral("player.playbackSpeed"), QStringLiteral("video_player_speed_button"));
    // Stands in until the first showState brings the real label.
    m_speedButton->setText(QStringLiteral("1x"));
    connect(m_speedButton, &QToolButton::clicked, this, [this] { m_actions.openSpeedSheet(); });
    buttons->addWidget(m_speedButton);
    m_fullscreenButton = videoControlButton(this, QStringLiteral("fullscreen"), QStringLiteral("player.fullscreen"), QStringLiteral("video_player_fullscreen_button"));
    connect(m_fullscreenButton, &QToolButton::clicked, this, [this] { m_actions.toggleFullscreen(); });
    buttons->addWidget(m_fullscreenButton);
    // Empty while the gap above takes the free space; the free space once the gap is fixed.
    m_buttonTail = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    buttons->addSpacerItem(m_buttonTail);
    buttons->setContentsMargins(0, 0, 0, 0);
}

void VideoButtonRow::showState(double volume, const QString& speedLabel, bool fullscreen)
{
    showVideoControlIcon(m_volumeButton, volumeIconName(volume));
    {
        // Without the blocker, showing a volume would call volumeSlid as if the user had moved the
        // slider. The inner braces end the block as soon as the value is set.
        const QSignalBlocker block(m_volume);
        // Rounds instead of truncating, because a product such as 0.29 * 100 can land just below
        // 29 and would show as 28. The slider clamps results outside 0 to 100.
        m_volume->setValue(int(std::lround(volume * 100)));
    }
    m_speedButton->setText(speedLabel);
    // Tooltip and icon both name what the next click will do, not the present state: in full
    // screen they offer the way out.
    m_fullscreenButton->setToolTip(l10n(fullscreen ? QStringLiteral("player.exitFullscreen") : QStringLiteral("player.fullscreen")));
    showVideoControlIcon(m_fullscreenButton, fullscreen ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen"));
}

void VideoButtonRow::setCompact(bool compact)
{
    // The two spacers swap roles, so just one of them expands at a time. Compact gives a fixed 24
    // pixel gap and an expanding tail; wide gives an expanding gap and a tail of zero width.
    m_buttonGap->changeSize(compact ? kVideoCompactButtonGap : 0, 0, compact ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_buttonTail->changeSize(0, 0, compact ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Changing a spacer's size doesn't tell the layout, which would keep its old geometry until
    // something else invalidated it.
    layout()->invalidate();
}

} // namespace tarvo

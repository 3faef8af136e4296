/*
 * Builds the control bar under the panel's media and turns playback values into its texts, icons
 * and slider ranges. User input leaves as signals: clicks, slider movements and speed choices are
 * emitted, and no player is touched here. Playback state comes back through apply(), which writes
 * it into the widgets. While apply() runs, a flag silences the slider handlers, so a value written
 * by the program is not taken for a seek or a volume change by the user. The free helpers keep no
 * state and do the rounding, clamping and icon choice.
 */
#include "features/home/presentation/right_panel/player_embed_body.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "features/home/presentation/right_panel/right_panel_item_view.h"
#include "core/widgets/app_icon.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo {

// Lightness runs from 0 to 255 and splits at the middle: a window colour of #202020 has 32 and
// counts as dark, while exactly 128 counts as light.
Brightness playerEmbedBrightness(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

QString playerEmbedSpeedLabel(double rate)
{
    // Compared with a tolerance because the rate is a double. 2.0 gives "2×", 1.25 gives "1.25×"
    // and 1.5 gives "1.50×".
    const bool whole = std::abs(rate - std::round(rate)) < 1e-9;
    return (whole ? QString::number(qint64(std::round(rate))) : QString::number(rate, 'f', 2)) + QStringLiteral("×");
}

QList<double> playerEmbedSpeedChoices() { return {0.5, 0.75, 1.0, 1.25, 1.5, 2.0}; }

// The default number format drops trailing zeros, so the menu shows "1.5×" where the button's
// label shows "1.50×".
QString playerEmbedSpeedChoiceLabel(double rate) { return QString::number(rate) + QStringLiteral("×"); }

QString playerEmbedVolumeIcon(double volume)
{
    // Only an exact zero counts as muted: 0.001 already shows "volume_down", and 0.5 is the first
    // value that shows "volume_up".
    if (volume == 0.0)
        return QStringLiteral("volume_off");
    return volume < 0.5 ? QStringLiteral("volume_down") : QStringLiteral("volume_up");
}

std::pair<int, int> playerEmbedSeekRange(qint64 positionMs, qint64 durationMs)
{
    // An unknown duration (zero or less) becomes 1, so the slider still has a range. A position of
    // 5000 with duration 0 gives {1, 1}, and 12000 with duration 10000 gives {10000, 10000}.
    const qint64 maximum = durationMs > 0 ? durationMs : 1;
    return {int(std::min<qint64>(maximum, std::numeric_limits<int>::max())), int(std::clamp<qint64>(positionMs, 0, maximum))};
}

// Without expandable the fullscreen button is not created, so m_fullscreen stays null and callers
// of fullscreenButton() must expect that.
PlayerEmbedControls::PlayerEmbedControls(bool expandable, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("player_embed_controls"));
    const Brightness brightness = playerEmbedBrightness(parent ? parent : this);
    const AppColorScheme& scheme = AppColors::colorScheme(brightness, false);
    // A card on the second surface tone with the theme's border.
    setStyleSheet(QStringLiteral("#player_embed_controls { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(QColor::fromRgba(AppColors::surface2(brightness)).name(), QColor::fromRgba(AppColors::border(brightness)).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto* progress = new QHBoxLayout();
    progress->setSpacing(8);
    // A style sheet colour: the theme's own label style would outrank a palette.
    const QString muted = QStringLiteral("QLabel { color: %1; }").arg(QColor::fromRgba(AppColors::muted(brightness)).name());
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("player_embed_position"));
    m_position->setStyleSheet(muted);
    m_duration = new QLabel(this);
    m_duration->setObjectName(QStringLiteral("player_embed_duration"));
    m_duration->setStyleSheet(muted);
    m_seek = new QSlider(Qt::Horizontal, this);
    m_seek->setObjectName(QStringLiteral("player_embed_seek"));
    const QString active = QColor::fromRgba(AppColors::statusActive(brightness)).name();
    // The style names the groove's left part the sub-page whatever the direction; right to left the
    // played part is on the right.
    m_seek->setStyleSheet(QStringLiteral("QSlider::%1-page:horizontal { background: %2; }")
                              .arg(QGuiApplication::isRightToLeft() ? QStringLiteral("add") : QStringLiteral("sub"), active));
    progress->addWidget(m_position);
    progress->addWidget(m_seek, 1);
    progress->addWidget(m_duration);
    column->addLayout(progress);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(0);
    m_play = new QToolButton(this);
    m_play->setObjectName(QStringLiteral("player_embed_play"));
    m_play->setFixedSize(44, 44);
    QColor tint = QColor::fromRgba(AppColors::statusActive(brightness));
    tint.setAlphaF(0.15f);
    // The tint is translucent, so it needs the form with alpha; the plain name() would drop the 15
    // % and paint a solid colour.
    m_play->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 8px; }").arg(tint.name(QColor::HexArgb)));
    m_play->setIconSize(QSize(32, 32));
    buttons->addWidget(m_play);
    buttons->addSpacing(4);
    m_mute = new QToolButton(this);
    m_mute->setObjectName(QStringLiteral("player_embed_mute"));
    m_mute->setAutoRaise(true);
    buttons->addWidget(m_mute);
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName(QStringLiteral("player_embed_volume"));
    // QSlider holds integers only, so the volume of 0 to 1 is kept in thousandths: 0.25 is stored
    // as 250.
    m_volume->setRange(0, 1000);
    buttons->addWidget(m_volume, 1);
    buttons->addSpacing(8);
    m_speed = new QToolButton(this);
    m_speed->setObjectName(QStringLiteral("player_embed_speed"));
    m_speed->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 6px; padding: 2px 6px; }")
                               .arg(QColor::fromRgba(AppColors::border(brightness)).name()));
    buttons->addWidget(m_speed);
    if (expandable) {
        m_fullscreen = new QToolButton(this);
        m_fullscreen->setObjectName(QStringLiteral("player_embed_fullscreen"));
        m_fullscreen->setAutoRaise(true);
        m_fullscreen->setIcon(AppIcon::icon(QStringLiteral("fullscreen"), QColor::fromRgba(scheme.onSurface), 20));
        buttons->addSpacing(4);
        buttons->addWidget(m_fullscreen);
        connect(m_fullscreen, &QToolButton::clicked, this, &PlayerEmbedControls::expandRequested);
    }
    column->addLayout(buttons);
    // Runs after the optional button has been made, as it sets that button's texts too when it
    // exists.
    setTexts();

    connect(m_play, &QToolButton::clicked, this, &PlayerEmbedControls::playPauseRequested);
    connect(m_mute, &QToolButton::clicked, this, &PlayerEmbedControls::muteRequested);
    // Every movement seeks, not only the release.
    connect(m_seek, &QSlider::valueChanged, this, [this](int value) {
        // The slider's range is the duration in milliseconds, so its value is the position to seek
        // to without conversion.
        if (!m_applying)
            Q_EMIT seekRequested(value);
    });
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) {
        if (!m_applying)
            Q_EMIT volumeRequested(value / 1000.0);
    });
    // The menu is built anew for each click, so its check mark follows the speed last given to
    // apply(). A speed outside the list leaves every item unchecked.
    connect(m_speed, &QToolButton::clicked, this, [this] {
        QMenu menu(this);
        for (double rate : playerEmbedSpeedChoices()) {
            QAction* item = menu.addAction(playerEmbedSpeedChoiceLabel(rate));
            item->setCheckable(true);
            item->setChecked(std::abs(rate - m_speedValue) < 1e-9);
            connect(item, &QAction::triggered, this, [this, rate] { Q_EMIT speedRequested(rate); });
        }
        // exec() runs until the menu closes, so the menu can live on the stack; its items and
        // their connections go with it.
        menu.exec(m_speed->mapToGlobal(QPoint(0, m_speed->height())));
    });
}

// Called from the constructor and again from apply(). The accessible names repeat the tooltips
// because these buttons show an icon or a bare rate.
void PlayerEmbedControls::setTexts()
{
    m_mute->setToolTip(l10n(QStringLiteral("home.muteToggleTooltip")));
    m_mute->setAccessibleName(m_mute->toolTip());
    m_speed->setToolTip(l10n(QStringLiteral("rightPanel.tooltipSpeed")));
    m_speed->setAccessibleName(m_speed->toolTip());
    if (m_fullscreen) {
        m_fullscreen->setToolTip(l10n(QStringLiteral("rightPanel.tooltipFullscreen")));
        m_fullscreen->setAccessibleName(m_fullscreen->toolTip());
    }
}

void PlayerEmbedControls::apply(bool playing, qint64 positionMs, qint64 durationMs, double volume, double speed)
{
    const Brightness brightness = playerEmbedBrightness(this);
    const AppColorScheme& scheme = AppColors::colorScheme(brightness, false);
    // Must be set before a slider is touched and cleared after the last one. Without it, each
    // position update would come back as a seekRequested.
    m_applying = true;
    m_play->setIcon(AppIcon::icon(playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
                                  QColor::fromRgba(AppColors::statusActive(brightness)), 32));
    m_play->setToolTip(l10n(playing ? QStringLiteral("player.pause") : QStringLiteral("player.play")));
    m_play->setAccessibleName(m_play->toolTip());
    m_play->setProperty("playing", playing);
    // Every redraw sets the texts, so that they follow a live switch of the language.
    setTexts();
    const auto [maximum, value] = playerEmbedSeekRange(positionMs, durationMs);
    // The range goes first, since setValue() cuts to the current range: with the old range of 0 to
    // 1, a position of 30000 would end up as 1.
    m_seek->setRange(0, maximum);
    m_seek->setValue(value);
    m_position->setText(rightPanelFormatDuration(std::chrono::milliseconds(positionMs)));
    m_duration->setText(rightPanelFormatDuration(std::chrono::milliseconds(durationMs)));
    m_mute->setIcon(AppIcon::icon(playerEmbedVolumeIcon(volume), QColor::fromRgba(scheme.onSurface), 20));
    m_mute->setProperty("icon", playerEmbedVolumeIcon(volume));
    // Rounded, not truncated, so that a floating-point product just below a whole step does not
    // lose that step.
    m_volume->setValue(int(std::round(std::clamp(volume, 0.0, 1.0) * 1000)));
    // Kept for the speed menu, which marks the item that matches it.
    m_speedValue = speed;
    m_speed->setText(playerEmbedSpeedLabel(speed));
    m_applying = false;
}

} // namespace tarvo

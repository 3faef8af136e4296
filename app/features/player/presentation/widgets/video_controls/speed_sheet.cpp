/*
 * Lays a dimmed sheet over its parent with a panel of speed chips at the bottom. The constructor
 * builds everything once and fills the chip that matches the speed it was given. A chip click goes
 * to the chosen callback, and a backdrop press or Escape goes through event() to the dismissed
 * callback. The sheet neither hides nor deletes itself, so closing it is up to those callbacks.
 */
#include "features/player/presentation/widgets/video_controls/speed_sheet.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "features/player/domain/services/player_playback_calculators.h"

#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

VideoSpeedSheet::VideoSpeedSheet(double current, std::function<void(double)> onChosen, std::function<void()> onDismissed,
                                 QWidget* parent)
    : QWidget(parent), m_onChosen(std::move(onChosen)), m_onDismissed(std::move(onDismissed))
{
    setObjectName(QStringLiteral("video_player_speed_sheet"));
    // A QWidget subclass does not reliably paint a style sheet background without this attribute.
    // The id selector below keeps the dimming off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#video_player_speed_sheet { background: rgba(0, 0, 0, 138); }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare height and pushes the panel to the bottom edge.
    column->addStretch(1);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("video_player_speed_panel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    const AppThemeData theme = AppTheme::installed();
    panel->setStyleSheet(QStringLiteral("#video_player_speed_panel { background: %1; border-top-left-radius: 16px; "
                                        "border-top-right-radius: 16px; }")
                             .arg(QColor::fromRgba(theme.scheme.surfaceContainerHigh).name()));
    auto* inside = new QVBoxLayout(panel);
    inside->setContentsMargins(20, 10, 20, 24);
    inside->setSpacing(14);
    auto* handle = new QWidget(panel);
    handle->setObjectName(QStringLiteral("video_player_speed_handle"));
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("#video_player_speed_handle { background: %1; border-radius: 2px; }")
                              .arg(QColor::fromRgba(theme.scheme.onSurfaceVariant).name()));
    inside->addWidget(handle, 0, Qt::AlignHCenter);
    auto* heading = new QHBoxLayout;
    auto* icon = new QLabel(panel);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MediaSeekForward).pixmap(20, 20));
    heading->addWidget(icon);
    auto* title = new QLabel(l10n(QStringLiteral("player.playbackSpeed")), panel);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    heading->addWidget(title, 1);
    inside->addLayout(heading);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const double speed : {0.5, 1.0, 1.25, 1.5, 2.0}) {
        auto* chip = new QPushButton(PlayerSpeedService::formatLabel(speed), panel);
        // The number is written in its shortest form, so the names end in 0.5, 1, 1.25, 1.5 and 2.
        // Code that finds chips by name depends on this.
        chip->setObjectName(QStringLiteral("video_player_speed_chip_") + QString::number(speed));
        chip->setCheckable(true);
        // The chosen chip is filled rather than ticked.
        chip->setChecked(std::abs(speed - current) < 0.01);
        // Set once from the starting speed; a later click does not update it.
        chip->setProperty("variant", chip->isChecked() ? QStringLiteral("filled") : QStringLiteral("outlined"));
        connect(chip, &QPushButton::clicked, this, [this, speed] {
            if (m_onChosen)
                m_onChosen(speed);
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    inside->addLayout(chips);
    column->addWidget(panel);
}

bool VideoSpeedSheet::event(QEvent* event)
{
    // Presses on the panel's empty areas also arrive here, since plain widgets pass them up to
    // their parent.
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        QWidget* panel = findChild<QWidget*>(QStringLiteral("video_player_speed_panel"));
        // The panel is a direct child, so its geometry and the press share the sheet's
        // coordinates. If the panel starts at y 460, a press at y 300 dismisses and one at y 500
        // does not.
        if ((!panel || !panel->geometry().contains(press->position().toPoint())) && m_onDismissed)
            m_onDismissed();
        // Handled in both cases, so the press never travels on to the parent widget.
        return true;
    }
    // Escape arrives only while the sheet has the keyboard focus, or a child that has it passes
    // the key up.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (m_onDismissed)
            m_onDismissed();
        return true;
    }
    return QWidget::event(event);
}

} // namespace tarvo

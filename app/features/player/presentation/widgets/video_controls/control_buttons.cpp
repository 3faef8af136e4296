/*
 * Builds the video layer's tool buttons and supplies the two looks, inactive and active, that
 * callers switch between by setting a style sheet and redrawing the icon.
 */
#include "features/player/presentation/widgets/video_controls/control_buttons.h"

#include "core/theme/app_theme.h"
#include "features/player/presentation/widgets/player_tool_button.h"

#include <QSize>
#include <QToolButton>

namespace tarvo {

namespace {

constexpr int kVideoControlIconSize = 20;

} // namespace

QColor videoControlIconColour()
{
    // The same grey as #BDBDBD in inactiveVideoButtonStyle(); change both together, or icons and
    // text buttons drift apart.
    return QColor(0xBD, 0xBD, 0xBD);
}

QColor videoActiveIconColour()
{
    return QColor(Qt::white);
}

QString inactiveVideoButtonStyle()
{
    return QStringLiteral("QToolButton{color:#BDBDBD;font-size:16px;border:none;border-radius:20px;padding:4px 8px;}"
                          "QToolButton:hover{background:rgba(255,255,255,30);}");
}

QString activeVideoButtonStyle()
{
    // Read on each call, so a button styled earlier keeps the old accent until it is styled again.
    // A primary of 0xFF3366CC gives rgba(51,102,204,60), a wash of about 24%.
    const QRgb accent = AppTheme::installed().scheme.primary;
    return QStringLiteral("QToolButton{color:#FFFFFF;font-size:16px;border:none;border-radius:20px;padding:4px 8px;"
                          "background:rgba(%1,%2,%3,60);}")
        .arg(qRed(accent))
        .arg(qGreen(accent))
        .arg(qBlue(accent));
}

void showVideoControlIcon(QToolButton* button, const QString& name, const QColor& colour)
{
    showPlayerIcon(button, name, colour);
}

QToolButton* videoControlButton(QWidget* parent, const QString& iconName, const QString& tooltipKey, const QString& objectName)
{
    QToolButton* button = playerToolButton(parent, QString(), tooltipKey, objectName);
    button->setStyleSheet(inactiveVideoButtonStyle());
    button->setIconSize(QSize(kVideoControlIconSize, kVideoControlIconSize));
    // An empty name leaves the button without an icon for the caller to fill.
    if (!iconName.isEmpty())
        showVideoControlIcon(button, iconName);
    return button;
}

} // namespace tarvo

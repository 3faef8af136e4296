#include "features/player/presentation/widgets/player_tool_button.h"

#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"

#include <QFrame>
#include <QScrollArea>
#include <QToolButton>

namespace tarvo {

namespace {

// The other of the two ten-second steps, or nothing for any other drawing.
QString otherTimeStep(const QString& name)
{
    if (name == QLatin1String("replay_10"))
        return QStringLiteral("forward_10");
    if (name == QLatin1String("forward_10"))
        return QStringLiteral("replay_10");
    return {};
}

} // namespace

QIcon playerIcon(const QString& name, const QColor& colour, int size)
{
    const QString other = otherTimeStep(name);
    if (other.isEmpty())
        return AppIcon::icon(name, colour, size);
    // A ten-second step carries its "10" inside the arrow, which a mirror image would turn round. In
    // a right-to-left row the two steps trade drawings instead, so each arrow points the way the row
    // (and the seek bar under it) runs while the figure stays readable.
    return AppIcon::followingDirection(AppIcon::icon(name, colour, size), AppIcon::icon(other, colour, size));
}

QToolButton* playerToolButton(QWidget* parent, const QString& text, const QString& tooltipKey, const QString& objectName, int size)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    if (!tooltipKey.isEmpty()) {
        button->setToolTip(l10n(tooltipKey));
        button->setAccessibleName(button->toolTip());
    } else {
        button->setAccessibleName(text);
    }
    if (!objectName.isEmpty())
        button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setMinimumSize(size, size);
    return button;
}

void showPlayerIcon(QToolButton* button, const QString& name, const QColor& colour)
{
    const QString key = name + QLatin1Char('/') + colour.name();
    if (button->property("playerIcon").toString() == key)
        return;
    button->setProperty("playerIcon", key);
    button->setText(QString());
    button->setIcon(playerIcon(name, colour, button->iconSize().width()));
}

QScrollArea* sidewaysScroller(QWidget* row, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"));
    scroll->viewport()->setAutoFillBackground(false);
    row->setAutoFillBackground(false);
    row->setAttribute(Qt::WA_TranslucentBackground);
    row->setStyleSheet(QStringLiteral("background:transparent;"));
    scroll->setWidget(row);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    scroll->setFixedHeight(row->sizeHint().height());
    return scroll;
}

} // namespace tarvo

#include "features/youtube_channel/presentation/following_workspace/following_look.h"

#include "core/config/brand_config.h"
#include "core/theme/color_scheme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/turning_ring.h"

#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// One frame of a small progress ring, three quarters of a circle turned by `angle` degrees.
QIcon followingRingFrame(const QColor& ink, int angle)
{
    const qreal ratio = 2;
    QPixmap frame(QSize(18, 18) * ratio);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawArc(QRectF(3, 3, 12, 12), -angle * 16, 270 * 16);
    painter.end();
    QIcon icon;
    // A running entry is disabled; the ring keeps its colour there instead of fading to grey.
    icon.addPixmap(frame, QIcon::Normal);
    icon.addPixmap(frame, QIcon::Disabled);
    return icon;
}

} // namespace

QWidget* followingPictureMark(const QString& icon, int size, const QColor& ink, const QColor& box, int radius)
{
    auto* mark = new QLabel;
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(box.name()).arg(radius));
    mark->setPixmap(AppIcon::icon(icon, ink, size).pixmap(size, size));
    return mark;
}

const AppColorScheme& followingScheme(const QWidget* widget)
{
    const bool dark = widget->palette().color(QPalette::Window).lightness() < 128;
    return dark ? AppColorScheme::dark(BrandConfig::current().brand()) : AppColorScheme::light(BrandConfig::current().brand());
}

QString followingColour(QRgb rgb) { return QColor::fromRgb(rgb).name(); }

QIcon followingIcon(const QWidget* on, const QString& name, int size)
{
    return AppIcon::icon(name, on->palette().color(QPalette::ButtonText), size);
}

TurningRing* followingButtonRing(QAbstractButton* button, int side, const QString& key)
{
    auto* ring = new TurningRing(2, 2, button);
    ring->setFixedSize(side, side);
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!key.isEmpty())
        ring->setObjectName(key);
    auto* holder = new QHBoxLayout(button);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(ring, 0, Qt::AlignCenter);
    ring->hide();
    return ring;
}

void followingTurnActionRing(QAction* action, const QColor& ink)
{
    action->setIcon(followingRingFrame(ink, 0));
    if (DesktopAppearance::instance().animationsDisabled())
        return;
    auto* turn = new QVariantAnimation(action);
    turn->setObjectName(QStringLiteral("following-action-ring"));
    turn->setStartValue(0);
    turn->setEndValue(360);
    turn->setDuration(1000);
    turn->setLoopCount(-1);
    QObject::connect(turn, &QVariantAnimation::valueChanged, action,
                     [action, ink](const QVariant& angle) { action->setIcon(followingRingFrame(ink, angle.toInt())); });
    turn->start();
}

FollowingMessagePage followingMessagePage(QWidget* parent, const QString& textKey, const QString& actionText,
                                          const QString& actionKey, const QString& actionIcon, const QString& ringKey)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    auto* ring = new TurningRing(3, 3, page);
    ring->setObjectName(ringKey);
    ring->setFixedSize(32, 32);
    ring->hide();
    column->addWidget(ring, 0, Qt::AlignHCenter);
    auto* text = new QLabel(page);
    text->setObjectName(textKey);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto* action = new QPushButton(actionText, page);
    action->setObjectName(actionKey);
    action->setFlat(true);
    action->setIcon(followingIcon(action, actionIcon, 18));
    column->addWidget(action, 0, Qt::AlignHCenter);
    column->addStretch();
    return {page, text, action, ring};
}

} // namespace tarvo

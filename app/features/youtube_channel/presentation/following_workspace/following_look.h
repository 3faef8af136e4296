#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QAbstractButton;
class QAction;
class QLabel;
class QPushButton;
class QWidget;

namespace tarvo {

struct AppColorScheme;
class TurningRing;

// The looks the Following workspace's parts share.

// What a picture shows without one: its symbol on a neutral box of the picture's shape.
QWidget* followingPictureMark(const QString& icon, int size, const QColor& ink, const QColor& box, int radius);

// The scheme of the palette the widget now has: dark on a dark window.
const AppColorScheme& followingScheme(const QWidget* widget);

QString followingColour(QRgb rgb);

// A button's drawing in the text's colour.
QIcon followingIcon(const QWidget* on, const QString& name, int size);

// A ring that turns in the middle of a button while its work runs, in place of the button's icon.
TurningRing* followingButtonRing(QAbstractButton* button, int side, const QString& key = QString());

// A menu entry whose work runs shows a turning ring in its icon's place; without animations the
// ring stands still.
void followingTurnActionRing(QAction* action, const QColor& ink);

// A centred text (or, while loading, a turning ring) with a flat button under it.
struct FollowingMessagePage {
    QWidget* page;
    QLabel* text;
    QPushButton* action;
    QWidget* ring;
};
FollowingMessagePage followingMessagePage(QWidget* parent, const QString& textKey, const QString& actionText,
                                          const QString& actionKey, const QString& actionIcon, const QString& ringKey);

} // namespace tarvo

#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QFrame;
class QScrollArea;
class QWidget;

namespace tarvo {

// A scroll area that shows the studio's ground through it: it fills its view and its content by
// default.
void studioSeeThrough(QScrollArea* area);
// A one-pixel line, down or across, between the studio's parts.
QFrame* studioDivider(bool vertical, QWidget* parent);
// The kind of a chosen file by its ending: a note for sound, a picture for animated images, a film
// for the rest.
QString studioKindIconName(const QString& path);
// An icon's picture in one colour, as the file zone and the tool's step show them.
QPixmap studioZonePixmap(const QString& name, QRgb colour, int side);

} // namespace tarvo

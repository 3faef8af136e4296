#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace tarvo {

// The Material icons the shared components use, drawn as vector shapes by name (for example
// "check_circle_rounded", "close_rounded", "image_not_supported_outlined"). A name without a
// drawing of its own is taken from the system's Material icon font, and else drawn as a neutral
// circled dot so that nothing is left blank.
class AppIcon {
public:
    AppIcon() = delete;
    static void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color);
    static QIcon icon(const QString& name, const QColor& color, int size = 24);
    static bool hasDrawing(const QString& name);
};

} // namespace tarvo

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
    // A drawing whose name means a direction (back, forward, previous, next) comes out mirrored
    // while the application reads right to left, decided each time it is drawn, so that a live
    // switch of the language turns it without the screen making it again.
    static QIcon icon(const QString& name, const QColor& color, int size = 24);
    static bool hasDrawing(const QString& name);
    // Whether a drawing's name means a direction in the reading order ("arrow_back",
    // "chevron_right", ...): such a drawing is mirrored in a right-to-left layout.
    static bool meansDirection(const QString& name);
    // An icon drawn as `icon` in a left-to-right layout and as its mirror image in a right-to-left
    // one, decided each time it is drawn.
    static QIcon followingDirection(const QIcon& icon);
    // An icon drawn as `leftToRight` in a left-to-right layout and as `rightToLeft` in a right-to-left
    // one, for a drawing a mirror image would spoil (a figure inside an arrow): the screen hands in
    // the drawing that points the other way.
    static QIcon followingDirection(const QIcon& leftToRight, const QIcon& rightToLeft);
};

} // namespace tarvo

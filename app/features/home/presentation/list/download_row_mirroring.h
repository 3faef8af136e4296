#pragma once

#include "features/home/presentation/list/download_row_painter.h"

#include <QPainter>
#include <QRectF>
#include <QString>

#include <utility>

namespace tarvo {

// The row painters lay a row out from left to right. In a right-to-left language the whole row is
// its mirror image: the layout's boxes are mirrored within the row (so clicks land on what is
// shown), and the painting runs under a mirroring transform, with text, icons and pictures drawn
// upright in their mirrored boxes.
DownloadRowLayout mirroredRowLayout(const DownloadRowLayout& layout, const QRectF& rect);

// Mirrors the painter's x axis within rect while it lives.
class MirroredRowPainting {
public:
    MirroredRowPainting(QPainter& painter, const QRectF& rect, bool mirrored);
    ~MirroredRowPainting();
    MirroredRowPainting(const MirroredRowPainting&) = delete;
    MirroredRowPainting& operator=(const MirroredRowPainting&) = delete;

private:
    QPainter& m_painter;
    bool m_mirrored;
};

// Whether the painter's x axis runs mirrored (see MirroredRowPainting).
bool paintsMirrored(const QPainter& painter);

// Runs draw so that what it paints into box reads the right way round: under a mirrored row the
// box is mirrored a second time about its own centre.
template <typename Draw>
void paintUpright(QPainter& painter, const QRectF& box, Draw&& draw)
{
    if (!paintsMirrored(painter)) {
        std::forward<Draw>(draw)();
        return;
    }
    painter.save();
    painter.translate(box.left() + box.right(), 0);
    painter.scale(-1, 1);
    std::forward<Draw>(draw)();
    painter.restore();
}

// QPainter::drawText, upright under a mirrored row; the painter's own layout direction aligns it.
void drawUprightText(QPainter& painter, const QRectF& box, int flags, const QString& text);

} // namespace tarvo

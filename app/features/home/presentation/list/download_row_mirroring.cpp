/*
 * Mirrors a row for right-to-left languages in two matching halves: mirroredRowLayout moves the
 * boxes used for clicks, while MirroredRowPainting flips the painter for the same rect. Both
 * reflect about the row's own centre, so a painted part and its clickable box land on the same
 * spot.
 */
#include "features/home/presentation/list/download_row_mirroring.h"

namespace tarvo {

DownloadRowLayout mirroredRowLayout(const DownloadRowLayout& layout, const QRectF& rect)
{
    // Twice the centre's x, so a box's new left is axis minus its old right: in a row from 0 to
    // 400, a box from 16 to 96 moves to 304 to 384.
    const double axis = rect.left() + rect.right();
    auto mirror = [axis](QRectF& box) {
        if (!box.isNull())
            box.moveLeft(axis - box.right());
    };
    DownloadRowLayout m = layout;
    for (QRectF* box : {&m.row, &m.thumbnail, &m.title, &m.metadata, &m.statusLane, &m.progress, &m.primaryAction,
                        &m.stopAndSave, &m.studio, &m.openFolder, &m.more, &m.selection, &m.openTarget, &m.signIn,
                        &m.openThumbnail, &m.completedMark})
        mirror(*box);
    return m;
}

MirroredRowPainting::MirroredRowPainting(QPainter& painter, const QRectF& rect, bool mirrored)
    : m_painter(painter), m_mirrored(mirrored)
{
    if (!m_mirrored)
        return;
    m_painter.save();
    // Text aligned to the left of its box starts at the right in a right-to-left row.
    m_painter.setLayoutDirection(Qt::RightToLeft);
    m_painter.translate(rect.left() + rect.right(), 0);
    m_painter.scale(-1, 1);
}

MirroredRowPainting::~MirroredRowPainting()
{
    if (m_mirrored)
        m_painter.restore();
}

bool paintsMirrored(const QPainter& painter) { return painter.worldTransform().m11() < 0; }

void drawUprightText(QPainter& painter, const QRectF& box, int flags, const QString& text)
{
    paintUpright(painter, box, [&] { painter.drawText(box, flags, text); });
}

} // namespace tarvo

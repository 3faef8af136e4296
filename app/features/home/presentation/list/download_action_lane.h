#pragma once

#include "features/home/presentation/list/download_list_style.h"

#include <QRectF>

namespace tarvo {

// The action lane at a row's right end, its buttons placed from the lane's right edge leftwards
// so that the lanes of rows and cards line up.
struct DownloadActionLane {
    // extra widens the lane leftwards, for a control only some rows carry.
    DownloadActionLane(const DownloadListRowGeometry& geometry, double end, double top, double height, double extra = 0)
        : box(end - geometry.actionLaneWidth() - extra, top, geometry.actionLaneWidth() + extra, height),
          button(geometry.actionButtonSize()), next(box.right()), buttonTop(box.center().y() - button / 2)
    {
    }

    // The next square button, gap points left of the one placed before it.
    QRectF placeButton(double gap)
    {
        next -= gap;
        const QRectF square(next - button, buttonTop, button, button);
        next -= button;
        return square;
    }

    QRectF box;
    double button = 0;
    // Where the next control ends; everything right of it is taken.
    double next = 0;
    // The top of a square button, centred in the lane.
    double buttonTop = 0;
};

} // namespace tarvo

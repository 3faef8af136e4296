/*
 * Samples every second pixel of every second row and answers the bright part as a number from 0 to
 * 1.
 */
#include "support/picture_share.h"

namespace tarvo::test {

double litPixelShare(const QImage& image, QRect area, int threshold)
{
    // A null area means the whole picture; one wholly outside it gives 0 and avoids a division by
    // zero.
    const QRect box = (area.isNull() ? image.rect() : area).intersected(image.rect());
    if (box.isEmpty())
        return 0;
    qint64 lit = 0;
    qint64 seen = 0;
    for (int y = box.top(); y <= box.bottom(); y += 2)
        for (int x = box.left(); x <= box.right(); x += 2) {
            ++seen;
            if (qGray(image.pixel(x, y)) > threshold)
                ++lit;
        }
    return double(lit) / double(seen);
}

} // namespace tarvo::test

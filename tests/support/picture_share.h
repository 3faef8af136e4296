#pragma once
// How much of a picture shows something: a black video box reads near 0, a playing test pattern
// well above half.
#include <QImage>
#include <QRect>

namespace tarvo::test {

// The share of the area's pixels (every second one each way) that are brighter than near black.
double litPixelShare(const QImage& image, QRect area = {}, int threshold = 40);

} // namespace tarvo::test

#pragma once

#include <QImage>
#include <QLabel>

namespace tarvo {

// The default artwork shipped with the program, read once; null when it cannot be loaded.
const QImage& audioDefaultArtworkImage();

// The artwork's equaliser mark, 30 % of the square within 48 to 96.
int audioArtworkMarkSize(double artSize);

// The default artwork covering its square in rounded corners; without the image, a plain surface
// with the equaliser mark the screen sets on it.
class AudioDefaultArtwork : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tarvo

#pragma once

#include <QString>

namespace tarvo {

// How a player's video output controller is made: the decoder choice ("hwdec") and whether the
// output draws with the graphics card (OpenGL) or in software into an image.
struct VideoOutputConfiguration {
    QString hwdec = QStringLiteral("no");
    bool hardwareAcceleration = true;
    double scale = 1.0;
    bool operator==(const VideoOutputConfiguration&) const = default;
};

} // namespace tarvo

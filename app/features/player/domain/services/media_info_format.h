#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// The media information's texts; a missing, zero or negative value is "—".
class MediaInfoFormat {
public:
    static QString fileSize(qint64 bytes);
    static QString sampleRate(std::optional<qint64> hertz);
    static QString bitrate(std::optional<qint64> value);
    static QString channels(const std::optional<QString>& layout, std::optional<int> count);
    static QString resolution(std::optional<int> width, std::optional<int> height);
    static QString codecName(const std::optional<QString>& name);
    // Frames per second with up to three decimals ("23.976 fps").
    static QString frameRate(std::optional<double> fps);
    static inline const QString kNone = QStringLiteral("—");
};

} // namespace tarvo

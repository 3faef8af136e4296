#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tarvo {

// In index order: the index picks the model.
enum class WhisperQuality { fast, balanced, best };

inline constexpr std::array<const char*, 3> kWhisperModelNames{"base-q5_1", "small-q5_1", "medium-q5_0"};

inline QString whisperModelName(WhisperQuality quality)
{
    return QString::fromLatin1(kWhisperModelNames[static_cast<std::size_t>(quality)]);
}

// One step of a recognition; an event with an error or with the SRT path is the last.
struct WhisperProgress {
    double fraction = 0.0;
    QString stage;
    std::optional<QString> srtPath;
    std::optional<QString> error;
    bool operator==(const WhisperProgress&) const = default;

    bool isFinal() const { return srtPath.has_value() || error.has_value(); }
    static WhisperProgress failed(const QString& message) { return WhisperProgress{0.0, QString(), std::nullopt, message}; }
};

} // namespace tarvo

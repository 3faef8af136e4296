#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvo {

// How one media source was last played: speed, volume (0 to 1), chosen tracks and subtitle look.
struct PlayerPrefs {
    double speed = 1.0;
    double volume = 1.0;
    std::optional<QString> subtitleTrackId;
    std::optional<QString> audioTrackId;
    double subtitleFontSize = 32.0;
    int subtitleDelay = 0;

    bool operator==(const PlayerPrefs&) const = default;

    // The stored text: members in a fixed order, the track ids only when set.
    QString toJsonText() const;
    QJsonObject toJson() const;
    // Missing members take their defaults; a member of the wrong type throws std::invalid_argument.
    static PlayerPrefs fromJson(const QJsonObject& map);
};

} // namespace tarvo

#pragma once

#include "features/downloads/domain/entities/youtube_attempt.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvo {

// The small JSON files a download workspace keeps about itself.
class WorkspaceJson {
public:
    static constexpr qint64 kMaxBytes = 64 * 1024;

    // Replaces the file atomically; false when it could not be written.
    static bool write(const QString& path, const QJsonObject& object);
    // The file's object; none when it is missing, larger than 64 KiB or not a JSON object.
    static std::optional<QJsonObject> read(const QString& path);
    // An optional "authMode" member into mode: absent leaves none; false for any other value than
    // a mode's name.
    static bool readAuthMode(const QJsonObject& object, std::optional<YouTubeAuthMode>& mode);
};

} // namespace tarvo

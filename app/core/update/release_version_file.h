#pragma once

#include "core/network/backend_records.h"

#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

namespace tarvo {

// The release host's version file: the second source of update offers, read apart from the checks
// that fetch it because its bytes come from outside.
class ReleaseVersionFile {
public:
    // The file as an offer for this installation: none when it names no version or none newer than
    // installed; std::runtime_error for a file of another shape.
    static std::optional<UpdateCheckResponse> parse(const QByteArray& body, const QString& installed);
    static std::optional<QMap<QString, QString>> parseChangelogs(const QJsonValue& value);
    static bool isNewerVersion(const QString& candidate, const QString& installed);
};

} // namespace tarvo

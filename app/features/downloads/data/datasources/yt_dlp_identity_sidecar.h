#pragma once

#include "features/downloads/domain/entities/youtube_attempt.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// What a workspace's partial bytes belong to: written after every run that got as far as choosing
// formats, read when a later run or a resume decides what the bytes are worth. Read as untrusted
// input: anything not of the expected shape reads as none.
struct YtDlpIdentitySidecar {
    static constexpr const char* kFileName = ".youtube-identity.json";

    qint64 downloadId = 0;
    QString url;
    QStringList formatIds;
    QStringList protocols;
    std::optional<YouTubeAuthMode> authMode;

    bool operator==(const YtDlpIdentitySidecar&) const = default;

    // Whether one of the chosen formats is fetched over HLS.
    bool declaresHls() const;

    // Replaces the workspace's sidecar atomically; false when it could not be written.
    bool write(const QString& workspace) const;
    static std::optional<YtDlpIdentitySidecar> read(const QString& workspace);
};

} // namespace tarvo

#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// One saved copy of a working partial file, paths relative to the workspace.
struct YouTubeRecoveryCheckpointEntry {
    QString workingRelativePath;
    QString checkpointRelativePath;
    qint64 checkpointBytes = 0;
    bool operator==(const YouTubeRecoveryCheckpointEntry&) const = default;
};

// Copies of a run's partial bytes taken before a run that reuses them, so that a run which spoils
// them (a refreshed address serving other bytes) can be undone. Entries come from files on disk
// and are checked as untrusted: relative paths without "..", inside the workspace.
class YouTubeRecoveryCheckpoint {
public:
    static constexpr const char* kSuffix = ".tarvo-checkpoint";

    // Copies the working file (copy_file_range) beside it; none when it is missing or empty.
    static std::optional<YouTubeRecoveryCheckpointEntry> create(const QString& workspace, const QString& workingRelativePath);
    // Whether the workspace holds a non-empty checkpoint copy.
    static bool hasCheckpoint(const QString& workspace);
    // Whether the workspace holds a non-empty ".part" or ".part-Frag" file.
    static bool hasWorkingMediaPartial(const QString& workspace);
    // Puts every checkpoint back over its working file (through a ".restore" file); checks all of
    // them first and changes nothing when one does not match.
    static bool restore(const QList<YouTubeRecoveryCheckpointEntry>& entries, const QString& workspace);

    // The absolute path of a relative one when it stays inside the workspace.
    static std::optional<QString> resolveInside(const QString& workspace, const QString& relativePath);
};

} // namespace tarvo

#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// Shared file, name and path helpers for everything that writes media files. Failures come back
// as the result (false, none); only ensureDirectoryExists throws.
class FileUtils {
public:
    // Longest save path we plan for: the platform's 4096-byte limit less the terminating NUL and a
    // reserve of 48 bytes for the suffixes engines add while writing (".part", ".ytdl", format ids).
    static constexpr int kPathBudgetBytes = 4096 - 1 - 48;
    // Longest file name we plan for: the 255-byte name limit less the same reserve.
    static constexpr int kNameBudgetBytes = 255 - 48;
    // Names made from titles stay well inside the name budget.
    static constexpr int kMaxFilenameBytes = 204;
    static constexpr const char* kFallbackFilename = "download";

    // Lower-cased extension with its dot; empty when none.
    static QString getExtension(const QString& path);
    static bool isImageFile(const QString& path);
    static bool isVideoFile(const QString& path);
    static bool isAudioFile(const QString& path);

    // A file name safe on every common file system; never empty.
    static QString sanitizeFilename(const QString& name);
    // name, or "stem (n).ext" with the first n for which no file of that name exists in folder.
    // Does not reserve the name.
    static QString getUniqueFilename(const QString& folder, const QString& name);
    // name with suffix inserted before the extension, the stem shortened so that the longest
    // folder plus the name stays inside the path and name budgets (in UTF-8 bytes); none when it
    // cannot fit.
    static std::optional<QString> boundFilenameToPathLimit(const QStringList& folders, const QString& name,
                                                           const QString& suffix = {});
    // yt-dlp's "--trim-filenames N" for the longest of folders, or nothing when N would be below 16.
    static QStringList windowsTrimFilenamesArgs(const QStringList& folders);
    // root joined with relative, absolute and normalised, only when it lies strictly inside root.
    static std::optional<QString> resolvePathWithinRoot(const QString& relative, const QString& root);
    static bool isSafeSubtitleLanguageCode(const QString& code);

    // True when the entry is gone afterwards (or was never there); false for folders and errors.
    static bool deleteFile(const QString& path);
    static bool canWriteToDirectory(const QString& folder);
    // Creates the folder with its parents; throws FileSystemException
    // "Cannot create directory (<reason>)".
    static QDir ensureDirectoryExists(const QString& path);

    static QString formatBytes(qint64 bytes, int decimals = 2);
    // Free bytes of the volume that holds folder; none when the folder does not exist.
    static std::optional<qint64> getAvailableBytes(const QString& folder);
    // Whether the volume that holds folder (or its nearest existing ancestor, for a folder not made
    // yet) has requiredBytes free. Unknown free space answers true: only a definite "no" should stop
    // a download. DiskSpaceService adds its reserve on top; this asks for the bytes alone.
    static bool hasEnoughSpace(const QString& folder, qint64 requiredBytes);
};

} // namespace tarvo

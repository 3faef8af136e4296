#pragma once

#include <QString>

namespace tarvo {

// The library's path rules on Linux. Paths are compared byte for byte after cleaning (made
// absolute, "." and ".." resolved, no trailing separator): no lower-casing and no Unicode
// normalisation, so a name in NFD and its NFC twin are two files. Lengths are UTF-8 bytes against
// the kernel's limits: a path of at most 4095 bytes, a name of at most 255.
class LibraryPathPolicy {
public:
    static constexpr int kPathMax = 4096;
    static constexpr int kNameMax = 255;
    // A folder must leave room for one full-length name inside it.
    static constexpr int kMaxFolderBytes = kPathMax - 1 - kNameMax;

    // Throws ValidationException "Collection path is too long. Choose a shorter Library Root or
    // Collection name." when the folder leaves no room for a full-length name or one of its
    // names is too long. Creates nothing.
    void ensureCollectionDirectory(const QString& path) const;
    // Whether a file placed at path stays within the path and name limits.
    bool fileFits(const QString& path) const;

    // Absolute against the working folder, then cleaned; letter case and bytes kept.
    static QString resolve(const QString& path);
    static bool samePath(const QString& a, const QString& b) { return resolve(a) == resolve(b); }
    // Whether path is folder itself or lies below it.
    static bool isSameOrWithin(const QString& path, const QString& folder);
    // path relative to base ("." for base itself; begins with ".." when path lies outside).
    static QString relative(const QString& path, const QString& base);
    // The path of name inside folder.
    static QString pathIn(const QString& folder, const QString& name);
    static QString parentOf(const QString& path);
    static QString nameOf(const QString& path);
    // Whether a relative path climbs out of its base.
    static bool climbsOut(const QString& relativePath);
};

inline const QString kCollectionPathTooLong =
    QStringLiteral("Collection path is too long. Choose a shorter Library Root or Collection name.");
// The Windows text names the Windows limit; here the kernel's path limit is meant.
inline const QString kItemExceedsPathLimit = QStringLiteral("An item in this Collection would exceed the path limit.");

} // namespace tarvo

#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tarvo {

// One collection: a folder under the Library Root, mirrored in library_collections.
struct LibraryCollection {
    QString id;
    std::optional<QString> parentId;
    // The display name, NFC; also the folder's name on disk.
    QString name;
    // The case-folded comparison key, unique among siblings.
    QString nameKey;
    qint64 siblingPosition = 0;
    QDateTime createdAt;
    QDateTime updatedAt;
    bool operator==(const LibraryCollection&) const = default;
};

// One node of the collection tree; children in sibling order.
struct LibraryCollectionNode {
    LibraryCollection collection;
    QList<LibraryCollectionNode> children;
    bool operator==(const LibraryCollectionNode&) const = default;
};

// The built-in nodes of the library tree.
enum class LibrarySystemNode { allFiles, recent, unsorted, playlists };

// The selected node of the library tree: a system node, or a collection by id.
struct LibrarySystemSelection {
    LibrarySystemNode node = LibrarySystemNode::allFiles;
    bool operator==(const LibrarySystemSelection&) const = default;
};
struct LibraryCollectionSelection {
    QString collectionId;
    bool operator==(const LibraryCollectionSelection&) const = default;
};
using LibraryNodeSelection = std::variant<LibrarySystemSelection, LibraryCollectionSelection>;

// Collection ids begin with this; the repository makes "col_" + a UUID.
inline const QString kCollectionIdPrefix = QStringLiteral("col_");

} // namespace tarvo

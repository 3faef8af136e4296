#pragma once

#include "features/library/domain/entities/library_collection.h"

#include <QList>

#include <optional>

namespace tarvo {

// Questions about the collection tree held as a flat list.
class CollectionTreePolicy {
public:
    static constexpr int maxDepth = 8;

    // 0 for the root (no id), 1 for a top-level collection. Throws FormatException on a cycle, a
    // missing collection or a chain deeper than maxDepth.
    int depthOf(const std::optional<QString>& collectionId, const QList<LibraryCollection>& collections) const;
    // Whether candidate lies below ancestor (never true for the same id).
    bool isDescendant(const QString& ancestorId, const QString& candidateId,
                      const QList<LibraryCollection>& collections) const;
    // The top-level nodes, each group by position then id; unreachable collections are left out.
    // Throws FormatException "Invalid Collection hierarchy" when a branch is too deep.
    QList<LibraryCollectionNode> buildTree(const QList<LibraryCollection>& collections) const;
};

} // namespace tarvo

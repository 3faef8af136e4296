/*
 * Answers questions of depth, ancestry and nesting over a flat list in which a collection names
 * its parent. Depth and ancestry walk upwards from one collection through an index by id, while
 * the tree is built downwards from the collections without a parent. The walks remember the ids
 * they have passed, so a cycle in the data ends them instead of looping.
 */
#include "features/library/domain/services/collection_tree_policy.h"

#include "core/errors/general_errors.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace tarvo {

namespace {

// The pointers lead into the caller's list, which must stay alive and unchanged while the index is
// in use. Of two entries with one id the later wins.
QHash<QString, const LibraryCollection*> indexById(const QList<LibraryCollection>& collections)
{
    QHash<QString, const LibraryCollection*> byId;
    for (const LibraryCollection& c : collections)
        byId.insert(c.id, &c);
    return byId;
}

} // namespace

int CollectionTreePolicy::depthOf(const std::optional<QString>& collectionId,
                                  const QList<LibraryCollection>& collections) const
{
    if (!collectionId)
        return 0;
    const auto byId = indexById(collections);
    QSet<QString> visited;
    std::optional<QString> current = collectionId;
    int depth = 0;
    while (current) {
        if (visited.contains(*current))
            throw FormatException(QStringLiteral("Collection hierarchy contains a cycle"));
        visited.insert(*current);
        const LibraryCollection* c = byId.value(*current);
        if (!c)
            throw FormatException(QStringLiteral("Collection no longer exists"));
        ++depth;
        // Checked inside the walk: a collection on level 8 passes, one on level 9 throws at its
        // ninth step.
        if (depth > maxDepth)
            throw FormatException(QStringLiteral("Collection hierarchy is too deep"));
        current = c->parentId;
    }
    return depth;
}

bool CollectionTreePolicy::isDescendant(const QString& ancestorId, const QString& candidateId,
                                        const QList<LibraryCollection>& collections) const
{
    const auto byId = indexById(collections);
    const LibraryCollection* current = byId.value(candidateId);
    QSet<QString> visited;
    while (current) {
        // Reaching the top or a cycle answers no; so does a parent missing from the list, unless
        // its id is the ancestor's.
        if (!current->parentId || visited.contains(current->id))
            return false;
        visited.insert(current->id);
        if (*current->parentId == ancestorId)
            return true;
        current = byId.value(*current->parentId);
    }
    return false;
}

QList<LibraryCollectionNode> CollectionTreePolicy::buildTree(const QList<LibraryCollection>& collections) const
{
    QHash<QString, QList<const LibraryCollection*>> groups;
    QList<const LibraryCollection*> top;
    for (const LibraryCollection& c : collections) {
        if (c.parentId)
            groups[*c.parentId].append(&c);
        else
            top.append(&c);
    }
    auto order = [](QList<const LibraryCollection*>& group) {
        std::sort(group.begin(), group.end(), [](const LibraryCollection* a, const LibraryCollection* b) {
            if (a->siblingPosition != b->siblingPosition)
                return a->siblingPosition < b->siblingPosition;
            // Ids break ties, as std::sort does not keep the input order of equal elements.
            return a->id < b->id;
        });
    };
    order(top);
    for (auto& group : groups)
        order(group);

    QSet<QString> path;
    std::function<LibraryCollectionNode(const LibraryCollection&, int)> build =
        [&](const LibraryCollection& c, int depth) {
            // The path holds the ids from the top down to this node's parent, so an id standing
            // below itself is refused, while siblings do not affect each other.
            if (depth > maxDepth || path.contains(c.id))
                throw FormatException(QStringLiteral("Invalid Collection hierarchy"));
            path.insert(c.id);
            LibraryCollectionNode node{c, {}};
            for (const LibraryCollection* child : groups.value(c.id))
                node.children.append(build(*child, depth + 1));
            path.remove(c.id);
            return node;
        };
    QList<LibraryCollectionNode> tree;
    for (const LibraryCollection* c : top)
        tree.append(build(*c, 1));
    return tree;
}

} // namespace tarvo

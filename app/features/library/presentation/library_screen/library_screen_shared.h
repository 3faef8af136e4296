#pragma once

// What the library screen's source files share: the ids of the tree's nodes, the roles its rows
// carry, the screen's texts and its square icon buttons. Private to the screen.
#include "core/l10n/l10n.h"
#include "features/library/presentation/providers/library_explorer_state.h"

#include <QStyle>
#include <QToolButton>
#include <QWidget>

namespace tarvo::library_screen {

inline const QString kRootNodeId = QStringLiteral("__library_root__");
inline const QString kSystemPrefix = QStringLiteral("__system__");
// The muted line under the root that says there are no folders (or none that the search finds):
// a row of its own, so it shows and hides with the root's children; never chosen nor a drop target.
inline const QString kTreeEmptyLineId = QStringLiteral("__library_empty__");
inline constexpr int kNodeRole = Qt::UserRole + 1;
inline constexpr int kKindRole = Qt::UserRole + 2;
// What the compact table's second line, a card's caption and a card's picture show, and whether
// the file is gone from the disk.
inline constexpr int kSecondLineRole = Qt::UserRole + 3;
inline constexpr int kMissingRole = Qt::UserRole + 4;
inline constexpr int kCaptionRole = Qt::UserRole + 5;
inline constexpr int kPictureFileRole = Qt::UserRole + 6;
inline constexpr int kFolderRow = 1;
inline constexpr int kItemRow = 2;
// Rows dragged out of the contents carry their media ids, one a line, under this type.
inline const QString kMediaIdsMime = QStringLiteral("application/x-pelkin-library-media-ids");

inline QString lx(const QString& key, const TrNamedArgs& named = {})
{
    return l10n(QStringLiteral("library.") + key, named);
}

inline QString lxp(const QString& key, qint64 count)
{
    return l10nPlural(QStringLiteral("library.") + key, count,
                               {{QStringLiteral("count"), QString::number(count)}});
}

inline QString systemNodeId(LibrarySystemNode node) { return kSystemPrefix + QString::number(int(node)); }

inline QString nodeIdOf(const LibraryNodeSelection& selection)
{
    if (const auto* c = std::get_if<LibraryCollectionSelection>(&selection))
        return c->collectionId;
    const LibrarySystemNode node = std::get<LibrarySystemSelection>(selection).node;
    return node == LibrarySystemNode::allFiles ? kRootNodeId : systemNodeId(node);
}

inline LibraryNodeSelection selectionOfNode(const QString& id)
{
    if (id == kRootNodeId)
        return LibrarySystemSelection{LibrarySystemNode::allFiles};
    if (id.startsWith(kSystemPrefix))
        return LibrarySystemSelection{LibrarySystemNode(id.mid(kSystemPrefix.size()).toInt())};
    return LibraryCollectionSelection{id};
}

inline QString systemNodeLabel(LibrarySystemNode node)
{
    switch (node) {
    case LibrarySystemNode::allFiles: return lx(QStringLiteral("allFiles"));
    case LibrarySystemNode::recent: return lx(QStringLiteral("recent"));
    case LibrarySystemNode::unsorted: return lx(QStringLiteral("unsorted"));
    case LibrarySystemNode::playlists: return lx(QStringLiteral("playlists"));
    }
    return {};
}

inline QToolButton* libraryIconButton(QWidget* parent, const QString& objectName, QStyle::StandardPixmap icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(false);
    b->setFixedSize(40, 40);
    return b;
}

} // namespace tarvo::library_screen

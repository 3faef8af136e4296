// What the library screen lists: the folder tree and the contents of the chosen node, as a
// table or a grid, with the pager and the selection of rows.
#include "features/library/presentation/library_screen.h"

#include "core/l10n/bidi_text.h"
#include "core/utils/file_utils.h"
#include "core/widgets/app_icon.h"
#include "features/library/presentation/library_screen_shared.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tarvo {

using namespace library_screen;

namespace {

QString itemKind(const LibraryMediaItem& item)
{
    if (item.isImage())
        return l10n(QStringLiteral("navigation.image"));
    if (item.isAudio())
        return lx(QStringLiteral("audio"));
    return lx(QStringLiteral("video"));
}

// Rows dragged out of the contents carry their media ids, one a line.
class LibraryContentsTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    QStringList mimeTypes() const override { return {kMediaIdsMime}; }
    QMimeData* mimeData(const QList<QTableWidgetItem*>& cells) const override
    {
        QStringList ids;
        for (QTableWidgetItem* cell : cells) {
            if (cell->column() == 0 && cell->data(kKindRole).toInt() == kItemRow)
                ids << cell->data(kNodeRole).toString();
        }
        if (ids.isEmpty())
            return nullptr;
        auto* data = new QMimeData;
        data->setData(kMediaIdsMime, ids.join(QLatin1Char('\n')).toUtf8());
        return data;
    }
};

// A cell that shows its text as one left-to-right run while the layout reads right to left, and
// gives a screen reader the text itself: the isolate marks only order what is drawn, and a reader
// would otherwise spell them out or trip over them in a name.
QTableWidgetItem* leftToRightCell(const QString& text, const QIcon& icon = {})
{
    auto* cell = new QTableWidgetItem(icon, leftToRightRun(text));
    cell->setData(Qt::AccessibleTextRole, text);
    return cell;
}


} // namespace

QWidget* LibraryScreen::buildTreePane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("library_collections_pane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_folderFilter = new QLineEdit(pane);
    m_folderFilter->setObjectName(QStringLiteral("library_folder_filter"));
    m_folderFilter->setClearButtonEnabled(true);
    m_folderFilter->setText(m_state->folderSearch());
    connect(m_folderFilter, &QLineEdit::textChanged, this, [this](const QString& text) { m_state->setFolderSearch(text); });
    column->addWidget(m_folderFilter);
    m_tree = new QTreeWidget(pane);
    m_tree->setObjectName(QStringLiteral("library_tree"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderHidden(true);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setAcceptDrops(true);
    m_tree->viewport()->installEventFilter(this);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (!m_rebuilding && item)
            selectNode(selectionOfNode(item->data(0, kNodeRole).toString()), true);
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Keys move the current row; the node follows it once the view has finished the key, as
        // selecting draws the tree again.
        if (m_rebuilding || !item || !m_tree->hasFocus())
            return;
        const QString id = item->data(0, kNodeRole).toString();
        QTimer::singleShot(0, this, [this, id] { selectNode(selectionOfNode(id), false); });
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { m_expanded.insert(item->data(0, kNodeRole).toString()); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { m_expanded.remove(item->data(0, kNodeRole).toString()); });
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &LibraryScreen::showTreeMenu);
    column->addWidget(m_tree, 1);
    return pane;
}

QWidget* LibraryScreen::buildContents()
{
    auto* box = new QWidget(m_column);
    m_contentsBox = box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    m_contentsStack = new QStackedWidget(box);
    m_table = new LibraryContentsTable(box);
    m_table->setObjectName(QStringLiteral("library_contents_table"));
    m_table->setColumnCount(4);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The kind, size and date show whole in every language (a page holds few rows); the name
    // takes what is left.
    for (const int column : {1, 2, 3})
        m_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setDragEnabled(true);
    m_table->setDragDropMode(QAbstractItemView::DragOnly);
    m_table->installEventFilter(this);
    m_grid = new QListWidget(box);
    m_grid->setObjectName(QStringLiteral("library_contents_grid"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setGridSize(QSize(150, 110));
    m_grid->setIconSize(QSize(48, 48));
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->installEventFilter(this);
    m_empty = new QLabel(box);
    m_empty->setObjectName(QStringLiteral("library_empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_contentsStack->addWidget(m_table);
    m_contentsStack->addWidget(m_grid);
    m_contentsStack->addWidget(m_empty);
    column->addWidget(m_contentsStack, 1);

    auto activate = [this](int kind, const QString& id) {
        if (kind == kFolderRow)
            selectNode(LibraryCollectionSelection{id}, false);
        else if (kind == kItemRow)
            openItem(id);
    };
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this, activate](int row, int) {
        if (QTableWidgetItem* cell = m_table->item(row, 0))
            activate(cell->data(kKindRole).toInt(), cell->data(kNodeRole).toString());
    });
    connect(m_grid, &QListWidget::itemDoubleClicked, this, [activate](QListWidgetItem* cell) {
        activate(cell->data(kKindRole).toInt(), cell->data(kNodeRole).toString());
    });
    auto selectionChanged = [this] {
        if (m_rebuilding)
            return;
        const QStringList ids = selectedItemIds();
        m_inspectedItemId = ids.size() == 1 ? std::optional<QString>(ids.front()) : std::nullopt;
        m_inspectorOpen = ids.size() == 1;
        refreshToolbar();
        applyLayout();
    };
    connect(m_table, &QTableWidget::itemSelectionChanged, this, selectionChanged);
    // A plain click where the inline inspector does not fit opens the compact one.
    auto clicked = [this](int kind, const QString& id) {
        if (kind == kItemRow && !m_layout.inspectorFits && QGuiApplication::keyboardModifiers() == Qt::NoModifier &&
            selectedItemIds() == QStringList{id})
            showCompactInspector(id);
    };
    connect(m_table, &QTableWidget::cellClicked, this, [this, clicked](int row, int) {
        if (QTableWidgetItem* cell = m_table->item(row, 0))
            clicked(cell->data(kKindRole).toInt(), cell->data(kNodeRole).toString());
    });
    connect(m_grid, &QListWidget::itemClicked, this, [clicked](QListWidgetItem* card) {
        clicked(card->data(kKindRole).toInt(), card->data(kNodeRole).toString());
    });
    connect(m_grid, &QListWidget::itemSelectionChanged, this, selectionChanged);
    connect(m_table, &QTableWidget::customContextMenuRequested, this, &LibraryScreen::showContentsMenu);
    connect(m_grid, &QListWidget::customContextMenuRequested, this, &LibraryScreen::showContentsMenu);

    auto* pager = new QHBoxLayout();
    pager->addStretch(1);
    // The pager's arrows point back and on in the reading direction.
    m_prevPage = libraryIconButton(box, QStringLiteral("library_page_previous"), QStyle::SP_ArrowLeft);
    m_prevPage->setIcon(AppIcon::followingDirection(m_prevPage->icon()));
    m_pageLabel = new QLabel(box);
    m_pageLabel->setObjectName(QStringLiteral("library_page_label"));
    m_nextPage = libraryIconButton(box, QStringLiteral("library_page_next"), QStyle::SP_ArrowRight);
    m_nextPage->setIcon(AppIcon::followingDirection(m_nextPage->icon()));
    connect(m_prevPage, &QToolButton::clicked, this, [this] {
        clearSelection();
        m_state->setPage(std::max<qint64>(0, m_state->page() - 1));
    });
    connect(m_nextPage, &QToolButton::clicked, this, [this] {
        clearSelection();
        m_state->setPage(clampLibraryPageToItemCount(m_state->page() + 1, m_itemCount));
    });
    pager->addWidget(m_prevPage);
    pager->addWidget(m_pageLabel);
    pager->addWidget(m_nextPage);
    column->addLayout(pager);
    return box;
}

void LibraryScreen::rebuildTree()
{
    m_rebuilding = true;
    m_tree->clear();
    auto* rootItem = new QTreeWidgetItem(m_tree, {libraryRootLabel(root()), QString()});
    rootItem->setData(0, kNodeRole, kRootNodeId);
    rootItem->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
    QHash<QString, QTreeWidgetItem*> byId;
    QHash<QString, QList<const LibraryCollection*>> children;
    for (const LibraryCollection& c : m_collections)
        children[c.parentId.value_or(kRootNodeId)] << &c;
    std::function<void(QTreeWidgetItem*, const QString&, int)> addChildren = [&](QTreeWidgetItem* parent,
                                                                                 const QString& id, int depth) {
        if (depth > 8)
            return;
        for (const LibraryCollection* c : children.value(id)) {
            auto* item = new QTreeWidgetItem(parent, {c->name, QString::number(m_totals.value(c->id, 0))});
            item->setData(0, kNodeRole, c->id);
            item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
            byId.insert(c->id, item);
            addChildren(item, c->id, depth + 1);
        }
    };
    addChildren(rootItem, kRootNodeId, 0);
    for (LibrarySystemNode node : {LibrarySystemNode::recent, LibrarySystemNode::unsorted, LibrarySystemNode::playlists}) {
        auto* item = new QTreeWidgetItem(m_tree, {systemNodeLabel(node), QString()});
        item->setData(0, kNodeRole, systemNodeId(node));
    }
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        (*it)->setExpanded(m_expanded.contains((*it)->data(0, kNodeRole).toString()));
    const QString selected = nodeIdOf(m_state->selection());
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, kNodeRole).toString() == selected) {
            m_tree->setCurrentItem(*it);
            break;
        }
    }
    m_rebuilding = false;
    applyFolderFilter();
}

void LibraryScreen::applyFolderFilter()
{
    const QString filter = m_state->folderSearch().trimmed();
    m_rebuilding = true;
    std::function<bool(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
        bool childMatches = false;
        for (int i = 0; i < item->childCount(); ++i)
            childMatches = visit(item->child(i)) || childMatches;
        const bool matches = filter.isEmpty() || item->text(0).contains(filter, Qt::CaseInsensitive);
        item->setHidden(!(matches || childMatches));
        // A match below opens every folder above it.
        if (!filter.isEmpty() && childMatches)
            item->setExpanded(true);
        return matches || childMatches;
    };
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        visit(m_tree->topLevelItem(i));
    m_rebuilding = false;
}

QList<LibraryCollection> LibraryScreen::childCollections() const
{
    if (m_state->searchActive())
        return {};
    std::optional<QString> parent;
    const LibraryNodeSelection selection = m_state->selection();
    if (const auto* c = std::get_if<LibraryCollectionSelection>(&selection))
        parent = c->collectionId;
    else if (std::get<LibrarySystemSelection>(selection).node != LibrarySystemNode::allFiles)
        return {};
    QList<LibraryCollection> out;
    for (const LibraryCollection& c : m_collections) {
        if (c.parentId == parent)
            out << c;
    }
    return out;
}

void LibraryScreen::rebuildContents()
{
    m_rebuilding = true;
    const QStringList selectedIds = selectedItemIds();
    const QSet<QString> keep(selectedIds.begin(), selectedIds.end());
    const QList<LibraryCollection> folders = m_state->page() == 0 ? childCollections() : QList<LibraryCollection>();
    m_table->clearContents();
    m_table->setRowCount(int(folders.size() + m_items.size()));
    m_grid->clear();
    int row = 0;
    const QLocale locale;
    for (const LibraryCollection& folder : folders) {
        auto* name = leftToRightCell(folder.name, style()->standardIcon(QStyle::SP_DirIcon));
        name->setData(kKindRole, kFolderRow);
        name->setData(kNodeRole, folder.id);
        m_table->setItem(row, 0, name);
        m_table->setItem(row, 1, new QTableWidgetItem(lx(QStringLiteral("folder"))));
        m_table->setItem(row, 2, new QTableWidgetItem(lxp(QStringLiteral("itemCount"), m_totals.value(folder.id, 0))));
        m_table->setItem(row, 3, new QTableWidgetItem(locale.toString(folder.updatedAt, QLocale::ShortFormat)));
        auto* card = new QListWidgetItem(style()->standardIcon(QStyle::SP_DirIcon), folder.name, m_grid);
        card->setData(kKindRole, kFolderRow);
        card->setData(kNodeRole, folder.id);
        ++row;
    }
    for (const LibraryMediaItem& item : m_items) {
        const QStyle::StandardPixmap icon = item.isAvailable() ? QStyle::SP_FileIcon : QStyle::SP_MessageBoxWarning;
        auto* name = leftToRightCell(item.displayTitle(), style()->standardIcon(icon));
        name->setData(kKindRole, kItemRow);
        name->setData(kNodeRole, item.id);
        name->setToolTip(leftToRightRun(item.fullPath()));
        m_table->setItem(row, 0, name);
        m_table->setItem(row, 1, new QTableWidgetItem(itemKind(item)));
        m_table->setItem(row, 2, leftToRightCell(FileUtils::formatBytes(item.sizeBytes)));
        m_table->setItem(row, 3, new QTableWidgetItem(locale.toString(item.updatedAt, QLocale::ShortFormat)));
        auto* card = new QListWidgetItem(style()->standardIcon(icon), item.displayTitle(), m_grid);
        card->setData(kKindRole, kItemRow);
        card->setData(kNodeRole, item.id);
        if (keep.contains(item.id)) {
            m_table->selectRow(row);
            card->setSelected(true);
        }
        ++row;
    }
    const bool empty = row == 0 && m_itemsLoaded;
    if (empty)
        m_empty->setText(m_state->searchActive() ? lx(QStringLiteral("noSearchResults")) : lx(QStringLiteral("emptyFolder")));
    m_contentsStack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty)
                                            : m_gridView ? static_cast<QWidget*>(m_grid) : m_table);
    const qint64 pages = std::max<qint64>(1, (m_itemCount + kLibraryPageSize - 1) / kLibraryPageSize);
    m_pageLabel->setText(lx(QStringLiteral("pageOf"), {{QStringLiteral("page"), QString::number(m_state->page() + 1)},
                                                       {QStringLiteral("pages"), QString::number(pages)}}));
    m_prevPage->setEnabled(m_state->page() > 0);
    m_nextPage->setEnabled(m_state->page() + 1 < pages);
    m_viewToggle->setIcon(style()->standardIcon(m_gridView ? QStyle::SP_FileDialogDetailedView
                                                           : QStyle::SP_FileDialogListView));
    m_viewToggle->setToolTip(m_gridView ? lx(QStringLiteral("listView")) : lx(QStringLiteral("gridView")));
    m_rebuilding = false;
}

QStringList LibraryScreen::selectedItemIds() const
{
    QStringList ids;
    if (m_gridView) {
        for (QListWidgetItem* card : m_grid->selectedItems()) {
            if (card->data(kKindRole).toInt() == kItemRow)
                ids << card->data(kNodeRole).toString();
        }
        return ids;
    }
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        QTableWidgetItem* cell = m_table->item(index.row(), 0);
        if (cell && cell->data(kKindRole).toInt() == kItemRow)
            ids << cell->data(kNodeRole).toString();
    }
    return ids;
}

void LibraryScreen::selectItems(const QStringList& mediaIds)
{
    const QSet<QString> wanted(mediaIds.begin(), mediaIds.end());
    m_rebuilding = true;
    m_table->clearSelection();
    m_grid->clearSelection();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem* cell = m_table->item(row, 0);
        if (cell && cell->data(kKindRole).toInt() == kItemRow && wanted.contains(cell->data(kNodeRole).toString()))
            m_table->selectionModel()->select(m_table->model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    for (int i = 0; i < m_grid->count(); ++i) {
        QListWidgetItem* card = m_grid->item(i);
        if (card->data(kKindRole).toInt() == kItemRow && wanted.contains(card->data(kNodeRole).toString()))
            card->setSelected(true);
    }
    m_rebuilding = false;
    m_inspectedItemId = mediaIds.size() == 1 ? std::optional<QString>(mediaIds.front()) : std::nullopt;
    m_inspectorOpen = mediaIds.size() == 1;
    refreshToolbar();
    refreshInspector();
    applyLayout();
}

void LibraryScreen::clearSelection()
{
    m_rebuilding = true;
    m_table->clearSelection();
    m_grid->clearSelection();
    m_rebuilding = false;
    m_inspectedItemId.reset();
    m_inspectorOpen = false;
    refreshToolbar();
    applyLayout();
}

} // namespace tarvo

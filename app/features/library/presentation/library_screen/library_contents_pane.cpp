// What the library screen lists of the chosen node: its contents as a table or a grid, with the
// rows' pictures, the pager, the empty and loading places and the marks of the chosen rows.
#include "features/library/presentation/library_screen/library_contents_pane.h"

#include "features/library/presentation/library_screen/library_item_texts.h"

#include "core/l10n/bidi_text.h"
#include "core/utils/file_utils.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "features/library/presentation/library_screen/library_contents_model.h"
#include "features/library/presentation/library_screen/library_screen_shared.h"


#include <QDrag>
#include <algorithm>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QItemSelectionModel>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QListView>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tarvo {

using namespace library_screen;

namespace {

constexpr QSize kRowThumbnailSize(76, 46);
constexpr int kMediaRowHeight = 64;
constexpr int kFolderRowHeight = 58;

// A row's picture: the download's preferred thumbnail, else its thumbnail address, cut to cover
// the box; a movie icon where neither can be drawn; both on the theme's highest surface tone with
// rounded corners. Pictures are kept by file, size, change time and theme, so a rebuild of the rows
// decodes nothing again. A picture on the network is drawn from the image cache's copy on disk
// once the screen has fetched it.
bool libraryIsNetworkThumbnail(const QString& address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The file to draw a row's picture from, or empty. `wanted` is the network address still to fetch
// before a picture can be drawn, when there is one; addresses in `failed` are passed over.
QString libraryLocalThumbnail(const LibraryMediaItem& item, const QSet<QString>& failed = {}, QString* wanted = nullptr)
{
    if (!item.download)
        return {};
    QStringList sources;
    if (const std::optional<QString> preferred = item.download->preferredThumbnail())
        sources << *preferred;
    const QString remote = item.download->thumbnail.value_or(QString()).trimmed();
    if (!remote.isEmpty() && !sources.contains(remote))
        sources << remote;
    for (const QString& source : sources) {
        if (AppCachedImage::isLocalPath(source)) {
            const QString local = AppCachedImage::localFilePath(source);
            if (!local.isEmpty() && QFileInfo(local).isFile())
                return local;
        } else if (libraryIsNetworkThumbnail(source) && !failed.contains(source)) {
            const QString copy = widgetImageCache().cacheFileFor(source);
            if (QFileInfo(copy).isFile())
                return copy;
            if (wanted)
                *wanted = source;
            return {};
        }
    }
    return {};
}

QPixmap libraryRowThumbnail(const QString& file, int& key)
{
    const AppThemeData theme = AppTheme::installed();
    const QFileInfo info(file);
    const QString cacheKey = QStringLiteral("library-row-thumbnail|%1|%2|%3|%4")
                                 .arg(file)
                                 .arg(file.isEmpty() ? 0 : info.size())
                                 .arg(file.isEmpty() ? 0 : info.lastModified().toMSecsSinceEpoch())
                                 .arg(theme.scheme.surfaceContainerHighest);
    // Distinct from the style's icon numbers, so a row whose picture changed is drawn anew.
    key = int(qHash(cacheKey) & 0x3fffffff) | 0x40000000;
    QPixmap shown;
    if (QPixmapCache::find(cacheKey, &shown))
        return shown;
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QSize pixels = kRowThumbnailSize * ratio;
    QImage picture;
    if (!file.isEmpty()) {
        QImageReader reader(file);
        reader.setAutoTransform(true);
        const QSize original = reader.size();
        if (original.isValid() && !original.isEmpty())
            reader.setScaledSize(original.scaled(pixels, Qt::KeepAspectRatioByExpanding));
        picture = reader.read();
    }
    shown = QPixmap(pixels);
    shown.setDevicePixelRatio(ratio);
    shown.fill(Qt::transparent);
    QPainter painter(&shown);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(QPointF(0, 0), QSizeF(kRowThumbnailSize));
    QPainterPath rounded;
    rounded.addRoundedRect(box, 4, 4);
    painter.fillPath(rounded, QColor::fromRgba(theme.scheme.surfaceContainerHighest));
    if (!picture.isNull()) {
        painter.setClipPath(rounded);
        const QSizeF drawn = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), picture);
    } else {
        AppIcon::paint(painter, QRectF(box.center() - QPointF(11, 11), QSizeF(22, 22)), QStringLiteral("movie"),
                       QColor::fromRgba(theme.roles.textMuted));
    }
    painter.end();
    QPixmapCache::insert(cacheKey, shown);
    return shown;
}

QString itemKind(const LibraryMediaItem& item)
{
    if (item.isImage())
        return l10n(QStringLiteral("navigation.image"));
    if (item.isAudio())
        return lx(QStringLiteral("audio"));
    return lx(QStringLiteral("video"));
}

// A name, size or date shows as one left-to-right run while the layout reads right to left, and a
// screen reader gets the text itself: the isolate marks only order what is drawn, and a reader
// would otherwise spell them out or trip over them in a name.
void setRunColumn(LibraryContentsRow& row, int column, const QString& text)
{
    row.shown[column] = leftToRightRun(text);
    row.spoken[column] = text;
}

// The placeholder of a page that is loading: seven still rows, each a box where the picture goes
// and a bar where the name goes, the bars long and short in turn.
class LibraryLoadingRows : public QWidget {
public:
    using QWidget::QWidget;
    static constexpr int kRows = 7;
    static constexpr int kRowHeight = 64;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor grey = QColor::fromRgba(AppTheme::installed().scheme.surfaceContainerHighest);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int row = 0; row < kRows; ++row) {
            const int top = row * kRowHeight;
            const int boxTop = top + (kRowHeight - kRowThumbnailSize.height()) / 2;
            const int boxStart = 8;
            const int barStart = boxStart + kRowThumbnailSize.width() + 12;
            const int remaining = std::max(0, width() - barStart - 8);
            const int bar = int(remaining * (row % 2 == 0 ? 0.62 : 0.44));
            QRectF box(boxStart, boxTop, kRowThumbnailSize.width(), kRowThumbnailSize.height());
            QRectF line(barStart, top + (kRowHeight - 12) / 2.0, bar, 12);
            if (rtl) {
                box.moveRight(width() - boxStart);
                line.moveRight(width() - barStart);
            }
            QPainterPath shapes;
            shapes.addRoundedRect(box, 4, 4);
            shapes.addRoundedRect(line, 6, 6);
            painter.fillPath(shapes, grey);
        }
    }
};

// A view of the contents whose drags the screen starts: the ids it carries, the chip under the
// pointer and the faded rows are the screen's.
// The screen also chooses the items under a press itself (its own anchor and rules for the keys
// held); the view then only moves its current item and starts drags from what is chosen.
template <class View> class LibraryDragSourceView : public View {
public:
    using View::View;
    std::function<void()> startItemDrag;
    std::function<void(const QModelIndex&, Qt::KeyboardModifiers)> pressItem;
    // Sees the viewport's events before the view does; true when it took the event.
    std::function<bool(QEvent*)> viewportEvents;

protected:
    bool viewportEvent(QEvent* event) override
    {
        if (viewportEvents && viewportEvents(event))
            return true;
        return View::viewportEvent(event);
    }

    void startDrag(Qt::DropActions) override
    {
        if (startItemDrag)
            startItemDrag();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const QModelIndex index = this->indexAt(event->position().toPoint());
        // A secondary press chooses an item not yet chosen, as a press with the same keys would.
        if (pressItem && screenChooses(index) &&
            (event->button() == Qt::LeftButton ||
             (event->button() == Qt::RightButton && !this->selectionModel()->isSelected(index))))
            pressItem(index, event->modifiers());
        View::mousePressEvent(event);
    }

    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override
    {
        if (event && pressItem && screenChooses(index)) {
            switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove: return QItemSelectionModel::NoUpdate;
            default: break;
            }
        }
        return View::selectionCommand(index, event);
    }

private:
    static bool screenChooses(const QModelIndex& index)
    {
        return index.isValid() && index.data(kKindRole).toInt() == kItemRow;
    }
};

// The chip that follows the pointer during a drag: a move glyph and how many files go.
QPixmap libraryDragChip(qint64 count, const QFont& font, qreal ratio)
{
    const AppThemeData theme = AppTheme::installed();
    const QString text = lxp(QStringLiteral("moveFiles"), count);
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(bold);
    const QSize size(12 + 20 + 8 + metrics.horizontalAdvance(text) + 14, 36);
    QPixmap chip(size * ratio);
    chip.setDevicePixelRatio(ratio);
    chip.fill(Qt::transparent);
    QPainter painter(&chip);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 18, 18);
    painter.fillPath(shape, QColor::fromRgba(theme.scheme.surfaceContainerHigh));
    painter.setPen(QPen(QColor::fromRgba(theme.scheme.outlineVariant), 1));
    painter.drawPath(shape);
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    const QRect glyph = QStyle::visualRect(rtl ? Qt::RightToLeft : Qt::LeftToRight, QRect(QPoint(), size),
                                           QRect(12, 8, 20, 20));
    AppIcon::paint(painter, QRectF(glyph), QStringLiteral("folder_open"), QColor::fromRgba(theme.scheme.primary));
    const QRect words = QStyle::visualRect(rtl ? Qt::RightToLeft : Qt::LeftToRight, QRect(QPoint(), size),
                                           QRect(40, 0, size.width() - 40 - 14, size.height()));
    painter.setFont(bold);
    painter.setPen(QColor::fromRgba(theme.roles.textPrimary));
    painter.drawText(words, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text);
    painter.end();
    return chip;
}

// The header of the contents, which measures its columns again on request.
class ContentsHeader : public QHeaderView {
public:
    explicit ContentsHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(true);
        setHighlightSections(true);
    }
    void measureAgain() { resizeSections(); }
};


} // namespace

LibraryContentsPane::LibraryContentsPane(QWidget* parent) : QWidget(parent)
{
    auto* box = this;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    m_contentsStack = new QStackedWidget(box);
    m_contents = new LibraryContentsModel(box);
    m_cards = new LibraryContentsCards(box);
    m_cards->setSourceModel(m_contents);
    buildContentsTable(box);
    buildContentsGrid(box);
    buildEmptyState(box);
    m_loadingRows = new LibraryLoadingRows(box);
    m_loadingRows->setObjectName(QStringLiteral("library_loading_rows"));
    m_loadFailed = wrappedBodyLabel(QString(), box);
    m_loadFailed->setObjectName(QStringLiteral("library_load_failed"));
    m_loadFailed->setAlignment(Qt::AlignCenter);
    m_searchStrip = new QLabel(box);
    m_searchStrip->setObjectName(QStringLiteral("library_search_results_status"));
    m_searchStrip->setFixedHeight(34);
    m_searchStrip->setProperty("role", QStringLiteral("muted"));
    m_searchStrip->hide();
    column->addWidget(m_searchStrip);
    m_contentsStack->addWidget(m_table);
    m_contentsStack->addWidget(m_grid);
    m_contentsStack->addWidget(m_empty);
    m_contentsStack->addWidget(m_loadingRows);
    m_contentsStack->addWidget(m_loadFailed);
    column->addWidget(m_contentsStack, 1);

    wireContentsRows();
    column->addWidget(buildFooter(box));
}

void LibraryContentsPane::buildContentsTable(QWidget* box)
{
    auto* table = new LibraryDragSourceView<QTableView>(box);
    table->startItemDrag = [this] { startItemDrag(); };
    table->pressItem = [this](const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
        Q_EMIT itemPressed(index.data(kNodeRole).toString(), modifiers);
    };
    m_table = table;
    m_table->setObjectName(QStringLiteral("library_contents_table"));
    m_table->setHorizontalHeader(new ContentsHeader(m_table));
    m_table->setModel(m_contents);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Rows hold their 76 by 46 pictures whole: a file's row is 64 high, a folder's 58.
    m_table->setIconSize(kRowThumbnailSize);
    m_table->verticalHeader()->setMinimumSectionSize(kFolderRowHeight);
    m_table->verticalHeader()->setDefaultSectionSize(kMediaRowHeight);
    m_table->horizontalHeader()->setObjectName(QStringLiteral("library_table_header"));
    m_table->horizontalHeader()->setFixedHeight(42);
    m_rowDelegate = new LibraryContentsDelegate(LibraryContentsDelegate::Shape::row, m_table);
    m_table->setItemDelegate(m_rowDelegate);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The kind, size and date show whole in every language (a page holds few rows); the name
    // takes what is left.
    for (const int column : {1, 2, 3, LibraryContentsModel::kLocationColumn})
        m_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // The folder a search found the file in stands before its date; the actions come last.
    m_table->horizontalHeader()->moveSection(LibraryContentsModel::kLocationColumn, 3);
    m_table->horizontalHeader()->setSectionResizeMode(LibraryContentsModel::kActionsColumn, QHeaderView::Fixed);
    m_table->horizontalHeader()->resizeSection(LibraryContentsModel::kActionsColumn, 40);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setDragEnabled(true);
    m_table->setDragDropMode(QAbstractItemView::DragOnly);
}

void LibraryContentsPane::buildContentsGrid(QWidget* box)
{
    auto* grid = new LibraryDragSourceView<QListView>(box);
    grid->startItemDrag = [this] { startItemDrag(); };
    grid->pressItem = [this](const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
        Q_EMIT itemPressed(index.data(kNodeRole).toString(), modifiers);
    };
    m_grid = grid;
    m_grid->setObjectName(QStringLiteral("library_contents_grid"));
    m_grid->setModel(m_cards);
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setSpacing(0);
    m_grid->setUniformItemSizes(true);
    m_cardDelegate = new LibraryContentsDelegate(LibraryContentsDelegate::Shape::card, m_grid);
    m_grid->setItemDelegate(m_cardDelegate);
    m_grid->setGridSize(QSize(240 + LibraryContentsDelegate::kCardGap,
                              LibraryContentsDelegate::kCardHeight + LibraryContentsDelegate::kCardGap));
    // The cards follow the grid's width, and a card's file-actions glyph answers its press here.
    grid->viewportEvents = [this](QEvent* event) { return gridViewportEvent(event); };
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Cards travel onto the folder tree as rows do.
    m_grid->setMovement(QListView::Static);
    m_grid->setDragEnabled(true);
    m_grid->setDragDropMode(QAbstractItemView::DragOnly);
}

void LibraryContentsPane::buildEmptyState(QWidget* box)
{
    // The empty state: what is (not) here and the way on, adding files or, in a search, clearing it.
    m_empty = new QWidget(box);
    m_empty->setObjectName(QStringLiteral("library_empty_state"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    auto* emptyIcon = new QLabel(m_empty);
    emptyIcon->setObjectName(QStringLiteral("library_empty_icon"));
    emptyIcon->setPixmap(AppIcon::icon(QStringLiteral("video_library"),
                                       QColor::fromRgba(AppTheme::installed().roles.textMuted), 48)
                             .pixmap(48, 48));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    m_emptyText = wrappedBodyLabel(QString(), m_empty);
    m_emptyText->setObjectName(QStringLiteral("library_empty"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText);
    m_emptyAddFiles = new QPushButton(m_empty);
    m_emptyAddFiles->setObjectName(QStringLiteral("library_add_files_empty"));
    m_emptyAddFiles->setProperty("variant", QStringLiteral("filled"));
    connect(m_emptyAddFiles, &QPushButton::clicked, this, &LibraryContentsPane::addFilesRequested);
    emptyColumn->addWidget(m_emptyAddFiles, 0, Qt::AlignHCenter);
    m_emptyClearSearch = new QPushButton(m_empty);
    m_emptyClearSearch->setObjectName(QStringLiteral("library_clear_search_empty"));
    m_emptyClearSearch->setProperty("variant", QStringLiteral("outlined"));
    connect(m_emptyClearSearch, &QPushButton::clicked, this, &LibraryContentsPane::clearSearchRequested);
    emptyColumn->addWidget(m_emptyClearSearch, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
}

void LibraryContentsPane::wireContentsRows()
{
    // A folder opens on a click; a file on a double click (in the table only where it is not compact).
    auto activate = [this](int kind, const QString& id) {
        if (kind == kItemRow)
            Q_EMIT itemOpened(id);
    };
    auto onRow = [](auto act) {
        return [act](const QModelIndex& index) {
            if (index.isValid())
                act(index.data(kKindRole).toInt(), index.data(kNodeRole).toString());
        };
    };
    // A compact table's double click is two clicks that select; Enter still opens.
    connect(m_table, &QTableView::doubleClicked, this, [this, onRow, activate](const QModelIndex& index) {
        if (!m_narrow)
            onRow(activate)(index);
    });
    connect(m_grid, &QListView::doubleClicked, this, onRow(activate));
    auto chosenChanged = [this] {
        if (!m_rebuilding)
            Q_EMIT selectionChanged(selectedItemIds());
    };
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, chosenChanged);
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, chosenChanged);
    // A plain click where the inline inspector does not fit opens the compact one.
    auto clicked = [this](int kind, const QString& id) {
        if (kind == kFolderRow && QGuiApplication::keyboardModifiers() == Qt::NoModifier) {
            // After the click is through: opening the folder replaces the rows under the pointer.
            QTimer::singleShot(0, this, [this, id] { Q_EMIT folderOpened(id); });
            return;
        }
        if (kind == kItemRow && QGuiApplication::keyboardModifiers() == Qt::NoModifier && selectedItemIds() == QStringList{id})
            Q_EMIT itemClickedAlone(id);
    };
    connect(m_table, &QTableView::clicked, this, onRow(clicked));
    connect(m_grid, &QListView::clicked, this, onRow(clicked));
    connect(m_table, &QTableView::customContextMenuRequested, this, &LibraryContentsPane::menuRequested);
    connect(m_grid, &QListView::customContextMenuRequested, this, &LibraryContentsPane::menuRequested);
}

QWidget* LibraryContentsPane::buildFooter(QWidget* box)
{
    // The footer: a bar 44 high with the count, the chosen files and the pager.
    auto* footer = new QWidget(box);
    footer->setObjectName(QStringLiteral("library_footer"));
    footer->setFixedHeight(44);
    auto* pager = new QHBoxLayout(footer);
    pager->setContentsMargins(0, 0, 0, 0);
    m_itemCountLabel = new QLabel(box);
    m_itemCountLabel->setObjectName(QStringLiteral("library_item_count"));
    pager->addWidget(m_itemCountLabel);
    m_footerSelected = new QLabel(box);
    m_footerSelected->setObjectName(QStringLiteral("library_selected_count"));
    m_footerSelected->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor::fromRgba(AppTheme::installed().scheme.primary).name()));
    m_footerSelected->hide();
    pager->addSpacing(12);
    pager->addWidget(m_footerSelected);
    pager->addStretch(1);
    // The pager's arrows point back and on in the reading direction.
    m_prevPage = libraryIconButton(box, QStringLiteral("library_previous_page"), QStyle::SP_ArrowLeft);
    m_prevPage->setIcon(AppIcon::followingDirection(m_prevPage->icon()));
    m_pageLabel = new QLabel(box);
    m_pageLabel->setObjectName(QStringLiteral("library_page_label"));
    m_nextPage = libraryIconButton(box, QStringLiteral("library_next_page"), QStyle::SP_ArrowRight);
    m_nextPage->setIcon(AppIcon::followingDirection(m_nextPage->icon()));
    connect(m_prevPage, &QToolButton::clicked, this, &LibraryContentsPane::previousPageRequested);
    connect(m_nextPage, &QToolButton::clicked, this, &LibraryContentsPane::nextPageRequested);
    pager->addWidget(m_prevPage);
    pager->addWidget(m_pageLabel);
    pager->addWidget(m_nextPage);
    return footer;
}

void LibraryContentsPane::rebuildContents()
{
    m_rebuilding = true;
    // While a page loads, or when it could not be read, the rows of the page before stay as they
    // were behind the placeholder (so that the selection survives a new sort), and only the footer
    // follows.
    if (!m_page.loaded || m_page.error) {
        if (m_page.error)
            m_loadFailed->setText(lx(QStringLiteral("loadLibraryFailed"), {{QStringLiteral("error"), *m_page.error}}));
        m_searchStrip->hide();
        m_contentsStack->setCurrentWidget(m_page.error ? static_cast<QWidget*>(m_loadFailed) : m_loadingRows);
        refreshFooter();
        m_rebuilding = false;
        return;
    }
    const QList<LibraryCollection> folders = m_page.page == 0 ? m_page.folders : QList<LibraryCollection>();
    // A compact table shows the kind and size under the name instead of in their columns.
    const bool compact = m_narrow;
    m_rowsCompact = compact;
    QList<LibraryContentsRow> rows;
    rows.reserve(folders.size() + m_page.items.size());
    for (const LibraryCollection& folder : folders) {
        LibraryContentsRow& row = rows.emplace_back();
        row.kind = kFolderRow;
        row.id = folder.id;
        row.icon = style()->standardIcon(QStyle::SP_DirIcon);
        row.iconKey = QStyle::SP_DirIcon;
        setRunColumn(row, 0, folder.name);
        row.shown[1] = lx(QStringLiteral("folder"));
        row.shown[2] = lxp(QStringLiteral("itemCount"), m_page.directCounts.value(folder.id, 0));
        setRunColumn(row, 3, libraryDateText(folder.updatedAt));
        if (compact)
            row.secondLine = row.shown[2];
        row.caption = row.shown[2] + QStringLiteral("  ·  ") + row.shown[3];
    }
    for (const LibraryMediaItem& item : m_page.items) {
        // Only the disk decides: a record still reading "missing" or "pending" for a file that is
        // there shows its picture, and a file gone shows the mark whatever its record says.
        const bool gone = !QFileInfo::exists(item.fullPath());
        LibraryContentsRow& row = rows.emplace_back();
        row.kind = kItemRow;
        row.id = item.id;
        QString wanted;
        row.pictureFile = libraryLocalThumbnail(item, m_thumbnailsFailed, &wanted);
        if (!wanted.isEmpty())
            fetchRowThumbnail(wanted);
        if (gone) {
            row.icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
            row.iconKey = QStyle::SP_MessageBoxWarning;
        } else {
            row.icon = QIcon(libraryRowThumbnail(row.pictureFile, row.iconKey));
        }
        setRunColumn(row, 0, item.displayTitle());
        row.tip = leftToRightRun(item.fullPath()) + (gone ? QStringLiteral("\n") + lx(QStringLiteral("missing")) : QString());
        // The extension in capitals, then the kind: "MP4 Video"; a name without one starts with the blank.
        const int dot = item.filename.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot < 0 ? QString() : item.filename.mid(dot + 1).toUpper();
        row.shown[1] = extension + QLatin1Char(' ') + itemKind(item);
        setRunColumn(row, 2, FileUtils::formatBytes(item.sizeBytes));
        // Only a file known to be gone from the disk reads "missing" in its second line and caption.
        row.missing = gone;
        if (compact) {
            QStringList parts{extension};
            if (item.download)
                if (const std::optional<QString> duration = item.download->formattedDuration())
                    parts << *duration;
            if (gone)
                parts << lx(QStringLiteral("missing"));
            row.secondLine = parts.join(QStringLiteral("  ·  "));
        }
        row.caption = gone ? lx(QStringLiteral("missing")) : leftToRightRun(FileUtils::formatBytes(item.sizeBytes));
        setRunColumn(row, 3, libraryDateText(item.updatedAt));
        if (m_page.searchActive)
            setRunColumn(row, LibraryContentsModel::kLocationColumn, libraryRootLabel(item.path));
    }
    // The rows that stay keep their selection in both views; those gone leave it.
    m_contents->setRows(rows);
    for (int r = 0; r < int(rows.size()); ++r)
        m_table->verticalHeader()->resizeSection(r, rows[r].kind == kFolderRow ? kFolderRowHeight : kMediaRowHeight);
    // The kind, size and date columns take the width of their widest text at once: a row changed
    // in place does not make the header measure them.
    static_cast<ContentsHeader*>(m_table->horizontalHeader())->measureAgain();
    placeFileActionButtons();
    m_table->setColumnHidden(LibraryContentsModel::kLocationColumn, compact || !m_page.searchActive);
    m_table->setColumnHidden(1, compact);
    m_table->setColumnHidden(2, compact);
    m_searchStrip->setVisible(m_page.searchActive);
    const int row = int(rows.size());
    // A later page left empty shows its header, never the empty state.
    const bool empty = row == 0 && m_page.loaded && m_page.page == 0;
    m_emptyAddFiles->setVisible(!m_page.searchActive);
    m_emptyClearSearch->setVisible(m_page.searchActive);
    m_contentsStack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty)
                                            : m_gridView ? static_cast<QWidget*>(m_grid) : m_table);
    refreshFooter();
    m_rebuilding = false;
}

void LibraryContentsPane::fetchRowThumbnail(const QString& address)
{
    if (m_thumbnailsFetching.contains(address))
        return;
    m_thumbnailsFetching.insert(address);
    const DecodeBound bound = AppCachedImage::networkBound(kRowThumbnailSize.width(), kRowThumbnailSize.height(),
                                                           devicePixelRatioF());
    widgetImageCache().load(address, bound, this, [this, address](const QImage& image, const QString&) {
        m_thumbnailsFetching.remove(address);
        // A picture that cannot be had gives way to the next source, or to the movie icon.
        if (image.isNull())
            m_thumbnailsFailed.insert(address);
        if (m_thumbnailRebuildPending)
            return;
        m_thumbnailRebuildPending = true;
        QTimer::singleShot(0, this, [this] {
            m_thumbnailRebuildPending = false;
            rebuildContents();
        });
    });
}

void LibraryContentsPane::refreshFooter()
{
    // The count of the whole node: its items on every page and, outside a search, its folders.
    m_itemCountLabel->setText(m_page.countLoaded ? lxp(QStringLiteral("itemCount"), m_page.itemCount + (m_page.searchActive ? 0 : m_page.folders.size()))
                                            : lx(QStringLiteral("countingItems")));
    const LibraryPager pager = libraryPager(m_page.page, m_page.items.size(),
                                            m_page.countLoaded ? std::optional<qint64>(m_page.itemCount) : std::nullopt);
    const QString shownPage = QString::number(m_page.page + 1);
    m_pageLabel->setText(pager.pages ? lx(QStringLiteral("pageOf"), {{QStringLiteral("page"), shownPage},
                                                                    {QStringLiteral("pages"), QString::number(*pager.pages)}})
                                     : l10n(QStringLiteral("libraryExplorer.page"), {{QStringLiteral("page"), shownPage}}));
    m_prevPage->setEnabled(m_page.page > 0);
    m_nextPage->setEnabled(pager.hasNext);
}

void LibraryContentsPane::placeFileActionButtons()
{
    for (int at = 0; at < m_contents->rowCount(); ++at) {
        const LibraryContentsRow& shown = m_contents->rows().at(at);
        const QModelIndex cell = m_contents->index(at, LibraryContentsModel::kActionsColumn);
        const QString name = QStringLiteral("library_file_actions_") + shown.id;
        QWidget* present = m_table->indexWidget(cell);
        if (shown.kind != kItemRow) {
            if (present)
                m_table->setIndexWidget(cell, nullptr);
            continue;
        }
        if (present && present->objectName() == name)
            continue;
        auto* button = new QToolButton(m_table);
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setIcon(style()->standardIcon(QStyle::SP_TitleBarUnshadeButton));
        button->setToolTip(lx(QStringLiteral("fileActions")));
        button->setAccessibleName(lx(QStringLiteral("fileActions")));
        const QString id = shown.id;
        connect(button, &QToolButton::clicked, this,
                [this, button, id] { Q_EMIT fileActionsRequested(id, button->mapToGlobal(QPoint(0, button->height()))); });
        m_table->setIndexWidget(cell, button);
    }
}

QStringList LibraryContentsPane::draggedItemIds(const QString& pressedId) const
{
    const QStringList selected = selectedItemIds();
    return selected.contains(pressedId) ? selected : QStringList{pressedId};
}

void LibraryContentsPane::startItemDrag()
{
    QAbstractItemView* view = m_gridView ? static_cast<QAbstractItemView*>(m_grid) : m_table;
    const QModelIndex pressed = view->currentIndex();
    if (!pressed.isValid() || pressed.data(kKindRole).toInt() != kItemRow)
        return;
    const QStringList ids = draggedItemIds(pressed.data(kNodeRole).toString());
    auto* data = new QMimeData;
    data->setData(kMediaIdsMime, ids.join(QLatin1Char('\n')).toUtf8());
    QPointer<QDrag> drag = new QDrag(view);
    drag->setMimeData(data);
    drag->setPixmap(libraryDragChip(ids.size(), font(), devicePixelRatioF()));
    // The chip hangs from the pointer.
    drag->setHotSpot(QPoint(-12, -12));
    const QSet<QString> dragged(ids.begin(), ids.end());
    m_rowDelegate->setDragged(dragged);
    m_cardDelegate->setDragged(dragged);
    view->viewport()->update();
    QPointer<LibraryContentsPane> self(this);
    drag->exec(Qt::MoveAction);
    if (!self)
        return;
    m_rowDelegate->setDragged({});
    m_cardDelegate->setDragged({});
    view->viewport()->update();
}

void LibraryContentsPane::fitCards()
{
    const int widest = m_narrow ? 210 : 240;
    const int width = LibraryContentsDelegate::cardWidthFor(m_grid->viewport()->width(), widest);
    const QSize cell(width + LibraryContentsDelegate::kCardGap,
                     LibraryContentsDelegate::kCardHeight + LibraryContentsDelegate::kCardGap);
    if (m_cardDelegate->cardWidth() == width && m_grid->gridSize() == cell)
        return;
    m_cardDelegate->setCardWidth(width);
    m_grid->setGridSize(cell);
}

QStringList LibraryContentsPane::selectedItemIds() const
{
    QStringList ids;
    const QModelIndexList rows = m_gridView ? m_grid->selectionModel()->selectedIndexes()
                                            : m_table->selectionModel()->selectedRows();
    for (const QModelIndex& index : rows) {
        if (index.column() == 0 && index.data(kKindRole).toInt() == kItemRow)
            ids << index.data(kNodeRole).toString();
    }
    return ids;
}

void LibraryContentsPane::markSelected(const QStringList& mediaIds)
{
    const QSet<QString> wanted(mediaIds.begin(), mediaIds.end());
    QItemSelection rows;
    QItemSelection cards;
    for (int row = 0; row < m_contents->rowCount(); ++row) {
        const LibraryContentsRow& shown = m_contents->rows().at(row);
        if (shown.kind != kItemRow || !wanted.contains(shown.id))
            continue;
        rows.select(m_contents->index(row, 0), m_contents->index(row, LibraryContentsModel::kColumns - 1));
        cards.select(m_cards->index(row, 0), m_cards->index(row, 0));
    }
    m_rebuilding = true;
    m_table->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    m_grid->selectionModel()->select(cards, QItemSelectionModel::ClearAndSelect);
    m_rebuilding = false;
}

void LibraryContentsPane::clearMarks()
{
    m_rebuilding = true;
    m_table->clearSelection();
    m_grid->clearSelection();
    m_rebuilding = false;
}

void LibraryContentsPane::showPage(LibraryContentsPage page)
{
    m_page = std::move(page);
    rebuildContents();
}

void LibraryContentsPane::setGridView(bool grid)
{
    m_gridView = grid;
}

void LibraryContentsPane::showSelectedCount(qint64 selected)
{
    m_footerSelected->setVisible(selected > 0);
    m_footerSelected->setText(lxp(QStringLiteral("selectedPlain"), selected));
}

void LibraryContentsPane::retintSelectedCount(const QColor& primary)
{
    m_footerSelected->setStyleSheet(QStringLiteral("color: %1;").arg(primary.name()));
}

void LibraryContentsPane::tintPager(const QColor& ink)
{
    for (const auto& [button, glyph] :
         {std::pair{m_prevPage, QStringLiteral("chevron_left")}, std::pair{m_nextPage, QStringLiteral("chevron_right")}}) {
        button->setIconSize(QSize(20, 20));
        button->setIcon(AppIcon::icon(glyph, ink, 20));
    }
}

void LibraryContentsPane::retranslate()
{
    for (const auto& [button, key] : {std::pair{m_prevPage, QStringLiteral("playlistExecution.previousPage")},
                                      std::pair{m_nextPage, QStringLiteral("playlistExecution.nextPage")}}) {
        button->setToolTip(l10n(key));
        button->setAccessibleName(l10n(key));
    }
    m_contents->setHeaderLabels({lx(QStringLiteral("name")), lx(QStringLiteral("type")), lx(QStringLiteral("size")),
                                 lx(QStringLiteral("modified")), lx(QStringLiteral("location")), QString()});
    m_emptyText->setText(lx(QStringLiteral("noMediaInLocation")));
    m_emptyAddFiles->setText(lx(QStringLiteral("addFiles")));
    m_emptyClearSearch->setText(l10n(QStringLiteral("common.clear")));
    m_searchStrip->setText(lx(QStringLiteral("searchResults")));
}

bool LibraryContentsPane::gridViewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
        fitCards();
    // A card's file-actions glyph opens its menu where it is pressed, before a selection could
    // open the inspector and move the cards from under the pointer.
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex card = m_grid->indexAt(mouse->position().toPoint());
    if (mouse->button() != Qt::LeftButton || !card.isValid() || card.data(kKindRole).toInt() != kItemRow ||
        !LibraryContentsDelegate::cardActionsRect(m_grid->visualRect(card), m_grid->layoutDirection())
             .contains(mouse->position().toPoint()))
        return false;
    Q_EMIT fileActionsRequested(card.data(kNodeRole).toString(), m_grid->viewport()->mapToGlobal(mouse->position().toPoint()));
    return true;
}

} // namespace tarvo

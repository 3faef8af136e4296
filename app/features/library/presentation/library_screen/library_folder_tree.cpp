// The library screen's folder tree: the view that paints its rows, the pane around it with its
// filter and new-folder command, and the bringing of the tree in line with the collections.
#include "features/library/presentation/library_screen/library_folder_tree.h"

#include "features/library/presentation/library_screen/library_item_texts.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/keyed_tree_model.h"
#include "features/library/presentation/library_screen/library_screen_shared.h"

#include "core/theme/app_typography.h"

#include <QHelpEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVariantAnimation>
#include <algorithm>
#include <QMouseEvent>
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace tarvo {

using namespace library_screen;

namespace {

// The folder tree: rows 38 high painted by its delegate, the chosen row's accent fill easing in
// while the row left eases out, each row's open toggle inside the row, and a bordered row while a
// drag of media rests on it (the screen names that row under the property "libraryDropKey").
class LibraryFolderTreeView : public QTreeView {
public:
    // The toggle is 6 shorter than the row, so `toggleRect()` leaves 3 above and 3 below it: (38 -
    // 32) / 2 = 3. The delegate lays out its glyphs with these same constants, so the area that
    // answers a press and the drawn arrow move together.
    static constexpr int kRowHeight = 38;
    static constexpr int kToggleSize = 32;
    static constexpr int kRowStart = 8;
    // The user's opening or closing of a node through its toggle.
    std::function<void(const QString&)> toggle;

    explicit LibraryFolderTreeView(QWidget* parent) : QTreeView(parent)
    {
        setRootIsDecorated(false);
        setUniformRowHeights(true);
        setExpandsOnDoubleClick(false);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        viewport()->setCursor(Qt::PointingHandCursor);
        // One animation from 0 to 1 serves two rows at once: the chosen row takes the progress as
        // its fill and the row left takes 1 minus it.
        m_fill = new QVariantAnimation(this);
        m_fill->setStartValue(0.0);
        m_fill->setEndValue(1.0);
        connect(m_fill, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_fillProgress = value.toDouble();
            viewport()->update();
        });
        m_scroll = new QVariantAnimation(this);
        m_scroll->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            // `setValue()` emits the bar's `valueChanged` before it returns. The flag marks that
            // change as the animation's own; without it the handler below would stop the animation
            // at its first step.
            m_scrolling = true;
            verticalScrollBar()->setValue(value.toInt());
            m_scrolling = false;
        });
        // Any other scroll (the wheel, the bar, a key) takes over from the one under way.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (!m_scrolling)
                m_scroll->stop();
        });
    }

    // The key is kept in column 0, so an index in any column finds it. An invalid index gives an
    // empty string, which the callers count on when the pointer is over no row.
    static QString keyOf(const QModelIndex& index) { return index.siblingAtColumn(0).data(kNodeRole).toString(); }

    // Whether the row has rows of its own below it (the line saying there are none is not one).
    bool listsChildren(const QModelIndex& index) const
    {
        // Example: a root holding only the "no folders" line has one row with that line's key and
        // gives false; a root with one real folder gives true. Rows for which this is false get no
        // arrow and no toggle area.
        const QModelIndex first = index.siblingAtColumn(0);
        const int rows = model()->rowCount(first);
        return rows > 1 || (rows == 1 && keyOf(model()->index(0, 0, first)) != kTreeEmptyLineId);
    }

    QString chosenKey() const { return m_chosen; }
    // How far the accent fill of this row has come: 1 for the chosen row once eased in.
    double fillOf(const QString& key) const
    {
        // `m_chosen` and `m_left` are empty until rows have been chosen, so a row without a key
        // would otherwise match them and be painted as chosen.
        if (key.isEmpty())
            return 0;
        if (key == m_chosen)
            return m_fillProgress;
        if (key == m_left)
            return 1 - m_fillProgress;
        return 0;
    }
    // Moves the accent fill to another row; an empty key leaves no row filled. Only two rows are
    // tracked: when C is chosen while B still eases in after A, B becomes the row easing out and A
    // loses its fill at once. Choosing the same key again returns early, so a refresh doesn't
    // restart an easing under way.
    void choose(const QString& key)
    {
        if (key == m_chosen)
            return;
        // The old key has to be saved before it is overwritten, since it names the row that eases
        // out.
        m_left = m_chosen;
        m_chosen = key;
        m_fill->stop();
        const int ms = AppTransitions::durationMs();
        // With no duration the change is drawn in one step: progress 1 gives the new row its full
        // fill and the old one 1 - 1 = 0. The animation doesn't run here, so the repaint must be
        // asked for.
        if (ms <= 0) {
            m_fillProgress = 1;
            viewport()->update();
            return;
        }
        m_fillProgress = 0;
        m_fill->setDuration(ms);
        m_fill->start();
    }
    QVariantAnimation* scrollAnimation() const { return m_scroll; }
    // Brings the row to the middle of the tree over 180 ms.
    void scrollToMiddle(const QModelIndex& index)
    {
        // A row under a closed parent has no valid rectangle, and then the tree stays where it is.
        // Parents therefore have to be open before this is called.
        const QRect row = visualRect(index);
        if (!row.isValid())
            return;
        QScrollBar* bar = verticalScrollBar();
        // The bar counts pixels because of `ScrollPerPixel`, so row positions in the viewport can
        // be added to its value. With the bar at 100, a viewport 400 high and the row's centre at
        // 350, the target is 100 + 350 - 200 = 250. Rows near either end can't reach the middle,
        // hence the clamp.
        const int target =
            std::clamp(bar->value() + row.center().y() - viewport()->height() / 2, bar->minimum(), bar->maximum());
        m_scroll->stop();
        const int ms = AppTransitions::durationMs(180);
        if (ms <= 0 || target == bar->value()) {
            // The jump is flagged like the animated steps, so that it isn't taken for a scroll by
            // the user.
            m_scrolling = true;
            bar->setValue(target);
            m_scrolling = false;
            return;
        }
        m_scroll->setDuration(ms);
        m_scroll->setStartValue(bar->value());
        m_scroll->setEndValue(target);
        m_scroll->start();
    }
    // Where a row's open toggle sits: after the row's start space, at its reading end in a
    // right-to-left layout.
    QRect toggleRect(const QModelIndex& index) const
    {
        // The cell of column 0 already starts after the level's indentation, so the toggle moves
        // inwards with depth.
        const QRect cell = visualRect(index.siblingAtColumn(0));
        const int top = cell.top() + (cell.height() - kToggleSize) / 2;
        if (layoutDirection() == Qt::RightToLeft)
            return QRect(cell.right() + 1 - kRowStart - kToggleSize, top, kToggleSize, kToggleSize);
        return QRect(cell.left() + kRowStart, top, kToggleSize, kToggleSize);
    }

protected:
    // Left empty because the delegate paints the arrow inside the cell; the style's own branch
    // marks would appear beside it.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        // The line saying there are no folders is passed over.
        QModelIndex next = QTreeView::moveCursor(action, modifiers);
        // An invalid index has an empty key and so is handed back as it came.
        if (keyOf(next) != kTreeEmptyLineId)
            return next;
        const QModelIndex beyond = action == MoveUp || action == MovePrevious || action == MovePageUp
                                       ? indexAbove(next)
                                       : indexBelow(next);
        // Skipping goes on in the direction of the key. Right is the exception: from the root it
        // would enter the line, and the row after that is no child of the root, so the current row
        // stays. It also stays when nothing lies beyond the line.
        return beyond.isValid() && action != MoveRight ? beyond : currentIndex();
    }

    // Presses on the "no folders" line and on a toggle never reach the base view, so they neither
    // move the current row nor select anything. Opening a folder by its toggle thus leaves the
    // chosen node alone. Other buttons on a toggle are swallowed without effect.
    void mousePressEvent(QMouseEvent* event) override
    {
        const QModelIndex at = indexAt(event->position().toPoint());
        if (at.isValid() && keyOf(at) == kTreeEmptyLineId) {
            event->accept();
            return;
        }
        if (onToggle(at, event->position().toPoint())) {
            if (event->button() == Qt::LeftButton && toggle)
                toggle(keyOf(at));
            event->accept();
            return;
        }
        QTreeView::mousePressEvent(event);
    }
    // The base view turns a release into `clicked`, which chooses the node. Releases are therefore
    // filtered by the same two conditions as presses; a press that began on a row's name and ends
    // on its toggle chooses nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QModelIndex at = indexAt(event->position().toPoint());
        if ((at.isValid() && keyOf(at) == kTreeEmptyLineId) || onToggle(at, event->position().toPoint())) {
            event->accept();
            return;
        }
        QTreeView::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const QModelIndex at = indexAt(event->position().toPoint());
        if ((at.isValid() && keyOf(at) == kTreeEmptyLineId) || onToggle(at, event->position().toPoint())) {
            // The second press of a quick pair arrives as a double click instead of a press.
            // Passing it on as a press makes two fast clicks on a toggle open the row and close it
            // again.
            mousePressEvent(event);
            return;
        }
        QTreeView::mouseDoubleClickEvent(event);
    }

    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QModelIndex at = indexAt(help->pos());
            // The tip says what a press would do now, and handing over the toggle's rectangle lets
            // it vanish when the pointer leaves that area. Elsewhere in the row the base view
            // answers with the item's own tip.
            if (onToggle(at, help->pos())) {
                QToolTip::showText(help->globalPos(),
                                   l10n(isExpanded(at.siblingAtColumn(0)) ? QStringLiteral("common.collapse")
                                                                          : QStringLiteral("common.expand")),
                                   viewport(), toggleRect(at));
                return true;
            }
        }
        return QTreeView::viewportEvent(event);
    }

    // Paints a row in three layers: the accent fill, the cells over it, and last a border for a
    // drop target or the keyboard's row. The order matters, as the fill would cover the text if it
    // came later.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString key = keyOf(index);
        const AppThemeData theme = AppTheme::installed();
        const int columns = model()->columnCount(index.parent());
        // The fill and the borders span the visible cells joined together. Column 0 starts after
        // the indentation, so the shape of a nested row is shorter than that of its parent.
        QRect row = visualRect(index.siblingAtColumn(0));
        for (int column = 1; column < columns; ++column) {
            if (!isColumnHidden(column))
                row = row.united(visualRect(index.siblingAtColumn(column)));
        }
        row.setTop(option.rect.top());
        row.setHeight(option.rect.height());
        QColor accent = QColor::fromRgb(theme.roles.accent);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (const double fill = fillOf(key); fill > 0) {
            QColor tint = accent;
            // The tint is never stronger than 12 percent; halfway through the easing, both the
            // entering and the leaving row have 0.12 * 0.5 = 0.06.
            tint.setAlphaF(0.12 * fill);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(row), 5, 5);
            painter->fillPath(shape, tint);
        }
        painter->restore();
        // The cells are the delegate's alone: the style's own selection colour is never drawn.
        for (int column = 0; column < columns; ++column) {
            if (isColumnHidden(column))
                continue;
            const QModelIndex cell = index.siblingAtColumn(column);
            QStyleOptionViewItem cellOption = option;
            // The option describes the whole row, while the delegate measures from the rectangle
            // it gets, so each cell needs its own.
            cellOption.rect = visualRect(cell);
            cellOption.state &= ~QStyle::State_Selected;
            itemDelegateForIndex(cell)->paint(painter, cellOption, cell);
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The property is read at each paint, so a change to it shows when the viewport is next
        // repainted. A drop target takes precedence over the focus ring, and the key must not be
        // empty, or a row without one would match an unset property.
        if (!key.isEmpty() && key == property("libraryDropKey").toString()) {
            painter->setPen(QPen(accent, 1.5));
            painter->setBrush(Qt::NoBrush);
            // Moving the outline in by half the pen's width, 1.5 / 2 = 0.75, keeps the whole
            // stroke inside the row, where neighbours don't paint over it. The focus ring does the
            // same with 0.5 for its pen of 1.
            painter->drawRoundedRect(QRectF(row).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
        } else if (hasFocus() && currentIndex().isValid() && index.siblingAtColumn(0) == currentIndex().siblingAtColumn(0)) {
            painter->setPen(QPen(QColor::fromRgb(theme.roles.focus), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        }
        painter->restore();
    }

private:
    bool onToggle(const QModelIndex& at, const QPoint& point) const
    {
        // A row without children has no toggle, so the same spot on it behaves like the rest of
        // the row and chooses it.
        return at.isValid() && listsChildren(at) && toggleRect(at).contains(point);
    }

    QVariantAnimation* m_fill = nullptr;
    QVariantAnimation* m_scroll = nullptr;
    // 1 is the resting state: the chosen row is fully filled and `m_left`, which keeps its key
    // after the easing, has a fill of 0.
    double m_fillProgress = 1;
    bool m_scrolling = false;
    QString m_chosen;
    QString m_left;
};

// One row of the folder tree along the reading direction: the start space, the open toggle (or
// its room), the folder glyph (18, in the accent when chosen, else muted), the name on one line
// (in the accent and medium weight when chosen); the count in its own column in the muted colour.
class LibraryFolderTreeDelegate : public QStyledItemDelegate {
public:
    explicit LibraryFolderTreeDelegate(LibraryFolderTreeView* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    static QFont rowFont(const QFont& base) { return AppTypography::textTheme().bodySmall.font(base); }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The header fits column 1 to this width. `paint()` keeps 4 free at the end, so the
        // remaining 4 separate the count from the name.
        if (index.column() == 1)
            return QSize(QFontMetrics(rowFont(option.font)).horizontalAdvance(index.data().toString()) + 8,
                         LibraryFolderTreeView::kRowHeight);
        if (index.column() == 2)
            return QSize(36, LibraryFolderTreeView::kRowHeight);
        QFont font = rowFont(option.font);
        // The name is measured in the medium weight even when the row isn't chosen, so that
        // choosing it, which makes it wider, needs no new size. A name 60 wide gives 8 + 32 + 18 +
        // 8 + 60 + 4 = 130.
        font.setWeight(QFont::Medium);
        const int width = LibraryFolderTreeView::kRowStart + LibraryFolderTreeView::kToggleSize + 18 + 8 +
                          QFontMetrics(font).horizontalAdvance(index.data().toString()) + 4;
        return QSize(width, LibraryFolderTreeView::kRowHeight);
    }

    // Column 1 draws the count and column 2 draws nothing, since a button widget sits there.
    // Column 0 moves `x` along the row from the reading start: 8 for the toggle, 40 for the folder
    // glyph, 66 for the name. Colours come from the theme at each paint, so a theme change needs
    // only a repaint.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const AppThemeData theme = AppTheme::installed();
        const bool rtl = option.direction == Qt::RightToLeft;
        const QString key = LibraryFolderTreeView::keyOf(index);
        const bool chosen = !key.isEmpty() && key == m_tree->chosenKey();
        const QColor accent = QColor::fromRgb(theme.roles.accent);
        const QColor muted = QColor::fromRgb(theme.roles.textMuted);
        const QColor ink = QColor::fromRgb(theme.roles.textPrimary);
        const QRect cell = option.rect;
        // A span of the row measured from its reading start.
        const auto span = [&](int start, int width) {
            return rtl ? QRect(cell.right() + 1 - start - width, cell.top(), width, cell.height())
                       : QRect(cell.left() + start, cell.top(), width, cell.height());
        };
        // `AlignAbsolute` keeps the painter from swapping left and right by itself in a
        // right-to-left layout; the side has already been picked here and would otherwise be
        // mirrored twice.
        const Qt::Alignment leading = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        QFont font = rowFont(option.font);
        painter->save();
        if (index.column() == 1) {
            painter->setFont(font);
            painter->setPen(muted);
            painter->drawText(span(0, cell.width() - 4), Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight),
                              index.data().toString());
            painter->restore();
            return;
        }
        if (index.column() != 0) {
            painter->restore();
            return;
        }
        int x = LibraryFolderTreeView::kRowStart;
        if (key == kTreeEmptyLineId) {
            // The line has no toggle or glyph, but its text begins at 40, where the folder glyphs
            // of other rows at its level begin.
            x += LibraryFolderTreeView::kToggleSize;
            painter->setFont(font);
            painter->setPen(muted);
            // In a very narrow pane the room left can fall below zero; the width is then held at
            // 0.
            const QRect line = span(x, std::max(0, cell.width() - x - 4));
            painter->drawText(line, leading, QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, line.width()));
            painter->restore();
            return;
        }
        const bool children = m_tree->listsChildren(index);
        const bool open = m_tree->isExpanded(index);
        if (children) {
            const QRect box = span(x, LibraryFolderTreeView::kToggleSize);
            AppIcon::icon(open ? QStringLiteral("keyboard_arrow_down") : QStringLiteral("chevron_right"), muted, 18)
                .paint(painter, QRect(box.center() - QPoint(9, 8), QSize(18, 18)));
        }
        x += LibraryFolderTreeView::kToggleSize;
        // System rows go without a folder glyph, yet `x` still advances past its room below, so
        // their names line up with the root's.
        if (!key.startsWith(kSystemPrefix)) {
            // The root shows an open folder whenever it is expanded, even if it holds only the "no
            // folders" line. Other folders need real children as well, because an empty folder may
            // still be marked as expanded.
            const bool shownOpen = key == kRootNodeId ? open : children && open;
            const QRect box = span(x, 18);
            // `center()` rounds down: a row from 0 to 37 has its centre at 18, and 18 - 8 = 10
            // leaves 10 above and 10 below the glyph of 18.
            AppIcon::paint(*painter, QRectF(box.left(), box.center().y() - 8, 18, 18),
                           shownOpen ? QStringLiteral("folder_open") : QStringLiteral("folder"), chosen ? accent : muted);
        }
        x += 18 + 8;
        font.setWeight(chosen ? QFont::Medium : QFont::Normal);
        painter->setFont(font);
        painter->setPen(chosen ? accent : ink);
        // The weight is set before this point because the elision must be measured in the font
        // that draws the name.
        const QRect label = span(x, std::max(0, cell.width() - x - 4));
        painter->drawText(label, leading, QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, label.width()));
        painter->restore();
    }

private:
    LibraryFolderTreeView* m_tree;
};

} // namespace

// Builds the pane without rows or texts: icons are set by `retint()` at the end, the fixed texts
// come from `retranslate()` and the rows from `showFolders()`. The search text lives in the shared
// state, which `refresh()` and `applyFolderFilter()` read.
LibraryFolderTree::LibraryFolderTree(std::shared_ptr<LibraryExplorerState> state, QWidget* parent)
    : QWidget(parent), m_state(std::move(state))
{
    m_expanded.insert(kRootNodeId);
    auto* pane = this;
    setObjectName(QStringLiteral("library_collections_pane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(8);
    m_folderFilter = new QLineEdit(pane);
    m_folderFilter->setObjectName(QStringLiteral("library_folder_search"));
    m_folderFilter->setFixedHeight(40);
    m_folderFilterIcon = m_folderFilter->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_folderFilterIcon->setObjectName(QStringLiteral("library_folder_search_icon"));
    // The field's own clear button, shown while there is a search to clear.
    m_folderFilterClear = m_folderFilter->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_folderFilterClear->setObjectName(QStringLiteral("library_folder_search_clear"));
    // The earlier search is put back before `textChanged` is connected, so restoring it isn't
    // reported to the state as a new search. For the same reason the clear button's visibility has
    // to be set by hand once.
    m_folderFilter->setText(m_state->folderSearch());
    m_folderFilterClear->setVisible(!m_folderFilter->text().isEmpty());
    // Clearing goes through `textChanged`, which both hides the button and empties the state's
    // search.
    connect(m_folderFilterClear, &QAction::triggered, this, [this] { m_folderFilter->clear(); });
    connect(m_folderFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_folderFilterClear->setVisible(!text.isEmpty());
        m_state->setFolderSearch(text);
    });
    searchRow->addWidget(m_folderFilter, 1);
    m_treeNewFolder = new QPushButton(pane);
    m_treeNewFolder->setObjectName(QStringLiteral("library_tree_new_folder"));
    m_treeNewFolder->setProperty("variant", QStringLiteral("outlined"));
    // A square icon button: the sheet's minimum for buttons with text would widen it.
    m_treeNewFolder->setStyleSheet(
        QStringLiteral("QPushButton { min-width: 38px; max-width: 38px; min-height: 38px; max-height: 38px; padding: 0px; }"));
    m_treeNewFolder->setFixedSize(40, 40);
    m_treeNewFolder->setIconSize(QSize(20, 20));
    connect(m_treeNewFolder, &QPushButton::clicked, this, &LibraryFolderTree::newFolderRequested);
    searchRow->addWidget(m_treeNewFolder);
    column->addLayout(searchRow);
    auto* tree = new LibraryFolderTreeView(pane);
    m_tree = tree;
    m_tree->setObjectName(QStringLiteral("library_tree"));
    m_treeModel = new KeyedTreeModel(3, kNodeRole, m_tree);
    // The model has to be set before the lines below: the header has no sections to configure
    // without its columns, and the selection model connected further down is the one made for this
    // model.
    m_tree->setModel(m_treeModel);
    m_tree->setItemDelegate(new LibraryFolderTreeDelegate(tree));
    m_tree->setHeaderHidden(true);
    // Each level 14 further in than its parent.
    m_tree->setIndentation(14);
    // The name column takes the spare width. Were the last section stretched, the actions column
    // would grow instead of staying at 36.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setMinimumSectionSize(0);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tree->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_tree->header()->resizeSection(2, 36);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setAcceptDrops(true);
    // The view only reports the key; which rows are open is decided by `m_expanded`, so a toggle
    // goes through the same path as every other opening.
    tree->toggle = [this](const QString& id) { toggleNode(id); };
    const auto nodeId = [](const QModelIndex& index) { return index.siblingAtColumn(0).data(kNodeRole).toString(); };
    connect(m_tree, &QTreeView::clicked, this, [this, tree, nodeId](const QModelIndex& index) {
        if (m_rebuilding || !index.isValid() || nodeId(index) == kTreeEmptyLineId)
            return;
        // The id is copied before the signal because whoever answers may refresh the tree, after
        // which the old index can't be relied on. The row is looked up again by its key for the
        // scroll. The root and the system nodes have no collection and so don't scroll.
        const QString id = nodeId(index);
        Q_EMIT nodeChosen(selectionOfNode(id), true);
        // A folder picked with the pointer comes to the middle of the tree.
        if (collection(id))
            tree->scrollToMiddle(m_treeModel->indexOfKey(id));
    });
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, nodeId](const QModelIndex& index) {
                // Keys move the current row; the node follows it once the view has finished the
                // key, as selecting brings the tree in line again.
                if (m_rebuilding || !index.isValid() || !m_tree->hasFocus() || nodeId(index) == kTreeEmptyLineId)
                    return;
                const QString id = nodeId(index);
                // The id is carried over instead of the index, which may be stale by then. With
                // the pane as context, the call is dropped if the pane is destroyed first.
                QTimer::singleShot(0, this, [this, id] { Q_EMIT nodeChosen(selectionOfNode(id), false); });
            });
    // The view's own opening and closing (the root's arrow keys): the rows open again as the
    // screen holds them once the view is done.
    const auto opened = [this, nodeId](const QModelIndex& index, bool open) {
        // `applyFolderFilter()` expands rows itself and triggers these signals. Without the guard,
        // rows opened just for a search or for the way to the chosen folder would be recorded as
        // opened by the user.
        if (m_rebuilding)
            return;
        if (open)
            m_expanded.insert(nodeId(index));
        else
            m_expanded.remove(nodeId(index));
        QTimer::singleShot(0, this, [this] { applyFolderFilter(); });
    };
    connect(m_tree, &QTreeView::expanded, this, [opened](const QModelIndex& index) { opened(index, true); });
    connect(m_tree, &QTreeView::collapsed, this, [opened](const QModelIndex& index) { opened(index, false); });
    connect(m_tree, &QTreeView::customContextMenuRequested, this, &LibraryFolderTree::menuRequested);
    column->addWidget(m_tree, 1);
    // The tree's depth limit, said before a ninth level is refused.
    m_treeDepthHint = wrappedBodyLabel(QString(), pane);
    m_treeDepthHint->setObjectName(QStringLiteral("library_tree_depth_hint"));
    m_treeDepthHint->setProperty("role", QStringLiteral("muted"));
    column->addWidget(m_treeDepthHint);
    retint();
}

// Sets only the pane's fixed texts. The labels of system nodes, the "no folders" line and the tips
// of the row buttons are written by `refresh()`, so a change of language needs the folders shown
// again as well.
void LibraryFolderTree::retranslate()
{
    m_folderFilter->setPlaceholderText(lx(QStringLiteral("searchFolders")));
    m_folderFilterClear->setText(lx(QStringLiteral("clearFolderSearch")));
    m_folderFilterClear->setToolTip(lx(QStringLiteral("clearFolderSearch")));
    m_treeNewFolder->setToolTip(lx(QStringLiteral("newFolder")));
    m_treeNewFolder->setAccessibleName(lx(QStringLiteral("newFolder")));
    m_treeDepthHint->setText(lx(QStringLiteral("maximumEightLevels")));
}

// Takes over the whole data of the tree and redraws it. The three values are stored first because
// `refresh()` reads them from the members; a folder missing from the totals is counted as 0.
void LibraryFolderTree::showFolders(QList<LibraryCollection> collections, QHash<QString, qint64> totals, QString rootLabel)
{
    m_collections = std::move(collections);
    m_totals = std::move(totals);
    m_rootLabel = std::move(rootLabel);
    refresh();
}

// Returns a copy found by a linear search. Ids that are not in the list, such as a folder since
// removed, give `nullopt`.
std::optional<LibraryCollection> LibraryFolderTree::collection(const QString& id) const
{
    for (const LibraryCollection& c : m_collections) {
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}

void LibraryFolderTree::openNode(const QString& nodeId)
{
    // An id that has no row yet is kept too and takes effect when a later refresh brings the row.
    m_expanded.insert(nodeId);
    applyFolderFilter();
}

void LibraryFolderTree::retint()
{
    const QColor muted = QColor::fromRgb(installedRole(&AppSemanticColors::textMuted));
    const QColor ink = QColor::fromRgb(installedRole(&AppSemanticColors::textPrimary));
    m_folderFilterIcon->setIcon(AppIcon::icon(QStringLiteral("search"), muted, 20));
    m_folderFilterClear->setIcon(AppIcon::icon(QStringLiteral("close"), muted, 18));
    m_treeNewFolder->setIcon(AppIcon::icon(QStringLiteral("create_new_folder"), ink, 20));
    // The row buttons hold ready-made icons, so they are found by their name's prefix and given
    // new ones. The rows themselves read the theme while painting and need only the update below.
    for (auto* more : m_tree->findChildren<QToolButton*>()) {
        if (more->objectName().startsWith(QLatin1String("library_collection_more_")))
            more->setIcon(AppIcon::icon(QStringLiteral("more_vert"), muted, 18));
    }
    m_tree->viewport()->update();
}

void LibraryFolderTree::toggleNode(const QString& nodeId)
{
    // `remove()` tells whether the id was in the set: if so the node is now closed, otherwise it
    // is added. What flips is the user's stored choice; `applyFolderFilter()` then works out what
    // is shown.
    if (!m_expanded.remove(nodeId))
        m_expanded.insert(nodeId);
    applyFolderFilter();
}

// Gives the folder's index among the siblings now listed and their number, or {-1, 0} if it is
// unknown or filtered out. With siblings A, B and C and a search that lists A and C, C gets {1,
// 2}. It relies on `m_treeMatching` from the last refresh.
std::pair<qsizetype, qsizetype> LibraryFolderTree::listedSiblingPlace(const QString& collectionId) const
{
    const std::optional<LibraryCollection> shown = collection(collectionId);
    if (!shown || !m_treeMatching.contains(collectionId))
        return {-1, 0};
    QList<const LibraryCollection*> siblings;
    for (const LibraryCollection& c : m_collections) {
        if (c.parentId == shown->parentId && m_treeMatching.contains(c.id))
            siblings << &c;
    }
    // The same stable order as in `refresh()`, so that folders with equal positions get the place
    // they have in the tree.
    std::stable_sort(siblings.begin(), siblings.end(), [](const LibraryCollection* a, const LibraryCollection* b) {
        return a->siblingPosition < b->siblingPosition;
    });
    for (qsizetype at = 0; at < siblings.size(); ++at) {
        if (siblings.at(at)->id == collectionId)
            return {at, siblings.size()};
    }
    return {-1, siblings.size()};
}

// Goes through all rows, also those under closed parents, and gives each folder its button in
// column 2. The root, the system nodes and the "no folders" line get none.
void LibraryFolderTree::placeFolderActionButtons()
{
    const QColor muted = QColor::fromRgb(installedRole(&AppSemanticColors::textMuted));
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_treeModel->rowCount(parent); ++row) {
            const QModelIndex index = m_treeModel->index(row, 0, parent);
            walk(index);
            const QString id = index.data(kNodeRole).toString();
            if (id == kRootNodeId || id == kTreeEmptyLineId || id.startsWith(kSystemPrefix))
                continue;
            const QModelIndex cell = index.siblingAtColumn(2);
            const QString name = QStringLiteral("library_collection_more_") + id;
            auto* button = qobject_cast<QToolButton*>(m_tree->indexWidget(cell));
            // Buttons are matched by the id in their name. One that belongs to this folder is
            // kept, while a cell holding another folder's button gets a new one, and
            // `setIndexWidget()` deletes the widget it replaces.
            if (!button || button->objectName() != name) {
                button = new QToolButton(m_tree);
                button->setObjectName(name);
                button->setAutoRaise(true);
                // The tree must keep the focus when a button is pressed, as moving by keys chooses
                // nodes only while the tree has it.
                button->setFocusPolicy(Qt::NoFocus);
                button->setIconSize(QSize(18, 18));
                button->setIcon(AppIcon::icon(QStringLiteral("more_vert"), muted, 18));
                connect(button, &QToolButton::clicked, this,
                        [this, button, id] { Q_EMIT folderActionsRequested(id, button); });
                m_tree->setIndexWidget(cell, button);
            }
            // Set on every pass and not only for new buttons, so that kept ones follow a change of
            // language.
            button->setToolTip(lx(QStringLiteral("folderActions")));
            button->setAccessibleName(lx(QStringLiteral("folderActions")));
        }
    };
    walk(QModelIndex());
}

// Rebuilds the rows from the stored folders and the state's search. The steps depend on each
// other: nodes into the model, then which rows are open, then the selection, the accent fill and
// the buttons, each working on rows the step before has put in place.
void LibraryFolderTree::refresh()
{
    const auto cell = [](const QString& text) { return KeyedTreeCell{text, {}, {}, {}, false}; };
    const QString query = m_state->folderSearch().trimmed();
    // The folders listed: with a search, those whose name holds it and every folder above them; a
    // folder under a parent that is gone is reached from nowhere.
    QHash<QString, const LibraryCollection*> byId;
    // These pointers refer to elements of `m_collections`, which must not change until the nodes
    // are built.
    for (const LibraryCollection& c : m_collections)
        byId.insert(c.id, &c);
    m_treeMatching.clear();
    for (const LibraryCollection& c : m_collections) {
        if (!query.isEmpty() && !c.name.contains(query, Qt::CaseInsensitive))
            continue;
        QString id = c.id;
        // Climbs from a match to the top. For A > B > C with only C matching, it adds C, B and A.
        // It stops at a folder already listed, whose ancestors were added before, and this also
        // ends the climb if parents form a loop.
        while (!m_treeMatching.contains(id)) {
            m_treeMatching.insert(id);
            const LibraryCollection* at = byId.value(id);
            if (!at->parentId || !byId.contains(*at->parentId))
                break;
            id = *at->parentId;
        }
    }
    QHash<QString, QList<const LibraryCollection*>> children;
    // Top-level folders have no parent id and are grouped under the root's key, which lets
    // `below()` treat the root like any folder.
    for (const LibraryCollection& c : m_collections) {
        if (m_treeMatching.contains(c.id))
            children[c.parentId.value_or(kRootNodeId)] << &c;
    }
    for (auto& group : children)
        std::stable_sort(group.begin(), group.end(), [](const LibraryCollection* a, const LibraryCollection* b) {
            return a->siblingPosition < b->siblingPosition;
        });
    KeyedTreeNode rootNode{kRootNodeId, {cell(m_rootLabel), cell(QString()), cell(QString())}, {}, 0, {}};
    std::function<QList<KeyedTreeNode>(const QString&, int)> below = [&](const QString& id, int depth) {
        QList<KeyedTreeNode> nodes;
        // Depth 0 is the root's own folders, so rows are built down to depth 8 and whatever lies
        // deeper is left out.
        if (depth > 8)
            return nodes;
        for (const LibraryCollection* c : children.value(id))
            nodes << KeyedTreeNode{c->id,
                                   {cell(c->name), cell(libraryCompactCount(m_totals.value(c->id, 0))), cell(QString())},
                                   {},
                                   0,
                                   below(c->id, depth + 1)};
        return nodes;
    };
    rootNode.children = below(kRootNodeId, 0);
    // The root stays listed even when nothing matches, and this line tells an empty library from a
    // search without results.
    if (m_treeMatching.isEmpty())
        rootNode.children << KeyedTreeNode{
            kTreeEmptyLineId,
            {cell(lx(query.isEmpty() ? QStringLiteral("noFoldersYet") : QStringLiteral("noFoldersFound"))), cell(QString()),
             cell(QString())},
            {},
            0,
            {}};
    QList<KeyedTreeNode> nodes{rootNode};
    for (LibrarySystemNode node : {LibrarySystemNode::recent, LibrarySystemNode::unsorted, LibrarySystemNode::playlists}) {
        if (query.isEmpty() || systemNodeLabel(node).contains(query, Qt::CaseInsensitive))
            nodes << KeyedTreeNode{systemNodeId(node), {cell(systemNodeLabel(node)), cell(QString()), cell(QString())}, {}, 0, {}};
    }

    // Changing the nodes can make the view emit signals about its current or expanded rows; the
    // flag keeps the handlers from taking them for the user's doing.
    m_rebuilding = true;
    m_treeModel->setNodes(nodes);
    m_rebuilding = false;
    // Rows that stayed keep their state in the view; the rows open as the screen holds them.
    applyFolderFilter();
    m_rebuilding = true;
    const QModelIndex selected = m_treeModel->indexOfKey(nodeIdOf(m_state->selection()));
    // Three cases: the chosen node has no row, for instance when filtered out, and the view's
    // selection is cleared; another row is current and is replaced; or the row is current but not
    // selected. If it is already both, nothing is touched.
    if (!selected.isValid())
        m_tree->selectionModel()->clear();
    else if (m_tree->currentIndex().siblingAtColumn(0) != selected)
        m_tree->setCurrentIndex(selected);
    else if (!m_tree->selectionModel()->isSelected(selected))
        m_tree->selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_rebuilding = false;
    // The fill follows the row that is actually there: if a search hides the chosen node, the
    // empty key lets the old fill ease out.
    static_cast<LibraryFolderTreeView*>(m_tree)->choose(selected.isValid() ? nodeIdOf(m_state->selection()) : QString());
    placeFolderActionButtons();
}

void LibraryFolderTree::applyFolderFilter()
{
    const bool searching = !m_state->folderSearch().trimmed().isEmpty();
    // Open for display: what the user opened, the way to the chosen folder and, during a search,
    // every listed folder. The root is open while the user leaves it so, and always during a search.
    QSet<QString> open = m_expanded;
    if (const auto* chosen = std::get_if<LibraryCollectionSelection>(&m_state->selection())) {
        std::optional<LibraryCollection> at = collection(chosen->collectionId);
        QSet<QString> seen;
        // With C chosen in A > B > C this opens B and then A, while C itself stays as the user
        // left it. `seen` ends the walk if parent ids form a loop.
        while (at && at->parentId && !seen.contains(*at->parentId)) {
            seen.insert(*at->parentId);
            open.insert(*at->parentId);
            at = collection(*at->parentId);
        }
    }
    if (searching)
        open.unite(m_treeMatching);
    // The former value is restored instead of false, so a caller that is itself rebuilding stays
    // guarded.
    const bool wasRebuilding = m_rebuilding;
    m_rebuilding = true;
    std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_treeModel->rowCount(parent); ++row) {
            const QModelIndex index = m_treeModel->index(row, 0, parent);
            const QString id = index.data(kNodeRole).toString();
            const bool shown = id == kRootNodeId ? searching || m_expanded.contains(kRootNodeId) : open.contains(id);
            // Only rows whose state differs are touched, which spares the view needless work and
            // signals.
            if (m_tree->isExpanded(index) != shown)
                m_tree->setExpanded(index, shown);
            // Children of closed rows are visited too, so they already have the right state when
            // their parent opens.
            visit(index);
        }
    };
    visit(QModelIndex());
    m_rebuilding = wasRebuilding;
}

} // namespace tarvo

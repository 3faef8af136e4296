// What the library screen lists: the folder tree and the contents of the chosen node, as a
// table or a grid, with the pager and the selection of rows.
#include "features/library/presentation/library_screen.h"

#include "core/l10n/bidi_text.h"
#include "core/utils/file_utils.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/keyed_tree_model.h"
#include "features/library/presentation/library_contents_model.h"
#include "features/library/presentation/library_screen_shared.h"

#include "core/theme/app_typography.h"

#include <QDrag>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVariantAnimation>
#include <algorithm>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QItemSelectionModel>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QListView>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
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

protected:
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

// The folder tree: rows 38 high painted by its delegate, the chosen row's accent fill easing in
// while the row left eases out, each row's open toggle inside the row, and a bordered row while a
// drag of media rests on it (the screen names that row under the property "libraryDropKey").
class LibraryFolderTreeView : public QTreeView {
public:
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

    static QString keyOf(const QModelIndex& index) { return index.siblingAtColumn(0).data(kNodeRole).toString(); }

    // Whether the row has rows of its own below it (the line saying there are none is not one).
    bool listsChildren(const QModelIndex& index) const
    {
        const QModelIndex first = index.siblingAtColumn(0);
        const int rows = model()->rowCount(first);
        return rows > 1 || (rows == 1 && keyOf(model()->index(0, 0, first)) != kTreeEmptyLineId);
    }

    QString chosenKey() const { return m_chosen; }
    // How far the accent fill of this row has come: 1 for the chosen row once eased in.
    double fillOf(const QString& key) const
    {
        if (key.isEmpty())
            return 0;
        if (key == m_chosen)
            return m_fillProgress;
        if (key == m_left)
            return 1 - m_fillProgress;
        return 0;
    }
    void choose(const QString& key)
    {
        if (key == m_chosen)
            return;
        m_left = m_chosen;
        m_chosen = key;
        m_fill->stop();
        const int ms = AppTransitions::durationMs();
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
        const QRect row = visualRect(index);
        if (!row.isValid())
            return;
        QScrollBar* bar = verticalScrollBar();
        const int target =
            std::clamp(bar->value() + row.center().y() - viewport()->height() / 2, bar->minimum(), bar->maximum());
        m_scroll->stop();
        const int ms = AppTransitions::durationMs(180);
        if (ms <= 0 || target == bar->value()) {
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
        const QRect cell = visualRect(index.siblingAtColumn(0));
        const int top = cell.top() + (cell.height() - kToggleSize) / 2;
        if (layoutDirection() == Qt::RightToLeft)
            return QRect(cell.right() + 1 - kRowStart - kToggleSize, top, kToggleSize, kToggleSize);
        return QRect(cell.left() + kRowStart, top, kToggleSize, kToggleSize);
    }

protected:
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        // The line saying there are no folders is passed over.
        QModelIndex next = QTreeView::moveCursor(action, modifiers);
        if (keyOf(next) != kTreeEmptyLineId)
            return next;
        const QModelIndex beyond = action == MoveUp || action == MovePrevious || action == MovePageUp
                                       ? indexAbove(next)
                                       : indexBelow(next);
        return beyond.isValid() && action != MoveRight ? beyond : currentIndex();
    }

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

    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString key = keyOf(index);
        const AppThemeData theme = AppTheme::installed();
        const int columns = model()->columnCount(index.parent());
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
            cellOption.rect = visualRect(cell);
            cellOption.state &= ~QStyle::State_Selected;
            itemDelegateForIndex(cell)->paint(painter, cellOption, cell);
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!key.isEmpty() && key == property("libraryDropKey").toString()) {
            painter->setPen(QPen(accent, 1.5));
            painter->setBrush(Qt::NoBrush);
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
        return at.isValid() && listsChildren(at) && toggleRect(at).contains(point);
    }

    QVariantAnimation* m_fill = nullptr;
    QVariantAnimation* m_scroll = nullptr;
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
        if (index.column() == 1)
            return QSize(QFontMetrics(rowFont(option.font)).horizontalAdvance(index.data().toString()) + 8,
                         LibraryFolderTreeView::kRowHeight);
        if (index.column() == 2)
            return QSize(36, LibraryFolderTreeView::kRowHeight);
        QFont font = rowFont(option.font);
        font.setWeight(QFont::Medium);
        const int width = LibraryFolderTreeView::kRowStart + LibraryFolderTreeView::kToggleSize + 18 + 8 +
                          QFontMetrics(font).horizontalAdvance(index.data().toString()) + 4;
        return QSize(width, LibraryFolderTreeView::kRowHeight);
    }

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
            x += LibraryFolderTreeView::kToggleSize;
            painter->setFont(font);
            painter->setPen(muted);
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
        if (!key.startsWith(kSystemPrefix)) {
            const bool shownOpen = key == kRootNodeId ? open : children && open;
            const QRect box = span(x, 18);
            AppIcon::paint(*painter, QRectF(box.left(), box.center().y() - 8, 18, 18),
                           shownOpen ? QStringLiteral("folder_open") : QStringLiteral("folder"), chosen ? accent : muted);
        }
        x += 18 + 8;
        font.setWeight(chosen ? QFont::Medium : QFont::Normal);
        painter->setFont(font);
        painter->setPen(chosen ? accent : ink);
        const QRect label = span(x, std::max(0, cell.width() - x - 4));
        painter->drawText(label, leading, QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, label.width()));
        painter->restore();
    }

private:
    LibraryFolderTreeView* m_tree;
};

} // namespace

QString libraryCompactCount(qint64 count)
{
    if (count < 1000)
        return QString::number(count);
    if (count < 10000) {
        // Tenths of a thousand, an exact half rounded up.
        const qint64 tenths = (count + 50) / 100;
        return (tenths % 10 == 0 ? QString::number(tenths / 10)
                                 : QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10)) +
               QLatin1Char('K');
    }
    return QString::number((count + 500) / 1000) + QLatin1Char('K');
}

QWidget* LibraryScreen::buildTreePane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("library_collections_pane"));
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
    m_folderFilter->setText(m_state->folderSearch());
    m_folderFilterClear->setVisible(!m_folderFilter->text().isEmpty());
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
    connect(m_treeNewFolder, &QPushButton::clicked, this, [this] {
        QCoro::Task<> creating = createCollection(std::nullopt);
        QCoro::connect(std::move(creating), this, [] {});
    });
    searchRow->addWidget(m_treeNewFolder);
    column->addLayout(searchRow);
    auto* tree = new LibraryFolderTreeView(pane);
    m_tree = tree;
    m_tree->setObjectName(QStringLiteral("library_tree"));
    m_treeModel = new KeyedTreeModel(3, kNodeRole, m_tree);
    m_tree->setModel(m_treeModel);
    m_tree->setItemDelegate(new LibraryFolderTreeDelegate(tree));
    m_tree->setHeaderHidden(true);
    // Each level 14 further in than its parent.
    m_tree->setIndentation(14);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setMinimumSectionSize(0);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tree->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_tree->header()->resizeSection(2, 36);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setAcceptDrops(true);
    m_tree->viewport()->installEventFilter(this);
    m_tree->installEventFilter(this);
    tree->toggle = [this](const QString& id) { toggleTreeNode(id); };
    const auto nodeId = [](const QModelIndex& index) { return index.siblingAtColumn(0).data(kNodeRole).toString(); };
    connect(m_tree, &QTreeView::clicked, this, [this, tree, nodeId](const QModelIndex& index) {
        if (m_rebuilding || !index.isValid() || nodeId(index) == kTreeEmptyLineId)
            return;
        const QString id = nodeId(index);
        selectNode(selectionOfNode(id), true);
        // A folder picked with the pointer comes to the middle of the tree.
        if (collectionById(id))
            tree->scrollToMiddle(m_treeModel->indexOfKey(id));
    });
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, nodeId](const QModelIndex& index) {
                // Keys move the current row; the node follows it once the view has finished the
                // key, as selecting brings the tree in line again.
                if (m_rebuilding || !index.isValid() || !m_tree->hasFocus() || nodeId(index) == kTreeEmptyLineId)
                    return;
                const QString id = nodeId(index);
                QTimer::singleShot(0, this, [this, id] { selectNode(selectionOfNode(id), false); });
            });
    // The view's own opening and closing (the root's arrow keys): the rows open again as the
    // screen holds them once the view is done.
    const auto opened = [this, nodeId](const QModelIndex& index, bool open) {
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
    connect(m_tree, &QTreeView::customContextMenuRequested, this, &LibraryScreen::showTreeMenu);
    column->addWidget(m_tree, 1);
    // The tree's depth limit, said before a ninth level is refused.
    m_treeDepthHint = new QLabel(pane);
    m_treeDepthHint->setObjectName(QStringLiteral("library_tree_depth_hint"));
    m_treeDepthHint->setProperty("role", QStringLiteral("muted"));
    m_treeDepthHint->setTextFormat(Qt::PlainText);
    m_treeDepthHint->setWordWrap(true);
    column->addWidget(m_treeDepthHint);
    retintFolderPane();
    return pane;
}

void LibraryScreen::retintFolderPane()
{
    const QColor muted = QColor::fromRgb(installedRole(&AppSemanticColors::textMuted));
    const QColor ink = QColor::fromRgb(installedRole(&AppSemanticColors::textPrimary));
    m_folderFilterIcon->setIcon(AppIcon::icon(QStringLiteral("search"), muted, 20));
    m_folderFilterClear->setIcon(AppIcon::icon(QStringLiteral("close"), muted, 18));
    m_treeNewFolder->setIcon(AppIcon::icon(QStringLiteral("create_new_folder"), ink, 20));
    for (auto* more : m_tree->findChildren<QToolButton*>()) {
        if (more->objectName().startsWith(QLatin1String("library_collection_more_")))
            more->setIcon(AppIcon::icon(QStringLiteral("more_vert"), muted, 18));
    }
    m_tree->viewport()->update();
}

void LibraryScreen::toggleTreeNode(const QString& nodeId)
{
    if (!m_expanded.remove(nodeId))
        m_expanded.insert(nodeId);
    applyFolderFilter();
}

std::pair<qsizetype, qsizetype> LibraryScreen::listedSiblingPlace(const QString& collectionId) const
{
    const std::optional<LibraryCollection> shown = collectionById(collectionId);
    if (!shown || !m_treeMatching.contains(collectionId))
        return {-1, 0};
    QList<const LibraryCollection*> siblings;
    for (const LibraryCollection& c : m_collections) {
        if (c.parentId == shown->parentId && m_treeMatching.contains(c.id))
            siblings << &c;
    }
    std::stable_sort(siblings.begin(), siblings.end(), [](const LibraryCollection* a, const LibraryCollection* b) {
        return a->siblingPosition < b->siblingPosition;
    });
    for (qsizetype at = 0; at < siblings.size(); ++at) {
        if (siblings.at(at)->id == collectionId)
            return {at, siblings.size()};
    }
    return {-1, siblings.size()};
}

void LibraryScreen::placeFolderActionButtons()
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
            if (!button || button->objectName() != name) {
                button = new QToolButton(m_tree);
                button->setObjectName(name);
                button->setAutoRaise(true);
                button->setFocusPolicy(Qt::NoFocus);
                button->setIconSize(QSize(18, 18));
                button->setIcon(AppIcon::icon(QStringLiteral("more_vert"), muted, 18));
                connect(button, &QToolButton::clicked, this, [this, button, id] {
                    QMenu menu(this);
                    addCollectionActions(menu, id);
                    const bool rtl = button->layoutDirection() == Qt::RightToLeft;
                    menu.exec(button->mapToGlobal(QPoint(rtl ? button->width() - menu.sizeHint().width() : 0, button->height())));
                });
                m_tree->setIndexWidget(cell, button);
            }
            button->setToolTip(lx(QStringLiteral("folderActions")));
            button->setAccessibleName(lx(QStringLiteral("folderActions")));
        }
    };
    walk(QModelIndex());
}

QWidget* LibraryScreen::buildContents()
{
    auto* box = new QWidget(m_column);
    m_contentsBox = box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    m_contentsStack = new QStackedWidget(box);
    m_contents = new LibraryContentsModel(box);
    m_cards = new LibraryContentsCards(box);
    m_cards->setSourceModel(m_contents);
    auto* table = new LibraryDragSourceView<QTableView>(box);
    table->startItemDrag = [this] { startItemDrag(); };
    table->pressItem = [this](const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
        chooseItemByPress(index.data(kNodeRole).toString(), modifiers);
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
    m_table->installEventFilter(this);
    auto* grid = new LibraryDragSourceView<QListView>(box);
    grid->startItemDrag = [this] { startItemDrag(); };
    grid->pressItem = [this](const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
        chooseItemByPress(index.data(kNodeRole).toString(), modifiers);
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
    m_grid->viewport()->installEventFilter(this);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Cards travel onto the folder tree as rows do.
    m_grid->setMovement(QListView::Static);
    m_grid->setDragEnabled(true);
    m_grid->setDragDropMode(QAbstractItemView::DragOnly);
    m_grid->installEventFilter(this);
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
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setObjectName(QStringLiteral("library_empty"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    emptyColumn->addWidget(m_emptyText);
    m_emptyAddFiles = new QPushButton(m_empty);
    m_emptyAddFiles->setObjectName(QStringLiteral("library_add_files_empty"));
    m_emptyAddFiles->setProperty("variant", QStringLiteral("filled"));
    connect(m_emptyAddFiles, &QPushButton::clicked, this, [this] { QCoro::connect(importMedia(false, std::nullopt), this, [] {}); });
    emptyColumn->addWidget(m_emptyAddFiles, 0, Qt::AlignHCenter);
    m_emptyClearSearch = new QPushButton(m_empty);
    m_emptyClearSearch->setObjectName(QStringLiteral("library_clear_search_empty"));
    m_emptyClearSearch->setProperty("variant", QStringLiteral("outlined"));
    connect(m_emptyClearSearch, &QPushButton::clicked, this, [this] {
        m_search->clear();
        m_state->setSearch(QString());
        m_state->setPage(0);
    });
    emptyColumn->addWidget(m_emptyClearSearch, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_loadingRows = new LibraryLoadingRows(box);
    m_loadingRows->setObjectName(QStringLiteral("library_loading_rows"));
    m_loadFailed = new QLabel(box);
    m_loadFailed->setObjectName(QStringLiteral("library_load_failed"));
    m_loadFailed->setAlignment(Qt::AlignCenter);
    m_loadFailed->setWordWrap(true);
    m_loadFailed->setTextFormat(Qt::PlainText);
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

    // A folder opens on a click; a file on a double click (in the table only where it is not compact).
    auto activate = [this](int kind, const QString& id) {
        if (kind == kItemRow)
            openItem(id);
    };
    auto onRow = [](auto act) {
        return [act](const QModelIndex& index) {
            if (index.isValid())
                act(index.data(kKindRole).toInt(), index.data(kNodeRole).toString());
        };
    };
    // A compact table's double click is two clicks that select; Enter still opens.
    connect(m_table, &QTableView::doubleClicked, this, [this, onRow, activate](const QModelIndex& index) {
        if (!m_layout.narrowContent)
            onRow(activate)(index);
    });
    connect(m_grid, &QListView::doubleClicked, this, onRow(activate));
    auto selectionChanged = [this] {
        if (m_rebuilding)
            return;
        const QStringList ids = selectedItemIds();
        m_inspectedItemId = ids.size() == 1 ? std::optional<QString>(ids.front()) : std::nullopt;
        m_inspectorOpen = ids.size() == 1;
        refreshToolbar();
        applyLayout();
    };
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, selectionChanged);
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, selectionChanged);
    // A plain click where the inline inspector does not fit opens the compact one.
    auto clicked = [this](int kind, const QString& id) {
        if (kind == kFolderRow && QGuiApplication::keyboardModifiers() == Qt::NoModifier) {
            // After the click is through: opening the folder replaces the rows under the pointer.
            QTimer::singleShot(0, this, [this, id] { selectNode(LibraryCollectionSelection{id}, false); });
            return;
        }
        if (kind == kItemRow && !m_layout.inspectorFits && QGuiApplication::keyboardModifiers() == Qt::NoModifier &&
            selectedItemIds() == QStringList{id})
            showCompactInspector(id);
    };
    connect(m_table, &QTableView::clicked, this, onRow(clicked));
    connect(m_grid, &QListView::clicked, this, onRow(clicked));
    connect(m_table, &QTableView::customContextMenuRequested, this, &LibraryScreen::showContentsMenu);
    connect(m_grid, &QListView::customContextMenuRequested, this, &LibraryScreen::showContentsMenu);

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
    connect(m_prevPage, &QToolButton::clicked, this, [this] {
        clearSelection();
        m_state->setPage(std::max<qint64>(0, m_state->page() - 1));
    });
    connect(m_nextPage, &QToolButton::clicked, this, [this] {
        clearSelection();
        const qint64 next = m_state->page() + 1;
        m_state->setPage(m_countLoaded ? clampLibraryPageToItemCount(next, m_itemCount) : next);
    });
    pager->addWidget(m_prevPage);
    pager->addWidget(m_pageLabel);
    pager->addWidget(m_nextPage);
    column->addWidget(footer);
    return box;
}

void LibraryScreen::refreshTree()
{
    const auto cell = [](const QString& text) { return KeyedTreeCell{text, {}, {}, {}, false}; };
    const QString query = m_state->folderSearch().trimmed();
    // The folders listed: with a search, those whose name holds it and every folder above them; a
    // folder under a parent that is gone is reached from nowhere.
    QHash<QString, const LibraryCollection*> byId;
    for (const LibraryCollection& c : m_collections)
        byId.insert(c.id, &c);
    m_treeMatching.clear();
    for (const LibraryCollection& c : m_collections) {
        if (!query.isEmpty() && !c.name.contains(query, Qt::CaseInsensitive))
            continue;
        QString id = c.id;
        while (!m_treeMatching.contains(id)) {
            m_treeMatching.insert(id);
            const LibraryCollection* at = byId.value(id);
            if (!at->parentId || !byId.contains(*at->parentId))
                break;
            id = *at->parentId;
        }
    }
    QHash<QString, QList<const LibraryCollection*>> children;
    for (const LibraryCollection& c : m_collections) {
        if (m_treeMatching.contains(c.id))
            children[c.parentId.value_or(kRootNodeId)] << &c;
    }
    for (auto& group : children)
        std::stable_sort(group.begin(), group.end(), [](const LibraryCollection* a, const LibraryCollection* b) {
            return a->siblingPosition < b->siblingPosition;
        });
    KeyedTreeNode rootNode{kRootNodeId, {cell(libraryRootLabel(root())), cell(QString()), cell(QString())}, {}, 0, {}};
    std::function<QList<KeyedTreeNode>(const QString&, int)> below = [&](const QString& id, int depth) {
        QList<KeyedTreeNode> nodes;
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

    m_rebuilding = true;
    m_treeModel->setNodes(nodes);
    m_rebuilding = false;
    // Rows that stayed keep their state in the view; the rows open as the screen holds them.
    applyFolderFilter();
    m_rebuilding = true;
    const QModelIndex selected = m_treeModel->indexOfKey(nodeIdOf(m_state->selection()));
    if (!selected.isValid())
        m_tree->selectionModel()->clear();
    else if (m_tree->currentIndex().siblingAtColumn(0) != selected)
        m_tree->setCurrentIndex(selected);
    else if (!m_tree->selectionModel()->isSelected(selected))
        m_tree->selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_rebuilding = false;
    static_cast<LibraryFolderTreeView*>(m_tree)->choose(selected.isValid() ? nodeIdOf(m_state->selection()) : QString());
    placeFolderActionButtons();
}

void LibraryScreen::applyFolderFilter()
{
    const bool searching = !m_state->folderSearch().trimmed().isEmpty();
    // Open for display: what the user opened, the way to the chosen folder and, during a search,
    // every listed folder. The root is open while the user leaves it so, and always during a search.
    QSet<QString> open = m_expanded;
    if (const auto* chosen = std::get_if<LibraryCollectionSelection>(&m_state->selection())) {
        std::optional<LibraryCollection> at = collectionById(chosen->collectionId);
        QSet<QString> seen;
        while (at && at->parentId && !seen.contains(*at->parentId)) {
            seen.insert(*at->parentId);
            open.insert(*at->parentId);
            at = collectionById(*at->parentId);
        }
    }
    if (searching)
        open.unite(m_treeMatching);
    const bool wasRebuilding = m_rebuilding;
    m_rebuilding = true;
    std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_treeModel->rowCount(parent); ++row) {
            const QModelIndex index = m_treeModel->index(row, 0, parent);
            const QString id = index.data(kNodeRole).toString();
            const bool shown = id == kRootNodeId ? searching || m_expanded.contains(kRootNodeId) : open.contains(id);
            if (m_tree->isExpanded(index) != shown)
                m_tree->setExpanded(index, shown);
            visit(index);
        }
    };
    visit(QModelIndex());
    m_rebuilding = wasRebuilding;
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
    // While a page loads, or when it could not be read, the rows of the page before stay as they
    // were behind the placeholder (so that the selection survives a new sort), and only the footer
    // follows.
    if (!m_itemsLoaded || m_itemsError) {
        if (m_itemsError)
            m_loadFailed->setText(lx(QStringLiteral("loadLibraryFailed"), {{QStringLiteral("error"), *m_itemsError}}));
        m_searchStrip->hide();
        m_contentsStack->setCurrentWidget(m_itemsError ? static_cast<QWidget*>(m_loadFailed) : m_loadingRows);
        refreshFooter();
        m_rebuilding = false;
        return;
    }
    const QList<LibraryCollection> folders = m_state->page() == 0 ? childCollections() : QList<LibraryCollection>();
    // A compact table shows the kind and size under the name instead of in their columns.
    const bool compact = m_layout.narrowContent;
    m_rowsCompact = compact;
    QList<LibraryContentsRow> rows;
    rows.reserve(folders.size() + m_items.size());
    for (const LibraryCollection& folder : folders) {
        LibraryContentsRow& row = rows.emplace_back();
        row.kind = kFolderRow;
        row.id = folder.id;
        row.icon = style()->standardIcon(QStyle::SP_DirIcon);
        row.iconKey = QStyle::SP_DirIcon;
        setRunColumn(row, 0, folder.name);
        row.shown[1] = lx(QStringLiteral("folder"));
        row.shown[2] = lxp(QStringLiteral("itemCount"), m_directCounts.value(folder.id, 0));
        setRunColumn(row, 3, libraryDateText(folder.updatedAt));
        if (compact)
            row.secondLine = row.shown[2];
        row.caption = row.shown[2] + QStringLiteral("  ·  ") + row.shown[3];
    }
    for (const LibraryMediaItem& item : m_items) {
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
        if (m_state->searchActive())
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
    m_table->setColumnHidden(LibraryContentsModel::kLocationColumn, compact || !m_state->searchActive());
    m_table->setColumnHidden(1, compact);
    m_table->setColumnHidden(2, compact);
    m_searchStrip->setVisible(m_state->searchActive());
    const int row = int(rows.size());
    // A later page left empty shows its header, never the empty state.
    const bool empty = row == 0 && m_itemsLoaded && m_state->page() == 0;
    m_emptyAddFiles->setVisible(!m_state->searchActive());
    m_emptyClearSearch->setVisible(m_state->searchActive());
    m_contentsStack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty)
                                            : m_gridView ? static_cast<QWidget*>(m_grid) : m_table);
    refreshFooter();
    showViewToggle();
    m_rebuilding = false;
}

void LibraryScreen::fetchRowThumbnail(const QString& address)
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

void LibraryScreen::showViewToggle()
{
    // The toggle shows the view it leads to.
    m_viewToggle->setIconSize(QSize(20, 20));
    m_viewToggle->setIcon(AppIcon::icon(m_gridView ? QStringLiteral("view_list") : QStringLiteral("grid_view"),
                                        QColor::fromRgb(installedRole(&AppSemanticColors::textPrimary)), 20));
    m_viewToggle->setToolTip(m_gridView ? lx(QStringLiteral("listView")) : lx(QStringLiteral("gridView")));
}

void LibraryScreen::refreshFooter()
{
    // The count of the whole node: its items on every page and, outside a search, its folders.
    m_itemCountLabel->setText(m_countLoaded ? lxp(QStringLiteral("itemCount"), m_itemCount + (m_state->searchActive() ? 0 : childCollections().size()))
                                            : lx(QStringLiteral("countingItems")));
    const LibraryPager pager = libraryPager(m_state->page(), m_items.size(),
                                            m_countLoaded ? std::optional<qint64>(m_itemCount) : std::nullopt);
    const QString shownPage = QString::number(m_state->page() + 1);
    m_pageLabel->setText(pager.pages ? lx(QStringLiteral("pageOf"), {{QStringLiteral("page"), shownPage},
                                                                    {QStringLiteral("pages"), QString::number(*pager.pages)}})
                                     : l10n(QStringLiteral("libraryExplorer.page"), {{QStringLiteral("page"), shownPage}}));
    m_prevPage->setEnabled(m_state->page() > 0);
    m_nextPage->setEnabled(pager.hasNext);
}

void LibraryScreen::placeFileActionButtons()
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
        connect(button, &QToolButton::clicked, this, [this, button, id] {
            QMenu menu(this);
            addFileActions(menu, id);
            menu.exec(button->mapToGlobal(QPoint(0, button->height())));
        });
        m_table->setIndexWidget(cell, button);
    }
}

QStringList LibraryScreen::draggedItemIds(const QString& pressedId) const
{
    const QStringList selected = selectedItemIds();
    return selected.contains(pressedId) ? selected : QStringList{pressedId};
}

void LibraryScreen::startItemDrag()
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
    QPointer<LibraryScreen> self(this);
    drag->exec(Qt::MoveAction);
    if (!self)
        return;
    m_rowDelegate->setDragged({});
    m_cardDelegate->setDragged({});
    view->viewport()->update();
}

void LibraryScreen::fitCards()
{
    const int widest = m_layout.narrowContent ? 210 : 240;
    const int width = LibraryContentsDelegate::cardWidthFor(m_grid->viewport()->width(), widest);
    const QSize cell(width + LibraryContentsDelegate::kCardGap,
                     LibraryContentsDelegate::kCardHeight + LibraryContentsDelegate::kCardGap);
    if (m_cardDelegate->cardWidth() == width && m_grid->gridSize() == cell)
        return;
    m_cardDelegate->setCardWidth(width);
    m_grid->setGridSize(cell);
}

QStringList LibraryScreen::selectedItemIds() const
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

void LibraryScreen::markSelected(const QStringList& mediaIds)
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

void LibraryScreen::chooseItemByPress(const QString& mediaId, Qt::KeyboardModifiers modifiers)
{
    const bool toggle = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const bool range = modifiers & Qt::ShiftModifier;
    QStringList chosen = selectedItemIds();
    if (range && m_selectionAnchorId) {
        qsizetype anchorAt = -1;
        qsizetype itemAt = -1;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (m_items.at(i).id == *m_selectionAnchorId)
                anchorAt = i;
            if (m_items.at(i).id == mediaId)
                itemAt = i;
        }
        // From an anchor no longer on the page there is no range: the choice stays as it was.
        if (anchorAt >= 0 && itemAt >= 0) {
            if (!toggle)
                chosen.clear();
            for (qsizetype i = std::min(anchorAt, itemAt); i <= std::max(anchorAt, itemAt); ++i)
                if (!chosen.contains(m_items.at(i).id))
                    chosen << m_items.at(i).id;
        }
    } else if (toggle) {
        if (!chosen.removeOne(mediaId))
            chosen << mediaId;
    } else {
        chosen = {mediaId};
    }
    // A Shift press never moves the anchor, even where there was none.
    if (!range)
        m_selectionAnchorId = mediaId;
    markSelected(chosen);
    m_inspectedItemId = chosen.contains(mediaId) ? std::optional<QString>(mediaId) : std::nullopt;
    // Only where it fits at the time of the press: a window widened later does not open it uninvited.
    m_inspectorOpen = !toggle && chosen.size() == 1 && m_inspectedItemId.has_value() && m_layout.inspectorFits;
    refreshToolbar();
    refreshInspector();
    applyLayout();
}

void LibraryScreen::selectItems(const QStringList& mediaIds)
{
    m_selectionAnchorId = mediaIds.isEmpty() ? std::nullopt : std::optional<QString>(mediaIds.front());
    markSelected(mediaIds);
    m_inspectedItemId = mediaIds.size() == 1 ? std::optional<QString>(mediaIds.front()) : std::nullopt;
    m_inspectorOpen = mediaIds.size() == 1;
    refreshToolbar();
    refreshInspector();
    applyLayout();
}

void LibraryScreen::selectAllItems()
{
    if (m_items.isEmpty())
        return;
    QStringList ids;
    for (const LibraryMediaItem& item : m_items)
        ids << item.id;
    m_selectionAnchorId = ids.front();
    markSelected(ids);
    m_inspectedItemId = ids.front();
    m_inspectorOpen = false;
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
    m_selectionAnchorId.reset();
    m_inspectorOpen = false;
    refreshToolbar();
    applyLayout();
}

} // namespace tarvo

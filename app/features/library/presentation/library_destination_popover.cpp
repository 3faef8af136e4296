/*
 * Lets the user pick where downloads go: the Library Root, a collection, a new folder or a folder
 * on the computer. showLibraryDestinationDialog() confirms the root, opens the popover and waits
 * for it to finish; loading the collections runs beside that and switches the tree area between
 * its ring, failure and tree pages. Pointer and paint code share one geometry function for a row,
 * so the arrow drawn is the arrow pressed. Loading, expanding and collapsing call placeInWindow(),
 * which fits the popover to its visible rows. Code that resumes after a wait checks that its
 * widget still exists before using it.
 */
#include "features/library/presentation/library_destination_popover.h"

#include "core/l10n/localization.h"
#include "core/theme/app_typography.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/turning_ring.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/keyed_tree_model.h"
#include "features/library/domain/services/collection_tree_policy.h"
#include "features/library/presentation/providers/library_explorer_state.h"
#include "features/library/presentation/library_refusal_text.h"

#include <QApplication>
#include <QFrame>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Shared by the view's item style and the popover's height sum, which must agree or the last rows
// are cut off.
constexpr int kDestinationRowHeight = 36;
// Holds a row's collection id; the Library Root's row holds an empty string.
constexpr int kCollectionIdRole = Qt::UserRole + 1;

QString destinationText(const QString& key, const TrNamedArgs& named = {})
{
    return l10n(QStringLiteral("library.") + key, named);
}

// The name of a new folder is asked on the popover's own surface. The popover is a popup, and any
// window opened over it would close it: a modal one as soon as it shows, any other at the first
// click in it. The sheet's dimmed backdrop covers the popover, so a click on the popover beside the
// card dismisses only the card, and a click outside the popover closes both.
class DestinationNameSheet : public QDialog {
public:
    DestinationNameSheet(QWidget* popover, const QString& title) : QDialog(popover)
    {
        // A dialog asks to be a window of its own; this one stays inside the popover.
        setWindowFlags(Qt::Widget);
        setObjectName(QStringLiteral("library_new_collection_backdrop"));
        // Drawn here, in the installed theme's barrier and dialog colours, over the popover.
        setStyleSheet(QStringLiteral("#library_new_collection_backdrop { background: transparent; }"));
        m_card = new QFrame(this);
        m_card->setObjectName(QStringLiteral("library_new_collection_dialog"));
        m_card->setFrameShape(QFrame::NoFrame);
        auto* column = new QVBoxLayout(m_card);
        column->setContentsMargins(16, 16, 16, 12);
        column->setSpacing(12);
        auto* heading = new QLabel(title, m_card);
        heading->setTextFormat(Qt::PlainText);
        QFont headingFont = heading->font();
        headingFont.setWeight(QFont::DemiBold);
        heading->setFont(headingFont);
        column->addWidget(heading);
        auto* caption = new QLabel(destinationText(QStringLiteral("name")), m_card);
        caption->setTextFormat(Qt::PlainText);
        column->addWidget(caption);
        m_field = new QLineEdit(m_card);
        m_field->setObjectName(QStringLiteral("library_new_collection_name"));
        m_field->setMaxLength(120);
        caption->setBuddy(m_field);
        column->addWidget(m_field);
        // Cancel, then the filled Create at the end, in this order on every desktop (a button box
        // would order them by the desktop's habit).
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto* cancel = new QPushButton(l10n("common.cancel"), m_card);
        cancel->setObjectName(QStringLiteral("library_new_collection_cancel"));
        cancel->setProperty("variant", QStringLiteral("text"));
        // With auto-default on, Cancel would take over the Enter key while it has the focus; this
        // way Enter means Create.
        cancel->setAutoDefault(false);
        buttons->addWidget(cancel);
        auto* create = new QPushButton(destinationText(QStringLiteral("create")), m_card);
        create->setObjectName(QStringLiteral("library_new_collection_create"));
        create->setProperty("variant", QStringLiteral("filled"));
        create->setDefault(true);
        buttons->addWidget(create);
        QObject::connect(create, &QPushButton::clicked, this, &QDialog::accept);
        QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        column->addLayout(buttons);
    }

    // May be empty; createFolder() treats that like a cancelled question.
    QString name() const { return m_field->text().trimmed(); }

    void cover()
    {
        // As a child widget the sheet is placed in the popover's own coordinates, and it has to be
        // raised above the widgets made before it.
        setGeometry(parentWidget()->rect());
        show();
        raise();
        m_field->setFocus();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Both the dimmed backdrop and the card's surface are painted here; the card is a
        // frameless container whose children then draw on top.
        const AppThemeData& theme = AppTheme::installed();
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(theme.dialogBarrier));
        painter.setRenderHint(QPainter::Antialiasing);
        const QRgb edge = theme.dialogBorder ? theme.dialogBorder->color : theme.scheme.outlineVariant;
        painter.setPen(QPen(QColor::fromRgba(edge), 1));
        painter.setBrush(QColor::fromRgba(theme.scheme.surfaceContainerHigh));
        const double radius = std::min(theme.dialogRadius, 16.0);
        // The half-pixel inset puts the middle of the 1 px line on pixel centres, so the straight
        // edges stay sharp.
        painter.drawRoundedRect(QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QDialog::resizeEvent(event);
        // At most 320 wide, with 16 left free on each side: a popover of 440 px gives 320, one of
        // 300 gives 268.
        m_card->setFixedWidth(std::max(0, std::min(320, width() - 32)));
        // The height follows from the width just fixed, so this has to come before the centring.
        m_card->adjustSize();
        // Where the card is taller than the sheet it starts at the top, which keeps the heading in
        // view.
        m_card->move((width() - m_card->width()) / 2, std::max(0, (height() - m_card->height()) / 2));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // The event's position and the card's geometry are both in the sheet's coordinates, so
        // they compare directly.
        if (!m_card->geometry().contains(event->position().toPoint())) {
            reject();
            return;
        }
        QDialog::mousePressEvent(event);
    }

private:
    QFrame* m_card = nullptr;
    QLineEdit* m_field = nullptr;
};

// The icon sizes also feed the delegate's text offset and the arrow's place in
// libraryDestinationRowParts().
constexpr int kDestinationFolderIconSize = 19;
constexpr int kDestinationArrowSize = 18;

// A folder row's icon: the closed folder, and the open one (the icon's "on" state) while the row
// shows its children.
QIcon destinationFolderIcon(const QColor& colour)
{
    QIcon icon;
    const QSize size(kDestinationFolderIconSize, kDestinationFolderIconSize);
    icon.addPixmap(AppIcon::icon(QStringLiteral("folder"), colour, kDestinationFolderIconSize).pixmap(size), QIcon::Normal,
                   QIcon::Off);
    icon.addPixmap(AppIcon::icon(QStringLiteral("folder_open"), colour, kDestinationFolderIconSize).pixmap(size),
                   QIcon::Normal, QIcon::On);
    return icon;
}

// A folder with folders under it shows, at the start of its row, an 18 px arrow pointing down while
// open and along the reading direction while closed, in place of the style's branch marks. The
// view indents nothing itself: each row places its slot, folder and label from its level, so the
// root row and the collections below it keep their own insets.
class DestinationTreeView : public QTreeView {
public:
    using QTreeView::QTreeView;

    // The root row is level 0 and its direct children are level 1, as libraryDestinationRowParts()
    // expects.
    static int levelOf(QModelIndex index)
    {
        int level = 0;
        for (index = index.parent(); index.isValid(); index = index.parent())
            ++level;
        return level;
    }

    LibraryDestinationRowParts rowParts(const QModelIndex& index) const
    {
        const QRect cell = visualRect(index);
        // visualRect() covers one cell; the parts are measured over the full viewport width, so
        // the folder and check columns of a row get the same answer.
        return libraryDestinationRowParts(QRect(0, cell.top(), viewport()->width(), cell.height()),
                                          levelOf(index.siblingAtColumn(0)), layoutDirection());
    }

    // The folder whose arrow takes a press at this point of the viewport, or none.
    QModelIndex arrowAt(const QPoint& point) const
    {
        // Moved to column 0, since children and expansion belong to the first column's index.
        const QModelIndex row = indexAt(point).siblingAtColumn(0);
        // A folder without children has no arrow: a press in its empty slot goes on to the view
        // and chooses the row.
        if (!row.isValid() || !model()->hasChildren(row))
            return {};
        return rowParts(row).arrowButton.contains(point) ? row : QModelIndex();
    }

    // A press in a row's insets, beside its surface, lands on no row.
    bool besideRow(const QPoint& point) const
    {
        // Below the last row this is false, and the base view deals with the press.
        const QModelIndex row = indexAt(point);
        return row.isValid() && !rowParts(row).surface.contains(point);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Swallowed before the base view sees it, so the inset of a nested row neither selects nor
        // clicks. At level 1 that is the first 28 px and the last 8 px of the row.
        if (besideRow(event->position().toPoint())) {
            event->accept();
            return;
        }
        if (event->button() == Qt::LeftButton) {
            const QModelIndex row = arrowAt(event->position().toPoint());
            if (row.isValid()) {
                // The base view does not see this press, so opening a folder does not also choose
                // it. The expanded and collapsed signals still go out from here and resize the
                // popover.
                setExpanded(row, !isExpanded(row));
                event->accept();
                return;
            }
        }
        QTreeView::mousePressEvent(event);
    }

    // A second press of a quick pair on the arrow turns it back, as the first turned it.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (besideRow(event->position().toPoint())) {
            event->accept();
            return;
        }
        if (event->button() == Qt::LeftButton && arrowAt(event->position().toPoint()).isValid()) {
            mousePressEvent(event);
            return;
        }
        QTreeView::mouseDoubleClickEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release is held back like the press: a press begun on a label and let go over the
        // arrow or the inset emits no click, hence makes no choice.
        if (besideRow(event->position().toPoint()) ||
            (event->button() == Qt::LeftButton && arrowAt(event->position().toPoint()).isValid())) {
            event->accept();
            return;
        }
        QTreeView::mouseReleaseEvent(event);
    }

public:
    // The current choice (its key; none when no row is) is tinted as one surface with the input's
    // rounded corners, over the row's inset surface. The tint is the view's, not the model's: a
    // row's own background would fill the insets too.
    void markCurrent(std::optional<QString> key, QColor tint)
    {
        // An empty key marks the root row, whose own key is empty; no key at all marks nothing.
        m_currentKey = std::move(key);
        m_tint = tint;
        viewport()->update();
    }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QModelIndex row = index.siblingAtColumn(0);
        const LibraryDestinationRowParts parts = rowParts(row);
        // Drawn before the base row so that icon and text lie over the tint.
        if (m_currentKey && row.data(kCollectionIdRole).toString() == *m_currentKey) {
            const double radius = AppTheme::installed().inputRadius;
            // Pen, brush and render hint are put back, as the base view goes on with the same
            // painter.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(m_tint);
            painter->drawRoundedRect(QRectF(parts.surface), radius, radius);
            painter->restore();
        }
        QTreeView::drawRow(painter, option, index);
        if (!model()->hasChildren(row))
            return;
        const QColor ink = QColor::fromRgba(AppTheme::installed().roles.textSecondary);
        const QIcon arrow = AppIcon::icon(isExpanded(row) ? QStringLiteral("keyboard_arrow_down")
                                                          : QStringLiteral("keyboard_arrow_right"),
                                          ink, kDestinationArrowSize);
        // Painted last, into the slot that the row's content leaves free.
        arrow.paint(painter, parts.arrowIcon, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }

    // The arrows are drawn with their rows.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

private:
    std::optional<QString> m_currentKey;
    QColor m_tint;
};

// Draws each row's folder open or closed as the row is, and names what the row's arrow does.
class DestinationRowDelegate : public QStyledItemDelegate {
public:
    // The view is the parent as well, so the pointer stays valid while the delegate is in use.
    explicit DestinationRowDelegate(DestinationTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() == QEvent::ToolTip) {
            // Away from the arrow the base class takes over and shows the row's own tool tip.
            const QModelIndex arrow = m_view->arrowAt(event->pos());
            if (arrow.isValid()) {
                QToolTip::showText(event->globalPos(),
                                   l10n(m_view->isExpanded(arrow) ? QStringLiteral("common.collapse")
                                                                  : QStringLiteral("common.expand")),
                                   view);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const LibraryDestinationRowParts parts = m_view->rowParts(index);
        if (index.column() == 1) {
            // The check stands 8 before the end of the row's surface.
            if (index.data(Qt::DisplayRole).toString() != QStringLiteral("✓"))
                return;
            const bool rtl = m_view->layoutDirection() == Qt::RightToLeft;
            QRect check(0, 0, 18, 18);
            check.moveCenter(parts.surface.center());
            // right() is the last pixel inside, hence the + 1. In a 424 px row a collection's
            // surface ends at 415, so the check starts at 390, which is the left edge of the 34 px
            // check column.
            check.moveLeft(rtl ? parts.surface.left() + 8 : parts.surface.right() + 1 - 8 - 18);
            AppIcon::icon(QStringLiteral("check"), QColor::fromRgba(AppTheme::installed().scheme.primary), 18)
                .paint(painter, check);
            return;
        }
        // The folder at the content's start, then 8 before the label: the style's own gap between
        // an item's icon and its text is narrower.
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        // Limited to this cell, or a long label would run into the check column.
        const QRect content = option.rect.intersected(parts.content);
        const bool rtl = m_view->layoutDirection() == Qt::RightToLeft;
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        if (!item.icon.isNull()) {
            QRect folder(0, 0, kDestinationFolderIconSize, kDestinationFolderIconSize);
            folder.moveCenter(content.center());
            folder.moveLeft(rtl ? content.right() + 1 - kDestinationFolderIconSize : content.left());
            item.icon.paint(painter, folder);
        }
        // The folder is already painted, and with the icon removed the style neither draws it
        // again nor keeps room for it.
        item.icon = QIcon();
        item.features &= ~QStyleOptionViewItem::HasDecoration;
        item.decorationSize = QSize();
        // The style insets item text by this margin, so it is taken off the offset: with a margin
        // of 3 the lead is 19 + 8 - 3 = 24 and the text starts 27 px in.
        const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
        const int lead = kDestinationFolderIconSize + 8 - textMargin;
        item.rect = rtl ? content.adjusted(0, 0, -lead, 0) : content.adjusted(lead, 0, 0, 0);
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The current choice's mark is drawn as the 18 px check in the primary colour.
        if (index.column() == 1 && option->text == QStringLiteral("✓")) {
            // paint() returns before reaching this for column 1; the branch serves other
            // base-class calls such as sizeHint().
            option->text.clear();
            option->icon = AppIcon::icon(QStringLiteral("check"), QColor::fromRgba(AppTheme::installed().scheme.primary), 18);
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = QSize(18, 18);
            option->decorationAlignment = Qt::AlignCenter;
            return;
        }
        if (index.column() != 0 || option->icon.isNull())
            return;
        // An expanded row without children keeps the closed folder, since it has nothing open to
        // show.
        const bool open = m_view->isExpanded(index) && index.model()->hasChildren(index);
        const QSize size(kDestinationFolderIconSize, kDestinationFolderIconSize);
        // The icon is reduced to the single picture for this state, so nothing later has to choose
        // between on and off.
        option->icon = QIcon(option->icon.pixmap(size, QIcon::Normal, open ? QIcon::On : QIcon::Off));
        option->decorationSize = size;
    }

private:
    DestinationTreeView* m_view;
};

// A footer row: a 20 px icon, 12 before the label, the label from the row's start and, when the
// row is the current choice, a check at its end.
QPushButton* destinationFooterRow(QWidget* parent, const QString& objectName, const QString& icon, const QString& label,
                                  bool checked)
{
    auto* row = new QPushButton(label, parent);
    row->setObjectName(objectName);
    row->setFlat(true);
    row->setFixedHeight(40);
    row->setIconSize(QSize(20, 20));
    row->setIcon(AppIcon::icon(icon, QColor::fromRgba(AppTheme::installed().scheme.primary), 20));
    // The 34 px on the right are the check's 18 and its margin of 8, with 8 to spare before the
    // label.
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 8px; padding-right: 34px; }"));
    // The style puts a few pixels between icon and text; spaces make up the rest of the 12.
    row->setText(QStringLiteral("  ") + label);
    // Screen readers get the label without the padding spaces.
    row->setAccessibleName(label);
    if (checked) {
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 8, 0);
        line->addStretch(1);
        auto* check = new QLabel(row);
        check->setObjectName(objectName + QStringLiteral("_check"));
        check->setPixmap(AppIcon::icon(QStringLiteral("check"), QColor::fromRgba(AppTheme::installed().scheme.primary), 18)
                             .pixmap(18, 18));
        // Leaves presses and hovering over the check to the button underneath.
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(check);
    }
    return row;
}

// The panel's thin border, following the rounded corners over the dialog's own surface. The popover is a window of its own, cut to the same corners by its mask, since a
// see-through window shows black corners where no compositor runs.
class DestinationSurface : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData& theme = AppTheme::installed();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRgb edge = theme.dialogBorder ? theme.dialogBorder->color : theme.scheme.outlineVariant;
        painter.setPen(QPen(QColor::fromRgba(edge), 1));
        // With no brush the dialog's own background stays visible inside the border.
        painter.setBrush(Qt::NoBrush);
        // The same radius as the mask in resizeEvent(); if the two differed, the line would not
        // follow the cut corners.
        const double radius = theme.inputRadius;
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

QFrame* destinationDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    return line;
}

} // namespace

// Level 0 fills the row; level 1 starts at 28 and each further level 20 later. For level 2 in a
// row of 424 by 36 the surface runs from 48 to 415, the arrow's slot from 48 to 79 and 2 px down,
// and the content from 80 to 415.
LibraryDestinationRowParts libraryDestinationRowParts(QRect row, int level, Qt::LayoutDirection direction)
{
    constexpr int kSlot = 32;
    const int start = level == 0 ? 0 : (level - 1) * 20 + 28;
    const int end = level == 0 ? 0 : 8;
    LibraryDestinationRowParts parts;
    // Laid out left to right in the row's own frame, then mirrored about its middle.
    QRect surface(row.left() + start, row.top(), std::max(0, row.width() - start - end), row.height());
    QRect button(surface.left(), row.top() + (row.height() - kSlot) / 2, kSlot, kSlot);
    QRect icon(0, 0, kDestinationArrowSize, kDestinationArrowSize);
    icon.moveCenter(button.center());
    // The slot is kept free in rows without an arrow too, so folders on one level line up.
    QRect content(surface.left() + kSlot, row.top(), std::max(0, surface.width() - kSlot), row.height());
    if (direction == Qt::RightToLeft) {
        const auto mirror = [&row](QRect r) {
            // The gap on the right becomes the gap on the left: a surface from 48 to 415 in a row
            // from 0 to 423 lands at 8 to 375.
            r.moveLeft(row.left() + row.right() - r.right());
            return r;
        };
        surface = mirror(surface);
        button = mirror(button);
        icon = mirror(icon);
        content = mirror(content);
    }
    parts.surface = surface;
    parts.arrowButton = button;
    parts.arrowIcon = icon;
    parts.content = content;
    return parts;
}

// Works in the host window's coordinates, with the anchor already mapped into them. It reads no
// widget, so the row count and the state of the tree come in as arguments.
QRect libraryDestinationPopoverGeometry(QSize window, QMargins insets, std::optional<QRect> anchor, int visibleRows,
                                        bool treeReady, bool allowComputerFolder)
{
    const int w = window.width();
    const int h = window.height();
    const int width = std::min(440, std::max(0, w - 24));
    const int maxHeight = std::min(600, std::max(0, h - insets.top() - insets.bottom() - 24));
    // One row gives 40 and three give 112; from ten rows on the sum passes 344 and the tree has to
    // scroll. Without a tree to show, the area has a fixed height of 104.
    const int treeHeight = treeReady ? std::clamp(visibleRows * kDestinationRowHeight + 4, 40, 344) : 104;
    // A window too low for the smallest panel gets the height it has.
    const int wanted = (allowComputerFolder ? 207 : 159) + treeHeight;
    // std::clamp() needs a lower bound that is not above the upper one, so a limit under 239 is
    // handled apart. Three rows with the computer row want 207 + 112 = 319.
    const int height = maxHeight < 239 ? maxHeight : std::clamp(wanted, 239, maxHeight);
    // The popover's right edge meets the anchor's; right() is the last pixel inside, hence the +
    // 1.
    int left = anchor ? anchor->right() + 1 - width : (w - width) / 2;
    // Pulled back inside the 12 px margins: in a 400 px window the width is 376 and left is 12
    // wherever the anchor stands.
    left = std::max(12, std::min(left, w - width - 12));
    int top = 0;
    if (!anchor) {
        top = (h - height) / 2;
    } else {
        // The room under the anchor, less a gap of 8 and a margin of 12 at the window's foot.
        const int below = h - insets.bottom() - (anchor->bottom() + 1) - 8 - 12;
        if (below >= height) {
            top = anchor->bottom() + 1 + 8;
        } else {
            const int low = insets.top() + 12;
            const int high = h - insets.bottom() - height - 12;
            // Otherwise it goes 8 above the anchor, held within the window's margins, where it may
            // cover the anchor. With a height of 319, an 800 px window, no insets and an anchor at
            // 700 that is 40 high, 40 px remain below, so top is 700 - 319 - 8 = 373.
            top = std::max(low, std::min(anchor->top() - height - 8, std::max(low, high)));
        }
    }
    return QRect(left, top, width, height);
}

// Builds the panel and leaves the tree empty; the collections come with loadCollections(), which
// the caller starts. The anchor is given in screen coordinates.
LibraryDestinationPopover::LibraryDestinationPopover(LibraryDestinationPopoverServices services, QString rootPath,
                                                     std::optional<QRect> anchorRect,
                                                     std::optional<QString> selectedCollectionId,
                                                     bool usesComputerFolder, bool allowComputerFolder, QWidget* parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), m_services(std::move(services)),
      m_rootPath(std::move(rootPath)), m_anchor(anchorRect), m_selectedId(std::move(selectedCollectionId)),
      m_usesComputerFolder(usesComputerFolder), m_allowComputerFolder(allowComputerFolder)
{
    setObjectName(QStringLiteral("library_destination_popover"));
    auto* frame = new DestinationSurface(this);
    frame->setObjectName(QStringLiteral("library_destination_surface"));
    frame->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(8, 0, 8, 0);
    column->setSpacing(0);

    auto* header = new QWidget(frame);
    header->setFixedHeight(48);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 0, 0, 0);
    auto* title = new QLabel(l10n("home.preset.saveLocation"), header);
    title->setObjectName(QStringLiteral("library_destination_title"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont = scaledFont(titleFont, 1.1);
    title->setFont(titleFont);
    headerRow->addWidget(title, 1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("library_destination_close"));
    close->setAutoRaise(true);
    close->setIconSize(QSize(20, 20));
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgb(installedRole(&AppSemanticColors::textSecondary)), 20));
    close->setToolTip(l10n("common.close"));
    close->setAccessibleName(l10n("common.close"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(close);
    column->addWidget(header);
    column->addWidget(destinationDivider(frame));

    auto* foldersLabel = new QLabel(l10n("navigation.folders").toUpper(), frame);
    QFont small = foldersLabel->font();
    small.setBold(true);
    small = scaledFont(small, 0.85);
    foldersLabel->setFont(small);
    foldersLabel->setContentsMargins(8, 8, 8, 4);
    column->addWidget(foldersLabel);

    // The pages are shown by number later: 0 is the ring, 1 the failure and 2 the tree, in the
    // order they are added here.
    m_treeArea = new QStackedWidget(frame);
    QWidget* loading = centredTurningRing(24, 2.5, m_treeArea);
    loading->setObjectName(QStringLiteral("library_destination_loading"));
    m_treeArea->addWidget(loading);
    auto* failure = new QWidget(m_treeArea);
    auto* failureColumn = new QVBoxLayout(failure);
    failureColumn->addStretch(1);
    const QColor errorColour = QColor::fromRgba(AppTheme::installed().scheme.error);
    auto* errorIcon = new QLabel(failure);
    errorIcon->setObjectName(QStringLiteral("library_destination_error_icon"));
    errorIcon->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), errorColour, 24).pixmap(24, 24));
    errorIcon->setFixedSize(24, 24);
    failureColumn->addWidget(errorIcon, 0, Qt::AlignHCenter);
    m_errorText = wrappedBodyLabel(QString(), failure);
    m_errorText->setObjectName(QStringLiteral("library_destination_error"));
    m_errorText->setAlignment(Qt::AlignCenter);
    failureColumn->addWidget(m_errorText);
    auto* retry = new QPushButton(l10n("common.retry"), failure);
    retry->setObjectName(QStringLiteral("library_destination_retry"));
    retry->setIcon(AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 18));
    retry->setFlat(true);
    // Runs the same load again; its new generation makes an earlier one that is still waiting drop
    // its answer.
    connect(retry, &QPushButton::clicked, this, [this] {
        QCoro::Task<> loading = loadCollections();
        QCoro::connect(std::move(loading), this, [] {});
    });
    failureColumn->addWidget(retry, 0, Qt::AlignHCenter);
    failureColumn->addStretch(1);
    m_treeArea->addWidget(failure);
    auto* treeView = new DestinationTreeView(m_treeArea);
    m_treeView = treeView;
    m_treeView->setObjectName(QStringLiteral("library_destination_tree"));
    // Column 0 holds the folder and column 1 the check; a node's key is read back through
    // kCollectionIdRole.
    m_treeModel = new KeyedTreeModel(2, kCollectionIdRole, m_treeView);
    m_treeView->setModel(m_treeModel);
    m_treeView->setHeaderHidden(true);
    m_treeView->header()->setStretchLastSection(false);
    m_treeView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The check, 8 after it and a collection row's 8 inset at its end.
    m_treeView->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    // Cleared so that a larger minimum from the style cannot widen the 34 px check column.
    m_treeView->header()->setMinimumSectionSize(0);
    m_treeView->header()->resizeSection(1, 18 + 8 + 8);
    m_treeView->setIndentation(0);
    m_treeView->setRootIsDecorated(false);
    m_treeView->setIconSize(QSize(kDestinationFolderIconSize, kDestinationFolderIconSize));
    m_treeView->setItemDelegate(new DestinationRowDelegate(treeView));
    // The rows share the height set in the style sheet below, so the view may measure one for all.
    m_treeView->setUniformRowHeights(true);
    m_treeView->setFrameShape(QFrame::NoFrame);
    m_treeView->setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(kDestinationRowHeight));
    // Reads column 0 because a click may land on the check column.
    const auto collectionId = [](const QModelIndex& index) {
        return index.siblingAtColumn(0).data(kCollectionIdRole).toString();
    };
    connect(m_treeView, &QTreeView::clicked, this, [this, collectionId](const QModelIndex& index) {
        if (!index.isValid())
            return;
        const QString id = collectionId(index);
        // The empty id is the root's row, and a root choice carries no collection id.
        if (id.isEmpty())
            choose(LibraryDestinationChoice{LibraryDestinationChoiceType::root, std::nullopt});
        else
            choose(LibraryDestinationChoice{LibraryDestinationChoiceType::collection, id});
    });
    // Opening or closing a folder changes how many rows show, and with it whether the thumb stays.
    connect(m_treeView, &QTreeView::expanded, this, [this, collectionId](const QModelIndex& index) {
        // Kept by id, so refreshTree() can open the same folders again after a reload.
        m_expanded.insert(collectionId(index));
        showScrollThumbForRows();
        placeInWindow();
    });
    connect(m_treeView, &QTreeView::collapsed, this, [this, collectionId](const QModelIndex& index) {
        m_expanded.remove(collectionId(index));
        showScrollThumbForRows();
        placeInWindow();
    });
    m_treeArea->addWidget(m_treeView);
    // The stretch gives the tree area the height that the other rows leave.
    column->addWidget(m_treeArea, 1);
    column->addWidget(destinationDivider(frame));

    // One line, cut with an ellipsis: a deep branch never widens the popover.
    m_breadcrumb = new OneLineLabel(QString(), frame);
    m_breadcrumb->setObjectName(QStringLiteral("library_destination_breadcrumb"));
    followLayoutDirection(m_breadcrumb);
    m_breadcrumb->setContentsMargins(8, 8, 8, 8);
    column->addWidget(m_breadcrumb);
    column->addWidget(destinationDivider(frame));

    m_newFolder = destinationFooterRow(frame, QStringLiteral("library_destination_new_folder"),
                                       QStringLiteral("create_new_folder"), destinationText(QStringLiteral("newFolder")), false);
    // Off until a tree has been loaded, since createFolder() checks the parent's depth against the
    // loaded collections.
    m_newFolder->setEnabled(false);
    connect(m_newFolder, &QPushButton::clicked, this, [this] {
        QCoro::Task<> creating = createFolder();
        QCoro::connect(std::move(creating), this, [] {});
    });
    column->addWidget(m_newFolder);
    if (m_allowComputerFolder) {
        QPushButton* computer = destinationFooterRow(frame, QStringLiteral("library_destination_computer_folder"),
                                                     QStringLiteral("folder_open"),
                                                     destinationText(QStringLiteral("chooseFolderOnComputer")),
                                                     m_usesComputerFolder);
        connect(computer, &QPushButton::clicked, this,
                [this] { choose(LibraryDestinationChoice{LibraryDestinationChoiceType::computerFolder, std::nullopt}); });
        column->addWidget(computer);
    }
    column->addSpacing(6);
    m_breadcrumb->setFullText(breadcrumbText());
    // Sized for the loading state at this point; showing, loading and folding place it again.
    placeInWindow();
}

QString LibraryDestinationPopover::rootLabel() const { return libraryRootLabel(m_rootPath); }

QString LibraryDestinationPopover::breadcrumbText() const
{
    QStringList parts{rootLabel()};
    // For a computer folder, or an id that is not among the loaded collections, the line shows the
    // root alone.
    if (m_selectedId && !m_usesComputerFolder && m_byId.contains(*m_selectedId)) {
        QStringList chain;
        QSet<QString> seen;
        std::optional<QString> id = m_selectedId;
        // Climbs from the chosen collection to the top and puts each name in front, so B inside A
        // reads as the root, then A, then B. The set of seen ids ends the climb on a cycle.
        while (id && m_byId.contains(*id) && !seen.contains(*id)) {
            seen.insert(*id);
            chain.prepend(m_byId.value(*id).name);
            id = m_byId.value(*id).parentId;
        }
        parts << chain;
    }
    return parts.join(QStringLiteral("  /  "));
}

// Counts the rows open to view, the root's included, for the height and the scroll thumb. A root
// with A and B, where A is open over two closed folders, counts 5.
int LibraryDestinationPopover::visibleRowCount() const
{
    if (!m_tree)
        return 1;
    const QModelIndex root = m_treeModel->index(0, 0);
    if (!root.isValid() || !m_treeView->isExpanded(root))
        return 1;
    int rows = 1;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_treeModel->rowCount(parent); ++row) {
            ++rows;
            const QModelIndex child = m_treeModel->index(row, 0, parent);
            // Folders below a closed one stay uncounted even if they are marked open themselves.
            if (m_treeView->isExpanded(child))
                walk(child);
        }
    };
    walk(root);
    return rows;
}

// Maps the screen anchor into the host window, works out the place there and maps it back, since a
// popup is moved in screen coordinates.
void LibraryDestinationPopover::placeInWindow()
{
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    // Without a host a size of 1280 by 800 is assumed for the limits, and the popover is sized but
    // not moved.
    const QSize window = host ? host->size() : QSize(1280, 800);
    std::optional<QRect> anchor;
    if (m_anchor && host)
        anchor = QRect(host->mapFromGlobal(m_anchor->topLeft()), m_anchor->size());
    // A failed load counts as not ready, which gives the failure page the fixed height.
    const QRect place = libraryDestinationPopoverGeometry(window, QMargins(), anchor, visibleRowCount(),
                                                          m_tree.has_value() && !m_loadError, m_allowComputerFolder);
    setFixedSize(place.size());
    if (host)
        move(host->mapToGlobal(place.topLeft()));
}

void LibraryDestinationPopover::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const double radius = AppTheme::installed().inputRadius;
    // Square corners need no mask, and one left from an earlier radius must go.
    if (radius <= 0) {
        clearMask();
        return;
    }
    // A mask fits one size, so it is cut anew at each resize, as folders open and close.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void LibraryDestinationPopover::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The host may have moved or changed size since the constructor ran.
    placeInWindow();
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(AppTransitions::durationMs(140));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // The animation frees itself when done, so each showing makes a new one.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<> LibraryDestinationPopover::loadCollections()
{
    QPointer<LibraryDestinationPopover> self(this);
    // Each call takes a number, and an answer whose number is no longer the latest is dropped, so
    // a slow first load cannot overwrite a retry.
    const quint64 generation = ++m_loadGeneration;
    m_loadError.reset();
    // Dropping the tree brings back the loading height and keeps createFolder() out until the new
    // list is there.
    m_tree.reset();
    m_newFolder->setEnabled(false);
    m_treeArea->setCurrentIndex(0);
    placeInWindow();
    QCoro::Task<Result<QList<LibraryCollection>>> reading = m_services.repository->getCollections();
    const Result<QList<LibraryCollection>> collections = co_await reading;
    // The pointer is tested first: with the popover gone, m_loadGeneration must not be read.
    if (!self || generation != m_loadGeneration)
        co_return;
    if (collections.isFailure()) {
        m_loadError = collections.exceptionOrNull()->toString();
    } else {
        // buildTree() throws on a branch that is too deep; the catch turns that into the failure
        // page.
        try {
            m_collections = *collections.dataOrNull();
            m_byId.clear();
            for (const LibraryCollection& c : m_collections)
                m_byId.insert(c.id, c);
            m_tree = CollectionTreePolicy().buildTree(m_collections);
            // The chosen collection's branch is open, beside the folders the user opened before a
            // reload.
            QSet<QString> branch;
            std::optional<QString> id = m_selectedId;
            while (id && m_byId.contains(*id) && !branch.contains(*id)) {
                // The climb takes in the chosen collection itself, so its own children show as
                // well.
                branch.insert(*id);
                id = m_byId.value(*id).parentId;
            }
            m_expanded.unite(branch);
        } catch (const std::exception& error) {
            m_tree.reset();
            m_loadError = QString::fromUtf8(error.what());
        }
    }
    refreshTree();
    // Sent after a failed load too, once the page on show is settled; a dropped answer sends
    // nothing.
    Q_EMIT collectionsLoaded();
}

// Brings breadcrumb, page and tree in line with the outcome of the load. The error is tested
// before the tree, because after a failure the tree is absent as well and the ring would show
// instead.
void LibraryDestinationPopover::refreshTree()
{
    m_breadcrumb->setFullText(breadcrumbText());
    m_breadcrumb->setToolTip(m_breadcrumb->fullText());
    if (m_loadError) {
        m_errorText->setText(destinationText(QStringLiteral("loadLibraryFailed"), {{QStringLiteral("error"), *m_loadError}}));
        m_treeArea->setCurrentIndex(1);
        placeInWindow();
        return;
    }
    if (!m_tree) {
        m_treeArea->setCurrentIndex(0);
        return;
    }
    // The current choice is marked in the theme's primary colour, not the selection colour.
    const QColor accent = QColor::fromRgba(AppTheme::installed().scheme.primary);
    QColor shade = accent;
    shade.setAlphaF(0.1);
    // The current destination carries a check in its second column, both on a tint of the accent.
    const QIcon folder = destinationFolderIcon(QColor::fromRgb(installedRole(&AppSemanticColors::textMuted)));
    const QIcon currentFolder = destinationFolderIcon(accent);
    const auto row = [&](const QString& id, const QString& name, const QString& tip, bool bold, bool current) {
        KeyedTreeNode node;
        node.key = id;
        node.icon = current ? currentFolder : folder;
        // Tells the two icons apart by number, 2 for the current choice and 1 for the rest, as
        // QIcon has no comparison.
        node.iconKey = current ? 2 : 1;
        node.cells = {KeyedTreeCell{name, tip, {}, QColor(), bold},
                      current ? KeyedTreeCell{QStringLiteral("✓"), {}, accent, QColor(), false} : KeyedTreeCell{}};
        return node;
    };
    // The root is current when no collection is chosen and no computer folder is in use; its key
    // is the empty string.
    KeyedTreeNode root = row(QString(), rootLabel(), m_rootPath, true, !m_selectedId && !m_usesComputerFolder);
    // The recursion ends at childless nodes, and buildTree() has already limited the depth to
    // eight levels.
    std::function<QList<KeyedTreeNode>(const QList<LibraryCollectionNode>&)> below =
        [&](const QList<LibraryCollectionNode>& nodes) {
            QList<KeyedTreeNode> rows;
            for (const LibraryCollectionNode& node : nodes) {
                KeyedTreeNode shown = row(node.collection.id, node.collection.name, node.collection.name, false,
                                          !m_usesComputerFolder && m_selectedId == node.collection.id);
                shown.children = below(node.children);
                rows << shown;
            }
            return rows;
        };
    root.children = below(*m_tree);
    // Having no collection chosen becomes the root's empty key, while a computer folder passes no
    // key and so leaves the tree without a tint.
    static_cast<DestinationTreeView*>(m_treeView)
        ->markCurrent(m_usesComputerFolder ? std::nullopt : std::optional<QString>(m_selectedId.value_or(QString())), shade);
    // Without this, setExpanded() would send expanded and collapsed while m_expanded is being
    // read, and the popover would be placed again for each folder.
    const QSignalBlocker blocker(m_treeView);
    m_treeModel->setNodes({root});
    // Goes into closed folders too, so that a folder opened inside a closed one is still open when
    // the outer one opens.
    std::function<void(const QModelIndex&)> open = [&](const QModelIndex& parent) {
        for (int r = 0; r < m_treeModel->rowCount(parent); ++r) {
            const QModelIndex index = m_treeModel->index(r, 0, parent);
            m_treeView->setExpanded(index, m_expanded.contains(index.data(kCollectionIdRole).toString()));
            open(index);
        }
    };
    open(m_treeModel->index(0, 0));
    // The root is opened whatever m_expanded says, so its folders show after each load.
    m_treeView->expand(m_treeModel->index(0, 0));
    // Thumb and size are settled by direct calls from here on, as the handlers that do it on
    // folding are blocked.
    showScrollThumbForRows();
    m_treeArea->setCurrentIndex(2);
    m_newFolder->setEnabled(true);
    placeInWindow();
}

// Ten rows on show, the root and nine folders, turn the thumb on; that is also the count at which
// the tree outgrows its 344 px.
void LibraryDestinationPopover::showScrollThumbForRows()
{
    // More than 8 folder rows (the root's own row not counted) keep the thumb in view.
    m_treeView->setVerticalScrollBarPolicy(visibleRowCount() - 1 > 8 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void LibraryDestinationPopover::choose(LibraryDestinationChoice choice)
{
    // Stored before accept(), since the code waiting for the dialog reads it once the dialog has
    // finished.
    m_choice = std::move(choice);
    accept();
}

// Asks for a name, creates the collection below the present choice and takes it as the new choice.
// A cancelled or empty name ends quietly; a failure shows a message and leaves the popover open.
QCoro::Task<> LibraryDestinationPopover::createFolder()
{
    if (!m_tree)
        co_return;
    QPointer<LibraryDestinationPopover> self(this);
    // With a computer folder in use the new collection goes to the top level, even if a collection
    // id was handed in as well.
    const std::optional<QString> parent = m_usesComputerFolder ? std::nullopt : m_selectedId;
    if (parent) {
        // depthOf() throws if the chosen collection or one above it is missing, or if the chain
        // runs in a cycle; the message then goes to the user and nothing is created.
        try {
            // A new collection below the eighth level would be too deep.
            if (CollectionTreePolicy().depthOf(parent, m_collections) >= CollectionTreePolicy::maxDepth) {
                // A parent on level 7 still passes and gives a child on level 8.
                AppSnackBar::error(this, destinationText(QStringLiteral("maximumEightLevels")));
                co_return;
            }
        } catch (const std::exception& error) {
            AppSnackBar::error(this, QString::fromUtf8(error.what()));
            co_return;
        }
    }
    std::optional<QString> name;
    // A supplied question takes the place of the sheet and gives its answer within the call.
    if (m_services.askCollectionName) {
        name = m_services.askCollectionName(this, destinationText(QStringLiteral("newFolder")));
    } else {
        QPointer<DestinationNameSheet> sheet = new DestinationNameSheet(this, destinationText(QStringLiteral("newFolder")));
        // The popover closing for any reason ends the question with it.
        connect(this, &QDialog::finished, sheet.data(), &QDialog::reject);
        sheet->cover();
        DialogFinished answered{QPointer<QDialog>(sheet.data())};
        const int result = co_await answered;
        // The sheet is a child of the popover and went with it, so nothing is left to clean up.
        if (!self)
            co_return;
        if (sheet) {
            if (result == QDialog::Accepted)
                name = sheet->name();
            // Deleted later rather than at once, as its finished signal may still be on the stack.
            sheet->deleteLater();
        }
    }
    // There is no name after Cancel, nor after a click beside the card.
    if (!self || !name || name->trimmed().isEmpty())
        co_return;
    QCoro::Task<Result<LibraryCollection>> creating =
        m_services.repository->createCollection(m_rootPath, name->trimmed(), parent);
    const Result<LibraryCollection> created = co_await creating;
    if (!self)
        co_return;
    if (created.isFailure()) {
        AppSnackBar::error(this, libraryFailureText(*created.exceptionOrNull()));
        co_return;
    }
    // The new collection is chosen by the id in the answer, so the tree needs no reload before the
    // popover closes.
    choose(LibraryDestinationChoice{LibraryDestinationChoiceType::collection, created.dataOrNull()->id});
}

// Resolves to the user's choice, or to none when the root stays unconfirmed, the popover is
// dismissed or the calling widget is gone by the end. Without a confirm step in the services the
// root is taken as it stands.
QCoro::Task<std::optional<LibraryDestinationChoice>>
showLibraryDestinationDialog(QWidget* context, LibraryDestinationPopoverServices services, bool usesComputerFolder,
                             std::optional<QString> selectedCollectionId, bool allowComputerFolder,
                             std::optional<QRect> anchorRect)
{
    // Tracks the caller's widget across the waits; after one, context must not be used until this
    // has been tested.
    QPointer<QWidget> self(context);
    if (services.confirmLibraryRoot) {
        QCoro::Task<bool> confirming = services.confirmLibraryRoot(context);
        const bool confirmed = co_await confirming;
        if (!confirmed)
            co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    // Read after the confirmation, so that it is the root as confirmed, and before services is
    // moved away.
    const QString root = services.libraryRoot();
    QPointer<LibraryDestinationPopover> popover =
        new LibraryDestinationPopover(std::move(services), root, anchorRect, std::move(selectedCollectionId),
                                      usesComputerFolder, allowComputerFolder, context->window());
    // The choice is read after closing, so closing must not delete the popover; deleteLater()
    // below does that.
    popover->setAttribute(Qt::WA_DeleteOnClose, false);
    // Runs beside the dialog: the popover can open with its ring and fill when the answer comes.
    QCoro::Task<> loading = popover->loadCollections();
    QCoro::connect(std::move(loading), popover.data(), [] {});
    popover->open();
    DialogFinished finished{popover.data()};
    co_await finished;
    std::optional<LibraryDestinationChoice> choice;
    // The popover is a child of the caller's window and can go with it; the choice is then none.
    if (popover) {
        choice = popover->choice();
        popover->deleteLater();
    }
    // A choice made for a widget that no longer exists is dropped.
    if (!self)
        co_return std::nullopt;
    co_return choice;
}

} // namespace tarvo

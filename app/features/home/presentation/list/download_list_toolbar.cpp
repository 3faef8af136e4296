/*
 * Builds the parts of the bar above the download list: a layout that puts two parts side by side
 * or stacks them, a scrolling holder for the controls, the view mode button with its menu, the
 * collapsible search and the platform chips. The layout measures and places with the same routine,
 * so the height it reports matches what it does. The holder follows size changes of its controls
 * and masks those cut by its edge. The search keeps one open or closed state, which text, focus,
 * Escape and its button all change through the same method. The chips are built anew for each
 * update and remember the last selection just to animate the change. Colours are read from the
 * palette and theme when a part is built.
 */
#include "features/home/presentation/list/download_list_toolbar.h"

#include "core/config/brand_look.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/platform_style_helper.h"
#include "core/widgets/app_icon.h"
#include "features/home/presentation/list/download_list_style.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace tarvo {

namespace {

// Judged by the widget's own palette, not a global setting: a base colour of #1E1E1E has lightness
// 30 and counts as dark.
Brightness brightnessOf(const QWidget* w)
{
    return w->palette().color(QPalette::Base).lightness() < 128 ? Brightness::dark : Brightness::light;
}

// The form with alpha (#AARRGGBB), which Qt style sheets read; the default name() would drop the
// alpha that borders and outlines rely on.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// How a platform chip looks resting and selected.
struct PlatformChipLook {
    QColor fill, border, text, hover, pressed;
};
// Held by value, so that a chip's animation can carry its own copy after the build that computed
// it has returned.
struct PlatformChipLooks {
    PlatformChipLook resting, selected;
    QColor accent;
    int radius = 12;
};
// A double, so that elapsed time divided by it keeps its fraction.
constexpr double kPlatformChipLookMs = 150;
constexpr int kPlatformChipCheckMs = 300;

// Mixes the four channels linearly, alpha included. It does not clamp `t`; callers keep it between
// 0 and 1.
QColor platformChipMix(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t), float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// Draws a chip at a point between its resting (0) and selected (1) look, its check mark at the
// given opacity. The label takes the colour of where the chip is going at once.
void applyPlatformChipLook(QToolButton* chip, const PlatformChipLooks& looks, const QString& icon, bool selected, double lookT,
                           double checkT)
{
    const PlatformChipLook& a = looks.resting;
    const PlatformChipLook& z = looks.selected;
    const QColor text = selected ? z.text : a.text;
    chip->setProperty("selectedLook", lookT);
    // Each arg call fills the lowest place markers still open: the first takes %1 and %2, the
    // radius %3, the last %4 to %6. The calls therefore cannot change places.
    chip->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:0.8px solid %2;border-radius:%3px;color:%4;"
                                       "font-weight:600;font-size:14px;padding:0 4px;}"
                                       "QToolButton:hover{background:%5;}QToolButton:pressed{background:%6;}")
                            .arg(css(platformChipMix(a.fill, z.fill, lookT)), css(platformChipMix(a.border, z.border, lookT)))
                            .arg(looks.radius)
                            .arg(css(text), css(platformChipMix(a.hover, z.hover, lookT)), css(platformChipMix(a.pressed, z.pressed, lookT))));
    // The check mark keeps its 14-unit place when it is not shown, so the label never moves;
    // the platform's mark follows it.
    const int markWidth = 14 + (icon.isEmpty() ? 0 : 2 + 15);
    // The pixmap is sized in device pixels but painted in logical units: 31 by 15 marks at a ratio
    // of 2 take 62 by 30 pixels, which keeps them sharp.
    const qreal dpr = chip->devicePixelRatioF();
    QPixmap marks(QSize(markWidth, 15) * dpr);
    marks.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined until it is filled.
    marks.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap goes into the icon, as a pixmap
        // should not be copied while it is being painted.
        QPainter painter(&marks);
        painter.setRenderHint(QPainter::Antialiasing);
        // The check stands at the chip's start, on the right when the language reads right to left.
        const bool rtl = chip->layoutDirection() == Qt::RightToLeft;
        // With a platform mark the strip is 31 wide. Left to right, the check takes 0 to 14 and
        // the mark 16 to 31; right to left, the mark takes 0 to 15 and the check 17 to 31. The gap
        // is 2 either way.
        if (checkT > 0) {
            painter.setOpacity(std::clamp(checkT, 0.0, 1.0));
            AppIcon::paint(painter, QRectF(rtl ? markWidth - 14 : 0, 0.5, 14, 14), QStringLiteral("check"), looks.accent);
            painter.setOpacity(1.0);
        }
        if (!icon.isEmpty())
            AppIcon::paint(painter, QRectF(rtl ? 0 : 16, 0, 15, 15), icon, text);
    }
    chip->setIcon(QIcon(marks));
    // Must match the strip's logical size, or the button would scale the marks to its default icon
    // size.
    chip->setIconSize(QSize(markWidth, 15));
}

// A picture of the search form that is leaving, drawn over the one that comes as it fades out.
class SearchLeavingForm : public QWidget {
public:
    explicit SearchLeavingForm(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("download_search_leaving"));
        // The picture lies over the form that is coming in, so clicks have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void start(const QPixmap& picture)
    {
        m_picture = picture;
        m_opacity = 1.0;
        // The widget is in no layout and sizes itself to the picture. A grab of 600 by 80 pixels
        // at a ratio of 2 covers 300 by 40 units, just as the form did.
        setGeometry(0, 0, int(picture.deviceIndependentSize().width()), int(picture.deviceIndependentSize().height()));
        show();
        // The forms are siblings of this widget; without raising it, it could be painted beneath
        // the one it is to cover.
        raise();
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    double m_opacity = 1.0;
};

} // namespace

// ---- toolbar layout

DownloadManagerToolbarLayout::DownloadManagerToolbarLayout(QWidget* parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

DownloadManagerToolbarLayout::~DownloadManagerToolbarLayout()
{
    // The base destructor can no longer reach this class's takeAt, so the items must be deleted
    // here. The widgets are not theirs and stay with their parents.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

// The order matters: the rest of the layout takes item 0 as the leading part and item 1 as the
// trailing one. Items from an earlier call are deleted first, but their widgets live on.
void DownloadManagerToolbarLayout::setParts(QWidget* leading, QWidget* trailing)
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
    addWidget(leading);
    addWidget(trailing);
}

void DownloadManagerToolbarLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

// Null past the end is part of the QLayout contract, as Qt walks the items upwards until it gets
// null.
QLayoutItem* DownloadManagerToolbarLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

// Hands the item to the caller, who must delete it or put it into a layout.
QLayoutItem* DownloadManagerToolbarLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int DownloadManagerToolbarLayout::count() const
{
    return int(m_items.size());
}

QSize DownloadManagerToolbarLayout::sizeHint() const
{
    if (m_items.size() < 2)
        return m_items.isEmpty() ? QSize() : m_items.first()->sizeHint();
    // The preferred size is the one-row form; stacking is a fallback for too little width.
    const QSize a = m_items[0]->sizeHint(), b = m_items[1]->sizeHint();
    return QSize(a.width() + kGap + b.width(), std::max(a.height(), b.height()));
}

QSize DownloadManagerToolbarLayout::minimumSize() const
{
    if (m_items.size() < 2)
        return m_items.isEmpty() ? QSize() : m_items.first()->minimumSize();
    const QSize a = m_items[0]->minimumSize(), b = m_items[1]->minimumSize();
    // The wider part sets the narrowest width, since the parts lie one above the other there. The
    // height covers the leading part alone; what a given width really needs comes from
    // heightForWidth.
    return QSize(std::max(a.width(), b.width()), a.height());
}

int DownloadManagerToolbarLayout::heightForWidth(int width) const
{
    // The cast is sound as long as arrange changes neither members nor items when `apply` is
    // false. The rectangle's height of 0 plays no part in the result.
    return const_cast<DownloadManagerToolbarLayout*>(this)->arrange(QRect(0, 0, width, 0), false);
}

void DownloadManagerToolbarLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Returns the height needed for the rectangle's width and, with `apply`, also places the parts.
// Any change to the sizes must hold for both uses, or the reported height and the real placing
// drift apart.
int DownloadManagerToolbarLayout::arrange(const QRect& rect, bool apply)
{
    if (m_items.size() < 2) {
        if (apply && !m_items.isEmpty())
            m_items.first()->setGeometry(rect);
        return m_items.isEmpty() ? 0 : m_items.first()->sizeHint().height();
    }
    QLayoutItem* leading = m_items[0];
    QLayoutItem* trailing = m_items[1];
    // The tabs lead where the language starts its lines: at the right in a right-to-left one.
    const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    // Boxes are worked out left to right and mirrored here: in a rectangle 600 wide at 0, a box
    // from 0 to 200 lands at 400 to 600 for a right-to-left language.
    auto place = [&](QLayoutItem* item, const QRect& box) { item->setGeometry(QStyle::visualRect(direction, rect, box)); };
    const QSize l = leading->sizeHint();
    const int width = rect.width();
    const int leadingWidth = std::min(l.width(), width);
    // Negative when the leading part takes the whole width: a hint of 350 in 300 leaves minus
    // kGap.
    const int room = width - leadingWidth - kGap;
    const QSize t = trailing->sizeHint();
    const bool stacked = room < kMinTrailing;
    // Measuring at a trial width must not change the recorded state, which stands for the placing
    // on screen.
    if (apply)
        m_stacked = stacked;
    if (!stacked) {
        // std::clamp needs its upper bound to be no less than the lower one, hence the 0 in place
        // of a negative room.
        const int tw = std::clamp(t.width(), 0, std::max(0, room));
        const int h = std::max(l.height(), t.height());
        if (apply) {
            // The lower part is centred on the higher one: heights 32 and 40 give a row of 40 and
            // put the leading part 4 down.
            place(leading, QRect(rect.left(), rect.top() + (h - l.height()) / 2, leadingWidth, l.height()));
            // QRect::right() is left + width - 1, so the 1 is added back: in 600 wide at 0, a part
            // of 150 starts at 450.
            place(trailing, QRect(rect.right() + 1 - tw, rect.top() + (h - t.height()) / 2, tw, t.height()));
        }
        return h;
    }
    // On its own line the trailing part may use the full width, yet still stands at the end edge.
    const int tw = std::min(t.width(), width);
    if (apply) {
        place(leading, QRect(rect.left(), rect.top(), leadingWidth, l.height()));
        place(trailing, QRect(std::max(rect.left(), rect.right() + 1 - tw), rect.top() + l.height() + kStackGap, tw, t.height()));
    }
    return l.height() + kStackGap + t.height();
}

// ---- controls scroll

DownloadManagerControlsScroll::DownloadManagerControlsScroll(QWidget* controls, QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("download-manager-controls"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder sizes the controls itself in keepInView, so the scroll area must not do it as
    // well.
    setWidgetResizable(false);
    if (controls) {
        setWidget(controls);
        // The size of the controls changes from inside, for example as the search opens, and this
        // filter is how the holder hears of it.
        controls->installEventFilter(this);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Scrolling moves controls across the edges, so the mask has to be worked out again at each
    // new position.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { hidePartlyShownControls(); });
}

void DownloadManagerControlsScroll::setPreserveLeading(bool preserve)
{
    if (m_preserveLeading == preserve)
        return;
    m_preserveLeading = preserve;
    // Moves at once to the side now preferred, giving up any place the user had scrolled to.
    keepInView();
}

QSize DownloadManagerControlsScroll::sizeHint() const
{
    return widget() ? widget()->sizeHint() : QSize();
}

QSize DownloadManagerControlsScroll::minimumSizeHint() const
{
    // No minimum width: the holder may become narrower than its controls and scrolls then. The
    // height is kept in full, as there is no vertical scrolling.
    return QSize(0, widget() ? widget()->sizeHint().height() : 0);
}

void DownloadManagerControlsScroll::resizeEvent(QResizeEvent* event)
{
    // The base class comes first, so that the viewport already has its new size when keepInView
    // reads it.
    QScrollArea::resizeEvent(event);
    keepInView();
}

bool DownloadManagerControlsScroll::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
        // The controls grew or shrank (the search opening): the toolbar gives the holder new room.
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        // Queued because the filter sees the event before the controls have handled it, so their
        // hint may still be the old one. It also keeps the resize inside keepInView from nesting;
        // that one settles, since resizing to the same size sends no further event.
        QMetaObject::invokeMethod(this, [this] { keepInView(); }, Qt::QueuedConnection);
    }
    // QScrollArea watches the same widget to keep its scroll bars up to date, so the event has to
    // reach it too.
    return QScrollArea::eventFilter(watched, event);
}

void DownloadManagerControlsScroll::keepInView()
{
    QWidget* controls = widget();
    if (!controls)
        return;
    // At least as wide as the holder and aligned to its end, so that a few controls stand at
    // the right edge.
    const QSize hint = controls->sizeHint();
    // The resize comes before the bar is set because it decides the bar's range. Controls of 500
    // in a viewport of 400 give a range up to 100, and the bar goes there, or to 0 when the
    // leading side is preferred.
    controls->resize(std::max(hint.width(), viewport()->width()), viewport()->height());
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(m_preserveLeading ? bar->minimum() : bar->maximum());
    // Called directly as well, since the bar sends no valueChanged when a new size leaves its
    // value as it was.
    hidePartlyShownControls();
}

void DownloadManagerControlsScroll::hidePartlyShownControls()
{
    QWidget* controls = widget();
    if (!controls)
        return;
    // A control cut by the edge would read as a broken one: it gives way to empty room instead,
    // until scrolling or the focus brings it whole into view.
    const QRect room = viewport()->rect();
    QRegion shown(room);
    // Direct children are enough: what is nested in them is covered by the same rectangle.
    for (QWidget* control : controls->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Asks about visibility relative to the controls, so the answer is also right before the
        // window is shown.
        if (!control->isVisibleTo(controls))
            continue;
        // Scrolling gives the controls a negative position. Scrolled by 100, a control at 80 and
        // 40 wide lies from -20 to 20 and is cut; one lying wholly outside needs no mask.
        const QRect at = control->geometry().translated(controls->pos());
        if (at.intersects(room) && !room.contains(at))
            shown -= at;
    }
    if (shown == QRegion(room))
        viewport()->clearMask();
    else
        viewport()->setMask(shown);
}

// ---- view mode

DownloadViewModeMenu::DownloadViewModeMenu(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("downloads-view-mode-menu"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(20, 20));
    setAutoRaise(true);
    setIcon(AppIcon::icon(QStringLiteral("view_list"), palette().color(QPalette::ButtonText), 20));
    connect(this, &QToolButton::clicked, this, [this] {
        // Built for each click, so that it shows the current mode, language and colours, and
        // deleted when it closes. popup() returns at once, unlike exec().
        QMenu* menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(0, height())));
    });
    // Gives the button its tool tip and accessible name for the starting mode.
    setValue(m_value);
}

// An unknown or empty mode falls back to the list, so the stored value is always one of the three
// the menu offers.
QString DownloadViewModeMenu::effectiveMode(const QString& mode)
{
    return mode == QLatin1String("grid") || mode == QLatin1String("compact") ? mode : QStringLiteral("list");
}

// Sends no signal, so the owner can set the mode without hearing its own change back; `selected`
// comes from the menu alone.
void DownloadViewModeMenu::setValue(const QString& mode)
{
    m_value = effectiveMode(mode);
    const QString label = l10n(m_value == QLatin1String("grid")      ? QStringLiteral("downloadsView.grid")
                               : m_value == QLatin1String("compact") ? QStringLiteral("downloadsView.compactDensity")
                                                                     : QStringLiteral("downloadsView.list"));
    setToolTip(label);
    setAccessibleName(label);
}

namespace {

// The view modes' menu: rows 48 high with the mode's icon, its label on at most two lines (cut
// with an ellipsis after them) and a check mark after the current one; the style draws only the
// rows' ground, as its own menu items keep to one line.
class DltViewModeOptions : public QMenu {
public:
    static constexpr int kRowHeight = 48;
    static constexpr int kIconSize = 20;
    static constexpr int kMarkSize = 18;
    static constexpr int kLead = 12;
    static constexpr int kIconGap = 12;
    static constexpr int kTrail = 14;
    static constexpr int kMarkGap = 8;
    static constexpr int kMinWidth = 180;
    static constexpr int kMaxWidth = 280;

    DltViewModeOptions(QColor mark, QWidget* parent) : QMenu(parent), m_mark(std::move(mark))
    {
        // Equal minimum and maximum fix the row height; the one argument fills both places of %1.
        setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; max-height: %1px; padding: 0; }").arg(kRowHeight));
        setMaximumWidth(kMaxWidth);
    }

    // The fixed parts add up to 84, so a menu 280 wide leaves 196 for the label and one 180 wide
    // leaves 96.
    static int labelRoom(int menuWidth) { return menuWidth - kLead - kIconSize - kIconGap - kMarkGap - kMarkSize - kTrail; }

    // Fixes the width from the labels once every entry is in and breaks each label to it.
    void settle()
    {
        // The font is settled by polishing; measuring earlier could use another font than the one
        // painted with.
        ensurePolished();
        const QFontMetrics metrics(font());
        int widest = 0;
        // One unit to spare, so that rounding cannot break a label that just fits.
        for (const QAction* action : actions())
            widest = std::max(widest, metrics.horizontalAdvance(action->text()) + 1);
        // A widest label of 61 asks for 145 and gets the minimum of 180; one of 250 asks for 334,
        // gets 280 and is broken to 196.
        const int width = std::clamp(widest + kLead + kIconSize + kIconGap + kMarkGap + kMarkSize + kTrail, kMinWidth, kMaxWidth);
        setMinimumWidth(width);
        setMaximumWidth(width);
        for (QAction* action : actions())
            action->setProperty("shownLabelLines", DownloadViewModeMenu::entryLabelLines(action->text(), font(), labelRoom(width)));
    }

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        QMenu::initStyleOption(option, action);
        // The option is emptied after the base has filled it, so the style paints neither label,
        // icon nor check. The action itself keeps its text, which settle measures.
        option->text.clear();
        option->icon = QIcon();
        option->checkType = QStyleOptionMenuItem::NotCheckable;
        option->checked = false;
        option->menuHasCheckableItems = false;
        option->maxIconWidth = 0;
    }

    void paintEvent(QPaintEvent* event) override
    {
        // The style's ground and highlight go first; the content drawn below would be covered
        // otherwise.
        QMenu::paintEvent(event);
        QPainter p(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (QAction* action : actions()) {
            const QRect row = actionGeometry(action);
            if (!row.isValid() || !event->rect().intersects(row))
                continue;
            // In a row 48 high at 0, center().y() is 23, so the added 1 puts the icon at 14, with
            // 14 free above and below it. The check mark's 1 does the same at 15.
            const QRect iconBox = QStyle::visualRect(layoutDirection(), row,
                                                     QRect(row.left() + kLead, row.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize));
            action->icon().paint(&p, iconBox);
            if (action->isChecked()) {
                const QRect markBox = QStyle::visualRect(
                    layoutDirection(), row, QRect(row.right() - kTrail - kMarkSize + 1, row.center().y() - kMarkSize / 2 + 1, kMarkSize, kMarkSize));
                AppIcon::icon(QStringLiteral("check"), m_mark, kMarkSize).paint(&p, markBox);
            }
            // In a row 280 wide the text runs from 44 to 240 and the check mark starts at 248,
            // which is the gap labelRoom reckons with.
            const QRect textBox = QStyle::visualRect(
                layoutDirection(), row, QRect(row.left() + kLead + kIconSize + kIconGap, row.top(), labelRoom(row.width()), row.height()));
            // The lines were broken by settle; an action added after it would have none and show
            // no label.
            const QStringList lines = action->property("shownLabelLines").toStringList();
            p.setFont(font());
            p.setPen(action == activeAction() ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText));
            p.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), lines.join(QLatin1Char('\n')));
        }
    }

private:
    QColor m_mark;
};

} // namespace

// Returns at most two lines. The label is laid out to `room`, and a label that fits on the first
// line yields just that one, as no second line can be created.
QStringList DownloadViewModeMenu::entryLabelLines(const QString& label, const QFont& font, int room)
{
    QStringList lines;
    QTextLayout layout(label, font);
    layout.beginLayout();
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(room);
        if (i == 1) {
            // Takes the whole rest of the label, not just what the layout put on the second line;
            // otherwise the cut would never show as an ellipsis.
            lines << QFontMetrics(font).elidedText(label.mid(line.textStart()).trimmed(), Qt::ElideRight, room);
            break;
        }
        lines << label.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QMenu* DownloadViewModeMenu::buildMenu()
{
    const QColor accent = QColor::fromRgba(AppColors::colorScheme(brightnessOf(this), false).primary);
    const QColor muted = QColor::fromRgba(AppColors::metaText(brightnessOf(this)));
    auto* menu = new DltViewModeOptions(accent, this);
    menu->setObjectName(QStringLiteral("downloads-view-mode-options"));
    // The order here is the order in the menu, and the modes must be the ones effectiveMode lets
    // through, or no entry would be current.
    const struct {
        const char* mode;
        const char* icon;
        const char* key;
    } entries[] = {{"list", "view_list", "downloadsView.list"},
                   {"grid", "grid_view", "downloadsView.grid"},
                   {"compact", "density_small", "downloadsView.compactDensity"}};
    QAction* initial = nullptr;
    for (const auto& e : entries) {
        const QString mode = QString::fromLatin1(e.mode);
        const bool current = mode == m_value;
        QAction* action = menu->addAction(AppIcon::icon(QString::fromLatin1(e.icon), current ? accent : muted, DltViewModeOptions::kIconSize),
                                          l10n(QString::fromLatin1(e.key)));
        action->setObjectName(QStringLiteral("downloads-view-mode-option-") + mode);
        action->setData(mode);
        action->setCheckable(true);
        action->setChecked(current);
        if (current)
            initial = action;
        // Also runs when the current mode is chosen again, so listeners may hear a mode they
        // already have. The button's value is set first, so a listener reading it finds the new
        // one.
        connect(action, &QAction::triggered, this, [this, mode] {
            setValue(mode);
            Q_EMIT selected(mode);
        });
    }
    // Needs all entries in place, as the widest label decides the width for all of them.
    menu->settle();
    // The current mode is where the menu opens.
    menu->setActiveAction(initial);
    return menu;
}

// ---- search

CollapsibleDownloadSearch::CollapsibleDownloadSearch(int expandedWidth, int height, QWidget* parent)
    : QWidget(parent), m_expandedWidth(expandedWidth), m_height(height)
{
    setObjectName(QStringLiteral("download_search_shell"));
    // Colours are fixed into style sheets and icons here; a later palette change does not reach
    // them.
    const Brightness b = brightnessOf(this);
    const QColor background = b == Brightness::dark ? QColor::fromRgba(AppColors::homeDarkControlBg()) : QColor(Qt::white);
    const QString outline = css(DownloadListStyle::interactiveOutline(b));
    const QString focus = css(DownloadListStyle::focusColor(b));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("download_search_toggle"));
    m_toggle->setFixedSize(height, height);
    m_toggle->setIcon(AppIcon::icon(QStringLiteral("search"), palette().color(QPalette::ButtonText), 20));
    m_toggle->setToolTip(l10n(QStringLiteral("common.search")));
    m_toggle->setAccessibleName(l10n(QStringLiteral("common.search")));
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:1px solid %2;border-radius:6px;}")
                                .arg(css(background), outline));
    connect(m_toggle, &QToolButton::clicked, this, &CollapsibleDownloadSearch::open);
    row->addWidget(m_toggle);

    m_expandedBox = new QWidget(this);
    m_expandedBox->setObjectName(QStringLiteral("download_search_expanded"));
    auto* box = new QHBoxLayout(m_expandedBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_field = new QLineEdit(m_expandedBox);
    m_field->setObjectName(QStringLiteral("download_search_field"));
    m_field->setFixedHeight(height);
    m_field->addAction(AppIcon::icon(QStringLiteral("search"), palette().color(QPalette::PlaceholderText), 18),
                       QLineEdit::LeadingPosition);
    // The control's own text colours: its text, and its hint muted.
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    const QColor text = QColor::fromRgba(b == Brightness::dark ? AppColors::homeDarkControlText() : scheme.onSurface);
    const QColor hint = QColor::fromRgba(b == Brightness::dark ? AppColors::homeDarkControlTextMuted() : AppColors::metaText(b));
    // Both through the palette: a style sheet colour would also stand for the hint, half faded.
    // The clear-or-close button stands at the field's end: on the left in a right-to-left language.
    m_field->setStyleSheet(QStringLiteral("QLineEdit{background:%1;border:1px solid %2;border-radius:6px;padding-%5:%4px;}"
                                          "QLineEdit:focus{border:1.5px solid %3;}")
                               .arg(css(background), outline, focus)
                               .arg(38)
                               .arg(layoutDirection() == Qt::RightToLeft ? QStringLiteral("left") : QStringLiteral("right")));
    QPalette hinted = m_field->palette();
    hinted.setColor(QPalette::Text, text);
    hinted.setColor(QPalette::PlaceholderText, hint);
    m_field->setPalette(hinted);
    // Focus, Escape and resizing of the field are handled in eventFilter.
    m_field->installEventFilter(this);
    box->addWidget(m_field);
    // A child of the field and in no layout: refreshButton places it, and the field's padding of
    // 38 keeps text from running beneath it.
    m_clearOrClose = new QToolButton(m_field);
    m_clearOrClose->setObjectName(QStringLiteral("download_search_clear_or_close"));
    m_clearOrClose->setFixedSize(std::min(38, height), std::min(38, height));
    m_clearOrClose->setAutoRaise(true);
    m_clearOrClose->setCursor(Qt::PointingHandCursor);
    connect(m_clearOrClose, &QToolButton::clicked, this, &CollapsibleDownloadSearch::clearOrCloseNow);
    row->addWidget(m_expandedBox);
    connect(m_field, &QLineEdit::textChanged, this, &CollapsibleDownloadSearch::onTextChanged);

    m_width = new QVariantAnimation(this);
    m_width->setEasingCurve(QEasingCurve::OutCubic);
    // A fixed width for each step makes the surrounding layout follow the animation.
    connect(m_width, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setFixedWidth(v.toInt()); });
    auto* leaving = new SearchLeavingForm(this);
    m_leaving = leaving;
    m_fade = new QVariantAnimation(this);
    // Runs evenly from 0 to 1; the easing is left to the handler because the two forms need
    // different curves.
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this, leaving](const QVariant& v) {
        const double t = v.toDouble();
        // The coming form eases in (out-cubic), the leaving one eases out (in-cubic).
        leaving->setOpacity(1.0 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(t));
        // Asked for at each step from the current state, which setExpanded has already changed
        // when the fade starts.
        QWidget* coming = m_expanded ? m_expandedBox : static_cast<QWidget*>(m_toggle);
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(coming->graphicsEffect()))
            effect->setOpacity(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t));
    });
    // Comes when the fade reaches its end, not when it is stopped, so setExpanded does the same
    // tidying itself. Setting a null effect also deletes the old one.
    connect(m_fade, &QVariantAnimation::finished, this, [this, leaving] {
        leaving->hide();
        m_toggle->setGraphicsEffect(nullptr);
        m_expandedBox->setGraphicsEffect(nullptr);
    });
    setFixedHeight(height);
    setHintText(hintForBrand(false));
    // Set to the opposite first, or setExpanded would see no change and return before hiding the
    // field. The width animation it starts is then stopped, and the closed width takes effect at
    // once.
    m_expanded = true;
    setExpanded(false);
    m_width->stop();
    setFixedWidth(m_height);
}

QString CollapsibleDownloadSearch::hintForBrand(bool playlistRoot)
{
    if (playlistRoot)
        return l10n(QStringLiteral("home.playlistSearchPlaceholder"));
    return l10n(currentBrandLook().home.searchHintKey);
}

int CollapsibleDownloadSearch::expandedWidthForBrand()
{
    return currentBrandLook().home.searchExpandedWidth;
}

int CollapsibleDownloadSearch::heightForBrand()
{
    return currentBrandLook().home.toolbarControlHeight;
}

void CollapsibleDownloadSearch::setHintText(const QString& hint)
{
    m_field->setPlaceholderText(hint);
}

bool CollapsibleDownloadSearch::hasQuery() const
{
    // Blanks alone do not count as a query, so they do not hold the search open.
    return !m_field->text().trimmed().isEmpty();
}

void CollapsibleDownloadSearch::setAlwaysExpanded(bool always)
{
    m_alwaysExpanded = always;
    // Turning this off closes the search just when there is neither a query nor focus, so typing
    // is not interrupted.
    if (always)
        setExpanded(true);
    else if (!hasQuery() && !m_field->hasFocus())
        setExpanded(false);
    // setExpanded returns early when the state stays the same, but the button also depends on the
    // flag changed here.
    refreshButton();
}

void CollapsibleDownloadSearch::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    // Set before the forms are switched: hiding the field takes its focus away, and the focus
    // handler then calls in here again and must find the state already changed.
    m_expanded = expanded;
    QWidget* leavingForm = expanded ? static_cast<QWidget*>(m_toggle) : m_expandedBox;
    QWidget* comingForm = expanded ? m_expandedBox : static_cast<QWidget*>(m_toggle);
    const int fadeMs = AppTransitions::durationMs(150);
    // A running fade is dropped with its effects, so that the picture taken below does not show a
    // half-faded form.
    m_fade->stop();
    m_toggle->setGraphicsEffect(nullptr);
    m_expandedBox->setGraphicsEffect(nullptr);
    auto* leaving = static_cast<SearchLeavingForm*>(m_leaving);
    leaving->hide();
    // Only a shown box fades; one that is not on screen yet takes its form at once.
    const bool fades = fadeMs > 0 && isVisible() && leavingForm->isVisible();
    // Taken before the switch, while the leaving form is still on screen.
    if (fades)
        leaving->start(leavingForm->grab());
    m_toggle->setVisible(!expanded);
    m_expandedBox->setVisible(expanded);
    m_width->stop();
    m_width->setDuration(AppTransitions::durationMs(300));
    // Starts from the present width, so a change of mind halfway turns round from there without a
    // jump. Closed, the box is as wide as it is high.
    m_width->setStartValue(width());
    m_width->setEndValue(expanded ? m_expandedWidth : m_height);
    m_width->start();
    if (fades) {
        auto* effect = new QGraphicsOpacityEffect(comingForm);
        // Invisible from the start, or the coming form would flash in full before the first step
        // of the fade.
        effect->setOpacity(0.0);
        comingForm->setGraphicsEffect(effect);
        m_fade->setDuration(fadeMs);
        m_fade->start();
    }
    refreshButton();
}

void CollapsibleDownloadSearch::open()
{
    setExpanded(true);
    QPointer<QLineEdit> field(m_field);
    // The focus is set after the pending events, once the field has been shown; the guarded
    // pointer covers a field deleted in between.
    QMetaObject::invokeMethod(this, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

// Works in two steps: with a query it empties the field and keeps it open and focused, without one
// it closes. Escape and the button both come here.
void CollapsibleDownloadSearch::clearOrCloseNow()
{
    if (hasQuery()) {
        // The focus comes before clear(), which runs onTextChanged at once; that would close the
        // search if the field were empty and unfocused.
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->clear();
        return;
    }
    m_field->clearFocus();
    // Losing the focus may already have closed it; this covers a field that had none to lose.
    if (m_expanded && !m_alwaysExpanded)
        setExpanded(false);
}

void CollapsibleDownloadSearch::onTextChanged()
{
    // Text set from code opens the search too. Emptied text closes it just when the field is
    // unfocused, so deleting the last letter does not end the typing.
    const bool keep = m_alwaysExpanded || hasQuery();
    if (keep && !m_expanded)
        setExpanded(true);
    else if (!keep && m_expanded && !m_field->hasFocus())
        setExpanded(false);
    refreshButton();
}

void CollapsibleDownloadSearch::refreshButton()
{
    // An always open search has nothing to close, so its button appears just while there is a
    // query to clear.
    const bool shown = m_expanded && (!m_alwaysExpanded || hasQuery());
    m_clearOrClose->setVisible(shown);
    const bool query = hasQuery();
    m_clearOrClose->setIcon(AppIcon::icon(query ? QStringLiteral("clear") : QStringLiteral("close"),
                                          palette().color(QPalette::ButtonText), 18));
    m_clearOrClose->setToolTip(l10n(query ? QStringLiteral("common.clear") : QStringLiteral("common.close")));
    m_clearOrClose->setAccessibleName(m_clearOrClose->toolTip());
    const int side = m_clearOrClose->width();
    // Placed by the final width, not the animated one, so the button does not wander while the box
    // opens. With a width of 300, a height of 40 and a side of 38 it stands at (262, 1).
    m_clearOrClose->move(layoutDirection() == Qt::RightToLeft ? 0 : std::max(0, m_expandedWidth - side), std::max(0, (m_height - side) / 2));
}

bool CollapsibleDownloadSearch::eventFilter(QObject* watched, QEvent* event)
{
    // While the field has the focus, a press anywhere outside it takes the focus away, also where
    // what was pressed takes no focus itself.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && m_field->hasFocus()) {
        auto* target = static_cast<QWidget*>(watched);
        // Presses in other windows, such as popups, leave the focus alone, and so do presses on
        // the field's own button.
        if (target != m_field && !m_field->isAncestorOf(target) && target->window() == m_field->window())
            m_field->clearFocus();
        // The press goes on to its target, so one click both leaves the search and does what it
        // was meant for.
        return false;
    }
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::FocusIn:
            setExpanded(true);
            // Watches the whole application while the field has the focus. Installing the same
            // filter again does not add a second one.
            qApp->installEventFilter(this);
            break;
        case QEvent::FocusOut:
            // Removed with the focus, so presses elsewhere cost nothing while the search is idle.
            qApp->removeEventFilter(this);
            if (m_expanded && !hasQuery() && !m_alwaysExpanded)
                setExpanded(false);
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                clearOrCloseNow();
                // While focused, the application-wide filter sees the key before the field's own.
                // Consuming it there keeps one Escape from both clearing and closing.
                return true;
            }
            break;
        }
        // The button is in no layout, so it has to be placed again when the field's size changes.
        case QEvent::Resize: refreshButton(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- platform chips

PlatformFilterChips::PlatformFilterChips(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("platform-filter-chips"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    m_row = new QWidget(scroll);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The stretch stays the last item and keeps the chips at the start; new chips are inserted
    // before it.
    row->addStretch(1);
    scroll->setWidget(m_row);
    scroll->setFixedHeight(40);
    outer->addWidget(scroll);
    // Hidden until setPlatforms brings a platform to show.
    hide();
}

// A count of 3 gives the name followed by " (3)"; a count of 0 or a missing one gives the name
// alone.
QString PlatformFilterChips::chipLabel(VideoPlatform platform, const QMap<VideoPlatform, int>& counts)
{
    const QString name = l10n(videoPlatformDisplayNameKey(platform));
    const int n = counts.value(platform, 0);
    return n >= 1 ? name + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') : name;
}

void PlatformFilterChips::setPlatforms(const QList<VideoPlatform>& platforms, const QMap<VideoPlatform, int>& counts,
                                       const std::optional<VideoPlatform>& selected)
{
    // Deletes the buttons at once and with them any running change animation, which is a child of
    // its chip.
    qDeleteAll(m_chips);
    m_chips.clear();
    setVisible(!platforms.isEmpty());
    if (platforms.isEmpty()) {
        // Forgetting the last state makes the next row appear in its final look, without easing.
        m_platforms.clear();
        m_shownSelection.reset();
        return;
    }
    auto* row = static_cast<QHBoxLayout*>(m_row->layout());
    const Brightness b = brightnessOf(this);
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    const bool dark = b == Brightness::dark;
    const int radius = currentBrandLook().home.platformChipRadius;
    const QColor accent = QColor::fromRgba(AppColors::rolesFor(b, AppTheme::installed().highContrast).accent);
    // Hover tints an unselected chip; a press takes the accent, over the chip's own fill.
    const auto over = [](const QColor& base, const QColor& tint, double alpha) {
        // The result is opaque, whatever the alpha of the two colours: black at 0.08 over white
        // gives a grey of about 235.
        return QColor::fromRgbF(float(base.redF() * (1 - alpha) + tint.redF() * alpha),
                                float(base.greenF() * (1 - alpha) + tint.greenF() * alpha),
                                float(base.blueF() * (1 - alpha) + tint.blueF() * alpha));
    };
    auto lookOf = [&](bool isSelected) {
        PlatformChipLook look;
        look.border = isSelected ? accent : (dark ? QColor::fromRgba(AppColors::homeDarkBorderSubtle()) : QColor::fromRgba(scheme.onSurface));
        look.border.setAlphaF(isSelected ? (dark ? 0.70f : 0.25f) : (dark ? 1.0f : 0.08f));
        look.fill = isSelected ? QColor::fromRgba(scheme.secondaryContainer)
                               : (dark ? QColor::fromRgba(AppColors::homeDarkCardBg()) : QColor(Qt::white));
        look.text = isSelected ? QColor::fromRgba(scheme.onSecondaryContainer)
                               : QColor::fromRgba(dark ? AppColors::metaText(b) : scheme.onSurfaceVariant);
        look.hover = isSelected ? look.fill : over(look.fill, dark ? QColor(Qt::white) : QColor(Qt::black), 0.08);
        look.pressed = over(look.fill, accent, 0.08);
        return look;
    };
    const PlatformChipLooks looks{lookOf(false), lookOf(true), accent, radius};
    // A chip whose selection changed since the last build eases into its new look.
    const std::optional<std::optional<VideoPlatform>> before = m_platforms == platforms ? m_shownSelection : std::nullopt;
    // Stored after `before` was taken from the old values. Its outer optional says whether there
    // is a like row to compare with; its inner one, when empty, means that the all chip was
    // selected.
    m_platforms = platforms;
    m_shownSelection = selected;
    auto add = [&](const QString& label, bool isSelected, const QString& icon, std::optional<VideoPlatform> value) {
        auto* chip = new QToolButton(m_row);
        chip->setObjectName(value ? QStringLiteral("platform-chip-") + videoPlatformName(*value)
                                  : QStringLiteral("platform-chip-all"));
        chip->setText(label);
        chip->setCheckable(true);
        chip->setChecked(isSelected);
        chip->setFixedHeight(32);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Two empty optionals are equal, which is how the all chip finds itself. Going from one
        // platform to another eases those two chips and leaves the others as they are.
        const bool wasSelected = before && *before == value;
        const int changeMs = AppTransitions::durationMs(kPlatformChipCheckMs);
        if (before && wasSelected != isSelected && changeMs > 0) {
            // Starts from the old look, though the label already has its new colour.
            applyPlatformChipLook(chip, looks, icon, isSelected, wasSelected ? 1.0 : 0.0, wasSelected ? 1.0 : 0.0);
            auto* change = new QVariantAnimation(chip);
            change->setObjectName(QStringLiteral("platform-chip-change"));
            change->setDuration(changeMs);
            change->setStartValue(0.0);
            change->setEndValue(double(kPlatformChipCheckMs));
            // The looks are captured by value because setPlatforms has returned by the time the
            // steps run.
            connect(change, &QVariantAnimation::valueChanged, chip, [chip, looks, icon, isSelected](const QVariant& v) {
                // The box takes its new look in 150 ms (ease-out), the check mark fades in 300.
                const double ms = v.toDouble();
                // At 75 ms the box is at 0.875 of its change and the check at 0.25; from 150 ms on
                // the box rests while the check goes on. A chip losing its selection uses the
                // complements, 0.125 and 0.75.
                const double lookT = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::min(1.0, ms / kPlatformChipLookMs));
                const double checkT = ms / kPlatformChipCheckMs;
                applyPlatformChipLook(chip, looks, icon, isSelected, isSelected ? lookT : 1 - lookT, isSelected ? checkT : 1 - checkT);
            });
            change->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            applyPlatformChipLook(chip, looks, icon, isSelected, isSelected ? 1.0 : 0.0, isSelected ? 1.0 : 0.0);
        }
        // The other chips keep their state until the owner answers the signal with setPlatforms,
        // which builds the row from the new selection.
        connect(chip, &QToolButton::clicked, this, [this, chip, value] {
            // A chip never unselects itself: the all chip is the way back.
            chip->setChecked(true);
            Q_EMIT platformSelected(value);
        });
        row->insertWidget(row->count() - 1, chip);
        m_chips.append(chip);
    };
    // The all chip comes first, so platform i of the list is chip i + 1.
    add(l10n(QStringLiteral("downloads.allPlatforms")), !selected, QString(), std::nullopt);
    for (VideoPlatform platform : platforms)
        add(chipLabel(platform, counts), selected == platform,
            PlatformStyleHelper::getIconForPlatform(videoPlatformName(platform)), platform);
}

QStringList PlatformFilterChips::labels() const
{
    QStringList out;
    for (QToolButton* chip : m_chips)
        out << chip->text();
    return out;
}

int PlatformFilterChips::selectedIndex() const
{
    for (int i = 0; i < m_chips.size(); ++i)
        if (m_chips[i]->isChecked())
            return i;
    // There are no chips, or the selected platform is not among those shown.
    return -1;
}

} // namespace tarvo

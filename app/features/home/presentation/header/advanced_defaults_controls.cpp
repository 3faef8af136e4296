/*
 * Builds the widgets that make up the advanced download defaults form: selects, switches, titled
 * bands, a grid, alerts and summary rows. A control is built for one value and keeps it: a choice
 * goes out through the onChange callback, and the control's own record of the value does not
 * follow, so the holder has to build a new control to show the change. Grid and bands take their
 * content over as children, and the grid measures and places its children itself instead of using
 * a layout. Colours come from the installed theme, mostly while a widget is built, so a theme
 * change shows in icons and inks only after a rebuild.
 */
#include "features/home/presentation/header/advanced_defaults_controls.h"
#include "core/theme/app_typography.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/elided_label.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace {

// Takes a pointer to a member of the roles, so one helper serves every colour role. The colour is
// read at the moment of the call, and an icon drawn with it keeps that colour.
QColor role(QRgb AppSemanticColors::*member) { return QColor::fromRgba(AppTheme::installed().roles.*member); }

// At most two lines, the second cut with an ellipsis, so a long translation cannot push the control down.
QLabel* smallLabel(const QString& text, QWidget* parent)
{
    // The height cap is worked out from the font after it was made bolder and scaled to 0.9, since
    // the unscaled font would allow more than two lines. With a line spacing of 14 the cap is 14 *
    // 2 + 2 = 30.
    auto* label = new ElidedLabel(text, 2, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    font = scaledFont(font, 0.9);
    label->setFont(font);
    label->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2 + 2);
    return label;
}

// The application places a tooltip under the point it is given; a band's info stands above its
// mark instead, centred on it, where the screen leaves room.
void standAboveBandMark(QWidget* mark)
{
    // Qt shows its tooltip in a private top-level window of the class QTipLabel, so the window can
    // only be found by its class name. The tip has to be on screen before this runs; without a
    // visible one the loop changes nothing.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || !top->inherits("QTipLabel"))
            continue;
        const QPoint markTop = mark->mapToGlobal(QPoint(mark->width() / 2, 0));
        // For a mark whose top centre is at (500, 300) and a tip of 200 x 30 this gives (400,
        // 266): centred on the mark with a gap of 4 above it.
        QPoint at(markTop.x() - top->width() / 2, markTop.y() - top->height() - 4);
        if (const QScreen* screen = mark->screen()) {
            const QRect room = screen->availableGeometry();
            // No room above the mark: the tip stays where the application put it.
            if (at.y() < room.top())
                return;
            // The inner max keeps the upper bound from falling below the lower one when the tip is
            // wider than the screen, which std::clamp does not allow; such a tip starts at the
            // left edge. On a screen reaching from 0 to 1919, a tip 200 wide is held between 0 and
            // 1719.
            at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - top->width())));
        }
        top->move(at);
    }
}

// Shows a band's info after a short rest of the pointer on its mark, in place of the slower
// tooltip the application would show under the pointer.
class BandInfoHover : public QObject {
public:
    static constexpr int kDelayMs = 300;

    // The mark becomes the parent of this object, so the two are destroyed together and the code
    // that creates it need not keep a pointer. The timer is single-shot: one stay of the pointer
    // shows the info once.
    BandInfoHover(QWidget* mark, std::function<void()> show) : QObject(mark), m_show(std::move(show))
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(kDelayMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { m_show(); });
        mark->installEventFilter(this);
    }

protected:
    // Only the tooltip event is swallowed. Enter, leave and press are passed on, so the button
    // keeps its hover look and its click. A press stops the wait because the click that follows
    // shows the info by itself.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Enter: m_timer.start(); break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress: m_timer.stop(); break;
        case QEvent::ToolTip: return true;
        default: break;
        }
        return false;
    }

private:
    std::function<void()> m_show;
    QTimer m_timer;
};

} // namespace

// ---- DirectSelect

DirectSelect::DirectSelect(const QString& key, const QString& label, const QVariantList& values,
                           const QStringList& labels, const QVariant& current, std::function<void(const QVariant&)> onChange,
                           bool enabled, QWidget* parent)
    : QWidget(parent), m_values(values), m_current(current), m_onChange(std::move(onChange))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = smallLabel(label, this);
    m_label->setEnabled(enabled);
    column->addWidget(m_label);
    m_field = new QComboBox(this);
    m_field->setObjectName(key);
    m_field->setFixedHeight(40);
    m_field->setAccessibleName(label);
    // A value without a label of its own shows its text instead, so a short label list leaves no
    // entry blank. When no value equals the current one, the combo box stays on its first entry,
    // while m_current keeps the unmatched value; choosing that first entry then still counts as a
    // change.
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString text = i < labels.size() ? labels[i] : values[i].toString();
        m_field->addItem(text, values[i]);
        m_field->setItemData(int(i), text, Qt::AccessibleTextRole);
        if (values[i] == current)
            m_field->setCurrentIndex(int(i));
    }
    m_field->setEnabled(enabled);
    m_field->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The handler's holder rebuilds this control; the choice is handed on from the event loop so
    // that the combo box is not replaced inside its own signal.
    connect(m_field, &QComboBox::activated, this, [this](int index) { choose(index); });
    column->addWidget(m_field);
}

// Goes through all entries, so an entry whose value has no name loses an icon it had, and an empty
// function clears them all. An icon set on one entry by hand therefore has to be set after this
// call.
void DirectSelect::setEntryIcons(const std::function<QString(const QVariant&)>& iconFor)
{
    const QColor ink = m_field->palette().color(QPalette::Text);
    m_field->setIconSize(QSize(17, 17));
    for (int i = 0; i < m_field->count(); ++i) {
        const QString name = iconFor ? iconFor(m_field->itemData(i)) : QString();
        m_field->setItemIcon(i, name.isEmpty() ? QIcon() : AppIcon::icon(name, ink, 17));
    }
}

// Both the combo box and code acting for a user come through here. m_current stays at the value
// the control was built with, so a second choice of the same other value before a rebuild is
// reported again, and going back to the built value is not reported.
void DirectSelect::choose(int index)
{
    if (index < 0 || index >= m_values.size())
        return;
    const QVariant value = m_values[index];
    // A disabled field takes no choice made from code either.
    if (!value.isValid() || value == m_current || !m_field->isEnabled())
        return;
    if (m_onChange)
        m_onChange(value);
}

// ---- MediaTypeControl

MediaTypeControl::MediaTypeControl(bool audioOnly, const QString& videoText, const QString& audioText,
                                   std::function<void(bool)> onChange, QWidget* parent, std::optional<bool> shownBefore)
    : QFrame(parent), m_ease(new QVariantAnimation(this)), m_fill(audioOnly ? 1.0 : 0.0)
{
    // The initial m_fill is the resting position for the chosen type; it is changed further down
    // only if the fill has to slide in from the other segment.
    setObjectName(QStringLiteral("advanced-defaults-media-box"));
    setFrameShape(QFrame::StyledPanel);
    setFixedHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    const QString selectedInk = AppColors::css(AppTheme::installed().roles.onSelectionBg);
    const auto segment = [&](const QString& key, const QString& text, bool value) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(key);
        button->setCheckable(true);
        button->setChecked(value == audioOnly);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The selection fill is painted under both segments by the box, so that it can move.
        button->setStyleSheet(value == audioOnly
                                  ? QStringLiteral("QPushButton { background: transparent; border: none; color: %1; }").arg(selectedInk)
                                  : QStringLiteral("QPushButton { background: transparent; border: none; }"));
        QFont font = button->font();
        font.setBold(value == audioOnly);
        button->setFont(font);
        group->addButton(button);
        // The lambda holds its own copies of the callback and both flags. A click checks the
        // segment in the group at once, but the bold type, the ink and the fill belong to the
        // value the control was built with and change only with the next control.
        connect(button, &QPushButton::clicked, this, [onChange, value, audioOnly] {
            if (value != audioOnly && onChange)
                onChange(value);
        });
        row->addWidget(button, 1);
        return button;
    };
    m_video = segment(QStringLiteral("advanced-defaults-video"), videoText, false);
    m_audio = segment(QStringLiteral("advanced-defaults-audio"), audioText, true);
    connect(m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fill = value.toDouble();
        update();
    });
    // Built for audio after a control that showed video, the fill starts at 0 and runs to 1. With
    // the same type as before, without an earlier control or with animations off, it keeps the
    // resting value set above and nothing is started.
    if (shownBefore && *shownBefore != audioOnly && !DesktopAppearance::instance().animationsDisabled()) {
        m_fill = *shownBefore ? 1.0 : 0.0;
        m_ease->setStartValue(m_fill);
        m_ease->setEndValue(audioOnly ? 1.0 : 0.0);
        m_ease->setDuration(150);
        m_ease->start();
    }
}

// A parent is painted before its children, so the fill lies under the segments, whose transparent
// backgrounds let it show through while their texts stay on top.
void MediaTypeControl::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor fill = QColor::fromRgba(AppTheme::installed().roles.selectionBg);
    // Each segment's fill fades with the fill's position: out on the one left, in on the one taken.
    const auto paintFill = [&](const QPushButton* segment, double share) {
        if (share <= 0)
            return;
        // The share scales the alpha the theme colour already has, so a translucent selection
        // colour stays translucent. At m_fill 0.25 the video segment gets 0.75 of that alpha and
        // the audio segment 0.25.
        QColor shade = fill;
        shade.setAlphaF(fill.alphaF() * std::min(1.0, share));
        painter.setBrush(shade);
        painter.drawRoundedRect(QRectF(segment->geometry()), 6, 6);
    };
    paintFill(m_video, 1.0 - m_fill);
    paintFill(m_audio, m_fill);
}

// ---- SwitchRow

SwitchRow::SwitchRow(const QString& key, const QString& label, bool value, bool enabled, std::function<void(bool)> onChange,
                     QWidget* parent)
    : QWidget(parent), m_value(value), m_enabled(enabled), m_onChange(std::move(onChange))
{
    setObjectName(key);
    setAccessibleName(label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    m_label = wrappedBodyLabel(label, this);
    m_label->setEnabled(enabled);
    row->addWidget(m_label, 1);
    // The value the switch reports is ignored: switch and row both lead to request(), which works
    // out the wanted value from m_value, so the two ways cannot disagree.
    m_switch = new BrandSwitch(value, [this](bool) { request(); }, std::nullopt, std::nullopt, this);
    m_switch->setFocusPolicy(Qt::NoFocus);
    m_switch->setEnabled(enabled);
    row->addWidget(m_switch);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Acts on release and only while the pointer is still inside the row, so a press can be taken back
// by dragging out before letting go.
void SwitchRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        request();
}

// m_value is not changed here. A row built as off asks for on, and a second click before the
// holder has rebuilt the row asks for on again, not for off.
void SwitchRow::request()
{
    if (m_enabled && m_onChange)
        m_onChange(!m_value);
}

// The returned box has no parent yet, so the caller has to put it into a layout or another widget.
// The child is moved into the box and is destroyed with it.
QWidget* labeledControl(const QString& label, QWidget* child)
{
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(smallLabel(label, box));
    child->setParent(box);
    column->addWidget(child);
    return box;
}

// ---- Band

bool Band::isCompact(bool compactBrand, std::optional<double> windowHeight)
{
    // An unknown height or NaN is never compact. The limit is inclusive: 760 is compact, 761 is
    // not.
    return compactBrand && windowHeight && !std::isnan(*windowHeight) && *windowHeight <= 760;
}

// Takes the child over as its own and puts it below the header. The info decides more than the
// mark: with it the title gets no stretch and the free space goes behind the mark, without it the
// title takes the whole width.
Band::Band(const QString& key, const QString& iconName, const QString& title, const std::optional<QString>& info,
           QWidget* child, bool compact, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, compact ? 16 : 24);
    column->setSpacing(compact ? 8 : 12);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setObjectName(key + QStringLiteral("-icon"));
    icon->setProperty("iconName", iconName);
    icon->setPixmap(AppIcon::icon(iconName, role(&AppSemanticColors::accent), 18).pixmap(18, 18));
    header->addWidget(icon);
    auto* titleLabel = new ElidedLabel(title, 2, this);
    titleLabel->setObjectName(key + QStringLiteral("-title"));
    // Beside an info mark it keeps to its text's width, so the mark follows the title.
    if (info)
        titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    header->addWidget(titleLabel, info ? 0 : 1);
    if (info) {
        // A spacer of -4 takes back half of the header's spacing of 8, so the mark stands 4 from
        // the title.
        header->addSpacing(4 - 8);
        auto* mark = new QToolButton(this);
        mark->setObjectName(key + QStringLiteral("-info"));
        mark->setAutoRaise(true);
        mark->setFixedSize(32, 32);
        mark->setIcon(AppIcon::icon(QStringLiteral("info_rounded"), role(&AppSemanticColors::textMuted), 18));
        mark->setToolTip(*info);
        mark->setToolTipDuration(8000);
        mark->setAccessibleName(*info);
        // A click shows it too (a touch screen or a keyboard has no hover), above the mark; hovering
        // shows it there sooner than other tooltips.
        const QString text = *info;
        // The order counts: showText has to put the tip on screen first, because the second step
        // moves the tip window it finds. The text is held as a copy, so the lambda does not rely
        // on the constructor's argument.
        const auto showAbove = [mark, text] {
            QToolTip::showText(mark->mapToGlobal(QPoint(mark->width() / 2, 0)), text, mark, QRect(), 8000);
            standAboveBandMark(mark);
        };
        connect(mark, &QToolButton::clicked, mark, showAbove);
        new BandInfoHover(mark, showAbove);
        header->addWidget(mark);
        header->addStretch(1);
    }
    column->addLayout(header);
    child->setParent(this);
    column->addWidget(child);
}

// ---- ResponsiveGrid

ResponsiveGrid::ResponsiveGrid(const QList<QWidget*>& children, QWidget* parent) : QWidget(parent), m_children(children)
{
    // The grid holds its children by plain pointer and touches each one on every pass, so a child
    // must not be deleted while the grid is in use.
    for (QWidget* child : m_children)
        child->setParent(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells the layout around the grid to ask heightForWidth, as the number of columns and so the
    // height depend on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// One calculation serves measuring and placing, so the height reported always fits the geometry
// given; without `apply` no child is touched. At a width of 660 there are four columns of (660 -
// 24) / 4 = 159, starting at 0, 167, 334 and 501. At 400 there are two of 196.
int ResponsiveGrid::place(int width, bool apply) const
{
    const int columns = columnsFor(width);
    const double childW = childWidth(width);
    // A label that wraps in its column (a long word in Arabic or German) is given all its lines,
    // not the one its own size hint reckons with.
    const auto heightOf = [w = int(std::round(childW))](const QWidget* child) {
        return child->hasHeightForWidth() ? child->heightForWidth(w) : child->sizeHint().height();
    };
    int y = 0;
    for (qsizetype start = 0; start < m_children.size(); start += columns) {
        int rowHeight = 0;
        // A hidden child adds nothing to the height of its row but keeps its column, so the others
        // do not move up. The first pass has to finish before any child is placed, since the
        // bottom alignment needs the height of the whole row.
        for (qsizetype i = start; i < std::min(m_children.size(), start + columns); ++i)
            if (!m_children[i]->isHidden())
                rowHeight = std::max(rowHeight, heightOf(m_children[i]));
        for (qsizetype i = start; i < std::min(m_children.size(), start + columns); ++i) {
            if (!apply)
                break;
            const int column = int(i - start);
            // Each position is rounded from the exact width, so rounding errors do not add up
            // along the row. At a width of 655 the columns are 157.75 wide and start at 0, 166,
            // 332 and 497.
            const int x = int(std::round(column * (childW + 8)));
            const int h = heightOf(m_children[i]);
            // Aligned at the bottom edge of the row.
            m_children[i]->setGeometry(x, y + rowHeight - h, int(std::round(childW)), h);
        }
        y += rowHeight + 8;
    }
    // The gap after the last row is taken off again: two rows of 60 give 68 + 68 - 8 = 128.
    // Without children y is 0, and the max keeps the result from becoming -8.
    return std::max(0, y - 8);
}

int ResponsiveGrid::heightForWidth(int width) const { return place(width, false); }
// 660 lies just above the limit of 650, so the preferred size is that of the four-column
// arrangement.
QSize ResponsiveGrid::sizeHint() const { return {660, place(660, false)}; }
// The least height follows the present width, counted as at least 200, so a grid narrowed to two
// columns asks for the height of its extra rows.
QSize ResponsiveGrid::minimumSizeHint() const { return {200, place(std::max(width(), 200), false)}; }
void ResponsiveGrid::resizeEvent(QResizeEvent*) { place(width(), true); }

bool ResponsiveGrid::event(QEvent* event)
{
    // A child asks for another height (a label wrapped anew once it knew its width): the rows are
    // laid out again, and whatever holds the grid hears of its new height.
    if (event->type() == QEvent::LayoutRequest) {
        // The grid has no layout object that would answer this request, so it places its children
        // itself. updateGeometry comes second and passes the news on to the layout around the
        // grid.
        place(width(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

// ---- alert and summary row

QFrame* inlineAlert(const QString& key, const QString& message, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(key);
    const Brightness brightness = AppTheme::installed().brightness;
    // The selector names the box by its key, so the border and background do not spread to the
    // labels inside. The key must therefore be usable as a name in a style sheet.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                           .arg(key, QColor::fromRgba(AppColors::warningBg(brightness)).name(),
                                QColor::fromRgba(AppColors::warning(brightness)).name()));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto* icon = new QLabel(box);
    icon->setPixmap(AppIcon::icon(QStringLiteral("warning_rounded"), QColor::fromRgba(AppColors::warning(brightness)), 19)
                        .pixmap(19, 19));
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel* text = wrappedBodyLabel(message, box);
    row->addWidget(text, 1);
    return box;
}

QWidget* summaryRow(const QString& iconName, const QString& label, const QString& value, QWidget* parent)
{
    auto* rowWidget = new QWidget(parent);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 12);
    row->setSpacing(12);
    auto* left = new QWidget(rowWidget);
    left->setObjectName(QStringLiteral("advanced-defaults-summary-label-column"));
    auto* leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->setSpacing(8);
    auto* icon = new QLabel(left);
    icon->setObjectName(QStringLiteral("advanced-defaults-summary-icon"));
    icon->setProperty("iconName", iconName);
    icon->setPixmap(AppIcon::icon(iconName, role(&AppSemanticColors::textMuted), 17).pixmap(17, 17));
    leftRow->addWidget(icon, 0, Qt::AlignTop);
    QLabel* labelText = wrappedBodyLabel(label, left);
    QPalette muted = labelText->palette();
    muted.setColor(QPalette::WindowText, role(&AppSemanticColors::textMuted));
    labelText->setPalette(muted);
    leftRow->addWidget(labelText, 1, Qt::AlignTop);
    // Label and value share the row 5 to 6. In a row 268 wide, less the spacing of 12, that is
    // about 116 and 140. Both are aligned at the top, so a text that wraps does not pull the other
    // one to its middle.
    row->addWidget(left, 5, Qt::AlignTop);
    QLabel* valueText = wrappedBodyLabel(value, rowWidget);
    valueText->setObjectName(QStringLiteral("advanced-defaults-summary-value-column"));
    valueText->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QFont bold = valueText->font();
    bold.setBold(true);
    valueText->setFont(bold);
    row->addWidget(valueText, 6, Qt::AlignTop);
    return rowWidget;
}

} // namespace tarvo

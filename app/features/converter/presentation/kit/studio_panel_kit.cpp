/*
 * Provides the widgets and text helpers from which the studio's tool panels are assembled:
 * labelled rows, choices, buttons, step titles, tool headers and notices. User actions leave
 * through callbacks given at construction, and the owner brings new values back through setters.
 * Segmented, FormatChip and ProcessButton keep their state in members and rebuild their whole look
 * from it in restyle(), reading the theme's colours at that moment. ConfigRow instead rearranges
 * its grid when its width, text size or reading direction calls for it, and ProcessButton paints
 * its own icon and label.
 */
#include "features/converter/presentation/kit/studio_panel_kit.h"

#include "core/config/brand_look.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace StudioPanelKit {

// The key is relative: `analyzing` is looked up as `converter.studio.analyzing`, with the named
// values passed along.
QString studioText(const QString& key, const TrNamedArgs& named)
{
    return l10n(QStringLiteral("converter.studio.") + key, named);
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel's default format guesses from the content and would render text that looks like HTML
    // as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

namespace {

QString kitText(const QString& key, const TrNamedArgs& named = {})
{
    return studioText(key, named);
}

QString kitCss(QRgb color)
{
    return AppColors::css(color);
}

QRgb kitAccent()
{
    return AppColors::roles().accent;
}

// Asks the installed theme at each call, so a restyle after a theme change picks the right branch.
bool kitDark()
{
    return AppTheme::installed().brightness == Brightness::dark;
}

// Names and texts come from files and users: never markup.
QLabel* kitPlainLabel(const QString& text, QWidget* parent, bool wrap = true)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

QLabel* kitIconLabel(const QString& icon, QRgb color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(AppIcon::icon(icon, AppColors::qcolor(color), size).pixmap(size, size));
    // The fixed size keeps a layout from stretching the label, which would move the icon within
    // it.
    label->setFixedSize(size, size);
    return label;
}

// The tool's icon on a square tile tinted with its colour.
QLabel* kitToolTile(const StudioTool& tool, int tile, int icon, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Setting the top byte makes the colour opaque: an accent stored as 0x00336699 becomes
    // 0xFF336699. With an alpha of zero both the icon and the tint made from it would be
    // invisible.
    const QRgb color = 0xFF000000u | tool.accent;
    label->setPixmap(AppIcon::icon(tool.icon, AppColors::qcolor(color), icon).pixmap(icon, icon));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(tile, tile);
    label->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(kitCss(AppColors::withOpacity(color, 0.14))));
    return label;
}

} // namespace

// Tool texts sit directly under `converter.`, not under the `converter.studio.` prefix that
// studioText() adds, so the two helpers are not interchangeable.
QString toolName(StudioToolId tool)
{
    return l10n(QStringLiteral("converter.") + studioTool(tool).nameKey());
}

QString toolDescription(StudioToolId tool)
{
    return l10n(QStringLiteral("converter.") + studioTool(tool).descKey());
}

QString toolGuide(StudioToolId tool)
{
    return l10n(QStringLiteral("converter.") + studioTool(tool).guideKey());
}

QString toolConfigTitle(StudioToolId tool)
{
    return l10n(QStringLiteral("converter.") + studioTool(tool).configTitleKey());
}

FieldLabel::FieldLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setObjectName(QStringLiteral("studio-field-label"));
    setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(kitCss(AppColors::roles().textPrimary)));
}

CaptionText::CaptionText(const QString& text, QWidget* parent) : SpacedLabel(text, 1.5, parent)
{
    setObjectName(QStringLiteral("studio-caption"));
    setStyleSheet(QStringLiteral("color: %1;").arg(kitCss(AppColors::roles().textSecondary)));
}

// A cell's place in `labels` is the index reported by onTapped. A tap does not move the selection:
// the owner decides and answers with setSelectedIndex(). An initial index that matches no cell,
// such as -1, leaves them all unselected.
Segmented::Segmented(QStringList labels, int selected, std::function<void(int)> onTapped, QWidget* parent)
    : QWidget(parent), m_selected(selected), m_onTapped(std::move(onTapped))
{
    setObjectName(QStringLiteral("studio-segmented"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(3);
    for (int i = 0; i < labels.size(); ++i) {
        auto* cell = new QPushButton(labels[i], this);
        cell->setCursor(Qt::PointingHandCursor);
        // Ignoring the text's own width and giving each cell the same stretch makes the cells
        // equally wide, whatever their labels. The minimum of 24 stops them from collapsing in a
        // narrow panel.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        cell->setMinimumWidth(24);
        cell->setObjectName(QStringLiteral("studio-segment"));
        row->addWidget(cell, 1);
        m_cells << cell;
        // The index is captured by value because the loop variable is gone when the click comes.
        // Tapping the selected cell is reported as well.
        connect(cell, &QPushButton::clicked, this, [this, i] {
            if (m_onTapped)
                m_onTapped(i);
        });
    }
    restyle();
}

// An index outside the cells becomes -1, meaning none: with three cells, 3 clears the selection.
// onTapped is not called, so an owner may call this from its own tap handler without a loop.
void Segmented::setSelectedIndex(int index)
{
    if (index < 0 || index >= m_cells.size())
        index = -1;
    if (index == m_selected)
        return;
    m_selected = index;
    restyle();
}

void Segmented::restyle()
{
    const AppSemanticColors roles = AppColors::roles();
    // The selected cell has to stand out from the surface2 track, so it takes surface3 in a dark
    // theme and opaque white in a light one.
    const QRgb raised = kitDark() ? roles.surface3 : 0xFFFFFFFFu;
    setStyleSheet(QStringLiteral("#studio-segmented { background: %1; border-radius: 10px; }").arg(kitCss(roles.surface2)));
    for (int i = 0; i < m_cells.size(); ++i) {
        QPushButton* cell = m_cells[i];
        const bool on = i == m_selected;
        cell->setProperty("selected", on);
        QFont font = cell->font();
        font.setWeight(on ? QFont::Bold : QFont::Medium);
        cell->setFont(font);
        // The unselected style keeps a transparent border of the same 1 px, so a cell's box does
        // not grow and push its text when the selection moves.
        cell->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; color: %3; padding: 6px 4px; }")
                                     .arg(kitCss(raised), kitCss(roles.accent), kitCss(roles.textPrimary))
                               : QStringLiteral("QPushButton { background: transparent; border: 1px solid transparent; border-radius: 8px; color: %1; padding: 6px 4px; }")
                                     .arg(kitCss(roles.textSecondary)));
    }
}

// Takes the control over as a child, so the row deletes it. A caption label exists only for a
// non-empty caption, and the other methods test m_caption for that. The first arrangement uses the
// width the widget has before any layout; resizeEvent() corrects it.
ConfigRow::ConfigRow(const QString& label, QWidget* control, const QString& caption, QWidget* parent)
    : QWidget(parent), m_control(control)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(6);
    m_label = new FieldLabel(label, this);
    if (!caption.isEmpty())
        m_caption = new CaptionText(caption, this);
    control->setParent(this);
    arrange(width());
}

void ConfigRow::setLabel(const QString& label)
{
    m_label->setText(label);
}

QString ConfigRow::label() const
{
    return m_label->text();
}

// Counts the lines the caption would take in the label column by laying it out off screen, so the
// decision does not depend on how the label is currently sized. The font is 14 px times the scale,
// rounded: 1.25 gives 17.5 and so 18 px.
int ConfigRow::captionLines(const QString& caption, double textScale, Qt::LayoutDirection direction)
{
    if (caption.isEmpty())
        return 0;
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(14.0 * textScale))));
    QTextOption option;
    // Words that are too long are broken anywhere, so a caption without spaces is still counted in
    // lines of the column's width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    QTextLayout layout(caption, font);
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how much text this line takes, so it must be set before the next
        // createLine(), which continues from where this one ends.
        line.setLineWidth(kLabelColumnWidth);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// A narrow row is stacked whatever the caption. Otherwise a caption of up to two lines fits below
// the label, and a longer one goes under the whole row. No caption counts as 0 lines, so
// captionUnderRow implies that there is a caption; arrange() relies on that.
ConfigRow::Arrangement ConfigRow::arrangementFor(int width, const QString& caption, double textScale, Qt::LayoutDirection direction)
{
    if (width < kTwoColumnMinWidth)
        return Arrangement::stacked;
    return captionLines(caption, textScale, direction) <= 2 ? Arrangement::captionInColumn : Arrangement::captionUnderRow;
}

// A size of 14 px is scale 1, so an application font of 21 px gives 1.5. A font set in points
// reports -1 as its pixel size, and QFontInfo then supplies the size actually used.
double ConfigRow::ambientTextScale()
{
    const QFont font = QApplication::font();
    const int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    return size > 0 ? size / 14.0 : 1.0;
}

// Once set, this scale replaces the one taken from the application font. Clearing m_arranged
// forces a fresh arrangement even if the same one is chosen again.
void ConfigRow::setTextScale(double scale)
{
    m_textScale = scale;
    m_arranged = false;
    arrange(width());
}

void ConfigRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void ConfigRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new text size or reading direction may move the caption.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange
        || event->type() == QEvent::LayoutDirectionChange) {
        m_arranged = false;
        arrange(width());
    }
}

// Runs at every resize, so it returns early while the choice stays the same. Removing a widget
// from the grid only ends its placement; it remains a child of the row and can be added again at
// once.
void ConfigRow::arrange(int width)
{
    const Arrangement next = arrangementFor(width, m_caption ? m_caption->text() : QString(), m_textScale.value_or(ambientTextScale()),
                                            layoutDirection());
    if (m_arranged && next == m_arrangement)
        return;
    m_arranged = true;
    m_arrangement = next;
    m_grid->removeWidget(m_label);
    m_grid->removeWidget(m_control);
    if (m_caption)
        m_grid->removeWidget(m_caption);
    // A grid keeps its column widths and stretches after its items are removed. Without this reset
    // a stacked row would still reserve the label column.
    for (int c = 0; c < 2; ++c) {
        m_grid->setColumnMinimumWidth(c, 0);
        m_grid->setColumnStretch(c, 0);
    }
    if (next == Arrangement::stacked) {
        int row = 0;
        // Undoes the fixed width of a two-column arrangement. setFixedWidth() sets the minimum as
        // well as the maximum, so the minimum must be put back to 0 straight after, or the label
        // would demand an enormous width.
        m_label->setFixedWidth(QWIDGETSIZE_MAX);
        m_label->setMinimumWidth(0);
        m_grid->addWidget(m_label, row++, 0, 1, 2);
        if (m_caption) {
            m_caption->setMinimumWidth(0);
            m_caption->setMaximumWidth(QWIDGETSIZE_MAX);
            m_grid->addWidget(m_caption, row++, 0, 1, 2);
        }
        m_grid->addWidget(m_control, row, 0, 1, 2);
        m_grid->setColumnStretch(1, 1);
        return;
    }
    m_label->setFixedWidth(kLabelColumnWidth);
    m_grid->setColumnMinimumWidth(0, kLabelColumnWidth);
    m_grid->setColumnStretch(1, 1);
    if (next == Arrangement::captionInColumn) {
        m_grid->addWidget(m_label, 0, 0, Qt::AlignTop);
        if (m_caption) {
            m_caption->setFixedWidth(kLabelColumnWidth);
            m_grid->addWidget(m_caption, 1, 0, Qt::AlignTop);
        }
        // With a caption the control spans both rows. In the first row alone, a tall control would
        // stretch that row and push the caption away from its label.
        m_grid->addWidget(m_control, 0, 1, m_caption ? 2 : 1, 1, Qt::AlignTop);
        return;
    }
    m_grid->addWidget(m_label, 0, 0, Qt::AlignTop);
    m_grid->addWidget(m_control, 0, 1, Qt::AlignTop);
    // No null test is needed: arrangementFor() picks this case only for a caption of more than two
    // lines. The width limits are lifted because captionInColumn may have fixed them earlier.
    m_caption->setMinimumWidth(0);
    m_caption->setMaximumWidth(QWIDGETSIZE_MAX);
    m_grid->addWidget(m_caption, 1, 0, 1, 2);
}

ToggleRow::ToggleRow(const QString& title, const QString& subtitle, bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleLabel = new FieldLabel(title, this);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty())
        texts->addWidget(new CaptionText(subtitle, this));
    row->addLayout(texts, 1);
    m_switch = new BrandSwitch(value, std::move(onChanged), kitAccent(), std::nullopt, this);
    // The title is a separate label, so the switch needs the text as its own name for screen
    // readers.
    m_switch->setAccessibleName(title);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

// Passes straight to the switch, which is the single holder of the value; the row keeps no copy
// that could differ from it.
void ToggleRow::setValue(bool value)
{
    m_switch->setValue(value);
}

bool ToggleRow::value() const
{
    return m_switch->value();
}

// A tap only runs onTap. The chip looks selected after the owner calls setSelected(), so several
// chips can be kept to one choice from outside.
FormatChip::FormatChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
    : QPushButton(label, parent), m_selected(selected)
{
    setObjectName(QStringLiteral("studio-format-chip"));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    restyle();
}

// Returning on an equal value spares a new style sheet, which Qt would have to parse and apply
// again.
void FormatChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    restyle();
}

void FormatChip::restyle()
{
    const AppSemanticColors roles = AppColors::roles();
    setProperty("selected", m_selected);
    QFont f = font();
    f.setBold(m_selected);
    setFont(f);
    // As with the segments, the unselected chip has a transparent border of the same width, so the
    // border adds no shift between the two states.
    setStyleSheet(m_selected ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; color: %3; padding: 6px 12px; }")
                                   .arg(kitCss(AppColors::withOpacity(roles.accent, 0.14)), kitCss(roles.accent), kitCss(roles.textPrimary))
                             : QStringLiteral("QPushButton { background: %1; border: 1px solid transparent; border-radius: 8px; color: %2; padding: 6px 12px; }")
                                   .arg(kitCss(AppColors::withOpacity(roles.textPrimary, 0.05)), kitCss(roles.textSecondary)));
}

// The colours are read once, here; there is no restyle(), so a button that should follow a new
// theme has to be made again.
MiniBtn::MiniBtn(const QString& icon, const QString& label, std::function<void()> onTap, QWidget* parent)
    : QPushButton(label, parent)
{
    const AppSemanticColors roles = AppColors::roles();
    setObjectName(QStringLiteral("studio-mini-button"));
    setCursor(Qt::PointingHandCursor);
    setIcon(AppIcon::icon(icon, AppColors::qcolor(roles.accent), 15));
    setIconSize(QSize(15, 15));
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 14px; color: %3; padding: 4px 10px; }")
                      .arg(kitCss(AppColors::withOpacity(roles.textPrimary, 0.04)), kitCss(AppColors::withOpacity(roles.textPrimary, 0.12)),
                           kitCss(roles.textPrimary)));
    connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

// Being wanted and being busy are kept apart: the button reacts only when it is wanted and not
// busy, and when the work ends it returns to what the owner asked for.
ProcessButton::ProcessButton(bool enabled, const QString& label, std::function<void()> onPressed, bool busy, QWidget* parent)
    : QPushButton(parent), m_label(label), m_wanted(enabled), m_busy(busy)
{
    setObjectName(QStringLiteral("studio-process"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(44);
    m_spinner = new TurningRing(2, 2, this);
    m_spinner->setFixedSize(16, 16);
    // The handler reads the members at the click, so this one connection stays right through later
    // setValues() calls. An empty callback is allowed.
    connect(this, &QPushButton::clicked, this, [this, onPressed = std::move(onPressed)] {
        if (m_wanted && !m_busy && onPressed)
            onPressed();
    });
    restyle();
}

void ProcessButton::setValues(bool enabled, const QString& label, bool busy)
{
    if (enabled == m_wanted && label == m_label && busy == m_busy)
        return;
    m_wanted = enabled;
    m_label = label;
    m_busy = busy;
    restyle();
}

// The spinner is a child widget outside any layout, so it has to be moved whenever the button's
// size changes.
void ProcessButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    // Busy, the spinner stands where the icon stood.
    const QRect icon = iconRect();
    m_spinner->move(icon.center().x() - m_spinner->width() / 2, (height() - m_spinner->height()) / 2);
}

// Icon, gap and text are centred as one group. In a button 300 wide with a text of 100 the group
// is 128, so the icon starts at 86 and the text at 114. From right to left the text starts at 86
// and the icon at 194.
QRect ProcessButton::iconRect() const
{
    const int side = 20;
    const int gap = 8;
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    const int group = side + gap + textWidth;
    // A text too wide for the button would make the start negative; the icon then stays 8 px from
    // the left edge, and the std::min below does the same at the right edge.
    const int start = std::max(8, (width() - group) / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? std::min(width() - 8 - side, start + textWidth + gap) : start;
    return {x, (height() - side) / 2, side, side};
}

// Derived from iconRect(), so the two move together. QRect::right() is the last pixel inside,
// hence the extra 1. The 8 here is the same gap as in iconRect(); changing one without the other
// would put the group off centre.
QRect ProcessButton::labelRect() const
{
    const QRect icon = iconRect();
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? icon.left() - 8 - textWidth : icon.right() + 1 + 8;
    return {x, 0, textWidth, height()};
}

void ProcessButton::paintEvent(QPaintEvent*)
{
    // The style draws the button's face alone: with a style sheet it puts a right-to-left
    // label at one edge and the icon in the middle, so the two are laid out here.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Copied before the option is emptied, because the option is then used to draw the face
    // without text or icon.
    const QIcon icon = option.icon;
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);
    if (!m_busy && !icon.isNull()) {
        const QRect mark = iconRect();
        // The play arrow points the way the panel reads: to the left in a right-to-left layout.
        if (layoutDirection() == Qt::RightToLeft) {
            painter.save();
            // Shifting by left + right + 1 and flipping mirrors the icon about its own middle, so
            // it stays in its rectangle. With edges 194 and 213 the shift is 408, which sends 194
            // to 214 and 214 to 194.
            painter.translate(mark.left() + mark.right() + 1, 0);
            painter.scale(-1, 1);
            icon.paint(&painter, mark);
            // Restored before the label is drawn, or the text would be mirrored as well.
            painter.restore();
        } else {
            icon.paint(&painter, mark);
        }
    }
    // The label is drawn by hand, so the style sheet's text colour does not reach it; restyle()
    // keeps m_textColor in step for this.
    painter.setPen(AppColors::qcolor(m_textColor));
    painter.setFont(font());
    painter.drawText(labelRect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// Derives everything visible from m_wanted, m_busy and m_label. While busy the label gives way to
// the analyzing text, but m_label is kept and comes back afterwards.
void ProcessButton::restyle()
{
    const AppSemanticColors roles = AppColors::roles();
    const bool reacting = m_wanted && !m_busy;
    setEnabled(reacting);
    setText(m_busy ? kitText(QStringLiteral("analyzing")) : m_label);
    setAccessibleName(text());
    setProperty("busy", m_busy);
    m_spinner->setVisible(m_busy);
    setIcon(m_busy ? QIcon() : AppIcon::icon(QStringLiteral("play_arrow_rounded"),
                                             AppColors::qcolor(reacting ? 0xFFFFFFFFu : AppColors::withOpacity(roles.textPrimary, 0.38)), 20));
    m_textColor = reacting && !m_busy ? 0xFFFFFFFFu : AppColors::withOpacity(roles.textPrimary, 0.38);
    // The weight is set on the font itself because iconRect() and labelRect() measure the text
    // with font(); a different weight there would misplace the group.
    QFont face = font();
    face.setBold(reacting);
    setFont(face);
    if (m_busy)
        setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; color: %2; padding: 10px 16px; }")
                          .arg(kitCss(AppColors::withOpacity(roles.textPrimary, 0.08)), kitCss(AppColors::withOpacity(roles.textPrimary, 0.38))));
    else if (reacting)
        setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; color: white; font-weight: bold; padding: 10px 16px; }")
                          .arg(kitCss(AppColors::brand())));
    else
        setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; color: %2; padding: 10px 16px; }")
                          .arg(kitCss(AppColors::withOpacity(roles.textPrimary, 0.08)), kitCss(AppColors::withOpacity(roles.textPrimary, 0.38))));
    // Going busy changes the text, and with it the place of the icon, without any change of size.
    // A resize event with equal sizes reuses the code that positions the spinner.
    if (m_busy) {
        QResizeEvent re(size(), size());
        resizeEvent(&re);
    }
}

// The badge is a fixed square and does not wrap its number, while the title wraps and takes the
// remaining width.
StepLabel::StepLabel(const QString& number, const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QRgb accent = kitAccent();
    m_badge = kitPlainLabel(number, this, false);
    m_badge->setObjectName(QStringLiteral("studio-step-badge"));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFixedSize(22, 22);
    m_badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; font-weight: bold; font-size: 12px;")
                               .arg(kitCss(AppColors::withOpacity(accent, 0.16)), kitCss(accent)));
    row->addWidget(m_badge);
    m_title = kitPlainLabel(title, this);
    m_title->setObjectName(QStringLiteral("studio-step-title"));
    QFont f = m_title->font();
    f.setBold(true);
    m_title->setFont(f);
    row->addWidget(m_title, 1);
}

// Only the texts change; the badge keeps the accent colour it was given when made.
void StepLabel::setValues(const QString& number, const QString& title)
{
    m_badge->setText(number);
    m_title->setText(title);
}

QString StepLabel::number() const
{
    return m_badge->text();
}

QString StepLabel::title() const
{
    return m_title->text();
}

// The current brand look decides whether the header has a tinted tile and a guide box or just a
// bare icon.
bool ToolHeader::showsGuide()
{
    return currentBrandLook().screens.studioShowsGuide;
}

// The choice between tile and bare icon is made once, here. Later code recognises it by whether
// m_guideBox exists, so that pointer must stay null in the bare form.
ToolHeader::ToolHeader(StudioToolId tool, QWidget* parent) : QWidget(parent), m_tool(tool)
{
    setObjectName(QStringLiteral("studio-tool-header"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    const StudioTool& entry = studioTool(tool);
    const bool tiled = showsGuide();
    m_iconTile = tiled ? kitToolTile(entry, 40, 22, this) : kitIconLabel(entry.icon, 0xFF000000u | entry.accent, 24, this);
    top->addWidget(m_iconTile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_name = new ElidedLabel(toolName(tool), 1, this);
    m_name->setObjectName(QStringLiteral("studio-tool-name"));
    m_name->setTextFormat(Qt::PlainText);
    QFont bold = m_name->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    m_name->setFont(bold);
    m_desc = new ElidedLabel(toolDescription(tool), 1, this);
    m_desc->setObjectName(QStringLiteral("studio-tool-desc"));
    m_desc->setTextFormat(Qt::PlainText);
    m_desc->setStyleSheet(QStringLiteral("color: %1;").arg(kitCss(AppColors::roles().textSecondary)));
    texts->addWidget(m_name);
    texts->addWidget(m_desc);
    top->addLayout(texts, 1);
    column->addLayout(top);
    if (tiled) {
        m_guideBox = new QWidget(this);
        m_guideBox->setObjectName(QStringLiteral("studio-tool-guide"));
        m_guideBox->setAttribute(Qt::WA_StyledBackground);
        auto* box = new QVBoxLayout(m_guideBox);
        box->setContentsMargins(12, 10, 12, 10);
        m_guide = wrappedBodyLabel(toolGuide(tool), m_guideBox);
        box->addWidget(m_guide);
        column->addWidget(m_guideBox);
    }
    // Sets the texts and icon again and, in the tiled form, gives the guide box its tint, which
    // nothing above has done.
    setTool(tool);
}

// Swaps the tool in place without rebuilding the widgets. The icon sizes repeat those of the
// constructor, 22 in the tile and 24 when bare, and have to be changed together with them.
void ToolHeader::setTool(StudioToolId tool)
{
    m_tool = tool;
    const StudioTool& entry = studioTool(tool);
    const QRgb color = 0xFF000000u | entry.accent;
    const int icon = m_guideBox ? 22 : 24;
    m_iconTile->setPixmap(AppIcon::icon(entry.icon, AppColors::qcolor(color), icon).pixmap(icon, icon));
    if (m_guideBox)
        m_iconTile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(kitCss(AppColors::withOpacity(color, 0.14))));
    m_name->setFullText(toolName(tool));
    m_desc->setFullText(toolDescription(tool));
    if (m_guideBox) {
        m_guide->setText(toolGuide(tool));
        m_guideBox->setStyleSheet(QStringLiteral("#studio-tool-guide { background: %1; border-radius: 10px; }")
                                      .arg(kitCss(AppColors::withOpacity(color, 0.08))));
    }
}

// Shows the tool's name, description and guide above a coming-soon line. Unlike ToolHeader it has
// no setter and uses the tile and guide whatever showsGuide() says, so another tool needs a new
// placeholder.
ConfigurePlaceholder::ConfigurePlaceholder(StudioToolId tool, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("studio-configure-placeholder"));
    const StudioTool& entry = studioTool(tool);
    const QRgb color = 0xFF000000u | entry.accent;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    top->addWidget(kitToolTile(entry, 40, 22, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    auto* name = kitPlainLabel(toolName(tool), this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    texts->addWidget(name);
    auto* desc = wrappedBodyLabel(toolDescription(tool), this);
    desc->setStyleSheet(QStringLiteral("color: %1;").arg(kitCss(AppColors::roles().textSecondary)));
    texts->addWidget(desc);
    top->addLayout(texts, 1);
    column->addLayout(top);
    column->addWidget(wrappedBodyLabel(toolGuide(tool), this));
    auto* soon = new QHBoxLayout();
    soon->setSpacing(6);
    soon->addWidget(kitIconLabel(QStringLiteral("schedule_rounded"), color, 16, this));
    auto* soonText = wrappedBodyLabel(kitText(QStringLiteral("comingSoon")), this);
    soonText->setStyleSheet(QStringLiteral("color: %1;").arg(kitCss(color)));
    soon->addWidget(soonText, 1);
    column->addLayout(soon);
    // Made disabled and with an empty callback, so it shows the tool's name in the greyed style
    // and cannot start anything.
    m_button = new ProcessButton(false, toolName(tool), {}, false, this);
    column->addWidget(m_button);
}

namespace {

// Fills an empty widget with the notice shared by the two classes below. It installs the widget's
// layout, and a QWidget takes only one, so it is to be called once for each view.
void kitFillNotFor(QWidget* view, const QString& icon, const QString& title, const QString& body)
{
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(8);
    // The texts take the whole width and centre their lines: a wrapped text held to its one-line
    // size would be cut off below.
    column->addStretch(1);
    const AppSemanticColors roles = AppColors::roles();
    column->addWidget(kitIconLabel(icon, roles.textSecondary, 40, view), 0, Qt::AlignHCenter);
    auto* heading = kitPlainLabel(title, view);
    heading->setObjectName(QStringLiteral("studio-not-for-title"));
    heading->setAlignment(Qt::AlignCenter);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto* text = wrappedBodyLabel(body, view);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(kitCss(roles.textSecondary)));
    column->addWidget(text);
    // Pairs with the stretch at the top: the two share the spare height equally and hold the
    // notice in the vertical middle.
    column->addStretch(1);
}

} // namespace

// The caller passes the name as it is to be displayed; it fills the `tool` placeholder in the
// title. Within this constructor the parameter hides the function toolName().
ToolNotForAudio::ToolNotForAudio(const QString& toolName, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("studio-not-for-audio"));
    kitFillNotFor(this, QStringLiteral("movie_rounded"), kitText(QStringLiteral("notForAudio.title"), {{QStringLiteral("tool"), toolName}}),
                  kitText(QStringLiteral("notForAudio.body")));
}

// Differs from the audio notice only in icon, texts and object name; the layout comes from the
// same helper, so a change there alters both.
ToolNotForVideo::ToolNotForVideo(const QString& toolName, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("studio-not-for-video"));
    kitFillNotFor(this, QStringLiteral("music_note_rounded"), kitText(QStringLiteral("notForVideo.title"), {{QStringLiteral("tool"), toolName}}),
                  kitText(QStringLiteral("notForVideo.body")));
}

} // namespace StudioPanelKit

} // namespace tarvo

/*
 * Builds the settings page: a sidebar with a search field beside a scrolling content area, and a
 * "saved" badge floating over that area. The sidebar shows the index of sections while the query
 * is empty and a results pane otherwise. Entries know nothing of the screen; a tap runs the
 * callback they were given, which sets m_selected, has showSection build a new view and brings the
 * sidebar into line. rebuildSidebar reads m_selected and m_query, so both have to be up to date
 * before it is called. Hover, press, focus and selection are painted by shared helpers from
 * strengths between 0 and 1 that each entry stores.
 */
#include "features/settings/presentation/providers/settings_initial_section.h"
#include "features/settings/presentation/settings_screen.h"

#include "core/config/brand_look.h"
#include "core/l10n/localization.h"
#include "core/theme/desktop_appearance.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/brand_colors.h"
#include "core/utils/clock_provider.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/reader_names.h"
#include "features/settings/presentation/settings_controls.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tarvo {

namespace {

// Rounds to whole pixels for the style sheet: 12.4 gives "12px" and 10.5 gives "11px".
QString px(double v)
{
    return QString::number(qRound(v)) + QStringLiteral("px");
}

// The settings content's own look over the application's, for what it holds and the dialogs it
// opens: buttons with the card's corners (text and outlined ones in the accent, filled ones in the
// action colours), inputs filled with the second surface and outlined in the border colour (the
// focus colour while focused), drop-down lists on the second surface in a border, and dividers
// in the border colour. Check boxes and radio buttons are the style's to draw (AppStyle reads the
// `settingsLook` mark); sliders are marked thin and drawn by the application's sheet.
QString settingsContentStyleSheet(const AppThemeData& t)
{
    const AppSemanticColors& r = t.roles;
    // The corner radius is capped at 20 here, so a theme radius of 28 gives "20px" while 12 stays
    // "12px". paintEntry uses the theme's radius uncapped.
    const QString card = px(std::min(t.cardRadius, 20.0));
    const QString surface2 = AppColors::css(AppColors::surface2(t.brightness));
    const QString border = AppColors::css(r.border);
    QString s;
    // Selected by object name, so the background goes to the content area itself and is not
    // repeated on each widget inside it.
    s += QStringLiteral("QWidget#settings_content_area { background: %1; }\n").arg(AppColors::css(r.background));
    s += QStringLiteral("QPushButton[variant=\"filled\"] { color: %1; background: %2; border-radius: %3; }\n")
             .arg(AppColors::css(r.onActionBg), AppColors::css(r.actionBg), card);
    s += QStringLiteral("QPushButton[variant=\"text\"], QPushButton:flat { color: %1; background: transparent; border: none; "
                        "border-radius: %2; }\n")
             .arg(AppColors::css(r.accent), card);
    s += QStringLiteral("QPushButton:flat:hover { background: %1; }\n").arg(AppColors::css(AppColors::withOpacity(r.accent, 0.08)));
    s += QStringLiteral("QPushButton[variant=\"outlined\"] { color: %1; border: 1px solid %2; border-radius: %3; }\n")
             .arg(AppColors::css(r.accent), AppColors::css(AppColors::withOpacity(r.accent, 0.64)), card);
    s += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox { background: %1; border: 1px solid %2; "
                        "border-radius: %3; padding: 12px; }\n")
             .arg(surface2, border, card);
    // Changes the colour alone: the border stays 1px wide as in the unfocused rule, so a field's
    // text does not shift when it gains focus.
    s += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus { border: 1px solid %1; }\n")
             .arg(AppColors::css(r.focus));
    s += QStringLiteral("QComboBox QAbstractItemView { background: %1; border: 1px solid %2; }\n").arg(surface2, border);
    // With the border removed, the line is the background itself, and equal minimum and maximum
    // heights hold it to one pixel.
    s += QStringLiteral("QFrame[frameShape=\"4\"] { background: %1; border: none; min-height: 1px; max-height: 1px; }\n").arg(border);
    return s;
}


// The list-hover colour is optional, so it takes both the brand's flag and a colour that is
// present to use it; in every other case the theme's surface3 is returned.
QRgb hoverFill(Brand brand)
{
    const auto& colours = BrandColors::forBrand(brand);
    if (brandLook(brand).screens.settingsHoverFromListHover && colours.listHoverBg)
        return *colours.listHoverBg;
    return AppTheme::installed().roles.surface3;
}

// The entry's strip: the selection fill, else the hover fill at `fill` of its strength (a press of
// an ink entry fills with surface3 at once), and the accent border when selected, else at
// `border` of its strength.
void paintEntry(QWidget* widget, qreal selected, qreal fill, bool inkPressed, qreal border, Brand brand)
{
    const AppThemeData theme = AppTheme::installed();
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1px pen on pixel middles. A 216 by 48 strip gets a box from
    // 0.5 to 215.5 across, so its left line covers exactly the first pixel column instead of
    // blurring over two.
    const QRectF box = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, theme.cardRadius, theme.cardRadius);
    selected = std::clamp<qreal>(selected, 0, 1);
    // A fully selected entry shows no hover or press fill. While the selection is still fading in,
    // both are painted, the selection over the hover, so the one gives way to the other gradually.
    if (selected < 1) {
        if (inkPressed) {
            painter.fillPath(path, AppColors::qcolor(theme.roles.surface3));
        } else if (fill > 0) {
            QColor hover = AppColors::qcolor(hoverFill(brand));
            // The strength scales the colour's own alpha rather than replacing it: a hover colour
            // of alpha 0.5 at strength 0.4 is painted at 0.2.
            hover.setAlphaF(hover.alphaF() * std::min<qreal>(fill, 1));
            painter.fillPath(path, hover);
        }
    }
    if (selected > 0) {
        QColor selection = AppColors::qcolor(theme.roles.selectionBg);
        selection.setAlphaF(selection.alphaF() * selected);
        painter.fillPath(path, selection);
    }
    // The stronger of the two wins and they are not added up: a selection at 0.3 on an entry whose
    // focus border is at 1 draws the border at 1, so moving the focus and the selection together
    // cannot overshoot.
    const qreal borderStrength = std::max(selected, std::min<qreal>(border, 1));
    if (borderStrength > 0) {
        QColor accent = AppColors::qcolor(AppColors::withOpacity(theme.roles.accent, 0.46));
        accent.setAlphaF(accent.alphaF() * borderStrength);
        painter.setPen(QPen(accent, 1));
        painter.drawPath(path);
    }
}

// Runs `value` from where it stands to `target` over `durationMs`, repainting `widget` on each
// step; at once while the desktop asks for no animations.
void fadeEntry(QWidget* widget, QVariantAnimation*& fade, qreal& value, qreal target, int durationMs)
{
    // A fade already on its way to this target is left alone. Starting it again on each further
    // hover or press event would give it the full duration anew and delay its end.
    if (fade && fade->state() == QAbstractAnimation::Running && fade->endValue().toReal() == target)
        return;
    // Stopped before the value is set directly below, otherwise the next step of the old fade
    // would overwrite it.
    if (fade)
        fade->stop();
    // A duration of 0 is how callers ask for an immediate change. The value already being at the
    // target ends here too, with a repaint but without starting an animation.
    if (DesktopAppearance::instance().animationsDisabled() || durationMs <= 0 || value == target) {
        value = target;
        widget->update();
        return;
    }
    // Made on the first real fade and reused afterwards, so valueChanged is connected once per
    // strength.
    if (!fade) {
        fade = new QVariantAnimation(widget);
        QObject::connect(fade, &QVariantAnimation::valueChanged, widget, [widget, &value](const QVariant& v) {
            value = v.toReal();
            widget->update();
        });
    }
    fade->setDuration(durationMs);
    // Starting from the current value keeps a reversal smooth: if the pointer leaves while the
    // fill is at 0.4, it runs from 0.4 down to 0 without a jump, and takes the whole duration for
    // that shorter way.
    fade->setStartValue(value);
    fade->setEndValue(target);
    fade->start();
}

bool takesFocus(Brand brand) { return brandLook(brand).screens.settingsSidebarTakesFocus; }

// The sidebar's sections and the search's results read as buttons, a section with whether it is
// the one shown.
class SettingsEntryAccessible : public QAccessibleWidget {
public:
    explicit SettingsEntryAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}
    // The selection is read from the widget on each query, so there is no second copy to keep in
    // step. Both entry types are tried because one interface class serves them both.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto* item = qobject_cast<SettingsSidebarItem*>(widget())) {
            s.selectable = true;
            s.selected = item->isSelected();
        } else if (auto* result = qobject_cast<SettingsSearchResultItem*>(widget())) {
            s.selectable = true;
            s.selected = result->isSelected();
        }
        return s;
    }
};

// Qt asks each installed factory by class name, and a null result lets it go on to another. The
// names are compared as text including the namespace, so renaming or moving either entry class
// needs the same change here.
QAccessibleInterface* settingsEntryAccessible(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("tarvo::SettingsSidebarItem") || className == QLatin1String("tarvo::SettingsSearchResultItem"))
        return new SettingsEntryAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installSettingsEntryAccessibility()
{
    // The static initialiser runs on the first call alone, so building many sidebar entries still
    // installs the factory once.
    static const bool installed = [] {
        QAccessible::installFactory(&settingsEntryAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

namespace {

// A result's title on one line: the runs as rich text, the highlighted one in bold on the highlight
// colour, and where the title is wider than its room, cut at its end with an ellipsis (the
// highlight kept on what is left of its run). It never asks for more room than the ellipsis.
class SettingsResultTitle : public QLabel {
public:
    // The runs and the colour are stored before refit, which reads both. The font set by the owner
    // afterwards arrives through changeEvent and has the title fitted again.
    SettingsResultTitle(QList<HighlightRun> runs, QColor highlight, QWidget* parent)
        : QLabel(parent), m_runs(std::move(runs)), m_highlight(std::move(highlight))
    {
        setTextFormat(Qt::RichText);
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        refit();
    }
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), QLabel::minimumSizeHint().height()};
    }

protected:
    // The cut depends on the width, so every resize fits the title again from the stored runs;
    // widening the pane brings back text that was cut before.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        refit();
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            refit();
    }

private:
    // `keep` counts characters of the plain title and is used up run by run. With the runs "Down",
    // "load" (highlighted) and " limit", keep 6 and cut set, the first run takes 4, the second
    // shows "lo" in bold, the third is dropped, and the ellipsis follows.
    QString markupOf(qsizetype keep, bool cut) const
    {
        QString markup;
        for (const HighlightRun& run : m_runs) {
            // With nothing left to show the loop ends. The exception concerns an uncut title,
            // where `keep` is the full length and reaches 0 only after the last character: an
            // empty highlighted run there still gets its span.
            if (keep <= 0 && !(run.highlighted && !cut))
                break;
            // Cut first and escaped afterwards, so a character such as & counts as one and its
            // entity cannot be split in the middle.
            const QString shown = run.text.left(std::max<qsizetype>(keep, 0));
            // Takes off the run's full length even if less of it was shown; the count then falls
            // below 0 and the next run ends the loop.
            keep -= run.text.size();
            if (run.highlighted)
                markup += QStringLiteral("<span style=\"font-weight:700; background-color:%1;\">%2</span>")
                              .arg(m_highlight.name(), shown.toHtmlEscaped());
            else
                markup += shown.toHtmlEscaped();
        }
        return cut ? markup + QStringLiteral("\u2026") : markup;
    }
    // Works out how many characters fit and sets the markup. It measures the plain text, since the
    // tags in the markup would count as width.
    void refit()
    {
        QString whole;
        for (const HighlightRun& run : m_runs)
            whole += run.text;
        // Measured in bold, the widest the highlighted run can draw, so a cut title always fits.
        QFont bold = font();
        bold.setWeight(QFont::Bold);
        const QFontMetrics metrics(bold);
        const int room = contentsRect().width();
        // Without any width yet there is nothing to fit to, so the whole title is set and a later
        // resize decides on the cut.
        const bool cut = room > 0 && metrics.horizontalAdvance(whole) > room;
        // The elided string includes the ellipsis, which markupOf adds itself, hence the minus
        // one: "Downlo…" has 7 characters, so 6 are kept. A result of 0 or below leaves the bare
        // ellipsis.
        const qsizetype keep = cut ? metrics.elidedText(whole, Qt::ElideRight, room).size() - 1 : whole.size();
        const QString markup = markupOf(keep, cut);
        // Setting text on a label can trigger a new layout and with it another resize, so
        // unchanged markup is not set again.
        if (markup != text())
            setText(markup);
    }

    QList<HighlightRun> m_runs;
    QColor m_highlight;
};

} // namespace

// The selection strength starts at its final value, 1 or 0, so an entry built as selected appears
// filled at once; fades come from later calls to setSelected.
SettingsSidebarItem::SettingsSidebarItem(SettingsSection section, bool selected, Brand brand,
                                         std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_section(section), m_selected(selected), m_brand(brand), m_onTap(std::move(onTap)),
      m_selection(selected ? 1 : 0)
{
    installSettingsEntryAccessibility();
    setObjectName(QStringLiteral("settings_section_") + toDbString(section));
    setFixedHeight(48);
    setCursor(Qt::PointingHandCursor);
    // Under a brand without sidebar focus, the entry never receives keys itself. The index around
    // it holds the focus instead, and the screen's event filter handles the arrows there.
    setFocusPolicy(takesFocus(brand) ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(settingsSectionLabel(section));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(12);
    m_icon = new QLabel(this);
    row->addWidget(m_icon);
    // At most two lines, the second cut with an ellipsis (a long translation).
    auto* label = new SpacedLabel(settingsSectionLabel(section), 1.2, this);
    label->setMaxLines(2);
    label->setFont(AppTypography::textTheme().bodySmall.font(label->font()));
    // The label's own width is ignored, so a long translation wraps within the fixed sidebar
    // instead of pushing it wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label = label;
    row->addWidget(label, 1);
    // Comes last because it writes to both m_icon and m_label, and it derives the weight from the
    // font set on the label above.
    showSelection();
}

// Applies the colour and weight of the current state at once; only the strip behind them fades.
// The icon is rendered anew because its colour is part of the pixmap.
void SettingsSidebarItem::showSelection()
{
    const AppThemeData theme = AppTheme::installed();
    const QRgb foreground = m_selected ? theme.roles.onSelectionBg : theme.roles.textSecondary;
    m_icon->setPixmap(AppIcon::icon(settingsSectionIcon(m_section), AppColors::qcolor(foreground), 18).pixmap(18, 18));
    QFont font = m_label->font();
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Medium);
    m_label->setFont(font);
    m_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(foreground)));
}

void SettingsSidebarItem::setSelected(bool selected)
{
    // Lets the screen call this on every entry when the selection moves: the ones that keep their
    // state neither repaint nor send an accessibility event.
    if (selected == m_selected)
        return;
    m_selected = selected;
    showSelection();
    fadeEntry(this, m_selectionFade, m_selection, selected ? 1 : 0, 200);
    // Assistive technology hears the new selected state.
    QAccessible::State state;
    // In a state change event a set flag says which state changed, not its new value, so it is
    // true for deselection as well. The reader then asks for the value, which is why m_selected is
    // updated earlier.
    state.selected = true;
    QAccessibleStateChangeEvent event(this, state);
    QAccessible::updateAccessibility(&event);
}

void SettingsSidebarItem::paintEvent(QPaintEvent*)
{
    const bool ink = brandLook(m_brand).screens.settingsSidebarInkResponse;
    paintEntry(this, m_selection, m_fill, ink && m_pressed, m_border, m_brand);
}

// Derives both targets from the flags, so every handler sets its flag and calls this without
// knowing about the others. A press on a hovered entry leaves the fill target at 1 and disturbs
// nothing. Brands with the ink response pass a duration of 0, which makes the fill jump.
void SettingsSidebarItem::refreshFade()
{
    const ScreensLook& look = brandLook(m_brand).screens;
    const bool fill = m_hovered || (m_pressed && look.settingsSidebarPressHighlight);
    const bool border = m_focusHighlight && look.settingsSidebarPressHighlight;
    fadeEntry(this, m_fillFade, m_fill, fill ? 1 : 0, look.settingsSidebarInkResponse ? 0 : 200);
    fadeEntry(this, m_borderFade, m_border, border ? 1 : 0, 200);
}

void SettingsSidebarItem::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    refreshFade();
}

void SettingsSidebarItem::leaveEvent(QEvent*)
{
    m_hovered = false;
    // The press is dropped along with the hover, so the strip does not stay in its pressed look
    // after the pointer has gone.
    m_pressed = false;
    refreshFade();
}

void SettingsSidebarItem::mousePressEvent(QMouseEvent*)
{
    m_pressed = true;
    refreshFade();
    // The ink press is painted straight from m_pressed, not from a fading strength, and
    // refreshFade may return without a repaint when its targets have not changed.
    update();
}

// The tap happens on release, and only inside the entry, so dragging off before letting go cancels
// it.
void SettingsSidebarItem::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    refreshFade();
    update();
    if (rect().contains(event->position().toPoint()) && m_onTap) {
        // The callback runs from a copy, because a tap can end in rebuildSidebar, which discards
        // this entry. Nothing of the entry is touched after the call.
        auto tap = m_onTap;
        tap();
    }
}

void SettingsSidebarItem::keyPressEvent(QKeyEvent* event)
{
    // Activation by key needs a brand whose entries take focus. Other keys go to the base class,
    // which passes them on to the parent.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && event->modifiers() == Qt::NoModifier && focusPolicy() != Qt::NoFocus && m_onTap) {
        auto tap = m_onTap;
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsSidebarItem::focusInEvent(QFocusEvent* event)
{
    // The border marks focus that came by keyboard or from code, so a mouse click does not draw
    // it. Qt::OtherFocusReason has to be in the list: the screen uses it when it moves the focus
    // along with the selection.
    m_focusHighlight = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason || event->reason() == Qt::OtherFocusReason;
    refreshFade();
}

void SettingsSidebarItem::focusOutEvent(QFocusEvent*)
{
    m_focusHighlight = false;
    refreshFade();
}

// A result is fixed at construction: its selected state does not change afterwards, and the screen
// builds new items whenever the query or the selection changes.
SettingsSearchResultItem::SettingsSearchResultItem(const SettingsSearchResult& result, const QString& query,
                                                   bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_selected(selected), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("settings_search_result_") + toDbString(result.section) + QLatin1Char('_') + result.label);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(result.label + QStringLiteral(", ") + result.sectionLabel());
    const AppThemeData theme = AppTheme::installed();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    m_title = new SettingsResultTitle(highlightRuns(result.label, query), AppColors::qcolor(theme.roles.selectionBg), this);
    m_title->setObjectName(QStringLiteral("settings_search_result_title"));
    m_title->setFont(AppTypography::textTheme().labelMedium.font(m_title->font()));
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(theme.roles.textPrimary)));
    column->addWidget(m_title);
    auto* sectionLine = new QHBoxLayout;
    sectionLine->setSpacing(4);
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon::icon(result.sectionIcon(), AppColors::qcolor(theme.roles.textSecondary), 12).pixmap(12, 12));
    sectionLine->addWidget(icon);
    // One line 1.5 times its size high, cut with an ellipsis.
    auto* section = new SpacedLabel(result.sectionLabel(), 1.5, this);
    section->setObjectName(QStringLiteral("settings_search_result_section"));
    QFont font = section->font();
    // Size, weight and letter spacing are set here outright, so this line does not follow whatever
    // the label's inherited font gives for them.
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    section->setFont(font);
    section->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(theme.roles.textSecondary)));
    sectionLine->addWidget(section, 1);
    column->addLayout(sectionLine);
}

// Returns the markup as fitted to the present width, so a narrow item gives a shortened title
// ending in an ellipsis.
QString SettingsSearchResultItem::titleMarkup() const { return m_title->text(); }

void SettingsSearchResultItem::paintEvent(QPaintEvent*)
{
    const bool pressFill = m_pressed && brandLook(themeBrand()).screens.settingsSearchPressFill;
    // The selection is passed as a plain 1 or 0 since it has no fade here, and the border strength
    // is 0, so only a selected result is outlined.
    paintEntry(this, m_selected ? 1 : 0, m_fill, pressFill, 0, themeBrand());
}

void SettingsSearchResultItem::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    // The hover strength fades, but the press is drawn directly from its flag, which is why the
    // press and release handlers below call update themselves.
    fadeEntry(this, m_fillFade, m_fill, 1, 150);
}

void SettingsSearchResultItem::leaveEvent(QEvent*)
{
    m_hovered = false;
    m_pressed = false;
    fadeEntry(this, m_fillFade, m_fill, 0, 150);
}

void SettingsSearchResultItem::mousePressEvent(QMouseEvent*)
{
    m_pressed = true;
    update();
}

void SettingsSearchResultItem::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    update();
    if (rect().contains(event->position().toPoint()) && m_onTap) {
        // Copied for the same reason as in the sidebar entry: the callback clears the query and
        // rebuilds the sidebar, which discards this item.
        auto tap = m_onTap;
        tap();
    }
}

// m_delegate is built from m_context's extensions, and members are initialised in the order of
// their declaration, so m_context has to be declared ahead of it.
SettingsScreen::SettingsScreen(ProviderContainer& container, Brand brand, QWidget* parent)
    : QWidget(parent), m_container(container), m_brand(brand), m_context(SettingsContext::from(container, brand)),
      m_delegate(brand, SettingsOptionalRows::from(m_context.extensions()))
{
    setObjectName(QStringLiteral("settings_screen"));
    const AppThemeData theme = AppTheme::installed();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("settings_sidebar"));
    sidebar->setFixedWidth(240);
    sidebar->setAttribute(Qt::WA_StyledBackground);
    sidebar->setStyleSheet(QStringLiteral("QWidget#settings_sidebar { background: %1; }")
                               .arg(AppColors::css(theme.roles.background)));
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(12, 0, 12, 12);
    side->setSpacing(0);
    // The title stands 20 from the sidebar's edges and 8 above the field.
    auto* title = new QLabel(l10n("settings.title"), sidebar);
    title->setObjectName(QStringLiteral("settings_title"));
    QFont titleFont = AppTypography::textTheme().titleMedium.font(title->font());
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    // The sidebar's layout already insets by 12, so the 8 on each side makes up the 20.
    title->setContentsMargins(8, 20, 8, 8);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.textPrimary)));
    side->addWidget(title);
    m_search = new QLineEdit(sidebar);
    m_search->setObjectName(QStringLiteral("settings_search_field"));
    m_search->setFixedHeight(40);
    m_search->setPlaceholderText(l10n("common.search"));
    m_search->addAction(AppIcon::icon(QStringLiteral("search"), AppColors::qcolor(theme.roles.textMuted), 16),
                        QLineEdit::LeadingPosition);
    QAction* clear = m_search->addAction(AppIcon::icon(QStringLiteral("close_rounded"), AppColors::qcolor(theme.roles.textMuted), 14),
                                         QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("settings_search_clear"));
    clear->setToolTip(l10n("common.clear"));
    nameFieldForReaders(m_search, m_search->placeholderText());
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, &SettingsScreen::clearQuery);
    // textEdited fires for the user's typing and not for clear() called from code. The handlers
    // that empty the field can therefore clear it and rebuild once themselves, without a second
    // rebuild through onQueryEdited.
    connect(m_search, &QLineEdit::textEdited, this, &SettingsScreen::onQueryEdited);
    // textChanged also fires for changes made by code, so the clear button disappears whichever
    // way the field became empty.
    connect(m_search, &QLineEdit::textChanged, clear, [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    side->addWidget(m_search);
    side->addSpacing(12);
    m_sidebarStack = new QStackedWidget(sidebar);
    side->addWidget(m_sidebarStack, 1);
    row->addWidget(sidebar);

    auto* divider = new QWidget(this);
    divider->setFixedWidth(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(theme.roles.border)));
    row->addWidget(divider);

    m_contentArea = new QWidget(this);
    m_contentArea->setObjectName(QStringLiteral("settings_content_area"));
    m_contentArea->setAttribute(Qt::WA_StyledBackground);
    m_contentArea->setProperty("settingsLook", true);
    m_contentArea->setStyleSheet(settingsContentStyleSheet(theme));
    auto* contentLayout = new QVBoxLayout(m_contentArea);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_contentArea);
    m_scroll->setObjectName(QStringLiteral("settings_content"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    contentLayout->addWidget(m_scroll);
    row->addWidget(m_contentArea, 1);
    // The badge is placed by this area's width, so it has to be placed again when the area is
    // resized, not just when the whole screen is.
    m_contentArea->installEventFilter(this);

    // A child of the content area and not of the scroll area, so it stays in place while the
    // section scrolls. It has to exist before the first showSection, which raises it.
    m_indicator = new SettingsSavedIndicator(m_context.notifier, container.readShared(clockProvider), m_contentArea);
    m_indicator->show();
    m_indicator->raise();

    rebuildSidebar();
    // No cross-fade, as there is no earlier section to fade from.
    showSection(m_selected, false);
    // The requested section is honoured once, after the first frame.
    QPointer<SettingsScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->takeInitialSection();
    });
}

// No request, or one for the section already shown, changes nothing. Otherwise m_selected is set
// first, because rebuildSidebar marks the selected entry by it.
void SettingsScreen::takeInitialSection()
{
    const std::optional<SettingsSection> requested = m_container.read(settingsInitialSectionProvider).take();
    if (!requested || *requested == m_selected)
        return;
    m_selected = *requested;
    showSection(m_selected);
    rebuildSidebar();
}

// The common way in for entry taps and arrow keys. Choosing the shown section again returns early,
// so its view and scroll position are kept.
void SettingsScreen::selectSection(SettingsSection section)
{
    if (section == m_selected)
        return;
    m_selected = section;
    showSection(section);
    if (m_query.isEmpty() && m_index) {
        // The entries stay, so the selection's fill moves from one to the other; the keyboard
        // focus follows the selection as it did.
        const bool hadFocus = m_index->isAncestorOf(QApplication::focusWidget()) || m_index->hasFocus();
        // All entries are visited, but setSelected acts on just the two whose state differs. If
        // entries cannot take focus, the index keeps it, so the arrow keys go on working.
        for (SettingsSidebarItem* item : m_index->findChildren<SettingsSidebarItem*>()) {
            item->setSelected(item->section() == section);
            if (hadFocus && item->isSelected())
                (item->focusPolicy() != Qt::NoFocus ? static_cast<QWidget*>(item) : m_index)->setFocus(Qt::OtherFocusReason);
        }
    } else {
        rebuildSidebar();
    }
    m_scroll->verticalScrollBar()->setValue(0);
}

// Stops at both ends instead of wrapping: at index 0 a delta of -1 clamps to 0, and selectSection
// then sees no change. A selection not found in the list counts as one past the end, so either
// direction leads to the last section.
void SettingsScreen::moveSelection(int delta)
{
    const int index = int(std::find(kSettingsSections.begin(), kSettingsSections.end(), m_selected) - kSettingsSections.begin());
    const int next = std::clamp(index + delta, 0, int(kSettingsSections.size()) - 1);
    selectSection(kSettingsSections[size_t(next)]);
}

// The text is taken as typed, so a single space already counts as a query and opens the results
// pane. The cache is dropped before the rebuild because the search runs in there.
void SettingsScreen::onQueryEdited(const QString& text)
{
    m_query = text;
    m_delegate.invalidateCache();
    rebuildSidebar();
}

void SettingsScreen::clearQuery()
{
    m_search->clear();
    m_query.clear();
    rebuildSidebar();
}

// Replaces both panes from m_query and m_selected. The index is built even during a search, though
// the results pane is then the one shown, so m_index is valid after every call.
void SettingsScreen::rebuildSidebar()
{
    // Read before the old panes are taken down, since the focus is lost with them.
    const bool hadFocus = m_index && m_index->isAncestorOf(QApplication::focusWidget());
    // The old panes may hold the entry whose tap got here: they leave the tree now and are
    // deleted once the event is over.
    for (QWidget* old : {m_index, m_resultsPane}) {
        if (!old)
            continue;
        m_sidebarStack->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    // The results pane is not rebuilt for an empty query, so its pointer is cleared; otherwise the
    // next call would work on a deleted widget. m_index gets its new value right below.
    m_resultsPane = nullptr;
    m_index = new QWidget(m_sidebarStack);
    m_index->setObjectName(QStringLiteral("settings_section_index"));
    m_index->setFocusPolicy(Qt::StrongFocus);
    // The filter is put on the index and on each entry, since a key goes to whichever of them has
    // the focus.
    m_index->installEventFilter(this);
    auto* column = new QVBoxLayout(m_index);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QWidget* selectedItem = nullptr;
    for (SettingsSection section : kSettingsSections) {
        auto* item = new SettingsSidebarItem(section, section == m_selected, m_brand,
                                             [this, section] { selectSection(section); }, m_index);
        item->installEventFilter(this);
        column->addWidget(item);
        if (section == m_selected)
            selectedItem = item;
    }
    column->addStretch(1);
    m_sidebarStack->addWidget(m_index);

    m_results.clear();
    if (m_query.isEmpty()) {
        m_sidebarStack->setCurrentWidget(m_index);
        // The focus is given back only if it was in the old index, so rebuilding while the user
        // types does not pull it out of the search field.
        if (hadFocus)
            (selectedItem && selectedItem->focusPolicy() != Qt::NoFocus ? selectedItem : m_index)->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_results = m_delegate.search(m_query);
    m_resultsPane = new QWidget(m_sidebarStack);
    m_resultsPane->setObjectName(QStringLiteral("settings_search_results"));
    auto* results = new QVBoxLayout(m_resultsPane);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(2);
    if (m_results.isEmpty()) {
        results->addStretch(1);
        const QRgb muted = AppTheme::installed().roles.textMuted;
        auto* glyph = new QLabel(m_resultsPane);
        glyph->setObjectName(QStringLiteral("settings_search_no_results_icon"));
        glyph->setPixmap(AppIcon::icon(QStringLiteral("search_off_rounded"), AppColors::qcolor(muted), 28).pixmap(28, 28));
        glyph->setAlignment(Qt::AlignCenter);
        results->addWidget(glyph);
        auto* notice = new SpacedLabel(l10n("settingsSearch.noResults"), AppTypography::textTheme().labelSmall.lineHeight, m_resultsPane);
        notice->setObjectName(QStringLiteral("settings_search_no_results"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        notice->setContentsMargins(24, 8, 24, 24);
        notice->setFont(AppTypography::textTheme().labelSmall.font(notice->font()));
        notice->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(muted)));
        results->addWidget(notice);
        results->addStretch(1);
    } else {
        auto* scroll = new QScrollArea(m_resultsPane);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget(scroll);
        auto* listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(2);
        for (const SettingsSearchResult& result : std::as_const(m_results)) {
            // Copied for the callback, which runs long after this loop and itself leads to
            // m_results being cleared.
            const SettingsSection section = result.section;
            listColumn->addWidget(new SettingsSearchResultItem(result, m_query, section == m_selected, [this, section] {
                // One redraw: the section, an empty query and field, the content at the top.
                m_query.clear();
                // Emits no textEdited, so the sidebar is not rebuilt between these steps. With
                // m_query already empty, the rebuild below brings the index back.
                m_search->clear();
                if (section != m_selected) {
                    m_selected = section;
                    showSection(section);
                }
                rebuildSidebar();
                m_scroll->verticalScrollBar()->setValue(0);
            }, list));
        }
        listColumn->addStretch(1);
        scroll->setWidget(list);
        results->addWidget(scroll);
    }
    m_sidebarStack->addWidget(m_resultsPane);
    m_sidebarStack->setCurrentWidget(m_resultsPane);
}

// Builds a new view for the section on every call and keeps none of the earlier ones. It does not
// touch m_selected or the sidebar; the callers do that.
void SettingsScreen::showSection(SettingsSection section, bool crossFade)
{
    // The outgoing section, as last drawn, fades out over the incoming one while that fades in.
    QWidget* outgoing = m_scroll->widget();
    const int duration = AppTransitions::durationMs();
    // Fading needs something on screen to fade from, so the first section and a switch while the
    // page is hidden appear at once, as they do when the duration is 0.
    const bool fading = crossFade && outgoing && duration > 0 && m_scroll->isVisible();
    if (fading) {
        // A switch during a running fade discards the earlier cover together with its animation,
        // so at most one cover lies over the content.
        delete m_fadeCover;
        auto* cover = new QLabel(m_contentArea);
        m_fadeCover = cover;
        cover->setObjectName(QStringLiteral("settings_section_crossfade"));
        // Clicks pass through the fading picture to the new section beneath it.
        cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Must happen before setWidget below, which deletes the outgoing section. The fade works
        // on this still picture, so the old widgets need not stay alive for it.
        cover->setPixmap(m_scroll->viewport()->grab());
        // The viewport's origin is converted to the content area's coordinates, because the cover
        // is a child of that area and has to lie exactly over the viewport.
        cover->setGeometry(QRect(m_scroll->viewport()->mapTo(m_contentArea, QPoint()), m_scroll->viewport()->size()));
        auto* fadeOut = new QGraphicsOpacityEffect(cover);
        cover->setGraphicsEffect(fadeOut);
        cover->show();
        auto* animation = new QPropertyAnimation(fadeOut, "opacity", cover);
        animation->setDuration(duration);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        connect(animation, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
        animation->start();
    }
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    m_view = new SettingsSectionView(m_context, section, holder);
    // On a content area 1200 wide, the view takes at most 980 and the rest is split evenly to its
    // left and right.
    m_view->setMaximumWidth(980);
    column->addWidget(m_view, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
    // The scroll area takes ownership of the holder, which was created without a parent, and
    // deletes the one it held.
    m_scroll->setWidget(holder);
    if (fading) {
        auto* fadeIn = new QGraphicsOpacityEffect(holder);
        // Set before the animation starts, so the new section is not drawn at full strength for a
        // moment.
        fadeIn->setOpacity(0.0);
        holder->setGraphicsEffect(fadeIn);
        auto* animation = new QPropertyAnimation(fadeIn, "opacity", holder);
        animation->setDuration(duration);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        // Drawn plainly again once faded in.
        connect(animation, &QPropertyAnimation::finished, holder, [holder] { holder->setGraphicsEffect(nullptr); });
        animation->start();
        m_fadeCover->raise();
    }
    // The badge goes above the cover raised just before, so a save during a fade is still visible.
    m_indicator->raise();
}

void SettingsScreen::placeIndicator()
{
    // The badge itself 16 from the top and 24 from the right edge; the indicator's room for its
    // shadow lies beyond.
    const QRect home = m_indicator->badgeHome();
    // In an area 1000 wide with the badge at (14, 14) and 100 wide inside the indicator, x is 1000
    // - 24 - 114 = 862 and y is 16 - 14 = 2. The badge then spans 876 to 976 and starts 16 from
    // the top.
    m_indicator->move(m_contentArea->width() - 24 - (home.x() + home.width()), 16 - home.y());
    m_indicator->raise();
}

void SettingsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeIndicator();
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_contentArea && event->type() == QEvent::Resize)
        placeIndicator();
    // Compared with the current index on each event, so panes that were replaced and await
    // deletion no longer match, although the filter is still installed on them.
    const bool inIndex = watched == m_index || (m_index && watched->parent() == m_index);
    if (inIndex && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat is left out, so a held arrow key moves by one section instead of building a
        // view for each repeat.
        if (!key->isAutoRepeat() && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            moveSelection(key->key() == Qt::Key_Down ? 1 : -1);
            // The key is consumed here and reaches neither the entry nor its parents. Everything
            // else, resizes included, goes on to its own handler.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvo

/*
 * Turns a brightness and a contrast choice into one AppThemeData value, then renders that value
 * for Qt as a palette and an application-wide style sheet. Installing a theme stores a copy in a
 * function-local static and applies style, font, palette and sheet in that order; readers get the
 * copy back, or the light theme when none is stored. The state helpers test widget states in order
 * of priority, so the first match decides the colour. The style sheet depends on order too: where
 * two selectors weigh the same, the later rule wins.
 */
#include "core/theme/app_theme.h"

#include "core/config/brand_look.h"
#include "core/theme/app_style.h"
#include "core/theme/app_typography.h"

#include <QApplication>

namespace tarvo {

namespace {

// The one place the current theme is kept. It is empty until install() fills it and again after
// resetInstalled(), so readers must test it before dereferencing.
std::optional<AppThemeData>& installedTheme()
{
    static std::optional<AppThemeData> theme;
    return theme;
}

QRgb at(QRgb c, double opacity)
{
    return AppColors::withOpacity(c, opacity);
}

QString css(QRgb c)
{
    return AppColors::css(c);
}

// Lengths are rounded to whole pixels, so a fractional width changes on its way into the sheet:
// the focused input border of 1.5 is written as 2px, against 1px at rest.
QString px(double v)
{
    return QString::number(qRound(v)) + QStringLiteral("px");
}

QString side(const BorderSide& s)
{
    return px(s.width) + QStringLiteral(" solid ") + css(s.color);
}

// Qt clamps a radius to half the box; a pill is written as a large radius.
QString radius(double r)
{
    // The cap of 20 is half the 40 px minimum height of a button (28 of content plus twice 6 of
    // padding), so a button of that height still gets fully round ends.
    return px(std::min(r, 20.0));
}

} // namespace

// Shared by both builders and given neither brightness nor contrast, so switching between those
// variants leaves the corners of cards, inputs and buttons alike.
void AppTheme::setRadii(AppThemeData& t)
{
    t.cardRadius = AppRadius::card();
    t.dialogRadius = AppRadius::dialog();
    t.inputRadius = AppRadius::input();
    t.buttonRadius = AppRadius::button();
    t.chipRadius = AppRadius::chip();
}

// Builds the normal-contrast theme. Colours are taken from the roles for the brightness, with thin
// or translucent lines where buildHighContrast() uses the full strong border.
AppThemeData AppTheme::build(Brightness brightness)
{
    AppThemeData t;
    t.brand = themeBrand();
    t.brightness = brightness;
    t.highContrast = false;
    t.scheme = brightness == Brightness::light ? AppColors::lightColorScheme() : AppColors::darkColorScheme();
    t.roles = AppColors::rolesFor(brightness);
    // This refers to the roles inside t, and the lines below copy colours out of it at once. Roles
    // assigned later would not reach the fields already derived, so they have to be filled first.
    const AppSemanticColors& r = t.roles;
    const bool dark = brightness == Brightness::dark;
    setRadii(t);

    // The brand decides how a card stands out: raised cards get elevation 2 and are given no
    // border, flat ones get elevation 0 and a half-opacity border. The style sheet writes a
    // missing border as none.
    const bool raised = brandLook(t.brand).screens.cardsRaised;
    t.cardElevation = raised ? 2 : 0;
    if (!raised)
        t.cardBorder = BorderSide{1, at(r.border, 0.5)};
    t.dividerColor = at(r.border, 0.5);
    t.focusColor = at(r.focus, 0.12);
    t.scaffoldBackground = r.background;
    // Dialogs and cards are painted in surface1 by the style sheet. In the dark theme inputs take
    // surface2 to differ from them by fill; in the light theme they share surface1 and the border
    // marks the edge. Menus follow the same choice.
    t.inputFill = dark ? r.surface2 : r.surface1;
    t.inputHintColor = r.textMuted;
    t.inputBorder = BorderSide{1, r.border};
    t.inputFocusedBorder = BorderSide{1.5, r.focus};
    t.menuBackground = dark ? r.surface2 : r.surface1;
    t.menuBorder = BorderSide{1, at(r.border, 0.5)};
    t.dialogShadow = at(0xFF000000, dark ? 0.5 : 0.25);
    t.dialogBarrier = at(0xFF000000, 0.5);
    t.tooltipBackground = t.scheme.inverseSurface;
    t.tooltipText = t.scheme.onInverseSurface;
    t.scrollbarThickness = 6;
    t.scrollbarThumb = r.border;
    t.progressTrack = r.surface3;
    t.sliderInactiveTrack = r.border;
    t.sliderOverlay = at(r.accent, 0.12);
    t.sliderDisabledActiveTrack = r.textMuted;
    t.sliderDisabledThumb = r.textMuted;
    t.fabElevation = 2;
    t.badgeBackground = r.surface3;
    t.badgeText = r.textPrimary;
    t.chipSide = BorderSide{1, r.border};
    t.outlinedButtonSide = BorderSide{1, r.border};
    return t;
}

// Builds the high-contrast theme. Outlines share one strong border, and the brand's raised-card
// setting is not consulted: every card is flat and framed. Optional fields that are not assigned
// here keep their defaults, and the style sheet leaves out the rules that depend on an empty one.
AppThemeData AppTheme::buildHighContrast(Brightness brightness)
{
    AppThemeData t;
    t.brand = themeBrand();
    t.brightness = brightness;
    t.highContrast = true;
    t.scheme = AppColors::highContrastColorSchemeFor(brightness);
    t.roles = AppColors::rolesFor(brightness, true);
    const AppSemanticColors& r = t.roles;
    setRadii(t);

    const BorderSide strong{1, r.borderStrong};
    t.cardElevation = 0;
    t.cardBorder = strong;
    t.dividerColor = r.borderStrong;
    t.focusColor = at(r.focus, 0.5);
    t.scaffoldBackground = r.background;
    t.inputFill = r.surface1;
    t.inputHintColor = r.textSecondary;
    t.inputBorder = strong;
    t.inputFocusedBorder = BorderSide{2, r.focus};
    // Setting this field is what makes the style sheet emit its rule for line edits marked with
    // the error property; build() does not assign it.
    t.inputErrorBorder = BorderSide{2, r.danger};
    t.menuBackground = r.surface1;
    t.menuBorder = strong;
    t.dialogShadow = 0xFF000000;
    t.dialogBorder = strong;
    t.dialogBarrier = at(0xFF000000, 0.5);
    t.tooltipBackground = t.scheme.inverseSurface;
    t.tooltipText = t.scheme.onInverseSurface;
    t.tooltipBorder = strong;
    t.scrollbarThickness = 8;
    t.scrollbarThumb = r.borderStrong;
    t.progressTrack = r.borderStrong;
    t.sliderInactiveTrack = r.borderStrong;
    t.sliderOverlay = at(r.accent, 0.5);
    t.fabElevation = 0;
    t.badgeBackground = r.selectionBg;
    t.badgeText = r.onSelectionBg;
    t.snackBarBackground = r.surface1;
    t.snackBarBorder = strong;
    t.chipSide = strong;
    t.outlinedButtonSide = strong;
    t.textThemeColor = r.textPrimary;
    return t;
}

// An explicit light or dark mode overrides the desktop's preference, which counts only in system
// mode. High contrast is applied whatever the mode: light mode on a dark, high-contrast desktop
// gives the high-contrast light theme.
AppThemeData AppTheme::select(ThemeMode mode, bool desktopPrefersDark, bool desktopHighContrast)
{
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && desktopPrefersDark);
    if (desktopHighContrast)
        return dark ? highContrastDarkTheme() : highContrastLightTheme();
    return dark ? darkTheme() : lightTheme();
}

// Disabled is tested before selected, so an item in both states gets the muted text. It pairs with
// selectionBackground(), which gives that same item surface3; the two orders must stay in step or
// text and fill will come from different states.
QRgb AppTheme::selectionForeground(const AppSemanticColors& r, WidgetStates s)
{
    if (s & WidgetState::disabled)
        return r.textMuted;
    if (s & WidgetState::selected)
        return r.onSelectionBg;
    return r.textPrimary;
}

QRgb AppTheme::selectionBackground(const AppSemanticColors& r, WidgetStates s)
{
    if ((s & WidgetState::selected) && (s & WidgetState::disabled))
        return r.surface3;
    if (s & WidgetState::selected)
        return r.selectionBg;
    // Alpha zero, so an unselected item shows whatever lies beneath it.
    return 0x00000000;
}

// An empty result means that this state names no colour, which differs from returning a
// transparent one. A disabled widget gets the empty result even when it is selected.
std::optional<QRgb> AppTheme::whenEnabledAndSelected(QRgb c, WidgetStates s)
{
    if ((s & WidgetState::selected) && !(s & WidgetState::disabled))
        return c;
    return std::nullopt;
}

// Pressed and focused are tested first because they carry the stronger tint: a widget both hovered
// and focused gets 0.12, not 0.08, and the two are never added together.
std::optional<QRgb> AppTheme::utilityOverlay(const AppSemanticColors& r, WidgetStates s)
{
    if ((s & WidgetState::pressed) || (s & WidgetState::focused))
        return at(r.accent, 0.12);
    if (s & WidgetState::hovered)
        return at(r.accent, 0.08);
    return std::nullopt;
}

std::optional<QRgb> AppTheme::selectedIconBackground(const AppSemanticColors& r, WidgetStates s)
{
    return whenEnabledAndSelected(r.selectionBg, s);
}

std::optional<QRgb> AppTheme::selectedIconForeground(const AppSemanticColors& r, WidgetStates s)
{
    return whenEnabledAndSelected(r.onSelectionBg, s);
}

// The error colour is passed in separately from the roles and outranks the other states, so a
// disabled field with an error still shows its label in that colour.
QRgb AppTheme::floatingLabelColor(const AppSemanticColors& r, QRgb error, WidgetStates s)
{
    if (s & WidgetState::error)
        return error;
    if (s & WidgetState::disabled)
        return r.textMuted;
    if (s & WidgetState::focused)
        return r.focus;
    return r.textSecondary;
}

QRgb AppTheme::dialTextForeground(const AppSemanticColors& r, WidgetStates s)
{
    if (s & WidgetState::disabled)
        return r.textMuted;
    if (s & WidgetState::selected)
        return r.onAccent;
    return r.textPrimary;
}

// Unlike selectionBackground(), this is opaque or not purely as the roles are: the resting state
// has its own fill, surface3, and the disabled one drops to surface2 even when selected.
QRgb AppTheme::timeSelectorBackground(const AppSemanticColors& r, WidgetStates s)
{
    if (s & WidgetState::disabled)
        return r.surface2;
    if (s & WidgetState::selected)
        return r.selectionBg;
    return r.surface3;
}

// Focus uses the focus role here, where utilityOverlay() uses the accent. Pressed is not tested,
// so a segment that is pressed and hovered keeps the 0.08 hover tint.
std::optional<QRgb> AppTheme::segmentOverlay(const AppSemanticColors& r, WidgetStates s)
{
    if (s & WidgetState::focused)
        return at(r.focus, 0.12);
    if (s & WidgetState::hovered)
        return at(r.accent, 0.08);
    return std::nullopt;
}

// Selection changes the colour alone; the width stays 1, so a segment's frame does not grow when
// it is chosen.
BorderSide AppTheme::segmentSide(const AppSemanticColors& r, WidgetStates s)
{
    return BorderSide{1, (s & WidgetState::selected) ? r.borderStrong : r.border};
}

QRgb AppTheme::todayForeground(const AppSemanticColors& r, WidgetStates s)
{
    return (s & WidgetState::selected) ? r.onSelectionBg : r.accent;
}

// Carries the theme to whatever is drawn from the palette rather than from a style sheet rule.
// Colours that appear in both, such as the selection pair, come from the same fields, so a change
// belongs in the theme and not here.
QPalette AppThemeData::palette() const
{
    const AppSemanticColors& r = roles;
    // fromRgba keeps the alpha channel, which constructing a QColor directly from a QRgb would
    // drop. The half or quarter opacity given to dialogShadow by build() depends on it.
    auto c = [](QRgb v) { return QColor::fromRgba(v); };
    QPalette p;
    p.setColor(QPalette::Window, c(scaffoldBackground));
    p.setColor(QPalette::WindowText, c(r.textPrimary));
    p.setColor(QPalette::Base, c(inputFill));
    p.setColor(QPalette::AlternateBase, c(r.surface2));
    p.setColor(QPalette::Text, c(r.textPrimary));
    p.setColor(QPalette::PlaceholderText, c(inputHintColor));
    p.setColor(QPalette::Button, c(r.surface1));
    p.setColor(QPalette::ButtonText, c(r.accent));
    p.setColor(QPalette::BrightText, c(r.danger));
    p.setColor(QPalette::Highlight, c(r.selectionBg));
    p.setColor(QPalette::HighlightedText, c(r.onSelectionBg));
    p.setColor(QPalette::Link, c(r.accent));
    p.setColor(QPalette::LinkVisited, c(r.accent));
    p.setColor(QPalette::ToolTipBase, c(tooltipBackground));
    p.setColor(QPalette::ToolTipText, c(tooltipText));
    p.setColor(QPalette::Light, c(r.surface1));
    p.setColor(QPalette::Midlight, c(r.surface2));
    p.setColor(QPalette::Mid, c(r.border));
    p.setColor(QPalette::Dark, c(r.borderStrong));
    p.setColor(QPalette::Shadow, c(dialogShadow));
    // Setting a role without naming a group writes it for all groups, so the disabled overrides
    // must come after the plain assignments above or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c(r.textMuted));
    p.setColor(QPalette::Disabled, QPalette::Highlight, c(r.surface3));
    return p;
}

// Writes the sheet as one rule per add() call. A selector's weight counts its ids, then its
// attributes and states, then its type names; with equal weights the later rule wins, so moving a
// rule can change the look without changing its text.
QString AppThemeData::styleSheet() const
{
    const AppSemanticColors& r = roles;
    // The optional text colour, when present, applies to labels, check boxes and radio buttons;
    // inputs and lists below take textPrimary directly.
    const QString text = css(textThemeColor.value_or(r.textPrimary));
    QString s;
    auto add = [&s](const QString& rule) { s += rule + QLatin1Char('\n'); };

    add(QStringLiteral("QToolTip { background: %1; color: %2; padding: 6px 10px; border-radius: %3; border: %4; "
                       "font-size: %5; font-weight: %6; }")
            .arg(css(tooltipBackground), css(tooltipText), radius(inputRadius),
                 tooltipBorder ? side(*tooltipBorder) : QStringLiteral("none"), px(AppTypography::metadata().size),
                 QString::number(AppTypography::metadata().weight)));
    add(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(text));
    add(QStringLiteral("QLabel[role=\"secondary\"] { color: %1; }").arg(css(r.textSecondary)));
    add(QStringLiteral("QLabel[role=\"muted\"] { color: %1; }").arg(css(r.textMuted)));
    // Buttons: elevated (default), filled, tonal, text and outlined. The sheet's minimum is that of the
    // content, so with the padding every button is at least 80 by 40.
    const QString geometry = QStringLiteral("min-width: 56px; min-height: 28px; padding: 6px 12px; border-radius: %1;")
                                 .arg(radius(buttonRadius));
    add(QStringLiteral("QPushButton { color: %1; background: %2; border: none; font-weight: 600; %3 }")
            .arg(css(r.accent), css(r.surface1), geometry));
    // A button that sets its own height (AppStyle marks it) is left without the sheet's minimum:
    // -1 reads as no minimum at all, where 0 would still set one of the padding's height.
    add(QStringLiteral("QPushButton[ownHeight=\"true\"] { min-height: -1px; }"));
    add(QStringLiteral("QPushButton[variant=\"filled\"] { color: %1; background: %2; }").arg(css(r.onActionBg), css(r.actionBg)));
    // The theme names no look of its own for a tonal button, so it takes the standard one for the
    // scheme: the secondary container under its own text colour, on the common geometry.
    add(QStringLiteral("QPushButton[variant=\"tonal\"] { color: %1; background: %2; }")
            .arg(css(scheme.onSecondaryContainer), css(scheme.secondaryContainer)));
    add(QStringLiteral("QPushButton[variant=\"text\"] { background: transparent; font-weight: 500; }"));
    add(QStringLiteral("QPushButton[variant=\"outlined\"] { background: transparent; border: %1; font-weight: 500; }")
            .arg(side(outlinedButtonSide)));
    // A type name with :hover weighs the same as a type name with [variant], and this rule comes
    // later, so alone it would give every variant this fill. That is why each variant has its own,
    // heavier hover rule below. The tint is blended to an opaque colour here because it replaces
    // the resting fill.
    add(QStringLiteral("QPushButton:hover { background: %1; }").arg(css(AppColors::blend(at(r.accent, 0.08), r.surface1))));
    add(QStringLiteral("QPushButton[variant=\"filled\"]:hover { background: %1; color: %2; }")
            .arg(css(filledHoverFill()), css(onFilledHover())));
    add(QStringLiteral("QPushButton[variant=\"tonal\"]:hover { background: %1; }")
            .arg(css(AppColors::blend(at(scheme.onSecondaryContainer, 0.08), scheme.secondaryContainer))));
    // These variants have no fill to blend with, so their hover tint stays translucent and the
    // surface behind the button shows through.
    add(QStringLiteral("QPushButton[variant=\"text\"]:hover, QPushButton[variant=\"outlined\"]:hover { background: %1; }")
            .arg(css(at(r.accent, 0.08))));
    // Equal in weight to the outlined variant's rule and placed after it, so the 2px focus ring
    // replaces that variant's own border.
    add(QStringLiteral("QPushButton:focus { outline: none; border: 2px solid %1; }").arg(css(r.focus)));
    // Placed after the resting variant rules so that it overrides their colours: a disabled text
    // or outlined button also gets the surface3 fill instead of staying transparent.
    add(QStringLiteral("QPushButton:disabled { color: %1; background: %2; }").arg(css(r.textMuted), css(r.surface3)));
    // Inputs.
    add(QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox { background: %1; color: %2; "
                       "border: %3; border-radius: %4; padding: 7px 12px; selection-background-color: %5; "
                       "selection-color: %6; }")
            .arg(css(inputFill), css(r.textPrimary), side(inputBorder), radius(inputRadius), css(r.selectionBg),
                 css(r.onSelectionBg)));
    add(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus "
                       "{ border: %1; }")
            .arg(side(inputFocusedBorder)));
    // This weighs the same as the :focus rule above and comes later, so a field in error keeps its
    // error border while it is being edited.
    if (inputErrorBorder)
        add(QStringLiteral("QLineEdit[error=\"true\"] { border: %1; }").arg(side(*inputErrorBorder)));
    // A drop-down set inside a list row reads as the row's value, with no box around it.
    add(QStringLiteral("QComboBox[bare=\"true\"], QComboBox[bare=\"true\"]:focus { background: transparent; border: none; }"));
    add(QStringLiteral("QComboBox::drop-down { border: none; width: 28px; subcontrol-origin: padding; "
                       "subcontrol-position: center right; }"));
    // The file name ends in the brightness, so both chevron_down_dark.svg and
    // chevron_down_light.svg must exist in the resources. High-contrast themes use the same pair.
    add(QStringLiteral("QComboBox::down-arrow { image: url(:/assets/icons/ui/chevron_down_%1.svg); width: 12px; height: 12px; }")
            .arg(brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    add(QStringLiteral("QComboBox QAbstractItemView, QMenu { background: %1; color: %2; border: %3; border-radius: %4; }")
            .arg(css(menuBackground), css(r.textPrimary), side(menuBorder), radius(inputRadius)));
    add(QStringLiteral("QMenu::item { padding: 6px 16px; } QMenu::item:selected { background: %1; color: %2; }")
            .arg(css(r.selectionBg), css(r.onSelectionBg)));
    // The selector compares the frameShape property by its number: 4 is QFrame::HLine and 5 is
    // QFrame::VLine.
    add(QStringLiteral("QMenu::separator, QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { background: %1; "
                       "max-height: 1px; border: none; }")
            .arg(css(dividerColor)));
    // Lists.
    add(QStringLiteral("QListView, QTreeView, QTableView { background: %1; color: %2; border: none; "
                       "selection-background-color: %3; selection-color: %4; }")
            .arg(css(r.surface1), css(r.textPrimary), css(r.selectionBg), css(r.onSelectionBg)));
    // Check boxes and radios.
    add(QStringLiteral("QCheckBox, QRadioButton { color: %1; spacing: 8px; }").arg(text));
    add(QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { width: 18px; height: 18px; }"));
    // Sliders and progress.
    add(QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }")
            .arg(css(sliderInactiveTrack)));
    add(QStringLiteral("QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }").arg(css(r.accent)));
    // The negative margins let the handle reach beyond the groove: 4 of groove plus 6 above and 6
    // below make it 16 high, equal to its width, and radius 8 turns that square into a circle.
    // Change one of these numbers and the others must follow.
    add(QStringLiteral("QSlider::handle:horizontal { background: %1; width: 16px; margin: -6px 0; border-radius: 8px; }")
            .arg(css(r.accent)));
    add(QStringLiteral("QSlider::handle:horizontal:hover { border: 4px solid %1; }").arg(css(sliderOverlay)));
    // The sub-page is the part before the handle and the add-page the part after it. For a slider
    // marked this way the two swap fills, so the accent runs from the handle to the right end.
    add(QStringLiteral("QSlider[fillsFromRight=\"true\"]::sub-page:horizontal { background: transparent; }"));
    add(QStringLiteral("QSlider[fillsFromRight=\"true\"]::add-page:horizontal { background: %1; border-radius: 2px; }")
            .arg(css(r.accent)));
    // A surface that stays black in every look (the player's quick edit panel): its sliders take the
    // accent the dark look draws on black, as the values beside them do.
    {
        // Brightness is fixed to dark while contrast follows the theme, so the light high-contrast
        // theme takes the dark high-contrast accent here.
        const QString onBlack = css(AppColors::rolesFor(Brightness::dark, highContrast).accent);
        add(QStringLiteral("QWidget[editBlackSurface=\"true\"] QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }")
                .arg(onBlack));
        add(QStringLiteral("QWidget[editBlackSurface=\"true\"] QSlider::handle:horizontal { background: %1; }").arg(onBlack));
    }
    // A slider marked thin: a track 3 high, and a thumb 16 across in a box of 24 whose outer ring
    // is the halo (radius 12) while the thumb is hovered or held, and clear at rest.
    const auto thinThumb = [](QRgb thumb, QRgb halo) {
        // The gradient's radius is half the 24 px box, or 12. The thumb colour runs to 0.64 (about
        // 7.7 px) and the halo starts at 0.69 (about 8.3 px), which leaves a thumb roughly 16
        // across; the short gap between the stops softens its edge.
        return QStringLiteral("background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %1, "
                              "stop: 0.64 %1, stop: 0.69 %2, stop: 1 %2);")
            .arg(css(thumb), css(halo));
    };
    add(QStringLiteral("QSlider[track=\"thin\"]:horizontal { min-height: 24px; }"));
    // The thin sliders are the settings screen's, drawn in its own look: the unfilled track on the
    // third surface, and a stronger halo.
    add(QStringLiteral("QSlider[track=\"thin\"]::groove:horizontal { height: 3px; border-radius: 1px; background: %1; }")
            .arg(css(r.surface3)));
    // The margins are uneven because the groove is 3 high: 3 plus 10 plus 11 gives the 24 that
    // matches the width, and radius 12 makes the box round.
    add(QStringLiteral("QSlider[track=\"thin\"]::handle:horizontal { width: 24px; margin: -10px 0 -11px 0; border: none; "
                       "border-radius: 12px; %1 }")
            .arg(thinThumb(r.accent, 0x00000000)));
    // The halo comes from the gradient here, so border: none keeps out the 4px ring that the
    // general hover rule draws.
    add(QStringLiteral("QSlider[track=\"thin\"]::handle:horizontal:hover, QSlider[track=\"thin\"]::handle:horizontal:pressed "
                       "{ border: none; %1 }")
            .arg(thinThumb(r.accent, at(r.accent, 0.16))));
    // The track attribute makes this rule heavier than the general disabled rule below. Without it
    // that later rule would replace the gradient with a plain fill and the thumb would show as a
    // solid disc 24 across.
    if (sliderDisabledThumb)
        add(QStringLiteral("QSlider[track=\"thin\"]::handle:horizontal:disabled { %1 }").arg(thinThumb(*sliderDisabledThumb, 0x00000000)));
    if (sliderDisabledThumb) {
        add(QStringLiteral("QSlider::handle:horizontal:disabled, QSlider::sub-page:horizontal:disabled { background: %1; }")
                .arg(css(*sliderDisabledThumb)));
        // The general disabled rule just above weighs the same as the earlier fillsFromRight rules
        // and comes after them, so it would colour the empty left side. Both sides are therefore
        // stated again for the disabled state.
        add(QStringLiteral("QSlider[fillsFromRight=\"true\"]::sub-page:horizontal:disabled { background: transparent; }"));
        add(QStringLiteral("QSlider[fillsFromRight=\"true\"]::add-page:horizontal:disabled { background: %1; }")
                .arg(css(*sliderDisabledThumb)));
    }
    // Equal minimum and maximum heights fix the bar at 3 px, and the transparent text colour hides
    // the percentage that a progress bar would otherwise write over it.
    add(QStringLiteral("QProgressBar { background: %1; border: none; min-height: 3px; max-height: 3px; "
                       "border-radius: 1px; color: transparent; }")
            .arg(css(progressTrack)));
    add(QStringLiteral("QProgressBar::chunk { background: %1; }").arg(css(r.accent)));
    // Scroll bars.
    add(QStringLiteral("QScrollBar:vertical { width: %1; background: transparent; margin: 0; }").arg(px(scrollbarThickness)));
    add(QStringLiteral("QScrollBar:horizontal { height: %1; background: transparent; margin: 0; }").arg(px(scrollbarThickness)));
    // Half the thickness gives round ends: 3 for the normal bar of 6, 4 for the high-contrast bar
    // of 8. A smaller input radius wins, so a theme with square inputs has square handles. The
    // minimum of 24 keeps the handle easy to grab in long content.
    add(QStringLiteral("QScrollBar::handle { background: %1; border-radius: %2; min-height: 24px; min-width: 24px; }")
            .arg(css(scrollbarThumb), px(std::min(inputRadius, scrollbarThickness / 2))));
    add(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page "
                       "{ background: none; border: none; width: 0; height: 0; }"));
    // Tabs.
    // Only the high-contrast themes draw the tab bar's divider (the others give it no height).
    add(QStringLiteral("QTabWidget::pane { border: none; } QTabBar { qproperty-drawBase: %1; }")
            .arg(highContrast ? 1 : 0));
    add(QStringLiteral("QTabBar::tab { color: %1; background: transparent; padding: 8px 16px; border: none; "
                       "border-bottom: 2px solid transparent; font-weight: 500; }")
            .arg(css(r.textSecondary)));
    // The navigation size whatever the bar's surroundings are set in; the application style marks
    // every bar but those that draw their own look (see AppStyle).
    add(QStringLiteral("QTabBar[tabLabel=\"nav\"]::tab { font-size: %1; }").arg(px(AppTypography::navItem().size)));
    // The selected tab's indicator, as wide as its label, is the application style's to draw; the
    // transparent border keeps the tab's height where the indicator stands.
    add(QStringLiteral("QTabBar::tab:selected { color: %1; font-weight: 600; }").arg(css(r.accent)));
    add(QStringLiteral("QTabBar::tab:hover { background: %1; }").arg(css(at(r.accent, 0.08))));
    add(QStringLiteral("QTabBar::tab:pressed { background: %1; }").arg(css(at(r.accent, 0.12))));
    // A bar takes focus from the keyboard only; its current tab then carries the pressed fill, which
    // outweighs the hover's lighter one.
    add(QStringLiteral("QTabBar::tab:focus { background: %1; }").arg(css(at(r.accent, 0.12))));
    // Date picker (high contrast keeps the toolkit's own): the month header in the accent, the
    // days on the dialog surface with the selection colours.
    if (!highContrast) {
        // QCalendarWidget creates its header itself under this object name, so the rule can reach
        // it only by that id. The top corners follow the dialog radius to fit the dialog around
        // them.
        add(QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; "
                           "border-top-left-radius: %2; border-top-right-radius: %2; }")
                .arg(css(r.accent), radius(dialogRadius)));
        add(QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar QToolButton { color: %1; "
                           "background: transparent; border: none; font-weight: 600; padding: 4px 8px; }")
                .arg(css(r.onAccent)));
        add(QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar QToolButton:hover { background: %1; }")
                .arg(css(at(r.onAccent, 0.12))));
        add(QStringLiteral("QCalendarWidget QAbstractItemView { background: %1; color: %2; "
                           "selection-background-color: %3; selection-color: %4; border: none; }")
                .arg(css(r.surface1), css(r.textPrimary), css(r.selectionBg), css(r.onSelectionBg)));
        add(QStringLiteral("QCalendarWidget QAbstractItemView:disabled { color: %1; }").arg(css(r.textMuted)));
    }
    // Dialogs and cards.
    add(QStringLiteral("QDialog { background: %1; }").arg(css(r.surface1)));
    // High contrast frames every dialog with the strong border, as it frames cards and menus.
    if (dialogBorder)
        add(QStringLiteral("QDialog { border: %1; }").arg(side(*dialogBorder)));
    // The card radius goes through px() and not radius(), so it is not capped at 20 as the other
    // theme radii are.
    add(QStringLiteral("QFrame[card=\"true\"] { background: %1; border-radius: %2; border: %3; }")
            .arg(css(r.surface1), px(cardRadius), cardBorder ? side(*cardBorder) : QStringLiteral("none")));
    return s;
}

// Makes a theme current for the whole application. The order of the steps matters, since later
// ones build on what earlier ones have set.
void AppTheme::install(QApplication& app, const AppThemeData& theme)
{
    // Stored before the style is set, because AppStyle takes values from the installed theme and
    // could otherwise read the previous one, or the light fallback, while widgets are being
    // restyled.
    installedTheme() = theme;
    // QApplication takes ownership of the style passed to it, so nothing here deletes it. Font and
    // palette are set afterwards because a change of style can replace the application palette.
    if (!qobject_cast<AppStyle*>(app.style()))
        app.setStyle(new AppStyle());
    // The body font is derived from the application's current font, so a second install starts
    // from the font that the first one set.
    QFont font = AppTypography::textTheme().bodyMedium.font(app.font());
    app.setFont(font);
    app.setPalette(theme.palette());
    app.setStyleSheet(theme.styleSheet());
}

// Returns a copy, so changing the result does not alter the running application; a changed theme
// has to go through install() again. The light fallback is not stored, and a later install is
// picked up by the next call.
AppThemeData AppTheme::installed()
{
    if (installedTheme())
        return *installedTheme();
    return lightTheme();
}

// Forgets the stored theme only. The application keeps the style, font, palette and sheet it was
// given, while installed() goes back to reporting the light theme until the next install().
void AppTheme::resetInstalled()
{
    installedTheme().reset();
}

} // namespace tarvo

// The toolbar's own controls: the select-all check box, the icon-and-label actions, the icon-only
// actions and the sort menu's face.
#include "features/home/presentation/download_manager/download_manager_toolbar_buttons.h"
#include "features/home/presentation/download_manager/download_manager_control_support.h"

#include "core/config/brand_look.h"
#include "core/theme/app_colors.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/brand_colors.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/fade_slide.h"
#include "features/home/presentation/list/download_list_style.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tarvo {

// Both eases drive plain members that paintEvent reads: m_marked for how far the mark is filled
// and m_opacity for the whole control. The mark's duration is fixed here, while the opacity's is
// worked out for each fade in setSelectionState.
ToolbarSelectButton::ToolbarSelectButton(Brand brand, QWidget* parent) : QAbstractButton(parent), m_brand(brand)
{
    setObjectName(QStringLiteral("download-list-check-all"));
    const QString label = l10n(QStringLiteral("batchOps.selectAll"));
    setToolTip(label);
    setAccessibleName(label);
    m_markEase = new QVariantAnimation(this);
    m_markEase->setDuration(kSelectionCheckboxChangeMs);
    connect(m_markEase, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_marked = value.toDouble();
        QWidget::update();
    });
    m_opacityEase = new QVariantAnimation(this);
    connect(m_opacityEase, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        QWidget::update();
    });
    // Has to come last, since it uses both animations. The disabled argument equals the initial
    // m_disabled, so no fade starts and m_opacity stays at its initial 0.38; the call brings the
    // enabled state, focus policy and cursor into line with that.
    setSelectionState(false, false, true);
}

// Takes the whole state at once and may be called again with the same values. If both allSelected
// and partlySelected are true, the full check wins over the minus. A disabled button shows
// neither, whatever the two flags say.
void ToolbarSelectButton::setSelectionState(bool allSelected, bool partlySelected, bool disabled)
{
    m_all = allSelected;
    m_partly = partlySelected;
    if (disabled != m_disabled) {
        const double to = disabled ? 0.38 : 1.0;
        m_opacityEase->stop();
        // The time shrinks with the distance left, 0.62 being the full way between 0.38 and 1.0.
        // If durationMs(150) gives 150, a fade turned back at 0.69 towards 1.0 takes 150 * 0.31 /
        // 0.62 = 75 ms, so the speed stays even.
        const int duration = int(std::lround(AppTransitions::durationMs(150) * std::abs(to - m_opacity) / 0.62));
        // A zero duration also covers an opacity that is already at its goal. A hidden button
        // jumps to the end value, so it doesn't appear halfway through a fade.
        if (duration <= 0 || !isVisible()) {
            m_opacity = to;
        } else {
            m_opacityEase->setStartValue(m_opacity);
            m_opacityEase->setEndValue(to);
            m_opacityEase->setDuration(duration);
            m_opacityEase->start();
        }
    }
    // Set after the comparison above, which needs the old value, and before shownChecked() and
    // shownMixed() below, which read the new one.
    m_disabled = disabled;
    // QAbstractButton ignores setChecked(true) on a button that is not checkable, so this goes
    // first. The painted mark follows m_marked and not isChecked(), so the check state a click
    // toggles does not move the mark by itself.
    setCheckable(true);
    setChecked(shownChecked());
    setEnabled(!disabled);
    setFocusPolicy(disabled ? Qt::NoFocus : Qt::StrongFocus);
    setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    const bool marked = shownChecked() || shownMixed();
    // Fading out, the mark keeps the shape it had.
    if (marked)
        m_markPartial = shownMixed() && !shownChecked();
    const double target = marked ? 1.0 : 0.0;
    // An ease already heading for this target is left alone, because restarting it would spend the
    // full duration again on the rest of the way. The repaint is still needed: going from partly
    // to all selected keeps the target at 1.0 but changes the minus into a check.
    if (m_markEase->state() == QAbstractAnimation::Running && m_markEase->endValue().toDouble() == target) {
        QWidget::update();
        return;
    }
    m_markEase->stop();
    // The exact comparison works because a finished ease and a direct jump both leave exactly 0.0
    // or 1.0 here.
    if (m_marked != target) {
        if (DesktopAppearance::instance().animationsDisabled() || !isVisible()) {
            m_marked = target;
        } else {
            m_markEase->setStartValue(m_marked);
            m_markEase->setEndValue(target);
            m_markEase->start();
        }
    }
    QWidget::update();
}

QSize ToolbarSelectButton::sizeHint() const
{
    const int side = toolbarControlHeight(m_brand);
    return QSize(side, side);
}

void ToolbarSelectButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Applies to everything drawn after it, so box, mark and focus border fade together.
    p.setOpacity(m_opacity);
    const Brightness b = dmcBrightnessOf(this);
    const QColor accent = DownloadListStyle::focusColor(b);
    paintSelectionCheckboxAt(p, QRectF(rect()), m_marked, m_markPartial, false, b);
    if (hasFocus() && m_focusMark.shown()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accent, 1.5));
        // The inset is half of the 1.5 pen, which keeps the whole stroke inside the widget instead
        // of clipping its outer half.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
}

namespace {

int toolbarTextLabelSize(Brand brand) { return brandLook(brand).home.toolbarTextLabelSize; }

QColor toolbarWithAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// The card face of a toolbar control: the brand's own dark control fill, else the dark card.
QColor toolbarControlFace(Brand brand, Brightness b)
{
    if (b == Brightness::light)
        return Qt::white;
    const std::optional<QRgb> own = BrandColors::forBrand(brand).homeDarkFieldBg;
    return QColor::fromRgba(own.value_or(AppColors::homeDarkCardBg()));
}

} // namespace

ToolbarTextButton::ToolbarTextButton(const QString& iconName, const QString& label, const QColor& tint, Brand brand, QWidget* parent)
    : QToolButton(parent), m_iconName(iconName), m_tint(tint), m_brand(brand)
{
    setText(label);
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(toolbarControlHeight(brand));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Passes an invalid colour on for m_tint; tint() does not read it as long as a source is set.
ToolbarTextButton::ToolbarTextButton(const QString& iconName, const QString& label, TintSource tint, Brand brand, QWidget* parent)
    : ToolbarTextButton(iconName, label, QColor(), brand, parent)
{
    m_tintSource = std::move(tint);
}

void ToolbarTextButton::setTint(const QColor& tint)
{
    m_tint = tint;
    // tint() prefers the source, so without clearing it the new fixed colour would never show.
    m_tintSource = nullptr;
    update();
}

QFont ToolbarTextButton::labelFont() const
{
    QFont f = font();
    f.setPixelSize(toolbarTextLabelSize(m_brand));
    f.setWeight(QFont::DemiBold);
    return f;
}

// The resting fill. paintEvent reads the alpha back from it and adds to that for hover and press,
// so a change here shifts those states too.
QColor ToolbarTextButton::fillColour() const
{
    return toolbarWithAlpha(tint(), AppTheme::installed().brightness == Brightness::dark ? 0.16 : 0.09);
}

QColor ToolbarTextButton::borderColour() const
{
    const Brightness b = AppTheme::installed().brightness;
    if (m_focusMark.shown())
        return DownloadListStyle::focusColor(b);
    return toolbarWithAlpha(tint(), b == Brightness::dark ? 0.36 : 0.22);
}

QColor ToolbarTextButton::labelColour() const
{
    const AppThemeData& theme = AppTheme::installed();
    return theme.brightness == Brightness::dark ? tint() : QColor::fromRgb(theme.scheme.onSurface);
}

QSize ToolbarTextButton::sizeHint() const
{
    // From the edge inwards: 12 padding, 17 icon, 4 gap, the label, 1 spare pixel, 12 padding. An
    // 80-pixel label gives 126, of which labelBox() hands back 126 - 33 - 12 = 81, so at its
    // hinted width the label is not cut.
    return QSize(12 + 17 + 4 + QFontMetrics(labelFont()).horizontalAdvance(text()) + 1 + 12, toolbarControlHeight(m_brand));
}

// Leaves out the label altogether: at these 45 pixels labelBox() is 0 wide, so a crowded layout
// can squeeze the button down to its icon.
QSize ToolbarTextButton::minimumSizeHint() const { return QSize(12 + 17 + 4 + 12, toolbarControlHeight(m_brand)); }

// The box for both eliding and drawing, so the two agree on the room. At width 126 it spans 33 to
// 114 from left to right; mirrored it spans 12 to 93, and the icon starts 4 pixels on at 97.
QRect ToolbarTextButton::labelBox() const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int start = 12 + 17 + 4;
    const int w = std::max(0, width() - start - 12);
    return QRect(rtl ? 12 : start, 0, w, height());
}

QString ToolbarTextButton::shownLabel() const
{
    return QFontMetrics(labelFont()).elidedText(text(), Qt::ElideRight, labelBox().width());
}

void ToolbarTextButton::keyPressEvent(QKeyEvent* event)
{
    // Returning without the base class leaves the key event accepted, so Enter does not travel on
    // to a parent widget as well.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void ToolbarTextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double pen = borderWidth();
    const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QColor fill = fillColour();
    // Pressed is tested before hover because the pointer is usually over the button during a
    // press. The alpha goes from 0.16 to 0.21 on hover and 0.24 when pressed in the dark theme,
    // and from 0.09 to 0.14 and 0.17 in the light one.
    if (isDown())
        fill = toolbarWithAlpha(tint(), fill.alphaF() + 0.08);
    else if (underMouse())
        fill = toolbarWithAlpha(tint(), fill.alphaF() + 0.05);
    p.setPen(QPen(borderColour(), pen));
    p.setBrush(fill);
    p.drawRoundedRect(box, 6, 6);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect iconBox(rtl ? width() - 12 - 17 : 12, (height() - 17) / 2, 17, 17);
    AppIcon::icon(m_iconName, tint(), 17).paint(&p, iconBox);
    p.setFont(labelFont());
    p.setPen(labelColour());
    p.drawText(labelBox(), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shownLabel());
}

ToolbarIconButton::ToolbarIconButton(const QString& iconName, const QString& tooltip, const QColor& iconColour, Brand brand, QWidget* parent)
    : QToolButton(parent), m_iconName(iconName), m_iconColour(iconColour), m_brand(brand)
{
    setToolTip(tooltip);
    if (!tooltip.isEmpty())
        setAccessibleName(tooltip);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    const int side = toolbarControlHeight(brand);
    setFixedSize(side, side);
    setIconSize(QSize(18, 18));
    // Needs m_iconName and m_iconColour, both set in the initialiser list.
    refreshIcon();
}

// The colour is settled here and not at paint time, so whatever changes the name or the colour has
// to call this again; a plain update() would redraw the old icon.
void ToolbarIconButton::refreshIcon() { setIcon(AppIcon::icon(m_iconName, iconColour(), 18)); }

void ToolbarIconButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    // A colour given by the caller does not depend on the palette, so only the fallback to the
    // palette's ink calls for a new icon.
    if (event->type() == QEvent::PaletteChange && !m_iconColour.isValid())
        refreshIcon();
}

void ToolbarIconButton::setIconName(const QString& iconName)
{
    if (iconName == m_iconName)
        return;
    m_iconName = iconName;
    refreshIcon();
}

void ToolbarIconButton::setIconColour(const QColor& colour)
{
    if (colour == m_iconColour)
        return;
    m_iconColour = colour;
    refreshIcon();
}

void ToolbarIconButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

QColor ToolbarIconButton::fillColour() const
{
    const AppThemeData& theme = AppTheme::installed();
    // Being active changes the face only for a brand whose look asks for a filled button; for the
    // others fill and border stay as they are at rest. borderColour() tests the same pair, so the
    // two switch together.
    if (m_active && brandLook(m_brand).home.activeToolbarButtonFilled)
        return QColor::fromRgb(theme.scheme.primaryContainer);
    return toolbarControlFace(m_brand, theme.brightness);
}

QColor ToolbarIconButton::borderColour() const
{
    const AppThemeData& theme = AppTheme::installed();
    if (m_active && brandLook(m_brand).home.activeToolbarButtonFilled)
        return QColor::fromRgb(theme.roles.accent);
    return DownloadListStyle::interactiveOutline(theme.brightness);
}

// In the dark theme a brand's own hover colour takes the place of the active fill too. Otherwise
// the blend starts from fillColour(), so an active button keeps its tint under the pointer.
QColor ToolbarIconButton::hoverColour() const
{
    const AppThemeData& theme = AppTheme::installed();
    const std::optional<QRgb> own = BrandColors::forBrand(m_brand).homeDarkHoverBg;
    if (theme.brightness == Brightness::dark && own)
        return QColor::fromRgba(*own);
    // The toolkit's own hover: the ink faintly over the face.
    return HoverBlend::mix(fillColour(), QColor::fromRgb(theme.scheme.onSurface), 0.08);
}

QSize ToolbarIconButton::sizeHint() const
{
    const int side = toolbarControlHeight(m_brand);
    return QSize(side, side);
}

void ToolbarIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(borderColour(), 1.0));
    // isDown() covers a press from the keyboard while the pointer is elsewhere.
    p.setBrush(underMouse() || isDown() ? hoverColour() : fillColour());
    p.drawRoundedRect(box, 6, 6);
    // Drawn over the normal outline, unlike ToolbarTextButton, whose single border changes colour
    // and width.
    if (hasFocus() && m_focusMark.shown()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(DownloadListStyle::focusColor(AppTheme::installed().brightness), 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    const QRect iconBox((width() - 18) / 2, (height() - 18) / 2, 18, 18);
    icon().paint(&p, iconBox, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

ToolbarControlSurface::ToolbarControlSurface(QWidget* parent) : QToolButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);
}

// The label is kept as the button's own text, which the early return compares as well. The width
// hint depends on it, so a new face needs updateGeometry() besides the repaint, or the layout
// would keep the old width.
void ToolbarControlSurface::setFace(const QString& iconName, const QString& label, const QColor& colour)
{
    if (iconName == m_iconName && label == text() && colour == m_colour)
        return;
    m_iconName = iconName;
    m_colour = colour;
    setText(label);
    updateGeometry();
    update();
}

QFont ToolbarControlSurface::labelFont() const
{
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    return f;
}

QColor ToolbarControlSurface::fillColour() const
{
    return AppTheme::installed().brightness == Brightness::dark ? QColor::fromRgba(AppColors::homeDarkCardBg()) : QColor(Qt::white);
}

QColor ToolbarControlSurface::borderColour() const { return DownloadListStyle::interactiveOutline(AppTheme::installed().brightness); }

QSize ToolbarControlSurface::sizeHint() const
{
    // The fixed parts add up to 66. A 30-pixel label gives 96 and is raised to 112, an 80-pixel
    // one gives 146, and a 150-pixel one gives 216 and is held at 190.
    const int content = 12 + 17 + 4 + QFontMetrics(labelFont()).horizontalAdvance(text()) + 1 + 4 + 18 + 10;
    return QSize(std::clamp(content, kMinWidth, kMaxWidth), kHeight);
}

QSize ToolbarControlSurface::minimumSizeHint() const { return QSize(kMinWidth, kHeight); }

QRect ToolbarControlSurface::labelBox() const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int lead = 12 + 17 + 4;
    const int trail = 4 + 18 + 10;
    // At the full width of 190 this leaves 190 - 33 - 32 = 125 pixels for the label; a longer one
    // is elided. Lead and trail differ by a pixel, so mirroring swaps them.
    const int w = std::max(0, width() - lead - trail);
    return QRect(rtl ? trail : lead, 0, w, height());
}

QString ToolbarControlSurface::shownLabel() const
{
    return QFontMetrics(labelFont()).elidedText(text(), Qt::ElideRight, labelBox().width());
}

void ToolbarControlSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeData& theme = AppTheme::installed();
    const bool focusShown = hasFocus() && m_focusMark.shown();
    const double pen = focusShown ? 1.5 : 1.0;
    p.setPen(QPen(focusShown ? DownloadListStyle::focusColor(theme.brightness) : borderColour(), pen));
    QColor fill = fillColour();
    if (underMouse() || isDown())
        fill = HoverBlend::mix(fill, QColor::fromRgb(theme.scheme.onSurface), 0.06);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 6, 6);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect iconBox(rtl ? width() - 12 - 17 : 12, (height() - 17) / 2, 17, 17);
    // Without an icon its room stays reserved, since labelBox() does not look at m_iconName, and
    // labels start at the same place either way.
    if (!m_iconName.isEmpty())
        AppIcon::icon(m_iconName, m_colour, 17).paint(&p, iconBox);
    const QRect arrowBox(rtl ? 10 : width() - 10 - 18, (height() - 18) / 2, 18, 18);
    AppIcon::icon(QStringLiteral("arrow_drop_down"), m_colour, 18).paint(&p, arrowBox);
    p.setFont(labelFont());
    p.setPen(theme.brightness == Brightness::dark ? QColor::fromRgba(AppColors::darkLightText()) : QColor::fromRgb(theme.scheme.onSurface));
    p.drawText(labelBox(), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shownLabel());
}

} // namespace tarvo

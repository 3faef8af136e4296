/*
 * Builds two modal dialogs that edit shared cells in the ProviderContainer instead of keeping
 * values of their own. A control writes its cell, directly or through SubtitleLook, the cell's
 * changed signal calls refresh(), and refresh() reads the cells back into the widgets. A change
 * made elsewhere while a dialog is open therefore shows in it too. The container is held by
 * reference and has to outlive the dialogs.
 */
#include "features/player/presentation/widgets/subtitle_dialogs.h"

#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/slider_geometry.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/widgets/subtitle_look.h"
#include "features/player/presentation/widgets/subtitle_menu_button.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace {

// A stepped slider's label: its value, rounded, above the handle while the handle is held.
int steppedSubtitleFontSize(int value) { return 16 + ((value - 16) / 2) * 2; }
// Integer division rounds down to a multiple of 5, so 47 gives 45. The slider's range starts at 0,
// so negative values do not arise.
int steppedSubtitlePadding(int value) { return (value / 5) * 5; }

// Takes the same stepping function as the slider's valueChanged handler, so that the label shows
// the number that will be stored and not the raw position. For the font size a handle at 33 reads
// 32.
void labelSubtitleSliderWhileHeld(QSlider* slider, int (*stepped)(int))
{
    auto show = [slider, stepped] {
        if (!slider->isSliderDown())
            return;
        // The handle's rectangle is in the slider's own coordinates and is mapped to the screen
        // for the tooltip, 8 pixels above the handle's top.
        const QRect handle = sliderPart(slider, sliderStyleOption(slider), QStyle::SC_SliderHandle);
        QToolTip::showText(slider->mapToGlobal(QPoint(handle.center().x(), handle.top() - 8)), QString::number(stepped(slider->sliderPosition())),
                           slider);
    };
    QObject::connect(slider, &QSlider::sliderPressed, slider, show);
    QObject::connect(slider, &QSlider::sliderMoved, slider, show);
    QObject::connect(slider, &QSlider::sliderReleased, slider, [] { QToolTip::hideText(); });
}

QLabel* subtitleDialogHeader(const QString& key, QWidget* parent)
{
    auto* label = new QLabel(l10n(key), parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

// Keeps the sample inside the 80 pixel box: a stored size of 64 is drawn at 40, while the default
// 32 is drawn as it is. The lower bound also keeps the pixel size above zero, which QFont
// requires.
double SubtitleAppearanceDialog::previewFontSize(double fontSize)
{
    return std::clamp(fontSize, 12.0, 40.0);
}

// Clamps first and then halves, so the result lies between 2 and 20: 0 gives 2, the default 24
// gives 12 and 100 gives 20.
double SubtitleAppearanceDialog::previewBottomPadding(double padding)
{
    return std::clamp(padding, 4.0, 40.0) / 2.0;
}

// The tolerance absorbs the rounding of alpha to 8 bits: 0.25 is stored as 64 of 255, which reads
// back as about 0.251 and still matches. The chips are 0.25 apart, so at most one can match. The
// default alpha 0xAA is about 0.667, near no chip, and gives -1.
int SubtitleAppearanceDialog::selectedOpacityIndex(double alpha)
{
    for (int i = 0; i < 4; ++i) {
        if (std::abs(alpha - kOpacities[i]) < 0.05)
            return i;
    }
    return -1;
}

// Creates the widgets from top to bottom, then connects the cells, and fills in the values last
// through refresh(), which needs every widget to exist.
SubtitleAppearanceDialog::SubtitleAppearanceDialog(ProviderContainer& container, QWidget* parent) : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("subtitle_appearance_dialog"));
    setWindowTitle(l10n(QStringLiteral("subtitleAppearance.title")));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    // At least 400 wide, and as wide as the view: the room kept for a scroll bar belongs to the
    // content while no scroll bar shows, on either side of a right-to-left dialog as well.
    body->setMinimumWidth(400);
    auto* column = new QVBoxLayout(body);

    // The sample sits at the bottom of a dark box, on its own background, as a subtitle does on
    // the picture.
    m_preview = new QWidget(body);
    m_preview->setObjectName(QStringLiteral("subtitle_appearance_preview"));
    m_preview->setAttribute(Qt::WA_StyledBackground);
    m_preview->setFixedHeight(80);
    auto* previewColumn = new QVBoxLayout(m_preview);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    // The stretch takes all spare height and pushes the sample down; refresh() then lifts it by
    // the layout's bottom margin.
    previewColumn->addStretch(1);
    m_previewText = new SpacedLabel(l10n(QStringLiteral("subtitleAppearance.preview")), kPreviewLineHeight, m_preview);
    m_previewText->setObjectName(QStringLiteral("subtitle_appearance_preview_text"));
    m_previewText->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // The label paints its palette's Window colour behind the text, which is how refresh() shows
    // the subtitle background.
    m_previewText->setAutoFillBackground(true);
    previewColumn->addWidget(m_previewText, 0, Qt::AlignHCenter);
    column->addWidget(m_preview);

    column->addWidget(subtitleDialogHeader(QStringLiteral("subtitleAppearance.fontSize"), body));
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("A"), body));
    m_fontSize = new QSlider(Qt::Horizontal, body);
    m_fontSize->setObjectName(QStringLiteral("subtitle_font_size_slider"));
    m_fontSize->setRange(16, 64);
    m_fontSize->setSingleStep(2);
    m_fontSize->setPageStep(2);
    connect(m_fontSize, &QSlider::valueChanged, this, [this](int value) {
        // Steps of 2 between 16 and 64.
        const int stepped = steppedSubtitleFontSize(value);
        // Skips the write when the step has not changed. Dragging from 32 to 33 still gives 32 and
        // stores nothing; going on to 34 writes once.
        if (m_container.read(subtitleFontSizeProvider).value() != stepped)
            SubtitleLook::setFontSize(m_container, stepped);
    });
    labelSubtitleSliderWhileHeld(m_fontSize, &steppedSubtitleFontSize);
    sizeRow->addWidget(m_fontSize, 1);
    auto* big = new QLabel(QStringLiteral("A"), body);
    big->setStyleSheet(QStringLiteral("font-size:24px;"));
    sizeRow->addWidget(big);
    column->addLayout(sizeRow);

    column->addWidget(subtitleDialogHeader(QStringLiteral("subtitleAppearance.textColor"), body));
    m_swatches = new QWidget(body);
    auto* swatchRow = new QHBoxLayout(m_swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    // Each swatch carries its colour in the argb property, from which refresh() finds the one to
    // outline. The object name uses eight hex digits, such as subtitle_color_ffff8800.
    for (quint32 argb : kTextColors) {
        auto* swatch = new QToolButton(m_swatches);
        swatch->setObjectName(QStringLiteral("subtitle_color_%1").arg(argb, 8, 16, QLatin1Char('0')));
        swatch->setFixedSize(32, 32);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setProperty("argb", qulonglong(argb));
        connect(swatch, &QToolButton::clicked, this, [this, argb] { SubtitleLook::setTextColor(m_container, SubtitleLook::fromArgb(argb)); });
        swatchRow->addWidget(swatch);
    }
    swatchRow->addStretch(1);
    column->addWidget(m_swatches);

    column->addWidget(subtitleDialogHeader(QStringLiteral("subtitleAppearance.background"), body));
    m_background = new BrandSwitchListTile(m_container.read(subtitleBackgroundEnabledProvider).value(),
                                           [this](bool on) { SubtitleLook::setBackgroundEnabled(m_container, on); },
                                           l10n(QStringLiteral("subtitleAppearance.background")), {}, {}, std::nullopt, true, body);
    column->addWidget(m_background);
    // The label and chips share one widget so that refresh() can hide them together while the
    // background is off.
    m_opacityRow = new QWidget(body);
    auto* opacityColumn = new QVBoxLayout(m_opacityRow);
    opacityColumn->setContentsMargins(0, 0, 0, 0);
    // The label above its chips: beside them a longer translation would be cut.
    opacityColumn->addWidget(new QLabel(l10n(QStringLiteral("subtitleAppearance.backgroundOpacity")), m_opacityRow));
    auto* opacity = new QHBoxLayout;
    opacityColumn->addLayout(opacity);
    // The chips are created in the order of kOpacities, and refresh() relies on that order to
    // match a chip to its index. Both the caption and the name use the rounded percentage: 0.25
    // gives 25% and subtitle_opacity_25.
    for (int i = 0; i < 4; ++i) {
        const double value = kOpacities[i];
        auto* chip = new QPushButton(QString::number(std::lround(value * 100)) + QStringLiteral("%"), m_opacityRow);
        chip->setObjectName(QStringLiteral("subtitle_opacity_%1").arg(std::lround(value * 100)));
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, [this, value] { SubtitleLook::setBackgroundOpacity(m_container, value); });
        opacity->addWidget(chip);
    }
    opacity->addStretch(1);
    // Choice chips: outlined in the brand's chip corners, the chosen one filled.
    {
        const AppThemeData theme = AppTheme::installed();
        // The single arg calls fill %1 and %2, and the last call fills %3 to %6 together; %5
        // stands twice, so a checked chip's border takes its fill colour. The border is at least 1
        // pixel wide even if the theme's chip side is thinner.
        m_opacityRow->setStyleSheet(
            QStringLiteral("QPushButton { min-width: 0; min-height: 20px; padding: 5px 14px; border-radius: %1px; border: %2px solid %3; "
                           "background: transparent; color: %4; font-weight: 500; }"
                           "QPushButton:checked { background: %5; color: %6; border-color: %5; }")
                .arg(theme.chipRadius)
                .arg(std::max(1.0, theme.chipSide.width))
                .arg(AppColors::css(theme.chipSide.color), AppColors::css(theme.roles.textPrimary),
                     AppColors::css(theme.scheme.primaryContainer), AppColors::css(theme.scheme.onPrimaryContainer)));
    }
    column->addWidget(m_opacityRow);

    column->addWidget(subtitleDialogHeader(QStringLiteral("subtitleAppearance.position"), body));
    m_padding = new QSlider(Qt::Horizontal, body);
    m_padding->setObjectName(QStringLiteral("subtitle_position_slider"));
    m_padding->setRange(0, 100);
    m_padding->setSingleStep(5);
    m_padding->setPageStep(5);
    // The same scheme as the font size with steps of 5: a drag to 47 stores 45, and moving on to
    // 49 stores nothing more.
    connect(m_padding, &QSlider::valueChanged, this, [this](int value) {
        const int stepped = steppedSubtitlePadding(value);
        if (m_container.read(subtitleBottomPaddingProvider).value() != stepped)
            SubtitleLook::setBottomPadding(m_container, stepped);
    });
    labelSubtitleSliderWhileHeld(m_padding, &steppedSubtitlePadding);
    column->addWidget(m_padding);
    column->addStretch(1);
    // The body is handed over once its layout is filled; the scroll area then owns it.
    scroll->setWidget(body);
    // The dialog opens wide enough for its 400 wide content and, up to a height, tall enough for
    // all of it; only a shorter screen scrolls it, and never sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sideways scrolling is off, so the width has to cover the 400 of the body and the vertical
    // scroll bar beside it, or the content would be cut when that bar appears.
    scroll->setMinimumWidth(body->minimumWidth() + scroll->verticalScrollBar()->sizeHint().width());
    scroll->setMinimumHeight(std::min(body->sizeHint().height(), 560));
    outer->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* reset = buttons->addButton(l10n(QStringLiteral("subtitleAppearance.resetDefault")), QDialogButtonBox::ResetRole);
    reset->setObjectName(QStringLiteral("subtitle_appearance_reset"));
    // Reset does not close the dialog: the cells change and their signals bring the controls to
    // the defaults.
    connect(reset, &QPushButton::clicked, this, [this] { SubtitleLook::resetDefaults(m_container); });
    QPushButton* ok = buttons->addButton(l10n(QStringLiteral("common.ok")), QDialogButtonBox::AcceptRole);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(buttons);

    // The dialog is the receiver of each connection, so Qt drops them when it is destroyed,
    // although the cells live on in the container.
    auto watch = [this](ValueHolderBase& holder) { connect(&holder, &ValueHolderBase::changed, this, &SubtitleAppearanceDialog::refresh); };
    watch(m_container.read(subtitleFontSizeProvider));
    watch(m_container.read(subtitleTextColorProvider));
    watch(m_container.read(subtitleBackgroundColorProvider));
    watch(m_container.read(subtitleBackgroundEnabledProvider));
    watch(m_container.read(subtitleBottomPaddingProvider));
    refresh();
}

// Copies the cells into every control and the preview. It must not write back to the cells, as it
// runs in answer to their changes; the sliders are blocked for that reason.
void SubtitleAppearanceDialog::refresh()
{
    const double size = m_container.read(subtitleFontSizeProvider).value();
    const QColor text = m_container.read(subtitleTextColorProvider).value();
    const QColor background = m_container.read(subtitleBackgroundColorProvider).value();
    const bool backgroundOn = m_container.read(subtitleBackgroundEnabledProvider).value();
    const double padding = m_container.read(subtitleBottomPaddingProvider).value();
    const double radius = AppTheme::installed().cardRadius;
    // A switched-off background is drawn as fully transparent, while the stored colour stays
    // untouched and returns when the switch goes on again.
    const QColor shown = backgroundOn ? background : QColor(0, 0, 0, 0);
    m_preview->setStyleSheet(QStringLiteral("#subtitle_appearance_preview{background:rgba(0,0,0,222);border-radius:%1px;}").arg(radius));
    // The margin belongs to the box's layout, so the sample moves up inside a box whose height
    // stays at 80.
    m_preview->layout()->setContentsMargins(0, 0, 0, int(std::lround(previewBottomPadding(padding))));
    QFont sample = m_previewText->font();
    sample.setPixelSize(int(std::lround(previewFontSize(size))));
    sample.setWeight(QFont::Normal);
    m_previewText->setFont(sample);
    QPalette colours = m_previewText->palette();
    colours.setColor(QPalette::WindowText, text);
    colours.setColor(QPalette::Window, shown);
    m_previewText->setPalette(colours);
    {
        // Without the blocker a value the slider cannot hold would be changed just by showing it:
        // a stored 70 is clamped to 64 by the range, and valueChanged would write that 64 back.
        const QSignalBlocker block(m_fontSize);
        m_fontSize->setValue(int(std::lround(size)));
        m_fontSize->setToolTip(QString::number(std::lround(size)));
    }
    {
        // The default padding of 24 is no multiple of 5. Unblocked, showing it would call the
        // handler, which would store 20 in its place.
        const QSignalBlocker block(m_padding);
        m_padding->setValue(int(std::lround(padding)));
        m_padding->setToolTip(QString::number(std::lround(padding)));
    }
    // The comparison covers all 32 bits, alpha included, so a stored colour that is not exactly
    // one of the swatches leaves them all with the thin border.
    const quint32 current = SubtitleLook::toArgb(text);
    for (auto* swatch : m_swatches->findChildren<QToolButton*>()) {
        const quint32 argb = quint32(swatch->property("argb").toULongLong());
        // A radius of 16 on the fixed 32 by 32 button makes the swatch a circle.
        swatch->setStyleSheet(QStringLiteral("QToolButton{background:%1;border-radius:16px;border:%2;}")
                                  .arg(SubtitleLook::fromArgb(argb).name(QColor::HexRgb),
                                       argb == current ? QStringLiteral("3px solid #2196F3") : QStringLiteral("1px solid grey")));
    }
    m_background->setValue(backgroundOn);
    m_opacityRow->setVisible(backgroundOn);
    // An index of -1 equals no chip's position and unchecks them all. setChecked does not emit
    // clicked, so marking a chip here does not set the opacity.
    const int chosen = selectedOpacityIndex(background.alphaF());
    const QList<QPushButton*> chips = m_opacityRow->findChildren<QPushButton*>();
    for (int i = 0; i < chips.size(); ++i)
        chips.at(i)->setChecked(i == chosen);
}

// Steps that would pass a limit stop on it: 4800 plus 500 gives 5000, and a following step of -500
// gives 4500.
int SubtitleDelayDialog::applyDelay(int valueMs)
{
    return std::clamp(valueMs, -kLimitMs, kLimitMs);
}

// The step buttons and reset write only to the delay cell; the shown value follows through the
// cell's changed signal and refresh().
SubtitleDelayDialog::SubtitleDelayDialog(ProviderContainer& container, QWidget* parent) : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("subtitle_delay_dialog"));
    setWindowTitle(l10n(QStringLiteral("player.subtitleDelay")));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("subtitle_delay_value"));
    m_value->setAlignment(Qt::AlignCenter);
    column->addWidget(m_value);
    auto* steps = new QHBoxLayout;
    steps->addStretch(1);
    for (int step : kSteps) {
        // Only positive steps need a sign added, since QString::number already writes the minus:
        // 100 becomes +100ms and -500 becomes -500ms.
        auto* button = new QPushButton((step > 0 ? QStringLiteral("+") : QString()) + QString::number(step) + QStringLiteral("ms"), this);
        button->setObjectName(QStringLiteral("subtitle_delay_step_%1").arg(step));
        connect(button, &QPushButton::clicked, this, [this, step] {
            // The cell is read at the time of the click, so repeated clicks add up and a delay
            // changed elsewhere is the starting point.
            ValueHolder<int>& delay = m_container.read(subtitleDelayProvider);
            delay.set(applyDelay(delay.value() + step));
        });
        steps->addWidget(button);
    }
    steps->addStretch(1);
    column->addLayout(steps);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* reset = buttons->addButton(l10n(QStringLiteral("player.subtitleDelayReset")), QDialogButtonBox::ResetRole);
    connect(reset, &QPushButton::clicked, this, [this] { m_container.read(subtitleDelayProvider).set(0); });
    QPushButton* done = buttons->addButton(l10n(QStringLiteral("player.done")), QDialogButtonBox::AcceptRole);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(buttons);
    connect(&m_container.read(subtitleDelayProvider), &ValueHolderBase::changed, this, &SubtitleDelayDialog::refresh);
    refresh();
}

void SubtitleDelayDialog::refresh()
{
    const int delay = m_container.read(subtitleDelayProvider).value();
    const AppThemeData theme = AppTheme::installed();
    // Starts from the dialog's own font and not from the label's, which already holds the enlarged
    // one; otherwise each refresh would multiply the size by 1.8 again.
    QFont headline = font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.8);
    m_value->setFont(headline);
    // Zero needs its own text because delayText() returns an empty string for it. The style sheet
    // is cleared as well, or the colour of the last non-zero delay would stay.
    if (delay == 0) {
        m_value->setText(l10n(QStringLiteral("player.subtitleDelayReset")));
        m_value->setStyleSheet(QString());
    } else {
        m_value->setText(SubtitleMenuButton::delayText(delay));
        // A negative delay takes the theme's warning colour and a positive one its info colour.
        m_value->setStyleSheet(QStringLiteral("color:%1;").arg(QColor::fromRgba(delay < 0 ? theme.roles.warning : theme.roles.info).name()));
    }
}

} // namespace tarvo

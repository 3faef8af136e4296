/*
 * Builds the blur panel and the small removable chips it lists. The constructor creates every
 * control once and wires it to a callback; afterwards setValues alone decides what is shown, by
 * pushing one snapshot of state into those controls. A fixed blur lists its boxes as chips, a
 * tracked one lists its pinned times, and the two groups take turns being visible. User actions
 * only call out through the callbacks, and the chips and labels change when the owner answers with
 * a new setValues. Chips are reused between calls and identified by their position in the list.
 */
#include "features/converter/presentation/widgets/studio_blur_panel.h"

#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/edit_panel_parts.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

using namespace StudioPanelKit;

namespace {

// Puts the panel's prefix in front of the key, so blurText("style") asks studioPanelText for
// "blur.style".
QString blurText(const QString& key, const TrNamedArgs& named = {})
{
    return studioPanelText(QStringLiteral("blur.") + key, named);
}

// The count in brackets after a section's label, quieter than the label.
QLabel* blurCountLabel(const QString& name, QWidget* parent)
{
    auto* count = new QLabel(parent);
    count->setObjectName(name);
    count->setTextFormat(Qt::PlainText);
    count->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().textSecondary)));
    return count;
}

} // namespace

// The pinned flag fixes the chip's kind for life: its object name, whether its body reacts, and
// its tint. For a pinned chip onTap is never connected, so it may be empty.
StudioRemovableChip::StudioRemovableChip(bool pinned, std::function<void()> onTap, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), m_pinned(pinned)
{
    // The name is also the selector in the style sheet that setValues builds, so it has to be set
    // before setValues runs.
    setObjectName(pinned ? QStringLiteral("blur-key-chip") : QStringLiteral("blur-area-chip"));
    // A plain QWidget subclass doesn't paint a style sheet's background or border by itself;
    // without this attribute the chip's rounded outline would be missing.
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 4, 2);
    row->setSpacing(2);
    m_body = new QPushButton(this);
    m_body->setFlat(true);
    if (pinned) {
        // Digits of equal width keep the chip from changing size when one time replaces another of
        // the same length.
        m_body->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // The chip itself does nothing; only its mark removes.
        m_body->setFocusPolicy(Qt::NoFocus);
        m_body->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        m_body->setCursor(Qt::PointingHandCursor);
        connect(m_body, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
            if (onTap)
                onTap();
        });
    }
    row->addWidget(m_body);
    m_remove = new QToolButton(this);
    m_remove->setAutoRaise(true);
    m_remove->setFixedSize(20, 20);
    m_remove->setCursor(Qt::PointingHandCursor);
    // The button shows only an icon, so this name is all a screen reader has to announce.
    m_remove->setAccessibleName(l10n(QStringLiteral("common.delete")));
    connect(m_remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] {
        if (onRemove)
            onRemove();
    });
    row->addWidget(m_remove);
}

// Applies label, colours and icons anew on each call, so colours follow whatever AppColors returns
// at that moment. It can be called any number of times on the same chip.
void StudioRemovableChip::setValues(const QString& label, bool selected)
{
    const AppSemanticColors roles = AppColors::roles();
    const QRgb brand = AppColors::brand();
    m_selected = selected;
    m_body->setText(label);
    m_body->setAccessibleName(label);
    if (m_pinned)
        m_body->setIcon(AppIcon::icon(QStringLiteral("push_pin_rounded"), AppColors::qcolor(brand), 14));
    // A pinned chip is tinted even when not selected: brand colour at 0.14 behind it and a border
    // at opacity 0.0, so no outline shows. An unselected area chip gets the text colour at 0.04
    // with a border at 0.12, and selecting it switches to the brand tint and a solid brand border.
    const bool tinted = m_pinned || selected;
    m_body->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px 4px; color: %1; %2 }")
                              .arg(AppColors::css(selected ? roles.accent : roles.textPrimary), selected ? QStringLiteral("font-weight: bold;") : QString()));
    m_remove->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), AppColors::qcolor(roles.textSecondary), 14));
    setProperty("selected", selected);
    // The #name selector keeps the border and background on the chip itself. Bare declarations
    // would also reach the body and the remove button inside it.
    setStyleSheet(QStringLiteral("#%1 { border-radius: 14px; border: 1px solid %2; background: %3; }")
                      .arg(objectName(),
                           AppColors::css(selected ? brand : AppColors::withOpacity(roles.textPrimary, m_pinned ? 0.0 : 0.12)),
                           AppColors::css(tinted ? AppColors::withOpacity(brand, 0.14) : AppColors::withOpacity(roles.textPrimary, 0.04))));
}

// The handlers capture this and read m_callbacks when they fire, and each tests its callback
// first, so the owner may leave any of them unset.
StudioBlurPanel::StudioBlurPanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-blur-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    m_caption = new CaptionText(QString(), this);
    m_caption->setObjectName(QStringLiteral("blur-caption"));
    column->addWidget(m_caption);
    m_tracking = new SegmentedOf<bool>(false, [this](bool on) {
        if (m_callbacks.onTrackingChanged)
            m_callbacks.onTrackingChanged(on);
    }, {{false, blurText(QStringLiteral("trackingFixed"))}, {true, blurText(QStringLiteral("trackingMotion"))}});
    m_tracking->setObjectName(QStringLiteral("blur-tracking"));
    column->addWidget(new ConfigRow(blurText(QStringLiteral("tracking")), m_tracking, QString(), this));

    // Everything about fixed boxes sits in one holder, so setValues can swap it for the tracking
    // points with a single call on each holder.
    m_areasBox = new QWidget(this);
    auto* areas = new QVBoxLayout(m_areasBox);
    areas->setContentsMargins(0, 0, 0, 0);
    auto* areasLine = new QHBoxLayout();
    m_areasHeading = new FieldLabel(QString(), m_areasBox);
    m_areasHeading->setObjectName(QStringLiteral("blur-areas-heading"));
    m_areasHeading->setWordWrap(false);
    areasLine->addWidget(m_areasHeading);
    m_areasCount = blurCountLabel(QStringLiteral("blur-areas-count"), m_areasBox);
    areasLine->addWidget(m_areasCount);
    areasLine->addStretch(1);
    m_addBox = new MiniBtn(QStringLiteral("add_box_rounded"), blurText(QStringLiteral("addBox")), [this] {
        if (m_callbacks.onAddArea)
            m_callbacks.onAddArea();
    }, m_areasBox);
    m_addBox->setObjectName(QStringLiteral("blur-add-box"));
    areasLine->addWidget(m_addBox);
    areas->addLayout(areasLine);
    m_areaChipBox = new QWidget(m_areasBox);
    m_areaGrid = editWrappingRow(6);
    // The layout is created without a parent; setLayout hands its ownership to the holder, which
    // is also the parent given to the chips later added to the layout.
    m_areaChipBox->setLayout(m_areaGrid);
    areas->addWidget(m_areaChipBox);
    column->addWidget(m_areasBox);

    m_pointsBox = new QWidget(this);
    auto* points = new QVBoxLayout(m_pointsBox);
    points->setContentsMargins(0, 0, 0, 0);
    auto* pointsLine = new QHBoxLayout();
    m_pointsHeading = new FieldLabel(QString(), m_pointsBox);
    m_pointsHeading->setObjectName(QStringLiteral("blur-points-heading"));
    m_pointsHeading->setWordWrap(false);
    pointsLine->addWidget(m_pointsHeading);
    m_pointsCount = blurCountLabel(QStringLiteral("blur-points-count"), m_pointsBox);
    pointsLine->addWidget(m_pointsCount);
    pointsLine->addStretch(1);
    m_pin = new MiniBtn(QStringLiteral("push_pin_rounded"), blurText(QStringLiteral("pinHere")), [this] {
        if (m_callbacks.onPinHere)
            m_callbacks.onPinHere();
    }, m_pointsBox);
    m_pin->setObjectName(QStringLiteral("blur-pin-here"));
    pointsLine->addWidget(m_pin);
    points->addLayout(pointsLine);
    m_keyChipBox = new QWidget(m_pointsBox);
    m_keyGrid = editWrappingRow(6);
    m_keyChipBox->setLayout(m_keyGrid);
    points->addWidget(m_keyChipBox);
    // Takes the place of the chip row while no point is pinned; setValues shows one or the other.
    m_noPoints = new CaptionText(blurText(QStringLiteral("noPoints")), m_pointsBox);
    m_noPoints->setObjectName(QStringLiteral("blur-no-points"));
    points->addWidget(m_noPoints);
    column->addWidget(m_pointsBox);

    m_style = new SegmentedOf<StudioBlurType>(StudioBlurType::blur, [this](StudioBlurType type) {
        if (m_callbacks.onBlurTypeChanged)
            m_callbacks.onBlurTypeChanged(type);
    }, {{StudioBlurType::blur, blurText(QStringLiteral("styleBlur"))}, {StudioBlurType::pixelate, blurText(QStringLiteral("stylePixelate"))}});
    m_style->setObjectName(QStringLiteral("blur-style"));
    column->addWidget(new ConfigRow(blurText(QStringLiteral("style")), m_style, QString(), this));

    auto* strengthLine = new QHBoxLayout();
    strengthLine->addWidget(new FieldLabel(blurText(QStringLiteral("strength")), this), 1);
    m_strengthValue = new FieldLabel(QString(), this);
    m_strengthValue->setObjectName(QStringLiteral("blur-strength-value"));
    m_strengthValue->setWordWrap(false);
    m_strengthValue->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().accent)));
    strengthLine->addWidget(m_strengthValue);
    column->addLayout(strengthLine);
    m_strength = new QSlider(Qt::Horizontal, this);
    m_strength->setObjectName(QStringLiteral("blur-strength"));
    m_strength->setAccessibleName(blurText(QStringLiteral("strength")));
    // Set before the connect below on purpose: a new slider stands at 0, so this moves it to 4 and
    // emits valueChanged, which would otherwise report a strength the user never chose.
    m_strength->setRange(4, 30);
    connect(m_strength, &QSlider::valueChanged, this, [this](int value) {
        if (m_callbacks.onStrengthChanged)
            m_callbacks.onStrengthChanged(value);
    });
    column->addWidget(m_strength);

    m_process = new ProcessButton(true, blurText(QStringLiteral("action")), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this);
    column->addWidget(m_process);
    // Has to come last, because setValues uses nearly every widget created above. It gives the
    // panel a consistent look from the default Values before the owner pushes real ones.
    setValues({});
}

// Brings the list to count chips by adding or deleting at the end only, so the chip at position i
// always reports index i. Going from 5 to 2 deletes chips 4, 3 and 2; going from 3 to 5 adds 3 and
// 4. New chips have no label yet and old ones may show outdated text, so the caller must run
// setValues on each afterwards. The count must not be negative.
void StudioBlurPanel::fitChips(QList<StudioRemovableChip*>& chips, int count, bool pinned, QWidget* holder, QLayout* row)
{
    // Deleting a chip also takes it out of its parent and its layout, so no separate removeWidget
    // is needed.
    while (chips.size() > count)
        delete chips.takeLast();
    while (chips.size() < count) {
        // Captured by value in the handlers below. Inserting or removing chips in the middle of
        // the list would make these numbers wrong.
        const int index = int(chips.size());
        std::function<void()> tap;
        if (!pinned)
            tap = [this, index] {
                if (m_callbacks.onSelectArea)
                    m_callbacks.onSelectArea(index);
            };
        auto* chip = new StudioRemovableChip(pinned, tap, [this, index, pinned] {
            const auto& remove = pinned ? m_callbacks.onRemoveKey : m_callbacks.onRemoveArea;
            if (remove)
                remove(index);
        }, holder);
        row->addWidget(chip);
        chips << chip;
    }
}

// Refreshes both groups even though only one is visible, so the hidden one is up to date when the
// mode changes. The chips are matched to the counts first and labelled after.
void StudioBlurPanel::setValues(const Values& values)
{
    const bool tracking = values.tracking;
    m_caption->setText(blurText(tracking ? QStringLiteral("captionMotion") : QStringLiteral("captionFixed")));
    m_tracking->setValue(tracking);
    m_areasBox->setVisible(!tracking);
    m_pointsBox->setVisible(tracking);

    m_areasHeading->setText(blurText(QStringLiteral("areas")));
    m_areasCount->setText(QStringLiteral("(%1)").arg(values.areaCount));
    // A single box has no chip, so the last box cannot be removed.
    const int areaChips = values.areaCount >= 2 ? values.areaCount : 0;
    // With one box the count reads (1) but no chip is made and the row is hidden; with two boxes
    // both get a chip.
    fitChips(m_areaChips, areaChips, false, m_areaChipBox, m_areaGrid);
    // Positions count from 0 while labels count from 1, so index 0 reads as box 1. A selectedArea
    // that matches no position leaves all chips unselected.
    for (int i = 0; i < areaChips; ++i)
        m_areaChips[i]->setValues(blurText(QStringLiteral("box"), {{QStringLiteral("index"), QString::number(i + 1)}}), i == values.selectedArea);
    m_areaChipBox->setVisible(areaChips > 0);

    const int keys = int(values.keyTimesMs.size());
    m_pointsHeading->setText(blurText(QStringLiteral("trackingPoints")));
    m_pointsCount->setText(QStringLiteral("(%1)").arg(keys));
    m_pointsCount->setVisible(keys > 0);
    fitChips(m_keyChips, keys, true, m_keyChipBox, m_keyGrid);
    // Chips follow the order of keyTimesMs, and removing one reports its position in that list,
    // not its time. Key chips are never shown as selected.
    for (int i = 0; i < keys; ++i)
        m_keyChips[i]->setValues(studioClock(values.keyTimesMs[i]), false);
    m_keyChipBox->setVisible(keys > 0);
    m_noPoints->setVisible(keys == 0);

    m_style->setValue(values.blurType);
    {
        // Without the blocker, setting the slider would emit valueChanged and send the owner's own
        // value back through onStrengthChanged. The braces end the blocking right after the
        // change, so later drags are reported.
        const QSignalBlocker quiet(m_strength);
        // The bounds repeat the slider's range from the constructor; change both together.
        m_strength->setValue(std::clamp(values.strength, 4, 30));
    }
    m_strengthValue->setText(QString::number(values.strength));
    // The condition fails only while tracking with no pinned point: 0 keys gives false and 1 gives
    // true, while fixed mode gives true whatever the number of boxes.
    m_process->setValues(!tracking || keys > 0, blurText(QStringLiteral("action")), false);
}

} // namespace tarvo

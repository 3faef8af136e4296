#include "features/settings/presentation/settings_controls.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/slider_value_indicator.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/reading_arrow.h"
#include "features/settings/presentation/providers/settings_notifier.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPushButton>
#include <QPropertyAnimation>
#include <QSlider>
#include <QStyleOptionMenuItem>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

AppThemeData theme() { return AppTheme::installed(); }
QString css(QRgb colour) { return AppColors::css(colour); }

QLabel* iconLabel(const QString& name, QRgb colour, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(AppIcon::icon(name, AppColors::qcolor(colour), size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// The saved badge's shadow as a picture: the colour 3 below the badge, blurred over 12, drawn by
// the toolkit's own shadow effect off screen, with nothing where the badge itself goes.
QImage settingsBadgeShadow(QSize badge, double radius, const QColor& colour)
{
    constexpr int room = SettingsSavedIndicator::kShadowRoom;
    QGraphicsScene scene;
    auto* shape = new QGraphicsPathItem;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(badge)), radius, radius);
    shape->setPath(outline);
    shape->setPen(Qt::NoPen);
    // An opaque shape gives the shadow its whole alpha; the shape is cleared away after.
    shape->setBrush(Qt::black);
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setColor(colour);
    shadow->setOffset(0, 3);
    shadow->setBlurRadius(12);
    shape->setGraphicsEffect(shadow);
    scene.addItem(shape);
    QImage image(badge + QSize(2 * room, 2 * room), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(-room, -room, image.width(), image.height());
    scene.render(&painter, QRectF(image.rect()), area);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(outline.translated(room, room), Qt::transparent);
    return image;
}

// Around the closed drop-down's label: the room before it and the expand mark's room after it.
constexpr int kDropdownLabelStart = 12;
constexpr int kDropdownMarkRoom = 36;

// The closed drop-down: the label starts where the reading starts and is drawn in the text colour
// (a tool button would centre it, in the buttons' accent); the box and its states stay the style's.
class SettingsDropdownBox : public QToolButton {
public:
    SettingsDropdownBox(QRgb ink, QWidget* parent) : QToolButton(parent), m_ink(ink) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        const int start = 1 + kDropdownLabelStart;
        const int end = 1 + kDropdownMarkRoom;
        const QRect room = rect().adjusted(rightToLeft ? end : start, 1, rightToLeft ? -start : -end, -1);
        painter.setLayoutDirection(layoutDirection());
        painter.setFont(font());
        painter.setPen(AppColors::qcolor(m_ink));
        painter.drawText(room, int(Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine) |
                                   (rightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                         text());
    }

private:
    QRgb m_ink;
};

// The drop-down's open menu. Each entry is 38 high: at its start a slot 22 wide holding the check
// of the current item, then the label in the body style, the current one heavier. The style draws
// each entry's ground (and the highlight under the pointer or the keyboard) with neither text nor
// icon; the slot and the label are laid over it here, so that the slot keeps its width whatever
// icon column the style would give.
class SettingsDropdownMenu : public QMenu {
public:
    static constexpr int kEntryHeight = 38;
    static constexpr int kSlot = 22;
    static constexpr int kInset = 12;

    explicit SettingsDropdownMenu(int current) : m_current(current)
    {
        setObjectName(QStringLiteral("settings_inline_dropdown_menu"));
        // The padding gives the entry the room of the slot and the insets; where the slot and the
        // label lie is decided when they are drawn, either way round.
        setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; padding: 0px %2px 0px %3px; }")
                          .arg(kEntryHeight)
                          .arg(kInset)
                          .arg(kInset + kSlot));
    }

    QAction* addEntry(const QString& label, int index)
    {
        QAction* action = addAction(label);
        AppTextStyle style = AppTypography::textTheme().bodyMedium;
        style.weight = index == m_current ? 600 : 400;
        action->setFont(style.font(font()));
        action->setData(index);
        return action;
    }

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        QMenu::initStyleOption(option, action);
        option->text.clear();
        option->icon = QIcon();
        option->maxIconWidth = 0;
        option->checkType = QStyleOptionMenuItem::NotCheckable;
    }

    void paintEvent(QPaintEvent* event) override
    {
        QMenu::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppSemanticColors roles = AppTheme::installed().roles;
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        painter.setLayoutDirection(layoutDirection());
        for (QAction* action : actions()) {
            const QRect entry = actionGeometry(action);
            if (entry.isEmpty() || !event->rect().intersects(entry))
                continue;
            const int index = action->data().toInt();
            const QRect slot = QStyle::visualRect(layoutDirection(), entry,
                                                  QRect(entry.left() + kInset, entry.top(), kSlot, entry.height()));
            if (index == m_current) {
                const QRectF mark(slot.left() + (kSlot - 16) / 2.0, slot.top() + (slot.height() - 16) / 2.0, 16, 16);
                AppIcon::paint(painter, mark, QStringLiteral("check_rounded"), AppColors::qcolor(roles.accent));
            }
            const QRect room = QStyle::visualRect(
                layoutDirection(), entry,
                QRect(entry.left() + kInset + kSlot, entry.top(), entry.width() - 2 * kInset - kSlot, entry.height()));
            painter.setFont(action->font());
            painter.setPen(AppColors::qcolor(action == activeAction() ? roles.onSelectionBg : roles.textPrimary));
            const QString shown = QFontMetrics(action->font()).elidedText(action->text(), Qt::ElideRight, room.width());
            painter.drawText(room, int(Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine) |
                                       (rightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                             shown);
        }
    }

private:
    int m_current;
};

} // namespace

void settingsDestructiveOutlinedButtonStyle(QPushButton* button)
{
    // The theme's outlined button gives everything but the colours (its label weight among them).
    // The alignment is named so that the icon and its label stay one centred group when the
    // lines run right to left too: left unnamed, the label of a right-to-left button runs off to
    // the far end and leaves its icon alone in the middle.
    button->setProperty("variant", QStringLiteral("outlined"));
    const AppSemanticColors roles = AppColors::roles();
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; text-align: center; }"
                                         "QPushButton:disabled { color: %3; border-color: %4; }")
                              .arg(AppColors::css(roles.danger), AppColors::css(AppColors::withOpacity(roles.danger, 0.64)),
                                   AppColors::css(roles.textMuted), AppColors::css(roles.border)));
}

QLabel* settingsSectionTitle(const QString& text, QWidget* parent)
{
    // One line: a long title in a narrow window is cut, it never widens the section.
    auto* label = new OneLineLabel(text, parent);
    label->setObjectName(QStringLiteral("settings_section_title"));
    AppTextStyle style = AppTypography::textTheme().titleMedium;
    style.weight = 700;
    style.letterSpacing = 0;
    label->setFont(style.font(label->font()));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(theme().scheme.onSurface)));
    return label;
}

SettingsInlineDropdown::SettingsInlineDropdown(QStringList labels, int currentIndex, QString currentLabel,
                                               std::function<void(int)> onChosen, QString tooltip, int minWidth,
                                               int maxWidth, QWidget* parent)
    : QWidget(parent), m_labels(std::move(labels)), m_onChosen(std::move(onChosen))
{
    const AppThemeData t = theme();
    const bool dark = t.brightness == Brightness::dark;
    m_button = new SettingsDropdownBox(t.scheme.onSurface, this);
    m_button->setObjectName(QStringLiteral("settings_inline_dropdown"));
    m_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setToolTip(tooltip);
    m_minWidth = minWidth;
    m_maxWidth = maxWidth;
    m_button->setFont(AppTypography::textTheme().bodySmall.font(m_button->font()));
    const QRgb border = dark ? AppColors::homeDarkBorderStrong()
                             : AppColors::withOpacity(AppColors::border(Brightness::light), 0.78);
    const QString box = QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: %3px; "
                                       "padding: 7px %4px 7px %5px; }")
                            .arg(css(AppColors::surface3(t.brightness)), css(border))
                            .arg(t.inputRadius);
    // The expand-more mark at the end of the box, after 8 of space.
    auto* inside = new QHBoxLayout(m_button);
    inside->addStretch(1);
    auto* expand = new QLabel(m_button);
    expand->setObjectName(QStringLiteral("settings_inline_dropdown_expand"));
    expand->setPixmap(AppIcon::icon(QStringLiteral("expand_more_rounded"), AppColors::qcolor(AppColors::muted(t.brightness)), 16)
                          .pixmap(16, 16));
    expand->setFixedSize(16, 16);
    expand->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(expand, 0, Qt::AlignVCenter);
    // The room for the mark and the mark's own inset lie at the end of the reading direction
    // (a layout's margins are not mirrored).
    QToolButton* button = m_button;
    onReadingDirection(button, [button, box, inside] {
        const bool rightToLeft = button->layoutDirection() == Qt::RightToLeft;
        button->setStyleSheet(box.arg(rightToLeft ? kDropdownLabelStart : kDropdownMarkRoom)
                                  .arg(rightToLeft ? kDropdownMarkRoom : kDropdownLabelStart));
        inside->setContentsMargins(rightToLeft ? 12 : 0, 0, rightToLeft ? 0 : 12, 0);
    });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    setCurrent(currentIndex, currentLabel);
    connect(m_button, &QToolButton::clicked, this, &SettingsInlineDropdown::openMenu);
}

QString SettingsInlineDropdown::currentLabel() const { return m_label; }

void SettingsInlineDropdown::setCurrent(int index, const QString& label)
{
    m_current = index;
    m_label = label.isEmpty() && index >= 0 && index < m_labels.size() ? m_labels[index] : label;
    // The box is as wide as the label between its bounds; a label longer than the widest box is
    // cut with an ellipsis, the expand mark keeps its place. Assistive technology reads it whole.
    constexpr int kAroundLabel = kDropdownLabelStart + kDropdownMarkRoom + 2; // and the border
    const QFontMetrics metrics(m_button->font());
    const int width = std::clamp(metrics.horizontalAdvance(m_label) + kAroundLabel, m_minWidth, std::max(m_minWidth, m_maxWidth));
    m_button->setFixedWidth(width);
    m_button->setText(metrics.elidedText(m_label, Qt::ElideRight, width - kAroundLabel));
    m_button->setAccessibleName(m_label);
}

QList<std::pair<QString, bool>> SettingsInlineDropdown::menuEntries() const
{
    QList<std::pair<QString, bool>> entries;
    for (int i = 0; i < m_labels.size(); ++i)
        entries.append({m_labels[i], i == m_current});
    return entries;
}

void SettingsInlineDropdown::choose(int index)
{
    if (index >= 0 && index < m_labels.size() && m_onChosen)
        m_onChosen(index);
}

void SettingsInlineDropdown::openMenu()
{
    // The menu runs its own event loop, in which the section may be rebuilt and this drop-down
    // deleted: the menu is no child of it, and nothing is chosen once it is gone.
    QPointer<SettingsInlineDropdown> self(this);
    SettingsDropdownMenu menu(m_current);
    menu.setLayoutDirection(layoutDirection());
    for (int i = 0; i < m_labels.size(); ++i)
        menu.addEntry(m_labels[i], i);
    // Under the control, from its start.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    QAction* chosen = menu.exec(mapToGlobal(QPoint(rightToLeft ? width() : 0, height())));
    if (chosen && self)
        choose(chosen->data().toInt());
}

SettingsCompactStepper::SettingsCompactStepper(int value, int minimum, int maximum,
                                               std::function<void(int)> onChanged, QWidget* parent)
    : QWidget(parent), m_value(value), m_minimum(minimum), m_maximum(maximum), m_onChanged(std::move(onChanged))
{
    const AppThemeData t = theme();
    setObjectName(QStringLiteral("settings_compact_stepper"));
    setAttribute(Qt::WA_StyledBackground);
    // The frame is found by a property, not by the name: a section names its stepper after what
    // it counts.
    setProperty("compactStepper", true);
    setStyleSheet(QStringLiteral("QWidget[compactStepper=\"true\"] { border: 1px solid %1; border-radius: %2px; }")
                      .arg(css(t.scheme.outlineVariant))
                      .arg(t.cardRadius));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    // A 16-pixel icon inset 8; a step that is out of range shows its icon in the outline colour.
    const QRgb ink = t.scheme.onSurfaceVariant ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
    auto makeButton = [this, &t, ink](const QString& name, const QString& icon, const QString& spoken) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setAccessibleName(spoken);
        QIcon drawn;
        drawn.addPixmap(AppIcon::icon(icon, AppColors::qcolor(ink), 16).pixmap(16, 16), QIcon::Normal);
        drawn.addPixmap(AppIcon::icon(icon, AppColors::qcolor(t.scheme.outlineVariant), 16).pixmap(16, 16), QIcon::Disabled);
        button->setIcon(drawn);
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(32, 32);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 2px; padding: 8px; background: transparent; }"
                                             "QToolButton:pressed { background: %1; }")
                                  .arg(css(AppColors::withOpacity(ink, 0.12))));
        return button;
    };
    m_minus = makeButton(QStringLiteral("settings_stepper_minus"), QStringLiteral("remove_rounded"), QStringLiteral("−"));
    m_plus = makeButton(QStringLiteral("settings_stepper_plus"), QStringLiteral("add_rounded"), QStringLiteral("+"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("settings_stepper_value"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMinimumWidth(32);
    m_label->setContentsMargins(4, 0, 4, 0);
    AppTextStyle figures = AppTypography::textTheme().titleSmall;
    figures.weight = 600;
    QFont mono = figures.font(m_label->font());
    mono.setFamily(QStringLiteral("monospace"));
    m_label->setFont(mono);
    m_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(t.scheme.onSurface)));
    row->addWidget(m_minus);
    row->addWidget(m_label);
    row->addWidget(m_plus);
    connect(m_minus, &QToolButton::clicked, this, [this] {
        if (m_value > m_minimum && m_onChanged)
            m_onChanged(m_value - 1);
    });
    connect(m_plus, &QToolButton::clicked, this, [this] {
        if (m_value < m_maximum && m_onChanged)
            m_onChanged(m_value + 1);
    });
    refresh();
}

void SettingsCompactStepper::setValue(int value)
{
    m_value = value;
    refresh();
}

void SettingsCompactStepper::refresh()
{
    m_label->setText(QString::number(m_value));
    m_minus->setEnabled(m_value > m_minimum);
    m_plus->setEnabled(m_value < m_maximum);
    // Only a step that can be taken shows the pointing hand.
    for (QToolButton* button : {m_minus, m_plus})
        button->setCursor(button->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

double SettingsBandwidthLimitTile::kbpsToSlider(int limit) { return double(std::clamp(limit / 100, 0, 100)); }

QString SettingsBandwidthLimitTile::limitText(int kbps)
{
    if (kbps == 0)
        return l10n(QStringLiteral("bandwidth.unlimited"));
    return l10n(QStringLiteral("bandwidth.limitKbps"),
                     {{QStringLiteral("kbps"), QString::number(kbps)}});
}

SettingsBandwidthLimitTile::SettingsBandwidthLimitTile(std::shared_ptr<SettingsNotifier> notifier, QWidget* parent)
    : QWidget(parent), m_notifier(std::move(notifier))
{
    setObjectName(QStringLiteral("settings_bandwidth_limit"));
    m_amount = new MonospaceLabel(AppTypography::textTheme().labelMedium.font(font()), this);
    const AppColorScheme scheme = AppTheme::installed().scheme;
    m_amount->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(scheme.onSurfaceVariant ? scheme.onSurfaceVariant : scheme.onSurface)));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("settings_bandwidth_slider"));
    // The settings' thin track, 3 high, with a halo of radius 12 round the thumb.
    m_slider->setProperty("track", QStringLiteral("thin"));
    m_slider->setRange(0, 100);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    // Keyboard steps act like a drag that is released at once.
    m_slider->setTracking(true);
    // The value label above the handle reads as the trailing text does.
    showSliderValueIndicator(m_slider, [](int position) { return limitText(position * 100); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsRow(QStringLiteral("speed_rounded"), l10n(QStringLiteral("bandwidth.title")), {},
                                      m_amount, {}, m_slider, this));
    m_lastLimit = m_notifier->state().globalBandwidthLimit;
    setSliderValue(kbpsToSlider(m_lastLimit));
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        setSliderValue(value);
        if (!m_slider->isSliderDown())
            Q_EMIT m_slider->sliderReleased();
    });
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) { setSliderValue(value); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        QCoro::Task<void> write = m_notifier->updateGlobalBandwidthLimit(int(std::lround(m_sliderValue)) * 100);
        Q_UNUSED(write);
    });
    connect(m_notifier.get(), &SettingsNotifier::stateChanged, this, [this](const SettingsState& state) {
        if (state.globalBandwidthLimit == m_lastLimit)
            return;
        m_lastLimit = state.globalBandwidthLimit;
        setSliderValue(kbpsToSlider(m_lastLimit));
    });
}

QString SettingsBandwidthLimitTile::trailingText() const { return m_amount->text(); }

void SettingsBandwidthLimitTile::setSliderValue(double value)
{
    m_sliderValue = value;
    const QString text = limitText(int(std::lround(value)) * 100);
    m_amount->setText(text);
    if (m_slider->value() != int(std::lround(value))) {
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(int(std::lround(value)));
    }
}

SettingsSavedIndicator::SettingsSavedIndicator(std::shared_ptr<SettingsNotifier> notifier,
                                               std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_notifier(std::move(notifier)), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("settings_saved_indicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const AppThemeData t = theme();
    const bool dark = t.brightness == Brightness::dark;
    auto* badge = new QFrame(this);
    badge->setObjectName(QStringLiteral("settings_saved_badge"));
    badge->setStyleSheet(QStringLiteral("QFrame#settings_saved_badge { background: %1; border: 1px solid %2; border-radius: %3px; }")
                             .arg(css(dark ? AppColors::homeDarkCardBg() : AppColors::surface2(Brightness::light)),
                                  css(AppColors::withOpacity(AppColors::success(t.brightness), 0.45)))
                             .arg(t.cardRadius));
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(4);
    row->addWidget(iconLabel(QStringLiteral("check_circle_rounded"), AppColors::success(t.brightness), 15, badge));
    auto* text = new SpacedLabel(l10n(QStringLiteral("settings.savedToast")), AppTypography::statusBadge().lineHeight, badge);
    text->setObjectName(QStringLiteral("settings_saved_text"));
    text->setFont(AppTypography::statusBadge().font(text->font()));
    text->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(css(t.scheme.onSurface)));
    row->addWidget(text);
    badge->adjustSize();
    const QSize size = badge->sizeHint();
    // Room round the badge for its shadow, and above it for the lift of the hidden badge, so that
    // neither is cut at the indicator's edges.
    m_lift = int(std::lround(size.height() * 0.35));
    m_home = QRect(QPoint(kShadowRoom, kShadowRoom + m_lift), size);
    setFixedSize(size.width() + 2 * kShadowRoom, m_lift + size.height() + 2 * kShadowRoom);
    badge->setGeometry(m_home.translated(0, -m_lift));
    // The shadow is drawn by the indicator from a picture made once: a shadow effect on the badge
    // would lie inside the indicator's opacity effect, and an effect inside another is not drawn.
    m_shadow = settingsBadgeShadow(size, t.cardRadius, QColor(0, 0, 0, dark ? 82 : 20));
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    m_animation = new QParallelAnimationGroup(this);
    auto* fade = new QPropertyAnimation(m_opacity, "opacity", m_animation);
    auto* slide = new QPropertyAnimation(badge, "pos", m_animation);
    // The shadow follows the badge.
    connect(slide, &QPropertyAnimation::valueChanged, this, [this] { update(); });
    m_animation->addAnimation(fade);
    m_animation->addAnimation(slide);
    m_counter = m_notifier->saveCounter();
    connect(m_notifier.get(), &SettingsNotifier::saveCounterChanged, this, [this](int counter) {
        if (counter == m_counter)
            return;
        m_counter = counter;
        onSaved();
    });
}

SettingsSavedIndicator::~SettingsSavedIndicator() = default;

void SettingsSavedIndicator::paintEvent(QPaintEvent*)
{
    auto* badge = findChild<QFrame*>(QStringLiteral("settings_saved_badge"));
    if (!badge || m_shadow.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(badge->pos() - QPoint(kShadowRoom, kShadowRoom), m_shadow);
}

void SettingsSavedIndicator::onSaved()
{
    if (!isVisible())
        return;
    m_hideTimer.reset();
    if (!m_visible)
        setBadgeVisible(true);
    m_hideTimer = m_clock->callAfter(std::chrono::milliseconds(kHideAfterMs), this, [this] {
        m_hideTimer.reset();
        if (isVisible())
            setBadgeVisible(false);
    });
}

void SettingsSavedIndicator::setBadgeVisible(bool visible)
{
    m_visible = visible;
    if (visible)
        ++m_showCount;
    auto* badge = findChild<QFrame*>(QStringLiteral("settings_saved_badge"));
    m_animation->stop();
    auto* fade = static_cast<QPropertyAnimation*>(m_animation->animationAt(0));
    auto* slide = static_cast<QPropertyAnimation*>(m_animation->animationAt(1));
    // A desktop that asks for no animations sees the badge come and go at once.
    fade->setStartValue(m_opacity->opacity());
    fade->setEndValue(visible ? 1.0 : 0.0);
    fade->setDuration(AppTransitions::durationMs(visible ? 120 : 320));
    fade->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(badge->pos());
    slide->setEndValue(visible ? m_home.topLeft() : m_home.topLeft() - QPoint(0, m_lift));
    slide->setDuration(AppTransitions::durationMs(visible ? 160 : 320));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->start();
}

} // namespace tarvo

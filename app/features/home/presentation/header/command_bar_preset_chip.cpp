/*
 * Paints a two-line button that shows the current download defaults and, when clicked, opens a
 * popup for changing them. The preset access object is the source of truth: its changed signal and
 * the settings watcher both lead to refresh(), which repaints the chip and rebuilds the popup if
 * it is open. A row in the popup does not edit in place; dismissThen() closes the popup first,
 * then starts a coroutine that asks through a picker or a service callback. Format, quality and
 * type edits are written back through the preset object. Those coroutines can outlive the chip, so
 * they hold a QPointer or shared_ptr across each wait for a picker.
 */
#include "features/home/presentation/header/command_bar_preset_chip.h"
#include "core/widgets/elided_label.h"
#include "core/theme/app_typography.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/reading_arrow.h"
#include "features/home/domain/header/preset_display.h"
#include "features/home/presentation/header/layout_reset.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <coroutine>

namespace tarvo {

namespace {


// Used both as the popup's fixed width and as the room reserved when open() keeps it inside the
// screen's right edge, so the two must stay the same number.
constexpr int kPopoverWidth = 340;

QColor chipMix(const QColor& from, const QColor& to, double t)
{
    // Keeps each blended channel between its two ends, as fromRgbF expects values from 0 to 1.
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// Moves `shown` toward `target` over 120 ms, or at once while the desktop asks for no animations.
void easeChipValue(QVariantAnimation* ease, double shown, double target, bool visible)
{
    // easeLook() restarts both eases on every state change. One already heading for this target is
    // left to finish, otherwise its 120 ms would begin again.
    if (ease->state() == QAbstractAnimation::Running && ease->endValue().toDouble() == target)
        return;
    ease->stop();
    if (shown == target)
        return;
    // Starts from the value on screen, not from the opposite end, so a reversal does not jump:
    // leaving the chip when the hover stands at 0.4 runs from 0.4 down to 0.
    ease->setStartValue(shown);
    ease->setEndValue(target);
    // A hidden chip also gets zero duration, which puts the end value in place as soon as the
    // animation starts.
    ease->setDuration(DesktopAppearance::instance().animationsDisabled() || !visible ? 0 : 120);
    ease->start();
}

// Awaits a widget's destruction; resumed from the event loop, not inside its destructor.
struct WidgetGone {
    QPointer<QWidget> widget;
    // A widget that is already gone would never emit destroyed again, so the coroutine goes on
    // without suspending.
    bool await_ready() const noexcept { return widget.isNull(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The application is the context object, so the resume does not depend on the chip being
        // alive. Code that follows such an await must therefore not assume that its own object
        // still exists.
        QObject::connect(widget.data(), &QObject::destroyed, QCoreApplication::instance(), [handle] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}
};

// Builds a picker entry with the rarely used arguments last. The parameter order is tone then
// badge, while PickerOption is initialised with badge then tone.
PickerOption option(QVariant value, QString label, std::optional<QString> description, QString icon,
                    OptionTone tone = OptionTone::neutral, std::optional<QString> badge = std::nullopt)
{
    return PickerOption{std::move(value), std::move(label), std::move(description), std::move(icon), std::move(badge), tone};
}

// The line is created without a parent; the layout it is added to gives it one, and with that an
// owner.
QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

// One row of the popover: icon, label, value and a chevron over the whole width.
QPushButton* presetRow(const QString& key, const QString& icon, const QString& label, const QString& value)
{
    // Has no parent until rebuildPopover() adds it to the popup's column, which then owns the row
    // and its labels.
    auto* row = new QPushButton;
    row->setObjectName(key);
    row->setFlat(true);
    row->setMinimumHeight(52);
    row->setCursor(Qt::PointingHandCursor);
    // The visible text sits in child labels and the button's own text is empty, so assistive tools
    // get the label and the value from these two properties.
    row->setAccessibleName(label);
    row->setAccessibleDescription(value);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 8, 0);
    auto* glyph = new QLabel;
    glyph->setObjectName(key + QStringLiteral("-icon"));
    glyph->setFixedWidth(24);
    glyph->setPixmap(AppIcon::icon(icon, QColor(0x6B, 0x72, 0x80), 20).pixmap(20, 20));
    layout->addWidget(glyph);
    auto* name = new QLabel(label);
    name->setObjectName(key + QStringLiteral("-label"));
    // The stretch factors 4 here and 5 on the value divide the width left over by the icon and the
    // chevron.
    layout->addWidget(name, 4);
    // One line, cut with an ellipsis where a long value (a folder's name) has no room.
    auto* shown = new OneLineLabel(value, nullptr);
    shown->setObjectName(key + QStringLiteral("-value"));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->setMinimumWidth(0);
    // The ignored policy makes the layout disregard the text's own size hint, so a long value
    // cannot push the row wider and its width comes from the stretch alone.
    shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(shown, 5);
    auto* chevron = new QLabel;
    showReadingArrow(chevron, ReadingArrow::chevronOn);
    layout->addWidget(chevron);
    // Mouse events pass through the labels to the button beneath, so the whole row is one click
    // target. The cast gives the braced list a single element type, which the loop needs.
    for (QLabel* child : {glyph, name, static_cast<QLabel*>(shown), chevron})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

} // namespace

CommandBarPresetChip::CommandBarPresetChip(PresetChipServices services, QWidget* parent)
    : QAbstractButton(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("command-bar-preset-control"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(52);
    setMinimumWidth(150);
    setToolTip(l10n(QStringLiteral("home.preset.popoverTitle")));
    setAccessibleName(l10n(QStringLiteral("home.downloadDefaultsLabel")));
    // The two eases are owned by the chip. They only store the value to paint and request a
    // repaint; the states they move toward are set in the event handlers.
    m_hoverEase = new QVariantAnimation(this);
    connect(m_hoverEase, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverShown = value.toDouble();
        update();
    });
    m_focusEase = new QVariantAnimation(this);
    connect(m_focusEase, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_focusShown = value.toDouble();
        update();
    });
    // pick() calls showPicker without a check, so an empty callback is replaced here once and for
    // all.
    if (!m_services.showPicker)
        m_services.showPicker = &showOptionPicker;
    // open() stays suspended for as long as the popup exists. A further click during that time
    // starts a second call, which returns at its m_popover test.
    connect(this, &QAbstractButton::clicked, this, [this] { QCoro::connect(open(), this, [] {}); });
    // The preset is optional: without it the chip shows an empty label and open() does nothing.
    if (m_services.preset)
        connect(m_services.preset.get(), &ActivePresetAccess::changed, this, &CommandBarPresetChip::refresh);
    // The labels read the settings' defaults and folder too.
    if (m_services.watchSettings)
        m_services.watchSettings(this, [this] { refresh(); });
    // Sets the first accessible description; no popup exists yet, so nothing is rebuilt.
    refresh();
}

// Gives the bold second line of the chip. Manual mode takes precedence over the configuration, and
// without a preset the text is empty.
QString CommandBarPresetChip::label() const
{
    if (!m_services.preset)
        return QString();
    const ActivePresetView view = m_services.preset->view();
    if (view.useManualMode)
        return l10n(QStringLiteral("home.preset.manualModeShort"));
    // Without a settings callback, the defaults come from a default-constructed SettingsState.
    const PresetDisplayDefaults defaults =
        PresetDisplayDefaults::fromSettings(m_services.settings ? m_services.settings() : SettingsState{});
    return PresetDisplay::chipLabel(view.config, l10n(QStringLiteral("home.advancedDefaults.automatic")),
                                    l10n(QStringLiteral("home.preset.bestQualityShort")), defaults);
}

void CommandBarPresetChip::refresh()
{
    // The painted label is invisible to assistive tools, so the same text is kept here and must be
    // renewed at each change.
    setAccessibleDescription(label());
    update();
    // The open popover follows the configuration live.
    if (m_popover)
        rebuildPopover();
}

QSize CommandBarPresetChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The label is measured in regular weight but painted bold; the extra 8 pixels give it some
    // slack, and painting elides whatever still does not fit.
    const int text = std::max(metrics.horizontalAdvance(l10n(QStringLiteral("home.downloadDefaultsLabel"))),
                              metrics.horizontalAdvance(label()) + 8);
    // The terms follow the painting from left to right: margin 12, icon 16, gap 8, text, gap 8,
    // arrow 18, margin 12, so 74 plus the text. A text of 100 gives 174, and one of 60 gives 134,
    // which is raised to 150.
    return QSize(std::max(150, 12 + 16 + 8 + text + 8 + 18 + 12), 52);
}

void CommandBarPresetChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = AppTheme::installed();
    const QColor text = palette().color(QPalette::WindowText);
    const QColor muted = palette().color(QPalette::PlaceholderText);
    const QColor focus = QColor::fromRgba(theme.scheme.primary);
    const QColor background =
        chipMix(palette().color(QPalette::Base), palette().color(QPalette::AlternateBase), m_hoverShown);
    // The outline is centred on this rectangle and grows from 1 to 2 pixels with focus. At 2
    // pixels half of it lies outside, and the inset of 1 keeps that half from being clipped.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setBrush(background);
    p.setPen(QPen(chipMix(palette().color(QPalette::Mid), focus, m_focusShown), 1 + m_focusShown));
    p.drawRoundedRect(box, 10, 10);
    AppIcon::paint(p, QRectF(12, height() / 2.0 - 8, 16, 16), QStringLiteral("tune"), muted);
    // Starts at x = 36 and is 74 narrower than the chip. At a width of 150 the text runs from 36
    // to 112 and the arrow begins at 120, which leaves the gap of 8. The height of 40 is split
    // into two lines of 20.
    const QRectF textBox(12 + 16 + 8, 6, width() - (12 + 16 + 8) - 18 - 20, height() - 12);
    const QFont caption = scaledFont(font(), 0.8);
    p.setFont(caption);
    p.setPen(muted);
    const QFontMetrics captionMetrics(caption);
    p.drawText(QRectF(textBox.left(), textBox.top(), textBox.width(), textBox.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
               captionMetrics.elidedText(l10n(QStringLiteral("home.downloadDefaultsLabel")), Qt::ElideRight, int(textBox.width())));
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(text);
    const QFontMetrics boldMetrics(bold);
    // The lower half begins at the text box's centre. The elision uses the bold metrics because
    // bold glyphs can be wider than regular ones.
    p.drawText(QRectF(textBox.left(), textBox.center().y(), textBox.width(), textBox.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
               boldMetrics.elidedText(label(), Qt::ElideRight, int(textBox.width())));
    AppIcon::paint(p, QRectF(width() - 12 - 18, height() / 2.0 - 9, 18, 18), QStringLiteral("expand_more"), muted);
}

void CommandBarPresetChip::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // m_hovered is the wanted state, while m_hoverShown is the painted value that follows it.
    // Painting reads only the second.
    m_hovered = true;
    easeLook();
}

void CommandBarPresetChip::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    easeLook();
}

void CommandBarPresetChip::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    // The highlight is for keyboard focus only.
    const bool keyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
                          || event->reason() == Qt::ShortcutFocusReason;
    // This can also switch the highlight off, when focus arrives again for another reason such as
    // a mouse click.
    if (keyboard != m_focusHighlight) {
        m_focusHighlight = keyboard;
        easeLook();
    }
}

void CommandBarPresetChip::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    if (m_focusHighlight) {
        m_focusHighlight = false;
        easeLook();
    }
}

// Turns the hover and focus states into animation targets. It must be called after either flag
// changes, since the flags alone alter nothing on screen.
void CommandBarPresetChip::easeLook()
{
    // Keyboard focus fills the background as hovering does, so leaving with the mouse keeps the
    // fill while the focus highlight is on.
    easeChipValue(m_hoverEase, m_hoverShown, m_hovered || m_focusHighlight ? 1.0 : 0.0, isVisible());
    easeChipValue(m_focusEase, m_focusShown, m_focusHighlight ? 1.0 : 0.0, isVisible());
    update();
}

void CommandBarPresetChip::keyPressEvent(QKeyEvent* event)
{
    // Return and the keypad's Enter act as a click and stop here; other keys, Space among them, go
    // to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// Builds the popup, places it and then waits until it has been destroyed, so the returned task
// lasts as long as the popup.
QCoro::Task<> CommandBarPresetChip::open()
{
    // Not laid out yet: there is no box to anchor to.
    if (!isVisible() || width() <= 0 || height() <= 0 || !m_services.preset || m_popover)
        co_return;
    // As a child of the chip the popup dies with it; otherwise it deletes itself once closed.
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("command-bar-preset-popover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setFixedWidth(kPopoverWidth);
    popover->setMinimumHeight(48);
    // Both members must be set before rebuildPopover(), which returns at once if either is null.
    m_popover = popover;
    m_popoverColumn = new QVBoxLayout(popover);
    m_popoverColumn->setContentsMargins(0, 8, 0, 8);
    m_popoverColumn->setSpacing(0);
    rebuildPopover();
    // The placement below reads the popup's height, so its size has to be settled from the filled
    // column first.
    popover->adjustSize();
    // Under the chip's bottom edge, kept on the screen.
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // On a screen spanning 0 to 1919 a chip at x = 1700 gets its popup at 1579. The inner max
        // covers a screen narrower than the popup, where the upper bound would fall below the
        // lower one, which std::clamp does not allow.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - kPopoverWidth)));
        // A popup that would cross the bottom edge goes above the chip instead. With the screen's
        // bottom at 1079, the chip from 848 to 900 and a popup 300 high, 1200 is too low, so it is
        // placed at 548, and never above the screen's top.
        if (at.y() + popover->height() > room.bottom())
            at.setY(std::max(room.top(), mapToGlobal(QPoint(0, 0)).y() - popover->height()));
    }
    popover->move(at);
    QPointer<QFrame> guard(popover);
    popover->show();
    // Escape and a click outside close the popup (Qt's popup behaviour); it is gone then.
    WidgetGone gone{QPointer<QWidget>(guard.data())};
    // The popup's destruction may be part of the chip's own, so nothing after this point may use a
    // member.
    co_await gone;
}

// Fills the popup from the current view, both on opening and on each refresh. It reads the preset
// without a null check, relying on open() to create no popup without one.
void CommandBarPresetChip::rebuildPopover()
{
    if (!m_popover || !m_popoverColumn)
        return;
    // Everything below is appended, so the column has to be emptied first or a refresh would show
    // each row twice.
    resetLayout(m_popoverColumn);
    const ActivePresetView view = m_services.preset->view();
    const FormatPresetExtended config = view.config;
    const PresetDisplayDefaults defaults =
        PresetDisplayDefaults::fromSettings(m_services.settings ? m_services.settings() : SettingsState{});

    auto* title = new QLabel(l10n(QStringLiteral("home.preset.popoverTitle")));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setContentsMargins(16, 4, 16, 8);
    m_popoverColumn->addWidget(title);
    m_popoverColumn->addWidget(divider());

    // The type switch: the highlighted segment ignores taps, the other switches at once.
    auto* toggle = new QWidget;
    toggle->setObjectName(QStringLiteral("command-bar-preset-type"));
    auto* segments = new QHBoxLayout(toggle);
    segments->setContentsMargins(12, 8, 12, 8);
    segments->setSpacing(4);
    const struct {
        bool audio;
        const char* key;
        const char* icon;
    } types[] = {{false, "configDialog.video", "videocam"}, {true, "configDialog.audio", "music_note"}};
    for (const auto& type : types) {
        auto* segment = new QPushButton(AppIcon::icon(QString::fromLatin1(type.icon), QColor(0x6B, 0x72, 0x80), 18),
                                        l10n(QString::fromLatin1(type.key)));
        segment->setObjectName(type.audio ? QStringLiteral("command-bar-preset-type-audio") : QStringLiteral("command-bar-preset-type-video"));
        segment->setCheckable(true);
        const bool current = type.audio == config.audioOnly;
        segment->setChecked(current);
        segment->setCursor(current ? Qt::ArrowCursor : Qt::PointingHandCursor);
        // A copy for the click handler, because the types array is local and gone by the time of a
        // click.
        const bool audio = type.audio;
        connect(segment, &QPushButton::clicked, this, [this, segment, audio, current] {
            // A checkable button has already toggled itself when clicked arrives. Its old state is
            // restored here, and the highlight moves only when a rebuild reads the new
            // configuration.
            segment->setChecked(current);
            if (!current)
                QCoro::connect(setType(audio), this, [] {});
        });
        segments->addWidget(segment, 1);
    }
    m_popoverColumn->addWidget(toggle);
    m_popoverColumn->addWidget(divider());

    const QString formatValue = PresetDisplay::popoverFormat(config, l10n(QStringLiteral("home.preset.formatAuto")), defaults);
    QPushButton* format = presetRow(QStringLiteral("command-bar-preset-format"), config.audioOnly ? QStringLiteral("equalizer") : QStringLiteral("videocam"),
                                    l10n(QStringLiteral("home.preset.format")), formatValue);
    // The handler keeps the configuration this row was built from, so the edit starts from what
    // the user saw. A refresh replaces the rows and their copies with them.
    connect(format, &QPushButton::clicked, this, [this, config] {
        dismissThen([config](QPointer<CommandBarPresetChip> chip) { return chip->editContainerFormat(config); });
    });
    m_popoverColumn->addWidget(format);

    // Manual mode hides the configured quality, by the same precedence as in label().
    const QString qualityValue = view.useManualMode
                                     ? l10n(QStringLiteral("home.preset.manualModeShort"))
                                     : PresetDisplay::popoverQuality(config, l10n(QStringLiteral("home.advancedDefaults.automatic")),
                                                                     l10n(QStringLiteral("home.preset.bestQualityShort")), defaults);
    QPushButton* quality = presetRow(QStringLiteral("command-bar-preset-quality"), QStringLiteral("tune"),
                                     l10n(QStringLiteral("home.preset.quality")), qualityValue);
    connect(quality, &QPushButton::clicked, this, [this, config] {
        dismissThen([config](QPointer<CommandBarPresetChip> chip) { return chip->editQuality(config); });
    });
    m_popoverColumn->addWidget(quality);

    const QString downloads = m_services.downloadPath ? m_services.downloadPath() : QString();
    // A folder set in the preset wins over the general download folder; with neither, the folder
    // is empty.
    const QString folder = config.saveLocation.value_or(downloads);
    QPushButton* location = presetRow(QStringLiteral("command-bar-preset-save-location"), QStringLiteral("folder_open"),
                                      l10n(QStringLiteral("home.preset.saveLocation")), PresetDisplay::popoverSaveLocation(folder));
    connect(location, &QPushButton::clicked, this, [this, config] {
        // This lambda is itself a coroutine. The captured configuration lives in the closure and
        // not in the coroutine's frame, so it is read before the await and not after it; the chip
        // parameter is copied into the frame.
        dismissThen([config](QPointer<CommandBarPresetChip> chip) -> QCoro::Task<> {
            if (chip && chip->m_services.editSaveLocation) {
                QCoro::Task<> edit = chip->m_services.editSaveLocation(chip, config);
                co_await edit;
            }
        });
    });
    m_popoverColumn->addWidget(location);
    m_popoverColumn->addWidget(divider());

    QPushButton* advanced = presetRow(QStringLiteral("command-bar-preset-advanced"), QStringLiteral("tune"),
                                      l10n(QStringLiteral("configDialog.advancedOptions")), QString());
    connect(advanced, &QPushButton::clicked, this, [this] {
        dismissThen([](QPointer<CommandBarPresetChip> chip) -> QCoro::Task<> {
            if (chip && chip->m_services.openAdvanced) {
                QCoro::Task<> open = chip->m_services.openAdvanced(chip);
                co_await open;
            }
        });
    });
    m_popoverColumn->addWidget(advanced);
}

// Closes the popup and starts the action from a zero timer, once control is back in the event
// loop. The timer has the chip as its context, so it is dropped if the chip is destroyed first.
// With no popup open, the call does nothing.
void CommandBarPresetChip::dismissThen(std::function<QCoro::Task<>(QPointer<CommandBarPresetChip>)> action)
{
    if (!m_popover)
        return;
    // The clicked row is a child of the popup. Closing only schedules the deletion, so the row's
    // click handler can still return normally.
    m_popover->close();
    QPointer<CommandBarPresetChip> chip(this);
    // After the popup has gone, and only while the chip is still on screen.
    QTimer::singleShot(0, this, [chip, action] {
        // The actions receive a live chip, which is why the format and quality handlers call
        // through it without a test.
        if (chip)
            QCoro::connect(action(chip), chip.data(), [] {});
    });
}

// Passes the request to the injected picker. An empty result means no choice was made. The chip
// may be destroyed while the picker is open, so callers check their own QPointer before they use
// members again.
QCoro::Task<std::optional<QVariant>> CommandBarPresetChip::pick(QString title, QList<PickerOption> options, QVariant current,
                                                                OptionPickerStyle style)
{
    QCoro::Task<std::optional<QVariant>> shown = m_services.showPicker(this, std::move(title), std::move(options), std::move(current), style);
    const std::optional<QVariant> chosen = co_await shown;
    co_return chosen;
}

// The outcome is not used here: the popup catches up through the preset's changed signal and
// refresh().
QCoro::Task<> CommandBarPresetChip::setType(bool audioOnly)
{
    if (!m_services.preset)
        co_return;
    QCoro::Task<bool> change = m_services.preset->setMediaType(audioOnly);
    co_await change;
}

// The values are of two kinds, plain container names and names starting with "platform:". Both
// share one list, and editContainerFormat() tells them apart after the choice.
QList<PickerOption> CommandBarPresetChip::formatOptions(bool audioOnly)
{
    QList<PickerOption> options;
    const QString video = QStringLiteral("videocam");
    const QString convert = QStringLiteral("sync_alt");
    if (audioOnly) {
        const QString note = QStringLiteral("music_note");
        options << option("mp3", "MP3", l10n("home.preset.formatMp3Desc"), note) << option("m4a", "M4A", l10n("home.preset.formatM4aDesc"), note)
                << option("opus", "OPUS", l10n("home.preset.formatOpusDesc"), note)
                << option("wav", "WAV", l10n("home.preset.formatWavDesc"), note)
                << option("flac", "FLAC", l10n("home.preset.formatFlacDesc"), note);
    } else {
        // The last four video containers carry the conversion icon and a warning tone, but once
        // chosen they are handled like the other containers.
        options << option("auto", l10n("home.preset.formatAuto"), std::nullopt, video)
                << option("mp4", "MP4", l10n("home.preset.formatMp4Desc"), video)
                << option("webm", "WebM", l10n("home.preset.formatWebmDesc"), video)
                << option("mkv", "MKV", l10n("home.preset.formatMkvDesc"), video)
                << option("avi", "AVI", l10n("settingsContainer.aviDesc"), convert, OptionTone::warning)
                << option("mov", "MOV", l10n("settingsContainer.movDesc"), convert, OptionTone::warning)
                << option("m4v", "M4V", l10n("settingsContainer.m4vDesc"), convert, OptionTone::warning)
                << option("flv", "FLV", l10n("settingsContainer.flvDesc"), convert, OptionTone::warning);
    }
    // Offered for audio and video alike. These strings have to match what formatCurrentValue()
    // builds, or the picker could not recognise the current choice.
    options << option("platform:windows", "Windows", std::nullopt, "desktop_windows")
            << option("platform:macos", "macOS", std::nullopt, "laptop_mac") << option("platform:ios", "iOS", std::nullopt, "phone_iphone")
            << option("platform:android", "Android", std::nullopt, "android");
    return options;
}

QVariant CommandBarPresetChip::formatCurrentValue(const FormatPresetExtended& config)
{
    // A playback target takes precedence over the container, so while one is set the picker's
    // current entry is the platform.
    if (config.playbackTarget)
        return QStringLiteral("platform:") + toDbString(*config.playbackTarget);
    return config.containerFormat;
}

// The values are integers: -1 stands for manual mode, 0 for best available, and the others are
// heights in pixels. editQuality() treats only -1 specially and stores the rest in maxResolution
// as they are.
QList<PickerOption> CommandBarPresetChip::videoQualityOptions()
{
    return {option(-1, l10n("home.preset.manualMode"), l10n("home.preset.qualityAskSubtitle"), QString()),
            option(0, l10n("home.preset.qualityBestAvailable"), l10n("home.preset.qualityBestSubtitle"), QString(),
                   OptionTone::neutral, l10n("configDialog.recommended")),
            option(480, "480p", std::nullopt, QString(), OptionTone::neutral, QStringLiteral("SD")),
            option(720, "720p", std::nullopt, QString(), OptionTone::neutral, QStringLiteral("HD")),
            option(1080, "1080p", std::nullopt, QString(), OptionTone::neutral, QStringLiteral("FHD")),
            option(1440, "1440p (2K)", l10n("home.preset.quality2KSubtitle"), QString()),
            option(2160, "2160p (4K)", l10n("home.preset.quality4KSubtitle"), QString()),
            option(4320, "8K", l10n("home.preset.quality8KSubtitle"), QString())};
}

// Makes a text key for a choice that can be compared after the picker returns. A bitrate of 192
// ends the key with ":192"; without a bitrate it ends with the bare colon.
QString CommandBarPresetChip::audioChoiceValue(const AudioQualityChoice& choice)
{
    return toDbString(choice.intent) + QLatin1Char(':') + (choice.bitrateKbps ? QString::number(*choice.bitrateKbps) : QString());
}

QList<PickerOption> CommandBarPresetChip::audioQualityOptions(const AudioQualityChoice& current)
{
    QList<PickerOption> options;
    // editQuality() builds its lookup list with the same call and argument, so each value offered
    // here can be traced back to a choice there.
    for (const AudioQualityChoice& choice : AudioQualityChoice::optionsIncluding(current)) {
        switch (choice.intent) {
        case AudioQualityIntent::bestAvailable:
            options << option(audioChoiceValue(choice), l10n("home.preset.qualityBestAvailable"), std::nullopt, QString());
            break;
        case AudioQualityIntent::boundedAutomatic:
            options << option(audioChoiceValue(choice), l10n("home.advancedDefaults.automatic"), QStringLiteral("128 kbps"), QString());
            break;
        case AudioQualityIntent::explicitBitrate:
            options << option(audioChoiceValue(choice), QString::number(choice.bitrateKbps.value_or(0)) + QStringLiteral(" kbps"),
                              std::nullopt, QString());
            break;
        }
    }
    return options;
}

// The configuration is taken by value because the coroutine runs on after the caller's copy may be
// gone.
QCoro::Task<> CommandBarPresetChip::editContainerFormat(FormatPresetExtended config)
{
    QPointer<CommandBarPresetChip> self(this);
    const QVariant current = formatCurrentValue(config);
    QCoro::Task<std::optional<QVariant>> shown =
        pick(l10n(QStringLiteral("home.preset.format")), formatOptions(config.audioOnly), current, OptionPickerStyle::compact);
    const std::optional<QVariant> chosen = co_await shown;
    // The order matters: self is tested first, since reading m_services through a destroyed chip
    // would be invalid. Cancelling or choosing the current entry writes nothing.
    if (!self || !chosen || chosen->toString() == current.toString() || !m_services.preset)
        co_return;
    const QString value = chosen->toString();
    // A value recognised as a platform sets the playback target; any other is stored as the
    // container format unchanged.
    if (const std::optional<PlaybackPlatformTarget> target = playbackTargetFromFormatChoice(value)) {
        QCoro::Task<bool> change = m_services.preset->setPlaybackTarget(*target);
        co_await change;
    } else {
        QCoro::Task<bool> change = m_services.preset->setContainerFormat(value);
        co_await change;
    }
}

QCoro::Task<> CommandBarPresetChip::editQuality(FormatPresetExtended config)
{
    if (!m_services.preset)
        co_return;
    QPointer<CommandBarPresetChip> self(this);
    // The shared pointer keeps the preset object alive across all the awaits below, so once the
    // choice is made the writes go on without touching the chip.
    std::shared_ptr<ActivePresetAccess> preset = m_services.preset;
    const bool manual = preset->view().useManualMode;
    const QString title = l10n(QStringLiteral("home.preset.quality"));
    if (!config.audioOnly) {
        QCoro::Task<std::optional<QVariant>> shown =
            pick(title, videoQualityOptions(), manual ? QVariant(-1) : QVariant(config.maxResolution), OptionPickerStyle::qualityTheater);
        const std::optional<QVariant> chosen = co_await shown;
        if (!self || !chosen)
            co_return;
        const int height = chosen->toInt();
        // Manual mode only sets the flag; no configuration is written.
        if (height == -1) {
            QCoro::Task<bool> ask = preset->setManualMode(true);
            co_await ask;
            co_return;
        }
        // One operation at a time: manual mode off, then the new height.
        QCoro::Task<bool> off = preset->setManualMode(false);
        co_await off;
        // Only the height changes, for example from 720 to 1080. The other fields are written back
        // as they were when the row was built.
        FormatPresetExtended next = config;
        next.maxResolution = height;
        QCoro::Task<bool> write = preset->updateConfig(next);
        co_await write;
        co_return;
    }
    // Taken before the picker opens, so the returned key is looked up among the choices for the
    // same configuration.
    const std::vector<AudioQualityChoice> choices = AudioQualityChoice::optionsIncluding(config.audioQualityChoice());
    QCoro::Task<std::optional<QVariant>> shown = pick(title, audioQualityOptions(config.audioQualityChoice()),
                                                      audioChoiceValue(config.audioQualityChoice()), OptionPickerStyle::qualityTheater);
    const std::optional<QVariant> chosen = co_await shown;
    if (!self || !chosen)
        co_return;
    // Turns the key back into its choice. The first match is written and ends the search; a key
    // that matches none leaves both the manual flag and the configuration unchanged.
    for (const AudioQualityChoice& choice : choices) {
        if (audioChoiceValue(choice) != chosen->toString())
            continue;
        // The audio list has no manual entry, so picking any of its entries leaves manual mode,
        // even if it is the current one.
        QCoro::Task<bool> off = preset->setManualMode(false);
        co_await off;
        QCoro::Task<bool> write = preset->updateConfig(config.copyWithAudioQuality(choice));
        co_await write;
        co_return;
    }
}

} // namespace tarvo

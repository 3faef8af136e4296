/*
 * Draws the body of one settings section and carries its changes back to whoever owns each value.
 * SettingsSectionView builds a fresh widget tree from the current state, and its controls start
 * detached coroutines on the notifier, a binding or a service. The resulting state change queues
 * another rebuild, so what is on screen comes from stored values and not from the controls.
 * Because a rebuild or a closed section can remove widgets while a coroutine is suspended, the
 * coroutines hold a QPointer to the view and test it before touching it. The helpers at the top
 * give the rows a common look and fixed object names, some of which are looked up again later in
 * the code.
 */
#include "features/settings/presentation/settings_sections.h"

#include "core/desktop/auto_launch.h"
#include "core/errors/app_exception.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/bidi_text.h"
#include "core/l10n/localization.h"
#include "core/navigation/navigation_notifier.h"
#include "core/logging/app_logger.h"
#include "core/network/telemetry_policy.h"
#include "core/services/browser_preferences.h"
#include "core/storage/preferences_providers.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/utils/file_utils.h"
#include "core/widgets/slider_value_indicator.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/reading_arrow.h"
#include "core/widgets/time_picker_dialog.h"
#include "features/settings/data/browser_cookie_import_service.h"
#include "features/settings/presentation/network_dialogs.h"
#include "features/settings/presentation/settings_backup.h"
#include "features/settings/presentation/settings_controls.h"
#include "features/settings/presentation/providers/settings_hooks.h"
#include "features/settings/presentation/providers/settings_notifier.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

using L = AppLocalizations;


// The rounded chevron, 20 across in the muted colour, pointing on in the reading direction.
QLabel* chevron(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("settings_row_chevron"));
    label->setProperty("readingArrow", true);
    label->setFixedSize(20, 20);
    // The colour is fixed here and captured by value, so a chevron keeps it when the theme
    // changes; a new one has to be built to pick up the new brightness.
    const QColor muted = AppColors::qcolor(AppColors::muted(AppTheme::installed().brightness));
    // The icon turns itself round while the application reads right to left.
    onReadingDirection(label, [label, muted] {
        label->setPixmap(AppIcon::icon(QStringLiteral("chevron_right"), muted, 20).pixmap(20, 20));
    });
    return label;
}

// A line of text in a colour, after an icon of the same colour when one is named.
QWidget* iconLine(const QString& key, const QString& icon, int iconSize, QRgb colour, const QString& text)
{
    // The line is created without a parent, so the caller has to put it into a layout or card that
    // takes it over. Three names come from one key: the wrapper gets the suffix _line, the glyph
    // _icon, and the text label the bare key, which is how buildPlatforms finds the label again.
    auto* line = new QWidget;
    line->setObjectName(key + QStringLiteral("_line"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (!icon.isEmpty()) {
        auto* glyph = new QLabel(line);
        glyph->setObjectName(key + QStringLiteral("_icon"));
        glyph->setPixmap(AppIcon::icon(icon, AppColors::qcolor(colour), iconSize).pixmap(iconSize, iconSize));
        glyph->setFixedSize(iconSize, iconSize);
        // Top alignment keeps the icon beside the first line of text when the label wraps to
        // several.
        row->addWidget(glyph, 0, Qt::AlignTop);
    }
    auto* label = new SpacedLabel(text, AppTypography::textTheme().bodyMedium.lineHeight, line);
    label->setObjectName(key);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(colour)));
    row->addWidget(label, 1);
    return line;
}

// Help text under a card's title: bodySmall in onSurfaceVariant.
void styleAsCardHelp(QLabel* label)
{
    label->setFont(AppTypography::textTheme().bodySmall.font(label->font()));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppTheme::installed().scheme.onSurfaceVariant)));
}

// A switch row whose switch and row tap both run the same change.
SettingsRow* switchRow(const QString& key, const QString& icon, const QString& title, const QString& subtitle,
                       bool value, std::function<void(bool next)> change)
{
    // The two paths get their new value differently: the switch hands over its own, the row tap
    // the opposite of the value drawn. A row drawn with true therefore passes false on each tap
    // until it is rebuilt. Callers that flip the stored value themselves ignore the argument.
    auto* toggle = new BrandSwitch(value, [change](bool next) { change(next); });
    toggle->setObjectName(key + QStringLiteral("_switch"));
    auto* row = new SettingsRow(icon, title, subtitle, toggle, [change, value] { change(!value); });
    row->setObjectName(key);
    return row;
}

// Cards take a list of rows; dividers go between them.
QFrame* cardOf(const QList<QWidget*>& rows, const QString& title = {})
{
    QList<QWidget*> children;
    for (QWidget* row : rows) {
        // The divider goes in before a row and only when one is already there, so none leads or
        // trails: three rows become five children, and an empty list stays empty.
        if (!children.isEmpty())
            children.append(new SettingsRowDivider);
        children.append(row);
    }
    return settingsCard(children, title);
}

// The brand's default download folder name, as the download path suggestion names it.
QString brandDownloadFolder(Brand brand)
{
    return BrandConfig::forBrand(brand).displayName() + QStringLiteral(" App Downloader");
}

// A slider row of the network tunings: writes once, on release.
SettingsRow* sliderRow(const QString& key, const QString& icon, const QString& title, const QString& description,
                       int value, int minimum, int maximum, int step, std::function<QString(int)> label,
                       std::function<void(int)> onReleased)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(key + QStringLiteral("_slider"));
    slider->setProperty("track", QStringLiteral("thin"));
    // The slider counts in steps, not in units, so it can stop only at multiples of the step. A
    // range of 10 to 120 with step 10 becomes positions 1 to 12, and position 3 stands for 30.
    // Minimum and maximum should be multiples of the step, since the division drops a remainder.
    slider->setRange(minimum / step, maximum / step);
    slider->setPageStep(1);
    // The handle is clamped into the range and rounded down to a step: a stored 35 with step 10
    // sits at position 3. Nothing is written by this, as the signals are connected further down.
    slider->setValue(std::clamp(value, minimum, maximum) / step);
    // Figures of equal width: the value does not jitter as the drag runs.
    auto* shown = new TabularLabel(label(value));
    shown->setObjectName(key + QStringLiteral("_value"));
    shown->setFont(AppTypography::textTheme().bodyMedium.font(shown->font()));
    shown->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppTheme::installed().roles.textPrimary)));
    auto* row = new SettingsRow(icon, title, description, shown, {}, slider);
    row->setObjectName(key);
    // While dragged, the row and the label above the handle show the bare figure the drag stands
    // at; the unit comes back with the stored value once the slider is let go.
    QObject::connect(slider, &QSlider::sliderMoved, shown,
                     [shown, step](int position) { shown->setText(QString::number(position * step)); });
    showSliderValueIndicator(slider, [step](int position) { return QString::number(position * step); });
    // Reads the position when it runs and not when it is created, which is what lets the delayed
    // call below use it as well.
    auto commit = [slider, step, onReleased] { onReleased(slider->value() * step); };
    // The text is set from the handle's position before the write starts, so the unit is back at
    // once and does not wait for the write and the rebuild after it.
    QObject::connect(slider, &QSlider::sliderReleased, slider, [shown, slider, step, label, commit] {
        shown->setText(label(slider->value() * step));
        commit();
    });
    // Keyboard and wheel steps have no drag; each counts as a release.
    QObject::connect(slider, &QSlider::actionTriggered, slider, [slider, commit](int) {
        // Qt emits actionTriggered before the new position reaches value(), so reading it here
        // would commit the previous figure; the zero timer runs after the update. During a drag
        // the same signal fires for each move, and the test leaves those to sliderReleased, which
        // keeps a drag to one write.
        if (!slider->isSliderDown())
            QTimer::singleShot(0, slider, commit);
    });
    return row;
}

// A small circular activity indicator: an arc turning once a second, stroke 2, in the accent colour.
class LoadingSpinner : public QWidget {
public:
    explicit LoadingSpinner(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(24, 24);
        // 0 and 360 degrees draw the same arc, so the endless loop shows no jump. The animation is
        // a member and stops with the widget.
        m_turn.setStartValue(0);
        m_turn.setEndValue(360);
        m_turn.setDuration(1000);
        m_turn.setLoopCount(-1);
        QObject::connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
        m_turn.start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(AppColors::qcolor(AppTheme::installed().roles.accent), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // QPainter measures angles in sixteenths of a degree and counts counter-clockwise, so the
        // minus sign makes the arc turn clockwise. At 90 degrees the start is -1440. The span of
        // 270 degrees leaves a quarter of the circle open, without which no turning would be
        // visible.
        const int start = -m_turn.currentValue().toInt() * 16;
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), start, 270 * 16);
    }

private:
    QVariantAnimation m_turn;
};

// A switch row for a setting another subsystem owns. The switch passes its new value and a tap
// on the row the negation of what the owner holds at that moment; once the owner has taken the
// value the section is drawn again from it.
SettingsRow* bindingSwitchRow(SettingsSectionView* section, const QString& key, const QString& icon,
                              const QString& title, const QString& subtitle,
                              std::shared_ptr<SettingsToggleBinding> binding)
{
    QPointer<SettingsSectionView> self(section);
    auto set = [binding, self](bool next) {
        // The inner lambda captures nothing and takes what it needs as parameters. Parameters are
        // copied into the coroutine's frame, whereas captures stay in the lambda object, which is
        // gone once this call returns and would dangle after the first suspension.
        auto run = [](std::shared_ptr<SettingsToggleBinding> binding, QPointer<SettingsSectionView> self,
                      bool next) -> QCoro::Task<void> {
            QCoro::Task<void> setting = binding->setValue(next);
            co_await setting;
            if (self)
                QTimer::singleShot(0, self, &SettingsSectionView::rebuild);
        };
        detachTask(run(binding, self, next));
    };
    auto* toggle = new BrandSwitch(binding->value(), set);
    toggle->setObjectName(key + QStringLiteral("_switch"));
    // The binding is asked when the tap happens, so a value its owner changed since the row was
    // drawn is still negated correctly.
    auto* row = new SettingsRow(icon, title, subtitle, toggle, [binding, set] { set(!binding->value()); });
    row->setObjectName(key);
    return row;
}

} // namespace

SettingsContext SettingsContext::from(ProviderContainer& container, Brand brand)
{
    // The container is kept as a plain pointer and must outlive the context and the views made
    // from it; the notifier is shared, so callbacks can hold it beyond the view's life.
    return {&container, container.readShared(settingsProvider), brand};
}

SettingsDesktop& SettingsContext::desktop() const { return container->read(settingsDesktopProvider); }

const SettingsExtensions& SettingsContext::extensions() const { return container->read(settingsExtensionsProvider); }

// The first body is built before any signal is connected. The connections then queue rebuilds with
// the view as receiver, so they and the pending timers end when the view is destroyed. A section
// connects only to the extra sources it draws from; a value from elsewhere needs an explicit
// rebuild after its change.
SettingsSectionView::SettingsSectionView(SettingsContext context, SettingsSection section, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_section(section)
{
    setObjectName(QStringLiteral("settings_section_body_") + toDbString(section));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // Rebuilt after the change has been delivered, never inside the control that caused it.
    connect(m_context.notifier.get(), &SettingsNotifier::stateChanged, this, [this] {
        QTimer::singleShot(0, this, &SettingsSectionView::rebuild);
    });
    if (section == SettingsSection::general &&
        m_context.container->read(desktopAutoLaunchPlatformProvider) != DesktopAutoLaunchPlatform::unsupported) {
        // Opening the general section reads the start-at-login state again; the row follows it.
        auto& launch = m_context.container->read(autoLaunchControllerProvider);
        connect(&launch, &AutoLaunchController::stateChanged, this,
                [this] { QTimer::singleShot(0, this, &SettingsSectionView::rebuild); });
        // The refresh starts after the connection above, so a state change that it reports right
        // away is not missed. The view does not wait for it: the row shows the state known so far
        // and is drawn again when the controller reports.
        detachTask(launch.refresh());
    }
    if (section == SettingsSection::browser) {
        // The browser section also follows the browser's own switches and search engine.
        ProviderContainer& container = *m_context.container;
        // One callable serves the four switches and the search engine. The zero timer lets the
        // control that emitted the change finish its handler before the body holding it is
        // replaced.
        const auto later = [this] { QTimer::singleShot(0, this, &SettingsSectionView::rebuild); };
        for (const Provider<BoolPrefNotifier>* provider :
             {&adBlockEnabledProvider, &popupBlockEnabledProvider, &mediaSniffingEnabledProvider, &httpsEnforcementEnabledProvider})
            connect(&container.read(*provider), &BoolPrefNotifier::stateChanged, this, later);
        connect(&container.read(selectedSearchEngineProvider), &SearchEngineNotifier::stateChanged, this, later);
    }
}

// Replaces the whole body instead of updating single controls, so rows that depend on a setting,
// such as the quiet hours, appear and vanish without code of their own. The view itself and its
// outer layout stay, so pointers to the view remain valid across a rebuild while pointers to rows
// do not.
void SettingsSectionView::rebuild()
{
    if (m_body) {
        // The old body may hold the control whose change got here: it leaves the tree now and
        // is deleted once the event is over.
        m_body->hide();
        // Leaving the tree at once also takes the old body out of the layout and keeps a search by
        // object name under this view from finding the old control next to its replacement while
        // deletion is pending.
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    switch (m_section) {
    case SettingsSection::general: buildGeneral(column); break;
    case SettingsSection::downloads: buildDownloads(column); break;
    case SettingsSection::files: buildFiles(column); break;
    case SettingsSection::player: buildPlayer(column); break;
    case SettingsSection::browser: buildBrowser(column); break;
    case SettingsSection::advanced: buildAdvanced(column); break;
    }
    // The stretch takes up the spare height, so short sections keep their cards together at the
    // top.
    column->addStretch(1);
    layout()->addWidget(m_body);
}

// The state reference s is read during the build and not captured by the callbacks: they hold the
// shared notifier, or copies of values, and so do not depend on a reference into the state. The
// other sections follow the same pattern.
void SettingsSectionView::buildGeneral(QVBoxLayout* column)
{
    const SettingsState& s = m_context.notifier->state();
    auto notifier = m_context.notifier;
    const SettingsExtensions& ext = m_context.extensions();
    column->addWidget(settingsSectionTitle(l10n("settingsSection.general")));
    QList<QWidget*> rows;
    // The callback ignores the switch's value and asks the notifier to flip its own, unlike the
    // tray row below, which passes the wanted value on. Mixing the two styles in one row would let
    // the drawn and the stored value disagree.
    rows.append(switchRow(QStringLiteral("notifications_setting"), QStringLiteral("notifications"),
                          l10n("settings.enableNotifications"), L::settingsEnableNotificationsSubtitle(),
                          s.notificationsEnabled, [notifier](bool) { detachTask(notifier->toggleNotifications()); }));
    // On this desktop notifications need no permission, so the permission note never shows.
    // Start at login: a spinner while its state is read or changed, a retry while it cannot be
    // read, else a switch.
    const DesktopAutoLaunchPlatform platform = m_context.container->read(desktopAutoLaunchPlatformProvider);
    if (platform != DesktopAutoLaunchPlatform::unsupported) {
        auto controller = m_context.container->readShared(autoLaunchControllerProvider);
        const AutoLaunchState launch = controller->state();
        // Stays empty for any status other than enabled or disabled, which separates "off" from
        // "not known". An unknown state must not be drawn as a switch that is off, as a tap would
        // then change something that was never read.
        std::optional<bool> value;
        if (launch.status == AutoLaunchStatus::enabled || launch.status == AutoLaunchStatus::disabled)
            value = launch.status == AutoLaunchStatus::enabled;
        QPointer<SettingsSectionView> self(this);
        auto changeTo = [controller, self](bool enabled) {
            // Success needs no action here, because the controller's stateChanged is connected in
            // the constructor and brings the rebuild. Only a false result is reported, and only if
            // the section still exists to carry the notice.
            auto run = [](std::shared_ptr<AutoLaunchController> controller, QPointer<SettingsSectionView> self,
                          bool enabled) -> QCoro::Task<void> {
                QCoro::Task<bool> changing = controller->setEnabled(enabled);
                const bool done = co_await changing;
                if (!done && self)
                    AppSnackBar::error(self, L::settingsStartupChangeFailed());
            };
            detachTask(run(controller, self, enabled));
        };
        QWidget* trailing = nullptr;
        // The order of the tests matters. A change in progress shows the spinner even when the
        // earlier state is known, and an unknown state gets the retry button only once loading is
        // over, so a second request cannot be started from this control meanwhile.
        if (launch.status == AutoLaunchStatus::loading || launch.isChanging) {
            trailing = new LoadingSpinner(nullptr);
            trailing->setObjectName(QStringLiteral("system_auto_launch_loading"));
        } else if (!value) {
            auto* retry = new QToolButton;
            retry->setObjectName(QStringLiteral("system_auto_launch_retry"));
            retry->setIcon(AppIcon::icon(QStringLiteral("refresh"), AppColors::qcolor(AppTheme::installed().roles.textSecondary), 20));
            retry->setToolTip(l10n("common.retry"));
            retry->setAutoRaise(true);
            retry->setCursor(Qt::PointingHandCursor);
            QObject::connect(retry, &QToolButton::clicked, retry, [controller] { detachTask(controller->refresh()); });
            trailing = retry;
        } else {
            trailing = new BrandSwitch(*value, [changeTo](bool next) { changeTo(next); });
            trailing->setObjectName(QStringLiteral("system_auto_launch_setting_switch"));
        }
        std::function<void()> tap;
        // The row reacts to a tap only when a switch is shown. With the spinner or the retry
        // button the callback stays empty, so tapping the row cannot start a change from an
        // unknown or changing state. With a known value of true the tap asks for false.
        if (value && !launch.isChanging)
            tap = [changeTo, on = *value] { changeTo(!on); };
        const QString title = platform == DesktopAutoLaunchPlatform::windows ? L::settingsStartWithWindows(L::appName())
                                                                              : L::settingsStartAtLogin(L::appName());
        auto* row = new SettingsRow(QStringLiteral("power"), title, L::settingsStartWithSystemSubtitle(), trailing, tap);
        row->setObjectName(QStringLiteral("system_auto_launch_setting"));
        rows.append(row);
    }
    rows.append(switchRow(QStringLiteral("close_to_tray_setting"), QStringLiteral("system_update"),
                          L::settingsCloseToTray(), {}, s.minimizeToTray,
                          [notifier](bool next) { detachTask(notifier->setMinimizeToTray(next)); }));
    auto policy = m_context.container->readShared(telemetryPolicyProvider);
    auto preferences = m_context.container->readShared(sharedPreferencesProvider);
    QPointer<SettingsSectionView> self(this);
    rows.append(switchRow(QStringLiteral("telemetry_setting"), QStringLiteral("insights"), l10n("settings.telemetry"),
                          L::settingsTelemetrySubtitle(), policy->optionalTelemetryEnabled(),
                          [policy, preferences, self](bool) {
                              // The new value is the opposite of what the policy holds now, not of
                              // what was drawn. It goes to two places: the policy object in use
                              // and, through TelemetryService, the stored preferences. Both must
                              // get the same value.
                              const bool next = !policy->optionalTelemetryEnabled();
                              policy->setOptionalTelemetryEnabled(next);
                              TelemetryService::setEnabled(*preferences, next);
                              // The constructor connects to no signal of the policy, so the row
                              // asks for its own rebuild; without it a tap on the row would leave
                              // the switch in its old position.
                              if (self)
                                  QTimer::singleShot(0, self, &SettingsSectionView::rebuild);
                          }));
    column->addWidget(cardOf(rows));
    // The extension is a factory and is called on each build, because the previous card goes away
    // with the old body. The search index lists the floating capture title under the same
    // condition.
    if (ext.floatingCaptureCard)
        column->addWidget(cardOf({ext.floatingCaptureCard()}));
}

// The rows write through three routes: most through the notifier, the playlist suggestions through
// their binding, and the quality fallback straight into the preferences. Only the first route
// leads back here by the notifier's signal, so the other two schedule a rebuild themselves.
void SettingsSectionView::buildDownloads(QVBoxLayout* column)
{
    const SettingsState& s = m_context.notifier->state();
    auto notifier = m_context.notifier;
    const SettingsExtensions& ext = m_context.extensions();
    column->addWidget(settingsSectionTitle(l10n("settingsSection.downloads")));
    column->addWidget(iconLine(QStringLiteral("settings_defaults_note"), QStringLiteral("info_outline_rounded"), 16,
                               AppColors::roles().textSecondary, L::settingsDefaultsNote()));
    // Clamped for display only: a stored 0 shows as 1 and a stored 14 as 10, and the stored figure
    // stays until the stepper reports a change. The subtitle gets the same clamped count, so the
    // two agree.
    const int count = std::clamp(s.maxConcurrentDownloads, 1, 10);
    auto* stepper = new SettingsCompactStepper(count, 1, 10, [notifier](int value) {
        detachTask(notifier->updateMaxConcurrentDownloads(value));
    });
    stepper->setObjectName(QStringLiteral("concurrent_downloads_stepper"));
    auto* concurrent = new SettingsRow(QStringLiteral("speed"), l10n("settings.concurrentDownloads"),
                                       L::settingsConcurrentDownloadsSubtitle(count), stepper);
    concurrent->setObjectName(QStringLiteral("concurrent_downloads_setting"));
    QList<QWidget*> rows{concurrent};
    rows.append(switchRow(QStringLiteral("auto_start_setting"), QStringLiteral("play_arrow"),
                          l10n("settings.autoStartDownloads"), L::settingsAutoStartDownloadsSubtitle(),
                          s.autoStartDownloads, [notifier](bool) { detachTask(notifier->toggleAutoStartDownloads()); }));
    rows.append(switchRow(QStringLiteral("clipboard_setting"), QStringLiteral("content_paste"),
                          l10n("settings.autoClipboardDetection"), L::settingsAutoClipboardDetectionSubtitle(),
                          s.autoClipboardDetection,
                          [notifier](bool) { detachTask(notifier->toggleAutoClipboardDetection()); }));
    // Two conditions have to hold: the brand keeps a library and the binding is there. Testing the
    // binding first inside bindingSwitchRow would be too late, as it reads the value at once.
    if (BrandConfig::forBrand(m_context.brand).keepsLibrary() && ext.playlistSuggestions) {
        rows.append(bindingSwitchRow(this, QStringLiteral("playlist_organization_suggestions_setting"),
                                     QStringLiteral("create_new_folder"), L::settingsDownloadsPlaylistOrganizationSuggestions(),
                                     L::settingsDownloadsPlaylistOrganizationSuggestionsDescription(),
                                     ext.playlistSuggestions));
    }
    // Absent means on; the download start reads the same preference.
    auto preferences = m_context.container->readShared(sharedPreferencesProvider);
    const QString fallbackKey = QStringLiteral("quality_fallback_enabled");
    // Used both to draw the switch and to work out its next value, so the default for a missing
    // entry is the same in both. The first toggle without an entry reads true and stores false.
    const auto fallbackNow = [preferences, fallbackKey] { return preferences->getBool(fallbackKey).value_or(true); };
    QPointer<SettingsSectionView> self(this);
    // The toggle negates what is stored when it runs, not what was drawn.
    rows.append(switchRow(QStringLiteral("quality_fallback_setting"), QStringLiteral("swap_vert"),
                          l10n("qualityFallback.title"), L::qualityFallbackDescription(), fallbackNow(),
                          [preferences, fallbackKey, fallbackNow, self](bool) {
                              // The rebuild is queued only after setBool has reported success, and
                              // only while the view exists. The preference is not part of the
                              // notifier's state, so nothing else here would redraw the row.
                              if (preferences->setBool(fallbackKey, !fallbackNow()) && self)
                                  QTimer::singleShot(0, self, &SettingsSectionView::rebuild);
                          }));
    rows.append(switchRow(QStringLiteral("force_remux_setting"), QStringLiteral("sync"),
                          l10n("settingsFormatPreferences.forceRemux"),
                          L::settingsFormatPreferencesForceRemuxDesc(displayName(s.containerFormatPreference)),
                          s.postProcessing.forceRemux,
                          [notifier](bool) { detachTask(notifier->toggleForceRemux()); }));
    // The tile receives the notifier itself instead of a value and a callback, so reading and
    // writing the limit lie with the tile.
    rows.append(new SettingsBandwidthLimitTile(notifier));
    column->addWidget(cardOf(rows));
}

void SettingsSectionView::buildFiles(QVBoxLayout* column)
{
    const SettingsState& s = m_context.notifier->state();
    auto notifier = m_context.notifier;
    column->addWidget(settingsSectionTitle(l10n("settingsSection.filesStorage")));
    QList<QWidget*> rows;
    auto* folder = new SettingsRow(QStringLiteral("folder"), l10n("settings.downloadLocation"), s.downloadPath,
                                   chevron(nullptr), [this] { pickDownloadFolder(); });
    folder->setObjectName(QStringLiteral("download_location_setting"));
    rows.append(folder);
    // The subtitle doubles as an example path while subfolders are on. With the folder D:/Media
    // and a brand display name of X, Windows shows D:\Media\X App Downloader\YouTube Videos. The
    // text is for display: it creates no folder and is not stored.
    const QString example = s.usePlatformSubfolders
        ? QDir::toNativeSeparators(s.downloadPath + QLatin1Char('/') + brandDownloadFolder(m_context.brand)
                                   + QStringLiteral("/YouTube Videos"))
        : L::settingsFilesSubfoldersDesc();
    rows.append(switchRow(QStringLiteral("platform_subfolders_setting"), QStringLiteral("folder_copy"),
                          l10n("settingsFiles.subfoldersTitle"), example, s.usePlatformSubfolders,
                          [notifier](bool) { detachTask(notifier->toggleUsePlatformSubfolders()); }));
    // The rules that file finished downloads have a screen of their own; this is the way in.
    ProviderContainer* container = m_context.container;
    auto* sorting = new SettingsRow(QStringLiteral("sort"), l10n("sortingRules.title"), l10n("settingsFiles.sortingRulesDesc"),
                                    chevron(nullptr), [container] {
                                        container->read(navigationProvider).navigateToTab(destination::sortingRules);
                                    });
    sorting->setObjectName(QStringLiteral("sorting_rules_setting"));
    rows.append(sorting);
    // Without the binding the row is left out, and the search index drops its title by the same
    // test. The folder is read once here, and the callback takes that copy as the place where the
    // picker opens.
    if (auto studio = m_context.extensions().studioOutput) {
        const QString current = studio->folder();
        auto* row = new SettingsRow(QStringLiteral("movie"), l10n("settingsFiles.studioOutput"),
                                    current.isEmpty() ? L::settingsFilesStudioOutputDesc() : current, chevron(nullptr),
                                    [this, studio, current] { pickStudioFolder(studio, current); });
        row->setObjectName(QStringLiteral("studio_output_setting"));
        rows.append(row);
    }
    column->addWidget(cardOf(rows));
}

// Goes through pick, check and store in that order, and a failure at one step ends the way there.
// An empty result from the picker counts as no choice and leaves the setting alone without a
// notice.
void SettingsSectionView::pickDownloadFolder()
{
    const QString current = m_context.notifier->state().downloadPath;
    const QString folder = m_context.desktop().pickFolder(this, l10n("settings.downloadLocation"), current);
    if (folder.isEmpty())
        return;
    // The write check comes before anything is stored or confirmed, so a folder the application
    // cannot write to never becomes the download path through this row.
    if (!FileUtils::canWriteToDirectory(folder)) {
        AppSnackBar::error(this, L::errorPermission(folder));
        return;
    }
    QPointer<SettingsSectionView> self(this);
    auto notifier = m_context.notifier;
    auto run = [](QPointer<SettingsSectionView> self, std::shared_ptr<SettingsNotifier> notifier, QString folder,
                  std::function<QCoro::Task<bool>(QWidget*, QString)> confirm) -> QCoro::Task<void> {
        // Any failure on the way shows the error notice instead of being lost.
        try {
            // A confirm extension takes over the whole change: this branch does not call
            // updateDownloadPath, so storing the folder is up to the extension. Its false result
            // ends the coroutine without a notice, neither success nor error. Without an extension
            // the path is stored directly.
            if (confirm) {
                QCoro::Task<bool> confirming = confirm(self, folder);
                if (!co_await confirming)
                    co_return;
            } else {
                QCoro::Task<void> update = notifier->updateDownloadPath(folder);
                co_await update;
            }
        } catch (const std::exception& error) {
            if (self)
                AppSnackBar::error(self, l10n("common.error") + QStringLiteral(": ") + readableMessage(error));
            co_return;
        }
        // The notice names the path the notifier holds after the change, not the one picked, so it
        // stays truthful if the stored form differs.
        if (self)
            AppSnackBar::success(self, l10n("settings.downloadLocation") + QStringLiteral(": ")
                                           + notifier->state().downloadPath);
    };
    // The confirm callable is copied into the coroutine as an argument, so it stays valid over the
    // suspension even if the view and its context are gone by then.
    detachTask(run(self, notifier, folder, m_context.extensions().confirmDownloadFolder));
}

void SettingsSectionView::pickStudioFolder(std::shared_ptr<SettingsFolderBinding> studio, const QString& current)
{
    const QString folder = m_context.desktop().pickFolder(this, l10n("settingsFiles.studioOutput"), current);
    if (folder.isEmpty())
        return;
    // The studio owns its folder: it is neither probed here nor confirmed with a notice.
    auto run = [](QPointer<SettingsSectionView> self, std::shared_ptr<SettingsFolderBinding> studio,
                  QString folder) -> QCoro::Task<void> {
        // The message is collected inside the catch and shown afterwards, so the test for a
        // vanished view stands once, ahead of both outcomes.
        QString failure;
        try {
            QCoro::Task<void> setting = studio->setFolder(folder);
            co_await setting;
        } catch (const std::exception& error) {
            failure = readableMessage(error);
        }
        if (!self)
            co_return;
        // This rebuild is direct and may run inside the row's own tap handler if the binding
        // finishes without suspending. That works because rebuild only detaches the old body and
        // leaves its deletion to the event loop. Nothing connected in the constructor follows the
        // studio folder, so the call is needed to show it.
        if (failure.isEmpty())
            self->rebuild(); // the row shows the folder the studio now holds
        else
            AppSnackBar::error(self, l10n("common.error") + QStringLiteral(": ") + failure);
    };
    detachTask(run(QPointer<SettingsSectionView>(this), std::move(studio), folder));
}

// The decode row depends on a binding and redraws itself through it; the other two flip values in
// the notifier and come back through its signal.
void SettingsSectionView::buildPlayer(QVBoxLayout* column)
{
    const SettingsState& s = m_context.notifier->state();
    auto notifier = m_context.notifier;
    column->addWidget(settingsSectionTitle(l10n("settingsPlayer.cardTitle")));
    QList<QWidget*> rows;
    if (auto decode = m_context.extensions().hardwareDecode) {
        rows.append(bindingSwitchRow(this, QStringLiteral("hardware_decode_setting"), QStringLiteral("bolt"),
                                     l10n("settingsPlayer.hardwareDecodeTitle"),
                                     L::settingsPlayerHardwareDecodeSubtitle(), decode));
    }
    rows.append(switchRow(QStringLiteral("background_audio_setting"), QStringLiteral("headphones"),
                          l10n("player.backgroundAudio"), L::playerBackgroundAudioDesc(), s.backgroundAudioEnabled,
                          [notifier](bool) { detachTask(notifier->toggleBackgroundAudioEnabled()); }));
    rows.append(switchRow(QStringLiteral("system_pip_setting"), QStringLiteral("picture_in_picture"),
                          l10n("player.systemPip"), L::playerSystemPipDesc(), s.systemPipEnabled,
                          [notifier](bool) { detachTask(notifier->toggleSystemPipEnabled()); }));
    column->addWidget(cardOf(rows));
}

// The switches here belong to their own preference holders and not to the settings notifier, which
// is why the constructor connects to each of them for this section. The card for clearing data
// comes last, since the method returns early when no browsing data is bound.
void SettingsSectionView::buildBrowser(QVBoxLayout* column)
{
    ProviderContainer& container = *m_context.container;
    column->addWidget(settingsSectionTitle(l10n("settingsSection.browser")));

    auto engines = container.readShared(selectedSearchEngineProvider);
    QStringList labels;
    // The position in the labels has to equal the position in kSearchEngines, because the dropdown
    // reports an index that is used on that array. Filtering or sorting the labels alone would
    // select the wrong engine. If no entry matches, the index stays 0, while the caption is still
    // taken from the stored engine.
    int current = 0;
    for (SearchEngine engine : kSearchEngines) {
        if (engine == engines->state())
            current = int(labels.size());
        labels << label(engine);
    }
    auto* picker = new SettingsInlineDropdown(labels, current, label(engines->state()), [engines](int index) {
        detachTask(engines->setEngine(kSearchEngines[size_t(index)]));
    }, l10n("browserSettings.searchEngine"));
    picker->setObjectName(QStringLiteral("search_engine_picker"));
    auto* engineRow = new SettingsRow(QStringLiteral("search"), L::browserSettingsSearchEngine(), {}, picker);
    engineRow->setObjectName(QStringLiteral("search_engine_setting"));
    column->addWidget(cardOf({engineRow}));

    // Both the switch and a tap on the row flip the stored value; the switch's own value is not used.
    auto toggleRow = [](const QString& key, const QString& icon, const QString& title, const QString& subtitle,
                        std::shared_ptr<BoolPrefNotifier> holder) {
        return switchRow(key, icon, title, subtitle, holder->state(), [holder](bool) { detachTask(holder->toggle()); });
    };
    column->addWidget(cardOf({toggleRow(QStringLiteral("ad_block_setting"), QStringLiteral("block"), l10n("adBlock.toggle"),
                                        L::adBlockDescription(), container.readShared(adBlockEnabledProvider)),
                              toggleRow(QStringLiteral("popup_blocker_setting"), QStringLiteral("tab_unselected"),
                                        l10n("popupBlocker.toggle"), L::popupBlockerDescription(),
                                        container.readShared(popupBlockEnabledProvider)),
                              toggleRow(QStringLiteral("media_sniffing_setting"), QStringLiteral("explore"),
                                        L::browserMediaSniffEnabled(), L::browserMediaSniffDescription(),
                                        container.readShared(mediaSniffingEnabledProvider))},
                             L::browserSettingsPageContentSection()));
    column->addWidget(cardOf({toggleRow(QStringLiteral("https_setting"), QStringLiteral("lock"), l10n("https.toggle"),
                                        L::httpsDescription(), container.readShared(httpsEnforcementEnabledProvider))},
                             L::browserSettingsSecuritySection()));

    const std::shared_ptr<SettingsBrowsingData> data = m_context.extensions().browsingData;
    if (!data)
        return;
    // A confirmation first; the notice shows only while the section is still there.
    QPointer<SettingsSectionView> self(this);
    // Builds one row per kind of data from its texts and the callable that clears it. The callback
    // keeps copies of these, so the dialog can stay open across a rebuild that deletes the button
    // it came from.
    auto clearRow = [self](const QString& key, const QString& icon, const QString& title, const QString& confirmTitle,
                           const QString& message, const QString& notice, std::function<void()> clear) {
        auto* button = new QPushButton(l10n("browserSettings.clearDataAction"));
        button->setObjectName(key + QStringLiteral("_button"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppTheme::installed().scheme.error)));
        QObject::connect(button, &QPushButton::clicked, button, [self, confirmTitle, message, notice, clear] {
            auto run = [](QPointer<SettingsSectionView> self, QString confirmTitle, QString message, QString notice,
                          std::function<void()> clear) -> QCoro::Task<void> {
                QCoro::Task<bool> asking =
                    AppConfirmDialog::show(self, confirmTitle, message, l10n("browserSettings.clearDataAction"));
                const bool confirmed = co_await asking;
                // Clearing needs both the consent and a section that is still there: if the view
                // went away while the dialog was open, nothing is cleared even after a yes.
                if (!confirmed || !self)
                    co_return;
                clear();
                // The view is tested once more, because the clear callable is foreign code and the
                // view might be gone by the time it returns.
                if (self)
                    AppSnackBar::success(self, notice);
            };
            detachTask(run(self, confirmTitle, message, notice, clear));
        });
        auto* row = new SettingsRow(icon, title, {}, button);
        row->setObjectName(key);
        return row;
    };
    QList<QWidget*> dataRows;
    // The row appears only if the callable has a target; the two clear rows below do not depend on
    // it.
    if (data->openSignIns) {
        // The chevron every row that opens more ends in, at the same place, as a button of its size.
        auto* open = new QPushButton;
        open->setObjectName(QStringLiteral("sign_ins_setting_button"));
        open->setFlat(true);
        open->setFixedSize(20, 20);
        // The style takes away padding and minimum size, which could otherwise keep the button
        // from shrinking to the 20 by 20 of the chevron placed in it.
        open->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; min-width: 0; min-height: 0; background: transparent; }"));
        auto* arrow = chevron(open);
        // The arrow covers the whole button and would receive the clicks itself; being transparent
        // to the mouse, it lets them through to the button. The row is given no tap handler, so
        // the button is what opens the page.
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        open->setCursor(Qt::PointingHandCursor);
        open->setToolTip(l10n("browser.cookieManagementTitle"));
        // The button has no text, only a picture inside it, so assistive technology needs this
        // name to announce it.
        open->setAccessibleName(l10n("browser.cookieManagementTitle"));
        QObject::connect(open, &QPushButton::clicked, open, data->openSignIns);
        auto* row = new SettingsRow(QStringLiteral("cookie"), l10n("browser.cookieManagementTitle"), {}, open);
        row->setObjectName(QStringLiteral("sign_ins_setting"));
        dataRows.append(row);
    }
    dataRows.append({clearRow(QStringLiteral("clear_history_setting"), QStringLiteral("history"), l10n("browser.clearHistory"),
                                       l10n("browser.clearHistory"), l10n("browser.clearHistoryConfirm"),
                                       l10n("browserSettings.historyCleared"), data->clearHistory),
                              clearRow(QStringLiteral("clear_bookmarks_setting"), QStringLiteral("bookmark_remove"),
                                       l10n("browserSettings.clearBookmarks"), l10n("browserSettings.clearBookmarks"),
                                       l10n("browserSettings.clearBookmarksConfirm"), l10n("browserSettings.bookmarksCleared"),
                                       data->clearBookmarks)});
    column->addWidget(cardOf(dataRows));
}

void SettingsSectionView::buildAdvanced(QVBoxLayout* column)
{
    // The three parts stand 32 apart (the column's own spacing of 16 and 16 more).
    buildNetwork(column);
    column->addSpacing(16);
    buildPlatforms(column);
    column->addSpacing(16);
    buildBackup(column);
}

// Adds up to three cards after the general network one: proxies, the geo bypass if the brand
// offers it, and the transfer tunings. The dialogs are opened without blocking and write only when
// accepted, through a shared notifier captured in the handler, so a dismissed dialog changes
// nothing.
void SettingsSectionView::buildNetwork(QVBoxLayout* column)
{
    const SettingsState& s = m_context.notifier->state();
    auto notifier = m_context.notifier;
    column->addWidget(settingsSectionTitle(l10n("settingsSection.networkProxy")));

    QList<QWidget*> rows;
    rows.append(switchRow(QStringLiteral("wifi_only_setting"), QStringLiteral("wifi"), l10n("wifiOnly.title"),
                          l10n("wifiOnly.desc"), s.wifiOnlyMode,
                          [notifier](bool next) { detachTask(notifier->updateWifiOnlyMode(next)); }));
    rows.append(switchRow(QStringLiteral("adaptive_segments_setting"), QStringLiteral("auto_graph"),
                          l10n("settingsNetwork.adaptiveSegments"), l10n("settingsNetwork.adaptiveSegmentsDesc"),
                          s.adaptiveSegments, [notifier](bool next) { detachTask(notifier->updateAdaptiveSegments(next)); }));
    rows.append(switchRow(QStringLiteral("quiet_hours_setting"), QStringLiteral("bedtime"),
                          l10n("settingsNetwork.quietHours"), l10n("settingsNetwork.quietHoursDesc"), s.quietHoursEnabled,
                          [notifier](bool next) { detachTask(notifier->updateQuietHoursEnabled(next)); }));
    // The three value rows exist only while quiet hours are on. Turning the switch changes the
    // notifier's state, and the rebuild that follows adds or removes them.
    if (s.quietHoursEnabled) {
        auto valueButton = [](const QString& key, const QString& text, std::function<void()> action) {
            // A time or a rate reads left to right in any language ("10:00 PM", "1024 KB/s").
            auto* button = new QPushButton(leftToRightRun(text));
            button->setObjectName(key);
            button->setCursor(Qt::PointingHandCursor);
            // A value box rather than a button: small text on the raised surface, framed like an input.
            const AppThemeData theme = AppTheme::installed();
            const bool dark = theme.brightness == Brightness::dark;
            const QRgb frame = dark ? AppColors::homeDarkBorderStrong() : AppColors::withOpacity(AppColors::border(theme.brightness), 0.78);
            const QRgb fill = AppColors::surface3(theme.brightness);
            AppTextStyle small = AppTypography::textTheme().bodySmall;
            small.size = 14;
            button->setFont(small.font(button->font()));
            // Each further arg call fills the lowest placeholder still open, so the calls must
            // follow the numbering: the first supplies %1 to %3, then come the radius as %4, the
            // hover and pressed fill as %5 and the weight as %6. Moving a call would put a colour
            // where a number belongs.
            button->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: %4px; "
                               "padding: 7px 12px; min-width: 0; min-height: 0; font-weight: %6; }"
                               "QPushButton:hover { background: %5; }"
                               "QPushButton:pressed { background: %5; }")
                    .arg(AppColors::css(theme.roles.textPrimary), AppColors::css(fill), AppColors::css(frame))
                    .arg(AppRadius::input())
                    .arg(AppColors::css(AppColors::blend(AppColors::withOpacity(theme.roles.accent, 0.12), fill)))
                    .arg(small.weight));
            QObject::connect(button, &QPushButton::clicked, button, action);
            return button;
        };
        // Times are kept as minutes since midnight. 1350 opens the picker at 22:30, from 1350 / 60
        // = 22 and 1350 % 60 = 30, and an accepted 22:30 is turned back into 22 * 60 + 30 = 1350.
        // The flag picks which end of the quiet hours is written.
        auto pickHour = [this, notifier](int minute, const char* titleKey, bool start) {
            // The quiet hours are typed: the picker opens on its fields.
            auto* dialog = new TimePickerDialog(QTime(minute / 60, minute % 60),
                                                {TimePickerEntryMode::input, std::nullopt, l10n(titleKey)}, this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // Delete-on-close defers the deletion to the event loop, so the dialog can still be
            // read in this handler. With the view as receiver, the handler does not run once the
            // view is gone.
            connect(dialog, &QDialog::accepted, this, [dialog, notifier, start] {
                const int picked = dialog->time().hour() * 60 + dialog->time().minute();
                detachTask(start ? notifier->updateQuietHoursStart(picked) : notifier->updateQuietHoursEnd(picked));
            });
            dialog->open();
        };
        rows.append(new SettingsRow(QStringLiteral("bedtime_outlined"), l10n("settingsNetwork.startTime"), {},
                                    valueButton(QStringLiteral("quiet_hours_start"), formatMinuteOfDay(s.quietHoursStart),
                                                [pickHour, m = s.quietHoursStart] { pickHour(m, "settingsNetwork.startTime", true); })));
        // The minute is copied into the callback when the button is built. The state may change
        // later, but a change brings a rebuild and with it a button holding the new value.
        rows.append(new SettingsRow(QStringLiteral("sunny"), l10n("settingsNetwork.endTime"), {},
                                    valueButton(QStringLiteral("quiet_hours_end"), formatMinuteOfDay(s.quietHoursEnd),
                                                [pickHour, m = s.quietHoursEnd] { pickHour(m, "settingsNetwork.endTime", false); })));
        QPointer<SettingsSectionView> self(this);
        rows.append(new SettingsRow(
            QStringLiteral("download_outlined"), l10n("settingsNetwork.bandwidthLimit"), {},
            valueButton(QStringLiteral("quiet_hours_bandwidth"), QString::number(s.quietHoursBandwidthKbps) + QStringLiteral(" KB/s"),
                        [this, notifier, current = s.quietHoursBandwidthKbps] {
                            auto* dialog = new QuietHoursBandwidthDialog(current, this);
                            dialog->setAttribute(Qt::WA_DeleteOnClose);
                            connect(dialog, &QDialog::accepted, this, [dialog, notifier] {
                                // The dialog's value is optional, and an empty one writes nothing
                                // even after the dialog was accepted, so the stored rate stays.
                                if (dialog->value())
                                    detachTask(notifier->updateQuietHoursBandwidthKbps(*dialog->value()));
                            });
                            dialog->open();
                        })));
    }
    column->addWidget(cardOf(rows));

    // Proxies: a stored password is never shown.
    auto* proxy = new SettingsRow(QStringLiteral("key"), l10n("settingsNetworkAdvanced.proxy"),
                                  s.proxyUrl ? maskProxyPassword(*s.proxyUrl) : l10n("settingsNetworkAdvanced.notConfigured"),
                                  chevron(nullptr), [this, notifier, stored = s.proxyUrl] {
                                      // The mask applies to the row's text alone. The dialog is
                                      // given the stored URL itself, since a masked one could be
                                      // written back in place of the real password.
                                      auto* dialog = new ProxyDialog(stored, this);
                                      dialog->setAttribute(Qt::WA_DeleteOnClose);
                                      connect(dialog, &QDialog::accepted, this, [dialog, notifier] {
                                          detachTask(notifier->updateProxyUrl(dialog->result()));
                                      });
                                      dialog->open();
                                  });
    proxy->setObjectName(QStringLiteral("proxy_setting"));
    QWidget* rotationTrailing = chevron(nullptr);
    // A row has one place for a trailing widget, so the count and a chevron are put together in a
    // box. The badge shows the size of the same list that the subtitle counts; with an empty list
    // neither appears and the subtitle says that there is none.
    if (!s.proxyList.isEmpty()) {
        auto* badge = new QLabel(QString::number(s.proxyList.size()));
        badge->setObjectName(QStringLiteral("proxy_rotation_badge"));
        const AppSemanticColors roles = AppTheme::installed().roles;
        AppTextStyle count = AppTypography::textTheme().labelMedium;
        count.weight = 600;
        badge->setFont(count.font(badge->font()));
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; padding: 2px 8px; border-radius: %3px;")
                                 .arg(AppColors::css(roles.selectionBg), AppColors::css(roles.onSelectionBg))
                                 .arg(AppTheme::installed().cardRadius));
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(badge);
        line->addWidget(chevron(box));
        rotationTrailing = box;
    }
    auto* rotation = new SettingsRow(
        QStringLiteral("autorenew"), l10n("settingsNetwork.proxyRotation"),
        s.proxyList.isEmpty() ? l10n("settingsNetwork.proxyRotationNone")
                              : l10n(QStringLiteral("settingsNetwork.proxyRotationCount"),
                                          {{QStringLiteral("count"), QString::number(s.proxyList.size())}}),
        rotationTrailing, [this, notifier, list = s.proxyList] {
            // The dialog works on its own list, which started as the copy captured here. The
            // stored one is replaced as a whole on acceptance, so edits left behind by closing the
            // dialog are lost and not half applied.
            auto* dialog = new ProxyListDialog(list, this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            connect(dialog, &QDialog::accepted, this,
                    [dialog, notifier] { detachTask(notifier->updateProxyList(dialog->workingList())); });
            dialog->open();
        });
    rotation->setObjectName(QStringLiteral("proxy_rotation_setting"));
    rotation->showAsListTile();
    column->addWidget(cardOf({proxy, rotation}, l10n("settingsNetwork.cardProxy")));

    // The search index applies the same brand test to this row's title, so the two conditions have
    // to be changed together; otherwise a match could lead to a section without the row.
    if (BrandConfig::forBrand(m_context.brand).offersGeoBypass()) {
        QList<QWidget*> geo;
        SettingsRow* bypass = switchRow(QStringLiteral("geo_bypass_setting"), QStringLiteral("public"),
                                        l10n("settingsNetworkAdvanced.geoBypass"), l10n("settingsNetworkAdvanced.geoBypassDesc"),
                                        s.geoBypass, [notifier](bool) { detachTask(notifier->toggleGeoBypass()); });
        bypass->showAsListTile();
        geo.append(bypass);
        // The country matters only while the bypass is on, so its row comes and goes with the
        // switch. No stored country reads as automatic detection, and the dialog receives the
        // optional itself, which keeps "none" apart from an actual choice.
        if (s.geoBypass) {
            const std::optional<QString> stored = s.geoBypassCountry;
            auto* country = new SettingsRow(
                QStringLiteral("flag"), l10n("settingsNetworkAdvanced.geoBypassCountry"),
                stored.value_or(l10n("settingsNetworkAdvanced.autoDetect")), chevron(nullptr), [this, notifier, stored] {
                    auto* dialog = new GeoBypassCountryDialog(stored, this);
                    dialog->setAttribute(Qt::WA_DeleteOnClose);
                    connect(dialog, &QDialog::accepted, this, [dialog, notifier] {
                        detachTask(notifier->updateGeoBypassCountry(dialog->chosen()));
                    });
                    dialog->open();
                });
            country->setObjectName(QStringLiteral("geo_bypass_country_setting"));
            country->showAsListTile();
            geo.append(country);
        }
        // Between the switch and the country a divider of the settings look, not a row divider.
        if (geo.size() > 1) {
            // This card goes through settingsCard and not cardOf, which would add its own row
            // divider. The line sits in a holder with 16 at either side, and index 1 is the place
            // between the switch row and the country row.
            auto* divider = new QFrame;
            divider->setObjectName(QStringLiteral("geo_bypass_divider"));
            divider->setFrameShape(QFrame::HLine);
            auto* inset = new QWidget;
            auto* insetLine = new QHBoxLayout(inset);
            insetLine->setContentsMargins(16, 0, 16, 0);
            insetLine->addWidget(divider);
            geo.insert(1, inset);
        }
        column->addWidget(settingsCard(geo, l10n("settingsNetwork.cardGeoBypass")));
    }

    QList<QWidget*> tuning;
    // With a range of 10 to 120 and a step of 10 the handle has twelve positions. A stored 30 sits
    // at position 3; letting go at 5 writes 50, and 50 with its unit is shown.
    tuning.append(sliderRow(QStringLiteral("socket_timeout_setting"), QStringLiteral("timer"),
                            l10n("advancedOptions.socketTimeout"), l10n("advancedOptions.socketTimeoutDesc"),
                            s.transfer.socketTimeout, 10, 120, 10,
                            [](int v) {
                                return l10n(QStringLiteral("advancedOptions.socketTimeoutValue"),
                                                 {{QStringLiteral("value"), QString::number(v)}});
                            },
                            [notifier](int v) { detachTask(notifier->updateSocketTimeout(v)); }));
    tuning.append(sliderRow(QStringLiteral("max_retries_setting"), QStringLiteral("refresh"),
                            l10n("advancedOptions.maxRetries"), l10n("advancedOptions.maxRetriesDesc"),
                            s.transfer.maxRetries, 1, 10, 1,
                            [](int v) { return QString::number(v); },
                            [notifier](int v) { detachTask(notifier->updateMaxRetries(v)); }));
    tuning.append(sliderRow(QStringLiteral("http_chunk_size_setting"), QStringLiteral("storage"),
                            l10n("advancedOptions.httpChunkSize"), l10n("advancedOptions.httpChunkSizeDesc"),
                            s.transfer.httpChunkSizeMb, 1, 50, 1,
                            [](int v) {
                                return l10n(QStringLiteral("advancedOptions.httpChunkSizeValue"),
                                                 {{QStringLiteral("value"), QString::number(v)}});
                            },
                            [notifier](int v) { detachTask(notifier->updateHttpChunkSizeMb(v)); }));
    column->addWidget(cardOf(tuning, l10n("advancedOptions.networkTuningTitle")));
}

// Builds the card for taking cookies from a browser and, if an analysis cache is bound, a second
// card that fills in later. Installed browsers are looked up on each build, so one added or
// removed since is noticed at the next rebuild.
void SettingsSectionView::buildPlatforms(QVBoxLayout* column)
{
    column->addWidget(settingsSectionTitle(l10n("settingsSection.platforms")));
    auto& cookies = m_context.container->read(browserCookieImportServiceProvider);
    const std::vector<BrowserType> installed = cookies.detectInstalled();
    const std::optional<BrowserType> selected = cookies.selectedBrowser();
    QList<QWidget*> block;
    auto* description = new SpacedLabel(l10n(QStringLiteral("settings.cookieImportDescription"),
                                             {{QStringLiteral("appName"), AppLocalizations::appName()}}),
                                        AppTypography::textTheme().bodySmall.lineHeight);
    description->setWordWrap(true);
    description->setContentsMargins(16, 8, 16, 8);
    styleAsCardHelp(description);
    block.append(description);
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("cookie_browser_picker"));
    picker->setProperty("bare", true);
    picker->setFrame(false);
    picker->setCursor(Qt::PointingHandCursor);
    // Entry 0 stands for no browser and carries no data. Entries from 1 on carry the argument text
    // of their browser, and the handler tells the two apart by the index, so this entry has to
    // stay first.
    picker->addItem(l10n("settings.cookieImportNone"));
    for (BrowserType browser : installed) {
        picker->addItem(browserDisplayName(browser), cookiesArgument(browser));
        // The entry just added is the last one, so its index is the count less one: the first
        // browser gets index 1, after the entry for none. Comparing with an empty optional is
        // false, so entry 0 remains current when nothing is selected.
        if (selected == browser)
            picker->setCurrentIndex(picker->count() - 1);
    }
    QPointer<SettingsSectionView> self(this);
    ProviderContainer* container = m_context.container;
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // drawing the stored browser never writes it back. It also fires when the current entry is
    // picked again, which then stores the same choice once more.
    connect(picker, &QComboBox::activated, this, [picker, container, self](int index) {
        const std::optional<BrowserType> choice =
            index == 0 ? std::nullopt : browserTypeFromString(picker->itemData(index).toString());
        auto run = [](ProviderContainer* container, std::optional<BrowserType> choice,
                      QPointer<SettingsSectionView> self) -> QCoro::Task<void> {
            QCoro::Task<bool> store = container->read(browserCookieImportServiceProvider).setSelectedBrowser(choice);
            co_await store;
            // The provider is dropped only after the store has finished. Invalidated earlier, it
            // could be read again in between and keep the old browser. This step does not depend
            // on the view, so it happens even if the section was left during the wait.
            container->invalidate(cookiesFromBrowserProvider);
            if (self)
                self->rebuild();
        };
        detachTask(run(container, choice, self));
    });
    auto* browserRow = new SettingsRow(QStringLiteral("cookie_outlined"), l10n("settings.cookieImportBrowser"), {}, picker);
    browserRow->setObjectName(QStringLiteral("cookie_browser_setting"));
    browserRow->showAsListTile();
    block.append(browserRow);
    if (installed.empty()) {
        auto* none = new QLabel(l10n("settings.cookieImportNoBrowsers"));
        none->setObjectName(QStringLiteral("cookie_no_browsers"));
        none->setContentsMargins(16, 4, 16, 4);
        none->setFont(AppTypography::textTheme().bodySmall.font(none->font()));
        none->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppTheme::installed().scheme.error)));
        block.append(none);
    }
    if (selected) {
        QWidget* active = iconLine(QStringLiteral("cookie_active_browser"), QStringLiteral("check_circle_rounded"), 16,
                                   AppColors::roles().accent,
                                   l10n(QStringLiteral("settings.cookieImportActive"),
                                        {{QStringLiteral("browser"), browserDisplayName(*selected)}}));
        active->setContentsMargins(16, 4, 16, 4);
        // The lookup uses the bare key, which iconLine gives to the text label; the wrapper
        // returned here has the suffix _line. The font is made smaller afterwards, since iconLine
        // takes no text style.
        if (auto* text = active->findChild<QLabel*>(QStringLiteral("cookie_active_browser")))
            text->setFont(AppTypography::textTheme().bodySmall.font(text->font()));
        block.append(active);
    }
    column->addWidget(settingsCard(block, l10n("settings.cookieImportTitle")));

    // The card is added with its spinner at once and filled by the load coroutine, so a slow cache
    // does not hold up the section. This repeats on each rebuild, because the earlier body is gone
    // with its figures.
    if (auto cache = m_context.extensions().analysisCache) {
        // The card's body: a spinner while the cache service loads, the figures once it is ready,
        // nothing (the title alone) when it failed to load.
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("extraction_cache_body"));
        auto* bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(0, 0, 0, 0);
        bodyColumn->setSpacing(0);
        // The spinner's inset goes with it: the figures start right under the card's title.
        auto* loadingHolder = new QWidget(body);
        loadingHolder->setObjectName(QStringLiteral("extraction_cache_loading_row"));
        auto* loading = new LoadingSpinner(loadingHolder);
        loading->setObjectName(QStringLiteral("extraction_cache_loading"));
        auto* loadingRow = new QHBoxLayout(loadingHolder);
        loadingRow->setContentsMargins(16, 16, 16, 16);
        loadingRow->addWidget(loading, 0, Qt::AlignCenter);
        bodyColumn->addWidget(loadingHolder);
        column->addWidget(settingsCard({body}, l10n("extractionCache.title")));

        // Fills the card once the cache is loaded. The rows appear with zero figures straight away
        // and the figures coroutine replaces them, so the card has its final layout before the
        // numbers arrive.
        auto showReady = [cache, self](QWidget* body) {
            auto* text = new SpacedLabel(l10n("extractionCache.description"), AppTypography::textTheme().bodySmall.lineHeight, body);
            text->setWordWrap(true);
            text->setContentsMargins(16, 8, 16, 8);
            styleAsCardHelp(text);
            auto* sizeText = new QLabel(cache->formatSize(0));
            sizeText->setObjectName(QStringLiteral("extraction_cache_size"));
            auto* sizeRow = new SettingsRow(QStringLiteral("storage_outlined"), l10n("extractionCache.cacheSize"), {}, sizeText);
            sizeRow->setObjectName(QStringLiteral("extraction_cache_size_setting"));
            sizeRow->showAsListTile();
            auto* countRow = new SettingsRow(QStringLiteral("folder_outlined"),
                                             l10n(QStringLiteral("extractionCache.entries"),
                                                       {{QStringLiteral("count"), QStringLiteral("0")}}),
                                             {}, nullptr);
            countRow->setObjectName(QStringLiteral("extraction_cache_entries"));
            countRow->showAsListTile();
            auto* button = new QPushButton(l10n("extractionCache.clearCache"));
            button->setObjectName(QStringLiteral("extraction_cache_clear"));
            button->setIcon(AppIcon::icon(QStringLiteral("delete_outline_rounded"), AppColors::qcolor(AppColors::roles().danger), 18));
            button->setIconSize(QSize(18, 18));
            settingsDestructiveOutlinedButtonStyle(button);
            // The button starts disabled, so clearing is not offered while the number of entries
            // is unknown. The figures coroutine enables it for a count other than 0, which leaves
            // it disabled for an empty cache and when reading failed.
            button->setEnabled(false);
            auto* holder = new QWidget;
            auto* line = new QVBoxLayout(holder);
            line->setContentsMargins(16, 8, 16, 8);
            line->addWidget(button);
            for (QWidget* part : {static_cast<QWidget*>(text), static_cast<QWidget*>(sizeRow),
                                  static_cast<QWidget*>(countRow), holder})
                body->layout()->addWidget(part);
            // Figures count as 0 until both have arrived, and when either cannot be read.
            auto figures = [](std::shared_ptr<SettingsCacheBinding> cache, QPointer<QLabel> sizeText,
                              QPointer<SettingsRow> countRow, QPointer<QPushButton> button) -> QCoro::Task<void> {
                qint64 bytes = 0;
                int count = 0;
                try {
                    QCoro::Task<qint64> sizing = cache->size();
                    const qint64 readBytes = co_await sizing;
                    QCoro::Task<int> counting = cache->entryCount();
                    const int readCount = co_await counting;
                    // Both results are taken over together, after the second read has succeeded.
                    // If the size came back as 5000 and the count then failed, neither is assigned
                    // and the card shows 0 for both, not a size without its entries.
                    bytes = readBytes;
                    count = readCount;
                } catch (const std::exception& error) {
                    appLogger().warning(QStringLiteral("[Settings] Could not read the analysis cache figures"),
                                        QString::fromUtf8(error.what()));
                }
                // A rebuild during the reads deletes these widgets, and the pointers then turn
                // null. All three are used below, so one missing is enough to stop.
                if (!sizeText || !countRow || !button)
                    co_return;
                sizeText->setText(cache->formatSize(bytes));
                // The count stands in the row's title, and the title label is reached by its
                // object name. SettingsRow has to keep the name settings_row_title, because the
                // result is used without a test for null.
                countRow->findChild<QLabel*>(QStringLiteral("settings_row_title"))
                    ->setText(l10n(QStringLiteral("extractionCache.entries"),
                                        {{QStringLiteral("count"), QString::number(count)}}));
                button->setEnabled(count != 0);
            };
            detachTask(figures(cache, sizeText, countRow, button));
            // The body is the receiver of the click, so the connection ends with this card. The
            // clearing itself runs on with its own share of the cache binding, and the view is
            // needed only for the redraw and the notice.
            QObject::connect(button, &QPushButton::clicked, body, [cache, self] {
                auto run = [](std::shared_ptr<SettingsCacheBinding> cache, QPointer<SettingsSectionView> self) -> QCoro::Task<void> {
                    bool cleared = false;
                    try {
                        QCoro::Task<void> clearing = cache->clear();
                        co_await clearing;
                        cleared = true;
                    } catch (const std::exception& error) {
                        appLogger().warning(QStringLiteral("[Settings] Could not clear the analysis cache"),
                                            QString::fromUtf8(error.what()));
                    }
                    if (!self)
                        co_return;
                    // Either way the figures are read again: a partial clear still freed some entries.
                    self->rebuild();
                    // The notice comes after the rebuild and is attached to the view, not to a
                    // widget of the body, so replacing the body does not affect it.
                    if (cleared)
                        AppSnackBar::success(self, l10n("extractionCache.cacheCleared"));
                    else
                        AppSnackBar::error(self, l10n("extractionCache.clearFailed"));
                };
                detachTask(run(cache, self));
            });
        };
        auto load = [](std::shared_ptr<SettingsCacheBinding> cache, QPointer<QWidget> body,
                       std::function<void(QWidget*)> showReady) -> QCoro::Task<void> {
            // Set only after the load has completed without an exception. A failure is logged and
            // leaves the flag false, so the spinner still goes and the card keeps its title alone.
            bool ready = false;
            try {
                QCoro::Task<void> loading = cache->load();
                co_await loading;
                ready = true;
            } catch (const std::exception& error) {
                appLogger().warning(QStringLiteral("[Settings] The analysis cache could not be loaded"),
                                    QString::fromUtf8(error.what()));
            }
            // Watches the card's body and not the view: a rebuild during the load replaces the
            // body while the view lives on, and the new body runs a load of its own. Filling the
            // old one would be wasted.
            if (!body)
                co_return;
            // Deleted directly and not deferred, so the holder leaves the layout before showReady
            // adds its rows; a deferred deletion would show the spinner above the figures for a
            // moment.
            delete body->findChild<QWidget*>(QStringLiteral("extraction_cache_loading_row"));
            if (ready)
                showReady(body);
        };
        // Started last, when the spinner row and the card are in place. If the load finishes
        // without suspending, the coroutine can then already find and remove the row.
        detachTask(load(cache, body, showReady));
    }
}

// Export and import react to a tap on the whole row. The reset row gets no tap handler, so a reset
// starts only from its button, and then only after the confirmation.
void SettingsSectionView::buildBackup(QVBoxLayout* column)
{
    column->addWidget(settingsSectionTitle(L::settingsBackupRestore()));
    auto* exportRow = new SettingsRow(QStringLiteral("upload_file"), l10n("settingsBackup.export"), {}, chevron(nullptr),
                                      [this] { exportSettings(); });
    exportRow->setObjectName(QStringLiteral("settings_export"));
    auto* importRow = new SettingsRow(QStringLiteral("download_for_offline"), l10n("settingsBackup.import"), {},
                                      chevron(nullptr), [this] { importSettings(); });
    importRow->setObjectName(QStringLiteral("settings_import"));
    auto* reset = new QPushButton(L::settingsResetDialogConfirm());
    reset->setObjectName(QStringLiteral("settings_reset_button"));
    reset->setFlat(true);
    reset->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppTheme::installed().scheme.error)));
    connect(reset, &QPushButton::clicked, this, &SettingsSectionView::showResetDialog);
    auto* resetRow = new SettingsRow(QStringLiteral("restart_alt"), l10n("settings.resetToDefaults"), {}, reset);
    resetRow->setObjectName(QStringLiteral("settings_reset"));
    column->addWidget(cardOf({exportRow, importRow, resetRow}));
}

// Runs to its end without a coroutine, so the view needs no guard here. An empty path counts as a
// cancelled picker and returns silently. The backup object is given both the preferences and the
// notifier and lives only for this call.
void SettingsSectionView::exportSettings()
{
    const QString path = m_context.desktop().pickSaveFile(this, l10n("settingsBackup.export"), SettingsBackup::defaultFileName());
    if (path.isEmpty())
        return;
    SettingsBackup backup(m_context.container->readShared(sharedPreferencesProvider), m_context.notifier);
    if (backup.exportTo(path))
        AppSnackBar::success(this, L::settingsExportSuccess());
    else
        AppSnackBar::error(this, L::settingsImportError());
}

// The file is chosen before the coroutine starts, so a cancelled picker costs nothing. Success and
// failure differ by the returned flag, and either notice is skipped if the section was left during
// the import.
void SettingsSectionView::importSettings()
{
    const QString path = m_context.desktop().pickOpenFile(this, l10n("settingsBackup.import"));
    if (path.isEmpty())
        return;
    auto run = [](QPointer<SettingsSectionView> self, std::shared_ptr<SettingsBackup> backup,
                  QString path) -> QCoro::Task<void> {
        QCoro::Task<bool> importing = backup->importFrom(path);
        const bool ok = co_await importing;
        if (!self)
            co_return;
        if (ok)
            AppSnackBar::success(self, L::settingsImportSuccess());
        else
            AppSnackBar::error(self, L::settingsImportError());
    };
    // Unlike the export, the import can be suspended, so the backup object is shared and handed to
    // the coroutine as a parameter. A local object would be destroyed when this method returns,
    // while the import may still be using it.
    auto backup = std::make_shared<SettingsBackup>(m_context.container->readShared(sharedPreferencesProvider),
                                                   m_context.notifier);
    detachTask(run(QPointer<SettingsSectionView>(this), backup, path));
}

// Asks, resets and reports, in this order, each step waiting for the one before. The notifier is
// passed as a shared pointer, so the reset can finish even if the view is destroyed during it.
void SettingsSectionView::showResetDialog()
{
    auto run = [](QPointer<SettingsSectionView> self, std::shared_ptr<SettingsNotifier> notifier) -> QCoro::Task<void> {
        QCoro::Task<bool> asking = AppConfirmDialog::show(self, L::settingsResetDialogTitle(),
                                                          L::settingsResetDialogMessage(), L::settingsResetDialogConfirm());
        const bool confirmed = co_await asking;
        // Only the answer is tested here and not the view, in contrast to the rows that clear
        // browsing data: a confirmed reset goes ahead even if the section has been left, and just
        // its notice is dropped.
        if (!confirmed)
            co_return;
        // The notice waits for the reset, so it never claims a reset that did not happen.
        QCoro::Task<bool> resetting = notifier->resetToDefaults();
        const bool reset = co_await resetting;
        if (!self)
            co_return;
        if (reset)
            AppSnackBar::success(self, L::settingsResetSuccess());
        else
            AppSnackBar::error(self, l10n("common.error"));
    };
    detachTask(run(QPointer<SettingsSectionView>(this), m_context.notifier));
}

} // namespace tarvo

/*
 * Draws the settings rows from scratch when something they show changes: a preferences signal, a
 * snooze handed to showSnooze, or the end of an on/off change. Each of these leads to rebuild,
 * which empties the column and reads the state again, so no row is updated in place. Clicks run
 * the other way, through coroutines that call the functions in Services. Those functions may be
 * empty and are checked before use, apart from the clock, which has a default.
 */
#include "features/floating_capture/presentation/floating_capture_settings_card.h"

#include "core/errors/caught_error_text.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/settings_row.h"
#include "features/floating_capture/presentation/capture_preferences_notifier.h"

#include <QFontMetrics>
#include <QLayoutItem>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo {

namespace {

constexpr int kActionMaxWidth = 132;

// A compact text button whose label stays on one line, cut with an ellipsis.
QPushButton* tileAction(const QString& label, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMaximumWidth(kActionMaxWidth);
    // 24 of the 132 pixels are kept free of text, so a label wider than 108 pixels is cut. The
    // whole label stays reachable in the tooltip and the accessible name.
    const int room = kActionMaxWidth - 24;
    button->setText(QFontMetrics(button->font()).elidedText(label, Qt::ElideRight, room));
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

} // namespace

FloatingCaptureSettingsCard::FloatingCaptureSettingsCard(Services services, QWidget* parent)
    : QFrame(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("floating_capture_settings_card"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Null preferences draw the card as switched off. The card is the connection's context, so the
    // lambda is not called once the card is destroyed.
    if (m_services.preferences)
        connect(m_services.preferences.get(), &CapturePreferencesNotifier::stateChanged, this, [this] { rebuild(); });
    rebuild();
}

void FloatingCaptureSettingsCard::showSnooze(const SnoozeState& state)
{
    m_snooze = state;
    rebuild();
}

// A snooze that no longer runs at the given moment reads as active capture, whatever else the
// state holds. The manual case comes before the timed one, so an end time stored beside
// untilManuallyResumed is not shown.
QString FloatingCaptureSettingsCard::statusText(const SnoozeState& state, const QDateTime& now)
{
    const bool manual = state.duration == SnoozeDuration::untilManuallyResumed;
    const bool timed = state.endsAt.has_value() && !manual;
    if (!state.isActive(now))
        return l10n("floatingCapture.statusActive");
    if (manual)
        return l10n("floatingCapture.statusManualSnooze");
    if (timed) {
        // Shown in local time with two digits each: an end at five past nine in the morning reads
        // 09:05.
        const QDateTime end = state.endsAt->toLocalTime();
        return l10n("floatingCapture.statusTimedSnooze",
                    {{QStringLiteral("time"), QStringLiteral("%1:%2")
                                                  .arg(end.time().hour(), 2, 10, QLatin1Char('0'))
                                                  .arg(end.time().minute(), 2, 10, QLatin1Char('0'))}});
    }
    return l10n("floatingCapture.statusActive");
}

void FloatingCaptureSettingsCard::rebuild()
{
    // takeAt hands over only the layout item. Deleting it leaves the widget a child of the card,
    // so the widget has to be removed separately.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        // Later: a row's own click may be what asked for the new rows.
        if (QWidget* widget = item->widget()) {
            // The old widget lives on until the event loop handles deleteLater. Hiding it keeps it
            // from showing beside the new rows, and clearing its name keeps a lookup by object
            // name from matching it.
            widget->hide();
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        delete item;
    }
    const bool enabled = m_services.preferences ? m_services.preferences->state().enabled : false;
    QPointer<FloatingCaptureSettingsCard> self(this);
    // Serves both the switch and a click on the row. The guarded pointer turns a call after the
    // card's end into nothing.
    auto set = [self](bool next) {
        if (self)
            QCoro::connect(self->onEnabledChanged(next), self.data(), [] {});
    };
    auto* toggle = new BrandSwitch(enabled, set);
    toggle->setObjectName(QStringLiteral("floating_capture_setting_switch"));
    auto* row = new SettingsRow(QStringLiteral("content_copy"), l10n("floatingCapture.settingsTitle"),
                                l10n("floatingCapture.settingsSubtitle"), toggle, [set, enabled] { set(!enabled); });
    row->setObjectName(QStringLiteral("floating_capture_setting"));
    m_column->addWidget(row);
    if (!enabled)
        return;

    // A snooze pushed through showSnooze wins; the engine is asked only until the first one
    // arrives.
    const SnoozeState snooze = m_snooze ? *m_snooze : (m_services.currentSnooze ? m_services.currentSnooze() : SnoozeState{});
    // Read once, so that the icon, the resume button and the status text agree even at the very
    // end of a snooze.
    const QDateTime now = m_services.clock();
    const bool snoozed = snooze.isActive(now);
    QPushButton* resume = nullptr;
    if (snoozed) {
        resume = tileAction(l10n("floatingCapture.actionResume"), QStringLiteral("floating_capture_resume"), this);
        connect(resume, &QPushButton::clicked, this, [this] { QCoro::connect(this->resume(), this, [] {}); });
    }
    m_column->addWidget(new SettingsRowDivider(this));
    auto* status = new SettingsRow(snoozed ? QStringLiteral("snooze_rounded") : QStringLiteral("notifications_active_rounded"),
                                   l10n("floatingCapture.statusLabel"), statusText(snooze, now), resume);
    status->setObjectName(QStringLiteral("floating_capture_status"));
    m_column->addWidget(status);

    m_column->addWidget(new SettingsRowDivider(this));
    QPushButton* reset = tileAction(l10n("floatingCapture.resetCooldownsAction"),
                                    QStringLiteral("floating_capture_reset_cooldowns"), this);
    connect(reset, &QPushButton::clicked, this, [this] { QCoro::connect(resetCooldowns(), this, [] {}); });
    auto* resetRow = new SettingsRow(QStringLiteral("refresh"), l10n("floatingCapture.resetCooldownsLabel"),
                                     l10n("floatingCapture.resetCooldownsSubtitle"), reset);
    resetRow->setObjectName(QStringLiteral("floating_capture_reset_row"));
    m_column->addWidget(resetRow);
}

QCoro::Task<void> FloatingCaptureSettingsCard::onEnabledChanged(bool value)
{
    // The card may be destroyed while the save or the engine is awaited. What is needed afterwards
    // is therefore copied into the coroutine's frame, and the card is reached again only through
    // this pointer.
    QPointer<FloatingCaptureSettingsCard> self(this);
    // Saving comes first and a failure here ends the action before the engine is touched.
    std::shared_ptr<CapturePreferencesNotifier> preferences = m_services.preferences;
    // The copy also keeps alive whatever the function has captured until its task has finished.
    std::function<QCoro::Task<>()> change = value ? m_services.start : m_services.pause;
    QCoro::Task<void> saving = preferences->setEnabled(value);
    co_await std::move(saving);
    if (!change)
        co_return;
    QString failure;
    try {
        QCoro::Task<> changing = change();
        co_await std::move(changing);
    } catch (...) {
        failure = caughtErrorText(std::current_exception());
    }
    if (!failure.isNull())
        appLogger().error(QStringLiteral("[CaptureSettings] toggle action failed"), failure);
    // Also reached when start or pause has thrown: the saved preference is not rolled back, and
    // the switch shows what the notifier holds.
    if (self)
        self->rebuild();
}

// Nothing is redrawn here; a changed snooze comes back through showSnooze.
QCoro::Task<void> FloatingCaptureSettingsCard::resume()
{
    try {
        if (m_services.resumeFromSnooze)
            m_services.resumeFromSnooze();
    } catch (...) {
        appLogger().error(QStringLiteral("[CaptureSettings] resume failed"), caughtErrorText(std::current_exception()));
    }
    co_return;
}

QCoro::Task<void> FloatingCaptureSettingsCard::resetCooldowns()
{
    try {
        if (m_services.resetCooldowns)
            m_services.resetCooldowns();
    } catch (...) {
        appLogger().error(QStringLiteral("[CaptureSettings] resetCooldowns failed"), caughtErrorText(std::current_exception()));
        // Leaves before the confirmation, so a failed reset is logged but not announced as done.
        co_return;
    }
    if (isVisible())
        AppSnackBar::info(this, l10n("floatingCapture.resetCooldownsDone"), std::nullopt, 2000);
    co_return;
}

} // namespace tarvo

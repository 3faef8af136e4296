/*
 * Keeps the on/off choice for floating capture in memory, fills it from the store once the event
 * loop runs, and writes later choices back. A read or write that throws is logged and leaves the
 * state in memory standing.
 */
#include "features/floating_capture/presentation/capture_preferences_notifier.h"

#include "core/errors/caught_error_text.h"
#include "core/logging/app_logger.h"

#include <QTimer>

namespace tarvo {

CapturePreferencesNotifier::CapturePreferencesNotifier(std::shared_ptr<CapturePreferencesStore> store, QObject* parent)
    : QObject(parent), m_store(std::move(store))
{
    // The load settles after construction, so a choice made first wins over it.
    QTimer::singleShot(0, this, &CapturePreferencesNotifier::load);
}

void CapturePreferencesNotifier::load()
{
    if (m_settled)
        return;
    try {
        const CapturePreferences loaded = m_store->read();
        m_settled = true;
        if (loaded != m_state) {
            m_state = loaded;
            Q_EMIT stateChanged(m_state);
        }
    } catch (...) {
        m_settled = true;
        appLogger().warning(QStringLiteral("[CapturePrefs] initial load failed, keeping defaults"),
                            caughtErrorText(std::current_exception()));
    }
}

QCoro::Task<void> CapturePreferencesNotifier::setEnabled(bool enabled)
{
    // Settling first makes a load still waiting in the event loop return early.
    m_settled = true;
    const CapturePreferences next{enabled};
    const bool changed = next != m_state;
    m_state = next;
    if (changed)
        Q_EMIT stateChanged(m_state);
    // The write comes after the signal and runs even for an unchanged value. If it fails,
    // listeners keep the choice for this run.
    try {
        m_store->write(m_state);
    } catch (...) {
        appLogger().warning(QStringLiteral("[CapturePrefs] persist failed"), caughtErrorText(std::current_exception()));
    }
    co_return;
}

} // namespace tarvo

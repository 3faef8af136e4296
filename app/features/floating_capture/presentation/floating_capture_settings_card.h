#pragma once

#include "core/utils/clock.h"
#include "features/floating_capture/domain/snooze_duration.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>

class QPushButton;
class QVBoxLayout;

namespace tarvo {

class CapturePreferencesNotifier;
class BrandSwitch;

// The settings block of floating capture: the on/off switch and, while on, whether capture is
// snoozed (with a way to resume) and the reset of the repeat cooldowns. It holds no state of its
// own: it draws the preferences and the latest snooze, and acts on the capture's owners.
class FloatingCaptureSettingsCard : public QFrame {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<CapturePreferencesNotifier> preferences;
        // The engine's snooze before the stream has told one.
        std::function<SnoozeState()> currentSnooze;
        std::function<void()> resumeFromSnooze;
        std::function<void()> resetCooldowns;
        // The capture lifecycle's start and pause.
        std::function<QCoro::Task<>()> start;
        std::function<QCoro::Task<>()> pause;
        TimeSource clock = systemTimeSource();
    };

    explicit FloatingCaptureSettingsCard(Services services, QWidget* parent = nullptr);

    // The latest snooze of the engine's stream; the card is drawn again from it.
    void showSnooze(const SnoozeState& state);
    // The status text of a snooze at that moment.
    static QString statusText(const SnoozeState& state, const QDateTime& now);

private:
    void rebuild();
    QCoro::Task<void> onEnabledChanged(bool value);
    QCoro::Task<void> resume();
    QCoro::Task<void> resetCooldowns();

    Services m_services;
    std::optional<SnoozeState> m_snooze;
    QVBoxLayout* m_column = nullptr;
};

} // namespace tarvo

#pragma once

#include "features/floating_capture/domain/snooze_duration.h"

#include <QObject>

#include <memory>

namespace tarvo {

class PreferencesStore;

// Where the engine keeps its snooze.
class SnoozeStore {
public:
    virtual ~SnoozeStore() = default;
    virtual SnoozeState read() = 0;
    virtual void write(const SnoozeState& state) = 0;
};

// The snooze under "floating_capture.snooze_state.v1"; the inactive state removes the key.
class SharedPreferencesSnoozeStore final : public SnoozeStore {
public:
    static inline const QString kKey = QStringLiteral("floating_capture.snooze_state.v1");
    explicit SharedPreferencesSnoozeStore(std::shared_ptr<PreferencesStore> preferences);
    SnoozeState read() override;
    // Throws when the value cannot be written.
    void write(const SnoozeState& state) override;

private:
    std::shared_ptr<PreferencesStore> m_preferences;
};

class CapturePreferencesStore {
public:
    virtual ~CapturePreferencesStore() = default;
    virtual CapturePreferences read() = 0;
    virtual void write(const CapturePreferences& preferences) = 0;
};

// The capture preferences under "floating_capture.preferences.v1"; a damaged value reads as on.
class SharedPreferencesCapturePreferencesStore final : public CapturePreferencesStore {
public:
    static inline const QString kKey = QStringLiteral("floating_capture.preferences.v1");
    explicit SharedPreferencesCapturePreferencesStore(std::shared_ptr<PreferencesStore> preferences);
    CapturePreferences read() override;
    void write(const CapturePreferences& preferences) override;

private:
    std::shared_ptr<PreferencesStore> m_preferences;
};

} // namespace tarvo

#pragma once

#include "features/settings/domain/entities/settings_state.h"

#include <QObject>

namespace tarvo {

// The user's settings as the download queue follows them: the current value, and every
// replacement with the value before it. The composition root feeds it from the settings holder.
class DownloadQueueSettings : public QObject {
    Q_OBJECT
public:
    explicit DownloadQueueSettings(SettingsState initial = {}, QObject* parent = nullptr)
        : QObject(parent), m_current(std::move(initial))
    {
    }

    const SettingsState& current() const { return m_current; }

    // Announces next when it differs from the current value.
    void update(const SettingsState& next)
    {
        if (next == m_current)
            return;
        const SettingsState previous = m_current;
        m_current = next;
        Q_EMIT changed(previous, m_current);
    }

Q_SIGNALS:
    void changed(const SettingsState& previous, const SettingsState& next);

private:
    SettingsState m_current;
};

} // namespace tarvo

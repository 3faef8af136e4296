#pragma once

#include "core/providers/provider_container.h"
#include "features/settings/domain/entities/settings_section.h"

#include <QObject>

#include <optional>

namespace tarvo {

// A one-shot request to open the settings at a section; the settings screen takes it and clears it.
class SettingsInitialSection : public QObject {
    Q_OBJECT
public:
    std::optional<SettingsSection> value() const { return m_value; }
    void set(std::optional<SettingsSection> section)
    {
        if (section == m_value)
            return;
        m_value = section;
        Q_EMIT changed();
    }
    // The pending section, cleared.
    std::optional<SettingsSection> take()
    {
        const auto section = m_value;
        set(std::nullopt);
        return section;
    }

Q_SIGNALS:
    void changed();

private:
    std::optional<SettingsSection> m_value;
};

inline const Provider<SettingsInitialSection> settingsInitialSectionProvider{
    [](ProviderRef&) { return std::make_shared<SettingsInitialSection>(); }, "settingsInitialSectionProvider"};

} // namespace tarvo

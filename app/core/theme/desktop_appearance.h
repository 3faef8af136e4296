#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace tarvo {

// What the desktop asks of applications: dark colours, high contrast, no animations. Read from the
// freedesktop appearance portal over the session bus (and followed while it changes); each value
// can be overridden, which tests and the component gallery do. Without a bus or a portal every
// request is "no".
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    static DesktopAppearance& instance();

    bool prefersDark() const { return m_darkOverride.value_or(m_portalDark); }
    bool highContrast() const { return m_contrastOverride.value_or(m_portalHighContrast); }
    bool animationsDisabled() const { return m_animationsOverride.value_or(m_portalNoAnimations); }

    void setDarkOverride(std::optional<bool> dark);
    void setHighContrastOverride(std::optional<bool> highContrast);
    void setAnimationsDisabledOverride(std::optional<bool> disabled);

    // Asks the portal again (the first read happens on first use, outside tests).
    void refresh();

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    DesktopAppearance();
    void apply(const QString& ns, const QString& key, const QVariant& value);

    bool m_portalDark = false;
    bool m_portalHighContrast = false;
    bool m_portalNoAnimations = false;
    std::optional<bool> m_darkOverride;
    std::optional<bool> m_contrastOverride;
    std::optional<bool> m_animationsOverride;
};

} // namespace tarvo

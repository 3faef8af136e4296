/*
 * Mirrors three desktop settings from the portal into flags and announces changes through one
 * signal. The constructor subscribes to the portal's change signal and then reads the current
 * values; replies and later signals both pass through unwrap into apply, which emits only when a
 * flag flips. Overrides are stored apart from the portal flags, so portal updates go on being
 * recorded underneath them.
 */
#include "core/theme/desktop_appearance.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>

namespace tarvo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");

// The portal wraps each value in one or two variants.
QVariant unwrap(QVariant value)
{
    // A reply holding a variant in a variant around 1 takes two passes; a plain value takes none.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopAppearance& DesktopAppearance::instance()
{
    // Never deleted, so references to it stay valid through static destruction at exit.
    static DesktopAppearance* appearance = new DesktopAppearance();
    return *appearance;
}

DesktopAppearance::DesktopAppearance()
{
    // Without a session bus (as under the test harness, which points it nowhere) the desktop's
    // defaults hold.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribing before the first read leaves no gap in which a change could be missed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    refresh();
}

void DesktopAppearance::refresh()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface portal(kService, kPath, kInterface, bus);
    if (!portal.isValid())
        return;
    // In milliseconds, for each call: the reads block the calling thread one after another, so
    // three unanswered ones take about three seconds.
    portal.setTimeout(1000);
    const std::pair<QString, QString> reads[] = {{kAppearance, QStringLiteral("color-scheme")},
                                                 {kAppearance, QStringLiteral("contrast")},
                                                 {kGnomeInterface, QStringLiteral("enable-animations")}};
    for (const auto& [ns, key] : reads) {
        const QDBusMessage reply = portal.call(QStringLiteral("Read"), ns, key);
        // A failed read leaves its flag as it was and does not stop the remaining keys.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            apply(ns, key, unwrap(reply.arguments().constFirst()));
    }
}

void DesktopAppearance::onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value)
{
    apply(ns, key, unwrap(value.variant()));
}

void DesktopAppearance::apply(const QString& ns, const QString& key, const QVariant& value)
{
    bool changedNow = false;
    auto set = [&changedNow](bool& field, bool v) {
        changedNow = changedNow || field != v;
        field = v;
    };
    // A value that is not a number converts to 0 and so counts as no preference.
    if (ns == kAppearance && key == QLatin1String("color-scheme"))
        set(m_portalDark, value.toUInt() == 1); // 1: prefer dark, 2: prefer light, 0: no preference
    else if (ns == kAppearance && key == QLatin1String("contrast"))
        set(m_portalHighContrast, value.toUInt() == 1);
    else if (ns == kGnomeInterface && key == QLatin1String("enable-animations"))
        set(m_portalNoAnimations, !value.toBool());
    // This fires even while an override hides the new portal value from the getters.
    if (changedNow)
        Q_EMIT changed();
}

void DesktopAppearance::setDarkOverride(std::optional<bool> dark)
{
    // An empty optional hands the answer back to the latest portal value.
    m_darkOverride = dark;
    Q_EMIT changed();
}

void DesktopAppearance::setHighContrastOverride(std::optional<bool> highContrast)
{
    m_contrastOverride = highContrast;
    Q_EMIT changed();
}

void DesktopAppearance::setAnimationsDisabledOverride(std::optional<bool> disabled)
{
    m_animationsOverride = disabled;
    Q_EMIT changed();
}

} // namespace tarvo

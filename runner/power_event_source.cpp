/*
 * Subscribes once, in the constructor, to logind's PrepareForSleep on the system bus and passes
 * each change on as a text event; a failed subscription is not tried again.
 */
#include "power_event_source.h"

#include <QDBusConnection>

namespace tarvo {

PowerEventSource::PowerEventSource(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        m_connected = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                  QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                                  this, SLOT(onPrepareForSleep(bool)));
}

void PowerEventSource::onPrepareForSleep(bool sleeping)
{
    // PrepareForSleep carries true before sleep and false after waking.
    Q_EMIT powerEvent(sleeping ? QStringLiteral("suspend") : QStringLiteral("resume"));
}

} // namespace tarvo

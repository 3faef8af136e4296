/*
 * Turns the state wanted through setHeld into at most one Inhibit request under way at a time. The
 * screen saver service is asked first, and logind only after that call has answered with an error.
 * Answers arrive through the event loop, so each is checked against m_held, which may have changed
 * since the request went out. letGo gives back whatever is in hand, on release, on destruction and
 * when an answer comes too late.
 */
#include "core/platform/display_sleep_inhibitor.h"

#include "core/logging/app_logger.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace tarvo {

namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindInterface = QStringLiteral("org.freedesktop.login1.Manager");

QString applicationName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Tarvo") : name;
}

} // namespace

DisplaySleepInhibitor::DisplaySleepInhibitor(QString reason, QDBusConnection sessionBus, std::optional<QDBusConnection> systemBus,
                                             QObject* parent)
    : QObject(parent), m_reason(std::move(reason)), m_session(std::move(sessionBus)), m_system(std::move(systemBus))
{
}

DisplaySleepInhibitor::~DisplaySleepInhibitor()
{
    m_held = false;
    // letGo announces the end of an inhibition; blocked here, no listener is called with an object
    // that is being destroyed.
    blockSignals(true);
    letGo();
}

void DisplaySleepInhibitor::setHeld(bool held)
{
    // Only a change acts. Released and held again while a request is still out, the object sends
    // no second one: ask returns at m_asking, and the answer then finds m_held true and is kept.
    if (held == m_held)
        return;
    m_held = held;
    if (held)
        ask();
    else
        letGo();
}

void DisplaySleepInhibitor::ask()
{
    // One request at a time: its answer sees whether the hold is still wanted.
    if (m_asking || inhibiting())
        return;
    // A session without a bus has no desktop to ask.
    if (!m_session.isConnected())
        return;
    m_asking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface, QStringLiteral("Inhibit"));
    call << applicationName() << m_reason;
    auto* watcher = new QDBusPendingCallWatcher(m_session.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        // Cleared before anything else, since both the fallback to logind and a later hold depend
        // on no request being marked as out.
        m_asking = false;
        const QDBusPendingReply<uint> reply = *answered;
        if (reply.isError()) {
            askLogind();
            return;
        }
        m_cookie = reply.value();
        // Released while the answer was on its way: the cookie goes straight back.
        if (!m_held) {
            letGo();
            return;
        }
        Q_EMIT inhibitingChanged(true);
    });
}

void DisplaySleepInhibitor::askLogind()
{
    // The hold may have ended while the screen saver's error was on its way; logind is then not
    // bothered.
    if (!m_held)
        return;
    if (!m_system)
        m_system = QDBusConnection::systemBus();
    if (!m_system->isConnected())
        return;
    m_asking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << applicationName() << m_reason << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(m_system->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *answered;
        if (reply.isError()) {
            appLogger().info(QStringLiteral("[Display] no idle inhibition on this desktop: ") + reply.error().message());
            return;
        }
        // The descriptor itself is the lock: logind keeps the display from idling for as long as
        // this member holds it open.
        m_idleLock = reply.value();
        if (!m_held) {
            letGo();
            return;
        }
        Q_EMIT inhibitingChanged(true);
    });
}

void DisplaySleepInhibitor::letGo()
{
    // Read before the cookie and the lock are cleared, as afterwards it would be false every time
    // and no listener would hear of the release.
    const bool was = inhibiting();
    if (m_cookie) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface, QStringLiteral("UnInhibit"));
        call << *m_cookie;
        // The answer is not waited for, so a release never blocks the caller, not even in the
        // destructor.
        m_session.asyncCall(call);
        m_cookie.reset();
    }
    // The lock ends when its last descriptor closes.
    m_idleLock = QDBusUnixFileDescriptor();
    if (was)
        Q_EMIT inhibitingChanged(false);
}

} // namespace tarvo

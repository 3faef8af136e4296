#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

class QProcess;

namespace tarvo::test {

namespace notification_daemon {

// The mock notification daemon of python3-dbusmock's "notification_daemon" template.
inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
inline const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

struct Call {
    QString method;
    QVariantList args;
};

// The calls the mock daemon received, in order.
inline std::vector<Call> callsOf(QDBusConnection& bus)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kMock, QStringLiteral("GetCalls"));
    QDBusMessage reply = bus.call(message, QDBus::Block, 5000);
    std::vector<Call> calls;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return calls;
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        list.beginStructure();
        quint64 timestamp = 0;
        QString method;
        list >> timestamp >> method;
        QVariantList args;
        list.beginArray();
        while (!list.atEnd()) {
            QDBusVariant value;
            list >> value;
            args << value.variant();
        }
        list.endArray();
        list.endStructure();
        calls.push_back({method, args});
    }
    list.endArray();
    return calls;
}

inline std::vector<Call> callsNamed(QDBusConnection& bus, const QString& method)
{
    std::vector<Call> out;
    for (const Call& call : callsOf(bus))
        if (call.method == method)
            out.push_back(call);
    return out;
}

} // namespace notification_daemon

// The mock notification daemon on the session bus this process already has (a program test's
// inner session): started on construction, stopped with the object.
class SessionNotificationDaemon {
public:
    SessionNotificationDaemon();
    ~SessionNotificationDaemon();
    // Whether the daemon owns its bus name.
    bool isUp() const { return m_up; }
    // The summaries (titles) of the notices shown so far, in order.
    QStringList summaries();

private:
    std::unique_ptr<QProcess> m_process;
    bool m_up = false;
};

} // namespace tarvo::test

#include "core/network/network_manager_client.h"

#include "core/logging/app_logger.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace tarvo {

namespace {

const QString kNmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kNmInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNmActiveConnectionInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kNmPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Answers come within milliseconds; one that does not hands over to the routing table.
constexpr int kNmAnswerTimeoutMs = 3000;

// A D-Bus variant as QtDBus hands it over: wrapped in QDBusVariant, or already plain.
QVariant nmUnwrapped(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

QString nmObjectPath(const QVariant& value)
{
    const QVariant plain = nmUnwrapped(value);
    if (plain.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return plain.value<QDBusObjectPath>().path();
    return plain.toString();
}

} // namespace

NetworkManagerClient::NetworkManagerClient(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected()) {
        m_presence = Presence::Absent;
        return;
    }
    m_watcher = new QDBusServiceWatcher(kNmService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty())
                    leave();
                else
                    ask();
            });
    // Matched on path and interface only, the sender checked in the slot: a match on the
    // well-known name would make QtDBus ask the bus for its owner and wait for the answer.
    m_bus.connect(QString(), kNmPath, kNmInterface, QStringLiteral("StateChanged"), this,
                  SLOT(onStateChanged(uint, QDBusMessage)));
    m_bus.connect(QString(), kNmPath, kNmPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    ask();
}

std::optional<bool> NetworkManagerClient::online() const
{
    if (m_presence != Presence::Present || !m_state)
        return std::nullopt;
    return onlineInState(*m_state);
}

std::optional<bool> NetworkManagerClient::wifi() const
{
    if (m_presence != Presence::Present)
        return std::nullopt;
    if (m_primary.isEmpty() || m_primary == QLatin1String("/"))
        return false;
    if (!m_primaryType)
        return std::nullopt;
    return *m_primaryType == QLatin1String("802-11-wireless");
}

std::optional<bool> NetworkManagerClient::onlineInState(uint state)
{
    switch (state) {
    case 10: // asleep
    case 20: // disconnected
    case 30: // disconnecting
        return false;
    case 40: // connecting
    case 50: // connected, local only
    case 60: // connected, site only
    case 70: // connected, global
        return true;
    default:
        return std::nullopt;
    }
}

void NetworkManagerClient::ask()
{
    const quint64 generation = ++m_generation;
    m_pendingAsk = generation;
    QDBusMessage call = QDBusMessage::createMethodCall(kNmService, kNmPath, kNmPropertiesInterface,
                                                       QStringLiteral("GetAll"));
    call.setArguments({kNmInterface});
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kNmAnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* finished) { onAnswer(finished, generation); });
}

void NetworkManagerClient::onAnswer(QDBusPendingCallWatcher* call, quint64 generation)
{
    call->deleteLater();
    const bool answered = generation == m_pendingAsk;
    if (answered)
        m_pendingAsk = 0;
    if (generation == m_generation)
        takeAnswer(call->reply());
    // A signal that came while the question was out was dropped, and the answer may be older than
    // it (or a failure of a manager that was not up yet): one more question catches up.
    if (answered && std::exchange(m_signalWhileAsking, false))
        ask();
}

void NetworkManagerClient::takeAnswer(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QString name = reply.errorName();
        // Not running is the common case on a system without it; anything else is worth a line.
        if (name != QDBusError::errorString(QDBusError::ServiceUnknown) &&
            name != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") && !std::exchange(m_loggedFailure, true))
            appLogger().warning(QStringLiteral("NetworkManager did not tell its state: ") + name, reply.errorMessage());
        leave();
        return;
    }
    m_owner = reply.service();
    m_presence = Presence::Present;
    m_state.reset();
    m_primary.clear();
    m_primaryType.reset();
    applyProperties(qdbus_cast<QVariantMap>(reply.arguments().value(0)));
    Q_EMIT changed();
}

void NetworkManagerClient::leave()
{
    ++m_generation;
    ++m_primaryGeneration;
    m_owner.clear();
    m_state.reset();
    m_primary.clear();
    m_primaryType.reset();
    if (std::exchange(m_presence, Presence::Absent) != Presence::Absent)
        Q_EMIT changed();
}

bool NetworkManagerClient::fromManager(const QDBusMessage& message) const
{
    return m_presence == Presence::Present && !m_owner.isEmpty() && message.service() == m_owner;
}

void NetworkManagerClient::askAgainIfAbsent()
{
    // A manager that has taken its name before its objects were up (or answered too slowly on a
    // loaded machine) failed the question asked when the name appeared; its name does not change
    // again, so without a new question its word would be lost until it restarts. Its signals say it
    // is up now; what they carry is read from its answer, whose sender is checked as always.
    if (m_presence == Presence::Present)
        return;
    if (m_pendingAsk != 0)
        m_signalWhileAsking = true;
    else
        ask();
}

void NetworkManagerClient::onStateChanged(uint state, const QDBusMessage& message)
{
    if (!fromManager(message)) {
        askAgainIfAbsent();
        return;
    }
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT changed();
}

void NetworkManagerClient::onPropertiesChanged(const QString& interface, const QVariantMap& properties,
                                               const QStringList& invalidated, const QDBusMessage& message)
{
    Q_UNUSED(invalidated);
    if (interface != kNmInterface)
        return;
    if (!fromManager(message)) {
        askAgainIfAbsent();
        return;
    }
    const std::optional<uint> state = m_state;
    const QString primary = m_primary;
    applyProperties(properties);
    if (m_state != state || m_primary != primary)
        Q_EMIT changed();
}

void NetworkManagerClient::applyProperties(const QVariantMap& properties)
{
    const auto state = properties.constFind(QStringLiteral("State"));
    if (state != properties.constEnd()) {
        bool ok = false;
        const uint value = nmUnwrapped(*state).toUInt(&ok);
        if (ok)
            m_state = value;
    }
    const auto primary = properties.constFind(QStringLiteral("PrimaryConnection"));
    if (primary != properties.constEnd())
        followPrimary(nmObjectPath(*primary));
}

void NetworkManagerClient::followPrimary(const QString& path)
{
    if (path == m_primary)
        return;
    m_primary = path;
    m_primaryType.reset();
    const quint64 generation = ++m_primaryGeneration;
    if (path.isEmpty() || path == QLatin1String("/"))
        return;
    // An active connection keeps its kind for its life: it is read once per primary connection.
    QDBusMessage call = QDBusMessage::createMethodCall(m_owner, path, kNmPropertiesInterface, QStringLiteral("Get"));
    call.setArguments({kNmActiveConnectionInterface, QStringLiteral("Type")});
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kNmAnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (generation != m_primaryGeneration)
            return;
        const QDBusMessage reply = finished->reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            // The connection may be gone already; its successor is announced.
            return;
        }
        m_primaryType = nmUnwrapped(reply.arguments().value(0)).toString();
        Q_EMIT changed();
    });
}

} // namespace tarvo

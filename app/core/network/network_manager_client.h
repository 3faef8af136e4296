#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace tarvo {

// NetworkManager's view of the connectivity, read over D-Bus without waiting on a reply and
// followed through its change signals: its global state, and the kind of its primary connection.
class NetworkManagerClient : public QObject {
    Q_OBJECT
public:
    enum class Presence { Asking, Present, Absent };

    explicit NetworkManagerClient(const QDBusConnection& bus, QObject* parent = nullptr);

    // Absent when no one holds NetworkManager's name on the bus, or it did not answer.
    Presence presence() const { return m_presence; }
    // nullopt unless present, and for a state NetworkManager itself calls unknown.
    std::optional<bool> online() const;
    // Whether the primary connection is a Wi-Fi one (no primary connection: false); nullopt unless
    // present or while its kind is not known.
    std::optional<bool> wifi() const;

    // What a global state says of reachability: only a system with no connection at all (asleep,
    // disconnected, disconnecting) is offline; a local or site-only connection may still reach a
    // server on the network. nullopt for the unknown state and any this client does not know.
    static std::optional<bool> onlineInState(uint state);

Q_SIGNALS:
    // Its presence, state or connection kind changed.
    void changed();

private Q_SLOTS:
    void onStateChanged(uint state, const QDBusMessage& message);
    void onPropertiesChanged(const QString& interface, const QVariantMap& properties, const QStringList& invalidated,
                             const QDBusMessage& message);

private:
    void ask();
    void onAnswer(QDBusPendingCallWatcher* call, quint64 generation);
    void takeAnswer(const QDBusMessage& reply);
    void leave();
    void askAgainIfAbsent();
    void followPrimary(const QString& path);
    void applyProperties(const QVariantMap& properties);
    bool fromManager(const QDBusMessage& message) const;

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    Presence m_presence = Presence::Asking;
    // The unique name of the process that answered: signals from anyone else are not its.
    QString m_owner;
    std::optional<uint> m_state;
    QString m_primary;
    std::optional<QString> m_primaryType;
    // Replies to an earlier question (before NetworkManager left or the primary connection moved)
    // are dropped.
    quint64 m_generation = 0;
    quint64 m_primaryGeneration = 0;
    // The generation of the question still waiting for its answer; 0 when none waits.
    quint64 m_pendingAsk = 0;
    // A signal from someone not yet known as the manager came while a question was out.
    bool m_signalWhileAsking = false;
    bool m_loggedFailure = false;
};

} // namespace tarvo

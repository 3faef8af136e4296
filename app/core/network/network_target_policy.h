#pragma once

#include <QCoroTask>

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tarvo {

// Where an address leads, for a fetch that someone else (a web page, a media list) asked for.
enum class AddressReach {
    publicNetwork,
    // Loopback and the private ranges: this machine or its own network.
    localNetwork,
    // Link-local, unspecified, multicast, broadcast and reserved addresses: never fetched on
    // anyone's behalf (cloud metadata services live there; "0.0.0.0" and "::" reach this machine).
    never,
};

// What a page may make this program fetch: an address of its own kind or a public one. The rule is
// judged on addresses, never on how a host is written, so every client asks it with what it is
// about to connect to.
class NetworkTargetPolicy {
public:
    struct Verdict {
        bool allowed = false;
        // A short reason for the log when refused ("link-local address", "local address for a public page").
        QString reason;
        // The addresses the host resolved to (all of them judged); empty for a refusal before resolving.
        QList<QHostAddress> addresses;
    };

    // An IPv4 address written inside IPv6 (::ffff:a.b.c.d) counts as that IPv4 address.
    static AddressReach reachOf(const QHostAddress& address);
    // The reach of a host as written, without asking any resolver: a literal address's reach
    // (brackets allowed), "localhost" names (with or without trailing dots) local; none for a
    // name that must be resolved.
    static std::optional<AddressReach> writtenReach(const QString& host);
    // The worst reach among the addresses (none for an empty list).
    static std::optional<AddressReach> worstReach(const QList<QHostAddress>& addresses);
    // A target of this reach, for a page whose own addresses have pageReach (none: no page).
    static bool allows(AddressReach target, std::optional<AddressReach> pageReach);

    // Every address the host resolves to (a literal needs no resolver); empty when it does not resolve.
    static QCoro::Task<QList<QHostAddress>> resolve(QString host);
    // A resolver of a test's own, asked before the system's: the addresses it gives for a host, or
    // none to leave that host to the system. Empty: the system's alone.
    using StandInResolver = std::function<std::optional<QList<QHostAddress>>(const QString& host)>;
    static void setStandInResolver(StandInResolver resolver);
    // The verdict for fetching target on behalf of page (none or empty: nobody's page): both hosts
    // are resolved, and every address of the target must be allowed. A target that does not
    // resolve here is allowed: nothing connects to it from this machine.
    static QCoro::Task<Verdict> judge(QUrl target, std::optional<QUrl> page);
    // The same for a host already resolved (each hop of a client that connects itself).
    static Verdict judgeAddresses(const QList<QHostAddress>& targetAddresses, std::optional<AddressReach> pageReach);
    // The reach of a page (none when it has no host or does not resolve).
    static QCoro::Task<std::optional<AddressReach>> pageReach(std::optional<QUrl> page);
    // Only the address forms written in the URL that are never a target, for roads that start
    // downloads without a page (no resolver is asked).
    static bool isNeverTargetAsWritten(const QUrl& target);
    // The same judged on the addresses too, for links a user pasted or a capture took (no page):
    // written as such a form, or resolving to one, the target is never fetched.
    static QCoro::Task<bool> isNeverTarget(QUrl target);
    // The error text of such a refusal.
    static QString neverTargetMessage();
};

} // namespace tarvo

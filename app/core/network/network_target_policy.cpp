#include "core/network/network_target_policy.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QHostInfo>
#include <QPromise>

#include <memory>
#include <mutex>

namespace tarvo {

namespace {

AddressReach reachOfIPv4(quint32 v4)
{
    const auto in = [v4](quint32 network, int bits) { return (v4 >> (32 - bits)) == (network >> (32 - bits)); };
    // 0.0.0.0/8 ("this network") reaches this machine; 240.0.0.0/4 is reserved, its top the broadcast.
    if (in(0x00000000u, 8) || in(0xA9FE0000u, 16) || in(0xE0000000u, 4) || in(0xF0000000u, 4))
        return AddressReach::never;
    if (in(0x7F000000u, 8) || in(0x0A000000u, 8) || in(0xAC100000u, 12) || in(0xC0A80000u, 16) || in(0x64400000u, 10))
        return AddressReach::localNetwork;
    return AddressReach::publicNetwork;
}

// Brings the spellings of one host to one form, so "LocalHost." compares equal to "localhost" and
// "[::1]" becomes "::1", which QHostAddress can parse.
QString bareHost(const QString& host)
{
    QString bare = host.trimmed().toLower();
    if (bare.startsWith(u'[') && bare.endsWith(u']'))
        bare = bare.mid(1).chopped(1);
    while (bare.endsWith(u'.'))
        bare.chop(1);
    return bare;
}

std::mutex& standInMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the shared object, so a caller must hold standInMutex() for as long as it
// uses it.
NetworkTargetPolicy::StandInResolver& standIn()
{
    static NetworkTargetPolicy::StandInResolver resolver;
    return resolver;
}

QString reachReason(AddressReach reach, bool pageGiven)
{
    if (reach == AddressReach::never)
        return QStringLiteral("link-local, unspecified, multicast or reserved address");
    return pageGiven ? QStringLiteral("local address for a page that is not local") : QStringLiteral("local address");
}

} // namespace

AddressReach NetworkTargetPolicy::reachOf(const QHostAddress& address)
{
    if (address.isNull())
        return AddressReach::never;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return reachOfIPv4(v4);
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return AddressReach::never;
    // Must come before the zero-prefix test: ::1 also starts with twelve zero bytes and would
    // otherwise be refused as never.
    if (address.isLoopback())
        return AddressReach::localNetwork;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    bool zeroPrefix = true; // ::/96 other than ::1: unspecified and the retired IPv4-compatible form
    for (int i = 0; i < 12 && zeroPrefix; ++i)
        zeroPrefix = bytes[i] == 0;
    // The mask keeps the top two bits of the second byte, so fe80 through febf all count as
    // link-local (0x90 & 0xC0 is 0x80). A first byte of 0xFF is multicast.
    if (zeroPrefix || bytes[0] == 0xFF || (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80))
        return AddressReach::never;
    // fc00::/7 unique local, fec0::/10 the retired site-local range.
    if ((bytes[0] & 0xFE) == 0xFC || (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0xC0))
        return AddressReach::localNetwork;
    return AddressReach::publicNetwork;
}

std::optional<AddressReach> NetworkTargetPolicy::writtenReach(const QString& host)
{
    const QString bare = bareHost(host);
    if (bare.isEmpty())
        return std::nullopt;
    // The dot in the suffix matters: "app.localhost" is local, "mylocalhost" is an ordinary name.
    if (bare == u"localhost" || bare.endsWith(u".localhost"))
        return AddressReach::localNetwork;
    QHostAddress address;
    if (!address.setAddress(bare))
        return std::nullopt;
    return reachOf(address);
}

std::optional<AddressReach> NetworkTargetPolicy::worstReach(const QList<QHostAddress>& addresses)
{
    std::optional<AddressReach> worst;
    for (const QHostAddress& address : addresses) {
        const AddressReach reach = reachOf(address);
        if (!worst || int(reach) > int(*worst))
            worst = reach;
    }
    return worst;
}

bool NetworkTargetPolicy::allows(AddressReach target, std::optional<AddressReach> pageReach)
{
    switch (target) {
    case AddressReach::publicNetwork: return true;
    // An empty pageReach compares unequal, so without a page a local target is refused.
    case AddressReach::localNetwork: return pageReach == AddressReach::localNetwork;
    case AddressReach::never: return false;
    }
    return false;
}

void NetworkTargetPolicy::setStandInResolver(StandInResolver resolver)
{
    std::lock_guard lock(standInMutex());
    standIn() = std::move(resolver);
}

QCoro::Task<QList<QHostAddress>> NetworkTargetPolicy::resolve(QString host)
{
    const QString bare = bareHost(host);
    if (bare.isEmpty())
        co_return QList<QHostAddress>{};
    QHostAddress literal;
    if (literal.setAddress(bare))
        co_return QList<QHostAddress>{literal};
    {
        std::lock_guard lock(standInMutex());
        if (standIn())
            if (std::optional<QList<QHostAddress>> given = standIn()(bare))
                co_return *given;
    }
    auto promise = std::make_shared<QPromise<QList<QHostAddress>>>();
    QFuture<QList<QHostAddress>> future = promise->future();
    promise->start();
    // The callback runs in the application object's thread, so that thread's event loop must be
    // running for the await to end. The callback shares ownership of the promise.
    QHostInfo::lookupHost(bare, QCoreApplication::instance(), [promise](const QHostInfo& info) {
        // A failed lookup becomes an empty list, not an error, so the awaiting side gets one
        // result either way.
        promise->addResult(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
        promise->finish();
    });
    QList<QHostAddress> addresses = co_await future;
    // A resolver that does not know a "localhost" name still means this machine by it.
    if (addresses.isEmpty() && writtenReach(bare) == AddressReach::localNetwork)
        addresses << QHostAddress(QHostAddress::LocalHost);
    co_return addresses;
}

NetworkTargetPolicy::Verdict NetworkTargetPolicy::judgeAddresses(const QList<QHostAddress>& targetAddresses,
                                                                 std::optional<AddressReach> pageReach)
{
    Verdict verdict;
    verdict.addresses = targetAddresses;
    const std::optional<AddressReach> worst = worstReach(targetAddresses);
    // No addresses means no worst reach, and that is allowed. A refusal therefore implies that
    // worst holds a value, which the next lines dereference.
    verdict.allowed = !worst || allows(*worst, pageReach);
    if (!verdict.allowed)
        verdict.reason = reachReason(*worst, pageReach.has_value());
    return verdict;
}

QCoro::Task<std::optional<AddressReach>> NetworkTargetPolicy::pageReach(std::optional<QUrl> page)
{
    if (!page || !page->isValid() || page->host().isEmpty())
        co_return std::nullopt;
    QCoro::Task<QList<QHostAddress>> resolving = resolve(page->host());
    const QList<QHostAddress> addresses = co_await resolving;
    co_return worstReach(addresses);
}

QCoro::Task<NetworkTargetPolicy::Verdict> NetworkTargetPolicy::judge(QUrl target, std::optional<QUrl> page)
{
    // Starts as refused, so the early returns below need to set just the reason.
    Verdict verdict;
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        verdict.reason = QStringLiteral("not a web address");
        co_return verdict;
    }
    // A written form that is never a target needs no resolver (nor the page's).
    if (writtenReach(target.host()) == AddressReach::never) {
        verdict.reason = reachReason(AddressReach::never, page.has_value());
        co_return verdict;
    }
    QCoro::Task<std::optional<AddressReach>> judgingPage = pageReach(page);
    const std::optional<AddressReach> reachOfPage = co_await judgingPage;
    QCoro::Task<QList<QHostAddress>> resolving = resolve(target.host());
    const QList<QHostAddress> addresses = co_await resolving;
    // The verdict carries the judged addresses, so a caller can connect to exactly those; a second
    // lookup could give different ones.
    co_return judgeAddresses(addresses, reachOfPage);
}

bool NetworkTargetPolicy::isNeverTargetAsWritten(const QUrl& target)
{
    return target.isValid() && writtenReach(target.host()) == AddressReach::never;
}

QCoro::Task<bool> NetworkTargetPolicy::isNeverTarget(QUrl target)
{
    if (isNeverTargetAsWritten(target))
        co_return true;
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        co_return false;
    QCoro::Task<QList<QHostAddress>> resolving = resolve(target.host());
    const QList<QHostAddress> addresses = co_await resolving;
    // One such address among several is enough. Local targets and names that do not resolve give
    // false here, unlike in judge(), which refuses a local target without a page.
    co_return worstReach(addresses) == AddressReach::never;
}

QString NetworkTargetPolicy::neverTargetMessage()
{
    return QStringLiteral("This address cannot be downloaded: it is a link-local, unspecified or multicast address");
}

} // namespace tarvo

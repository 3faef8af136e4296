#include "features/downloads/domain/entities/youtube_attempt_policy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace tarvo {

namespace {

bool needsAccount(const std::optional<QString>& availability)
{
    if (!availability)
        return false;
    const QString a = availability->trimmed().toLower();
    return a == QLatin1String("needs_auth") || a == QLatin1String("premium_only") || a == QLatin1String("subscriber_only");
}

YouTubeAuthMode other(YouTubeAuthMode mode)
{
    return mode == YouTubeAuthMode::anonymous ? YouTubeAuthMode::authenticated : YouTubeAuthMode::anonymous;
}

} // namespace

const QStringList& YouTubeAttemptPolicy::knownPlayerClients()
{
    static const QStringList clients{QStringLiteral("web"),         QStringLiteral("mweb"),
                                     QStringLiteral("web_safari"),  QStringLiteral("web_embedded"),
                                     QStringLiteral("web_creator"), QStringLiteral("tv"),
                                     QStringLiteral("tv_embedded"), QStringLiteral("ios"),
                                     QStringLiteral("android"),     QStringLiteral("android_vr")};
    return clients;
}

YouTubeAttemptPolicy YouTubeAttemptPolicy::builtIn(const QString& ytDlpVersion)
{
    YouTubeAttemptPolicy policy;
    policy.ytDlpVersion = ytDlpVersion.isEmpty() ? QStringLiteral("unknown") : ytDlpVersion;
    return policy;
}

std::optional<YouTubeAttemptPolicy> YouTubeAttemptPolicy::tryFromRemoteJson(YouTubePolicySource source,
                                                                            const QString& json,
                                                                            const QString& ytDlpVersion)
{
    if (source == YouTubePolicySource::builtIn)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    static const QSet<QString> allowed{QStringLiteral("revision"), QStringLiteral("anonymous_first"),
                                       QStringLiteral("hls_fallback_enabled"), QStringLiteral("player_clients")};
    const QStringList keys = o.keys();
    for (const QString& key : keys)
        if (!allowed.contains(key))
            return std::nullopt;
    const QJsonValue revision = o.value(QLatin1String("revision"));
    const QJsonValue anonymousFirst = o.value(QLatin1String("anonymous_first"));
    const QJsonValue hls = o.value(QLatin1String("hls_fallback_enabled"));
    if (!revision.isDouble() || !anonymousFirst.isBool() || !hls.isBool())
        return std::nullopt;
    const double r = revision.toDouble();
    if (r != std::floor(r) || r < 1 || r > 2147483647.0)
        return std::nullopt;
    YouTubeAttemptPolicy policy = builtIn(ytDlpVersion);
    policy.revision = int(r);
    policy.anonymousFirst = anonymousFirst.toBool();
    policy.hlsFallbackEnabled = hls.toBool();
    policy.source = source;
    const QJsonValue clients = o.value(QLatin1String("player_clients"));
    if (!clients.isUndefined()) {
        if (!clients.isArray())
            return std::nullopt;
        // Only names we know: a remote answer picks among fixed values, it never writes arguments.
        for (const QJsonValue& c : clients.toArray()) {
            if (!c.isString() || !knownPlayerClients().contains(c.toString()) || policy.playerClients.contains(c.toString()))
                return std::nullopt;
            policy.playerClients << c.toString();
        }
    }
    return policy;
}

YouTubeAttempt YouTubeAttemptPolicy::initialAttempt(bool requireWebViewSnapshot,
                                                    const std::optional<QString>& availability) const
{
    YouTubeAttempt attempt;
    attempt.authMode = (anonymousFirst && !needsAccount(availability)) ? YouTubeAuthMode::anonymous
                                                                       : YouTubeAuthMode::authenticated;
    attempt.index = 0;
    attempt.recoveryAllowed = !requireWebViewSnapshot;
    return attempt;
}

std::optional<YouTubeAttempt> YouTubeAttemptPolicy::retryAfter(const YouTubeAttempt& attempt, DownloadErrorCode code,
                                                               bool hasCookies, qint64 partialBytes) const
{
    if (attempt.index != 0 || !attempt.recoveryAllowed || partialBytes > 0)
        return std::nullopt;
    bool switchMode = false;
    if (attempt.authMode == YouTubeAuthMode::anonymous)
        switchMode = code == DownloadErrorCode::loginRequired || code == DownloadErrorCode::ageRestricted ||
                     code == DownloadErrorCode::accessDenied ||
                     (hasCookies && code == DownloadErrorCode::membershipRequired);
    else
        switchMode = code == DownloadErrorCode::formatUnavailable || code == DownloadErrorCode::accessDenied;
    if (!switchMode)
        return std::nullopt;
    YouTubeAttempt next = attempt;
    next.authMode = other(attempt.authMode);
    next.index = 1;
    return next;
}

YouTubeAttempt YouTubeAttemptPolicy::recoveryAttempt(YouTubeAuthMode mode, bool requireWebViewSnapshot) const
{
    YouTubeAttempt attempt;
    attempt.authMode = mode;
    attempt.index = 1;
    attempt.recoveryAllowed = !requireWebViewSnapshot;
    return attempt;
}

YouTubeAttempt YouTubeAttemptPolicy::hlsFallbackAttempt(bool allowLowerQuality, YouTubeAuthMode mode,
                                                        bool requireWebViewSnapshot) const
{
    YouTubeAttempt attempt;
    attempt.authMode = mode;
    attempt.transport = YouTubeTransport::hls;
    attempt.index = 2;
    attempt.recoveryAllowed = allowLowerQuality && !requireWebViewSnapshot;
    return attempt;
}

QString YouTubeAttemptPolicy::executionKey(const YouTubeAttempt& attempt) const
{
    return QStringLiteral("r%1|%2|%3|%4|%5")
        .arg(revision)
        .arg(name(attempt.authMode), name(attempt.transport),
             playerClients.isEmpty() ? QStringLiteral("default") : playerClients.join(QLatin1Char(',')), ytDlpVersion);
}

YouTubeExtractionReceipt YouTubeAttemptPolicy::receiptFor(const YouTubeAttempt& attempt) const
{
    return YouTubeExtractionReceipt{attempt.authMode, executionKey(attempt), revision, source};
}

bool YouTubeAttemptOutcome::isWellFormed() const
{
    static const QRegularExpression chainId(QStringLiteral("^[A-Za-z0-9_-]{8,64}$"));
    static const QStringList reasons{QStringLiteral("initial"), QStringLiteral("auth_switch"),
                                     QStringLiteral("locator_refresh"), QStringLiteral("hls_fallback")};
    if (recoveryChainId && !chainId.match(*recoveryChainId).hasMatch())
        return false;
    return reasons.contains(recoveryReason) && processAttemptIndex >= 0 && partialBytes >= 0 &&
           (!engineRevision || engineRevision->size() <= 256);
}

bool YouTubeAttemptPolicy::receiptMatchesInitialAttempt(const std::optional<QString>& availability,
                                                        const YouTubeExtractionReceipt* receipt) const
{
    if (!receipt)
        return false;
    return receipt->executionKey == executionKey(initialAttempt(false, availability));
}

} // namespace tarvo

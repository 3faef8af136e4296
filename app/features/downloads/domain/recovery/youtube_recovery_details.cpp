#include "features/downloads/domain/recovery/youtube_recovery_details.h"

namespace tarvo {

namespace {

bool flag(const QMap<QString, QString>& details, const char* key)
{
    return details.value(QLatin1String(key)) == QLatin1String("true");
}

std::optional<qint64> number(const QMap<QString, QString>& details, const char* key)
{
    const auto it = details.constFind(QLatin1String(key));
    if (it == details.constEnd())
        return std::nullopt;
    bool ok = false;
    const qint64 value = it->trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QString> text(const QMap<QString, QString>& details, const char* key)
{
    const auto it = details.constFind(QLatin1String(key));
    if (it == details.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

YouTubeRecoveryDetails YouTubeRecoveryDetails::read(const QMap<QString, QString>& details)
{
    YouTubeRecoveryDetails d;
    d.partialBytes = number(details, kPartialBytes);
    d.selectedFormatIdentity = text(details, kSelectedFormatIdentity);
    d.engineRevision = text(details, kEngineRevision);
    d.looksLikeHttp403 = flag(details, kLooksLikeHttp403);
    if (const auto used = number(details, kLocatorRefreshesUsed); used && *used >= 0 && *used <= 1000)
        d.locatorRefreshesUsed = int(*used);
    d.locatorRefreshEligible = flag(details, kLocatorRefreshEligible);
    d.httpRecoveryHandled = flag(details, kHttpRecoveryHandled);
    d.identitySidecarValid = flag(details, kIdentitySidecarValid);
    d.recoveryCheckpointValid = flag(details, kRecoveryCheckpointValid);
    d.recoveryReceiptValid = flag(details, kRecoveryReceiptValid);
    d.source = text(details, kSource);
    return d;
}

bool YouTubeRecoveryDetails::fromRecoveryGuard() const
{
    return source == QLatin1String(kIdentityGuardSource) || source == QLatin1String(kProgressGuardSource);
}

} // namespace tarvo

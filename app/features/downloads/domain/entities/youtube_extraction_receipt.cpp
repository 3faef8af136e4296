#include "features/downloads/domain/entities/youtube_extraction_receipt.h"

#include <cmath>

namespace tarvo {

QJsonObject YouTubeExtractionReceipt::toJson() const
{
    return QJsonObject{{QStringLiteral("authMode"), name(authMode)},
                       {QStringLiteral("executionKey"), executionKey},
                       {QStringLiteral("policyRevision"), policyRevision},
                       {QStringLiteral("policySource"), storedValue(policySource)}};
}

std::optional<YouTubeExtractionReceipt> YouTubeExtractionReceipt::tryFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue mode = o.value(QLatin1String("authMode"));
    const QJsonValue key = o.value(QLatin1String("executionKey"));
    const QJsonValue revision = o.value(QLatin1String("policyRevision"));
    const QJsonValue source = o.value(QLatin1String("policySource"));
    if (!mode.isString() || !key.isString() || key.toString().isEmpty() || !revision.isDouble() || !source.isString())
        return std::nullopt;
    const double r = revision.toDouble();
    if (r != std::floor(r) || r < 1 || r > 2147483647.0)
        return std::nullopt;
    const auto authMode = enumFromName(kYouTubeAuthModeNames, mode.toString());
    const auto policySource = enumFromName(kYouTubePolicySourceNames, source.toString());
    if (!authMode || !policySource)
        return std::nullopt;
    return YouTubeExtractionReceipt{*authMode, key.toString(), int(r), *policySource};
}

} // namespace tarvo

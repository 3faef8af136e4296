/*
 * Maps video sizes and format labels to quality tiers, and heights to display labels.
 */
#include "core/utils/resolution_tiers.h"

#include <QRegularExpression>

#include <algorithm>

namespace tarvo {

QString resolutionTierLabelForHeight(int height)
{
    if (height == 4320)
        return QStringLiteral("8K");
    if (height == 2160)
        return QStringLiteral("4K");
    if (height > 0)
        return QString::number(height) + QLatin1Char('p');
    return {};
}

std::optional<int> sourceResolutionTierHeight(const std::optional<QString>& label)
{
    if (!label || label->trimmed().isEmpty())
        return std::nullopt;
    // The guards on both sides keep the digits from being part of a longer number: "1080p60" gives
    // 1080, "11080p" gives nothing.
    static const QRegularExpression pattern(QStringLiteral("(^|[^0-9])(\\d{3,4})\\s*p(?:\\d{2,3})?($|[^0-9])"),
                                            QRegularExpression::CaseInsensitiveOption);
    auto it = pattern.globalMatch(*label);
    // Only the first match counts, as a search would find it.
    if (!it.hasNext())
        return std::nullopt;
    const int value = it.next().captured(2).toInt();
    // The number must be a listed tier, so "900p 720p" gives none: 900 is not listed and the
    // second match is not tried.
    if (std::find(kResolutionTiers.begin(), kResolutionTiers.end(), value) == kResolutionTiers.end())
        return std::nullopt;
    return value;
}

int resolutionTierHeight(int width, int height, bool preferLabel, const std::optional<QString>& label)
{
    if (preferLabel)
        if (const auto tier = sourceResolutionTierHeight(label))
            return *tier;
    // A missing side borrows the other, so only a height of 1080 counts as 1080 by 1080.
    const int first = width > 0 ? width : height;
    const int second = height > 0 ? height : width;
    if (first <= 0 || second <= 0)
        return 0;
    const int longSide = std::max(first, second);
    const int shortSide = std::min(first, second);
    // From 1440 up the long side also qualifies, so a wide 3840x1600 film is 2160. Below that only
    // the short side counts: 1920x800 gives 720.
    if (longSide >= 7680 || shortSide >= 4320) return 4320;
    if (longSide >= 3840 || shortSide >= 2160) return 2160;
    if (longSide >= 2560 || shortSide >= 1440) return 1440;
    if (shortSide >= 1080) return 1080;
    if (shortSide >= 720) return 720;
    if (shortSide >= 480) return 480;
    if (shortSide >= 360) return 360;
    // Below 360 the short side is returned as it is, so the result need not be a listed tier:
    // 480x270 gives 270.
    return shortSide;
}

} // namespace tarvo

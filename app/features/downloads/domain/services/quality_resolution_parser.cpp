/*
 * Reads a height from free label text by trying three patterns from the most explicit to the
 * loosest; the first match decides.
 */
#include "features/downloads/domain/services/quality_resolution_parser.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace tarvo {

std::optional<int> QualityResolutionParser::parseHeight(const QString& label)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The optional digits take in a frame rate, so "1080p60" gives 1080. The closing word boundary
    // rejects "1080px".
    static const QRegularExpression progressive(QStringLiteral("(\\d{3,4})\\s*p(?:\\d{2,3})?\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (const auto match = progressive.match(trimmed); match.hasMatch())
        return match.captured(1).toInt();
    static const QRegularExpression dimensions(QStringLiteral("(\\d{3,5})\\s*[x\u00d7]\\s*(\\d{3,5})"),
                                               QRegularExpression::CaseInsensitiveOption);
    // The smaller side makes orientation irrelevant: 1920x1080 and 1080x1920 both give 1080.
    if (const auto match = dimensions.match(trimmed); match.hasMatch())
        return std::min(match.captured(1).toInt(), match.captured(2).toInt());
    const QString lower = trimmed.toLower();
    // Array order settles labels with several tokens: "8K UHD" gives 4320 because 8k is tried
    // before uhd.
    static const std::pair<const char*, int> tokens[] = {
        {"8k", 4320}, {"4k", 2160}, {"2k", 1440}, {"uhd", 2160}, {"qhd", 1440}};
    for (const auto& [token, height] : tokens) {
        // The guards on both sides keep "4k" from matching inside "14k", while "4k60" still gives
        // 2160. The pattern is case-sensitive, hence the lower-cased text.
        const QRegularExpression pattern(QStringLiteral("(?<![a-z0-9])%1(?:\\d{2,3})?(?![a-z0-9])").arg(QLatin1String(token)));
        if (pattern.match(lower).hasMatch())
            return height;
    }
    return std::nullopt;
}

std::optional<int> QualityResolutionParser::heightForQuality(const Quality& quality)
{
    if (quality.mediaType != MediaType::video)
        return std::nullopt;
    return parseHeight(quality.qualityText);
}

} // namespace tarvo

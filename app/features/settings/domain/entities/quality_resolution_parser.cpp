#include "features/settings/domain/entities/quality_resolution_parser.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace tarvo {

std::optional<int> QualityResolutionParser::parseHeight(const QString& label)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A frame-rate suffix after the "p" belongs to the same token.
    static const QRegularExpression progressive(QStringLiteral("(\\d{3,4})\\s*p(?:\\d{2,3})?\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (const auto match = progressive.match(trimmed); match.hasMatch())
        return match.captured(1).toInt();
    // A frame size names its short side, so a portrait size gives its width.
    static const QRegularExpression dimensions(QStringLiteral("(\\d{3,5})\\s*[x\u00d7]\\s*(\\d{3,5})"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (const auto match = dimensions.match(trimmed); match.hasMatch())
        return std::min(match.captured(1).toInt(), match.captured(2).toInt());
    // A resolution word counts only standing alone: the "8k" inside "128k" is no height.
    static const std::pair<QRegularExpression, int> words[] = {
        {QRegularExpression(QStringLiteral("(^|[^a-z0-9])8k(?:\\d{2,3})?([^a-z0-9]|$)")), 4320},
        {QRegularExpression(QStringLiteral("(^|[^a-z0-9])4k(?:\\d{2,3})?([^a-z0-9]|$)")), 2160},
        {QRegularExpression(QStringLiteral("(^|[^a-z0-9])2k(?:\\d{2,3})?([^a-z0-9]|$)")), 1440},
        {QRegularExpression(QStringLiteral("(^|[^a-z0-9])uhd(?:\\d{2,3})?([^a-z0-9]|$)")), 2160},
        {QRegularExpression(QStringLiteral("(^|[^a-z0-9])qhd(?:\\d{2,3})?([^a-z0-9]|$)")), 1440},
    };
    const QString lower = trimmed.toLower();
    for (const auto& [pattern, height] : words)
        if (pattern.match(lower).hasMatch())
            return height;
    return std::nullopt;
}

std::optional<int> QualityResolutionParser::heightForQuality(const Quality& quality)
{
    if (quality.mediaType != MediaType::video)
        return std::nullopt;
    return parseHeight(quality.qualityText);
}

} // namespace tarvo

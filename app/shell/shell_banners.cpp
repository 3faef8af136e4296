/*
 * Decides which application-wide banners are due and when an open history drawer must close. The
 * functions keep no state: the result depends on the arguments, apart from the banner texts, which
 * come from the localizations.
 */
#include "shell/shell_banners.h"

#include "core/l10n/app_localizations.h"

namespace tarvo::shell_layout {

QString missingToolName(BinaryType type)
{
    switch (type) {
    case BinaryType::ytDlp:
        return QStringLiteral("yt-dlp");
    case BinaryType::ffmpeg:
        return QStringLiteral("FFmpeg");
    case BinaryType::galleryDl:
        return QStringLiteral("gallery-dl");
    case BinaryType::deno:
        return QStringLiteral("Deno");
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new enumerator is left out.
    return {};
}

std::vector<AppGlobalBanner> globalBanners(const std::optional<QList<BinaryType>>& missingTools,
                                           const std::optional<bool>& online)
{
    std::vector<AppGlobalBanner> banners;
    // An empty optional means the check has no result yet, an empty list that no tool is missing;
    // neither gives a banner.
    if (missingTools && !missingTools->isEmpty()) {
        QStringList names;
        for (BinaryType type : *missingTools)
            names << missingToolName(type);
        banners.push_back(AppGlobalBanner{QStringLiteral("missing-binaries"), QStringLiteral("warning_rounded"),
                                          AppLocalizations::binaryMissing(names.join(QStringLiteral(", "))),
                                          AppGlobalBannerTone::error, AppGlobalBannerPriority::blocking, {}, {}});
    }
    // Tests for a known false: an empty optional is not taken for offline.
    if (online && !*online)
        banners.push_back(AppGlobalBanner{QStringLiteral("offline"), QStringLiteral("wifi_off"), AppLocalizations::offlineBanner(),
                                          AppGlobalBannerTone::warning, AppGlobalBannerPriority::connectivity, {}, {}});
    return banners;
}

bool shouldDismissHistoryDrawerForRightPanelChange(const RightPanelState* previous, const RightPanelState& next)
{
    if (!previous)
        return true;
    // Ids are compared, not whole items: item 7 reloaded with new data still counts as the same,
    // while going from no item to item 7 is a change.
    const auto itemId = [](const RightPanelState& s) { return s.item ? std::optional<qint64>(s.item->id) : std::nullopt; };
    const auto sessionId = [](const RightPanelState& s) {
        return s.executionSession ? std::optional<QString>(s.executionSession->id) : std::nullopt;
    };
    return previous->mode != next.mode || itemId(*previous) != itemId(next) || sessionId(*previous) != sessionId(next);
}

} // namespace tarvo::shell_layout

/*
 * Works out which variant of a post a stored download fetches, and uses that to order and group
 * the downloads of one post. The variant comes from the range text of the download's gallery plan,
 * which is parsed back into a selector and, for photos, a number. Ordering rests on that result,
 * and the sibling list filters the ordered list, so a change to the accepted texts affects all of
 * them.
 */
#include "features/downloads/domain/entities/tiktok_post_output.h"

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/gallery_download_plan.h"

#include <QRegularExpression>

#include <algorithm>

namespace tarvo {

QString TikTokPostOutput::stableLabel() const
{
    switch (selector) {
    case TikTokMediaSelector::hdVideoNoWatermark: return QStringLiteral("HD video");
    case TikTokMediaSelector::sdVideoNoWatermark: return QStringLiteral("SD video");
    case TikTokMediaSelector::videoWithWatermark: return QStringLiteral("Watermarked video");
    case TikTokMediaSelector::photo: return QStringLiteral("Photo %1").arg(photoIndex.value_or(0));
    case TikTokMediaSelector::originalAudio: return QStringLiteral("Original audio");
    }
    return {};
}

bool TikTokPostOutput::isVideo() const
{
    return selector == TikTokMediaSelector::hdVideoNoWatermark || selector == TikTokMediaSelector::sdVideoNoWatermark
        || selector == TikTokMediaSelector::videoWithWatermark;
}

// Sort rank that is independent of the enum's declaration order, where audio stands before photos.
// orderTikTokPostDownloads tests for the value 3 to find photos, so the two must change together.
int TikTokPostOutput::orderKey() const
{
    switch (selector) {
    case TikTokMediaSelector::hdVideoNoWatermark: return 0;
    case TikTokMediaSelector::sdVideoNoWatermark: return 1;
    case TikTokMediaSelector::videoWithWatermark: return 2;
    case TikTokMediaSelector::photo: return 3;
    case TikTokMediaSelector::originalAudio: return 4;
    }
    return 5;
}

std::optional<TikTokPostOutput> TikTokPostOutput::fromReplaySelector(const std::optional<QString>& text)
{
    // An absent text becomes an empty one, which matches none of the forms below and ends as no
    // output.
    const QString value = text.value_or(QString());
    if (value == QLatin1String("tiktok:video:hd"))
        return TikTokPostOutput{TikTokMediaSelector::hdVideoNoWatermark, std::nullopt};
    if (value == QLatin1String("tiktok:video:sd"))
        return TikTokPostOutput{TikTokMediaSelector::sdVideoNoWatermark, std::nullopt};
    if (value == QLatin1String("tiktok:video:watermark"))
        return TikTokPostOutput{TikTokMediaSelector::videoWithWatermark, std::nullopt};
    if (value == QLatin1String("tiktok:audio"))
        return TikTokPostOutput{TikTokMediaSelector::originalAudio, std::nullopt};
    // The first digit must be 1 to 9, so "tiktok:photo:12" gives 12, while "tiktok:photo:0" and
    // "tiktok:photo:03" give nothing.
    static const QRegularExpression photo(QStringLiteral("^tiktok:photo:([1-9][0-9]*)$"));
    const QRegularExpressionMatch match = photo.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern sets no limit on the digits; a number too large for qint64 clears ok and counts
    // as no output.
    const qint64 number = match.captured(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return TikTokPostOutput{TikTokMediaSelector::photo, number};
}

std::optional<TikTokPostOutput> TikTokPostOutput::fromDownload(const DownloadEntity& download)
{
    const std::optional<GalleryDownloadPlan> plan = GalleryDownloadPlan::tryFromJsonString(download.executionPlanJson);
    if (!plan)
        return std::nullopt;
    return fromReplaySelector(plan->range);
}

QList<DownloadEntity> orderTikTokPostDownloads(const QList<DownloadEntity>& downloads)
{
    // Each plan is parsed once here and kept beside its download, so the comparisons do not parse
    // JSON again.
    QList<std::pair<std::optional<TikTokPostOutput>, DownloadEntity>> keyed;
    for (const DownloadEntity& download : downloads)
        keyed.append({TikTokPostOutput::fromDownload(download), download});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // 5 puts downloads without an output after all the known variants, whose keys run from 0
        // to 4.
        const int orderA = a.first ? a.first->orderKey() : 5;
        const int orderB = b.first ? b.first->orderKey() : 5;
        if (orderA != orderB)
            return orderA < orderB;
        // Both keys are equal at this point and 3 comes only from a real output, so both optionals
        // hold a value.
        if (orderA == 3) {
            const qint64 photoA = a.first->photoIndex.value_or(0);
            const qint64 photoB = b.first->photoIndex.value_or(0);
            if (photoA != photoB)
                return photoA < photoB;
        }
        return a.second.id < b.second.id;
    });
    QList<DownloadEntity> ordered;
    for (const auto& entry : keyed)
        ordered.append(entry.second);
    return ordered;
}

QList<DownloadEntity> tikTokPostMediaSiblings(const QList<DownloadEntity>& downloads, const DownloadEntity& download)
{
    const std::optional<TikTokPostOutput> own = TikTokPostOutput::fromDownload(download);
    if (!own)
        return {download};
    // The three video variants share family 0, photos are 1 and audio is 2. For a download of
    // photo 2 in a list with HD, photo 2 and photo 1, the result is photo 1, photo 2.
    const auto family = [](const TikTokPostOutput& output) {
        return output.isVideo() ? 0 : output.selector == TikTokMediaSelector::photo ? 1 : 2;
    };
    QList<DownloadEntity> siblings;
    // The result is drawn from the list alone, so download appears in it only if the list holds
    // it.
    for (const DownloadEntity& candidate : orderTikTokPostDownloads(downloads)) {
        const std::optional<TikTokPostOutput> output = TikTokPostOutput::fromDownload(candidate);
        if (output && family(*output) == family(*own))
            siblings.append(candidate);
    }
    return siblings;
}

} // namespace tarvo

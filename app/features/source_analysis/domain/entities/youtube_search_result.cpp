/*
 * Derives what a listing shows from the raw fields of a search entry: upload age, thumbnail
 * addresses, a log text and a hash. Nothing is cached, so each call reflects the current fields.
 * Both thumbnail methods go through one helper, which relies on isChannel(), and the upload text
 * relies on ageInDays().
 */
#include "features/source_analysis/domain/entities/youtube_search_result.h"

#include "features/source_analysis/domain/entities/followed_source_text.h"
#include "features/source_analysis/domain/entities/playlist_info.h"
#include "features/source_analysis/domain/entities/youtube_hosts.h"

#include <QHashFunctions>

namespace tarvo {

namespace {

std::optional<QString> searchThumbnail(const YouTubeSearchResult& r, const QString& file)
{
    // Without a thumbnail there is no answer, even where the id alone would be enough to build an
    // address.
    if (!r.thumbnail || r.thumbnail->isEmpty())
        return std::nullopt;
    // The address below needs a video id, so channels keep the thumbnail they came with, as do
    // entries without an id and images hosted outside YouTube's domains.
    if (r.isChannel() || r.id.isEmpty()
        || (!r.thumbnail->contains(youTubeHosts().imageDomain) && !r.thumbnail->contains(youTubeHosts().mainDomain)))
        return r.thumbnail;
    return QStringLiteral("https://") + youTubeHosts().imageHost + QStringLiteral("/vi/") + r.id + QLatin1Char('/') + file;
}

} // namespace

QString YouTubeSearchResult::toString() const
{
    using followedText::of;
    return followedText::record(QStringLiteral("YouTubeSearchResult"),
                                {{QStringLiteral("id"), of(id)},
                                 {QStringLiteral("title"), of(title)},
                                 {QStringLiteral("channel"), of(channel)},
                                 {QStringLiteral("channelId"), of(channelId)},
                                 {QStringLiteral("thumbnail"), of(thumbnail)},
                                 {QStringLiteral("durationSeconds"), of(durationSeconds)},
                                 {QStringLiteral("viewCount"), of(viewCount)},
                                 {QStringLiteral("uploadDate"), of(uploadDate)},
                                 {QStringLiteral("url"), of(url)},
                                 {QStringLiteral("description"), of(description)},
                                 {QStringLiteral("liveStatus"), of(liveStatus)},
                                 {QStringLiteral("releaseTimestamp"), of(releaseTimestamp)},
                                 {QStringLiteral("availability"), of(availability)}});
}

bool YouTubeSearchResult::isChannel() const
{
    // A positive length settles it before the address is looked at; an absent or zero length
    // leaves the decision to the address.
    if (durationSeconds && *durationSeconds > 0)
        return false;
    return url.contains(QLatin1String("/channel/")) || url.contains(QLatin1String("/@")) ||
           url.contains(QLatin1String("/user/")) || url.contains(QLatin1String("/c/"));
}

QString YouTubeSearchResult::formattedDuration() const { return formatListingDuration(durationSeconds); }

QString YouTubeSearchResult::formattedViewCount() const { return formatListingViewCount(viewCount); }

std::optional<qint64> YouTubeSearchResult::ageInDays(const QString& text, const QDateTime& now)
{
    if (text.size() != 8)
        return std::nullopt;
    bool yearOk = false, monthOk = false, dayOk = false;
    const int year = text.left(4).toInt(&yearOk);
    const int month = text.mid(4, 2).toInt(&monthOk);
    const int day = text.mid(6, 2).toInt(&dayOk);
    if (!yearOk || !monthOk || !dayOk)
        return std::nullopt;
    // Numbers past the end of their month or year carry over, so "20260231" is 3 March 2026 and still
    // gets its age rather than being judged no date at all.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    // Month 00 carries backwards too: "20260010" becomes 10 December 2025. Year 0000 does not
    // exist for QDate, so it ends here.
    if (!date.isValid())
        return std::nullopt;
    const QDateTime midnight(date, QTime(0, 0), Qt::LocalTime);
    // Integer division drops the started day: 47 hours after that midnight count as 1.
    return midnight.msecsTo(now.toLocalTime()) / (24 * 3600 * 1000);
}

QString YouTubeSearchResult::formattedUploadDate(const QDateTime& now) const
{
    if (!uploadDate || uploadDate->isEmpty())
        return {};
    const QString& text = *uploadDate;
    // A text that is already relative is shown as it came, without an attempt to read it as a
    // date.
    for (const char* word : {"ago", "day", "week", "month", "year", "hour"})
        if (text.contains(QLatin1String(word)))
            return text;
    const std::optional<qint64> age = ageInDays(text, now);
    if (!age)
        return text;
    const qint64 days = *age;
    if (days == 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("1 day ago");
    if (days < 7)
        return QString::number(days) + QStringLiteral(" days ago");
    // Weeks, months and years are whole divisions by 7, 30 and 365, and the plural is fixed: 13
    // days give "1 weeks ago", 364 days "12 months ago", 729 days "1 years ago".
    if (days < 30)
        return QString::number(days / 7) + QStringLiteral(" weeks ago");
    if (days < 365)
        return QString::number(days / 30) + QStringLiteral(" months ago");
    return QString::number(days / 365) + QStringLiteral(" years ago");
}

std::optional<QString> YouTubeSearchResult::highQualityThumbnail() const
{
    return searchThumbnail(*this, QStringLiteral("mqdefault.jpg"));
}

std::optional<QString> YouTubeSearchResult::maxResThumbnail() const
{
    return searchThumbnail(*this, QStringLiteral("maxresdefault.jpg"));
}

// Has to cover no field that operator== ignores, or equal results could land in different buckets.
// An absent text is hashed as a control character and an absent number as the smallest qint64, so
// that absent differs from empty or zero.
size_t qHash(const YouTubeSearchResult& r, size_t seed)
{
    const auto text = [](const std::optional<QString>& v) { return v.value_or(QStringLiteral("\x1f")); };
    const auto number = [](const std::optional<qint64>& v) { return v ? *v : std::numeric_limits<qint64>::min(); };
    seed = qHashMulti(seed, r.id, r.title, text(r.channel), text(r.channelId), text(r.thumbnail), number(r.durationSeconds),
                      number(r.viewCount));
    // The first half's hash is the seed of the second. The release time goes in as an instant
    // because QDateTime compares instants: the same moment in two time zones is equal and must
    // hash alike.
    return qHashMulti(seed, text(r.uploadDate), r.url, text(r.description), text(r.liveStatus),
                      r.releaseTimestamp ? r.releaseTimestamp->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                      text(r.availability));
}

} // namespace tarvo

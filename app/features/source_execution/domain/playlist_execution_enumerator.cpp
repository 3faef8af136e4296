/*
 * Makes the ordered item seeds of an execution, either from the ids the user picked or from a
 * fetched listing. Both ways trim the ids, drop invalid and repeated ones, apply the accepted
 * limit last and number the seeds from 0 without gaps. What was dropped is reported as a warning
 * count, not as a failure. Listed videos also pass their texts on as JSON, which the coordinator
 * reads back when it prepares the item.
 */
#include "features/source_execution/domain/playlist_execution_enumerator.h"

#include "core/database/table_family.h"
#include "features/source_analysis/domain/entities/youtube_hosts.h"

#include <QRegularExpression>
#include <QSet>

namespace tarvo {

namespace {

// Keeps the first entries in order: of five, a limit of 3 keeps three and a limit of 0 or less
// keeps none. The cast cannot overflow, since the limit is already known to be below the list's
// size.
template <class T> QList<T> peApplyLimit(const QList<T>& list, const std::optional<qint64>& limit)
{
    if (!limit || *limit >= list.size())
        return list;
    if (*limit < 1)
        return {};
    return list.mid(0, qsizetype(*limit));
}

std::optional<QString> peBlankToNone(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

PlaylistExecutionEnumerator::PlaylistExecutionEnumerator(FetchPlaylist fetchPlaylist)
    : m_fetchPlaylist(std::move(fetchPlaylist))
{
}

// The trimming affects only the test, so a caller that stores the id must trim it too. "ab_1"
// passes; "a b" and an empty text do not.
bool PlaylistExecutionEnumerator::isValidVideoId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return pattern.match(id.trimmed()).hasMatch();
}

QCoro::Task<PlaylistEnumerationResult> PlaylistExecutionEnumerator::enumerate(PlaylistExecutionSession session) const
{
    if (session.selectionMode == PlaylistExecutionSelectionMode::explicitIds)
        co_return enumerateExplicit(session);
    // An explicit selection has returned by now, so the network is used only for a whole playlist.
    QCoro::Task<Result<PlaylistListing>> listing = m_fetchPlaylist(session.sourceUrl, 0, 1000, std::nullopt, std::nullopt);
    const Result<PlaylistListing> result = co_await std::move(listing);
    if (const auto* data = result.dataOrNull())
        co_return enumerateFull(session, data->second);
    // Throws, so the coroutine does not run off its end without a value.
    result.exceptionOrNull()->raise();
}

PlaylistEnumerationResult PlaylistExecutionEnumerator::enumerateExplicit(const PlaylistExecutionSession& session)
{
    QStringList ids;
    QSet<QString> seen;
    for (const QString& raw : session.selectedVideoIds) {
        const QString id = raw.trimmed();
        if (isValidVideoId(id) && !seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    }
    PlaylistEnumerationResult result;
    const QStringList kept = peApplyLimit(ids, session.acceptedItemLimit);
    for (qsizetype i = 0; i < kept.size(); ++i)
        result.seeds << PlaylistExecutionItemSeed{kept[i], youTubeWatchUrl(kept[i]), i};
    // Compared with the ids before the limit, so a limit adds no warnings: "a", "a", "b!", "c"
    // with a limit of 1 gives one seed and two warnings, for the repeat and the invalid id.
    result.warningCount = int(session.selectedVideoIds.size() - ids.size());
    return result;
}

PlaylistEnumerationResult PlaylistExecutionEnumerator::enumerateFull(const PlaylistExecutionSession& session,
                                                                     const QList<PlaylistVideo>& videos)
{
    const QSet<QString> excluded(session.excludedVideoIds.begin(), session.excludedVideoIds.end());
    QSet<QString> seen;
    QList<PlaylistVideo> kept;
    int invalid = 0;
    for (const PlaylistVideo& video : videos) {
        const QString id = video.id.trimmed();
        if (isValidVideoId(id) && !seen.contains(id)) {
            // Marked as seen before the exclusion test, so a repeated excluded id is still taken
            // for a repeat. Excluded ids are compared as stored, against the trimmed id.
            seen.insert(id);
            if (!excluded.contains(id)) {
                PlaylistVideo trimmed = video;
                trimmed.id = id;
                kept << trimmed;
            }
        } else {
            ++invalid;
        }
    }
    const QList<PlaylistVideo> limited = peApplyLimit(kept, session.acceptedItemLimit);
    qint64 shortfall = 0;
    // A difference in either direction counts: a reported total of 1200 with 1000 kept adds 200.
    // The accepted limit plays no part here.
    if (session.reportedTotal && *session.reportedTotal != kept.size())
        shortfall = std::abs(*session.reportedTotal - qint64(kept.size()));
    PlaylistEnumerationResult result;
    for (qsizetype i = 0; i < limited.size(); ++i)
        result.seeds << PlaylistExecutionItemSeed{limited[i].id, youTubeWatchUrl(limited[i].id), i, std::nullopt,
                                                  std::nullopt, std::nullopt, flatMetadataJson(limited[i])};
    result.warningCount = int(invalid + shortfall);
    return result;
}

// Blank values are left out. The keys must stay the ones pcFlatMetadata looks up; the channel
// therefore goes under "author".
QString PlaylistExecutionEnumerator::flatMetadataJson(const PlaylistVideo& video)
{
    std::vector<std::pair<QString, QJsonValue>> entries;
    const auto add = [&](const char* key, const std::optional<QString>& value) {
        if (const auto text = peBlankToNone(value))
            entries.emplace_back(QString::fromLatin1(key), *text);
    };
    add("title", video.title);
    add("author", video.channel);
    add("thumbnail", video.thumbnail);
    return QString::fromUtf8(db::orderedJsonText(entries));
}

} // namespace tarvo

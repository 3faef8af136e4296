/*
 * Filters, counts and groups conversion jobs for the studio's library. A job list is first
 * narrowed by search text and status, then studioLibraryGroups sorts the remaining jobs under
 * labels and puts the labels in display order. The labels are translated texts and serve as
 * grouping keys too, so the code that makes a label and the code that orders labels must look up
 * the same translation keys.
 */
#include "features/converter/domain/services/studio_library.h"

#include "core/l10n/localization.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace tarvo {

namespace {

QString studioLibraryText(const char* key)
{
    return l10n(QStringLiteral("studioLibrarySurface.") + QLatin1String(key));
}

} // namespace

// A cancelled job counts as failed here, and a paused one matches only the all filter, so the
// active, completed and failed counts need not add up to the total.
bool studioMatchesStatus(ConversionStatus status, StudioStatusFilter filter)
{
    switch (filter) {
    case StudioStatusFilter::all:
        return true;
    case StudioStatusFilter::active:
        return status == ConversionStatus::queued || status == ConversionStatus::probing || status == ConversionStatus::converting;
    case StudioStatusFilter::completed:
        return status == ConversionStatus::completed;
    case StudioStatusFilter::failed:
        return status == ConversionStatus::failed || status == ConversionStatus::cancelled;
    }
    return false;
}

// Uses the same test as studioVisibleJobs but ignores the search text, so a count can be higher
// than the number of jobs listed.
int studioStatusCount(const QList<ConversionJob>& jobs, StudioStatusFilter filter)
{
    return int(std::count_if(jobs.begin(), jobs.end(), [filter](const ConversionJob& job) { return studioMatchesStatus(job.status, filter); }));
}

// Keeps the incoming order. The search is trimmed, ignores case and matches anywhere in either
// file name; a search of blanks alone filters nothing.
QList<ConversionJob> studioVisibleJobs(const QList<ConversionJob>& jobs, const QString& search, StudioStatusFilter filter)
{
    const QString q = search.trimmed().toLower();
    QList<ConversionJob> visible;
    for (const ConversionJob& job : jobs) {
        if (!q.isEmpty() && !job.outputFilename.toLower().contains(q) && !job.inputFilename.toLower().contains(q))
            continue;
        if (studioMatchesStatus(job.status, filter))
            visible << job;
    }
    return visible;
}

// Judges by the ending alone, without opening the file: "Song.MP3" is audio, "a.webp" an image. A
// name with no ending or an unlisted one falls to video.
QString studioTypeOf(const QString& outputFilename)
{
    static const QStringList audio{QStringLiteral("mp3"), QStringLiteral("aac"), QStringLiteral("m4a"), QStringLiteral("flac"), QStringLiteral("wav"),
                                   QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("wma"), QStringLiteral("aiff")};
    const int dot = outputFilename.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : outputFilename.mid(dot + 1).toLower();
    if (audio.contains(ext))
        return studioLibraryText("audio");
    if (ext == QLatin1String("gif") || ext == QLatin1String("webp"))
        return studioLibraryText("image");
    return studioLibraryText("video");
}

QString studioDateBucket(const QDateTime& created, const QDateTime& now)
{
    // Calendar days, so that a day that a clock change made 23 hours long still counts as one.
    const qint64 days = created.toLocalTime().date().daysTo(now.toLocalTime().date());
    // Dates decide, not elapsed hours: a job made at 23:50 is yesterday's at 00:10. A creation
    // time in the future gives a negative count and lands in today.
    if (days <= 0)
        return studioLibraryText("today");
    if (days == 1)
        return studioLibraryText("yesterday");
    // Two to six days back. Seven days ago is the same weekday again and goes to earlier.
    if (days <= 6)
        return studioLibraryText("thisWeek");
    return studioLibraryText("earlier");
}

QString studioLibraryKeyFor(const ConversionJob& job, StudioGroupBy groupBy, const QDateTime& now)
{
    switch (groupBy) {
    case StudioGroupBy::tool:
        // A missing and an empty preset name share one group.
        return job.presetName && !job.presetName->isEmpty() ? *job.presetName : studioLibraryText("other");
    case StudioGroupBy::date:
        return studioDateBucket(job.createdAt, now);
    case StudioGroupBy::type:
        return studioTypeOf(job.outputFilename);
    case StudioGroupBy::status:
        return l10n(QStringLiteral("converter.status.") + conversionStatusName(job.status));
    }
    return QString();
}

// Returns just those labels that occur, in a fixed sequence for date, type and status. For these
// three, a label absent from the sequence is dropped and its group disappears, so a new status or
// bucket has to be added here as well.
QStringList studioLibraryOrder(StudioGroupBy groupBy, QStringList labels)
{
    QStringList sequence;
    switch (groupBy) {
    case StudioGroupBy::tool:
        // Plain character codes, as the names were typed.
        std::sort(labels.begin(), labels.end(), [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
        return labels;
    case StudioGroupBy::date:
        sequence = {studioLibraryText("today"), studioLibraryText("yesterday"), studioLibraryText("thisWeek"), studioLibraryText("earlier")};
        break;
    case StudioGroupBy::type:
        sequence = {studioLibraryText("video"), studioLibraryText("audio"), studioLibraryText("image")};
        break;
    case StudioGroupBy::status:
        for (ConversionStatus status : {ConversionStatus::queued, ConversionStatus::probing, ConversionStatus::converting, ConversionStatus::paused,
                                        ConversionStatus::completed, ConversionStatus::failed, ConversionStatus::cancelled})
            sequence << l10n(QStringLiteral("converter.status.") + conversionStatusName(status));
        break;
    }
    QStringList ordered;
    for (const QString& label : sequence)
        if (labels.contains(label) && !ordered.contains(label))
            ordered << label;
    return ordered;
}

// The hash maps each label to its position in the found list, so jobs are gathered in one pass.
QList<StudioJobGroup> studioLibraryGroups(const QList<ConversionJob>& visible, StudioGroupBy groupBy, const QDateTime& now)
{
    QHash<QString, int> index;
    QList<StudioJobGroup> found;
    for (const ConversionJob& job : visible) {
        const QString label = studioLibraryKeyFor(job, groupBy, now);
        auto it = index.find(label);
        if (it == index.end()) {
            it = index.insert(label, int(found.size()));
            found << StudioJobGroup{label, {}};
        }
        found[*it].jobs << job;
    }
    for (StudioJobGroup& group : found)
        std::stable_sort(group.jobs.begin(), group.jobs.end(), [](const ConversionJob& a, const ConversionJob& b) { return a.createdAt > b.createdAt; });
    QList<StudioJobGroup> ordered;
    // The hash gives its keys in no fixed order, so the display order comes wholly from
    // studioLibraryOrder.
    for (const QString& label : studioLibraryOrder(groupBy, index.keys()))
        ordered << found[index.value(label)];
    return ordered;
}

} // namespace tarvo

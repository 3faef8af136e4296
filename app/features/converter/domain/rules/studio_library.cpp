/*
 * Filters, labels and groups conversion jobs for a list view. The filter step yields positions in
 * the job list; the grouping step gives each of those positions a translated label, sorts every
 * group newest first and puts the groups in display order. The variants that return jobs are thin
 * copying layers over the position ones. Labels double as group keys, so the functions that make a
 * label and studioLibraryOrder must take their text from the same localization keys. No state is
 * kept between calls, and the current time comes in as a parameter.
 */
#include "features/converter/domain/rules/studio_library.h"

#include "core/l10n/localization.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tarvo {

namespace {

// Joins the key to the shared prefix, so "today" looks up "studioLibrarySurface.today". The key is
// read as Latin-1.
QString studioLibraryText(const char* key)
{
    return l10n(QStringLiteral("studioLibrarySurface.") + QLatin1String(key));
}

} // namespace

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
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // point out a newly added filter.
    return false;
}

int studioStatusCount(const QList<ConversionJob>& jobs, StudioStatusFilter filter)
{
    // The cast narrows the signed distance that std::count_if returns.
    return int(std::count_if(jobs.begin(), jobs.end(), [filter](const ConversionJob& job) { return studioMatchesStatus(job.status, filter); }));
}

QList<int> studioVisibleIndices(const QList<ConversionJob>& jobs, const QString& search, StudioStatusFilter filter)
{
    // Trimming makes a search of blanks equal to no search, which the empty check below lets
    // through for every job.
    const QString q = search.trimmed().toLower();
    QList<int> visible;
    visible.reserve(jobs.size());
    for (int i = 0; i < jobs.size(); ++i) {
        const ConversionJob& job = jobs[i];
        // A job drops out only when neither name holds the text, so a hit in one of the two is
        // enough.
        if (!q.isEmpty() && !job.outputFilename.contains(q, Qt::CaseInsensitive) && !job.inputFilename.contains(q, Qt::CaseInsensitive))
            continue;
        if (studioMatchesStatus(job.status, filter))
            visible << i;
    }
    return visible;
}

// The positions come from the same list, so indexing it again stays in range. Each match is
// copied.
QList<ConversionJob> studioVisibleJobs(const QList<ConversionJob>& jobs, const QString& search, StudioStatusFilter filter)
{
    QList<ConversionJob> visible;
    for (int i : studioVisibleIndices(jobs, search, filter))
        visible << jobs[i];
    return visible;
}

// Judges by the last extension alone, without opening the file: "talk.final.MP3" gives "mp3" and
// so audio. A name without a dot, or with an extension listed nowhere here, counts as video.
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

// Both times are brought to local time before the date is taken, so midnight decides and not
// elapsed hours: created at 23:50 and viewed at 00:10 is already yesterday.
QString studioDateBucket(const QDateTime& created, const QDateTime& now)
{
    // Calendar days, so that a day that a clock change made 23 hours long still counts as one.
    const qint64 days = created.toLocalTime().date().daysTo(now.toLocalTime().date());
    if (days <= 0)
        return studioLibraryText("today");
    if (days == 1)
        return studioLibraryText("yesterday");
    // Stops at six so that the same weekday one week back, seven days, falls under earlier.
    if (days <= 6)
        return studioLibraryText("thisWeek");
    return studioLibraryText("earlier");
}

QString studioStatusText(ConversionStatus status)
{
    // Two statuses share one text from here on, which is why studioLibraryOrder has to drop
    // duplicate labels.
    const ConversionStatus shown = status == ConversionStatus::paused ? ConversionStatus::cancelled : status;
    return l10n(QStringLiteral("converter.status.") + conversionStatusName(shown));
}

QString studioSpaceSavedText(const ConversionJob& job)
{
    // An unknown output size leaves nothing to compare, and an input size of zero would be the
    // divisor below.
    if (!job.outputSize || job.inputSize == 0)
        return {};
    const QString key = QStringLiteral("converter.studio.job.");
    if (job.isSameSize())
        return l10n(key + QStringLiteral("sameSize"));
    // Positive when the output shrank. From 200 to 50 bytes gives 0.75 and "smaller" with 75; from
    // 200 to 250 gives -0.25, and the absolute value makes it "larger" with 25.
    const double r = 1.0 - double(*job.outputSize) / double(job.inputSize);
    const TrNamedArgs percent{{QStringLiteral("percent"), QString::number(std::llround(std::abs(r) * 100))}};
    return l10n(key + (r > 0 ? QStringLiteral("smaller") : QStringLiteral("larger")), percent);
}

// Shows the two largest units and truncates the rest: 3,725,000 ms become 3725 s, 62 min and 1 h,
// shown as 1 hour and 2 minutes. An unset estimate gives an empty text.
QString studioEtaText(const ConversionJob& job)
{
    if (!job.eta)
        return {};
    const qint64 s = job.eta->count() / 1000;
    const qint64 m = s / 60;
    const qint64 h = m / 60;
    const QString key = QStringLiteral("converter.studio.job.");
    if (h >= 1)
        return l10n(key + QStringLiteral("etaHours"), {{QStringLiteral("hours"), QString::number(h)}, {QStringLiteral("minutes"), QString::number(m % 60)}});
    if (m >= 1)
        return l10n(key + QStringLiteral("etaMinutes"), {{QStringLiteral("minutes"), QString::number(m)}, {QStringLiteral("seconds"), QString::number(s % 60)}});
    return l10n(key + QStringLiteral("etaSeconds"), {{QStringLiteral("seconds"), QString::number(s)}});
}

// The result is both the group's key and its visible heading. The time matters for the date
// grouping only.
QString studioLibraryKeyFor(const ConversionJob& job, StudioGroupBy groupBy, const QDateTime& now)
{
    switch (groupBy) {
    case StudioGroupBy::tool:
        // A missing preset name and an empty one end up in the same group.
        return job.presetName && !job.presetName->isEmpty() ? *job.presetName : studioLibraryText("other");
    case StudioGroupBy::date:
        return studioDateBucket(job.createdAt, now);
    case StudioGroupBy::type:
        return studioTypeOf(job.outputFilename);
    case StudioGroupBy::status:
        return studioStatusText(job.status);
    }
    return QString();
}

// Takes the labels by value because the tool grouping sorts them in place. The other groupings
// walk a fixed sequence and keep what is present, so a label outside that sequence is left out of
// the result.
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
        // Paused yields the text of cancelled, so that label occurs twice in the sequence and
        // keeps the earlier place, ahead of completed.
        for (ConversionStatus status : {ConversionStatus::queued, ConversionStatus::probing, ConversionStatus::converting, ConversionStatus::paused,
                                        ConversionStatus::completed, ConversionStatus::failed, ConversionStatus::cancelled})
            sequence << studioStatusText(status);
        break;
    }
    QStringList ordered;
    for (const QString& label : sequence)
        if (labels.contains(label) && !ordered.contains(label))
            ordered << label;
    return ordered;
}

namespace {

// The labels of one grouping, read once per walk rather than once per job.
struct StudioGroupLabels {
    QString today, yesterday, thisWeek, earlier, other;
    // The local calendar day of the moment passed in, fixed for the whole walk so that all jobs
    // are measured against the same day.
    QDate todayDate;
    explicit StudioGroupLabels(const QDateTime& now)
        : today(studioLibraryText("today")), yesterday(studioLibraryText("yesterday")), thisWeek(studioLibraryText("thisWeek")),
          earlier(studioLibraryText("earlier")), other(studioLibraryText("other")), todayDate(now.toLocalTime().date())
    {
    }
    // Uses the same limits as studioDateBucket; change both together, or the grouped list and a
    // single job's label will disagree.
    QString day(const QDateTime& created) const
    {
        const QDate date = created.timeSpec() == Qt::LocalTime ? created.date() : created.toLocalTime().date();
        const qint64 days = date.daysTo(todayDate);
        return days <= 0 ? today : days == 1 ? yesterday : days <= 6 ? thisWeek : earlier;
    }
};

} // namespace

// The positions in visible must be valid for jobs. Groups are first collected in order of
// appearance, then sorted inside, then arranged by label.
QList<StudioJobGroupIndices> studioLibraryGroupIndices(const QList<ConversionJob>& jobs, const QList<int>& visible, StudioGroupBy groupBy,
                                                       const QDateTime& now)
{
    const StudioGroupLabels labels(now);
    // Maps a label to its place in found. A place stays valid while the list grows; a pointer or
    // reference to an element might not.
    QHash<QString, int> index;
    QList<StudioJobGroupIndices> found;
    for (int position : visible) {
        const ConversionJob& job = jobs[position];
        QString label;
        // Date and tool are resolved from the labels read beforehand; type and status go through
        // studioLibraryKeyFor.
        if (groupBy == StudioGroupBy::date)
            label = labels.day(job.createdAt);
        else if (groupBy == StudioGroupBy::tool)
            label = job.presetName && !job.presetName->isEmpty() ? *job.presetName : labels.other;
        else
            label = studioLibraryKeyFor(job, groupBy, now);
        auto it = index.find(label);
        if (it == index.end()) {
            // The size is read before the append, so it is the index the new group is about to
            // get.
            it = index.insert(label, int(found.size()));
            found << StudioJobGroupIndices{label, {}};
        }
        found[*it].jobs << position;
    }
    // Local times are compared by their date and clock, which asks the time zone nothing; a tick
    // of a long list would otherwise look the zone up for every job.
    std::vector<std::pair<qint64, qint64>> created(size_t(jobs.size()));
    for (int position : visible) {
        const QDateTime& at = jobs[position].createdAt;
        const QDateTime local = at.timeSpec() == Qt::LocalTime ? at : at.toLocalTime();
        // Pairs compare by day first and by milliseconds within the day second, which is
        // chronological order on the local clock.
        created[size_t(position)] = {local.date().toJulianDay(), local.time().msecsSinceStartOfDay()};
    }
    // Greater-than puts the newest first, and the stable sort keeps jobs with equal times in the
    // order they had in visible.
    for (StudioJobGroupIndices& group : found)
        std::stable_sort(group.jobs.begin(), group.jobs.end(), [&created](int a, int b) { return created[size_t(a)] > created[size_t(b)]; });
    QList<StudioJobGroupIndices> ordered;
    // The keys of a hash come in no useful order, so studioLibraryOrder alone decides how the
    // groups follow one another.
    for (const QString& label : studioLibraryOrder(groupBy, index.keys()))
        ordered << found[index.value(label)];
    return ordered;
}

// Treats the given list as the whole job list, passes its positions 0 to size-1 and then replaces
// each returned position by a copy of the job.
QList<StudioJobGroup> studioLibraryGroups(const QList<ConversionJob>& visible, StudioGroupBy groupBy, const QDateTime& now)
{
    QList<int> all;
    for (int i = 0; i < visible.size(); ++i)
        all << i;
    QList<StudioJobGroup> groups;
    for (const StudioJobGroupIndices& group : studioLibraryGroupIndices(visible, all, groupBy, now)) {
        StudioJobGroup out{group.label, {}};
        for (int i : group.jobs)
            out.jobs << visible[i];
        groups << out;
    }
    return groups;
}

} // namespace tarvo

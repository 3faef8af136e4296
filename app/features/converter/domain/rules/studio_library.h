#pragma once

#include "core/conversion/conversion_job.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarvo {

enum class StudioStatusFilter { all, active, completed, failed };
enum class StudioGroupBy { status, tool, date, type };

// The job library's lists: which jobs a tab and a search leave, and the groups they fall into.
bool studioMatchesStatus(ConversionStatus status, StudioStatusFilter filter);
int studioStatusCount(const QList<ConversionJob>& jobs, StudioStatusFilter filter);
// The jobs whose output or input name holds the trimmed, lower-cased search, in queue order.
QList<ConversionJob> studioVisibleJobs(const QList<ConversionJob>& jobs, const QString& search, StudioStatusFilter filter);

// A status as the studio writes it: a paused job, which nothing resumes, reads as cancelled.
QString studioStatusText(ConversionStatus status);
// The saving and the time left as the studio shows them, in the user's language. The job's own
// texts stay English for its records and logs; these say the same, empty where those are.
QString studioSpaceSavedText(const ConversionJob& job);
QString studioEtaText(const ConversionJob& job);

// The translated labels of a job's group.
QString studioTypeOf(const QString& outputFilename);
// Today, yesterday, this week (two to six days back) or earlier, by calendar days; a creation in
// the future is today.
QString studioDateBucket(const QDateTime& created, const QDateTime& now);
QString studioLibraryKeyFor(const ConversionJob& job, StudioGroupBy groupBy, const QDateTime& now);
QStringList studioLibraryOrder(StudioGroupBy groupBy, QStringList labels);

struct StudioJobGroup {
    QString label;
    QList<ConversionJob> jobs;
};
// The groups in display order, each newest first.
QList<StudioJobGroup> studioLibraryGroups(const QList<ConversionJob>& visible, StudioGroupBy groupBy, const QDateTime& now);

// The same over positions in a job list, which a list of a thousand jobs walks without copying
// one: the visible positions in order, and the groups of those positions.
QList<int> studioVisibleIndices(const QList<ConversionJob>& jobs, const QString& search, StudioStatusFilter filter);
struct StudioJobGroupIndices {
    QString label;
    QList<int> jobs;
};
QList<StudioJobGroupIndices> studioLibraryGroupIndices(const QList<ConversionJob>& jobs, const QList<int>& visible, StudioGroupBy groupBy,
                                                       const QDateTime& now);

} // namespace tarvo

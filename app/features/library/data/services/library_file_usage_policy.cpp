/*
 * Decides whether a download's file may be moved and repairs finished conversion jobs afterwards.
 * A caller takes currentMediaPath first and passes it to ensureMoveAllowed, which throws at the
 * first rule that refuses and returns quietly otherwise. Once files have moved,
 * rewriteInactiveConversionInputs updates the inputs of the matching jobs. Both steps compare
 * paths through comparablePath, so a file URI and a plain path can name the same file.
 */
#include "features/library/data/services/library_file_usage_policy.h"

#include "core/conversion/conversion_status.h"
#include "core/database/queries/library_queries.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/gallery_download_plan.h"
#include "features/downloads/domain/entities/retry_download_plan.h"
#include "features/library/domain/services/library_errors.h"
#include "features/library/domain/services/library_path_policy.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QUrl>

namespace tarvo {

namespace {

std::optional<QString> comparablePath(const QString& raw)
{
    const QString trimmed = raw.trimmed();
    if (trimmed.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QUrl url(trimmed, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile())
            return std::nullopt;
        return LibraryPathPolicy::resolve(url.toLocalFile());
    }
    if (trimmed.isEmpty())
        return std::nullopt;
    return LibraryPathPolicy::resolve(trimmed);
}

// Methods that may move although no retry plan can be read for the download; other methods are
// refused in that case.
bool movableWithoutPlan(const QString& method)
{
    return method == download_method::native || method == download_method::nativePostOnce
           || method == QLatin1String("api");
}

} // namespace

bool LibraryFileUsagePolicy::samePath(const QString& a, const QString& b)
{
    const auto left = comparablePath(a);
    const auto right = comparablePath(b);
    // Both sides must be readable: two blank paths do not count as the same file.
    return left && right && *left == *right;
}

bool LibraryFileUsagePolicy::isInactiveConversionStatus(const QString& status)
{
    return isFinishedConversionStatus(conversionStatusFromString(status));
}

std::optional<QString> LibraryFileUsagePolicy::currentMediaPath() const
{
    return m_currentMedia ? m_currentMedia() : std::nullopt;
}

void LibraryFileUsagePolicy::ensureMoveAllowed(db::SqliteConnection& c, const db::Download& download,
                                               bool requireSingleOutput,
                                               const std::optional<QString>& currentMedia) const
{
    // Reads the jobs on the caller's connection, then applies the rules of the overload below.
    ensureMoveAllowed(download, requireSingleOutput, currentMedia, db::conversionJobsPossiblyLinkedTo(c, download.id));
}

void LibraryFileUsagePolicy::ensureMoveAllowed(const db::Download& download, bool requireSingleOutput,
                                               const std::optional<QString>& currentMedia,
                                               const std::vector<db::ConversionJob>& jobs) const
{
    const QString file = LibraryPathPolicy::pathIn(download.savePath, download.filename);
    if (currentMedia && samePath(*currentMedia, file))
        throwLibraryValidation(QStringLiteral("Move unavailable while this file is open in the player"));
    for (const db::ConversionJob& job : jobs) {
        // A job is linked by download id or by path, so one without the id still blocks the move
        // when it reads or writes this file.
        const bool linked = job.downloadId == download.id || samePath(job.inputPath, file)
                            || samePath(job.outputPath, file);
        if (linked && !isInactiveConversionStatus(job.status))
            throwLibraryValidation(
                QStringLiteral("Move unavailable while a linked Conversion job is queued, active, or paused"));
    }
    // The waiver skips just the output rules; the player and conversion rules above have already
    // been applied.
    if (!requireSingleOutput)
        return;
    // The order matters: a plan that reads as a gallery plan passes here, before the retry plan
    // rules could refuse it.
    if (GalleryDownloadPlan::tryFromJsonString(download.executionPlanJson))
        return;
    const auto plan = RetryDownloadPlan::tryFromJsonString(download.executionPlanJson);
    if (!plan) {
        if (movableWithoutPlan(download.downloadMethod))
            return;
        throwLibraryValidation(QStringLiteral("Move unavailable because this older download has no output manifest"));
    }
    // Embedded subtitles and thumbnails stay inside the media file and so do not count. One
    // selected chapter range passes, two refuse. Custom postprocessor arguments refuse whenever
    // they are not blank.
    const bool manyOutputs = (plan->subtitlesEnabled && !plan->postProcessing.embedSubtitles)
                             || (plan->postProcessing.writeThumbnail && !plan->postProcessing.embedThumbnail)
                             || plan->splitChapters
                             || (plan->selectedChapterRanges && plan->selectedChapterRanges->size() > 1)
                             || !plan->customPostprocessorArgs.trimmed().isEmpty();
    if (manyOutputs)
        throwLibraryValidation(
            QStringLiteral("Move unavailable because this download may own sidecar or multiple output files"));
}

void LibraryFileUsagePolicy::rewriteInactiveConversionInputs(db::SqliteConnection& c,
                                                             const QList<std::pair<QString, QString>>& oldAndNew) const
{
    if (oldAndNew.isEmpty())
        return;
    // The first move of a path decides, as moving one file after the other would.
    QHash<QString, QString> moved;
    // Keys are comparable paths, so a job input stored as a URI finds its move. Old paths that
    // cannot be read are left out.
    for (const auto& [oldPath, newPath] : oldAndNew)
        if (const auto old = comparablePath(oldPath); old && !moved.contains(*old))
            moved.insert(*old, newPath);
    for (const db::ConversionJob& job : db::conversionJobsWithInput(c)) {
        // Unfinished jobs keep their input even if it matches a moved file.
        if (!isInactiveConversionStatus(job.status))
            continue;
        const auto input = comparablePath(job.inputPath);
        // An unreadable input maps to the end iterator and leaves its job unchanged. The stored
        // file name is taken from the new path, so both change together.
        const auto it = input ? moved.constFind(*input) : moved.cend();
        if (it != moved.cend())
            db::updateConversionJobInput(c, job.id, *it, QFileInfo(*it).fileName());
    }
}

} // namespace tarvo

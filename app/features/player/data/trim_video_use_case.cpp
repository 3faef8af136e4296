/*
 * Turns a trim request for a downloaded file into a TrimRun that the caller holds before any check
 * has run. The checks are queued on the event loop and run in order; the first to fail reports its
 * error on that run and no trim starts. When all pass, the data source starts the trim and the
 * caller's run follows the one it returns.
 */
#include "features/player/data/trim_video_use_case.h"

#include "core/l10n/bidi_text.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/utils/file_utils.h"
#include "features/player/data/ffmpeg_datasource.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

namespace tarvo {

using std::chrono::milliseconds;

TrimVideoUseCase::TrimVideoUseCase(std::shared_ptr<FFmpegDatasource> datasource) : m_datasource(std::move(datasource)) {}

QString TrimVideoUseCase::trimmedName(const QString& filename)
{
    const int dot = filename.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return filename + QStringLiteral(" (trimmed)");
    // Only the last dot counts: clip.part1.mp4 becomes clip.part1 (trimmed).mp4.
    return filename.left(dot) + QStringLiteral(" (trimmed)") + filename.mid(dot);
}

QString TrimVideoUseCase::formatDur(milliseconds value)
{
    // Negative input shows as 00:00. 3725999 ms is 3725 s, shown as 1:02:05, and 65000 ms is shown
    // as 01:05.
    const qint64 total = std::max<qint64>(0, value.count() / 1000);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
}

namespace {

// Parameters are taken by value because the coroutine can outlast the lambda that starts it;
// references could dangle once it suspends.
QCoro::Task<> runTrimChecks(std::shared_ptr<FFmpegDatasource> datasource, std::shared_ptr<TrimRun> run, milliseconds start,
                            milliseconds end, TrimMode mode, DownloadEntity download)
{
    auto fail = [run](const QString& message) { run->report(TrimProgress::error(message)); };
    QCoro::Task<std::optional<QString>> finding = datasource->locateFfmpeg();
    const std::optional<QString> ffmpeg = co_await finding;
    if (!ffmpeg) {
        // Its own text, not the data source's: it tells where the tool is downloaded.
        fail(l10n(QStringLiteral("player.trim.ffmpegNotInstalled")));
        co_return;
    }
    const QString sourcePath = download.savePath + QLatin1Char('/') + download.filename;
    if (!QFileInfo(sourcePath).isFile()) {
        fail(l10n(QStringLiteral("player.trim.sourceMissing"), {{QStringLiteral("file"), leftToRightRun(download.filename)}}));
        co_return;
    }
    if (start.count() < 0) {
        fail(l10n(QStringLiteral("player.trim.negativeStart")));
        co_return;
    }
    if (end <= start) {
        fail(l10n(QStringLiteral("player.trim.endBeforeStart")));
        co_return;
    }
    // The order check above has already made the difference positive. From 5000 ms, an end at 5999
    // is refused and one at 6000 passes.
    if (end - start < milliseconds(1000)) {
        fail(l10n(QStringLiteral("player.trim.tooShort")));
        co_return;
    }
    const QString outputName = FileUtils::getUniqueFilename(download.savePath, TrimVideoUseCase::trimmedName(download.filename));
    if (!FileUtils::canWriteToDirectory(download.savePath)) {
        fail(l10n(QStringLiteral("player.trim.unwritableFolder"), {{QStringLiteral("folder"), leftToRightRun(download.savePath)}}));
        co_return;
    }
    appLogger().info(QStringLiteral("[Trim] Starting: %1 (%2 → %3) mode=%4 → %5")
                         .arg(download.filename, TrimVideoUseCase::formatDur(start), TrimVideoUseCase::formatDur(end),
                              trimModeName(mode), outputName));
    const std::shared_ptr<TrimRun> inner =
        datasource->trimVideo(sourcePath, download.savePath + QLatin1Char('/') + outputName, start, end, mode);
    // The reports of trimVideo start at the next turn of the event loop and nothing suspends in
    // between, so the run is followed before the first of them.
    run->follow(inner);
}

} // namespace

std::shared_ptr<TrimRun> TrimVideoUseCase::call(milliseconds start, milliseconds end, TrimMode mode, DownloadEntity download)
{
    auto run = std::make_shared<TrimRun>();
    std::shared_ptr<FFmpegDatasource> datasource = m_datasource;
    // Queued so that the caller has the run, and can listen to it, before an error can be
    // reported. The lambda's own reference keeps the run alive until then.
    QMetaObject::invokeMethod(
        run.get(),
        [datasource, run, start, end, mode, download] {
            // Dropping the handle at the end of the lambda does not stop a QCoro coroutine; it
            // runs on with its own copies.
            QCoro::Task<> checking = runTrimChecks(datasource, run, start, end, mode, download);
            Q_UNUSED(checking);
        },
        Qt::QueuedConnection);
    return run;
}

void TrimVideoUseCase::cancel() { m_datasource->cancel(); }

} // namespace tarvo

/*
 * Queues at most one job per download id and works through the queue singly, leaving an image file
 * named after the id. ensureThumbnail registers the id, queues the job and waits on its promise;
 * pump takes jobs from the front, and runJob tries one image source after another until one yields
 * a file. Cancelled ids and the disposed flag are looked at again after waits, because
 * deleteThumbnail or dispose can run while a job is suspended. The sets and the queue have no
 * lock, so calls belong on one thread.
 */
#include "features/downloads/data/services/download_thumbnail_service.h"

#include "core/logging/app_logger.h"
#include "core/network/bounded_reply_reader.h"
#include "core/utils/file_utils.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <unistd.h>
#include <vector>

namespace tarvo {

namespace {

const QString kTag = QStringLiteral("[DownloadThumbnail] ");

bool isPhotoPost(const DownloadEntity& d)
{
    return d.sourceKind == QLatin1String("tiktok_post") && FileUtils::isImageFile(d.filename);
}

// "jpg", "png", "webp" or "gif" by the first bytes; empty for anything else.
QString imageExtension(const QByteArray& bytes)
{
    // The content decides, not the file name or a server's claim. The length tests come first, so
    // short or empty input falls through to the empty result.
    if (bytes.size() >= 3 && bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if (bytes.size() >= 8 && bytes.startsWith("\x89PNG"))
        return QStringLiteral("png");
    // WAV and AVI files open with RIFF too; bytes 4 to 7 hold a size, and the type at offset 8
    // tells WebP apart.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    if (bytes.size() >= 6 && (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")))
        return QStringLiteral("gif");
    return QString();
}

// Folds line breaks and runs of blanks into single spaces, so that ffmpeg's multi-line error
// output fits one log line, cut at 240 characters.
QString shortened(const QString& text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString out = text;
    out.replace(spaces, QStringLiteral(" "));
    out = out.trimmed();
    return out.size() > 240 ? out.left(240) : out;
}

// Removes the target when it is there, then renames staging onto it.
void replaceAtomically(const QString& staging, const QString& target)
{
    // QFile::rename refuses to overwrite, so an existing target has to go first. Callers keep
    // staging and target in the same folder, which makes the move a plain rename.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        throw std::runtime_error("cannot replace " + target.toStdString());
    if (!QFile::rename(staging, target))
        throw std::runtime_error("cannot move " + staging.toStdString() + " to " + target.toStdString());
}

// A plain file directly in folder whose name starts with "<id>."; links are never followed.
bool belongsTo(const QFileInfo& file, qint64 id)
{
    // The dot ends the id: for 7 it accepts "7.jpg" and the staging names "7.webp.part" and
    // "7.part.jpg", but not "71.jpg".
    return file.isFile() && !file.isSymLink() && file.fileName().startsWith(QString::number(id) + QLatin1Char('.'));
}

} // namespace

DownloadThumbnailService::DownloadThumbnailService(Dependencies dependencies)
    : m_deps(std::move(dependencies)), m_network(std::make_unique<QNetworkAccessManager>())
{
}

DownloadThumbnailService::~DownloadThumbnailService()
{
    dispose();
}

void DownloadThumbnailService::dispose()
{
    if (m_disposed)
        return;
    // Set before the queue is emptied; pump's loop and the later steps of runJob read it. The
    // running job has already left m_jobs, so its promise is finished by pump and not a second
    // time here.
    m_disposed = true;
    // Queued jobs end without running; the one running ends at its next step.
    for (Job& job : m_jobs) {
        job.done->finish();
        m_inFlight.remove(job.download.id);
    }
    m_jobs.clear();
}

QStringList DownloadThumbnailService::buildFfmpegThumbnailArguments(const QString& inputPath, const QString& outputPath,
                                                                    const std::optional<QString>& seek)
{
    // One frame wants no pool of decoder and filter threads: setting them up costs ffmpeg more
    // CPU than the frame itself.
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-filter_threads"), QStringLiteral("1")};
    // Ahead of -i the seek applies to the input, so ffmpeg jumps there instead of decoding and
    // dropping everything before it. Photos pass no seek.
    if (seek)
        args << QStringLiteral("-ss") << *seek;
    // The first -threads also stands before -i and so limits the decoder. Width becomes 640 and
    // the height follows the aspect ratio as an even number: 1920x1080 gives 640x360, 1080x1920
    // gives 640x1138.
    args << QStringLiteral("-threads") << QStringLiteral("1") << QStringLiteral("-i") << inputPath << QStringLiteral("-frames:v")
         << QStringLiteral("1") << QStringLiteral("-vf") << QStringLiteral("scale=640:-2") << QStringLiteral("-q:v") << QStringLiteral("3") << QStringLiteral("-y") << outputPath;
    return args;
}

// Other downloaded images get no job: an image file counts only when it comes from a photo post.
bool DownloadThumbnailService::isEligible(const DownloadEntity& d)
{
    return d.status == DownloadStatus::completed && (FileUtils::isVideoFile(d.filename) || isPhotoPost(d));
}

QString DownloadThumbnailService::inputsOf(const DownloadEntity& d)
{
    // The separator keeps neighbouring fields from running together, so "ab" and "c" differ from
    // "a" and "bc". A missing optional and an empty one give the same key. A changed URL, folder,
    // file name or stored path gives a new key and thereby a new try.
    return QStringList{QString::number(d.id), d.thumbnail.value_or(QString()), d.savePath, d.filename,
                       d.localThumbnailPath.value_or(QString())}
        .join(QChar(0x1F));
}

QCoro::Task<> DownloadThumbnailService::ensureThumbnail(DownloadEntity download)
{
    if (m_disposed || !isEligible(download) || m_inFlight.contains(download.id) || m_fruitless.contains(inputsOf(download)))
        co_return;
    // Registered before anything suspends, so a second request for the same id returns at the
    // check above instead of queueing a duplicate.
    m_inFlight.insert(download.id);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // The future is taken while the promise is still held here; the next line moves it into the
    // job.
    QFuture<void> finished = done->future();
    m_jobs.push_back(Job{std::move(download), std::move(done)});
    // A QCoro task starts on the call and keeps running when its handle is dropped, so pump needs
    // no owner. It sets m_pumping before its first wait, which keeps a second pump from starting
    // beside it.
    if (!m_pumping) {
        QCoro::Task<> running = pump();
        Q_UNUSED(running);
    }
    co_await finished;
}

QCoro::Task<> DownloadThumbnailService::ensureThumbnails(DownloadList downloads)
{
    std::vector<QCoro::Task<>> jobs;
    jobs.reserve(size_t(downloads.size()));
    for (const DownloadEntity& d : std::as_const(downloads))
        jobs.push_back(ensureThumbnail(d));
    // Each job was queued when its task was made above, so this loop only waits for the ends and
    // does not set the order.
    for (QCoro::Task<>& job : jobs)
        co_await job;
}

QCoro::Task<> DownloadThumbnailService::pump()
{
    // Keeps the service alive while a job is suspended, even if the last outside owner lets go. It
    // requires that the service is owned by a shared_ptr.
    const std::shared_ptr<DownloadThumbnailService> self = shared_from_this();
    m_pumping = true;
    while (!m_jobs.empty() && !m_disposed) {
        // Taken out of the queue before it runs, so dispose finishes only the promises of jobs
        // still waiting.
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        const qint64 id = job.download.id;
        try {
            QCoro::Task<> run = runJob(job.download);
            co_await run;
        } catch (const std::exception& e) {
            // A failed job ends here with a log line; the loop goes on to the next one and the
            // waiting caller sees a normal end.
            appLogger().debug(kTag + QStringLiteral("failed for #%1: %2").arg(id).arg(QString::fromUtf8(e.what())));
        }
        // Done after success and failure alike. A cancel mark left behind would discard the next
        // job of this id, and an id left in flight would block new requests. The promise is
        // finished last, so a resumed caller finds both sets up to date.
        m_inFlight.remove(id);
        m_cancelled.remove(id);
        job.done->finish();
    }
    m_pumping = false;
}

QCoro::Task<QString> DownloadThumbnailService::thumbnailDirectory()
{
    QCoro::Task<QString> asking = m_deps.thumbnailDirectory();
    const QString folder = co_await asking;
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create " + folder.toStdString());
    co_return folder;
}

namespace {

// A copy of the image yt-dlp wrote beside the media (its name with an image's extension, as
// --write-thumbnail leaves it), taken by its content; the user's file stays.
std::optional<QString> copyWrittenThumbnail(qint64 id, const QString& mediaPath, const QString& folder)
{
    const QFileInfo media(mediaPath);
    for (const QString& extension : {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp")}) {
        // completeBaseName drops only the last suffix: for "clip.v2.mp4" the first name tried is
        // "clip.v2.jpg".
        const QFileInfo written(media.dir().filePath(media.completeBaseName() + QLatin1Char('.') + extension));
        if (!written.isFile() || written.size() > DownloadThumbnailService::kMaxImageBytes)
            continue;
        QFile file(written.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // One byte more than the limit is asked for, so a file that grew past 8388608 bytes after
        // the size test is noticed and not silently cut.
        const QByteArray bytes = file.read(DownloadThumbnailService::kMaxImageBytes + 1);
        const QString kind = imageExtension(bytes);
        if (kind.isEmpty() || bytes.size() > DownloadThumbnailService::kMaxImageBytes)
            continue;
        // The suffix comes from the content: a WebP image named "clip.jpg" is stored for id 7 as
        // "7.webp".
        const QString target = QDir(folder).filePath(QStringLiteral("%1.%2").arg(id).arg(kind));
        const QString staging = target + QStringLiteral(".part");
        try {
            QFile out(staging);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
                throw std::runtime_error("cannot write " + staging.toStdString());
            ::fsync(out.handle());
            out.close();
            // The image takes its final name only after the write and flush have succeeded under
            // the ".part" name.
            replaceAtomically(staging, target);
            return target;
        } catch (const std::exception& e) {
            // A write failure ends the search, since the other extensions would go to the same
            // folder; runJob then turns to the remote image.
            QFile::remove(staging);
            appLogger().debug(kTag + QStringLiteral("written thumbnail not kept for #%1: %2").arg(id).arg(QString::fromUtf8(e.what())));
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

// Videos try the image beside the media, then the remote one, then a frame from ffmpeg. Photos
// start with ffmpeg scaling the photo itself and fall back to the remote image only.
QCoro::Task<> DownloadThumbnailService::runJob(DownloadEntity d)
{
    const qint64 id = d.id;
    // deleteThumbnail may have marked the id while the job was still queued.
    if (m_cancelled.contains(id) || m_disposed)
        co_return;
    const QString stored = d.localThumbnailPath.value_or(QString()).trimmed();
    // A recorded thumbnail that is still on disk ends the job; a recorded path whose file has gone
    // counts as none and is made anew.
    if (!stored.isEmpty() && QFileInfo::exists(stored))
        co_return;
    QCoro::Task<QString> folderTask = thumbnailDirectory();
    const QString folder = co_await folderTask;
    const QString media = QDir(d.savePath).filePath(d.filename);
    const bool photo = isPhotoPost(d);
    std::optional<QString> produced;
    if (photo && QFileInfo::exists(media)) {
        QCoro::Task<std::optional<QString>> frame = generateMediaThumbnail(id, media, folder, {std::nullopt});
        produced = co_await frame;
    }
    // What the download already has comes first: no fetch and no ffmpeg run for it.
    if (!produced && !photo && !m_disposed)
        produced = copyWrittenThumbnail(id, media, folder);
    if (!produced && !m_disposed) {
        QCoro::Task<std::optional<QString>> remote = persistRemoteThumbnail(id, d.thumbnail, folder);
        produced = co_await remote;
    }
    // Seek 1 avoids the very first frame; a clip shorter than a second may give nothing there, so
    // 0 follows.
    if (!m_cancelled.contains(id) && !m_disposed && !produced && !photo && QFileInfo::exists(media)) {
        QCoro::Task<std::optional<QString>> frame =
            generateMediaThumbnail(id, media, folder, {QStringLiteral("1"), QStringLiteral("0")});
        produced = co_await frame;
    }
    if (m_cancelled.contains(id) || m_disposed) {
        // deleteThumbnail may have cleared the folder before this file was written, so the job
        // removes its own result and records no path.
        if (produced && QFileInfo::exists(*produced))
            QFile::remove(*produced);
        co_return;
    }
    if (produced) {
        QCoro::Task<> storing = m_deps.writeThumbnailPath(id, *produced);
        co_await storing;
        appLogger().debug(kTag + QStringLiteral("persisted app-private thumbnail for #%1").arg(id));
        co_return;
    }
    // Nothing made from these inputs: the next request for them waits for a change.
    m_fruitless.insert(inputsOf(d));
    // The stored path points to a file that is gone, so the record is cleared. That changes the
    // download's key, and without the second entry the cleared record would start the same
    // fruitless work once more.
    if (!stored.isEmpty()) {
        QCoro::Task<> clearing = m_deps.writeThumbnailPath(id, std::nullopt);
        co_await clearing;
        DownloadEntity cleared = d;
        cleared.localThumbnailPath = std::nullopt;
        m_fruitless.insert(inputsOf(cleared));
    }
}

QCoro::Task<std::optional<QString>> DownloadThumbnailService::persistRemoteThumbnail(qint64 id, std::optional<QString> url,
                                                                                     QString folder)
{
    // A missing URL becomes an invalid QUrl and ends here, as do schemes such as file or data.
    const QUrl parsed(url.value_or(QString()).trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https")))
        co_return std::nullopt;
    try {
        QNetworkRequest request(parsed);
        request.setRawHeader("user-agent", kUserAgent);
        QNetworkReply* reply = m_network->get(request);
        // Runs on each way out, exceptions included. deleteLater leaves the deletion to the event
        // loop, as Qt asks for replies that may still be delivering signals.
        const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) {
            r->abort();
            r->deleteLater();
        });
        // A silence of networkTimeout, before the head or within the body, ends the fetch.
        BoundedReadRules rules;
        rules.maxBytes = kMaxImageBytes;
        rules.idleLimit = m_deps.networkTimeout;
        rules.acceptStatus = [](int status) { return status >= 200 && status <= 299; };
        QCoro::Task<BoundedRead> reading = readBoundedReply(reply, std::move(rules));
        const BoundedRead read = co_await reading;
        // An oversized body or a refused status is an ordinary "no image" and returns without a
        // log line; time-outs and network errors below throw, to be logged by the handler.
        if (read.ending == BoundedRead::Ending::tooLarge || read.ending == BoundedRead::Ending::refusedStatus)
            co_return std::nullopt;
        if (read.ending == BoundedRead::Ending::timedOut)
            throw std::runtime_error("timed out");
        if (read.error != QNetworkReply::NoError)
            throw std::runtime_error(read.errorText.toStdString());
        const QByteArray& buffer = read.body;
        const QString extension = imageExtension(buffer);
        // An HTML page sent with status 200 stops here, before any file is written.
        if (extension.isEmpty())
            co_return std::nullopt;
        const QString target = QDir(folder).filePath(QStringLiteral("%1.%2").arg(id).arg(extension));
        const QString staging = target + QStringLiteral(".part");
        QFile file(staging);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(buffer) != buffer.size() || !file.flush())
            throw std::runtime_error("cannot write " + staging.toStdString());
        ::fsync(file.handle());
        file.close();
        replaceAtomically(staging, target);
        co_return target;
    } catch (const std::exception& e) {
        appLogger().debug(kTag + QStringLiteral("remote fetch failed for #%1: %2").arg(id).arg(QString::fromUtf8(e.what())));
        // Returning none instead of rethrowing lets runJob go on to the ffmpeg frame.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> DownloadThumbnailService::generateMediaThumbnail(qint64 id, QString mediaPath, QString folder,
                                                                                     QList<std::optional<QString>> seeks)
{
    QCoro::Task<std::optional<QString>> asking = m_deps.ffmpegPath();
    const std::optional<QString> ffmpeg = co_await asking;
    if (!ffmpeg || ffmpeg->isEmpty())
        co_return std::nullopt;
    const QString target = QDir(folder).filePath(QStringLiteral("%1.jpg").arg(id));
    // Keeps ".jpg" at the end, because ffmpeg picks the output format by the file name's
    // extension.
    const QString staging = QDir(folder).filePath(QStringLiteral("%1.part.jpg").arg(id));
    bool anyTimedOut = false;
    QString lastError;
    for (const std::optional<QString>& seek : seeks) {
        if (m_disposed)
            break;
        // Clears what an earlier seek or run left, so the existence test after the exit speaks for
        // this run only.
        QFile::remove(staging);
        QProcess process;
        process.setProgram(*ffmpeg);
        process.setArguments(buildFfmpegThumbnailArguments(mediaPath, staging, seek));
        process.setStandardOutputFile(QProcess::nullDevice());
        bool timedOut = false;
        // Turns the process signals into one awaitable exit code. The handlers share ownership of
        // the promise.
        auto ended = std::make_shared<QPromise<int>>();
        ended->start();
        QFuture<int> exit = ended->future();
        // Declared after process and timedOut, so it is destroyed before them and takes the
        // connections along; no handler can then reach a dead local.
        QObject context;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &context, [&] {
            timedOut = true;
            process.kill();
        });
        QObject::connect(&process, &QProcess::finished, &context, [ended](int code, QProcess::ExitStatus status) {
            // A crash or a kill gives -1, so a time-out also comes through here and ends the wait.
            ended->addResult(status == QProcess::NormalExit ? code : -1);
            ended->finish();
        });
        QObject::connect(&process, &QProcess::errorOccurred, &context, [ended](QProcess::ProcessError error) {
            // QProcess sends no finished signal when the program cannot start; without this branch
            // the wait below would not end. Other errors are left to the finished signal, so the
            // promise is not completed twice.
            if (error == QProcess::FailedToStart) {
                ended->addResult(-1);
                ended->finish();
            }
        });
        limit.start(m_deps.ffmpegTimeout);
        process.start();
        const int code = co_await exit;
        limit.stop();
        anyTimedOut = anyTimedOut || timedOut;
        lastError = QString::fromUtf8(process.readAllStandardError());
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(1000);
        }
        // ffmpeg can exit with 0 and write no frame when the seek lies past the end, so the file
        // is tested as well. A half-second clip fails this test at seek 1 and goes round again
        // with 0.
        if (code == 0 && !timedOut && QFileInfo::exists(staging)) {
            replaceAtomically(staging, target);
            co_return target;
        }
    }
    QFile::remove(staging);
    QString line = kTag + QStringLiteral("FFmpeg %1 for #%2").arg(anyTimedOut ? QStringLiteral("timed out") : QStringLiteral("failed")).arg(id);
    if (!shortened(lastError).isEmpty())
        line += QStringLiteral(": ") + shortened(lastError);
    appLogger().debug(line);
    co_return std::nullopt;
}

QCoro::Task<> DownloadThumbnailService::deleteThumbnail(qint64 downloadId, std::optional<QString> localThumbnailPath)
{
    // Marked only while a job exists, since pump removes the mark when that job ends. A mark set
    // with no job would throw away the next thumbnail of this id.
    if (m_inFlight.contains(downloadId))
        m_cancelled.insert(downloadId);
    QString folder;
    try {
        // Asks the dependency directly, because the member function of the same name would create
        // the folder just to clean it.
        QCoro::Task<QString> asking = m_deps.thumbnailDirectory();
        folder = co_await asking;
    } catch (const std::exception& e) {
        appLogger().debug(kTag + QStringLiteral("cleanup failed for #%1: %2").arg(downloadId).arg(QString::fromUtf8(e.what())));
        co_return;
    }
    const QDir dir(folder);
    QStringList candidates;
    // A stored path counts only when it names a file of this download in the thumbnail folder.
    const QString stored = localThumbnailPath.value_or(QString()).trimmed();
    if (!stored.isEmpty()) {
        const QFileInfo info(stored);
        // Canonical paths resolve links and "..", so another spelling of the same folder still
        // matches. For id 7, a stored "7.jpg" in some other folder is left alone.
        if (QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(folder).canonicalFilePath() && belongsTo(info, downloadId))
            candidates << info.absoluteFilePath();
    }
    // The sweep also finds images with another extension and staging files, which the stored path
    // does not name.
    if (dir.exists()) {
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries)
            if (belongsTo(entry, downloadId) && !candidates.contains(entry.absoluteFilePath()))
                candidates << entry.absoluteFilePath();
    }
    for (const QString& path : candidates) {
        QFile file(path);
        // A file that cannot be removed is logged and the rest are still tried.
        if (file.exists() && !file.remove())
            appLogger().debug(kTag + QStringLiteral("cleanup failed for #%1: %2").arg(downloadId).arg(file.errorString()));
    }
}

} // namespace tarvo

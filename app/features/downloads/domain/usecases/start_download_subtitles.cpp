// The subtitle-only road of a start: the subtitle file of a video as a record of its own, written
// by a yt-dlp run that downloads nothing else.

#include "features/downloads/domain/usecases/start_download_use_case.h"

#include "core/logging/app_logger.h"
#include "core/logging/redacted_log.h"
#include "core/utils/file_utils.h"
#include "features/downloads/domain/entities/retry_download_plan.h"
#include "features/downloads/domain/usecases/yt_dlp_run_follower.h"
#include "features/vault/domain/rules/vault_error_code.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tarvo {

// Takes the language ending off a chosen file name, because yt-dlp puts the language and extension
// behind the output name itself. With "en", "Talk.en.srt" gives "Talk" and "Talk (1).en.srt" gives
// "Talk (1)". A name without that ending comes back without its extension and otherwise unchanged.
QString StartDownloadUseCase::subtitleOutputStemForFilename(const QString& filename, const QString& language)
{
    const QString base = QFileInfo(filename).completeBaseName();
    const QString ending = QLatin1Char('.') + language;
    if (base.endsWith(ending, Qt::CaseInsensitive))
        return base.left(base.size() - ending.size());
    // Covers a name whose counter stands behind the language. "Talk.en (1).srt" gives "Talk (1)":
    // the counter is kept so that the copy stays apart from the first file. The language is
    // escaped so that its characters match literally.
    const QRegularExpression counted(QStringLiteral("\\.") + QRegularExpression::escape(language) + QStringLiteral("( \\(\\d+\\))$"),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = counted.match(base);
    if (m.hasMatch())
        return base.left(m.capturedStart()) + m.captured(1);
    return base;
}

// Reads the language back from a subtitle file name, first from the numbered form, then from the
// last dotted part. "Talk.pt-BR (2).srt" gives "pt-BR", "Talk.de.srt" gives "de", and "Talk.srt"
// has no such part and gives "en".
QString StartDownloadUseCase::subtitleLanguageForFilename(const QString& filename)
{
    const QString base = QFileInfo(filename).completeBaseName();
    // Has to come before the plain check: the last dotted part of "Talk.de (1)" is "de (1)", whose
    // space and brackets the plain pattern refuses, so the answer would fall through to "en".
    static const QRegularExpression counted(QStringLiteral("\\.([A-Za-z0-9_-]+) \\(\\d+\\)$"));
    const QRegularExpressionMatch m = counted.match(base);
    if (m.hasMatch())
        return m.captured(1);
    const QString rest = QFileInfo(base).suffix();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!rest.isEmpty() && plain.match(rest).hasMatch())
        return rest;
    return QStringLiteral("en");
}

// Searches the save folder for the file a run wrote when the path it reported is of no use. A file
// counts when it has the expected name or a numbered form of it, is not empty and is new enough.
// The answer is empty when the folder is missing, when nothing fits, or when more than one file
// does.
std::optional<QString> StartDownloadUseCase::findSubtitleOutputCandidate(const QString& expectedFilename,
                                                                         const QString& format, const QString& folder,
                                                                         const QDateTime& startedAt)
{
    const QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    const QString expected = QFileInfo(expectedFilename).fileName();
    const QString stem = QFileInfo(expected).completeBaseName();
    QString extension = format;
    // The pattern below brings its own dot, so leading dots of the format go first: ".SRT" becomes
    // "srt".
    while (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    extension = extension.toLower();
    // For "Talk.en.srt" this accepts "Talk.en (1).srt" and "talk.en (12).SRT", but not "Talk.en
    // (copy).srt". The stem is escaped because titles often hold brackets, dots and other pattern
    // characters.
    const QRegularExpression counted(QStringLiteral("^") + QRegularExpression::escape(stem) + QStringLiteral(" \\(\\d+\\)\\.")
                                         + QRegularExpression::escape(extension) + QStringLiteral("$"),
                                     QRegularExpression::CaseInsensitiveOption);
    std::optional<QString> found;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const bool named = entry.fileName().compare(expected, Qt::CaseInsensitive) == 0 || counted.match(entry.fileName()).hasMatch();
        // The two seconds of slack allow for file systems that store coarse times, where a file
        // written just after the start can look a little older. With a start at 12:00:05 a file
        // from 12:00:03 still counts and one from 12:00:02 does not.
        if (!named || entry.size() <= 0 || entry.lastModified() < startedAt.addSecs(-2))
            continue;
        // A second match makes the choice ambiguous, and no answer is better than completing the
        // record with another download's file.
        if (found)
            return std::nullopt;
        found = entry.absoluteFilePath();
    }
    return found;
}

// Reads the language from the quality id, finds a free file name, stores a record and has it
// admitted, then starts the run in the background and returns without waiting for it. Refusals
// before createDownload() leave no record behind. The outcome of the run reaches the caller
// through the repository alone, written by runSubtitleDownload().
QCoro::Task<Result<DownloadEntity>> StartDownloadUseCase::downloadSubtitleOnly(StartDownloadRequest request,
                                                                               std::optional<QString> cookieBrowser,
                                                                               VideoPlatform platform)
{
    const bool vault = request.isVaultDownload();
    std::optional<QString> failure;
    QString vaultCode;
    try {
        appLogger().info(QStringLiteral("📝 [yt-dlp] Starting subtitle-only download..."));
        // "ytdlp:subtitle:en" asks for the subtitles of that language, and
        // "ytdlp:subtitle:auto:en" for the automatic ones, which moves the language from part 2 to
        // part 3. With fewer than four parts "auto" itself is read as the language.
        const QStringList parts = request.quality.encryptedUrl.split(QLatin1Char(':'));
        const bool automatic = parts.size() >= 4 && parts[2] == QLatin1String("auto");
        const qsizetype languageIndex = automatic ? 3 : 2;
        const QString language = parts.value(languageIndex);
        // value() gives an empty text for a missing part, so a cut-off id ends here too. The check
        // comes first because the language becomes part of a file name and of the yt-dlp run.
        if (language.isEmpty() || !FileUtils::isSafeSubtitleLanguageCode(language))
            co_return Result<DownloadEntity>::failure(DownloadException(AppException::download(
                QStringLiteral("Invalid subtitle language"), std::nullopt, QStringLiteral("invalid_subtitle_language"))));
        const QString base = FileUtils::sanitizeFilename(request.videoInfo.title);
        const QString format = request.subtitlesFormat;
        std::optional<QString> name;
        // Tries the suffixes ".en", " (1).en", " (2).en" and so on up to 9999 until the save
        // folder has no file of that name. The counter stands before the language, so the suffix
        // always ends with the language.
        for (int n = 0; n < 10000 && !name; ++n) {
            const QString suffix = n == 0 ? QLatin1Char('.') + language : QStringLiteral(" (%1).").arg(n) + language;
            // The name is bounded for the save folder and for the longest isolated temporary
            // folder, since the file has to fit in both. A folder that leaves no room refuses the
            // start at once, as a higher counter would only make the name longer.
            const std::optional<QString> candidate = FileUtils::boundFilenameToPathLimit(
                {request.savePath, m_deps->ytDlp->worstCaseIsolatedTempDir()}, base + QLatin1Char('.') + format, suffix);
            if (!candidate)
                co_return Result<DownloadEntity>::failure(DownloadException(AppException::download(
                    QStringLiteral("The save folder path is too long for this system (file names of at most 255 bytes, paths "
                                   "of at most 4096 bytes). Choose a shorter folder, or move it closer to the root folder, "
                                   "then try again."))));
            if (!QFileInfo::exists(QDir(request.savePath).filePath(*candidate)))
                name = candidate;
        }
        if (!name)
            co_return Result<DownloadEntity>::failure(
                DownloadException(AppException::download(QStringLiteral("No available download filename"))));
        // The stem comes from the final name and not from the title, because bounding may have
        // shortened the title or a counter may have been added.
        const QString stem = subtitleOutputStemForFilename(*name, language);

        // The plan is stored with the record as JSON and repeats the subtitle options of the run
        // built below. An option changed in one of them has to change in the other, or a later run
        // from the plan would differ from this one.
        RetryDownloadPlan plan;
        plan.skipDownload = true;
        plan.subtitlesEnabled = true;
        plan.subtitlesLanguages = {language};
        plan.subtitlesFormat = format;
        // Both flags follow the id: an automatic subtitle takes automatic ones and nothing else,
        // and any other leaves the automatic ones out.
        plan.includeAutoSubs = automatic;
        plan.autoSubsOnly = automatic;
        plan.requireSubtitles = true;
        plan.requireProcessTreeContainment = request.requireProcessTreeContainment;
        const VideoInfo& info = request.videoInfo;
        CreateDownloadRequest create;
        create.url = info.url;
        create.title = info.title + QStringLiteral(" (") + language + QStringLiteral(" subtitle)");
        create.filename = *name;
        create.savePath = request.savePath;
        create.platform = videoPlatformName(platform);
        create.downloadMethod = download_method::ytdlpSubtitle;
        create.thumbnail = info.thumbnail;
        create.uploader = info.uploader ? info.uploader : (info.author ? std::optional<QString>(info.author->username) : std::nullopt);
        create.qualityLabel = request.quality.qualityText;
        create.browserIntentId = request.browserIntentId;
        create.vaultReservationId = request.vaultReservationId;
        create.executionPlanJson = plan.toJsonString();
        create.sourceIdentity = request.callContext.sourceIdentity;
        const Result<DownloadEntity> created = co_await m_deps->repository->createDownload(std::move(create));
        if (created.isFailure())
            co_return created;
        const DownloadEntity record = *created.dataOrNull();
        // The false means that a subtitle run goes through slot admission like an ordinary
        // download.
        const Result<DownloadEntity> prepared = co_await prepareNewDownload(record, false, request.startPaused, vault);
        // On failure prepareNewDownload() has already asked the repository to mark the record
        // failed. A queued record is a success for the caller, but its run must not start here.
        if (prepared.isFailure() || prepared.dataOrNull()->status == DownloadStatus::queued)
            co_return prepared;

        YtDlpDownloadRequest run;
        run.downloadId = record.id;
        run.url = info.url;
        run.cookiesFile = request.cookiesFile;
        run.cookiesFromBrowser = cookieBrowser;
        run.outputDir = request.savePath;
        // yt-dlp fills in the extension and adds the language, so the stem must not carry either.
        run.outputTemplate = stem + QStringLiteral(".%(ext)s");
        run.skipDownload = true;
        run.subtitlesEnabled = true;
        run.requireSubtitles = true;
        run.subtitleLanguages = {language};
        run.subtitleFormat = format;
        run.includeAutoSubs = automatic;
        run.autoSubsOnly = automatic;
        run.requireProcessTreeContainment = request.requireProcessTreeContainment;
        // runSubtitleDownload() takes its vault flag from this field, so it also decides how that
        // coroutine words its logs and stored errors.
        run.contentBlind = vault;
        run.callContext = request.callContext;
        // The callback below holds its own copies of the repository pointer and the id, because
        // this coroutine's frame is gone while the run still reports.
        const std::shared_ptr<DownloadRepository> repository = m_deps->repository;
        const qint64 id = record.id;
        // A failed write of the temporary folder's path is ignored and does not stop the run.
        run.onTempDir = [repository, id](QString workspace) -> QCoro::Task<void> {
            const Result<void> written = co_await repository->updateTempDirPath(id, workspace);
            Q_UNUSED(written);
        };
        // A QCoro task starts at the call and goes on after its handle is dropped. That is why
        // runSubtitleDownload() takes its arguments by value: they live in its own frame.
        QCoro::Task<void> background = runSubtitleDownload(m_deps, record, std::move(run), *name, format);
        Q_UNUSED(background);
        co_return Result<DownloadEntity>::success(record);
    } catch (const std::exception& e) {
        failure = readableMessage(e);
        // std::current_exception() holds the error only while the handler runs, so the code is
        // taken here for use below.
        vaultCode = vaultErrorCode(std::current_exception());
    }
    const RedactedLog log(vault);
    log.error(QStringLiteral("❌ [yt-dlp] Subtitle download failed"),
              QStringLiteral("[yt-dlp] Vault subtitle failed: ") + vaultCode, *failure);
    co_return Result<DownloadEntity>::failure(DownloadException(
        AppException::download(log.text(QStringLiteral("Subtitle download failed: ") + *failure,
                                        QStringLiteral("Vault subtitle failed: ") + vaultCode))));
}

// Follows one subtitle run to its terminal event and then settles the record as completed, failed
// or cancelled, or leaves it alone when the run was paused or interrupted. Nobody awaits it, so
// exceptions are caught inside and turned into a failed record.
QCoro::Task<void> StartDownloadUseCase::runSubtitleDownload(std::shared_ptr<const StartDownloadDependencies> deps,
                                                            DownloadEntity record, YtDlpDownloadRequest request,
                                                            QString chosenName, QString format)
{
    const qint64 id = record.id;
    const bool vault = request.contentBlind;
    // The reference stays valid across the awaits because this frame holds deps.
    DownloadRepository& repository = *deps->repository;
    std::optional<QString> monitorError;
    QString monitorCode;
    try {
        // Taken before the run starts, so that findSubtitleOutputCandidate() can tell the run's
        // file from older ones.
        const QDateTime startedAt = QDateTime::currentDateTime();
        YtDlpRunFollower::Options options;
        options.downloadId = id;
        options.clock = deps->clock;
        // The follower's progress and status writes do nothing here; the record's final state is
        // written below, once the run's end is known.
        options.writes.progress = [](qint64, qint64, qint64) -> QCoro::Task<void> { co_return; };
        options.writes.status = [](DownloadStatus) -> QCoro::Task<void> { co_return; };
        YtDlpRunFollower follower(std::move(options));
        // Copied first, because the request is moved into the run on the next line.
        const QString saveFolder = request.outputDir;
        std::shared_ptr<YtDlpDownloadRun> run = deps->ytDlp->downloadWithProgress(std::move(request));
        const std::optional<YtDlpTerminalEvent> terminal = co_await follower.follow(run);
        std::optional<QString> completedPath;
        std::optional<YtDlpException> error;
        bool cancelSeen = false;
        if (terminal) {
            // A paused or interrupted run writes nothing here, so the record keeps the state it
            // already has.
            if (std::holds_alternative<YtDlpDownloadPaused>(*terminal)
                || std::holds_alternative<YtDlpDownloadInterrupted>(*terminal))
                co_return;
            // The live-start callback may put the download back in the queue. Without a callback,
            // or when it declines, the record is failed so that it does not stay active without a
            // run.
            if (std::holds_alternative<YtDlpLiveStartupDeferred>(*terminal)) {
                bool requeued = false;
                if (deps->onLiveStartupDeferred)
                    requeued = co_await deps->onLiveStartupDeferred(id);
                if (!requeued) {
                    const Result<void> failed = co_await repository.failDownload(
                        id, QStringLiteral("Live stream did not begin within the startup grace. Try again when the stream is "
                                           "available."));
                    Q_UNUSED(failed);
                }
                co_return;
            }
            // Error, completion and cancellation are only noted here and settled further down.
            // Without any terminal event none of the three is set, and the record ends as failed.
            if (const auto* e = std::get_if<YtDlpDownloadError>(&*terminal)) {
                error = e->error;
                RedactedLog(vault).error(QStringLiteral("❌ [yt-dlp] Subtitle error: ") + e->error.message(),
                                         QStringLiteral("[yt-dlp] Vault subtitle engine error"));
            } else if (const auto* done = std::get_if<YtDlpDownloadComplete>(&*terminal)) {
                completedPath = done->outputPath;
                RedactedLog(vault).info(QStringLiteral("✅ [yt-dlp] Subtitle downloaded: ") + done->outputPath,
                                        QStringLiteral("[yt-dlp] Vault subtitle payload completed"));
            } else if (std::holds_alternative<YtDlpDownloadCancelled>(*terminal)) {
                cancelSeen = true;
            }
        }
        // The location is stored before the record is completed, so a completed record does not
        // point to a file name that was never saved. If that write fails, the record is failed
        // instead. The closure refers to locals of this frame and is awaited within it.
        auto persistAndComplete = [&](const QString& file) -> QCoro::Task<void> {
            const QFileInfo info(file);
            const Result<void> moved = co_await repository.updateLocation(id, info.fileName(), info.absolutePath());
            if (moved.isFailure()) {
                const QString stored
                    = RedactedLog(vault).text(QStringLiteral("Could not save the completed subtitle file location"),
                                              QStringLiteral("vault_subtitle_location_update_failed"));
                const Result<void> failed = co_await repository.failDownload(id, stored);
                Q_UNUSED(failed);
                co_return;
            }
            const Result<void> completed = co_await repository.completeDownload(id, info.size(), info.size());
            Q_UNUSED(completed);
        };
        if (completedPath) {
            // The reported path counts when its file exists and is not empty. Otherwise the folder
            // is searched by the name chosen at the start, and the record fails if that finds no
            // single match.
            const QFileInfo reported(*completedPath);
            std::optional<QString> file;
            if (reported.exists() && reported.size() > 0)
                file = *completedPath;
            else
                file = findSubtitleOutputCandidate(chosenName, format, saveFolder, startedAt);
            if (!file) {
                const Result<void> failed = co_await repository.failDownload(id, QStringLiteral("Subtitle file not found after download"));
                Q_UNUSED(failed);
                co_return;
            }
            QCoro::Task<void> persist = persistAndComplete(*file);
            co_await persist;
            co_return;
        }
        // A pause can end the run as a cancellation, so the record is read again and left alone if
        // it is paused. When the read fails, the record is marked cancelled.
        if (cancelSeen) {
            const Result<DownloadEntity> now = co_await repository.getDownloadById(id);
            if (now.isSuccess() && now.dataOrNull()->status == DownloadStatus::paused)
                co_return;
            const Result<void> cancelled = co_await repository.updateDownloadStatus(id, DownloadStatus::cancelled);
            Q_UNUSED(cancelled);
            co_return;
        }
        // Without an error the run ended with no terminal event, or with one not handled above.
        // For a vault download a fixed code stands in for the engine's message.
        const QString message
            = !error ? QStringLiteral("Subtitle download ended unexpectedly")
                     : RedactedLog(vault).text(error->message(), QStringLiteral("vault_subtitle_engine_error"));
        const Result<void> failed = co_await repository.failDownload(id, message);
        Q_UNUSED(failed);
    } catch (const std::exception& e) {
        monitorError = readableMessage(e);
        monitorCode = vaultErrorCode(std::current_exception());
    }
    // The error is handled after the try block because C++ allows no co_await inside a catch
    // handler, and failing the record needs one.
    if (monitorError) {
        RedactedLog(vault).error(QStringLiteral("❌ [yt-dlp] Subtitle background monitoring failed"),
                                 QStringLiteral("[yt-dlp] Vault subtitle monitor failed: ") + monitorCode,
                                 *monitorError);
        const QString stored = RedactedLog(vault).text(QStringLiteral("Subtitle download failed: ") + *monitorError,
                                                       QStringLiteral("vault_subtitle_failed_") + monitorCode);
        const Result<void> failed = co_await repository.failDownload(id, stored);
        Q_UNUSED(failed);
    }
}

} // namespace tarvo

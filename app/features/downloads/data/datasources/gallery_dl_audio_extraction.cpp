// Turning the files of a gallery download into audio files, with a retry that starts from the
// files already on disk.
#include "features/downloads/data/datasources/gallery_dl_data_source_impl.h"

#include "core/logging/app_logger.h"
#include "core/utils/file_system_exception.h"
#include "core/utils/no_replace_promotion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace tarvo {

using namespace gallery_dl_internal;

namespace {
// Bounds the recoveries kept in memory. At the limit the oldest gives way, and a retry for its key
// finds nothing.
constexpr int kMaxAudioRecoveries = 64;

bool isNonEmptyFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

QStringList nonEmptyFiles(const QStringList& paths)
{
    QStringList kept;
    for (const QString& path : paths)
        if (isNonEmptyFile(path))
            kept.append(path);
    return kept;
}
} // namespace

namespace gallery_dl_internal {
// Builds the ffmpeg call for the first audio stream of the input, leaving video out. The overwrite
// flag is needed because the output already exists as an empty scratch file.
QStringList audioExtractionArgs(std::optional<int> bitrateKbps, const QString& format, const QString& input,
                                const QString& output)
{
    // Zero or a negative number counts as no bitrate; 192 becomes "192k".
    const bool bitrateSet = bitrateKbps && *bitrateKbps > 0;
    const QString bitrate = bitrateSet ? QStringLiteral("%1k").arg(*bitrateKbps) : QString();
    QStringList args{QStringLiteral("-y"), QStringLiteral("-i"), input, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                     QStringLiteral("-vn")};
    if (format == QLatin1String("mp3")) {
        args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
        // Without a bitrate, mp3 gets quality 0, the best variable-bitrate setting of the encoder,
        // instead of its default.
        args << (bitrateSet ? QStringList{QStringLiteral("-b:a"), bitrate} : QStringList{QStringLiteral("-q:a"), QStringLiteral("0")});
    } else if (format == QLatin1String("m4a")) {
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
        if (bitrateSet)
            args << QStringLiteral("-b:a") << bitrate;
        args << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    } else if (format == QLatin1String("opus")) {
        args << QStringLiteral("-c:a") << QStringLiteral("libopus");
        if (bitrateSet)
            args << QStringLiteral("-b:a") << bitrate;
    } else if (format == QLatin1String("wav")) {
        // The bitrate is ignored here and for flac, as neither format is encoded to a target rate.
        args << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le");
    } else if (format == QLatin1String("flac")) {
        args << QStringLiteral("-c:a") << QStringLiteral("flac");
    }
    // For a format not named above no codec is passed, and ffmpeg picks one from the output's
    // suffix.
    args << output;
    return args;
}
} // namespace gallery_dl_internal

// Tries the caller's path, then the configured lookup, then a repair followed by one more lookup.
// Blank paths count as missing throughout.
QCoro::Task<std::optional<QString>> GalleryDlDataSourceImpl::resolveFfmpegPath(std::optional<QString> ffmpegPath)
{
    if (ffmpegPath && !ffmpegPath->trimmed().isEmpty())
        co_return ffmpegPath->trimmed();
    const auto lookUp = [this]() -> QCoro::Task<std::optional<QString>> {
        if (!m_deps.binaryPath)
            co_return std::nullopt;
        const std::optional<QString> path = co_await m_deps.binaryPath(BinaryType::ffmpeg);
        if (path && !path->trimmed().isEmpty())
            co_return path->trimmed();
        co_return std::nullopt;
    };
    auto first = lookUp();
    if (std::optional<QString> found = co_await first)
        co_return found;
    appLogger().warning(QStringLiteral("[gallery-dl] FFmpeg missing at audio extraction time; triggering repair"));
    // Awaited on its own: g++ 12 destroys the task of a co_await inside "&&" once too often.
    bool repaired = false;
    if (m_deps.triggerRepair) {
        QCoro::Task<bool> repairing = m_deps.triggerRepair(BinaryType::ffmpeg);
        repaired = co_await repairing;
    }
    if (repaired) {
        // The repair reports only success, not a path, and may still leave nothing to find, so the
        // second lookup has the last word.
        auto second = lookUp();
        std::optional<QString> found = co_await second;
        co_return found;
    }
    co_return std::nullopt;
}

void GalleryDlDataSourceImpl::rememberAudioExtractionRecovery(const QString& key, const QStringList& converted,
                                                              const QStringList& remaining)
{
    const QStringList sources = nonEmptyFiles(remaining);
    const QStringList done = nonEmptyFiles(converted);
    const auto existing = std::find_if(m_audioRecoveries.begin(), m_audioRecoveries.end(),
                                       [&](const auto& entry) { return entry.first == key; });
    // With no source left there is nothing to retry. An older entry for the key goes too, or a
    // later retry would start from outdated files.
    if (sources.isEmpty()) {
        if (existing != m_audioRecoveries.end())
            m_audioRecoveries.erase(existing);
        return;
    }
    if (existing != m_audioRecoveries.end()) {
        // Replacing in place keeps the entry's position, so an updated recovery doesn't become
        // younger for the limit below.
        existing->second = AudioExtractionRecovery{sources, done};
        return;
    }
    if (m_audioRecoveries.size() >= kMaxAudioRecoveries)
        m_audioRecoveries.removeFirst();
    m_audioRecoveries.append({key, AudioExtractionRecovery{sources, done}});
}

std::optional<GalleryDlDataSourceImpl::AudioExtractionRecovery> GalleryDlDataSourceImpl::takeAudioExtractionRecovery(
    const QString& key)
{
    const auto existing = std::find_if(m_audioRecoveries.begin(), m_audioRecoveries.end(),
                                       [&](const auto& entry) { return entry.first == key; });
    if (existing == m_audioRecoveries.end())
        return std::nullopt;
    // Copied before the erase, which invalidates the iterator. Taking is one-time: if the retry
    // fails as well, it has to be remembered anew.
    const AudioExtractionRecovery recovery = existing->second;
    m_audioRecoveries.erase(existing);
    // Files may have vanished since they were remembered, so both lists are filtered again.
    const QStringList sources = nonEmptyFiles(recovery.sourceFiles);
    if (sources.isEmpty())
        return std::nullopt;
    return AudioExtractionRecovery{sources, nonEmptyFiles(recovery.convertedFiles)};
}

QCoro::Task<GalleryDlFinalEvent> GalleryDlDataSourceImpl::completeWithOptionalAudioExtraction(
    std::optional<int> bitrate, std::optional<QString> audioFormat, std::optional<QString> ffmpegPath, QStringList files,
    QString audioKey, QStringList previouslyConvertedPaths)
{
    const std::optional<QString> format = normalizedAudioFormat(audioFormat);
    const auto removeEntry = [this, audioKey] {
        m_audioRecoveries.erase(std::remove_if(m_audioRecoveries.begin(), m_audioRecoveries.end(),
                                               [&](const auto& entry) { return entry.first == audioKey; }),
                                m_audioRecoveries.end());
    };
    if (!format) {
        removeEntry();
        co_return GalleryDlDownloadComplete{files};
    }
    // Kept in the frame so that the check after a wait needs no member of this object. This method
    // must test it after each await before using members again.
    const auto alive = m_alive;
    const std::optional<QString> ffmpeg = co_await resolveFfmpegPath(ffmpegPath);
    if (!*alive)
        co_return GalleryDlDownloadCancelled{};
    if (!ffmpeg) {
        rememberAudioExtractionRecovery(audioKey, previouslyConvertedPaths, files);
        co_return GalleryDlDownloadError{QStringLiteral("FFmpeg is required to extract audio from this gallery download.")};
    }
    // Starts with the results of an earlier attempt, so the final event names the files of both
    // rounds.
    QStringList converted = previouslyConvertedPaths;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString source = files.at(i);
        if (!QFileInfo(source).isFile()) {
            // The missing file is left out of the retry, unlike one whose extraction fails. With
            // a, b and c, a missing b leaves only c; a failing b leaves b and c.
            rememberAudioExtractionRecovery(audioKey, converted, files.mid(i + 1));
            co_return GalleryDlDownloadError{QStringLiteral("Downloaded file disappeared before audio extraction.")};
        }
        const QFileInfo sourceInfo(source);
        const QString folder = sourceInfo.absolutePath();
        // Only the last suffix is replaced: "a.b.mp4" becomes "a.b.mp3".
        const QString outputName = sourceInfo.completeBaseName() + QLatin1Char('.') + *format;
        // ffmpeg writes into a file of its own; the audio name is claimed only when it is done, so
        // a second extraction into the same folder never overwrites this one.
        QTemporaryFile scratch(QDir(folder).filePath(QStringLiteral(".%1.XXXXXX.%2").arg(sourceInfo.completeBaseName(), *format)));
        // The file has to outlive this object to be given its final name, so the branch for a
        // failed extraction must remove it itself.
        scratch.setAutoRemove(false);
        if (!scratch.open())
            throw FileSystemException(QStringLiteral("Cannot prepare the audio output (%1)").arg(scratch.errorString()), folder);
        const QString scratchPath = scratch.fileName();
        // Only the reserved name is needed from here on; ffmpeg opens the file on its own, and an
        // open handle could block that on Windows.
        scratch.close();
        appLogger().info(QStringLiteral("[gallery-dl] Extracting %1 audio: %2").arg(format->toUpper(), sourceInfo.fileName()));
        ProcessRunOptions options;
        const ProcessResult result = co_await ProcessHelper::runDirect(
            *ffmpeg, audioExtractionArgs(bitrate, *format, source, scratchPath), options);
        if (!*alive)
            co_return GalleryDlDownloadCancelled{};
        // The scratch file exists from the start, so its presence proves nothing. An exit code of
        // 0 with an empty file is a failure too.
        if (result.exitCode != 0 || !isNonEmptyFile(scratchPath)) {
            QFile::remove(scratchPath);
            // Counts from i, so the failed file is tried again along with those not reached yet.
            rememberAudioExtractionRecovery(audioKey, converted, files.mid(i));
            const QString error = result.stderrText.trimmed();
            co_return GalleryDlDownloadError{error.isEmpty() ? QStringLiteral("Audio extraction failed.")
                                                             : QStringLiteral("Audio extraction failed: ") + error};
        }
        const QString output = NoReplacePromotion::promote(scratchPath, folder, outputName);
        // Records the path the promotion returned rather than the wished name.
        converted.append(output);
        // If the result has the source's own path, deleting the source would delete the result. A
        // source that can't be removed only leaves a warning, as the audio is already in place.
        if (QDir::cleanPath(sourceInfo.absoluteFilePath()) != QDir::cleanPath(QFileInfo(output).absoluteFilePath())
            && !QFile::remove(source))
            appLogger().warning(QStringLiteral("[gallery-dl] Could not delete intermediate media after audio extraction (FileSystemException)"));
    }
    // Reached only when every file is converted; an entry left behind would offer a retry for
    // finished work.
    removeEntry();
    co_return GalleryDlDownloadComplete{converted};
}

} // namespace tarvo

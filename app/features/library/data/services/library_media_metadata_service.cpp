/*
 * Describes a media file by running an external probe tool on it and keeps the answer in a
 * database row, so that an unchanged file is not probed again. The read coroutine leads: it takes
 * the file's path, size and modification time, returns the stored row if all three still match,
 * and otherwise finds the tool, runs it and has its JSON turned into a record. A missing file, a
 * missing tool and a failed probe come back as a record with probeError set, but of these only the
 * failed probe is stored.
 */
#include "features/library/data/services/library_media_metadata_service.h"

#include "core/database/queries/library_queries.h"
#include "features/library/data/services/library_file_operations.h"
#include "features/library/domain/services/library_path_policy.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tarvo {

namespace {

// Absent, null and blank values all become nullopt, so callers need not tell them apart. An array
// or object throws instead, which makes fromProbeOutput give up the whole output. Numbers are
// written with 17 significant digits, enough to get the same double back.
std::optional<QString> textOf(const QJsonValue& v)
{
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    QString text;
    if (v.isString())
        text = v.toString();
    else if (v.isDouble())
        text = QString::number(v.toDouble(), 'g', 17);
    else if (v.isBool())
        text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        throw std::runtime_error("unexpected member");
    text = text.trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Takes a number in either JSON form: 1920 and "1920" both give 1920. A fractional 1.5 fails the
// whole-number test, goes on as the text "1.5", fails to parse as an integer and gives nullopt.
std::optional<qint64> integerOf(const QJsonValue& v)
{
    if (v.isDouble() && v.toDouble() == std::floor(v.toDouble()))
        return qint64(v.toDouble());
    bool ok = false;
    const qint64 n = textOf(v).value_or(QString()).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The values are matched by position, so this list must follow the field order of
// LibraryMediaMetadata. The row's path, size and modification time are left out: they serve only
// the cache check in read.
LibraryMediaMetadata fromRow(const db::LibraryMediaMetadataRow& row)
{
    return {row.mediaItemId, row.mediaType,  row.container,  row.width,      row.height,     row.durationMillis,
            row.frameRate,   row.videoCodec, row.audioCodec, row.bitrate,    row.probeError, row.probedAt};
}

// The runner used when the constructor is given none. Parameters are taken by value so that the
// coroutine's frame owns them while it is suspended.
QCoro::Task<ProcessResult> plainRun(QString executable, QStringList arguments, std::chrono::milliseconds limit)
{
    ProcessTimeoutOptions options;
    options.stdoutEncoding = ProcessTextEncoding::systemCodePage;
    QCoro::Task<ProcessResult> run = ProcessHelper::runDirectWithTimeout(executable, arguments, limit, options);
    co_return co_await run;
}

} // namespace

// An empty run is replaced by plainRun, so read can call m_run without a check. An empty locator
// is kept as it is, and read treats it as a tool that was not found.
LibraryMediaMetadataService::LibraryMediaMetadataService(std::shared_ptr<LibraryLocalDatasource> datasource,
                                                         ProbeLocator locator, ProcessRun run,
                                                         std::chrono::milliseconds limit)
    : m_datasource(std::move(datasource)), m_locator(std::move(locator)), m_run(run ? std::move(run) : ProcessRun(plainRun)),
      m_limit(limit)
{
}

// Only the filename is set on the temporary item, so the type comes from the name and not from the
// streams the probe reports. A name that is neither audio nor image counts as video, unknown
// extensions included.
QString LibraryMediaMetadataService::mediaTypeOf(const QString& filename)
{
    LibraryMediaItem probe;
    probe.filename = filename;
    if (probe.isAudio())
        return QStringLiteral("Audio");
    if (probe.isImage())
        return QStringLiteral("Image");
    return QStringLiteral("Video");
}

// Reads a fraction or a plain number: "30000/1001" gives about 29.97 and "25" gives 25. "0/0"
// gives nullopt because of its zero denominator, and so does empty text, which splits into one
// part that is not a number.
std::optional<double> LibraryMediaMetadataService::rateOf(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    bool ok = false;
    if (parts.size() != 2) {
        const double whole = text.toDouble(&ok);
        return ok ? std::optional<double>(whole) : std::nullopt;
    }
    bool ok2 = false;
    const double numerator = parts[0].toDouble(&ok);
    const double denominator = parts[1].toDouble(&ok2);
    if (!ok || !ok2 || denominator == 0)
        return std::nullopt;
    return numerator / denominator;
}

LibraryMediaMetadata LibraryMediaMetadataService::errorRecord(const LibraryMediaItem& item, const QString& message) const
{
    LibraryMediaMetadata record;
    record.mediaItemId = item.id;
    record.mediaType = mediaTypeOf(item.filename);
    record.probeError = message;
    record.probedAt = m_datasource->now();
    return record;
}

// Returns nullopt when the output as a whole can't be used, such as text that is not a JSON object
// or a member of the wrong kind. Missing streams or format are accepted and just leave their
// fields empty. probedAt is left for read to fill in.
std::optional<LibraryMediaMetadata> LibraryMediaMetadataService::fromProbeOutput(const QString& mediaItemId,
                                                                                 const QString& filename,
                                                                                 const QString& json)
{
    try {
        const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
        if (!document.isObject())
            return std::nullopt;
        const QJsonObject root = document.object();
        const QJsonValue streamsValue = root.value(QStringLiteral("streams"));
        if (!streamsValue.isUndefined() && !streamsValue.isArray())
            return std::nullopt;
        QJsonObject video, audio;
        bool hasVideo = false, hasAudio = false;
        // The first stream of each type wins, so a second audio track does not change the codec.
        // If streams is absent, the array is empty and the loop does nothing.
        for (const QJsonValue& s : streamsValue.toArray()) {
            if (!s.isObject())
                continue;
            const QJsonObject stream = s.toObject();
            const QString type = stream.value(QStringLiteral("codec_type")).toString();
            if (type == QLatin1String("video") && !hasVideo) {
                video = stream;
                hasVideo = true;
            } else if (type == QLatin1String("audio") && !hasAudio) {
                audio = stream;
                hasAudio = true;
            }
        }
        const QJsonValue formatValue = root.value(QStringLiteral("format"));
        if (!formatValue.isUndefined() && !formatValue.isObject())
            return std::nullopt;
        const QJsonObject format = formatValue.toObject();

        LibraryMediaMetadata record;
        record.mediaItemId = mediaItemId;
        record.mediaType = mediaTypeOf(filename);
        bool ok = false;
        // Seconds become rounded milliseconds: "12.3456" gives 12346. A missing duration becomes
        // empty text, fails to parse and leaves the field unset.
        const double seconds = textOf(format.value(QStringLiteral("duration"))).value_or(QString()).toDouble(&ok);
        if (ok) {
            // Text such as "inf" or "nan" parses as a double, but llround has no meaningful result
            // for it.
            if (!std::isfinite(seconds))
                return std::nullopt;
            record.durationMillis = qint64(std::llround(seconds * 1000));
        }
        record.container = textOf(format.value(QStringLiteral("format_name")));
        if (hasVideo) {
            record.width = integerOf(video.value(QStringLiteral("width")));
            record.height = integerOf(video.value(QStringLiteral("height")));
            record.frameRate = rateOf(textOf(video.value(QStringLiteral("r_frame_rate"))).value_or(QString()));
            record.videoCodec = textOf(video.value(QStringLiteral("codec_name")));
        }
        if (hasAudio)
            record.audioCodec = textOf(audio.value(QStringLiteral("codec_name")));
        record.bitrate = integerOf(format.value(QStringLiteral("bit_rate")));
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<LibraryMediaMetadata> LibraryMediaMetadataService::read(LibraryMediaItem item)
{
    const QString file = LibraryPathPolicy::pathIn(item.path, item.filename);
    if (!LibraryFileOperations::isFile(file))
        co_return errorRecord(item, QStringLiteral("File is unavailable"));
    // Size and time are taken before the probe. If the file changes while the tool runs, the
    // stored row carries the old values and the next read probes again.
    const QFileInfo info(file);
    const qint64 size = info.size();
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    // Paths here compare byte for byte: a folder renamed in letter case only is another path.
    const QString key = LibraryPathPolicy::resolve(file);

    const QString id = item.id;
    QCoro::Task<std::optional<db::LibraryMediaMetadataRow>> cached = m_datasource->run<std::optional<db::LibraryMediaMetadataRow>>(
        [id](db::SqliteConnection& c) { return db::selectLibraryMediaMetadata(c, id); });
    const std::optional<db::LibraryMediaMetadataRow> row = co_await cached;
    // This also returns a stored failure, so a file that could not be probed is not tried again
    // until its path, size or modification time changes.
    if (row && row->normalizedPath == key && row->sizeBytes == size && row->modifiedMillis == modified)
        co_return fromRow(*row);

    std::optional<QString> ffprobe;
    if (m_locator) {
        QCoro::Task<std::optional<QString>> locating = m_locator();
        ffprobe = co_await locating;
    }
    // A missing tool says nothing about the file: kept, it would still be shown once the tool is
    // installed, for as long as the file stays as it is.
    if (!ffprobe || !LibraryFileOperations::isFile(*ffprobe))
        co_return errorRecord(item, QStringLiteral("Media metadata tool is unavailable"));
    std::optional<LibraryMediaMetadata> probed;
    try {
        // Only the file itself is read, never a URL or a playlist that names other inputs.
        const QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-protocol_whitelist"),
                                    QStringLiteral("file"), QStringLiteral("-show_entries"),
                                    QStringLiteral("format=format_name,duration,bit_rate:stream=codec_type,codec_name,"
                                                   "width,height,r_frame_rate"),
                                    QStringLiteral("-of"), QStringLiteral("json"), QStringLiteral("file:") + key};
        QCoro::Task<ProcessResult> running = m_run(*ffprobe, arguments, m_limit);
        const ProcessResult output = co_await running;
        // Any other exit code leaves probed empty, the same as output that can't be used.
        if (output.exitCode == 0)
            probed = fromProbeOutput(item.id, item.filename, output.stdoutText);
    } catch (...) {
        // Whatever the run throws ends as a failed probe. The locator and the database calls stand
        // outside this try, so their exceptions reach the caller.
        probed.reset();
    }
    // Starts as the failure and is replaced only by a usable probe, so one write below covers both
    // outcomes.
    LibraryMediaMetadata result = errorRecord(item, QStringLiteral("Could not read media metadata"));
    if (probed) {
        probed->probedAt = m_datasource->now();
        result = *probed;
    }
    // Also filled by position, in the order of the row's fields.
    db::LibraryMediaMetadataRow stored{result.mediaItemId, key,           size,          modified,
                                       result.mediaType,   result.container, result.width, result.height,
                                       result.durationMillis, result.frameRate, result.videoCodec, result.audioCodec,
                                       result.bitrate,     result.probeError, result.probedAt};
    QCoro::Task<void> write = m_datasource->runVoid([stored](db::SqliteConnection& c) { db::upsertLibraryMediaMetadata(c, stored); });
    // Awaited before returning, so the row is written by the time the caller has the result.
    co_await write;
    co_return result;
}

} // namespace tarvo

// The studio's subtitle tracks: listing and reading the file's own, the line editor, export,
// burning and writing every track into a new copy.
#include "core/l10n/l10n.h"
#include "core/process/process_helper.h"
#include "core/storage/app_paths.h"
#include "core/utils/concurrent_run.h"
#include "features/converter/domain/entities/subtitle_languages.h"
#include "features/converter/domain/services/studio_recipes.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"
#include "features/converter/presentation/state/studio_workspace.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <algorithm>
#include <exception>

namespace tarvo {

namespace {

// 2^30 ms, or 1,073,741,824, is about 298 hours.
constexpr qint64 kStudioSubTimeLimitMs = qint64(1) << 30;

// Keeps a cue time between zero and the limit, so that shifting or nudging cannot make it
// negative: -300 becomes 0.
qint64 studioSubClampTime(qint64 ms)
{
    return std::clamp<qint64>(ms, 0, kStudioSubTimeLimitMs);
}

// True for a list without lines as well, since all_of holds on an empty range. Callers use it to
// refuse a track that would show nothing.
bool studioSubAllBlank(const QList<SubtitleLine>& lines)
{
    return std::all_of(lines.begin(), lines.end(), [](const SubtitleLine& l) { return l.text.trimmed().isEmpty(); });
}

// The cues of a UTF-8 subtitle file; none when it cannot be read or is not UTF-8.
std::optional<QList<SubtitleLine>> studioSubReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(file.readAll());
    // Both checks come after the read and the decoding, because those are what set the errors. A
    // read that broke off halfway still returns its first bytes, and without the second check they
    // would pass for the whole file.
    if (decoder.hasError() || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return parseSubtitles(text);
}

// Gives nothing for a key that subtitleLanguage does not know, which leaves the title of the
// written track unset.
std::optional<QString> studioSubEnglishName(const QString& key)
{
    if (const std::optional<SubtitleLanguage> language = subtitleLanguage(key))
        return language->english;
    return std::nullopt;
}

QString studioSubKey(const char* name)
{
    return QStringLiteral("converter.studio.subtitles.") + QLatin1String(name);
}

} // namespace

// Changes the state passed in and leaves publishing to the caller, but the playhead position is a
// member and goes back to zero at once.
void StudioWorkspace::resetSubTracks(StudioState& state)
{
    state.subTracks.clear();
    state.subTracksReady = false;
    state.openTrackIndex = -1;
    state.selLineIndex = -1;
    state.lineText.clear();
    m_subPosMs = 0;
}

// Lists the subtitle tracks of the media file once; the ready flag keeps a second call from adding
// them again, until resetSubTracks clears it. Only languages and positions are stored here, and
// the lines are read when a track is first needed.
void StudioWorkspace::ensureSubTracks()
{
    if (m_state.subTracksReady)
        return;
    StudioState next = m_state;
    next.subTracksReady = true;
    if (next.info)
        for (int i = 0; i < next.info->subtitleLanguages.size(); ++i)
            next.subTracks << StudioSubTrack{normaliseSubtitleLanguage(next.info->subtitleLanguages.at(i)), i};
    publish(next);
}

qint64 StudioWorkspace::subDurationMs() const
{
    return m_state.source().durationMs();
}

// Makes sure the lines of a track are in the state and tells whether the caller may go on. A track
// already loaded returns at once; a track of the media file is converted to SRT by ffmpeg in a
// temporary folder and parsed. Opening, shifting, exporting, burning and copying a track go
// through here first, and stop on false.
QCoro::Task<bool> StudioWorkspace::loadTrackLines(int index)
{
    if (index < 0 || index >= m_state.subTracks.size())
        co_return false;
    // A copy, because the state is replaced by publish and may change during the awaits below.
    const StudioSubTrack track = m_state.subTracks.at(index);
    if (track.loaded)
        co_return true;
    // A track that does not come from the media file has nothing to extract, so it just gets its
    // loaded mark.
    if (!track.sourceIndex) {
        StudioState next = m_state;
        next.subTracks[index].loaded = true;
        publish(next);
        co_return true;
    }
    if (!m_state.filePath)
        co_return false;
    auto shown = m_shown;
    const QString path = *m_state.filePath;
    // Remembered to recognise, after the awaits, that another file was selected in the meantime.
    const int generation = m_state.fileGen;
    StudioState loading = m_state;
    loading.trackLoading = true;
    publish(loading);

    std::optional<QString> ffmpeg;
    if (m_deps.ffmpegPath) {
        try {
            QCoro::Task<std::optional<QString>> finding = m_deps.ffmpegPath();
            ffmpeg = co_await finding;
        } catch (...) {
        }
    }
    QList<SubtitleLine> lines;
    std::optional<QString> failure;
    if (ffmpeg && *shown) {
        try {
            // The folder is deleted when this block ends, so the output has to be read and parsed
            // inside it.
            QTemporaryDir folder(QDir(AppPaths::temporaryDir()).filePath(QStringLiteral("drux_sub_XXXXXX")));
            if (!folder.isValid())
                throw std::runtime_error("no temporary folder");
            const QString out = folder.filePath(QStringLiteral("x.srt"));
            // "0:s:N" is the Nth subtitle stream of the first input, counted from zero among the
            // subtitle streams alone: source index 1 maps "0:s:1", the second subtitle track,
            // whatever video and audio streams precede it.
            QCoro::Task<ProcessResult> running = ProcessHelper::runDirect(
                *ffmpeg, {QStringLiteral("-y"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                          QStringLiteral("0:s:%1").arg(*track.sourceIndex), QStringLiteral("-c:s"), QStringLiteral("srt"), out});
            const ProcessResult result = co_await running;
            QFile file(out);
            // A text track converts to SRT, while one made of pictures makes ffmpeg fail; a
            // non-zero exit or an output that cannot be opened is therefore reported as an
            // image-based track. Exceptions get the general read error below.
            if (result.exitCode == 0 && file.open(QIODevice::ReadOnly))
                lines = parseSubtitles(QString::fromUtf8(file.readAll()));
            else
                failure = l10n(studioSubKey("imageBasedTrack"));
        } catch (...) {
            failure = l10n(studioSubKey("trackReadFailed"));
        }
    }
    if (!*shown)
        co_return false;
    // Starts from the current state, not from the copy made before the awaits, which would undo
    // whatever was published in between.
    StudioState next = m_state;
    next.trackLoading = false;
    // A result for a file no longer selected lands nowhere.
    const bool same = next.fileGen == generation && index < next.subTracks.size();
    if (!failure && same) {
        next.subTracks[index].lines = lines;
        next.subTracks[index].loaded = true;
    }
    publish(next);
    if (failure) {
        message(StudioMessageKind::info, *failure);
        co_return false;
    }
    // False when the file has changed, so that the caller does not go on with an index that
    // belonged to the former one.
    co_return same;
}

// Loads the lines, then shows the track in the editor with its first line selected and that text
// in the field. A track without lines opens with selection -1 and an empty field. Unlike
// selectSubLine, it asks for no seek. If loading fails, the track that was open stays open.
QCoro::Task<> StudioWorkspace::openTrack(int index)
{
    auto shown = m_shown;
    QCoro::Task<bool> loading = loadTrackLines(index);
    if (!co_await loading || !*shown)
        co_return;
    StudioState next = m_state;
    next.openTrackIndex = index;
    const QList<SubtitleLine>& lines = next.subTracks.at(index).lines;
    next.selLineIndex = lines.isEmpty() ? -1 : 0;
    next.lineText = lines.isEmpty() ? QString() : lines.first().text;
    publish(next);
}

void StudioWorkspace::closeTrack()
{
    StudioState next = m_state;
    next.openTrackIndex = -1;
    next.selLineIndex = -1;
    next.lineText.clear();
    publish(next);
}

// Adds an empty track, or one with the timing of another, and opens it. An index in copyFrom that
// is out of range is ignored and gives an empty track.
QCoro::Task<> StudioWorkspace::addSubTrack(QString lang, std::optional<int> copyFrom)
{
    StudioSubTrack track{lang, std::nullopt, true, true, {}};
    if (copyFrom && *copyFrom >= 0 && *copyFrom < m_state.subTracks.size()) {
        auto shown = m_shown;
        QCoro::Task<bool> loading = loadTrackLines(*copyFrom);
        if (!co_await loading || !*shown)
            co_return;
        // Only the times are taken over: a cue from 1000 to 3000 saying "Hi" becomes 1000 to 3000
        // with no text, ready for a translation. Until something is typed, exporting and burning
        // refuse the track as empty.
        for (const SubtitleLine& line : m_state.subTracks.at(*copyFrom).lines)
            track.lines << SubtitleLine{line.startMs, line.endMs, QString()};
    }
    StudioState next = m_state;
    next.subTracks << track;
    publish(next);
    QCoro::Task<> opening = openTrack(int(m_state.subTracks.size()) - 1);
    co_await opening;
}

// Adds the lines of a chosen subtitle file as a new track in the given language. The track joins
// the list but is not opened.
QCoro::Task<> StudioWorkspace::importSubTrack(QString lang)
{
    QCoro::Task<std::optional<QString>> picking =
        pickOne(QStringLiteral("converter.studio.picker.chooseSubtitle"),
                {QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa"), QStringLiteral("vtt")}, studioSubKey("fileReadFailed"));
    // The studio may be destroyed while the dialog is open or the file is being read. This pointer
    // then turns null, and it has to be tested before m_shown, which is itself a member.
    QPointer<StudioWorkspace> self(this);
    const std::optional<QString> chosen = co_await picking;
    if (!chosen || !self)
        co_return;
    // A file of any size and shape is read and parsed away from the interface thread.
    QFuture<std::optional<QList<SubtitleLine>>> reading = runConcurrently(studioSubReadFile, *chosen);
    const std::optional<QList<SubtitleLine>> read = co_await reading;
    if (!self || !*m_shown)
        co_return;
    if (!read) {
        message(StudioMessageKind::error, l10n(studioSubKey("fileReadFailed")));
        co_return;
    }
    const QList<SubtitleLine>& lines = *read;
    if (lines.isEmpty()) {
        message(StudioMessageKind::info, l10n(studioSubKey("noLinesInFile")));
        co_return;
    }
    StudioState next = m_state;
    next.subTracks << StudioSubTrack{lang, std::nullopt, true, true, lines};
    publish(next);
    message(StudioMessageKind::info,
            l10nPlural(studioSubKey("imported"), int(lines.size()),
                                {{QStringLiteral("count"), QString::number(lines.size())}}));
}

// Takes the track out of the list; the media file itself is not touched.
void StudioWorkspace::removeSubTrack(int index)
{
    if (index < 0 || index >= m_state.subTracks.size())
        return;
    StudioState next = m_state;
    next.subTracks.removeAt(index);
    // The open index has to follow the list. With track 2 open, removing track 0 makes it 1,
    // removing track 2 closes the editor, and removing track 3 changes nothing. With no track open
    // it is -1, which neither branch matches.
    if (index == next.openTrackIndex) {
        next.openTrackIndex = -1;
        next.selLineIndex = -1;
        next.lineText.clear();
    } else if (index < next.openTrackIndex) {
        --next.openTrackIndex;
    }
    publish(next);
}

void StudioWorkspace::setTrackLanguage(int index, const QString& key)
{
    if (index < 0 || index >= m_state.subTracks.size())
        return;
    StudioState next = m_state;
    next.subTracks[index].lang = key;
    next.subTracks[index].edited = true;
    publish(next);
}

// Moves the whole track by an offset that may be negative. The lines have to be loaded first, or
// there would be nothing to move.
QCoro::Task<> StudioWorkspace::shiftTrack(int index, qint64 offsetMs)
{
    if (index < 0 || index >= m_state.subTracks.size())
        co_return;
    auto shown = m_shown;
    QCoro::Task<bool> loading = loadTrackLines(index);
    if (!co_await loading || !*shown)
        co_return;
    StudioState next = m_state;
    // The two ends are clamped separately: a cue from 1000 to 3000 shifted by -2000 becomes 0 to
    // 1000, and one from 500 to 1500 becomes 0 to 0.
    for (SubtitleLine& line : next.subTracks[index].lines) {
        line.startMs = studioSubClampTime(line.startMs + offsetMs);
        line.endMs = studioSubClampTime(line.endMs + offsetMs);
    }
    next.subTracks[index].edited = true;
    publish(next);
}

// The chosen output folder if it exists or can be created, otherwise the folder of the media file.
// mkpath also succeeds for a folder that is already there. With neither, the result is empty.
QString StudioWorkspace::subSaveDir() const
{
    const QString fileFolder = m_state.filePath ? QFileInfo(*m_state.filePath).absolutePath() : QString();
    const QString chosen = outputDir().value_or(QString());
    if (!chosen.isEmpty() && QDir().mkpath(chosen))
        return chosen;
    return fileFolder;
}

// Writes one track as an SRT file in the save folder, under a name not yet taken, and reports the
// name or the failure.
QCoro::Task<> StudioWorkspace::exportTrackSrt(int index)
{
    if (index < 0 || index >= m_state.subTracks.size() || !m_state.filePath)
        co_return;
    auto shown = m_shown;
    QCoro::Task<bool> loading = loadTrackLines(index);
    if (!co_await loading || !*shown)
        co_return;
    // A reference is enough: its last use comes before anything here awaits or changes the state.
    const StudioSubTrack& track = m_state.subTracks.at(index);
    if (studioSubAllBlank(track.lines)) {
        message(StudioMessageKind::info, l10n(studioSubKey("trackEmpty")));
        co_return;
    }
    const QDir folder(subSaveDir());
    const QString base = QFileInfo(*m_state.filePath).completeBaseName();
    // The key may come from the media file: only its safe letters reach the name.
    const QString code = studioSafeLangTag(subtitleLanguageCode(track.lang));
    const QByteArray content = serializeSrt(track.lines).toUtf8();
    // For film.mkv and the code "en" the names tried are film.en.srt, film.en.1.srt, film.en.2.srt
    // and so on.
    for (int n = 0; n < 100000; ++n) {
        const QString name = base + QLatin1Char('.') + code + (n == 0 ? QString() : QLatin1Char('.') + QString::number(n)) +
                             QStringLiteral(".srt");
        QFile file(folder.filePath(name));
        if (file.exists())
            continue;
        // Created exclusively: a file that appeared since the check is never overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Creation was refused because the name has just been taken, so the next number is
            // tried. Any other refusal would meet the next name too, and the loop ends in the
            // error message.
            if (file.exists())
                continue;
            break;
        }
        // After a short write the incomplete file is removed, so that it does not pass for a
        // finished export.
        if (file.write(content) != content.size()) {
            file.close();
            file.remove();
            break;
        }
        file.close();
        message(StudioMessageKind::info, l10n(studioSubKey("savedSrt"), {{QStringLiteral("filename"), name}}));
        co_return;
    }
    message(StudioMessageKind::error, l10n(studioSubKey("saveSrtFailed")));
}

// Writes the lines of a track to an SRT file in the application's support folder and gives back
// its path. The finished file is left in place, since the queued job refers to it by path after
// this call has returned. Nothing is returned when the folder or the file cannot be made.
std::optional<QString> StudioWorkspace::writeTempSrt(const StudioSubTrack& track) const
{
    const QString folder = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("subs"));
    if (!QDir().mkpath(folder))
        return std::nullopt;
    const QByteArray content = serializeSrt(track.lines).toUtf8();
    // Two tracks of one language are written within the same instant in one save: each file is
    // created exclusively, and a name already taken moves on to the next microsecond.
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    // If the clock reads 5 ms, the first file is stamped 5000 and a second one of the same
    // language 5001. The search gives up after 100000 stamps.
    for (qint64 stamp = now; stamp < now + 100000; ++stamp) {
        const QString path =
            QDir(folder).filePath(QStringLiteral("trk_%1_%2.srt").arg(studioSafeLangTag(track.lang)).arg(stamp));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            return std::nullopt;
        }
        if (file.write(content) != content.size()) {
            file.close();
            file.remove();
            return std::nullopt;
        }
        // The file is flushed and closed as it goes out of scope here, before the caller gets the
        // path.
        return path;
    }
    return std::nullopt;
}

// The common end of burning and of writing tracks: hands the job to the queue and reports the
// result. The callers have set subApplying, and it is cleared here whether queueing worked or
// threw. A file has to be selected, since its path is dereferenced.
QCoro::Task<> StudioWorkspace::queueSubtitleJob(ConversionConfig config, QString suffix)
{
    auto shown = m_shown;
    ConversionQueueNotifier::AddOptions options;
    options.mediaInfo = m_state.info;
    options.outputDir = outputDir();
    options.suffix = suffix;
    // A name made only of spaces is trimmed to nothing and counts as no name, so customName stays
    // unset.
    const QString customName = m_deps.outputName ? m_deps.outputName->value().trimmed() : QString();
    if (!customName.isEmpty())
        options.customName = customName;
    bool queued = false;
    try {
        QCoro::Task<ConversionJob> queueing = m_deps.queue->addToQueue(
            config, *m_state.filePath, l10n(QStringLiteral("converter.") + studioTool(StudioToolId::subtitles).nameKey()), options);
        co_await queueing;
        queued = true;
    } catch (const std::exception& error) {
        if (*shown)
            message(StudioMessageKind::error, errorText(error));
    }
    if (!*shown)
        co_return;
    if (queued)
        message(StudioMessageKind::info, l10n(QStringLiteral("converter.studio.queued")));
    StudioState done = m_state;
    done.subApplying = false;
    publish(done);
    // The suffix tells the callers apart: applySubTracks passes "subs" and gets the scroll,
    // burnTrack passes "subtitled" and does not. Renaming it in one place alone would lose the
    // scroll.
    if (queued && suffix == QLatin1String("subs") && m_deps.host)
        m_deps.host->scrollToEnd();
}

// Queues a copy of the video with one track drawn into the picture. The track is loaded, checked
// for text and written to a temporary SRT, whose path goes into the job's configuration.
QCoro::Task<> StudioWorkspace::burnTrack(int index)
{
    if (index < 0 || index >= m_state.subTracks.size() || !m_state.filePath)
        co_return;
    auto shown = m_shown;
    QCoro::Task<bool> loading = loadTrackLines(index);
    if (!co_await loading || !*shown)
        co_return;
    // Copied, because the publish below replaces the state before the track is written out.
    const StudioSubTrack track = m_state.subTracks.at(index);
    if (studioSubAllBlank(track.lines)) {
        message(StudioMessageKind::info, l10n(studioSubKey("trackEmpty")));
        co_return;
    }
    StudioState applying = m_state;
    applying.subApplying = true;
    publish(applying);
    const std::optional<QString> srt = writeTempSrt(track);
    // queueSubtitleJob is not reached from here, so the applying mark has to be taken off by hand.
    if (!srt) {
        StudioState done = m_state;
        done.subApplying = false;
        publish(done);
        message(StudioMessageKind::error, l10n(studioSubKey("prepareFailed")));
        co_return;
    }
    QCoro::Task<> queueing = queueSubtitleJob(studioBurnSubtitleConfig(*m_state.filePath, *srt), QStringLiteral("subtitled"));
    co_await queueing;
}

// Builds one output entry per track, in list order, and queues a copy of the media file that
// carries them. The first track that is blank or cannot be written stops the whole job, so nothing
// is queued with a track missing.
QCoro::Task<> StudioWorkspace::applySubTracks()
{
    if (m_state.subTracks.isEmpty() || !m_state.filePath) {
        message(StudioMessageKind::info, l10n(studioSubKey("needTrack")));
        co_return;
    }
    StudioState applying = m_state;
    applying.subApplying = true;
    publish(applying);
    // Clears the applying mark and says why. It replaces the state whose tracks the loop below is
    // walking, so a call to it must be followed by co_return.
    const auto stop = [this](StudioMessageKind kind, const QString& text) {
        StudioState done = m_state;
        done.subApplying = false;
        publish(done);
        message(kind, text);
    };
    QList<SubtitleTrackSpec> outputs;
    for (const StudioSubTrack& track : m_state.subTracks) {
        SubtitleTrackSpec output;
        output.language = track.lang;
        output.title = studioSubEnglishName(track.lang);
        // A track of the file that was not edited is taken by its stream index and need not be
        // loaded. The others go through a temporary SRT. With one untouched source track and one
        // imported, the first entry carries sourceIndex 0 and the second a file path.
        if (track.sourceIndex && !track.edited) {
            output.sourceIndex = *track.sourceIndex;
        } else {
            if (studioSubAllBlank(track.lines)) {
                stop(StudioMessageKind::info, l10n(studioSubKey("trackEmptyNamed"),
                                                   {{QStringLiteral("language"), subtitleLanguageEnglishName(track.lang)}}));
                co_return;
            }
            const std::optional<QString> srt = writeTempSrt(track);
            if (!srt) {
                stop(StudioMessageKind::error, l10n(studioSubKey("prepareFailed")));
                co_return;
            }
            output.filePath = *srt;
        }
        outputs << output;
    }
    QCoro::Task<> queueing = queueSubtitleJob(studioSubtitleTracksConfig(*m_state.filePath, outputs), QStringLiteral("subs"));
    co_await queueing;
}

// ---- the line editor

void StudioWorkspace::selectSubLine(int index)
{
    // Both the open track and the line are checked, so a click that arrives after the list has
    // shrunk does nothing.
    const int open = m_state.openTrackIndex;
    if (open < 0 || open >= m_state.subTracks.size() || index < 0 || index >= m_state.subTracks.at(open).lines.size())
        return;
    StudioState next = m_state;
    const SubtitleLine& line = next.subTracks.at(open).lines.at(index);
    next.selLineIndex = index;
    next.lineText = line.text;
    next.subSeekMs = line.startMs;
    // Rises with each pick, so choosing the same line again still gives a different state even
    // though subSeekMs is equal.
    ++next.subSeekGen;
    publish(next);
}

// The shared path for changes to the selected line: checks the indexes, applies the change to a
// copy of the state, marks the track edited and publishes. Without fieldText the text field stays
// as it is, which suits changes of time. Lines are not sorted again, so the selection stays on the
// line that was changed.
void StudioWorkspace::mutateSelSub(const std::function<void(SubtitleLine&)>& change, std::optional<QString> fieldText)
{
    const int open = m_state.openTrackIndex;
    const int selected = m_state.selLineIndex;
    if (open < 0 || open >= m_state.subTracks.size() || selected < 0 || selected >= m_state.subTracks.at(open).lines.size())
        return;
    StudioState next = m_state;
    change(next.subTracks[open].lines[selected]);
    next.subTracks[open].edited = true;
    if (fieldText)
        next.lineText = *fieldText;
    publish(next);
}

void StudioWorkspace::setSubLineText(const QString& text)
{
    // The field and its line change in one state: the field is shown this text back.
    mutateSelSub([text](SubtitleLine& line) { line.text = text; }, text);
}

// Edge 0 is the start of the line; any other value means its end.
void StudioWorkspace::setSubLineEdgeFromPlayhead(int edge)
{
    const qint64 at = m_subPosMs;
    mutateSelSub([edge, at](SubtitleLine& line) { (edge == 0 ? line.startMs : line.endMs) = at; });
}

// Moves one end of the selected line by a signed amount: a start at 500 nudged by -800 stops at 0.
void StudioWorkspace::nudgeSubLine(int edge, qint64 ms)
{
    mutateSelSub([edge, ms](SubtitleLine& line) {
        qint64& field = edge == 0 ? line.startMs : line.endMs;
        field = studioSubClampTime(field + ms);
    });
}

// Adds an empty two-second line at the playhead, sorts it into place by start time, and selects it
// with an empty text field.
void StudioWorkspace::addSubLine()
{
    const int open = m_state.openTrackIndex;
    if (open < 0 || open >= m_state.subTracks.size())
        return;
    const qint64 duration = subDurationMs();
    // A known duration bounds both ends: in a file of 10000 ms with the playhead at 9500, the line
    // runs from 9500 to 10000, not to 11500. Without one, the start is held to the general limit
    // and the end is simply 2000 later.
    const qint64 start = std::clamp<qint64>(m_subPosMs, 0, duration >= 1 ? duration : kStudioSubTimeLimitMs);
    const qint64 end = duration >= 1 ? std::clamp<qint64>(start + 2000, 0, duration) : start + 2000;
    StudioState next = m_state;
    QList<SubtitleLine>& lines = next.subTracks[open].lines;
    lines << SubtitleLine{start, end, QString()};
    // The sort is stable, so a new line goes behind those that start at the same time.
    std::stable_sort(lines.begin(), lines.end(), [](const SubtitleLine& a, const SubtitleLine& b) { return a.startMs < b.startMs; });
    // Sorting may have moved the new line, so it is looked up by its start and empty text: added
    // at 2000 between lines at 0 and 5000, it is found at index 1. The last index is just the
    // starting value.
    next.selLineIndex = int(lines.size()) - 1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).startMs == start && lines.at(i).text.isEmpty()) {
            next.selLineIndex = i;
            break;
        }
    next.subTracks[open].edited = true;
    next.lineText.clear();
    publish(next);
}

void StudioWorkspace::removeSubLine(int index)
{
    const int open = m_state.openTrackIndex;
    if (open < 0 || open >= m_state.subTracks.size() || index < 0 || index >= m_state.subTracks.at(open).lines.size())
        return;
    StudioState next = m_state;
    QList<SubtitleLine>& lines = next.subTracks[open].lines;
    lines.removeAt(index);
    next.subTracks[open].edited = true;
    // The selection keeps its index, so the line that follows a removed one moves into it. Past
    // the end it steps back: with three lines and index 2 selected, removing the last gives 1.
    // Removing the sole line gives -1 and empties the field.
    if (next.selLineIndex >= lines.size())
        next.selLineIndex = int(lines.size()) - 1;
    next.lineText = next.selLineIndex >= 0 ? lines.at(next.selLineIndex).text : QString();
    publish(next);
}

// Empties the texts but keeps the lines and their times, so the track can be filled in anew.
void StudioWorkspace::clearOpenTrackText()
{
    const int open = m_state.openTrackIndex;
    if (open < 0 || open >= m_state.subTracks.size())
        return;
    StudioState next = m_state;
    for (SubtitleLine& line : next.subTracks[open].lines)
        line.text.clear();
    next.subTracks[open].edited = true;
    next.lineText.clear();
    publish(next);
}

} // namespace tarvo

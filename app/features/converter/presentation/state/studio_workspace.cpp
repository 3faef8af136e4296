/*
 * Holds the state of the studio screen and carries out what the user asks of it, from picking
 * files to queueing conversions. A change copies m_state, alters the copy and hands it to
 * publish(), which adds the speech status, stores the result and signals the view. The object can
 * go away while a coroutine waits on a probe, a dialog or the queue; its destructor therefore
 * clears a shared flag, m_shown, that outlives it and lets resumed code tell that it must stop.
 * State is copied again after a wait, so that changes made meanwhile survive.
 */
#include "features/converter/presentation/state/studio_workspace.h"

#include "core/l10n/l10n.h"
#include "features/converter/domain/services/studio_recipes.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"
#include "features/converter/presentation/providers/studio_output_dir_notifier.h"
#include "features/converter/presentation/providers/studio_presets_notifier.h"
#include "features/converter/presentation/state/studio_speech.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonValue>

#include <exception>

namespace tarvo {

StudioToolId StudioState::tool() const
{
    return studioToolNamed(toolId).id;
}

// batchProcess() builds a compress config for compress and a convert config for anything else, so
// another name here needs a branch of its own there.
bool StudioState::toolSupportsBatch() const
{
    return toolId == QLatin1String("compress") || toolId == QLatin1String("convert");
}

// The names must match the cases of presetSnapshot() and applyPreset(): a tool missing there would
// show the bar but save nothing.
bool StudioState::toolHasPresets() const
{
    // Only the tools whose settings a preset can hold offer the bar.
    static const QStringList withPresets{QStringLiteral("compress"), QStringLiteral("convert"), QStringLiteral("denoise"),
                                         QStringLiteral("volume"), QStringLiteral("speed"),
                                         QStringLiteral("desilence")};
    return withPresets.contains(toolId);
}

namespace {

// Gives 0 for a missing path and for a folder, so a caller cannot tell either from an empty file.
qint64 studioFileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// Finds the value whose name is exactly the stored string; any other JSON type or an unknown name
// gives null. The pointer leads into values, so the list must outlive its use. Callers spell out
// E, as it cannot be deduced from a plain function passed as name.
template <class E>
const E* studioEnumByName(const QList<E>& values, const QJsonValue& stored, const std::function<QString(E)>& name)
{
    if (!stored.isString())
        return nullptr;
    for (const E& value : values)
        if (name(value) == stored.toString())
            return &value;
    return nullptr;
}

} // namespace

// m_speech is made from m_deps, so m_deps must be declared before it in the class. Without a
// speech service or a queue the matching connections are left out.
StudioWorkspace::StudioWorkspace(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_speech(StudioSpeechNotifier::of(m_deps.whisper))
{
    if (m_speech) {
        // The state itself is unchanged here; publishing it again lets applySpeechStatus() take in
        // the new status and tells the view.
        connect(m_speech.get(), &StudioSpeechNotifier::statusChanged, this, [this] { publish(m_state); });
        connect(m_speech.get(), &StudioSpeechNotifier::finished, this, [this](const StudioSpeechOutcome& outcome) {
            // A studio built while another one's recognition ran takes its track.
            if (!m_awaitingSpeech)
                QCoro::connect(adoptSpeechOutcome(outcome), this, [] {});
        });
    }
    if (m_deps.queue) {
        m_jobCount = int(m_deps.queue->jobs().size());
        // Progress ticks change the job list, not its length: only a change of count is told.
        connect(m_deps.queue.get(), &ConversionQueueNotifier::changed, this, [this] {
            const int count = int(m_deps.queue->jobs().size());
            if (count == m_jobCount)
                return;
            m_jobCount = count;
            Q_EMIT jobCountChanged(count);
        });
    }
}

// Coroutines that still wait hold copies of this pointer, so the flag outlives the object and
// tells them on waking that it is gone.
StudioWorkspace::~StudioWorkspace()
{
    *m_shown = false;
}

// A second call would connect the request holder twice, so this belongs once after construction. A
// request can arrive before the studio exists: the connection covers later ones, the read at the
// end the one already waiting.
void StudioWorkspace::start()
{
    if (!m_deps.launchRequests)
        return;
    connect(m_deps.launchRequests.get(), &ValueHolderBase::changed, this, [this] {
        const std::optional<StudioLaunchRequest> request = m_deps.launchRequests->value();
        // Emptying the holder in consumeExternalLaunch() may signal as well; a change to none
        // starts nothing.
        if (!request || request == m_lastRequest)
            return;
        m_lastRequest = request;
        QCoro::connect(consumeExternalLaunch(*request), this, [] {});
    });
    QCoro::connect(refreshDfPath(), this, [] {});
    if (const std::optional<StudioLaunchRequest> waiting = m_deps.launchRequests->value()) {
        m_lastRequest = waiting;
        QCoro::connect(consumeExternalLaunch(*waiting), this, [] {});
    }
}

// A search that throws counts as nothing found and clears a path shown before. The state is copied
// only after the wait, so settings changed during the search are kept.
QCoro::Task<> StudioWorkspace::refreshDfPath()
{
    if (!m_deps.deepFilterPath)
        co_return;
    auto shown = m_shown;
    std::optional<QString> found;
    try {
        QCoro::Task<std::optional<QString>> looking = m_deps.deepFilterPath();
        found = co_await looking;
    } catch (...) {
    }
    if (!*shown || found == m_state.settings.dfEnginePath)
        co_return;
    StudioState next = m_state;
    next.settings.dfEnginePath = found;
    publish(next);
}

// The argument replaces the whole state: one copied before a wait would undo whatever changed
// since. The speech status is applied to each state that passes through here, so callers need not
// copy it in.
void StudioWorkspace::publish(StudioState next)
{
    applySpeechStatus(next);
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

QString StudioWorkspace::errorText(const std::exception& error)
{
    QString text = QString::fromUtf8(error.what());
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    // The prefix is 11 characters long: "Exception: disk full" becomes "disk full".
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

// Reads m_shown through the object, so it cannot detect that the object is gone; after a wait
// callers test their own copy first.
void StudioWorkspace::message(StudioMessageKind kind, const QString& text)
{
    if (*m_shown && m_deps.host)
        m_deps.host->showMessage(kind, text);
}

// Opens a file in two steps: the path, size and reading flag are published at once, the probed
// details when they arrive. Unsupported paths are ignored and the open file stays.
QCoro::Task<> StudioWorkspace::setFile(QString path)
{
    if (!isStudioSupported(path))
        co_return;
    auto shown = m_shown;
    const qint64 size = studioFileSize(path);
    StudioState next = m_state;
    // Identifies this opening. If file A gets 7 and B is opened before A's probe ends, the state
    // holds 8 and A's result is dropped below; clearFile() raises the number for the same reason.
    const int generation = ++next.fileGen;
    next.filePath = path;
    next.fileSize = size;
    next.info.reset();
    next.reading = true;
    // Tracks of the previous file must never be written onto this one.
    resetSubTracks(next);
    // Captions and tracking keys are timed to the previous file; the logo and regions stay.
    next.settings.captions.clear();
    next.settings.selCaption = -1;
    next.settings.captionText.clear();
    next.settings.overlayPosMs = 0;
    next.settings.blurKeys.clear();
    next.settings.blurPosMs = 0;
    publish(next);

    std::optional<MediaInfo> info;
    bool threw = false;
    try {
        QCoro::Task<std::optional<MediaInfo>> probing = m_deps.probe(path);
        info = co_await probing;
    } catch (...) {
        threw = true;
    }
    if (!*shown || m_state.fileGen != generation)
        co_return;
    next = m_state;
    next.reading = false;
    // A panel built while the probe ran listed no tracks: the next build lists the file's.
    resetSubTracks(next);
    if (threw) {
        publish(next);
        co_return;
    }
    next.info = info;
    // 0 stands for an unknown length, whether the probe found nothing or gave no duration.
    const qint64 duration = info && info->duration ? info->duration->count() : 0;
    StudioSettings& s = next.settings;
    s.trimStartMs = 0;
    s.trimEndMs = duration;
    s.gifStartMs = 0;
    // The first five seconds, or the whole file when it is shorter: 3000 ms gives 3000, 12000
    // gives 5000, an unknown length also 5000.
    s.gifLengthMs = duration > 0 && duration < 5000 ? duration : 5000;
    s.cuts.clear();
    s.musicPath.reset();
    // The silence scan and the loudness reading were taken from the previous file.
    next.silences.reset();
    next.loudnessLufs.reset();
    // Muting a file without video would leave nothing to hear or see, so the mode moves to
    // normalize.
    if (info && !info->hasVideo && s.volumeMode == StudioVolumeMode::mute)
        s.volumeMode = StudioVolumeMode::normalize;
    // A typed name was meant for the previous file's result.
    if (m_deps.outputName)
        m_deps.outputName->set(QString());
    publish(next);
}

// A cancel, a dialog that threw and a studio that is gone all answer none; only the failure is
// also told to the user. Callers can therefore stop on none without a message of their own.
QCoro::Task<std::optional<QString>> StudioWorkspace::pickOne(QString titleKey, QStringList extensions, QString failureKey)
{
    auto shown = m_shown;
    std::optional<QString> chosen;
    try {
        QCoro::Task<std::optional<QString>> picking = m_deps.host->pickFile(l10n(titleKey), extensions);
        chosen = co_await picking;
    } catch (...) {
        if (*shown)
            message(StudioMessageKind::error, l10n(failureKey));
        co_return std::nullopt;
    }
    co_return *shown ? chosen : std::nullopt;
}

QCoro::Task<QStringList> StudioWorkspace::pickMany(QString titleKey)
{
    auto shown = m_shown;
    QStringList chosen;
    try {
        QCoro::Task<QStringList> picking = m_deps.host->pickFiles(l10n(titleKey), studioInputExtensions());
        chosen = co_await picking;
    } catch (...) {
        if (*shown)
            message(StudioMessageKind::error, l10n(QStringLiteral("converter.studio.picker.filePickerFailed")));
        co_return QStringList();
    }
    co_return *shown ? chosen : QStringList();
}

// An empty answer covers both a cancel and no usable download; the latter is told here, before a
// dialog would open.
QCoro::Task<QStringList> StudioWorkspace::pickManyFromHome()
{
    auto shown = m_shown;
    const QList<StudioHomeFile> files = homeFiles();
    if (files.isEmpty()) {
        message(StudioMessageKind::info, l10n(QStringLiteral("converter.studio.picker.noHomeMedia")));
        co_return QStringList();
    }
    QCoro::Task<QStringList> picking = m_deps.host->pickFromDownloads(files, true);
    const QStringList chosen = co_await picking;
    co_return *shown ? chosen : QStringList();
}

QCoro::Task<> StudioWorkspace::pickFile()
{
    QCoro::Task<std::optional<QString>> picking = pickOne(QStringLiteral("converter.studio.picker.selectMedia"), studioInputExtensions());
    const std::optional<QString> chosen = co_await picking;
    if (!chosen)
        co_return;
    QCoro::Task<> selecting = setFile(*chosen);
    co_await selecting;
}

// A download may have been moved or deleted since it was listed, so files no longer on disk are
// left out along with unsupported types.
QList<StudioHomeFile> StudioWorkspace::homeFiles() const
{
    QList<StudioHomeFile> usable;
    if (!m_deps.homeFiles)
        return usable;
    for (const StudioHomeFile& file : m_deps.homeFiles())
        if (isStudioSupported(file.path) && QFileInfo::exists(file.path))
            usable << file;
    return usable;
}

QCoro::Task<> StudioWorkspace::pickFromHome()
{
    auto shown = m_shown;
    const QList<StudioHomeFile> files = homeFiles();
    if (files.isEmpty()) {
        message(StudioMessageKind::info, l10n(QStringLiteral("converter.studio.picker.noHomeMediaYet")));
        co_return;
    }
    QCoro::Task<QStringList> picking = m_deps.host->pickFromDownloads(files, false);
    const QStringList chosen = co_await picking;
    if (!*shown || chosen.isEmpty())
        co_return;
    QCoro::Task<> selecting = setFile(chosen.first());
    co_await selecting;
}

// Raising fileGen makes a probe still under way drop its result, which would otherwise fill in
// details for a file no longer open.
void StudioWorkspace::clearFile()
{
    StudioState next = m_state;
    ++next.fileGen;
    next.filePath.reset();
    next.fileSize = 0;
    next.info.reset();
    next.reading = false;
    resetSubTracks(next);
    publish(next);
}

void StudioWorkspace::setDragOver(bool over)
{
    if (m_state.dragOver == over)
        return;
    StudioState next = m_state;
    next.dragOver = over;
    publish(next);
}

// Only the first supported path is opened; unsupported ones before it are passed over, the rest
// ignored.
QCoro::Task<> StudioWorkspace::drop(QStringList paths)
{
    for (const QString& path : paths)
        if (isStudioSupported(path)) {
            QCoro::Task<> selecting = setFile(path);
            co_await selecting;
            co_return;
        }
}

void StudioWorkspace::selectTool(StudioToolId tool)
{
    StudioState next = m_state;
    next.toolId = studioToolName(tool);
    publish(next);
}

void StudioWorkspace::setMode(StudioMode mode)
{
    if (m_state.mode == mode)
        return;
    StudioState next = m_state;
    next.mode = mode;
    publish(next);
    if (mode == StudioMode::process && m_deps.selection)
        m_deps.selection->clear();
}

// Takes a tool and file requested from outside the studio. The request is a copy, so it survives
// emptying the holder. An unknown tool, or one that does not accept the file, is dropped without a
// message.
QCoro::Task<> StudioWorkspace::consumeExternalLaunch(StudioLaunchRequest request)
{
    // Emptied before the checks: a request that is refused must not wait for the next start().
    if (m_deps.launchRequests)
        m_deps.launchRequests->set(std::nullopt);
    const std::optional<StudioToolId> tool = studioToolFromName(request.tool);
    if (!tool || !*m_shown)
        co_return;
    bool fits = false;
    for (const StudioToolOption& option : compatibleStudioToolsForPath(request.filePath))
        fits = fits || option.tool == *tool;
    if (!fits)
        co_return;
    StudioState next = m_state;
    next.mode = StudioMode::process;
    next.toolId = request.tool;
    // Merge works on its own list, so the file becomes its only entry and the open file is not
    // touched.
    if (*tool == StudioToolId::merge)
        next.mergeFiles = {request.filePath};
    publish(next);
    if (*tool != StudioToolId::merge) {
        QCoro::Task<> selecting = setFile(request.filePath);
        co_await selecting;
    }
}

// The open file joins the list when batch mode goes on, unless it is there already, so the batch
// starts from what is on screen.
void StudioWorkspace::setBatchMode(bool on)
{
    StudioState next = m_state;
    next.batchMode = on;
    if (on && next.filePath && !next.batchFiles.contains(*next.filePath))
        next.batchFiles << *next.filePath;
    publish(next);
}

// Unsupported paths are dropped without a message; a file already listed is added again. Then the
// open file is brought in line with the list.
QCoro::Task<> StudioWorkspace::batchAddPaths(QStringList paths)
{
    // The walk of a running batch reads a copy, but its list stays as the user saw it start.
    if (m_state.batchBusy)
        co_return;
    QStringList usable;
    for (const QString& path : paths)
        if (isStudioSupported(path))
            usable << path;
    if (usable.isEmpty())
        co_return;
    StudioState next = m_state;
    next.batchFiles << usable;
    publish(next);
    QCoro::Task<> syncing = syncBatchRep();
    co_await syncing;
}

QCoro::Task<> StudioWorkspace::batchAddFiles()
{
    QCoro::Task<QStringList> picking = pickMany(QStringLiteral("converter.studio.picker.addFiles"));
    const QStringList chosen = co_await picking;
    QCoro::Task<> adding = batchAddPaths(chosen);
    co_await adding;
}

QCoro::Task<> StudioWorkspace::batchAddFromHome()
{
    QCoro::Task<QStringList> picking = pickManyFromHome();
    const QStringList chosen = co_await picking;
    QCoro::Task<> adding = batchAddPaths(chosen);
    co_await adding;
}

QCoro::Task<> StudioWorkspace::batchRemove(int index)
{
    if (m_state.batchBusy || index < 0 || index >= m_state.batchFiles.size())
        co_return;
    StudioState next = m_state;
    next.batchFiles.removeAt(index);
    publish(next);
    QCoro::Task<> syncing = syncBatchRep();
    co_await syncing;
}

// Keeps the first batch file as the open one. With a and b listed, removing a opens b, and
// removing b too closes the file.
QCoro::Task<> StudioWorkspace::syncBatchRep()
{
    if (m_state.batchFiles.isEmpty()) {
        clearFile();
        co_return;
    }
    const QString first = m_state.batchFiles.first();
    // setFile() would clear captions, cuts and trim, so a file already open is not opened again.
    if (m_state.filePath == first)
        co_return;
    QCoro::Task<> selecting = setFile(first);
    co_await selecting;
}

bool StudioWorkspace::mergeIsAudio() const
{
    return studioMergeIsAudio(m_state.mergeFiles);
}

void StudioWorkspace::mergeAddPaths(const QStringList& paths)
{
    if (m_state.mergeBusy)
        return;
    QStringList usable;
    for (const QString& path : paths)
        if (isStudioSupported(path))
            usable << path;
    if (usable.isEmpty())
        return;
    StudioState next = m_state;
    next.mergeFiles << usable;
    publish(next);
}

QCoro::Task<> StudioWorkspace::mergeAddFiles()
{
    QCoro::Task<QStringList> picking = pickMany(QStringLiteral("converter.studio.picker.addMergeFiles"));
    const QStringList chosen = co_await picking;
    mergeAddPaths(chosen);
}

QCoro::Task<> StudioWorkspace::mergeAddFromHome()
{
    QCoro::Task<QStringList> picking = pickManyFromHome();
    const QStringList chosen = co_await picking;
    mergeAddPaths(chosen);
}

void StudioWorkspace::mergeRemove(int index)
{
    if (m_state.mergeBusy || index < 0 || index >= m_state.mergeFiles.size())
        return;
    StudioState next = m_state;
    next.mergeFiles.removeAt(index);
    publish(next);
}

// by is an offset: index 2 with -1 goes to 1. A target outside the list is ignored, not wrapped
// round or clamped.
void StudioWorkspace::mergeMove(int index, int by)
{
    const int to = index + by;
    if (m_state.mergeBusy || index < 0 || index >= m_state.mergeFiles.size() || to < 0 || to >= m_state.mergeFiles.size()
        || to == index)
        return;
    StudioState next = m_state;
    next.mergeFiles.move(index, to);
    publish(next);
}

void StudioWorkspace::setMergeCrossfade(bool on)
{
    if (m_state.mergeCrossfade == on)
        return;
    StudioState next = m_state;
    next.mergeCrossfade = on;
    publish(next);
}

void StudioWorkspace::setMergeTransitionSec(double seconds)
{
    // Written as a negated test so that NaN is refused as well as zero and negative values.
    if (m_state.mergeTransitionSec == seconds || !(seconds > 0))
        return;
    StudioState next = m_state;
    next.mergeTransitionSec = seconds;
    publish(next);
}

// Probes the listed files one after another under mergeBusy, checks that they can be joined and
// queues one job. The list stays locked for edits only while probing.
QCoro::Task<> StudioWorkspace::mergeProcess()
{
    if (m_state.mergeBusy)
        co_return;
    if (m_state.mergeFiles.size() < 2) {
        message(StudioMessageKind::info, l10n(QStringLiteral("converter.studio.merge.needTwo")));
        co_return;
    }
    auto shown = m_shown;
    // The walk and the config read this copy; the list itself stays locked until the probes end.
    const QStringList files = m_state.mergeFiles;
    StudioState busy = m_state;
    busy.mergeBusy = true;
    publish(busy);
    QList<std::optional<MediaInfo>> probes;
    for (const QString& path : files) {
        std::optional<MediaInfo> info;
        try {
            QCoro::Task<std::optional<MediaInfo>> probing = m_deps.probe(path);
            info = co_await probing;
        } catch (...) {
        }
        if (!*shown)
            co_return;
        // A failed probe adds an empty entry, so that probes[i] keeps belonging to files[i].
        probes << info;
    }
    // Copied afresh after the probes, and unlocked before the checks and the queueing, so none of
    // their early exits leaves the list locked.
    StudioState done = m_state;
    done.mergeBusy = false;
    publish(done);
    if (!studioMergeJoinable(files, probes)) {
        message(StudioMessageKind::info, l10n(QStringLiteral("converter.studio.merge.mixedTypes")));
        co_return;
    }
    ConversionQueueNotifier::AddOptions options;
    options.outputDir = outputDir();
    options.suffix = QStringLiteral("merged");
    const QString customName = m_deps.outputName ? m_deps.outputName->value().trimmed() : QString();
    // A name of spaces only is trimmed to nothing and leaves customName unset.
    if (!customName.isEmpty())
        options.customName = customName;
    try {
        const ConversionConfig config =
            studioMergeConfig(files, probes, m_state.mergeCrossfade, m_state.mergeTransitionSec);
        QCoro::Task<ConversionJob> queueing =
            m_deps.queue->addToQueue(config, files.first(), l10n(QStringLiteral("converter.") + studioTool(StudioToolId::merge).nameKey()), options);
        co_await queueing;
    } catch (const std::exception& error) {
        if (*shown)
            message(StudioMessageKind::error, errorText(error));
        co_return;
    }
    if (!*shown)
        co_return;
    message(StudioMessageKind::info, l10n(QStringLiteral("converter.studio.queued")));
    if (m_deps.host)
        m_deps.host->scrollToEnd();
}

// The callback edits a copy and gets the source as it was before the edit. An edit that changes
// nothing is not published, so a control that sends back its own value causes no signal.
void StudioWorkspace::updateSettings(const std::function<void(StudioSettings&, const StudioSource&)>& change)
{
    StudioState next = m_state;
    change(next.settings, next.source());
    if (next.settings == m_state.settings)
        return;
    // A scan at another level says nothing about this one.
    if (next.settings.desilenceLevel != m_state.settings.desilenceLevel)
        next.silences.reset();
    publish(next);
}

std::optional<QString> StudioWorkspace::outputDir() const
{
    return m_deps.outputDir ? m_deps.outputDir->state() : std::nullopt;
}

// The order of the checks matters: merge uses its own list and needs no open file, and batch mode
// may still be on from another tool, in which case a tool without batch support handles the open
// file alone.
QCoro::Task<> StudioWorkspace::process()
{
    if (m_state.tool() == StudioToolId::merge) {
        QCoro::Task<> merging = mergeProcess();
        co_await merging;
        co_return;
    }
    if (m_state.batchMode && m_state.toolSupportsBatch()) {
        QCoro::Task<> batch = batchProcess();
        co_await batch;
        co_return;
    }
    if (!m_state.filePath) {
        message(StudioMessageKind::warning, l10n(QStringLiteral("converter.studio.error.needFile")));
        co_return;
    }
    const StudioToolId tool = m_state.tool();
    const StudioSource source = m_state.source();
    // The refusal is a translation key; it is checked before any wait or queueing.
    if (const std::optional<QString> refusal = studioRefusal(tool, source, m_state.settings)) {
        message(StudioMessageKind::warning, l10n(*refusal));
        co_return;
    }
    auto shown = m_shown;
    std::optional<ConversionConfig> config;
    if (tool == StudioToolId::denoise && m_state.settings.noiseMethod == StudioNoiseMethod::voice) {
        // Without its model the Voice method falls back to the FFT filter, silently.
        std::optional<QString> model;
        if (m_deps.voiceModel) {
            try {
                QCoro::Task<std::optional<QString>> finding = m_deps.voiceModel();
                model = co_await finding;
            } catch (...) {
            }
        }
        if (!*shown)
            co_return;
        config = studioNoiseConfig(m_state.source(), m_state.settings, model);
    } else if (tool == StudioToolId::desilence) {
        QCoro::Task<std::optional<ConversionConfig>> building = desilenceConfig();
        config = co_await building;
        // No config here ends the step without the coming-soon message below, unlike a tool for
        // which studioRecipe() gives none.
        if (!*shown || !config)
            co_return;
    } else {
        config = studioRecipe(tool, source, m_state.settings);
    }
    if (!config) {
        message(StudioMessageKind::info, l10n(QStringLiteral("converter.studio.comingSoon")));
        co_return;
    }
    ConversionQueueNotifier::AddOptions options;
    options.mediaInfo = source.info;
    options.outputDir = outputDir();
    options.suffix = studioSuffixForTool(tool, m_state.settings);
    const QString customName = m_deps.outputName ? m_deps.outputName->value().trimmed() : QString();
    if (!customName.isEmpty())
        options.customName = customName;
    try {
        QCoro::Task<ConversionJob> queueing =
            m_deps.queue->addToQueue(*config, source.path, l10n(QStringLiteral("converter.") + studioTool(tool).nameKey()), options);
        co_await queueing;
    } catch (const std::exception& error) {
        if (*shown)
            message(StudioMessageKind::error, errorText(error));
        co_return;
    }
    if (!*shown)
        co_return;
    message(StudioMessageKind::info, l10n(QStringLiteral("converter.studio.queued")));
    if (m_deps.host)
        m_deps.host->scrollToEnd();
}

// Queues one job per listed file. A file whose probe fails is queued without media info, and one
// the queue refuses is skipped, so of five files with one refused the closing message counts four.
QCoro::Task<> StudioWorkspace::batchProcess()
{
    if (m_state.batchFiles.isEmpty()) {
        message(StudioMessageKind::info, l10n(QStringLiteral("converter.studio.batch.addFirst")));
        co_return;
    }
    auto shown = m_shown;
    StudioState busy = m_state;
    busy.batchBusy = true;
    publish(busy);
    // The walk reads a copy: the list itself is locked while busy.
    const QStringList paths = m_state.batchFiles;
    const StudioToolId tool = m_state.tool();
    int queued = 0;
    for (const QString& path : paths) {
        StudioSource source{path, studioFileSize(path), std::nullopt};
        try {
            QCoro::Task<std::optional<MediaInfo>> probing = m_deps.probe(path);
            source.info = co_await probing;
        } catch (...) {
        }
        if (!*shown)
            co_return;
        // Read anew for each file: a setting changed while the batch runs applies to the files not
        // reached yet.
        const StudioSettings settings = m_state.settings;
        ConversionConfig config = tool == StudioToolId::compress
                                      ? studioCompressConfig(source, settings)
                                      : studioConvertConfig(source, settings, studioEffectiveConvertFormat(source, settings));
        // No customName here, even if one is typed: it would be the same for every file.
        ConversionQueueNotifier::AddOptions options;
        options.mediaInfo = source.info;
        options.outputDir = outputDir();
        options.suffix = studioSuffixForTool(tool, settings);
        try {
            QCoro::Task<ConversionJob> queueing =
                m_deps.queue->addToQueue(config, path, l10n(QStringLiteral("converter.") + studioTool(tool).nameKey()), options);
            co_await queueing;
            ++queued;
        } catch (...) {
        }
        if (!*shown)
            co_return;
    }
    StudioState done = m_state;
    done.batchBusy = false;
    publish(done);
    message(StudioMessageKind::info,
            l10nPlural(QStringLiteral("converter.studio.batch.queued"), queued,
                                {{QStringLiteral("count"), QString::number(queued)}}));
    if (m_deps.host)
        m_deps.host->scrollToEnd();
}

// Holds just the settings of the current tool, under the keys applyPreset() reads back; none for a
// tool without presets.
std::optional<QJsonObject> StudioWorkspace::presetSnapshot() const
{
    const StudioSettings& s = m_state.settings;
    switch (m_state.tool()) {
    case StudioToolId::compress:
        return QJsonObject{{QStringLiteral("level"), studioCompressLevelName(s.compressLevel)},
                           {QStringLiteral("res"), resolutionName(s.compressRes)},
                           {QStringLiteral("h265"), s.compressH265},
                           {QStringLiteral("mode"), studioCompressModeName(s.compressMode)},
                           {QStringLiteral("targetMB"), s.compressTargetMB}};
    case StudioToolId::convert: {
        QJsonObject data{{QStringLiteral("quality"), studioQualityName(s.convertQuality)},
                         {QStringLiteral("audioKbps"), s.convertAudioKbps}};
        // Without a chosen format the key is left out, and applying the preset then keeps the
        // format in use.
        if (s.convertFormat)
            data.insert(QStringLiteral("format"), outputFormatName(*s.convertFormat));
        return data;
    }
    case StudioToolId::speed: return QJsonObject{{QStringLiteral("speed"), s.speed}};
    case StudioToolId::desilence: {
        // Indexed by the enum's number, so the order must follow the enum and the list in
        // applyPreset(), which turns the position back into a value. The denoise and volume tables
        // depend on the same order.
        static const char* levels[] = {"gentle", "balanced", "aggressive"};
        return QJsonObject{{QStringLiteral("level"), QLatin1String(levels[int(s.desilenceLevel)])}};
    }
    case StudioToolId::denoise: {
        static const char* methods[] = {"balanced", "voice", "max"};
        static const char* strengths[] = {"light", "medium", "strong"};
        return QJsonObject{{QStringLiteral("method"), QLatin1String(methods[int(s.noiseMethod)])},
                           {QStringLiteral("strength"), QLatin1String(strengths[int(s.noiseStrength)])}};
    }
    case StudioToolId::volume: {
        static const char* modes[] = {"normalize", "adjust", "mute"};
        return QJsonObject{{QStringLiteral("mode"), QLatin1String(modes[int(s.volumeMode)])},
                           {QStringLiteral("normTarget"), s.volumeNormTarget},
                           {QStringLiteral("volumeDb"), s.volumeDb}};
    }
    default: return std::nullopt;
    }
}

// Each field is checked by itself: a missing key, a wrong type or an unknown name leaves the
// current value. The data does not say which tool it is for, and keys such as level and mode serve
// more than one, so it must be a preset of the current tool.
void StudioWorkspace::applyPreset(const QJsonObject& data)
{
    StudioState next = m_state;
    StudioSettings& s = next.settings;
    const auto number = [&](const char* key, double& field) {
        if (data.value(QLatin1String(key)).isDouble())
            field = data.value(QLatin1String(key)).toDouble();
    };
    const auto integer = [&](const char* key, int& field) {
        const QJsonValue v = data.value(QLatin1String(key));
        // Only whole numbers pass: 192 is stored, 192.5 is ignored rather than rounded.
        if (v.isDouble() && v.toDouble() == double(qint64(v.toDouble())))
            field = int(v.toDouble());
    };
    switch (next.tool()) {
    case StudioToolId::compress: {
        static const QList<StudioCompressLevel> levels{StudioCompressLevel::light, StudioCompressLevel::balanced, StudioCompressLevel::strong};
        static const QList<StudioCompressMode> modes{StudioCompressMode::quality, StudioCompressMode::targetSize};
        static const QList<ResolutionOption> resolutions{ResolutionOption::original, ResolutionOption::p2160, ResolutionOption::p1440,
                                                         ResolutionOption::p1080,    ResolutionOption::p720,  ResolutionOption::p480,
                                                         ResolutionOption::p360,     ResolutionOption::custom};
        if (const auto* v = studioEnumByName<StudioCompressLevel>(levels, data.value(QLatin1String("level")), studioCompressLevelName))
            s.compressLevel = *v;
        if (const auto* v = studioEnumByName<ResolutionOption>(resolutions, data.value(QLatin1String("res")), resolutionName))
            s.compressRes = *v;
        if (data.value(QLatin1String("h265")).isBool())
            s.compressH265 = data.value(QLatin1String("h265")).toBool();
        if (const auto* v = studioEnumByName<StudioCompressMode>(modes, data.value(QLatin1String("mode")), studioCompressModeName))
            s.compressMode = *v;
        number("targetMB", s.compressTargetMB);
        break;
    }
    case StudioToolId::convert: {
        static const QList<StudioQuality> qualities{StudioQuality::high, StudioQuality::balanced, StudioQuality::small};
        if (const auto* v = studioEnumByName<StudioQuality>(qualities, data.value(QLatin1String("quality")), studioQualityName))
            s.convertQuality = *v;
        integer("audioKbps", s.convertAudioKbps);
        const QJsonValue format = data.value(QLatin1String("format"));
        // The format is taken only if it is among the targets of the open file; otherwise the
        // current one stays.
        if (format.isString())
            if (const std::optional<OutputFormat> f = outputFormatFromName(format.toString()))
                if (studioConvertTargets(next.source()).contains(*f))
                    s.convertFormat = f;
        break;
    }
    case StudioToolId::speed: number("speed", s.speed); break;
    case StudioToolId::desilence: {
        const QJsonValue level = data.value(QLatin1String("level"));
        const qsizetype at = level.isString() ? QStringList{QStringLiteral("gentle"), QStringLiteral("balanced"), QStringLiteral("aggressive")}.indexOf(level.toString()) : -1;
        if (at >= 0)
            s.desilenceLevel = StudioSilenceLevel(at);
        // The preview was scanned at the old level.
        next.silences.reset();
        break;
    }
    case StudioToolId::denoise: {
        const auto named = [&](const char* key, const QStringList& names, auto& field) {
            const QJsonValue v = data.value(QLatin1String(key));
            const qsizetype at = v.isString() ? names.indexOf(v.toString()) : -1;
            // decltype of field is a reference type, so the reference is stripped to get the enum
            // for the cast; position 1 gives the enumerator numbered 1.
            if (at >= 0)
                field = std::remove_reference_t<decltype(field)>(at);
        };
        named("method", {QStringLiteral("balanced"), QStringLiteral("voice"), QStringLiteral("max")}, s.noiseMethod);
        named("strength", {QStringLiteral("light"), QStringLiteral("medium"), QStringLiteral("strong")}, s.noiseStrength);
        break;
    }
    case StudioToolId::volume: {
        const QJsonValue mode = data.value(QLatin1String("mode"));
        const qsizetype at = mode.isString() ? QStringList{QStringLiteral("normalize"), QStringLiteral("adjust"), QStringLiteral("mute")}.indexOf(mode.toString()) : -1;
        if (at >= 0)
            s.volumeMode = StudioVolumeMode(at);
        integer("normTarget", s.volumeNormTarget);
        number("volumeDb", s.volumeDb);
        break;
    }
    // Nothing was changed, so nothing is published.
    default: return;
    }
    publish(next);
}

// The settings and the tool name are taken before the dialog opens, so the preset holds what was
// set then, even if either changes while the name is typed. A cancel and a blank name save
// nothing.
QCoro::Task<> StudioWorkspace::savePresetDialog()
{
    const std::optional<QJsonObject> snapshot = presetSnapshot();
    if (!snapshot || !m_deps.host)
        co_return;
    auto shown = m_shown;
    const QString tool = m_state.toolId;
    QCoro::Task<std::optional<QString>> asking = m_deps.host->askPresetName();
    const std::optional<QString> typed = co_await asking;
    const QString name = typed ? typed->trimmed() : QString();
    if (name.isEmpty() || !m_deps.presets)
        co_return;
    m_deps.presets->save(tool, name, *snapshot);
    if (*shown)
        message(StudioMessageKind::info, l10n(QStringLiteral("converter.studio.preset.saved"), {{QStringLiteral("name"), name}}));
}

namespace {

// The folder itself when it exists, else its nearest existing parent; empty when none exists.
QString nearestExistingStudioFolder(const QString& folder)
{
    // A relative path is refused because QDir would resolve it against the working folder.
    if (folder.trimmed().isEmpty() || QDir::isRelativePath(folder))
        return {};
    // cleanPath() resolves .. and doubled separators first: /home/a/../b becomes /home/b.
    QDir dir(QDir::cleanPath(folder));
    while (!dir.exists()) {
        if (dir.isRoot() || !dir.cdUp())
            return {};
    }
    return dir.absolutePath();
}

} // namespace

// The folder changes only when the dialog answers with a non-empty path; a cancel keeps the old
// one, and a dialog that throws is told as an error.
QCoro::Task<> StudioWorkspace::changeOutputDir()
{
    auto shown = m_shown;
    // A folder that does not exist yet (the default one before its first use) would open the
    // dialog in the working folder: it opens at the nearest parent that exists, else at home.
    QString current = nearestExistingStudioFolder(outputDir().value_or(QString()));
    if (current.isEmpty())
        current = QDir::homePath();
    std::optional<QString> chosen;
    try {
        QCoro::Task<std::optional<QString>> picking =
            m_deps.host->pickFolder(l10n(QStringLiteral("converter.studio.picker.chooseOutputFolder")), current);
        chosen = co_await picking;
    } catch (...) {
        if (*shown)
            message(StudioMessageKind::error, l10n(QStringLiteral("converter.studio.picker.folderPickerFailed")));
        co_return;
    }
    if (chosen && !chosen->isEmpty() && m_deps.outputDir)
        m_deps.outputDir->setDir(*chosen);
}

} // namespace tarvo

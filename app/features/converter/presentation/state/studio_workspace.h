#pragma once

#include "core/navigation/studio_launch_request.h"
#include "core/providers/value_holder.h"
#include "features/converter/domain/entities/media_info.h"
#include "features/converter/domain/entities/studio_settings.h"
#include "features/converter/domain/entities/studio_tool.h"
#include "features/converter/domain/entities/whisper_progress.h"
#include "features/converter/domain/services/subtitle_utils.h"
#include "features/converter/presentation/state/studio_host.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class ConversionQueueNotifier;
class StudioOutputDirNotifier;
class StudioPresetsNotifier;
class StudioSelectionNotifier;
class StudioSpeechNotifier;
struct StudioSpeechOutcome;
class WhisperService;

enum class StudioMode { process, library };

// One subtitle track in the editor: read from the file (its stream number among the file's
// subtitle streams) or made in the studio, which is always loaded and edited.
struct StudioSubTrack {
    QString lang;
    std::optional<int> sourceIndex;
    bool loaded = false;
    bool edited = false;
    QList<SubtitleLine> lines;
    bool operator==(const StudioSubTrack&) const = default;
};

// Everything the studio edits, replaced whole on each change.
struct StudioState {
    std::optional<QString> filePath;
    qint64 fileSize = 0;
    bool dragOver = false;
    QString toolId = QStringLiteral("compress");
    std::optional<MediaInfo> info;
    bool reading = false;
    int fileGen = 0;
    bool batchMode = false;
    QStringList batchFiles;
    bool batchBusy = false;
    QStringList mergeFiles;
    bool mergeCrossfade = false;
    double mergeTransitionSec = 0.7;
    bool mergeBusy = false;
    StudioMode mode = StudioMode::process;
    QList<StudioSubTrack> subTracks;
    bool subTracksReady = false;
    int openTrackIndex = -1;
    int selLineIndex = -1;
    // The text of the selected line as its field shows it.
    QString lineText;
    bool trackLoading = false;
    int subSeekGen = 0;
    qint64 subSeekMs = 0;
    bool subApplying = false;
    // The silences of the last preview scan; none until scanned.
    std::optional<QList<StudioMsRange>> silences;
    bool silenceScanning = false;
    // The file's measured integrated loudness; none until measured, and for a new file.
    std::optional<double> loudnessLufs;
    bool loudnessBusy = false;
    // Speech recognition into a new track: its choices, and its progress while it runs.
    WhisperQuality sttQuality = WhisperQuality::balanced;
    bool sttTranslate = false;
    bool transcribing = false;
    double sttProgress = 0.0;
    QString sttStage;
    StudioSettings settings;

    StudioToolId tool() const;
    StudioSource source() const { return StudioSource{filePath.value_or(QString()), fileSize, info}; }
    bool toolSupportsBatch() const;
    // Whether the preset bar is shown for the active tool.
    bool toolHasPresets() const;
};

// The studio without its widgets: file intake, tool choice, the batch list, presets and the jobs
// it hands to the queue. Every change publishes a new state; a result that comes back after the
// studio stopped being shown, or after another file was chosen, is dropped.
class StudioWorkspace : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ConversionQueueNotifier> queue;
        // The probe of a file; none when it could not be read.
        std::function<QCoro::Task<std::optional<MediaInfo>>(QString)> probe;
        std::shared_ptr<StudioOutputDirNotifier> outputDir;
        std::shared_ptr<StudioPresetsNotifier> presets;
        std::shared_ptr<StudioSelectionNotifier> selection;
        std::shared_ptr<ValueHolder<QString>> outputName;
        std::shared_ptr<StudioLaunchRequestHolder> launchRequests;
        // The Voice denoiser's model file; none when it cannot be had.
        std::function<QCoro::Task<std::optional<QString>>()> voiceModel;
        // The installed AI denoise engine; none when there is none.
        std::function<QCoro::Task<std::optional<QString>>()> deepFilterPath;
        // The downloads list, read when the picker opens.
        std::function<QList<StudioHomeFile>()> homeFiles;
        // The ffmpeg that reads embedded subtitle tracks; none when it is not installed.
        std::function<QCoro::Task<std::optional<QString>>()> ffmpegPath;
        // Speech recognition; none in a build without it.
        std::shared_ptr<WhisperService> whisper;
        // A still of a file (its path) for the previews; none when it cannot be made.
        std::function<QCoro::Task<std::optional<QString>>(QString)> inputStill;
        StudioHost* host = nullptr;
    };

    explicit StudioWorkspace(Dependencies dependencies, QObject* parent = nullptr);
    ~StudioWorkspace() override;

    const StudioState& state() const { return m_state; }
    const std::function<QCoro::Task<std::optional<QString>>(QString)>& inputStill() const { return m_deps.inputStill; }
    // The number of jobs in the queue, whatever their status.
    int jobCount() const { return m_jobCount; }
    // Opens a launch request already waiting, and any that arrives later.
    void start();
    // No result lands and no message shows once the screen is gone.
    void setShown(bool shown) { *m_shown = shown; }
    bool shown() const { return *m_shown; }

    QCoro::Task<> setFile(QString path);
    QCoro::Task<> pickFile();
    QCoro::Task<> pickFromHome();
    void clearFile();
    void setDragOver(bool over);
    QCoro::Task<> drop(QStringList paths);
    void selectTool(StudioToolId tool);
    void setMode(StudioMode mode);
    QCoro::Task<> consumeExternalLaunch(StudioLaunchRequest request);
    // Looks for the AI denoise engine again.
    QCoro::Task<> refreshDfPath();

    void setBatchMode(bool on);
    QCoro::Task<> batchAddPaths(QStringList paths);
    QCoro::Task<> batchAddFiles();
    QCoro::Task<> batchAddFromHome();
    QCoro::Task<> batchRemove(int index);

    // The merge list; locked while its files are read before queueing.
    bool mergeIsAudio() const;
    QCoro::Task<> mergeAddFiles();
    QCoro::Task<> mergeAddFromHome();
    void mergeAddPaths(const QStringList& paths);
    void mergeRemove(int index);
    void mergeMove(int index, int by);
    void setMergeCrossfade(bool on);
    void setMergeTransitionSec(double seconds);
    QCoro::Task<> mergeProcess();

    // The subtitle tracks of the selected file and the line editor.
    void ensureSubTracks();
    // Reads an embedded track's lines once; false when they cannot be had.
    QCoro::Task<bool> loadTrackLines(int index);
    QCoro::Task<> openTrack(int index);
    void closeTrack();
    // A new track, empty or with the timings of the track copyFrom; it opens in the editor.
    QCoro::Task<> addSubTrack(QString lang, std::optional<int> copyFrom = std::nullopt);
    QCoro::Task<> importSubTrack(QString lang);
    void removeSubTrack(int index);
    void setTrackLanguage(int index, const QString& key);
    QCoro::Task<> shiftTrack(int index, qint64 offsetMs);
    QCoro::Task<> exportTrackSrt(int index);
    QCoro::Task<> burnTrack(int index);
    QCoro::Task<> applySubTracks();
    // The output folder when set and creatable, else the selected file's folder.
    QString subSaveDir() const;
    qint64 subDurationMs() const;
    void selectSubLine(int index);
    void addSubLine();
    void removeSubLine(int index);
    void clearOpenTrackText();
    void setSubLineText(const QString& text);
    void setSubLineEdgeFromPlayhead(int edge);
    void nudgeSubLine(int edge, qint64 ms);
    // The preview's position; kept without publishing, and told to the line editor.
    void reportSubPosition(qint64 ms)
    {
        m_subPosMs = ms;
        Q_EMIT subPositionChanged(ms);
    }

    // The silent ranges of a file at the current level; none found without ffmpeg.
    QCoro::Task<QList<StudioMsRange>> detectSilence(QString path);
    QCoro::Task<> analyzeSilencePreview();
    // Measures the file's integrated loudness with one ffmpeg loudness pass.
    QCoro::Task<> analyzeLoudness();
    QCoro::Task<> pickMusic();

    // The overlay, blur and frames previews' positions; kept without publishing.
    void reportOverlayPosition(qint64 ms) { m_state.settings.overlayPosMs = ms; }
    void reportBlurPosition(qint64 ms) { m_state.settings.blurPosMs = ms; }
    void reportFramesPosition(qint64 ms) { m_state.settings.framesPosMs = ms; }
    // The logo and the cover image; a cancelled or failed dialog changes nothing and says nothing.
    QCoro::Task<> pickLogo();
    QCoro::Task<> pickCoverImage();

    // A new track made by speech recognition of the selected file, in the language key lang;
    // one at a time, whichever studio started it. Stopping adds nothing and says nothing.
    QCoro::Task<> transcribe(QString lang);
    void cancelTranscribe();
    void setSttQuality(WhisperQuality quality);
    void setSttTranslate(bool on);
    // The time the recognition is expected to take; empty without a probed length.
    QString sttEta() const;

    // The panels' changes of the tool settings, published whole.
    void updateSettings(const std::function<void(StudioSettings&, const StudioSource&)>& change);

    QCoro::Task<> process();
    QCoro::Task<> batchProcess();

    std::optional<QJsonObject> presetSnapshot() const;
    void applyPreset(const QJsonObject& data);
    QCoro::Task<> savePresetDialog();
    QCoro::Task<> changeOutputDir();
    std::optional<QString> outputDir() const;

    // The completed downloads the picker offers, in list order.
    QList<StudioHomeFile> homeFiles() const;

Q_SIGNALS:
    void stateChanged();
    void jobCountChanged(int count);
    void subPositionChanged(qint64 ms);

private:
    void publish(StudioState next);
    QCoro::Task<> syncBatchRep();
    void message(StudioMessageKind kind, const QString& text);
    // The dialogs' answers; none or empty when cancelled, failed (said) or the screen went away.
    QCoro::Task<std::optional<QString>> pickOne(QString titleKey, QStringList extensions,
                                                QString failureKey = QStringLiteral("converter.studio.picker.filePickerFailed"));
    QCoro::Task<QStringList> pickMany(QString titleKey);
    QCoro::Task<std::optional<QString>> pickImage(QString titleKey);
    QCoro::Task<QStringList> pickManyFromHome();
    static QString errorText(const std::exception& error);
    void resetSubTracks(StudioState& state);
    std::optional<QString> writeTempSrt(const StudioSubTrack& track) const;
    void mutateSelSub(const std::function<void(SubtitleLine&)>& change, std::optional<QString> fieldText = std::nullopt);
    QCoro::Task<> queueSubtitleJob(ConversionConfig config, QString suffix);
    QCoro::Task<std::optional<ConversionConfig>> desilenceConfig();
    // The running recognition's progress, shown while it reads this studio's file.
    void applySpeechStatus(StudioState& state) const;
    QCoro::Task<> adoptSpeechOutcome(StudioSpeechOutcome outcome);

    Dependencies m_deps;
    std::shared_ptr<StudioSpeechNotifier> m_speech;
    StudioState m_state;
    int m_jobCount = 0;
    std::optional<StudioLaunchRequest> m_lastRequest;
    qint64 m_subPosMs = 0;
    std::shared_ptr<bool> m_shown = std::make_shared<bool>(true);
    // While this studio awaits the recognition it started, it takes the outcome itself.
    bool m_awaitingSpeech = false;
};

} // namespace tarvo

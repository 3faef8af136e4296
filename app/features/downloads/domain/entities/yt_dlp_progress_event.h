#pragma once

#include "features/downloads/domain/entities/yt_dlp_exception.h"
#include "core/utils/enum_names.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tarvo {

// The phase of a yt-dlp run as its output shows it.
enum class YtDlpDownloadStatus { downloading, merging, remuxing, converting, postProcessing, finished, error };

inline constexpr std::array<EnumName<YtDlpDownloadStatus>, 7> kYtDlpDownloadStatusNames{{
    {YtDlpDownloadStatus::downloading, "downloading"},
    {YtDlpDownloadStatus::merging, "merging"},
    {YtDlpDownloadStatus::remuxing, "remuxing"},
    {YtDlpDownloadStatus::converting, "converting"},
    {YtDlpDownloadStatus::postProcessing, "postProcessing"},
    {YtDlpDownloadStatus::finished, "finished"},
    {YtDlpDownloadStatus::error, "error"},
}};

inline QString name(YtDlpDownloadStatus status) { return enumName(kYtDlpDownloadStatusNames, status); }

struct YtDlpProgress {
    double percentage = 0; // 0 to 100
    std::optional<qint64> downloadedBytes;
    std::optional<qint64> totalBytes;
    std::optional<double> speed; // bytes per second
    std::optional<qint64> etaSeconds;
    YtDlpDownloadStatus status = YtDlpDownloadStatus::downloading;
    // How much of the media ffmpeg has written, in milliseconds ("time=" of its statistics): what
    // a recording through ffmpeg reports instead of received bytes.
    std::optional<qint64> recordedMs;

    bool operator==(const YtDlpProgress&) const = default;
};

// The terminal events of a run; exactly one ends it.
struct YtDlpDownloadComplete {
    QString outputPath;
    bool producedByHlsFallback = false;
    std::optional<int> hlsFallbackHeight;
    QStringList selectedFormatIdentity; // the format ids yt-dlp chose, in its order
    std::optional<QString> engineRevision;
    bool operator==(const YtDlpDownloadComplete&) const = default;
};
struct YtDlpDownloadError {
    YtDlpException error;
};
struct YtDlpDownloadCancelled {
    bool operator==(const YtDlpDownloadCancelled&) const = default;
};
struct YtDlpDownloadPaused {
    bool operator==(const YtDlpDownloadPaused&) const = default;
};
// The application quit while the run was going.
struct YtDlpDownloadInterrupted {
    bool operator==(const YtDlpDownloadInterrupted&) const = default;
};
// A live stream did not start within its start-up grace.
struct YtDlpLiveStartupDeferred {
    bool operator==(const YtDlpLiveStartupDeferred&) const = default;
};

using YtDlpTerminalEvent = std::variant<YtDlpDownloadComplete, YtDlpDownloadError, YtDlpDownloadCancelled,
                                        YtDlpDownloadPaused, YtDlpDownloadInterrupted, YtDlpLiveStartupDeferred>;

// One download run of the engine: progress signals, then exactly one `finished`. Signals arrive
// from the event loop after start(); cancel() ends the run with YtDlpDownloadCancelled, and the
// run's clean-up happens on every road.
class YtDlpDownloadRun : public QObject {
    Q_OBJECT
public:
    virtual void start() = 0;
    virtual void cancel() = 0;
    bool isFinished() const { return m_terminal.has_value(); }
    const std::optional<YtDlpTerminalEvent>& terminal() const { return m_terminal; }

Q_SIGNALS:
    void progress(const tarvo::YtDlpProgress& progress);
    void finished();

protected:
    // Records the terminal event and emits `finished` once; later calls do nothing.
    void finish(YtDlpTerminalEvent event);

private:
    std::optional<YtDlpTerminalEvent> m_terminal;
};

} // namespace tarvo

#pragma once

#include "features/downloads/domain/entities/yt_dlp_video_info.h"
#include "features/source_analysis/domain/entities/youtube_search_result.h"

#include <QCoroTask>
#include <QFrame>

#include <functional>
#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tarvo {

struct AppColorScheme;
class WebViewFactory;

// What the panel shows, fixed by the results view at each rebuild.
struct VideoDetailInputs {
    YouTubeSearchResult video;
    std::optional<YtDlpVideoInfo> videoDetail;
    bool isLoadingDetail = false;
    // A download of the video is being prepared: Download and the quality cards do not react.
    bool isPreparing = false;
    std::optional<QString> detailError;
    std::function<void()> onDownload;
    std::function<void()> onClose;
    // The web views the preview plays in; none: the preview offers the browser only.
    std::function<QCoro::Task<WebViewFactory*>()> previewWebViews;
};

// The right-hand pane of the wide results view: the selected video, a technical summary, the
// qualities its analysis found and a Download button.
class VideoDetailPanel : public QFrame {
    Q_OBJECT
public:
    explicit VideoDetailPanel(VideoDetailInputs inputs, QWidget* parent = nullptr);

    static QString shortCodec(const QString& codec);
    static QString shortAudioCodec(const QString& codec);
    static QString formatFileSize(std::optional<qint64> bytes);
    // Bit rate, audio codec, and the frame rate or else the upload date, joined by middle dots.
    static QString metadataLine(const YtDlpVideoInfo& info);
    // One card per height among the first five heights, tallest first; the first three audio formats.
    static QList<YtDlpFormat> videoCards(const YtDlpVideoInfo& info);
    static QList<YtDlpFormat> audioCards(const YtDlpVideoInfo& info);
    static QString cardDetail(const YtDlpFormat& format, bool video);

    QPushButton* downloadButton() const { return m_download; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The panel from top to bottom: the heading and its close, the still that opens the preview,
    // the title and what is known of the video, the qualities, and the footer's Download.
    void buildHeader(QVBoxLayout* column, const AppColorScheme& scheme);
    void buildStill(QWidget* body, QVBoxLayout* bodyColumn, const AppColorScheme& scheme);
    void buildFacts(QWidget* body, QVBoxLayout* bodyColumn, const AppColorScheme& scheme);
    void buildQualities(QWidget* body, QVBoxLayout* bodyColumn, const AppColorScheme& scheme);
    void buildFooter(QVBoxLayout* column, const AppColorScheme& scheme);

    VideoDetailInputs m_inputs;
    QPushButton* m_download = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_still = nullptr;
};

} // namespace tarvo

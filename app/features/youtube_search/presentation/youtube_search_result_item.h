#pragma once

#include "core/utils/clock.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/source_analysis/domain/entities/youtube_search_result.h"
#include "features/youtube_search/presentation/providers/youtube_result_downloads.h"

#include <QColor>
#include <QFrame>
#include <QPointF>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVariantAnimation;


namespace tarvo {

class AppCachedImage;
class OneLineLabel;
class DownloadActionGuard;
class DownloadProgressSource;
class ExtractionNotifier;

// What a tap on a result row means; it picks the icons and how the row is announced.
enum class YouTubeResultTapIntent { preview, select, download };

struct YouTubeResultItemInputs {
    YouTubeSearchResult result;
    std::function<void()> onTap;
    YouTubeResultTapIntent tapIntent = YouTubeResultTapIntent::select;
    std::function<void()> onDownload;
    // Shown at the right end instead of the action area; owned by the row.
    QWidget* trailing = nullptr;
    std::shared_ptr<const YouTubeResultDownloads> downloads;
    std::shared_ptr<Clock> clock = systemClock();
};

// One result wherever results are listed: thumbnail, title, a line of facts and an action area that
// follows the result's download: Download, preparing, progress, retry, or play and a menu with a
// line of the finished file's quality, type and size.
class YouTubeSearchResultItem : public QFrame {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 520;
    static constexpr int kNarrowBelow = 680;
    // How long a press's ripple spreads and fades.
    static constexpr int kRippleMs = 350;

    enum class ActionState { none, preparing, download, progress, retry, completed };

    explicit YouTubeSearchResultItem(YouTubeResultItemInputs inputs, QWidget* parent = nullptr);
    // A Download of the result's URL, the rows of the results and discovery views.
    YouTubeSearchResultItem(YouTubeSearchResult result, std::function<void(QString url)> onDownload,
                            std::shared_ptr<Clock> clock = systemClock(), QWidget* parent = nullptr,
                            std::shared_ptr<const YouTubeResultDownloads> downloads = nullptr);
    ~YouTubeSearchResultItem() override;

    // The channel, length, views and upload date, as far as they are known.
    static QString metaLine(const YouTubeSearchResult& result);
    // The newest download that belongs to the result, by page, source page or video id.
    static std::optional<DownloadEntity> matchDownload(const YouTubeSearchResult& result, const DownloadList& downloads);
    // The finished file's quality, type and size, as far as they are known.
    static QString downloadedHint(const DownloadEntity& download);
    // The progress chip's text: a whole percentage while downloading, else the status's label.
    static QString progressText(const DownloadEntity& download);
    static ActionState actionStateFor(const std::optional<DownloadEntity>& download, bool isPreparing);

    // Null while the action area shows something else.
    QPushButton* downloadButton() const { return m_download; }
    const YouTubeSearchResult& result() const { return m_inputs.result; }
    ActionState actionState() const { return m_state; }
    const std::optional<DownloadEntity>& matchedDownload() const { return m_match; }
    bool isPreparing() const;
    void setSelected(bool selected);
    bool isTappable() const { return bool(m_inputs.onTap); }
    // A video row whose tap downloads or picks it is one element for assistive technology.
    bool readsAsOneNode() const;
    // What a tap on the row does.
    void activate();

Q_SIGNALS:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void refreshMatch();
    // A tick of the matched download: its live bytes over the record, without a new search of the
    // list (every change of the list comes through watchDownloads).
    void refreshProgress();
    void showMatch(std::optional<DownloadEntity> next);
    void refreshAnalysing();
    void rebuildActions();
    void applyLayout();
    void applyLook();
    void paintBackground();
    void requestDownload();
    QWidget* buildChip(const QString& name, const QString& text, std::optional<double> value);
    QWidget* buildCompleted();
    QPushButton* buildRetry();
    QPushButton* buildDownload();
    bool isNarrow() const { return width() < kNarrowBelow; }
    bool isCompact() const { return width() < kCompactBelow; }

    YouTubeResultItemInputs m_inputs;
    std::optional<DownloadEntity> m_match;
    bool m_isAnalysing = false;
    bool m_isRequesting = false;
    bool m_isHovered = false;
    bool m_selected = false;
    std::optional<bool> m_builtNarrow;
    ActionState m_state = ActionState::none;
    DownloadActionGuard* m_guard = nullptr;
    QHBoxLayout* m_line = nullptr;
    QWidget* m_thumbnail = nullptr;
    AppCachedImage* m_image = nullptr;
    QWidget* m_veil = nullptr;
    QWidget* m_actions = nullptr;
    QWidget* m_hintRow = nullptr;
    OneLineLabel* m_hint = nullptr;
    QPointer<QPushButton> m_download;
    QColor m_background;
    QVariantAnimation* m_tint = nullptr;
    // The press's ripple and where it started.
    QVariantAnimation* m_ripple = nullptr;
    QPointF m_rippleCentre;
};

} // namespace tarvo

#pragma once

#include "core/utils/clock.h"
#include "features/youtube_search/domain/youtube_search_result.h"

#include <QFrame>

#include <functional>
#include <memory>

class QPushButton;

namespace tarvo {

class DownloadActionGuard;

// One video of a result list: its thumbnail, title, a line of facts and a Download button that
// starts one download however often it is pressed within the guard's cooldown.
class YouTubeSearchResultItem : public QFrame {
    Q_OBJECT
public:
    YouTubeSearchResultItem(YouTubeSearchResult result, std::function<void(QString url)> onDownload,
                            std::shared_ptr<Clock> clock = systemClock(), QWidget* parent = nullptr);

    // The channel, length, views and upload date, as far as they are known.
    static QString metaLine(const YouTubeSearchResult& result);
    QPushButton* downloadButton() const { return m_download; }
    const YouTubeSearchResult& result() const { return m_result; }
    void setSelected(bool selected);

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    YouTubeSearchResult m_result;
    std::function<void(QString url)> m_onDownload;
    DownloadActionGuard* m_guard = nullptr;
    QPushButton* m_download = nullptr;
    QString m_background;
    QString m_accent;
};

} // namespace tarvo

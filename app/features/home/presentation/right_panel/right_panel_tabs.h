#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;
class QTabBar;

namespace tarvo {

// The tabs under the media: the play queue, its tracks, and the chapters of what plays. Until
// a player exists there is no queue and no track list: those pages show their empty texts.
class RightPanelTabs : public QWidget {
    Q_OBJECT
public:
    enum Tab { playlist = 0, subsAudio = 1, chapters = 2 };

    RightPanelTabs(const DownloadEntity& download, int queueCount, int viewportHeight, QWidget* parent = nullptr);

    // New inputs never move the chosen tab.
    void setInputs(const DownloadEntity& download, int queueCount, int viewportHeight);
    int currentTab() const;
    QTabBar* tabBar() const { return m_bar; }
    QStackedWidget* pages() const { return m_pages; }
    int pageHeight() const;

    static int pickDefaultTab(const DownloadEntity& download, int queueCount);

private:
    void fillPages();
    void applyHeight();

    DownloadEntity m_download;
    int m_queueCount = 0;
    int m_viewportHeight = 0;
    QTabBar* m_bar = nullptr;
    QStackedWidget* m_pages = nullptr;
};

// The height of the tab pages: what the panel leaves under the 16:9 media and its controls,
// at most what the queue's rows need, kept within 240..720.
int rightPanelTabViewportHeight(int itemCount, double width, double viewportHeight);
// "m:ss" below one hour, else "h:mm:ss", from seconds rounded to whole ones.
QString rightPanelFormatTimestamp(double seconds);
// The last chapter starting at or before the position (whole milliseconds); none before the first.
std::optional<int> rightPanelCurrentChapter(const QList<ChapterInfo>& chapters, qint64 positionMs);
// The uploader, quality and upper-case extension joined with " · "; the status label without any.
QString rightPanelQueueMeta(const DownloadEntity& item);

} // namespace tarvo

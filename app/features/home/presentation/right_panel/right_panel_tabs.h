#pragma once

#include "features/player/presentation/providers/playback_host.h"
#include "core/platform/shell_media_player.h"
#include "core/providers/value_holder.h"
#include "features/downloads/domain/entities/download_entity.h"

#include <QList>
#include <QStringList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QTabBar;

namespace tarvo {

// The tabs under the media: the play queue, the tracks of what plays and its chapters. The
// playlist page follows the core's play queue; the tracks page lists the panel player's audio and
// subtitle tracks and switches them, and without a player says so. A chapter's row seeks the
// player to its start.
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
    // The panel's live player, or none while the panel holds no playback.
    void setPlayer(std::shared_ptr<ShellMediaPlayer> player);
    // The position the current chapter follows.
    void setPosition(qint64 positionMs);
    // The play queue the playlist page shows and its toggles change; none shows it empty.
    void setQueueSource(PlaybackCore* core);
    // The current audio and subtitle choices the players share: a choice made on the tracks page
    // is published there, and the page is drawn again whenever either changes.
    void setTrackCells(std::shared_ptr<ValueHolder<TrackChoice>> audio, std::shared_ptr<ValueHolder<TrackChoice>> subtitle);

    static int pickDefaultTab(const DownloadEntity& download, int queueCount);

Q_SIGNALS:
    void chapterSeekRequested(qint64 positionMs);
    // Another queue item was chosen: the queue has moved to it.
    void queueItemChosen(const tarvo::DownloadEntity& download);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitTabLabels();
    void setTabTexts();
    void retranslate();
    void fillPages();
    QWidget* buildQueuePage();
    void refreshQueuePage();
    QWidget* buildTracksPage();
    void refreshTracksPage();
    void markCurrentChapter();
    void applyHeight();

    std::shared_ptr<ShellMediaPlayer> m_player;
    QPointer<PlaybackCore> m_queue;
    QMetaObject::Connection m_queueConnection;
    QMetaObject::Connection m_tracksConnection;
    std::shared_ptr<ValueHolder<TrackChoice>> m_audioCell;
    std::shared_ptr<ValueHolder<TrackChoice>> m_subtitleCell;
    qint64 m_positionMs = 0;
    std::optional<int> m_currentChapter;

    DownloadEntity m_download;
    int m_queueCount = 0;
    int m_viewportHeight = 0;
    QTabBar* m_bar = nullptr;
    QStringList m_tabTexts;
    bool m_fitting = false;
    QStackedWidget* m_pages = nullptr;
};

// The height of the tab pages: what the panel leaves under the 16:9 media and its controls,
// at most what the queue's rows need, kept within 240..720.
int rightPanelTabViewportHeight(int itemCount, double width, double viewportHeight);
// A tab's label as the strip shows it: the text on one line, or broken onto two where the language
// allows a line break nearest its middle; an ampersand stays an ampersand.
QString rightPanelTabLabel(const QString& text, bool twoLines);
// "m:ss" below one hour, else "h:mm:ss", from seconds rounded to whole ones.
QString rightPanelFormatTimestamp(double seconds);
// The last chapter starting at or before the position (whole milliseconds); none before the first.
std::optional<int> rightPanelCurrentChapter(const QList<ChapterInfo>& chapters, qint64 positionMs);
// The uploader, quality and upper-case extension joined with " · "; the status label without any.
QString rightPanelQueueMeta(const DownloadEntity& item);
// An audio track's row: its language, else its title, else "Track" and its place from 1.
QString rightPanelAudioTrackLabel(const MediaTrack& track, int index);
// A subtitle track's row: its title, else its language, else "Track" and its id.
QString rightPanelSubtitleTrackLabel(const MediaTrack& track);
// The tracks a page lists: without the automatic choice and the choice of none.
QList<MediaTrack> rightPanelRealTracks(const QList<MediaTrack>& tracks);

} // namespace tarvo

#pragma once

#include "features/player/presentation/providers/right_panel_notifier.h"
#include "core/theme/color_scheme.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/repositories/download_progress_source.h"
#include "features/home/presentation/right_panel/player_embed_body.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class AppCachedImage;
class DownloadListActions;
class DownloadProgressSource;
class ErrorReporter;
struct TrackChoice;
template <class T>
class ValueHolder;
class PlaybackCore;
class PlayerScreens;
class RightPanelTabs;

// What the detail pane reads of the rest of the application. The composition fills it; tests
// give real parts or their own.
class RightPanelContext : public QObject {
    Q_OBJECT
public:
    RightPanelContext(RightPanelNotifier& panel, DownloadListActions& actions, QObject* parent = nullptr);

    RightPanelNotifier& panel() const { return m_panel; }
    DownloadListActions& actions() const { return m_actions; }

    // The queue's downloads and the ids whose files it lists as missing.
    void setQueueState(const DownloadList& downloads, const QSet<qint64>& fileMissingIds);
    const DownloadList& downloads() const { return m_downloads; }
    bool isFileMissing(qint64 id) const { return m_fileMissing.contains(id); }
    std::optional<DownloadEntity> download(qint64 id) const;
    // The first download of an execution's group.
    std::optional<DownloadEntity> downloadInGroup(const QString& playlistId) const;

    void setProgressRegistry(DownloadProgressSource* registry);
    DownloadProgressSource* progressRegistry() const { return m_registry; }

    // The executions as last loaded (none before the first load or after a failed one) and
    // whether a load is running; their history summaries by execution id.
    void setExecutions(std::optional<QList<PlaylistExecutionSession>> sessions, bool loading);
    const std::optional<QList<PlaylistExecutionSession>>& executions() const { return m_executions; }
    bool executionsLoading() const { return m_executionsLoading; }
    void setExecutionSummaries(QHash<QString, PlaylistExecutionHistorySummary> summaries);
    std::optional<PlaylistExecutionHistorySummary> executionSummary(const QString& id) const;

    // The playback core the pane's player plays through, the full player screens it hands its
    // player to (none: no fullscreen button) and whether the window shows a video mini player
    // (else no mini-player button); without a core, a completed file opens in the desktop's program.
    void setPlayback(std::shared_ptr<PlaybackCore> core, PlayerScreens* screens, bool miniPlayers);
    const std::shared_ptr<PlaybackCore>& playbackCore() const { return m_playbackCore; }
    PlayerScreens* playerScreens() const { return m_playerScreens; }
    bool miniPlayers() const { return m_miniPlayers; }

    // The platforms with saved sign-in cookies; none while they are not loaded.
    void setSavedCookiePlatforms(std::optional<QStringList> platforms);
    const std::optional<QStringList>& savedCookiePlatforms() const { return m_cookiePlatforms; }

    // The current audio and subtitle choices the players share; the tracks page publishes its
    // choices there. None: the page only tells the pane's player.
    void setTrackCells(std::shared_ptr<ValueHolder<TrackChoice>> audio, std::shared_ptr<ValueHolder<TrackChoice>> subtitle)
    {
        m_audioCell = std::move(audio);
        m_subtitleCell = std::move(subtitle);
    }
    const std::shared_ptr<ValueHolder<TrackChoice>>& audioTrackCell() const { return m_audioCell; }
    const std::shared_ptr<ValueHolder<TrackChoice>>& subtitleTrackCell() const { return m_subtitleCell; }

    // Where a failure that an action of the pane lets pass goes, as every failure nobody handles
    // does; asked for only when there is one. Without it such a failure ends unreported.
    void setErrorReporter(std::function<std::shared_ptr<ErrorReporter>()> reporter) { m_errorReporter = std::move(reporter); }
    const std::function<std::shared_ptr<ErrorReporter>()>& errorReporter() const { return m_errorReporter; }

Q_SIGNALS:
    void queueChanged();
    void cookiesChanged();
    void executionsChanged();

private:
    RightPanelNotifier& m_panel;
    DownloadListActions& m_actions;
    DownloadList m_downloads;
    QSet<qint64> m_fileMissing;
    QPointer<DownloadProgressSource> m_registry;
    std::optional<QStringList> m_cookiePlatforms;
    std::shared_ptr<PlaybackCore> m_playbackCore;
    PlayerScreens* m_playerScreens = nullptr;
    bool m_miniPlayers = false;
    std::optional<QList<PlaylistExecutionSession>> m_executions;
    // No execution list is loaded until its source is given.
    bool m_executionsLoading = true;
    QHash<QString, PlaylistExecutionHistorySummary> m_summaries;
    std::function<std::shared_ptr<ErrorReporter>()> m_errorReporter;
    std::shared_ptr<ValueHolder<TrackChoice>> m_audioCell;
    std::shared_ptr<ValueHolder<TrackChoice>> m_subtitleCell;
};

// The body the item view shows for a record.
enum class RightPanelBody { queued, downloading, paused, failed, cancelled, waitingForNetwork, missingFile, player };
RightPanelBody routeRightPanelBody(DownloadStatus status, bool fileMissing);

// The icon colour of a status card, as a theme role.
enum class RightPanelTone { muted, active, error, info };

// One button of a status card. The id names what it runs.
struct RightPanelAction {
    QString id;
    QString icon;
    QString label;
    bool primary = false;
    bool destructive = false;
    bool operator==(const RightPanelAction&) const = default;
};

// Everything a status card shows.
struct RightPanelCard {
    QString icon;
    RightPanelTone tone = RightPanelTone::muted;
    QString title;
    QString subtitle;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> fallbackThumbnailUrl;
    std::optional<double> progress;
    QList<RightPanelAction> actions;
    bool operator==(const RightPanelCard&) const = default;
};

// The card of a status body; none for the player's body. cookiePlatforms: none while not loaded.
std::optional<RightPanelCard> rightPanelStatusCard(const DownloadEntity& record, bool fileMissing,
                                                   const std::optional<QStringList>& cookiePlatforms);
// The card of a failed download (also reused by the execution view's helpers).
RightPanelCard rightPanelFailedCard(const DownloadEntity& record, const std::optional<QStringList>& cookiePlatforms);
QString rightPanelErrorIcon(std::optional<DownloadErrorCode> code);
QString rightPanelFormatBytes(qint64 bytes);
// A clock time: minutes and seconds below an hour (59:05), hours, minutes and seconds from one
// hour on (01:40:00); each part two digits at least.
QString rightPanelFormatDuration(std::chrono::milliseconds duration);
QString rightPanelPlatformLabel(const QString& platformName);
// Whether a saved cookie's platform name matches, ignoring case; false while not loaded.
bool rightPanelSignInExpired(const std::optional<QStringList>& cookiePlatforms, const QString& platformName);
// The record the item view shows: the queue's copy when it lists the id, with the live counters.
DownloadEntity resolveRightPanelRecord(const DownloadEntity& item, const RightPanelContext& context);

// The status card: optional thumbnail, icon and title, subtitle, progress and wrapping actions.
class RightPanelStatusCard : public QFrame {
    Q_OBJECT
public:
    explicit RightPanelStatusCard(QWidget* parent = nullptr);
    void apply(const RightPanelCard& card, Brightness brightness);
    const RightPanelCard& card() const { return m_card; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QProgressBar* progressBar() const { return m_progress; }
    QList<QToolButton*> actionButtons() const;

Q_SIGNALS:
    void actionTriggered(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLook(Brightness brightness);
    void fitThumbnail();

    RightPanelCard m_card;
    bool m_applied = false;
    std::optional<Brightness> m_look;
    AppCachedImage* m_thumbnail = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_actions = nullptr;
    QWidget* m_actionRows = nullptr;
    QVBoxLayout* m_column = nullptr;
};

// The pane's header: a close button, then, while the pane plays the video, its fullscreen and
// mini-player buttons, else the title (none for a ready video played elsewhere).
class RightPanelItemHeader : public QWidget {
    Q_OBJECT
public:
    explicit RightPanelItemHeader(QWidget* parent = nullptr);
    // canExpand and canMinimize: whether a full player screen and a mini player exist to hand over to.
    void setTitle(const QString& title, bool videoReady, bool ownsPlayback = false, bool canExpand = true, bool canMinimize = true);
    QToolButton* closeButton() const { return m_close; }
    QToolButton* fullscreenButton() const { return m_fullscreen; }
    QToolButton* miniPlayerButton() const { return m_miniPlayer; }
    QLabel* titleLabel() const { return m_title; }

Q_SIGNALS:
    void closeRequested();
    void expandRequested();
    void minimizeRequested();

private:
    QToolButton* m_close = nullptr;
    QToolButton* m_fullscreen = nullptr;
    QToolButton* m_miniPlayer = nullptr;
    QLabel* m_title = nullptr;
};

// The completed file's place: the embedded player (without a playback core, the thumbnail, a click
// on which opens the file with the desktop's program), and, while the player runs, the tabs below it.
class RightPanelMediaBody : public QWidget {
    Q_OBJECT
public:
    RightPanelMediaBody(RightPanelContext& context, QWidget* parent = nullptr);
    void setRecord(const DownloadEntity& record, int viewportHeight, PlayerEmbedInputs inputs = {});
    RightPanelTabs* tabs() const { return m_tabs; }
    // The player's place: the embedded player, else the thumbnail or the file kind's glyph.
    QWidget* mediaSlot() const;
    PlayerEmbedBody* player() const { return m_player; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followPlayerView();

    RightPanelContext& m_context;
    DownloadEntity m_record;
    AppCachedImage* m_slot = nullptr;
    PlayerEmbedBody* m_player = nullptr;
    QVBoxLayout* m_column = nullptr;
    RightPanelTabs* m_tabs = nullptr;
    QPointer<PlayerEmbedBody> m_wiredPlayer;
};

// One download in the pane. It follows the queue's record, its live counters and its
// missing-file mark, and shows the body of the record's status.
class RightPanelItemView : public QWidget {
    Q_OBJECT
public:
    RightPanelItemView(const DownloadEntity& item, RightPanelContext& context, QWidget* parent = nullptr);

    void setItem(const DownloadEntity& item, bool autoPlay, qint64 autoPlaySequence);
    void setPanelVisible(bool visible);
    qint64 downloadId() const { return m_item.id; }
    RightPanelBody body() const { return m_body; }
    const DownloadEntity& record() const { return m_record; }
    RightPanelItemHeader* header() const { return m_header; }
    RightPanelStatusCard* statusCard() const { return m_card; }
    RightPanelMediaBody* mediaBody() const { return m_media; }

    // What a card button runs; public for the keyboard and tests alike.
    void runAction(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void refreshHeader();
    Brightness brightness() const;

    RightPanelContext& m_context;
    DownloadEntity m_item;
    DownloadEntity m_record;
    bool m_panelVisible = true;
    bool m_autoPlay = false;
    qint64 m_autoPlaySequence = 0;
    RightPanelBody m_body = RightPanelBody::queued;
    bool m_built = false;
    RightPanelItemHeader* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_bodyHost = nullptr;
    QVBoxLayout* m_bodyColumn = nullptr;
    RightPanelStatusCard* m_card = nullptr;
    RightPanelMediaBody* m_media = nullptr;
    bool m_deleteWatch = false;
    bool m_holdWatch = false;
};

} // namespace tarvo

/*
 * Declares the states that the playlist views draw and the two controllers that fill them. A view
 * connects to stateChanged, calls a loading method and reads state(), which is replaced as a whole
 * at each step: once when loading begins and once with the rows or the error. The loading methods
 * are coroutines, so their callers may await them or let them run. The items are plain copies of
 * database records and stay valid after the controller has moved on.
 */
#pragma once

#include "core/database/app_database.h"
#include "core/database/queries/user_playlist_queries.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

// One row of the playlists overview.
struct PlaylistOverviewItem {
    QString playlistId;
    QString title;
    // Sent along with a new order of the items, so that an order made from an outdated list can be
    // told from a current one.
    qint64 revision = 0;
    qint64 itemCount = 0;
    qint64 unavailableCount = 0;
    qint64 totalDurationSeconds = 0;
    QDateTime updatedAt;
    std::optional<QString> primaryThumbnail;
    std::optional<QString> secondaryThumbnail;

    bool operator==(const PlaylistOverviewItem&) const = default;
    static PlaylistOverviewItem fromRecord(const db::UserPlaylistSummaryPageRecord& record);
};

struct PlaylistOverviewState {
    QList<PlaylistOverviewItem> items;
    // Counted from 0; the pager shows it plus one.
    int page = 0;
    bool hasNext = false;
    QString search;
    bool loading = false;
    // Set by a failed load and emptied when the next one starts. The items may still hold the rows
    // from before.
    std::optional<QString> error;

    bool operator==(const PlaylistOverviewState&) const = default;
};

// One media item of an open playlist.
struct PlaylistDetailItem {
    QString mediaItemId;
    // An item without it cannot be chosen, played or removed, and a list that holds one cannot be
    // reordered.
    std::optional<qint64> downloadId;
    // Together with mediaItemId it marks the row after which loadMore reads on.
    qint64 position = 0;
    QString filename;
    std::optional<QString> title;
    std::optional<QString> thumbnail;
    std::optional<QString> platform;
    std::optional<qint64> durationSeconds;
    QString availability;

    bool operator==(const PlaylistDetailItem&) const = default;
    static PlaylistDetailItem fromRecord(const db::UserPlaylistDetailRecord& record);
    // Both are needed, as the queue looks the item up by its download id.
    bool playable() const { return downloadId.has_value() && availability == QLatin1String("available"); }
};

struct PlaylistDetailState {
    QList<PlaylistDetailItem> items;
    QString search;
    bool hasMore = false;
    bool loading = false;
    bool loadingMore = false;
    std::optional<QString> error;

    bool operator==(const PlaylistDetailState&) const = default;
};

// Pages through the user playlists, 50 at a time, most recently updated first, by keyset cursor.
// When loads overlap, the newest request's result is the one that stays.
class PlaylistOverviewController : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;

    explicit PlaylistOverviewController(std::shared_ptr<db::AppDatabase> database, QObject* parent = nullptr);

    // Refers to the live state, which publish replaces; copy what must outlast a load.
    const PlaylistOverviewState& state() const { return m_state; }

    QCoro::Task<> loadFirst(std::optional<QString> search = std::nullopt);
    QCoro::Task<> next();
    QCoro::Task<> previous();
    QCoro::Task<> refresh();
    QCoro::Task<> setSearch(QString text);

Q_SIGNALS:
    void stateChanged();

private:
    // The last row of the page before; the read goes on after it.
    struct Cursor {
        QString playlistId;
        QDateTime updatedAt;
    };
    QCoro::Task<> loadPage(int page, QString search);
    void publish(PlaylistOverviewState state);

    std::shared_ptr<db::AppDatabase> m_database;
    PlaylistOverviewState m_state;
    // Indexed by page number. The entry of page 0 is empty, which means from the top, and next()
    // relies on its being there.
    QList<std::optional<Cursor>> m_cursors{std::nullopt};
    // Raised by each load; a result that comes back under an older number is dropped.
    quint64 m_request = 0;
};

// The items of one playlist, 100 at a time, further pages appended on request.
class PlaylistDetailController : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;

    PlaylistDetailController(std::shared_ptr<db::AppDatabase> database, QString playlistId, QObject* parent = nullptr);

    const PlaylistDetailState& state() const { return m_state; }
    const QString& playlistId() const { return m_playlistId; }

    QCoro::Task<> reload(std::optional<QString> search = std::nullopt);
    QCoro::Task<> loadMore();
    QCoro::Task<> setSearch(QString text);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> loadPage(bool append);
    void publish(PlaylistDetailState state);

    std::shared_ptr<db::AppDatabase> m_database;
    QString m_playlistId;
    PlaylistDetailState m_state;
    quint64 m_request = 0;
};

} // namespace tarvo

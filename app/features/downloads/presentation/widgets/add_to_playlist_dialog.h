#pragma once

#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/presentation/providers/download_dialogs.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class TurningRing;

struct AddToPlaylistResult {
    qint64 addedCount = 0;
    QString title;
    bool operator==(const AddToPlaylistResult&) const = default;
};

// Puts downloads (or library media items) into one of the user's playlists, or into a new one.
// Closes with how many were added and the playlist's title; on failure it stays open and says why.
class AddToPlaylistDialog : public QDialog {
    Q_OBJECT
public:
    AddToPlaylistDialog(QList<qint64> downloadIds, QStringList mediaItemIds, AddToPlaylistServices services,
                        QWidget* parent = nullptr);

    // Nothing, and no dialog, when both lists are empty.
    static QCoro::Task<std::optional<AddToPlaylistResult>> show(QWidget* context, AddToPlaylistServices services,
                                                                QList<qint64> downloadIds = {}, QStringList mediaItemIds = {});

    const std::optional<AddToPlaylistResult>& result() const { return m_result; }
    bool isBusy() const { return m_busy; }
    QString errorText() const;
    QCoro::Task<> loadPlaylists();
    QCoro::Task<> createNew();
    QCoro::Task<> addToExisting(UserPlaylistSummary summary);

private:
    void setBusy(bool busy);
    void setError(const std::optional<QString>& error);
    void showPlaylists(const Result<QList<UserPlaylistSummary>>& playlists);
    QCoro::Task<Result<UserPlaylistWriteResult>> addMediaItems(QString playlistId, QString title);
    // Closes with the result, or stays open with the failure's message.
    void settle(const Result<UserPlaylistWriteResult>& written);
    void finish(const UserPlaylistWriteResult& written);

    QList<qint64> m_downloadIds;
    QStringList m_mediaItemIds;
    AddToPlaylistServices m_services;
    bool m_busy = false;
    std::optional<AddToPlaylistResult> m_result;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_listContent = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_error = nullptr;
    QToolButton* m_close = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_create = nullptr;
    TurningRing* m_createRing = nullptr;
};

// Picks downloads for one user playlist: those not yet in it, narrowed by a search text.
class AddDownloadsToPlaylistDialog : public QDialog {
    Q_OBJECT
public:
    AddDownloadsToPlaylistDialog(QString playlistId, QString playlistName, AddToPlaylistServices services,
                                 DownloadList downloads, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<qint64>> show(QWidget* context, AddToPlaylistServices services, QString playlistId,
                                                   QString playlistName, DownloadList downloads);

    // The queue's downloads and the memberships as they change.
    void setDownloads(const DownloadList& downloads);
    void setMemberships(const QList<UserPlaylistMembership>& memberships);
    QList<DownloadEntity> candidates() const;
    const QList<qint64>& selection() const { return m_selection; }
    void setSelected(qint64 downloadId, bool selected);
    const std::optional<qint64>& result() const { return m_result; }
    QCoro::Task<> confirm();

private:
    void rebuild();

    QString m_playlistId;
    AddToPlaylistServices m_services;
    DownloadList m_downloads;
    QList<UserPlaylistMembership> m_memberships;
    QList<qint64> m_selection;
    QString m_query;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<qint64> m_result;
    QLineEdit* m_search = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_rowsContent = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

} // namespace tarvo

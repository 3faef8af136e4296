#pragma once

#include "features/youtube_playlist/presentation/providers/execution_downloads_view.h"
#include "features/youtube_playlist/presentation/providers/playlist_execution_dialogs.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"
#include "features/youtube_playlist/domain/repositories/playlist_execution_repository.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"
#include "core/widgets/modal_dialog_shell.h"

#include <QCoroTask>
#include <QDialog>
#include <QSet>

#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QStackedLayout;

namespace tarvo {

namespace db {
class WatchQuery;
}

class ExecutionDetailFooter;
class ExecutionDetailHeader;
class ExecutionDetailRows;
class ExecutionItemSelection;

// One execution in detail: its header with the actions menu, the organisation banner while its
// folder cannot be made, its items one page at a time with the downloads each produced, and the
// pager with its page size. A click outside closes it. The dialog assembles its parts, watches the
// execution and its page, and shows them in the parts.
class PlaylistExecutionDetailDialog : public DismissibleDialog {
    Q_OBJECT
public:
    static constexpr int kDefaultPageSize = 20;

    PlaylistExecutionDetailDialog(QString executionId, PlaylistExecutionDetailServices services, QWidget* parent = nullptr);
    ~PlaylistExecutionDetailDialog() override;

    // Opens it over the context and completes when it closed.
    static QCoro::Task<> present(QWidget* context, QString executionId, PlaylistExecutionDetailServices services);

    const std::optional<PlaylistExecutionSession>& session() const { return m_session; }
    const QList<PlaylistExecutionItem>& pageItems() const { return m_items; }
    int pageIndex() const { return m_pageIndex; }
    int pageSize() const { return m_pageSize; }
    int total() const;
    int pageCount() const;
    int shownPage() const;
    bool closeScheduled() const { return m_closeScheduled; }

    void setPage(int index);
    void setPageSize(int size);

    // ---- selection and deletion of the shown page's items
    const QSet<QString>& selectedItemKeys() const;
    // What the select-all toggle shows of the page: all, some or none selected.
    Qt::CheckState pageSelectionState() const { return m_pageSelection; }
    const QSet<QString>& removingItemKeys() const;
    QSet<qint64> batchSelection() const;
    bool isItemSelected(const PlaylistExecutionItem& item) const;
    void toggleItemSelection(const PlaylistExecutionItem& item, bool selected);
    // Selects every item of the page, or clears them when all were selected.
    void togglePageSelection();
    void clearSelection();
    // Deletes the selected items of the page with their downloads; completes when it ended.
    QCoro::Task<> deleteSelectedExecutionItems();

    // ---- the TikTok post view, in place of the content while a post is open
    const std::optional<QString>& openPostKey() const { return m_openPostKey; }
    void openPost(const QString& key);
    void closePost();

private:
    QWidget* buildMessage();
    QWidget* buildLoading();
    void connectSources();
    void onSessions(const QVariant& value);
    // The item of that key on the page, toggled.
    void toggleItemByKey(const QString& key, bool selected);
    void watchPage();
    void rebuild();
    // Shows the post's downloads in place of the content; false when it has none left.
    bool showPost(const DownloadList& downloads, const QSet<qint64>& pending);

    QString m_executionId;
    PlaylistExecutionDetailServices m_services;
    std::optional<PlaylistExecutionSession> m_session;
    QList<PlaylistExecutionItem> m_items;
    std::unique_ptr<db::WatchQuery> m_pageWatch;
    std::optional<std::pair<int, int>> m_watchedRequest;
    int m_pageIndex = 0;
    int m_pageSize = kDefaultPageSize;
    bool m_closeScheduled = false;
    bool m_sessionSeen = false;
    ExecutionDownloadsView* m_view = nullptr;
    std::unique_ptr<ExecutionItemSelection> m_selection;
    std::unique_ptr<ExecutionDetailHeader> m_header;
    std::unique_ptr<ExecutionDetailRows> m_rows;
    std::unique_ptr<ExecutionDetailFooter> m_footer;
    std::optional<QString> m_openPostKey;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_postView = nullptr;

    QListWidget* m_list = nullptr;
    QLabel* m_message = nullptr;
    // The message with its error mark, and the ring shown while nothing can be shown yet.
    QWidget* m_messageBox = nullptr;
    QWidget* m_loading = nullptr;
    bool m_pageLoaded = false;
    // The items page's read failure, readable; kept until the page is read again, so every later
    // rebuild still shows it in place of the list.
    std::optional<QString> m_pageError;
    Qt::CheckState m_pageSelection = Qt::Unchecked;
};

} // namespace tarvo

#pragma once

#include "core/utils/video_platform.h"
#include "core/widgets/elided_label.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/download_filter_state.h"
#include "features/home/presentation/list/download_list_actions.h"

#include <QDateTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace tarvo {

class DownloadsList;
class FilterNotifier;
class PlatformFilterChips;

// "<brand>_history_" and the local time without fractions, ":" as "-", then ".csv".
QString downloadsCsvFileName(const QString& brandWord, const QDateTime& localNow);

// The full-page list of every download in the queue, with a local search, CSV export, clearing of
// completed or failed downloads, and pause or resume of everything.
class DownloadsHistoryScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // The queue's parts; pause all, resume all and the clearing go through its bulk part.
        DownloadListQueue queue;
        // The downloads folder, or the documents folder when there is none.
        std::function<QString()> exportFolder;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        // The shared list filter, whose sort and platform the screen's menu and chips choose.
        std::weak_ptr<FilterNotifier> filter;
    };

    explicit DownloadsHistoryScreen(Dependencies dependencies, QWidget* parent = nullptr);

    // The queue's downloads (already filtered and sorted by the list filter) and its missing files.
    void setDownloads(const DownloadList& downloads, const QSet<qint64>& fileMissing = {});
    DownloadList shownDownloads() const;
    // Every download of the queue, for the export (the shown list is filtered).
    void setQueueDownloads(const DownloadList& downloads);
    // The shared filter: the title follows its tab, the sort menu its order, the chips its
    // platform and the platforms of its tab.
    void setFilter(const FilterState& filter, const QList<VideoPlatform>& platforms, const QMap<VideoPlatform, int>& counts);
    QMenu* buildSortMenu();

    QCoro::Task<> exportCsv();
    QCoro::Task<> clearCompleted();
    QCoro::Task<> clearFailed();
    QCoro::Task<> pauseAll();
    QCoro::Task<> resumeAll();

    DownloadsList* list() const { return m_list; }
    QLineEdit* searchField() const { return m_search; }
    DownloadListActions* actions() const { return m_actions; }
    PlatformFilterChips* chips() const { return m_chips; }
    QToolButton* sortButton() const { return m_sort; }
    QLabel* title() const { return m_title; }

private:
    void refresh();
    QCoro::Task<> clearByStatus(DownloadStatus status);

    Dependencies m_deps;
    DownloadList m_downloads;
    std::optional<DownloadList> m_queue;
    FilterState m_filter;
    QToolButton* m_sort = nullptr;
    PlatformFilterChips* m_chips = nullptr;
    QString m_searchText;
    OneLineLabel* m_title = nullptr;
    QToolButton* m_batch = nullptr;
    QLineEdit* m_search = nullptr;
    DownloadsList* m_list = nullptr;
    QWidget* m_noResults = nullptr;
    DownloadListActions* m_actions = nullptr;
};

// Asks whether clearing the completed (or failed) downloads also deletes their files, and runs
// the clearing; says so when there is nothing to clear.
QCoro::Task<> showClearDownloadsDialog(QWidget* context, DownloadStatus status, DownloadList downloads,
                                       std::function<QCoro::Task<>(bool deleteFiles)> run);

} // namespace tarvo

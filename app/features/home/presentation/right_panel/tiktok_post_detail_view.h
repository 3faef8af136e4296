#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QSpacerItem;
class QToolButton;

namespace tarvo {

class BatchOperationsBar;
class ElidedLabel;
class OneLineLabel;
class DownloadListActions;
class DownloadsList;
class QCheckBoxLike;

// "Completed 3/3" for one status, else "Downloading 1 / Failed 2" in a fixed status order.
QString tikTokPostStatusSummary(const QList<DownloadEntity>& downloads);
// "2 MP4 + 3 JPG": the file types in the order they first occur.
QString tikTokPostFormatSummary(const QList<DownloadEntity>& ordered);
QString tikTokPostTitle(const std::optional<QString>& postTitle, const QList<DownloadEntity>& ordered);
std::optional<QString> tikTokPostAuthor(const QList<DownloadEntity>& ordered);
std::optional<DownloadEntity> tikTokPostFolderTarget(const QList<DownloadEntity>& ordered);
QString tikTokPostSourceUrl(const QList<DownloadEntity>& ordered);

// The post's select-all control: all, some or none of its ids selected.
enum class TikTokPostSelection { none, some, all };
TikTokPostSelection tikTokPostSelection(const QList<DownloadEntity>& downloads, const QSet<qint64>& selection);
// Removes the post's ids when all were selected, else adds them; other ids stay.
QSet<qint64> toggleTikTokPostSelection(const QList<DownloadEntity>& downloads, const QSet<qint64>& selection);

// One TikTok post's downloads in place of the list: a way back, a header that sums the post up
// with its folder and menu, the outputs as an ordinary list, and the selection footer.
class TikTokPostDetailView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onBack;
        std::function<void(qint64)> retry;
        std::function<void(const DownloadEntity&)> openFolder;
        // Copies the post's page URL; false when the clipboard refused it.
        std::function<QCoro::Task<bool>(QString)> copyUrl;
        // Photos without a local thumbnail, handed to the thumbnail service.
        std::function<void(QList<DownloadEntity>)> ensureThumbnails;
        // The batch actions in the footer, over the post's selected downloads; none without it.
        std::function<BatchOperationsBar*(QWidget* parent)> makeBatchBar;
        // The downloads whose file the queue found gone: the bar renames, moves and sends none.
        std::function<QSet<qint64>()> fileMissingIds;
    };

    TikTokPostDetailView(QString groupKey, std::optional<QString> postTitle, QList<DownloadEntity> members,
                         Callbacks callbacks, std::optional<QString> backLabel = std::nullopt, QWidget* parent = nullptr);

    void setPost(std::optional<QString> postTitle, QList<DownloadEntity> members);
    void setSelection(const QSet<qint64>& selection);
    const QSet<qint64>& selection() const { return m_selection; }
    const QList<DownloadEntity>& downloads() const { return m_downloads; }
    QString summaryText() const;
    QString titleText() const;
    QToolButton* selectAllButton() const { return m_selectAll; }
    QToolButton* folderButton() const { return m_folder; }
    DownloadsList* list() const { return m_list; }
    BatchOperationsBar* batchBar() const { return m_batch; }
    // The menu's entries now: ids "copyUrl", "openFolder", "retryFailed" with whether enabled.
    QList<std::pair<QString, bool>> menuEntries() const;
    void runMenuAction(const QString& id);

Q_SIGNALS:
    void selectionChanged(const QSet<qint64>& selection);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void pointChevron();
    void scheduleThumbnailBackfill();

    QString m_groupKey;
    std::optional<QString> m_postTitle;
    QList<DownloadEntity> m_downloads;
    Callbacks m_callbacks;
    QSet<qint64> m_selection;
    QToolButton* m_back = nullptr;
    QLabel* m_chevron = nullptr;
    OneLineLabel* m_crumb = nullptr;
    OneLineLabel* m_title = nullptr;
    ElidedLabel* m_summary = nullptr;
    QToolButton* m_folder = nullptr;
    QToolButton* m_more = nullptr;
    DownloadsList* m_list = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_selectAll = nullptr;
    BatchOperationsBar* m_batch = nullptr;
    QSpacerItem* m_batchGap = nullptr;
};

} // namespace tarvo

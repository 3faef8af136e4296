#pragma once

#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class QListWidget;
class QListWidgetItem;
class QWidget;

namespace tarvo {

class DownloadList;
struct DownloadEntity;
class ExecutionDownloadsView;
class ExecutionItemSelection;

// The execution detail dialog's rows: one a shown item, its texts for assistive technology and
// either the card of its downloads (made by home's downloads view) or, without any, its placeholder
// with its box, picture, lines, status and retry.
class ExecutionDetailRows {
public:
    // What the rows' controls ask for; the rows defer each to the event loop themselves.
    struct Acts {
        std::function<void(PlaylistExecutionItem item, bool selected)> toggleItem;
        // The item of that key among those shown then.
        std::function<void(QString key, bool selected)> toggleItemByKey;
        std::function<void(QString postKey)> openPost;
        std::function<void(QString itemKey, QSet<qint64> accepted)> removeAccepted;
        // Unset: the items offer no retry.
        std::function<void(QString videoId)> retryItem;
    };
    // What a showing of the items found about the page's selection.
    struct Filled {
        int selectedCount = 0;
        bool showDelete = false;
    };

    ExecutionDetailRows(ExecutionDownloadsView* view, const ExecutionItemSelection& selection, Acts acts);

    // `parent` is the dialog: the rows' marks take its ink.
    QListWidget* build(QWidget* parent);
    // Shows the items, keeping the rows (and their cards) while they show the same ones.
    Filled showItems(const QList<PlaylistExecutionItem>& items, const DownloadList& downloads,
                     const QHash<QString, QList<DownloadEntity>>& live, const QSet<qint64>& pending,
                     const QSet<qint64>& selection, bool organisation);
    QListWidget* list() const { return m_list; }

private:
    void placePlaceholderRow(QListWidgetItem* row, const PlaylistExecutionItem& item, bool selectable);
    // The item's card over its row, made anew only when its downloads are others.
    void placeCard(QListWidgetItem* row, const PlaylistExecutionItem& item, const QList<DownloadEntity>& shown, bool selectable);

    ExecutionDownloadsView* m_view = nullptr;
    const ExecutionItemSelection& m_selection;
    Acts m_acts;
    QWidget* m_inks = nullptr;
    QListWidget* m_list = nullptr;
    QList<PlaylistExecutionItem> m_items;
};

} // namespace tarvo

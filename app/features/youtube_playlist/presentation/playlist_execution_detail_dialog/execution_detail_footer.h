#pragma once

#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace tarvo {

class DownloadList;
struct DownloadEntity;
class ExecutionDownloadsView;

// The execution detail dialog's footer: the pager with its page size, home's shared actions over
// the page's selected downloads, the delete and the select-all toggle.
class ExecutionDetailFooter {
public:
    // What the footer's controls ask for.
    struct Acts {
        std::function<void()> previousPage;
        std::function<void()> nextPage;
        std::function<void(int size)> setPageSize;
        std::function<void()> clearSelection;
        std::function<void()> deleteSelected;
        std::function<void()> togglePageSelection;
    };
    // What the footer shows of the page.
    struct Page {
        int shown = 0;
        int count = 1;
        int size = 0;
        int selectedCount = 0;
        bool showDelete = false;
        Qt::CheckState selection = Qt::Unchecked;
    };

    ExecutionDetailFooter(ExecutionDownloadsView* view, Acts acts);

    // `parent` is the dialog: the toggle takes its ink.
    QWidget* build(QWidget* parent);
    void refresh(const Page& page, const QList<PlaylistExecutionItem>& items,
                 const QHash<QString, QList<DownloadEntity>>& live, const QSet<qint64>& pending,
                 const QSet<qint64>& selection);

private:
    ExecutionDownloadsView* m_view = nullptr;
    Acts m_acts;
    QWidget* m_inks = nullptr;
    QToolButton* m_previous = nullptr;
    QLabel* m_pager = nullptr;
    QToolButton* m_next = nullptr;
    QComboBox* m_sizes = nullptr;
    QPushButton* m_delete = nullptr;
    QToolButton* m_checkAll = nullptr;
    QWidget* m_batchBar = nullptr;
    QWidget* m_footerGap = nullptr;
    QHBoxLayout* m_footerRow = nullptr;
};

} // namespace tarvo

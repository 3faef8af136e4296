#pragma once

#include "features/home/presentation/list/download_list_item.h"

#include <QObject>

#include <functional>

class QListView;

namespace tarvo {

class DownloadsListModel;

// Where Enter leads from the focused row; one not given is not offered, and Enter goes on to the
// next meaning of the row.
struct DownloadsListKeyOpens {
    std::function<void(PlaylistExecutionSession)> openExecution;
    std::function<void(QString)> openPlaylist;
    std::function<void(DownloadEntity)> openDownload;
};

// The keys of the list (arrows, J, K, Enter, Space, Escape). Installed on the rows' view and its
// viewport, it takes a key before the view would move its own current row.
class DownloadsListKeys : public QObject {
public:
    DownloadsListKeys(DownloadsListModel* model, QListView* view, std::function<void(int row)> focusRow, QObject* parent);

    void setOpens(DownloadsListKeyOpens opens) { m_opens = std::move(opens); }

    // Whether the key was handled.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DownloadsListModel* m_model;
    QListView* m_view;
    std::function<void(int row)> m_focusRow;
    DownloadsListKeyOpens m_opens;
};

} // namespace tarvo

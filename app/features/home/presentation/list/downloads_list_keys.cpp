/*
 * Turns key presses in the list into focus moves, selection toggles and open calls. eventFilter
 * passes first presses, not repeats, to handleKey, which reads focus and selection from the model
 * and writes selection changes back there, so no row state is kept here. Escape and the up and
 * down keys work without a focused row; the other keys need one. A true result stops the event
 * before the watched widget sees it.
 */
#include "features/home/presentation/list/downloads_list_keys.h"

#include "features/home/presentation/list/downloads_list_model.h"

#include <QEvent>
#include <QKeyEvent>
#include <QListView>

#include <algorithm>

namespace tarvo {

DownloadsListKeys::DownloadsListKeys(DownloadsListModel* model, QListView* view, std::function<void(int row)> focusRow,
                                     QObject* parent)
    : QObject(parent), m_model(model), m_view(view), m_focusRow(std::move(focusRow))
{
}

bool DownloadsListKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat())
            return false;
        return handleKey(key->key(), key->modifiers());
    }
    // The press only brings keyboard focus to the view; the click itself then goes on as usual.
    if (event->type() == QEvent::MouseButtonPress)
        m_view->setFocus(Qt::MouseFocusReason);
    return QObject::eventFilter(watched, event);
}

bool DownloadsListKeys::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int n = m_model->rowCount();
    const std::optional<QString> focused = m_model->focusedIdentity();
    // A focused identity whose row is gone also gives -1, as if nothing had focus.
    const int f = focused ? m_model->rowOfIdentity(*focused) : -1;
    switch (key) {
    case Qt::Key_Escape:
        if (!m_model->selectedIds().isEmpty())
            m_model->setSelectedIds({});
        else
            m_model->setFocusedIdentity(std::nullopt);
        return true;
    case Qt::Key_Down:
    case Qt::Key_J:
        // With 5 rows, Down on row 4 clamps 5 back to 4. An empty list must skip this, as
        // std::clamp needs an upper bound not below the lower.
        if (n > 0)
            m_focusRow(f < 0 ? 0 : std::clamp(f + 1, 0, n - 1));
        return true;
    case Qt::Key_Up:
    case Qt::Key_K:
        if (n > 0)
            m_focusRow(f < 0 ? 0 : std::clamp(f - 1, 0, n - 1));
        return true;
    default: break;
    }
    if (f < 0)
        return false;
    const DownloadListItem item = m_model->liveItem(f);
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter) {
        if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item); execution && m_opens.openExecution) {
            m_opens.openExecution(execution->session);
            return true;
        }
        if (const std::optional<QString> playlist = downloadListItemPlaylistKey(item); playlist && m_opens.openPlaylist) {
            m_opens.openPlaylist(*playlist);
            return true;
        }
    }
    const QList<DownloadEntity> downloads = downloadListItemDownloads(item);
    if (downloads.isEmpty())
        return false;
    if (key == Qt::Key_Space) {
        const auto* single = std::get_if<SingleItem>(&item);
        if (!single)
            return false;
        // remove returns true if the id was there, so one call both tests and deselects.
        QSet<qint64> next = m_model->selectedIds();
        if (!next.remove(single->download().id))
            next.insert(single->download().id);
        m_model->setSelectedIds(next);
        return true;
    }
    // Reached when neither open above applied; the key counts as handled even with no openDownload
    // set.
    if (enter) {
        if (m_opens.openDownload)
            m_opens.openDownload(downloads.first());
        return true;
    }
    return false;
}

} // namespace tarvo

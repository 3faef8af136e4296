#pragma once

#include "features/downloads/domain/entities/download_list.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

class QWidget;

namespace tarvo {

// The home screen's download pieces for a dialog that shows downloads of its own choosing (an
// execution's items): a selection that belongs to the dialog alone, the deletions staged for
// undo, and the deletion that asks once whether the files go too. Home implements it; the shell
// binds a factory, so the dialog's feature needs nothing of home.
class ExecutionDownloadsView : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ExecutionDownloadsView() override = default;

    virtual QSet<qint64> selection() const = 0;
    virtual void setSelection(QSet<qint64> ids) = 0;
    // Downloads whose deletion waits out its undo window: shown as gone.
    virtual QSet<qint64> pendingDeletionIds() const = 0;
    // Deletes the downloads. onAccepted gets the ids the queue deleted (none after a failure),
    // onUndone runs when a staged deletion is undone; one of them runs once, unless the user
    // declined the question: then neither runs and the answer is false.
    virtual QCoro::Task<bool> deleteDownloads(QList<DownloadEntity> downloads,
                                              std::function<void(QSet<qint64>)> onAccepted,
                                              std::function<void()> onUndone) = 0;

    // The card of one item's downloads: one download's card, a column of them, or, given a
    // post's group key, the grouped card of that TikTok post, which opens through openPost.
    // The card's boxes show which of its downloads `selection` holds; a box the user ticks or
    // clears calls onSelect with whether any of them is selected now. onAccepted gets the ids a
    // deletion made from the card took away. None where there are no cards.
    struct Card {
        QList<DownloadEntity> downloads;
        std::optional<QString> postKey;
        std::optional<QString> title;
        QSet<qint64> selection;
        std::function<void()> openPost;
        std::function<void(bool)> onSelect;
        std::function<void(QSet<qint64>)> onAccepted;
    };
    virtual QWidget* makeCard(Card card, QWidget* parent);
    // Shows the downloads and the selection again in a card makeCard made.
    virtual void updateCard(QWidget* card, QList<DownloadEntity> downloads, QSet<qint64> selection);
    // One TikTok post's downloads in place of the dialog's content, with a way back; none where
    // there is no such view.
    virtual QWidget* makePostView(QString postKey, std::optional<QString> title, QList<DownloadEntity> downloads,
                                  QString backLabel, std::function<void()> onBack, QWidget* parent);
    virtual void updatePostView(QWidget* view, std::optional<QString> title, QList<DownloadEntity> downloads);
    // The shared actions over the selected downloads in their embedded form: no count and no
    // delete of their own, onDismiss for deselecting. It shows only while the selection holds one
    // of `downloads`. None where there is no bar.
    virtual QWidget* makeBatchBar(std::function<void()> onDismiss, QWidget* parent);
    // trailingAction, the dialog's own control, stands among the bar's actions before its
    // deselect-all; the dialog may take it back into its own layout while the bar is hidden.
    virtual void updateBatchBar(QWidget* bar, QList<DownloadEntity> downloads, QSet<qint64> selection, QWidget* trailingAction);

Q_SIGNALS:
    // The selection or the staged deletions changed.
    void changed();
};

// Makes the view for a dialog, parented to it.
using ExecutionDownloadsViewFactory = std::function<ExecutionDownloadsView*(QWidget* dialog)>;

} // namespace tarvo

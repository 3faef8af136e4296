#pragma once

#include "features/downloads/domain/entities/download_list.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>

#include <functional>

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

Q_SIGNALS:
    // The selection or the staged deletions changed.
    void changed();
};

// Makes the view for a dialog, parented to it.
using ExecutionDownloadsViewFactory = std::function<ExecutionDownloadsView*(QWidget* dialog)>;

} // namespace tarvo

#pragma once

#include "features/downloads/domain/entities/batch_result.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/repositories/download_bulk_actions.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpacerItem;

namespace tarvo {
class OneLineLabel;

class DownloadListActions;
struct DownloadListQueue;

// The selection without the ids an action handled (a new set).
QSet<qint64> selectionAfterBatchAction(const QSet<qint64>& selection, const QSet<qint64>& handled);

// The actions over the selected downloads: pause, resume, retry, send to another device, add to a
// playlist, rename, move, delete and deselect. It shows
// only while a selected id belongs to the host's downloads.
class BatchOperationsBar : public QWidget {
    Q_OBJECT
public:
    struct Lists {
        QList<qint64> pausable, resumable, retryable, fileReady, deletable;
    };

    // What the host asks of the bar.
    struct Fields {
        // Drawn inside another toolbar: no background, no side spacing.
        bool embedded = false;
        // The selected count at the start, or at the right end when embedded.
        bool showSelectionCount = true;
        bool showDelete = true;
        // What deselect-all and Escape do; without it the selection is emptied.
        std::function<void()> onClearSelection;
        // A control of the host's, placed after the bar's own actions and before deselect-all.
        QWidget* trailingAction = nullptr;
    };

    BatchOperationsBar(DownloadListActions* actions, const DownloadListQueue* queue, QWidget* parent = nullptr);
    BatchOperationsBar(DownloadListActions* actions, const DownloadListQueue* queue, Fields fields, QWidget* parent = nullptr);

    // The host's downloads (the queue's current records of them), the shared selection and the
    // files known to be missing.
    void setState(const DownloadList& downloads, const QSet<qint64>& selection, const QSet<qint64>& fileMissing);
    static Lists listsFor(const QList<DownloadEntity>& selected, const QSet<qint64>& fileMissing);
    // Icon-only buttons below this width of the actions area.
    static constexpr int kCompactBelow = 980;

    QCoro::Task<> pauseSelected();
    QCoro::Task<> resumeSelected();
    QCoro::Task<> retrySelected();
    QCoro::Task<> deleteSelected();
    // Opens the transfer to another device with the selection, when every selected file is there.
    QCoro::Task<> sendSelectedToDevice();
    // The ids that would be sent: every selected one when all are finished with their file
    // present and a transfer service exists, else none.
    QList<qint64> sendableIds() const;
    // Puts every selected download into a user playlist the user picks.
    QCoro::Task<> addSelectedToPlaylist();
    // Asks for the pattern or the folder, then renames or moves the finished files.
    QCoro::Task<> renameSelected();
    QCoro::Task<> moveSelected();

    // The questions; tests answer them. None is a cancelled question.
    std::function<QCoro::Task<std::optional<QString>>()> askRenamePattern;
    std::function<QCoro::Task<std::optional<QString>>()> askMoveFolder;

    QPushButton* button(const QString& name) const;
    // A host whose toolbar row changes takes the bar in or sets it apart.
    void setEmbedded(bool embedded);
    // Takes the host's control among the actions (again, after the host took it back into its own
    // layout); none takes nothing away.
    void setTrailingAction(QWidget* action);
    // The scrolling strip that holds the actions.
    QScrollArea* actionsArea() const { return m_area; }

Q_SIGNALS:
    // The selection the bar leaves behind; the host stores it.
    void selectionChanged(const QSet<qint64>& selection);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void arrange();
    void placeTrailingGap();
    void clearSelection();
    QCoro::Task<> runBulk(QList<qint64> ids, QCoro::Task<QSet<qint64>> (DownloadBulkActions::*operation)(QList<qint64>));
    void drop(const QSet<qint64>& handled);
    void warnPartial(int succeeded, int failed);
    QCoro::Task<> runFileOperation(QString answer,
                                   QCoro::Task<BatchResult> (DownloadBulkActions::*operation)(QList<qint64>, QString),
                                   QString successKey);
    bool offersFileOperations() const;

    DownloadListActions* m_actions;
    const DownloadListQueue* m_queue;
    DownloadList m_downloads;
    QSet<qint64> m_selection;
    QSet<qint64> m_fileMissing;
    QList<DownloadEntity> m_selected;
    Lists m_lists;
    Fields m_fields;
    QPointer<QWidget> m_trailing;
    OneLineLabel* m_count = nullptr;
    QHBoxLayout* m_row = nullptr;
    QScrollArea* m_area = nullptr;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_actionsRow = nullptr;
    QSpacerItem* m_lead = nullptr;
    QSpacerItem* m_tail = nullptr;
    QSpacerItem* m_trailingGap = nullptr;
    QList<QPushButton*> m_buttons;
    QPushButton* m_more = nullptr;
};

} // namespace tarvo

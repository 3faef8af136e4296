#include "features/home/presentation/list/batch_operations_bar.h"

#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/list/download_list_actions.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>
#include <QPointer>
#include <QPushButton>

namespace tarvo {

namespace {
// The rename question: a pattern field whose OK follows the text.
QCoro::Task<std::optional<QString>> askPattern(QPointer<QWidget> context)
{
    if (!context)
        co_return std::nullopt;
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("batch-rename-dialog"));
    dialog->setWindowTitle(l10n(QStringLiteral("batchOps.renameDialogTitle")));
    auto* column = new QVBoxLayout(dialog);
    auto* field = new QLineEdit(dialog);
    field->setPlaceholderText(l10n(QStringLiteral("batchOps.renamePatternHint")));
    column->addWidget(field);
    auto* help = new QLabel(l10n(QStringLiteral("batchOps.renamePatternHelp")), dialog);
    help->setTextFormat(Qt::PlainText);
    help->setWordWrap(true);
    column->addWidget(help);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(l10n(QStringLiteral("common.cancel")), QDialogButtonBox::RejectRole);
    QPushButton* ok = buttons->addButton(l10n(QStringLiteral("common.ok")), QDialogButtonBox::AcceptRole);
    ok->setEnabled(false);
    QObject::connect(field, &QLineEdit::textChanged, ok, [ok](const QString& text) { ok->setEnabled(!text.trimmed().isEmpty()); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    field->setFocus();
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    const QString text = field->text().trimmed();
    dialog->deleteLater();
    if (result != QDialog::Accepted || text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

} // namespace

QSet<qint64> selectionAfterBatchAction(const QSet<qint64>& selection, const QSet<qint64>& handled)
{
    return selection - handled;
}

BatchOperationsBar::BatchOperationsBar(DownloadListActions* actions, const DownloadListQueue* queue, QWidget* parent)
    : QWidget(parent), m_actions(actions), m_queue(queue)
{
    setObjectName(QStringLiteral("batch-operations-bar"));
    setMinimumHeight(44);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 0, 12, 0);
    m_row->setSpacing(6);
    m_count = new QLabel(this);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setMaximumWidth(140);
    m_row->addWidget(m_count);
    m_row->addStretch(1);
    // One button per bulk action: its object name, label key, icon and what a click does.
    struct BulkAction {
        const char* name;
        const char* label;
        const char* icon;
        std::function<void()> run;
    };
    const BulkAction bulkActions[] = {
        {"pause", "downloads.pause", "pause", [this] { QCoro::connect(pauseSelected(), this, [] {}); }},
        {"resume", "downloads.resume", "play_arrow", [this] { QCoro::connect(resumeSelected(), this, [] {}); }},
        {"retry", "batchOps.retry", "refresh", [this] { QCoro::connect(retrySelected(), this, [] {}); }},
        {"sendToDevice", "contextMenu.sendToDevice", "send_to_mobile", [this] { QCoro::connect(sendSelectedToDevice(), this, [] {}); }},
        {"addToPlaylist", "playlist.rowMenu.addTo", "playlist_add", [this] { QCoro::connect(addSelectedToPlaylist(), this, [] {}); }},
        {"rename", "batchOps.rename", "edit", [this] { QCoro::connect(renameSelected(), this, [] {}); }},
        {"move", "batchOps.move", "drive_file_move", [this] { QCoro::connect(moveSelected(), this, [] {}); }},
        {"delete", "batchOps.delete", "delete_outline", [this] { QCoro::connect(deleteSelected(), this, [] {}); }},
        {"deselectAll", "batchOps.deselectAll", "close_rounded", [this] {
             if (m_embedded && m_dismiss)
                 m_dismiss();
             else
                 drop(m_selection);
         }},
    };
    for (const BulkAction& action : bulkActions) {
        auto* b = new QPushButton(l10n(QString::fromLatin1(action.label)), this);
        b->setObjectName(QStringLiteral("batch-action-") + QString::fromLatin1(action.name));
        b->setAccessibleName(b->text());
        b->setIcon(AppIcon::icon(QString::fromLatin1(action.icon), palette().color(QPalette::ButtonText), 18));
        b->setMinimumHeight(38);
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QPushButton::clicked, this, action.run);
        m_row->addWidget(b);
        m_buttons.append(b);
    }
    // Narrow: rename and move sit behind a "more" button.
    m_more = new QPushButton(this);
    m_more->setObjectName(QStringLiteral("batch-action-more"));
    m_more->setIcon(AppIcon::icon(QStringLiteral("more_vert"), palette().color(QPalette::ButtonText), 18));
    m_more->setToolTip(l10n(QStringLiteral("common.more")));
    m_more->setAccessibleName(l10n(QStringLiteral("common.more")));
    m_more->setMinimumHeight(38);
    m_more->setFocusPolicy(Qt::TabFocus);
    auto* moreMenu = new QMenu(m_more);
    moreMenu->addAction(AppIcon::icon(QStringLiteral("edit"), palette().color(QPalette::ButtonText), 18), l10n(QStringLiteral("batchOps.rename")),
                        this, [this] { QCoro::connect(renameSelected(), this, [] {}); });
    moreMenu->addAction(AppIcon::icon(QStringLiteral("drive_file_move"), palette().color(QPalette::ButtonText), 18),
                        l10n(QStringLiteral("batchOps.move")), this, [this] { QCoro::connect(moveSelected(), this, [] {}); });
    m_more->setMenu(moreMenu);
    m_row->addWidget(m_more);

    askRenamePattern = [this]() { return askPattern(this); };
    askMoveFolder = [this]() -> QCoro::Task<std::optional<QString>> {
        QPointer<BatchOperationsBar> self(this);
        const QString folder = QFileDialog::getExistingDirectory(this, l10n(QStringLiteral("batchOps.moveDialogTitle")));
        if (!self || folder.isEmpty())
            co_return std::nullopt;
        co_return folder;
    };
    hide();
}

void BatchOperationsBar::setEmbedded(std::function<void()> dismiss)
{
    m_embedded = true;
    m_dismiss = std::move(dismiss);
    setMinimumHeight(0);
    m_row->setContentsMargins(0, 0, 0, 0);
    refresh();
}

QPushButton* BatchOperationsBar::button(const QString& name) const
{
    return findChild<QPushButton*>(QStringLiteral("batch-action-") + name);
}

BatchOperationsBar::Lists BatchOperationsBar::listsFor(const QList<DownloadEntity>& selected, const QSet<qint64>& fileMissing)
{
    Lists lists;
    for (const DownloadEntity& d : selected) {
        if (d.status == DownloadStatus::downloading && !d.isOneShotBrowserPost())
            lists.pausable.append(d.id);
        if (d.status == DownloadStatus::paused)
            lists.resumable.append(d.id);
        if (d.canRetry())
            lists.retryable.append(d.id);
        if (d.status == DownloadStatus::completed && !fileMissing.contains(d.id))
            lists.fileReady.append(d.id);
        if (d.canDelete())
            lists.deletable.append(d.id);
    }
    return lists;
}

void BatchOperationsBar::setState(const DownloadList& downloads, const QSet<qint64>& selection,
                                  const QSet<qint64>& fileMissing)
{
    m_downloads = downloads;
    m_selection = selection;
    m_fileMissing = fileMissing;
    refresh();
}

void BatchOperationsBar::refresh()
{
    m_selected.clear();
    for (const DownloadEntity& d : std::as_const(m_downloads))
        if (m_selection.contains(d.id))
            m_selected.append(d);
    m_lists = listsFor(m_selected, m_fileMissing);
    setVisible(!m_selected.isEmpty());
    m_count->setText(l10n(QStringLiteral("batchOps.selected"), {{QStringLiteral("count"), QString::number(m_selected.size())}}));
    m_count->setVisible(!m_embedded);
    button(QStringLiteral("pause"))->setVisible(!m_lists.pausable.isEmpty());
    button(QStringLiteral("resume"))->setVisible(!m_lists.resumable.isEmpty());
    button(QStringLiteral("retry"))->setVisible(!m_lists.retryable.isEmpty());
    button(QStringLiteral("sendToDevice"))->setVisible(!sendableIds().isEmpty());
    button(QStringLiteral("addToPlaylist"))->setVisible(m_actions && bool(m_actions->menuServices().addToPlaylist));
    button(QStringLiteral("delete"))->setVisible(!m_embedded && !m_lists.deletable.isEmpty());
    const bool compact = width() < kCompactBelow;
    const bool files = !m_lists.fileReady.isEmpty() && offersFileOperations();
    button(QStringLiteral("rename"))->setVisible(files && !compact);
    button(QStringLiteral("move"))->setVisible(files && !compact);
    m_more->setVisible(files && compact);
    for (QPushButton* b : std::as_const(m_buttons)) {
        // Icon-only when narrow: the label stays as tooltip and accessible name.
        b->setText(compact ? QString() : b->accessibleName());
        b->setToolTip(compact ? b->accessibleName().toHtmlEscaped() : QString());
    }
}

void BatchOperationsBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void BatchOperationsBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        drop(m_selection);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BatchOperationsBar::drop(const QSet<qint64>& handled)
{
    m_selection = selectionAfterBatchAction(m_selection, handled);
    refresh();
    Q_EMIT selectionChanged(m_selection);
}

void BatchOperationsBar::warnPartial(int succeeded, int failed)
{
    AppSnackBar::warning(this, l10n(QStringLiteral("batchOps.partialFailure"),
                                  {{QStringLiteral("succeeded"), QString::number(succeeded)},
                                   {QStringLiteral("failed"), QString::number(failed)}}));
}

bool BatchOperationsBar::offersFileOperations() const
{
    return m_queue && !m_queue->bulk.expired();
}

QCoro::Task<> BatchOperationsBar::runBulk(QList<qint64> ids,
                                           QCoro::Task<QSet<qint64>> (DownloadBulkActions::*operation)(QList<qint64>))
{
    const auto bulk = m_queue ? m_queue->bulk.lock() : nullptr;
    if (ids.isEmpty() || !bulk)
        co_return;
    QPointer<BatchOperationsBar> self(this);
    QCoro::Task<QSet<qint64>> run = ((*bulk).*operation)(ids);
    const QSet<qint64> done = co_await run;
    if (!self)
        co_return;
    // What failed stays selected, so that the user can try again.
    drop(done);
    if (done.size() < ids.size())
        warnPartial(done.size(), ids.size() - done.size());
}

QCoro::Task<> BatchOperationsBar::pauseSelected()
{
    QCoro::Task<> pause = runBulk(m_lists.pausable, &DownloadBulkActions::bulkPauseAcceptedIds);
    co_await pause;
}

QCoro::Task<> BatchOperationsBar::resumeSelected()
{
    QCoro::Task<> resume = runBulk(m_lists.resumable, &DownloadBulkActions::bulkResumeAcceptedIds);
    co_await resume;
}

QCoro::Task<> BatchOperationsBar::retrySelected()
{
    const QList<qint64> ids = m_lists.retryable;
    if (ids.isEmpty() || !m_queue || m_queue->retries.expired())
        co_return;
    QPointer<BatchOperationsBar> self(this);
    const std::weak_ptr<DownloadRetryRequests> queue = m_queue->retries;
    // One after the other, as the queue's bulk operations do; a queue gone meanwhile retries none.
    QSet<qint64> retried;
    for (qint64 id : ids) {
        const auto retries = queue.lock();
        if (!retries)
            continue;
        QCoro::Task<bool> retry = retries->retryDownloadAccepted(id);
        if (co_await retry)
            retried.insert(id);
    }
    if (!self)
        co_return;
    drop(retried);
    if (retried.size() < ids.size())
        warnPartial(retried.size(), ids.size() - retried.size());
    else
        AppSnackBar::success(this, l10n(QStringLiteral("batchOps.successRetry"), {{QStringLiteral("count"), QString::number(retried.size())}}));
}

QCoro::Task<> BatchOperationsBar::deleteSelected()
{
    QList<DownloadEntity> chosen;
    for (const DownloadEntity& d : std::as_const(m_selected))
        if (m_lists.deletable.contains(d.id))
            chosen.append(d);
    if (chosen.isEmpty() || !m_actions)
        co_return;
    QPointer<BatchOperationsBar> self(this);
    QPointer<DownloadListActions> actions(m_actions);
    auto handled = std::make_shared<QSet<qint64>>();
    QMetaObject::Connection watch = connect(m_actions, &DownloadListActions::deleted, this,
                                            [handled](const QSet<qint64>& ids) { *handled += ids; });
    QCoro::Task<bool> remove = m_actions->deleteDownloadsWithFileAwareness(chosen);
    co_await remove;
    if (!self)
        co_return;
    disconnect(watch);
    // Staged removals leave the selection at once; their rows are hidden until deleted.
    if (actions)
        *handled += actions->pendingDeletionIds();
    drop(*handled);
}

QList<qint64> BatchOperationsBar::sendableIds() const
{
    // All or nothing: a selection with anything not yet on disk sends none of it.
    if (!m_actions || !m_actions->menuServices().sendToDevice || m_selected.isEmpty() ||
        m_lists.fileReady.size() != m_selected.size())
        return {};
    return m_lists.fileReady;
}

QCoro::Task<> BatchOperationsBar::sendSelectedToDevice()
{
    const QList<qint64> ids = sendableIds();
    if (ids.isEmpty())
        co_return;
    // The selection stays: the same files may go to another device next.
    QCoro::Task<> sending = m_actions->menuServices().sendToDevice(this, ids);
    co_await sending;
}

QCoro::Task<> BatchOperationsBar::addSelectedToPlaylist()
{
    if (m_selected.isEmpty() || !m_actions || !m_actions->menuServices().addToPlaylist)
        co_return;
    QList<qint64> ids;
    for (const DownloadEntity& d : std::as_const(m_selected))
        ids.append(d.id);
    QPointer<BatchOperationsBar> self(this);
    QCoro::Task<std::optional<std::pair<qint64, QString>>> adding = m_actions->menuServices().addToPlaylist(this, ids);
    const std::optional<std::pair<qint64, QString>> added = co_await adding;
    if (!self || !added)
        co_return;
    drop(QSet<qint64>(ids.begin(), ids.end()));
    AppSnackBar::success(this, l10n(QStringLiteral("playlist.addSuccess"), {{QStringLiteral("count"), QString::number(added->first)},
                                                                           {QStringLiteral("name"), added->second}}));
}

QCoro::Task<> BatchOperationsBar::renameSelected()
{
    if (m_lists.fileReady.isEmpty() || !offersFileOperations() || !askRenamePattern)
        co_return;
    QPointer<BatchOperationsBar> self(this);
    QCoro::Task<std::optional<QString>> ask = askRenamePattern();
    const std::optional<QString> pattern = co_await ask;
    if (!self || !pattern || pattern->trimmed().isEmpty())
        co_return;
    QCoro::Task<> run = runFileOperation(pattern->trimmed(), &DownloadBulkActions::bulkRename, QStringLiteral("batchOps.successRename"));
    co_await run;
}

QCoro::Task<> BatchOperationsBar::moveSelected()
{
    if (m_lists.fileReady.isEmpty() || !offersFileOperations() || !askMoveFolder)
        co_return;
    QPointer<BatchOperationsBar> self(this);
    QCoro::Task<std::optional<QString>> ask = askMoveFolder();
    const std::optional<QString> folder = co_await ask;
    if (!self || !folder || folder->isEmpty())
        co_return;
    QCoro::Task<> run = runFileOperation(*folder, &DownloadBulkActions::bulkMove, QStringLiteral("batchOps.successMove"));
    co_await run;
}

QCoro::Task<> BatchOperationsBar::runFileOperation(QString answer,
                                                   QCoro::Task<BatchResult> (DownloadBulkActions::*operation)(QList<qint64>, QString),
                                                   QString successKey)
{
    QPointer<BatchOperationsBar> self(this);
    const QList<qint64> ids = m_lists.fileReady;
    // A queue gone while the question was open changed no file.
    BatchResult result{0, int(ids.size()), {}};
    if (const auto bulk = m_queue->bulk.lock()) {
        QCoro::Task<BatchResult> run = ((*bulk).*operation)(ids, answer);
        result = co_await run;
    }
    if (!self)
        co_return;
    if (result.failed == 0) {
        drop(QSet<qint64>(ids.begin(), ids.end()));
        AppSnackBar::success(this, l10n(successKey, {{QStringLiteral("count"), QString::number(result.succeeded)}}));
    } else {
        warnPartial(result.succeeded, result.failed);
    }
}

} // namespace tarvo

/*
 * Builds the full-page downloads view and runs its batch actions. Rows, the whole queue and the
 * shared filter come in through three setters, and refresh() derives from them and the local
 * search text what is visible. Sort and platform choices go out to the shared filter instead of
 * changing the rows here. The batch actions are coroutines that work on the queue rather than on
 * the searched rows, and those that wait check afterwards that the screen still exists before
 * showing a message.
 */
#include "features/home/presentation/history/downloads_history_screen.h"

#include "core/config/brand_config.h"
#include "core/l10n/l10n.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/logging/app_logger.h"
#include "core/process/process_helper.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_state_view.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/rules/download_history_export_service.h"
#include "features/downloads/presentation/providers/filter_notifier.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/list/downloads_list.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace tarvo {

namespace {

// The number serves twice: it selects the plural form and fills the text's count placeholder.
QString plural(const QString& key, qint64 n) { return l10nPlural(key, n, {{QStringLiteral("count"), QString::number(n)}}); }

// Takes both strings by value, because the caller does not wait and its own strings may be gone
// while this is suspended. A standard exception ends here, since the exported file is already
// written by then.
QCoro::Task<> revealQuietly(QString path, QString folder)
{
    try {
        QCoro::Task<ProcessResult> reveal = ProcessHelper::revealInFileManager(path, folder);
        co_await reveal;
    } catch (const std::exception&) {
    }
}

} // namespace

// A local time ending in T14:07:09.123 gives a stamp ending in T14-07-09. The colons have to go
// because Windows does not allow them in file names.
QString downloadsCsvFileName(const QString& brandWord, const QDateTime& localNow)
{
    QString stamp = localNow.toString(Qt::ISODateWithMs);
    // Cutting at the dot drops the milliseconds and whatever follows them, such as a zone suffix.
    const qsizetype dot = stamp.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        stamp.truncate(dot);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    return brandWord + QStringLiteral("_history_") + stamp + QStringLiteral(".csv");
}

DownloadsHistoryScreen::DownloadsHistoryScreen(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_deps(std::move(dependencies))
{
    setObjectName(QStringLiteral("downloads-history-screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout();
    // One line: a long title gives way to the menus beside it, cut with an ellipsis.
    m_title = new OneLineLabel(l10n(QStringLiteral("downloads.allDownloads")), this);
    m_title->setObjectName(QStringLiteral("downloads-history-title"));
    QFont big = m_title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    m_title->setFont(big);
    header->addWidget(m_title, 1);
    m_batch = new QToolButton(this);
    m_batch->setObjectName(QStringLiteral("downloads-history-batch-actions"));
    m_batch->setText(l10n(QStringLiteral("home.batchActions")));
    m_batch->setToolTip(l10n(QStringLiteral("home.batchActions")));
    m_batch->setAccessibleName(l10n(QStringLiteral("home.batchActions")));
    m_batch->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_batch);
    // Each entry's function returns the task of a member coroutine. QCoro::connect lets it run on
    // without blocking the menu, with the screen as context and nothing to do at the end.
    auto add = [this, menu](const QString& name, const QString& key, std::function<QCoro::Task<>()> run) {
        QAction* action = menu->addAction(l10n(key));
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, run] { QCoro::connect(run(), this, [] {}); });
    };
    add(QStringLiteral("exportCsv"), QStringLiteral("csvExport.menuItem"), [this] { return exportCsv(); });
    menu->addSeparator();
    add(QStringLiteral("clearCompleted"), QStringLiteral("home.clearCompleted"), [this] { return clearCompleted(); });
    add(QStringLiteral("clearFailed"), QStringLiteral("home.clearFailed"), [this] { return clearFailed(); });
    menu->addSeparator();
    add(QStringLiteral("pauseAll"), QStringLiteral("home.pauseAll"), [this] { return pauseAll(); });
    add(QStringLiteral("resumeAll"), QStringLiteral("home.resumeAll"), [this] { return resumeAll(); });
    m_batch->setMenu(menu);
    m_sort = new QToolButton(this);
    m_sort->setObjectName(QStringLiteral("downloads-history-sort"));
    m_sort->setIcon(AppIcon::icon(QStringLiteral("sort"), palette().color(QPalette::ButtonText), 20));
    m_sort->setToolTip(l10n(QStringLiteral("downloads.sortBy")));
    m_sort->setAccessibleName(l10n(QStringLiteral("downloads.sortBy")));
    m_sort->setAutoRaise(true);
    // The menu is built anew for each click, so its check mark shows the order in force at that
    // moment. popup() returns at once, so the menu has to delete itself when it closes.
    connect(m_sort, &QToolButton::clicked, this, [this] {
        QMenu* menu = buildSortMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_sort->mapToGlobal(QPoint(0, m_sort->height())));
    });
    header->addWidget(m_sort);
    header->addWidget(m_batch);
    column->addLayout(header);

    m_chips = new PlatformFilterChips(this);
    // The filter is held weakly: once its owner has dropped it, a click on a chip changes nothing.
    connect(m_chips, &PlatformFilterChips::platformSelected, this, [this](std::optional<VideoPlatform> platform) {
        if (const auto filter = m_deps.filter.lock())
            filter->selectPlatform(platform);
    });
    column->addWidget(m_chips);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("downloads-history-search"));
    m_search->setPlaceholderText(l10n(QStringLiteral("home.searchPlaceholder")));
    m_search->setAccessibleName(l10n(QStringLiteral("home.searchPlaceholder")));
    {
        const QColor ink = palette().color(QPalette::PlaceholderText);
        m_search->addAction(AppIcon::icon(QStringLiteral("search"), ink, 18), QLineEdit::LeadingPosition);
        // A clear mark of its own rather than the field's built-in one: it carries its words for the
        // pointer and the screen reader.
        QAction* clear = m_search->addAction(AppIcon::icon(QStringLiteral("close"), ink, 16), QLineEdit::TrailingPosition);
        clear->setObjectName(QStringLiteral("downloads-history-search-clear"));
        clear->setToolTip(l10n(QStringLiteral("home.clearSearch")));
        clear->setText(clear->toolTip());
        // The field starts empty, and textChanged has not fired yet, so the mark has to be hidden
        // by hand.
        clear->setVisible(false);
        QLineEdit* field = m_search;
        // Clearing the field emits textChanged, which hides the mark and also resets the search
        // through the handler below.
        connect(clear, &QAction::triggered, field, [field] { field->clear(); });
        connect(field, &QLineEdit::textChanged, clear, [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    }
    column->addWidget(m_search);
    // The text is normalised once here, so shownDownloads() only has to lower the case of the
    // other side. Text of nothing but spaces becomes empty and counts as no search.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_searchText = text.trimmed().toLower();
        refresh();
    });

    m_list = new DownloadsList(this);
    m_list->setObjectName(QStringLiteral("downloads-history-list"));
    m_list->setUseOuterPanel(true);
    column->addWidget(m_list, 1);
    // Takes the same stretch as the list, because the two stand in for each other: refresh() shows
    // exactly one of them.
    m_noResults = new AppEmptyWidget(QStringLiteral("search_off_rounded"), l10n(QStringLiteral("home.noResultsTitle")),
                                     l10n(QStringLiteral("home.noResultsSubtitle")), this);
    m_noResults->setObjectName(QStringLiteral("downloads-history-no-results"));
    m_noResults->hide();
    column->addWidget(m_noResults, 1);

    m_actions = new DownloadListActions(m_deps.queue, this);
    attachDownloadListActions(*m_list, *m_actions);
    // Runs last because it touches the buttons, the field, the list and the no-results view. With
    // no downloads set yet, it hides the sort button, the batch button and the search field.
    refresh();
}

// The missing-file ids go to the list before refresh() hands it the rows. A call without ids
// passes an empty set, replacing the earlier one.
void DownloadsHistoryScreen::setDownloads(const DownloadList& downloads, const QSet<qint64>& fileMissing)
{
    m_downloads = downloads;
    m_list->setFileMissingIds(fileMissing);
    refresh();
}

void DownloadsHistoryScreen::setQueueDownloads(const DownloadList& downloads)
{
    // From the first call on, this list takes precedence over m_downloads wherever the whole queue
    // is meant, even when it is empty.
    m_queue = downloads;
    refresh();
}

// Updates only the title, the chips and the order remembered for the sort menu. It does not filter
// rows: those arrive through setDownloads() already filtered and sorted, so both calls are needed
// after a filter change.
void DownloadsHistoryScreen::setFilter(const FilterState& filter, const QList<VideoPlatform>& platforms,
                                       const QMap<VideoPlatform, int>& counts)
{
    m_filter = filter;
    QString key = QStringLiteral("downloads.allDownloads");
    switch (filter.selectedTab) {
    case FilterTab::all: break;
    case FilterTab::video: key = QStringLiteral("downloads.videoDownloads"); break;
    case FilterTab::audio: key = QStringLiteral("downloads.audioDownloads"); break;
    case FilterTab::image: key = QStringLiteral("downloads.imageDownloads"); break;
    case FilterTab::playlist: key = QStringLiteral("navigation.playlist"); break;
    }
    m_title->setFullText(l10n(key));
    m_chips->setPlatforms(platforms, counts, filter.selectedPlatform);
}

// The menu is a child of the screen, so a caller that does not arrange for its deletion keeps it
// until the screen goes. The check mark is set once, from the filter last given to setFilter().
QMenu* DownloadsHistoryScreen::buildSortMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("downloads-history-sort-menu"));
    const SortOption options[] = {SortOption::dateNewest,   SortOption::dateOldest,      SortOption::nameAZ,
                                  SortOption::nameZA,       SortOption::sizeLargest,     SortOption::sizeSmallest,
                                  SortOption::status,       SortOption::durationLongest, SortOption::durationShortest,
                                  SortOption::viewsHighest, SortOption::uploaderAZ};
    for (SortOption option : options) {
        QAction* action = menu->addAction(displayName(option));
        action->setCheckable(true);
        action->setChecked(option == m_filter.sortOption);
        action->setData(static_cast<int>(option));
        // The option is captured by value because the loop variable is gone when the action fires.
        // The choice goes to the shared filter, and m_filter stays as it is until setFilter() is
        // called.
        connect(action, &QAction::triggered, this, [this, option] {
            if (const auto filter = m_deps.filter.lock())
                filter->updateSort(option);
        });
    }
    return menu;
}

// Keeps the downloads in their given order and picks those where the search text occurs in at
// least one of five texts. A search for " PDF " is stored as "pdf" and finds a file named
// Report.PDF.
DownloadList DownloadsHistoryScreen::shownDownloads() const
{
    if (m_searchText.isEmpty())
        return m_downloads;
    DownloadList shown;
    for (auto it = m_downloads.begin(); it != m_downloads.end(); ++it) {
        const DownloadEntity& d = *it;
        // The status is compared by its translated label, so the user can search for the word as
        // displayed. A missing title or uploader becomes an empty string, which a non-empty search
        // never matches.
        const QStringList texts{d.filename, d.url, l10n(displayLabelKey(d.status)),
                                d.title.value_or(QString()), d.uploader.value_or(QString())};
        if (std::any_of(texts.begin(), texts.end(), [this](const QString& t) { return t.toLower().contains(m_searchText); }))
            shown.append(it.record());
    }
    return shown;
}

// Called after each change of the rows, the queue or the search text, and sets all visibility from
// scratch.
void DownloadsHistoryScreen::refresh()
{
    // Judged by the whole queue, so the controls stay usable when the filter leaves no rows. With
    // 12 queued downloads and none passing the filter, the search field and both buttons remain
    // visible.
    const bool any = !m_queue.value_or(m_downloads).isEmpty();
    m_batch->setVisible(any);
    m_sort->setVisible(any);
    m_search->setVisible(any);
    const DownloadList shown = shownDownloads();
    // Needs a search text as well: an empty list without a search stays in view instead of giving
    // way to the no-results message.
    const bool noResults = shown.isEmpty() && !m_searchText.isEmpty();
    m_noResults->setVisible(noResults);
    m_list->setVisible(!noResults);
    m_list->setDownloads(shown);
}

// The shared pointer locked in the condition lives to the end of the block, so the bulk part stays
// alive during the wait. The screen may be destroyed meanwhile, hence the guarded pointer, which
// has to be taken before the first suspension.
QCoro::Task<> DownloadsHistoryScreen::pauseAll()
{
    QPointer<DownloadsHistoryScreen> self(this);
    if (const auto bulk = m_deps.queue.bulk.lock()) {
        QCoro::Task<> pause = bulk->pauseAllDownloads();
        co_await pause;
    }
    if (self)
        AppSnackBar::info(this, l10n(QStringLiteral("home.pausedAll")));
}

QCoro::Task<> DownloadsHistoryScreen::resumeAll()
{
    QPointer<DownloadsHistoryScreen> self(this);
    if (const auto bulk = m_deps.queue.bulk.lock()) {
        QCoro::Task<> resume = bulk->resumeAllDownloads();
        co_await resume;
    }
    if (self)
        AppSnackBar::info(this, l10n(QStringLiteral("home.resumedAll")));
}

QCoro::Task<> DownloadsHistoryScreen::clearCompleted()
{
    QCoro::Task<> clear = clearByStatus(DownloadStatus::completed);
    co_await clear;
}

QCoro::Task<> DownloadsHistoryScreen::clearFailed()
{
    QCoro::Task<> clear = clearByStatus(DownloadStatus::failed);
    co_await clear;
}

// Shared by both clearing actions; it prepares the deletion and leaves the question, the count and
// the messages to the dialog function.
QCoro::Task<> DownloadsHistoryScreen::clearByStatus(DownloadStatus status)
{
    std::function<QCoro::Task<>(bool)> run;
    // Holds the bulk part weakly while the question is open and locks it only once the user has
    // answered. The lambda is itself a coroutine whose captures live in the function object, so
    // that object has to outlive the task; the dialog function keeps it as a parameter in its own
    // frame.
    if (!m_deps.queue.bulk.expired())
        run = [bulk = m_deps.queue.bulk, status](bool deleteFiles) -> QCoro::Task<> {
            const auto queue = bulk.lock();
            if (!queue)
                co_return;
            // Any status other than completed takes the failed branch, so a further status needs a
            // case of its own here.
            QCoro::Task<> clear = status == DownloadStatus::completed ? queue->deleteCompletedDownloads(deleteFiles)
                                                                      : queue->deleteFailedDownloads(deleteFiles);
            co_await clear;
        };
    // The queue's own downloads, not what the filter shows: the queue deletes every download of the
    // status, so the count the user confirms has to be the same one.
    QCoro::Task<> clear = showClearDownloadsDialog(this, status, m_queue.value_or(m_downloads), std::move(run));
    co_await clear;
}

// The list and the function are taken by value because they have to survive the wait for the
// answer. The count is made once, so the question and the closing message name the same number.
QCoro::Task<> showClearDownloadsDialog(QWidget* context, DownloadStatus status, DownloadList downloads,
                                       std::function<QCoro::Task<>(bool deleteFiles)> run)
{
    const bool completed = status == DownloadStatus::completed;
    const qint64 n = std::count_if(downloads.begin(), downloads.end(), [status](const DownloadEntity& d) { return d.status == status; });
    if (n == 0) {
        AppSnackBar::info(context, l10n(completed ? QStringLiteral("home.noCompletedDownloads") : QStringLiteral("home.noFailedDownloads")));
        co_return;
    }
    QPointer<QWidget> self(context);
    const QString title = l10n(completed ? QStringLiteral("home.clearCompletedTitle") : QStringLiteral("home.clearFailedTitle"));
    QDialog* dialog = questionDialog(context, QStringLiteral("downloads-history-clear-dialog"), title,
                                     plural(completed ? QStringLiteral("home.clearCompletedMessage") : QStringLiteral("home.clearFailedMessage"), n));
    // In the order the question reads: leave, delete the media too, or only forget the records.
    auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), dialog);
    cancel->setProperty("variant", QStringLiteral("text"));
    cancel->setAutoDefault(false);
    auto* files = new QPushButton(l10n(QStringLiteral("downloads.deleteFileAndRecord")), dialog);
    files->setAutoDefault(false);
    drawAsDestructive(files);
    auto* records = new QPushButton(l10n(QStringLiteral("downloads.deleteRecordOnly")), dialog);
    // Enter picks the answer that passes false for deleteFiles. The other two buttons have
    // auto-default off, so they do not become the default when they receive focus.
    records->setDefault(true);
    addQuestionAnswers(dialog, {cancel, files, records});
    // Holds three outcomes: empty for cancelled or closed, true for files and records, false for
    // records only. Hence *choice below asks whether there was an answer, and **choice reads it.
    // It is shared because the button handlers live as long as the dialog.
    auto choice = std::make_shared<std::optional<bool>>();
    QObject::connect(files, &QPushButton::clicked, dialog, [dialog, choice] { *choice = true; dialog->accept(); });
    QObject::connect(records, &QPushButton::clicked, dialog, [dialog, choice] { *choice = false; dialog->accept(); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // open() returns at once and the coroutine waits for finished, so the event loop keeps running
    // without a nested one.
    dialog->open();
    records->setFocus();
    co_await qCoro(dialog, &QDialog::finished);
    dialog->deleteLater();
    // An empty choice covers Cancel and Escape alike, since both reject the dialog without setting
    // it.
    if (!self || !*choice)
        co_return;
    const bool deleteFiles = **choice;
    if (run) {
        QCoro::Task<> clear = run(deleteFiles);
        co_await clear;
    }
    if (self)
        AppSnackBar::success(self, plural(deleteFiles ? QStringLiteral("home.deleted") : QStringLiteral("home.cleared"), n));
}

// Writes the CSV without suspending, then reports the path and opens the file manager.
QCoro::Task<> DownloadsHistoryScreen::exportCsv()
{
    // All the queue's downloads, not the search's.
    const DownloadList all = m_queue.value_or(m_downloads);
    if (all.isEmpty()) {
        AppSnackBar::info(this, l10n(QStringLiteral("csvExport.noDownloads")));
        co_return;
    }
    const QString folder = m_deps.exportFolder ? m_deps.exportFolder() : QString();
    const QString path = QDir(folder).filePath(downloadsCsvFileName(BrandConfig::current().brandWord(), m_deps.now()));
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed
    // export leaves no half-written CSV under the final name.
    QSaveFile file(path);
    const QByteArray text = DownloadHistoryExportService().generateCsv(all.toList()).toUtf8();
    // The order matters, as the first failure skips the rest. An empty folder is refused first,
    // because the path would otherwise be relative to the working directory. The folder must exist
    // before the file opens, and the sizes compared are UTF-8 bytes, not characters.
    if (folder.isEmpty() || !QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size() ||
        !file.commit()) {
        appLogger().error(QStringLiteral("CSV export failed"), file.errorString());
        AppSnackBar::error(this, l10n(QStringLiteral("csvExport.errorFailed")));
        co_return;
    }
    AppSnackBar::success(this, l10n(QStringLiteral("csvExport.success"), {{QStringLiteral("path"), path}}));
    // Shown in the file manager without waiting; its outcome does not matter here.
    QCoro::connect(revealQuietly(path, folder), this, [] {});
}

} // namespace tarvo

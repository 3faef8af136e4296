#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog.h"

#include "core/database/app_database.h"
#include "core/l10n/localization.h"
#include "core/utils/file_utils.h"
#include "core/utils/formatters.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/dialog_finished.h"
#include "features/youtube_playlist/presentation/playlist_icon_button.h"
#include "features/youtube_playlist/presentation/playlist_execution_actions_menu.h"

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

QList<qint64> pedDownloadIdsFor(const PlaylistExecutionItem& item)
{
    QList<qint64> ids = item.downloadIds;
    if (item.downloadId && !ids.contains(*item.downloadId))
        ids << *item.downloadId;
    return ids;
}

} // namespace

PlaylistExecutionDetailDialog::PlaylistExecutionDetailDialog(QString executionId, PlaylistExecutionDetailServices services,
                                                             QWidget* parent)
    : QDialog(parent), m_executionId(std::move(executionId)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("download-history-execution-detail-") + m_executionId);
    setMinimumSize(720, 480);
    setMaximumSize(1120, 760);
    if (parent && parent->window())
        resize(qBound(720, parent->window()->width() - 64, 1120), qBound(480, parent->window()->height() - 64, 760));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("playlist-execution-detail-header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 8, 24, 8);
    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("playlist-execution-detail-icon-") + m_executionId);
    icon->setPixmap(AppIcon::icon(QStringLiteral("playlist_play"), palette().color(QPalette::Highlight), 24).pixmap(24, 24));
    headerRow->addWidget(icon);
    auto* titles = new QVBoxLayout;
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("playlist-execution-detail-title"));
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    titles->addWidget(m_title);
    m_subtitle = new QLabel(header);
    m_subtitle->setObjectName(QStringLiteral("playlist-execution-detail-subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    titles->addWidget(m_subtitle);
    headerRow->addLayout(titles, 1);
    m_retry = playlistIconButton(QStringLiteral("playlist-execution-retry-failed"), QStringLiteral("refresh"),
                            l10n(QStringLiteral("common.retry")), header);
    m_retry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_retry->setText(l10n(QStringLiteral("common.retry")));
    connect(m_retry, &QToolButton::clicked, this, [this] {
        if (m_services.onRetry)
            m_services.onRetry();
    });
    headerRow->addWidget(m_retry);
    PlaylistExecutionActionsMenu::Inputs inputs;
    inputs.session.id = m_executionId;
    m_menu = new PlaylistExecutionActionsMenu(inputs, [this](PlaylistExecutionAction action) {
        if (m_services.onAction)
            m_services.onAction(action);
    }, header);
    headerRow->addWidget(m_menu);
    QToolButton* close =
        playlistIconButton(QStringLiteral("playlist-execution-detail-close"), QStringLiteral("close_rounded"),
                      l10n(QStringLiteral("common.close")), header);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(close);
    layout->addWidget(header);

    auto* banner = new QFrame(this);
    banner->setObjectName(QStringLiteral("playlist-execution-organization-recovery"));
    banner->setFrameShape(QFrame::StyledPanel);
    auto* bannerRow = new QHBoxLayout(banner);
    auto* bannerText = new QVBoxLayout;
    auto* unavailable = new QLabel(l10n(QStringLiteral("playlistExecution.destinationUnavailable")), banner);
    unavailable->setFont(bold);
    bannerText->addWidget(unavailable);
    m_bannerPath = new QLabel(banner);
    m_bannerPath->setObjectName(QStringLiteral("playlist-execution-organization-destination"));
    m_bannerPath->setTextFormat(Qt::PlainText);
    bannerText->addWidget(m_bannerPath);
    bannerRow->addLayout(bannerText, 1);
    auto* bannerRetry = new QPushButton(l10n(QStringLiteral("common.retry")), banner);
    bannerRetry->setObjectName(QStringLiteral("playlist-execution-organization-retry"));
    connect(bannerRetry, &QPushButton::clicked, this, [this] {
        if (m_services.onRetry)
            m_services.onRetry();
    });
    bannerRow->addWidget(bannerRetry);
    auto* change = new QPushButton(l10n(QStringLiteral("playlistExecution.changeLocation")), banner);
    change->setObjectName(QStringLiteral("playlist-execution-change-destination"));
    change->setVisible(bool(m_services.onChangeDestination));
    connect(change, &QPushButton::clicked, this, [this] {
        if (m_services.onChangeDestination)
            m_services.onChangeDestination();
    });
    bannerRow->addWidget(change);
    m_banner = banner;
    layout->addWidget(banner);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("playlist-execution-items"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(false);
    m_list->setSpacing(6);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContentsMargins(24, 0, 24, 0);
    layout->addWidget(m_list, 1);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("playlist-execution-detail-message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    layout->addWidget(m_message, 1);

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("playlist-execution-footer"));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(24, 0, 24, 0);
    auto* pagination = new QWidget(footer);
    pagination->setObjectName(QStringLiteral("playlist-execution-pagination"));
    auto* pager = new QHBoxLayout(pagination);
    pager->setContentsMargins(0, 0, 0, 0);
    m_previous = playlistIconButton(QStringLiteral("playlist-execution-previous-page"), QStringLiteral("chevron_left"),
                               l10n(QStringLiteral("playlistExecution.previousPage")), pagination);
    connect(m_previous, &QToolButton::clicked, this, [this] { setPage(shownPage() - 1); });
    pager->addWidget(m_previous);
    m_pager = new QLabel(pagination);
    m_pager->setObjectName(QStringLiteral("playlist-execution-page-label"));
    m_pager->setFixedWidth(72);
    m_pager->setAlignment(Qt::AlignCenter);
    pager->addWidget(m_pager);
    m_next = playlistIconButton(QStringLiteral("playlist-execution-next-page"), QStringLiteral("chevron_right"),
                           l10n(QStringLiteral("playlistExecution.nextPage")), pagination);
    connect(m_next, &QToolButton::clicked, this, [this] { setPage(shownPage() + 1); });
    pager->addWidget(m_next);
    footerRow->addWidget(pagination);
    m_sizes = new QComboBox(footer);
    m_sizes->setObjectName(QStringLiteral("playlist-execution-page-size"));
    m_sizes->setToolTip(l10n(QStringLiteral("youtubePlaylistSurface.chooseDisplayCount")));
    for (const int size : {10, 20, 50, 100})
        m_sizes->addItem(QString::number(size), size);
    m_sizes->setCurrentIndex(1);
    connect(m_sizes, &QComboBox::activated, this, [this](int index) { setPageSize(m_sizes->itemData(index).toInt()); });
    footerRow->addWidget(m_sizes);
    footerRow->addStretch(1);
    layout->addWidget(footer);

    if (m_services.sessions) {
        connect(m_services.sessions, &db::WatchQuery::changed, this, &PlaylistExecutionDetailDialog::onSessions);
        if (m_services.sessions->current().isValid())
            onSessions(m_services.sessions->current());
    }
    if (m_services.onDownloadsChanged)
        m_services.onDownloadsChanged(this, [this] { rebuild(); });
    watchPage();
    rebuild();
}

PlaylistExecutionDetailDialog::~PlaylistExecutionDetailDialog() = default;

int PlaylistExecutionDetailDialog::total() const
{
    if (!m_session)
        return 0;
    return int(m_session->resolvedTotal.value_or(m_session->reportedTotal.value_or(0)));
}

int PlaylistExecutionDetailDialog::pageCount() const
{
    const int t = total();
    return t == 0 ? 1 : (t + m_pageSize - 1) / m_pageSize;
}

int PlaylistExecutionDetailDialog::shownPage() const
{
    return m_pageIndex >= pageCount() ? pageCount() - 1 : m_pageIndex;
}

void PlaylistExecutionDetailDialog::setPage(int index)
{
    m_pageIndex = qMax(0, index);
    m_list->scrollToTop();
    watchPage();
    rebuild();
}

void PlaylistExecutionDetailDialog::setPageSize(int size)
{
    m_pageSize = size;
    m_pageIndex = 0;
    m_list->scrollToTop();
    watchPage();
    rebuild();
}

void PlaylistExecutionDetailDialog::onSessions(const QVariant& value)
{
    const QList<PlaylistExecutionSession> sessions = value.value<QList<PlaylistExecutionSession>>();
    std::optional<PlaylistExecutionSession> found;
    for (const PlaylistExecutionSession& session : sessions)
        if (session.id == m_executionId) {
            found = session;
            break;
        }
    m_session = found;
    if (found)
        m_sessionSeen = true;
    if (!found && !m_closeScheduled) {
        // Deleted elsewhere: close once, from the event loop.
        m_closeScheduled = true;
        QTimer::singleShot(0, this, [this] { reject(); });
    }
    watchPage();
    rebuild();
}

void PlaylistExecutionDetailDialog::watchPage()
{
    if (!m_services.repository)
        return;
    const std::pair<int, int> request{shownPage() * m_pageSize, m_pageSize};
    if (m_watchedRequest == request)
        return;
    m_watchedRequest = request;
    m_items.clear();
    m_pageWatch = m_services.repository->watchItemsPage(m_executionId, request.second, request.first);
    connect(m_pageWatch.get(), &db::WatchQuery::changed, this, [this](const QVariant& value) {
        m_items = value.value<QList<PlaylistExecutionItem>>();
        rebuild();
    });
    connect(m_pageWatch.get(), &db::WatchQuery::failed, this, [this](const QString& error) {
        m_items.clear();
        m_list->hide();
        m_message->setText(error);
        m_message->show();
    });
    m_pageWatch->start();
}

QString PlaylistExecutionDetailDialog::itemLabelKey(const PlaylistExecutionItem& item)
{
    using S = PlaylistExecutionItemState;
    switch (item.state) {
    case S::skeleton:
        if (item.isLiveWatch()) {
            if (item.archiveFallbackState == QLatin1String("startup_grace_retry"))
                return QStringLiteral("playlistExecution.recovering");
            if (!item.probeLeaseOwnerId.value_or(QString()).trimmed().isEmpty())
                return QStringLiteral("playlistExecution.checkingLive");
            return QStringLiteral("playlistExecution.waitingForLive");
        }
        return QStringLiteral("playlistExecution.waiting");
    case S::enriching: return QStringLiteral("playlistExecution.loadingDetails");
    case S::extracting: return QStringLiteral("playlistExecution.analyzing");
    case S::queued: return QStringLiteral("downloadStatus.queued");
    case S::downloading: return QStringLiteral("downloadStatus.active");
    case S::postProcessing: return QStringLiteral("downloadStatus.postProcessing");
    case S::completed: return QStringLiteral("downloadStatus.completed");
    case S::failed:
    case S::needsAttention: return QStringLiteral("downloadStatus.failed");
    case S::missed: return QStringLiteral("playlistExecution.missed");
    case S::skipped: return QStringLiteral("playlistExecution.skipped");
    case S::cancelled: return QStringLiteral("downloadStatus.cancelled");
    case S::awaitingChoice: return QStringLiteral("downloadStatus.awaitingChoice");
    }
    return QStringLiteral("playlistExecution.waiting");
}

QString PlaylistExecutionDetailDialog::plannedFolderLabel(const PlaylistExecutionSession& session)
{
    const QString destination = session.destinationPath.value_or(QString()).trimmed();
    const QString name = session.requestedCollectionName.value_or(QString()).trimmed();
    if (!destination.isEmpty() && !name.isEmpty())
        return QDir(destination).filePath(name);
    if (!destination.isEmpty())
        return destination;
    if (!name.isEmpty())
        return name;
    return session.title;
}

QHash<QString, QList<DownloadEntity>> PlaylistExecutionDetailDialog::liveDownloadsOfItems(
    const QList<PlaylistExecutionItem>& items, const DownloadList& downloads)
{
    QHash<qint64, const DownloadEntity*> byId;
    byId.reserve(downloads.size());
    for (const DownloadEntity& download : downloads)
        byId.insert(download.id, &download);
    QHash<QString, QList<DownloadEntity>> out;
    for (const PlaylistExecutionItem& item : items) {
        QList<DownloadEntity>& mine = out[item.videoId];
        for (const qint64 id : pedDownloadIdsFor(item))
            if (const DownloadEntity* download = byId.value(id))
                mine << *download;
    }
    return out;
}

void PlaylistExecutionDetailDialog::rebuild()
{
    if (m_closeScheduled) {
        m_list->hide();
        m_message->setText(l10n(QStringLiteral("youtubePlaylist.loading")));
        m_message->show();
        return;
    }
    const DownloadList downloads = m_services.downloads ? m_services.downloads() : DownloadList{};
    const QHash<QString, QList<DownloadEntity>> live = liveDownloadsOfItems(m_items, downloads);
    const bool organisation = m_session && m_session->retryTarget() == PlaylistExecutionRetryTarget::organization;

    bool canPlay = false;
    bool anyGroup = false;
    bool anyRetryable = false;
    if (m_session) {
        const QString group = m_session->downloadGroupId();
        for (const DownloadEntity& download : downloads) {
            if (!download.playlistId || *download.playlistId != group)
                continue;
            anyGroup = true;
            anyRetryable = anyRetryable || download.canRetry();
            canPlay = canPlay || (download.status == DownloadStatus::completed &&
                                  (FileUtils::isVideoFile(download.filename) || FileUtils::isAudioFile(download.filename)));
        }
    }
    const bool retryOffered = m_session && isTerminal(m_session->state) && m_session->shouldOfferRetry(anyRetryable);
    if (m_session) {
        m_title->setText(m_session->title);
        m_list->setAccessibleName(m_session->title);
        if (organisation)
            m_subtitle->setText(l10n(QStringLiteral("playlistExecution.organizationWaiting"),
                                     {{QStringLiteral("count"),
                                       QString::number(m_session->resolvedTotal.value_or(m_session->reportedTotal.value_or(0)))}}));
        else
            m_subtitle->setText(m_session->uploader.value_or(QString()).trimmed());
        m_subtitle->setVisible(!m_subtitle->text().isEmpty());
        PlaylistExecutionActionsMenu::Inputs inputs;
        inputs.session = *m_session;
        inputs.canRetry = retryOffered && !organisation;
        inputs.canPlay = canPlay;
        inputs.canOpenFolder = anyGroup || !m_session->resolvedCollectionPath.value_or(QString()).trimmed().isEmpty();
        m_menu->setInputs(inputs);
        m_bannerPath->setText(l10n(QStringLiteral("playlistExecution.plannedFolder"),
                                   {{QStringLiteral("path"), plannedFolderLabel(*m_session)}}));
    }
    m_retry->setVisible(retryOffered && !organisation);
    m_banner->setVisible(organisation);

    m_list->clear();
    for (const PlaylistExecutionItem& item : std::as_const(m_items)) {
        QStringList lines;
        QString title = item.title.value_or(QString()).trimmed();
        if (title.isEmpty())
            title = l10n(QStringLiteral("playlistExecution.videoPosition"),
                         {{QStringLiteral("position"), QString::number(item.position + 1)}});
        QStringList meta;
        if (!item.author.value_or(QString()).trimmed().isEmpty())
            meta << item.author->trimmed();
        meta << item.videoId;
        QString status = organisation ? l10n(QStringLiteral("playlistExecution.waitingForLocation")) : l10n(itemLabelKey(item));
        if (!organisation && item.state == PlaylistExecutionItemState::skeleton && item.isLiveWatch() && item.scheduledStartAt)
            status += QStringLiteral("  \u00b7  ") + Formatters::formatDateTime(item.scheduledStartAt->toLocalTime());
        lines << title << meta.join(QStringLiteral("  \u2022  ")) + QStringLiteral("    ") + status;
        for (const DownloadEntity& download : live.value(item.videoId))
            lines << QStringLiteral("    ") + download.filename + QStringLiteral("  \u2014  ") +
                         l10n(displayLabelKey(download.status));
        auto* row = new QListWidgetItem(lines.join(QLatin1Char('\n')), m_list);
        row->setData(Qt::UserRole, item.videoId);
        row->setData(Qt::AccessibleTextRole, lines.join(QLatin1Char(' ')));
    }
    const bool failedEmpty = m_session && m_items.isEmpty() &&
                             (m_session->state == PlaylistExecutionState::failed ||
                              m_session->state == PlaylistExecutionState::needsAttention);
    m_list->setVisible(!failedEmpty);
    m_message->setVisible(failedEmpty);
    if (failedEmpty)
        m_message->setText(m_session->errorSummary.value_or(l10n(QStringLiteral("playlistExecution.couldNotAnalyze"))));

    const int shown = shownPage();
    m_pager->setText(QString::number(shown + 1) + QStringLiteral(" / ") + QString::number(pageCount()));
    m_previous->setEnabled(shown > 0);
    m_next->setEnabled(shown + 1 < pageCount());
    m_sizes->setCurrentIndex(m_sizes->findData(m_pageSize));
}

QCoro::Task<> PlaylistExecutionDetailDialog::present(QWidget* context, QString executionId,
                                                  PlaylistExecutionDetailServices services)
{
    auto* dialog = new PlaylistExecutionDetailDialog(std::move(executionId), std::move(services),
                                                     context ? context->window() : nullptr);
    QCoro::Task<int> showing = openAndAwaitFinished(dialog);
    co_await std::move(showing);
}

} // namespace tarvo

#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_detail_footer.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_icon.h"
#include "features/youtube_playlist/presentation/playlist_icon_button.h"
#include "features/youtube_playlist/presentation/providers/execution_downloads_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace tarvo {

ExecutionDetailFooter::ExecutionDetailFooter(ExecutionDownloadsView* view, Acts acts) : m_view(view), m_acts(std::move(acts))
{
}

QWidget* ExecutionDetailFooter::build(QWidget* parent)
{
    m_inks = parent;
    auto* footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("playlist-execution-footer"));
    auto* footerRow = new QHBoxLayout(footer);
    m_footerRow = footerRow;
    footer->setFixedHeight(64);
    footerRow->setContentsMargins(16, 0, 16, 0);
    footerRow->setSpacing(0);
    auto* pagination = new QWidget(footer);
    pagination->setObjectName(QStringLiteral("playlist-execution-pagination"));
    auto* pager = new QHBoxLayout(pagination);
    pager->setContentsMargins(0, 0, 0, 0);
    m_previous = playlistIconButton(QStringLiteral("playlist-execution-previous-page"), QStringLiteral("chevron_left"),
                               l10n(QStringLiteral("playlistExecution.previousPage")), pagination);
    QObject::connect(m_previous, &QToolButton::clicked, footer, m_acts.previousPage);
    pager->addWidget(m_previous);
    m_pager = new QLabel(pagination);
    m_pager->setObjectName(QStringLiteral("playlist-execution-page-label"));
    m_pager->setFixedWidth(72);
    m_pager->setAlignment(Qt::AlignCenter);
    pager->addWidget(m_pager);
    m_next = playlistIconButton(QStringLiteral("playlist-execution-next-page"), QStringLiteral("chevron_right"),
                           l10n(QStringLiteral("playlistExecution.nextPage")), pagination);
    QObject::connect(m_next, &QToolButton::clicked, footer, m_acts.nextPage);
    pager->addWidget(m_next);
    footerRow->addWidget(pagination);
    footerRow->addSpacing(8);
    m_sizes = new QComboBox(footer);
    m_sizes->setObjectName(QStringLiteral("playlist-execution-page-size"));
    m_sizes->setToolTip(l10n(QStringLiteral("youtubePlaylistSurface.chooseDisplayCount")));
    for (const int size : {10, 20, 50, 100})
        m_sizes->addItem(QString::number(size), size);
    m_sizes->setCurrentIndex(1);
    QObject::connect(m_sizes, &QComboBox::activated, footer,
                     [sizes = m_sizes, setPageSize = m_acts.setPageSize](int index) { setPageSize(sizes->itemData(index).toInt()); });
    footerRow->addWidget(m_sizes);
    footerRow->addSpacing(16);
    // The shared actions over the page's selected downloads, the dialog's delete among them.
    if (m_view) {
        QPointer<QWidget> held(footer);
        m_batchBar = m_view->makeBatchBar(
            [held, clear = m_acts.clearSelection] {
                if (held)
                    clear();
            },
            footer);
    }
    if (m_batchBar)
        footerRow->addWidget(m_batchBar, 1);
    // Holds the width only while the shared actions are hidden; the delete then follows it here.
    m_footerGap = new QWidget(footer);
    m_footerGap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    footerRow->addWidget(m_footerGap, 1);
    const AppThemeData theme = AppTheme::installed();
    m_delete = new QPushButton(AppIcon::icon(QStringLiteral("delete_outline"), theme.scheme.onError, 18),
                               l10n(QStringLiteral("batchOps.delete")), footer);
    m_delete->setObjectName(QStringLiteral("playlist-execution-delete-selected"));
    drawAsDestructive(m_delete);
    QObject::connect(m_delete, &QPushButton::clicked, footer, m_acts.deleteSelected);
    footerRow->addSpacing(8);
    footerRow->addWidget(m_delete);
    footerRow->addSpacing(4);
    m_checkAll = new QToolButton(footer);
    m_checkAll->setObjectName(QStringLiteral("playlist-execution-check-all"));
    m_checkAll->setAutoRaise(true);
    m_checkAll->setIconSize(QSize(22, 22));
    QObject::connect(m_checkAll, &QToolButton::clicked, footer, m_acts.togglePageSelection);
    footerRow->addWidget(m_checkAll);
    return footer;
}

void ExecutionDetailFooter::refresh(const Page& page, const QList<PlaylistExecutionItem>& items,
                                    const QHash<QString, QList<DownloadEntity>>& live, const QSet<qint64>& pending,
                                    const QSet<qint64>& selection)
{
    const int shown = page.shown;
    m_pager->setText(QString::number(shown + 1) + QStringLiteral(" / ") + QString::number(page.count));
    m_previous->setEnabled(shown > 0);
    m_next->setEnabled(shown + 1 < page.count);
    m_sizes->setCurrentIndex(m_sizes->findData(page.size));

    const bool allSelected = !items.isEmpty() && page.selectedCount == items.size();
    if (m_batchBar) {
        QList<DownloadEntity> pageDownloads;
        for (const PlaylistExecutionItem& item : items)
            for (const DownloadEntity& download : live.value(item.videoId))
                if (!pending.contains(download.id))
                    pageDownloads << download;
        // Shown only while a page item is selected and the selection holds one of its downloads;
        // the delete then stands among its actions.
        m_view->updateBatchBar(m_batchBar, page.selectedCount > 0 ? pageDownloads : QList<DownloadEntity>{}, selection, m_delete);
    }
    // Without the shared actions the delete closes the free space of the footer.
    if ((!m_batchBar || m_batchBar->isHidden()) && m_delete->parentWidget() != m_footerGap->parentWidget())
        m_footerRow->insertWidget(m_footerRow->indexOf(m_footerGap) + 1, m_delete);
    m_delete->setVisible(page.selectedCount > 0 && page.showDelete);
    m_footerGap->setVisible(!m_batchBar || m_batchBar->isHidden());
    m_checkAll->setEnabled(!items.isEmpty());
    // The box drawn as an icon: ticked, part-ticked or empty as the page's selection is.
    m_checkAll->setIcon(AppIcon::icon(page.selection == Qt::Checked            ? QStringLiteral("check_box")
                                      : page.selection == Qt::PartiallyChecked ? QStringLiteral("indeterminate_check_box")
                                                                                : QStringLiteral("check_box_outline_blank"),
                                      m_inks->palette().color(QPalette::WindowText), 22));
    const QString toggleText = l10n(allSelected ? QStringLiteral("batchOps.deselectAll") : QStringLiteral("batchOps.selectAll"));
    m_checkAll->setToolTip(toggleText);
    m_checkAll->setAccessibleName(toggleText);
}

} // namespace tarvo

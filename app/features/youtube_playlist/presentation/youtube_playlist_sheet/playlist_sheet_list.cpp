/*
 * Shows one page of a playlist's videos between a count row and a download bar, and keeps every
 * part in step with the notifier's state. `build` creates the widgets and ties their signals to
 * `Acts`; it has to run before `refresh`, which uses the stored pointers unchecked. `refresh` asks
 * `playlist_sheet_rules` which videos, page and buttons apply, then hands the page to
 * `PlaylistPageModel`, from which the table draws. Ticks live in the state and not in the widgets,
 * so a click merely asks for a change and the next `refresh` shows the result. The pinned video's
 * picture is the one part that arrives later, through the image cache's callback.
 */
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_list.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/shimmer.h"
#include "core/widgets/tappable_row.h"
#include "core/widgets/turning_ring.h"
#include "features/youtube_playlist/presentation/playlist_icon_button.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_page_model.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_rules.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_state.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_widgets.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace rules = playlist_sheet_rules;

// The order of the `addWidget` calls is the order on screen. The helpers take `acts` by reference,
// and the connections they make copy the functions out of it, so nothing refers to `acts` after
// this returns.
void PlaylistSheetList::build(QWidget* page, QVBoxLayout* column, KeptTexts& texts, PlaylistPageModel* model, Acts acts)
{
    // Both members are set before the helpers run because `buildTable` reads `m_pageModel`. The
    // page is kept for its palette, which colours icons drawn during later refreshes.
    m_page = page;
    m_pageModel = model;
    column->addWidget(buildCountRow(page));
    column->addWidget(ypsRule(page));
    column->addWidget(buildPinnedRow(page, texts, acts));
    column->addWidget(buildTableHeader(page, acts));
    // The table alone has a stretch factor, so it takes the spare height while the rows around it
    // keep to their own.
    column->addWidget(buildTable(page, acts), 1);
    column->addWidget(ypsRule(page));
    column->addWidget(buildPagination(page, texts, acts));
    column->addWidget(ypsRule(page));
    column->addWidget(buildDownloadBar(page, acts));
}

QWidget* PlaylistSheetList::buildCountRow(QWidget* page)
{
    auto* countRow = new QWidget(page);
    countRow->setObjectName(QStringLiteral("playlist-count-row"));
    countRow->setFixedHeight(52);
    auto* countLine = new QHBoxLayout(countRow);
    countLine->setContentsMargins(20, 0, 20, 0);
    countLine->setSpacing(12);
    // The playlist's count gives way with an ellipsis; the selection count behind the rule stays whole.
    m_countTotal = new OneLineLabel(QString(), countRow);
    m_countTotal->setObjectName(QStringLiteral("playlist-count-total"));
    countLine->addWidget(m_countTotal, 0);
    auto* countRule = new QFrame(countRow);
    countRule->setObjectName(QStringLiteral("playlist-count-divider"));
    countRule->setFrameShape(QFrame::VLine);
    countRule->setFrameShadow(QFrame::Plain);
    countRule->setFixedHeight(16);
    countLine->addWidget(countRule, 0, Qt::AlignVCenter);
    m_countSelected = ypsLabel(QStringLiteral("playlist-selected-count"), countRow);
    countLine->addWidget(m_countSelected, 0);
    // The closing stretch takes the spare width, which keeps both counts and the divider together
    // at the left.
    countLine->addStretch(1);
    return countRow;
}

QWidget* PlaylistSheetList::buildPinnedRow(QWidget* page, KeptTexts& texts, const Acts& acts)
{
    // A press on the row ticks the video as its check box does.
    m_pinnedRow = new TappableRow(acts.togglePinned, page);
    m_pinnedRow->setObjectName(QStringLiteral("playlist-pinned-current-video"));
    m_pinnedRow->setFixedHeight(68);
    auto* pinned = new QHBoxLayout(m_pinnedRow);
    pinned->setContentsMargins(20, 0, 20, 0);
    m_pinnedCheck = new QCheckBox(m_pinnedRow);
    m_pinnedCheck->setObjectName(QStringLiteral("playlist-pinned-selection"));
    // `clicked` comes from the user and not from `setChecked`, so `refreshPinned` can write the
    // tick without a signal blocker and without calling the act again.
    QObject::connect(m_pinnedCheck, &QCheckBox::clicked, m_pinnedRow, acts.togglePinned);
    pinned->addWidget(m_pinnedCheck);
    m_pinnedPicture = new QLabel(m_pinnedRow);
    m_pinnedPicture->setObjectName(QStringLiteral("playlist-pinned-picture"));
    m_pinnedPicture->setFixedSize(PlaylistPageModel::kThumbnailSize);
    pinned->addWidget(m_pinnedPicture);
    auto* pinnedTexts = new QVBoxLayout;
    pinnedTexts->setSpacing(0);
    // The title keeps to one line and gives way to the current-video label behind it, which
    // stays whole.
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    auto* pinnedTitle = new OneLineLabel(QString(), m_pinnedRow);
    pinnedTitle->setObjectName(QStringLiteral("playlist-pinned-title"));
    m_pinnedTitle = pinnedTitle;
    {
        QFont font = m_pinnedTitle->font();
        font.setWeight(QFont::DemiBold);
        m_pinnedTitle->setFont(font);
    }
    titleLine->addWidget(m_pinnedTitle, 0);
    // The object name is just a prefix at this point; `refreshPinned` adds the video's id to it.
    // Code that looks the label up by name needs the full form.
    m_pinnedCurrent = ypsLabel(QStringLiteral("playlist_current_video_"), m_pinnedRow);
    {
        QPalette accent = m_pinnedCurrent->palette();
        accent.setColor(QPalette::WindowText, QColor::fromRgb(AppTheme::installed().scheme.primary));
        m_pinnedCurrent->setPalette(accent);
        QFont font = m_pinnedCurrent->font();
        font.setWeight(QFont::DemiBold);
        m_pinnedCurrent->setFont(font);
    }
    texts.keep([label = m_pinnedCurrent] { label->setText(l10n(QStringLiteral("youtubePlaylist.currentVideo"))); });
    titleLine->addWidget(m_pinnedCurrent, 0);
    titleLine->addStretch(1);
    pinnedTexts->addLayout(titleLine);
    m_pinnedPosition = ypsLabel(QStringLiteral("playlist-pinned-position"), m_pinnedRow);
    ypsSetMuted(m_pinnedPosition);
    // The pinned row shows this same sentence for whichever video is pinned; `refreshPinned` does
    // not touch the label.
    texts.keep([label = m_pinnedPosition] {
        label->setText(l10n(QStringLiteral("youtubePlaylist.playlistPositionUnavailable")));
    });
    pinnedTexts->addWidget(m_pinnedPosition);
    m_pinnedChannel = ypsLabel(QStringLiteral("playlist-pinned-channel"), m_pinnedRow);
    ypsSetMuted(m_pinnedChannel);
    pinnedTexts->addWidget(m_pinnedChannel);
    pinned->addLayout(pinnedTexts, 1);
    m_pinnedPreset = playlistIconButton(QStringLiteral("playlist-pinned-preset"), QStringLiteral("settings_rounded"),
                                   l10n(QStringLiteral("playlistExecution.advancedOptions")), m_pinnedRow);
    texts.keep([preset = m_pinnedPreset] { ypsTip(preset, QStringLiteral("playlistExecution.advancedOptions")); });
    QObject::connect(m_pinnedPreset, &QToolButton::clicked, m_pinnedRow, acts.openPinnedPreset);
    pinned->addWidget(m_pinnedPreset);
    return m_pinnedRow;
}

QWidget* PlaylistSheetList::buildTableHeader(QWidget* page, const Acts& acts)
{
    auto* tableHeader = new QWidget(page);
    tableHeader->setObjectName(QStringLiteral("playlist-table-header"));
    tableHeader->setFixedHeight(40);
    auto* headerRow = new QHBoxLayout(tableHeader);
    headerRow->setContentsMargins(20, 0, 20, 0);
    m_pageSelection = new QCheckBox(tableHeader);
    m_pageSelection->setObjectName(QStringLiteral("playlist-page-selection"));
    // The third state lets `refresh` show a partly selected page. A click also steps through it:
    // an unchecked box turns partial at first, until a refresh sets the real state. That is why
    // `togglePage` takes no argument and the box's own state is not passed on.
    m_pageSelection->setTristate(true);
    QObject::connect(m_pageSelection, &QCheckBox::clicked, tableHeader, acts.togglePage);
    headerRow->addWidget(m_pageSelection);
    m_pageLabel = ypsLabel(QStringLiteral("playlist-page-label"), tableHeader);
    headerRow->addWidget(m_pageLabel, 1);
    return tableHeader;
}

QWidget* PlaylistSheetList::buildTable(QWidget* page, const Acts& acts)
{
    m_table = new QTableView(page);
    m_table->setObjectName(QStringLiteral("playlist-rows"));
    // The model has to be in place before the column sizes below, since a header has no sections
    // to size until a model gives it columns.
    m_table->setModel(m_pageModel);
    m_table->setHorizontalHeader(new PlaylistTableHeader(m_table));
    // A view does not take ownership of its delegates, so the table is made their parent and
    // deletes them with itself.
    m_table->setItemDelegateForColumn(PlaylistPageModel::titleColumn, new PlaylistTitleDelegate(m_table));
    m_table->setItemDelegateForColumn(PlaylistPageModel::presetColumn, new PlaylistSettingsDelegate(m_table));
    // A title and a channel keep to one line, cut with an ellipsis.
    m_table->setWordWrap(false);
    // Qt's own selection is switched off because ticks come from `selectedVideoIds` through the
    // model. Two kinds of selection would otherwise show side by side.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // With the scroll bar permanently there, the viewport's width, and so the stretched title
    // column, does not jump between short and long pages.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Though hidden, the vertical header still sets the row heights, both the default below and
    // the loading row's height in `refresh`.
    m_table->verticalHeader()->setVisible(false);
    // 48 high: the 42-high picture with 3 to spare above and below.
    m_table->verticalHeader()->setDefaultSectionSize(48);
    m_table->setIconSize(PlaylistPageModel::kThumbnailSize);
    m_table->setShowGrid(false);
    QHeaderView* columns = m_table->horizontalHeader();
    // This call covers all columns, so it must come before the title column's `Stretch`, which it
    // would otherwise overwrite. The four set widths add up to 326, and the title column gets what
    // is left of the viewport.
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->resizeSection(PlaylistPageModel::selectionColumn, 52);
    columns->resizeSection(PlaylistPageModel::numberColumn, 42);
    columns->setSectionResizeMode(PlaylistPageModel::titleColumn, QHeaderView::Stretch);
    columns->resizeSection(PlaylistPageModel::channelColumn, 180);
    columns->resizeSection(PlaylistPageModel::presetColumn, 52);
    // The lambda copies the two functions it needs because `acts` is a reference that does not
    // outlive `build`. It also holds the model by bare pointer, so the model must live as long as
    // the table takes clicks.
    QObject::connect(m_table, &QTableView::clicked, m_table,
                     [model = m_pageModel, openPreset = acts.openPreset, toggleVideo = acts.toggleVideo](const QModelIndex& index) {
        // While more videos load, the table has one row more than the model has videos. With 20
        // videos the outline is row 20, and a press on it must not index the list.
        if (index.row() >= model->videos().size())
            return;
        // Taken as a copy: the act may lead to a refresh that replaces the model's list while the
        // video is still in use.
        const PlaylistVideo video = model->videos().at(index.row());
        // The preset column opens the settings; a press in any other column, the title and channel
        // included, ticks the video.
        if (index.column() == PlaylistPageModel::presetColumn)
            openPreset(video);
        else
            toggleVideo(video.id);
    });
    return m_table;
}

QWidget* PlaylistSheetList::buildPagination(QWidget* page, KeptTexts& texts, const Acts& acts)
{
    auto* pagination = new QWidget(page);
    pagination->setObjectName(QStringLiteral("playlist-pagination"));
    // At least 38 px, and as tall as the mix's load-more button needs.
    pagination->setMinimumHeight(38);
    auto* pager = new QHBoxLayout(pagination);
    pager->addStretch(1);
    m_previous = playlistIconButton(QStringLiteral("playlist-previous-page"), QStringLiteral("chevron_left"),
                               l10n(QStringLiteral("playlistExecution.previousPage")), pagination);
    texts.keep([previous = m_previous] { ypsTip(previous, QStringLiteral("playlistExecution.previousPage")); });
    QObject::connect(m_previous, &QToolButton::clicked, pagination, acts.previousPage);
    pager->addWidget(m_previous);
    m_pagerLabel = ypsLabel(QStringLiteral("playlist-page-of"), pagination);
    pager->addWidget(m_pagerLabel);
    m_next = playlistIconButton(QStringLiteral("playlist-next-page"), QStringLiteral("chevron_right"),
                           l10n(QStringLiteral("playlistExecution.nextPage")), pagination);
    texts.keep([next = m_next] { ypsTip(next, QStringLiteral("playlistExecution.nextPage")); });
    QObject::connect(m_next, &QToolButton::clicked, pagination, acts.nextPage);
    pager->addWidget(m_next);
    // While a page is being fetched a small ring turns where the chevron was.
    auto* nextBusy = new TurningRing(2, 1.5, m_next);
    // `refresh` finds the ring by this name rather than through a member, so the two strings must
    // stay equal.
    nextBusy->setObjectName(QStringLiteral("playlist-next-page-busy"));
    nextBusy->setFixedSize(16, 16);
    nextBusy->hide();
    // A button does not lay out its children by itself. This layout keeps the ring in the middle
    // whatever size the button gets.
    auto* nextCentre = new QHBoxLayout(m_next);
    nextCentre->setContentsMargins(0, 0, 0, 0);
    nextCentre->addWidget(nextBusy, 0, Qt::AlignCenter);
    m_pageFailed = ypsLabel(QStringLiteral("playlist-page-load-failed"), pagination);
    ypsSetErrorInk(m_pageFailed);
    texts.keep([failed = m_pageFailed] { failed->setText(l10n(QStringLiteral("youtubePlaylist.loadFailed"))); });
    pager->addWidget(m_pageFailed);
    m_loadMore = new QPushButton(pagination);
    m_loadMore->setObjectName(QStringLiteral("playlist-load-more"));
    m_loadMore->setIcon(AppIcon::icon(QStringLiteral("playlist_add"), page->palette().color(QPalette::ButtonText), 18));
    QObject::connect(m_loadMore, &QPushButton::clicked, pagination, acts.loadMore);
    pager->addWidget(m_loadMore);
    pager->addStretch(1);
    return pagination;
}

QWidget* PlaylistSheetList::buildDownloadBar(QWidget* page, const Acts& acts)
{
    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("playlist-download-bar"));
    bar->setMinimumHeight(72);
    auto* barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(20, 12, 20, 12);
    // The two buttons keep to the end of the bar and go onto a second line when they do not fit.
    auto* buttons = new QWidget(bar);
    buttons->setObjectName(QStringLiteral("playlist-download-buttons"));
    auto* barRow = new FlowLayout(buttons, 8);
    barRow->setTrailingLines(true);
    barColumn->addWidget(buttons, 0, Qt::AlignVCenter);
    const AppSemanticColors roles = AppTheme::installed().roles;
    m_downloadAll = new QPushButton(buttons);
    m_downloadAll->setObjectName(QStringLiteral("playlist-download-all"));
    m_downloadAll->setProperty("variant", QStringLiteral("outlined"));
    m_downloadAll->setIcon(AppIcon::icon(QStringLiteral("download"), QColor::fromRgba(roles.accent), 18));
    QObject::connect(m_downloadAll, &QPushButton::clicked, bar, acts.downloadAll);
    barRow->addWidget(m_downloadAll);
    m_downloadSelected = new QPushButton(buttons);
    m_downloadSelected->setObjectName(QStringLiteral("playlist-download-selected"));
    m_downloadSelected->setProperty("variant", QStringLiteral("filled"));
    m_downloadSelected->setProperty("iconInk", QColor::fromRgba(roles.onActionBg));
    m_downloadSelected->setIcon(AppIcon::icon(QStringLiteral("download"), QColor::fromRgba(roles.onActionBg), 18));
    // Inside a dialog, Enter presses this button unless another push button takes over as the
    // default.
    m_downloadSelected->setDefault(true);
    QObject::connect(m_downloadSelected, &QPushButton::clicked, bar, acts.downloadSelected);
    barRow->addWidget(m_downloadSelected);
    return bar;
}

// Rewrites everything from the two states and keeps no memory of the previous call, so it can be
// run after any change. The page is worked out once and shared by the select-all box, the model
// and both page labels, so they agree with one another.
void PlaylistSheetList::refresh(const YouTubePlaylistState& s, const PlaylistSheetState& state)
{
    const std::optional<PlaylistInfo>& info = s.playlist;
    // Holds the selected videos that can also be downloaded. Its size feeds both the selected
    // count and the download button, so those two cannot differ, even if `selectedVideoIds` holds
    // more ids.
    const QList<PlaylistVideo> selected = rules::selectedSelectableVideos(s);
    // The playlist's own figure wins when it is present, and the test is for presence, so a known
    // 0 is shown as 0. Without it the text comes from `playlistCountText`.
    const QString count = info && info->videoCount
                              ? l10n(QStringLiteral("playlistExecution.videosInPlaylist"),
                                     {{QStringLiteral("count"), QString::number(*info->videoCount)}})
                              : l10n(QStringLiteral("youtubePlaylistSurface.playlistCount"),
                                     {{QStringLiteral("count"), rules::playlistCountText(s)}});
    m_countTotal->setFullText(count);
    m_countSelected->setText(l10n(QStringLiteral("youtubePlaylist.selectedCount"),
                                  {{QStringLiteral("count"), QString::number(selected.size())}}));

    refreshPinned(s);

    const rules::PlaylistSheetPage page = rules::pageFor(s, state.pageIndex);
    const Qt::CheckState pageState = rules::pageSelectionState(s, page.videos);
    // False for an empty page too, so the select-all box is disabled both when there are no videos
    // and when none can be selected.
    const bool anySelectable = std::any_of(page.videos.begin(), page.videos.end(), rules::isVideoSelectable);
    m_pageSelection->setCheckState(pageState);
    m_pageSelection->setEnabled(anySelectable);
    // A partly selected page offers to select all; just a fully selected one offers to deselect.
    m_pageSelection->setToolTip(l10n(pageState == Qt::Checked ? QStringLiteral("youtubePlaylist.deselectAll")
                                                              : QStringLiteral("youtubePlaylist.selectAll")));
    // Page indexes start at 0, so index 0 reads as page 1. The shown number comes from
    // `page.index`, as returned by `pageFor`, and not from `state.pageIndex`.
    m_pageLabel->setText(QStringLiteral(" \u00b7 ") +
                         l10n(QStringLiteral("libraryExplorer.page"), {{QStringLiteral("page"), QString::number(page.index + 1)}}));
    QSet<QString> selectedIds(s.selectedVideoIds.begin(), s.selectedVideoIds.end());
    // Row numbers run on across pages: an offset of 50 makes the first row number 51.
    // `isLoadingMore` must go to the model in the same call, as the code below relies on a row
    // after the last video.
    m_pageModel->setPage(page.videos, page.offset + 1, selectedIds, s.currentVideoId, s.isLoadingMore);
    // While more entries are asked for, the row after the page's last is their outline across the
    // whole table; the model's reset took away the one shown before.
    m_table->clearSpans();
    // The spans are cleared outside this branch so that it also happens once loading is over. They
    // belong to the view, and a leftover one at row 20 would stretch the first cell of the 21st
    // video across its whole row.
    if (s.isLoadingMore) {
        const int loadingRow = int(page.videos.size());
        m_table->setSpan(loadingRow, 0, 1, m_pageModel->columnCount());
        // Created without a parent because `setIndexWidget` hands it to the table, which then owns
        // and deletes it.
        QWidget* outline = ypsSkeletonRows(1, nullptr);
        outline->setObjectName(QStringLiteral("playlist-loading-more-skeleton"));
        m_table->setIndexWidget(m_pageModel->index(loadingRow, 0), outline);
        // Just this one row departs from the default height of 48, and it must be resized after
        // `setPage` has created it.
        m_table->verticalHeader()->resizeSection(loadingRow, outline->minimumHeight());
    }

    // Any one of the three makes the whole list busy: the ring turns in the next button and both
    // download buttons are disabled, whichever action is running.
    const bool busy = s.isLoadingMore || state.downloadingAll || state.downloadingSelected;
    const rules::PlaylistPagination bar = rules::paginationFor(s, state.pageIndex, busy);
    const bool mix = rules::isGeneratedMix(s);
    m_previous->setEnabled(bar.previousEnabled);
    m_next->setEnabled(bar.nextEnabled);
    if (auto* nextBusy = m_next->findChild<QWidget*>(QStringLiteral("playlist-next-page-busy"))) {
        nextBusy->setVisible(busy);
        // The chevron is removed while busy, as the ring lies inside the same button and would be
        // drawn over it.
        m_next->setIcon(busy ? QIcon() : AppIcon::icon(QStringLiteral("chevron_right"), m_page->palette().color(QPalette::WindowText), 20));
    }
    // When the number of pages is not known, just the current one is named. At index 2 the label
    // gives page 3 of 7 if `pages` is 7, and page 3 alone if it is empty.
    m_pagerLabel->setText(bar.pages ? l10n(QStringLiteral("libraryExplorer.pageOf"),
                                           {{QStringLiteral("page"), QString::number(page.index + 1)},
                                            {QStringLiteral("pages"), QString::number(*bar.pages)}})
                                    : l10n(QStringLiteral("libraryExplorer.page"),
                                           {{QStringLiteral("page"), QString::number(page.index + 1)}}));
    m_pageFailed->setVisible(bar.showLoadFailed);
    m_loadMore->setVisible(mix);
    m_loadMore->setEnabled(bar.loadMoreEnabled);
    // The order of the tests decides the text. Busy comes first, so a retry reads as loading even
    // if an error is still set; an error with no `nextMixIndex` offers to try again instead of
    // reporting that there are no new videos.
    m_loadMore->setText(l10n(busy                ? QStringLiteral("youtubePlaylist.loading")
                             : s.error           ? QStringLiteral("youtubePlaylist.tryAgain")
                             : !s.nextMixIndex   ? QStringLiteral("youtubePlaylist.noNewVideos")
                                                 : QStringLiteral("youtubePlaylist.loadMore")));

    // Counts over all loaded videos, not just the page on show. With 30 loaded and 2 of them not
    // selectable it gives 28.
    int selectableLoaded = 0;
    for (const PlaylistVideo& video : s.videos)
        if (rules::isVideoSelectable(video))
            ++selectableLoaded;
    // Narrower than `busy`: while the selected videos download, this button is disabled below but
    // keeps its normal text.
    if (state.downloadingAll || s.isLoadingMore)
        m_downloadAll->setText(l10n(QStringLiteral("youtubePlaylist.loading")));
    else if (mix)
        m_downloadAll->setText(l10n(QStringLiteral("youtubePlaylistSurface.downloadAll")) + QStringLiteral("  \u2022  ") +
                               l10n(QStringLiteral("youtubePlaylist.videosCount"),
                                    {{QStringLiteral("count"), QString::number(selectableLoaded)}}));
    else
        m_downloadAll->setText(l10n(QStringLiteral("youtubePlaylistSurface.downloadAll")));
    // Tests the loaded videos and not the playlist's stated count, so a playlist said to have 100
    // videos stays disabled until a selectable one has loaded.
    m_downloadAll->setEnabled(selectableLoaded > 0 && !busy);
    m_downloadSelected->setText(l10n(QStringLiteral("youtubePlaylist.downloadSelected"),
                                     {{QStringLiteral("count"), QString::number(selected.size())}}));
    m_downloadSelected->setEnabled(!selected.isEmpty() && !busy);
    // The busy mark follows `downloadingSelected` alone, so the button can be disabled for another
    // reason without showing it.
    ypsShowIconBusy(m_downloadSelected, state.downloadingSelected, QStringLiteral("download"));
}


// With no pinned video the row is merely hidden and its labels keep their old contents, which the
// next pinned video overwrites before they are seen.
void PlaylistSheetList::refreshPinned(const YouTubePlaylistState& s)
{
    m_pinnedRow->setVisible(s.pinnedCurrentVideo.has_value());
    if (s.pinnedCurrentVideo) {
        const PlaylistVideo& pinned = *s.pinnedCurrentVideo;
        const bool selectable = rules::isVideoSelectable(pinned);
        const QString pinnedTitle = pinned.title.trimmed().isEmpty()
                                        ? l10n(QStringLiteral("youtubePlaylist.currentVideoUnavailable"))
                                        : pinned.title.trimmed();
        static_cast<OneLineLabel*>(m_pinnedTitle)->setFullText(pinnedTitle);
        // The name changes with the video: the id `abc` gives `playlist_current_video_abc`.
        m_pinnedCurrent->setObjectName(QStringLiteral("playlist_current_video_") + pinned.id);
        m_pinnedCheck->setChecked(s.isSelected(pinned.id));
        // Disabling the row disables its children as well, so the check box and the preset button
        // stop responding along with it.
        m_pinnedRow->setEnabled(selectable);
        // A row that takes no press does not promise one.
        m_pinnedRow->setCursor(selectable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        const QString channel = pinned.channel.value_or(QString()).trimmed();
        m_pinnedChannel->setText(channel);
        m_pinnedChannel->setVisible(!channel.isEmpty());
        showPinnedPicture(pinned);
    }
}

// Puts a placeholder in the label at once and replaces it when the image arrives. It runs on each
// refresh with a pinned video, so it has to be cheap when the picture has not changed.
void PlaylistSheetList::showPinnedPicture(const PlaylistVideo& video)
{
    const QString address = video.highQualityThumbnail().value_or(QString()).trimmed();
    // The address alone is not enough: on the first call a video without a picture has an empty
    // address, equal to the untouched member, and would get no placeholder. Once one is set, the
    // same address returns here, so the picture neither flickers nor loads again, even after a
    // load that failed.
    if (!m_pinnedPicture->pixmap().isNull() && address == m_pinnedPictureAddress)
        return;
    // Stored before the load starts, because the callback compares against it to tell whether its
    // image is still wanted.
    m_pinnedPictureAddress = address;
    // Until the picture comes, or where there is none: a play mark on a plain surface.
    const QSize size = PlaylistPageModel::kThumbnailSize;
    QPixmap placeholder(size);
    // A new pixmap's contents are undefined. Clearing it keeps the corners outside the rounded
    // surface transparent.
    placeholder.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label, as a pixmap
        // should not be copied while it is being painted on.
        QPainter painter(&placeholder);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(AppTheme::installed().scheme.surfaceContainerHighest));
        painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 4, 4);
        const QIcon play = AppIcon::icon(QStringLiteral("play_arrow"), m_page->palette().color(QPalette::PlaceholderText), 20);
        // Centres the 20 px mark: at a height of 42 it starts 11 from the top.
        play.paint(&painter, QRect((size.width() - 20) / 2, (size.height() - 20) / 2, 20, 20));
    }
    m_pinnedPicture->setPixmap(placeholder);
    if (address.isEmpty())
        return;
    // The label may be deleted while the image is on its way, and the `QPointer` then turns null.
    QPointer<QLabel> picture(m_pinnedPicture);
    DecodeBound bound;
    bound.width = size.width() * 2;
    widgetImageCache().load(address, bound, m_pinnedPicture, [this, picture, address, size](const QImage& image, const QString&) {
        // The label is tested first, so `this` is not read once the label is gone. The address
        // test drops late images: if the pinned video changes from A to B during the load, A's
        // image finds B's address and leaves the label alone. A null image leaves the placeholder
        // in place.
        if (!picture || image.isNull() || address != m_pinnedPictureAddress)
            return;
        picture->setPixmap(playlistRoundedPicture(image, size));
    });
}

} // namespace tarvo

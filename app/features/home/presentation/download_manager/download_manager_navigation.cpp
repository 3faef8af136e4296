// What the user's moves between the manager's views become: a tab, a scope, an open playlist or
// post and back, the resets of navigating home and of a hand-off, each passed on to the ports.
#include "features/home/presentation/download_manager/download_manager_panel.h"

#include "core/config/brand_look.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include <QLineEdit>
#include <QStackedWidget>

#include <algorithm>

namespace tarvo {

// The tab alone decides the view. The open playlist is forgotten for every tab, so choosing the
// playlist tab while a playlist is open leads back to the library; an open post is not touched
// here.
void DownloadManagerPanel::activateTab(FilterTab tab)
{
    if (m_ports.selectTab)
        m_ports.selectTab(tab);
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(std::nullopt);
    m_view = tab == FilterTab::playlist ? DownloadManagerView::playlist : DownloadManagerView::history;
    m_openPlaylistKey.reset();
    refresh();
}

// Without a scope the status filters stay as they are; with one they are replaced by that scope's
// statuses. A tab other than playlist is kept.
void DownloadManagerPanel::showDownloadsScope(std::optional<DownloadHistoryQuickScope> scope)
{
    if (m_inputs.filter.selectedTab == FilterTab::playlist && m_ports.selectTab)
        m_ports.selectTab(FilterTab::all);
    if (scope && m_ports.setStatusFilters)
        m_ports.setStatusFilters(quickScopeStatuses(*scope));
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(std::nullopt);
    m_view = DownloadManagerView::history;
    m_openPlaylistKey.reset();
    refresh();
}

void DownloadManagerPanel::dropOpenPost()
{
    m_openPostKey.reset();
    m_openPostTitle.reset();
    if (m_postView) {
        // Taking a page out of a QStackedWidget does not delete it. The deletion waits for the
        // event loop, since the call may come from the view's own signal, and the pointer is
        // cleared at once so that no later step uses the dying view.
        m_body->removeWidget(m_postView);
        m_postView->deleteLater();
        m_postView = nullptr;
    }
}

void DownloadManagerPanel::openPlaylist(const PlaylistLibraryItem& item)
{
    // A post left open under the playlist would come back when the playlist closes.
    dropOpenPost();
    // Read before selectTab runs, because the port may bring new inputs that already name the
    // playlist tab.
    m_tabBeforePlaylist = m_inputs.filter.selectedTab;
    m_view = DownloadManagerView::playlist;
    m_openPlaylistKey = item.key();
    if (m_ports.selectTab)
        m_ports.selectTab(FilterTab::playlist);
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(item.key());
    refresh();
}

void DownloadManagerPanel::closePlaylist()
{
    // Opened from the tab all, a playlist closes back to the history on all. Opened from the
    // playlist tab, or with no tab remembered, it leaves view and tab alone, and the library shows
    // again.
    const bool restore = m_tabBeforePlaylist && *m_tabBeforePlaylist != FilterTab::playlist;
    m_openPlaylistKey.reset();
    if (restore)
        m_view = DownloadManagerView::history;
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(std::nullopt);
    if (restore && m_ports.selectTab)
        m_ports.selectTab(*m_tabBeforePlaylist);
    m_tabBeforePlaylist.reset();
    refresh();
}

void DownloadManagerPanel::clearManagerFilters(bool keepPlaylist)
{
    m_search->field()->clear();
    if (m_ports.clearAllFilters)
        m_ports.clearAllFilters();
    // The playlist tab is selected after the filters are cleared, so it stands whatever the
    // clearing did to the tab. The open playlist's key and context are kept in this branch.
    if (keepPlaylist || m_view == DownloadManagerView::playlist) {
        if (m_ports.selectTab)
            m_ports.selectTab(FilterTab::playlist);
        m_view = DownloadManagerView::playlist;
    } else {
        if (m_ports.setPlaylistContext)
            m_ports.setPlaylistContext(std::nullopt);
        m_view = DownloadManagerView::history;
        m_openPlaylistKey.reset();
    }
    refresh();
}

void DownloadManagerPanel::resetNavigation()
{
    // Coming back to home starts from the downloads: no open playlist or post, no playlist
    // context, and the playlist tab gives way to all.
    if (m_openPostKey)
        closeTikTokPost();
    if (m_inputs.filter.selectedTab == FilterTab::playlist && m_ports.selectTab)
        m_ports.selectTab(FilterTab::all);
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(std::nullopt);
    m_view = DownloadManagerView::history;
    m_openPlaylistKey.reset();
    // Forgotten, so that a later closePlaylist() cannot jump to a tab from before the reset.
    m_tabBeforePlaylist.reset();
    refresh();
}

void DownloadManagerPanel::revealDownloadHistoryForRequest()
{
    // The panel is drawn anew only if something covers the history. The tab is checked apart from
    // this, as it lives in the inputs and not in m_view.
    if (m_view != DownloadManagerView::history || m_openPlaylistKey || m_openPostKey) {
        if (m_openPostKey)
            closeTikTokPost();
        m_view = DownloadManagerView::history;
        m_openPlaylistKey.reset();
        m_tabBeforePlaylist.reset();
        if (m_ports.setPlaylistContext)
            m_ports.setPlaylistContext(std::nullopt);
        refresh();
    }
    if (m_inputs.filter.selectedTab == FilterTab::playlist && m_ports.selectTab)
        m_ports.selectTab(FilterTab::all);
}

QCoro::Task<> DownloadManagerPanel::synchronizeDownloadHistoryForHandoff()
{
    if (!m_search->field()->text().isEmpty())
        m_search->field()->clear();
    if (m_inputs.filter.selectedTab != FilterTab::all && m_ports.selectTab)
        m_ports.selectTab(FilterTab::all);
    if (m_inputs.filter.hasActiveFilters() && m_ports.clearAllFilters)
        m_ports.clearAllFilters();
    // Comes last, once text, tab and filters have been passed on. For a brand without a paged
    // history the task ends here without waiting; otherwise the caller's wait lasts until the
    // reload is done.
    if (brandLook(m_brand).home.pagesDownloadHistory && m_ports.refreshHistory) {
        QCoro::Task<> refreshing = m_ports.refreshHistory();
        co_await std::move(refreshing);
    }
}

// ---- a TikTok post

void DownloadManagerPanel::setPostServices(std::function<void()> onPostOpened, TikTokPostDetailView::Callbacks callbacks)
{
    m_onPostOpened = std::move(onPostOpened);
    m_postCallbacks = std::move(callbacks);
}

void DownloadManagerPanel::openTikTokPost(const GroupedItem& post)
{
    if (post.kind != GroupedItemKind::tiktokPost)
        return;
    if (m_list)
        m_list->model()->setSelectedIds({});
    if (m_onPostOpened)
        m_onPostOpened();
    // The group id is the fallback: the first download with a source selection id gives the key.
    // With ids none, "a", "b" the key is "a".
    QString key = post.groupId;
    for (const DownloadEntity& d : post.downloads)
        if (d.sourceSelectionId) {
            key = *d.sourceSelectionId;
            break;
        }
    m_openPostKey = key;
    m_openPostTitle = post.title;
    refresh();
}

// View and open playlist are left as they were, so the body returns to what the post covered.
void DownloadManagerPanel::closeTikTokPost()
{
    if (m_list)
        m_list->model()->setSelectedIds({});
    dropOpenPost();
    refresh();
}

} // namespace tarvo

namespace tarvo {

// ---- the place kept through a switch of theme or language

QVariantMap DownloadManagerPanel::place() const
{
    // Optional values are written only when set, so a missing entry means none. The two flags are
    // always written, so the map is never empty, and restorePlace() can take an empty one as
    // nothing kept.
    QVariantMap kept;
    kept.insert(QStringLiteral("playlistView"), m_view == DownloadManagerView::playlist);
    if (m_openPlaylistKey)
        kept.insert(QStringLiteral("openPlaylist"), *m_openPlaylistKey);
    if (m_tabBeforePlaylist)
        kept.insert(QStringLiteral("tabBeforePlaylist"), int(*m_tabBeforePlaylist));
    if (m_openPostKey)
        kept.insert(QStringLiteral("openPost"), *m_openPostKey);
    if (m_openPostTitle)
        kept.insert(QStringLiteral("openPostTitle"), *m_openPostTitle);
    kept.insert(QStringLiteral("filterOpen"), m_filterOpen);
    return kept;
}

void DownloadManagerPanel::restorePlace(const QVariantMap& kept)
{
    if (kept.isEmpty())
        return;
    // Tells a missing entry from an empty text: only the first becomes none.
    const auto text = [&kept](const char* name) -> std::optional<QString> {
        const QVariant value = kept.value(QLatin1String(name));
        return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    m_view = kept.value(QStringLiteral("playlistView")).toBool() ? DownloadManagerView::playlist : DownloadManagerView::history;
    m_openPlaylistKey = text("openPlaylist");
    const QVariant tab = kept.value(QStringLiteral("tabBeforePlaylist"));
    // Validity is tested rather than the number, since a tab stored as 0 is a real tab.
    m_tabBeforePlaylist = tab.isValid() ? std::optional<FilterTab>(FilterTab(tab.toInt())) : std::nullopt;
    m_openPostKey = text("openPost");
    m_openPostTitle = text("openPostTitle");
    if (kept.value(QStringLiteral("filterOpen")).toBool() != m_filterOpen)
        setFilterPanelOpen(!m_filterOpen);
    // An open playlist that the inputs do not hold is closed by refresh() on the next turn of the
    // event loop, so the library has to arrive through setInputs() before then for the playlist to
    // stay open.
    refresh();
}

} // namespace tarvo

/*
 * Builds one search pane per platform from a shared template that differs only in notifier, view,
 * data source and follow buttons. The sheet calls a pane's create function with its hooks and gets
 * back the view together with a function that takes the typed words. Those words go through the
 * view to the search, and the search's loading state goes back to the sheet through a hook.
 */
#include "shell/author_search_composition.h"

#include "core/l10n/l10n.h"

#include "features/instagram_search/presentation/instagram_author_search_view.h"
#include "features/tiktok_search/presentation/tiktok_author_search_view.h"
#include "features/youtube_search/presentation/providers/youtube_search_sheet_providers.h"

#include <QPointer>

namespace tarvo {

namespace {

// One platform's pane: its own search over the kept data source, ended with its view; in the
// sheet's following mode each row carries its follow button, shown again as following changes.
template <class Notifier, class View, class Source>
YouTubeSearchSheet::PlatformPane authorSearchPane(QString label, QString objectName, std::shared_ptr<Source> source,
                                                  typename View::Trailing (*buttons)(SheetFollowing*))
{
    YouTubeSearchSheet::PlatformPane pane;
    pane.label = std::move(label);
    pane.objectName = std::move(objectName);
    pane.create = [source, buttons](QWidget* parent, YouTubeSearchSheet::PaneHooks hooks) {
        SheetFollowing* following = hooks.following;
        auto search = std::make_shared<Notifier>(source);
        typename View::Trailing trailing;
        // Outside the following mode the pointer is null, the trailing part stays empty and
        // nothing is watched below.
        if (following)
            trailing = buttons(following);
        auto* view = new View(search, std::move(hooks.chosen), parent, std::move(trailing));
        view->setRetry(std::move(hooks.retry));
        if (following)
            watchSheetFollowing(following, view, [view] { view->refresh(); });
        // The lambda's shared pointer keeps the search alive until the view is destroyed, which is
        // when it is disposed.
        QObject::connect(view, &QObject::destroyed, [search] { search->dispose(); });
        if (hooks.searching)
            QObject::connect(search.get(), &Notifier::stateChanged, view,
                             [searching = hooks.searching](const auto& state) { searching(state.isLoading); });
        // The sheet may hold the words function longer than the view lives. Text of blanks only,
        // such as two spaces, clears the search directly; other text needs the view and is dropped
        // once that is gone.
        QPointer<View> guarded(view);
        std::function<void(QString)> words = [guarded, search](QString text) {
            if (text.trimmed().isEmpty())
                search->clear();
            else if (guarded)
                guarded->search(text);
        };
        return std::pair<QWidget*, std::function<void(QString)>>(view, words);
    };
    return pane;
}

} // namespace

QList<YouTubeSearchSheet::PlatformPane> authorSearchPanes(ProviderContainer& container)
{
    return {authorSearchPane<TikTokAuthorSearchNotifier, TikTokAuthorSearchView>(
                l10n(QStringLiteral("platforms.tiktok")), QStringLiteral("search-platform-tiktok"),
                container.readShared(tiktokAuthorSearchDataSourceProvider), &tiktokFollowButtons),
            authorSearchPane<InstagramAuthorSearchNotifier, InstagramAuthorSearchView>(
                l10n(QStringLiteral("platforms.instagram")), QStringLiteral("search-platform-instagram"),
                container.readShared(instagramAuthorSearchDataSourceProvider), &instagramFollowButtons)};
}

} // namespace tarvo

#include "shell/author_search_composition.h"

#include "features/instagram_search/presentation/instagram_author_search_view.h"
#include "features/tiktok_search/presentation/tiktok_author_search_view.h"
#include "features/youtube_search/presentation/sheet_following.h"

#include <QPointer>

namespace tarvo {

namespace {

// One platform's pane: its own search over the kept data source, ended with its view; in the
// sheet's following mode each row carries its follow button, shown again as following changes.
template <class Notifier, class View, class Source, class Author>
YouTubeSearchSheet::PlatformPane authorSearchPane(QString label, QString objectName, std::shared_ptr<Source> source,
                                                  QPushButton* (SheetFollowing::*button)(const Author&, QWidget*))
{
    YouTubeSearchSheet::PlatformPane pane;
    pane.label = std::move(label);
    pane.objectName = std::move(objectName);
    pane.create = [source, button](QWidget* parent, std::function<void(QString)> chosen, SheetFollowing* following) {
        auto search = std::make_shared<Notifier>(source);
        typename View::Trailing trailing;
        if (following) {
            QPointer<SheetFollowing> guard(following);
            trailing = [guard, button](const Author& author, QWidget* rowParent) -> QWidget* {
                return guard ? (guard.data()->*button)(author, rowParent) : nullptr;
            };
        }
        auto* view = new View(search, std::move(chosen), parent, std::move(trailing));
        if (following)
            QObject::connect(following, &SheetFollowing::changed, view, &View::refresh);
        QObject::connect(view, &QObject::destroyed, [search] { search->dispose(); });
        QPointer<View> guarded(view);
        std::function<void(QString)> words = [guarded](QString text) {
            if (guarded)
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
                QStringLiteral("TikTok"), QStringLiteral("youtube-search-sheet-tiktok"),
                container.readShared(tiktokAuthorSearchDataSourceProvider), &SheetFollowing::tiktokButton),
            authorSearchPane<InstagramAuthorSearchNotifier, InstagramAuthorSearchView>(
                QStringLiteral("Instagram"), QStringLiteral("youtube-search-sheet-instagram"),
                container.readShared(instagramAuthorSearchDataSourceProvider), &SheetFollowing::instagramButton)};
}

} // namespace tarvo

#include "shell/author_search_composition.h"

#include "features/instagram_search/presentation/instagram_author_search_view.h"
#include "features/tiktok_search/presentation/tiktok_author_search_view.h"
#include "features/youtube_search/presentation/sheet_following.h"

#include <QPointer>

namespace tarvo {

QList<YouTubeSearchSheet::PlatformPane> authorSearchPanes(ProviderContainer& container)
{
    const std::shared_ptr<TikTokAuthorSearchDataSource> tiktok = container.readShared(tiktokAuthorSearchDataSourceProvider);
    const std::shared_ptr<InstagramAuthorSearchDataSource> instagram =
        container.readShared(instagramAuthorSearchDataSourceProvider);
    YouTubeSearchSheet::PlatformPane tiktokPane;
    tiktokPane.label = QStringLiteral("TikTok");
    tiktokPane.objectName = QStringLiteral("youtube-search-sheet-tiktok");
    tiktokPane.create = [tiktok](QWidget* parent, std::function<void(QString)> chosen, SheetFollowing* following) {
        auto search = std::make_shared<TikTokAuthorSearchNotifier>(tiktok);
        TikTokAuthorSearchView::Trailing trailing;
        if (following) {
            QPointer<SheetFollowing> guard(following);
            trailing = [guard](const TikTokAuthorSearchResult& author, QWidget* rowParent) -> QWidget* {
                return guard ? guard->tiktokButton(author, rowParent) : nullptr;
            };
        }
        auto* view = new TikTokAuthorSearchView(search, std::move(chosen), parent, std::move(trailing));
        if (following)
            QObject::connect(following, &SheetFollowing::changed, view, &TikTokAuthorSearchView::refresh);
        QObject::connect(view, &QObject::destroyed, [search] { search->dispose(); });
        QPointer<TikTokAuthorSearchView> guarded(view);
        std::function<void(QString)> words = [guarded](QString text) {
            if (guarded)
                guarded->search(text);
        };
        return std::pair<QWidget*, std::function<void(QString)>>(view, words);
    };
    YouTubeSearchSheet::PlatformPane instagramPane;
    instagramPane.label = QStringLiteral("Instagram");
    instagramPane.objectName = QStringLiteral("youtube-search-sheet-instagram");
    instagramPane.create = [instagram](QWidget* parent, std::function<void(QString)> chosen, SheetFollowing* following) {
        auto search = std::make_shared<InstagramAuthorSearchNotifier>(instagram);
        InstagramAuthorSearchView::Trailing trailing;
        if (following) {
            QPointer<SheetFollowing> guard(following);
            trailing = [guard](const InstagramAuthorSearchResult& profile, QWidget* rowParent) -> QWidget* {
                return guard ? guard->instagramButton(profile, rowParent) : nullptr;
            };
        }
        auto* view = new InstagramAuthorSearchView(search, std::move(chosen), parent, std::move(trailing));
        if (following)
            QObject::connect(following, &SheetFollowing::changed, view, &InstagramAuthorSearchView::refresh);
        QObject::connect(view, &QObject::destroyed, [search] { search->dispose(); });
        QPointer<InstagramAuthorSearchView> guarded(view);
        std::function<void(QString)> words = [guarded](QString text) {
            if (guarded)
                guarded->search(text);
        };
        return std::pair<QWidget*, std::function<void(QString)>>(view, words);
    };
    return {tiktokPane, instagramPane};
}

} // namespace tarvo

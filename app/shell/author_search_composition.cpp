#include "shell/author_search_composition.h"

#include "features/instagram_search/presentation/instagram_author_search_view.h"
#include "features/tiktok_search/presentation/tiktok_author_search_view.h"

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
    tiktokPane.create = [tiktok](QWidget* parent, std::function<void(QString)> chosen) {
        auto search = std::make_shared<TikTokAuthorSearchNotifier>(tiktok);
        auto* view = new TikTokAuthorSearchView(search, std::move(chosen), parent);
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
    instagramPane.create = [instagram](QWidget* parent, std::function<void(QString)> chosen) {
        auto search = std::make_shared<InstagramAuthorSearchNotifier>(instagram);
        auto* view = new InstagramAuthorSearchView(search, std::move(chosen), parent);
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

/*
 * Wraps the sheet's web views and follow buttons in plain std::function objects that a result list
 * can call. The button makers hold SheetFollowing through a QPointer, so calling one after that
 * object is gone yields nullptr instead of a button.
 */
#include "features/youtube_search/presentation/providers/youtube_search_sheet_providers.h"

#include "features/youtube_search/presentation/sheet_following.h"
#include "features/youtube_search/presentation/video_preview_dialog.h"

#include <QPointer>
#include <QPushButton>

namespace tarvo {

std::function<QCoro::Task<WebViewFactory*>()> searchPreviewWebViews(WebViewEnvironmentService& environments)
{
    return VideoPreviewDialog::sharedWebViews(environments);
}

std::function<QWidget*(const TikTokAuthorSearchResult& author, QWidget* row)> tiktokFollowButtons(SheetFollowing* following)
{
    QPointer<SheetFollowing> guard(following);
    return [guard](const TikTokAuthorSearchResult& author, QWidget* row) -> QWidget* {
        return guard ? guard->tiktokButton(author, row) : nullptr;
    };
}

std::function<QWidget*(const InstagramAuthorSearchResult& profile, QWidget* row)> instagramFollowButtons(SheetFollowing* following)
{
    QPointer<SheetFollowing> guard(following);
    return [guard](const InstagramAuthorSearchResult& profile, QWidget* row) -> QWidget* {
        return guard ? guard->instagramButton(profile, row) : nullptr;
    };
}

void watchSheetFollowing(SheetFollowing* following, QObject* receiver, std::function<void()> callback)
{
    // The receiver is the connection's context object, so the connection ends with whichever of
    // the two objects dies first. The callback is called unchecked and must not be empty.
    QObject::connect(following, &SheetFollowing::changed, receiver, [callback] { callback(); });
}

} // namespace tarvo

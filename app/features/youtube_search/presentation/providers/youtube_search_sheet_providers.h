#pragma once

#include "core/errors/result.h"
#include "features/instagram_search/domain/entities/instagram_author_search.h"
#include "features/source_analysis/domain/entities/channel_info.h"
#include "features/tiktok_search/domain/entities/tiktok_author_search_result.h"
#include "features/youtube_channel/domain/entities/subscribed_channel.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace tarvo {

class SheetFollowing;
class WebViewEnvironmentService;
class WebViewFactory;

// What following from the search sheet takes; the composition root binds it to the followed-channel
// feature, the app's sign-in dialog and the per-page cookie files.
struct SheetFollowServices {
    std::function<QCoro::Task<Result<void>>(ChannelInfo channel)> follow;
    // The followed sources now; an empty list until they are first known.
    std::function<QList<SubscribedChannel>()> followedSources;
    std::function<void(QObject* receiver, std::function<void()> callback)> watchFollowedSources;
    // The platform's sign-in, optionally explained first; true when the user signed in.
    std::function<QCoro::Task<bool>(QWidget* context, QString platform, QString loginUrl, bool explainFirst)> signIn;
    std::function<void(QString url)> dropCookieFile;
};

// The web views a result's preview plays in: the factory of the environments' shared profile once
// it is ready; none when it cannot start.
std::function<QCoro::Task<WebViewFactory*>()> searchPreviewWebViews(WebViewEnvironmentService& environments);

// In the sheet's following mode, the follow button a TikTok author's row carries, and an Instagram
// profile's; none once the sheet's following is gone.
std::function<QWidget*(const TikTokAuthorSearchResult& author, QWidget* row)> tiktokFollowButtons(SheetFollowing* following);
std::function<QWidget*(const InstagramAuthorSearchResult& profile, QWidget* row)> instagramFollowButtons(SheetFollowing* following);

// Calls callback each time the sheet's following changes, for as long as receiver lives.
void watchSheetFollowing(SheetFollowing* following, QObject* receiver, std::function<void()> callback);

} // namespace tarvo

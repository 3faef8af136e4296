#include "features/youtube_channel/presentation/following_workspace/following_menus.h"

#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"
#include "features/youtube_channel/presentation/following_workspace/following_look.h"
#include "features/youtube_channel/presentation/following_workspace/following_rules.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace tarvo {

void popUpFollowingSourceMenu(QWidget* owner, const SubscribedChannel& source, const FollowingSourceMenuActions& actions, QWidget* anchor)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("following-source-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(l10n(QStringLiteral("followingWorkspace.openChannel")), owner, [open = actions.openSource, source] {
        if (open)
            open(source.webpageUrl);
    });
    if (FollowingRules::needsInstagramSignIn(source)) {
        const QColor ink = owner->palette().color(QPalette::WindowText);
        const bool running = actions.reconnecting;
        QAction* reconnect = menu->addAction(AppIcon::icon(QStringLiteral("lock_open"), ink, 18),
                                             l10n(QStringLiteral("following.reconnectInstagram")), owner,
                                             [run = actions.reconnect, source] { run(source); });
        reconnect->setObjectName(QStringLiteral("following-source-reconnect"));
        reconnect->setEnabled(!running);
        if (running)
            followingTurnActionRing(reconnect, ink);
    } else if (source.consecutiveFailureCount > 0) {
        const QColor ink = owner->palette().color(QPalette::WindowText);
        const bool running = actions.retrying;
        QAction* retry = menu->addAction(AppIcon::icon(QStringLiteral("refresh"), ink, 18),
                                         l10n(QStringLiteral("followingWorkspace.retryCheck")), owner,
                                         [run = actions.retry, source] { run(source); });
        retry->setObjectName(QStringLiteral("following-source-retry"));
        retry->setEnabled(!running);
        if (running)
            followingTurnActionRing(retry, ink);
    }
    menu->addAction(source.isPaused ? l10n(QStringLiteral("following.resume")) : l10n(QStringLiteral("following.pause")), owner,
                    [setPaused = actions.setPaused, source] { setPaused(source, !source.isPaused); });
    menu->addAction(l10n(QStringLiteral("followingWorkspace.watchSettings")), owner,
                    [watchSettings = actions.watchSettings, source] { watchSettings(source); });
    menu->addSeparator();
    menu->addAction(l10n(QStringLiteral("followingWorkspace.unfollow")), owner, [unfollow = actions.unfollow, source] { unfollow(source); });
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void popUpFollowingFeedMenu(QWidget* owner, const QList<SubscriptionDiscoveredItem>& visible, const FollowingFeedMenuActions& actions,
                            QWidget* anchor)
{
    const bool anyUnread = std::any_of(visible.begin(), visible.end(), [](const SubscriptionDiscoveredItem& i) {
        return i.readState == SubscriptionReadState::unread;
    });
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("following-feed-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(l10n(QStringLiteral("followingWorkspace.downloadAllUnread")), owner, actions.downloadUnread)
        ->setEnabled(anyUnread);
    menu->addAction(l10n(QStringLiteral("followingWorkspace.downloadRecent")), owner, actions.downloadRecent);
    menu->addAction(l10n(QStringLiteral("followingWorkspace.markAllSeen")), owner, [markSeen = actions.markSeen, visible] {
        QList<qint64> ids;
        for (const SubscriptionDiscoveredItem& item : visible)
            if (item.readState == SubscriptionReadState::unread)
                ids << item.id;
        markSeen(ids);
    })->setEnabled(anyUnread);
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

} // namespace tarvo

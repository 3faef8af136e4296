#pragma once

#include "core/errors/result.h"
#include "features/source_analysis/domain/entities/channel_info.h"
#include "features/youtube_channel/domain/entities/subscribed_channel.h"
#include "features/instagram_search/domain/entities/instagram_author_search.h"
#include "features/tiktok_search/domain/entities/tiktok_author_search_result.h"
#include "features/source_analysis/domain/entities/youtube_search_result.h"
#include "features/youtube_search/presentation/providers/youtube_search_sheet_providers.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class QPushButton;
class QWidget;

namespace tarvo {

// The follow buttons of the sheet's following mode and the follow behind them: one follow per key
// at a time, a sign-in offered once for a login failure with a single retry, and one message when
// it fails. Lives as long as its sheet.
class SheetFollowing : public QObject {
    Q_OBJECT
public:
    SheetFollowing(SheetFollowServices services, QWidget* sheet);

    // "youtube:" and the result's channel id (else its id).
    static QString youtubeKey(const YouTubeSearchResult& result);
    static QString tiktokKey(const QString& uniqueId) { return QStringLiteral("tiktok:") + uniqueId.toLower(); }
    static QString instagramKey(const QString& userName) { return QStringLiteral("instagram:") + userName.toLower(); }
    static bool isYouTubeFollowed(const YouTubeSearchResult& result, const QList<SubscribedChannel>& sources);
    static bool isTikTokFollowed(const QString& uniqueId, const QString& profileUrl, const QList<SubscribedChannel>& sources);
    static bool isInstagramFollowed(const QString& userName, const QString& profileUrl, const QList<SubscribedChannel>& sources);
    // The followed source a YouTube result becomes.
    static ChannelInfo youtubeDescription(const YouTubeSearchResult& result);
    static ChannelInfo tiktokDescription(const TikTokAuthorSearchResult& author);
    static ChannelInfo instagramDescription(const InstagramAuthorSearchResult& profile);
    static bool isAuthFailure(const QString& exceptionText);
    static QString followFailureMessage(const QString& exceptionText);

    // The row's follow button: Follow, a spinner while its follow runs, or a disabled Following (or
    // the disabled label, when given).
    QPushButton* youtubeButton(const YouTubeSearchResult& result, QWidget* parent);
    // A private account cannot be followed: its button says so and does nothing.
    QPushButton* tiktokButton(const TikTokAuthorSearchResult& author, QWidget* parent);
    QPushButton* instagramButton(const InstagramAuthorSearchResult& profile, QWidget* parent);
    QPushButton* followButton(const QString& key, bool followed, ChannelInfo description,
                              std::optional<QString> disabledLabel, QWidget* parent);
    bool isInProgress(const QString& key) const { return m_inProgress.contains(key); }
    QList<SubscribedChannel> followedSources() const;
    QCoro::Task<> runFollow(QString key, ChannelInfo description);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<Result<void>> attempt(ChannelInfo description);

    SheetFollowServices m_services;
    QPointer<QWidget> m_sheet;
    QSet<QString> m_inProgress;
};

} // namespace tarvo

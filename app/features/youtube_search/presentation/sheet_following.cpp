/*
 * Builds the follow buttons of search results and runs the follow behind them. A button is made
 * for the state of that moment and is not updated afterwards; the changed() signal tells listeners
 * to build the buttons anew. A click starts the runFollow() coroutine, which marks the source's
 * key as in progress, tries to follow, and after a sign-in tries once more. The sheet may be
 * closed during any of its waits, so it checks for that after each one.
 */
#include "features/youtube_search/presentation/sheet_following.h"

#include "core/config/brand_config.h"
#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/theme/color_scheme.h"
#include "core/utils/platform_detector.h"
#include "core/utils/video_platform.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/turning_ring.h"
#include "features/youtube_channel/domain/entities/followed_source_identity.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>

namespace tarvo {

namespace {

// Finds the first path segment that starts with "@" and returns it without the sign:
// "/@name/videos" gives "name". A lone "@" is passed over, and an address that is invalid or has
// no such segment gives an empty string, which sheetHandleMatches() takes as no match.
QString sheetHandleFromUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return QString();
    for (const QString& segment : parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (segment.startsWith(QLatin1Char('@')) && segment.size() > 1)
            return segment.mid(1);
    return QString();
}

// A missing or blank channel id falls back to the result's own id. The key, the followed test and
// the description all use this function, so they agree on which source is meant.
QString sheetChannelIdOf(const YouTubeSearchResult& result)
{
    const QString channelId = result.channelId.value_or(QString()).trimmed();
    return channelId.isEmpty() ? result.id.trimmed() : channelId;
}

// The list of followed sources mixes platforms, and the same handle may exist on several of them,
// so every match is tied to one platform first.
bool sheetSamePlatform(const SubscribedChannel& source, FollowedSourcePlatform platform)
{
    return FollowedSourceIdentity::platformOf(source.channelId) == platform;
}

// The stored handle is compared with its leading "@", the name is given without it, and case does
// not count: "@Name" matches "name". A source without a handle does not match.
bool sheetHandleMatches(const SubscribedChannel& source, const QString& name)
{
    return source.channelHandle && !name.isEmpty()
           && source.channelHandle->toLower() == QStringLiteral("@") + name.toLower();
}

} // namespace

// The sheet is also the QObject parent, so this object is destroyed with it. Any change in the
// followed sources is passed on as changed().
SheetFollowing::SheetFollowing(SheetFollowServices services, QWidget* sheet)
    : QObject(sheet), m_services(std::move(services)), m_sheet(sheet)
{
    if (m_services.watchFollowedSources)
        m_services.watchFollowedSources(this, [this] { Q_EMIT changed(); });
}

// The platform prefix keeps equal ids on different platforms apart in the set of follows in
// progress.
QString SheetFollowing::youtubeKey(const YouTubeSearchResult& result) { return QStringLiteral("youtube:") + sheetChannelIdOf(result); }

// Either the channel id, compared exactly, or the handle in the result's address, compared without
// case, is enough.
bool SheetFollowing::isYouTubeFollowed(const YouTubeSearchResult& result, const QList<SubscribedChannel>& sources)
{
    const QString channelId = sheetChannelIdOf(result);
    const QString handle = sheetHandleFromUrl(result.url);
    for (const SubscribedChannel& source : sources)
        if (sheetSamePlatform(source, FollowedSourcePlatform::youtube)
            && (source.channelId == channelId || sheetHandleMatches(source, handle)))
            return true;
    return false;
}

// The address is compared only when there is one; otherwise an author without an address would
// match any source that has none either. The addresses are compared whole, and where they differ
// the handle can still decide.
bool SheetFollowing::isTikTokFollowed(const QString& uniqueId, const QString& profileUrl, const QList<SubscribedChannel>& sources)
{
    for (const SubscribedChannel& source : sources)
        if (sheetSamePlatform(source, FollowedSourcePlatform::tiktok)
            && ((!profileUrl.isEmpty() && source.webpageUrl.toLower() == profileUrl.toLower()) || sheetHandleMatches(source, uniqueId)))
            return true;
    return false;
}

// Follows the same rule as the TikTok test: a non-empty address or the handle, without regard to
// case.
bool SheetFollowing::isInstagramFollowed(const QString& userName, const QString& profileUrl,
                                         const QList<SubscribedChannel>& sources)
{
    for (const SubscribedChannel& source : sources)
        if (sheetSamePlatform(source, FollowedSourcePlatform::instagram)
            && ((!profileUrl.isEmpty() && source.webpageUrl.toLower() == profileUrl.toLower()) || sheetHandleMatches(source, userName)))
            return true;
    return false;
}

ChannelInfo SheetFollowing::youtubeDescription(const YouTubeSearchResult& result)
{
    ChannelInfo info;
    info.id = sheetChannelIdOf(result);
    const QString channel = result.channel.value_or(QString()).trimmed();
    info.title = channel.isEmpty() ? result.title.trimmed() : channel;
    info.thumbnail = result.thumbnail;
    // More than a link to show: runFollow() detects the platform, and with it the sign-in page,
    // from this address.
    info.webpageUrl = result.url;
    return info;
}

ChannelInfo SheetFollowing::tiktokDescription(const TikTokAuthorSearchResult& author)
{
    ChannelInfo info;
    info.id = author.id;
    info.title = author.nickname;
    info.uploader = author.nickname;
    info.uploaderId = author.uniqueId;
    info.thumbnail = author.avatarUrl;
    info.description = author.signature;
    info.subscriberCount = author.followerCount;
    info.videoCount = author.videoCount;
    info.webpageUrl = author.profileUrl;
    return info;
}

ChannelInfo SheetFollowing::instagramDescription(const InstagramAuthorSearchResult& profile)
{
    ChannelInfo info;
    // The id is lowercased while the name keeps its case elsewhere: "Some.Name" gives the id
    // "some.name" and the title "@Some.Name".
    info.id = profile.username.toLower();
    info.title = QStringLiteral("@") + profile.username;
    info.uploader = info.title;
    info.uploaderId = profile.username;
    info.webpageUrl = profile.profileUrl;
    return info;
}

// A plain substring test on the lowercased text, since the failure comes as words and not as a
// code: "HTTP 401" passes by its number alone.
bool SheetFollowing::isAuthFailure(const QString& exceptionText)
{
    const QString text = exceptionText.toLower();
    for (const char* marker : {"login", "auth", "401", "session"})
        if (text.contains(QLatin1String(marker)))
            return true;
    return false;
}

// A sign-in message needs both a sign-in marker and the platform's name in the text. "Instagram
// login required" gets the Instagram message, while "login required" alone gets the general one.
QString SheetFollowing::followFailureMessage(const QString& exceptionText)
{
    const QString text = exceptionText.toLower();
    if (isAuthFailure(exceptionText) && text.contains(QLatin1String("instagram")))
        return l10n(QStringLiteral("search.followSignInInstagram"));
    if (isAuthFailure(exceptionText) && text.contains(QLatin1String("tiktok")))
        return l10n(QStringLiteral("search.followSignInTikTok"));
    return l10n(QStringLiteral("search.followFailedCreator"));
}

// Asked again for each button, so a rebuilt row sees the current list. Without the service the
// list is empty and nothing counts as followed.
QList<SubscribedChannel> SheetFollowing::followedSources() const
{
    return m_services.followedSources ? m_services.followedSources() : QList<SubscribedChannel>();
}

QPushButton* SheetFollowing::youtubeButton(const YouTubeSearchResult& result, QWidget* parent)
{
    return followButton(youtubeKey(result), isYouTubeFollowed(result, followedSources()), youtubeDescription(result),
                        std::nullopt, parent);
}

QPushButton* SheetFollowing::tiktokButton(const TikTokAuthorSearchResult& author, QWidget* parent)
{
    const std::optional<QString> privateLabel =
        author.isPrivate ? std::optional<QString>(l10n(QStringLiteral("youtubeSearch.private"))) : std::nullopt;
    return followButton(tiktokKey(author.uniqueId), isTikTokFollowed(author.uniqueId, author.profileUrl, followedSources()),
                        tiktokDescription(author), privateLabel, parent);
}

QPushButton* SheetFollowing::instagramButton(const InstagramAuthorSearchResult& profile, QWidget* parent)
{
    return followButton(instagramKey(profile.username),
                        isInstagramFollowed(profile.username, profile.profileUrl, followedSources()),
                        instagramDescription(profile), std::nullopt, parent);
}

// The states are tested in order: followed or disabled by a label, then in progress, then ready to
// be clicked. Only the last gets a click handler. The button belongs to the given parent.
QPushButton* SheetFollowing::followButton(const QString& key, bool followed, ChannelInfo description,
                                          std::optional<QString> disabledLabel, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    // Colons become hyphens in the object name: "youtube:abc" gives "follow-youtube-abc".
    button->setObjectName(QStringLiteral("follow-") + QString(key).replace(QLatin1Char(':'), QLatin1Char('-')));
    button->setFixedSize(112, 40);
    button->setAutoDefault(false);
    if (followed || disabledLabel) {
        // A given label wins over the "following" text, so a private author shows as private even
        // when already followed.
        button->setText(disabledLabel.value_or(l10n(QStringLiteral("navigation.following"))));
        button->setEnabled(false);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: 8px; }"));
        return button;
    }
    // A row rebuilt while its follow is running gets a disabled button with a turning ring, so the
    // progress outlives the button that was clicked.
    if (m_inProgress.contains(key)) {
        button->setEnabled(false);
        auto* line = new QHBoxLayout(button);
        auto* ring = new TurningRing(2, 1.5, button);
        ring->setFixedSize(16, 16);
        line->addWidget(ring, 0, Qt::AlignCenter);
        return button;
    }
    button->setText(l10n(QStringLiteral("youtubeSearch.follow")));
    // Filled in the brand's colour: the one action of the row.
    const bool dark = parent && parent->palette().color(QPalette::Window).lightness() < 128;
    const AppColorScheme& scheme = dark ? AppColorScheme::dark(BrandConfig::current().brand())
                                        : AppColorScheme::light(BrandConfig::current().brand());
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; "
                                         "font-weight: 600; }")
                              .arg(QColor::fromRgb(scheme.primary).name(), QColor::fromRgb(scheme.onPrimary).name()));
    // The key and description are captured by value, as the search result they came from may be
    // gone by the time of the click.
    connect(button, &QPushButton::clicked, this,
            [this, key, description] { QCoro::connect(runFollow(key, description), this, [] {}); });
    return button;
}

// A missing service becomes a failed result, so the caller handles it like any other failure.
QCoro::Task<Result<void>> SheetFollowing::attempt(ChannelInfo description)
{
    if (!m_services.follow)
        co_return Result<void>::failure(Exception(QStringLiteral("Following is not available")));
    QCoro::Task<Result<void>> following = m_services.follow(std::move(description));
    co_return co_await following;
}

// The parameters are taken by value so that the coroutine keeps its own copies: changed() may lead
// a listener to rebuild the rows and destroy the clicked button together with its captures.
QCoro::Task<> SheetFollowing::runFollow(QString key, ChannelInfo description)
{
    // A second start for the same key ends here, which covers a click on a button not yet rebuilt.
    if (m_inProgress.contains(key))
        co_return;
    QPointer<SheetFollowing> self(this);
    m_inProgress.insert(key);
    Q_EMIT changed();
    // Ends the progress and has the rows rebuilt. Each outcome reached while the sheet is there
    // must pass through it; a key left in the set would keep the ring turning and block later
    // attempts.
    const auto finish = [self, key] {
        if (self && self->m_sheet) {
            self->m_inProgress.remove(key);
            Q_EMIT self->changed();
        }
    };
    try {
        QCoro::Task<Result<void>> first = attempt(description);
        Result<void> outcome = co_await first;
        // The guard is tested before m_sheet because reading that member needs this object to be
        // alive. The same holds after each later wait.
        if (!self || !m_sheet)
            co_return;
        if (outcome.isSuccess()) {
            finish();
            co_return;
        }
        // The failure's whole text: a status code or the kind of failure may say a sign-in is
        // wanted where its message does not.
        QString failure = outcome.exceptionOrNull() ? outcome.exceptionOrNull()->toString() : QString();
        const VideoPlatform platform = PlatformDetector::detectPlatform(description.webpageUrl);
        const std::optional<QString> loginUrl = PlatformDetector::getLoginUrl(platform);
        // A sign-in is offered only when the failure reads like one, the platform has a login
        // address and the service is bound. Otherwise the first failure is reported directly.
        if (isAuthFailure(failure) && loginUrl && m_services.signIn) {
            QCoro::Task<bool> asking = m_services.signIn(m_sheet, videoPlatformName(platform), *loginUrl, true);
            const bool signedIn = co_await asking;
            if (!self || !m_sheet)
                co_return;
            if (signedIn) {
                // The next attempt reads the new cookies.
                if (m_services.dropCookieFile)
                    m_services.dropCookieFile(description.webpageUrl);
                // The only retry: a second sign-in failure does not ask again.
                QCoro::Task<Result<void>> again = attempt(description);
                const Result<void> retried = co_await again;
                if (!self || !m_sheet)
                    co_return;
                if (retried.isSuccess()) {
                    finish();
                    co_return;
                }
                // From here the message describes the retry's failure; after a declined sign-in it
                // still describes the first one.
                failure = retried.exceptionOrNull() ? retried.exceptionOrNull()->toString() : QString();
            }
        }
        AppSnackBar::error(m_sheet, followFailureMessage(failure));
        finish();
    } catch (...) {
        // An exception must not leave the key in progress either; it is then passed on to whoever
        // holds the task.
        finish();
        throw;
    }
}

} // namespace tarvo

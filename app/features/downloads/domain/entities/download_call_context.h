#pragma once

#include "core/utils/platform_detector.h"
#include "core/utils/url_normalizer.h"
#include "features/downloads/domain/entities/download_source_identity_scope.h"
#include "features/downloads/domain/entities/playlist_context_entry.h"
#include "features/downloads/domain/entities/sniff_context.h"

#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

// The organisation a chain files its downloads under: the collection each new record is
// assigned to and the user playlist it joins. The library owns it; the record layer only reads it
// when it inserts a row outside the vault.
class DownloadOrganizationScope {
public:
    virtual ~DownloadOrganizationScope() = default;
    // The collection the new record goes into; none: the library root.
    virtual std::optional<QString> collectionId() const = 0;
    virtual std::optional<QString> userPlaylistId() const = 0;
    // A user playlist to create with the first download, and its title.
    virtual std::optional<QString> newUserPlaylistId() const = 0;
    virtual std::optional<QString> newUserPlaylistTitle() const = 0;
};

// One link as a start classified it: its platform and its normal form, worked out once and read
// by every step of the start instead of working them out again.
struct ClassifiedLink {
    QString url;
    VideoPlatform platform = VideoPlatform::unknown;
    QString normalizedUrl;
    bool operator==(const ClassifiedLink&) const = default;

    static ClassifiedLink of(const QString& url)
    {
        return ClassifiedLink{url, PlatformDetector::detectPlatform(url), UrlNormalizer::normalize(url)};
    }
    // Whether another link names the same media, as UrlNormalizer::same tells it.
    bool sameAs(const QString& other) const
    {
        return !normalizedUrl.isEmpty() && normalizedUrl == UrlNormalizer::normalize(other);
    }
};

// What one download request carries from where it was asked for down to the engine that runs it:
// the browser's view of the media URL the chain works on, and the TikTok post identity of the
// records it creates. It is handed down by value, so two chains running at once never see each
// other's values, and work a chain starts later sees what the chain had when it started it.
struct DownloadCallContext {
    std::optional<ScopedSniffContext> sniff;
    std::optional<DownloadSourceIdentityScope> sourceIdentity;
    // The group of the download this chain creates for one URL; an inner one hides an outer one.
    std::optional<ScopedPlaylistContext> playlist;
    // The organisation in force; an inner one hides an outer one. Shared by every download the
    // chain starts, so a batch creates its new collection once.
    std::shared_ptr<DownloadOrganizationScope> organization;
    // The link as the start classified it, so that the steps below do not classify the same
    // link again.
    std::optional<ClassifiedLink> link;

    bool operator==(const DownloadCallContext&) const = default;

    // The context below a step that works on url with the browser's view context; an empty url
    // leaves it as it was.
    DownloadCallContext withSniffContext(const QString& url, const SniffContext& context) const
    {
        DownloadCallContext next = *this;
        if (!url.isEmpty())
            next.sniff = ScopedSniffContext{url, context};
        return next;
    }

    DownloadCallContext withSourceIdentity(const DownloadSourceIdentityScope& scope) const
    {
        DownloadCallContext next = *this;
        next.sourceIdentity = scope;
        return next;
    }

    // The context of one start of a TikTok post, under a fresh selection id.
    DownloadCallContext forTikTokPost(const QString& url) const
    {
        return withSourceIdentity(DownloadSourceIdentityScope::forTikTokPost(url));
    }

    DownloadCallContext withPlaylistContext(const QString& url, const PlaylistContextEntry& entry) const
    {
        DownloadCallContext next = *this;
        next.playlist = ScopedPlaylistContext{url, entry};
        return next;
    }

    DownloadCallContext withOrganization(std::shared_ptr<DownloadOrganizationScope> scope) const
    {
        DownloadCallContext next = *this;
        next.organization = std::move(scope);
        return next;
    }

    // The context below a start that classified a link.
    DownloadCallContext withClassifiedLink(ClassifiedLink classified) const
    {
        DownloadCallContext next = *this;
        next.link = std::move(classified);
        return next;
    }

    // The context below a step that works on url: the link it carries when it is this very one,
    // else url classified now (a redirect or an expanded short link is a link of its own).
    DownloadCallContext classifying(const QString& url) const
    {
        return carries(url) ? *this : withClassifiedLink(ClassifiedLink::of(url));
    }

    bool hasSourceIdentity() const { return sourceIdentity.has_value(); }

    // The platform carried for exactly this URL, else the URL classified now.
    VideoPlatform platformOf(const QString& url) const
    {
        return carries(url) ? link->platform : PlatformDetector::detectPlatform(url);
    }

    // The normal form carried for exactly this URL, else the URL's normal form now.
    QString normalizedUrlOf(const QString& url) const
    {
        return carries(url) ? link->normalizedUrl : UrlNormalizer::normalize(url);
    }

    bool carries(const QString& url) const { return link && link->url == url; }

    // The chain's own sniff context when it is bound to exactly this URL.
    const SniffContext* sniffFor(const QString& url) const
    {
        return sniff && sniff->url == url ? &sniff->context : nullptr;
    }
};

} // namespace tarvo

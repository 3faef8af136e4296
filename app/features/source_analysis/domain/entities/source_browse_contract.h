#pragma once

#include "core/errors/app_exception.h"
#include "core/errors/result.h"
#include "core/utils/source_input_hint.h"
#include "core/utils/video_platform.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tarvo {

// How a source's listing behaves over time.
enum class SourceStability { fixed, invocationSnapshot, dynamic };

// What a user may do with a browse result; consumers only test membership.
enum class SourceCapability {
    page,
    select,
    directDownload,
    downloadEntire,
    openChild,
    unknownTotal,
    watchLive,
    authenticationRecovery,
};

// What one listed entry is. The order is fixed: the source dialog labels entries by it.
enum class SourceEntryKind { media, collection, publisher, unavailable };

enum class SourceEntryAvailability { available, unavailable, unknown };

enum class SourceBrowseFailureKind { authenticationRequired, sourceUnavailable };

// Which browse step failed; the browse session sets it, never an adapter.
enum class SourceBrowseFailureScope { initial, page, tab };

// How the anchored video of a playlist link relates to the loaded page.
enum class PlaylistAnchorReconciliation { unanchored, trustedIndex, pinnedAnchorRequired };

// The outcome of one probe. The order is fixed.
enum class SourceProbeState { resolved, failed, anchorFallbackRequired, unsupported, stale };

// The text a source execution stores for a kind ("single_media", "fixed_collection", ...).
QString sourceKindText(SourceKind kind);

// The availability texts that make a listed media impossible to download.
bool isUnavailableAvailabilityText(const std::optional<QString>& text);

struct SourcePublisher {
    QString name;
    bool operator==(const SourcePublisher&) const = default;
};

// One listed entry of a source.
struct SourceBrowseEntry {
    VideoPlatform platform = VideoPlatform::unknown;
    SourceEntryKind kind = SourceEntryKind::media;
    QString id;
    // What to analyse when the entry is downloaded.
    QString sourceUrl;
    QString url;
    QString title;
    std::optional<QString> thumbnailUrl;
    std::optional<SourcePublisher> publisher;
    std::optional<QDate> uploadDate;
    // 1-based position in the listing; 0 for a placeholder without index.
    int position = 0;
    SourceEntryAvailability availability = SourceEntryAvailability::available;
    std::optional<QString> unavailableReason;
    std::optional<QString> liveStatus;
    std::optional<QDateTime> releaseTimestamp;
    std::optional<QString> availabilityText;
    bool operator==(const SourceBrowseEntry&) const = default;
};

struct SourcePage {
    QList<SourceBrowseEntry> entries;
    int pageNumber = 1;
    int pageSize = 20;
    std::optional<QString> nextCursor;
    // Absent is not false: another page may still exist.
    std::optional<bool> hasMore;
    bool operator==(const SourcePage&) const = default;
};

// One page request to an adapter.
struct SourceBrowseRequest {
    static constexpr int kPageSize = 20;
    SourceInputHint hint;
    int pageSize = kPageSize;
    int pageNumber = 1;
    std::optional<QString> cursor;
    std::optional<QString> proxyUrl;
    bool operator==(const SourceBrowseRequest&) const = default;
};

// A probed source with one page of its entries.
struct SourceBrowseResult {
    VideoPlatform platform = VideoPlatform::unknown;
    SourceKind kind = SourceKind::unknown;
    SourceStability stability = SourceStability::fixed;
    std::optional<QString> canonicalId;
    QString sourceUrl;
    std::optional<QString> canonicalUrl;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> thumbnailUrl;
    std::optional<SourcePublisher> publisher;
    std::optional<int> totalCount;
    std::optional<SourceAnchor> anchor;
    std::optional<PlaylistAnchorReconciliation> anchorReconciliation;
    std::optional<SourceBrowseEntry> pinnedAnchorEntry;
    SourcePage page;
    QSet<SourceCapability> capabilities;
    bool operator==(const SourceBrowseResult&) const = default;

    bool can(SourceCapability capability) const { return capabilities.contains(capability); }
};

// The identity of a picked media. A caller without a site id uses "url:" and the media's link.
struct SourceSelectionKey {
    VideoPlatform platform = VideoPlatform::unknown;
    QString mediaId;
    bool operator==(const SourceSelectionKey&) const = default;

    static SourceSelectionKey forUrl(VideoPlatform platform, const QString& url);
    bool hasSiteId() const { return !mediaId.startsWith(QLatin1String("url:")); }
};

size_t qHash(const SourceSelectionKey& key, size_t seed = 0);

// One media picked for download.
struct SourceSelectedEntry {
    SourceSelectionKey key;
    // What to analyse for the download; acceptance refuses a blank one.
    QString sourceUrl;
    std::optional<QString> url;
    std::optional<QString> title;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> publisherName;
    int position = 0;
    std::optional<QString> liveStatus;
    std::optional<QDateTime> releaseTimestamp;
    std::optional<QString> availabilityText;
    bool hasStableMediaIdentity = false;
    SourceInputScope scope = SourceInputScope::defaultScope;
    bool operator==(const SourceSelectedEntry&) const = default;

    // A pick made from a listed entry, in the listing the session shows.
    static SourceSelectedEntry fromBrowseEntry(const SourceBrowseEntry& entry, SourceInputScope scope);
};

// The user's picks, each media once: the first pick of a key wins, in the order given.
class SourceExplicitSelection {
public:
    SourceExplicitSelection() = default;
    explicit SourceExplicitSelection(const QList<SourceSelectedEntry>& entries);

    const QList<SourceSelectedEntry>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool operator==(const SourceExplicitSelection&) const = default;

private:
    QList<SourceSelectedEntry> m_entries;
};

// A browse failure the adapter recognised; its message is shown to the user as it stands.
class SourceBrowseException : public Exception {
public:
    SourceBrowseException(SourceBrowseFailureKind kind, QString message);

    SourceBrowseFailureKind kind() const { return m_kind; }
    QString toString() const override;
    bool equals(const Exception& other) const override;
    std::shared_ptr<const Exception> clone() const override;
    [[noreturn]] void raise() const override;

private:
    SourceBrowseFailureKind m_kind;
};

// Lists one kind of source page by page.
class SourceBrowseAdapter {
public:
    virtual ~SourceBrowseAdapter() = default;
    // Decided from the hint's platform, kinds and probeability alone; no side effects.
    virtual bool supports(const SourceInputHint& hint) const = 0;
    // Loads request.pageNumber (continuing from request.cursor when given). A recognised
    // failure is a SourceBrowseException; anything else is the failure of the service called.
    virtual QCoro::Task<Result<SourceBrowseResult>> probe(SourceBrowseRequest request) = 0;
};

} // namespace tarvo

#pragma once

// A browse adapter over a made-up listing that tests of the browse session and the source dialog
// steer: 20 videos a page per tab ("<scope number>-<position>"; a channel root is the videos tab,
// 1), cursors "c<next page>"; position 3 is unavailable and position 4 a playlist row. Pages can
// be made to fail, positions to repeat another id.
#include "core/utils/platform_detector.h"
#include "features/source_analysis/domain/entities/source_browse_contract.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace tarvo::test {

class ScriptedListingAdapter : public SourceBrowseAdapter {
public:
    QList<SourceBrowseRequest> requests;
    QSet<int> failingPages;
    QHash<int, QString> repeated; // position -> id shown there instead
    bool openChild = false;
    int lastPage = 1000;
    // The source's own record as a probe reads it; none: a listing that names nothing more.
    std::optional<QString> canonicalId;
    std::optional<SourcePublisher> publisher;
    std::optional<int> totalCount;
    SourceKind kind = SourceKind::channel;
    // A listing without a single entry (an author without posts).
    bool emptyListing = false;
    // Positions listed as upcoming streams, starting at the time given.
    QHash<int, std::optional<QDateTime>> upcoming;

    bool supports(const SourceInputHint&) const override { return true; }
    QCoro::Task<Result<SourceBrowseResult>> probe(SourceBrowseRequest request) override
    {
        requests << request;
        if (failingPages.contains(request.pageNumber))
            co_return Result<SourceBrowseResult>::failure(Exception(QStringLiteral("page %1 failed").arg(request.pageNumber)));
        SourceBrowseResult result;
        // The site the address names, as a probe of it reads it (YouTube for any other).
        const VideoPlatform named = PlatformDetector::detectPlatform(request.hint.input);
        result.platform = named == VideoPlatform::unknown ? VideoPlatform::youtube : named;
        result.kind = kind;
        result.sourceUrl = request.hint.input;
        result.title = QStringLiteral("Listing");
        result.canonicalId = canonicalId;
        if (canonicalId)
            result.canonicalUrl = QStringLiteral("https://www.youtube.com/channel/") + *canonicalId;
        result.publisher = publisher;
        result.totalCount = totalCount;
        result.page.pageNumber = request.pageNumber;
        result.page.hasMore = request.pageNumber < lastPage;
        if (request.pageNumber < lastPage)
            result.page.nextCursor = QStringLiteral("c%1").arg(request.pageNumber + 1);
        result.capabilities = {SourceCapability::page, SourceCapability::select};
        if (openChild)
            result.capabilities.insert(SourceCapability::openChild);
        const QString tab = QString::number(int(request.hint.scope));
        for (int i = 0; i < (emptyListing ? 0 : 20); ++i) {
            const int position = (request.pageNumber - 1) * 20 + i + 1;
            SourceBrowseEntry entry;
            entry.platform = VideoPlatform::youtube;
            entry.id = repeated.value(position, tab + QStringLiteral("-%1").arg(position));
            entry.url = QStringLiteral("https://www.youtube.com/watch?v=") + entry.id;
            entry.sourceUrl = entry.url;
            entry.position = position;
            if (position == 3)
                entry.availability = SourceEntryAvailability::unavailable;
            if (position == 4) {
                entry.kind = SourceEntryKind::collection;
                entry.url = QStringLiteral("https://www.youtube.com/playlist?list=PLchild");
            }
            if (upcoming.contains(position)) {
                entry.liveStatus = QStringLiteral("is_upcoming");
                entry.releaseTimestamp = upcoming.value(position);
            }
            result.page.entries << entry;
        }
        co_return Result<SourceBrowseResult>::success(result);
    }
};


// An author whose listing needs a signed-in session until the test signs in.
class SignedOutAuthorAdapter : public SourceBrowseAdapter {
public:
    std::shared_ptr<ScriptedListingAdapter> listing = std::make_shared<ScriptedListingAdapter>();
    bool signedIn = false;
    int probes = 0;
    bool supports(const SourceInputHint&) const override { return true; }
    QCoro::Task<Result<SourceBrowseResult>> probe(SourceBrowseRequest request) override
    {
        ++probes;
        if (!signedIn)
            co_return Result<SourceBrowseResult>::failure(
                SourceBrowseException(SourceBrowseFailureKind::authenticationRequired, QStringLiteral("Log in first")));
        QCoro::Task<Result<SourceBrowseResult>> listed = listing->probe(request);
        co_return co_await std::move(listed);
    }
};

} // namespace tarvo::test

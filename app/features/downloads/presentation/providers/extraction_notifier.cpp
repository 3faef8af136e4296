/*
 * Runs one analysis request at a time as a state machine: a claim, the running analysis, a wait
 * for the decision, and a wait until the resulting download shows up in the list. Transitions
 * build a whole new state and pass it through one setter, which publishes it only when it differs.
 * The three busy flags keep a second request out. A generation counter, raised by a claim, a start
 * and a cancel, lets the suspended analysis notice on resuming that it has been superseded. Going
 * back to idle frees the slot and drops the link, metadata and baseline together.
 */
#include "features/downloads/presentation/providers/extraction_notifier.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/utils/url_normalizer.h"
#include "features/downloads/domain/services/download_referer_holder.h"

#include <QCoroFuture>

namespace tarvo {

namespace {

std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Blank offers never erase what is known. With "A" present, an offer of " B " gives "B", or keeps
// "A" when onlyIfMissing is set; an offer of "  " keeps "A" either way. A present but empty text
// counts as missing.
std::optional<QString> refined(const std::optional<QString>& present, const std::optional<QString>& offered,
                               bool onlyIfMissing)
{
    const std::optional<QString> next = trimmedOrNone(offered);
    if (!next)
        return present;
    if (onlyIfMissing && present && !present->isEmpty())
        return present;
    return next;
}

} // namespace

const ExtractionState& ExtractionState::idle()
{
    static const ExtractionState kIdle;
    return kIdle;
}

bool ExtractionState::hasMaterializedDownload(const DownloadList& downloads) const
{
    if (!isAwaitingHandoff || !url)
        return false;
    // The expected id is tested before the baseline, so a row that existed when the request began
    // still counts if it was named explicitly. With baseline {1, 2} and expected id 2, row 2
    // matches; without an expected id, only a row outside the baseline with the same link does,
    // such as a new row 3.
    for (const DownloadEntity& d : downloads) {
        if (expectedDownloadId && d.id == *expectedDownloadId)
            return true;
        if (baselineDownloadIds.contains(d.id))
            continue;
        if (UrlNormalizer::same(d.url, url) || UrlNormalizer::same(d.sourceUrl, url))
            return true;
    }
    return false;
}

ExtractionNotifier::ExtractionNotifier(Analysis analysis, QObject* parent)
    : QObject(parent), m_analysis(std::move(analysis)), m_state(ExtractionState::idle())
{
}

// The state is stored before the signal goes out, so a slot that reads state() sees the new value.
// An equal state emits nothing, which makes repeated resets to idle silent.
void ExtractionNotifier::setState(ExtractionState next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged(m_state);
}

bool ExtractionNotifier::tryBeginRequest(const QString& url, const Provisional& provisional,
                                         const QSet<qint64>& baselineDownloadIds, ExtractionOwner owner)
{
    if (m_state.isBusy())
        return false;
    ++m_generation;
    ExtractionState next;
    next.isResolvingRequest = true;
    next.url = url;
    next.owner = owner;
    next.provisionalThumbnail = provisional.thumbnail;
    next.provisionalTitle = provisional.title;
    next.provisionalUploader = provisional.uploader;
    next.baselineDownloadIds = baselineDownloadIds;
    setState(std::move(next));
    return true;
}

bool ExtractionNotifier::isRequestActive(const QString& url, std::optional<quint64> generation) const
{
    if (generation && *generation != m_generation)
        return false;
    return m_state.isResolvingRequest && UrlNormalizer::same(m_state.url, url);
}

void ExtractionNotifier::finishRequest(const QString& url, std::optional<quint64> generation)
{
    if (isRequestActive(url, generation))
        setState(ExtractionState::idle());
}

// Reads the owner, and by default the link, from the current state, so it has to run before a
// reset to idle. Only browser requests whose link is an HLS manifest have their entry removed.
void ExtractionNotifier::releaseBrowserManifestContext(const std::optional<QString>& url) const
{
    const std::optional<QString> target = url ? url : m_state.url;
    if (m_state.owner != ExtractionOwner::browser || !target)
        return;
    if (DownloadRefererHolder::isHlsManifest(*target))
        DownloadRefererHolder::remove(*target);
}

void ExtractionNotifier::storeFailure(const QString& message)
{
    // Outside the browser a failure stays busy, holding the slot until the failure is recorded,
    // decided on or cancelled. A browser failure leaves no busy flag set, so the next request can
    // start at once.
    ExtractionState next = m_state;
    next.isExtracting = false;
    next.isAwaitingHandoff = m_state.owner != ExtractionOwner::browser;
    next.error = message;
    setState(std::move(next));
}

// The request is taken by value because the coroutine still reads its link after the suspension,
// when a caller's object could be gone.
QCoro::Task<bool> ExtractionNotifier::startExtraction(ExtractionStartRequest request)
{
    // A claim on the same link may move on to its analysis although it counts as busy. A claim on
    // another link, a running analysis or a pending handoff refuses the start.
    const bool continuesClaim = m_state.isResolvingRequest && UrlNormalizer::same(m_state.url, request.url);
    if (m_state.isBusy() && !continuesClaim) {
        appLogger().warning(QStringLiteral("Extraction already in progress, ignoring new request"));
        co_return false;
    }
    const quint64 generation = ++m_generation;
    ExtractionState next;
    // The baseline has to survive the step from claim to analysis; without it, older rows with
    // this link would pass for the new download.
    if (UrlNormalizer::same(m_state.url, request.url)) {
        next.provisionalTitle = m_state.provisionalTitle;
        next.provisionalThumbnail = m_state.provisionalThumbnail;
        next.provisionalUploader = m_state.provisionalUploader;
        next.baselineDownloadIds = m_state.baselineDownloadIds;
    }
    next.isExtracting = true;
    next.url = request.url;
    next.owner = request.owner;
    next.proxyRoute = ProxyRouteSnapshot{request.proxyUrl};
    setState(std::move(next));
    appLogger().info(QStringLiteral("🚀 [Extraction] Starting background extraction: ") + request.url);

    ExtractVideoInfoOptions options;
    options.engine = request.engine;
    options.cookiesFromBrowser = request.cookiesFromBrowser;
    options.cookiesFromBrowserFallback = request.cookiesFromBrowserFallback;
    options.cookiesFromBrowserFallbackChain = request.cookiesFromBrowserFallbackChain;
    options.proxyUrl = request.proxyUrl;
    options.stopOnLoginRequired = request.stopOnLoginRequired;
    std::optional<Result<VideoInfo>> result;
    std::optional<QString> unexpected;
    // Exceptions are only noted here, so that a late failure passes the same generation check as a
    // late result.
    try {
        QFuture<Result<VideoInfo>> analysis = m_analysis(request.url, request.cookiesFile, options);
        result = co_await analysis;
    } catch (const std::exception& e) {
        unexpected = readableMessage(e);
    } catch (...) {
        unexpected = QStringLiteral("Unknown error");
    }
    // For example, a claim makes the generation 1, the start 2 and a cancel 3: the analysis
    // resumes holding 2 and leaves without touching the state, which may belong to a newer request
    // by then.
    if (m_generation != generation)
        co_return false;
    if (unexpected) {
        releaseBrowserManifestContext(request.url);
        appLogger().error(QStringLiteral("❌ [Extraction] Unexpected error"), *unexpected);
        storeFailure(*unexpected);
        co_return false;
    }
    if (const Exception* failure = result->exceptionOrNull()) {
        releaseBrowserManifestContext(request.url);
        const QString message = failure->message();
        appLogger().error(QStringLiteral("❌ [Extraction] Failed: ") + message);
        storeFailure(message);
        co_return false;
    }

    VideoInfo info = *result->dataOrNull();
    const std::optional<QString> pageTitle = DownloadRefererHolder::lookupTitle(request.url);
    if (pageTitle && !pageTitle->trimmed().isEmpty())
        info.title = DownloadRefererHolder::resolveExtractedTitle(request.url, info.title);
    // The page's thumbnail only fills a gap, while a non-blank page title sends the extracted
    // title through the resolver.
    const std::optional<QString> pageThumbnail = DownloadRefererHolder::lookupThumbnail(request.url);
    if (pageThumbnail && !pageThumbnail->isEmpty() && (!info.thumbnail || info.thumbnail->isEmpty()))
        info.thumbnail = pageThumbnail;
    appLogger().info(QStringLiteral("✅ [Extraction] Completed: ") + info.title);
    ExtractionState done = m_state;
    done.isExtracting = false;
    done.isAwaitingHandoff = true;
    done.provisionalTitle = info.title;
    done.provisionalThumbnail = info.thumbnail;
    done.provisionalUploader = info.uploader ? info.uploader
                                             : (info.author ? std::optional<QString>(info.author->username) : std::nullopt);
    done.pendingVideoInfo = std::move(info);
    done.error.reset();
    setState(std::move(done));
    co_return true;
}

void ExtractionNotifier::updateProvisionalMetadata(const QString& url, const Provisional& provisional, bool onlyIfMissing)
{
    if (!m_state.isBusy() || !UrlNormalizer::same(m_state.url, url))
        return;
    ExtractionState next = m_state;
    next.provisionalTitle = refined(m_state.provisionalTitle, provisional.title, onlyIfMissing);
    next.provisionalThumbnail = refined(m_state.provisionalThumbnail, provisional.thumbnail, onlyIfMissing);
    next.provisionalUploader = refined(m_state.provisionalUploader, provisional.uploader, onlyIfMissing);
    setState(std::move(next));
}

void ExtractionNotifier::completeDecision(bool accepted, const DownloadList& downloads)
{
    if (!accepted) {
        releaseBrowserManifestContext();
        setState(ExtractionState::idle());
        return;
    }
    awaitHandoff(m_state.expectedDownloadId, downloads);
}

void ExtractionNotifier::completeRecordedFailure(std::optional<qint64> downloadId, const DownloadList& downloads)
{
    if (!downloadId) {
        setState(ExtractionState::idle());
        return;
    }
    awaitHandoff(downloadId, downloads);
}

// Clears the pending result but keeps link and baseline, which the search for the row needs. The
// list is checked right away because the row may already be there, with no later change to reveal
// it.
void ExtractionNotifier::awaitHandoff(std::optional<qint64> expectedDownloadId, const DownloadList& downloads)
{
    // The download can reach the list while its decision is still running, which already ended
    // the request; waiting again on the idle state (no link) would hold every later request off.
    if (!m_state.url) {
        setState(ExtractionState::idle());
        return;
    }
    ExtractionState next = m_state;
    next.isResolvingRequest = false;
    next.isExtracting = false;
    next.isAwaitingHandoff = true;
    next.expectedDownloadId = expectedDownloadId;
    next.pendingVideoInfo.reset();
    next.error.reset();
    setState(std::move(next));
    completeHandoffIfMaterialized(downloads);
}

void ExtractionNotifier::completeHandoffIfMaterialized(const DownloadList& downloads)
{
    if (m_state.hasMaterializedDownload(downloads))
        setState(ExtractionState::idle());
}

void ExtractionNotifier::clearError()
{
    // While a handoff is pending, only the message goes and the request keeps its slot; otherwise
    // the whole state is reset.
    if (!m_state.isAwaitingHandoff) {
        setState(ExtractionState::idle());
        return;
    }
    ExtractionState next = m_state;
    next.error.reset();
    setState(std::move(next));
}

void ExtractionNotifier::cancelExtraction()
{
    if (!m_state.isBusy())
        return;
    appLogger().info(QStringLiteral("🛑 [Extraction] Cancelled by user"));
    ++m_generation;
    releaseBrowserManifestContext();
    setState(ExtractionState::idle());
}

// Hands the result out once; a second call returns none. The request stays busy afterwards, until
// the decision is completed or the request is reset.
std::optional<VideoInfo> ExtractionNotifier::consumePendingResult()
{
    if (!m_state.pendingVideoInfo)
        return std::nullopt;
    ExtractionState next = m_state;
    std::optional<VideoInfo> result = std::move(next.pendingVideoInfo);
    // A moved-from optional still holds a value, so it must be reset explicitly or the result
    // would look pending.
    next.pendingVideoInfo.reset();
    next.error.reset();
    setState(std::move(next));
    return result;
}

void ExtractionNotifier::clearPendingResult() { setState(ExtractionState::idle()); }

} // namespace tarvo

// Remembered analysis results, the choice of a download's road, the gallery-dl run and its
// cancellation.
#include "features/downloads/data/datasources/gallery_dl_data_source_impl.h"

#include "core/logging/app_logger.h"
#include "core/errors/caught_error_text.h"
#include "core/utils/file_utils.h"
#include "core/utils/platform_detector.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <sys/types.h>

namespace tarvo {

using namespace gallery_dl_internal;

namespace {
// Freshness is compared in milliseconds with this bound included: an entry aged exactly 900,000 ms
// is still served, one aged 900,001 ms is dropped.
constexpr qint64 kResolvedLifetimeSecs = 900;
// Joins the parts of the map keys. A printable joiner could also occur inside a title or URL and
// make two different requests share a key. It cannot be printed usefully either, which is why
// killProcess swaps it for a space before logging.
const QChar kSeparator(u'\0');
} // namespace

// The leading dot in the suffix test keeps lookalike hosts out: "vm.tiktok.com" passes,
// "nottiktok.com" does not. Text without a scheme, such as "tiktok.com/x", parses as a bare path
// with an empty host and is therefore rejected.
bool isTikTokUrl(const QString& url)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid())
        return false;
    const QString host = parsed.host().toLower();
    return host == QLatin1String("tiktok.com") || host.endsWith(QLatin1String(".tiktok.com"));
}

namespace gallery_dl_internal {

// Matches the whole text exactly, with no trimming or case folding. An empty result only means
// "not a TikTok selector": downloadWithProgress then tries the same range as a number, as a
// browser batch and finally as a gallery-dl range.
std::optional<TikTokSelector> parseTikTokSelector(const std::optional<QString>& range)
{
    if (!range)
        return std::nullopt;
    static const QList<std::pair<QString, QString>> fixed{{QStringLiteral("tiktok:video"), QStringLiteral("video")},
                                                          {QStringLiteral("tiktok:video:hd"), QStringLiteral("video_hd")},
                                                          {QStringLiteral("tiktok:video:sd"), QStringLiteral("video_sd")},
                                                          {QStringLiteral("tiktok:video:watermark"), QStringLiteral("video_watermark")},
                                                          {QStringLiteral("tiktok:audio"), QStringLiteral("audio")}};
    for (const auto& [text, kind] : fixed)
        if (*range == text)
            return TikTokSelector{kind, std::nullopt};
    // Photo numbers are 1 to 99 without a leading zero: "tiktok:photo:12" yields photo 12, while
    // "tiktok:photo:0" and "tiktok:photo:07" match nothing. The pattern also guarantees that toInt
    // below succeeds.
    static const QRegularExpression photo(QStringLiteral("^tiktok:photo:([1-9][0-9]?)$"));
    const QRegularExpressionMatch match = photo.match(*range);
    if (match.hasMatch())
        return TikTokSelector{QStringLiteral("photo"), match.captured(1).toInt()};
    return std::nullopt;
}

// Has three outcomes that callers must keep apart: no value when the range is not a browser batch,
// an empty list when it is one but is malformed, and the numbers otherwise. The empty list still
// counts as a batch, so a bad batch ends with an error in runBrowserCollection and never reaches
// gallery-dl as a range.
std::optional<QList<int>> parseBrowserBatchRange(const std::optional<QString>& range, int expectedItemCount)
{
    static const QString prefix = QStringLiteral("browser-items:");
    if (!range || !range->startsWith(prefix))
        return std::nullopt;
    if (expectedItemCount < 2 || expectedItemCount > 96)
        return QList<int>{};
    QList<int> numbers;
    for (const QString& part : range->mid(prefix.size()).split(QLatin1Char(','))) {
        bool ok = false;
        const int n = part.toInt(&ok);
        // Numbers must be strictly ascending, which rules out duplicates too. With 5 expected
        // items "1,3,5" is accepted, while "1,3,3", "3,1" and "1,6" each void the whole batch. A
        // prefix with nothing after it splits into one empty part, fails toInt and is void as
        // well.
        if (!ok || n < 1 || n > expectedItemCount || (!numbers.isEmpty() && n <= numbers.last()))
            return QList<int>{};
        numbers.append(n);
    }
    return numbers;
}

// Downloads register under this key and cancelDownloadForPlan rebuilds it, so both sides must pass
// the same name, range and URL, character for character; nothing is normalized here. A missing
// range and an empty one give the same key.
QString processKey(const QString& outputFilename, const std::optional<QString>& range, const QString& url)
{
    return url + kSeparator + outputFilename + kSeparator + range.value_or(QString());
}

namespace {

QString emptyDownloadMessage()
{
    return QStringLiteral("The server sent no data; the downloaded file is empty");
}

// gallery-dl ends a file it could not fetch with "[download][error] Failed to download <file>",
// which names our own file and no cause; the cause is in the downloader's last warning before it,
// put in the words the download error classifier reads.
std::optional<QString> downloaderCause(const QStringList& lines, qsizetype before)
{
    // The lazy group together with the optional tail leaves a retry counter out of the captured
    // text: a warning ending in "timed out (2/5)" is captured as ending in "timed out".
    static const QRegularExpression warning(
        QStringLiteral("^\\[downloader\\.[^\\]]*\\]\\[warning\\]\\s*(.*?)(?:\\s*\\(\\d+/\\d+\\))?$"));
    // Python prints some exceptions with the object's memory address in front. That part differs
    // from run to run and tells a user nothing, so it is cut out of the cause.
    static const QRegularExpression objectName(QStringLiteral("<[^<>]* object at 0x[0-9a-fA-F]+>:\\s*"));
    // Walks upwards from the error line, so the nearest warning decides. If nothing is left of
    // that warning after stripping, the search stops there and does not fall back on an older
    // warning that may belong to another file.
    for (qsizetype i = before - 1; i >= 0; --i) {
        const QRegularExpressionMatch match = warning.match(lines.at(i));
        if (!match.hasMatch())
            continue;
        QString cause = match.captured(1).remove(objectName).trimmed();
        if (cause.isEmpty())
            return std::nullopt;
        // A 204 status carries no body, so it gets the same message runGalleryDl gives when the
        // files it saved turn out to be empty.
        if (cause.startsWith(QLatin1String("'204 ")))
            return emptyDownloadMessage();
        const QString lower = cause.toLower();
        QString lead;
        if (lower.contains(QLatin1String("name or service not known")) || lower.contains(QLatin1String("nodename nor servname")))
            lead = QStringLiteral("DNS lookup failed: ");
        else if (lower.contains(QLatin1String("temporary failure in name resolution")))
            lead = QStringLiteral("Failed host lookup: ");
        else if (lower.contains(QLatin1String("sslerror")))
            lead = QStringLiteral("SSL error: ");
        // A long text ends with its cause.
        const qsizetype room = 200 - lead.size();
        // Keeps lead and cause within 200 characters together. "DNS lookup failed: " takes 19,
        // leaving 181; a longer cause becomes "..." plus its last 178 characters, and 19 + 3 + 178
        // is 200 again.
        if (cause.size() > room)
            cause = QStringLiteral("...") + cause.right(room - 3);
        return lead + cause;
    }
    return std::nullopt;
}

} // namespace

// Picks one line out of a whole stderr text, in order of preference: the last line that looks like
// an error, a fixed sentence for a JavaScript challenge, then simply the last line. There is no
// value only when the text is empty or blank, and the caller then supplies its own message.
std::optional<QString> extractErrorMessage(const QString& errorText)
{
    if (errorText.isEmpty())
        return std::nullopt;
    QStringList lines;
    for (const QString& line : errorText.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    if (lines.isEmpty())
        return std::nullopt;
    // Scans from the end because the last error is the one that finished the run; earlier ones may
    // have been retried successfully.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString& line = lines.at(i);
        const QString lower = line.toLower();
        if (lower.contains(QLatin1String("[error]")) || lower.contains(QLatin1String("error:"))
            || lower.contains(QLatin1String("exception"))) {
            // If no downloader warning explains the failure, control falls through and the generic
            // line itself is returned.
            if (line.startsWith(QLatin1String("[download][error] Failed to download ")))
                if (const std::optional<QString> cause = downloaderCause(lines, i))
                    return cause;
            return truncate(line, 200);
        }
    }
    // Reached only when no line looked like an error, so a real error message takes precedence
    // over the challenge text.
    for (const QString& line : lines)
        if (line.toLower().contains(QLatin1String("javascript challenge")))
            return QStringLiteral("Site challenge could not be completed");
    return truncate(lines.last(), 200);
}

// Trims and lowercases before the lookup, so " MP3 " becomes "mp3". An unknown format gives no
// value, the same as none requested; downloadWithProgress then skips the search for retained audio
// sources.
std::optional<QString> normalizedAudioFormat(const std::optional<QString>& format)
{
    if (!format)
        return std::nullopt;
    const QString normalized = format->trimmed().toLower();
    static const QStringList known{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("opus"), QStringLiteral("wav"),
                                   QStringLiteral("flac")};
    return known.contains(normalized) ? std::optional<QString>(normalized) : std::nullopt;
}

} // namespace gallery_dl_internal

// ---- remembered results ----

QString GalleryDlDataSourceImpl::resolvedKey(const QString& url, const std::optional<QString>& proxyUrl)
{
    QString normalized = url.trimmed();
    QUrl parsed(normalized);
    if (parsed.isValid() && !parsed.host().isEmpty()) {
        parsed.setHost(parsed.host().toLower());
        parsed.setFragment(QString());
        normalized = parsed.toString(QUrl::RemoveFragment);
        if (normalized.endsWith(QLatin1Char('#')))
            normalized.chop(1);
    }
    // The proxy is part of the key, so a result obtained through one proxy is not reused for a
    // request through another or through none.
    return normalized + kSeparator + proxyUrl.value_or(QString()).trimmed();
}

// Stores one shared entry under both the requested URL and the URL the analysis reports, so a
// later request by either finds it. Sharing the pointer lets freshEntry recognise the two as one
// and expire them together. An existing entry under either key is replaced.
void GalleryDlDataSourceImpl::rememberResolvedInfo(const QString& url, const GalleryDlInfo& info,
                                                   const std::optional<QString>& proxyUrl)
{
    auto entry = std::make_shared<ResolvedGalleryInfo>(ResolvedGalleryInfo{info, m_deps.clock()});
    m_resolvedInfos.insert(resolvedKey(url, proxyUrl), entry);
    m_resolvedInfos.insert(resolvedKey(info.url, proxyUrl), entry);
}

// The single gate to remembered results: the lookups by index, by selector and for the whole list
// all pass through it, so none of them can serve an expired entry.
std::shared_ptr<GalleryDlDataSourceImpl::ResolvedGalleryInfo> GalleryDlDataSourceImpl::freshEntry(
    const QString& url, const std::optional<QString>& proxyUrl)
{
    const std::shared_ptr<ResolvedGalleryInfo> entry = m_resolvedInfos.value(resolvedKey(url, proxyUrl));
    if (!entry)
        return nullptr;
    // In milliseconds: an entry a moment older than the lifetime is already stale.
    if (entry->storedAt.msecsTo(m_deps.clock()) <= qint64(kResolvedLifetimeSecs) * 1000)
        return entry;
    // Removes the stale entry under each key that points to it, not just the one asked for. The
    // loop header has no increment because erase already returns the next iterator; advancing
    // again would skip an element.
    for (auto it = m_resolvedInfos.begin(); it != m_resolvedInfos.end();)
        it = it.value() == entry ? m_resolvedInfos.erase(it) : std::next(it);
    return nullptr;
}

namespace {

// Compares the index stored in the item, not its position in the list; the two need not agree.
// runBrowserCollection, in contrast, counts positions.
std::optional<GalleryDlItem> itemAt(const GalleryDlInfo& info, int index)
{
    for (const GalleryDlItem& item : info.items)
        if (item.index == index)
            return item;
    return std::nullopt;
}

// Without a photo number the first item with the selector wins; with one, the variant's photo
// index must match too.
std::optional<GalleryDlItem> firstWithSelector(const GalleryDlInfo& info, TikTokMediaSelector selector,
                                               std::optional<int> photo = std::nullopt)
{
    for (const GalleryDlItem& item : info.items)
        if (item.tiktokVariant && item.tiktokVariant->selector == selector
            && (!photo || item.tiktokVariant->photoIndex == photo))
            return item;
    return std::nullopt;
}

std::optional<GalleryDlItem> selectTikTokItem(const GalleryDlInfo& info, const TikTokSelector& selector)
{
    if (selector.kind == QLatin1String("video"))
        return selectPreferredTikTokVideo(info.items);
    if (selector.kind == QLatin1String("video_hd"))
        return firstWithSelector(info, TikTokMediaSelector::hdVideoNoWatermark);
    if (selector.kind == QLatin1String("video_sd"))
        return firstWithSelector(info, TikTokMediaSelector::sdVideoNoWatermark);
    if (selector.kind == QLatin1String("video_watermark"))
        return firstWithSelector(info, TikTokMediaSelector::videoWithWatermark);
    if (selector.kind == QLatin1String("audio")) {
        // An item marked as the original audio comes first. Otherwise the first item with an audio
        // extension stands in, so results without variant data can still serve an audio request.
        if (auto audio = firstWithSelector(info, TikTokMediaSelector::originalAudio))
            return audio;
        for (const GalleryDlItem& item : info.items)
            if (isAudioExtension(item.extension))
                return item;
        return std::nullopt;
    }
    if (selector.kind == QLatin1String("photo") && selector.photoNumber) {
        if (auto photo = firstWithSelector(info, TikTokMediaSelector::photo, selector.photoNumber))
            return photo;
        // Without a matching photo index the n-th image in list order is taken. Only images
        // advance the counter: for video, image, image, photo 2 is the third item. If there are
        // fewer images than asked for, nothing is returned.
        int seen = 0;
        for (const GalleryDlItem& item : info.items)
            if (item.isImage() && ++seen == *selector.photoNumber)
                return item;
    }
    return std::nullopt;
}

} // namespace

// A stale entry and an index that is not in the list look the same to the caller; runSingleItem
// answers both with a refresh.
std::optional<GalleryDlItem> GalleryDlDataSourceImpl::resolvedItem(const QString& url, int index,
                                                                   const std::optional<QString>& proxyUrl)
{
    const auto entry = freshEntry(url, proxyUrl);
    return entry ? itemAt(entry->info, index) : std::nullopt;
}

std::optional<GalleryDlItem> GalleryDlDataSourceImpl::resolvedTikTokItem(const QString& url, const TikTokSelector& selector,
                                                                         const std::optional<QString>& proxyUrl)
{
    const auto entry = freshEntry(url, proxyUrl);
    return entry ? selectTikTokItem(entry->info, selector) : std::nullopt;
}

std::optional<QList<GalleryDlItem>> GalleryDlDataSourceImpl::resolvedItems(const QString& url,
                                                                           const std::optional<QString>& proxyUrl)
{
    const auto entry = freshEntry(url, proxyUrl);
    // The upper limit of 96 matches the one in parseBrowserBatchRange, so a collection that cannot
    // be addressed by number is not offered either.
    if (!entry || entry->info.items.isEmpty() || entry->info.items.size() > 96)
        return std::nullopt;
    return entry->info.items;
}

QCoro::Task<GalleryDlInfo> GalleryDlDataSourceImpl::resolveTikTokInfo(QString url, std::optional<QString> proxyUrl)
{
    // Photo posts and setups without a refresher are refused by exception. Both callers in the
    // refresh methods catch it and turn it into "no item", so the download can go on to its next
    // step.
    if (!isTikTokUrl(url) || PlatformDetector::isTikTokPhotoUrl(url) || !m_deps.tiktokInfoRefresher)
        throw GalleryDlException(QStringLiteral("TikWM receipt resolver is not available"), GalleryDlErrorType::unsupportedUrl);
    // The object may be destroyed while the request is suspended. The flag is copied into the
    // coroutine beforehand, so the check afterwards does not touch the object; if it is gone, the
    // result is still returned but no longer remembered.
    const auto alive = m_alive;
    GalleryDlInfo info = co_await m_deps.tiktokInfoRefresher(url, proxyUrl);
    if (*alive)
        rememberResolvedInfo(url, info, proxyUrl);
    co_return info;
}

QCoro::Task<std::optional<GalleryDlItem>> GalleryDlDataSourceImpl::refreshResolvedItem(QString url, int index,
                                                                                       std::optional<QString> cookiesFile,
                                                                                       std::optional<QString> cookiesFromBrowser,
                                                                                       std::optional<QString> proxyUrl)
{
    // TikTok links are refreshed through the direct resolver alone and do not fall through to the
    // gallery-dl analysis below, even when the resolver fails.
    if (isTikTokUrl(url)) {
        try {
            const GalleryDlInfo info = co_await resolveTikTokInfo(url, proxyUrl);
            co_return itemAt(info, index);
        } catch (...) {
            appLogger().warning(QStringLiteral("[TikTok] Direct media refresh failed (%1)").arg(caughtErrorTypeName(std::current_exception())));
            co_return std::nullopt;
        }
    }
    // A refresh is a best effort: a failed initialization, a missing binary or a failed analysis
    // all come back as no item, and the caller moves on to a full gallery-dl run.
    try {
        co_await initialize();
        if (!m_galleryDlPath)
            co_return std::nullopt;
        const GalleryDlInfo info = co_await extractInfo(url, cookiesFile, cookiesFromBrowser, proxyUrl);
        co_return itemAt(info, index);
    } catch (...) {
        appLogger().warning(QStringLiteral("[gallery-dl] Could not refresh resolved media; trying final fallback (%1)")
                                .arg(caughtErrorTypeName(std::current_exception())));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<GalleryDlItem>> GalleryDlDataSourceImpl::refreshResolvedTikTokItem(QString url, TikTokSelector selector,
                                                                                             std::optional<QString> proxyUrl)
{
    // Selectors only have meaning for TikTok results, so other URLs get no item without a request
    // being made.
    if (!isTikTokUrl(url))
        co_return std::nullopt;
    try {
        const GalleryDlInfo info = co_await resolveTikTokInfo(url, proxyUrl);
        co_return selectTikTokItem(info, selector);
    } catch (...) {
        appLogger().warning(QStringLiteral("[TikTok] Stable media refresh failed (%1)").arg(caughtErrorTypeName(std::current_exception())));
    }
    co_return std::nullopt;
}

// ---- roads ----

QCoro::Task<GalleryDlFinalEvent> GalleryDlDataSourceImpl::downloadWithProgress(GalleryDlDownloadRequest request,
                                                                               GalleryDlProgressSink onProgress)
{
    // Chooses the road in a fixed order: retained audio sources, browser collection, single direct
    // item, then gallery-dl. The order matters because each earlier road needs less work or knows
    // the media more precisely than the final run.
    const QString key = processKey(request.outputFilename, request.range, request.url);
    const std::optional<QString> audioFormat = normalizedAudioFormat(request.audioFormat);
    // Retained audio sources are tied to the output folder and format as well as to the download
    // itself, so a retry into another folder or format does not pick them up. Cleaning the path
    // makes "/a/b/" and "/a/b" the same folder.
    const QString audioKey = key + kSeparator + QDir::cleanPath(QDir::fromNativeSeparators(request.outputDir)) + kSeparator
        + audioFormat.value_or(QString());

    // Comes before everything that fetches: if an earlier attempt kept its source files after a
    // failed conversion, only the conversion is repeated. Files already converted are handed along
    // with the sources.
    if (audioFormat) {
        if (std::optional<AudioExtractionRecovery> recovery = takeAudioExtractionRecovery(audioKey)) {
            appLogger().info(QStringLiteral("[gallery-dl] Retrying audio extraction from retained source files"));
            GalleryDlFinalEvent event = co_await completeWithOptionalAudioExtraction(
                request.audioBitrateKbps, request.audioFormat, request.ffmpegPath, recovery->sourceFiles, audioKey,
                recovery->convertedFiles);
            co_return event;
        }
    }

    const std::optional<TikTokSelector> selector = parseTikTokSelector(request.range);
    std::optional<int> number;
    // Only a range that is a plain integer addresses a single item. "3" becomes item 3, while
    // "1-3" fails toInt, leaves the number empty and later goes to gallery-dl unchanged.
    if (!selector && request.range) {
        bool ok = false;
        const int parsed = request.range->toInt(&ok);
        if (ok)
            number = parsed;
    }
    const std::optional<QList<int>> browser = parseBrowserBatchRange(request.range, request.expectedItemCount);
    if (request.range == QStringLiteral("all") || browser) {
        GalleryDlFinalEvent event = co_await runBrowserCollection(request, key, browser, onProgress);
        co_return event;
    }
    std::optional<QString> handedOver;
    if (selector || number) {
        // Shared with runSingleItem so that the last direct error survives an empty result.
        // runGalleryDl reports it if it cannot start a run at all, which tells the user more than
        // its own generic message.
        auto lastMessage = std::make_shared<std::optional<QString>>();
        std::optional<GalleryDlFinalEvent> event =
            co_await runSingleItem(request, key, audioKey, selector, number, lastMessage, onProgress);
        if (event)
            co_return *event;
        handedOver = *lastMessage;
    }
    GalleryDlFinalEvent event = co_await runGalleryDl(request, key, audioKey, handedOver);
    co_return event;
}

// Tries the direct download at most twice, with at most one refresh in between or beforehand. A
// completed or cancelled download yields an event; no value means the direct road is exhausted and
// the caller should go on to gallery-dl.
QCoro::Task<std::optional<GalleryDlFinalEvent>> GalleryDlDataSourceImpl::runSingleItem(
    GalleryDlDownloadRequest request, QString key, QString audioKey, std::optional<TikTokSelector> selector,
    std::optional<int> number, std::shared_ptr<std::optional<QString>> lastMessage, GalleryDlProgressSink onProgress)
{
    std::optional<GalleryDlItem> item = selector ? resolvedTikTokItem(request.url, *selector, request.proxyUrl)
                                                 : resolvedItem(request.url, *number, request.proxyUrl);
    bool refreshed = false;
    // This lambda is a coroutine and reads its captures by reference after suspending, so the
    // lambda object and the locals must outlive each call. They do, because both live in this
    // coroutine's frame and each call is awaited here.
    const auto refresh = [&]() -> QCoro::Task<std::optional<GalleryDlItem>> {
        refreshed = true;
        if (selector) {
            std::optional<GalleryDlItem> found = co_await refreshResolvedTikTokItem(request.url, *selector, request.proxyUrl);
            co_return found;
        }
        std::optional<GalleryDlItem> found = co_await refreshResolvedItem(request.url, *number, request.cookiesFile,
                                                                          request.cookiesFromBrowser, request.proxyUrl);
        co_return found;
    };
    if (!item) {
        auto refreshing = refresh();
        item = co_await refreshing;
    }
    while (item) {
        FetchTarget target{*item, request.outputFilename, key};
        const GalleryDlFinalEvent event = co_await downloadDirectItem(request, target, onProgress);
        if (const auto* complete = std::get_if<GalleryDlDownloadComplete>(&event)) {
            GalleryDlFinalEvent done = co_await completeWithOptionalAudioExtraction(
                request.audioBitrateKbps, request.audioFormat, request.ffmpegPath, complete->files, audioKey);
            co_return done;
        }
        // A cancellation must end the whole download; treating it like an error would start a
        // refresh and a second attempt that the user has just stopped.
        if (std::holds_alternative<GalleryDlDownloadCancelled>(event))
            co_return event;
        if (const auto* error = std::get_if<GalleryDlDownloadError>(&event))
            *lastMessage = error->message;
        // An item that failed straight after a refresh would only be fetched from the same result
        // again, so the loop ends here.
        if (refreshed)
            break;
        // The remembered result led to a failed download, so it is dropped before asking anew; if
        // the refresh fails too, the next request under this key does not start from the same
        // entry.
        m_resolvedInfos.remove(resolvedKey(request.url, request.proxyUrl));
        auto refreshing = refresh();
        item = co_await refreshing;
    }
    co_return std::nullopt;
}

QCoro::Task<GalleryDlFinalEvent> GalleryDlDataSourceImpl::runBrowserCollection(GalleryDlDownloadRequest request, QString key,
                                                                               std::optional<QList<int>> numbers,
                                                                               GalleryDlProgressSink onProgress)
{
    const std::optional<QList<GalleryDlItem>> items = resolvedItems(request.url, request.proxyUrl);
    // Works from remembered results only and does not refresh. The numbers in a batch are
    // positions, so a list of a different length than the caller expects could deliver other media
    // than the ones chosen; it is refused as a whole.
    if (request.expectedItemCount < 2 || request.expectedItemCount > 96 || !items
        || items->size() != request.expectedItemCount)
        co_return GalleryDlDownloadError{QStringLiteral("Browser media collection is no longer available")};
    QList<int> wanted;
    if (numbers)
        wanted = *numbers;
    else
        for (int n = 1; n <= items->size(); ++n)
            wanted.append(n);

    QStringList files;
    QList<int> completed;
    QList<int> failed;
    for (int i = 0; i < wanted.size(); ++i) {
        const int n = wanted.at(i);
        // Positions are 1-based, hence n - 1. The index stays in range because the parser capped n
        // at the expected count, which was just checked against the list size.
        const GalleryDlItem& item = items->at(n - 1);
        // File names use the position, so "set" gives "set_3" for the third item. Each item's key
        // extends the download's key by a separator and the item index, which is the form
        // cancelProcessKey looks for when it stops a whole collection.
        FetchTarget target{item, request.outputFilename + QStringLiteral("_%1").arg(n),
                           key + kSeparator + QString::number(item.index)};
        const double count = wanted.size();
        GalleryDlProgressSink scaled;
        // Maps one item's progress onto the whole batch: halfway through the second of four items,
        // (0.5 + 1) / 4 gives 0.375. The count is a double so the division keeps its fraction.
        if (onProgress)
            scaled = [onProgress, i, count](const GalleryDlProgressUpdate& update) {
                return onProgress(GalleryDlProgressUpdate{(update.progress + i) / count, update.currentFile});
            };
        const GalleryDlFinalEvent event = co_await downloadDirectItem(request, target, scaled);
        // Cancelling one item ends the batch at once, while an error only marks that position as
        // failed and the loop continues.
        if (std::holds_alternative<GalleryDlDownloadCancelled>(event))
            co_return event;
        if (const auto* complete = std::get_if<GalleryDlDownloadComplete>(&event)) {
            files += complete->files;
            completed.append(n);
        } else {
            failed.append(n);
        }
    }
    // One saved file is enough for the batch to count as complete; the event then lists the failed
    // positions separately. A malformed batch arrives here with nothing wanted and ends as
    // "Downloaded 0/0 files".
    if (files.isEmpty())
        co_return GalleryDlDownloadError{QStringLiteral("Downloaded 0/%1 files").arg(wanted.size())};
    if (!failed.isEmpty())
        appLogger().warning(QStringLiteral("[gallery-dl] Browser collection completed partially: %1/%2").arg(files.size()).arg(wanted.size()));
    co_return GalleryDlDownloadComplete{files, completed, failed, request.expectedItemCount};
}

namespace {

// Splits a child's output into lines as it arrives.
struct LineSplitter {
    // Holds the bytes after the last newline. Feeding "ab\ncd" and then "e\n" yields "ab" and
    // "cde". Text is decoded only once a line is complete, so a UTF-8 character split between two
    // reads stays whole.
    QByteArray pending;
    template <class F> void feed(const QByteArray& bytes, F&& onLine)
    {
        pending += bytes;
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            onLine(QString::fromUtf8(line));
        }
    }
    template <class F> void finish(F&& onLine)
    {
        // Delivers a last line that ended without a newline. Call it only after the final feed, or
        // that line would be cut in two.
        if (!pending.isEmpty())
            onLine(QString::fromUtf8(pending));
        pending.clear();
    }
};

bool liesInside(const QString& path, const QString& folder)
{
    const QString root = QDir(folder).absolutePath();
    const QString file = QFileInfo(path).absoluteFilePath();
    // The added slash stops a sibling with the same beginning from matching: "/out2/a.jpg" does
    // not lie in "/out". The comparison is textual on absolute paths and does not resolve symbolic
    // links.
    return file.startsWith(root + QLatin1Char('/'));
}

} // namespace

QCoro::Task<GalleryDlFinalEvent> GalleryDlDataSourceImpl::runGalleryDl(GalleryDlDownloadRequest request, QString key,
                                                                       QString audioKey, std::optional<QString> handedOver)
{
    // TikTok links end here and are not handed to gallery-dl; the message from the failed direct
    // attempt is preferred when there is one.
    if (isTikTokUrl(request.url))
        co_return GalleryDlDownloadError{handedOver.value_or(QStringLiteral("TikTok direct media is unavailable"))};
    co_await initialize();
    if (!m_galleryDlPath)
        co_return GalleryDlDownloadError{handedOver.value_or(QStringLiteral("gallery-dl binary not found"))};
    const QUrl parsed(request.url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || parsed.host().isEmpty())
        co_return GalleryDlDownloadError{QStringLiteral("URL not supported by gallery-dl: ") + truncate(request.url, 200)};
    const QString executable = *m_galleryDlPath;
    // The child reads this file, so it has to exist until the process has ended. It is removed
    // after the run, or in the catch block when the process could not be started.
    const std::optional<GalleryDlProxyConfig> config = writeProxyConfig(request.proxyUrl);

    // gallery-dl reads "{...}" in a file name as format fields, so braces of a title are doubled.
    QString name = FileUtils::sanitizeFilename(request.outputFilename);
    name.replace(QLatin1Char('{'), QStringLiteral("{{")).replace(QLatin1Char('}'), QStringLiteral("}}"));
    // Several files would otherwise share one name. For "set" with no range and more than one
    // expected item the names become "set_1.jpg", "set_2.jpg" and so on; with a range the plain
    // name is kept.
    const bool numbered = !request.range && request.expectedItemCount > 1;
    QCoro::Task<QStringList> configuring = configFileArguments(executable, config);
    QStringList arguments = co_await configuring;
    // gallery-dl takes the empty "--directory" for no choice and files by extractor ("<dir>/directlink/…"),
    // where no caller looks; an empty folder format keeps every file directly in the output folder.
    arguments << QStringLiteral("-d") << request.outputDir << QStringLiteral("-o") << QStringLiteral("extractor.skip=enumerate")
              << QStringLiteral("-o") << QStringLiteral("directory=[]") << QStringLiteral("--filename")
              << name + (numbered ? QStringLiteral("_{num}.{extension}") : QStringLiteral(".{extension}"));
    // Whatever was not recognised as a batch or "all" is passed on literally, including a single
    // number whose direct download failed.
    if (request.range)
        arguments << QStringLiteral("--range") << *request.range;
    arguments << cookieArguments(request.cookiesFile, request.cookiesFromBrowser);
    if (request.imageOnly)
        arguments << QStringLiteral("--filter")
                  << QStringLiteral("extension in ('jpg','jpeg','png','webp','gif','bmp','tiff','avif','heic')");
    if (request.videoOnly)
        arguments << QStringLiteral("--filter") << QStringLiteral("extension in ('mp4','webm','mkv','mov','avi')");
    if (PlatformDetector::isTikTokPhotoUrl(request.url))
        arguments << QStringLiteral("-o") << QStringLiteral("extractor.tiktok.user-agent=chrome");
    // Everything after "--" is read as a URL and not as an option, so further options must be
    // added above this line.
    arguments << QStringLiteral("--directory") << QString() << QStringLiteral("--") << request.url;

    appLogger().info(QStringLiteral("📥 [gallery-dl] Downloading: %1 (range: %2)").arg(request.url, request.range.value_or(QStringLiteral("all"))));
    appLogger().debug(QStringLiteral("[gallery-dl] Command: ") + executable + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));

    std::shared_ptr<QProcess> process;
    try {
        ProcessStartOptions options;
        options.environment = buildEnvironment(request.ffmpegPath);
        process = co_await ProcessHelper::start(executable, arguments, options);
    } catch (const Exception& e) {
        if (config)
            config->remove();
        co_return GalleryDlDownloadError{QStringLiteral("Failed to start gallery-dl: ") + e.toString()};
    }
    // Shared between this run and its entry in the map. killProcess takes the entry out and sets
    // the flag, and this coroutine can still read it after the process has ended.
    auto killed = std::make_shared<bool>(false);
    m_runningProcesses.insert(key, RunningProcess{process, killed});

    struct RunState {
        QStringList files;
        QString errorText;
        QString hint;
        LineSplitter out;
        LineSplitter err;
    };
    auto state = std::make_shared<RunState>();
    const QString outputDir = request.outputDir;
    const std::optional<QString> proxyUrl = request.proxyUrl;
    // gallery-dl prints the path of each saved file and puts "#" before files it skipped. A line
    // counts as a download only if it names an existing file inside the output folder; anything
    // else is just logged.
    const auto onOut = [state, outputDir, proxyUrl](const QString& raw) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            return;
        const QFileInfo info(line);
        if (info.isFile() && liesInside(line, outputDir)) {
            state->files.append(line);
            appLogger().debug(QStringLiteral("[gallery-dl] Downloaded: ") + info.fileName());
        } else {
            appLogger().debug(QStringLiteral("[gallery-dl] stdout: ") + redactGalleryDlProxyCredentials(line, proxyUrl));
        }
    };
    // Credentials are masked before the text is stored, because the stored text can later become
    // the error message shown for the download.
    const auto onErr = [state, proxyUrl](const QString& raw) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            return;
        const QString masked = redactGalleryDlProxyCredentials(line, proxyUrl);
        state->errorText += masked + QLatin1Char('\n');
        appLogger().debug(QStringLiteral("[gallery-dl] stderr: ") + masked);
        // A status stands on its own: "404" inside a port number or another number is none.
        static const QRegularExpression notFound(QStringLiteral("(?<!\\d)404(?!\\d)"));
        static const QRegularExpression tooMany(QStringLiteral("(?<!\\d)429(?!\\d)"));
        // Within one line login wins over 404 and 404 over 429; across lines the latest match
        // replaces earlier hints.
        if (line.contains(QLatin1String("Login required")) || line.contains(QLatin1String("login")))
            state->hint = QStringLiteral("Login required — add cookies for this platform");
        else if (notFound.match(line).hasMatch() || line.contains(QLatin1String("Not Found")))
            state->hint = QStringLiteral("Content not found (404)");
        else if (tooMany.match(line).hasMatch() || line.contains(QLatin1String("Rate Limit")))
            state->hint = QStringLiteral("Rate limited — try again later");
    };
    QProcess* raw = process.get();
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw,
                     [raw, state, onOut] { state->out.feed(raw->readAllStandardOutput(), onOut); });
    QObject::connect(raw, &QProcess::readyReadStandardError, raw,
                     [raw, state, onErr] { state->err.feed(raw->readAllStandardError(), onErr); });

    // A very short run may already be over here. Its finished signal would then have been emitted
    // before anyone waited for it, and awaiting it would never resume.
    if (raw->state() != QProcess::NotRunning)
        co_await qCoro(raw, &QProcess::finished);
    if (config)
        config->remove();
    // Collects output that was still unread when the process ended. Each stream is fed before it
    // is finished, so a line that began in an earlier read is completed first.
    state->out.feed(raw->readAllStandardOutput(), onOut);
    state->out.finish(onOut);
    state->err.feed(raw->readAllStandardError(), onErr);
    state->err.finish(onErr);
    QObject::disconnect(raw, nullptr, raw, nullptr);
    // A run ended by a signal has no meaningful exit code; -1 keeps it from being mistaken for a
    // successful 0.
    const int exitCode = raw->exitStatus() == QProcess::NormalExit ? raw->exitCode() : -1;
    // The entry may be gone through a cancellation, or the key may meanwhile belong to a newer
    // run; only this run's own entry is removed.
    if (m_runningProcesses.value(key).process == process)
        m_runningProcesses.remove(key);

    // No media is empty: a file the server sent nothing for is not a download, and it goes.
    const qsizetype listed = state->files.size();
    state->files.removeIf([](const QString& file) {
        if (QFileInfo(file).size() > 0)
            return false;
        QFile::remove(file);
        return true;
    });
    // Separates "files were listed but all were empty" from "nothing was listed", which gets its
    // own message below. A run with a non-zero exit code skips both and reports the error
    // gallery-dl gave.
    if (exitCode == 0 && listed > 0 && state->files.isEmpty())
        co_return GalleryDlDownloadError{emptyDownloadMessage()};
    // A run that saved files is a success even when gallery-dl ends with an error later on: the
    // files get their records, and a retry does not fetch them again under new names.
    if (exitCode == 0 || !state->files.isEmpty()) {
        if (state->files.isEmpty())
            co_return GalleryDlDownloadError{QStringLiteral("No files were downloaded")};
        // The flag only silences the warning, since a non-zero exit is expected after a
        // cancellation. Files saved before the stop are still returned as a completed download.
        if (exitCode != 0 && !*killed)
            appLogger().warning(QStringLiteral("[gallery-dl] Exited with code %1 after saving files").arg(exitCode));
        appLogger().info(QStringLiteral("✅ [gallery-dl] Downloaded %1 files").arg(state->files.size()));
        GalleryDlFinalEvent event = co_await completeWithOptionalAudioExtraction(
            request.audioBitrateKbps, request.audioFormat, request.ffmpegPath, state->files, audioKey);
        co_return event;
    }
    // The specific hint comes first, then the line picked from stderr, and the bare exit code only
    // when stderr held nothing.
    QString message = !state->hint.isEmpty() ? state->hint
                                              : extractErrorMessage(state->errorText.trimmed())
                                                    .value_or(QStringLiteral("Download failed (exit code: %1)").arg(exitCode));
    appLogger().error(QStringLiteral("[gallery-dl] Download failed: ") + message);
    co_return GalleryDlDownloadError{message};
}

// ---- cancellation ----

QCoro::Task<void> GalleryDlDataSourceImpl::cancelDownloadForPlan(QString outputFilename, std::optional<QString> range,
                                                                 QString url)
{
    co_await cancelProcessKey(processKey(outputFilename, range, url));
}

QCoro::Task<void> GalleryDlDataSourceImpl::cancelProcessKey(QString key)
{
    // Matches the download's own key and the longer keys of a collection's items. The required
    // separator keeps out a key that merely starts with the same characters. Keys are copied first
    // because a cancel callback may change the map, which would break a running iteration; hence
    // also the new check for each entry below.
    QStringList snapshot;
    for (auto it = m_directDownloads.cbegin(); it != m_directDownloads.cend(); ++it)
        if (it.key() == key || it.key().startsWith(key + kSeparator))
            snapshot.append(it.key());
    std::exception_ptr failure;
    for (const QString& entry : snapshot) {
        if (!m_directDownloads.contains(entry))
            continue;
        // The handle is copied so that it stays valid if cancelling removes its entry. The
        // cancelled mark is set before the callback runs, so code reacting to the abort can
        // already see it.
        const DirectDownloadHandle handle = m_directDownloads.value(entry);
        m_cancelledDirectDownloads.insert(entry);
        try {
            if (handle.cancel)
                handle.cancel();
        } catch (...) {
            // The exception is held back until the partial file has been removed, then passed on
            // to the caller.
            failure = std::current_exception();
        }
        if (QFileInfo::exists(handle.partialFile))
            QFile::remove(handle.partialFile);
        if (failure)
            std::rethrow_exception(failure);
    }
    co_await killProcess(key);
}

QCoro::Task<void> GalleryDlDataSourceImpl::killProcess(QString key)
{
    if (!m_runningProcesses.contains(key))
        co_return;
    // Taking the entry out before anything is awaited makes a second cancellation of the same key
    // return at once instead of signalling twice.
    const RunningProcess running = m_runningProcesses.take(key);
    appLogger().info(QStringLiteral("🛑 [gallery-dl] Cancelling download: ") + QString(key).replace(kSeparator, QLatin1Char(' ')));
    *running.killed = true;
    const std::shared_ptr<QProcess> process = running.process;
    if (process->state() == QProcess::NotRunning)
        co_return;
    // Read while the process is still running, because Qt reports 0 once it has ended. The checks
    // for a positive pid matter: a negative argument addresses a process group, but kill with 0
    // would signal this application's own group.
    const qint64 pid = process->processId();
    // gallery-dl leads its own process group: the whole group is asked to stop, then made to.
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGTERM);
    // Waits up to five seconds without blocking the event loop. The state is checked again
    // afterwards so that the forced kill goes only to a process that Qt still regards as running.
    const bool exited = co_await qCoro(process.get()).waitForFinished(std::chrono::seconds(5));
    if (!exited && process->state() != QProcess::NotRunning) {
        if (pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        appLogger().debug(QStringLiteral("gallery-dl process already terminated: did not exit within 5 s"));
    }
}

} // namespace tarvo

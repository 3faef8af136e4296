// The direct fetch of one remembered item: over our own HTTP client, or through a native job when
// the proxy is an https or socks5 proxy.
#include "features/downloads/data/datasources/gallery_dl_data_source_impl.h"

#include "core/logging/app_logger.h"
#include "core/errors/caught_error_text.h"
#include "core/network/bounded_reply_reader.h"
#include "core/network/proxy_configuration.h"
#include "core/utils/file_utils.h"
#include "core/utils/no_replace_promotion.h"
#include "core/utils/proxy_arguments.h"
#include "features/downloads/data/datasources/direct_download_exception.h"
#include "features/downloads/data/datasources/gallery_dl_output_parser.h"
#include "features/downloads/data/datasources/netscape_cookie_jar.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <limits>

namespace tarvo {

using namespace gallery_dl_internal;

namespace {

// Both ways of fetching send this value as the default; a user-agent among the item's own headers
// takes its place unless the header filter drops it.
const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/136.0.0.0 Safari/537.36";
// Five redirects are followed at most, so one fetch makes up to six requests. At hop 5 another
// redirect gives hop + 1 = 6, which is over the limit and is refused.
constexpr int kMaxRedirects = 5;

// The partial file of one fetch: a name of its own beside the final name, so that two fetches of
// the same name never write into one file.
QString createUniquePartial(const QString& folder, const QString& finalName)
{
    // QTemporaryFile swaps the six X's for characters that make the name unique and creates the
    // file at once, which reserves the name. For "clip.mp4" the result looks like
    // "clip.mp4.a1B2c3.part". Auto-removal must be off, or the file would vanish when this local
    // object goes out of scope.
    QTemporaryFile partial(QDir(folder).filePath(finalName + QStringLiteral(".XXXXXX.part")));
    partial.setAutoRemove(false);
    if (!partial.open())
        throw Exception(QStringLiteral("Cannot create the partial file: ") + partial.errorString());
    const QString path = partial.fileName();
    partial.close();
    return path;
}

// Tells a page or an error document from media. The caller must pass the type in lower case and
// without parameters. "text/html" and "application/xml" are refused, while "image/svg+xml" passes
// because it ends in "+xml", not "/xml".
bool isRejectedContentType(const QString& mediaType)
{
    return mediaType.startsWith(QLatin1String("text/")) || mediaType == QLatin1String("application/json")
        || mediaType.endsWith(QLatin1String("/xml"));
}

} // namespace

namespace gallery_dl_internal {
QString safeExtension(const QString& extension)
{
    // Only the first dot is dropped, then the rest must be one to eight ASCII letters or digits.
    // ".JPG" becomes "jpg" and "tar.gz" becomes "targz", while an empty text, "a/b" or "a.b.c"
    // (still dotted as "ab.c") falls back to "bin".
    QString lower = extension.toLower();
    const qsizetype dot = lower.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        lower.remove(dot, 1);
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]{1,8}$"));
    return pattern.match(lower).hasMatch() ? lower : QStringLiteral("bin");
}
} // namespace gallery_dl_internal

// Checks the address and the proxy, reserves a partial file, picks the transport and turns the
// outcome into a final event. Exceptions from the transfer are caught here, so a failed fetch
// comes back as an error event that the caller can act on.
QCoro::Task<GalleryDlFinalEvent> GalleryDlDataSourceImpl::downloadDirectItem(GalleryDlDownloadRequest request,
                                                                             FetchTarget target,
                                                                             GalleryDlProgressSink onProgress)
{
    // This copy keeps the flag readable even if the object goes away while a transfer is awaited.
    // After the await the flag is tested before members are used again.
    const auto alive = m_alive;
    QString partialPath;
    std::exception_ptr failure;
    std::optional<GalleryDlFinalEvent> result;
    try {
        const QUrl address(target.item.url, QUrl::StrictMode);
        const QString scheme = address.scheme().toLower();
        if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || address.host().isEmpty())
            throw DirectDownloadException(QStringLiteral("Invalid resolved media URL"));
        std::optional<QString> proxy;
        QString proxyKind;
        if (request.proxyUrl && !request.proxyUrl->trimmed().isEmpty()) {
            proxy = normalizeProxyUrl(request.proxyUrl);
            if (!proxy)
                throw DirectDownloadException(QStringLiteral("Invalid proxy route"));
            proxyKind = proxy->left(proxy->indexOf(QLatin1Char(':'))).toLower();
        }
        FileUtils::ensureDirectoryExists(request.outputDir);
        // The name is chosen in steps: the target's base name, then the item's file name without
        // its last suffix, then "download". "photo.final.jpg" gives "photo.final". A name such as
        // ".jpg" has nothing before its dot and is kept whole. The last test is needed because
        // sanitizing may leave nothing.
        QString base = target.baseName.trimmed();
        if (base.isEmpty()) {
            const QString fallback = target.item.filename.value_or(QStringLiteral("download"));
            base = QFileInfo(fallback).completeBaseName().isEmpty() ? fallback : QFileInfo(fallback).completeBaseName();
        }
        base = FileUtils::sanitizeFilename(base);
        if (base.isEmpty())
            base = QStringLiteral("download");
        const QString finalName = base + QLatin1Char('.') + safeExtension(target.item.extension);
        // The path goes into the outer variable before any transfer starts, so the cleanup after
        // the catch also finds the partial file of a fetch that threw.
        partialPath = createUniquePartial(request.outputDir, finalName);

        if (proxyKind == QLatin1String("https") || proxyKind == QLatin1String("socks5")) {
            result = co_await fetchOverNative(request, target, finalName, partialPath, *proxy, onProgress);
        } else {
            const QString finalPath = co_await fetchOverHttp(request, target, finalName, partialPath, onProgress);
            appLogger().info(QStringLiteral("[gallery-dl] Reused resolved media URL successfully"));
            result = GalleryDlDownloadComplete{{finalPath}};
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return GalleryDlDownloadCancelled{};
    // Runs after success and failure alike; the existence test covers a partial file that has
    // already been moved or removed.
    if (!partialPath.isEmpty() && QFileInfo::exists(partialPath))
        QFile::remove(partialPath);
    // The flag is read before both records are erased. If the key stayed in the cancelled set, the
    // next fetch under the same key would count as cancelled from its start.
    const bool cancelled = m_cancelledDirectDownloads.contains(target.key);
    m_directDownloads.remove(target.key);
    m_cancelledDirectDownloads.remove(target.key);
    // A file that was completed is reported as complete even if a cancel came in late. For other
    // outcomes the cancel wins, including a failure that the cancel itself caused.
    if (result && !(cancelled && !std::holds_alternative<GalleryDlDownloadComplete>(*result)))
        co_return *result;
    if (cancelled)
        co_return GalleryDlDownloadCancelled{};
    QString message = QStringLiteral("Direct media request failed");
    try {
        // The pointer cannot be null here: without a result, the try block can only have ended by
        // an exception. Only the text of a DirectDownloadException reaches the event; other
        // failures keep the general message, and the log adds their type name.
        std::rethrow_exception(failure);
    } catch (const DirectDownloadException& e) {
        message = e.message();
    } catch (...) {
    }
    appLogger().warning(QStringLiteral("[gallery-dl] Resolved media request failed; refreshing once %1 (%2)")
                            .arg(message, caughtErrorTypeName(failure)));
    co_return GalleryDlDownloadError{message};
}

namespace {

// Shared between the coroutine, the reply's callbacks and the cancel handle, which is why it lives
// behind a shared pointer. It spans all hops of one fetch, and the per-request fields are reset
// for each hop.
struct HttpFetchState {
    qint64 received = 0;
    std::optional<qint64> length;
    // The negative start marks that nothing has been reported yet, so the first update goes out
    // even at a progress of 0.
    double lastProgress = -1;
    int status = 0;
    bool accepted = false;
    std::optional<QString> failure;
    bool cancelled = false;
    // Becomes null by itself when the reply is deleted, so a cancel that comes between two hops
    // does not touch a dead reply.
    QPointer<QNetworkReply> reply;
};

} // namespace

// Follows redirects by hand, streams the accepted answer into the partial file and promotes it
// once its size is checked. It returns the final path and reports each failure by throwing;
// removing the partial file is left to downloadDirectItem.
QCoro::Task<QString> GalleryDlDataSourceImpl::fetchOverHttp(GalleryDlDownloadRequest request, FetchTarget target,
                                                            QString finalName, QString partialPath,
                                                            GalleryDlProgressSink onProgress)
{
    auto client = std::make_shared<QNetworkAccessManager>();
    // The dereference relies on downloadDirectItem having already refused a proxy that does not
    // normalise.
    if (request.proxyUrl && !request.proxyUrl->trimmed().isEmpty())
        configureHttpClientProxy(*client, *normalizeProxyUrl(request.proxyUrl));
    auto state = std::make_shared<HttpFetchState>();
    // The flag is set before the abort because an abort also ends the read with a network error.
    // The check after the read looks at the flag first and so reports a cancel, not a broken
    // connection.
    m_directDownloads.insert(target.key, DirectDownloadHandle{partialPath, [state] {
                                                                  state->cancelled = true;
                                                                  if (state->reply)
                                                                      state->reply->abort();
                                                              }});

    const QUrl itemAddress(target.item.url);
    QUrl address = itemAddress;
    for (int hop = 0;; ++hop) {
        QNetworkRequest httpRequest(address);
        // Qt must not follow redirects itself, or the checks on scheme and host and the fresh
        // choice of headers and cookies below would be skipped for later hops.
        httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        httpRequest.setTransferTimeout(static_cast<int>(m_deps.directFetchLimits.inactivity.count()));
        // These defaults come before the item's headers, since setRawHeader replaces an earlier
        // value of the same name. The order gives the item precedence over the defaults, and the
        // cookie jar precedence over the item's cookie.
        httpRequest.setRawHeader("User-Agent", kBrowserUserAgent);
        httpRequest.setRawHeader("accept", "*/*");
        httpRequest.setRawHeader("referer", request.url.toUtf8());
        // The item's credentials belong to the item's host; a redirect elsewhere does not get them.
        const bool sameHost = address.host().compare(itemAddress.host(), Qt::CaseInsensitive) == 0;
        for (const auto& [name, value] : target.item.httpHeaders) {
            const QString lower = name.trimmed().toLower();
            if (gallery_dl_output::isUnsafeForwardHeader(name))
                continue;
            // The comparison is with the item's own host, not with the previous hop. On a route
            // from host A to B and back to A, the second request goes without these headers and
            // the third carries them again.
            if (!sameHost && (lower == QLatin1String("cookie") || lower == QLatin1String("authorization")))
                continue;
            httpRequest.setRawHeader(name.trimmed().toUtf8(), value.toUtf8());
        }
        // The jar's cookies are chosen again for every hop's own host.
        const std::optional<QString> cookie =
            netscapeCookieHeaderFor(address, request.cookiesFile, m_deps.clock().toSecsSinceEpoch());
        if (cookie)
            httpRequest.setRawHeader("cookie", cookie->toUtf8());

        QNetworkReply* reply = client->get(httpRequest);
        state->reply = reply;
        // A redirect's status must not reach the checks of the next answer. The length needs no
        // reset because it is written only for an accepted answer, and such an answer ends the
        // loop.
        state->status = 0;
        state->accepted = false;
        state->received = 0;
        BoundedReadRules rules;
        // Media has no size of record: only a silence (the transfer timeout) or the limits below end it.
        rules.maxBytes = std::numeric_limits<qint64>::max() - 1;
        // A redirect's head is read to its end and followed below; an answer that is no file is
        // refused at its head, its body unread.
        rules.acceptStatus = [state, reply](int status) {
            state->status = status;
            // The redirect is let through without setting accepted, so the progress callback
            // ignores its body and the received count stays 0.
            if (status >= 300 && status < 400)
                return true;
            if (status != 200 && status != 206) {
                state->failure = QStringLiteral("Media server returned HTTP %1").arg(status);
                return false;
            }
            const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
            // A missing content type is not held against the server. With "text/html;
            // charset=utf-8" only the part before the semicolon is tested, and the answer is
            // refused.
            if (!contentType.isEmpty()) {
                const QString mediaType = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
                if (isRejectedContentType(mediaType)) {
                    state->failure = QStringLiteral("Media server returned %1 instead of a file").arg(mediaType);
                    return false;
                }
            }
            // Without an announced length, the fetch reports no progress and the size checks below
            // are skipped.
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                state->length = length.toLongLong();
            state->accepted = true;
            return true;
        };
        rules.file = BoundedFileSink{};
        rules.file->path = partialPath;
        rules.file->progress = [state, reply, onProgress, finalName](qint64 written, qint64) {
            if (!state->accepted)
                return;
            state->received = written;
            if (state->length && *state->length > 0) {
                const double progress = std::clamp(double(state->received) / double(*state->length), 0.0, 1.0);
                // Updates are thinned to steps of one percent: after 0.500 a value of 0.505 is
                // held back and 0.512 goes out. The end value passes regardless of the step.
                if (state->lastProgress < 0 || progress >= 1.0 || progress - state->lastProgress >= 0.01) {
                    state->lastProgress = progress;
                    if (onProgress && !onProgress(GalleryDlProgressUpdate{progress, finalName})) {
                        state->cancelled = true;
                        reply->abort();
                    }
                }
            }
        };
        // Connecting and opening have their own, shorter limits; once the request is out, the
        // transfer timeout above watches the head and every pause of the body.
        auto openLimit = std::make_shared<QTimer>();
        auto connectLimit = std::make_shared<QTimer>();
        for (const auto& limit : {openLimit, connectLimit}) {
            limit->setSingleShot(true);
            QObject::connect(limit.get(), &QTimer::timeout, reply, [reply] { reply->abort(); });
        }
        // This limit runs from the start of the hop and caps the connect limit too. With the
        // defaults, a connection attempt that begins after 8 s would have until 28 s, but the open
        // limit ends it at 25 s.
        openLimit->start(m_deps.directFetchLimits.open);
        QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply,
                         [connectLimit, limit = m_deps.directFetchLimits.connect] {
                             // Further connection attempts, such as to another address of the
                             // host, do not extend a limit that is already running.
                             if (!connectLimit->isActive())
                                 connectLimit->start(limit);
                         });
        QObject::connect(reply, &QNetworkReply::requestSent, reply, [openLimit, connectLimit] {
            openLimit->stop();
            connectLimit->stop();
        });
        QCoro::Task<BoundedRead> reading = readBoundedReply(reply, std::move(rules));
        const BoundedRead read = co_await reading;
        // A reply that ended before its request was sent has not stopped the timers, so they are
        // stopped here.
        openLimit->stop();
        connectLimit->stop();
        if (state->accepted)
            state->received = read.received;
        // Local file faults are tested before the network error, so that a full disk or a locked
        // file is not reported as a connection problem.
        if (read.fileFault == BoundedRead::FileFault::open)
            throw Exception(QStringLiteral("Cannot open the partial file: ") + read.fileError);
        if (read.fileFault != BoundedRead::FileFault::none)
            throw Exception(QStringLiteral("Cannot write the partial file: ") + read.fileError);
        const QNetworkReply::NetworkError error = read.error;
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        const QString errorText = read.errorText;
        reply->deleteLater();
        // The order of the checks matters: a cancel or a refused head also cuts the read short, so
        // the specific cause is tested before the general network error.
        if (state->cancelled)
            throw Exception(QStringLiteral("The fetch was cancelled"));
        if (state->failure)
            throw DirectDownloadException(*state->failure);
        if (state->status >= 300 && state->status < 400 && location.isValid()) {
            // A relative location such as "/m/2.jpg" is resolved against the current hop and keeps
            // its scheme and host. A step from http to https is allowed, but one from https to
            // http is refused.
            const QUrl next = address.resolved(location);
            const QString scheme = next.scheme().toLower();
            if (hop + 1 > kMaxRedirects || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
                || next.host().isEmpty()
                || (address.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http")))
                throw Exception(QStringLiteral("Refused redirect"));
            address = next;
            continue;
        }
        // A server that closes before the length it announced has sent a short file.
        if (error != QNetworkReply::NoError && state->accepted && state->length && *state->length > state->received
            && (error == QNetworkReply::RemoteHostClosedError || error == QNetworkReply::UnknownNetworkError
                || error == QNetworkReply::ProtocolFailure))
            throw DirectDownloadException(
                QStringLiteral("Incomplete media response (%1 of %2 bytes)").arg(state->received).arg(*state->length));
        if (error != QNetworkReply::NoError)
            throw Exception(QStringLiteral("Network error: ") + errorText);
        // Catches what the branches above let through, for example a 302 without a usable
        // location.
        if (state->status != 200 && state->status != 206)
            throw DirectDownloadException(QStringLiteral("Media server returned HTTP %1").arg(state->status));
        break;
    }
    if (state->received == 0)
        throw DirectDownloadException(QStringLiteral("Media server returned no data"));
    // Also catches a transfer that ended without an error yet is shorter or longer than announced.
    // It must come before the promotion, so that only a checked file gets a final name.
    if (state->length && *state->length > 0 && *state->length != state->received)
        throw DirectDownloadException(
            QStringLiteral("Incomplete media response (%1 of %2 bytes)").arg(state->received).arg(*state->length));
    const QString finalPath = NoReplacePromotion::promote(partialPath, request.outputDir, finalName);
    co_return finalPath;
}

// Runs the transfer as a native job, waits for its terminal status, checks the file and promotes
// it. The job is cleaned up before a failure is passed on to downloadDirectItem.
QCoro::Task<std::optional<GalleryDlFinalEvent>> GalleryDlDataSourceImpl::fetchOverNative(
    GalleryDlDownloadRequest request, FetchTarget target, QString finalName, QString partialPath, QString proxy,
    GalleryDlProgressSink onProgress)
{
    // Fails here and does not fall back to a fetch without the proxy, which would leave the route
    // the user configured.
    if (!m_deps.native)
        throw DirectDownloadException(QStringLiteral("Configured proxy transport is unavailable"));
    const std::shared_ptr<DownloadNativeDataSource> native = m_deps.native;

    // These headers are withheld because they would change the answer: a range could bring only a
    // part of the file, and a condition such as if-none-match could bring a 304 without a body.
    static const QStringList skipped{QStringLiteral("accept-encoding"), QStringLiteral("if-match"),
                                     QStringLiteral("if-modified-since"), QStringLiteral("if-none-match"),
                                     QStringLiteral("if-range"), QStringLiteral("if-unmodified-since"),
                                     QStringLiteral("keep-alive"), QStringLiteral("proxy-connection"),
                                     QStringLiteral("range"), QStringLiteral("te"), QStringLiteral("trailer"),
                                     QStringLiteral("upgrade")};
    // The names are in lower case so that the comparison in the loop finds them. An item header of
    // the same name replaces the value in place, and of two equal item headers the last one wins.
    QList<std::pair<QString, QString>> headers{{QStringLiteral("accept"), QStringLiteral("*/*")},
                                               {QStringLiteral("referer"), request.url}};
    QString userAgent = QString::fromLatin1(kBrowserUserAgent);
    std::optional<QString> itemCookie;
    for (const auto& [rawName, value] : target.item.httpHeaders) {
        const QString name = rawName.trimmed().toLower();
        if (name.isEmpty() || gallery_dl_output::isUnsafeForwardHeader(name) || skipped.contains(name)
            || name.startsWith(QLatin1String("sec-websocket-")))
            continue;
        if (name == QLatin1String("user-agent")) {
            userAgent = value;
        } else if (name == QLatin1String("cookie")) {
            itemCookie = value;
        } else {
            bool replaced = false;
            for (auto& entry : headers)
                if (entry.first == name) {
                    entry.second = value;
                    replaced = true;
                }
            if (!replaced)
                headers.append({name, value});
        }
    }
    std::optional<QString> cookie =
        netscapeCookieHeaderFor(QUrl(target.item.url), request.cookiesFile, m_deps.clock().toSecsSinceEpoch());
    // As in the HTTP fetch, the jar goes before the item's own cookie, which serves only when the
    // jar has none for this address.
    if (!cookie)
        cookie = itemCookie;
    QString headersJson = QStringLiteral("{");
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const QJsonDocument pair(QJsonObject{{headers[i].first, headers[i].second}});
        const QByteArray compact = pair.toJson(QJsonDocument::Compact);
        headersJson += (i ? QStringLiteral(",") : QString()) + QString::fromUtf8(compact.mid(1, compact.size() - 2));
    }
    headersJson += QLatin1Char('}');

    const QString jobId = DownloadNativeDataSource::generateNativeId(target.item.url, partialPath);
    auto started = std::make_shared<bool>(false);
    m_directDownloads.insert(target.key, DirectDownloadHandle{partialPath, [native, jobId, started] {
                                                                  // A cancel that comes while the start is still
                                                                  // awaited does nothing here. The test of the
                                                                  // cancelled set right after the start picks it up,
                                                                  // provided the key was recorded there.
                                                                  if (*started)
                                                                      native->cancelDownload(jobId);
                                                              }});
    bool terminal = false;
    bool finishedNormally = false;
    std::optional<GalleryDlFinalEvent> result;
    std::exception_ptr failure;
    try {
        NativeDirectDownloadRequest job;
        job.cookieHeader = cookie;
        job.headersJson = headersJson;
        job.nativeId = jobId;
        job.segments = 1;
        job.outputPath = partialPath;
        job.proxyUrl = proxy;
        job.url = target.item.url;
        job.userAgent = userAgent;
        co_await native->startDownload(job);
        *started = true;
        if (m_cancelledDirectDownloads.contains(target.key)) {
            auto cancelling = native->cancelDownload(jobId);
            co_await cancelling;
        }
        struct Watch {
            std::optional<NativeDownloadProgress> last;
            qint64 total = 0;
            bool stopped = false;
        };
        auto watch = std::make_shared<Watch>();
        const DownloadNativeDataSource::ProgressListener listener = [watch, onProgress,
                                                                     finalName](const NativeDownloadProgress& progress) {
            watch->last = progress;
            // Keeps the last known total, so a closing update without one does not disable the
            // size check below.
            if (progress.totalBytes > 0)
                watch->total = progress.totalBytes;
            if ((progress.status == QLatin1String("pending") || progress.status == QLatin1String("paused")
                 || progress.status == QLatin1String("downloading"))
                && progress.totalBytes > 0 && onProgress) {
                const double fraction = std::clamp(double(progress.downloadedBytes) / double(progress.totalBytes), 0.0, 1.0);
                if (!onProgress(GalleryDlProgressUpdate{fraction, finalName})) {
                    watch->stopped = true;
                    return false;
                }
            }
            // Returning false ends the watch, either at a terminal status or, above, when the
            // progress sink asks to stop.
            return !progress.isTerminal();
        };
        co_await native->watchProgress(jobId, listener);
        if (watch->stopped)
            throw Exception(QStringLiteral("The listener stopped"));
        // If no update ever came, the status is empty and the job counts as ended without a
        // terminal status. The failed branch can therefore read the last update without a test.
        const QString status = watch->last ? watch->last->status : QString();
        if (status == QLatin1String("cancelled")) {
            terminal = true;
            result = GalleryDlDownloadCancelled{};
        } else if (status == QLatin1String("failed")) {
            terminal = true;
            const QString text = watch->last->errorMessage.value_or(QStringLiteral("Native media transfer failed"));
            // The message ends up in the error event and the log, so the proxy's user information
            // is masked first.
            throw DirectDownloadException(redactGalleryDlProxyCredentials(text, proxy));
        } else if (status != QLatin1String("completed")) {
            throw DirectDownloadException(QStringLiteral("Native media transfer ended without a terminal status"));
        } else {
            terminal = true;
            // Here a cancel still wins over a completed job, because the file has no final name
            // yet; downloadDirectItem then removes the partial file.
            if (m_cancelledDirectDownloads.contains(target.key)) {
                result = GalleryDlDownloadCancelled{};
            } else {
                const QFileInfo info(partialPath);
                if (!info.isFile() || info.size() <= 0)
                    throw DirectDownloadException(QStringLiteral("Media server returned no data"));
                if (watch->total > 0 && watch->total != info.size())
                    throw DirectDownloadException(
                        QStringLiteral("Incomplete media response (%1 of %2 bytes)").arg(info.size()).arg(watch->total));
                const QString finalPath = NoReplacePromotion::promote(partialPath, request.outputDir, finalName);
                appLogger().info(QStringLiteral("[gallery-dl] Reused resolved media URL through native proxy"));
                result = GalleryDlDownloadComplete{{finalPath}};
            }
        }
        finishedNormally = true;
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the exception is kept and thrown
        // again after the job has been cancelled and cleaned up.
        failure = std::current_exception();
    }
    // Applies to a job that may still be running, for example after the sink asked to stop. A
    // failure of this cancel is swallowed so that the first failure stays the one reported.
    if (*started && !terminal && !finishedNormally) {
        try {
            co_await native->cancelDownload(jobId);
        } catch (...) {
        }
    }
    co_await native->cleanupDownload(jobId);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

} // namespace tarvo

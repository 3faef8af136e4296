/*
 * Keeps the sniff contexts stamped for media URLs in one mutex-guarded list and answers questions
 * about a URL from that list and from the context carried by the call. The lookups go through
 * exactEntryFor() or the more tolerant entryFor(), which return copies, so nothing refers into the
 * list once the lock is released. resolveExtractedTitle() builds on lookupTitle() to choose
 * between two titles. SharedDownloadRefererMemory holds no data of its own and forwards to the
 * same static functions.
 */
#include "features/downloads/domain/services/download_referer_holder.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <utility>

namespace tarvo {

namespace {

struct Store {
    QMutex mutex;
    // In insertion order: the first entry is the first to go.
    QList<std::pair<QString, SniffContext>> byUrl;
};

Store& store()
{
    static Store instance;
    return instance;
}

// Compares the whole URL string and gives -1 when it is absent. Callers hold the store's mutex,
// and the index is valid only for as long as they keep it.
qsizetype indexOf(const QList<std::pair<QString, SniffContext>>& entries, const QString& url)
{
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].first == url)
            return i;
    return -1;
}

std::optional<SniffContext> exactEntryFor(const QString& url, const DownloadCallContext& call)
{
    // The call's own context is checked first and needs no lock, as it is not part of the shared
    // list.
    if (call.sniff && call.sniff->url == url)
        return call.sniff->context;
    Store& s = store();
    const QMutexLocker lock(&s.mutex);
    const qsizetype i = indexOf(s.byUrl, url);
    if (i < 0)
        return std::nullopt;
    return s.byUrl[i].second;
}

// Host and path of a URL that parses and has a host.
std::optional<std::pair<QString, QString>> hostAndPath(const QString& text)
{
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return std::pair{url.host(), url.path()};
}

// Precedence is: exact URL in the call, exact URL in the store, same host and path in the call,
// same host and path in the store. A stored exact match therefore beats a merely similar URL
// carried by the call. Scheme and port are not compared.
std::optional<SniffContext> entryFor(const QString& url, const DownloadCallContext& call)
{
    if (std::optional<SniffContext> exact = exactEntryFor(url, call))
        return exact;
    const auto wanted = hostAndPath(url);
    if (!wanted)
        return std::nullopt;
    if (call.sniff && hostAndPath(call.sniff->url) == wanted)
        return call.sniff->context;
    Store& s = store();
    // exactEntryFor() takes and releases this mutex itself. QMutex is not recursive by default, so
    // the lock must not be held across that call.
    const QMutexLocker lock(&s.mutex);
    // With several matches the entry nearest the front wins. If /clip.mp4?a=1 was stamped before
    // /clip.mp4?a=2 on one host, a lookup for ?a=3 returns the context of ?a=1, even when ?a=2 was
    // stamped again later.
    for (const auto& [key, context] : s.byUrl)
        if (hostAndPath(key) == wanted)
            return context;
    return std::nullopt;
}

} // namespace

std::optional<SniffContext> DownloadRefererHolder::stamp(const QString& url, const QString& referer,
                                                         const std::optional<QString>& title, SniffStampOptions options)
{
    if (url.isEmpty() || referer.isEmpty())
        return std::nullopt;
    const SniffContext context{referer,
                               title,
                               std::move(options.thumbnail),
                               std::move(options.headers),
                               std::move(options.requestHeadersByOrigin),
                               options.isHlsManifest};
    Store& s = store();
    const QMutexLocker lock(&s.mutex);
    const qsizetype existing = indexOf(s.byUrl, url);
    if (existing >= 0) {
        // The context is replaced whole, not merged: a second stamp without a thumbnail drops the
        // earlier thumbnail.
        s.byUrl[existing].second = context;
        return context;
    }
    // Reached only for a new URL, so stamping a known one evicts nothing. With 32 entries stored,
    // one is dropped and the append brings the list back to 32.
    while (s.byUrl.size() >= kMaxEntries)
        s.byUrl.removeFirst();
    s.byUrl.append({url, context});
    return context;
}

void DownloadRefererHolder::remove(const QString& url)
{
    if (url.isEmpty())
        return;
    Store& s = store();
    const QMutexLocker lock(&s.mutex);
    const qsizetype i = indexOf(s.byUrl, url);
    if (i >= 0)
        s.byUrl.removeAt(i);
}

void DownloadRefererHolder::clear()
{
    Store& s = store();
    const QMutexLocker lock(&s.mutex);
    s.byUrl.clear();
}

std::optional<HeaderMap> DownloadRefererHolder::lookupHeaders(const QString& url, const DownloadCallContext& call)
{
    const std::optional<SniffContext> entry = exactEntryFor(url, call);
    // An unknown URL and an entry without headers both give nullopt, so a caller cannot tell them
    // apart.
    return entry ? entry->headers : std::nullopt;
}

std::optional<QMap<QString, HeaderMap>> DownloadRefererHolder::lookupRequestHeadersByOrigin(
    const QString& url, const DownloadCallContext& call)
{
    const std::optional<SniffContext> entry = exactEntryFor(url, call);
    return entry ? entry->requestHeadersByOrigin : std::nullopt;
}

bool DownloadRefererHolder::isHlsManifest(const QString& url, const DownloadCallContext& call)
{
    const std::optional<SniffContext> entry = exactEntryFor(url, call);
    // False also covers a URL with no entry at all, not just one stamped as something else.
    return entry && entry->isHlsManifest;
}

std::optional<QString> DownloadRefererHolder::lookup(const QString& url, const DownloadCallContext& call)
{
    const std::optional<SniffContext> entry = entryFor(url, call);
    return entry ? std::optional(entry->referer) : std::nullopt;
}

std::optional<QString> DownloadRefererHolder::lookupTitle(const QString& url, const DownloadCallContext& call)
{
    const std::optional<SniffContext> entry = entryFor(url, call);
    return entry ? entry->title : std::nullopt;
}

std::optional<QString> DownloadRefererHolder::lookupThumbnail(const QString& url, const DownloadCallContext& call)
{
    const std::optional<SniffContext> entry = entryFor(url, call);
    return entry ? entry->thumbnail : std::nullopt;
}

// The checks run in order and the first that applies decides. Both titles are trimmed first;
// without a page title the extracted one is returned, even if it is empty.
QString DownloadRefererHolder::resolveExtractedTitle(const QString& url, const QString& extractedTitle,
                                                     const DownloadCallContext& call)
{
    const QString extracted = extractedTitle.trimmed();
    const QString pageTitle = lookupTitle(url, call).value_or(QString()).trimmed();
    if (pageTitle.isEmpty())
        return extracted;
    if (extracted.isEmpty())
        return pageTitle;

    const QUrl parsed(url);
    const QString path = parsed.path();
    const QString lowerPath = path.toLower();
    // Only the path is tested, so a manifest name inside the query does not count. For a manifest
    // path the page title wins even over a descriptive extracted title.
    for (const char* manifest : {".m3u8", ".mpd", ".f4m"})
        if (lowerPath.endsWith(QLatin1String(manifest)))
            return pageTitle;

    static const QSet<QString> genericNames{QStringLiteral("index"),    QStringLiteral("master"),
                                            QStringLiteral("manifest"), QStringLiteral("playlist"),
                                            QStringLiteral("stream"),   QStringLiteral("video")};
    const QString lowerExtracted = extracted.toLower();
    // The whole title has to match: "Master" gives way to the page title here, "Master class" does
    // not.
    if (genericNames.contains(lowerExtracted))
        return pageTitle;

    QString segment;
    // Split while still percent-encoded, so that an encoded slash (%2F) stays inside its segment.
    // Only the last segment is decoded afterwards.
    const QStringList segments = parsed.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty()) {
        static const QRegularExpression extension(QStringLiteral("\\.[a-z0-9]{2,5}$"),
                                                  QRegularExpression::CaseInsensitiveOption);
        segment = QUrl::fromPercentEncoding(segments.last().toUtf8()).trimmed();
        // For /media/My%20Clip.mp4 the segment goes from "My Clip.mp4" to "My Clip", so an
        // extracted "my clip" yields the page title. Only the final extension is cut:
        // "show.part.mp4" leaves "show.part".
        segment.remove(extension);
    }
    // Empty when the path has no segments or the name is nothing but an extension, such as ".mp4".
    // There is no file name to compare with, so the extracted title stands.
    if (segment.isEmpty())
        return extracted;
    return lowerExtracted == segment.toLower() ? pageTitle : extracted;
}

std::shared_ptr<DownloadRefererMemory> sharedDownloadRefererMemory()
{
    // A function-local static is initialised once even when several threads make the first call,
    // so all callers share one object.
    static const std::shared_ptr<DownloadRefererMemory> memory = std::make_shared<SharedDownloadRefererMemory>();
    return memory;
}

std::optional<SniffContext> SharedDownloadRefererMemory::stamp(const QString& url, const QString& referer,
                                                               const std::optional<QString>& title,
                                                               SniffStampOptions options)
{
    return DownloadRefererHolder::stamp(url, referer, title, std::move(options));
}

std::optional<QString> SharedDownloadRefererMemory::lookup(const QString& url, const DownloadCallContext& call) const
{
    return DownloadRefererHolder::lookup(url, call);
}

std::optional<QString> SharedDownloadRefererMemory::lookupTitle(const QString& url, const DownloadCallContext& call) const
{
    return DownloadRefererHolder::lookupTitle(url, call);
}

std::optional<QString> SharedDownloadRefererMemory::lookupThumbnail(const QString& url,
                                                                    const DownloadCallContext& call) const
{
    return DownloadRefererHolder::lookupThumbnail(url, call);
}

std::optional<QMap<QString, HeaderMap>>
SharedDownloadRefererMemory::lookupRequestHeadersByOrigin(const QString& url, const DownloadCallContext& call) const
{
    return DownloadRefererHolder::lookupRequestHeadersByOrigin(url, call);
}

QString SharedDownloadRefererMemory::resolveExtractedTitle(const QString& url, const QString& extractedTitle,
                                                           const DownloadCallContext& call) const
{
    return DownloadRefererHolder::resolveExtractedTitle(url, extractedTitle, call);
}

} // namespace tarvo

/*
 * Serves images by address from memory, from disk or from the network, in that order. A network
 * answer is first stored as a file and then decoded from it, so a fresh image and a stored one
 * take the same path. Only decoding is handed to a background task; the maps of decoded images,
 * waiting callers and removed addresses are touched by the calls and callbacks around it. Widgets
 * reach a cache through a handed-in pointer, with the process-wide one as fallback.
 */
#include "core/widgets/image_cache.h"

#include "core/logging/app_logger.h"
#include "core/storage/app_paths.h"
#include "core/utils/concurrent_run.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent>

namespace tarvo {

namespace {

// The outcome of one decode, passed from the background task to its watcher: a null image comes
// with the reader's reason, any other with an empty error.
struct Decoded {
    QImage image;
    QString error;
};

Decoded decode(const QString& path, const DecodeBound& bound)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    // The size is asked for before the pixels are read, so the reader can decode straight to the
    // smaller size. When the format does not tell it, the image is decoded at full size.
    if (source.isValid()) {
        const QSize scaled = bound.scaledSize(source);
        if (scaled != source)
            reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {QImage(), reader.errorString()};
    return {image, QString()};
}

// The callback runs only if `receiver` still exists when the decode ends; a null receiver is never
// answered.
void decodeAsync(const QString& path, const DecodeBound& bound, QObject* receiver, ImageCache::Callback callback)
{
    auto* watcher = new QFutureWatcher<Decoded>();
    QPointer<QObject> guard(receiver);
    QObject::connect(watcher, &QFutureWatcher<Decoded>::finished, watcher, [watcher, guard, callback] {
        const Decoded result = watcher->result();
        watcher->deleteLater();
        if (guard)
            callback(result.image, result.error);
    });
    // Set after the connection, so that even a decode that ends at once is not missed.
    watcher->setFuture(runConcurrently([path, bound] { return decode(path, bound); }));
}

// A width of 120 alone gives "address|120x-1", a box of 64 by 64 gives "address|64x64f". remove()
// relies on the address and the bar coming first.
QString memoryKey(const QString& address, const DecodeBound& bound)
{
    return address + QStringLiteral("|") + QString::number(bound.width.value_or(-1)) + QLatin1Char('x')
           + QString::number(bound.height.value_or(-1)) + (bound.fitBoth ? QStringLiteral("f") : QString());
}

} // namespace

QSize DecodeBound::scaledSize(const QSize& source) const
{
    if (!source.isValid() || source.isEmpty())
        return source;
    if (fitBoth) {
        // A side without a bound takes the source's own length and so does not limit it. 1000x800
        // in a box of 200x100 becomes 125x100; 10000x10 in 100x100 would round to a height of 0
        // and is held at 1.
        const QSize box(width.value_or(source.width()), height.value_or(source.height()));
        if (source.width() <= box.width() && source.height() <= box.height())
            return source;
        return source.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }
    // When both sides are set without `fitBoth`, the width wins. A width of 200 turns 800x600 into
    // 200x150, and it also enlarges: 100x50 becomes 200x100.
    if (width)
        return QSize(*width, std::max(1, qRound(double(source.height()) * *width / source.width())));
    if (height)
        return QSize(std::max(1, qRound(double(source.width()) * *height / source.height())), *height);
    return source;
}

ImageCache& ImageCache::instance()
{
    // Made on first use and never deleted, so no destructor runs during exit, when the application
    // object may already be gone.
    static ImageCache* cache = new ImageCache();
    return *cache;
}

namespace {

// Holds a share of the handed-in cache, which keeps it alive until another one or null takes its
// place.
std::shared_ptr<ImageCache>& handedWidgetCache()
{
    static std::shared_ptr<ImageCache> cache;
    return cache;
}

} // namespace

// Ask again for each use rather than keeping the reference: a later setWidgetImageCache() may
// release the cache behind it.
ImageCache& widgetImageCache()
{
    ImageCache* handed = handedWidgetCache().get();
    // Widgets built without the program (tests of one screen) have no container to take one from.
    return handed ? *handed : ImageCache::instance();
}

void setWidgetImageCache(std::shared_ptr<ImageCache> cache) { handedWidgetCache() = std::move(cache); }

ImageCache* handedWidgetImageCache() { return handedWidgetCache().get(); }

ImageCache::ImageCache(QObject* parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    // Redirects are followed, except from https down to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

ImageCache::~ImageCache() = default;

QString ImageCache::cacheFolder() const
{
    return AppPaths::applicationSupportDir() + QStringLiteral("/image_cache");
}

// The hash gives a name of fixed length without separators, whatever the address holds. No bound
// is part of it, so one stored file serves all sizes.
QString ImageCache::cacheFileFor(const QString& address) const
{
    const QByteArray hash = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex();
    return cacheFolder() + QLatin1Char('/') + QString::fromLatin1(hash);
}

void ImageCache::clearMemory()
{
    m_memory.clear();
}

void ImageCache::remove(const QString& address)
{
    // The bar closes the address: without it, removing ".../1" would also drop the images of
    // ".../10".
    const QString prefix = address + QLatin1Char('|');
    for (auto it = m_memory.begin(); it != m_memory.end();)
        it = it.key().startsWith(prefix) ? m_memory.erase(it) : std::next(it);
    // Marked only while a fetch is on its way, since fetched() is what clears the mark. A mark set
    // without one would wait and spoil the next fetch of the address.
    if (m_inFlight.contains(address))
        m_removedInFlight.insert(address);
    QFile::remove(cacheFileFor(address));
}

void ImageCache::decodeFile(const QString& path, const DecodeBound& bound, QObject* receiver, Callback callback)
{
    decodeAsync(path, bound, receiver, std::move(callback));
}

void ImageCache::load(const QString& address, const DecodeBound& bound, QObject* receiver, Callback callback)
{
    const QString key = memoryKey(address, bound);
    // A hit calls back before load() returns, as does the refusal of an address that is not http
    // or https, so the caller must be ready for its answer at once.
    if (const auto it = m_memory.constFind(key); it != m_memory.constEnd()) {
        callback(*it, QString());
        return;
    }
    auto remember = [this, key, callback](const QImage& image, const QString& error) {
        if (!image.isNull()) {
            // The test comes before the insert, so up to 201 images are held; the next new one
            // empties the map and is then its only entry. Images already handed out stay valid, as
            // QImage shares its data by count.
            if (m_memory.size() > 200)
                m_memory.clear();
            m_memory.insert(key, image);
        }
        callback(image, error);
    };
    const QString file = cacheFileFor(address);
    if (QFile::exists(file)) {
        decodeAsync(file, bound, receiver, remember);
        return;
    }
    const QUrl url(address);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        callback(QImage(), QStringLiteral("not a web address: ") + address);
        return;
    }
    // An entry in this map means that a fetch is running. The first waiter starts it; later ones
    // only add themselves, each with its own bound and memory key.
    auto& waiters = m_inFlight[address];
    waiters.append(Waiter{bound, receiver, remember});
    if (waiters.size() > 1)
        return;
    ++m_fetches;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, address, reply] { fetched(address, reply); });
}

void ImageCache::fetched(const QString& address, QNetworkReply* reply)
{
    reply->deleteLater();
    // The entry is taken out before any callback runs, so that a callback which loads the same
    // address again starts a new fetch instead of waiting on one that has ended.
    const QList<Waiter> waiters = m_inFlight.take(address);
    const bool removed = m_removedInFlight.remove(address);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error;
    if (reply->error() != QNetworkReply::NoError)
        error = reply->errorString();
    else if (status < 200 || status >= 300)
        error = QStringLiteral("HTTP status ") + QString::number(status);
    const QByteArray body = error.isEmpty() ? reply->readAll() : QByteArray();
    if (error.isEmpty() && body.isEmpty())
        error = QStringLiteral("empty response");
    // Forgotten while it came: nothing of it is kept, and its callers are told it is gone.
    if (error.isEmpty() && removed)
        error = QStringLiteral("removed from the cache");
    const QString file = cacheFileFor(address);
    if (error.isEmpty()) {
        QDir().mkpath(cacheFolder());
        // QSaveFile puts the file in place only at commit(). load() takes an existing file as
        // complete, so a half-written one must never appear under this name.
        QSaveFile save(file);
        if (!save.open(QIODevice::WriteOnly) || save.write(body) != body.size() || !save.commit())
            error = QStringLiteral("cannot store the image: ") + save.errorString();
    }
    if (!error.isEmpty()) {
        appLogger().debug(QStringLiteral("[ImageCache] ") + address + QStringLiteral(" failed: ") + error);
        // The receiver is checked right before each call, because an earlier callback may have
        // destroyed a later receiver.
        for (const Waiter& w : waiters)
            if (w.receiver)
                w.callback(QImage(), error);
        return;
    }
    // Each waiter gets a decode of its own from the stored file, as the bounds may differ; its
    // wrapped callback then puts the image in memory.
    for (const Waiter& w : waiters)
        if (w.receiver)
            decodeAsync(file, w.bound, w.receiver, w.callback);
}

} // namespace tarvo

#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tarvo {

// How a decode is bounded: one dimension for network images (the other follows the aspect ratio),
// or a box the image is fitted into, never enlarged, for local files.
struct DecodeBound {
    std::optional<int> width;
    std::optional<int> height;
    bool fitBoth = false;
    bool operator==(const DecodeBound&) const = default;
    // The size to decode an image of the given size at.
    QSize scaledSize(const QSize& source) const;
};

// Network images on disk: each address is fetched once through one network manager, stored under
// the application-support folder ("image_cache/<sha256 of the address>") and decoded at a bounded
// size off the UI thread. Callers of an address already in flight join that fetch.
class ImageCache : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QImage& image, const QString& error)>;

    static ImageCache& instance();
    explicit ImageCache(QObject* parent = nullptr);
    ~ImageCache() override;

    // Calls back on the UI thread with the decoded image, or a null image and the reason.
    void load(const QString& address, const DecodeBound& bound, QObject* receiver, Callback callback);
    // Decodes a local file at the bound (off the UI thread) and calls back like load().
    static void decodeFile(const QString& path, const DecodeBound& bound, QObject* receiver, Callback callback);

    QString cacheFolder() const;
    QString cacheFileFor(const QString& address) const;
    int networkFetchCount() const { return m_fetches; }
    // Forgets the in-memory decodes (the disk copies stay).
    void clearMemory();
    // Forgets one address: its decodes in memory and its copy on disk; a fetch of it still in
    // flight stores nothing and answers its callers with no image.
    void remove(const QString& address);

private:
    void fetched(const QString& address, QNetworkReply* reply);
    struct Waiter {
        DecodeBound bound;
        QPointer<QObject> receiver;
        Callback callback;
    };
    QNetworkAccessManager* m_network;
    QHash<QString, QList<Waiter>> m_inFlight;
    QHash<QString, QImage> m_memory;
    QSet<QString> m_removedInFlight;
    int m_fetches = 0;
};

// The cache the image widgets inside screens load through. Start-up hands in the root container's
// one, since those widgets are built far from any container (rows, delegates, panes); until then,
// and again once it is handed back with null, they use the process's own.
ImageCache& widgetImageCache();
void setWidgetImageCache(std::shared_ptr<ImageCache> cache);
// The cache start-up handed in, or none. What only the program fetches (the marks of the sites a
// source is on, named by addresses no test of one screen serves) loads through it alone, so such a
// widget built without the program shows its stand-in and asks nobody.
ImageCache* handedWidgetImageCache();

} // namespace tarvo

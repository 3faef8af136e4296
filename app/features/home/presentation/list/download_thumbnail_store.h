#pragma once

#include "features/home/presentation/list/download_list_item.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;

namespace tarvo {
class ImageCache;
}

namespace tarvo {

// The picture a row or tile shows: the local thumbnail first, then the remote one.
std::optional<QString> downloadListItemThumbnail(const DownloadListItem& item);
// The address to try when the front picture's file is gone or does not load: the download's own
// remote thumbnail, or a group's or an execution's representative remote one.
std::optional<QString> downloadListItemThumbnailFallback(const DownloadListItem& item);
// The pictures behind a row's front one, nearest first, each with the address to try should it
// not load: a live group's second and third members, an execution's second and third pictures.
QList<std::pair<QString, QString>> downloadListItemBackThumbnails(const DownloadListItem& item);
// The mark of the site a row's source is on (its /favicon.ico), where the row shows one instead of
// the platform's icon: a single item's source always, an execution's or a tile's source only on no
// known platform. None where the platform's icon stands alone.
std::optional<QString> downloadListItemSiteIcon(const DownloadListItem& item, bool grid);

// Decoded thumbnails of the painted rows. A first ask starts the load (a local file or a network
// address through the image cache, decoded off the UI thread at the shown size) and answers a
// null image; ready() follows when the picture is there, so the rows repaint.
class DownloadThumbnailStore : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxImages = 400;
    static constexpr int kSiteIconSize = 16;

    explicit DownloadThumbnailStore(QObject* parent = nullptr);
    QImage image(const QString& address, const QSize& box, qreal devicePixelRatio);
    // A site's mark at the size rows show it; only through the program's own image cache (none in
    // a test that hands in none), null while it loads or once it failed.
    QImage siteIcon(const QString& address, qreal devicePixelRatio);
    bool failed(const QString& address) const { return m_failed.contains(address); }

Q_SIGNALS:
    void ready(const QString& address);

private:
    QImage load(ImageCache& cache, const QString& address, const QSize& box, qreal devicePixelRatio);
    QHash<QString, QImage> m_images;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
};

// The picture fitted whole into the box on black, with rounded corners.
void paintThumbnailContained(QPainter& painter, const QRectF& box, const QImage& image, double radius);
// A site's mark fitted whole into its box, corners rounded at 3, on nothing.
void paintSiteIcon(QPainter& painter, const QRectF& box, const QImage& image);

} // namespace tarvo

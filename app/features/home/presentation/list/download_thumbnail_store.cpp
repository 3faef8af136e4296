/*
 * Picks the picture addresses for a download list item, loads and keeps the decoded pictures, and
 * paints them into their boxes. The address functions test the item's kinds in turn and end in
 * none where no case gives a picture. The store answers an ask from memory, or starts a load and
 * answers a null image. Once that load ends, well or badly, ready() tells the listener to ask
 * again, and failed() then tells whether the fallback address is due.
 */
#include "features/home/presentation/list/download_thumbnail_store.h"
#include "features/home/presentation/list/download_row_mirroring.h"

#include "core/widgets/app_cached_image.h"
#include "core/widgets/image_cache.h"
#include "features/home/domain/history/source_execution_item_view.h"
#include "features/home/presentation/list/download_display.h"
#include "features/home/presentation/list/download_execution_row.h"
#include "features/home/presentation/list/download_grid_card.h"
#include "features/home/presentation/list/download_group_card.h"
#include "features/home/presentation/list/download_list_grouping.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace tarvo {

std::optional<QString> downloadListItemThumbnail(const DownloadListItem& item)
{
    // Singles are tested first, then what groupOfListItem() sees as a group, then executions and
    // provisional work; the first match decides.
    if (const auto* single = std::get_if<SingleItem>(&item))
        return downloadRowThumbnailSource(single->download());
    if (const std::optional<GroupedItem> group = groupOfListItem(item))
        return playlistRepresentativeThumbnail(group->downloads, true, std::nullopt);
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item)) {
        // An execution that projects as a history item takes its picture from the view built over
        // its session and summary, not from the list of member pictures below.
        if (execution->session->projectsAsHistoryItem())
            return SourceExecutionItemView{execution->session, execution->summary}.thumbnail();
        // The session's own thumbnail is withheld on the unknown platform, which leaves the
        // members' and the summary's pictures. Trimming and lower-casing let " Unknown " match
        // too.
        const bool unknown = execution->session->sourcePlatform.trimmed().toLower() == QLatin1String("unknown");
        const QStringList urls = playlistExecutionThumbnails(execution->downloads, unknown ? std::nullopt : execution->session->thumbnail,
                                                             execution->summary ? execution->summary->firstThumbnail : std::nullopt);
        // first() must not run on an empty list, so an execution without pictures answers none
        // here.
        if (!urls.isEmpty())
            return urls.first();
        return std::nullopt;
    }
    if (const auto* provisional = std::get_if<ExtractionProvisionalItem>(&item)) {
        // An address of nothing but spaces counts as no picture.
        const QString thumb = provisional->thumbnail.value_or(QString()).trimmed();
        if (!thumb.isEmpty())
            return thumb;
    }
    return std::nullopt;
}

std::optional<QString> downloadListItemThumbnailFallback(const DownloadListItem& item)
{
    if (const auto* single = std::get_if<SingleItem>(&item)) {
        const QString remote = single->download().thumbnail.value_or(QString()).trimmed();
        return remote.isEmpty() ? std::nullopt : std::optional<QString>(remote);
    }
    // The same lookup as for the front picture, with false in place of true: this one is for the
    // remote address.
    if (const std::optional<GroupedItem> group = groupOfListItem(item))
        return playlistRepresentativeThumbnail(group->downloads, false, std::nullopt);
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item); execution && !execution->session->projectsAsHistoryItem()) {
        const bool unknown = execution->session->sourcePlatform.trimmed().toLower() == QLatin1String("unknown");
        std::optional<QString> fallback = execution->summary ? execution->summary->firstThumbnail : std::nullopt;
        // A blank summary picture counts as missing and gives way to the session's own, except on
        // the unknown platform, where no fallback is left.
        if (fallback.value_or(QString()).trimmed().isEmpty())
            fallback = unknown ? std::nullopt : execution->session->thumbnail;
        return playlistRepresentativeThumbnail(execution->downloads, false, fallback);
    }
    return std::nullopt;
}

QList<std::pair<QString, QString>> downloadListItemBackThumbnails(const DownloadListItem& item)
{
    QList<std::pair<QString, QString>> back;
    if (const std::optional<GroupedItem> group = groupOfListItem(item)) {
        // Depth layers, not pictures, stand behind a post or a paged history group.
        if (group->kind == GroupedItemKind::tiktokPost || group->summary)
            return back;
        // Starting at 1 leaves out the first member, and the bound of 3 caps the pile: two members
        // give one picture behind, five give two (members 1 and 2).
        for (qsizetype i = 1; i < std::min<qsizetype>(3, group->downloads.size()); ++i) {
            const DownloadEntity& member = group->downloads[i];
            back.append({member.preferredThumbnail().value_or(QString()), member.thumbnail.value_or(QString()).trimmed()});
        }
        return back;
    }
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item); execution && !execution->session->projectsAsHistoryItem()) {
        const bool unknown = execution->session->sourcePlatform.trimmed().toLower() == QLatin1String("unknown");
        const QStringList urls = playlistExecutionThumbnails(execution->downloads, unknown ? std::nullopt : execution->session->thumbnail,
                                                             execution->summary ? execution->summary->firstThumbnail : std::nullopt);
        // Entry 0 of this same list is the front picture in downloadListItemThumbnail(), so the
        // pictures behind start at 1. They carry no second address to try.
        for (qsizetype i = 1; i < urls.size() && i < 3; ++i)
            back.append({urls[i], QString()});
    }
    return back;
}

std::optional<QString> downloadListItemSiteIcon(const DownloadListItem& item, bool grid)
{
    if (grid)
        return downloadGroupGridSiteIcon(item);
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item))
        return playlistExecutionSiteIcon(*execution);
    return std::nullopt;
}

DownloadThumbnailStore::DownloadThumbnailStore(QObject* parent) : QObject(parent) {}

QImage DownloadThumbnailStore::image(const QString& address, const QSize& box, qreal dpr)
{
    return load(widgetImageCache(), address, box, dpr);
}

QImage DownloadThumbnailStore::siteIcon(const QString& address, qreal dpr)
{
    ImageCache* cache = handedWidgetImageCache();
    // Without a cache nothing is noted as loading or failed, so a later ask works once a cache is
    // there.
    if (!cache)
        return {};
    return load(*cache, address, QSize(kSiteIconSize, kSiteIconSize), dpr);
}

QImage DownloadThumbnailStore::load(ImageCache& cache, const QString& address, const QSize& box, qreal dpr)
{
    // The key is the address and the box height, such as "a.jpg|72": boxes of one height share an
    // entry, while another height loads its own.
    const QString key = address + QLatin1Char('|') + QString::number(box.height());
    if (const auto found = m_images.constFind(key); found != m_images.constEnd())
        return *found;
    // Loads under way are known by key, failures by address alone: one failure stops further loads
    // of that address at every size, for as long as the store lives.
    if (m_loading.contains(key) || m_failed.contains(address))
        return {};
    // A full store drops everything, and pictures still shown load again when next asked for.
    // Loads already under way are not counted: 399 held and five arriving make 404 until the next
    // load starts.
    if (m_images.size() >= kMaxImages)
        m_images.clear();
    // Noted before the load starts, so that a callback running at once finds the key to remove;
    // noted afterwards, it would stay and block the address at this size.
    m_loading.insert(key);
    // The callback may run after the store is gone, so it holds a guarded pointer and its own
    // copies of the key and address.
    QPointer<DownloadThumbnailStore> self(this);
    auto done = [self, key, address](const QImage& image, const QString&) {
        if (!self)
            return;
        self->m_loading.remove(key);
        if (image.isNull())
            self->m_failed.insert(address);
        else
            self->m_images.insert(key, image);
        // Sent after the sets are up to date, so a listener that asks again at once gets the new
        // answer. A failure is announced too.
        Q_EMIT self->ready(address);
    };
    if (AppCachedImage::isLocalPath(address))
        ImageCache::decodeFile(AppCachedImage::localFilePath(address), AppCachedImage::localBound(box.width(), box.height(), dpr),
                               this, done);
    else
        cache.load(address, AppCachedImage::networkBound(box.width(), box.height(), dpr), this, done);
    return {};
}

void paintThumbnailContained(QPainter& p, const QRectF& box, const QImage& image, double radius)
{
    if (image.isNull() || box.isEmpty())
        return;
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    // Intersecting keeps whatever clip the caller had set; save() and restore() undo this clip and
    // the render hint.
    p.setClipPath(clip, Qt::IntersectClip);
    p.fillRect(box, Qt::black);
    // The picture keeps its shape: 1920 by 1080 in a box of 120 by 90 becomes 120 by 67.5, with
    // 11.25 of black above and below. A small picture is enlarged in the same way.
    const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    paintUpright(p, target, [&] { p.drawImage(target, image); });
    p.restore();
}

void paintSiteIcon(QPainter& p, const QRectF& box, const QImage& image)
{
    if (image.isNull() || box.isEmpty())
        return;
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box, 3, 3);
    p.setClipPath(clip, Qt::IntersectClip);
    // Fitted like a thumbnail but with no fill beneath, so the row shows through a mark's
    // transparent parts and beside one that is not square.
    const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    paintUpright(p, target, [&] { p.drawImage(target, image); });
    p.restore();
}

} // namespace tarvo

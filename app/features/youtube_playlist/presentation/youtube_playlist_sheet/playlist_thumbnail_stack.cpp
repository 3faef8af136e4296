/*
 * Paints a small stack of video pictures in one of three arrangements: a single card, a fan of up
 * to three, or a playlist cover with two plain cards behind it. setVideos and setCover record what
 * to show, start the picture loads and ask for a repaint; paintEvent then draws from whatever
 * pictures have arrived so far, with a placeholder for the rest. Both share m_ids as the mark of
 * what is shown, so that repeating a call does not load again. placeLayers repeats the painting
 * geometry for the invisible child widgets, so the two must be changed together. Once setCover has
 * been called the widget stays in the cover arrangement.
 */
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_thumbnail_stack.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/image_cache.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace tarvo {

YpsThumbnailStack::YpsThumbnailStack(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("playlist-thumbnail-stack"));
    setFixedSize(kSize);
    // The cards are painted; these empty children carry each card's place under its name, so
    // that automation and assistive tools can find the layers.
    const QString names[] = {QStringLiteral("playlist-thumbnail-layer-far"), QStringLiteral("playlist-thumbnail-layer-near"),
                             QStringLiteral("playlist-thumbnail-layer-main")};
    // Index 0 is the far card and index 2 the main one, the order placeLayers relies on. They stay
    // hidden until it gives them a place.
    for (int i = 0; i < 3; ++i) {
        m_layers[i] = new QWidget(this);
        m_layers[i]->setObjectName(names[i]);
        m_layers[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_layers[i]->hide();
    }
}

// Compares the videos' ids and picture addresses and the fan flag with what is already held, and
// returns if nothing differs, which keeps the loaded pictures. An empty, unfanned list on a new
// widget equals its initial state and also returns early; paintEvent then draws the plain card.
void YpsThumbnailStack::setVideos(const QList<PlaylistVideo>& videos, bool fanned)
{
    QStringList ids;
    for (const PlaylistVideo& video : videos)
        ids << video.id + QLatin1Char('|') + video.highQualityThumbnail().value_or(QString());
    if (ids == m_ids && fanned == m_fanned)
        return;
    m_ids = ids;
    m_fanned = fanned;
    m_videos = videos;
    m_pictures.clear();
    for (const PlaylistVideo& video : videos) {
        // The video's high-quality still, as the rows show it.
        const QString address = video.highQualityThumbnail().value_or(QString()).trimmed();
        if (address.isEmpty())
            continue;
        DecodeBound bound;
        bound.width = kSize.width() * 2;
        const QString id = video.id;
        // The load may answer after the widget is gone, hence the guarded pointer. An answer meant
        // for an earlier list can still arrive after the clear above; it is stored under its own
        // video's id, and painting looks up just the ids now held. A null image leaves the
        // placeholder in place.
        QPointer<YpsThumbnailStack> self(this);
        widgetImageCache().load(address, bound, this, [self, id](const QImage& image, const QString&) {
            if (!self || image.isNull())
                return;
            self->m_pictures.insert(id, image);
            self->update();
        });
    }
    // Comes after m_videos and m_fanned are set, since the places are worked out from them.
    placeLayers();
    update();
}

// The whole cover is summed up in one key. With no playlist picture, a first video "a" and its
// picture "u", the key is "|au". With neither it is still "|", which differs from the empty
// initial list, so the first call goes on to place the layers.
void YpsThumbnailStack::setCover(const std::optional<QString>& playlistPicture, const std::optional<PlaylistVideo>& first)
{
    m_cover = true;
    const QString address = playlistPicture.value_or(QString()).trimmed();
    const QString firstPicture = first ? first->highQualityThumbnail().value_or(QString()).trimmed() : QString();
    const QString key = address + QLatin1Char('|') + (first ? first->id + firstPicture : QString());
    if (m_ids == QStringList{key})
        return;
    m_ids = {key};
    m_videos = first ? QList<PlaylistVideo>{*first} : QList<PlaylistVideo>{};
    m_pictures.clear();
    QPointer<YpsThumbnailStack> self(this);
    // Makes the load callback for one key of m_pictures, so that both loads below share the same
    // guard and repaint.
    auto keep = [self](const QString& id) {
        return [self, id](const QImage& image, const QString&) {
            if (!self || image.isNull())
                return;
            self->m_pictures.insert(id, image);
            self->update();
        };
    };
    DecodeBound bound;
    bound.width = width() * 2;
    // The playlist's own picture is stored under a fixed key beside those named by video id;
    // paintCoverStack looks it up by the same literal, so the two must match. The first video's
    // picture is loaded as well, to stand in while this one is missing.
    if (!address.isEmpty())
        widgetImageCache().load(address, bound, this, keep(QStringLiteral("\x1fcover")));
    if (first && !firstPicture.isEmpty())
        widgetImageCache().load(firstPicture, bound, this, keep(first->id));
    placeLayers();
    update();
}

void YpsThumbnailStack::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_cover) {
        paintCoverStack(painter);
        return;
    }
    if (m_videos.isEmpty()) {
        paintCard(painter, QRectF(rect()), nullptr);
        return;
    }
    // Without the fan just the first video is drawn, even if more were handed over.
    if (!m_fanned) {
        paintCard(painter, QRectF(rect()), &m_videos.first());
        return;
    }
    // Back to front: video k sits 3k in and 3(2 - k) down, the first in front.
    for (int k = int(std::min<qsizetype>(m_videos.size(), 3)) - 1; k >= 0; --k) {
        // On 280x158, video 2 gets (6, 0, 274, 158), video 1 (3, 3, 277, 155) and video 0 (0, 6,
        // 280, 152). They share the right and bottom edges, so the cards behind show at the top.
        const QRectF card(3 * k, 3 * (2 - k), kSize.width() - 3 * k, kSize.height() - 3 * (2 - k));
        paintCard(painter, card, &m_videos.at(k));
    }
    // Raised by 24 to clear the front card's duration badge, which spans y 132 to 152; this one
    // spans 108 to 128.
    paintBadge(painter, QStringLiteral("playlist_play"), l10n(QStringLiteral("youtubePlaylistSurface.collection")),
               Qt::AlignBottom | Qt::AlignRight, QRectF(rect()).adjusted(0, 0, 0, -24));
}

// Places left unset stay empty rectangles, and their layers are hidden. A fan of two videos takes
// the last branch and has the main layer alone, covering the whole widget.
void YpsThumbnailStack::placeLayers()
{
    QRect places[3];
    if (m_cover) {
        const int w = width();
        const int h = height() - 10;
        // Keeps the main card's proportions at a smaller width: at 280x158 the main card is
        // 280x148, the far one 260x137 and the near one 270x142. The max keeps a zero width from
        // dividing by zero.
        places[0] = QRect(10, 0, w - 20, (w - 20) * h / std::max(w, 1));
        places[1] = QRect(5, 5, w - 10, (w - 10) * h / std::max(w, 1));
        places[2] = QRect(0, 10, w, h);
    } else if (m_fanned && m_videos.size() >= 3) {
        for (int k = 0; k < 3; ++k)
            places[2 - k] = QRect(3 * k, 3 * (2 - k), kSize.width() - 3 * k, kSize.height() - 3 * (2 - k));
    } else {
        places[2] = rect();
    }
    for (int i = 0; i < 3; ++i) {
        m_layers[i]->setGeometry(places[i]);
        m_layers[i]->setVisible(!places[i].isEmpty());
    }
}

void YpsThumbnailStack::paintCoverStack(QPainter& painter)
{
    const qreal w = width();
    const qreal h = height() - 10;
    const QColor surface = QColor::fromRgb(AppTheme::installed().scheme.surfaceContainerHigh);
    const QColor edge = QColor::fromRgb(AppTheme::installed().scheme.outlineVariant);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(surface);
    painter.drawRoundedRect(QRectF(10, 0, w - 20, (w - 20) * h / w), 8, 8);
    painter.drawRoundedRect(QRectF(5, 5, w - 10, (w - 10) * h / w), 8, 8);
    const QRectF main(0, 10, w, h);
    // The choice is made anew at each paint: the playlist's picture, else the first video's, else
    // the mark. A first video's picture that came early thus gives way once the playlist's
    // arrives.
    if (m_pictures.contains(QStringLiteral("\x1fcover"))) {
        paintPicture(painter, main, m_pictures.value(QStringLiteral("\x1fcover")));
    } else if (!m_videos.isEmpty() && m_pictures.contains(m_videos.first().id)) {
        paintPicture(painter, main, m_pictures.value(m_videos.first().id));
    } else {
        QPainterPath rounded;
        rounded.addRoundedRect(main, 8, 8);
        painter.fillPath(rounded, QColor::fromRgb(AppTheme::installed().scheme.surfaceContainerHighest));
        const QIcon mark = AppIcon::icon(QStringLiteral("playlist_play"), palette().color(QPalette::PlaceholderText), 36);
        mark.paint(&painter, QRectF(main.center() - QPointF(18, 18), QSizeF(36, 36)).toRect());
    }
    // The outline goes on last, or the picture would cover its inner half. The brush must be
    // cleared because it still holds the back cards' surface and would fill over the picture.
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(main, 8, 8);
}

void YpsThumbnailStack::paintPicture(QPainter& painter, const QRectF& card, const QImage& image)
{
    QPainterPath rounded;
    rounded.addRoundedRect(card, 8, 8);
    painter.save();
    painter.setClipPath(rounded);
    // Scaled to cover the card and centred, with the overhang clipped. A 480x360 picture on the
    // 280x148 main card becomes 280x210 and starts at y = 10 + (148 - 210) / 2 = -21.
    const QImage scaled = image.scaled(card.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(QPointF(card.left() + (card.width() - scaled.width()) / 2, card.top() + (card.height() - scaled.height()) / 2), scaled);
    painter.restore();
}

// A null video and a video whose picture has not arrived both end in the placeholder; a null one
// also has no duration badge.
void YpsThumbnailStack::paintCard(QPainter& painter, const QRectF& card, const PlaylistVideo* video)
{
    QPainterPath rounded;
    rounded.addRoundedRect(card, 8, 8);
    painter.save();
    painter.setClipPath(rounded);
    const auto found = video ? m_pictures.constFind(video->id) : m_pictures.constEnd();
    if (found != m_pictures.constEnd()) {
        const QImage scaled = found->scaled(card.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.drawImage(QPointF(card.left() + (card.width() - scaled.width()) / 2, card.top() + (card.height() - scaled.height()) / 2), scaled);
    } else {
        painter.fillRect(card, QColor::fromRgb(AppTheme::installed().scheme.surfaceContainerHighest));
        const QIcon play = AppIcon::icon(QStringLiteral("play_arrow"), palette().color(QPalette::PlaceholderText), 40);
        play.paint(&painter, QRectF(card.center() - QPointF(20, 20), QSizeF(40, 40)).toRect());
    }
    // Drops the clip before the outline is drawn, since the clip would cut off the outer half of
    // the line.
    painter.restore();
    painter.setPen(QPen(QColor::fromRgb(AppTheme::installed().scheme.outlineVariant), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded);
    // In the fan, a back card's badge is covered by the cards painted after it, so the front
    // video's length is the one seen.
    if (video && !video->formattedDuration().isEmpty())
        paintBadge(painter, QString(), video->formattedDuration(), Qt::AlignBottom | Qt::AlignRight, card);
}

// Measures with the same font it later draws with, so the box fits its text. Text 30 wide gives 12
// + 30 = 42, and with an icon 12 + 14 + 4 + 30 = 60. The corner chooses the side alone; the badge
// sits at the bottom in either case.
void YpsThumbnailStack::paintBadge(QPainter& painter, const QString& iconName, const QString& text, Qt::Alignment corner, const QRectF& within)
{
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    const int iconSide = iconName.isEmpty() ? 0 : 14;
    const qreal width = 12 + iconSide + (iconSide ? 4 : 0) + metrics.horizontalAdvance(text);
    const qreal height = 20;
    QRectF badge(0, 0, width, height);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // In a right-to-left layout the side is swapped: a corner asked for on the right comes out on
    // the left.
    const bool right = bool(corner & Qt::AlignRight) != rightToLeft;
    badge.moveTopLeft(QPointF(right ? within.right() - 6 - width : within.left() + 6, within.bottom() - 6 - height));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 190));
    painter.drawRoundedRect(badge, 4, 4);
    qreal x = badge.left() + 6;
    if (iconSide) {
        AppIcon::icon(iconName, Qt::white, iconSide).paint(&painter, QRect(int(x), int(badge.top() + 3), iconSide, iconSide));
        x += iconSide + 4;
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x, badge.top(), badge.right() - x - 6, height), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter.restore();
}
} // namespace tarvo

#pragma once

#include "features/youtube_playlist/presentation/youtube_playlist_notifier.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPainter;

namespace tarvo {

// The quick face's picture of what the playlist holds: the hero's own picture when the list is
// short, else its first three videos fanned like cards with a collection badge. Each picture
// carries its video's length; a video without a picture shows a play mark on a plain surface.
class YpsThumbnailStack : public QWidget {
public:
    static constexpr QSize kSize{280, 158};

    explicit YpsThumbnailStack(QWidget* parent);

    QWidget* layer(int index) const { return m_layers[index]; }

    // The videos shown, front first; `fanned` when the list holds four or more.
    void setVideos(const QList<PlaylistVideo>& videos, bool fanned);
    // The playlist header's cover: the playlist's picture on a card with two plain cards peeking
    // out behind it; the first video's picture when the playlist has none, else a playlist mark.
    void setCover(const std::optional<QString>& playlistPicture, const std::optional<PlaylistVideo>& first);
    bool isFanned() const { return m_fanned; }
    int shownCount() const { return int(m_videos.size()); }

protected:
    void resizeEvent(QResizeEvent*) override { placeLayers(); }
    void paintEvent(QPaintEvent*) override;

private:
    // Each layer child takes the place its card is painted in; a face with one picture has only
    // the main layer.
    void placeLayers();
    void paintCoverStack(QPainter& painter);
    void paintPicture(QPainter& painter, const QRectF& card, const QImage& image);
    void paintCard(QPainter& painter, const QRectF& card, const PlaylistVideo* video);
    void paintBadge(QPainter& painter, const QString& iconName, const QString& text, Qt::Alignment corner, const QRectF& within);

    QList<PlaylistVideo> m_videos;
    QStringList m_ids;
    bool m_fanned = false;
    QHash<QString, QImage> m_pictures;
    bool m_cover = false;
    QWidget* m_layers[3] = {};
};

} // namespace tarvo

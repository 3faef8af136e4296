#include "features/player/presentation/widgets/video_controls/seek_tip.h"

#include "core/utils/formatters.h"
#include "features/player/presentation/widgets/player_seek_bar.h"
#include "features/player/presentation/widgets/seek_preview_loader.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

namespace tarvo {

SeekHoverTip::SeekHoverTip(QWidget* layer, PlayerSeekBar* bar, SeekPreviewLoader* preview, Sources sources)
    : QObject(layer), m_layer(layer), m_bar(bar), m_preview(preview), m_sources(std::move(sources))
{
    connect(m_preview, &SeekPreviewLoader::thumbnailReady, this, [this](const QImage& image) {
        m_image = image;
        m_bar->setHoverThumbnail(image);
        refresh();
    });
    connect(m_bar, &PlayerSeekBar::hoverMoved, this, [this](qint64 ms) {
        m_hoverMs = ms;
        refresh();
    });
    connect(m_bar, &PlayerSeekBar::hoverLeft, this, [this] {
        m_hoverMs.reset();
        m_image = QImage();
        refresh();
    });
}

QImage hoverTipPicture(const QImage& frame, qreal ratio)
{
    const QSize box(SeekHoverTip::kPictureWidth, SeekHoverTip::kPictureHeight);
    QImage out(box * ratio, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    if (frame.isNull())
        return out;
    // Cover: the frame scaled to fill the box, the overflow cut off evenly on both sides.
    const QSizeF filled = QSizeF(frame.size()).scaled(QSizeF(box), Qt::KeepAspectRatioByExpanding);
    const QRectF target((box.width() - filled.width()) / 2.0, (box.height() - filled.height()) / 2.0, filled.width(), filled.height());
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), SeekHoverTip::kPictureRadius, SeekHoverTip::kPictureRadius);
    painter.setClipPath(corners);
    painter.drawImage(target, frame);
    return out;
}

void SeekHoverTip::refresh()
{
    if (!m_label) {
        m_label = new QLabel(m_layer);
        m_label->setObjectName(QStringLiteral("video_player_seek_preview"));
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setStyleSheet(QStringLiteral("color:white;background:rgba(0,0,0,200);border:1px solid rgba(255,255,255,40);border-radius:6px;padding:4px;"));
        m_label->setMaximumWidth(kMaxWidth);
        m_label->hide();
    }
    const bool picture = !m_image.isNull() && m_preview && m_preview->enabled();
    const qint64 duration = m_sources.durationMs();
    const std::optional<double> x = m_bar->hoverX();
    // The time alone is not worth a tooltip.
    if (!m_hoverMs || !x || duration <= 0 || (!m_sources.chaptered && !picture)) {
        m_label->hide();
        return;
    }
    const std::optional<QString> chapter = m_sources.chapterTitleAt(*m_hoverMs);
    // A long chapter title keeps to one line, so the tip stays within its 200 px over the bar.
    const QFontMetrics metrics(m_label->font());
    const int titleRoom = picture ? kPictureWidth : kMaxWidth - 8;
    const QString title = chapter ? metrics.elidedText(*chapter, Qt::ElideRight, titleRoom) : QString();
    const QString time = Formatters::formatDuration(std::chrono::milliseconds(*m_hoverMs));
    if (picture) {
        // The frame fills a 16:9 box, cropped rather than letterboxed, with small rounded corners;
        // under it the chapter (4 px below the picture) and the time (2 px below the chapter).
        const QImage frame = hoverTipPicture(m_image, m_layer->devicePixelRatioF());
        const int pictureHeight = kPictureHeight;
        const int lineHeight = metrics.height();
        const int height = pictureHeight + (chapter ? kPictureChapterGap + lineHeight + kChapterTimeGap : kChapterTimeGap) +
                           lineHeight;
        const qreal ratio = m_layer->devicePixelRatioF();
        QPixmap card(QSize(kPictureWidth, height) * ratio);
        card.setDevicePixelRatio(ratio);
        card.fill(Qt::transparent);
        QPainter painter(&card);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, kPictureWidth, pictureHeight), frame);
        painter.setPen(Qt::white);
        painter.setFont(m_label->font());
        int y = pictureHeight;
        if (chapter) {
            y += kPictureChapterGap;
            painter.drawText(QRect(0, y, kPictureWidth, lineHeight), Qt::AlignCenter, title);
            y += lineHeight;
        }
        y += kChapterTimeGap;
        painter.drawText(QRect(0, y, kPictureWidth, lineHeight), Qt::AlignCenter, time);
        painter.end();
        m_label->setPixmap(card);
    } else {
        m_label->setText((chapter ? title + QStringLiteral("\n") : QString()) + time);
    }
    m_label->adjustSize();
    const QPoint barTop = m_bar->mapTo(m_layer, QPoint(0, 0));
    const int w = m_bar->width();
    const int left = w < 168 ? 0 : std::clamp(int(*x) - 80, 0, w - 168);
    // Its top stands a fixed 100 px above the bar's, whatever the tip holds, so it does not jump
    // when a picture joins the chapter's name.
    m_label->move(barTop.x() + left, barTop.y() - kRise);
    m_label->show();
    m_label->raise();
}

} // namespace tarvo

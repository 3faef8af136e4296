/*
 * Shows a playlist as two overlapping cards with a count badge, built from child widgets without a
 * layout between them. The constructor makes both cards through layer(), adds the badge, fixes the
 * cover's size and calls place(). Resizing calls place() again, so positions and stacking order
 * are decided there alone.
 */
#include "features/library/presentation/playlist_workspace/playlist_stacked_cover.h"

#include "core/widgets/app_cached_image.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

namespace tarvo {

namespace {

QLabel* playlistGlyph(QWidget* parent)
{
    auto* glyph = new QLabel(QStringLiteral("♫"), parent);
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setObjectName(QStringLiteral("playlist_cover_glyph"));
    return glyph;
}

} // namespace

PlaylistStackedCover::PlaylistStackedCover(std::optional<QString> primaryThumbnail,
                                           std::optional<QString> secondaryThumbnail, qint64 itemCount, int width,
                                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("playlist_stacked_cover"));
    // The picture takes a fixed size: each layer's, 8 less than the cover wide, at 16:9.
    const QSize layerSize(width - 8, 9 * (width - 8) / 16);
    m_back = layer(secondaryThumbnail, m_secondary, layerSize);
    m_front = layer(primaryThumbnail, m_primary, layerSize);
    // The lower card a shade darker, so the two read as a stack.
    m_back->setStyleSheet(QStringLiteral("#playlist_cover_layer { background: palette(mid); border-radius: 5px; }"));
    m_badge = new QLabel(QStringLiteral("▶ ") + QString::number(itemCount), this);
    m_badge->setObjectName(QStringLiteral("playlist_cover_badge"));
    m_badge->setTextFormat(Qt::PlainText);
    m_badge->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 209); color: white; border-radius: 5px; "
                                          "padding: 2px 6px; font-weight: 600; font-size: 11px;"));
    // No layout sizes the badge, and place() needs its width and height to find the corner.
    m_badge->adjustSize();
    setFixedSize(width, heightFor(width));
    place();
}

int PlaylistStackedCover::heightFor(int width) { return 8 + 9 * (width - 8) / 16; }

// Sets image only when there is an address. For a missing or empty thumbnail the pointer stays
// null and the glyph fills the card.
QWidget* PlaylistStackedCover::layer(const std::optional<QString>& thumbnail, AppCachedImage*& image, QSize size)
{
    auto* box = new QWidget(this);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setObjectName(QStringLiteral("playlist_cover_layer"));
    // The constructor later replaces the back card's sheet as a whole, so only the front card
    // keeps this border.
    box->setStyleSheet(QStringLiteral("#playlist_cover_layer { background: palette(midlight); border: 1px solid "
                                      "palette(mid); border-radius: 5px; }"));
    auto* fill = new QHBoxLayout(box);
    fill->setContentsMargins(0, 0, 0, 0);
    if (thumbnail && !thumbnail->isEmpty()) {
        AppCachedImage::Options options;
        options.address = *thumbnail;
        options.width = size.width();
        options.height = size.height();
        options.fit = ImageFit::cover;
        options.radius = 5;
        image = new AppCachedImage(options, playlistGlyph(nullptr), box);
        fill->addWidget(image);
    } else {
        fill->addWidget(playlistGlyph(box));
    }
    return box;
}

void PlaylistStackedCover::place()
{
    const int w = width() - 8;
    const int h = 9 * w / 16;
    m_back->setGeometry(8, 8, w, h);
    m_front->setGeometry(0, 0, w, h);
    m_front->raise();
    // The front card ends 8 before the cover's right and bottom edges, so 12 puts the badge 4
    // inside that card.
    m_badge->move(width() - 12 - m_badge->width(), height() - 12 - m_badge->height());
    m_badge->raise();
}

void PlaylistStackedCover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace tarvo

/*
 * Lays out playlists as a scrolling grid of self-painted cards and works out the counts each card
 * shows. The view holds the cards and one picture store that they share; setting items replaces
 * all the cards, and arrange() then gives them their columns, size and place. A card keeps its own
 * copy of the item and derives its counts once, on construction, so a changed playlist shows only
 * after the items are set again. Clicks and keys on a card become open or play requests, which the
 * view passes on together with the item.
 */
#include "features/home/presentation/list/playlist_library_view.h"

#include "core/config/brand_look.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/utils/file_utils.h"
#include "core/utils/formatters.h"
#include "core/widgets/app_icon.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_row_painter.h"
#include "features/home/presentation/list/download_thumbnail_store.h"

#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {


// The palette's base colour decides the theme. Lightness runs from 0 to 255, so 127 counts as dark
// and 128 as light.
Brightness brightnessOf(const QWidget* w)
{
    return w->palette().color(QPalette::Base).lightness() < 128 ? Brightness::dark : Brightness::light;
}

constexpr int kInset = 12;
constexpr int kCoverWidth = 120;
constexpr int kCoverHeight = 76;

// Entries are lower case with a leading dot and are matched whole, so ".MP4" is playable while
// "mp4" is not.
bool isPlayableExtension(const QString& extension)
{
    static const QStringList playable{".mp4", ".mkv", ".avi", ".mov", ".wmv", ".flv", ".webm", ".m4v",
                                      ".mp3", ".wav", ".flac", ".aac", ".ogg", ".m4a", ".wma"};
    return playable.contains(extension.toLower());
}

} // namespace

// A download counts in at most one of completed, failed and active, and one in another state
// counts in none, so the three can add up to less than the list. The playable count is a part of
// the completed one. An empty playlist gets no date, which subtitle() checks for.
PlaylistLibraryStats PlaylistLibraryStats::from(const PlaylistLibraryItem& item)
{
    PlaylistLibraryStats s;
    for (const DownloadEntity& d : item.downloads) {
        if (d.status == DownloadStatus::completed) {
            ++s.completed;
            if (isPlayableExtension(FileUtils::getExtension(d.filename)))
                ++s.playable;
        } else if (d.status == DownloadStatus::failed) {
            ++s.failed;
        } else if (d.isActive() || d.status == DownloadStatus::waitingForNetwork) {
            ++s.active;
        }
    }
    if (!item.downloads.isEmpty())
        s.updated = Formatters::formatDate(item.updatedAt());
    return s;
}

// The order of the checks decides what is told: activity hides failures, and failures hide the
// completed count. Of five downloads with two completed, two failed and one active, the label
// gives progress as 2 of 5; once the active one completes, it gives 2 failed. Three completed and
// two in no counted state give "3/5" before the completed label.
QString PlaylistLibraryStats::statusLabel(const PlaylistLibraryItem& item)
{
    const PlaylistLibraryStats s = from(item);
    const int n = int(item.downloads.size());
    if (n == 0)
        return l10n(QStringLiteral("playlist.addDialog.empty"));
    if (s.active > 0)
        return l10n(QStringLiteral("playlist.progressActive"),
                  {{QStringLiteral("done"), QString::number(s.completed)}, {QStringLiteral("total"), QString::number(n)}});
    if (s.failed > 0)
        return l10n(QStringLiteral("playlist.failedCount"), {{QStringLiteral("count"), QString::number(s.failed)}});
    const QString completed = l10n(displayLabelKey(DownloadStatus::completed));
    if (s.completed == n)
        return completed;
    return QString::number(s.completed) + QLatin1Char('/') + QString::number(n) + QLatin1Char(' ') + completed;
}

// ---- card

PlaylistLibraryCard::PlaylistLibraryCard(PlaylistLibraryItem item, DownloadThumbnailStore* thumbnails, QWidget* parent)
    : QWidget(parent), m_item(std::move(item)), m_stats(PlaylistLibraryStats::from(m_item)), m_thumbnails(thumbnails)
{
    setObjectName(QStringLiteral("playlist-library-card-") + m_item.key());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_item.title + QStringLiteral(", ") +
                      l10nPlural(QStringLiteral("rightPanel.playlistTab.itemCount"), m_item.downloads.size(),
                                          {{QStringLiteral("count"), QString::number(m_item.downloads.size())}}));
    m_play = new QToolButton(this);
    m_play->setObjectName(QStringLiteral("playlist-library-play"));
    m_play->setFixedSize(38, 38);
    m_play->setIconSize(QSize(22, 22));
    m_play->setToolTip(l10n(QStringLiteral("player.play")));
    m_play->setAccessibleName(m_play->toolTip());
    // Set before the icon and the style sheet below, since both read isEnabled() to choose their
    // colours.
    m_play->setEnabled(m_stats.playable > 0);
    const Brightness b = brightnessOf(this);
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    const int radius = currentBrandLook().home.playlistPlayButtonRadius;
    QColor disabledIcon = QColor::fromRgba(scheme.onSurfaceVariant);
    disabledIcon.setAlphaF(0.5f);
    const QColor icon = m_play->isEnabled() ? QColor::fromRgba(scheme.onPrimaryContainer) : disabledIcon;
    m_play->setIcon(AppIcon::icon(QStringLiteral("play_arrow"), icon, 22));
    m_play->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:1px solid %2;border-radius:%3px;}")
                              .arg(QColor::fromRgba(m_play->isEnabled() ? scheme.primaryContainer : scheme.surfaceContainerHighest).name(),
                                   QColor::fromRgba(scheme.outlineVariant).name())
                              .arg(radius));
    connect(m_play, &QToolButton::clicked, this, &PlaylistLibraryCard::playRequested);
}

// User playlists follow the theme's focus colour; batches and source playlists share one fixed
// colour in light and dark.
QColor PlaylistLibraryCard::accent() const
{
    if (m_item.kind == PlaylistLibraryKind::user)
        return DownloadListStyle::focusColor(brightnessOf(this));
    return QColor::fromRgba(0xFF2563EB);
}

QString PlaylistLibraryCard::subtitle() const
{
    QString kind;
    switch (m_item.kind) {
    case PlaylistLibraryKind::batch: kind = l10n(QStringLiteral("homeBatchDownload.title")); break;
    case PlaylistLibraryKind::user: kind = l10n(QStringLiteral("rightPanel.tabs.playlist")); break;
    case PlaylistLibraryKind::source: kind = l10n(QStringLiteral("youtubePlaylist.title")); break;
    }
    // The date is set apart from the words around it, so that in a right-to-left language a date
    // written left to right ("1 Mar 2026") keeps its own order.
    return m_stats.updated.isEmpty() ? kind
                                     : kind + QStringLiteral("  ·  ") + QChar(0x2068) + m_stats.updated + QChar(0x2069);
}

// The same case in which statusLabel() gives the failure count, so the error colour does not
// appear while downloads are still active.
bool PlaylistLibraryCard::statusIsError() const
{
    return m_stats.failed > 0 && m_stats.active == 0;
}

void PlaylistLibraryCard::resizeEvent(QResizeEvent*)
{
    placePlayButton();
}

void PlaylistLibraryCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The card reads from the language's start: a live switch of direction turns it round.
    if (event->type() == QEvent::LayoutDirectionChange) {
        placePlayButton();
        update();
    }
}

// No layout manages the button, so it is moved by hand on a resize or a change of direction. In a
// card 400 wide the 38-pixel button stands at x = 400 - 12 - 38 = 350, or at 12 from right to
// left.
void PlaylistLibraryCard::placePlayButton()
{
    // The play button stands at the card's end.
    const int x = layoutDirection() == Qt::RightToLeft ? kInset : width() - kInset - m_play->width();
    m_play->move(x, (height() - m_play->height()) / 2);
}

void PlaylistLibraryCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const Brightness b = brightnessOf(this);
    const bool dark = b == Brightness::dark;
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    const double radius = DownloadListStyle::cardCornerRadius();
    QColor border = dark ? QColor::fromRgba(AppColors::homeDarkBorderStrong()) : QColor::fromRgba(scheme.outlineVariant);
    if (!dark)
        border.setAlphaF(0.72f);
    double borderWidth = 1;
    if (hasFocus()) {
        border = DownloadListStyle::focusColor(b);
        borderWidth = 1.5;
    }
    // Half the pen's width comes off each side, 0.5 normally and 0.75 with focus, so that the
    // stroke, centred on this outline, is not cut at the widget's edge.
    const QRectF surface = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    // The boxes below are laid out from the left; in a right-to-left language each is put at
    // its mirrored place, so that the card runs from the cover at the start to the play button at
    // the end.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Mirrors a box across the card's width and keeps its size: in a card 400 wide, the cover from
    // 12 to 132 goes to 268 to 388.
    const auto placed = [this, rtl](const QRectF& box) {
        return rtl ? QRectF(width() - box.right(), box.top(), box.width(), box.height()) : box;
    };
    p.setPen(QPen(border, borderWidth));
    p.setBrush(dark ? QColor::fromRgba(AppColors::homeDarkCardBg()) : QColor(Qt::white));
    p.drawRoundedRect(surface, radius, radius);

    // Cover: two layers, the first pictures of the playlist, and the count.
    const QRectF cover(kInset, (height() - kCoverHeight) / 2.0, kCoverWidth, kCoverHeight);
    // Each layer's picture and, should it not load, the download's remote one.
    QList<std::pair<QString, QString>> pictures;
    // Downloads without a picture are passed over, so the front layer takes the first picture
    // found, wherever it stands in the list, and the back layer the second.
    for (const DownloadEntity& d : std::as_const(m_item.downloads))
        if (const std::optional<QString> picture = d.preferredThumbnail(); picture && pictures.size() < 2)
            pictures.append({*picture, d.thumbnail.value_or(QString()).trimmed()});
    const QColor accentColor = accent();
    // Paints one layer of the cover. The box is mirrored in here, so callers give left-to-right
    // positions. An opaque ground goes under the translucent tint, or the layer behind would show
    // through, and save() with restore() keeps the clip from reaching what is drawn later.
    auto layer = [&](const QRectF& laid, int index, double tint) {
        const QRectF box = placed(laid);
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        p.save();
        p.setClipPath(clip);
        QColor fill = accentColor;
        fill.setAlphaF(static_cast<float>(tint));
        p.fillRect(box, dark ? QColor::fromRgba(AppColors::homeDarkCardBg()) : QColor(Qt::white));
        p.fillRect(box, fill);
        QImage image;
        if (index < pictures.size() && m_thumbnails) {
            const auto& [preferred, remote] = pictures[index];
            image = m_thumbnails->image(preferred, box.size().toSize(), devicePixelRatioF());
            // A missing image alone does not bring in the remote picture: the preferred one must
            // have failed, and the remote one must be a different, non-empty address. Until an
            // image is there the icon stands in, and the store's ready signal repaints the cards.
            if (image.isNull() && m_thumbnails->failed(preferred) && !remote.isEmpty() && remote != preferred)
                image = m_thumbnails->image(remote, box.size().toSize(), devicePixelRatioF());
        }
        if (image.isNull()) {
            paintCachedIcon(p, QRectF(box.center().x() - 16, box.center().y() - 16, 32, 32),
                            m_item.kind == PlaylistLibraryKind::user ? QStringLiteral("bookmark") : QStringLiteral("playlist_play"),
                            accentColor);
        } else {
            // The picture fills the box and the clip takes off the excess: a square one in the 112
            // by 63 layer is drawn 112 by 112, losing 24.5 pixels at the top and at the bottom.
            const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height()),
                        image);
        }
        p.restore();
    };
    // The back layer goes first, as the front one overlaps it. With a single picture, index 1
    // finds none and the back layer shows the icon.
    layer(QRectF(cover.left() + 8, cover.top() + 8, 112, 63), 1, dark ? 0.18 : 0.10);
    layer(QRectF(cover.left(), cover.top(), 112, 63), 0, dark ? 0.22 : 0.12);
    QFont small;
    small.setPixelSize(12);
    small.setWeight(QFont::DemiBold);
    const QString count = QString::number(m_item.downloads.size());
    // The sum is padding, mark, gap, digits and padding: a number 20 pixels wide makes 4 + 14 + 2
    // + 20 + 4 = 44, and 28 is the least.
    const double badgeWidth = std::max(28.0, 4 + 14 + 2 + cachedFontMetrics(small).horizontalAdvance(count) + 4);
    const QRectF badge = placed(QRectF(cover.right() - 12 - badgeWidth, cover.top() + 37, badgeWidth, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 209));
    p.drawRoundedRect(badge, radius, radius);
    // The mark, then the number, from the badge's start.
    const QRectF mark(rtl ? badge.right() - 4 - 14 : badge.left() + 4, badge.center().y() - 7, 14, 14);
    paintCachedIcon(p, mark, QStringLiteral("playlist_play"), Qt::white);
    p.setPen(Qt::white);
    p.setFont(small);
    p.drawText(rtl ? badge.adjusted(4, 0, -(4 + 14 + 2), 0) : badge.adjusted(4 + 14 + 2, 0, -4, 0),
               (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter, count);

    // Texts.
    const double x = cover.right() + 12;
    const double right = width() - kInset - m_play->width() - 8;
    // In a card 400 wide the texts run from 144 to 342, which leaves 198. A card too narrow for
    // them gets 0 rather than a negative width.
    const double w = std::max(0.0, right - x);
    // Absolute: under a right-to-left painter a plain left or right alignment is read mirrored.
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    QFont titleFont;
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    QFont body;
    body.setPixelSize(12);
    const double titleH = std::ceil(15 * 1.3);
    const double bodyH = std::ceil(12 * 1.4);
    const QFontMetricsF& tm = cachedFontMetrics(titleFont);
    const bool twoLines = tm.horizontalAdvance(m_item.title) > w;
    // The title line is 20 high and the others 17, so the block is 20 + 4 + 17 + 4 + 17 = 62, or
    // 82 with a second title line. In a card 124 high it starts at 31 or 21.
    const double blockH = titleH * (twoLines ? 2 : 1) + 4 + bodyH + 4 + bodyH;
    double y = (height() - blockH) / 2;
    p.setFont(titleFont);
    p.setPen(QColor::fromRgba(scheme.onSurface));
    // A two-line title is elided to twice the width less 8, as wrapping at words can leave part of
    // the first line empty. With a width of 198 that allows 388 pixels of text.
    p.drawText(placed(QRectF(x, y, w, titleH * (twoLines ? 2 : 1))), start | Qt::AlignTop | Qt::TextWordWrap,
               twoLines ? tm.elidedText(m_item.title, Qt::ElideRight, w * 2 - 8) : m_item.title);
    y += titleH * (twoLines ? 2 : 1) + 4;
    const QFontMetricsF& bm = cachedFontMetrics(body);
    const QColor muted = QColor::fromRgba(AppColors::metaText(b));
    p.setFont(body);
    p.setPen(muted);
    p.drawText(placed(QRectF(x, y, w, bodyH)), start | Qt::AlignVCenter, bm.elidedText(subtitle(), Qt::ElideRight, w));
    y += bodyH + 4;
    p.setPen(statusIsError() ? QColor::fromRgba(scheme.error) : muted);
    p.drawText(placed(QRectF(x, y, w, bodyH)), start | Qt::AlignVCenter, bm.elidedText(statusText(), Qt::ElideRight, w));
}

// The release must still lie within the card, so dragging off before letting go opens nothing. An
// enabled play button takes its own clicks, so playing does not also open the playlist.
void PlaylistLibraryCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT openRequested();
}

void PlaylistLibraryCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT openRequested();
        return;
    }
    // Other keys are left to the base class, which ignores them, so they can reach the scroll area
    // around the cards.
    QWidget::keyPressEvent(event);
}

void PlaylistLibraryCard::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void PlaylistLibraryCard::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

// ---- view

PlaylistLibraryView::PlaylistLibraryView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("playlist-library"));
    setFrameShape(QFrame::NoFrame);
    // arrange() sizes the content itself, and that size sets how far the area scrolls; a resizable
    // widget would be fitted to the viewport instead.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(this);
    setWidget(m_content);
    m_thumbnails = new DownloadThumbnailStore(this);
    connect(m_thumbnails, &DownloadThumbnailStore::ready, m_content, qOverload<>(&QWidget::update));
    // The cards are looked up when the signal comes, so those made by a later setItems() are
    // repainted without a connection of their own.
    connect(m_thumbnails, &DownloadThumbnailStore::ready, this, [this] {
        for (PlaylistLibraryCard* card : std::as_const(m_cards))
            card->update();
    });
}

// Widths of 759, 760 and 1180 give one, two and three columns.
int PlaylistLibraryView::columnsForWidth(int width)
{
    if (width < 760)
        return 1;
    return width < 1180 ? 2 : 3;
}

int PlaylistLibraryView::cellHeight(double textScale)
{
    return static_cast<int>(std::round(124 * std::clamp(textScale, 1.0, 1.6)));
}

void PlaylistLibraryView::setItems(const QList<PlaylistLibraryItem>& items)
{
    // The cards are deleted at once, so the list is cleared before anything can walk it again. For
    // the same reason this must not run straight from a card's own signal, while that card is
    // still emitting.
    qDeleteAll(m_cards);
    m_cards.clear();
    for (const PlaylistLibraryItem& item : items) {
        auto* card = new PlaylistLibraryCard(item, m_thumbnails, m_content);
        connect(card, &PlaylistLibraryCard::openRequested, this, [this, item] { Q_EMIT openRequested(item); });
        connect(card, &PlaylistLibraryCard::playRequested, this, [this, item] { Q_EMIT playRequested(item); });
        // A child made after its parent is already visible stays hidden until it is shown
        // explicitly.
        card->show();
        m_cards.append(card);
    }
    arrange();
}

void PlaylistLibraryView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    arrange();
}

void PlaylistLibraryView::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    // The font sets the cells' height and the direction sets their side, and either can change
    // without a resize.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        arrange();
}

void PlaylistLibraryView::arrange()
{
    const int width = viewport()->width();
    const int columns = columnsForWidth(width);
    const int gap = columns == 1 ? 8 : 16;
    // The cells grow with the program's text size (its basis is 14 pixels), as their texts do.
    const QFont shown = font();
    // A font set in points reports a pixel size of -1, so QFontInfo supplies the resolved one.
    // Text of 21 pixels gives a scale of 1.5 and cells 186 high.
    const int pixels = shown.pixelSize() > 0 ? shown.pixelSize() : QFontInfo(shown).pixelSize();
    const int cellH = cellHeight(pixels > 0 ? pixels / 14.0 : 1.0);
    // At a width of 1000 there are two columns of (1000 - 32 - 16) / 2 = 476. The floor of 1 keeps
    // the width positive in a very narrow viewport.
    const int cellW = std::max(1, (width - 16 - 16 - (columns - 1) * gap) / columns);
    // The first column stands at the reading start.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int y = 16;
    for (int i = 0; i < m_cards.size(); ++i) {
        const int column = i % columns;
        // y moves only when a new row begins, so after the loop it still holds the last row's top,
        // from which the content's height is taken. Five cards in two columns, 124 high, have
        // their rows at 16, 156 and 296, which makes 296 + 124 + 24 = 444.
        if (i > 0 && column == 0)
            y += cellH + gap;
        const int x = 16 + column * (cellW + gap);
        m_cards[i]->setGeometry(rtl ? width - x - cellW : x, y, cellW, cellH);
    }
    const int height = m_cards.isEmpty() ? 0 : y + cellH + 24;
    m_content->resize(width, height);
}

} // namespace tarvo

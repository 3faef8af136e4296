/*
 * Builds and drives a dialog that shows a YouTube playlist and hands chosen videos over for
 * download. Four pages share one stack, and the notifier in m_services.listing holds the listing
 * they draw from. User actions start coroutines that call the notifier or a service; the
 * notifier's stateChanged leads to rebuild(), which picks the page and refreshes the widgets from
 * the current state. Presets, the page index and the busy flags live in the sheet's own members,
 * so code that changes them calls rebuild() itself. Code that touches the sheet after a wait first
 * checks a QPointer to it.
 */
#include "features/youtube_playlist/presentation/youtube_playlist_sheet.h"

#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/tappable_row.h"
#include "core/widgets/turning_ring.h"
#include "features/youtube_playlist/presentation/playlist_icon_button.h"
#include "features/source_analysis/domain/entities/youtube_hosts.h"
#include "features/youtube_playlist/presentation/playlist_page_model.h"
#include "features/youtube_playlist/presentation/playlist_preset_labels.h"
#include "features/youtube_playlist/presentation/playlist_video_skeleton.h"

#include <QAccessible>
#include <QCheckBox>
#include <QResizeEvent>
#include <QShowEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

namespace rules = playlist_sheet_rules;
namespace labels = playlist_preset_labels;

// The key is the object name, not a text. The label starts empty, and its caller fills it through
// keepTranslated, for fixed words, or in one of the refresh methods, for words that depend on the
// listing.
QLabel* ypsLabel(const QString& key, QWidget* parent, bool bold = false)
{
    auto* label = new QLabel(parent);
    label->setObjectName(key);
    // Titles, channels and errors come from the page: never read as markup.
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QFrame* ypsRule(QWidget* parent)
{
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setObjectName(QStringLiteral("playlist-divider"));
    return rule;
}

// Copies the label's palette and replaces only its text colour, so the font and the other colour
// roles stay as they were.
void ypsSetMuted(QLabel* label)
{
    QPalette muted = label->palette();
    muted.setColor(QPalette::WindowText, label->palette().color(QPalette::PlaceholderText));
    label->setPalette(muted);
}

void ypsSetErrorInk(QLabel* label)
{
    QPalette error = label->palette();
    error.setColor(QPalette::WindowText, QColor::fromRgb(AppTheme::installed().scheme.error));
    label->setPalette(error);
}

// While `busy` a small ring turns in the button's icon place, its label staying; afterwards the
// named icon comes back.
// The ink of a button's icon: the one it was given (a filled button's differs from its palette's).
QColor ypsIconInk(const QPushButton* button)
{
    // buildPlaylist sets iconInk on the download-selected button. A button without the property
    // gives an invalid QVariant here and falls back to its palette, so callers need not set it.
    const QVariant ink = button->property("iconInk");
    return ink.isValid() ? ink.value<QColor>() : button->palette().color(QPalette::ButtonText);
}

void ypsShowIconBusy(QPushButton* button, bool busy, const QString& iconName)
{
    // The animation child, found by name, is itself the busy flag: present means turning.
    // refreshPlaylist calls this on every rebuild, so a repeated call with the same value must
    // change nothing; otherwise the ring would jump back to its start at each state change.
    auto* turning = button->findChild<QVariantAnimation*>(QStringLiteral("playlist-icon-busy"));
    if (!busy) {
        if (turning) {
            // Deleting the animation also ends its valueChanged connection, so no later frame can
            // paint a ring over the icon restored on the next line.
            delete turning;
            button->setIcon(AppIcon::icon(iconName, ypsIconInk(button), 18));
        }
        return;
    }
    if (turning)
        return;
    turning = new QVariantAnimation(button);
    turning->setObjectName(QStringLiteral("playlist-icon-busy"));
    turning->setStartValue(0);
    turning->setEndValue(360);
    turning->setDuration(1000);
    turning->setLoopCount(-1);
    QObject::connect(turning, &QVariantAnimation::valueChanged, button, [button](const QVariant& angle) {
        // 36 device pixels at ratio 2 make an 18 by 18 icon, the size of the icon it stands in
        // for. drawArc counts in sixteenths of a degree, and a negative start runs clockwise: at
        // 90 the arc starts at -1440 and spans 4320, three quarters of a circle.
        QPixmap ring(36, 36);
        ring.setDevicePixelRatio(2.0);
        ring.fill(Qt::transparent);
        QPainter painter(&ring);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ypsIconInk(button), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(2, 2, 14, 14), -angle.toInt() * 16, 270 * 16);
        painter.end();
        button->setIcon(QIcon(ring));
    });
    turning->start();
}

// A tooltip that assistive technology reads out as the control's name.
void ypsTip(QWidget* widget, const QString& key)
{
    widget->setToolTip(l10n(key));
    // The name is read back from the tooltip, so the two stay equal when keepTranslated runs this
    // again after a change of language.
    widget->setAccessibleName(widget->toolTip());
}

// The face of a preset or folder tile, laid out inside its button by labels: the icon, the
// title over the value (or the one line), then the drop-down arrow or the trailing button, in
// the reading direction, a long value cut at the end instead of widening the sheet.
void ypsDressOptionButton(QPushButton* button, const QString& iconName, bool twoLines, QWidget* trailing = nullptr)
{
    const AppThemeData theme = AppTheme::installed();
    const QColor hover = QColor::fromRgb(theme.scheme.onSurface);
    // The face is at least 56 high with a title over the value and 44 with one line. Padding is
    // zero because the layout below brings its own margins. The hover tint is the theme's
    // onSurface colour at alpha 20 of 255, so the text stays readable through it.
    button->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; border: 1px solid %2; border-radius: 8px; "
                                         "background: transparent; padding: 0; } "
                                         "QPushButton:hover { background: rgba(%3, %4, %5, 20); }")
                              .arg(twoLines ? 56 : 44)
                              .arg(QColor::fromRgb(theme.scheme.outlineVariant).name())
                              .arg(hover.red())
                              .arg(hover.green())
                              .arg(hover.blue()));
    const QColor ink = button->palette().color(QPalette::ButtonText);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(12, 4, trailing ? 4 : 8, 4);
    row->setSpacing(10);
    auto* mark = new QLabel(button);
    mark->setPixmap(AppIcon::icon(iconName, ink, 20).pixmap(20, 20));
    row->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    if (twoLines) {
        auto* title = new ElidedLabel(QString(), 1, button);
        title->setObjectName(QStringLiteral("playlist-option-title"));
        ypsSetMuted(title);
        texts->addWidget(title);
    }
    auto* value = new ElidedLabel(QString(), 1, button);
    value->setObjectName(QStringLiteral("playlist-option-value"));
    if (twoLines) {
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
    }
    texts->addWidget(value);
    row->addLayout(texts, 1);
    // A trailing widget may arrive without a parent; it becomes the button's child here and is
    // deleted with it. It keeps its own mouse presses, because the loop below makes only the
    // direct QLabel children transparent to the mouse. Without that loop's setting the labels,
    // which cover most of the face, would be what lies under the pointer.
    if (trailing) {
        trailing->setParent(button);
        row->addWidget(trailing);
    } else {
        auto* arrow = new QLabel(button);
        arrow->setObjectName(QStringLiteral("playlist-option-arrow"));
        arrow->setPixmap(AppIcon::icon(QStringLiteral("arrow_drop_down_rounded"), ink, 20).pixmap(20, 20));
        row->addWidget(arrow);
    }
    // A press anywhere on the face is the button's.
    for (QLabel* label : button->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ypsSetOptionTexts(QPushButton* button, const QString& title, const QString& value)
{
    // The labels are found by the names ypsDressOptionButton gave them. A face dressed with one
    // line has no title label, so the first lookup finds null and the title is skipped.
    if (auto* shownTitle = button->findChild<ElidedLabel*>(QStringLiteral("playlist-option-title")))
        shownTitle->setFullText(title);
    if (auto* shownValue = button->findChild<ElidedLabel*>(QStringLiteral("playlist-option-value")))
        shownValue->setFullText(value);
    // The visible texts sit in child labels and the button's own text is empty, so the accessible
    // name must be put together here. Title "Format" and value "MP4" give "Format MP4"; without a
    // title the value stands alone and is also the tooltip.
    button->setAccessibleName(title.isEmpty() ? value : title + QLatin1Char(' ') + value);
    button->setToolTip(title.isEmpty() ? value : QString());
}

// Outlined playlist rows under one shimmer. The shimmer draws its rows without showing them, so
// it asks for their height itself: a layout would give it none.
SkeletonList* ypsSkeletonRows(int count, QWidget* parent)
{
    auto* rows = new SkeletonList(count, [](int) { return new PlaylistVideoSkeleton; }, QMargins(12, 0, 12, 0), 0, parent);
    rows->setMinimumHeight(rows->child()->sizeHint().height());
    rows->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return rows;
}

// The quick face's picture of what the playlist holds: the hero's own picture when the list is
// short, else its first three videos fanned like cards with a collection badge. Each picture
// carries its video's length; a video without a picture shows a play mark on a plain surface.
class YpsThumbnailStack : public QWidget {
public:
    // The size for the quick page. The playlist page's cover is given another fixed size by
    // setCompact, so the cover code measures width() and height(), while the fanned cards are
    // computed from this constant.
    static constexpr QSize kSize{280, 158};

    explicit YpsThumbnailStack(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("playlist-thumbnail-stack"));
        setFixedSize(kSize);
        // The cards are painted; these empty children carry each card's place under its name, so
        // that automation and assistive tools can find the layers.
        const QString names[] = {QStringLiteral("playlist-thumbnail-layer-far"), QStringLiteral("playlist-thumbnail-layer-near"),
                                 QStringLiteral("playlist-thumbnail-layer-main")};
        // Index 0 is the rearmost card and 2 the front one. The painting loop counts the other
        // way, with k = 0 in front, which is why placeLayers writes to places[2 - k].
        for (int i = 0; i < 3; ++i) {
            m_layers[i] = new QWidget(this);
            m_layers[i]->setObjectName(names[i]);
            m_layers[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_layers[i]->hide();
        }
    }

    QWidget* layer(int index) const { return m_layers[index]; }

    // The videos shown, front first; `fanned` when the list holds four or more.
    void setVideos(const QList<PlaylistVideo>& videos, bool fanned)
    {
        // refreshQuick calls this on each rebuild in quick mode, so the ids and picture addresses
        // serve as a key. An equal key with the same fanning returns early and keeps the loaded
        // pictures; otherwise every selection or preset change would request them again.
        QStringList ids;
        for (const PlaylistVideo& video : videos)
            ids << video.id + QLatin1Char('|') + video.thumbnail.value_or(QString());
        if (ids == m_ids && fanned == m_fanned)
            return;
        m_ids = ids;
        m_fanned = fanned;
        m_videos = videos;
        // Pictures are stored by video id. An answer still under way for a video no longer shown
        // is inserted under an id that painting does not look up, so it cannot appear on another
        // video's card.
        m_pictures.clear();
        for (const PlaylistVideo& video : videos) {
            // The listed picture, as the rows show it.
            const QString address = video.thumbnail.value_or(QString()).trimmed();
            if (address.isEmpty())
                continue;
            DecodeBound bound;
            // Twice the logical width, 560 for a card of 280, which leaves enough pixels for a
            // screen with a device pixel ratio of 2.
            bound.width = kSize.width() * 2;
            const QString id = video.id;
            QPointer<YpsThumbnailStack> self(this);
            // The callback may come after the widget has gone, so it goes through the QPointer. A
            // null image is ignored, and the card then keeps its play mark.
            widgetImageCache().load(address, bound, this, [self, id](const QImage& image, const QString&) {
                if (!self || image.isNull())
                    return;
                self->m_pictures.insert(id, image);
                self->update();
            });
        }
        placeLayers();
        update();
    }
    // The playlist header's cover: the playlist's picture on a card with two plain cards peeking
    // out behind it; the first video's picture when the playlist has none, else a playlist mark.
    void setCover(const std::optional<QString>& playlistPicture, const std::optional<PlaylistVideo>& first)
    {
        // Nothing in this class turns m_cover off again, so one instance serves either as the
        // playlist page's cover or as the quick page's stack, not as both in turn.
        m_cover = true;
        const QString address = playlistPicture.value_or(QString()).trimmed();
        // The key joins the playlist's picture address with the first video's id and picture. With
        // neither present it is a lone "|", which still differs from the empty list a new widget
        // starts with, so the first call goes through.
        const QString key = address + QLatin1Char('|') + (first ? first->id + first->thumbnail.value_or(QString()) : QString());
        if (m_ids == QStringList{key})
            return;
        m_ids = {key};
        m_videos = first ? QList<PlaylistVideo>{*first} : QList<PlaylistVideo>{};
        m_pictures.clear();
        QPointer<YpsThumbnailStack> self(this);
        // Makes a load callback that files its picture under the given id. The playlist's own
        // picture uses a fixed key, and paintCoverStack must look it up by exactly the same
        // literal.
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
        // Both pictures are requested where both exist, and the answers may come in either order.
        // paintCoverStack prefers the playlist's picture, so the first video's shows only until
        // that arrives, or for good when it fails to load.
        if (!address.isEmpty())
            widgetImageCache().load(address, bound, this, keep(QStringLiteral("\x1fcover")));
        if (first && !first->thumbnail.value_or(QString()).trimmed().isEmpty())
            widgetImageCache().load(first->thumbnail->trimmed(), bound, this, keep(first->id));
        placeLayers();
        update();
    }
    bool isFanned() const { return m_fanned; }
    int shownCount() const { return int(m_videos.size()); }

protected:
    void resizeEvent(QResizeEvent*) override { placeLayers(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_cover) {
            paintCoverStack(painter);
            return;
        }
        // Without videos a single card is painted with a null video, which gives the plain surface
        // with the play mark and no length badge.
        if (m_videos.isEmpty()) {
            paintCard(painter, QRectF(rect()), nullptr);
            return;
        }
        if (!m_fanned) {
            paintCard(painter, QRectF(rect()), &m_videos.first());
            return;
        }
        // Back to front: video k sits 3k in and 3(2 - k) down, the first in front.
        for (int k = int(std::min<qsizetype>(m_videos.size(), 3)) - 1; k >= 0; --k) {
            // For 280 by 158 the cards are k = 2 at (6, 0) sized 274 by 158, k = 1 at (3, 3) sized
            // 277 by 155 and k = 0 at (0, 6) sized 280 by 152. All end at the same right and
            // bottom edge, so only the top and left edges of the back cards peek out. placeLayers
            // repeats this geometry and must change with it.
            const QRectF card(3 * k, 3 * (2 - k), kSize.width() - 3 * k, kSize.height() - 3 * (2 - k));
            paintCard(painter, card, &m_videos.at(k));
        }
        // The lower edge is raised by 24 so that this badge clears the front video's length badge.
        // Both are 20 high and 6 from their edge: the length spans 132 to 152 and this one 108 to
        // 128, which leaves 4 between them.
        paintBadge(painter, QStringLiteral("playlist_play"), l10n(QStringLiteral("youtubePlaylistSurface.collection")),
                   Qt::AlignBottom | Qt::AlignRight, QRectF(rect()).adjusted(0, 0, 0, -24));
    }

private:
    // Each layer child takes the place its card is painted in; a face with one picture has only
    // the main layer.
    void placeLayers()
    {
        QRect places[3];
        // The front card loses 10 from the top, and the two behind it are 10 and 20 narrower at
        // the same proportions. For 334 by 197 the front is 334 by 187 at (0, 10), the middle 324
        // by 181 at (5, 5) and the rear 314 by 175 at (10, 0). The divisor is at least 1, so a
        // width of zero does not divide by zero.
        if (m_cover) {
            const int w = width();
            const int h = height() - 10;
            places[0] = QRect(10, 0, w - 20, (w - 20) * h / std::max(w, 1));
            places[1] = QRect(5, 5, w - 10, (w - 10) * h / std::max(w, 1));
            places[2] = QRect(0, 10, w, h);
        } else if (m_fanned && m_videos.size() >= 3) {
            for (int k = 0; k < 3; ++k)
                places[2 - k] = QRect(3 * k, 3 * (2 - k), kSize.width() - 3 * k, kSize.height() - 3 * (2 - k));
        } else {
            places[2] = rect();
        }
        // Places left unset are empty rectangles, so their layers are hidden. A single picture
        // therefore leaves just the main layer to be found.
        for (int i = 0; i < 3; ++i) {
            m_layers[i]->setGeometry(places[i]);
            m_layers[i]->setVisible(!places[i].isEmpty());
        }
    }

    void paintCoverStack(QPainter& painter)
    {
        const qreal w = width();
        const qreal h = height() - 10;
        const QColor surface = QColor::fromRgb(AppTheme::installed().scheme.surfaceContainerHigh);
        const QColor edge = QColor::fromRgb(AppTheme::installed().scheme.outlineVariant);
        painter.setPen(QPen(edge, 1));
        // The two backing cards are painted first, rear before middle, so the main card covers all
        // but their upper edges. Their rectangles are those of placeLayers in floating point.
        painter.setBrush(surface);
        painter.drawRoundedRect(QRectF(10, 0, w - 20, (w - 20) * h / w), 8, 8);
        painter.drawRoundedRect(QRectF(5, 5, w - 10, (w - 10) * h / w), 8, 8);
        const QRectF main(0, 10, w, h);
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
        // The edge is drawn last and without a brush, so that it lies over the picture instead of
        // being covered by it.
        painter.setPen(QPen(edge, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(main, 8, 8);
    }

    void paintPicture(QPainter& painter, const QRectF& card, const QImage& image)
    {
        QPainterPath rounded;
        rounded.addRoundedRect(card, 8, 8);
        painter.save();
        painter.setClipPath(rounded);
        // Scales until the card is covered and lets the clip cut the overflow evenly on both
        // sides. A 480 by 360 picture on a 334 by 187 card becomes 334 by 250 and is drawn 31.5
        // above the card's top, so its middle stays in view.
        const QImage scaled = image.scaled(card.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.drawImage(QPointF(card.left() + (card.width() - scaled.width()) / 2, card.top() + (card.height() - scaled.height()) / 2), scaled);
        painter.restore();
    }

    void paintCard(QPainter& painter, const QRectF& card, const PlaylistVideo* video)
    {
        QPainterPath rounded;
        rounded.addRoundedRect(card, 8, 8);
        painter.save();
        painter.setClipPath(rounded);
        // A null video and a video whose picture has not arrived both end at constEnd and share
        // the placeholder branch. The video pointer is read again below for the length, so it is
        // tested there too.
        const auto found = video ? m_pictures.constFind(video->id) : m_pictures.constEnd();
        if (found != m_pictures.constEnd()) {
            const QImage scaled = found->scaled(card.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            painter.drawImage(QPointF(card.left() + (card.width() - scaled.width()) / 2, card.top() + (card.height() - scaled.height()) / 2), scaled);
        } else {
            painter.fillRect(card, QColor::fromRgb(AppTheme::installed().scheme.surfaceContainerHighest));
            const QIcon play = AppIcon::icon(QStringLiteral("play_arrow"), palette().color(QPalette::PlaceholderText), 40);
            play.paint(&painter, QRectF(card.center() - QPointF(20, 20), QSizeF(40, 40)).toRect());
        }
        // The clip is lifted before the border is drawn. With the clip still set, the outer half
        // of the one-pixel line would be cut away along the rounded edge.
        painter.restore();
        painter.setPen(QPen(QColor::fromRgb(AppTheme::installed().scheme.outlineVariant), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rounded);
        if (video && !video->formattedDuration().isEmpty())
            paintBadge(painter, QString(), video->formattedDuration(), Qt::AlignBottom | Qt::AlignRight, card);
    }

    void paintBadge(QPainter& painter, const QString& iconName, const QString& text, Qt::Alignment corner, const QRectF& within)
    {
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(font);
        const int iconSide = iconName.isEmpty() ? 0 : 14;
        // 6 of padding on each side, then the icon and a gap of 4 when there is one. A text 40
        // wide takes 52 alone and 70 with the 14-wide icon. The text rectangle below subtracts the
        // same parts and so comes out at exactly the text's width.
        const qreal width = 12 + iconSide + (iconSide ? 4 : 0) + metrics.horizontalAdvance(text);
        const qreal height = 20;
        QRectF badge(0, 0, width, height);
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        // The asked-for corner is flipped when the layout runs right to left: AlignRight lands on
        // the right in a left-to-right layout and on the left otherwise. The painter does not
        // mirror by itself, so it must be done here.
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

    QList<PlaylistVideo> m_videos;
    // The key of what is shown, compared by setVideos and setCover to skip repeated requests. It
    // does not hold plain video ids: each entry also carries a picture address.
    QStringList m_ids;
    bool m_fanned = false;
    // Decoded pictures by video id, plus the playlist's own under its fixed key. Emptied whenever
    // the key changes.
    QHash<QString, QImage> m_pictures;
    bool m_cover = false;
    QWidget* m_layers[3] = {};
};

// A bordered box of the outline; the shimmer turns its edge into bone like the shapes in it.
QFrame* ypsOutlineBox(const QString& name, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    // The selector names the object, so the border applies to this frame alone. A bare QFrame rule
    // would also reach the frames placed inside it.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid black; border-radius: 10px; }").arg(name));
    return box;
}

QFrame* ypsOutlineRule(QWidget* parent, bool vertical = false)
{
    auto* rule = new QFrame(parent);
    rule->setObjectName(QStringLiteral("playlist-loading-rule"));
    rule->setStyleSheet(QStringLiteral("QFrame#playlist-loading-rule { background: black; }"));
    if (vertical)
        rule->setFixedSize(1, 20);
    else
        rule->setFixedHeight(1);
    return rule;
}

// A check box's outline: its box and the lines of its label.
QWidget* ypsOutlineCheck(const QString& name, QWidget* parent)
{
    auto* check = new QWidget(parent);
    check->setObjectName(name);
    auto* row = new QHBoxLayout(check);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new SkeletonBox(18, 18, 4, check), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    lines->addWidget(new SkeletonLine(std::nullopt, 12, check));
    lines->addWidget(new SkeletonLine(90, 12, check));
    row->addLayout(lines, 1);
    return check;
}

// One table row's outline: box, number, picture, two text lines, channel and settings.
QWidget* ypsOutlineRow(QWidget* parent)
{
    auto* rowWidget = new QWidget(parent);
    rowWidget->setObjectName(QStringLiteral("playlist-loading-row"));
    // The tallest shape is the 43-high picture; with margins of 6 above and below it needs 55,
    // which fits the fixed 56.
    rowWidget->setFixedHeight(56);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(12);
    row->addWidget(new SkeletonBox(18, 18, 4, rowWidget));
    row->addWidget(new SkeletonBox(22, 12, 3, rowWidget));
    row->addWidget(new SkeletonBox(76, 43, 6, rowWidget));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(8);
    lines->addWidget(new SkeletonLine(std::nullopt, 13, rowWidget));
    lines->addWidget(new SkeletonLine(140, 11, rowWidget));
    row->addLayout(lines, 1);
    row->addWidget(new SkeletonLine(120, 12, rowWidget));
    row->addWidget(new SkeletonBox(28, 28, 6, rowWidget));
    return rowWidget;
}

// The first loading's outline of the playlist face, part for part where the cover, the titles,
// the download options, the count row, the table header and the first rows will stand.
QWidget* ypsInitialOutline()
{
    // Returned without a parent: buildInitialLoading passes it to the Shimmer that animates it.
    // The shapes carry only sizes and object names, no texts, so nothing in it has to be
    // translated.
    auto* outline = new QWidget;
    outline->setObjectName(QStringLiteral("playlist-loading-outline"));
    auto* column = new QVBoxLayout(outline);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    top->setSpacing(20);
    auto* cover = new SkeletonBox(280, 158, 10, outline);
    cover->setObjectName(QStringLiteral("playlist-loading-thumbnail"));
    top->addWidget(cover, 0, Qt::AlignTop);
    auto* side = new QVBoxLayout;
    side->setSpacing(10);
    side->addWidget(new SkeletonLine(320, 22, outline));
    side->addWidget(new SkeletonLine(180, 14, outline));
    QFrame* options = ypsOutlineBox(QStringLiteral("playlist-loading-download-options"), outline);
    auto* optionsColumn = new QVBoxLayout(options);
    optionsColumn->setContentsMargins(14, 12, 14, 12);
    optionsColumn->setSpacing(10);
    optionsColumn->addWidget(new SkeletonLine(130, 14, options));
    auto* presetBar = new QHBoxLayout;
    presetBar->setSpacing(10);
    presetBar->addWidget(new SkeletonLine(std::nullopt, 40, options), 1);
    presetBar->addWidget(new SkeletonBox(150, 40, 8, options));
    optionsColumn->addLayout(presetBar);
    auto* checks = new QHBoxLayout;
    checks->setSpacing(20);
    checks->addWidget(ypsOutlineCheck(QStringLiteral("playlist-loading-folder-checkbox"), options), 1);
    checks->addWidget(ypsOutlineCheck(QStringLiteral("playlist-loading-playlist-checkbox"), options), 1);
    optionsColumn->addLayout(checks);
    side->addWidget(options);
    side->addStretch(1);
    top->addLayout(side, 1);
    column->addLayout(top);

    column->addWidget(ypsOutlineRule(outline));
    auto* count = new QHBoxLayout;
    count->setSpacing(12);
    count->addWidget(new SkeletonBox(18, 18, 4, outline));
    count->addWidget(new SkeletonLine(150, 14, outline));
    count->addWidget(ypsOutlineRule(outline, true));
    count->addWidget(new SkeletonLine(80, 14, outline));
    count->addStretch(1);
    column->addLayout(count);
    column->addWidget(ypsOutlineRule(outline));

    auto* header = new QWidget(outline);
    header->setObjectName(QStringLiteral("playlist-loading-table-header"));
    header->setFixedHeight(40);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 16, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(new SkeletonBox(18, 18, 4, header));
    headerRow->addWidget(new SkeletonLine(90, 12, header));
    headerRow->addStretch(1);
    headerRow->addWidget(new SkeletonLine(70, 12, header));
    headerRow->addWidget(new SkeletonBox(20, 20, 4, header));
    column->addWidget(header);
    auto* table = new QWidget(outline);
    table->setObjectName(QStringLiteral("playlist-loading-table"));
    auto* rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    // Four rows of 56 with gaps of 4 make this part 236 high, whatever number of videos the
    // playlist turns out to have.
    for (int i = 0; i < 4; ++i)
        rows->addWidget(ypsOutlineRow(table));
    column->addWidget(table);
    column->addStretch(1);
    return outline;
}

// Tells assistive technology that a live region (a loading or failed face) has come up.
void ypsAnnounce(QWidget* region)
{
    QAccessibleEvent shown(region, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
}

// Starts a task the sheet does not wait for; a failure is logged.
void ypsRun(QObject* owner, QCoro::Task<> task)
{
    // The owner only scopes the empty callback; its deletion does not stop a coroutine that is
    // still waiting. That is why the sheet's coroutines hold a QPointer and test it before they
    // touch a member after a wait.
    QCoro::connect(std::move(task), owner, [] {});
}

} // namespace

// m_defaultPreset is copied from m_services, not from the parameter, which has been moved from by
// then. This needs m_services to be declared before m_defaultPreset in the class, since members
// are initialised in the order of declaration.
YouTubePlaylistSheet::YouTubePlaylistSheet(QString url, YouTubePlaylistSheetServices services, QWidget* parent)
    : DismissibleDialog(parent),
      m_services(std::move(services)),
      m_initialUrl(url.trimmed()),
      m_defaultPreset(m_services.defaultPreset)
{
    setObjectName(QStringLiteral("youtube_playlist_sheet"));
    keepTranslated([this] { setWindowTitle(l10n(QStringLiteral("playlistExecution.analysisTitle"))); });
    setMaximumSize(1026, 914);
    if (parent && parent->window()) {
        const QSize window = parent->window()->size();
        // The sheet leaves 32 of the parent window free on each side, within 480 to 1026 wide and
        // 400 to 914 high. A window of 800 by 600 gives 736 by 536; one of 1920 by 1080 gives the
        // maximum of 1026 by 914.
        resize(qMin(1026, qMax(480, window.width() - 64)), qMin(914, qMax(400, window.height() - 64)));
    } else {
        resize(960, 760);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("playlist_sheet_modes"));
    layout->addWidget(m_stack);
    // Order matters: buildQuick connects its preset tile to m_presetLine, which buildPlaylist
    // creates. The array is indexed by the mode's number, and setMode relies on the same mapping.
    m_pages[int(PlaylistSheetMode::initialLoading)] = buildInitialLoading();
    m_pages[int(PlaylistSheetMode::search)] = buildSearch();
    m_pages[int(PlaylistSheetMode::playlist)] = buildPlaylist();
    m_pages[int(PlaylistSheetMode::quick)] = buildQuick();
    for (QWidget* page : m_pages)
        m_stack->addWidget(page);
    // Laid out for the first size at once (the flag starts opposite so that the call applies);
    // a resize lays it out again when it crosses 820.
    m_compact = height() >= 820;
    // setCompact reaches into the cover, title and description, so it can run only after
    // buildPlaylist.
    setCompact(height() < 820);
    // Setting the text emits textChanged, which runs refreshSearch at once. The widgets that
    // method touches must therefore exist already.
    if (!m_initialUrl.isEmpty())
        m_urlField->setText(m_initialUrl);
    // The notifier is shared and may outlive the sheet; with the sheet as context the connection
    // ends when the sheet is destroyed. The state passed by the signal is ignored, because rebuild
    // reads the current one through listing().
    connect(m_services.listing.get(), &YouTubePlaylistNotifier::stateChanged, this, [this] { rebuild(); });
    onLanguageChanged(this, [this] { retranslate(); });
    rebuild();
    // Loading begins from the event loop, after the constructor has returned, so that the creator
    // can show the sheet before the first request starts.
    QTimer::singleShot(0, this, [this] { start(); });
}

YouTubePlaylistSheet::~YouTubePlaylistSheet() = default;

void YouTubePlaylistSheet::start()
{
    if (m_initialLoadStarted)
        return;
    if (m_initialUrl.isEmpty()) {
        m_urlField->setFocus();
        return;
    }
    // Set before the request because modeFor reads it, and a state change during loadInitial
    // already leads to a rebuild. The rebuild at the end covers the case where only this flag has
    // changed. With an empty address the flag stays false and the user is left in the address
    // field.
    m_initialLoadStarted = true;
    ypsRun(this, m_services.listing->loadInitial(m_initialUrl, m_services.deferPlaylistPrimaryAnalysis));
    rebuild();
}

// Used by the loading, search and playlist pages, so equally named headers exist side by side in
// the stack. The quick page has no title bar and makes its own close button; both kinds end in
// reject().
QWidget* YouTubePlaylistSheet::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("playlist-dialog-header"));
    header->setFixedHeight(54);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 12, 0);
    QLabel* title = ypsLabel(QStringLiteral("playlist-dialog-title"), header, true);
    keepTranslated([title] { title->setText(l10n(QStringLiteral("playlistExecution.analysisTitle"))); });
    row->addWidget(title);
    row->addStretch(1);
    QToolButton* close =
        playlistIconButton(QStringLiteral("playlist-close"), QStringLiteral("close_rounded"), l10n(QStringLiteral("common.close")), header);
    keepTranslated([close] { ypsTip(close, QStringLiteral("common.close")); });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return header;
}

QWidget* YouTubePlaylistSheet::buildInitialLoading()
{
    auto* page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("playlist_initial_loading"));
    keepTranslated([page] { page->setAccessibleName(l10n(QStringLiteral("youtubePlaylist.loading"))); });
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(page));
    column->addWidget(ypsRule(page));
    // A short window scrolls the outline rather than squeezing it.
    auto* scroller = new QScrollArea(page);
    scroller->setObjectName(QStringLiteral("playlist-loading-scroll"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* shimmer = new Shimmer(ypsInitialOutline(), 1500);
    shimmer->setObjectName(QStringLiteral("playlist-loading-shimmer"));
    // The scroll area resizes its widget to the viewport, so without a minimum the outline would
    // be squeezed to a short window instead of scrolling. The height is taken from the child's own
    // hint.
    shimmer->setMinimumHeight(shimmer->child()->sizeHint().height());
    scroller->setWidget(shimmer);
    column->addWidget(scroller, 1);
    return page;
}

QWidget* YouTubePlaylistSheet::buildSearch()
{
    auto* page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("playlist_search"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildHeader(page));
    column->addWidget(ypsRule(page));
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(20, 12, 20, 12);
    m_urlField = new QLineEdit(page);
    m_urlField->setObjectName(QStringLiteral("playlist-url-field"));
    // The closure copies the widget pointer and keeps it for as long as the sheet exists, because
    // keepTranslated stores it. Only widgets that live as long as the sheet may be captured this
    // way.
    keepTranslated([field = m_urlField] {
        field->setPlaceholderText(l10n(QStringLiteral("youtubePlaylist.urlPlaceholder")));
        field->setAccessibleName(field->placeholderText());
    });
    fieldRow->addWidget(m_urlField, 1);
    m_clear = playlistIconButton(QStringLiteral("playlist-url-clear"), QStringLiteral("close_rounded"),
                            l10n(QStringLiteral("common.clear")), page);
    keepTranslated([clear = m_clear] { ypsTip(clear, QStringLiteral("common.clear")); });
    fieldRow->addWidget(m_clear);
    m_search = playlistIconButton(QStringLiteral("playlist-url-search"), QStringLiteral("search"),
                             l10n(QStringLiteral("common.search")), page);
    keepTranslated([search = m_search] { ypsTip(search, QStringLiteral("common.search")); });
    fieldRow->addWidget(m_search);
    // Not kept in a member: refreshSearch finds the ring by this object name, so the name must
    // stay the same in both places.
    auto* searching = new TurningRing(2, 1.5, page);
    searching->setObjectName(QStringLiteral("playlist-url-loading"));
    searching->setFixedSize(20, 20);
    searching->hide();
    fieldRow->addWidget(searching);
    m_urlField->addAction(AppIcon::icon(QStringLiteral("link"), palette().color(QPalette::PlaceholderText), 18),
                          QLineEdit::LeadingPosition);
    column->addLayout(fieldRow);
    connect(m_urlField, &QLineEdit::textChanged, this, [this] { refreshSearch(); });
    // Enter and the search button take the same route through onSubmit. The text is read at the
    // moment of the press, so later typing does not alter a request already started.
    connect(m_urlField, &QLineEdit::returnPressed, this, [this] { ypsRun(this, onSubmit(m_urlField->text())); });
    connect(m_clear, &QToolButton::clicked, m_urlField, &QLineEdit::clear);
    connect(m_search, &QToolButton::clicked, this, [this] { ypsRun(this, onSubmit(m_urlField->text())); });

    auto* content = new QWidget(page);
    content->setObjectName(QStringLiteral("playlist_loading"));
    m_searchContent = content;
    auto* contentColumn = new QVBoxLayout(content);
    m_searchSkeleton = ypsSkeletonRows(8, content);
    m_searchSkeleton->setObjectName(QStringLiteral("playlist-search-skeleton"));
    keepTranslated([skeleton = m_searchSkeleton] { skeleton->setAccessibleName(l10n(QStringLiteral("youtubePlaylist.loading"))); });
    contentColumn->addWidget(m_searchSkeleton);
    contentColumn->addStretch(1);
    auto* mark = new QLabel(content);
    mark->setObjectName(QStringLiteral("playlist-empty-mark"));
    mark->setAlignment(Qt::AlignCenter);
    contentColumn->addWidget(mark);
    m_searchTitle = ypsLabel(QStringLiteral("playlist-empty-title"), content, true);
    m_searchTitle->setAlignment(Qt::AlignCenter);
    contentColumn->addWidget(m_searchTitle);
    m_searchBody = ypsLabel(QStringLiteral("playlist-empty-body"), content);
    m_searchBody->setAlignment(Qt::AlignCenter);
    m_searchBody->setWordWrap(true);
    contentColumn->addWidget(m_searchBody);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_signIn = new QPushButton(content);
    m_signIn->setObjectName(QStringLiteral("playlist-sign-in"));
    keepTranslated([signIn = m_signIn] {
        signIn->setText(l10n(QStringLiteral("home.loginTo"), {{QStringLiteral("platform"), QStringLiteral("YouTube")}}));
    });
    m_signIn->setProperty("variant", QStringLiteral("filled"));
    m_signIn->setIcon(AppIcon::icon(QStringLiteral("login"), QColor::fromRgba(AppTheme::installed().roles.onActionBg), 18));
    // The address comes from the listing, not from the field: the retry concerns the request that
    // failed, even if the user has typed something else since.
    connect(m_signIn, &QPushButton::clicked, this, [this] { ypsRun(this, signInAndRetry(listing().url)); });
    buttons->addWidget(m_signIn);
    m_retry = new QPushButton(content);
    keepTranslated([retry = m_retry] { retry->setText(l10n(QStringLiteral("youtubePlaylist.tryAgain"))); });
    m_retry->setObjectName(QStringLiteral("playlist-retry"));
    m_retry->setProperty("variant", QStringLiteral("filled"));
    connect(m_retry, &QPushButton::clicked, this, [this] { retryPlaylist(listing().url); });
    buttons->addWidget(m_retry);
    buttons->addStretch(1);
    contentColumn->addLayout(buttons);
    contentColumn->addStretch(2);
    column->addWidget(content, 1);
    return page;
}

QWidget* YouTubePlaylistSheet::buildPlaylist()
{
    auto* page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("playlist_list"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(page));
    column->addWidget(ypsRule(page));

    auto* meta = new QWidget(page);
    meta->setObjectName(QStringLiteral("playlist-metadata-header"));
    auto* metaRow = new QHBoxLayout(meta);
    metaRow->setContentsMargins(20, 12, 20, 12);
    metaRow->setSpacing(16);
    auto* cover = new YpsThumbnailStack(meta);
    // Replaces the name set in the widget's constructor, so the cover can be told apart from the
    // quick page's stack, which is the same class and keeps that name.
    cover->setObjectName(QStringLiteral("playlist-cover-stack"));
    m_coverStack = cover;
    metaRow->addWidget(cover, 0, Qt::AlignTop);
    auto* metaColumn = new QVBoxLayout;
    metaColumn->setContentsMargins(0, 0, 0, 0);
    metaRow->addLayout(metaColumn, 1);
    auto* title = new ElidedLabel(QString(), 2, meta);
    title->setObjectName(QStringLiteral("playlist-title"));
    m_title = title;
    metaColumn->addWidget(m_title);
    m_uploader = ypsLabel(QStringLiteral("playlist-uploader"), meta);
    metaColumn->addWidget(m_uploader);
    auto* description = new ElidedLabel(QString(), 4, meta);
    description->setObjectName(QStringLiteral("playlist-description"));
    m_description = description;
    ypsSetMuted(m_description);
    metaColumn->addWidget(m_description);
    auto* options = new QFrame(meta);
    options->setObjectName(QStringLiteral("playlist-download-options"));
    options->setFrameShape(QFrame::StyledPanel);
    auto* optionsColumn = new QVBoxLayout(options);
    QLabel* optionsTitle = ypsLabel(QStringLiteral("playlist-download-options-title"), options, true);
    keepTranslated([optionsTitle] { optionsTitle->setText(l10n(QStringLiteral("downloadOptions.title"))); });
    optionsColumn->addWidget(optionsTitle);
    auto* presetRow = new QHBoxLayout;
    m_presetLine = new QPushButton(options);
    m_presetLine->setObjectName(QStringLiteral("playlist_default_preset_menu"));
    ypsDressOptionButton(m_presetLine, QStringLiteral("video_library"), false);
    connect(m_presetLine, &QPushButton::clicked, this, [this] {
        QPointer<YouTubePlaylistSheet> self(this);
        // The sheet is passed as a parameter, not captured. A coroutine's frame copies its
        // parameters, while captures live in the lambda object, which is gone when this handler
        // returns and the chooser is still open.
        auto choose = [](QPointer<YouTubePlaylistSheet> sheet) -> QCoro::Task<> {
            QCoro::Task<std::optional<FormatPresetExtended>> choosing = PlaylistPresetSelectorDialog::choose(
                sheet, sheet->m_services.downloadFolder, sheet->m_defaultPreset, sheet->m_services.pickFolder);
            const std::optional<FormatPresetExtended> chosen = co_await std::move(choosing);
            if (sheet && chosen)
                sheet->setDefaultPreset(*chosen);
        };
        ypsRun(this, choose(self));
    });
    presetRow->addWidget(m_presetLine, 1);
    auto* advanced = new QPushButton(options);
    keepTranslated([advanced] { advanced->setText(l10n(QStringLiteral("playlistExecution.advancedOptions"))); });
    advanced->setObjectName(QStringLiteral("playlist-advanced-options"));
    // Without the service there is nothing to open, so the button is hidden for good.
    // showAdvancedOptions tests for the service again before it calls it.
    advanced->setVisible(bool(m_services.advancedOptions));
    connect(advanced, &QPushButton::clicked, this, [this] { ypsRun(this, showAdvancedOptions()); });
    presetRow->addWidget(advanced);
    optionsColumn->addLayout(presetRow);
    auto* boxes = new QHBoxLayout;
    m_folderBox = new QCheckBox(options);
    keepTranslated([box = m_folderBox] { box->setText(l10n(QStringLiteral("playlistExecution.createFolderNamed"))); });
    m_folderBox->setObjectName(QStringLiteral("playlist-create-folder"));
    // toggled also fires when code changes the box, so refreshPlaylist has to block signals while
    // it writes the stored value back.
    connect(m_folderBox, &QCheckBox::toggled, this, &YouTubePlaylistSheet::setCreateFolder);
    boxes->addWidget(m_folderBox);
    m_playlistBox = new QCheckBox(options);
    keepTranslated([box = m_playlistBox] { box->setText(l10n(QStringLiteral("playlistExecution.createPlayerPlaylist"))); });
    m_playlistBox->setObjectName(QStringLiteral("playlist-create-playlist"));
    connect(m_playlistBox, &QCheckBox::toggled, this, &YouTubePlaylistSheet::setCreatePlayerPlaylist);
    boxes->addWidget(m_playlistBox);
    optionsColumn->addLayout(boxes);
    metaColumn->addWidget(options);
    column->addWidget(meta);
    column->addWidget(ypsRule(page));

    auto* countRow = new QWidget(page);
    countRow->setObjectName(QStringLiteral("playlist-count-row"));
    countRow->setFixedHeight(52);
    auto* countLine = new QHBoxLayout(countRow);
    countLine->setContentsMargins(20, 0, 20, 0);
    countLine->setSpacing(12);
    // The playlist's count gives way with an ellipsis; the selection count behind the rule stays whole.
    m_countTotal = new OneLineLabel(QString(), countRow);
    m_countTotal->setObjectName(QStringLiteral("playlist-count-total"));
    countLine->addWidget(m_countTotal, 0);
    auto* countRule = new QFrame(countRow);
    countRule->setObjectName(QStringLiteral("playlist-count-divider"));
    countRule->setFrameShape(QFrame::VLine);
    countRule->setFrameShadow(QFrame::Plain);
    countRule->setFixedHeight(16);
    countLine->addWidget(countRule, 0, Qt::AlignVCenter);
    m_countSelected = ypsLabel(QStringLiteral("playlist-selected-count"), countRow);
    countLine->addWidget(m_countSelected, 0);
    countLine->addStretch(1);
    column->addWidget(countRow);
    column->addWidget(ypsRule(page));

    // A press on the row ticks the video as its check box does.
    m_pinnedRow = new TappableRow(
        [this] {
            if (listing().pinnedCurrentVideo)
                m_services.listing->toggleSelection(listing().pinnedCurrentVideo->id);
        },
        page);
    m_pinnedRow->setObjectName(QStringLiteral("playlist-pinned-current-video"));
    m_pinnedRow->setFixedHeight(68);
    auto* pinned = new QHBoxLayout(m_pinnedRow);
    pinned->setContentsMargins(20, 0, 20, 0);
    m_pinnedCheck = new QCheckBox(m_pinnedRow);
    m_pinnedCheck->setObjectName(QStringLiteral("playlist-pinned-selection"));
    // clicked, unlike toggled, is not emitted by setChecked, so refreshPlaylist can set this box
    // without toggling the selection again. The pinned video is looked up at the press because it
    // may have changed or gone since the row was drawn.
    connect(m_pinnedCheck, &QCheckBox::clicked, this, [this] {
        if (listing().pinnedCurrentVideo)
            m_services.listing->toggleSelection(listing().pinnedCurrentVideo->id);
    });
    pinned->addWidget(m_pinnedCheck);
    m_pinnedPicture = new QLabel(m_pinnedRow);
    m_pinnedPicture->setObjectName(QStringLiteral("playlist-pinned-picture"));
    m_pinnedPicture->setFixedSize(PlaylistPageModel::kThumbnailSize);
    pinned->addWidget(m_pinnedPicture);
    auto* pinnedTexts = new QVBoxLayout;
    pinnedTexts->setSpacing(0);
    // The title keeps to one line and gives way to the current-video label behind it, which
    // stays whole.
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    auto* pinnedTitle = new OneLineLabel(QString(), m_pinnedRow);
    pinnedTitle->setObjectName(QStringLiteral("playlist-pinned-title"));
    m_pinnedTitle = pinnedTitle;
    {
        QFont font = m_pinnedTitle->font();
        font.setWeight(QFont::DemiBold);
        m_pinnedTitle->setFont(font);
    }
    titleLine->addWidget(m_pinnedTitle, 0);
    // Only the beginning of the name: refreshPlaylist appends the pinned video's id. Later code
    // must use the member pointer, since a lookup by this exact name fails once an id has been
    // added.
    m_pinnedCurrent = ypsLabel(QStringLiteral("playlist_current_video_"), m_pinnedRow);
    {
        QPalette accent = m_pinnedCurrent->palette();
        accent.setColor(QPalette::WindowText, QColor::fromRgb(AppTheme::installed().scheme.primary));
        m_pinnedCurrent->setPalette(accent);
        QFont font = m_pinnedCurrent->font();
        font.setWeight(QFont::DemiBold);
        m_pinnedCurrent->setFont(font);
    }
    keepTranslated([label = m_pinnedCurrent] { label->setText(l10n(QStringLiteral("youtubePlaylist.currentVideo"))); });
    titleLine->addWidget(m_pinnedCurrent, 0);
    titleLine->addStretch(1);
    pinnedTexts->addLayout(titleLine);
    m_pinnedPosition = ypsLabel(QStringLiteral("playlist-pinned-position"), m_pinnedRow);
    ypsSetMuted(m_pinnedPosition);
    keepTranslated([label = m_pinnedPosition] {
        label->setText(l10n(QStringLiteral("youtubePlaylist.playlistPositionUnavailable")));
    });
    pinnedTexts->addWidget(m_pinnedPosition);
    m_pinnedChannel = ypsLabel(QStringLiteral("playlist-pinned-channel"), m_pinnedRow);
    ypsSetMuted(m_pinnedChannel);
    pinnedTexts->addWidget(m_pinnedChannel);
    pinned->addLayout(pinnedTexts, 1);
    m_pinnedPreset = playlistIconButton(QStringLiteral("playlist-pinned-preset"), QStringLiteral("settings_rounded"),
                                   l10n(QStringLiteral("playlistExecution.advancedOptions")), m_pinnedRow);
    keepTranslated([preset = m_pinnedPreset] { ypsTip(preset, QStringLiteral("playlistExecution.advancedOptions")); });
    connect(m_pinnedPreset, &QToolButton::clicked, this, [this] {
        if (listing().pinnedCurrentVideo)
            ypsRun(this, openRowPreset(*listing().pinnedCurrentVideo));
    });
    pinned->addWidget(m_pinnedPreset);
    column->addWidget(m_pinnedRow);

    auto* tableHeader = new QWidget(page);
    tableHeader->setObjectName(QStringLiteral("playlist-table-header"));
    tableHeader->setFixedHeight(40);
    auto* headerRow = new QHBoxLayout(tableHeader);
    headerRow->setContentsMargins(20, 0, 20, 0);
    m_pageSelection = new QCheckBox(tableHeader);
    m_pageSelection->setObjectName(QStringLiteral("playlist-page-selection"));
    // The third state is needed to show a page that is partly selected. A click also steps the box
    // through that state, but togglePageSelection works from the listing instead and its rebuild
    // puts the right mark back.
    m_pageSelection->setTristate(true);
    connect(m_pageSelection, &QCheckBox::clicked, this, [this] { togglePageSelection(); });
    headerRow->addWidget(m_pageSelection);
    m_pageLabel = ypsLabel(QStringLiteral("playlist-page-label"), tableHeader);
    headerRow->addWidget(m_pageLabel, 1);
    column->addWidget(tableHeader);

    m_pageModel = new PlaylistPageModel(this);
    m_table = new QTableView(page);
    m_table->setObjectName(QStringLiteral("playlist-rows"));
    m_table->setModel(m_pageModel);
    m_table->setHorizontalHeader(new PlaylistTableHeader(m_table));
    m_table->setItemDelegateForColumn(PlaylistPageModel::titleColumn, new PlaylistTitleDelegate(m_table));
    m_table->setItemDelegateForColumn(PlaylistPageModel::presetColumn, new PlaylistSettingsDelegate(m_table));
    // A title and a channel keep to one line, cut with an ellipsis.
    m_table->setWordWrap(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->verticalHeader()->setVisible(false);
    // 48 high: the 42-high picture with 3 to spare above and below.
    m_table->verticalHeader()->setDefaultSectionSize(48);
    m_table->setIconSize(PlaylistPageModel::kThumbnailSize);
    m_table->setShowGrid(false);
    QHeaderView* columns = m_table->horizontalHeader();
    // Fixes every column first and then lets the title stretch; in the reverse order this call
    // would undo the stretching. The fixed columns take 52 + 42 + 180 + 52 = 326, and the title
    // gets the rest.
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->resizeSection(PlaylistPageModel::selectionColumn, 52);
    columns->resizeSection(PlaylistPageModel::numberColumn, 42);
    columns->setSectionResizeMode(PlaylistPageModel::titleColumn, QHeaderView::Stretch);
    columns->resizeSection(PlaylistPageModel::channelColumn, 180);
    columns->resizeSection(PlaylistPageModel::presetColumn, 52);
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // While more entries load, the table has one row past the videos, the outline. This test
        // keeps a click on it from reading beyond the end of the list.
        if (index.row() >= m_pageModel->videos().size())
            return;
        const PlaylistVideo video = m_pageModel->videos().at(index.row());
        if (index.column() == PlaylistPageModel::presetColumn)
            ypsRun(this, openRowPreset(video));
        else
            m_services.listing->toggleSelection(video.id);
    });
    column->addWidget(m_table, 1);
    column->addWidget(ypsRule(page));

    auto* pagination = new QWidget(page);
    pagination->setObjectName(QStringLiteral("playlist-pagination"));
    // At least 38 px, and as tall as the mix's load-more button needs.
    pagination->setMinimumHeight(38);
    auto* pager = new QHBoxLayout(pagination);
    pager->addStretch(1);
    m_previous = playlistIconButton(QStringLiteral("playlist-previous-page"), QStringLiteral("chevron_left"),
                               l10n(QStringLiteral("playlistExecution.previousPage")), pagination);
    keepTranslated([previous = m_previous] { ypsTip(previous, QStringLiteral("playlistExecution.previousPage")); });
    // The step starts from the index pageFor gives at the press, not from m_pageIndex, because
    // goToPlaylistPage leaves that member alone when the listing is a page window.
    connect(m_previous, &QToolButton::clicked, this, [this] {
        ypsRun(this, goToPlaylistPage(rules::pageFor(listing(), m_pageIndex).index - 1));
    });
    pager->addWidget(m_previous);
    m_pagerLabel = ypsLabel(QStringLiteral("playlist-page-of"), pagination);
    pager->addWidget(m_pagerLabel);
    m_next = playlistIconButton(QStringLiteral("playlist-next-page"), QStringLiteral("chevron_right"),
                           l10n(QStringLiteral("playlistExecution.nextPage")), pagination);
    keepTranslated([next = m_next] { ypsTip(next, QStringLiteral("playlistExecution.nextPage")); });
    connect(m_next, &QToolButton::clicked, this, [this] {
        ypsRun(this, goToPlaylistPage(rules::pageFor(listing(), m_pageIndex).index + 1));
    });
    pager->addWidget(m_next);
    // While a page is being fetched a small ring turns where the chevron was.
    auto* nextBusy = new TurningRing(2, 1.5, m_next);
    nextBusy->setObjectName(QStringLiteral("playlist-next-page-busy"));
    nextBusy->setFixedSize(16, 16);
    nextBusy->hide();
    auto* nextCentre = new QHBoxLayout(m_next);
    nextCentre->setContentsMargins(0, 0, 0, 0);
    nextCentre->addWidget(nextBusy, 0, Qt::AlignCenter);
    m_pageFailed = ypsLabel(QStringLiteral("playlist-page-load-failed"), pagination);
    ypsSetErrorInk(m_pageFailed);
    keepTranslated([failed = m_pageFailed] { failed->setText(l10n(QStringLiteral("youtubePlaylist.loadFailed"))); });
    pager->addWidget(m_pageFailed);
    m_loadMore = new QPushButton(pagination);
    m_loadMore->setObjectName(QStringLiteral("playlist-load-more"));
    m_loadMore->setIcon(AppIcon::icon(QStringLiteral("playlist_add"), palette().color(QPalette::ButtonText), 18));
    connect(m_loadMore, &QPushButton::clicked, this, [this] { ypsRun(this, loadMoreMix()); });
    pager->addWidget(m_loadMore);
    pager->addStretch(1);
    column->addWidget(pagination);
    column->addWidget(ypsRule(page));

    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("playlist-download-bar"));
    bar->setMinimumHeight(72);
    auto* barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(20, 12, 20, 12);
    // The two buttons keep to the end of the bar and go onto a second line when they do not fit.
    auto* buttons = new QWidget(bar);
    buttons->setObjectName(QStringLiteral("playlist-download-buttons"));
    auto* barRow = new FlowLayout(buttons, 8);
    barRow->setTrailingLines(true);
    barColumn->addWidget(buttons, 0, Qt::AlignVCenter);
    const AppSemanticColors roles = AppTheme::installed().roles;
    m_downloadAll = new QPushButton(buttons);
    m_downloadAll->setObjectName(QStringLiteral("playlist-download-all"));
    m_downloadAll->setProperty("variant", QStringLiteral("outlined"));
    m_downloadAll->setIcon(AppIcon::icon(QStringLiteral("download"), QColor::fromRgba(roles.accent), 18));
    connect(m_downloadAll, &QPushButton::clicked, this, [this] { ypsRun(this, downloadAllVideos()); });
    barRow->addWidget(m_downloadAll);
    m_downloadSelected = new QPushButton(buttons);
    m_downloadSelected->setObjectName(QStringLiteral("playlist-download-selected"));
    m_downloadSelected->setProperty("variant", QStringLiteral("filled"));
    // Remembered for ypsShowIconBusy: on the filled button both the turning ring and the icon
    // restored afterwards need this colour, not the palette's button text.
    m_downloadSelected->setProperty("iconInk", QColor::fromRgba(roles.onActionBg));
    m_downloadSelected->setIcon(AppIcon::icon(QStringLiteral("download"), QColor::fromRgba(roles.onActionBg), 18));
    m_downloadSelected->setDefault(true);
    // The selection is worked out at the press, so the submission matches the state then. It
    // covers entries selected on other pages too, not just the rows in view.
    connect(m_downloadSelected, &QPushButton::clicked, this,
            [this] { ypsRun(this, downloadVideos(rules::selectedSelectableVideos(listing()))); });
    barRow->addWidget(m_downloadSelected);
    column->addWidget(bar);
    return page;
}

QWidget* YouTubePlaylistSheet::buildQuick()
{
    auto* page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("playlist_quick"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 12, 24, 24);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    QToolButton* close = playlistIconButton(QStringLiteral("playlist-quick-close"), QStringLiteral("close_rounded"),
                                       l10n(QStringLiteral("common.close")), page);
    keepTranslated([close] { ypsTip(close, QStringLiteral("common.close")); });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    top->addWidget(close);
    column->addLayout(top);
    auto* hero = new QHBoxLayout;
    m_thumbnailStack = new YpsThumbnailStack(page);
    hero->addWidget(m_thumbnailStack, 0, Qt::AlignTop);
    auto* copy = new QVBoxLayout;
    auto* heroTitle = new ElidedLabel(QString(), 2, page);
    heroTitle->setObjectName(QStringLiteral("playlist-hero-title"));
    QFont heroFont = heroTitle->font();
    heroFont.setBold(true);
    heroTitle->setFont(heroFont);
    m_heroTitle = heroTitle;
    copy->addWidget(m_heroTitle);
    auto* heroChannel = new OneLineLabel(QString(), page);
    heroChannel->setObjectName(QStringLiteral("playlist-hero-channel"));
    m_heroChannel = heroChannel;
    copy->addWidget(m_heroChannel);
    m_heroViews = ypsLabel(QStringLiteral("playlist-hero-views"), page);
    ypsSetMuted(m_heroViews);
    copy->addWidget(m_heroViews);
    copy->addStretch(1);
    hero->addLayout(copy, 1);
    column->addLayout(hero);
    auto* options = new QFrame(page);
    options->setObjectName(QStringLiteral("playlist-quick-options"));
    options->setFrameShape(QFrame::StyledPanel);
    auto* optionsColumn = new QVBoxLayout(options);
    auto* quickOptions = new QLabel(options);
    keepTranslated([quickOptions] { quickOptions->setText(l10n(QStringLiteral("youtubePlaylistSurface.quickOptions"))); });
    optionsColumn->addWidget(quickOptions);
    auto* line = new QHBoxLayout;
    m_quickPreset = new QPushButton(options);
    m_quickPreset->setObjectName(QStringLiteral("playlist_default_preset_menu"));
    ypsDressOptionButton(m_quickPreset, QStringLiteral("tune"), true);
    // Forwards to the playlist page's button instead of repeating the chooser code. click() works
    // although that button's page is not the one shown; it does need the button to be enabled.
    connect(m_quickPreset, &QPushButton::clicked, m_presetLine, &QPushButton::click);
    line->addWidget(m_quickPreset, 1);
    m_quickFolder = new QPushButton(options);
    m_quickFolder->setObjectName(QStringLiteral("playlist-folder-tile"));
    // Created without a parent; ypsDressOptionButton makes it a child of the tile and places it at
    // the end in place of the arrow.
    auto* pickFolder = new QToolButton;
    pickFolder->setObjectName(QStringLiteral("playlist-folder-tile-button"));
    pickFolder->setAutoRaise(true);
    pickFolder->setIcon(AppIcon::icon(QStringLiteral("folder_open"), palette().color(QPalette::ButtonText), 20));
    keepTranslated([pickFolder] { ypsTip(pickFolder, QStringLiteral("home.preset.saveLocationPickerTitle")); });
    ypsDressOptionButton(m_quickFolder, QStringLiteral("folder_open"), true, pickFolder);
    connect(m_quickFolder, &QPushButton::clicked, this, [this] { ypsRun(this, chooseFolder()); });
    // The small button passes its press to the tile, so chooseFolder has one way in and a single
    // press opens one chooser.
    connect(pickFolder, &QToolButton::clicked, m_quickFolder, &QPushButton::click);
    line->addWidget(m_quickFolder, 1);
    auto* advanced = new QPushButton(options);
    keepTranslated([advanced] { advanced->setText(l10n(QStringLiteral("playlistExecution.advanced"))); });
    advanced->setObjectName(QStringLiteral("playlist-advanced-options"));
    advanced->setVisible(bool(m_services.advancedOptions));
    connect(advanced, &QPushButton::clicked, this, [this] { ypsRun(this, showAdvancedOptions()); });
    line->addWidget(advanced);
    optionsColumn->addLayout(line);
    m_quickDownload = new QPushButton(options);
    keepTranslated([download = m_quickDownload] { download->setText(l10n(QStringLiteral("browser.downloadVideo"))); });
    m_quickDownload->setObjectName(QStringLiteral("playlist-quick-download"));
    m_quickDownload->setDefault(true);
    connect(m_quickDownload, &QPushButton::clicked, this, [this] {
        // The hero is asked for anew because the listing may have changed since the page was
        // drawn. Without one the press does nothing and the sheet stays open.
        if (const std::optional<PlaylistVideo> hero = rules::heroVideo(listing()))
            downloadPrimaryVideo(*hero);
    });
    optionsColumn->addWidget(m_quickDownload);
    column->addWidget(options);
    auto* orRow = new QHBoxLayout;
    orRow->addWidget(ypsRule(page), 1);
    auto* orLabel = new QLabel(page);
    keepTranslated([orLabel] { orLabel->setText(l10n(QStringLiteral("youtubePlaylistSurface.or"))); });
    orRow->addWidget(orLabel);
    orRow->addWidget(ypsRule(page), 1);
    column->addLayout(orRow);
    m_showList = new QPushButton(page);
    m_showList->setObjectName(QStringLiteral("playlist_show_list_button"));
    connect(m_showList, &QPushButton::clicked, this, [this] { ypsRun(this, openPlaylistMode()); });
    column->addWidget(m_showList);
    column->addStretch(1);
    return page;
}

// Runs the setter at once and stores it for later changes of language. It suits texts that depend
// on nothing but the language; texts with counts or titles are set by the refresh methods, which
// retranslate reaches through rebuild.
void YouTubePlaylistSheet::keepTranslated(std::function<void()> apply)
{
    apply();
    m_translations.push_back(std::move(apply));
}

void YouTubePlaylistSheet::retranslate()
{
    for (const std::function<void()>& apply : m_translations)
        apply();
    // The model holds translated texts of its own and goes before rebuild, which then writes the
    // state-dependent texts in the new language.
    m_pageModel->retranslate();
    rebuild();
}

// The mode goes first: refreshPlaylist and refreshQuick request pictures only when m_mode is
// theirs, and refreshSearch announces only what is visible. Run the other way round, a newly shown
// page would miss its pictures until the next state change. Safe to call often, since each step
// compares with what is shown or simply sets it again.
void YouTubePlaylistSheet::rebuild()
{
    setMode(rules::modeFor(listing(), m_initialUrl, m_initialLoadStarted, m_playlistModeOpened));
    refreshSearch();
    refreshPlaylist();
    refreshQuick();
}

void YouTubePlaylistSheet::setMode(PlaylistSheetMode mode)
{
    // Rebuilds far outnumber mode changes, so the same mode returns before it can steal the focus
    // or restart the fade. m_modeShown makes the first call pass even when m_mode already equals
    // the wanted mode, and that first page appears without a fade.
    if (m_modeShown && mode == m_mode)
        return;
    const bool animate = m_modeShown;
    m_mode = mode;
    m_modeShown = true;
    QWidget* page = m_pages[int(mode)];
    m_stack->setCurrentWidget(page);
    page->setFocus();
    // During construction the sheet is not visible yet, so nothing is announced here; showEvent
    // does it when the sheet opens on its loading page.
    if (mode == PlaylistSheetMode::initialLoading && isVisible())
        ypsAnnounce(page);
    if (!animate || DesktopAppearance::instance().animationsDisabled())
        return;
    // A change of mode fades the new face in over 180 ms.
    auto* effect = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(180);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Derives the search page from the listing and from the text in the field; it also runs on each
// keystroke. There are three faces: loading hides the mark and the texts, empty invites an
// address, and failed shows the error texts with the buttons.
void YouTubePlaylistSheet::refreshSearch()
{
    const YouTubePlaylistState& s = listing();
    m_urlField->setEnabled(!s.isLoading);
    m_clear->setVisible(!m_urlField->text().isEmpty());
    m_search->setVisible(!s.isLoading);
    if (auto* searching = findChild<QWidget*>(QStringLiteral("playlist-url-loading")))
        searching->setVisible(s.isLoading);
    const bool failed = s.error.has_value() && !s.isLoading;
    // The error is dereferenced only after `failed` has shown that it has a value. Without the
    // classifying service no failure counts as a matter of signing in, and only the retry is
    // offered.
    const bool auth = failed && m_services.isAuthenticationFailure && m_services.isAuthenticationFailure(*s.error);
    // While a page is asked for, its rows' outline stands where the rows will come.
    m_searchSkeleton->setVisible(s.isLoading);
    m_searchTitle->setVisible(!s.isLoading);
    m_searchBody->setVisible(!s.isLoading);
    if (s.isLoading) {
        m_searchTitle->clear();
        m_searchBody->clear();
    } else if (!failed) {
        m_searchTitle->setText(l10n(QStringLiteral("youtubePlaylist.emptyTitle")));
        m_searchBody->setText(l10n(QStringLiteral("youtubePlaylist.emptyDescription")));
    } else {
        m_searchTitle->setText(l10n(QStringLiteral("youtubePlaylist.loadFailed")));
        m_searchBody->setText(l10n(QStringLiteral("youtubePlaylist.failureHint")));
    }
    m_searchTitle->setObjectName(failed ? QStringLiteral("playlist_error") : QStringLiteral("playlist-empty-title"));
    // The same label serves both faces, so the red ink has to be taken off again. An empty palette
    // drops the label's own colours and lets the inherited ones through.
    if (failed)
        ypsSetErrorInk(m_searchTitle);
    else
        m_searchTitle->setPalette(QPalette());
    if (auto* mark = findChild<QLabel*>(QStringLiteral("playlist-empty-mark"))) {
        mark->setVisible(!s.isLoading);
        const QColor ink = failed ? QColor::fromRgb(AppTheme::installed().scheme.error) : palette().color(QPalette::PlaceholderText);
        mark->setPixmap(AppIcon::icon(failed ? QStringLiteral("error_outline") : QStringLiteral("playlist_play"), ink, 48).pixmap(48, 48));
    }
    m_retry->setVisible(failed);
    // Alone it is the answer, filled; beside sign-in it gives way to it, outlined.
    const QString retryVariant = auth && m_services.signIn ? QStringLiteral("outlined") : QStringLiteral("filled");
    // A stylesheet does not react to a changed property by itself, hence the unpolish and polish.
    // The icon test covers the first pass: the variant was set to filled when the button was
    // built, but no icon was.
    if (m_retry->property("variant").toString() != retryVariant || m_retry->icon().isNull()) {
        const AppSemanticColors roles = AppTheme::installed().roles;
        m_retry->setProperty("variant", retryVariant);
        m_retry->style()->unpolish(m_retry);
        m_retry->style()->polish(m_retry);
        m_retry->setIcon(AppIcon::icon(QStringLiteral("refresh"),
                                       QColor::fromRgba(retryVariant == QLatin1String("filled") ? roles.onActionBg : roles.accent), 18));
    }
    // While signing in runs, the retry is held back only for a sign-in failure, because
    // signInAndRetry reloads by itself on success. After other failures it stays available.
    m_retry->setEnabled(!auth || !m_signingIn);
    m_signIn->setVisible(auth && bool(m_services.signIn));
    m_signIn->setEnabled(!m_signingIn);
    const int face = s.isLoading ? 1 : failed ? 2 : 0;
    m_searchContent->setAccessibleName(face == 2 ? l10n(QStringLiteral("youtubePlaylist.loadFailed")) : QString());
    // The face is remembered so that assistive technology hears a change once and not at every
    // rebuild. Loading followed by a failure goes from 1 to 2 and is announced; further rebuilds
    // with the same failure are silent.
    if (face != m_searchFace) {
        m_searchFace = face;
        if (face == 1 && m_searchSkeleton->isVisible())
            ypsAnnounce(m_searchSkeleton);
        else if (face == 2 && m_searchContent->isVisible())
            ypsAnnounce(m_searchContent);
    }
}

void YouTubePlaylistSheet::showEvent(QShowEvent* event)
{
    // A spontaneous event comes from the window system, for instance when the window is restored,
    // and must not announce the loading again. Later switches to the loading page are announced by
    // setMode.
    DismissibleDialog::showEvent(event);
    // A sheet that opens on its first loading announces it as it comes up.
    if (!event->spontaneous() && m_mode == PlaylistSheetMode::initialLoading)
        ypsAnnounce(m_pages[int(PlaylistSheetMode::initialLoading)]);
}

void YouTubePlaylistSheet::resizeEvent(QResizeEvent* event)
{
    DismissibleDialog::resizeEvent(event);
    // The playlist face fills the sheet, so the sheet's height is the room it has.
    setCompact(event->size().height() < 820);
}

void YouTubePlaylistSheet::setCompact(bool compact)
{
    // resizeEvent calls this for every step of a drag; only crossing the 820 limit changes
    // anything, so sizes and fonts are not set again in between.
    if (compact == m_compact)
        return;
    m_compact = compact;
    // The cover keeps 16:9, with its backing cards peeking 10 above it.
    const int width = compact ? 220 : 334;
    // Compact gives 220 by 133 and roomy 334 by 197: 334 * 9 / 16 is 187 in whole numbers, plus
    // 10. placeLayers and paintCoverStack take the same 10 off again for the front card, so the
    // three places must agree.
    m_coverStack->setFixedSize(width, width * 9 / 16 + 10);
    QFont font = m_title->font();
    font.setBold(true);
    font.setPixelSize(compact ? 16 : 20);
    m_title->setFont(font);
    static_cast<ElidedLabel*>(m_description)->setMaxLines(compact ? 2 : 4);
}

// Writes the whole playlist page from the listing and the sheet's own choices, also while another
// page is shown, so that it is ready when the mode changes. Only the cover waits for the mode, to
// avoid fetching pictures nobody sees yet.
void YouTubePlaylistSheet::refreshPlaylist()
{
    const YouTubePlaylistState& s = listing();
    const std::optional<PlaylistInfo>& info = s.playlist;
    const QString title = info && !info->title.trimmed().isEmpty() ? info->title.trimmed()
                                                                   : l10n(QStringLiteral("youtubePlaylist.title"));
    static_cast<ElidedLabel*>(m_title)->setFullText(title);
    if (auto* cover = dynamic_cast<YpsThumbnailStack*>(m_coverStack); cover && m_mode == PlaylistSheetMode::playlist)
        cover->setCover(info ? info->highQualityThumbnail() : std::nullopt,
                        s.videos.isEmpty() ? std::nullopt : std::optional<PlaylistVideo>(s.videos.first()));
    const QString uploader = info ? info->uploader.value_or(QString()).trimmed() : QString();
    m_uploader->setText(uploader);
    m_uploader->setVisible(!uploader.isEmpty());
    const QString description = info ? info->description.value_or(QString()).trimmed() : QString();
    static_cast<ElidedLabel*>(m_description)->setFullText(description);
    m_description->setVisible(!description.isEmpty());
    ypsSetOptionTexts(m_presetLine, QString(), labels::oneLineLabel(m_defaultPreset));
    {
        // setChecked would emit toggled, which calls setCreateFolder or setCreatePlayerPlaylist
        // and from there rebuild, re-entering this method halfway through. The inner scope lifts
        // the blocks again before the rest runs.
        const QSignalBlocker a(m_folderBox);
        const QSignalBlocker b(m_playlistBox);
        m_folderBox->setChecked(m_createFolder);
        m_playlistBox->setChecked(m_createPlayerPlaylist);
    }
    const QList<PlaylistVideo> selected = rules::selectedSelectableVideos(s);
    // The playlist's reported number of videos is used when there is one. Otherwise
    // playlistCountText supplies a text worked out from the listing, under a different wording.
    const QString count = info && info->videoCount
                              ? l10n(QStringLiteral("playlistExecution.videosInPlaylist"),
                                     {{QStringLiteral("count"), QString::number(*info->videoCount)}})
                              : l10n(QStringLiteral("youtubePlaylistSurface.playlistCount"),
                                     {{QStringLiteral("count"), rules::playlistCountText(s)}});
    m_countTotal->setFullText(count);
    m_countSelected->setText(l10n(QStringLiteral("youtubePlaylist.selectedCount"),
                                  {{QStringLiteral("count"), QString::number(selected.size())}}));

    m_pinnedRow->setVisible(s.pinnedCurrentVideo.has_value());
    if (s.pinnedCurrentVideo) {
        const PlaylistVideo& pinned = *s.pinnedCurrentVideo;
        const bool selectable = rules::isVideoSelectable(pinned);
        const QString pinnedTitle = pinned.title.trimmed().isEmpty()
                                        ? l10n(QStringLiteral("youtubePlaylist.currentVideoUnavailable"))
                                        : pinned.title.trimmed();
        static_cast<OneLineLabel*>(m_pinnedTitle)->setFullText(pinnedTitle);
        m_pinnedCurrent->setObjectName(QStringLiteral("playlist_current_video_") + pinned.id);
        m_pinnedCheck->setChecked(s.isSelected(pinned.id));
        m_pinnedRow->setEnabled(selectable);
        // A row that takes no press does not promise one.
        m_pinnedRow->setCursor(selectable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        const QString channel = pinned.channel.value_or(QString()).trimmed();
        m_pinnedChannel->setText(channel);
        m_pinnedChannel->setVisible(!channel.isEmpty());
        showPinnedPicture(pinned);
    }

    const rules::PlaylistSheetPage page = rules::pageFor(s, m_pageIndex);
    const Qt::CheckState pageState = rules::pageSelectionState(s, page.videos);
    // A page without any selectable video, an empty one included, disables its header box, since a
    // click could change nothing.
    const bool anySelectable = std::any_of(page.videos.begin(), page.videos.end(), rules::isVideoSelectable);
    m_pageSelection->setCheckState(pageState);
    m_pageSelection->setEnabled(anySelectable);
    m_pageSelection->setToolTip(l10n(pageState == Qt::Checked ? QStringLiteral("youtubePlaylist.deselectAll")
                                                              : QStringLiteral("youtubePlaylist.selectAll")));
    m_pageLabel->setText(QStringLiteral(" \u00b7 ") +
                         l10n(QStringLiteral("libraryExplorer.page"), {{QStringLiteral("page"), QString::number(page.index + 1)}}));
    QSet<QString> selectedIds(s.selectedVideoIds.begin(), s.selectedVideoIds.end());
    // page.offset counts from zero, and the number column from one: a page that starts at offset
    // 20 has 21 as its first number. The set gives the model quick lookups for each row where the
    // state keeps an ordered list.
    m_pageModel->setPage(page.videos, page.offset + 1, selectedIds, s.currentVideoId, s.isLoadingMore);
    // While more entries are asked for, the row after the page's last is their outline across the
    // whole table; the model's reset took away the one shown before.
    m_table->clearSpans();
    if (s.isLoadingMore) {
        const int loadingRow = int(page.videos.size());
        m_table->setSpan(loadingRow, 0, 1, m_pageModel->columnCount());
        // Made without a parent because setIndexWidget hands the widget to the view, which deletes
        // it when it is replaced or the model resets. The row is then set to the outline's height,
        // since the default of 48 is meant for ordinary rows.
        QWidget* outline = ypsSkeletonRows(1, nullptr);
        outline->setObjectName(QStringLiteral("playlist-loading-more-skeleton"));
        m_table->setIndexWidget(m_pageModel->index(loadingRow, 0), outline);
        m_table->verticalHeader()->resizeSection(loadingRow, outline->minimumHeight());
    }

    // Covers submissions as well as loading, so paging, load-more and both download buttons rest
    // while any of them runs. The next button's ring follows the same flag and turns during a
    // submission too.
    const bool busy = s.isLoadingMore || m_downloadingAll || m_downloadingSelected;
    const rules::PlaylistPagination bar = rules::paginationFor(s, m_pageIndex, busy);
    const bool mix = rules::isGeneratedMix(s);
    m_previous->setEnabled(bar.previousEnabled);
    m_next->setEnabled(bar.nextEnabled);
    if (auto* nextBusy = m_next->findChild<QWidget*>(QStringLiteral("playlist-next-page-busy"))) {
        nextBusy->setVisible(busy);
        m_next->setIcon(busy ? QIcon() : AppIcon::icon(QStringLiteral("chevron_right"), palette().color(QPalette::WindowText), 20));
    }
    m_pagerLabel->setText(bar.pages ? l10n(QStringLiteral("libraryExplorer.pageOf"),
                                           {{QStringLiteral("page"), QString::number(page.index + 1)},
                                            {QStringLiteral("pages"), QString::number(*bar.pages)}})
                                    : l10n(QStringLiteral("libraryExplorer.page"),
                                           {{QStringLiteral("page"), QString::number(page.index + 1)}}));
    m_pageFailed->setVisible(bar.showLoadFailed);
    m_loadMore->setVisible(mix);
    m_loadMore->setEnabled(bar.loadMoreEnabled);
    // The first match wins: work in progress, then an error offering another try, then a mix with
    // no further index to load from, and last the ordinary wording. An error therefore stays
    // visible even when nextMixIndex is empty.
    m_loadMore->setText(l10n(busy                ? QStringLiteral("youtubePlaylist.loading")
                             : s.error           ? QStringLiteral("youtubePlaylist.tryAgain")
                             : !s.nextMixIndex   ? QStringLiteral("youtubePlaylist.noNewVideos")
                                                 : QStringLiteral("youtubePlaylist.loadMore")));

    // Counts across all loaded entries, not just the current page. For a mix this is what a
    // download of everything would submit, so the button's label shows the number; for other
    // playlists the label leaves it out.
    int selectableLoaded = 0;
    for (const PlaylistVideo& video : s.videos)
        if (rules::isVideoSelectable(video))
            ++selectableLoaded;
    if (m_downloadingAll || s.isLoadingMore)
        m_downloadAll->setText(l10n(QStringLiteral("youtubePlaylist.loading")));
    else if (mix)
        m_downloadAll->setText(l10n(QStringLiteral("youtubePlaylistSurface.downloadAll")) + QStringLiteral("  \u2022  ") +
                               l10n(QStringLiteral("youtubePlaylist.videosCount"),
                                    {{QStringLiteral("count"), QString::number(selectableLoaded)}}));
    else
        m_downloadAll->setText(l10n(QStringLiteral("youtubePlaylistSurface.downloadAll")));
    m_downloadAll->setEnabled(selectableLoaded > 0 && !busy);
    m_downloadSelected->setText(l10n(QStringLiteral("youtubePlaylist.downloadSelected"),
                                     {{QStringLiteral("count"), QString::number(selected.size())}}));
    m_downloadSelected->setEnabled(!selected.isEmpty() && !busy);
    ypsShowIconBusy(m_downloadSelected, m_downloadingSelected, QStringLiteral("download"));
}

void YouTubePlaylistSheet::showPinnedPicture(const PlaylistVideo& video)
{
    const QString address = video.thumbnail.value_or(QString()).trimmed();
    // The placeholder counts as a pixmap, so one address is requested once, even if its load
    // fails. The null test lets the first call through when the address is empty and equals the
    // member's initial value.
    if (!m_pinnedPicture->pixmap().isNull() && address == m_pinnedPictureAddress)
        return;
    m_pinnedPictureAddress = address;
    // Until the picture comes, or where there is none: a play mark on a plain surface.
    const QSize size = PlaylistPageModel::kThumbnailSize;
    QPixmap placeholder(size);
    placeholder.fill(Qt::transparent);
    {
        QPainter painter(&placeholder);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(AppTheme::installed().scheme.surfaceContainerHighest));
        painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 4, 4);
        const QIcon play = AppIcon::icon(QStringLiteral("play_arrow"), palette().color(QPalette::PlaceholderText), 20);
        play.paint(&painter, QRect((size.width() - 20) / 2, (size.height() - 20) / 2, 20, 20));
    }
    m_pinnedPicture->setPixmap(placeholder);
    if (address.isEmpty())
        return;
    QPointer<QLabel> picture(m_pinnedPicture);
    DecodeBound bound;
    bound.width = size.width() * 2;
    widgetImageCache().load(address, bound, m_pinnedPicture, [this, picture, address, size](const QImage& image, const QString&) {
        // The pinned video may have changed while the picture was loading. Comparing the requested
        // address with the current one keeps a late answer from replacing the newer video's
        // picture.
        if (!picture || image.isNull() || address != m_pinnedPictureAddress)
            return;
        const QPixmap scaled = QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        QPixmap cut(size);
        cut.fill(Qt::transparent);
        QPainter painter(&cut);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 4, 4);
        painter.setClipPath(rounded);
        // The scaled picture covers the label's size or more, so at most one of the offsets is
        // negative; that centres it and the rounded clip cuts off the rest.
        painter.drawPixmap((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
        painter.end();
        picture->setPixmap(cut);
    });
}

void YouTubePlaylistSheet::refreshQuick()
{
    const YouTubePlaylistState& s = listing();
    const std::optional<PlaylistVideo> hero = rules::heroVideo(s);
    if (auto* stack = dynamic_cast<YpsThumbnailStack*>(m_thumbnailStack); stack && m_mode == PlaylistSheetMode::quick) {
        // Four or more entries show the first three as a fan; three or fewer show the first alone.
        // With exactly three, mid takes one video, not three.
        const bool fanned = s.videos.size() >= 4;
        stack->setVideos(s.videos.mid(0, fanned ? 3 : 1), fanned);
    }
    static_cast<ElidedLabel*>(m_heroTitle)->setFullText(hero ? hero->title : QString());
    static_cast<OneLineLabel*>(m_heroChannel)->setFullText(hero ? hero->channel.value_or(QString()) : QString());
    const QString views = hero ? hero->formattedViewCount() : QString();
    m_heroViews->setText(views);
    m_heroViews->setVisible(!views.isEmpty());
    const QString presetTitle =
        l10n(QStringLiteral("home.preset.format")) + QStringLiteral(" / ") + l10n(QStringLiteral("home.preset.quality"));
    ypsSetOptionTexts(m_quickPreset, presetTitle, labels::compactLabel(m_defaultPreset));
    // The preset's own folder comes first, the application's download folder second. The same
    // fallback gives chooseFolder its starting point, so the chooser opens where the tile points.
    const QString folder = m_defaultPreset.saveLocation.value_or(m_services.downloadFolder);
    ypsSetOptionTexts(m_quickFolder, l10n(QStringLiteral("home.preset.saveLocation")), labels::shortPath(folder));
    m_quickDownload->setEnabled(!m_downloadingSelected);
    // In single-video mode the button gives no count; in other modes it shows the count text.
    // openPlaylistMode loads the playlist in that mode when the button is pressed.
    m_showList->setText(s.isSingleVideoMode ? l10n(QStringLiteral("smartCta.viewPlaylist"))
                                            : l10n(QStringLiteral("youtubePlaylistSurface.showPlaylist"),
                                                   {{QStringLiteral("count"), rules::playlistCountText(s)}}));
}

void YouTubePlaylistSheet::keyPressEvent(QKeyEvent* event)
{
    // Escape ends the sheet by the same reject() as the close buttons, with nothing submitted.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Changes what videos without a preset of their own will use. Presets already chosen for single
// videos stay, unlike in showAdvancedOptions, which clears them.
void YouTubePlaylistSheet::setDefaultPreset(FormatPresetExtended preset)
{
    m_defaultPreset = std::move(preset);
    rebuild();
}

// Stored by the video's address, not its row or id. The choice thus survives paging and selection,
// and choiceFor must look it up by the same key. A second choice for the same video replaces the
// first.
void YouTubePlaylistSheet::setVideoPreset(const PlaylistVideo& video, FormatPresetExtended preset)
{
    m_videoPresets.insert(video.url, std::move(preset));
    rebuild();
}

void YouTubePlaylistSheet::setCreateFolder(bool value)
{
    m_createFolder = value;
    rebuild();
}

void YouTubePlaylistSheet::setCreatePlayerPlaylist(bool value)
{
    m_createPlayerPlaylist = value;
    rebuild();
}

FormatPresetExtended YouTubePlaylistSheet::choiceFor(const PlaylistVideo& video) const
{
    // The fallback is the default at the time of the call, so a video without its own choice
    // follows later changes of the default.
    return m_videoPresets.value(video.url, m_defaultPreset);
}

// The video is taken by value: the caller's copy or the listing's entry may be gone by the time
// the chooser closes. A cancelled chooser returns nothing and leaves the stored preset as it was.
QCoro::Task<> YouTubePlaylistSheet::openRowPreset(PlaylistVideo video)
{
    QPointer<YouTubePlaylistSheet> self(this);
    QCoro::Task<std::optional<FormatPresetExtended>> choosing =
        PlaylistPresetSelectorDialog::choose(this, m_services.downloadFolder, choiceFor(video), m_services.pickFolder);
    const std::optional<FormatPresetExtended> chosen = co_await std::move(choosing);
    if (self && chosen)
        self->setVideoPreset(video, *chosen);
}

QCoro::Task<> YouTubePlaylistSheet::openPlaylistMode()
{
    // The flag is set before the rebuild, which passes it to modeFor, so the page changes before
    // any loading ends. In single-video mode the playlist itself still has to be fetched;
    // otherwise the entries already loaded are shown from the first page.
    m_playlistModeOpened = true;
    m_pageIndex = 0;
    rebuild();
    if (listing().isSingleVideoMode) {
        QCoro::Task<> loading = m_services.listing->loadPlaylist(listing().url);
        co_await std::move(loading);
    }
}

// Starts over with a new address. The chosen video presets and the page belong to the old listing
// and are dropped; the default preset and the two check box choices are kept. A blank text changes
// nothing, so the current listing survives an accidental Enter.
QCoro::Task<> YouTubePlaylistSheet::onSubmit(QString text)
{
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    m_playlistModeOpened = false;
    m_videoPresets.clear();
    m_pageIndex = 0;
    rebuild();
    m_urlField->clearFocus();
    QCoro::Task<> loading = m_services.listing->loadInitial(text, m_services.deferPlaylistPrimaryAnalysis);
    co_await std::move(loading);
}

// p counts from zero. A page window replaces its entries with the asked page, while an ordinary
// listing grows until the page has an entry. The local shared pointer keeps the notifier alive
// across the waits even when the sheet closes meanwhile.
QCoro::Task<> YouTubePlaylistSheet::goToPlaylistPage(int p)
{
    if (p < 0)
        co_return;
    QPointer<YouTubePlaylistSheet> self(this);
    const std::shared_ptr<YouTubePlaylistNotifier> notifier = m_services.listing;
    if (listing().isPageWindow) {
        // loadPage counts from one: p = 2 asks for page 3. The table scrolls up only if page 3 is
        // what the state then holds, so a failed request or one overtaken by another leaves the
        // user's position alone.
        QCoro::Task<> loading = notifier->loadPage(p + 1);
        co_await std::move(loading);
        if (self && !notifier->state().error && notifier->state().currentPage == p + 1)
            m_table->scrollToTop();
        co_return;
    }
    // Loads until entry p * kPageSize exists or nothing more is to come. With 20 to a page, p = 2
    // and 35 loaded, 40 >= 35 asks for more; 41 loaded are enough. The state is read anew each
    // time round because every loadMore replaces it.
    while (p * rules::kPageSize >= notifier->state().videos.size() && notifier->state().hasMore) {
        QCoro::Task<> more = notifier->loadMore();
        co_await std::move(more);
        if (!self || notifier->state().error)
            co_return;
    }
    // If the listing ended before the wanted page, the index stays where it was, so no empty page
    // is shown.
    if (p * rules::kPageSize < notifier->state().videos.size()) {
        m_pageIndex = p;
        rebuild();
        m_table->scrollToTop();
    }
}

QCoro::Task<> YouTubePlaylistSheet::loadMoreMix()
{
    if (listing().isLoadingMore || m_downloadingSelected || m_downloadingAll)
        co_return;
    QPointer<YouTubePlaylistSheet> self(this);
    const std::shared_ptr<YouTubePlaylistNotifier> notifier = m_services.listing;
    const QString url = listing().url;
    // The number of entries before the request is also the index of the first new one, so n /
    // kPageSize is the page where the additions begin. With 20 to a page, 25 entries lead to page
    // index 1, and 40 to index 2.
    const int n = int(listing().videos.size());
    QCoro::Task<> extending = notifier->loadMore(true);
    co_await std::move(extending);
    // If another address was submitted during the wait, the new listing is not the one that was
    // extended; moving its page or reporting an error for it would be wrong.
    if (!self || notifier->state().url != url)
        co_return;
    if (!notifier->state().error && notifier->state().videos.size() > n) {
        QCoro::Task<> moving = goToPlaylistPage(n / rules::kPageSize);
        co_await std::move(moving);
    } else if (notifier->state().error) {
        AppSnackBar::error(this, l10n(QStringLiteral("youtubePlaylist.loadFailed")));
    }
}

// Hands the submission to the service and closes the sheet only when it is accepted. A refusal
// leaves the sheet open with its selection and presets, so the user can try again.
QCoro::Task<> YouTubePlaylistSheet::submit(PlaylistExecutionSubmission submission)
{
    if (!m_services.acceptPlaylistExecution)
        co_return;
    QPointer<YouTubePlaylistSheet> self(this);
    QCoro::Task<bool> accepting = m_services.acceptPlaylistExecution(std::move(submission));
    const bool accepted = co_await std::move(accepting);
    if (self && accepted)
        accept();
}

QCoro::Task<> YouTubePlaylistSheet::downloadAllVideos()
{
    if (m_downloadingAll || m_downloadingSelected)
        co_return;
    QPointer<YouTubePlaylistSheet> self(this);
    // Set before the rebuild, so the buttons are disabled before anything waits. The check above
    // turns away a second start that arrives while either kind of download is being submitted.
    m_downloadingAll = true;
    rebuild();
    // The destructor runs when the coroutine's frame ends, by return or by exception, so the
    // buttons cannot stay disabled. After an accepted submission the sheet may be gone, hence the
    // QPointer instead of a plain pointer.
    struct Clear {
        QPointer<YouTubePlaylistSheet> sheet;
        ~Clear()
        {
            if (sheet) {
                sheet->m_downloadingAll = false;
                sheet->rebuild();
            }
        }
    } clear{self};
    if (rules::isGeneratedMix(listing())) {
        // A mix grows as it is listed: it is always submitted as the entries loaded now.
        QList<PlaylistVideo> loaded;
        for (const PlaylistVideo& video : listing().videos)
            if (rules::isVideoSelectable(video))
                loaded << video;
        // downloadVideos tests only m_downloadingSelected, so it runs although m_downloadingAll is
        // set here. A check of both flags there would make downloading a whole mix do nothing.
        QCoro::Task<> selecting = downloadVideos(loaded);
        co_await std::move(selecting);
        co_return;
    }
    const PlaylistExecutionSubmission submission =
        rules::downloadAllSubmission(listing(), m_defaultPreset, m_videoPresets, m_createFolder, m_createPlayerPlaylist,
                                     l10n(QStringLiteral("youtubePlaylist.title")));
    QCoro::Task<> submitting = submit(submission);
    co_await std::move(submitting);
}

QCoro::Task<> YouTubePlaylistSheet::downloadVideos(QList<PlaylistVideo> videos)
{
    // An empty list ends here before the flag is set. The list is taken by value, because the
    // listing it came from may be replaced while the submission waits.
    if (videos.isEmpty() || m_downloadingSelected)
        co_return;
    QPointer<YouTubePlaylistSheet> self(this);
    m_downloadingSelected = true;
    rebuild();
    struct Clear {
        QPointer<YouTubePlaylistSheet> sheet;
        ~Clear()
        {
            if (sheet) {
                sheet->m_downloadingSelected = false;
                sheet->rebuild();
            }
        }
    } clear{self};
    // The list arrives in the caller's order, which for a selection can be the order of ticking;
    // orderForSubmission settles the order against the listing before the submission is built.
    const QList<PlaylistVideo> ordered = rules::orderForSubmission(listing(), videos);
    const PlaylistExecutionSubmission submission =
        rules::downloadSelectedSubmission(listing(), ordered, m_defaultPreset, m_videoPresets, m_createFolder,
                                          m_createPlayerPlaylist, l10n(QStringLiteral("youtubePlaylist.title")));
    QCoro::Task<> submitting = submit(submission);
    co_await std::move(submitting);
}

// Downloads a single video without going through submit: the call is not awaited, and the sheet
// closes at once. A preset chosen for this video wins over the default through choiceFor.
void YouTubePlaylistSheet::downloadPrimaryVideo(const PlaylistVideo& video)
{
    if (m_services.downloadVideo)
        m_services.downloadVideo(youTubeWatchUrl(video.id), choiceFor(video));
    accept();
}

void YouTubePlaylistSheet::togglePageSelection()
{
    const rules::PlaylistSheetPage page = rules::pageFor(listing(), m_pageIndex);
    QList<PlaylistVideo> selectable;
    for (const PlaylistVideo& video : page.videos)
        if (rules::isVideoSelectable(video))
            selectable << video;
    if (selectable.isEmpty()) {
        // The click has already moved the box to its next state. With nothing to select no state
        // change would follow, so this rebuild restores the mark.
        rebuild();
        return;
    }
    // Anything short of fully selected selects the rest: with 5 of 20 ticked a click ticks all 20,
    // and the next one clears them. Only videos of this page are passed, so selections on other
    // pages stay.
    const bool allSelected = rules::pageSelectionState(listing(), page.videos) == Qt::Checked;
    m_services.listing->setSelectionForVideos(selectable, !allSelected);
    rebuild();
}

QCoro::Task<> YouTubePlaylistSheet::chooseFolder()
{
    const QString start = m_defaultPreset.saveLocation.value_or(m_services.downloadFolder);
    const QString title = l10n(QStringLiteral("home.preset.saveLocationPickerTitle"));
    // The picker returns its answer directly, so nothing is awaited; the closing co_return is what
    // makes this a coroutine that ypsRun can take. A cancelled or blank choice leaves the folder
    // as it was.
    const std::optional<QString> picked = pickPlaylistFolder(m_services.pickFolder, this, title, start);
    if (picked && !picked->trimmed().isEmpty()) {
        m_defaultPreset.saveLocation = *picked;
        rebuild();
    }
    co_return;
}

QCoro::Task<> YouTubePlaylistSheet::showAdvancedOptions()
{
    if (!m_services.advancedOptions)
        co_return;
    QPointer<YouTubePlaylistSheet> self(this);
    QCoro::Task<std::optional<FormatPresetExtended>> opening = m_services.advancedOptions(this, m_defaultPreset);
    const std::optional<FormatPresetExtended> chosen = co_await std::move(opening);
    if (!self || !chosen)
        co_return;
    m_defaultPreset = *chosen;
    // The options chosen here are meant for the whole playlist, so single videos' presets are
    // cleared; left in place, choiceFor would still prefer them. A cancelled dialog returns
    // earlier and clears nothing.
    m_videoPresets.clear();
    rebuild();
}

// Repeats the kind of load that fits the page the user was on: the playlist if its page was
// opened, otherwise the first analysis. loadInitial there would ignore that the list had been
// asked for.
QCoro::Task<> YouTubePlaylistSheet::reloadSource(QString url)
{
    if (m_playlistModeOpened) {
        QCoro::Task<> loading = m_services.listing->loadPlaylist(url);
        co_await std::move(loading);
    } else {
        QCoro::Task<> loading = m_services.listing->loadInitial(url, m_services.deferPlaylistPrimaryAnalysis);
        co_await std::move(loading);
    }
}

QCoro::Task<> YouTubePlaylistSheet::signInAndRetry(QString url)
{
    if (m_signingIn || url.isEmpty() || !m_services.signIn)
        co_return;
    QPointer<YouTubePlaylistSheet> self(this);
    // Keeps the flag up through both the sign-in and the reload after it, which disables the
    // sign-in button and blocks a second flow. A cancelled sign-in skips the reload and the
    // earlier failure stays shown.
    m_signingIn = true;
    rebuild();
    try {
        QCoro::Task<bool> signing = m_services.signIn(this, url);
        const bool signedIn = co_await std::move(signing);
        if (self && signedIn) {
            QCoro::Task<> reloading = reloadSource(url);
            co_await std::move(reloading);
        }
    } catch (const std::exception&) {
        appLogger().warning(QStringLiteral("[Playlist] The YouTube sign-in flow could not open"));
    }
    // Reached after success, cancellation and a logged exception alike, so the sign-in button
    // comes back. The sheet may have been closed while the sign-in window was open, hence the
    // test.
    if (self) {
        m_signingIn = false;
        rebuild();
    }
}

// With an empty address there is nothing to load again, so the error is cleared and the user is
// sent to the address field instead.
void YouTubePlaylistSheet::retryPlaylist(QString url)
{
    if (!url.isEmpty()) {
        ypsRun(this, reloadSource(url));
        return;
    }
    m_services.listing->clearError();
    m_urlField->setFocus();
}

QCoro::Task<> YouTubePlaylistSheet::present(QWidget* context, QString url, YouTubePlaylistSheetServices services)
{
    // The top-level window of the context becomes the parent, so the constructor sizes the sheet
    // by the whole window and not by the widget that asked for it. Without a context it gets no
    // parent and the fixed starting size of 960 by 760.
    auto* sheet = new YouTubePlaylistSheet(std::move(url), std::move(services), context ? context->window() : nullptr);
    QCoro::Task<int> showing = openAndAwaitFinished(sheet);
    // Ends when the sheet has finished. The result code is dropped: what the user chose has
    // already gone out through the services, so the caller learns only that the sheet is closed.
    co_await std::move(showing);
}

} // namespace tarvo

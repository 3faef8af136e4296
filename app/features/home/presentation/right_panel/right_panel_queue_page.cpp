/*
 * Shows a playback queue as two toggles, a count and a list of rows, and reports clicks as signals
 * without changing the queue itself. The constructor makes one list entry and one row widget per
 * item, then showQueue writes the queue's state into them without easing. Later states come
 * through follow, which accepts the same ids in the same order and runs showQueue again, this time
 * eased. Each toggle and row keeps a progress from 0 to 1 that its painting blends colours by;
 * easeQueueLook moves that number. The list entries, the row widgets and the stored items share
 * one index, which clicks rely on.
 */
#include "features/home/presentation/right_panel/right_panel_queue_page.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_typography.h"
#include "core/widgets/fade_slide.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "features/home/presentation/right_panel/right_panel_tabs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <functional>

namespace tarvo {

namespace {

// Judged from the widget's own palette: a window colour of lightness 127 counts as dark, 128 as
// light.
Brightness queuePageBrightness(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

// Style sheet form of a colour. The given alpha replaces the colour's own, and goes out as a whole
// number of 255, so 0.14 becomes about 35.
QString queueRgba(QRgb colour, double alpha)
{
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(float(alpha));
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The theme's accent role and its container: a brand's accent need not be its scheme's primary.
QRgb queueAccent(bool dark) { return AppColors::rolesFor(dark ? Brightness::dark : Brightness::light).accent; }
QRgb queueAccentContainer(bool dark) { return AppColors::rolesFor(dark ? Brightness::dark : Brightness::light).selectionBg; }

// The constant goes through AppTransitions first; a result of 0 makes easeQueueLook jump instead
// of ease.
int queueLookChangeMs()
{
    return AppTransitions::durationMs(RightPanelQueuePage::kLookChangeMs);
}

// Runs `change` from where it stands to `to` over the look change's time, or jumps there when the
// desktop asks for no animations (or nothing is shown yet to animate).
void easeQueueLook(QVariantAnimation* change, double& shown, double to, bool animate, const std::function<void()>& apply)
{
    // Stopping leaves `shown` at its last value, so a change turned round at 0.4 sets out from 0.4
    // and does not snap to an end first.
    change->stop();
    const int duration = animate ? queueLookChangeMs() : 0;
    // qFuzzyCompare is relative and does not work against 0, hence the 1.0 added to both sides: 0
    // and 0 are compared as 1 and 1.
    if (duration == 0 || qFuzzyCompare(shown + 1.0, to + 1.0)) {
        shown = to;
        // Nothing is started on this path, so no valueChanged follows and the caller's repaint has
        // to be run by hand.
        apply();
        return;
    }
    change->setStartValue(shown);
    change->setEndValue(to);
    change->setDuration(duration);
    change->start();
}

// The current item's 1.4-wide accent frame over its thumbnail, fading with the row's look.
class QueueThumbnailRing : public QWidget {
public:
    QueueThumbnailRing(QColor colour, QWidget* parent) : QWidget(parent), m_colour(colour)
    {
        setObjectName(QStringLiteral("right_panel_queue_thumbnail_ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Takes 0 for invisible to 1 for the full accent; the row passes its own progress here.
    void setStrength(double strength)
    {
        m_strength = strength;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor colour = m_colour;
        // Multiplied rather than replaced, so an accent that is itself translucent keeps its
        // share.
        colour.setAlphaF(float(colour.alphaF() * m_strength));
        painter.setPen(QPen(colour, 1.4));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the pen: a 1.4 stroke is centred on its path, and without the 0.7 its
        // outer half would be cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7), 6, 6);
    }

private:
    QColor m_colour;
    double m_strength = 1.0;
};

} // namespace

// A queue toggle: its fill, border and icon ease between the active and the inactive look.
class RightPanelQueueToggle : public QToolButton {
public:
    // The colours and the dark flag are taken once, here, and nothing in the class renews them.
    RightPanelQueueToggle(QWidget* parent, const QString& name, const QString& label, const AppColorScheme& scheme, bool dark)
        : QToolButton(parent), m_accent(QColor::fromRgba(queueAccent(dark))), m_muted(QColor::fromRgba(scheme.onSurfaceVariant)), m_dark(dark),
          m_change(new QVariantAnimation(this))
    {
        setObjectName(name);
        setFixedSize(34, 32);
        setIconSize(QSize(17, 17));
        setCheckable(true);
        setToolTip(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        // Each step of the easing is stored before the repaint is asked for, since paintEvent
        // reads its blend from m_shown.
        connect(m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_shown = value.toDouble();
            update();
        });
    }
    // The icon changes at once, while the colours ease. The painting follows m_shown and not the
    // checked state, so a click alone does not change the look.
    void setLook(const QString& icon, bool active, bool animate)
    {
        m_icon = icon;
        // A click flips a checkable button by itself, so the state is written again from the
        // queue. Between repeat all and repeat one, for example, the click unchecks the button
        // although the mode is still active.
        setChecked(active);
        easeQueueLook(m_change, m_shown, active ? 1.0 : 0.0, animate, [this] { update(); });
        update();
    }
    double lookProgress() const { return m_shown; }

protected:
    // Paints the whole button without the base class, so nothing of the style's own button
    // appears, its focus mark included.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_accent;
        // The fill has no inactive colour, it just fades out: in the dark theme its alpha is 0.18
        // when active, 0.09 half-way and 0 when inactive.
        fill.setAlphaF(float((m_dark ? 0.18 : 0.08) * m_shown));
        QColor idleBorder = m_muted;
        idleBorder.setAlphaF(0.12f);
        QColor activeBorder = m_accent;
        activeBorder.setAlphaF(0.28f);
        painter.setPen(QPen(HoverBlend::mix(idleBorder, activeBorder, m_shown), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QColor glyph = HoverBlend::mix(m_muted, m_accent, m_shown);
        // Centres the glyph with whole-number division: in the 34 by 32 button it starts at (8,
        // 7).
        const QRect box(QPoint((width() - 17) / 2, (height() - 17) / 2), QSize(17, 17));
        AppIcon::icon(m_icon, glyph, 17).paint(&painter, box);
        if (hasFocus()) {
            QColor ring = m_accent;
            ring.setAlphaF(0.5f);
            painter.setPen(QPen(ring, 1));
            painter.setBrush(Qt::NoBrush);
            // Drawn one further in than the border at 0.5, so the two 1-wide lines lie side by
            // side and do not overlap.
            painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
        }
    }

private:
    QString m_icon;
    QColor m_accent;
    QColor m_muted;
    bool m_dark;
    QVariantAnimation* m_change;
    // Progress of the look, 0 inactive to 1 active; it holds in-between values while m_change
    // runs.
    double m_shown = 0.0;
};

// One row: the thumbnail, the title over the meta line, the badge. Its background and border ease
// between the current and the plain look; the title's weight, the badge and the ring's presence
// follow at once.
class RightPanelQueueRow : public QFrame {
public:
    // `position` counts from 1, as it is the number the badge shows. The row is built without a
    // current or plain state; setCurrent must be called once to fill the badge and set the title's
    // weight.
    RightPanelQueueRow(const DownloadEntity& item, int position, const AppColorScheme& scheme, bool dark, QWidget* parent)
        : QFrame(parent), m_position(position), m_accent(QColor::fromRgba(queueAccent(dark))),
          m_container(QColor::fromRgba(queueAccentContainer(dark))), m_change(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("right_panel_queue_row"));
        // Clicks pass through to the list below, which reports them as itemClicked for the entry.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setMinimumHeight(58);
        m_plainBorder = QColor::fromRgba(scheme.onSurfaceVariant);
        m_plainBorder.setAlphaF(0.08f);
        m_currentBorder = m_accent;
        m_currentBorder.setAlphaF(dark ? 0.34f : 0.22f);
        connect(m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_shown = value.toDouble();
            applyStrength();
        });
        // At the last valueChanged the animation still counts as running, so applyStrength keeps
        // the ring then. This second call, after the stop, is the one that can let it go.
        connect(m_change, &QVariantAnimation::finished, this, [this] { applyStrength(); });

        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(4, 4, 4, 4);
        line->setSpacing(8);

        // Made without a parent because its place is not settled yet: it is handed to the image as
        // its placeholder, or, when there is no address, becomes the row's thumbnail itself.
        auto* placeholder = new QLabel();
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(queueRgba(queueAccent(dark), 0.10)));
        placeholder->setPixmap(AppIcon::icon(QStringLiteral("playlist_play"), m_accent, 20).pixmap(20, 20));
        // Trimmed, so an address of blanks counts as none and leads to the placeholder.
        const QString preferred = item.preferredThumbnail().value_or(QString()).trimmed();
        if (!preferred.isEmpty()) {
            AppCachedImage::Options options;
            options.address = preferred;
            options.width = 54;
            options.height = 40;
            options.fit = ImageFit::cover;
            options.radius = 6;
            // A fallback equal to the preferred address is left out, as it would only name the
            // same picture again.
            if (item.thumbnail && !item.thumbnail->isEmpty() && *item.thumbnail != preferred)
                options.fallbackAddress = *item.thumbnail;
            m_thumbnail = new AppCachedImage(options, placeholder, this);
        } else {
            placeholder->setParent(this);
            m_thumbnail = placeholder;
        }
        m_thumbnail->setObjectName(QStringLiteral("right_panel_queue_thumbnail"));
        // The same 54 by 40 is given to the image's options above and to the ring in setCurrent;
        // the three have to change together.
        m_thumbnail->setFixedSize(54, 40);
        line->addWidget(m_thumbnail);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        // Title and meta keep to one line each, cut with an ellipsis where the badge begins.
        m_title = new ElidedLabel(QString(), 1, this);
        m_title->setObjectName(QStringLiteral("right_panel_queue_title"));
        // Ignored keeps a long title from asking for width: the label takes what the thumbnail and
        // the badge leave, and elides to that.
        m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_title->setFullText(rightPanelQueueTitle(item));
        auto* meta = new ElidedLabel(QString(), 1, this);
        meta->setObjectName(QStringLiteral("right_panel_queue_meta"));
        meta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        meta->setFullText(rightPanelQueueMeta(item));
        meta->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(scheme.onSurfaceVariant).name()));
        texts->addWidget(m_title);
        texts->addWidget(meta);
        line->addLayout(texts, 1);

        m_badge = new QLabel(this);
        m_badge->setObjectName(QStringLiteral("right_panel_queue_badge"));
        // A fixed size keeps the texts equally wide whether the badge holds a number or the icon.
        m_badge->setFixedSize(22, 22);
        m_badge->setAlignment(Qt::AlignCenter);
        line->addWidget(m_badge);
    }

    bool isCurrent() const { return m_current; }
    double lookProgress() const { return m_shown; }

    // m_current starts as false, so it cannot tell a new row from a plain one; m_set does. The
    // first call therefore runs even for false, and it never eases, as there is no earlier look to
    // leave.
    void setCurrent(bool current, bool animate)
    {
        const bool first = !m_set;
        m_set = true;
        // A repeated state returns here and so does not restart a change that is still running.
        if (!first && current == m_current)
            return;
        m_current = current;
        QFont weight = m_title->font();
        weight.setWeight(current ? QFont::ExtraBold : QFont::DemiBold);
        m_title->setFont(weight);
        if (current) {
            m_badge->setText(QString());
            m_badge->setPixmap(AppIcon::icon(QStringLiteral("play_arrow"), m_accent, 18).pixmap(18, 18));
            // A ring still present from an unfinished change is used again rather than doubled.
            if (!m_ring) {
                // Drawn over the picture, whichever the thumbnail shows: the image, its fallback or the placeholder.
                m_ring = new QueueThumbnailRing(m_accent, m_thumbnail);
                m_ring->setGeometry(0, 0, 54, 40);
                // A new ring has strength 1, so it is set to the row's progress before it is
                // shown; otherwise it would flash in full on a row at 0.
                m_ring->setStrength(m_shown);
                // A child added to a parent that is already visible stays hidden until it is shown
                // itself.
                m_ring->show();
                m_ring->raise();
            }
        } else {
            // A QLabel holds either a picture or a text, so the number is set last; clearing the
            // pixmap after it would take the number away too.
            m_badge->setPixmap(QPixmap());
            m_badge->setText(QString::number(m_position));
        }
        easeQueueLook(m_change, m_shown, current ? 1.0 : 0.0, animate && !first, [this] { applyStrength(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_container;
        fill.setAlphaF(float(m_shown));
        // The border thins from 1.0 to 0.8 as its colour strengthens. Half the pen is the inset
        // below, so half-way it is 0.9 wide and 0.45 in, still wholly inside the row.
        const double pen = 1.0 - 0.2 * m_shown;
        painter.setPen(QPen(HoverBlend::mix(m_plainBorder, m_currentBorder, m_shown), pen));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 10, 10);
    }

private:
    // Passes the progress on to the ring, if there is one, and repaints. It runs for each step of
    // the change, at its end, and when easeQueueLook jumps.
    void applyStrength()
    {
        if (m_ring) {
            m_ring->setStrength(m_shown);
            // The ring belongs to the current row: a row that has left that look lets it go.
            if (!m_current && m_change->state() != QAbstractAnimation::Running) {
                delete m_ring;
                m_ring = nullptr;
            }
        }
        update();
    }

    int m_position;
    QColor m_accent;
    QColor m_container;
    QColor m_plainBorder;
    QColor m_currentBorder;
    QVariantAnimation* m_change;
    QWidget* m_thumbnail = nullptr;
    ElidedLabel* m_title = nullptr;
    QLabel* m_badge = nullptr;
    // A child of m_thumbnail, and null while the row has no ring.
    QueueThumbnailRing* m_ring = nullptr;
    double m_shown = 0.0;
    bool m_current = false;
    bool m_set = false;
};

// An empty title is treated like a missing one. It is not trimmed, so a title of blanks is kept.
QString rightPanelQueueTitle(const DownloadEntity& item)
{
    const QString title = item.title.value_or(QString());
    return title.isEmpty() ? item.filenameWithoutExtension() : title;
}

// The set of rows is fixed here; follow turns down a queue with other items, and its caller then
// needs a new page. The colours too are worked out once, from the parent's palette.
RightPanelQueuePage::RightPanelQueuePage(const PlaybackQueueSnapshot& queue, qint64 panelDownloadId, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("right_panel_queue_page"));
    const bool dark = queuePageBrightness(parent ? parent : this) == Brightness::dark;
    const AppColorScheme& scheme = AppColors::colorScheme(dark ? Brightness::dark : Brightness::light, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 8);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    m_shuffle = new RightPanelQueueToggle(this, QStringLiteral("right_panel_queue_shuffle"), l10n(QStringLiteral("rightPanel.playlistTab.shuffle")),
                                          scheme, dark);
    m_repeat = new RightPanelQueueToggle(this, QStringLiteral("right_panel_queue_repeat"), l10n(QStringLiteral("rightPanel.playlistTab.repeat")),
                                         scheme, dark);
    header->addWidget(m_shuffle);
    header->addWidget(m_repeat);
    header->addStretch(1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("right_panel_queue_count"));
    m_count->setTextFormat(Qt::PlainText);
    // Twice the 14 radius of the style below, which makes the ends half circles.
    m_count->setFixedHeight(28);
    // The dark theme's card colour, else the lowest surface tone.
    const QRgb pill = dark ? AppColors::homeDarkCardBg() : scheme.surfaceContainerLowest;
    m_count->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; font-weight: bold; border: 1px solid %3; border-radius: 14px; "
                                          "padding: 0 10px; }")
                               .arg(QColor::fromRgba(pill).name(), QColor::fromRgba(scheme.onSurfaceVariant).name(),
                                    queueRgba(scheme.onSurfaceVariant, 0.14)));
    header->addWidget(m_count);
    column->addLayout(header);

    m_rows = new QListWidget(this);
    m_rows->setObjectName(QStringLiteral("right_panel_queue"));
    m_rows->setFrameShape(QFrame::NoFrame);
    m_rows->setSpacing(2);
    m_rows->setStyleSheet(QStringLiteral("QListWidget { background: transparent; } QListWidget::item { background: transparent; }"));
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < queue.items.size(); ++i) {
        const DownloadEntity& item = queue.items[i];
        // Creating the entry with the list as parent also appends it, so entry i, row widget i and
        // queue item i belong together.
        auto* entry = new QListWidgetItem(m_rows);
        entry->setData(Qt::AccessibleTextRole, rightPanelQueueTitle(item));
        // The item's place in the queue, read back on a click. The next role, UserRole + 1, is set
        // in showQueue and says whether the row is the current one.
        entry->setData(Qt::UserRole, i);
        // Room for the row's minimum of 58 and 4 more. The width is left at 0 because the list
        // lays its entries out across the viewport.
        entry->setSizeHint(QSize(0, 62));
        auto* row = new RightPanelQueueRow(item, i + 1, scheme, dark, m_rows);
        m_rows->setItemWidget(entry, row);
        m_rowWidgets << row;
    }
    column->addWidget(m_rows, 1);
    // Runs after the rows exist, since it writes into them, and without easing, so the page opens
    // in its final look.
    showQueue(queue, panelDownloadId, false);

    connect(m_shuffle, &QToolButton::clicked, this, &RightPanelQueuePage::shuffleToggled);
    connect(m_repeat, &QToolButton::clicked, this, &RightPanelQueuePage::repeatCycled);
    connect(m_rows, &QListWidget::itemClicked, this, [this](QListWidgetItem* entry) {
        const int index = entry->data(Qt::UserRole).toInt();
        // The current row does nothing when clicked, and an index outside the stored items is
        // dropped.
        if (entry->data(Qt::UserRole + 1).toBool() || index < 0 || index >= m_items.size())
            return;
        Q_EMIT itemChosen(index, m_items[index]);
    });
}

bool RightPanelQueuePage::follow(const PlaybackQueueSnapshot& queue, qint64 panelDownloadId)
{
    // Compared first, as the loop reads both lists by one index, and showQueue later reads the
    // queue by the index of the row widgets.
    if (queue.items.size() != m_items.size())
        return false;
    // The order counts as well: ids 5, 7, 9 against 5, 9, 7 fail at the second place. This happens
    // before anything is written, so a refusal leaves the page as it was.
    for (int i = 0; i < queue.items.size(); ++i)
        if (queue.items[i].id != m_items[i].id)
            return false;
    showQueue(queue, panelDownloadId, true);
    return true;
}

// Expects `queue` to have an item for each row widget, in the same order; the constructor and
// follow both see to that.
void RightPanelQueuePage::showQueue(const PlaybackQueueSnapshot& queue, qint64 panelDownloadId, bool animate)
{
    // Replaced even though the ids are the same, because the other fields of an item may have
    // changed.
    m_items = queue.items;
    const QString repeatIcon = queue.repeat == PlaybackQueueRepeat::repeatOne   ? QStringLiteral("repeat_one")
                               : queue.repeat == PlaybackQueueRepeat::repeatAll ? QStringLiteral("repeat_on")
                                                                                : QStringLiteral("repeat");
    m_shuffle->setLook(QStringLiteral("shuffle"), queue.shuffle, animate);
    m_repeat->setLook(repeatIcon, queue.repeat != PlaybackQueueRepeat::off, animate);
    m_count->setText(l10nPlural(QStringLiteral("rightPanel.playlistTab.itemCount"), queue.items.size(),
                                {{QStringLiteral("count"), QString::number(queue.items.size())}}));
    for (int i = 0; i < m_rowWidgets.size(); ++i) {
        // Matched by id, so a download that stands in the queue twice marks both rows, and one
        // that is not in it marks none.
        const bool current = queue.items[i].id == panelDownloadId;
        m_rows->item(i)->setData(Qt::UserRole + 1, current);
        m_rowWidgets[i]->setCurrent(current, animate);
    }
}

QToolButton* RightPanelQueuePage::shuffleButton() const { return m_shuffle; }

QToolButton* RightPanelQueuePage::repeatButton() const { return m_repeat; }

// An index outside the rows gives 0, the same as a plain row.
double RightPanelQueuePage::rowLook(int index) const
{
    return index >= 0 && index < m_rowWidgets.size() ? m_rowWidgets[index]->lookProgress() : 0.0;
}

double RightPanelQueuePage::toggleLook(bool repeat) const { return (repeat ? m_repeat : m_shuffle)->lookProgress(); }

} // namespace tarvo

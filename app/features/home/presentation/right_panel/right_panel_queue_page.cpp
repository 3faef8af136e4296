#include "features/home/presentation/right_panel/right_panel_queue_page.h"

#include "core/l10n/l10n.h"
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
#include <QVBoxLayout>

namespace tarvo {

namespace {

Brightness queuePageBrightness(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

QString queueRgba(QRgb colour, double alpha)
{
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(float(alpha));
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QToolButton* queueToggle(QWidget* parent, const QString& name, const QString& icon, const QString& label, bool active,
                         const AppColorScheme& scheme, bool dark)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setFixedSize(34, 32);
    button->setIconSize(QSize(17, 17));
    button->setCheckable(true);
    button->setChecked(active);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setIcon(AppIcon::icon(icon, QColor::fromRgba(active ? scheme.primary : scheme.onSurfaceVariant), 17));
    button->setStyleSheet(active ? QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                       .arg(queueRgba(scheme.primary, dark ? 0.18 : 0.08), queueRgba(scheme.primary, 0.28))
                                 : QStringLiteral("QToolButton { background: transparent; border: 1px solid %1; border-radius: 8px; }")
                                       .arg(queueRgba(scheme.onSurfaceVariant, 0.12)));
    return button;
}

// The current item's 1.4-wide accent frame over its thumbnail.
class QueueThumbnailRing : public QWidget {
public:
    QueueThumbnailRing(QColor colour, QWidget* parent) : QWidget(parent), m_colour(colour)
    {
        setObjectName(QStringLiteral("right_panel_queue_thumbnail_ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_colour, 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7), 6, 6);
    }

private:
    QColor m_colour;
};

// One row: the thumbnail, the title over the meta line, the badge.
QWidget* queueRow(const DownloadEntity& item, int position, bool current, const AppColorScheme& scheme, bool dark, QWidget* parent)
{
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("right_panel_queue_row"));
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->setMinimumHeight(58);
    row->setStyleSheet(current ? QStringLiteral("#right_panel_queue_row { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                     .arg(QColor::fromRgba(scheme.primaryContainer).name(), queueRgba(scheme.primary, dark ? 0.34 : 0.22))
                               : QStringLiteral("#right_panel_queue_row { background: transparent; border: 1px solid %1; border-radius: 10px; }")
                                     .arg(queueRgba(scheme.onSurfaceVariant, 0.08)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(8);

    auto* placeholder = new QLabel();
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(queueRgba(scheme.primary, 0.10)));
    placeholder->setPixmap(AppIcon::icon(QStringLiteral("playlist_play"), QColor::fromRgba(scheme.primary), 20).pixmap(20, 20));
    const QString preferred = item.preferredThumbnail().value_or(QString()).trimmed();
    QWidget* thumbnail = nullptr;
    if (!preferred.isEmpty()) {
        AppCachedImage::Options options;
        options.address = preferred;
        options.width = 54;
        options.height = 40;
        options.fit = ImageFit::cover;
        options.radius = 6;
        if (item.thumbnail && !item.thumbnail->isEmpty() && *item.thumbnail != preferred)
            options.fallbackAddress = *item.thumbnail;
        thumbnail = new AppCachedImage(options, placeholder, row);
    } else {
        placeholder->setParent(row);
        thumbnail = placeholder;
    }
    thumbnail->setObjectName(QStringLiteral("right_panel_queue_thumbnail"));
    thumbnail->setFixedSize(54, 40);
    if (current) {
        // Drawn over the picture, whichever the thumbnail shows: the image, its fallback or the placeholder.
        auto* ring = new QueueThumbnailRing(QColor::fromRgba(scheme.primary), thumbnail);
        ring->setGeometry(0, 0, 54, 40);
        ring->raise();
    }
    line->addWidget(thumbnail);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // Title and meta keep to one line each, cut with an ellipsis where the badge begins.
    auto* title = new ElidedLabel(QString(), 1, row);
    title->setObjectName(QStringLiteral("right_panel_queue_title"));
    QFont weight = title->font();
    weight.setWeight(current ? QFont::ExtraBold : QFont::DemiBold);
    title->setFont(weight);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setFullText(rightPanelQueueTitle(item));
    auto* meta = new ElidedLabel(QString(), 1, row);
    meta->setObjectName(QStringLiteral("right_panel_queue_meta"));
    meta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    meta->setFullText(rightPanelQueueMeta(item));
    meta->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(scheme.onSurfaceVariant).name()));
    texts->addWidget(title);
    texts->addWidget(meta);
    line->addLayout(texts, 1);

    auto* badge = new QLabel(row);
    badge->setObjectName(QStringLiteral("right_panel_queue_badge"));
    badge->setFixedSize(22, 22);
    badge->setAlignment(Qt::AlignCenter);
    if (current)
        badge->setPixmap(AppIcon::icon(QStringLiteral("play_arrow"), QColor::fromRgba(scheme.primary), 18).pixmap(18, 18));
    else
        badge->setText(QString::number(position));
    line->addWidget(badge);
    return row;
}

} // namespace

QString rightPanelQueueTitle(const DownloadEntity& item)
{
    const QString title = item.title.value_or(QString());
    return title.isEmpty() ? item.filenameWithoutExtension() : title;
}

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
    m_shuffle = queueToggle(this, QStringLiteral("right_panel_queue_shuffle"), QStringLiteral("shuffle"),
                            l10n(QStringLiteral("rightPanel.playlistTab.shuffle")), queue.shuffle, scheme, dark);
    const QString repeatIcon = queue.repeat == PlaybackQueueRepeat::repeatOne   ? QStringLiteral("repeat_one")
                               : queue.repeat == PlaybackQueueRepeat::repeatAll ? QStringLiteral("repeat_on")
                                                                                : QStringLiteral("repeat");
    m_repeat = queueToggle(this, QStringLiteral("right_panel_queue_repeat"), repeatIcon, l10n(QStringLiteral("rightPanel.playlistTab.repeat")),
                           queue.repeat != PlaybackQueueRepeat::off, scheme, dark);
    header->addWidget(m_shuffle);
    header->addWidget(m_repeat);
    header->addStretch(1);
    auto* count = new QLabel(this);
    count->setObjectName(QStringLiteral("right_panel_queue_count"));
    count->setTextFormat(Qt::PlainText);
    count->setFixedHeight(28);
    count->setText(l10nPlural(QStringLiteral("rightPanel.playlistTab.itemCount"), queue.items.size(),
                                       {{QStringLiteral("count"), QString::number(queue.items.size())}}));
    const QRgb pill = dark ? AppColors::darkElevated() : scheme.surfaceContainerLowest;
    count->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; font-weight: bold; border: 1px solid %3; border-radius: 14px; "
                                        "padding: 0 10px; }")
                             .arg(QColor::fromRgba(pill).name(), QColor::fromRgba(scheme.onSurfaceVariant).name(),
                                  queueRgba(scheme.onSurfaceVariant, 0.14)));
    header->addWidget(count);
    column->addLayout(header);

    m_rows = new QListWidget(this);
    m_rows->setObjectName(QStringLiteral("right_panel_queue"));
    m_rows->setFrameShape(QFrame::NoFrame);
    m_rows->setSpacing(2);
    m_rows->setStyleSheet(QStringLiteral("QListWidget { background: transparent; } QListWidget::item { background: transparent; }"));
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < queue.items.size(); ++i) {
        const DownloadEntity& item = queue.items[i];
        const bool current = item.id == panelDownloadId;
        auto* entry = new QListWidgetItem(m_rows);
        entry->setData(Qt::AccessibleTextRole, rightPanelQueueTitle(item));
        entry->setData(Qt::UserRole, i);
        entry->setData(Qt::UserRole + 1, current);
        entry->setSizeHint(QSize(0, 62));
        m_rows->setItemWidget(entry, queueRow(item, i + 1, current, scheme, dark, m_rows));
    }
    column->addWidget(m_rows, 1);

    connect(m_shuffle, &QToolButton::clicked, this, &RightPanelQueuePage::shuffleToggled);
    connect(m_repeat, &QToolButton::clicked, this, &RightPanelQueuePage::repeatCycled);
    const QList<DownloadEntity> items = queue.items;
    connect(m_rows, &QListWidget::itemClicked, this, [this, items](QListWidgetItem* entry) {
        const int index = entry->data(Qt::UserRole).toInt();
        if (entry->data(Qt::UserRole + 1).toBool() || index < 0 || index >= items.size())
            return;
        Q_EMIT itemChosen(index, items[index]);
    });
}

} // namespace tarvo

// The download manager assembles its toolbar, filter strip and body (each in a file of its own)
// and derives what they show again on each change of its inputs.
#include "features/home/presentation/download_manager/download_manager_panel.h"
#include "features/home/presentation/download_manager/download_manager_widgets.h"

#include "core/config/brand_look.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "features/home/presentation/download_manager/download_manager_controls.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

DownloadManagerPanel::DownloadManagerPanel(DownloadManagerLayout layout, DownloadManagerPorts ports, DownloadsList* list,
                                           std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_layout(layout), m_brand(layout == DownloadManagerLayout::pelkin ? Brand::pelkin : BrandConfig::current().brand()),
      m_ports(std::move(ports)), m_list(list), m_clock(clock ? std::move(clock) : systemClock())
{
    setObjectName(QStringLiteral("download_manager_panel"));
    if (brandLook(m_brand).home.pagesDownloadHistory)
        m_layout = DownloadManagerLayout::pelkin;
    auto* column = new QVBoxLayout(this);
    // The standard layout is a card: its pieces stand inside the border, clear of the shadow below.
    if (m_layout == DownloadManagerLayout::standard)
        column->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset + kCardShadow);
    else
        column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildToolbar(column);
    buildFilterStrip(column);
    // The open playlist's header is built when a playlist first opens: until then it would only
    // hold its widgets and their style caches (some ten kilobytes each) for nothing.
    m_column = column;
    buildBody(column);
    connectList();
    refresh();
}

void DownloadManagerPanel::connectList()
{
    if (m_list) {
        DownloadsList::Callbacks callbacks = m_list->callbacks();
        callbacks.openTikTokPost = [this](const GroupedItem& post) { openTikTokPost(post); };
        callbacks.openPlaylist = [this](const QString& key) { openPlaylistByKey(key); };
        m_list->setCallbacks(callbacks);
    }
    if (m_list)
        connect(m_list->model(), &DownloadsListModel::selectionChanged, this, [this] {
            rebuildControls();
            schedulePrune();
        });
}

DownloadManagerPanel::~DownloadManagerPanel() = default;

void DownloadManagerPanel::setInputs(const DownloadManagerInputs& inputs, const DownloadManagerCounts& counts)
{
    m_inputs = inputs;
    m_counts = counts;
    refresh();
}

void DownloadManagerPanel::refresh()
{
    DownloadManagerInputs in = m_inputs;
    in.layout = m_layout;
    in.managerView = m_view;
    in.openPlaylistKey = m_openPlaylistKey;
    m_region = deriveDownloadManagerRegion(in);
    // An open playlist that left the library closes itself after the frame.
    if (m_region.openPlaylist && m_openPlaylistKey == m_createdPlaylistKey)
        m_createdPlaylistKey.reset();
    // A playlist just created is not in the library until its reload lands: it is not gone.
    if (m_region.playlistMode && m_openPlaylistKey && !m_region.openPlaylist && m_openPlaylistKey != m_createdPlaylistKey) {
        const QString key = *m_openPlaylistKey;
        QPointer<DownloadManagerPanel> self(this);
        QTimer::singleShot(0, this, [self, key] {
            if (!self || self->m_openPlaylistKey != key || self->m_region.openPlaylist)
                return;
            self->m_openPlaylistKey.reset();
            if (self->m_ports.setPlaylistContext)
                self->m_ports.setPlaylistContext(std::nullopt);
            self->refresh();
        });
    }
    rebuildTabs();
    rebuildControls();
    if (m_filterOpen)
        rebuildFilterPanel();
    const bool isFiltering = !m_inputs.filter.searchQuery.isEmpty() || m_inputs.filter.hasActiveFilters();
    m_announcer->update(isFiltering, m_region.resultCount);
    rebuildBody();
    updateGroupDialog();
    schedulePrune();
}

bool DownloadManagerPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_sort && event->type() == QEvent::PaletteChange && m_layout == DownloadManagerLayout::pelkin)
        m_sort->setIcon(AppIcon::icon(QStringLiteral("swap_vert"), m_sort->palette().color(QPalette::WindowText), 18));
    // The playlist header stays while the theme changes under it: its drawn icons take the new
    // colours, the outlined back its accent and the others the text colour.
    if (auto* b = qobject_cast<QAbstractButton*>(watched); b && event->type() == QEvent::PaletteChange && b->property("tintIcon").isValid())
        b->setIcon(AppIcon::icon(b->property("tintIcon").toString(),
                                 b->property("variant").isValid() ? QColor::fromRgb(AppTheme::installed().roles.accent)
                                                                  : b->palette().color(QPalette::WindowText),
                                 b->iconSize().width()));
    if (watched == m_search->field() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_controlsScroll->setPreserveLeading(
            shouldPreserveDownloadSearch(event->type() == QEvent::FocusIn, m_inputs.filter, m_layout, m_region.playlistRoot()));
    return QWidget::eventFilter(watched, event);
}

QRectF DownloadManagerPanel::cardRect() const
{
    if (m_layout != DownloadManagerLayout::standard)
        return {};
    return QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - kCardShadow);
}

void DownloadManagerPanel::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    const QRectF card = cardRect();
    if (card.isEmpty())
        return;
    // Drawn here rather than by a shadow effect, which would render the whole list off screen on
    // every change of a row.
    const AppThemeData theme = AppTheme::installed();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = theme.brightness == Brightness::dark;
    for (int step = 1; step <= kCardShadow; ++step) {
        QColor shade(0, 0, 0, (dark ? 36 : 14) / step);
        p.setPen(QPen(shade, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.translated(0, step), kCardRadius, kCardRadius);
    }
    p.setPen(QPen(QColor::fromRgb(theme.scheme.outlineVariant), 1));
    p.drawRoundedRect(card, kCardRadius, kCardRadius);
}

void DownloadManagerPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangePlaylistHeader();
    applyStateCompactness();
}

} // namespace tarvo

/*
 * Shows the running downloads as a bar that opens into a short list, and feeds user actions back
 * to the queue through callbacks. A change of the download list goes through onDownloadsChanged,
 * which compares it with the list kept from last time to find a failure, and then through refresh;
 * progress, language and palette changes go to refresh directly. refresh recomputes m_active,
 * merges it into m_order, decides whether the bar shows and has rebuildRows fill the list. A click
 * on the bar toggles it through setExpanded, a long enough downward drag sets m_dismissed, and
 * that flag holds until refresh finds nothing active.
 */
#include "features/browser/presentation/widgets/browser_download_overlay.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/utils/formatters.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/label_direction.h"
#include "features/browser/domain/browser_active_downloads.h"
#include "features/downloads/domain/entities/download_status.h"
#include "features/downloads/domain/repositories/download_progress_source.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace {

// Used both for each item's size hint and for the fixed height of the whole list, so the two
// always agree: three rows need 156 px plus the frame.
constexpr int kRowHeight = 52;
// Shared by the height and the opacity animation, so opening and fading end together.
constexpr int kAnimationMs = 250;

// Processing is tested first, so those states share one text whatever their exact status. Only a
// running download shows a number, and statuses not named here fall through to their general
// label.
QString overlayStatusText(const DownloadEntity& download)
{
    if (BrowserActiveDownloads::isProcessing(download.status))
        return l10n(QStringLiteral("browser.downloadConverting"));
    // The fraction is rounded, not cut: a progress of 0.426 reads 43%.
    if (download.status == DownloadStatus::downloading)
        return QString::number(std::lround(download.progress() * 100.0)) + QLatin1Char('%');
    if (download.status == DownloadStatus::queued)
        return l10n(QStringLiteral("browser.downloadQueued"));
    return l10n(displayLabelKey(download.status));
}

// The parent must not be null, because the icon takes its colour from the parent's palette. The
// button has no text, so the tip also serves as its accessible name.
QToolButton* overlayButton(const QString& icon, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFixedSize(32, 32);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(AppIcon::icon(icon, parent->palette().color(QPalette::ButtonText), 18));
    return button;
}

// The bar's thin top border; in the light theme a soft shadow above it sets the bar off the page.
class OverlayTopEdge : public QWidget {
public:
    explicit OverlayTopEdge(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("browser_download_edge"));
        // One pixel more than the shadow: with kShadow at 4 the widget is 5 px high, the shadow in
        // rows 0 to 3 and the border line in row 4. The height is the same in both themes, so a
        // theme change moves nothing.
        setFixedHeight(kShadow + 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Read at each paint, so a repaint is enough to pick up another theme.
        const AppThemeData theme = AppTheme::installed();
        if (theme.brightness == Brightness::light) {
            // Runs from fully transparent at the top to an alpha of 22 out of 255, about 9%, right
            // above the border line.
            QLinearGradient shade(0, 0, 0, kShadow);
            shade.setColorAt(0, QColor(0, 0, 0, 0));
            shade.setColorAt(1, QColor(0, 0, 0, 22));
            p.fillRect(QRect(0, 0, width(), kShadow), shade);
        }
        p.fillRect(QRect(0, kShadow, width(), 1), QColor::fromRgba(AppColors::border(theme.brightness)));
    }

private:
    static constexpr int kShadow = 4;
};

} // namespace

// The clock is taken from m_services and not from the parameter, which has already been moved
// from. This relies on m_services being declared before m_clock, since members are initialised in
// declaration order.
BrowserDownloadOverlay::BrowserDownloadOverlay(BrowserDownloadOverlayServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_clock(m_services.clock ? m_services.clock : systemClock())
{
    setObjectName(QStringLiteral("browser_download_overlay"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new OverlayTopEdge(this));

    // The bar has no mouse handlers of its own; the overlay's handlers take the presses and check
    // them against the bar's geometry.
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("browser_download_bar"));
    m_bar->setCursor(Qt::PointingHandCursor);
    m_bar->setAccessibleName(l10n(QStringLiteral("browser.downloadViewAll")));
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(12, 6, 12, 6);
    m_icon = new QLabel(m_bar);
    bar->addWidget(m_icon);
    m_badge = new QLabel(m_bar);
    m_badge->setObjectName(QStringLiteral("browser_download_badge"));
    bar->addWidget(m_badge);
    // One line, cut with an ellipsis in a narrow window.
    m_countText = new ElidedLabel(QString(), 1, m_bar);
    m_countText->setObjectName(QStringLiteral("browser_download_count"));
    m_countText->setMinimumWidth(40);
    // With an ignored size hint a long text cannot widen the bar; the label takes what the icon,
    // badge, speed and arrow leave, down to its minimum of 40 px.
    m_countText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_countText, 1);
    m_speedText = new QLabel(m_bar);
    m_speedText->setObjectName(QStringLiteral("browser_download_speed"));
    bar->addWidget(m_speedText);
    m_arrow = new QLabel(m_bar);
    bar->addWidget(m_arrow);
    column->addWidget(m_bar);

    m_expandedPart = new QWidget(this);
    m_expandedPart->setObjectName(QStringLiteral("browser_download_expanded"));
    auto* expanded = new QVBoxLayout(m_expandedPart);
    expanded->setContentsMargins(0, 0, 0, 0);
    expanded->setSpacing(0);
    auto* divider = new QFrame(m_expandedPart);
    divider->setFrameShape(QFrame::HLine);
    expanded->addWidget(divider);
    m_rows = new QListWidget(m_expandedPart);
    m_rows->setObjectName(QStringLiteral("browser_download_rows"));
    // The user reorders by dragging inside the list. The resulting rowsMoved signal, connected
    // below, is how the new order reaches m_order.
    m_rows->setDragDropMode(QAbstractItemView::InternalMove);
    m_rows->setDefaultDropAction(Qt::MoveAction);
    m_rows->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->setFrameShape(QFrame::NoFrame);
    connect(m_rows->model(), &QAbstractItemModel::rowsMoved, this, &BrowserDownloadOverlay::onRowsMoved);
    expanded->addWidget(m_rows);
    m_viewAll = new QToolButton(m_expandedPart);
    m_viewAll->setObjectName(QStringLiteral("browser_download_view_all"));
    m_viewAll->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_viewAll->setAutoRaise(true);
    m_viewAll->setIcon(AppIcon::icon(QStringLiteral("list"), palette().color(QPalette::ButtonText), 18));
    // The callback is looked up at the click, and an unset one makes the button do nothing.
    connect(m_viewAll, &QToolButton::clicked, this, [this] {
        if (m_services.onViewAll)
            m_services.onViewAll();
    });
    expanded->addWidget(m_viewAll);
    // Closed means height 0 and opacity 0, in line with m_expanded starting false. The part is
    // never hidden as a widget, so setExpanded only has to animate these two values.
    auto* fade = new QGraphicsOpacityEffect(m_expandedPart);
    fade->setOpacity(0);
    m_expandedPart->setGraphicsEffect(fade);
    m_expandedPart->setMaximumHeight(0);
    column->addWidget(m_expandedPart);
    // The layout owns the actual height, so the maximum is animated instead and the layout follows
    // it. One animation object is kept and reused for both directions.
    m_heightAnimation = new QPropertyAnimation(m_expandedPart, "maximumHeight", this);
    m_heightAnimation->setDuration(kAnimationMs);
    m_heightAnimation->setEasingCurve(QEasingCurve::InOutQuad);

    if (m_services.watchDownloads)
        m_services.watchDownloads(this, [this] { onDownloadsChanged(); });
    // Progress ticks skip onDownloadsChanged, because the search for a failure is tied to changes
    // of the list itself.
    if (m_services.progress)
        connect(m_services.progress, &DownloadProgressSource::changed, this, &BrowserDownloadOverlay::refresh);
    onLanguageChanged(this, &BrowserDownloadOverlay::refresh);
    // Gives the first change a list to be compared with. While m_lastList is empty,
    // onDownloadsChanged announces nothing and just records the list.
    if (m_services.downloads)
        m_lastList = m_services.downloads();
    refresh();
}

BrowserDownloadOverlay::~BrowserDownloadOverlay() = default;

// Reads the ids in the order the view has now. Right after a drag that order is newer than
// m_order, which is why onRowsMoved asks here.
QList<qint64> BrowserDownloadOverlay::rowIds() const
{
    QList<qint64> ids;
    for (int i = 0; i < m_rows->count(); ++i)
        ids.append(m_rows->item(i)->data(Qt::UserRole).toLongLong());
    return ids;
}

// Opening also schedules the automatic close. The handle is renewed before the check for an
// unchanged state, so calling this with true on an open bar schedules a fresh 3000 ms.
void BrowserDownloadOverlay::setExpanded(bool expanded)
{
    m_autoCollapse.reset();
    if (expanded) {
        // The callback holds a guarded pointer and looks at m_expanded again, so it does nothing
        // when the overlay is gone or was closed by hand in the meantime.
        QPointer<BrowserDownloadOverlay> self(this);
        m_autoCollapse = m_clock->callAfter(kAutoCollapse, this, [self] {
            if (self && self->m_expanded)
                self->setExpanded(false);
        });
    }
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_arrow->setPixmap(AppIcon::icon(m_expanded ? QStringLiteral("expand_more") : QStringLiteral("expand_less"),
                                     palette().color(QPalette::ButtonText), 18)
                           .pixmap(18, 18));
    // The size hint comes from the contents and does not depend on the current maximum, so it
    // gives the full height even while the part is squeezed to 0.
    const int target = m_expanded ? m_expandedPart->sizeHint().height() : 0;
    m_heightAnimation->stop();
    // Starts from where the part stands now, so a toggle in mid-course turns round smoothly:
    // closing at 80 px runs from 80 to 0 and not from the full height.
    m_heightAnimation->setStartValue(m_expandedPart->maximumHeight());
    m_heightAnimation->setEndValue(target);
    m_heightAnimation->start();
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_expandedPart->graphicsEffect())) {
        // No start value is set, so the fade begins at the opacity of the moment. Each toggle
        // makes a new animation that deletes itself when it stops.
        auto* fading = new QPropertyAnimation(fade, "opacity", this);
        fading->setDuration(kAnimationMs);
        fading->setEndValue(m_expanded ? 1.0 : 0.0);
        fading->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Order matters here: the failure is looked for while m_lastList still holds the earlier list, and
// only then is that list replaced.
void BrowserDownloadOverlay::onDownloadsChanged()
{
    const DownloadList next = m_services.downloads ? m_services.downloads() : DownloadList();
    if (m_lastList)
        announceFailure(*m_lastList, next);
    // Replaced even when announceFailure kept quiet because the browser was hidden, so a failure
    // from that time is not announced late.
    m_lastList = next;
    refresh();
}

void BrowserDownloadOverlay::announceFailure(const DownloadList& previous, const DownloadList& next)
{
    // Not while the browser is hidden behind another destination. The bar's own visibility does
    // not count: one the user swiped away still tells of a failure.
    const QWidget* host = parentWidget() ? parentWidget() : this;
    if (!host->isVisibleTo(window()) || !window()->isVisible())
        return;
    const std::optional<DownloadEntity> failed = BrowserActiveDownloads::failedAfterActive(previous, next);
    // None means that this change holds no failure to tell about, the usual case.
    if (!failed)
        return;
    // A missing or blank title, such as one of spaces only, gives way to the file name. The title
    // is dereferenced only in the other branch, where it is known to have a value.
    const QString title = failed->title.value_or(QString()).trimmed().isEmpty() ? failed->filename
                                                                                : failed->title->trimmed();
    const QString message = l10n(QStringLiteral("home.downloadFailedTitle"), {{QStringLiteral("title"), title}});
    // The notice gets its own copy of the callback, so pressing its action later does not have to
    // read m_services.
    const std::function<void()> viewAll = m_services.onViewAll;
    if (m_services.showFailure) {
        m_services.showFailure(this, message, viewAll);
        return;
    }
    AppSnackBar::error(this, message, SnackAction{l10n(QStringLiteral("browser.downloadViewAll")), viewAll});
}

// Brings the whole bar in line with the queue and may be called at any time. It ends in one of
// three ways: nothing active resets the state and hides, a dismissed bar stays hidden, and
// otherwise everything is redrawn and shown.
void BrowserDownloadOverlay::refresh()
{
    const DownloadList list = m_services.downloads ? m_services.downloads() : DownloadList();
    // The guarded copy goes into the lambda, so a progress source that is unset or already deleted
    // just yields no snapshot.
    QPointer<DownloadProgressSource> progress = m_services.progress;
    const int before = int(m_active.size());
    m_active = BrowserActiveDownloads::of(list, [progress](qint64 id) -> std::optional<DownloadProgressSnapshot> {
        return progress ? progress->snapshotFor(id) : std::nullopt;
    });
    if (m_active.isEmpty()) {
        // Nothing runs: a swipe-away is forgotten.
        m_autoCollapse.reset();
        m_dismissed = false;
        // The order made by dragging belongs to this batch of downloads; the next batch starts
        // with its own.
        m_order.clear();
        m_expanded = false;
        m_expandedPart->setMaximumHeight(0);
        hide();
        return;
    }
    if (before == 0 && m_dismissed)
        m_dismissed = false;
    // Merged before the test for a dismissed bar, so m_order keeps up with the downloads while the
    // bar is put away.
    m_order = BrowserActiveDownloads::merged(m_order, m_active);
    if (m_dismissed) {
        hide();
        return;
    }
    const int count = int(m_active.size());
    // The mark and its count in the accent of the theme shown now.
    const QColor accent = palette().color(QPalette::Link);
    m_icon->setPixmap(AppIcon::icon(QStringLiteral("download"), accent, 20).pixmap(20, 20));
    // The single arg call fills both %1 places, the text and the border, with the same colour.
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 7px; padding: 0 5px; }")
                               .arg(accent.name()));
    m_badge->setText(QString::number(count));
    m_countText->setFullText(l10nArgs(QStringLiteral("browser.downloadActiveCount"), {QString::number(count)}));
    const qint64 speed = BrowserActiveDownloads::totalSpeed(m_active);
    // A total of 0 hides the label altogether, so no zero speed stands beside the count.
    m_speedText->setVisible(speed >= 1);
    m_speedText->setText(speed >= 1 ? Formatters::formatSpeed(speed) : QString());
    // setExpanded draws the arrow only when the state changes; drawing it here as well gives the
    // first arrow and renews its colour after a palette change.
    m_arrow->setPixmap(AppIcon::icon(m_expanded ? QStringLiteral("expand_more") : QStringLiteral("expand_less"),
                                     palette().color(QPalette::ButtonText), 18)
                           .pixmap(18, 18));
    m_viewAll->setText(l10n(QStringLiteral("browser.downloadViewAll")));
    rebuildRows();
    show();
}

// Fills the list anew from m_order and m_active. It runs on each refresh of a visible bar and once
// more after a drag, so anything kept only in a row widget does not carry over.
void BrowserDownloadOverlay::rebuildRows()
{
    QHash<qint64, DownloadEntity> byId;
    for (const DownloadEntity& download : m_active)
        byId.insert(download.id, download);
    // The choice of rows yields ids only, in the user's order; byId leads from each back to its
    // download.
    const QList<qint64> shown = BrowserActiveDownloads::visible(m_order, m_active);
    const QSignalBlocker quiet(m_rows->model());
    m_rows->clear();
    const QColor accent = palette().color(QPalette::Link);
    // Processing bars in the theme's tertiary colour (its secondary when it has none).
    const AppColorScheme scheme = AppTheme::installed().scheme;
    const QColor processingColour = QColor::fromRgba(scheme.tertiary != 0 ? scheme.tertiary : scheme.secondary);
    for (qint64 id : shown) {
        const DownloadEntity& download = byId[id];
        auto* item = new QListWidgetItem(m_rows);
        // rowIds reads this value back after a drag. It is the only link between a list item and
        // its download.
        item->setData(Qt::UserRole, id);
        item->setSizeHint(QSize(0, kRowHeight));
        auto* row = new QWidget(m_rows);
        row->setObjectName(QStringLiteral("browser_download_row"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 4, 8, 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(row);
        // A title is shown as written, so one containing <b> is not taken for markup.
        title->setTextFormat(Qt::PlainText);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        const QString name = download.title.value_or(QString()).trimmed().isEmpty() ? download.filename : *download.title;
        // Cut to the overlay's width less 160 px, but never below 80: a width of 600 leaves 440,
        // one of 200 leaves 80. The full name stays available as the accessible name.
        title->setText(title->fontMetrics().elidedText(name, Qt::ElideRight, std::max(80, width() - 160)));
        title->setAccessibleName(name);
        followLayoutDirection(title);
        texts->addWidget(title);
        auto* progressLine = new QHBoxLayout;
        auto* bar = new QProgressBar(row);
        bar->setFixedHeight(3);
        bar->setTextVisible(false);
        const bool processing = BrowserActiveDownloads::isProcessing(download.status);
        // Processing reports no fraction here, and a range of 0 to 0 makes Qt draw a busy bar
        // without a value.
        if (processing) {
            bar->setRange(0, 0);
        } else {
            // A thousand steps let the bar move more finely than the text: 0.4267 sets it to 427
            // while the label reads 43%.
            bar->setRange(0, 1000);
            bar->setValue(int(std::lround(download.progress() * 1000.0)));
        }
        bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: palette(midlight); }"
                                          "QProgressBar::chunk { background: %1; }")
                               .arg((processing ? processingColour : accent).name()));
        progressLine->addWidget(bar, 1);
        auto* status = new QLabel(overlayStatusText(download), row);
        status->setObjectName(QStringLiteral("browser_download_status"));
        progressLine->addWidget(status);
        texts->addLayout(progressLine);
        // A queued, processing or stalled download gets no speed line.
        if (download.status == DownloadStatus::downloading && download.speed > 0)
            texts->addWidget(new QLabel(Formatters::formatSpeed(download.speed), row));
        line->addLayout(texts, 1);
        // Pause is offered only while data is coming in; the other rows have cancel alone.
        if (download.status == DownloadStatus::downloading) {
            QToolButton* pause = overlayButton(QStringLiteral("pause"), l10n(QStringLiteral("browser.downloadPause")), row);
            // The id is captured by value, because download refers into byId, which ends with this
            // method while the button lives on.
            connect(pause, &QToolButton::clicked, this, [this, id] {
                if (m_services.pause)
                    m_services.pause(id);
            });
            line->addWidget(pause);
        }
        QToolButton* cancel = overlayButton(QStringLiteral("close"), l10n(QStringLiteral("browser.downloadCancel")), row);
        connect(cancel, &QToolButton::clicked, this, [this, id] {
            if (m_services.cancel)
                m_services.cancel(id);
        });
        line->addWidget(cancel);
        m_rows->setItemWidget(item, row);
    }
    // The list never scrolls: it is as tall as its rows.
    m_rows->setFixedHeight(int(shown.size()) * kRowHeight + 2 * m_rows->frameWidth());
    // An open part must grow or shrink with its rows. While the animation runs it writes the
    // maximum height itself, so the adjustment is left to a later rebuild.
    if (m_expanded && m_heightAnimation->state() != QAbstractAnimation::Running)
        m_expandedPart->setMaximumHeight(m_expandedPart->sizeHint().height());
}

// m_order can hold more ids than the list shows, so the new sequence of the shown rows is worked
// into the full order and does not replace it.
void BrowserDownloadOverlay::onRowsMoved()
{
    m_order = BrowserActiveDownloads::reordered(m_order, rowIds());
    // Rebuilt from the event loop: the view is still finishing its drop.
    QMetaObject::invokeMethod(this, &BrowserDownloadOverlay::rebuildRows, Qt::QueuedConnection);
}

// Only a left press on the bar starts a gesture, and m_pressAt being set is what marks one for the
// move and release handlers. The bar is a direct child, so its geometry and the event position
// share the same coordinates.
void BrowserDownloadOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_bar->geometry().contains(event->position().toPoint())) {
        m_pressAt = event->position().toPoint();
        m_lastDragY = m_pressAt->y();
        m_dragDistance = 0;
        m_dragging = false;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void BrowserDownloadOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int y = event->position().toPoint().y();
    // Either vertical direction turns the press into a drag once it reaches the platform's drag
    // distance, and it stays one until release. An upward drag therefore does not toggle the bar.
    if (!m_dragging && std::abs(y - m_pressAt->y()) >= QApplication::startDragDistance())
        m_dragging = true;
    // Only downward moves count toward putting the bar away.
    if (y > m_lastDragY)
        m_dragDistance += y - m_lastDragY;
    // Follows upward moves too, so the next downward move is measured from the turning point.
    // Moving 40 down, 30 up and 25 down adds up to 65, enough for the 60 px limit.
    m_lastDragY = y;
    event->accept();
}

// Ends the gesture in one of three ways: a press that never became a drag toggles the bar, a drag
// of at least kDismissDragPx puts it away, and a shorter drag changes nothing.
void BrowserDownloadOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressAt) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressAt.reset();
    if (!m_dragging) {
        setExpanded(!m_expanded);
    } else if (m_dragDistance >= kDismissDragPx) {
        // The flag keeps later refreshes from showing the bar again. It is closed as well, so that
        // it does not come back opened.
        m_dismissed = true;
        setExpanded(false);
        m_autoCollapse.reset();
        hide();
    }
    m_dragDistance = 0;
    m_dragging = false;
    event->accept();
}

void BrowserDownloadOverlay::changeEvent(QEvent* event)
{
    // The icons are pixmaps and the badge's style sheet names a fixed colour, so neither follows a
    // new palette by itself. With nothing active the bar is hidden, and the next refresh that
    // shows it uses the new colours.
    if (event->type() == QEvent::PaletteChange && !m_active.isEmpty())
        refresh();
    QWidget::changeEvent(event);
}

} // namespace tarvo

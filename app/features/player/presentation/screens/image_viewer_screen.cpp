#include "features/player/presentation/screens/image_viewer_screen.h"

#include "core/l10n/l10n.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/desktop_appearance.h"
#include "core/utils/file_utils.h"
#include "core/utils/formatters.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/reading_arrow.h"
#include "features/player/presentation/widgets/player_tool_button.h"

#include <QDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QGridLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {
// The text key of a shown text, kept on the widget so that it can be read again in a new language.
constexpr const char* kImageViewerTextKey = "imageViewerTextKey";

// A label or button whose text is the text of `key`, in the language of the moment.
template <class Widget>
Widget* imageViewerKeyed(Widget* widget, const QString& key)
{
    widget->setProperty(kImageViewerTextKey, key);
    widget->setText(l10n(key));
    return widget;
}

// A round button of the bars, marked with the drawn icon `icon` (none for the reading arrows).
QToolButton* viewerButton(QWidget* parent, const QString& icon, const QString& tooltipKey, const QString& name)
{
    QToolButton* button = playerToolButton(parent, QString(), tooltipKey, name);
    button->setProperty(kImageViewerTextKey, tooltipKey);
    button->setStyleSheet(QStringLiteral("QToolButton{color:white;font-size:16px;border:none;border-radius:20px;background:transparent;}"
                                         "QToolButton:hover{background:rgba(255,255,255,30);}QToolButton:disabled{color:rgba(255,255,255,80);}"));
    button->setIconSize(QSize(22, 22));
    if (!icon.isEmpty())
        showPlayerIcon(button, icon, QColor(Qt::white));
    return button;
}
// The square thumbnail of one entry: its picture cropped to fill 56 by 56, read at 112 wide; a
// placeholder with an image glyph when the file is missing or cannot be read.
QPixmap imageViewerThumbnail(const DownloadEntity& entry)
{
    constexpr int side = 56;
    QImage image;
    const QString path = entry.savePath + QStringLiteral("/") + entry.filename;
    if (QFileInfo::exists(path)) {
        QImageReader reader(path);
        if (reader.format() != "svg" && reader.format() != "svgz") {
            const QSize full = reader.size();
            if (full.isValid() && full.width() > 0)
                reader.setScaledSize(full.scaled(112, std::max(1, full.height() * 112 / full.width()), Qt::KeepAspectRatio));
            image = reader.read();
        }
    }
    QPixmap out(side, side);
    // A grey that shows on the page's ground in the light and the dark theme alike.
    out.fill(QColor(128, 128, 128, 56));
    QPainter painter(&out);
    if (image.isNull()) {
        AppIcon::paint(painter, QRectF(16, 16, 24, 24), QStringLiteral("image"), QColor(128, 128, 128, 230));
        return out;
    }
    const QImage filled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(QPoint(0, 0), filled, QRect((filled.width() - side) / 2, (filled.height() - side) / 2, side, side));
    return out;
}

// The image fitted inside the page, keeping its proportions, centred.
QRectF imageViewerFitted(const QImage& image, const QRectF& page)
{
    if (image.isNull())
        return page;
    const QSizeF size = QSizeF(image.size()).scaled(page.size(), Qt::KeepAspectRatio);
    return QRectF(page.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QImage imageViewerDecode(const DownloadEntity& item)
{
    const QString path = item.savePath + QStringLiteral("/") + item.filename;
    if (!QFileInfo::exists(path))
        return {};
    QImageReader reader(path);
    // Vector pictures are not shown: raster formats only.
    if (reader.format() == "svg" || reader.format() == "svgz")
        return {};
    return reader.read();
}

// The failure view of a page: the broken-picture icon, the notice, and the entry's file name below.
void imageViewerPaintFailure(QPainter& painter, const QRectF& page, const QString& filename, const QColor& ink)
{
    const QFontMetricsF metrics(painter.font());
    const double line = metrics.height();
    const double top = page.center().y() - (48 + 12 + line + 4 + line) / 2;
    QColor faint = ink;
    faint.setAlphaF(0.6f);
    AppIcon::paint(painter, QRectF(page.center().x() - 24, top, 48, 48), QStringLiteral("broken_image"), faint);
    painter.setPen(ink);
    painter.drawText(QRectF(page.left(), top + 60, page.width(), line), Qt::AlignCenter, l10n(QStringLiteral("player.imageLoadFailed")));
    painter.setPen(faint);
    painter.drawText(QRectF(page.left(), top + 64 + line, page.width(), line), Qt::AlignCenter,
                     metrics.elidedText(filename, Qt::ElideMiddle, page.width()));
}

// A drag that ends faster than this (pixels a millisecond) flings the pages on.
constexpr double kSwipeFlingSpeed = 0.5;

} // namespace

ImageViewerThumb::ImageViewerThumb(QColor frame, QWidget* parent) : QLabel(parent), m_frame(frame), m_change(new QVariantAnimation(this))
{
    // The square draws all of itself: no theme background or frame under it.
    setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
    connect(m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        update();
    });
}

void ImageViewerThumb::setCurrent(bool current, bool animate)
{
    const double target = current ? 1.0 : 0.0;
    m_current = current;
    m_change->stop();
    const int duration = animate && !DesktopAppearance::instance().animationsDisabled() ? kChangeMs : 0;
    if (duration == 0 || m_shown == target) {
        m_shown = target;
        update();
        return;
    }
    m_change->setDuration(duration);
    m_change->setStartValue(m_shown);
    m_change->setEndValue(target);
    m_change->start();
}

void ImageViewerThumb::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath corners;
    corners.addRoundedRect(box, 6, 6);
    painter.save();
    painter.setClipPath(corners);
    painter.setOpacity(shownOpacity());
    painter.drawPixmap(rect(), pixmap());
    painter.restore();
    if (m_shown > 0.0) {
        QColor frame = m_frame;
        frame.setAlphaF(float(m_shown));
        painter.setPen(QPen(frame, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 6, 6);
    }
}

ImageViewerScreen::ImageViewerScreen(DownloadEntity download, QList<DownloadEntity> carousel, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("image_viewer_screen"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_images = carousel.isEmpty() ? QList<DownloadEntity>{download} : carousel;
    if (!carousel.isEmpty()) {
        auto found = std::find_if(m_images.cbegin(), m_images.cend(), [&](const DownloadEntity& d) { return d.id == download.id; });
        m_index = found == m_images.cend() ? 0 : int(found - m_images.cbegin());
    }
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kHideMs);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        m_chromeVisible = false;
        refreshChrome();
    });
    build();
    // A pointer moving over the bars is activity too; Qt drops a move over a child that does not
    // track the mouse before the screen could see it.
    for (QWidget* bar : {m_top, m_bottom}) {
        QList<QWidget*> parts = bar->findChildren<QWidget*>();
        parts << bar;
        for (QWidget* part : parts) {
            part->setMouseTracking(true);
            part->installEventFilter(this);
        }
    }
    loadCurrent();
    m_hideTimer.start();
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    onLanguageChanged(this, [this] { retranslate(); });
}

void ImageViewerScreen::retranslate()
{
    // The bars, the key hints and an open information dialog alike: each keyed text is read again.
    for (QWidget* widget : findChildren<QWidget*>()) {
        const QString key = widget->property(kImageViewerTextKey).toString();
        if (key.isEmpty())
            continue;
        if (auto* button = qobject_cast<QToolButton*>(widget)) {
            button->setToolTip(l10n(key));
            button->setAccessibleName(button->toolTip());
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(l10n(key));
        } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
            push->setText(l10n(key));
        }
    }
    // The failure view is painted with the text of the moment.
    update();
}

void ImageViewerScreen::build()
{
    const QString band = QStringLiteral("background:rgba(0,0,0,150);");
    m_top = new QWidget(this);
    m_top->setAttribute(Qt::WA_StyledBackground);
    m_top->setStyleSheet(band);
    m_top->setFixedHeight(52);
    auto* top = new QHBoxLayout(m_top);
    top->setContentsMargins(8, 4, 8, 4);
    QToolButton* close = viewerButton(m_top, QStringLiteral("close"), QStringLiteral("common.close"), QStringLiteral("image_viewer_close_button"));
    connect(close, &QToolButton::clicked, this, [this] {
        Q_EMIT closed();
        this->close();
    });
    top->addWidget(close);
    m_name = new ElidedLabel(QString(), 1, m_top);
    m_name->setObjectName(QStringLiteral("image_viewer_file_name"));
    m_name->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    top->addWidget(m_name, 1);
    QToolButton* reset = viewerButton(m_top, QStringLiteral("restart_alt"), QStringLiteral("player.resetZoom"), QStringLiteral("image_viewer_reset_zoom"));
    connect(reset, &QToolButton::clicked, this, &ImageViewerScreen::resetZoom);
    top->addWidget(reset);
    QToolButton* info = viewerButton(m_top, QStringLiteral("info_outline"), QStringLiteral("player.imageInfo"), QStringLiteral("image_viewer_info"));
    connect(info, &QToolButton::clicked, this, [this] { showInformation(); });
    top->addWidget(info);

    // The controls: the pill of round buttons, and below it the strip and the key hints on the page.
    m_bottom = new QWidget(this);
    auto* column = new QVBoxLayout(m_bottom);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* pill = new QWidget(m_bottom);
    pill->setObjectName(QStringLiteral("image_viewer_controls"));
    pill->setAttribute(Qt::WA_StyledBackground);
    pill->setStyleSheet(QStringLiteral("#image_viewer_controls{%1border-radius:26px;}").arg(band));
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(4);
    if (isCarousel()) {
        m_previous = viewerButton(pill, QString(), QStringLiteral("player.previous"), QStringLiteral("image_viewer_previous"));
        showReadingArrow(m_previous, ReadingArrow::chevronBack);
        connect(m_previous, &QToolButton::clicked, this, [this] { goTo(m_index - 1); });
        row->addWidget(m_previous);
    }
    QToolButton* out = viewerButton(pill, QStringLiteral("zoom_out"), QStringLiteral("player.zoomOut"), QStringLiteral("image_viewer_zoom_out"));
    connect(out, &QToolButton::clicked, this, &ImageViewerScreen::zoomOut);
    row->addWidget(out);
    if (isCarousel()) {
        // Figures of one width, so the counter keeps its width as it counts.
        m_counter = new TabularLabel(QString(), pill);
        m_counter->setObjectName(QStringLiteral("image_viewer_counter"));
        m_counter->setStyleSheet(QStringLiteral("color:white;background:transparent;padding:0 8px;"));
        m_counter->setAlignment(Qt::AlignCenter);
        row->addWidget(m_counter);
    } else {
        QToolButton* fit = viewerButton(pill, QStringLiteral("fit_screen"), QStringLiteral("player.fitToScreen"), QStringLiteral("image_viewer_fit"));
        connect(fit, &QToolButton::clicked, this, &ImageViewerScreen::resetZoom);
        row->addWidget(fit);
    }
    QToolButton* in = viewerButton(pill, QStringLiteral("zoom_in"), QStringLiteral("player.zoomIn"), QStringLiteral("image_viewer_zoom_in"));
    connect(in, &QToolButton::clicked, this, &ImageViewerScreen::zoomIn);
    row->addWidget(in);
    if (isCarousel()) {
        m_next = viewerButton(pill, QString(), QStringLiteral("player.next"), QStringLiteral("image_viewer_next"));
        showReadingArrow(m_next, ReadingArrow::chevronOn);
        connect(m_next, &QToolButton::clicked, this, [this] { goTo(m_index + 1); });
        row->addWidget(m_next);
    }
    column->addWidget(pill, 0, Qt::AlignHCenter);
    if (isCarousel())
        buildFilmstrip(m_bottom);
    auto* hints = imageViewerKeyed(new QLabel(m_bottom),
                                   isCarousel() ? QStringLiteral("player.imageHintsCarousel") : QStringLiteral("player.imageHintsSingle"));
    hints->setObjectName(QStringLiteral("image_viewer_key_hints"));
    // On the page itself, so in the theme's muted text colour over its light or dark ground.
    hints->setProperty("role", QStringLiteral("muted"));
    hints->setStyleSheet(QStringLiteral("font-size:10px;background:transparent;"));
    hints->setAlignment(Qt::AlignCenter);
    column->addWidget(hints);
}

void ImageViewerScreen::loadCurrent()
{
    const DownloadEntity& item = currentDownload();
    m_image = imageViewerDecode(item);
    static_cast<ElidedLabel*>(m_name)->setFullText(item.filename);
    markFilmstrip();
    if (m_counter)
        m_counter->setText(QString::number(m_index + 1) + QStringLiteral(" / ") + QString::number(count()));
    if (m_previous)
        m_previous->setEnabled(m_index > 0);
    if (m_next)
        m_next->setEnabled(m_index < count() - 1);
    update();
}

void ImageViewerScreen::refreshChrome()
{
    // The bars fade over 300 ms; hidden ones leave the window at the end, so they take no clicks.
    for (QWidget* bar : {m_top, m_bottom}) {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(bar->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(bar);
            fade->setOpacity(1.0);
            bar->setGraphicsEffect(fade);
        }
        auto* running = fade->findChild<QPropertyAnimation*>();
        delete running;
        const double target = m_chromeVisible ? 1.0 : 0.0;
        if (m_chromeVisible)
            bar->show();
        if (AppTransitions::durationMs(300) == 0) {
            fade->setOpacity(target);
            bar->setVisible(m_chromeVisible);
            continue;
        }
        auto* animation = new QPropertyAnimation(fade, "opacity", fade);
        animation->setDuration(300);
        animation->setStartValue(fade->opacity());
        animation->setEndValue(target);
        connect(animation, &QPropertyAnimation::finished, bar, [this, bar] {
            if (!m_chromeVisible)
                bar->hide();
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void ImageViewerScreen::showChrome()
{
    if (!m_chromeVisible) {
        m_chromeVisible = true;
        refreshChrome();
    }
    m_hideTimer.start();
}

void ImageViewerScreen::zoomIn()
{
    m_scale = std::clamp(m_scale + 0.5, kMinScale, kMaxScale);
    m_offset = {};
    update();
}

void ImageViewerScreen::zoomOut()
{
    m_scale = std::clamp(m_scale - 0.5, kMinScale, kMaxScale);
    m_offset = {};
    update();
}

void ImageViewerScreen::resetZoom()
{
    m_scale = 1.0;
    m_offset = {};
    update();
}

void ImageViewerScreen::goTo(int index) { pageTo(index, 0.0); }

void ImageViewerScreen::pageTo(int index, double startProgress)
{
    if (index < 0 || index >= count() || index == m_index)
        return;
    if (m_swipeBack)
        m_swipeBack->stop();
    m_swipe.reset();
    // The pages slide by as on a pager: the old picture leaves on one side as the new one comes in
    // from the other.
    m_pageDirection = (index > m_index ? 1 : -1) * forward();
    m_leaving = m_image;
    m_leavingIndex = m_index;
    m_leavingRect = imageRect();
    m_index = index;
    resetZoom();
    loadCurrent();
    if (!m_paging) {
        m_paging = new QVariantAnimation(this);
        m_paging->setEasingCurve(QEasingCurve::InOutCubic);
        m_paging->setStartValue(0.0);
        m_paging->setEndValue(1.0);
        connect(m_paging, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_pageProgress = value.toDouble();
            update();
        });
        connect(m_paging, &QVariantAnimation::finished, this, [this] {
            m_pageProgress = 1.0;
            m_leaving = QImage();
            m_leavingIndex = -1;
            update();
        });
    }
    m_paging->stop();
    // A swipe hands the pages over where the pointer left them, for the rest of the way.
    const double from = std::clamp(startProgress, 0.0, 1.0);
    const int duration = int(std::lround(AppTransitions::durationMs(300) * (1.0 - from)));
    if (duration <= 0) {
        m_pageProgress = 1.0;
        m_leaving = QImage();
        m_leavingIndex = -1;
        update();
    } else {
        m_paging->setStartValue(from);
        m_paging->setDuration(duration);
        m_pageProgress = from;
        m_paging->start();
    }
    showChrome();
}

bool ImageViewerScreen::handleKey(int key, const QString& text, bool autoRepeat)
{
    if (autoRepeat)
        return false;
    showChrome();
    switch (key) {
    case Qt::Key_Left:
        if (!isCarousel() || m_index == 0)
            return false;
        goTo(m_index - 1);
        return true;
    case Qt::Key_Right:
        if (!isCarousel() || m_index >= count() - 1)
            return false;
        goTo(m_index + 1);
        return true;
    case Qt::Key_Escape:
        Q_EMIT closed();
        close();
        return true;
    case Qt::Key_Equal:
    case Qt::Key_Plus: zoomIn(); return true;
    case Qt::Key_Minus: zoomOut(); return true;
    case Qt::Key_0:
        if (text != QStringLiteral("0"))
            return false;
        resetZoom();
        return true;
    default: return false;
    }
}

void ImageViewerScreen::keyPressEvent(QKeyEvent* event)
{
    // The keypad's keys are left to the handlers around the viewer, though they too bring the bars back.
    if (event->modifiers() & Qt::KeypadModifier) {
        if (!event->isAutoRepeat())
            showChrome();
        event->ignore();
        return;
    }
    if (handleKey(event->key(), event->text(), event->isAutoRepeat()))
        event->accept();
    else
        event->ignore();
}

QRectF ImageViewerScreen::pageRect() const
{
    // Free of the top bar above and of the controls below (the filmstrip too in a carousel).
    const int below = isCarousel() ? 150 : 100;
    return QRectF(40, 52, std::max(1, width() - 80), std::max(1, height() - 52 - below));
}

QRectF ImageViewerScreen::imageRect() const
{
    const QRectF page = pageRect();
    if (m_image.isNull())
        return page;
    const QRectF fitted = imageViewerFitted(m_image, page);
    // The zoom is anchored at the page's top-left corner and then moved by the pan.
    return QRectF(page.topLeft() + (fitted.topLeft() - page.topLeft()) * m_scale + m_offset, fitted.size() * m_scale);
}

void ImageViewerScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppThemeData theme = AppTheme::installed();
    const bool dark = theme.brightness == Brightness::dark;
    painter.fillRect(rect(), dark ? QColor(12, 12, 12) : QColor::fromRgba(theme.scheme.surface));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = dark ? QColor(Qt::white) : QColor::fromRgba(theme.scheme.onSurface);
    // A page that could not be read moves with the pages like any other, its failure view on it.
    const auto page = [&](const QImage& image, const QRectF& box, int index) {
        if (image.isNull())
            imageViewerPaintFailure(painter, box, m_images.at(index).filename, ink);
        else
            painter.drawImage(box, image);
    };
    if (m_swipe) {
        // The pages follow the pointer: the neighbour comes in beside the shown picture.
        page(m_image, imageRect().translated(*m_swipe, 0), m_index);
        if (m_neighbourIndex >= 0 && m_neighbourIndex < count() && m_neighbourIndex == swipeNeighbour(*m_swipe)) {
            const double side = *m_swipe < 0 ? width() : -width();
            page(m_neighbour, imageViewerFitted(m_neighbour, pageRect()).translated(*m_swipe + side, 0), m_neighbourIndex);
        }
        return;
    }
    const double slid = m_pageDirection * width() * m_pageProgress;
    if (m_leavingIndex >= 0 && m_pageProgress < 1.0)
        page(m_leaving, m_leavingRect.translated(-slid, 0), m_leavingIndex);
    const double coming = m_pageProgress < 1.0 ? m_pageDirection * width() - slid : 0.0;
    page(m_image, imageRect().translated(coming, 0), m_index);
}

void ImageViewerScreen::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_scale == 1.0 && m_offset.isNull()) {
        // 2x about the clicked point.
        const QPointF p = event->position();
        m_scale = 2.0;
        m_offset = -(p - pageRect().topLeft());
    } else {
        m_scale = 1.0;
        m_offset = {};
    }
    update();
}

void ImageViewerScreen::mousePressEvent(QMouseEvent* event)
{
    m_dragFrom = event->position();
    m_dragged = false;
    m_swipeDrag = 0.0;
    m_swipeTrail.clear();
}

bool ImageViewerScreen::swipes() const
{
    // An unzoomed carousel page pages on a drag; a zoomed one pans.
    return isCarousel() && m_scale == 1.0 && m_offset.isNull();
}

int ImageViewerScreen::forward() const { return layoutDirection() == Qt::RightToLeft ? -1 : 1; }

int ImageViewerScreen::swipeNeighbour(double dx) const
{
    // The pages lie in the reading order: the next one waits on the side the reading goes to.
    return dx * forward() < 0 ? m_index + 1 : m_index - 1;
}

void ImageViewerScreen::swipeTo(double dx)
{
    if (m_swipeBack)
        m_swipeBack->stop();
    const int neighbour = swipeNeighbour(dx);
    if (neighbour < 0 || neighbour >= count()) {
        // No page that way: the picture gives a little and comes back.
        dx /= 3.0;
    } else if (neighbour != m_neighbourIndex) {
        m_neighbourIndex = neighbour;
        m_neighbour = imageViewerDecode(m_images[neighbour]);
    }
    m_swipe = dx;
    update();
}

void ImageViewerScreen::endSwipe()
{
    const double dx = *m_swipe;
    double speed = 0.0;
    if (m_swipeTrail.size() >= 2) {
        // Over the last tenth of a second of the drag.
        const QPair<qint64, double> last = m_swipeTrail.last();
        QPair<qint64, double> first = last;
        for (auto at = m_swipeTrail.crbegin(); at != m_swipeTrail.crend() && last.first - at->first <= 100; ++at)
            first = *at;
        if (last.first > first.first)
            speed = (last.second - first.second) / double(last.first - first.first);
    }
    const int target = swipeNeighbour(dx);
    const bool far = std::abs(dx) > width() / 2.0;
    const bool flung = (dx < 0 && speed < -kSwipeFlingSpeed) || (dx > 0 && speed > kSwipeFlingSpeed);
    if (dx != 0 && target >= 0 && target < count() && (far || flung)) {
        pageTo(target, std::abs(dx) / std::max(1, width()));
        return;
    }
    // Not far or fast enough: the picture settles back in its place.
    if (AppTransitions::durationMs(300) == 0) {
        m_swipe.reset();
        update();
        return;
    }
    if (!m_swipeBack) {
        m_swipeBack = new QVariantAnimation(this);
        m_swipeBack->setEasingCurve(QEasingCurve::OutCubic);
        m_swipeBack->setEndValue(0.0);
        connect(m_swipeBack, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            if (m_swipeBack->state() == QAbstractAnimation::Running) {
                m_swipe = value.toDouble();
                update();
            }
        });
        connect(m_swipeBack, &QVariantAnimation::finished, this, [this] {
            m_swipe.reset();
            update();
        });
    }
    m_swipeBack->setDuration(AppTransitions::durationMs(300));
    m_swipeBack->setStartValue(dx);
    m_swipeBack->start();
}

void ImageViewerScreen::mouseMoveEvent(QMouseEvent* event)
{
    showChrome();
    if (m_dragFrom && (event->buttons() & Qt::LeftButton) && (m_swipe || swipes())) {
        m_swipeDrag += event->position().x() - m_dragFrom->x();
        swipeTo(m_swipeDrag);
        m_swipeTrail << qMakePair(qint64(event->timestamp()), event->position().x());
        m_dragFrom = event->position();
        m_dragged = true;
        return;
    }
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        m_offset += event->position() - *m_dragFrom;
        m_dragFrom = event->position();
        m_dragged = true;
        update();
    }
}

void ImageViewerScreen::mouseReleaseEvent(QMouseEvent*)
{
    if (m_swipe && m_dragged && !(m_swipeBack && m_swipeBack->state() == QAbstractAnimation::Running)) {
        endSwipe();
        m_dragFrom.reset();
        return;
    }
    if (!m_dragged) {
        if (m_chromeVisible) {
            m_hideTimer.stop();
            m_chromeVisible = false;
            refreshChrome();
        } else {
            showChrome();
        }
    }
    m_dragFrom.reset();
}

void ImageViewerScreen::zoomAbout(const QPointF& at, double factor)
{
    const double next = std::clamp(m_scale * factor, kMinScale, kMaxScale);
    if (next == m_scale)
        return;
    // The point of the picture under the pointer stays under it, as the wheel and a pinch zoom.
    const QPointF pointer = at - pageRect().topLeft();
    const QPointF content = (pointer - m_offset) / m_scale;
    m_offset = pointer - content * next;
    m_scale = next;
    update();
}

void ImageViewerScreen::wheelEvent(QWheelEvent* event)
{
    const int notches = event->angleDelta().y();
    if (notches != 0)
        zoomAbout(event->position(), std::pow(1.2, notches / 120.0));
    event->accept();
}

bool ImageViewerScreen::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomAbout(gesture->position(), 1.0 + gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

void ImageViewerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_top->setGeometry(0, 0, width(), 52);
    placeBottom();
    markFilmstrip();
}

void ImageViewerScreen::placeBottom()
{
    if (m_strip) {
        // The strip is as wide as its thumbnails, within the window less its margins.
        const int content = int(m_images.size()) * 64 - 8 + 48;
        m_strip->setFixedWidth(std::max(64, std::min(content, width() - 48)));
    }
    const QSize hint = m_bottom->sizeHint();
    m_bottom->setGeometry((width() - hint.width()) / 2, height() - hint.height() - 16, hint.width(), hint.height());
}

void ImageViewerScreen::buildFilmstrip(QWidget* parent)
{
    m_strip = new QScrollArea(parent);
    m_strip->setObjectName(QStringLiteral("image_viewer_filmstrip"));
    m_strip->setFrameShape(QFrame::NoFrame);
    // The strip scrolls only as the pages change: a click on it leaves the keys with the viewer.
    m_strip->setFocusPolicy(Qt::NoFocus);
    m_strip->setFixedHeight(56);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget(m_strip);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(8);
    for (int i = 0; i < m_images.size(); ++i) {
        auto* thumb = new ImageViewerThumb(QColor::fromRgb(AppColors::brand()), content);
        thumb->setObjectName(QStringLiteral("image_viewer_thumb_%1").arg(i));
        thumb->setFixedSize(56, 56);
        thumb->setPixmap(imageViewerThumbnail(m_images[i]));
        thumb->setCursor(Qt::PointingHandCursor);
        thumb->setToolTip(m_images[i].filename);
        thumb->installEventFilter(this);
        row->addWidget(thumb);
        m_thumbs << thumb;
    }
    m_strip->setWidget(content);
    parent->layout()->addWidget(m_strip);
    static_cast<QVBoxLayout*>(parent->layout())->setAlignment(m_strip, Qt::AlignHCenter);
}

void ImageViewerScreen::markFilmstrip()
{
    if (!m_strip)
        return;
    // The picture brightens and takes the frame as it becomes the shown one, and the one left dims.
    for (int i = 0; i < m_thumbs.size(); ++i)
        m_thumbs[i]->setCurrent(i == m_index, m_strip->isVisible());
    // The current thumbnail near the middle of the window.
    QScrollBar* bar = m_strip->horizontalScrollBar();
    const int target = std::clamp(m_index * 64 - width() / 2 + 32, 0, bar->maximum());
    if (!m_strip->isVisible() || bar->value() == target || AppTransitions::durationMs(300) == 0) {
        bar->setValue(target);
        return;
    }
    // The strip glides to its place and comes to rest there.
    for (auto* running : bar->findChildren<QPropertyAnimation*>())
        running->stop();
    auto* glide = new QPropertyAnimation(bar, "value", bar);
    glide->setDuration(300);
    glide->setEasingCurve(QEasingCurve::OutCubic);
    glide->setStartValue(bar->value());
    glide->setEndValue(target);
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

bool ImageViewerScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove)
        showChrome();
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto found = std::find(m_thumbs.cbegin(), m_thumbs.cend(), watched);
        const qsizetype index = found == m_thumbs.cend() ? -1 : found - m_thumbs.cbegin();
        if (index >= 0) {
            goTo(int(index));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QDialog* ImageViewerScreen::showInformation()
{
    const DownloadEntity& entry = currentDownload();
    // A popup: a click outside it closes it.
    auto* dialog = new QDialog(this, Qt::Popup);
    dialog->setObjectName(QStringLiteral("image_viewer_information"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMaximumWidth(400);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* title = imageViewerKeyed(new QLabel(dialog), QStringLiteral("player.imageInformation"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    column->addWidget(title);
    auto* rows = new QGridLayout();
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(8);
    rows->setColumnMinimumWidth(0, 90);
    rows->setColumnStretch(1, 1);
    // Each row's label by its text key; the carousel's place among the pictures is a fixed text.
    QList<std::pair<QString, QString>> lines = {
        {QStringLiteral("player.infoFilename"), entry.filename},
        {QStringLiteral("player.infoSize"), FileUtils::formatBytes(entry.totalBytes, 2)},
        {QStringLiteral("player.infoLocation"), entry.savePath},
        {QStringLiteral("player.infoFormat"), entry.fileExtension().toUpper()},
        {QStringLiteral("player.infoDownloaded"), Formatters::formatDate(entry.createdAt)},
    };
    if (isCarousel())
        lines.append({QString(), QString::number(m_index + 1) + QStringLiteral(" of ") + QString::number(count())});
    for (int i = 0; i < lines.size(); ++i) {
        auto* label = lines[i].first.isEmpty() ? new QLabel(QStringLiteral("Image"), dialog) : imageViewerKeyed(new QLabel(dialog), lines[i].first);
        label->setProperty("role", QStringLiteral("muted"));
        // The column is 90 px wide, and wider where a language's label needs it whole.
        label->setMinimumWidth(90);
        label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        auto* value = new QLabel(dialog);
        value->setObjectName(QStringLiteral("image_viewer_info_value_%1").arg(i));
        // A name or a path reads left to right, yet starts where the column starts in either reading.
        value->setAlignment(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading) | Qt::AlignAbsolute | Qt::AlignTop);
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setText(lines[i].second);
        rows->addWidget(label, i, 0);
        rows->addWidget(value, i, 1);
    }
    column->addLayout(rows);
    auto* close = imageViewerKeyed(new QPushButton(dialog), QStringLiteral("common.close"));
    close->setObjectName(QStringLiteral("image_viewer_info_close"));
    close->setProperty("variant", QStringLiteral("text"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    column->addWidget(close, 0, Qt::AlignTrailing);
    dialog->adjustSize();
    const QSize size = dialog->sizeHint().boundedTo(QSize(400, height()));
    dialog->resize(std::max(size.width(), std::min(400, width() - 32)), size.height());
    dialog->move(mapToGlobal(QPoint((width() - dialog->width()) / 2, (height() - dialog->height()) / 2)));
    dialog->show();
    return dialog;
}

} // namespace tarvo

#include "features/player/presentation/screens/image_viewer_screen.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/widgets/reading_arrow.h"
#include "features/player/presentation/widgets/player_tool_button.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {
QToolButton* viewerButton(QWidget* parent, const QString& text, const QString& tooltipKey, const QString& name)
{
    QToolButton* button = playerToolButton(parent, text, tooltipKey, name);
    button->setStyleSheet(QStringLiteral("QToolButton{color:white;font-size:16px;border:none;border-radius:20px;}"
                                         "QToolButton:hover{background:rgba(255,255,255,30);}QToolButton:disabled{color:rgba(255,255,255,80);}"));
    return button;
}
} // namespace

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
    loadCurrent();
    m_hideTimer.start();
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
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
    QToolButton* close = viewerButton(m_top, QStringLiteral("✕"), QStringLiteral("common.close"), QStringLiteral("image_viewer_close_button"));
    connect(close, &QToolButton::clicked, this, [this] {
        Q_EMIT closed();
        this->close();
    });
    top->addWidget(close);
    m_name = new QLabel(m_top);
    m_name->setObjectName(QStringLiteral("image_viewer_file_name"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    top->addWidget(m_name, 1);
    QToolButton* reset = viewerButton(m_top, QStringLiteral("⟲"), QStringLiteral("player.resetZoom"), QStringLiteral("image_viewer_reset_zoom"));
    connect(reset, &QToolButton::clicked, this, &ImageViewerScreen::resetZoom);
    top->addWidget(reset);

    m_bottom = new QWidget(this);
    m_bottom->setAttribute(Qt::WA_StyledBackground);
    m_bottom->setStyleSheet(band + QStringLiteral("border-radius:24px;"));
    auto* column = new QVBoxLayout(m_bottom);
    column->setContentsMargins(12, 6, 12, 6);
    auto* row = new QHBoxLayout;
    if (isCarousel()) {
        m_previous = viewerButton(m_bottom, QString(), QStringLiteral("player.previous"), QStringLiteral("image_viewer_previous"));
        showReadingArrow(m_previous, ReadingArrow::chevronBack);
        connect(m_previous, &QToolButton::clicked, this, [this] { goTo(m_index - 1); });
        row->addWidget(m_previous);
    }
    QToolButton* out = viewerButton(m_bottom, QStringLiteral("−"), QStringLiteral("player.zoomOut"), QStringLiteral("image_viewer_zoom_out"));
    connect(out, &QToolButton::clicked, this, &ImageViewerScreen::zoomOut);
    row->addWidget(out);
    if (isCarousel()) {
        m_counter = new QLabel(m_bottom);
        m_counter->setObjectName(QStringLiteral("image_viewer_counter"));
        m_counter->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
        row->addWidget(m_counter);
    } else {
        QToolButton* fit = viewerButton(m_bottom, QStringLiteral("⤢"), QStringLiteral("player.fitToScreen"), QStringLiteral("image_viewer_fit"));
        connect(fit, &QToolButton::clicked, this, &ImageViewerScreen::resetZoom);
        row->addWidget(fit);
    }
    QToolButton* in = viewerButton(m_bottom, QStringLiteral("+"), QStringLiteral("player.zoomIn"), QStringLiteral("image_viewer_zoom_in"));
    connect(in, &QToolButton::clicked, this, &ImageViewerScreen::zoomIn);
    row->addWidget(in);
    if (isCarousel()) {
        m_next = viewerButton(m_bottom, QString(), QStringLiteral("player.next"), QStringLiteral("image_viewer_next"));
        showReadingArrow(m_next, ReadingArrow::chevronOn);
        connect(m_next, &QToolButton::clicked, this, [this] { goTo(m_index + 1); });
        row->addWidget(m_next);
    }
    column->addLayout(row);
    auto* hints = new QLabel(l10n(isCarousel() ? QStringLiteral("player.imageHintsCarousel") : QStringLiteral("player.imageHintsSingle")),
                             m_bottom);
    hints->setObjectName(QStringLiteral("image_viewer_key_hints"));
    hints->setStyleSheet(QStringLiteral("color:rgba(255,255,255,150);font-size:10px;background:transparent;"));
    hints->setAlignment(Qt::AlignCenter);
    column->addWidget(hints);
}

void ImageViewerScreen::loadCurrent()
{
    const DownloadEntity& item = currentDownload();
    const QString path = item.savePath + QStringLiteral("/") + item.filename;
    m_image = QImage();
    if (QFileInfo::exists(path)) {
        QImageReader reader(path);
        // Vector pictures are not shown: raster formats only.
        if (reader.format() != "svg" && reader.format() != "svgz")
            m_image = reader.read();
    }
    m_name->setText(item.filename);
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
    m_top->setVisible(m_chromeVisible);
    m_bottom->setVisible(m_chromeVisible);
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

void ImageViewerScreen::goTo(int index)
{
    if (index < 0 || index >= count() || index == m_index)
        return;
    m_index = index;
    resetZoom();
    loadCurrent();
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
    // The keypad's keys are left to the handlers around the viewer.
    if (!(event->modifiers() & Qt::KeypadModifier) && handleKey(event->key(), event->text(), event->isAutoRepeat()))
        event->accept();
    else
        event->ignore();
}

QRectF ImageViewerScreen::imageRect() const
{
    const QRectF page(40, 52, std::max(1, width() - 80), std::max(1, height() - 152));
    if (m_image.isNull())
        return page;
    QSizeF size = QSizeF(m_image.size()).scaled(page.size(), Qt::KeepAspectRatio);
    const QRectF fitted(page.center() - QPointF(size.width() / 2, size.height() / 2), size);
    // The zoom is anchored at the page's top-left corner and then moved by the pan.
    return QRectF(page.topLeft() + (fitted.topLeft() - page.topLeft()) * m_scale + m_offset, fitted.size() * m_scale);
}

void ImageViewerScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppThemeData theme = AppTheme::installed();
    painter.fillRect(rect(), theme.brightness == Brightness::dark ? QColor(12, 12, 12) : QColor::fromRgba(theme.scheme.surface));
    if (m_image.isNull()) {
        painter.setPen(theme.brightness == Brightness::dark ? QColor(Qt::white) : QColor::fromRgba(theme.scheme.onSurface));
        painter.drawText(rect(), Qt::AlignCenter,
                         QStringLiteral("🖼\n") + l10n(QStringLiteral("player.imageLoadFailed")) + QStringLiteral("\n") + currentDownload().filename);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(), m_image);
}

void ImageViewerScreen::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_scale == 1.0 && m_offset.isNull()) {
        // 2x about the clicked point.
        const QPointF p = event->position();
        m_scale = 2.0;
        const QRectF page(40, 52, std::max(1, width() - 80), std::max(1, height() - 152));
        m_offset = -(p - page.topLeft());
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
}

void ImageViewerScreen::mouseMoveEvent(QMouseEvent* event)
{
    showChrome();
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        m_offset += event->position() - *m_dragFrom;
        m_dragFrom = event->position();
        m_dragged = true;
        update();
    }
}

void ImageViewerScreen::mouseReleaseEvent(QMouseEvent*)
{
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

void ImageViewerScreen::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().y() > 0)
        zoomIn();
    else if (event->angleDelta().y() < 0)
        zoomOut();
}

void ImageViewerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_top->setGeometry(0, 0, width(), 52);
    const QSize hint = m_bottom->sizeHint();
    m_bottom->setGeometry((width() - hint.width()) / 2, height() - hint.height() - 16, hint.width(), hint.height());
}

} // namespace tarvo

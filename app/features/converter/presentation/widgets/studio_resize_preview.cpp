/*
 * Shows how a picture or a video's still will sit in the target frame: cropped, on a blurred copy
 * of itself, or on black. setValues sizes the widget and, for a new path, starts the lookup
 * coroutine; its answer goes to stillFound, which has the image read and blurred on a worker and
 * then repaints. A token raised with each new path lets late answers for an earlier file be
 * dropped, and a shared flag stops the coroutine from calling into a destroyed widget. Everything
 * but the reading and blurring happens on the widget's side.
 */
#include "features/converter/presentation/widgets/studio_resize_preview.h"

#include "core/theme/app_colors.h"
#include "core/utils/concurrent_run.h"
#include "core/widgets/turning_ring.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvo {

namespace {

// The still read and its blur made on a worker: a large picture or a slow disk never holds up
// the window.
struct ResizeStills {
    QImage still;
    QImage blurred;
};

// Runs on the worker, so it touches no widget. A file that cannot be read gives a null still,
// which the caller checks.
ResizeStills resizeReadStill(const QString& path)
{
    ResizeStills out;
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a photo taken upright is not shown lying on
    // its side.
    reader.setAutoTransform(true);
    out.still = reader.read().convertToFormat(QImage::Format_RGB32);
    if (out.still.isNull())
        return out;
    // Blurred once at the preview's height; any frame the target gives is then covered by it.
    const QImage small = out.still.scaledToHeight(StudioResizePreview::kHeight, Qt::SmoothTransformation);
    // The cost of the blur grows with the number of pixels, so it works on the scaled-down copy
    // instead of the full picture.
    out.blurred = StudioResizePreview::gaussianBlur(small, StudioResizePreview::kBlurSigma);
    return out;
}

// The larger scale wins, so the frame is filled and the excess hangs over evenly. A 400 by 300
// image in a 100 by 100 frame is scaled by 1/3 to about 133 by 100, starting near x = -16.7.
QRectF resizeCover(QSizeF image, QSizeF frame)
{
    const double scale = std::max(frame.width() / std::max(1.0, image.width()), frame.height() / std::max(1.0, image.height()));
    const QSizeF size = image * scale;
    return {(frame.width() - size.width()) / 2, (frame.height() - size.height()) / 2, size.width(), size.height()};
}

// The smaller scale wins, so the whole image stays visible: 400 by 300 in a 100 by 100 box becomes
// 100 by 75, centred with 12.5 above and below.
QRectF resizeFit(QSizeF image, const QRectF& box)
{
    const double scale = std::min(box.width() / std::max(1.0, image.width()), box.height() / std::max(1.0, image.height()));
    const QSizeF size = image * scale;
    return {box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height()};
}

// The parameters are taken by value because the coroutine's frame must own them across the wait;
// references could dangle by the time it resumes.
QCoro::Task<> resizeAsk(StudioResizePreview::StillLookup lookup, QString path, std::shared_ptr<bool> alive,
                        std::function<void(std::optional<QString>)> done)
{
    std::optional<QString> found;
    try {
        QCoro::Task<std::optional<QString>> asking = lookup(path);
        found = co_await asking;
    } catch (const std::exception&) {
        // No still: the frame stays black with its spinner.
    }
    // done holds a bare pointer to the preview, which may be gone by now. The flag is shared, so
    // it can still be read after the widget's end.
    if (*alive)
        done(found);
}

} // namespace

StudioResizePreview::StudioResizePreview(StillLookup lookup, QWidget* parent) : QWidget(parent), m_lookup(std::move(lookup))
{
    setObjectName(QStringLiteral("resize-preview"));
    setFixedHeight(kHeight);
    m_spinner = new TurningRing(2, 2, this);
    m_spinner->setFixedSize(20, 20);
}

// Lookups still waiting see the cleared flag and skip their callback.
StudioResizePreview::~StudioResizePreview()
{
    *m_alive = false;
}

void StudioResizePreview::setValues(const QString& filePath, double aspectRatio, StudioResizeFill fill, int targetWidth, int targetHeight)
{
    // sourceBox divides by the ratio, so zero or a negative one is replaced by 16:9.
    m_aspectRatio = aspectRatio > 0 ? aspectRatio : 16.0 / 9.0;
    m_fill = fill;
    // The height is fixed and the width follows the target's shape: 1080 by 1920 gives 0.5625 of
    // kHeight. Both sides are raised to at least 1 against a division by zero, and so is the
    // result.
    setFixedWidth(std::max(1, int(std::lround(kHeight * double(std::max(1, targetWidth)) / std::max(1, targetHeight)))));
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    // m_asked lets the first call through even when its path equals the initial m_filePath. With
    // the same path again, the loaded images stay and just the fill and shape change.
    if (!m_asked || filePath != m_filePath) {
        m_asked = true;
        m_filePath = filePath;
        m_still = QImage();
        m_blurred = QImage();
        // Raised even for an empty path, so an answer still under way for the former file is not
        // shown.
        const int token = ++m_token;
        if (m_lookup && !filePath.isEmpty()) {
            ++m_lookups;
            QCoro::connect(resizeAsk(m_lookup, filePath, m_alive, [this, token](std::optional<QString> path) { stillFound(token, path); }),
                           this, [] {});
        }
    }
    m_spinner->setVisible(m_still.isNull());
    update();
}

void StudioResizePreview::stillFound(int token, std::optional<QString> path)
{
    if (token != m_token || !path || !QFileInfo::exists(*path))
        return;
    // Connected before setFuture, so that a read that finishes quickly cannot be missed.
    auto* watcher = new QFutureWatcher<ResizeStills>(this);
    connect(watcher, &QFutureWatcher<ResizeStills>::finished, this, [this, watcher, token] {
        const ResizeStills stills = watcher->result();
        watcher->deleteLater();
        // Checked again because the path may have changed while the worker was reading.
        if (token != m_token || stills.still.isNull())
            return;
        m_still = stills.still;
        m_blurred = stills.blurred;
        m_spinner->hide();
        update();
    });
    watcher->setFuture(runConcurrently(resizeReadStill, *path));
}

// Takes the full width first and falls back to the full height. In a 160 by 90 frame a ratio of 1
// would need a height of 160, so the box becomes 90 by 90 at x = 35. The ratio must be above zero.
QRectF StudioResizePreview::sourceBox(QSizeF frame, double aspectRatio)
{
    double w = frame.width();
    double h = w / aspectRatio;
    if (h > frame.height()) {
        h = frame.height();
        w = h * aspectRatio;
    }
    return {(frame.width() - w) / 2, (frame.height() - h) / 2, w, h};
}

// The weights reach three sigmas to each side, so a sigma of 2 gives a radius of 6 and 13 weights.
// Two one-dimensional passes give the same blur as a square kernel, apart from rounding, at 26
// reads per pixel instead of 169.
QImage StudioResizePreview::gaussianBlur(const QImage& source, double sigma)
{
    if (source.isNull() || sigma <= 0)
        return source;
    // The passes read rows directly as QRgb, which needs a format of 32 bits per pixel.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int radius = int(std::ceil(sigma * 3));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
    // The weights must add up to 1, or the picture would turn brighter or darker; it also keeps
    // each sum within 0 to 255.
    for (double& k : kernel)
        k /= sum;
    const int w = image.width();
    const int h = image.height();
    // One pass along the rows, one along the columns; the edge pixels stand in past the edges.
    auto pass = [&](const QImage& in, bool rows) {
        // Written to a separate image, because neighbouring pixels still need the unblurred
        // values.
        QImage out(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < w; ++x) {
                double r = 0, g = 0, b = 0;
                for (int i = -radius; i <= radius; ++i) {
                    const int sx = rows ? std::clamp(x + i, 0, w - 1) : x;
                    const int sy = rows ? y : std::clamp(y + i, 0, h - 1);
                    const QRgb p = reinterpret_cast<const QRgb*>(in.constScanLine(sy))[sx];
                    const double k = kernel[i + radius];
                    r += qRed(p) * k;
                    g += qGreen(p) * k;
                    b += qBlue(p) * k;
                }
                target[x] = qRgb(int(std::lround(r)), int(std::lround(g)), int(std::lround(b)));
            }
        }
        return out;
    };
    return pass(pass(image, true), false);
}

void StudioResizePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF frame = size();
    // The black ground stays visible while there is no still, and around the picture when there is
    // no blurred copy to draw.
    painter.fillRect(rect(), Qt::black);
    if (m_still.isNull())
        return;
    if (m_fill == StudioResizeFill::crop) {
        painter.drawImage(resizeCover(m_still.size(), frame), m_still);
        return;
    }
    if (m_fill == StudioResizeFill::blur && !m_blurred.isNull())
        painter.drawImage(resizeCover(m_blurred.size(), frame), m_blurred);
    // The box comes from the given ratio, not from the still's own size; a still of another shape
    // is fitted inside it and leaves part of the ground showing.
    const QRectF box = sourceBox(frame, m_aspectRatio);
    painter.drawImage(resizeFit(m_still.size(), box), m_still);
    QColor outline = AppColors::qcolor(AppColors::roles().accent);
    outline.setAlphaF(0.55f);
    painter.setPen(QPen(outline, 1));
    // The half-pixel inset keeps the one-pixel line inside the box, so it is not cut off at the
    // widget's edge.
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace tarvo

/*
 * Shows a picture from a local file or the network and falls back step by step when it fails. Each
 * refresh starts a new generation and hands the cache a callback; the result goes to received,
 * which stores the image or enters showFallback. There a second instance of the same class takes
 * over the fallback address, or else the error view or a painted icon appears. The state decides
 * what paintEvent draws, so it has to change together with the image and the child widgets.
 */
#include "core/widgets/app_cached_image.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/shimmer.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace tarvo {

namespace {

const QRegularExpression& windowsDrivePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[a-zA-Z]:[\\/])"));
    return pattern;
}

const QRegularExpression& windowsFileUriPathPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^/[a-zA-Z]:[\\/])"));
    return pattern;
}

// Centres the scaled image in the box. A 400x300 image in a 200x200 box becomes 200x150 at (0, 25)
// under contain; under cover it is about 267x200 and starts left of the box, where the painter's
// clip cuts it.
QRectF fitted(const QSizeF& image, const QRectF& box, ImageFit fit)
{
    QSizeF size = image;
    switch (fit) {
    case ImageFit::fill: return box;
    case ImageFit::contain: size.scale(box.size(), Qt::KeepAspectRatio); break;
    case ImageFit::cover: size.scale(box.size(), Qt::KeepAspectRatioByExpanding); break;
    case ImageFit::fitWidth: size = QSizeF(box.width(), image.height() * box.width() / image.width()); break;
    case ImageFit::fitHeight: size = QSizeF(image.width() * box.height() / image.height(), box.height()); break;
    case ImageFit::none: break;
    case ImageFit::scaleDown:
        if (size.width() > box.width() || size.height() > box.height())
            size.scale(box.size(), Qt::KeepAspectRatio);
        break;
    }
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height());
}

} // namespace

bool AppCachedImage::isLocalPath(const QString& text)
{
    if (text.isEmpty())
        return false;
    return text.startsWith(QLatin1Char('/')) || text.startsWith(QStringLiteral("\\\\"))
           || text.startsWith(QStringLiteral("file://")) || windowsDrivePattern().match(text).hasMatch();
}

QString AppCachedImage::localFilePath(const QString& address)
{
    if (!address.startsWith(QStringLiteral("file://")))
        return address;
    const QUrl url(address);
    const QString path = url.path();
    if (windowsFileUriPathPattern().match(path).hasMatch())
        return path.mid(1).replace(QLatin1Char('/'), QLatin1Char('\\'));
    return url.toLocalFile();
}

std::optional<int> AppCachedImage::boundedCacheDimension(double logical, double ratio)
{
    if (!std::isfinite(logical) || !std::isfinite(ratio) || logical <= 0 || ratio <= 0)
        return std::nullopt;
    // The small subtraction absorbs floating-point noise: 100 * 1.1 comes out slightly above 110
    // and would otherwise round up to 111.
    return std::clamp(static_cast<int>(std::ceil(logical * ratio - 1e-9)), 1, 2048);
}

DecodeBound AppCachedImage::networkBound(double width, double height, double ratio)
{
    const std::optional<int> w = boundedCacheDimension(width, ratio);
    const std::optional<int> h = boundedCacheDimension(height, ratio);
    // The larger side is the one kept, the width on a tie: 160x90 at ratio 2 gives a width of 320
    // and no height. An unusable side leaves the choice to the other.
    if (w && (!h || *w >= *h))
        return DecodeBound{w, std::nullopt, false};
    if (h)
        return DecodeBound{std::nullopt, h, false};
    return DecodeBound{};
}

DecodeBound AppCachedImage::localBound(double width, double height, double ratio)
{
    return DecodeBound{boundedCacheDimension(width, ratio), boundedCacheDimension(height, ratio), true};
}

DecodeBound AppCachedImage::decodeBoundOf(const Options& options, bool local, double ratio)
{
    // An explicit decode size is taken as pixels, without the screen ratio or the upper limit
    // applied to the shown size.
    if (options.decodeSize && !options.decodeSize->isEmpty())
        return DecodeBound{options.decodeSize->width(), options.decodeSize->height(), true};
    return local ? localBound(options.width, options.height, ratio) : networkBound(options.width, options.height, ratio);
}

AppCachedImage::AppCachedImage(Options options, QWidget* errorView, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_errorView(errorView)
{
    if (m_errorView) {
        m_errorView->setParent(this);
        m_errorView->hide();
    }
    setFixedSize(sizeHint());
    // This runs before a caller can connect to stateChanged, so a state reached during
    // construction has to be read from state().
    refresh();
}

QSize AppCachedImage::sizeHint() const
{
    return QSize(qCeil(std::max(0.0, m_options.width)), qCeil(std::max(0.0, m_options.height)));
}

void AppCachedImage::setAddress(const QString& address)
{
    if (address == m_options.address)
        return;
    m_options.address = address;
    refresh();
}

void AppCachedImage::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void AppCachedImage::refresh()
{
    // Callbacks hold this number, so a late result of an earlier refresh is dropped even when the
    // address is the same, as after a ratio change.
    const quint64 generation = ++m_generation;
    if (m_fallback) {
        // Deferred deletion keeps the nested image valid if this refresh was set off from one of
        // its own signals.
        m_fallback->deleteLater();
        m_fallback = nullptr;
    }
    if (m_errorView)
        m_errorView->hide();
    const QString address = m_options.address;
    if (address.isEmpty()) {
        showFallback();
        return;
    }
    const double ratio = m_ratio.value_or(devicePixelRatioF());
    // The ratio is kept because painting must divide by the one the image was decoded for;
    // showEvent replaces it when the screen differs.
    m_ratio = ratio;
    auto onImage = [this, generation, address](const QImage& image, const QString&) {
        if (generation != m_generation)
            return;
        received(address, image);
    };
    if (isLocalPath(address)) {
        const QString path = localFilePath(address);
        if (!QFileInfo(path).isFile()) {
            showFallback();
            return;
        }
        // With an earlier image still on screen, the state stays as it is until the new result
        // arrives.
        if (m_image.isNull()) {
            showLoadingErrorView();
            setState(State::loading);
        }
        ImageCache::decodeFile(path, decodeBoundOf(m_options, true, ratio), this, onImage);
        return;
    }
    // The previous image stays on screen while a new address loads; the shimmer shows only when
    // there is none.
    if (m_image.isNull() && showLoadingErrorView()) {
        setState(State::loading);
    } else if (m_image.isNull()) {
        // The placeholder is made once and reused, with sides of at least 1 even when the options
        // give no size.
        if (!m_placeholder) {
            m_placeholder = new ShimmerPlaceholder(std::max(1.0, m_options.width), std::max(1.0, m_options.height), this);
            m_placeholder->move(0, 0);
        }
        m_placeholder->show();
        setState(State::loading);
    }
    widgetImageCache().load(address, decodeBoundOf(m_options, false, ratio), this, onImage);
}

void AppCachedImage::received(const QString& forAddress, const QImage& image)
{
    if (forAddress != m_options.address)
        return;
    if (m_placeholder)
        m_placeholder->hide();
    // A null image is how a failed load arrives; the old picture is dropped too, so it cannot pass
    // for the new address.
    if (image.isNull()) {
        m_image = QImage();
        showFallback();
        return;
    }
    m_image = image;
    if (m_errorView && m_options.errorViewWhileLoading)
        m_errorView->hide();
    setState(State::image);
    update();
}

bool AppCachedImage::showLoadingErrorView()
{
    if (!m_options.errorViewWhileLoading || !m_errorView)
        return false;
    m_errorView->setGeometry(rect());
    m_errorView->show();
    return true;
}

void AppCachedImage::showFallback()
{
    if (m_placeholder)
        m_placeholder->hide();
    m_image = QImage();
    const QString fallback = m_options.fallbackAddress.trimmed();
    // A fallback equal to the address that just failed is passed over.
    if (!fallback.isEmpty() && fallback != m_options.address) {
        Options nested = m_options;
        nested.address = fallback;
        // Clearing the fallback in the copy ends the chain after one nested image, which then goes
        // on to the error view or icon itself.
        nested.fallbackAddress.clear();
        // The nested image takes over the error view.
        QWidget* errorView = m_errorView;
        // Given up here so that this widget's resizes and refreshes no longer touch a view the
        // nested image now owns.
        m_errorView = nullptr;
        m_fallback = new AppCachedImage(nested, errorView, this);
        // An image sized after it was made (a box that keeps its shape) gives its fallback its size.
        m_fallback->setFixedSize(size());
        m_fallback->move(0, 0);
        m_fallback->show();
        // A nested change is announced with this widget's own state, so listeners may get
        // fallbackAddress repeatedly and should look at fallbackImage() for the details.
        connect(m_fallback, &AppCachedImage::stateChanged, this, [this] { Q_EMIT stateChanged(m_state); });
        setState(State::fallbackAddress);
        update();
        return;
    }
    if (m_errorView) {
        m_errorView->setGeometry(rect());
        m_errorView->show();
        setState(State::errorView);
    } else {
        setState(State::defaultError);
    }
    update();
}

void AppCachedImage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A different pixel ratio (another screen) needs another decode.
    if (m_ratio && std::abs(*m_ratio - devicePixelRatioF()) > 1e-6 && m_state == State::image) {
        m_ratio = devicePixelRatioF();
        refresh();
    }
}

void AppCachedImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_errorView)
        m_errorView->setGeometry(rect());
    if (m_fallback)
        m_fallback->setFixedSize(size());
}

void AppCachedImage::paintEvent(QPaintEvent*)
{
    // In these states a child widget covers the box, so nothing is painted beneath it.
    if (m_state == State::fallbackAddress || m_state == State::errorView)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double radius = m_options.radius.value_or(AppRadius::card());
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    p.setClipPath(clip);
    if (m_state == State::defaultError) {
        const AppThemeData theme = AppTheme::installed();
        p.fillRect(rect(), QColor::fromRgba(theme.scheme.surfaceContainerHighest));
        // The icon scales with the width from the options but is centred in the actual widget: a
        // width of 200 gives a side of 60.
        const double side = 0.3 * m_options.width;
        const QRectF icon(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
        AppIcon::paint(p, icon, QStringLiteral("image_not_supported_outlined"),
                       QColor::fromRgba(theme.scheme.onSurfaceVariant));
        return;
    }
    if (m_options.background)
        p.fillRect(rect(), *m_options.background);
    if (m_image.isNull())
        return;
    // Converts decoded pixels back to logical units: 320 pixels at ratio 2 count as 160. Without
    // this, scaleDown and none would treat the picture as twice its intended size.
    const QSizeF logical = QSizeF(m_image.size()) / m_ratio.value_or(1.0);
    p.drawImage(fitted(logical, QRectF(rect()), m_options.fit.value_or(ImageFit::scaleDown)), m_image);
}

} // namespace tarvo

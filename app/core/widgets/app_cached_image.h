#pragma once

#include "core/widgets/image_cache.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tarvo {

class ShimmerPlaceholder;

// How an image fills its box.
enum class ImageFit { contain, cover, fill, fitWidth, fitHeight, none, scaleDown };

// The one image element for thumbnails and artwork: a local file or a network image (through the
// image cache), decoded no larger than shown, with a shimmer while loading and a fallback chain:
// one fallback address, then the error view, then the default error view.
class AppCachedImage : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, image, fallbackAddress, errorView, defaultError };

    struct Options {
        QString address;
        double width = 0;
        double height = 0;
        std::optional<ImageFit> fit;
        std::optional<QColor> background;
        std::optional<double> radius;
        QString fallbackAddress;
        // The error view stands in while the image loads, instead of the shimmer: a picture's
        // placeholder that says what the picture is.
        bool errorViewWhileLoading = false;
        // The box the picture is decoded into, whatever size it is shown at: rows of many
        // pictures keep each one's memory bounded. Without it the picture is decoded at the size
        // shown.
        std::optional<QSize> decodeSize;
    };

    // The error view, when given, is owned by the image.
    explicit AppCachedImage(Options options, QWidget* errorView = nullptr, QWidget* parent = nullptr);

    static bool isLocalPath(const QString& text);
    static QString localFilePath(const QString& address);
    static std::optional<int> boundedCacheDimension(double logical, double devicePixelRatio);
    // The bound a network image is decoded at: one dimension only.
    static DecodeBound networkBound(double width, double height, double devicePixelRatio);
    static DecodeBound localBound(double width, double height, double devicePixelRatio);
    // The bound the options decode at, on a screen of the given pixel ratio.
    static DecodeBound decodeBoundOf(const Options& options, bool local, double devicePixelRatio);

    void setAddress(const QString& address);
    const Options& options() const { return m_options; }
    State state() const { return m_state; }
    QImage image() const { return m_image; }
    // The nested image of the fallback address, while the chain shows it.
    AppCachedImage* fallbackImage() const { return m_fallback; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // The state changed (loading, image shown, fallback, error view).
    void stateChanged(tarvo::AppCachedImage::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void showFallback();
    // Shows the error view while loading, when the options ask for it; whether it did.
    bool showLoadingErrorView();
    void setState(State state);
    void received(const QString& forAddress, const QImage& image);

    Options m_options;
    QPointer<QWidget> m_errorView;
    QPointer<ShimmerPlaceholder> m_placeholder;
    QPointer<AppCachedImage> m_fallback;
    QImage m_image;
    State m_state = State::loading;
    std::optional<double> m_ratio;
    quint64 m_generation = 0;
};

} // namespace tarvo

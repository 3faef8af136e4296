#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QImage>
#include <QLabel>
#include <QPointF>
#include <QTimer>
#include <QWidget>

class QDialog;
class QLabel;
class QScrollArea;
class QToolButton;

class QVariantAnimation;

namespace tarvo {

// A filmstrip square: the picture at 80 % opacity, or the current one at full opacity inside a 2 px
// frame in the brand colour, easing between the two over 200 ms. Painted by itself rather than
// through an opacity effect, since the strip already lies in the fading controls' one.
class ImageViewerThumb : public QLabel {
public:
    static constexpr int kChangeMs = 200;

    ImageViewerThumb(QColor frame, QWidget* parent);
    void setCurrent(bool current, bool animate);
    // 0.8 for the others and 1.0 for the current one, once eased.
    double shownOpacity() const { return 0.8 + 0.2 * m_shown; }
    // How strongly the frame shows: 0 none, 1 the whole brand colour.
    double frameStrength() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_frame;
    QVariantAnimation* m_change;
    double m_shown = 0.0;
    bool m_current = false;
};

// The viewer of a downloaded picture, or of several paged through: zoom and pan, keys, chrome that
// hides 3 s after the last activity. Pictures are decoded by QImageReader within its allocation
// limit; a file it cannot read (an SVG among them) shows the failure view.
class ImageViewerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.1;
    static constexpr double kMaxScale = 10.0;
    static constexpr int kHideMs = 3000;

    ImageViewerScreen(DownloadEntity download, QList<DownloadEntity> carousel, QWidget* parent = nullptr);

    int currentIndex() const { return m_index; }
    int count() const { return int(m_images.size()); }
    bool isCarousel() const { return m_images.size() > 1; }
    const DownloadEntity& currentDownload() const { return m_images.at(m_index); }
    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    bool imageFailed() const { return m_image.isNull(); }
    bool chromeVisible() const { return m_chromeVisible; }
    // How long until the bars hide, in milliseconds (-1 while they do not wait to).
    int chromeHidesIn() const { return m_hideTimer.remainingTime(); }

    void zoomIn();
    void zoomOut();
    void resetZoom();
    // Scales by `factor` within the limits, keeping the point `at` of the window where it is.
    void zoomAbout(const QPointF& at, double factor);
    void goTo(int index);
    // How far a drag has moved the pages (none when no swipe is under way).
    std::optional<double> swipeOffset() const { return m_swipe; }
    // True while the pages slide from one picture to the next.
    bool paging() const { return m_leavingIndex >= 0; }
    // The information dialog of the image shown now; it closes by its button or a click outside.
    QDialog* showInformation();
    // The strip of thumbnails of a carousel (none for one image).
    QScrollArea* filmstrip() const { return m_strip; }
    bool handleKey(int key, const QString& text, bool autoRepeat = false);

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // Every text shown, read again in the language just chosen.
    void retranslate();
    void loadCurrent();
    void refreshChrome();
    void showChrome();
    QRectF imageRect() const;
    QRectF pageRect() const;
    void buildFilmstrip(QWidget* parent);
    void markFilmstrip();
    void placeBottom();
    bool swipes() const;
    // 1 when the pages run left to right, -1 when they follow a right-to-left reading.
    int forward() const;
    int swipeNeighbour(double dx) const;
    void swipeTo(double dx);
    void endSwipe();
    void pageTo(int index, double startProgress);

    QList<DownloadEntity> m_images;
    int m_index = 0;
    QImage m_image;
    double m_scale = 1.0;
    QPointF m_offset;
    bool m_chromeVisible = true;
    std::optional<QPointF> m_dragFrom;
    bool m_dragged = false;
    QTimer m_hideTimer;
    QWidget* m_top = nullptr;
    QWidget* m_bottom = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_counter = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QScrollArea* m_strip = nullptr;
    QList<ImageViewerThumb*> m_thumbs;
    // A horizontal drag of an unzoomed carousel page: how far it has moved the pages, and the
    // neighbour it brings into view.
    std::optional<double> m_swipe;
    double m_swipeDrag = 0.0;
    QImage m_neighbour;
    int m_neighbourIndex = -1;
    QList<QPair<qint64, double>> m_swipeTrail;
    QVariantAnimation* m_swipeBack = nullptr;
    // The picture paged away from, sliding out while the new one slides in.
    QImage m_leaving;
    int m_leavingIndex = -1;
    QRectF m_leavingRect;
    int m_pageDirection = 0;
    double m_pageProgress = 1.0;
    QVariantAnimation* m_paging = nullptr;
};

} // namespace tarvo

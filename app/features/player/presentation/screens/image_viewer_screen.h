#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>

class QDialog;
class QLabel;
class QScrollArea;
class QToolButton;

class QVariantAnimation;

namespace tarvo {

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

    void zoomIn();
    void zoomOut();
    void resetZoom();
    void goTo(int index);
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
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void loadCurrent();
    void refreshChrome();
    void showChrome();
    QRectF imageRect() const;
    QRectF pageRect() const;
    void buildFilmstrip(QWidget* parent);
    void markFilmstrip();
    void placeBottom();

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
    QList<QLabel*> m_thumbs;
    // The picture paged away from, sliding out while the new one slides in.
    QImage m_leaving;
    QRectF m_leavingRect;
    int m_pageDirection = 0;
    double m_pageProgress = 1.0;
    QVariantAnimation* m_paging = nullptr;
};

} // namespace tarvo

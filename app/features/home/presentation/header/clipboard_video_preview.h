#pragma once

#include "features/downloads/domain/entities/video_preview.h"

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
class QToolButton;

namespace tarvo {

class AppCachedImage;

// The compact card that stands in place of the URL field while the field holds a link whose
// preview is known: thumbnail, title, platform and short address, and a button that clears the
// field. It only shows; the command bar decides when.
class ClipboardVideoPreview : public QFrame {
    Q_OBJECT
public:
    ClipboardVideoPreview(VideoPreview preview, int height, std::function<void()> onClear, QWidget* parent = nullptr);

    // The address without scheme, port, user, fragment and a leading "www."; the path unless it is
    // only "/", and the query. A text that is no address with a host comes back unchanged.
    static QString compactUrl(const QString& address);
    // Where the thumbnail falls back to after the preview's own image: YouTube's standard image
    // of the item; empty when there is none to try.
    static QString fallbackThumbnailUrl(const VideoPreview& preview);
    // Where YouTube's standard images are fetched from ("https://i.ytimg.com"); tests point it at
    // their own server.
    static void setYouTubeThumbnailOrigin(const QString& origin);

    const VideoPreview& preview() const { return m_preview; }
    const QString& titleText() const { return m_titleText; }
    const QString& detailText() const { return m_detailText; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QToolButton* clearButton() const { return m_clear; }
    // The network image; none when the preview has no thumbnail (the platform placeholder shows).
    AppCachedImage* thumbnail() const { return m_thumbnail; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    VideoPreview m_preview;
    QString m_titleText;
    QString m_detailText;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QToolButton* m_clear = nullptr;
    AppCachedImage* m_thumbnail = nullptr;
};

} // namespace tarvo

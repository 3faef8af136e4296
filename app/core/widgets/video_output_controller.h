#pragma once

#include "core/platform/shell_media_player.h"
#include "core/platform/video_output_configuration.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

#include <QWidget>
struct mpv_render_context;

namespace tarvo {

class MpvPlayer;

// How the picture fits its box.
enum class VideoFit { contain, cover, fill, fitWidth, fitHeight, none, scaleDown };

// Where a picture of the given size is drawn in a box under a fit, both in the same pixels: centred,
// and reaching past the box (to be cut at its edges) when the fit covers it or keeps a larger
// native size. Empty when the picture or the box is.
QRect videoPictureRect(VideoFit fit, const QSize& picture, const QSize& box);

// Draws one player's video: with hardware output through OpenGL in a QOpenGLWidget, without it
// through the engine's software renderer into an image. The texture is rendered at the size last
// asked for (none: the video's own size) and drawn into the view under the fit last set. The
// render context goes before the player's engine does.
class VideoOutputController : public QObject {
    Q_OBJECT
public:
    VideoOutputController(std::shared_ptr<ShellMediaPlayer> player, VideoOutputConfiguration configuration, QObject* parent = nullptr);
    ~VideoOutputController() override;

    std::shared_ptr<ShellMediaPlayer> player() const { return m_player; }
    const VideoOutputConfiguration& configuration() const { return m_configuration; }

    // The render size in pixels; none returns to the video's own size. Fails once the player is
    // disposed.
    virtual QCoro::Task<> setSize(std::optional<QSize> size);
    std::optional<QSize> requestedSize() const { return m_size; }
    // The size frames are rendered at now.
    QSize renderSize() const;
    // How the view draws the rendered picture into itself.
    void setFit(VideoFit fit);
    VideoFit fit() const { return m_fit; }

    // The view that shows the video; one per controller, owned by the parent given.
    QWidget* createView(QWidget* parent);
    QWidget* view() const { return m_view; }
    bool hasFirstFrame() const { return m_firstFrame; }
    // Whether the engine can hand its frames to the view: true once the view's render context was
    // made (or could not be), which for OpenGL output is when the view is first shown.
    bool outputReady() const { return m_outputReady; }
    // The last frame of the software output (null with OpenGL output).
    const QImage& softwareFrame() const { return m_frame; }

Q_SIGNALS:
    void firstFrameRendered();
    void outputBecameReady();
    void frameRendered();

private:
    friend class MpvOpenGlView;
    friend class MpvSoftwareView;
    void releaseRenderContext();
    void noteOutputReady();
    void renderSoftwareFrame();
    void noteFrame();

    std::shared_ptr<ShellMediaPlayer> m_player;
    MpvPlayer* m_mpv = nullptr;
    VideoOutputConfiguration m_configuration;
    std::optional<QSize> m_size;
    VideoFit m_fit = VideoFit::contain;
    QPointer<QWidget> m_view;
    mpv_render_context* m_render = nullptr;
    QImage m_frame;
    bool m_firstFrame = false;
    bool m_outputReady = false;
    bool m_renderQueued = false;
};

} // namespace tarvo

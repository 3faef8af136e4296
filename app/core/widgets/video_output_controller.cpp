/*
 * Connects a media engine's render API to a widget, either through OpenGL or through an image
 * filled in software. The controller owns the single render context, and the view it creates
 * paints from it, so both reach it through the controller's m_render. New frames are announced by
 * the engine's update callback, which only queues work on the receiving object: a repaint in the
 * hardware case, a render into m_frame followed by a repaint in the software case. The render
 * context has to be released before the engine, the controller or the OpenGL view goes away.
 */
#include "core/widgets/video_output_controller.h"

#include "core/platform/mpv_library.h"
#include "core/platform/mpv_player.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>

#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <cmath>
#include <stdexcept>

namespace tarvo {

namespace {

// Looks the name up in whichever context is current on the calling thread, and yields null when
// there is none. The render context is therefore created from initializeGL, where the widget's
// context is current.
void* glProcAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(QByteArray(name))) : nullptr;
}

} // namespace

// Places the picture centred in the box, in the unit the caller uses for both sizes; an empty size
// on either side gives an empty rectangle. For a 1920x1080 picture in a 1000x1000 box, contain
// gives 1000x562 at top 219, while cover gives 1777x1000 at left -388, so callers must accept a
// rectangle that reaches outside the box.
QRect videoPictureRect(VideoFit fit, const QSize& picture, const QSize& box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    QSize drawn = picture;
    switch (fit) {
    case VideoFit::contain: drawn = picture.scaled(box, Qt::KeepAspectRatio); break;
    case VideoFit::cover: drawn = picture.scaled(box, Qt::KeepAspectRatioByExpanding); break;
    case VideoFit::fill: drawn = box; break;
    case VideoFit::fitWidth:
        drawn = QSize(box.width(), int(std::lround(double(picture.height()) * box.width() / picture.width())));
        break;
    case VideoFit::fitHeight:
        drawn = QSize(int(std::lround(double(picture.width()) * box.height() / picture.height())), box.height());
        break;
    case VideoFit::none: break;
    case VideoFit::scaleDown:
        // Only shrinks: a picture that fits in both directions keeps its own size, as with none.
        if (picture.width() > box.width() || picture.height() > box.height())
            drawn = picture.scaled(box, Qt::KeepAspectRatio);
        break;
    }
    return QRect(QPoint((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn);
}

// The software output: the engine renders into an image that is painted scaled to the view.
class MpvSoftwareView : public QWidget {
public:
    MpvSoftwareView(VideoOutputController* controller, QWidget* parent) : QWidget(parent), m_controller(controller)
    {
        // Qt no longer clears the background before painting, so paintEvent has to cover the whole
        // widget itself, which its black fill does.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!m_controller)
            return;
        const QImage& frame = m_controller->softwareFrame();
        if (frame.isNull())
            return;
        // In device pixels, so that the native size is the frame's own pixels.
        const qreal ratio = devicePixelRatioF();
        // The fit is worked out in device pixels and divided back for the painter. At ratio 2 a
        // 400x300 widget is an 800x600 box; a 640x360 frame with fit none lands at (80,120) there
        // and is painted at (40,60), 320x180 in widget units.
        const QRect target = videoPictureRect(m_controller->fit(), frame.size(), (QSizeF(size()) * ratio).toSize());
        painter.drawImage(QRectF(QPointF(target.topLeft()) / ratio, QSizeF(target.size()) / ratio), frame);
    }

private:
    QPointer<VideoOutputController> m_controller;
};

// The hardware output: the engine draws with OpenGL into a framebuffer of the render size, which
// is scaled onto the widget.
class MpvOpenGlView : public QOpenGLWidget {
public:
    MpvOpenGlView(VideoOutputController* controller, QWidget* parent) : QOpenGLWidget(parent), m_controller(controller) {}
    ~MpvOpenGlView() override
    {
        // Freeing the render context and the framebuffer both need this widget's OpenGL context to
        // be current.
        makeCurrent();
        if (m_controller)
            m_controller->releaseRenderContext();
        m_fbo.reset();
        doneCurrent();
    }

    // Lets the controller free the render context while the widget lives on; later paints then
    // show only black.
    void release()
    {
        makeCurrent();
        if (m_controller)
            m_controller->releaseRenderContext();
        doneCurrent();
    }

protected:
    void initializeGL() override
    {
        if (m_controller)
            createRenderContext();
        // Ready even without a context: the engine then opens the file without a picture, which
        // is all it could do later as well.
        if (m_controller)
            m_controller->noteOutputReady();
    }

    void createRenderContext()
    {
        // Returning here or on a failed creation leaves m_render null, which paintGL takes as
        // nothing to draw.
        if (!m_controller->m_mpv || !m_controller->m_mpv->handle())
            return;
        mpv_opengl_init_params gl{glProcAddress, nullptr};
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpvApi().render_context_create(&m_controller->m_render, m_controller->m_mpv->handle(), params) < 0) {
            m_controller->m_render = nullptr;
            return;
        }
        mpvApi().render_context_set_update_callback(
            m_controller->m_render,
            [](void* context) {
                auto* view = static_cast<MpvOpenGlView*>(context);
                // The engine may call from its own threads, where a widget must not be touched, so
                // the repaint is queued to the view's thread.
                QMetaObject::invokeMethod(view, [view] { view->update(); }, Qt::QueuedConnection);
            },
            this);
    }

    void paintGL() override
    {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        if (!m_controller || !m_controller->m_render)
            return;
        // A repaint without a new frame draws the same one again.
        mpvApi().render_context_update(m_controller->m_render);
        // Until a size is requested or the video's size is known, the picture is rendered at the
        // widget's size in device pixels.
        const QSize target = m_controller->renderSize().isEmpty() ? size() * devicePixelRatioF() : m_controller->renderSize();
        if (!m_fbo || m_fbo->size() != target)
            m_fbo = std::make_unique<QOpenGLFramebufferObject>(target);
        mpv_opengl_fbo fbo{int(m_fbo->handle()), target.width(), target.height(), 0};
        int flip = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo}, {MPV_RENDER_PARAM_FLIP_Y, &flip}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpvApi().render_context_render(m_controller->m_render, params);
        const QSize box = size() * devicePixelRatioF();
        // A destination reaching past the framebuffer is cut at its edges, at the same scale.
        const QRect destination = videoPictureRect(m_controller->fit(), target, box);
        // The framebuffer's rows run bottom-up: flipping the target rectangle draws it upright.
        QOpenGLFramebufferObject::blitFramebuffer(nullptr, QRect(destination.left(), box.height() - destination.bottom() - 1,
                                                                 destination.width(), destination.height()),
                                                  m_fbo.get(), QRect(QPoint(0, target.height()), QPoint(target.width(), 0)),
                                                  GL_COLOR_BUFFER_BIT, GL_LINEAR);
        QOpenGLFramebufferObject::bindDefault();
        m_controller->noteFrame();
    }

private:
    QPointer<VideoOutputController> m_controller;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
};

// m_mpv is taken from m_player because the parameter has already been moved from, so m_player must
// be declared before m_mpv. A player of another type leaves m_mpv null, and no render context is
// then created.
VideoOutputController::VideoOutputController(std::shared_ptr<ShellMediaPlayer> player, VideoOutputConfiguration configuration, QObject* parent)
    : QObject(parent), m_player(std::move(player)), m_mpv(dynamic_cast<MpvPlayer*>(m_player.get())), m_configuration(std::move(configuration))
{
    if (m_mpv) {
        // The engine refuses to go while a render context is bound to it.
        connect(m_mpv, &MpvPlayer::aboutToDispose, this, [this] {
            // An OpenGL view must make its context current first, so it frees through release().
            // The direct connection gets this done before the signal returns to the player.
            if (auto* gl = dynamic_cast<MpvOpenGlView*>(m_view.data()))
                gl->release();
            else
                releaseRenderContext();
        }, Qt::DirectConnection);
        if (!m_mpv->isDisposed()) {
            // The task starts at once and goes on after its handle is dropped, so the constructor
            // neither waits for the property nor hears of a failure.
            QCoro::Task<> deciding = m_mpv->setEngineProperty(QStringLiteral("hwdec"), m_configuration.hwdec);
            Q_UNUSED(deciding);
        }
    }
}

VideoOutputController::~VideoOutputController()
{
    if (auto* gl = dynamic_cast<MpvOpenGlView*>(m_view.data()))
        gl->release();
    // Covers the software output; after an OpenGL release m_render is already null and this does
    // nothing.
    releaseRenderContext();
}

// Can be called repeatedly. The callback is removed first because it holds a raw pointer to the
// view or the controller. With the OpenGL output the caller must have made the view's context
// current.
void VideoOutputController::releaseRenderContext()
{
    if (m_render) {
        mpvApi().render_context_set_update_callback(m_render, nullptr, nullptr);
        mpvApi().render_context_free(m_render);
        m_render = nullptr;
    }
}

// Runs to its end without suspending; the exception for a missing or disposed player reaches
// whoever awaits the task. No size, or an empty one, goes back to the video's own size.
QCoro::Task<> VideoOutputController::setSize(std::optional<QSize> size)
{
    if (!m_player || m_player->isDisposed())
        throw std::runtime_error("Player has been disposed");
    m_size = size;
    if (m_view)
        m_view->update();
    // The software view only paints the stored image, so a new size needs a new render; the OpenGL
    // view renders again in its repaint.
    if (!m_configuration.hardwareAcceleration)
        renderSoftwareFrame();
    co_return;
}

void VideoOutputController::setFit(VideoFit fit)
{
    if (fit == m_fit)
        return;
    m_fit = fit;
    if (m_view)
        m_view->update();
}

// A requested size wins over the video's. An empty result means neither is known: the OpenGL view
// then uses its own size, and the software path skips the frame.
QSize VideoOutputController::renderSize() const
{
    if (m_size && !m_size->isEmpty())
        return *m_size;
    if (m_player && m_player->videoWidth() > 0 && m_player->videoHeight() > 0)
        return QSize(m_player->videoWidth(), m_player->videoHeight());
    return {};
}

// While a view exists it is returned again and the parent is ignored. The software context needs
// no OpenGL and is created right here, so outputBecameReady is emitted before this returns; the
// hardware view reports ready from initializeGL.
QWidget* VideoOutputController::createView(QWidget* parent)
{
    if (m_view)
        return m_view;
    if (m_configuration.hardwareAcceleration) {
        m_view = new MpvOpenGlView(this, parent);
        return m_view;
    }
    m_view = new MpvSoftwareView(this, parent);
    if (m_mpv && m_mpv->handle()) {
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpvApi().render_context_create(&m_render, m_mpv->handle(), params) < 0) {
            m_render = nullptr;
        } else {
            mpvApi().render_context_set_update_callback(
                m_render,
                [](void* context) {
                    auto* self = static_cast<VideoOutputController*>(context);
                    QMetaObject::invokeMethod(self, [self] { self->renderSoftwareFrame(); }, Qt::QueuedConnection);
                },
                this);
        }
    }
    noteOutputReady();
    return m_view;
}

void VideoOutputController::noteOutputReady()
{
    if (m_outputReady)
        return;
    // Set before the signal, so a slot that leads back here cannot cause a second emission.
    m_outputReady = true;
    Q_EMIT outputBecameReady();
}

void VideoOutputController::renderSoftwareFrame()
{
    // A call queued by the callback can arrive after the context was released.
    if (!m_render)
        return;
    mpvApi().render_context_update(m_render);
    QSize target = renderSize();
    if (target.isEmpty())
        return;
    if (m_frame.size() != target)
        m_frame = QImage(target, QImage::Format_RGBX8888);
    int size[2] = {target.width(), target.height()};
    // The engine writes straight into the image's memory, so it needs the real row length in
    // bytes. Its rgb0 format matches RGBX8888: red, green, blue and one unused byte per pixel.
    size_t stride = size_t(m_frame.bytesPerLine());
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("rgb0")},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, m_frame.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpvApi().render_context_render(m_render, params) < 0)
        return;
    if (m_view)
        m_view->update();
    noteFrame();
}

// The OpenGL view can paint before any video is known, so the first frame counts only once the
// player reports a width. frameRendered follows on each call, including repaints that show the
// same frame again.
void VideoOutputController::noteFrame()
{
    if (!m_firstFrame && m_player && m_player->videoWidth() > 0) {
        m_firstFrame = true;
        Q_EMIT firstFrameRendered();
    }
    Q_EMIT frameRendered();
}

} // namespace tarvo

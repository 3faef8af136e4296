/*
 * Sizes a video texture to the box that shows it and holds the display awake during playback. In
 * adaptive mode, changes of box, source size, fit or mode meet in scheduleResize, which computes a
 * target, drops it when it barely differs from the last one scheduled, and otherwise starts a
 * delayed call that ends in a request to the controller. Two counters guard the asynchronous
 * steps: the resize generation outdates timers and replies, the binding generation outdates
 * signals from an earlier binding.
 */
#include "core/widgets/adaptive_video_output.h"

#include "core/platform/display_sleep_inhibitor.h"

#include "core/widgets/video_output_controller.h"

#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

constexpr double kMaxSide = 8192.0;

bool usable(double value) { return std::isfinite(value) && value > 0; }

// Both sides must lie within the tolerance: against 1280x720, 1290x700 is near, while 1304x720 is
// not, being exactly 24 wider. With no earlier size nothing is near, so a first request passes.
bool nearSize(const QSize& a, const std::optional<QSize>& b)
{
    return b && std::abs(a.width() - b->width()) < AdaptiveVideoOutput::kTolerance &&
           std::abs(a.height() - b->height()) < AdaptiveVideoOutput::kTolerance;
}

// Rounds up to an even number: 640.2 becomes 641, then 642. The clamp comes before the conversion
// to int, and since the upper limit is itself even, rounding up cannot exceed it.
int evenSide(double side)
{
    const int whole = int(std::ceil(std::clamp(side, 2.0, kMaxSide)));
    return whole % 2 == 0 ? whole : whole + 1;
}

} // namespace

QSize calculateAdaptiveVideoOutputSize(VideoFit fit, QSizeF box, QSizeF source, double ratio)
{
    if (!usable(box.width()) || !usable(box.height()) || !usable(ratio))
        return {};
    // From here on the sizes are device pixels. A box of 800x600 at ratio 1.5 gives 1200x900; a
    // 1920x1080 source then has scales 0.625 and 0.833, so contain yields 1200x675, made even as
    // 1200x676, and cover yields 1600x900.
    double width = box.width() * ratio;
    double height = box.height() * ratio;
    if (usable(source.width()) && usable(source.height())) {
        const double horizontal = width / source.width();
        const double vertical = height / source.height();
        double scale = 1.0;
        switch (fit) {
        case VideoFit::contain:
        case VideoFit::scaleDown:
        // Fill also keeps the source's proportions here, because one scale serves both sides.
        case VideoFit::fill: scale = std::min(horizontal, vertical); break;
        case VideoFit::cover: scale = std::max(horizontal, vertical); break;
        case VideoFit::fitWidth: scale = horizontal; break;
        case VideoFit::fitHeight: scale = vertical; break;
        case VideoFit::none: scale = 1.0; break;
        }
        // Enlarging the texture would add no detail: a 640x360 source in a 1200x900 box stays
        // 640x360.
        scale = std::min(scale, 1.0);
        width = source.width() * scale;
        height = source.height() * scale;
    }
    // One factor shrinks both sides so the proportions survive: 16384x4096 is halved to 8192x2048.
    if (width > kMaxSide || height > kMaxSide) {
        const double factor = std::min({kMaxSide / width, kMaxSide / height, 1.0});
        width *= factor;
        height *= factor;
    }
    return QSize(evenSide(width), evenSide(height));
}

AdaptiveVideoOutput::AdaptiveVideoOutput(VideoOutputController* controller, VideoFit fit, bool adaptive, QWidget* parent,
                                         std::shared_ptr<Clock> clock)
    : QWidget(parent), m_controller(controller), m_fit(fit), m_adaptive(adaptive), m_clock(std::move(clock))
{
    m_awake = new DisplaySleepInhibitor(QStringLiteral("Playing a video"), QDBusConnection::sessionBus(), std::nullopt, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_controller) {
        m_controller->setFit(m_fit);
        m_video = m_controller->createView(this);
        layout->addWidget(m_video);
        // A view handed over from another surface comes hidden: a layout keeps a hidden child hidden.
        m_video->show();
    }
    bindSourceSize();
}

AdaptiveVideoOutput::~AdaptiveVideoOutput()
{
    *m_alive = false;
    // The connections are cut while the members still exist; the QObject base would drop them only
    // after these members were destroyed.
    ++m_resizeGeneration;
    cancelTimer();
    unbindSourceSize();
}

void AdaptiveVideoOutput::cancelTimer() { m_timer.reset(); }

void AdaptiveVideoOutput::bindSourceSize()
{
    ++m_bindingGeneration;
    m_sourceWidth = 0;
    m_sourceHeight = 0;
    if (!m_controller || !m_controller->player())
        return;
    ShellMediaPlayer* player = m_controller->player().get();
    m_sourceConnections << connect(player, &ShellMediaPlayer::playingChanged, this, &AdaptiveVideoOutput::updateDisplayAwake);
    m_sourceWidth = player->videoWidth();
    m_sourceHeight = player->videoHeight();
    // The handlers keep the number of their own binding, so one left from an earlier binding does
    // nothing even if it still runs.
    const int binding = m_bindingGeneration;
    m_sourceConnections << connect(player, &ShellMediaPlayer::videoWidthChanged, this, [this, binding](int width) {
        if (binding != m_bindingGeneration || width == m_sourceWidth)
            return;
        m_sourceWidth = width;
        // Width and height arrive as separate signals, so a new video may pass through a mixed
        // size such as 1920x0. The delay lets the second signal replace the target made from the
        // first.
        scheduleResize();
    });
    m_sourceConnections << connect(player, &ShellMediaPlayer::videoHeightChanged, this, [this, binding](int height) {
        if (binding != m_bindingGeneration || height == m_sourceHeight)
            return;
        m_sourceHeight = height;
        scheduleResize();
    });
}

void AdaptiveVideoOutput::unbindSourceSize()
{
    ++m_bindingGeneration;
    for (const auto& connection : std::exchange(m_sourceConnections, {}))
        disconnect(connection);
}

void AdaptiveVideoOutput::updateDisplayAwake()
{
    const std::shared_ptr<ShellMediaPlayer> player = m_controller ? m_controller->player() : nullptr;
    // A hidden output releases the display even if its player goes on playing, which is why show
    // and hide events come here as well as the playing signal.
    m_awake->setHeld(isVisible() && player && !player->isDisposed() && player->playing());
}

bool AdaptiveVideoOutput::keepsDisplayAwake() const
{
    return m_awake->held();
}

void AdaptiveVideoOutput::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateDisplayAwake();
}

void AdaptiveVideoOutput::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateDisplayAwake();
}

void AdaptiveVideoOutput::setInputs(VideoOutputController* controller, VideoFit fit, bool adaptive)
{
    if (controller != m_controller) {
        // Replies still due from the old controller become stale, and forgetting both sizes keeps
        // the next schedule from being skipped because the old controller already had that size.
        ++m_resizeGeneration;
        cancelTimer();
        unbindSourceSize();
        m_lastScheduled.reset();
        m_lastApplied.reset();
        m_automaticRequested = false;
        if (m_video)
            m_video->hide();
        m_controller = controller;
        m_video = controller ? controller->createView(this) : nullptr;
        if (m_video) {
            layout()->addWidget(m_video);
            m_video->show();
        }
        bindSourceSize();
        updateDisplayAwake();
    }
    const bool changed = fit != m_fit || adaptive != m_adaptive;
    m_fit = fit;
    m_adaptive = adaptive;
    if (m_controller)
        m_controller->setFit(fit);
    if (changed)
        scheduleResize();
}

void AdaptiveVideoOutput::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Until the window has a native handle, the widget's own ratio stands in.
    const double ratio = window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio() : devicePixelRatioF();
    layoutBox(QSizeF(event->size()), ratio);
}

void AdaptiveVideoOutput::layoutBox(std::optional<QSizeF> box, double devicePixelRatio)
{
    const bool bounded = box && std::isfinite(box->width()) && std::isfinite(box->height());
    if (!bounded) {
        // Only the change from a known box to none has work to do; repeated unbounded layouts
        // leave the generation alone.
        if (m_viewport) {
            m_viewport.reset();
            m_lastScheduled.reset();
            ++m_resizeGeneration;
            cancelTimer();
        }
        return;
    }
    m_viewport = *box;
    m_ratio = devicePixelRatio;
    scheduleResize();
}

void AdaptiveVideoOutput::scheduleResize()
{
    if (!m_adaptive) {
        if (m_automaticRequested || !m_controller)
            return;
        // Set before the request so that further layouts do not repeat it. It is cleared by a
        // failure of this same request, by another controller or by a return to adaptive mode.
        m_automaticRequested = true;
        const int generation = ++m_resizeGeneration;
        cancelTimer();
        m_lastScheduled.reset();
        m_lastApplied.reset();
        QPointer<AdaptiveVideoOutput> self(this);
        // The lambda captures nothing and takes parameters instead: a coroutine keeps its
        // parameters in its own frame, while captures would vanish with the lambda object. The
        // QPointers show after the wait whether the widget still exists.
        auto request = [](QPointer<AdaptiveVideoOutput> self, QPointer<VideoOutputController> controller, int generation) -> QCoro::Task<> {
            try {
                if (!controller)
                    co_return;
                QCoro::Task<> sizing = controller->setSize(std::nullopt);
                co_await sizing;
            } catch (const std::exception&) {
                if (self && self->m_resizeGeneration == generation)
                    self->m_automaticRequested = false;
            }
        };
        QCoro::Task<> requesting = request(self, m_controller, generation);
        Q_UNUSED(requesting);
        return;
    }
    m_automaticRequested = false;
    if (!m_viewport)
        return;
    const QSize target = calculateAdaptiveVideoOutputSize(m_fit, *m_viewport, QSizeF(m_sourceWidth, m_sourceHeight), m_ratio);
    if (target.width() <= 0 || target.height() <= 0)
        return;
    // Comparing with the last scheduled size, not the previous target, lets small steps add up:
    // after 1200, widths of 1210 and 1220 are skipped, but 1224 passes. A skipped target leaves a
    // pending timer running.
    if (nearSize(target, m_lastScheduled))
        return;
    m_lastScheduled = target;
    // Each accepted target restarts the delay, so a quick series of layouts sends just its last
    // size.
    const int generation = ++m_resizeGeneration;
    cancelTimer();
    std::weak_ptr<bool> alive = m_alive;
    m_timer = m_clock->callAfter(kResizeDelay, this, [this, alive, target, generation] {
        // The lifetime check must come first, since reading the generation touches the widget.
        if (alive.expired() || generation != m_resizeGeneration)
            return;
        requestScheduled(target, generation);
    });
}

void AdaptiveVideoOutput::requestScheduled(QSize target, int generation)
{
    // The target may have returned to the applied size during the delay: with A applied, B
    // scheduled and then A again, nothing needs to be sent.
    if (nearSize(target, m_lastApplied) || !m_controller)
        return;
    QPointer<AdaptiveVideoOutput> self(this);
    auto request = [](QPointer<AdaptiveVideoOutput> self, QPointer<VideoOutputController> controller, QSize target,
                      int generation) -> QCoro::Task<> {
        bool ok = true;
        try {
            if (!controller)
                co_return;
            QCoro::Task<> sizing = controller->setSize(target);
            co_await sizing;
        } catch (const std::exception&) {
            ok = false;
        }
        // A newer schedule may have begun during the wait; its sizes must not be overwritten by
        // this older result.
        if (!self || self->m_resizeGeneration != generation)
            co_return;
        if (ok)
            self->m_lastApplied = target;
        else
            self->m_lastScheduled.reset(); // the next schedule tries again
    };
    QCoro::Task<> requesting = request(self, m_controller, target, generation);
    Q_UNUSED(requesting);
}

} // namespace tarvo

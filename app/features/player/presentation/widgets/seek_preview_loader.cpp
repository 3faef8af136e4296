/*
 * Turns a resting pointer into one decoded picture: hover() restarts the debounce timer, fetch()
 * numbers the request, and runRequest() awaits the grab and emits it. The generation counter ties
 * these together, since fetch() and leave() both raise it and so make older answers stale.
 */
#include "features/player/presentation/widgets/seek_preview_loader.h"

#include "core/logging/app_logger.h"
#include "features/player/data/thumbnail_preview_service.h"

#include <QPointer>

namespace tarvo {

SeekPreviewLoader::SeekPreviewLoader(std::shared_ptr<FFmpegDatasource> ffmpeg, QString path, bool hasVideo, QObject* parent)
    : QObject(parent), m_path(std::move(path))
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounce);
    connect(&m_debounce, &QTimer::timeout, this, &SeekPreviewLoader::fetch);
    // Without a service hover() never starts the timer, so no grab is ever made. The test reads
    // m_path because path was already moved from.
    if (!m_path.isEmpty() && hasVideo && !ThumbnailPreviewService::isAudioOnlyByExtension(m_path) && ffmpeg)
        m_service = std::make_unique<ThumbnailPreviewService>(std::move(ffmpeg));
}

SeekPreviewLoader::~SeekPreviewLoader()
{
    // A grab that resumes during dispose() still sees a live QPointer, so the raised generation
    // and the emptied queue keep it from emitting or starting another.
    ++m_generation;
    m_pending.reset();
    if (m_service)
        m_service->dispose();
}

void SeekPreviewLoader::hover(qint64 positionMs)
{
    m_hoverMs = positionMs;
    if (m_service)
        m_debounce.start();
}

void SeekPreviewLoader::leave()
{
    ++m_generation;
    m_pending.reset();
    m_hoverMs.reset();
    m_debounce.stop();
}

void SeekPreviewLoader::fetch()
{
    if (!m_service || !m_hoverMs)
        return;
    const Request request{++m_generation, *m_hoverMs};
    if (m_inFlight) {
        m_pending = request;
        return;
    }
    run(request);
}

void SeekPreviewLoader::run(Request request)
{
    QCoro::Task<> running = runRequest(request);
    Q_UNUSED(running);
}

QCoro::Task<> SeekPreviewLoader::runRequest(Request request)
{
    m_inFlight = true;
    ++m_requestsRun;
    QPointer<SeekPreviewLoader> self(this);
    std::optional<QByteArray> bytes;
    try {
        QCoro::Task<std::optional<QByteArray>> grabbing = m_service->getFrameAt(m_path, std::chrono::milliseconds(request.positionMs));
        bytes = co_await grabbing;
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("[VideoControls] Thumbnail extraction failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    m_inFlight = false;
    // With request 1 in flight, fetches 2 and 3 leave only 3 pending; answer 1 is dropped and 3
    // runs. A failed grab emits a null image.
    if (m_hoverMs && m_generation == request.generation) {
        QImage image;
        if (bytes)
            image.loadFromData(*bytes);
        Q_EMIT thumbnailReady(image);
    }
    if (std::optional<Request> next = std::exchange(m_pending, std::nullopt); next && next->generation == m_generation)
        run(*next);
}

} // namespace tarvo

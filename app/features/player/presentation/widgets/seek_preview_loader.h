#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

class FFmpegDatasource;
class ThumbnailPreviewService;

// The seek bar's frame pictures: a pointer that rests 100 ms asks for the frame there; one grab
// runs at a time and only the latest waiting request follows it; an answer that is no longer the
// latest (or comes after the pointer left) is dropped. Audio-only files get none.
class SeekPreviewLoader : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{100};

    SeekPreviewLoader(std::shared_ptr<FFmpegDatasource> ffmpeg, QString path, bool hasVideo, QObject* parent = nullptr);
    ~SeekPreviewLoader() override;

    bool enabled() const { return m_service != nullptr; }
    void hover(qint64 positionMs);
    void leave();
    // Grabs asked of the picture service so far.
    int requestsRun() const { return m_requestsRun; }

Q_SIGNALS:
    void thumbnailReady(const QImage& image);

private:
    struct Request {
        int generation = 0;
        qint64 positionMs = 0;
    };
    void fetch();
    void run(Request request);
    QCoro::Task<> runRequest(Request request);

    QString m_path;
    std::unique_ptr<ThumbnailPreviewService> m_service;
    QTimer m_debounce;
    std::optional<qint64> m_hoverMs;
    int m_generation = 0;
    bool m_inFlight = false;
    std::optional<Request> m_pending;
    int m_requestsRun = 0;
};

} // namespace tarvo

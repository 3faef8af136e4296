#pragma once

#include "core/binaries/binary_download_progress.h"
#include "core/binaries/binary_manager.h"
#include "core/binaries/binary_update_services.h"
#include "core/providers/provider_container.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class Clock;

// A value computed once, on first request, and kept until its provider is invalidated; callers
// that ask while it is being computed share the one computation.
template <class T>
class AsyncValue {
public:
    explicit AsyncValue(std::function<QCoro::Task<T>()> compute) : m_compute(std::move(compute)) {}

    QCoro::Task<T> get()
    {
        if (m_future) {
            QFuture<T> future = *m_future;
            co_return co_await future;
        }
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        m_future = promise->future();
        std::exception_ptr error;
        T value{};
        try {
            value = co_await m_compute();
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            promise->setException(error);
            promise->finish();
            std::rethrow_exception(error);
        }
        promise->addResult(value);
        promise->finish();
        co_return value;
    }

private:
    std::function<QCoro::Task<T>()> m_compute;
    std::optional<QFuture<T>> m_future;
};

// Writable state: the progress of a running yt-dlp update, none when no update runs.
class YtDlpUpdateProgressState : public QObject {
    Q_OBJECT
public:
    const std::optional<BinaryDownloadProgress>& value() const { return m_value; }
    void set(std::optional<BinaryDownloadProgress> value)
    {
        m_value = std::move(value);
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();

private:
    std::optional<BinaryDownloadProgress> m_value;
};

// The process-wide manager; disposing the container disposes it (it stays usable).
extern const Provider<BinaryManager> binaryManagerProvider;
const Provider<AsyncValue<bool>>& binaryAvailableProvider(BinaryType type);
const Provider<AsyncValue<std::optional<QString>>>& binaryPathProvider(BinaryType type);
const Provider<AsyncValue<std::optional<QString>>>& binaryVersionProvider(BinaryType type);
extern const Provider<AsyncValue<QList<BinaryType>>> missingBinariesProvider;
extern const Provider<AsyncValue<bool>> allBinariesAvailableProvider;
extern const Provider<BinaryUpdateHistoryService> binaryUpdateHistoryServiceProvider;
extern const Provider<UpdateScheduleService> updateScheduleServiceProvider;
extern const Provider<YtDlpVersionService> ytdlpVersionServiceProvider;
extern const Provider<YtDlpUpdateProgressState> ytdlpUpdateProgressProvider;

// Makes every tool provider read again: all-available, missing, then per tool available, path, version.
void refreshBinaryAvailability(ProviderContainer& container);

// From inside a provider's factory: yt-dlp's path, waiting (2-second polls, at most 600 seconds)
// for it to appear; none when it never does or the asking provider is disposed meanwhile. The
// asking provider is rebuilt when the path provider is invalidated.
QCoro::Task<std::optional<QString>> awaitBinaryPath(ProviderRef& ref, std::shared_ptr<Clock> clock = nullptr);

} // namespace tarvo

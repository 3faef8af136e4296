/*
 * Turns Qt signals and a time limit into one awaitable bool. awaitReply first looks at the reply's
 * present state, then gives awaitSettled a function that wires up the reply's signals; the signal
 * or the timer, whichever settles the shared promise first, fixes the result.
 */
#include "core/binaries/reply_waits.h"

#include <QCoroFuture>
#include <QNetworkReply>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace tarvo {

namespace {

// A finished reply satisfies every kind of wait, even if it failed, so true says nothing about
// success and the caller must still inspect the reply.
bool reached(QNetworkReply* reply, ReplyWait what)
{
    if (reply->isFinished())
        return true;
    switch (what) {
    case ReplyWait::finished: return false;
    case ReplyWait::head: return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    case ReplyWait::data: return reply->bytesAvailable() > 0;
    }
    return false;
}

} // namespace

QCoro::Task<bool> awaitSettled(std::function<void(QObject& guard, std::function<void(bool)> settle)> connect,
                               std::chrono::milliseconds limit)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    auto settle = [promise](bool value) {
        // Several signals and the timer may all call settle; only the first call counts.
        if (promise->future().isFinished())
            return;
        promise->addResult(value);
        promise->finish();
    };
    // Its destruction at the end of the wait cuts the connections made with it as context.
    QObject guard;
    // A timer owned by this frame: nothing of the wait outlives it.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &guard, [settle] { settle(false); });
    connect(guard, settle);
    timer.start(limit);
    const bool result = co_await future;
    co_return result;
}

QCoro::Task<bool> awaitReply(QNetworkReply* reply, ReplyWait what, std::chrono::milliseconds limit)
{
    // Signals emitted before this call do not come again, so a state already reached must be
    // answered here.
    if (reached(reply, what))
        co_return true;
    // Named: g++ 12 destroys a temporary operand of co_await twice.
    const std::function<void(QObject&, std::function<void(bool)>)> connectReply =
        [reply, what](QObject& guard, std::function<void(bool)> settle) {
            auto check = [reply, what, settle] {
                if (reached(reply, what))
                    settle(true);
            };
            QObject::connect(reply, &QNetworkReply::finished, &guard, [settle] { settle(true); });
            QObject::connect(reply, &QNetworkReply::metaDataChanged, &guard, check);
            QObject::connect(reply, &QNetworkReply::readyRead, &guard, check);
            QObject::connect(reply, &QNetworkReply::errorOccurred, &guard, check);
        };
    const bool result = co_await awaitSettled(connectReply, limit);
    co_return result;
}

} // namespace tarvo

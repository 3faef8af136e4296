#include "core/network/bounded_reply_reader.h"

#include <QCoroFuture>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace tarvo {

namespace {

bool replyFollowsRedirects(QNetworkReply* reply)
{
    const QVariant policy = reply->request().attribute(QNetworkRequest::RedirectPolicyAttribute);
    if (policy.isValid())
        return policy.toInt() != QNetworkRequest::ManualRedirectPolicy;
    return !reply->manager() || reply->manager()->redirectPolicy() != QNetworkRequest::ManualRedirectPolicy;
}

// One read under way. Its connections and timers live on a guard in the reading coroutine's frame,
// so none of them outlives the read.
struct BoundedReplyRun {
    QPointer<QNetworkReply> reply;
    BoundedReadRules rules;
    QObject* guard = nullptr;
    QTimer* silence = nullptr;
    BoundedRead result;
    bool headSeen = false;
    bool done = false;
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();

    void finish(BoundedRead::Ending ending)
    {
        if (done)
            return;
        done = true;
        result.ending = ending;
        for (QTimer* timer : guard->findChildren<QTimer*>())
            timer->stop();
        if (ending == BoundedRead::Ending::dropped) {
            result.error = QNetworkReply::OperationCanceledError;
            result.errorText = QStringLiteral("request dropped");
        } else if (reply) {
            result.error = reply->error();
            result.errorText = reply->errorString();
            // Told nothing more: an abort below must not come back into this read.
            QObject::disconnect(reply, nullptr, guard, nullptr);
            if (!reply->isFinished())
                reply->abort();
        }
        promise->finish();
    }

    void restartSilence(std::optional<std::chrono::milliseconds> limit)
    {
        if (limit)
            silence->start(*limit);
        else
            silence->stop();
    }

    // Reads what has arrived and ends the read where a rule says so.
    void step()
    {
        if (done)
            return;
        if (!reply) {
            finish(BoundedRead::Ending::dropped);
            return;
        }
        const bool finished = reply->isFinished();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!headSeen && status.isValid()) {
            const int code = status.toInt();
            // A redirect's own head: the client goes on to the next address.
            const bool passing = !finished && code >= 300 && code < 400 && replyFollowsRedirects(reply);
            if (!passing) {
                headSeen = true;
                result.status = code;
                restartSilence(rules.idleLimit);
                if (rules.acceptStatus && !rules.acceptStatus(code)) {
                    finish(BoundedRead::Ending::refusedStatus);
                    return;
                }
                if (rules.headOnly) {
                    finish(BoundedRead::Ending::complete);
                    return;
                }
                const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
                if (declared.isValid() && declared.toLongLong() > rules.maxBytes) {
                    finish(BoundedRead::Ending::tooLarge);
                    return;
                }
            }
        }
        // One byte past the cap is enough to refuse the body; nothing more is taken in.
        result.body += reply->read(rules.maxBytes + 1 - result.body.size());
        if (result.body.size() > rules.maxBytes) {
            finish(BoundedRead::Ending::tooLarge);
            return;
        }
        if (finished && reply->bytesAvailable() == 0) {
            const bool failedBeforeHead = !headSeen && reply->error() != QNetworkReply::NoError;
            finish(failedBeforeHead ? BoundedRead::Ending::transportError : BoundedRead::Ending::complete);
        }
    }
};

} // namespace

QCoro::Task<BoundedRead> readBoundedReply(QNetworkReply* reply, BoundedReadRules rules)
{
    QObject guard;
    auto run = std::make_shared<BoundedReplyRun>();
    run->reply = reply;
    run->rules = std::move(rules);
    run->guard = &guard;
    run->silence = new QTimer(&guard);
    run->silence->setSingleShot(true);
    run->promise->start();
    QFuture<void> settled = run->promise->future();
    if (!reply) {
        run->finish(BoundedRead::Ending::dropped);
    } else {
        QObject::connect(run->silence, &QTimer::timeout, &guard, [run] { run->finish(BoundedRead::Ending::timedOut); });
        if (run->rules.totalLimit) {
            auto* total = new QTimer(&guard);
            total->setSingleShot(true);
            QObject::connect(total, &QTimer::timeout, &guard, [run] { run->finish(BoundedRead::Ending::timedOut); });
            total->start(*run->rules.totalLimit);
        }
        run->restartSilence(run->rules.headLimit ? run->rules.headLimit : run->rules.idleLimit);
        QObject::connect(reply, &QObject::destroyed, &guard, [run] { run->finish(BoundedRead::Ending::dropped); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &guard, [run] { run->step(); });
        QObject::connect(reply, &QNetworkReply::readyRead, &guard, [run] {
            if (run->headSeen)
                run->restartSilence(run->rules.idleLimit);
            run->step();
        });
        QObject::connect(reply, &QNetworkReply::finished, &guard, [run] { run->step(); });
        run->step();
    }
    co_await settled;
    co_return run->result;
}

} // namespace tarvo

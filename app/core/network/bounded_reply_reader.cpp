#include "core/network/bounded_reply_reader.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The file sink's temporary and its placement. Each step answers the fault it met, none on success.
struct SinkFile {
    using Fault = BoundedRead::FileFault;
    BoundedFileSink sink;
    QFile file;

    QString temporary() const { return sink.path + QStringLiteral(".part"); }

    Fault open(QString& error)
    {
        file.setFileName(temporary());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Fault::none;
        error = file.errorString();
        return Fault::open;
    }

    Fault write(const QByteArray& bytes, QString& error)
    {
        if (file.write(bytes) == bytes.size())
            return Fault::none;
        error = file.errorString();
        return Fault::write;
    }

    // Synced, then renamed over the path in one step: a reader sees the old file or the whole new one.
    Fault place(QString& error)
    {
        if (!file.flush() || ::fsync(file.handle()) != 0) {
            error = file.errorString();
            return Fault::sync;
        }
        file.close();
        if (std::rename(QFile::encodeName(temporary()).constData(), QFile::encodeName(sink.path).constData()) != 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            return Fault::place;
        }
        // The rename itself lasts once its folder is synced.
        const int folder = ::open(QFile::encodeName(QFileInfo(sink.path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
        return Fault::none;
    }

    void discard()
    {
        file.close();
        QFile::remove(temporary());
    }
};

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
    std::unique_ptr<SinkFile> sink;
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
        if (sink)
            settleFile();
        promise->finish();
    }

    void settleFile()
    {
        using Fault = BoundedRead::FileFault;
        // A body that did not answer with success is never a file, whatever the reply says.
        const bool success = result.status >= 200 && result.status < 300;
        const bool whole = result.ending == BoundedRead::Ending::complete && result.error == QNetworkReply::NoError
                           && success && result.fileFault == Fault::none;
        if (whole && sink->sink.vet) {
            if (const std::optional<QString> refusal = sink->sink.vet(result.received)) {
                result.fileFault = Fault::refused;
                result.fileError = *refusal;
            }
        }
        if (whole && result.fileFault == Fault::none)
            result.fileFault = sink->place(result.fileError);
        result.placed = whole && result.fileFault == Fault::none;
        if (!result.placed)
            sink->discard();
    }

    // Takes in what has arrived, up to one byte past the cap; false once the read has ended.
    bool take()
    {
        // What is there, never more than one byte past the cap (a cap far past any buffer is no
        // size to ask a read for).
        const qint64 wanted = std::min(rules.maxBytes + 1 - result.received, reply->bytesAvailable());
        if (wanted <= 0)
            return true;
        const QByteArray piece = reply->read(wanted);
        if (piece.isEmpty())
            return true;
        result.received += piece.size();
        if (!sink) {
            result.body += piece;
            return true;
        }
        result.fileFault = sink->write(piece, result.fileError);
        if (result.fileFault != BoundedRead::FileFault::none) {
            finish(BoundedRead::Ending::complete);
            return false;
        }
        if (sink->sink.progress && result.received <= rules.maxBytes) {
            const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
            sink->sink.progress(result.received, declared.isValid() ? declared.toLongLong() : -1);
        }
        // The listener may have ended the reply.
        return !done && reply;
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
        // One byte past the cap is enough to refuse the body; nothing more is taken in. A file takes
        // nothing before the final head: a redirect's own body is no part of it.
        if ((headSeen || finished || !sink) && !take())
            return;
        if (result.received > rules.maxBytes) {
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
    if (run->rules.file) {
        run->sink = std::make_unique<SinkFile>();
        run->sink->sink = *run->rules.file;
    }
    if (run->sink)
        run->result.fileFault = run->sink->open(run->result.fileError);
    if (!reply) {
        run->finish(BoundedRead::Ending::dropped);
    } else if (run->result.fileFault != BoundedRead::FileFault::none) {
        run->finish(BoundedRead::Ending::complete);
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

#pragma once

#include "core/errors/general_errors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

class QNetworkReply;

// What the update notifier's files share: the failures a download attempt throws and how they are
// told apart, and the package file's checks that run off the window's thread.
namespace tarvo::auto_update {

class RetryableUpdateResponse : public Exception {
public:
    RetryableUpdateResponse(int status, std::optional<std::chrono::milliseconds> retryAfter)
        : Exception(QStringLiteral("Download failed: HTTP %1").arg(status)), status(status), retryAfter(retryAfter)
    {
    }
    QString toString() const override { return message(); }
    int status;
    std::optional<std::chrono::milliseconds> retryAfter;
};

class IncompleteUpdateResponse : public Exception {
public:
    IncompleteUpdateResponse() : Exception(QStringLiteral("Update response ended before the declared file size")) {}
    QString toString() const override { return message(); }
};

// A connection that broke or never opened.
class UpdateSocketException : public Exception {
public:
    using Exception::Exception;
    QString toString() const override { return QStringLiteral("SocketException: ") + message(); }
};

// The HTTP exchange itself failed (TLS handshake, proxy authentication, a protocol error): not a
// network hiccup, so it is not tried again.
class UpdateProtocolException : public Exception {
public:
    using Exception::Exception;
    QString toString() const override { return QStringLiteral("HttpException: ") + message(); }
};

// The request was aborted on purpose (the offer changed or was dropped).
class UpdateRequestAborted : public Exception {
public:
    UpdateRequestAborted() : Exception(QStringLiteral("Update download was cancelled")) {}
    QString toString() const override { return QStringLiteral("ClientException: ") + message(); }
};

// A reply that ended without an answer: a failure of the connection is a socket failure, worth
// another try; anything else is a failure of the HTTP exchange.
[[noreturn]] void throwTransportFailure(QNetworkReply* reply);
bool isRetryable(const std::exception& failure);
QString failureText(const std::exception& failure);
bool isRetryableStatus(int status);
// A Retry-After header: seconds, or an HTTP date measured from now.
std::optional<std::chrono::milliseconds> parseRetryAfter(const QByteArray& header, const QDateTime& now);

bool hashEquals(const QString& a, const QString& b);
qint64 fileLength(const QString& path);
void removeIfExists(const QString& path);
// Streams the file through SHA-256 on a worker thread: a package of hundreds of MiB must not
// stall the window.
QCoro::Task<QString> sha256OffThread(QString path);
QCoro::Task<std::optional<QString>> signatureOffThread(QString path, QByteArray signature, QByteArray key);

} // namespace tarvo::auto_update

/*
 * Sorts what goes wrong in an update download and reads the reply headers that bear on it. A
 * failed reply becomes a typed exception in throwTransportFailure; isRetryable and
 * isRetryableStatus say whether another attempt makes sense, parseRetryAfter says how long to
 * wait, and classifyUpdateDownloadFailure turns the failure into a short code. The exception types
 * link these steps, so a new one has to be placed in both isRetryable and the classifier. Nothing
 * here keeps state between calls.
 */
#include "core/update/auto_update_internals.h"

#include "core/update/auto_update_notifier.h"
#include "core/network/network_errors.h"
#include "core/network/shared_http_client.h"
#include "core/utils/file_system_exception.h"

#include <QLocale>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimeZone>

#include <cxxabi.h>
#include <typeinfo>

#include <memory>

namespace tarvo {

namespace auto_update {

namespace {

// An HTTP date in any of its three forms, always in UTC: "Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994". Qt's own RFC 2822 reading
// refuses the zone name "GMT" that the first two carry.
QDateTime parseHttpDate(const QString& raw)
{
    // Runs of spaces shrink to one, so the padded day in "Nov  6" fits the single space of the
    // last pattern.
    QString text = raw.simplified();
    // The C locale reads English day and month names whatever the user's language is.
    const QLocale c = QLocale::c();
    // Changes only the zone and keeps the clock reading: 08:49:37 stays 08:49:37. A conversion to
    // UTC would shift it by the local offset.
    const auto inUtc = [](QDateTime date) {
        date.setTimeZone(QTimeZone::utc());
        return date;
    };
    if (text.endsWith(QLatin1String(" GMT")))
        text.chop(4);
    QDateTime date = c.toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    if (date.isValid())
        return inUtc(date);
    date = c.toDateTime(text, QStringLiteral("dddd, dd-MMM-yy HH:mm:ss"));
    if (date.isValid()) {
        // Two digits of the year: the century that puts the date within fifty years of now.
        if (date.date().year() < 1970)
            date = date.addYears(100);
        return inUtc(date);
    }
    date = c.toDateTime(text, QStringLiteral("ddd MMM d HH:mm:ss yyyy"));
    if (date.isValid())
        return inUtc(date);
    return {};
}

} // namespace

// Connection trouble becomes UpdateSocketException, which isRetryable accepts; any other error
// becomes UpdateProtocolException, which it does not name. The timeout is asked about first
// because an aborted reply reports a cancelled operation, which the switch would put in the
// default branch.
[[noreturn]] void throwTransportFailure(QNetworkReply* reply)
{
    // The shared client aborts a request whose connection does not come up: a socket failure.
    if (SharedHttpClient::connectionTimedOut(reply))
        throw UpdateSocketException(QStringLiteral("HTTP connection timed out"));
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::NoError:
        throw UpdateSocketException(reply->errorString());
    default:
        throw UpdateProtocolException(reply->errorString());
    }
}

// Goes by type, so classes derived from these four count as well.
bool isRetryable(const std::exception& failure)
{
    return dynamic_cast<const TimeoutException*>(&failure) || dynamic_cast<const UpdateSocketException*>(&failure) ||
           dynamic_cast<const IncompleteUpdateResponse*>(&failure) ||
           dynamic_cast<const RetryableUpdateResponse*>(&failure);
}

QString failureText(const std::exception& failure)
{
    if (auto* e = dynamic_cast<const Exception*>(&failure))
        return e->toString();
    return QString::fromUtf8(failure.what());
}

// 408 and 429 are the only client errors worth repeating; 404 or 501, for example, give false.
bool isRetryableStatus(int status)
{
    return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

// Takes both forms of the header, seconds first: "120" gives 120000 ms. A date gives its distance
// from now, which is negative for a date already past, so the caller has to expect that.
std::optional<std::chrono::milliseconds> parseRetryAfter(const QByteArray& header, const QDateTime& now)
{
    const QString text = QString::fromLatin1(header).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong seconds = text.toLongLong(&ok);
    // A negative number falls through to the date reading, which refuses it, and the result is
    // nullopt.
    if (ok && seconds >= 0)
        return std::chrono::milliseconds(seconds * 1000);
    const QDateTime date = parseHttpDate(text);
    if (!date.isValid())
        return std::nullopt;
    return std::chrono::milliseconds(now.msecsTo(date));
}

} // namespace auto_update

// "bytes 100-199/1000" gives start 100, end 199 and total 1000. Absent or malformed text gives
// nullopt.
std::optional<UpdateContentRange> UpdateContentRange::parse(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(text->trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern lets through digits too many for 64 bits; these flags catch them.
    bool ok1 = false, ok2 = false, ok3 = false;
    UpdateContentRange range{match.captured(1).toLongLong(&ok1), match.captured(2).toLongLong(&ok2),
                             match.captured(3).toLongLong(&ok3)};
    // The end is inclusive, so it must stay below the total: 0-999/1000 passes, 0-1000/1000 does
    // not.
    if (!ok1 || !ok2 || !ok3 || range.start < 0 || range.end < range.start || range.end >= range.total)
        return std::nullopt;
    return range;
}

// The first matching test wins, so the order matters wherever one type derives from another.
QString classifyUpdateDownloadFailure(const std::exception& failure)
{
    if (dynamic_cast<const TimeoutException*>(&failure))
        return QStringLiteral("timeout");
    if (dynamic_cast<const auto_update::UpdateSocketException*>(&failure))
        return QStringLiteral("socket");
    if (auto* format = dynamic_cast<const FormatException*>(&failure)) {
        // Only the message tells the format failures apart, so rewording one where it is thrown
        // changes the code reported here.
        const QString& m = format->message();
        if (m.contains(QLatin1String("invalid range")))
            return QStringLiteral("invalid_range");
        if (m.contains(QLatin1String("invalid size")))
            return QStringLiteral("invalid_size");
        if (m.contains(QLatin1String("hash does not match")))
            return QStringLiteral("hash_mismatch");
        if (m.contains(QLatin1String("Unsupported")))
            return QStringLiteral("unsupported_platform");
        return QStringLiteral("format");
    }
    if (dynamic_cast<const FileSystemException*>(&failure))
        return QStringLiteral("filesystem");
    if (dynamic_cast<const auto_update::RetryableUpdateResponse*>(&failure))
        return QStringLiteral("_RetryableUpdateResponse");
    if (dynamic_cast<const auto_update::IncompleteUpdateResponse*>(&failure))
        return QStringLiteral("_IncompleteUpdateResponse");
    if (dynamic_cast<const auto_update::UpdateRequestAborted*>(&failure) || dynamic_cast<const auto_update::UpdateProtocolException*>(&failure))
        return QStringLiteral("http");
    if (auto* state = dynamic_cast<const StateError*>(&failure))
        return QStringLiteral("state:") + state->message();
    if (dynamic_cast<const std::logic_error*>(&failure))
        return QStringLiteral("state:") + QString::fromUtf8(failure.what());
    // Anything else goes by its type's name, without the namespace.
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter. typeid on the
    // reference names the thrown type, not std::exception.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(typeid(failure).name(), nullptr, nullptr, &status),
                                                    std::free);
    // If demangling fails, the raw type name is used.
    QString name = status == 0 && demangled ? QString::fromUtf8(demangled.get()) : QString::fromUtf8(typeid(failure).name());
    name.remove(QStringLiteral("tarvo::"));
    return name.isEmpty() ? QStringLiteral("exception") : name;
}

} // namespace tarvo

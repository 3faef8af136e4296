#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvo {

// Where a body goes instead of memory. It is written under path + ".part", synced and renamed
// over path only when the read completes with a 2xx status and no error and vet (when set) lets
// it through; on any other ending the temporary is removed and a file already at path stays as
// it was.
struct BoundedFileSink {
    QString path;
    // Told after every piece written: the bytes so far and the declared length (-1 when none).
    // It may abort the reply, which ends the read without placing the file.
    std::function<void(qint64 written, qint64 declared)> progress;
    // Asked about a complete body before it is placed, with its size; a text refuses it (FileFault::refused).
    std::function<std::optional<QString>(qint64 size)> vet;
};

// How far one reply may go before its read is ended. Every limit ends the reply at once (abort),
// without reading on to its end.
struct BoundedReadRules {
    // The body's cap: a declared Content-Length past it ends the read at the head, received bytes
    // past it as soon as they arrive. A body of exactly this size is read.
    qint64 maxBytes = 0;
    // The whole exchange, from the call on.
    std::optional<std::chrono::milliseconds> totalLimit;
    // The wait for the response head; idleLimit when unset.
    std::optional<std::chrono::milliseconds> headLimit;
    // Any silence after the head: restarted by every piece of the body.
    std::optional<std::chrono::milliseconds> idleLimit;
    // Checked on the final head (a redirect the client follows is passed over); a refused status
    // ends the read there, its body unread.
    std::function<bool(int status)> acceptStatus;
    // The exchange is over once the final head has arrived: no body is read.
    bool headOnly = false;
    // The body into a file rather than into BoundedRead::body.
    std::optional<BoundedFileSink> file;
};

struct BoundedRead {
    enum class Ending {
        complete,        // read to its end (error may still name an HTTP failure), or its head with headOnly
        tooLarge,        // the declared length or the received bytes passed the cap
        timedOut,        // a limit passed; status tells whether the head had arrived
        refusedStatus,   // acceptStatus refused status
        transportError,  // the reply failed before any head arrived
        dropped,         // the reply was destroyed while it was read
    };
    Ending ending = Ending::complete;
    int status = 0;  // the final head's HTTP status; 0 while none arrived
    QByteArray body;
    // The body's bytes taken in, in memory or written to the file sink.
    qint64 received = 0;
    // The file sink's file is in place.
    bool placed = false;
    // Why the file sink placed nothing although the reply gave no cause; a failed open or write
    // ends the read at once. fileError is the file's own error text, or the vet's.
    enum class FileFault { none, open, write, sync, place, refused };
    FileFault fileFault = FileFault::none;
    QString fileError;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
};

// Reads the reply under the rules and answers how it ended. The caller keeps the reply (its
// headers stay readable) and deletes it; a reply left unfinished is aborted first.
QCoro::Task<BoundedRead> readBoundedReply(QNetworkReply* reply, BoundedReadRules rules);

} // namespace tarvo

#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvo {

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
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
};

// Reads the reply under the rules and answers how it ended. The caller keeps the reply (its
// headers stay readable) and deletes it; a reply left unfinished is aborted first.
QCoro::Task<BoundedRead> readBoundedReply(QNetworkReply* reply, BoundedReadRules rules);

} // namespace tarvo

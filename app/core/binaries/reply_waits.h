#pragma once

#include <QCoroTask>

#include <chrono>

class QNetworkReply;

namespace tarvo {

enum class ReplyWait {
    finished,  // the reply has finished
    head,      // the response head has arrived (or the reply finished)
    data,      // body bytes are available (or the reply finished)
};

// Waits on the event loop until the reply reaches the state; false when the limit passed first.
QCoro::Task<bool> awaitReply(QNetworkReply* reply, ReplyWait what, std::chrono::milliseconds limit);

} // namespace tarvo

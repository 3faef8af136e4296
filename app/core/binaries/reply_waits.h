#pragma once

#include <QCoroTask>

#include <chrono>
#include <functional>

class QNetworkReply;
class QObject;

namespace tarvo {

enum class ReplyWait {
    finished,  // the reply has finished
    head,      // the response head has arrived (or the reply finished)
    data,      // body bytes are available (or the reply finished)
};

// Waits on the event loop until one of the connections that connect() makes (with guard as their
// context) calls settle; its value is the result, false when the limit passes first. The wait
// resumes from the event loop, never from inside the signal that settled it.
QCoro::Task<bool> awaitSettled(std::function<void(QObject& guard, std::function<void(bool)> settle)> connect,
                               std::chrono::milliseconds limit);

// Waits on the event loop until the reply reaches the state; false when the limit passed first.
QCoro::Task<bool> awaitReply(QNetworkReply* reply, ReplyWait what, std::chrono::milliseconds limit);

} // namespace tarvo

#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tarvo {

class ErrorReporter;

// Work that was started and left running: an error that escapes it is reported the way errors
// nobody handled are (tag and metadata "context" = "dispatcher.onError"), and the program goes on.
// The reporter is asked for only when there is something to report.
QCoro::Task<void> reportUnhandledErrors(QCoro::Task<void> work, std::function<std::shared_ptr<ErrorReporter>()> reporter);

} // namespace tarvo

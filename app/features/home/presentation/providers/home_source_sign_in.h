#pragma once

#include <QCoroTask>
#include <QStringList>

#include <functional>

class QWidget;

namespace tarvo {

class ProviderContainer;

// An author's sign-in from the source dialog: Instagram's sign-in over the first of the addresses
// through the program's running sign-in flows and login dialog, and after a sign-in the cookie
// files kept for the addresses are dropped and retry runs once.
using SourceSignInAndRetry =
    std::function<QCoro::Task<>(QWidget* context, QStringList addresses, std::function<QCoro::Task<>()> retry)>;
SourceSignInAndRetry sourceSignInAndRetryOf(ProviderContainer& container);

} // namespace tarvo

#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tarvo {

class ProviderContainer;

// The browsers whose login cookies the engines may read, as their cookies-from-browser arguments,
// tested anew on each call (the user may pick or install another browser meanwhile): the chosen
// one while it is installed, the first installed fallback and every installed one in the fallback
// order.
struct BrowserCookieArguments {
    std::optional<QString> chosen;
    std::optional<QString> fallback;
    QStringList fallbackChain;
};
BrowserCookieArguments browserCookieArgumentsOf(ProviderContainer& container);

// The chosen browser's argument as the container keeps it since it was first read.
std::optional<QString> keptBrowserCookieArgumentOf(ProviderContainer& container);

// The browsers installed now whose cookies the engines can read: each one's cookies-from-browser
// argument and its name for the user.
QList<std::pair<QString, QString>> installedCookieBrowsersOf(ProviderContainer& container);

// Keeps the browser named by its argument (none for an unknown one) as the user's choice; the kept
// argument is read anew afterwards.
QCoro::Task<> chooseCookieBrowser(ProviderContainer& container, QString argument);

} // namespace tarvo

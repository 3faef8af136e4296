#pragma once

#include <QString>

#include <functional>

class QMenu;
class QWidget;

namespace tarvo {

// What the page menu's entries do; the menu itself only shows them.
struct BrowserPageMenuActions {
    // The download of the page's video, offered when the address is a video page.
    std::function<void()> downloadVideo;
    // Opens the address in the desktop's browser.
    std::function<void(const QString& address)> openExternal;
};

// The page menu of a web address (download its video, copy it, open it in the desktop's browser),
// made under `parent`. `owner` gives the link colour, hears the entries and shows the copy's
// confirmation; the entries do nothing once it is gone.
QMenu* buildBrowserPageMenu(QWidget* parent, QWidget* owner, const QString& address, BrowserPageMenuActions actions);

} // namespace tarvo

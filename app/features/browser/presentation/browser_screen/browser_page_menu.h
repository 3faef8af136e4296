#pragma once

#include <QString>

#include <functional>

class QMenu;
class QPoint;
class QRect;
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
// The same, with its shadow painted by itself (`shadowed`, where the desktop composites) or a plain
// edge in its place.
QMenu* buildBrowserPageMenu(QWidget* parent, QWidget* owner, const QString& address, BrowserPageMenuActions actions, bool shadowed);

// Opens a page menu with its panel's top-left corner at `at` (global), moved inwards where the
// panel would leave `within`.
void popUpBrowserPageMenu(QMenu* menu, const QPoint& at, const QRect& within);

} // namespace tarvo

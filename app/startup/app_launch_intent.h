#pragma once

#include <QStringList>

namespace tarvo {

enum class AppLaunchMode { interactive, backgroundLiveWatch };

// How the program was started: by the user, or hidden at login to watch live streams.
struct AppLaunchIntent {
    AppLaunchMode mode = AppLaunchMode::interactive;
    bool operator==(const AppLaunchIntent&) const = default;

    static constexpr const char* kBackgroundSwitch = "--background-live-watch";
    static AppLaunchIntent parse(const QStringList& arguments);
};

// The launch arguments of a secondary window: at least three, the first exactly "multi_window".
bool isDesktopMultiWindowEngine(const QStringList& arguments);

} // namespace tarvo

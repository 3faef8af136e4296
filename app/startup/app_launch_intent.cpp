/*
 * Classifies raw launch arguments: the background switch counts at any position, trimmed and in
 * any letter case, while the secondary-window test is exact and positional.
 */
#include "startup/app_launch_intent.h"

namespace tarvo {

AppLaunchIntent AppLaunchIntent::parse(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        if (argument.trimmed().toLower() == QLatin1String(kBackgroundSwitch))
            return {AppLaunchMode::backgroundLiveWatch};
    return {AppLaunchMode::interactive};
}

bool isDesktopMultiWindowEngine(const QStringList& arguments)
{
    return arguments.size() >= 3 && arguments.first() == QLatin1String("multi_window");
}

} // namespace tarvo

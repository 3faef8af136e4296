#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tarvo {

class ProviderContainer;

// The automatic yt-dlp update the entry screen starts each time it reaches the shell (after the
// tool check or the tool set-up), when the user has it switched on. The schedule's 2-hour cooldown
// spaces the checks across starts; the tool manager's safe update keeps the old copy until the new
// one passed. Every outcome ends in a console line; nothing here is raised.
class SmartYtDlpUpdate {
public:
    // Whether the entry screen is still there: only then is progress published and the outcome
    // recorded in the update history and the notification centre.
    using Mounted = std::function<bool()>;
    using Print = std::function<void(const QString& line)>;

    // Starts perform without waiting when the setting "settings_auto_update_ytdlp" is on; true when
    // it started.
    static bool triggerIfEnabled(ProviderContainer& container, Mounted mounted, Print print = {});
    static QCoro::Task<> perform(ProviderContainer& container, Mounted mounted, Print print = {});
};

} // namespace tarvo

#pragma once

#include <QCoroTask>
#include <QString>

namespace tarvo {

class PreferencesStore;

// Removes the cookie material that earlier builds kept in plain text: their per-platform cookie
// entries in the preferences and the cookie files they left in the system temporary folder. Run
// once at start-up; what cannot be removed is left and not counted, nothing is raised.
class LegacyCookiePreferencesCleaner {
public:
    LegacyCookiePreferencesCleaner() = delete;

    // "platform_cookies_list" and every key beginning with "platform_cookie_"; the number of keys
    // the store removed.
    static QCoro::Task<int> clean(PreferencesStore& preferences);
    // Regular files named "ytdlp_cookies_*.txt" directly in the temporary folder (the system's one
    // unless given); the number deleted, 0 when the folder is missing.
    static QCoro::Task<int> cleanCookieFiles(QString temporaryFolder = {});
};

} // namespace tarvo

#pragma once

#include "core/auth/presentation/platform_login_dialog.h"

#include <QWidget>

namespace tarvo {

class WebViewEnvironmentService;

// The platforms one can be signed in to, each with a sign-in again, and a sign-out everywhere that
// deletes every cookie of the shared web-view profile. It shows no cookie and no session state.
class CookieManagementScreen : public QWidget {
    Q_OBJECT
public:
    // The sign-ins of the shared web-view profile that the screen signs in again and clears.
    // refreshRemoteConfig runs before a sign-in dialog opens from the screen.
    explicit CookieManagementScreen(WebViewEnvironmentService& environments, QWidget* parent = nullptr,
                                    RemoteConfigRefresh refreshRemoteConfig = {});

    struct PlatformRow {
        const char* key;
        const char* name;
        const char* signInPage;
    };
    static const QList<PlatformRow>& platforms();

private:
    WebViewEnvironmentService& m_environments;
    RemoteConfigRefresh m_refreshRemoteConfig;
};

} // namespace tarvo

#pragma once

#include "core/auth/domain/native_cookie.h"
#include "core/services/backend_providers.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tarvo {

class TurningRing;
class WebViewEnvironmentService;

class AppWebViewController;
class WebViewFactory;

enum class LoginStatus { waitingForLogin, loginDetected, extractingCookies, success, failed };

// The platform's own sign-in page in a web view of the shared profile. It stores nothing: the
// session stays in the profile's cookies. Accepted once the platform's sign-in cookies are there.
class PlatformLoginDialog : public QDialog {
    Q_OBJECT
public:
    using CookieReader = std::function<QCoro::Task<QList<NativeCookie>>(QString domain)>;

    PlatformLoginDialog(QString platform, QString loginUrl, WebViewFactory& factory, CookieReader readCookies, QWidget* parent);
    ~PlatformLoginDialog() override;

    LoginStatus status() const { return m_status; }
    AppWebViewController* webView() const { return m_webView; }
    // The Done button's action: validates unless the page is still a sign-in page.
    void donePressed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void checkLoginStatus(const QString& url);
    void markLoginDetected();
    void scheduleCompletionCheck();
    void startYouTubePoll();
    QCoro::Task<> pollYouTube();
    QCoro::Task<> validateAndFinish();
    QCoro::Task<QString> readDocumentCookie();
    void showSuccessAndClose();
    void failYouTubeCookies(int count, int httpOnly, int authCount);
    void setStatus(LoginStatus status);
    QString statusText() const;
    // The header's status line, the chip, the Done button and the loading bar, as the state is now.
    void refreshLook();
    void setError(const QString& message);
    void reloadPage();

    QString m_platform;
    QString m_key;
    CookieReader m_readCookies;
    AppWebViewController* m_webView = nullptr;
    QLabel* m_statusLabel = nullptr;
    QFrame* m_chip = nullptr;
    QLabel* m_chipIcon = nullptr;
    TurningRing* m_chipRing = nullptr;
    QLabel* m_chipText = nullptr;
    QProgressBar* m_loadingBar = nullptr;
    QFrame* m_notice = nullptr;
    QLabel* m_noticeIcon = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_done = nullptr;
    TurningRing* m_doneRing = nullptr;
    LoginStatus m_status = LoginStatus::waitingForLogin;
    bool m_isLoading = true;
    bool m_isFinishing = false;
    bool m_repainting = false;
    bool m_completionCheckScheduled = false;
    bool m_pollInFlight = false;
    QTimer* m_pollTimer = nullptr;
    qint64 m_pollDeadlineMs = 0;
};

// The explanation before a sign-in; true only when the user continues.
class LoginRationaleDialog : public QDialog {
    Q_OBJECT
public:
    LoginRationaleDialog(const QString& platform, QWidget* parent);
    static QCoro::Task<bool> show(QWidget* context, QString platform);
};

// Brings the remote configuration up to date when it is stale and publishes it.
using RemoteConfigRefresh = std::function<QCoro::Task<void>()>;
RemoteConfigRefresh remoteConfigRefresh(std::shared_ptr<RemoteConfigCacheService> cache, std::shared_ptr<RemoteConfigHolder> published);

// Opens the sign-in for a platform over the context (the explanation first unless told not to)
// and answers whether the user signed in. The remote configuration is refreshed before the dialog
// shows, so the browser's next pages take what it says now. Throws when the shared web-view
// profile cannot open.
QCoro::Task<bool> showPlatformLoginDialog(WebViewEnvironmentService& environments, QWidget* context, QString platform,
                                          QString loginUrl, bool explainFirst = true, RemoteConfigRefresh refreshRemoteConfig = {});

} // namespace tarvo

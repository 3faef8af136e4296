/*
 * Builds the platform list from a static table and runs its two actions as coroutines: signing in
 * again to one platform and clearing the cookies of the shared web-view profile. A click starts a
 * free function that holds the screen through a QPointer, since the user can close the screen
 * while a dialog or a cookie call is pending. The pointer is tested again after an await, before
 * the screen is used. The rows are built once in the constructor and carry no session state, so
 * neither action has to update them.
 */
#include "core/auth/presentation/cookie_management_screen.h"

#include "core/auth/data/native_cookie_extractor.h"
#include "core/auth/presentation/platform_login_dialog.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/services/web_view_environment_service.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/reading_arrow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Asks first, then clears, then reports. Only the screen is tracked weakly, so the environment
// service must outlive the coroutine.
QCoro::Task<> clearAllSignIns(WebViewEnvironmentService* environments, QPointer<CookieManagementScreen> screen)
{
    QCoro::Task<bool> asking = AppConfirmDialog::show(screen, l10n(QStringLiteral("browser.cookieManagementClearAll")),
                                                      l10n(QStringLiteral("browser.cookieManagementClearAll")),
                                                      l10n(QStringLiteral("common.ok")));
    const bool confirmed = co_await asking;
    // A refusal and a screen closed behind the question both end here, before any cookie is
    // touched.
    if (!confirmed || !screen)
        co_return;
    // The extractor lives in the coroutine frame and so stays alive while its own clearCookies
    // call is awaited.
    NativeCookieExtractor extractor(*environments);
    QCoro::Task<bool> clearing = extractor.clearCookies();
    const bool cleared = co_await clearing;
    if (!screen)
        co_return;
    if (cleared)
        AppSnackBar::success(screen, l10n(QStringLiteral("browser.cookieManagementClearAll")));
    else
        AppSnackBar::error(screen, l10n(QStringLiteral("browser.errorLoading")));
}

// The key and the page are taken by value, so the coroutine owns them after the click handler has
// returned.
QCoro::Task<> signInAgain(WebViewEnvironmentService* environments, QPointer<CookieManagementScreen> screen, QString key,
                          QString page, RemoteConfigRefresh refreshRemoteConfig)
{
    try {
        // The false skips the explanation dialog. The result is not needed, as the sign-in dialog
        // shows its own success message.
        QCoro::Task<bool> dialog = showPlatformLoginDialog(*environments, screen, key, page, false, std::move(refreshRemoteConfig));
        co_await dialog;
    } catch (const std::exception& e) {
        // showPlatformLoginDialog throws when there is no web-view factory. The failure is logged
        // even if the screen has gone; only the snack bar needs the screen.
        appLogger().warning(QStringLiteral("[Login] The sign-in dialog could not open: ") + QString::fromUtf8(e.what()));
        if (screen)
            AppSnackBar::error(screen, l10n(QStringLiteral("browser.errorLoading")));
    }
}

} // namespace

// The list is a function-local static, so each call returns the same object and references into it
// stay valid.
const QList<CookieManagementScreen::PlatformRow>& CookieManagementScreen::platforms()
{
    static const QList<PlatformRow> rows{
        {"youtube", "YouTube", "https://accounts.google.com/ServiceLogin?continue=https%3A%2F%2Fwww.youtube.com%2F"},
        {"facebook", "Facebook", "https://www.facebook.com/login"},
        {"instagram", "Instagram", "https://www.instagram.com/accounts/login"},
        {"tiktok", "TikTok", "https://www.tiktok.com/login"},
        {"x", "X", "https://x.com/i/flow/login"},
        {"reddit", "Reddit", "https://www.reddit.com/login"},
        {"pinterest", "Pinterest", "https://www.pinterest.com/login"},
    };
    return rows;
}

CookieManagementScreen::CookieManagementScreen(WebViewEnvironmentService& environments, QWidget* parent,
                                               RemoteConfigRefresh refreshRemoteConfig)
    : QWidget(parent), m_environments(environments), m_refreshRemoteConfig(std::move(refreshRemoteConfig))
{
    setObjectName(QStringLiteral("cookie_management_screen"));
    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* back = new QPushButton(this);
    showReadingArrow(back, ReadingArrow::arrowBack);
    back->setObjectName(QStringLiteral("cookie_management_back"));
    back->setToolTip(l10n(QStringLiteral("browser.back")));
    auto* title = new QLabel(l10n(QStringLiteral("browser.cookieManagementTitle")), this);
    title->setObjectName(QStringLiteral("cookie_management_title"));
    QFont heading = title->font();
    // Relative to the inherited font: a 10 point label becomes a 13 point heading.
    heading.setPointSizeF(heading.pointSizeF() * 1.3);
    heading.setBold(true);
    title->setFont(heading);
    const QColor iconColor = palette().color(QPalette::ButtonText);
    auto* clear = new QPushButton(this);
    clear->setIcon(AppIcon::icon(QStringLiteral("cleaning_services"), iconColor, 20));
    clear->setObjectName(QStringLiteral("cookie_management_clear_all"));
    clear->setToolTip(l10n(QStringLiteral("browser.cookieManagementClearAll")));
    bar->addWidget(back);
    bar->addWidget(title, 1);
    bar->addWidget(clear);
    column->addLayout(bar);
    QPointer<CookieManagementScreen> self(this);
    for (const PlatformRow& platform : platforms()) {
        // Compares addresses, not contents: the loop variable refers into the same static list as
        // front(). Only the first row goes without a divider, so seven rows get six.
        if (&platform != &platforms().front()) {
            auto* divider = new QFrame(this);
            divider->setObjectName(QStringLiteral("cookie_management_divider"));
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("QFrame { color: palette(mid); }"));
            column->addWidget(divider);
        }
        auto* row = new QHBoxLayout;
        auto* globe = new QLabel(this);
        globe->setPixmap(AppIcon::icon(QStringLiteral("public"), iconColor, 20).pixmap(20, 20));
        auto* name = new QLabel(QLatin1String(platform.name), this);
        auto* signIn = new QPushButton(this);
        signIn->setIcon(AppIcon::icon(QStringLiteral("login"), iconColor, 20));
        // The key makes the name unique for each row, for example
        // cookie_management_relogin_youtube.
        signIn->setObjectName(QStringLiteral("cookie_management_relogin_") + QLatin1String(platform.key));
        signIn->setToolTip(l10n(QStringLiteral("browser.cookieManagementRelogin")));
        row->addWidget(globe);
        // Sized to its text so that the row direction, not the Latin name, puts it at the reading start.
        row->addWidget(name);
        row->addStretch(1);
        row->addWidget(signIn);
        column->addLayout(row);
        const QString key = QLatin1String(platform.key);
        const QString page = QLatin1String(platform.signInPage);
        // The service pointer and the refresh callback are captured directly, so the coroutine
        // does not read them from a screen that may have gone.
        connect(signIn, &QPushButton::clicked, this, [self, key, page, environments = &m_environments, refresh = m_refreshRemoteConfig] {
            // The screen is only the context of the empty continuation; its destruction does not
            // stop the coroutine, which is why signInAgain tests its own pointer.
            QCoro::connect(signInAgain(environments, self, key, page, refresh), self.data(), [] {});
        });
    }
    column->addStretch(1);
    connect(back, &QPushButton::clicked, this, &QWidget::close);
    connect(clear, &QPushButton::clicked, this, [self, environments = &m_environments] {
        QCoro::connect(clearAllSignIns(environments, self), self.data(), [] {});
    });
}

} // namespace tarvo

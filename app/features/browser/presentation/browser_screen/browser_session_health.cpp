/*
 * Shows whether the user is signed in to the platform of the detected page, as a coloured dot in a
 * bar and an expiry banner. A new detection starts an asynchronous cookie read, whose summary is
 * stored in m_session and painted by show(). Closing the banner records the platform as dismissed,
 * and signing in again from it can start another read. The dot and the banner must both be built
 * before the first detection or refresh, because show() uses their widgets without testing them.
 */
#include "features/browser/presentation/browser_screen/browser_session_health.h"

#include "core/auth/data/cookie_snapshot_providers.h"
#include "core/auth/presentation/platform_login_dialog.h"
#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/services/backend_providers.h"
#include "core/services/web_view_environment_providers.h"
#include "core/utils/clock_provider.h"
#include "core/utils/video_platform.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "features/browser/domain/security_indicators.h"
#include "features/browser/presentation/browser_screen/browser_tool_button.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace tarvo {

namespace {

// The detected page's platform session as the cookie snapshot shows it; a snapshot that cannot be
// read counts as no session.
QCoro::Task<CookieSessionSummary> browserSessionSummaryOf(std::shared_ptr<WebViewCookieSnapshots> snapshots, QString url,
                                                          QString platform, QDateTime now)
{
    // Stays empty both when the snapshot has no text and when reading throws, so both cases end in
    // the same empty summary below.
    std::optional<QString> text;
    try {
        QCoro::Task<std::optional<QString>> reading = snapshots->netscapeForUrl(url);
        text = co_await reading;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Browser] Session health read failed: ") + QString::fromUtf8(e.what()));
    }
    if (!text)
        co_return CookieSessionSummary{platform, 0, 0, false};
    const CookieInspectorService inspector;
    co_return inspector.summarize(platform, inspector.parseCookies(*text), now);
}

// The environment service is held by reference across the wait, so it must outlive the dialog; the
// other arguments are owned by the coroutine. An exception is logged and becomes false, so the
// caller's continuation still runs.
QCoro::Task<bool> browserSignInAgain(WebViewEnvironmentService& environments, QPointer<QWidget> context, QString platform, QString page,
                                     RemoteConfigRefresh refreshRemoteConfig)
{
    try {
        QCoro::Task<bool> signingIn = showPlatformLoginDialog(environments, context, platform, page, false, std::move(refreshRemoteConfig));
        co_return co_await signingIn;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Browser] Sign-in could not open: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

} // namespace

// The host is also the QObject parent, so this object is destroyed with it.
BrowserSessionHealth::BrowserSessionHealth(ProviderContainer& container, QWidget* host, Screen screen)
    : QObject(host), m_container(container), m_host(host), m_screen(std::move(screen))
{
}

QToolButton* BrowserSessionHealth::buildDot(QWidget* bar)
{
    // The sign-in session of the detected page's platform: a small dot that opens the sign-ins.
    m_dot = new QToolButton(bar);
    m_dot->setObjectName(QStringLiteral("browser_session_health"));
    // With the 5 px corner radius set in show(), a 10 px square is drawn as a circle.
    m_dot->setFixedSize(10, 10);
    m_dot->setCursor(Qt::PointingHandCursor);
    m_dot->hide();
    connect(m_dot, &QToolButton::clicked, this, [this] {
        if (m_screen.openSignIns)
            m_screen.openSignIns();
    });
    return m_dot;
}

void BrowserSessionHealth::setDetection(std::optional<VideoUrlDetection> detection)
{
    m_detection = std::move(detection);
    refresh();
}

void BrowserSessionHealth::refresh()
{
    // Raised before the early return too, so leaving a known platform also cancels a pending read.
    // If page A starts read 1 and page B then starts read 2, A's late answer carries 1 against 2
    // and is dropped.
    const quint64 generation = ++m_generation;
    if (!m_detection || m_detection->platform == VideoPlatform::unknown) {
        m_session.reset();
        show();
        return;
    }
    // Until the answer arrives, the previous summary stays in m_session and on display.
    QPointer<BrowserSessionHealth> self(this);
    QCoro::connect(browserSessionSummaryOf(m_container.readShared(webViewCookieSnapshotServiceProvider), m_detection->url,
                                           videoPlatformName(m_detection->platform), m_container.read(clockProvider).now()),
                   this, [self, generation](CookieSessionSummary summary) {
                       if (!self || generation != self->m_generation)
                           return;
                       self->m_session = std::move(summary);
                       self->show();
                       Q_EMIT self->changed();
                   });
}

void BrowserSessionHealth::show()
{
    m_dot->setVisible(m_session.has_value());
    if (m_session) {
        const SessionHealthTone tone = sessionHealthToneOf(*m_session);
        QColor colour;
        switch (tone) {
        case SessionHealthTone::expired: colour = QColor(0xD3, 0x2F, 0x2F); break;
        case SessionHealthTone::noSession: colour = m_host->palette().color(QPalette::PlaceholderText); break;
        case SessionHealthTone::healthy: colour = QColor(0x15, 0x80, 0x3D); break;
        case SessionHealthTone::expiringSoon: colour = QColor(0xF5, 0x7C, 0x00); break;
        }
        m_dot->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 5px; background: %1; }").arg(colour.name()));
        m_dot->setToolTip(l10n(sessionHealthTooltipKey(tone)));
        m_dot->setAccessibleName(m_dot->toolTip());
    }
    // Decided apart from the dot: a dismissed platform can lose its banner while the dot stays.
    const bool banner = showsExpiryBanner(m_session, m_dismissedPlatforms);
    m_banner->setVisible(banner);
    if (!banner)
        return;
    // Reading m_session here relies on showsExpiryBanner being false when there is no session.
    const QString platform = m_session->platform;
    m_text->setText(l10nArgs(QStringLiteral("browser.cookieManagementExpiringSoonBanner"), {platform}));
    // Without a known sign-in page for the platform, the banner only informs and can be closed.
    m_relogin->setVisible(sessionSignInPageFor(platform).has_value());
}

QWidget* BrowserSessionHealth::buildBanner()
{
    m_banner = new QWidget(m_host);
    m_banner->setObjectName(QStringLiteral("browser_expiry_banner"));
    // Lets a plain QWidget paint the background its style sheet gives it.
    m_banner->setAttribute(Qt::WA_StyledBackground, true);
    // The alpha runs to 255, so 38 is a tint of about 15 percent over what lies behind.
    m_banner->setStyleSheet(QStringLiteral("#browser_expiry_banner { background: rgba(245, 124, 0, 38); }"));
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    auto* icon = new QLabel(m_banner);
    icon->setPixmap(AppIcon::icon(QStringLiteral("warning_rounded"), QColor(0xF5, 0x7C, 0x00), 16).pixmap(16, 16));
    m_text = wrappedBodyLabel(QString(), m_banner);
    m_text->setObjectName(QStringLiteral("browser_expiry_text"));
    m_relogin = new QPushButton(l10n(QStringLiteral("browser.cookieManagementRelogin")), m_banner);
    m_relogin->setObjectName(QStringLiteral("browser_expiry_relogin"));
    m_relogin->setFlat(true);
    auto* close = new QToolButton(m_banner);
    close->setObjectName(QStringLiteral("browser_expiry_close"));
    close->setAutoRaise(true);
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), m_host->palette().color(QPalette::WindowText), 16));
    close->setIconSize(QSize(16, 16));
    close->setProperty(kBrowserInkIconProperty, QStringLiteral("close_rounded"));
    close->setToolTip(l10n(QStringLiteral("common.close")));
    close->setAccessibleName(close->toolTip());
    row->addWidget(icon);
    row->addWidget(m_text, 1);
    row->addWidget(m_relogin);
    row->addWidget(close);
    // Hidden until show() finds a session that calls for it.
    m_banner->hide();
    // The dismissal is kept per platform, not per page, and only in this object's memory. show()
    // then applies it at once, with no new cookie read.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_dismissedPlatforms.insert(m_session->platform);
        show();
    });
    connect(m_relogin, &QPushButton::clicked, this, [this] {
        if (!m_session)
            return;
        const QString platform = m_session->platform;
        const std::optional<QString> page = sessionSignInPageFor(platform);
        if (!page)
            return;
        QPointer<BrowserSessionHealth> self(this);
        // Set before the dialog opens and released in the continuation. Unlike openSignIns, this
        // hook is called untested, so the Screen has to supply it.
        m_screen.setShowingDialog(true);
        QCoro::connect(browserSignInAgain(m_container.read(webViewEnvironmentServiceProvider), QPointer<QWidget>(m_host), platform, *page,
                                          remoteConfigRefresh(m_container.readShared(remoteConfigCacheServiceProvider),
                                                              m_container.readShared(remoteConfigProvider))), this, [self](bool) {
            // The dialog can outlast the browser screen, in which case there is nothing left to
            // release or update.
            if (!self)
                return;
            // Released whatever the result, failure included; otherwise the browser would go on
            // behaving as if a modal covered it.
            self->m_screen.setShowingDialog(false);
            // The dialog's answer is ignored: the cookies are read again to see what changed, and
            // only if the banner is still on screen.
            if (self->m_banner->isVisible())
                self->refresh();
        });
    });
    return m_banner;
}

} // namespace tarvo

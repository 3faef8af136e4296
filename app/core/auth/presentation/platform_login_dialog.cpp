#include "core/auth/presentation/platform_login_dialog.h"

#include "core/auth/data/native_cookie_extractor.h"
#include "core/auth/domain/login_markers.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/services/web_view_environment_service.h"
#include "core/services/web_view_factory.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/dialog_finished.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo {

namespace {

constexpr int kYouTubePollMs = 500;
constexpr qint64 kYouTubePollWindowMs = 30000;

QString normalizedScriptCookie(const QVariant& value)
{
    QString text = value.toString().trimmed();
    if (text.size() >= 2 && ((text.startsWith(u'"') && text.endsWith(u'"')) || (text.startsWith(u'\'') && text.endsWith(u'\''))))
        text = text.mid(1, text.size() - 2);
    return text.trimmed();
}

QCoro::Task<QVariant> evaluated(QPointer<AppWebViewController> view, QString source)
{
    if (!view)
        co_return QVariant(QString());
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> answer = promise->future();
    view->runJavaScriptReturningResult(source, [promise](QVariant value) {
        promise->addResult(std::move(value));
        promise->finish();
    });
    co_return co_await answer;
}

} // namespace

PlatformLoginDialog::PlatformLoginDialog(QString platform, QString loginUrl, WebViewFactory& factory, CookieReader readCookies,
                                         QWidget* parent)
    : QDialog(parent), m_platform(std::move(platform)), m_key(m_platform.trimmed().toLower()), m_readCookies(std::move(readCookies))
{
    setObjectName(QStringLiteral("platform_login_dialog"));
    setModal(true);
    const QString label = LoginMarkers::platformLabel(m_platform);
    setWindowTitle(l10n(QStringLiteral("platformLogin.title"), {{QStringLiteral("platform"), label}}));
    if (parent) {
        const QSize room = parent->window()->size();
        resize(std::min(room.width() - 48, 1040), std::min(room.height() - 48, 820));
    } else {
        resize(1040, 820);
    }

    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("platform_login_title"));
    m_statusLabel = new QLabel(l10n(QStringLiteral("platformLogin.loading")), this);
    m_statusLabel->setObjectName(QStringLiteral("platform_login_status"));
    auto* titles = new QVBoxLayout;
    titles->addWidget(title);
    titles->addWidget(m_statusLabel);
    header->addLayout(titles, 1);
    auto* reload = new QPushButton(QStringLiteral("⟳"), this);
    reload->setObjectName(QStringLiteral("platform_login_reload"));
    reload->setToolTip(l10n(QStringLiteral("browser.refresh")));
    m_done = new QPushButton(QStringLiteral("✓ ") + l10n(QStringLiteral("player.done")), this);
    m_done->setObjectName(QStringLiteral("platform_login_done"));
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("platform_login_close"));
    close->setToolTip(l10n(QStringLiteral("platformLogin.cancel")));
    header->addWidget(reload);
    header->addWidget(m_done);
    header->addWidget(close);
    column->addLayout(header);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("platform_login_error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    WebViewNavigationCallbacks callbacks;
    QPointer<PlatformLoginDialog> self(this);
    callbacks.onPageStarted = [self](QString) {
        if (!self)
            return;
        self->m_isLoading = true;
        self->m_error->hide();
    };
    callbacks.onPageFinished = [self](QString url) {
        if (!self)
            return;
        self->m_isLoading = false;
        self->setStatus(self->m_status);
        self->checkLoginStatus(url);
    };
    callbacks.onWebResourceError = [self](QString description, bool isUnknown, bool isMainFrame, QString) {
        if (!self || isUnknown || !isMainFrame)
            return;
        self->setError(QStringLiteral("Load error: ") + description);
        self->m_isLoading = false;
        appLogger().warning(QStringLiteral("WebView resource error: ") + description);
    };
    AppWebViewOptions options;
    options.initialUrl = loginUrl;
    options.mode = AppWebViewMode::authentication;
    m_webView = factory.createController(std::move(options), std::move(callbacks), this);
    column->addWidget(m_webView->buildWidget(this), 1);

    m_pollTimer = new QTimer(this);
    m_pollTimer->setSingleShot(true);
    connect(m_pollTimer, &QTimer::timeout, this, [this] { QCoro::connect(pollYouTube(), this, [] {}); });
    connect(reload, &QPushButton::clicked, this, &PlatformLoginDialog::reloadPage);
    connect(m_done, &QPushButton::clicked, this, &PlatformLoginDialog::donePressed);
    connect(close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

PlatformLoginDialog::~PlatformLoginDialog() = default;

void PlatformLoginDialog::setStatus(LoginStatus status)
{
    m_status = status;
    const QString label = LoginMarkers::platformLabel(m_platform);
    QString text;
    switch (status) {
    case LoginStatus::waitingForLogin: text = l10n(QStringLiteral("platformLogin.title"), {{QStringLiteral("platform"), label}}); break;
    case LoginStatus::loginDetected: text = QStringLiteral("Login detected! Click \"Done\" to finish."); break;
    case LoginStatus::extractingCookies: text = l10n(QStringLiteral("platformLogin.extractingCookies")); break;
    case LoginStatus::success: text = l10n(QStringLiteral("platformLogin.success"), {{QStringLiteral("platform"), label}}); break;
    case LoginStatus::failed: text = l10n(QStringLiteral("platformLogin.failed")); break;
    }
    m_statusLabel->setText(m_isLoading ? l10n(QStringLiteral("platformLogin.loading")) : text);
    m_done->setEnabled(status != LoginStatus::extractingCookies);
}

void PlatformLoginDialog::setError(const QString& message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

void PlatformLoginDialog::reloadPage()
{
    m_webView->reload();
    setError({});
    setStatus(LoginStatus::waitingForLogin);
}

void PlatformLoginDialog::checkLoginStatus(const QString& url)
{
    switch (LoginMarkers::classify(m_platform, url)) {
    case LoginPageVerdict::stillSigningIn: appLogger().debug(QStringLiteral("[Login] Still on login page: ") + url); return;
    case LoginPageVerdict::youTubePage: startYouTubePoll(); return;
    case LoginPageVerdict::signedIn:
        appLogger().info(QStringLiteral("[Login] Success URL detected: ") + url);
        markLoginDetected();
        scheduleCompletionCheck();
        return;
    case LoginPageVerdict::onPlatform:
        appLogger().info(QStringLiteral("[Login] On platform domain, not on login page — login detected: ") + url);
        markLoginDetected();
        scheduleCompletionCheck();
        return;
    case LoginPageVerdict::unknown: return;
    }
}

void PlatformLoginDialog::markLoginDetected()
{
    if (m_isFinishing || m_status == LoginStatus::loginDetected || m_status == LoginStatus::extractingCookies ||
        m_status == LoginStatus::success)
        return;
    setStatus(LoginStatus::loginDetected);
}

void PlatformLoginDialog::scheduleCompletionCheck()
{
    if (m_key == u"youtube") {
        startYouTubePoll();
        return;
    }
    if (!LoginMarkers::hasRequiredAuthMarker(m_key, {}) && LoginMarkers::missingAuthMarkers(m_key, {}).isEmpty())
        return; // no sign-in check for this platform: the user finishes with Done
    if (m_completionCheckScheduled || m_isFinishing)
        return;
    m_completionCheckScheduled = true;
    QPointer<PlatformLoginDialog> self(this);
    QTimer::singleShot(700, this, [self] {
        if (!self)
            return;
        self->m_completionCheckScheduled = false;
        if (self->m_isFinishing || self->m_status != LoginStatus::loginDetected)
            return;
        appLogger().info(QStringLiteral("[Login] Validating ") + self->m_platform + QStringLiteral(" session after login"));
        self->setStatus(LoginStatus::extractingCookies);
        QCoro::connect(self->validateAndFinish(), self.data(), [] {});
    });
}

void PlatformLoginDialog::startYouTubePoll()
{
    if (m_isFinishing || m_pollTimer->isActive())
        return;
    m_pollDeadlineMs = QDateTime::currentMSecsSinceEpoch() + kYouTubePollWindowMs;
    QCoro::connect(pollYouTube(), this, [] {});
}

QCoro::Task<> PlatformLoginDialog::pollYouTube()
{
    if (m_isFinishing || m_pollInFlight)
        co_return;
    m_pollInFlight = true;
    QPointer<PlatformLoginDialog> self(this);
    QSet<QString> names;
    try {
        QCoro::Task<QList<NativeCookie>> reading = m_readCookies(QStringLiteral("www.youtube.com"));
        const QList<NativeCookie> cookies = co_await reading;
        for (const NativeCookie& cookie : cookies)
            names.insert(cookie.name);
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    m_pollInFlight = false;
    if (LoginMarkers::hasRequiredAuthMarker(QStringLiteral("youtube"), names)) {
        m_pollTimer->stop();
        markLoginDetected();
        if (!m_isFinishing) {
            m_isFinishing = true;
            showSuccessAndClose();
        }
        co_return;
    }
    if (!m_isFinishing && QDateTime::currentMSecsSinceEpoch() < m_pollDeadlineMs)
        m_pollTimer->start(kYouTubePollMs);
}

void PlatformLoginDialog::donePressed()
{
    if (m_isFinishing)
        return;
    const QString url = m_webView->currentUrl().value_or(QString());
    if (LoginMarkers::isLoginPage(m_platform, url)) {
        AppSnackBar::warning(this, l10n(QStringLiteral("platformLogin.notFinished")));
        return;
    }
    setStatus(LoginStatus::extractingCookies);
    QCoro::connect(validateAndFinish(), this, [] {});
}

QCoro::Task<QString> PlatformLoginDialog::readDocumentCookie()
{
    QPointer<AppWebViewController> view(m_webView);
    try {
        QCoro::Task<QVariant> first = evaluated(view, QStringLiteral("document.cookie"));
        QString text = normalizedScriptCookie(co_await first);
        if (text.isEmpty()) {
            QCoro::Task<QVariant> guarded =
                evaluated(view, QStringLiteral("(function () { try { return document.cookie || ''; } catch (e) { return ''; } })()"));
            text = normalizedScriptCookie(co_await guarded);
        }
        co_return text;
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("[Login] JavaScript cookie read failed: ") + QString::fromUtf8(e.what()));
    }
    co_return QString();
}

QCoro::Task<> PlatformLoginDialog::validateAndFinish()
{
    if (m_isFinishing)
        co_return;
    m_isFinishing = true;
    QPointer<PlatformLoginDialog> self(this);
    const QString label = LoginMarkers::platformLabel(m_platform);
    try {
        appLogger().info(QStringLiteral("[Login] Extracting cookies for ") + m_platform + QStringLiteral("..."));
        appLogger().info(QStringLiteral("[Login] Using native cookie extraction (includes HttpOnly)"));
        QList<NativeCookie> collected;
        QHash<QString, qsizetype> index;
        const auto keep = [&collected, &index](const NativeCookie& cookie, bool replace) {
            const QString key = cookie.domain + u':' + cookie.name;
            const auto found = index.constFind(key);
            if (found != index.constEnd()) {
                if (replace)
                    collected[*found] = cookie;
                return false;
            }
            index.insert(key, collected.size());
            collected.append(cookie);
            return true;
        };
        for (const QString& domain : LoginMarkers::relatedDomains(m_key)) {
            QCoro::Task<QList<NativeCookie>> reading = m_readCookies(domain);
            const QList<NativeCookie> cookies = co_await reading;
            if (!self)
                co_return;
            appLogger().debug(QStringLiteral("[Login] Got %1 cookies from %2").arg(cookies.size()).arg(domain));
            for (const NativeCookie& cookie : cookies)
                keep(cookie, true);
        }
        QCoro::Task<QString> script = readDocumentCookie();
        const QString documentCookies = co_await script;
        if (!self)
            co_return;
        QString scriptDomain = platformCookieDomain(m_key);
        if (!scriptDomain.startsWith(u'.'))
            scriptDomain.prepend(u'.');
        int merged = 0;
        for (const QString& part : documentCookies.split(u';')) {
            const QString trimmed = part.trimmed();
            const qsizetype eq = trimmed.indexOf(u'=');
            if (trimmed.isEmpty() || eq <= 0)
                continue;
            NativeCookie cookie;
            cookie.name = trimmed.left(eq).trimmed();
            cookie.value = trimmed.mid(eq + 1).trimmed();
            if (cookie.name.isEmpty() || cookie.value.isEmpty())
                continue;
            cookie.domain = scriptDomain;
            cookie.secure = true;
            if (keep(cookie, false))
                ++merged;
        }
        if (merged > 0)
            appLogger().info(QStringLiteral("[Login] Merged %1 JavaScript-visible cookies with native HttpOnly cookies").arg(merged));

        QSet<QString> names;
        int httpOnly = 0;
        for (const NativeCookie& cookie : std::as_const(collected)) {
            names.insert(cookie.name);
            httpOnly += cookie.httpOnly ? 1 : 0;
        }
        // A sign-in that left no cookie at all did not sign anybody in: nothing would be retried with it.
        if (collected.isEmpty()) {
            appLogger().warning(QStringLiteral("[Login] No cookies found!"));
            setStatus(LoginStatus::failed);
            setError(l10n(QStringLiteral("platformLogin.missingCookies"),
                          {{QStringLiteral("cookies"), LoginMarkers::missingAuthMarkers(m_key, {}).join(QStringLiteral(", "))},
                           {QStringLiteral("platform"), label}}));
            m_isFinishing = false;
            co_return;
        }
        appLogger().info(QStringLiteral("[Login] Native extraction: %1 cookies (%2 HttpOnly)").arg(collected.size()).arg(httpOnly));
        QStringList authNames;
        for (const QString& name : LoginMarkers::authCookieNames(m_key))
            if (names.contains(name))
                authNames << name;
        if (authNames.isEmpty())
            appLogger().warning(QStringLiteral("[Login] No auth cookies found! Login may not be complete."));
        else
            appLogger().info(QStringLiteral("[Login] Found auth cookies: ") + authNames.join(QStringLiteral(", ")));
        if (!LoginMarkers::hasRequiredAuthMarker(m_key, names)) {
            const QStringList missing = LoginMarkers::missingAuthMarkers(m_key, names);
            QStringList found(names.begin(), names.end());
            found.sort();
            const QString shown = found.mid(0, 8).join(QStringLiteral(", ")) + (found.size() > 8 ? QStringLiteral("...") : QString());
            appLogger().warning(QStringLiteral("[Login] Marker guard FAILED for %1: captured set does not contain the required auth "
                                               "cookie(s). Skipping auto-save — user must complete login + retry. Missing: %2. Found: %3")
                                    .arg(m_platform, missing.join(QStringLiteral(", ")), shown));
            setStatus(LoginStatus::failed);
            setError(l10n(QStringLiteral("platformLogin.missingCookies"),
                          {{QStringLiteral("cookies"), missing.join(QStringLiteral(", "))}, {QStringLiteral("platform"), label}}));
            m_isFinishing = false;
            co_return;
        }
        if (m_key == u"youtube" && (authNames.isEmpty() || httpOnly == 0)) {
            appLogger().warning(QStringLiteral("[Login] YouTube native cookie extraction unusable: nativeAttempted=true, "
                                               "nativeCookieCount=%1, httpOnlyCount=%2, authCookieCount=%3")
                                    .arg(collected.size())
                                    .arg(httpOnly)
                                    .arg(authNames.size()));
            setStatus(LoginStatus::failed);
            setError(QStringLiteral("Could not read YouTube auth cookies from the embedded browser. Please close the login dialog, "
                                    "reopen it, sign in again, and try once more. If this persists, close Chrome/Edge before "
                                    "trying browser cookie fallback."));
            m_isFinishing = false;
            co_return;
        }
        appLogger().debug(QStringLiteral("[Login] Total cookie string: %1 chars").arg(cookiesToNetscapeFormat(collected).size()));
        showSuccessAndClose();
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("[Login] Error extracting cookies: ") + QString::fromUtf8(e.what()));
        if (!self)
            co_return;
        setStatus(LoginStatus::failed);
        setError(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        m_isFinishing = false;
    }
}

void PlatformLoginDialog::showSuccessAndClose()
{
    setStatus(LoginStatus::success);
    QPointer<PlatformLoginDialog> self(this);
    QTimer::singleShot(500, this, [self] {
        if (!self)
            return;
        QWidget* context = self->parentWidget();
        const QString message = l10n(QStringLiteral("platformLogin.success"),
                                     {{QStringLiteral("platform"), LoginMarkers::platformLabel(self->m_platform)}});
        self->done(QDialog::Accepted);
        if (context)
            QTimer::singleShot(0, context, [context, message] { AppSnackBar::success(context, message); });
    });
}

LoginRationaleDialog::LoginRationaleDialog(const QString& platform, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("login_rationale_dialog"));
    const QString label = platform.trimmed().isEmpty() ? l10n(QStringLiteral("platformLogin.thisSite")) : LoginMarkers::platformLabel(platform);
    const TrNamedArgs args{{QStringLiteral("platform"), label}};
    setWindowTitle(l10n(QStringLiteral("platformLogin.rationaleTitle"), args));
    auto* column = new QVBoxLayout(this);
    auto* why = new QLabel(l10n(QStringLiteral("platformLogin.rationaleWhy"), args), this);
    why->setWordWrap(true);
    why->setMaximumWidth(460);
    column->addWidget(why);
    for (const char* key : {"platformLogin.rationalePassword", "platformLogin.rationaleCookie", "platformLogin.rationaleNoUpload",
                            "platformLogin.rationaleRemove"}) {
        auto* point = new QLabel(QStringLiteral("•  ") + l10n(QLatin1String(key), args), this);
        point->setWordWrap(true);
        point->setMaximumWidth(460);
        column->addWidget(point);
    }
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* notNow = new QPushButton(l10n(QStringLiteral("platformLogin.rationaleNotNow")), this);
    notNow->setObjectName(QStringLiteral("login_rationale_not_now"));
    auto* proceed = new QPushButton(QStringLiteral("↗ ") + l10n(QStringLiteral("platformLogin.rationaleContinue"), args), this);
    proceed->setObjectName(QStringLiteral("login_rationale_continue"));
    proceed->setDefault(true);
    actions->addWidget(notNow);
    actions->addWidget(proceed);
    column->addLayout(actions);
    connect(notNow, &QPushButton::clicked, this, &QDialog::reject);
    connect(proceed, &QPushButton::clicked, this, &QDialog::accept);
}

namespace {

// Opens the dialog and answers whether it was accepted; the dialog goes afterwards.
QCoro::Task<bool> acceptedAfterOpening(QPointer<QDialog> dialog)
{
    dialog->open();
    DialogFinished finished{dialog};
    const int result = co_await finished;
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace

QCoro::Task<bool> LoginRationaleDialog::show(QWidget* context, QString platform)
{
    QCoro::Task<bool> answer = acceptedAfterOpening(new LoginRationaleDialog(platform, context ? context->window() : nullptr));
    co_return co_await answer;
}

QCoro::Task<bool> showPlatformLoginDialog(WebViewEnvironmentService& environments, QWidget* context, QString platform,
                                          QString loginUrl, bool explainFirst)
{
    QPointer<QWidget> caller(context);
    if (explainFirst) {
        QCoro::Task<bool> explaining = LoginRationaleDialog::show(context, platform);
        const bool proceed = co_await explaining;
        if (!proceed || (context && !caller))
            co_return false;
    }
    QCoro::Task<> opening = environments.init();
    co_await opening;
    if (context && !caller)
        co_return false;
    std::shared_ptr<WebViewEnvironment> environment = environments.environment();
    WebViewFactory* factory = environment ? environment->viewFactory() : nullptr;
    if (!factory)
        throw WebViewEnvironmentInitializationException(QStringLiteral("The persistent WebView2 environment is not initialized"));
    auto extractor = std::make_shared<NativeCookieExtractor>(environments);
    QCoro::Task<bool> answer = acceptedAfterOpening(new PlatformLoginDialog(
        platform, loginUrl, *factory, [extractor](QString domain) { return extractor->getCookiesForDomain(std::move(domain)); },
        caller ? caller->window() : nullptr));
    co_return co_await answer;
}

} // namespace tarvo

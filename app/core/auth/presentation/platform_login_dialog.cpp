/*
 * Runs a platform sign-in in an embedded web view and decides when it has worked. Finished pages
 * are classified by address: a signed-in address leads, after a short delay, to validateAndFinish,
 * which gathers cookies and tests them for the required names, while YouTube is polled for its
 * cookies instead. Done enters the same validation by hand. m_status drives the look through
 * refreshLook, and m_isFinishing admits one finishing run at a time: a failure releases it for
 * another attempt, a success keeps it until the dialog closes as accepted. showPlatformLoginDialog
 * prepares the web-view environment and opens the dialog.
 */
#include "core/auth/presentation/platform_login_dialog.h"

#include "core/auth/data/native_cookie_extractor.h"
#include "core/auth/domain/login_markers.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/theme/app_colors.h"
#include "core/services/web_view_environment_service.h"
#include "core/services/web_view_factory.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/platform_icon.h"
#include "core/widgets/turning_ring.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/elided_label.h"

#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QCoroFuture>

namespace tarvo {

namespace {

// The pause runs from the end of one read to the start of the next, so a 30000 ms window holds at
// most about 60 reads, fewer when the reads are slow.
constexpr int kYouTubePollMs = 500;
constexpr qint64 kYouTubePollWindowMs = 30000;

// A script result can arrive as quoted text: "a=1; b=2" with its quotes becomes a=1; b=2. It is
// trimmed before the quote test, so that outer spaces do not hide the quotes, and again after it
// for spaces inside them.
QString normalizedScriptCookie(const QVariant& value)
{
    QString text = value.toString().trimmed();
    // Both ends must carry the same kind of quote. The length test keeps a single quote character
    // from matching as its own start and end.
    if (text.size() >= 2 && ((text.startsWith(u'"') && text.endsWith(u'"')) || (text.startsWith(u'\'') && text.endsWith(u'\''))))
        text = text.mid(1, text.size() - 2);
    return text.trimmed();
}

// Turns the callback of the web view into something a coroutine can await.
QCoro::Task<QVariant> evaluated(QPointer<AppWebViewController> view, QString source)
{
    // A view that has gone answers with an empty string, which the caller treats like a page
    // without cookies.
    if (!view)
        co_return QVariant(QString());
    // QPromise can only be moved. Sharing it lets the callback be copied and keeps the promise
    // alive until the answer comes, even after the call has returned.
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

// m_key is made from m_platform, not from the moved-from parameter, so m_platform has to be
// declared before it. The key is trimmed and in lower case for comparisons: " YouTube " gives
// "youtube".
PlatformLoginDialog::PlatformLoginDialog(QString platform, QString loginUrl, WebViewFactory& factory, CookieReader readCookies,
                                         QWidget* parent)
    : QDialog(parent), m_platform(std::move(platform)), m_key(m_platform.trimmed().toLower()), m_readCookies(std::move(readCookies))
{
    setObjectName(QStringLiteral("platform_login_dialog"));
    setModal(true);
    const QString label = LoginMarkers::platformLabel(m_platform);
    setWindowTitle(l10n(QStringLiteral("platformLogin.title"), {{QStringLiteral("platform"), label}}));
    if (parent) {
        // Leaves 48 pixels of the parent window in each direction, up to 1040 by 820: a 1000 by
        // 700 window gives 952 by 652.
        const QSize room = parent->window()->size();
        resize(std::min(room.width() - 48, 1040), std::min(room.height() - 48, 820));
    } else {
        resize(1040, 820);
    }

    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    // The platform's mark on a faint tile, so the user sees whose sign-in this is.
    auto* badge = new QFrame(this);
    badge->setObjectName(QStringLiteral("platform_login_badge"));
    badge->setFixedSize(36, 36);
    badge->setStyleSheet(QStringLiteral("QFrame#platform_login_badge { background: palette(midlight); border-radius: 9px; }"));
    auto* badgeBox = new QHBoxLayout(badge);
    badgeBox->setContentsMargins(8, 8, 8, 8);
    badgeBox->addWidget(new PlatformIcon(m_key, 20, std::nullopt, badge));
    header->addWidget(badge);
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("platform_login_title"));
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_statusLabel = new QLabel(l10n(QStringLiteral("platformLogin.loading")), this);
    m_statusLabel->setObjectName(QStringLiteral("platform_login_status"));
    m_statusLabel->setProperty("role", QStringLiteral("secondary"));
    // The detected line is English in every language: it still starts where the screen reads.
    followLayoutDirection(m_statusLabel);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(title);
    titles->addWidget(m_statusLabel);
    header->addLayout(titles, 1);
    auto* reload = new QToolButton(this);
    reload->setObjectName(QStringLiteral("platform_login_reload"));
    reload->setAutoRaise(true);
    reload->setIcon(AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 20));
    reload->setToolTip(l10n(QStringLiteral("browser.refresh")));
    reload->setAccessibleName(reload->toolTip());
    m_done = new QPushButton(l10n(QStringLiteral("player.done")), this);
    m_done->setObjectName(QStringLiteral("platform_login_done"));
    m_done->setIconSize(QSize(18, 18));
    // The ring is a child of the button outside any layout, so it has to be placed by hand. The
    // position set here is provisional; refreshLook centres it and moves it to the reading side.
    m_doneRing = new TurningRing(2, 2, m_done);
    m_doneRing->setGeometry(12, 0, 16, 16);
    m_doneRing->hide();
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("platform_login_close"));
    close->setAutoRaise(true);
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), palette().color(QPalette::ButtonText), 20));
    close->setToolTip(l10n(QStringLiteral("platformLogin.cancel")));
    close->setAccessibleName(close->toolTip());
    header->addWidget(reload);
    header->addWidget(m_done);
    header->addWidget(close);
    column->addLayout(header);

    // The status in its tone: a ring while the cookies are read, else the status's icon.
    m_chip = new QFrame(this);
    m_chip->setObjectName(QStringLiteral("platform_login_chip"));
    auto* chip = new QHBoxLayout(m_chip);
    chip->setContentsMargins(10, 4, 12, 4);
    chip->setSpacing(6);
    m_chipIcon = new QLabel(m_chip);
    m_chipIcon->setObjectName(QStringLiteral("platform_login_chip_icon"));
    m_chipIcon->setFixedSize(16, 16);
    m_chipRing = new TurningRing(2, 2, m_chip);
    m_chipRing->setObjectName(QStringLiteral("platform_login_chip_ring"));
    m_chipRing->setFixedSize(16, 16);
    m_chipText = new QLabel(m_chip);
    m_chipText->setObjectName(QStringLiteral("platform_login_chip_text"));
    followLayoutDirection(m_chipText);
    chip->addWidget(m_chipIcon);
    chip->addWidget(m_chipRing);
    chip->addWidget(m_chipText);
    auto* chipRow = new QHBoxLayout;
    chipRow->addWidget(m_chip);
    chipRow->addStretch(1);
    column->addLayout(chipRow);

    m_loadingBar = new QProgressBar(this);
    m_loadingBar->setObjectName(QStringLiteral("platform_login_loading"));
    // An empty range makes the bar run without a percentage, as the callbacks report only the
    // start and the end of a page.
    m_loadingBar->setRange(0, 0);
    m_loadingBar->setTextVisible(false);
    m_loadingBar->setFixedHeight(3);
    m_loadingBar->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"
                                               "QProgressBar::chunk { background: palette(link); }"));
    column->addWidget(m_loadingBar);

    m_notice = new QFrame(this);
    m_notice->setObjectName(QStringLiteral("platform_login_notice"));
    auto* notice = new QHBoxLayout(m_notice);
    notice->setContentsMargins(12, 8, 8, 8);
    notice->setSpacing(10);
    m_noticeIcon = new QLabel(m_notice);
    m_noticeIcon->setFixedSize(20, 20);
    notice->addWidget(m_noticeIcon, 0, Qt::AlignTop);
    m_error = wrappedBodyLabel(QString(), m_notice);
    m_error->setObjectName(QStringLiteral("platform_login_error"));
    notice->addWidget(m_error, 1);
    auto* retry = new QPushButton(l10n(QStringLiteral("common.retry")), m_notice);
    retry->setObjectName(QStringLiteral("platform_login_retry"));
    notice->addWidget(retry, 0, Qt::AlignVCenter);
    m_notice->hide();
    column->addWidget(m_notice);

    WebViewNavigationCallbacks callbacks;
    // The web view calls back on its own schedule. The callbacks go through this pointer, so a
    // page event that comes after the dialog has gone does nothing.
    QPointer<PlatformLoginDialog> self(this);
    callbacks.onPageStarted = [self](QString) {
        if (!self)
            return;
        // Only the notice is cleared. The status stays, so that a detected sign-in survives the
        // redirects that follow it.
        self->m_isLoading = true;
        self->setError({});
        self->refreshLook();
    };
    callbacks.onPageFinished = [self](QString url) {
        if (!self)
            return;
        // Has to come before checkLoginStatus: while this flag is set, refreshLook shows the
        // loading text in the header instead of the status.
        self->m_isLoading = false;
        self->refreshLook();
        self->checkLoginStatus(url);
    };
    callbacks.onWebResourceError = [self](QString description, bool isUnknown, bool isMainFrame, QString) {
        // Errors of unknown kind and errors outside the main frame are passed over, so one failed
        // image or embedded frame does not put up the notice over a working page.
        if (!self || isUnknown || !isMainFrame)
            return;
        self->m_isLoading = false;
        self->setError(QStringLiteral("Load error: ") + description);
        appLogger().warning(QStringLiteral("WebView resource error: ") + description);
    };
    AppWebViewOptions options;
    options.initialUrl = loginUrl;
    options.mode = AppWebViewMode::authentication;
    m_webView = factory.createController(std::move(options), std::move(callbacks), this);
    column->addWidget(m_webView->buildWidget(this), 1);

    m_pollTimer = new QTimer(this);
    // Fires once per start. pollYouTube starts it again only after its read has ended, so a slow
    // read does not pile up further ones.
    m_pollTimer->setSingleShot(true);
    connect(m_pollTimer, &QTimer::timeout, this, [this] { QCoro::connect(pollYouTube(), this, [] {}); });
    connect(reload, &QToolButton::clicked, this, &PlatformLoginDialog::reloadPage);
    connect(retry, &QPushButton::clicked, this, &PlatformLoginDialog::reloadPage);
    connect(m_done, &QPushButton::clicked, this, &PlatformLoginDialog::donePressed);
    connect(close, &QToolButton::clicked, this, [this] { done(QDialog::Rejected); });
    // Comes last because it touches the chip, the rings, the Done button and the notice, which
    // must all exist by then.
    refreshLook();
}

PlatformLoginDialog::~PlatformLoginDialog() = default;

// Waiting has no text of its own and reuses the dialog title. The return after the switch serves a
// value outside the enum.
QString PlatformLoginDialog::statusText() const
{
    const QString label = LoginMarkers::platformLabel(m_platform);
    switch (m_status) {
    case LoginStatus::waitingForLogin: return l10n(QStringLiteral("platformLogin.title"), {{QStringLiteral("platform"), label}});
    case LoginStatus::loginDetected: return QStringLiteral("Login detected! Click \"Done\" to finish.");
    case LoginStatus::extractingCookies: return l10n(QStringLiteral("platformLogin.extractingCookies"));
    case LoginStatus::success: return l10n(QStringLiteral("platformLogin.success"), {{QStringLiteral("platform"), label}});
    case LoginStatus::failed: return l10n(QStringLiteral("platformLogin.failed"));
    }
    return QString();
}

// Status changes go through here, so that the chip, the header line and the Done button cannot
// fall out of step with m_status.
void PlatformLoginDialog::setStatus(LoginStatus status)
{
    m_status = status;
    refreshLook();
}

// Repaints everything from m_status and m_isLoading and changes neither, so it can be called at
// any time after construction. While a page loads, the header line says so and the chip still
// shows the sign-in status.
void PlatformLoginDialog::refreshLook()
{
    const AppSemanticColors& roles = AppColors::roles();
    const QString text = statusText();
    m_statusLabel->setText(m_isLoading ? l10n(QStringLiteral("platformLogin.loading")) : text);
    m_loadingBar->setVisible(m_isLoading);

    // These starting values are the look of waitingForLogin. Extraction changes only the tone,
    // because the ring then stands in for the icon.
    QRgb tone = roles.info;
    QString icon = QStringLiteral("hourglass_empty");
    switch (m_status) {
    case LoginStatus::waitingForLogin: break;
    case LoginStatus::loginDetected:
    case LoginStatus::success:
        tone = roles.success;
        icon = QStringLiteral("check_circle");
        break;
    case LoginStatus::extractingCookies: tone = roles.accent; break;
    case LoginStatus::failed:
        tone = roles.danger;
        icon = QStringLiteral("error");
        break;
    }
    const QColor toneColor = QColor::fromRgba(tone);
    QColor wash = toneColor;
    wash.setAlphaF(0.12f);
    QColor edge = toneColor;
    edge.setAlphaF(0.4f);
    // The fill and the border need the form of the colour name with alpha; the plain name would
    // drop it and paint them solid. The text takes the plain name, as it is opaque.
    m_chip->setStyleSheet(QStringLiteral("QFrame#platform_login_chip { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                         "QLabel { color: %3; background: transparent; border: none; }")
                              .arg(wash.name(QColor::HexArgb), edge.name(QColor::HexArgb), toneColor.name()));
    const bool extracting = m_status == LoginStatus::extractingCookies;
    m_chipRing->setVisible(extracting);
    m_chipIcon->setVisible(!extracting);
    m_chipIcon->setProperty("iconName", icon);
    m_chipIcon->setPixmap(AppIcon::icon(icon, toneColor, 16).pixmap(16, 16));
    m_chipText->setText(text);

    // Done: a check, turned into the filled success mark once the sign-in is seen; a ring while
    // the cookies are read, when it cannot be pressed.
    const bool detected = m_status == LoginStatus::loginDetected;
    const QColor fill = QColor::fromRgba(detected ? roles.success : roles.accent);
    // The text colour is worked out from the fill, so it stays readable when the theme or the
    // detected state changes the fill.
    const QColor ink = QColor::fromRgba(AppColors::readableForeground(fill.rgba()));
    m_done->setEnabled(!extracting);
    m_done->setProperty("iconName", extracting ? QString() : detected ? QStringLiteral("check_circle") : QStringLiteral("check"));
    m_done->setIcon(extracting ? QIcon() : AppIcon::icon(detected ? QStringLiteral("check_circle") : QStringLiteral("check"), ink, 18));
    m_doneRing->setVisible(extracting);
    // The ring keeps 12 pixels from the reading start. In a right-to-left layout with a button 100
    // wide and a ring of 16 that is 100 - 12 - 16 = 72; otherwise it is 12.
    const int ringX = m_done->layoutDirection() == Qt::RightToLeft ? m_done->width() - 12 - m_doneRing->width() : 12;
    m_doneRing->move(ringX, (m_done->height() - m_doneRing->height()) / 2);
    // The padding of 34 clears the ring, which starts at 12 and is 16 wide, with 6 to spare. The
    // arguments fill the places by number, not by position, so the side in %5 is given last
    // although it stands before %3.
    m_done->setStyleSheet(QStringLiteral("QPushButton#platform_login_done { background: %1; color: %2; border: none; border-radius: 8px;"
                                         " padding: 6px 14px; padding-%5: %3px; font-weight: 600; }"
                                         "QPushButton#platform_login_done:disabled { background: %4; }")
                              .arg(fill.name(), ink.name())
                              .arg(extracting ? 34 : 12)
                              .arg(QColor::fromRgba(roles.surface3).name(),
                                   m_done->layoutDirection() == Qt::RightToLeft ? QStringLiteral("right") : QStringLiteral("left")));

    const QColor danger = QColor::fromRgba(roles.danger);
    QColor dangerWash = danger;
    dangerWash.setAlphaF(0.1f);
    m_notice->setStyleSheet(QStringLiteral("QFrame#platform_login_notice { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                           "QLabel { background: transparent; border: none; }")
                                .arg(dangerWash.name(QColor::HexArgb), danger.name()));
    m_noticeIcon->setPixmap(AppIcon::icon(QStringLiteral("error"), danger, 20).pixmap(20, 20));
}

// The base class handles the event first, so the palette is current when the colours are read. The
// chip is tested because an event can come before it has been built.
void PlatformLoginDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // A theme change paints the tones again in its colours.
    if (event->type() == QEvent::PaletteChange && m_chip && !m_repainting) {
        // Setting style sheets can itself raise a palette change. Without this flag refreshLook
        // would call itself again through this handler.
        m_repainting = true;
        refreshLook();
        m_repainting = false;
    }
}

// An empty message hides the notice together with its retry button. The status is left alone, so a
// caller reporting a failure sets both.
void PlatformLoginDialog::setError(const QString& message)
{
    m_error->setText(message);
    m_notice->setVisible(!message.isEmpty());
}

// Serves both the reload button and the retry in the notice. Going back to waiting lets the next
// finished page be detected afresh.
void PlatformLoginDialog::reloadPage()
{
    m_webView->reload();
    setError({});
    setStatus(LoginStatus::waitingForLogin);
}

// Routes a finished page by its address. An unknown address leaves the status as it is, so passing
// through one does not undo a detection.
void PlatformLoginDialog::checkLoginStatus(const QString& url)
{
    switch (LoginMarkers::classify(m_platform, url)) {
    case LoginPageVerdict::stillSigningIn: appLogger().debug(QStringLiteral("[Login] Still on login page: ") + url); return;
    // The address alone is no proof here: the status changes only when the poll finds the required
    // cookies.
    case LoginPageVerdict::youTubePage: startYouTubePoll(); return;
    case LoginPageVerdict::signedIn:
        appLogger().info(QStringLiteral("[Login] Success URL detected: ") + url);
        markLoginDetected();
        // The mark has to come first, as the delayed check runs only while the status is
        // loginDetected.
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

// Moves forward only: from waiting or failed to detected. A page that finishes late must not pull
// a running extraction or a success back.
void PlatformLoginDialog::markLoginDetected()
{
    if (m_isFinishing || m_status == LoginStatus::loginDetected || m_status == LoginStatus::extractingCookies ||
        m_status == LoginStatus::success)
        return;
    setStatus(LoginStatus::loginDetected);
}

// Starts the automatic validation after a detected sign-in, so that the user need not press Done.
void PlatformLoginDialog::scheduleCompletionCheck()
{
    if (m_key == u"youtube") {
        startYouTubePoll();
        return;
    }
    // Probed with no cookies at all. A platform with a check then names what is missing; one
    // without a check answers false and an empty list, and that pair is what ends the method here.
    if (!LoginMarkers::hasRequiredAuthMarker(m_key, {}) && LoginMarkers::missingAuthMarkers(m_key, {}).isEmpty())
        return; // no sign-in check for this platform: the user finishes with Done
    // Several pages can finish in a row during a redirect. With three of them inside the delay,
    // one check is scheduled, and its 700 ms count from the first.
    if (m_completionCheckScheduled || m_isFinishing)
        return;
    m_completionCheckScheduled = true;
    QPointer<PlatformLoginDialog> self(this);
    QTimer::singleShot(700, this, [self] {
        if (!self)
            return;
        // Cleared before the tests below, so that a later page can schedule a new check even when
        // this one is dropped.
        self->m_completionCheckScheduled = false;
        // The state can change during the delay: a reload puts the status back to waiting, and a
        // press on Done starts the validation itself. In both cases this check has nothing left to
        // do.
        if (self->m_isFinishing || self->m_status != LoginStatus::loginDetected)
            return;
        appLogger().info(QStringLiteral("[Login] Validating ") + self->m_platform + QStringLiteral(" session after login"));
        // validateAndFinish does not set this status itself, so its callers do it first; this also
        // disables Done during the read.
        self->setStatus(LoginStatus::extractingCookies);
        QCoro::connect(self->validateAndFinish(), self.data(), [] {});
    });
}

// Opens a polling window and reads at once. A waiting timer means a window is already open, and it
// is not extended.
void PlatformLoginDialog::startYouTubePoll()
{
    if (m_isFinishing || m_pollTimer->isActive())
        return;
    // During a read the timer is not active, so a page that finishes then moves the deadline on,
    // while the extra pollYouTube call returns at once on m_pollInFlight.
    m_pollDeadlineMs = QDateTime::currentMSecsSinceEpoch() + kYouTubePollWindowMs;
    QCoro::connect(pollYouTube(), this, [] {});
}

// Makes one read, then either finishes the dialog or arms the timer for the next read. It reads
// one host and needs only the required names, without the further tests of validateAndFinish.
QCoro::Task<> PlatformLoginDialog::pollYouTube()
{
    if (m_isFinishing || m_pollInFlight)
        co_return;
    m_pollInFlight = true;
    QPointer<PlatformLoginDialog> self(this);
    QSet<QString> names;
    // A failed read is treated like one without cookies: the set stays empty and the next poll
    // tries again while the window lasts.
    try {
        QCoro::Task<QList<NativeCookie>> reading = m_readCookies(QStringLiteral("www.youtube.com"));
        const QList<NativeCookie> cookies = co_await reading;
        for (const NativeCookie& cookie : cookies)
            names.insert(cookie.name);
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    // Reached after a successful and a failed read alike. If it stayed set, later polls would
    // return at their first test.
    m_pollInFlight = false;
    if (LoginMarkers::hasRequiredAuthMarker(QStringLiteral("youtube"), names)) {
        m_pollTimer->stop();
        markLoginDetected();
        // A validation started with Done can be running by now, and then the result is left to it.
        // Otherwise the flag is taken here and kept, so nothing else finishes the dialog before it
        // closes.
        if (!m_isFinishing) {
            m_isFinishing = true;
            showSuccessAndClose();
        }
        co_return;
    }
    // Past the deadline the polling ends without a message. The next finished YouTube page opens a
    // new window, and Done still works.
    if (!m_isFinishing && QDateTime::currentMSecsSinceEpoch() < m_pollDeadlineMs)
        m_pollTimer->start(kYouTubePollMs);
}

// The way to finish by hand. It does not wait for a detection, only for a page that is not a login
// page.
void PlatformLoginDialog::donePressed()
{
    if (m_isFinishing)
        return;
    // Without a current address the test below runs on an empty string.
    const QString url = m_webView->currentUrl().value_or(QString());
    if (LoginMarkers::isLoginPage(m_platform, url)) {
        // Returns before the status is touched, so the user can go on with the sign-in in the
        // page.
        AppSnackBar::warning(this, l10n(QStringLiteral("platformLogin.notFinished")));
        return;
    }
    setStatus(LoginStatus::extractingCookies);
    QCoro::connect(validateAndFinish(), this, [] {});
}

// Reads the cookies that page scripts can see, which excludes HttpOnly ones. A failure gives an
// empty string, so the validation goes on with the native cookies. After an await only locals and
// the weak view pointer are used, as the dialog may have gone.
QCoro::Task<QString> PlatformLoginDialog::readDocumentCookie()
{
    QPointer<AppWebViewController> view(m_webView);
    try {
        QCoro::Task<QVariant> first = evaluated(view, QStringLiteral("document.cookie"));
        QString text = normalizedScriptCookie(co_await first);
        // The second script runs only after an empty first answer. It catches an exception inside
        // the page and returns an empty string, where the bare expression would fail.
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

// Gathers native cookies, fills gaps from the page script, then tests for any cookie, for the
// required names and, for YouTube, for usable ones. Each failure sets the status and a message and
// releases m_isFinishing; a success keeps the flag while the dialog closes.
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
        // Keeps one cookie per domain and name, for example under ".example.com:sid"; the path is
        // not part of the key. A repeat either replaces the held cookie in its place or is
        // ignored. The answer is true only for a new one, which the merge count relies on.
        const auto keep = [&collected, &index](const NativeCookie& cookie, bool replace) {
            const QString key = cookie.domain + u':' + cookie.name;
            const auto found = index.constFind(key);
            if (found != index.constEnd()) {
                if (replace)
                    collected[*found] = cookie;
                return false;
            }
            // The size before the append is the position the cookie is about to take: 0 for the
            // first.
            index.insert(key, collected.size());
            collected.append(cookie);
            return true;
        };
        for (const QString& domain : LoginMarkers::relatedDomains(m_key)) {
            // The domains are read one after another. Where two reads return the same cookie, the
            // later one wins.
            QCoro::Task<QList<NativeCookie>> reading = m_readCookies(domain);
            const QList<NativeCookie> cookies = co_await reading;
            if (!self)
                co_return;
            appLogger().debug(QStringLiteral("[Login] Got %1 cookies from %2").arg(cookies.size()).arg(domain));
            for (const NativeCookie& cookie : cookies)
                keep(cookie, true);
        }
        // Comes after the native reads, because script cookies may only fill gaps. They carry no
        // HttpOnly mark or expiry, so letting them replace native ones would lose both.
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
            // Splits at the first equals sign, so "a=b=c" gives the name a and the value b=c. A
            // part without one, or with nothing before it, is passed over.
            const qsizetype eq = trimmed.indexOf(u'=');
            if (trimmed.isEmpty() || eq <= 0)
                continue;
            NativeCookie cookie;
            cookie.name = trimmed.left(eq).trimmed();
            cookie.value = trimmed.mid(eq + 1).trimmed();
            if (cookie.name.isEmpty() || cookie.value.isEmpty())
                continue;
            // The script text holds only names and values. The domain and the secure mark are
            // filled in here; the path stays "/" and there is no expiry.
            cookie.domain = scriptDomain;
            cookie.secure = true;
            if (keep(cookie, false))
                ++merged;
        }
        if (merged > 0)
            appLogger().info(QStringLiteral("[Login] Merged %1 JavaScript-visible cookies with native HttpOnly cookies").arg(merged));

        // The set joins equal names from different domains, while the HttpOnly count goes by
        // cookie. The two numbers therefore need not match.
        QSet<QString> names;
        int httpOnly = 0;
        for (const NativeCookie& cookie : std::as_const(collected)) {
            names.insert(cookie.name);
            httpOnly += cookie.httpOnly ? 1 : 0;
        }
        // A sign-in that left no cookie at all did not sign anybody in: nothing would be retried with it.
        // YouTube's own notice says so for YouTube.
        if (collected.isEmpty() && m_key == u"youtube") {
            // This call also sets the failed status and releases m_isFinishing, so a return is all
            // that is left to do.
            failYouTubeCookies(0, 0, 0);
            co_return;
        }
        if (collected.isEmpty()) {
            appLogger().warning(QStringLiteral("[Login] No cookies found!"));
            setStatus(LoginStatus::failed);
            // Asked with an empty set, missingAuthMarkers names every required cookie, which is
            // the whole list the user is shown.
            setError(l10n(QStringLiteral("platformLogin.missingCookies"),
                          {{QStringLiteral("cookies"), LoginMarkers::missingAuthMarkers(m_key, {}).join(QStringLiteral(", "))},
                           {QStringLiteral("platform"), label}}));
            // Without this, Done and later detections would return at their first test and the
            // open dialog could not be used again.
            m_isFinishing = false;
            co_return;
        }
        appLogger().info(QStringLiteral("[Login] Native extraction: %1 cookies (%2 HttpOnly)").arg(collected.size()).arg(httpOnly));
        // These names serve the log and the YouTube test further down. For other platforms an
        // empty list only causes a warning; the required names decide.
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
            // A set has no fixed order, so the names are sorted to make log lines comparable. At
            // most 8 are listed: 11 names give the first 8 and "...". Values are not written.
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
        // YouTube also needs a known sign-in name and at least one HttpOnly cookie. Script cookies
        // do not carry that mark, so only a working native read can meet this.
        if (m_key == u"youtube" && (authNames.isEmpty() || httpOnly == 0)) {
            failYouTubeCookies(int(collected.size()), httpOnly, int(authNames.size()));
            co_return;
        }
        // The text is built for its length alone and then dropped. This method saves no cookies;
        // they remain in the shared web-view profile.
        appLogger().debug(QStringLiteral("[Login] Total cookie string: %1 chars").arg(cookiesToNetscapeFormat(collected).size()));
        showSuccessAndClose();
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("[Login] Error extracting cookies: ") + QString::fromUtf8(e.what()));
        // The exception may come out of a read that outlived the dialog, so the pointer is tested
        // before any member is used.
        if (!self)
            co_return;
        setStatus(LoginStatus::failed);
        setError(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        m_isFinishing = false;
    }
}

// The counts go only to the log; the user sees the same advice whichever of them fell short. Three
// zeros stand for a read that found no cookie at all.
void PlatformLoginDialog::failYouTubeCookies(int count, int httpOnly, int authCount)
{
    appLogger().warning(QStringLiteral("[Login] YouTube native cookie extraction unusable: nativeAttempted=true, "
                                       "nativeCookieCount=%1, httpOnlyCount=%2, authCookieCount=%3")
                            .arg(count)
                            .arg(httpOnly)
                            .arg(authCount));
    setStatus(LoginStatus::failed);
    setError(QStringLiteral("Could not read YouTube auth cookies from the embedded browser. Please close the login dialog, "
                            "reopen it, sign in again, and try once more. If this persists, close Chrome/Edge before "
                            "trying browser cookie fallback."));
    m_isFinishing = false;
}

// Callers hold m_isFinishing when they come here, so no other check can change the status during
// the half second in which the success is shown.
void PlatformLoginDialog::showSuccessAndClose()
{
    setStatus(LoginStatus::success);
    QPointer<PlatformLoginDialog> self(this);
    QTimer::singleShot(500, this, [self] {
        if (!self)
            return;
        // The parent and the message are taken before done(), after which the dialog may be
        // deleted.
        QWidget* context = self->parentWidget();
        const QString message = l10n(QStringLiteral("platformLogin.success"),
                                     {{QStringLiteral("platform"), LoginMarkers::platformLabel(self->m_platform)}});
        self->done(QDialog::Accepted);
        // Queued on the parent, so the message appears there once the dialog has closed, and is
        // dropped if the parent goes first.
        if (context)
            QTimer::singleShot(0, context, [context, message] { AppSnackBar::success(context, message); });
    });
}

namespace {

// The explanation's body: 460 wide and as tall as its text where the window has room for it; in a
// shorter window it scrolls.
class RationaleBody : public QScrollArea {
public:
    static constexpr int kWidth = 460;
    explicit RationaleBody(QWidget* parent) : QScrollArea(parent) { setMaximumWidth(kWidth); }
    QSize sizeHint() const override
    {
        const QWidget* body = widget();
        // Before setWidget there is nothing to measure, so the base class answers.
        if (!body)
            return QScrollArea::sizeHint();
        // Measured as if the scroll bar took its room, so that the text fits without one.
        const int room = kWidth - verticalScrollBar()->sizeHint().width();
        // Wrapped labels grow taller as they get narrower, so the height must be asked for the
        // real width: with a scroll bar 16 wide, that is 444.
        const int height = body->hasHeightForWidth() ? body->heightForWidth(room) : body->sizeHint().height();
        return {kWidth, height};
    }
    // Lets the layout shrink the body to nothing, so that a short window makes it scroll instead
    // of pushing the buttons out.
    QSize minimumSizeHint() const override { return {0, 0}; }
};

} // namespace

LoginRationaleDialog::LoginRationaleDialog(const QString& platform, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("login_rationale_dialog"));
    // A blank platform gets the general wording for a site, where platformLabel would give
    // "Platform".
    const QString label = platform.trimmed().isEmpty() ? l10n(QStringLiteral("platformLogin.thisSite")) : LoginMarkers::platformLabel(platform);
    const TrNamedArgs args{{QStringLiteral("platform"), label}};
    setWindowTitle(l10n(QStringLiteral("platformLogin.rationaleTitle"), args));
    auto* column = new QVBoxLayout(this);
    // The explanation scrolls where the window is too short for it, at most 460 wide.
    auto* scroll = new RationaleBody(this);
    scroll->setObjectName(QStringLiteral("login_rationale_body"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    // The dialog's own surface shows through.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    // The second selector reaches through the viewport to the body inside it; a rule for the
    // scroll area alone would leave their backgrounds in place.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#login_rationale_body, QScrollArea#login_rationale_body > QWidget > QWidget "
                                         "{ background: transparent; }"));
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    QLabel* why = wrappedBodyLabel(l10n(QStringLiteral("platformLogin.rationaleWhy"), args), body);
    bodyColumn->addWidget(why);
    const QColor ink = palette().color(QPalette::WindowText);
    for (const auto& [icon, key] : {std::pair{"password", "platformLogin.rationalePassword"}, std::pair{"cookie", "platformLogin.rationaleCookie"},
                                    std::pair{"cloud_off", "platformLogin.rationaleNoUpload"},
                                    std::pair{"delete", "platformLogin.rationaleRemove"}}) {
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        auto* mark = new QLabel(body);
        mark->setObjectName(QStringLiteral("login_rationale_point_icon"));
        mark->setProperty("iconName", QLatin1String(icon));
        mark->setPixmap(AppIcon::icon(QLatin1String(icon), ink, 20).pixmap(20, 20));
        line->addWidget(mark, 0, Qt::AlignTop);
        QLabel* point = wrappedBodyLabel(l10n(QLatin1String(key), args), body);
        line->addWidget(point, 1);
        bodyColumn->addLayout(line);
    }
    // Set once the column is filled. The scroll area then owns the body, and RationaleBody
    // measures it through widget().
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* notNow = new QPushButton(l10n(QStringLiteral("platformLogin.rationaleNotNow")), this);
    notNow->setObjectName(QStringLiteral("login_rationale_not_now"));
    auto* proceed = new QPushButton(l10n(QStringLiteral("platformLogin.rationaleContinue"), args), this);
    proceed->setObjectName(QStringLiteral("login_rationale_continue"));
    // Enter then continues to the sign-in.
    proceed->setDefault(true);
    // Filled, with the open-in-new mark: it leads to the platform's own page.
    const QColor fill = QColor::fromRgba(AppColors::roles().accent);
    const QColor onFill = QColor::fromRgba(AppColors::readableForeground(fill.rgba()));
    proceed->setIcon(AppIcon::icon(QStringLiteral("open_in_new"), onFill, 18));
    proceed->setStyleSheet(QStringLiteral("QPushButton#login_rationale_continue { background: %1; color: %2; border: none; border-radius: 8px;"
                                          " padding: 6px 14px; font-weight: 600; }")
                               .arg(fill.name(), onFill.name()));
    actions->addWidget(notNow);
    actions->addWidget(proceed);
    column->addLayout(actions);
    // Only the continue button accepts, so closing the dialog in another way counts as a refusal
    // in show().
    connect(notNow, &QPushButton::clicked, this, &QDialog::reject);
    connect(proceed, &QPushButton::clicked, this, &QDialog::accept);
}

namespace {

// Opens the dialog and answers whether it was accepted; the dialog goes afterwards.
QCoro::Task<bool> acceptedAfterOpening(QPointer<QDialog> dialog)
{
    // open() returns at once instead of running its own event loop; the coroutine waits for the
    // result below.
    dialog->open();
    DialogFinished finished{dialog};
    const int result = co_await finished;
    // A parent that was destroyed has already taken the dialog with it. Deletion is deferred
    // because this code may be running inside the dialog's own finished signal.
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace

// The dialog belongs to the caller's top-level window, so it is centred on and modal to that;
// without a context it stands alone.
QCoro::Task<bool> LoginRationaleDialog::show(QWidget* context, QString platform)
{
    QCoro::Task<bool> answer = acceptedAfterOpening(new LoginRationaleDialog(platform, context ? context->window() : nullptr));
    co_return co_await answer;
}

RemoteConfigRefresh remoteConfigRefresh(std::shared_ptr<RemoteConfigCacheService> cache, std::shared_ptr<RemoteConfigHolder> published)
{
    // The closure shares ownership of both objects and can outlive its maker. The coroutine reads
    // them from the closure, so whoever calls it must keep the closure alive until the task is
    // done.
    return [cache, published]() -> QCoro::Task<void> {
        // A backend that cannot answer leaves the configuration as it was; the sign-in goes on.
        try {
            QCoro::Task<QList<RemoteConfigResponse>> loading = cache->loadIfStale();
            const QList<RemoteConfigResponse> entries = co_await loading;
            // Reached only after a complete load, so a failed one does not replace what was
            // published before.
            published->set(entries);
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("[Login] Remote configuration refresh failed: ") + QString::fromUtf8(e.what()));
        }
    };
}

// The steps run in a fixed order: explanation, environment, remote configuration, dialog. The
// answer is false when the user declines or the calling widget goes in between; a missing web-view
// factory throws, so callers need a handler.
QCoro::Task<bool> showPlatformLoginDialog(WebViewEnvironmentService& environments, QWidget* context, QString platform,
                                          QString loginUrl, bool explainFirst, RemoteConfigRefresh refreshRemoteConfig)
{
    // Tells two cases apart after each await: no widget was given, which is allowed, and a given
    // widget was destroyed, which ends the sign-in.
    QPointer<QWidget> caller(context);
    if (explainFirst) {
        QCoro::Task<bool> explaining = LoginRationaleDialog::show(context, platform);
        const bool proceed = co_await explaining;
        if (!proceed || (context && !caller))
            co_return false;
    }
    // Must be finished before environment() is asked below, as the factory comes from what it sets
    // up.
    QCoro::Task<> opening = environments.init();
    co_await opening;
    if (context && !caller)
        co_return false;
    if (refreshRemoteConfig) {
        // The callback is a parameter held in this coroutine's frame, so its captures live through
        // the await.
        QCoro::Task<void> refreshing = refreshRemoteConfig();
        co_await refreshing;
        if (context && !caller)
            co_return false;
    }
    std::shared_ptr<WebViewEnvironment> environment = environments.environment();
    WebViewFactory* factory = environment ? environment->viewFactory() : nullptr;
    if (!factory)
        throw WebViewEnvironmentInitializationException(QStringLiteral("The persistent WebView2 environment is not initialized"));
    // Shared with the reader function below, so the extractor lives as long as the dialog keeps
    // that function.
    auto extractor = std::make_shared<NativeCookieExtractor>(environments);
    QCoro::Task<bool> answer = acceptedAfterOpening(new PlatformLoginDialog(
        platform, loginUrl, *factory, [extractor](QString domain) { return extractor->getCookiesForDomain(std::move(domain)); },
        caller ? caller->window() : nullptr));
    co_return co_await answer;
}

} // namespace tarvo

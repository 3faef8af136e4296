/*
 * A home page that records what the shell hands it and shows the latest event on two fields.
 * Links, captures and batch text each go into a list or field of their own, which tests read
 * through the getters or find on screen by object name. The handlers finish without waiting,
 * except a capture, which waits for onCapture when a test has set it.
 */
#include "support/placeholder_home_page.h"

#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarvo::test {

PlaceholderHomePage::PlaceholderHomePage(QWidget* parent) : HomeDestination(parent)
{
    setObjectName(QStringLiteral("home-placeholder-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    auto* title = new QLabel(Localization::instance().tr(QStringLiteral("navigation.home")) +
                                 QStringLiteral(" (placeholder: the home screen is built in a later step)"),
                             this);
    title->setObjectName(QStringLiteral("home-placeholder-title"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    column->addWidget(title);
    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("home-placeholder-url"));
    m_url->setAccessibleName(QStringLiteral("Link"));
    m_url->setReadOnly(true);
    column->addWidget(m_url);
    m_received = new QLabel(QStringLiteral("No link received yet."), this);
    m_received->setObjectName(QStringLiteral("home-placeholder-received"));
    m_received->setWordWrap(true);
    m_received->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_received);
    column->addStretch();
}

QCoro::Task<bool> PlaceholderHomePage::handleCaptureDownloadRequest(CaptureDownloadRequest request, ProxyRouteSnapshot route)
{
    // Recorded before the answer, so a test sees the request even while onCapture is still
    // pending; the list keeps its own copy and the original is moved on below.
    m_captures.append({request, route});
    // With no handler set, each capture counts as accepted.
    if (!onCapture)
        co_return true;
    QCoro::Task<bool> answering = onCapture(std::move(request));
    co_return co_await answering;
}

QCoro::Task<> PlaceholderHomePage::handleWebsiteDownloadDeepLink(WebsiteDownloadDeepLinkRequest request)
{
    const QString url = request.url.value_or(QString());
    // Lengths only in the log: the link is the user's.
    appLogger().warning(QStringLiteral("[Home] website download request received: valid=%1 url_len=%2")
                         .arg(request.url ? QStringLiteral("true") : QStringLiteral("false"))
                         .arg(url.size()));
    // A request without a URL still takes a place in the list, so a test can tell an invalid link
    // from one that never arrived.
    m_links.prepend(request.url ? url : QStringLiteral("(invalid link)"));
    show(QStringLiteral("Link received: ") + m_links.first());
    co_return;
}

QCoro::Task<> PlaceholderHomePage::setUrlAndStart(QString url)
{
    m_links.prepend(url);
    show(QStringLiteral("Link received: ") + url);
    co_return;
}

QCoro::Task<> PlaceholderHomePage::showBatchImport(QString initialText)
{
    // The full text is kept for batchText(); the page shows its length only.
    m_batchText = initialText;
    show(QStringLiteral("Batch import received: %1 characters").arg(initialText.size()));
    co_return;
}

// Sets texts and does not make the widget visible. The URL field follows the newest link, so a
// batch import that comes after a link changes the line below and leaves the link standing.
void PlaceholderHomePage::show(const QString& line)
{
    if (!m_links.isEmpty())
        m_url->setText(m_links.first());
    m_received->setText(line);
    m_received->setAccessibleName(line);
}

void PlaceholderHomePage::focusUrl() { m_url->setFocus(Qt::OtherFocusReason); }

} // namespace tarvo::test

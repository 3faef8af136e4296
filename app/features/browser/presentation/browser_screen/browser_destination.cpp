/*
 * Opens the web-view environment asynchronously and shows one of three pages in a stacked layout:
 * a spinner while waiting, the browser screen on success, or an error with a retry button. The
 * constructor starts the opening through openEnvironment, and the retry button runs the same path
 * again. The screen exists only after a successful opening, so show and hide events are passed on
 * to it only from then on.
 */
#include "features/browser/presentation/browser_screen/browser_screen.h"

#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/services/web_view_environment_providers.h"
#include "core/services/web_view_factory.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_state_view.h"
#include "core/widgets/turning_ring.h"

#include <QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tarvo {

BrowserDestination::BrowserDestination(ProviderContainer& container, MediaSniffPanelServices panelServices, QWidget* parent)
    : QWidget(parent), m_container(container), m_panelServices(std::move(panelServices))
{
    setObjectName(QStringLiteral("browser_destination"));
    m_stack = new QStackedLayout(this);
    m_waiting = new QWidget(this);
    auto* centre = new QVBoxLayout(m_waiting);
    auto* ring = new TurningRing(2.5, 2.5, m_waiting);
    ring->setFixedSize(24, 24);
    centre->addWidget(ring, 0, Qt::AlignCenter);
    m_stack->addWidget(m_waiting);
    openEnvironment();
}

void BrowserDestination::openEnvironment()
{
    // A second opening while one is pending would end in a second BrowserScreen in the stack.
    if (m_opening)
        return;
    m_opening = true;
    m_stack->setCurrentWidget(m_waiting);
    QPointer<BrowserDestination> self(this);
    // The destination comes in as a guarded parameter, not a capture, so it lives in the
    // coroutine's own frame. The body runs at once up to its first suspension, which is why the
    // first use of destination needs no check.
    auto opening = [](QPointer<BrowserDestination> destination) -> QCoro::Task<> {
        WebViewFactory* factory = nullptr;
        try {
            WebViewEnvironmentService& environments = destination->m_container.read(webViewEnvironmentServiceProvider);
            QCoro::Task<> init = environments.init();
            co_await init;
            std::shared_ptr<WebViewEnvironment> environment = environments.environment();
            factory = environment ? environment->viewFactory() : nullptr;
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("[Browser] The web-view environment did not open: ") + QString::fromUtf8(e.what()));
        }
        // The widget may have been destroyed during the wait; from here on its members are used
        // without further waits.
        if (!destination)
            co_return;
        destination->m_opening = false;
        // An exception from init and a missing environment both arrive here as a null factory.
        if (!factory) {
            destination->showError();
            co_return;
        }
        destination->m_screen = new BrowserScreen(destination->m_container, *factory, destination->m_panelServices, destination);
        destination->m_stack->addWidget(destination->m_screen);
        destination->m_stack->setCurrentWidget(destination->m_screen);
        // A show event that came during the wait found no screen, so the current visibility is
        // handed over here.
        destination->m_screen->setActive(destination->isVisible());
        Q_EMIT destination->screenReady(destination->m_screen);
    };
    QCoro::connect(opening(self), this, [] {});
}

void BrowserDestination::showError()
{
    if (m_errorView) {
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    auto* retry = new QPushButton(AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 18),
                                  l10n(QStringLiteral("common.retry")));
    retry->setObjectName(QStringLiteral("browser-initialization-retry"));
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_errorView) {
            m_stack->removeWidget(m_errorView);
            // The clicked button belongs to this view and is still delivering its signal, so
            // deletion waits for the event loop.
            m_errorView->deleteLater();
        }
        openEnvironment();
    });
    m_errorView = new AppStateView(AppStateViewType::error, QStringLiteral("error_outline"), l10n(QStringLiteral("browser.errorLoading")),
                                   QString(), retry, this);
    m_stack->addWidget(m_errorView);
    m_stack->setCurrentWidget(m_errorView);
}

void BrowserDestination::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_screen)
        m_screen->setActive(true);
}

void BrowserDestination::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_screen)
        m_screen->setActive(false);
}

} // namespace tarvo

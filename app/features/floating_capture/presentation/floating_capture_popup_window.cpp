#include "features/floating_capture/presentation/floating_capture_popup_window.h"

#include "core/storage/preferences_providers.h"
#include "features/floating_capture/data/shared_preferences_window_position_store.h"
#include "features/floating_capture/presentation/floating_capture_home_state.h"
#include "features/floating_capture/presentation/floating_capture_screen.h"

#include <QApplication>
#include <QMoveEvent>
#include <QVBoxLayout>

namespace tarvo {

const Provider<WindowPositionStore> popupPositionStoreProvider{
    [](ProviderRef& ref) -> std::shared_ptr<WindowPositionStore> {
        // The one process-wide store: a second store on the same file would write the main
        // window's older values back with its own.
        return std::make_shared<SharedPreferencesWindowPositionStore>(ref.readShared(sharedPreferencesProvider));
    },
    "popupPositionStore"};

FloatingCapturePopupWindow::FloatingCapturePopupWindow(qint64 windowId, std::unique_ptr<ProviderContainer> container)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_windowId(windowId),
      m_container(container ? std::move(container) : std::make_unique<ProviderContainer>())
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(PopupStrings::windowTitle());
    setObjectName(QStringLiteral("floatingCapturePopup"));
    resize(kWidth, kHeight);
}

FloatingCapturePopupWindow::~FloatingCapturePopupWindow()
{
    // The state leaves the channel before the container's values go.
    delete m_screen;
    delete m_state;
    m_placement.reset();
    m_container->dispose();
}

PopupPlacement& FloatingCapturePopupWindow::placement()
{
    if (!m_placement)
        m_placement = std::make_unique<PopupPlacement>(this, m_windowId, m_container->readShared(popupPositionStoreProvider),
                                                       m_container->readShared(popupClockProvider),
                                                       m_container->read(popupDisplaysProvider));
    return *m_placement;
}

void FloatingCapturePopupWindow::configureChrome()
{
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kWidth, kHeight);
}

void FloatingCapturePopupWindow::start(const QJsonObject& initialPreview, PopupStrings strings)
{
    FloatingCaptureHomeState::WindowControl control;
    control.hide = [this] { hide(); };
    control.place = [this](std::vector<QRectF> rects) { return placement().restoreSavedPosition(std::move(rects)); };
    m_state = new FloatingCaptureHomeState(initialPreview, m_container->readShared(popupClockProvider), control);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    showScreen(std::move(strings));
    // The screen is made again in the new language; it draws all it shows from the state, which
    // stays, so the queue, a result and the countdown carry over.
    connect(m_state, &FloatingCaptureHomeState::languageRequested, this,
            [this](const QString& code) { showScreen(PopupStrings(code)); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (m_state)
            m_state->onFocusActivity(now && (now == this || isAncestorOf(now)));
    });
    m_state->connectChannel();
}

void FloatingCapturePopupWindow::showScreen(PopupStrings strings)
{
    if (m_screen && m_screen->strings().localeCode() == strings.localeCode())
        return;
    FloatingCaptureScreen* old = m_screen;
    m_screen = new FloatingCaptureScreen(m_state, std::move(strings), this);
    layout()->addWidget(m_screen);
    setLayoutDirection(m_screen->layoutDirection());
    if (old) {
        // It may be the sender of what led here: gone from the event loop.
        old->hide();
        layout()->removeWidget(old);
        old->deleteLater();
    }
}

void FloatingCapturePopupWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Only the window system's own reports are moves: the moves Qt replays when a hidden window
    // shows are the placement's.
    if (event->spontaneous())
        placement().onWindowMoved();
}

void FloatingCapturePopupWindow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_state)
        m_state->onHoverEnter();
}

void FloatingCapturePopupWindow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_state)
        m_state->onHoverExit();
}

} // namespace tarvo

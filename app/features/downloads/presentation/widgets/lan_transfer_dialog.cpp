/*
 * Offers downloads to a device on the local network and shows how the transfer goes. The
 * controller opens a session, reads its status on a timer and turns the answers into one of three
 * states; the dialog shows the page that fits the state it is given. Both coroutines copy the
 * service pointer and watch the controller through a QPointer, because the window can close while
 * they wait. Closing leads to dispose(), which ends the session and cuts the signal to the dialog.
 */
#include "features/downloads/presentation/widgets/lan_transfer_dialog.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo {

QString LanTransferController::networkUnavailableMessage()
{
    return QStringLiteral("Connect this computer to a single Wi-Fi or LAN network first.");
}

LanTransferController::LanTransferController(std::shared_ptr<LanTransferService> service, QList<qint64> downloadIds,
                                             QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_downloadIds(std::move(downloadIds))
{
}

LanTransferController::~LanTransferController() { dispose(); }

// True after a failure, or once the status last shown says finished. start() asks this after the
// first read, so a session that is already over gets no timer.
bool LanTransferController::isOver() const
{
    return std::holds_alternative<LanTransferFailed>(m_state) ||
           (std::holds_alternative<LanTransferRunning>(m_state) && std::get<LanTransferRunning>(m_state).state.finished);
}

// Opens the session, awaits one status read and only then starts the timer, so the first status
// does not wait 400 ms. Exceptions are turned into a message that is shown after the try block.
QCoro::Task<> LanTransferController::start()
{
    // A second call does nothing once a handle is held, and a controller without a service stays
    // in the preparing state.
    if (m_disposed || m_handle || !m_service)
        co_return;
    QPointer<LanTransferController> self(this);
    // The service stays with this call: a session opened after the window closed is still ended.
    const std::shared_ptr<LanTransferService> service = m_service;
    std::optional<QString> failure;
    try {
        QCoro::Task<LanTransferSessionHandle> starting = service->start(m_downloadIds);
        const LanTransferSessionHandle handle = co_await starting;
        // The QPointer is tested first: when the controller is gone, m_disposed must not be read
        // any more. The session just opened is ended through the local service copy, since
        // dispose() ran before there was a handle to end.
        if (!self || m_disposed) {
            service->end(handle);
            co_return;
        }
        // Has to be stored before refresh(), which returns at once while there is no handle.
        m_handle = handle;
        QCoro::Task<> first = refresh();
        co_await first;
        if (!self || m_disposed || isOver())
            co_return;
        m_poll = new QTimer(this);
        m_poll->setInterval(kPollInterval);
        connect(m_poll, &QTimer::timeout, this, [this] {
            // Dropping the task does not cancel it: a QCoro task starts when it is called and runs
            // on by itself. The next tick may therefore start another read before this one has
            // answered.
            QCoro::Task<> reading = refresh();
            Q_UNUSED(reading);
        });
        m_poll->start();
    } catch (const LanTransferNothingToSend&) {
        failure = l10n(QStringLiteral("downloads.fileMissingError"));
    } catch (const LanTransferNetworkUnavailable&) {
        failure = networkUnavailableMessage();
    } catch (const LanTransferError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = l10n(QStringLiteral("errors.unexpectedError"));
    }
    // Without the controller there is nobody left to tell, so the message is dropped.
    if (failure && self)
        fail(*failure);
}

// Reads the status once and shows it, unless the controller is gone, disposed or already failed by
// the time the answer comes. Called by start() for the first read and by the timer for the later
// ones.
QCoro::Task<> LanTransferController::refresh()
{
    if (!m_handle || m_disposed)
        co_return;
    QPointer<LanTransferController> self(this);
    const std::shared_ptr<LanTransferService> service = m_service;
    // A copy, because dispose() resets m_handle while the read may still be waiting.
    const LanTransferSessionHandle handle = *m_handle;
    // Numbers the reads in the order they start. If read 5 answers before read 4, m_readShown
    // becomes 5 and the late answer of read 4 is dropped below, since 4 < 5; progress thus does
    // not jump back.
    const quint64 read = ++m_readsStarted;
    std::optional<QString> failure;
    LanTransferState status;
    try {
        QCoro::Task<LanTransferState> reading = service->status(handle);
        status = co_await reading;
    } catch (const LanTransferError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = l10n(QStringLiteral("errors.unexpectedError"));
    }
    // A failure is final: a read still under way when it came does not bring the session back.
    if (!self || m_disposed || std::holds_alternative<LanTransferFailed>(m_state))
        co_return;
    // Tested before the read's number, so a failure counts even when it belongs to an older read
    // than the one shown.
    if (failure) {
        fail(*failure);
        co_return;
    }
    if (read < m_readShown)
        co_return;
    m_readShown = read;
    setState(LanTransferRunning{status});
    // A finished session has nothing more to tell.
    if (status.finished)
        stopPolling();
}

// The timer is stopped before the state changes, so a listener that asks isPolling() during the
// signal already gets false.
void LanTransferController::fail(const QString& message)
{
    stopPolling();
    if (!m_disposed)
        setState(LanTransferFailed{message});
}

// May be called again when no timer exists. The pointer is cleared at once because isPolling()
// goes by it, while the timer object itself is deleted later from the event loop.
void LanTransferController::stopPolling()
{
    if (!m_poll)
        return;
    m_poll->stop();
    m_poll->deleteLater();
    m_poll = nullptr;
}

// Stores the state before the signal, so that state() and the signal's argument agree for the
// listeners.
void LanTransferController::setState(LanTransferUiState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged(m_state);
}

// Runs its steps once, however often it is called: the dialog's finished signal, the dialog's
// destructor and the controller's own destructor all lead here. A start() still waiting for its
// handle sees m_disposed and ends that session itself.
void LanTransferController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    stopPolling();
    if (m_handle && m_service)
        m_service->end(*m_handle);
    m_handle.reset();
    // Cuts off the listeners of stateChanged, so the dialog's present() is not called from here
    // on.
    disconnect(this, &LanTransferController::stateChanged, nullptr, nullptr);
}

namespace {

// The dialog's own messages, shown as written in the body style.
QLabel* lanTransferBodyText(const QString& text, QWidget* parent)
{
    return wrappedBodyLabel(text, parent);
}

QWidget* lanTransferRing(QWidget* parent)
{
    auto* ring = new TurningRing(4, 2, parent);
    ring->setFixedSize(36, 36);
    return ring;
}

} // namespace

LanTransferDialog::LanTransferDialog(std::shared_ptr<LanTransferService> service, QList<qint64> downloadIds, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("lan-transfer-dialog"));
    const QString title = l10n(QStringLiteral("deviceTransfer.title"));
    setWindowTitle(title);
    setModal(true);
    const AppThemeData theme = AppTheme::installed();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 16, 16);
    column->setSpacing(16);
    // Ties the window's size to the layout's size hint, so the window grows and shrinks as the
    // pages below are swapped.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("lan-transfer-title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(AppTypography::textTheme().titleLarge.font(heading->font()));
    column->addWidget(heading);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("lan-transfer-content"));
    content->setFixedWidth(kContentWidth);
    auto* pages = new QVBoxLayout(content);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);

    m_preparing = new QWidget(content);
    m_preparing->setObjectName(QStringLiteral("lan-transfer-preparing"));
    auto* preparing = new QVBoxLayout(m_preparing);
    preparing->setContentsMargins(0, 0, 0, 0);
    preparing->setSpacing(0);
    preparing->addSpacing(24);
    preparing->addWidget(lanTransferRing(m_preparing), 0, Qt::AlignHCenter);
    preparing->addSpacing(16);
    QLabel* preparingText = lanTransferBodyText(l10n(QStringLiteral("deviceTransfer.preparing")), m_preparing);
    preparingText->setAlignment(Qt::AlignCenter);
    preparing->addWidget(preparingText);
    preparing->addSpacing(24);
    pages->addWidget(m_preparing);

    m_running = new QWidget(content);
    m_running->setObjectName(QStringLiteral("lan-transfer-running"));
    auto* running = new QVBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(0);
    running->addSpacing(24);
    // The ring and the sent icon are both 36 x 36 and take turns in the same place. present()
    // shows one and hides the other, and since a hidden widget takes no room in the layout, the
    // text below stays where it is.
    m_runningRing = lanTransferRing(m_running);
    running->addWidget(m_runningRing, 0, Qt::AlignHCenter);
    m_runningIcon = new QLabel(m_running);
    m_runningIcon->setObjectName(QStringLiteral("lan-transfer-sent-icon"));
    m_runningIcon->setPixmap(AppIcon::icon(QStringLiteral("check_circle_outline"), QColor::fromRgba(theme.roles.success), 36).pixmap(36, 36));
    m_runningIcon->setFixedSize(36, 36);
    running->addWidget(m_runningIcon, 0, Qt::AlignHCenter);
    running->addSpacing(16);
    m_runningText = lanTransferBodyText(QString(), m_running);
    m_runningText->setObjectName(QStringLiteral("lan-transfer-running-text"));
    m_runningText->setAlignment(Qt::AlignCenter);
    running->addWidget(m_runningText);
    running->addSpacing(24);
    pages->addWidget(m_running);

    m_failed = new QWidget(content);
    m_failed->setObjectName(QStringLiteral("lan-transfer-failed"));
    auto* failed = new QVBoxLayout(m_failed);
    failed->setContentsMargins(0, 0, 0, 0);
    failed->setSpacing(0);
    auto* errorIcon = new QLabel(m_failed);
    errorIcon->setObjectName(QStringLiteral("lan-transfer-error-icon"));
    errorIcon->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), QColor::fromRgba(theme.scheme.error), 24).pixmap(24, 24));
    errorIcon->setFixedSize(24, 24);
    failed->addWidget(errorIcon, 0, Qt::AlignLeading);
    failed->addSpacing(8);
    // The failure's reason comes from the service as written, often in English on an Arabic
    // screen: a plain wrapping label orders such a text by its own letters, so its final stop
    // stays at its end.
    m_failure = new QLabel(m_failed);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setFont(AppTypography::textTheme().bodyMedium.font(m_failure->font()));
    m_failure->setObjectName(QStringLiteral("lan-transfer-failure"));
    failed->addWidget(m_failure);
    pages->addWidget(m_failed);
    column->addWidget(content);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(l10n(QStringLiteral("common.close")), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("lan-transfer-close"));
    close->setProperty("variant", QStringLiteral("text"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(buttons);

    // The controller is a child of the dialog. It is connected before start() is called, because
    // start() runs at once up to its first wait and could report a failure on the way.
    m_controller = new LanTransferController(std::move(service), std::move(downloadIds), this);
    connect(m_controller, &LanTransferController::stateChanged, this, &LanTransferDialog::present);
    // However it closes, the session ends then and nothing read afterwards is shown.
    connect(this, &QDialog::finished, m_controller, &LanTransferController::dispose);
    // Settles which page is visible before the first signal; m_shown still holds the preparing
    // state here.
    present(m_shown);
    QCoro::Task<> starting = m_controller->start();
    Q_UNUSED(starting);
}

// Disposes the controller while the dialog's labels still exist. As a child it is destroyed only
// later, in the QObject destructor, and its own dispose() call then finds nothing left to do.
LanTransferDialog::~LanTransferDialog()
{
    if (m_controller)
        m_controller->dispose();
}

void LanTransferDialog::present(const LanTransferUiState& state)
{
    m_shown = state;
    m_preparing->setVisible(std::holds_alternative<LanTransferPreparing>(state));
    m_running->setVisible(std::holds_alternative<LanTransferRunning>(state));
    m_failed->setVisible(std::holds_alternative<LanTransferFailed>(state));
    if (const auto* running = std::get_if<LanTransferRunning>(&state)) {
        // Sent needs both flags. With no receiver the text is the waiting one, with a receiver it
        // is sending, and with a receiver and a finished session it is sent and the icon replaces
        // the ring.
        const bool sent = running->state.receiverConnected && running->state.finished;
        m_runningRing->setVisible(!sent);
        m_runningIcon->setVisible(sent);
        m_runningText->setText(l10n(!running->state.receiverConnected ? QStringLiteral("deviceTransfer.waitingForDevice")
                                    : sent                            ? QStringLiteral("deviceTransfer.sent")
                                                                      : QStringLiteral("deviceTransfer.sending")));
    }
    if (const auto* failed = std::get_if<LanTransferFailed>(&state))
        m_failure->setText(failed->message);
}

} // namespace tarvo

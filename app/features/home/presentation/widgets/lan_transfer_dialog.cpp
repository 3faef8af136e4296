/*
 * Runs a transfer session through a service and shows its progress in a modal dialog. The
 * controller starts the session, reads its status once, then polls on a timer; what it learns goes
 * out through stateChanged, and the dialog rebuilds its content from that state. Its coroutines
 * can resume after the controller is gone, so they share a flag that dispose() clears and test it
 * before touching any member. Destroying the dialog disposes the controller, which ends the
 * session.
 */
#include "features/home/presentation/widgets/lan_transfer_dialog.h"

#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace tarvo {

namespace {
QString readable(const std::exception& e) { return QString::fromUtf8(e.what()); }
} // namespace

// ---- controller

LanTransferController::LanTransferController(std::shared_ptr<LanTransferService> service, QList<qint64> downloadIds,
                                             QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_ids(std::move(downloadIds))
{
}

// Covers an owner that never called dispose(); after an earlier call this one does nothing.
LanTransferController::~LanTransferController()
{
    dispose();
}

bool LanTransferController::polling() const
{
    return m_timer && m_timer->isActive();
}

// Emits even when the new state equals the old one, so each successful poll makes the dialog
// rebuild its content.
void LanTransferController::setState(LanTransferUiState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged(m_state);
}

QCoro::Task<> LanTransferController::start()
{
    // The controller may be gone when an answer arrives: the flag outlives it.
    std::shared_ptr<bool> alive = m_alive;
    // A copy of its own, because after the wait m_service may have been destroyed along with the
    // controller, and the late session must still be ended.
    std::shared_ptr<LanTransferService> service = m_service;
    QString failure;
    try {
        QCoro::Task<LanTransferSessionHandle> starting = service->start(m_ids);
        const LanTransferSessionHandle handle = co_await starting;
        // The flag is tested first: when it is false, m_disposed may already be freed memory.
        // dispose() had no handle to end at that point, so ending the session falls to this
        // branch.
        if (!*alive || m_disposed) {
            // Closed while the session was being set up: it must not linger.
            service->end(handle);
            co_return;
        }
        m_handle = handle;
        // The first status is read before the timer exists, so the dialog need not wait a whole
        // interval for it. refresh() turns its own exceptions into a LanTransferFailed state and
        // does not throw them on, which is why the state is examined afterwards.
        QCoro::Task<> first = refresh();
        co_await first;
        if (!*alive || m_disposed || std::holds_alternative<LanTransferFailed>(m_state))
            co_return;
        m_timer = new QTimer(this);
        m_timer->setInterval(kPollMs);
        connect(m_timer, &QTimer::timeout, this, [this] { QCoro::connect(refresh(), this, [] {}); });
        m_timer->start();
        co_return;
    } catch (const LanTransferNetworkException&) {
        // A network failure at the start shows a fixed message instead of the exception's own
        // text.
        failure = kNetworkMessage;
    } catch (const std::exception& e) {
        failure = readable(e);
    }
    if (*alive)
        fail(failure);
}

// Does nothing before start() has stored a handle or after dispose(). One failed reading ends the
// polling for good, since fail() drops the timer and only start() makes one.
QCoro::Task<> LanTransferController::refresh()
{
    if (!m_handle || m_disposed)
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    QString failure;
    try {
        QCoro::Task<LanTransferState> reading = m_service->status(*m_handle);
        const LanTransferState status = co_await reading;
        if (!*alive || m_disposed)
            co_return;
        // The timer is still null during the first reading, hence the check below. Once stopped
        // here it stays in place, and polling() answers false.
        setState(LanTransferRunning{status});
        // An ended session has nothing more to report.
        if (status.finished && m_timer)
            m_timer->stop();
        co_return;
    } catch (const std::exception& e) {
        failure = readable(e);
    }
    if (*alive)
        fail(failure);
}

// Leaves m_handle set, so a session that had already started is still ended later by dispose().
void LanTransferController::fail(const QString& message)
{
    if (m_timer) {
        m_timer->stop();
        // Deleted later, not at once: refresh() can fail while the timer is still delivering the
        // timeout that called it.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (!m_disposed)
        setState(LanTransferFailed{message});
}

void LanTransferController::dispose()
{
    if (m_disposed)
        return;
    // Both marks are set before the session is ended, so a coroutine that resumes from here on
    // leaves the state alone. The timer needs no deletion, being a child of the controller.
    m_disposed = true;
    *m_alive = false;
    if (m_timer) {
        m_timer->stop();
        m_timer = nullptr;
    }
    if (m_handle && m_service)
        m_service->end(*m_handle);
}

// ---- dialog

LanTransferDialog::LanTransferDialog(std::shared_ptr<LanTransferService> service, QList<qint64> downloadIds, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("lan-transfer-dialog"));
    setWindowTitle(l10n(QStringLiteral("deviceTransfer.title")));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(l10n(QStringLiteral("deviceTransfer.title")), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    m_content = new QWidget(this);
    m_content->setFixedWidth(420);
    // The layout installs itself on m_content; showState() fetches it from there and relies on it
    // being a QVBoxLayout.
    new QVBoxLayout(m_content);
    column->addWidget(m_content);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(l10n(QStringLiteral("common.close")), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("lan-transfer-close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(buttons);

    m_controller = new LanTransferController(std::move(service), std::move(downloadIds), this);
    // Connected before start(), which runs at once up to its first real wait and may already
    // report a failure. The initial state is never signalled, so it is drawn by hand.
    connect(m_controller, &LanTransferController::stateChanged, this, &LanTransferDialog::showState);
    showState(m_controller->state());
    QCoro::connect(m_controller->start(), this, [] {});
}

LanTransferDialog::~LanTransferDialog()
{
    m_controller->dispose();
}

void LanTransferDialog::keyPressEvent(QKeyEvent* event)
{
    // Only the close button ends the transfer.
    if (event->key() == Qt::Key_Escape)
        return;
    // QDialog would reject the dialog on Escape, so that key must not get this far.
    QDialog::keyPressEvent(event);
}

// Gathers the non-empty label texts now in the content area, one per line; the window's title
// label lies outside m_content and is left out.
QString LanTransferDialog::shownText() const
{
    QStringList texts;
    for (QLabel* label : m_content->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

void LanTransferDialog::showState(const LanTransferUiState& state)
{
    QLayout* layout = m_content->layout();
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // here. For a spacing the widget is null, and deleting null is harmless. Immediate deletion
    // also keeps old labels out of shownText().
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* box = static_cast<QVBoxLayout*>(layout);
    if (std::holds_alternative<LanTransferPreparing>(state)) {
        box->addSpacing(24);
        auto* busy = new QProgressBar(m_content);
        // An empty range of 0 to 0 makes Qt draw a busy bar without a percentage.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        box->addWidget(busy);
        box->addSpacing(16);
        auto* text = new QLabel(l10n(QStringLiteral("deviceTransfer.preparing")), m_content);
        text->setAlignment(Qt::AlignCenter);
        box->addWidget(text);
        box->addSpacing(24);
    } else if (const auto* failed = std::get_if<LanTransferFailed>(&state)) {
        auto* icon = new QLabel(m_content);
        icon->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), palette().color(QPalette::Highlight), 24).pixmap(24, 24));
        box->addWidget(icon);
        box->addSpacing(8);
        auto* text = new QLabel(failed->message, m_content);
        // The message can be an exception's text, so it is kept from being read as markup.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        box->addWidget(text);
    } else if (const auto* running = std::get_if<LanTransferRunning>(&state)) {
        // The service's own words; a bar while the receiving device is still awaited.
        auto* text = new QLabel(running->state.message, m_content);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        box->addWidget(text);
        // A finished session shows its message alone, even if awaitingDevice is still set.
        if (running->state.awaitingDevice && !running->state.finished) {
            auto* busy = new QProgressBar(m_content);
            busy->setRange(0, 0);
            busy->setTextVisible(false);
            box->addWidget(busy);
        }
    }
}

QCoro::Task<> showLanTransferDialog(QWidget* context, QList<qint64> downloadIds, std::shared_ptr<LanTransferService> service)
{
    // Without a service there is no session to show, and the caller's wait ends at once.
    if (!service)
        co_return;
    auto* dialog = new LanTransferDialog(std::move(service), std::move(downloadIds), context);
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    // The coroutine resumes from the dialog's own finished signal, so the deletion is left to the
    // event loop. It then runs the destructor, which ends the session.
    dialog->deleteLater();
}

} // namespace tarvo

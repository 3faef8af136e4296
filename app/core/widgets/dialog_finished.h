#pragma once

#include "core/widgets/modal_dialog_shell.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <type_traits>

#include <QCoroTask>

namespace tarvo {

// Awaits a dialog's end and gives its result code; resumed from the event loop, not inside the
// dialog's signal. A dialog already gone answers Rejected at once.
struct DialogFinished {
    QPointer<QDialog> dialog;
    int result = QDialog::Rejected;
    bool await_ready() const noexcept { return dialog.isNull(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto connection = std::make_shared<QMetaObject::Connection>();
        auto destroyed = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(dialog.data(), &QDialog::finished, QCoreApplication::instance(),
                                       [this, handle, connection, destroyed](int r) {
                                           QObject::disconnect(*connection);
                                           QObject::disconnect(*destroyed);
                                           result = r;
                                           QMetaObject::invokeMethod(
                                               QCoreApplication::instance(), [handle] { handle.resume(); },
                                               Qt::QueuedConnection);
                                       });
        // A dialog deleted without finishing still ends the wait.
        *destroyed = QObject::connect(dialog.data(), &QObject::destroyed, QCoreApplication::instance(),
                                      [handle, connection, destroyed] {
                                          QObject::disconnect(*connection);
                                          QObject::disconnect(*destroyed);
                                          QMetaObject::invokeMethod(
                                              QCoreApplication::instance(), [handle] { handle.resume(); },
                                              Qt::QueuedConnection);
                                      });
    }
    int await_resume() const noexcept { return result; }
};

// Opens the dialog, waits for its end and gives what its result() holds then; an empty result
// when the dialog went away meanwhile. The dialog is deleted afterwards.
template <class D>
auto openAndAwaitResult(D* dialog) -> QCoro::Task<std::decay_t<decltype(dialog->result())>>
{
    QPointer<D> guard(dialog);
    dialog->open();
    DialogFinished finished{QPointer<QDialog>(dialog)};
    co_await finished;
    if (!guard)
        co_return {};
    std::decay_t<decltype(dialog->result())> result = guard->result();
    guard->deleteLater();
    co_return result;
}

// Opens the dialog, waits for its end and gives its result code; the dialog is deleted afterwards.
inline QCoro::Task<int> openAndAwaitFinished(QDialog* dialog)
{
    QPointer<QDialog> guard(dialog);
    dialog->open();
    DialogFinished finished{guard};
    const int result = co_await finished;
    if (guard)
        guard->deleteLater();
    co_return result;
}

// As openAndAwaitResult, for a dialog that a press outside it closes (ModalDialogShell).
template <class D>
auto openClosedByPressOutsideAndAwaitResult(D* dialog) -> QCoro::Task<std::decay_t<decltype(dialog->result())>>
{
    QPointer<D> guard(dialog);
    ModalDialogShell::openClosedByPressOutside(dialog);
    DialogFinished finished{QPointer<QDialog>(dialog)};
    co_await finished;
    if (!guard)
        co_return {};
    std::decay_t<decltype(dialog->result())> result = guard->result();
    guard->deleteLater();
    co_return result;
}

// As openAndAwaitFinished, for a dialog that a press outside it closes (ModalDialogShell).
inline QCoro::Task<int> openClosedByPressOutsideAndAwaitFinished(QDialog* dialog)
{
    QPointer<QDialog> guard(dialog);
    ModalDialogShell::openClosedByPressOutside(dialog);
    DialogFinished finished{guard};
    const int result = co_await finished;
    if (guard)
        guard->deleteLater();
    co_return result;
}

} // namespace tarvo

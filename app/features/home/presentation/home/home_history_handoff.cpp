#include "features/home/presentation/home/home_history_handoff.h"

#include "core/logging/app_logger.h"

namespace tarvo {

namespace {

QCoro::Task<> hhoSynchronize(std::function<QCoro::Task<>(QWidget*)> synchronize, QPointer<QWidget> screen, QString failure)
{
    if (!synchronize || !screen)
        co_return;
    try {
        QCoro::Task<> running = synchronize(screen.data());
        co_await std::move(running);
    } catch (const std::exception& error) {
        appLogger().warning(failure + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

QCoro::Task<> HomeHistoryHandoff::synchronizeForHandoff(QPointer<QWidget> screen, QString failure) const
{
    return hhoSynchronize(synchronize, std::move(screen), std::move(failure));
}

void HomeHistoryHandoff::startSynchronizingForHandoff(QPointer<QWidget> screen, QString failure) const
{
    if (!synchronize || !screen)
        return;
    QWidget* context = screen.data();
    QCoro::connect(hhoSynchronize(synchronize, std::move(screen), std::move(failure)), context, [] {});
}

} // namespace tarvo

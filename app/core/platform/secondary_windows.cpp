#include "core/platform/secondary_windows.h"

#include "core/errors/general_errors.h"

namespace tarvo {

namespace {

[[noreturn]] void throwUnknownSecondaryWindow(qint64 id)
{
    throw StateError(QStringLiteral("No secondary window with id ") + QString::number(id));
}

} // namespace

QCoro::Task<qint64> NoSecondaryWindows::create(QString)
{
    throw StateError(QStringLiteral("Secondary windows are not available in this process"));
    co_return 0;
}

void NoSecondaryWindows::show(qint64 id) { throwUnknownSecondaryWindow(id); }
void NoSecondaryWindows::hide(qint64 id) { throwUnknownSecondaryWindow(id); }
void NoSecondaryWindows::close(qint64 id) { throwUnknownSecondaryWindow(id); }

} // namespace tarvo

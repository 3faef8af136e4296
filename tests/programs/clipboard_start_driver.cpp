// Starts the runner's clipboard monitor in a process without a display (a plain core application,
// which has no clipboard) and prints what "start" and "readText" answered, one line each:
// "error <code>: <message>" or "answer <value>".
#include "clipboard_monitor_plugin.h"

#include "core/platform/platform_channels.h"
#include "core/platform/platform_exception.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>

#include <cstdio>

namespace {

QCoro::Task<> callAndPrint(QString method)
{
    try {
        const QVariant answer = co_await tarvo::MethodChannel(QStringLiteral("tarvo.clipboard_monitor/methods")).invokeMethod(method);
        std::printf("answer %s\n", answer.isNull() ? "null" : qPrintable(answer.toString()));
    } catch (const tarvo::PlatformException& error) {
        std::printf("error %s: %s\n", qPrintable(error.code()), qPrintable(error.platformMessage()));
    }
    std::fflush(stdout);
}

QCoro::Task<> run(QCoreApplication& app)
{
    co_await callAndPrint(QStringLiteral("start"));
    co_await callAndPrint(QStringLiteral("start"));
    co_await callAndPrint(QStringLiteral("readText"));
    app.exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tarvo::ClipboardMonitorPlugin plugin;
    QTimer::singleShot(0, &app, [&app] { QCoro::connect(run(app), &app, [] {}); });
    return app.exec();
}

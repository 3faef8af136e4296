// Follows the routing table of the network namespace it runs in (start it under `unshare -rn`) while
// it changes that table step by step. Each line on standard input is one step:
//   <online 0|1> <default route's link, or -> <shell command>
// It runs the command, waits until the monitor's answer is the one expected (or 10 s have passed)
// and prints "OK", or "GOT <online> <link>" with the answer it had at the end.
#include "core/network/routing_table_monitor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <cstdio>
#include <iostream>
#include <string>

using namespace tarvo;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RoutingTableMonitor monitor;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString text = QString::fromStdString(line);
        const QStringList parts = text.split(QLatin1Char(' '));
        if (parts.size() < 3) {
            std::printf("BAD %s\n", line.c_str());
            std::fflush(stdout);
            continue;
        }
        const bool online = parts.at(0) == QLatin1String("1");
        const std::optional<QString> device =
            parts.at(1) == QLatin1String("-") ? std::nullopt : std::optional<QString>(parts.at(1));
        const QString command = parts.mid(2).join(QLatin1Char(' '));
        const int rc = QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        if (rc != 0) {
            std::printf("FAILED %d %s\n", rc, qPrintable(command));
            std::fflush(stdout);
            continue;
        }
        const auto matches = [&] { return monitor.online() == online && monitor.defaultDevice() == device; };
        QDeadlineTimer deadline(10000);
        while (!matches() && !deadline.hasExpired())
            app.processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (matches())
            std::printf("OK\n");
        else
            std::printf("GOT %s %s\n",
                        monitor.online() ? (*monitor.online() ? "1" : "0") : "?",
                        qPrintable(monitor.defaultDevice().value_or(QStringLiteral("-"))));
        std::fflush(stdout);
    }
    return 0;
}

#pragma once

// What the vault's drivers share: the point where a driver waits for the test to kill it, and a
// main that opens the database named by the first argument and runs the driver's work over it
// with the other three.
#include "core/database/app_database.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace tarvo {

[[noreturn]] inline void stopDriverAt(const QString& point)
{
    std::printf("STOPPED %s\n", qPrintable(point));
    std::fflush(stdout);
    for (;;)
        ::pause();
}

using VaultDriverWork = std::function<QCoro::Task<void>(db::AppDatabase&, QString, QString, QString)>;

inline int runVaultDriver(int argc, char** argv, VaultDriverWork work)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::printf("FAILED usage\n");
        return 2;
    }
    db::AppDatabase database{db::AppDatabase::Options{args[1], {}}};
    QTimer::singleShot(0, &app, [&] {
        QCoro::Task<void> running = work(database, args[2], args[3], args[4]);
        Q_UNUSED(running);
    });
    return app.exec();
}

} // namespace tarvo

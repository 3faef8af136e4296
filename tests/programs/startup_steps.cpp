// Runs the application library's entry as the program does and, once its event loop has ended,
// prints the start-up steps the process ran and whether the web engine or the archive library was
// ever loaded into it.
// A smoke run (TARVO_SMOKE_QUIT=1) ends on its own once start-up has settled.
#include "app.h"
#include "startup/program_startup_subsystems.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    const int status = tarvo::runApplication(argc, argv);
    std::printf("steps: %s\n", qPrintable(tarvo::ProgramStartupSubsystems::recordedSteps().join(QLatin1Char(','))));
    QFile maps(QStringLiteral("/proc/self/maps"));
    const QByteArray mapped = maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    std::printf("web engine loaded: %s\n",
                mapped.contains("libtarvo_webengine") || mapped.contains("libQt6WebEngine") ? "yes" : "no");
    std::printf("archive library loaded: %s\n", mapped.contains("libarchive.so") ? "yes" : "no");
    std::fflush(stdout);
    return status;
}

// Writes the preferences file at argv[1] in a loop until it is killed: each round stores a counter
// and a payload derived from it in one batch, and prints the counter once it reached the file.
// Tests kill it at an arbitrary moment and check that the file still parses and is consistent.
#include "core/storage/preferences_store.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    tarvo::PreferencesStore store(QString::fromLocal8Bit(argv[1]));
    for (qint64 round = 1;; ++round) {
        const bool written = store.batch([round](tarvo::PreferencesStore& s) {
            s.setInt(QStringLiteral("round"), round);
            s.setString(QStringLiteral("payload"), QString::number(round).repeated(2000));
            s.setDouble(QStringLiteral("half"), double(round) / 2);
        });
        if (!written)
            return 1;
        std::printf("%lld\n", static_cast<long long>(round));
        std::fflush(stdout);
    }
}

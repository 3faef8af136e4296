/*
 * Runs the program once in a home folder, with a variable set for this start, and finds the
 * database file that run leaves in Documents.
 */
#include "support/program_database.h"

#include "support/inner_session.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace tarvo::test {

QString firstRunDatabase(const QString& home, const QString& program)
{
    QDir().mkpath(home + QStringLiteral("/Documents"));
    QProcess first;
    QProcessEnvironment environment = programEnvironmentInside(home);
    environment.insert(QStringLiteral("TARVO_SMOKE_QUIT"), QStringLiteral("1"));
    first.setProcessEnvironment(environment);
    first.start(program, {});
    EXPECT_TRUE(first.waitForFinished(120000));
    const QStringList files = QDir(home + QStringLiteral("/Documents")).entryList({QStringLiteral("*.db")}, QDir::Files);
    // This check does not stop the function: with two files the test fails and the first name
    // still comes back.
    EXPECT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
    return files.isEmpty() ? QString() : home + QStringLiteral("/Documents/") + files.first();
}

} // namespace tarvo::test

#include "support/nss_test_authority.h"

#include "support/test_certificate.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace tarvo::test {

QString trustTestAuthorityIn(const QString& home)
{
    const QString certutil = QStandardPaths::findExecutable(QStringLiteral("certutil"));
    if (certutil.isEmpty())
        return QStringLiteral("certutil is not installed (libnss3-tools)");
    const QString database = home + QStringLiteral("/.pki/nssdb");
    QDir().mkpath(database);
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.start(certutil, arguments);
        // certutil asks on its input when it needs a password: it gets none.
        process.closeWriteChannel();
        if (!process.waitForFinished(60000))
            return QStringLiteral("certutil did not finish");
        return process.exitCode() == 0 ? QString() : QString::fromUtf8(process.readAllStandardError());
    };
    const QString store = QStringLiteral("sql:") + database;
    // A database made before (by an earlier test of the same home) is added to as it is.
    QString failure = QFileInfo::exists(database + QStringLiteral("/cert9.db"))
                          ? QString()
                          : run({QStringLiteral("-N"), QStringLiteral("-d"), store, QStringLiteral("--empty-password")});
    if (failure.isEmpty())
        failure = run({QStringLiteral("-A"), QStringLiteral("-d"), store, QStringLiteral("-n"), QStringLiteral("tarvo-test-authority"),
                       QStringLiteral("-t"), QStringLiteral("C,,"), QStringLiteral("-i"), testCertificate().pemFilePath});
    return failure;
}

} // namespace tarvo::test

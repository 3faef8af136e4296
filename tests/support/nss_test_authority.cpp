#include "support/nss_test_authority.h"

#include "support/test_certificate.h"

#include <QDir>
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
        if (!process.waitForFinished(60000))
            return QStringLiteral("certutil did not finish");
        return process.exitCode() == 0 ? QString() : QString::fromUtf8(process.readAllStandardError());
    };
    const QString store = QStringLiteral("sql:") + database;
    QString failure = run({QStringLiteral("-N"), QStringLiteral("-d"), store, QStringLiteral("--empty-password")});
    if (failure.isEmpty())
        failure = run({QStringLiteral("-A"), QStringLiteral("-d"), store, QStringLiteral("-n"), QStringLiteral("tarvo-test-authority"),
                       QStringLiteral("-t"), QStringLiteral("C,,"), QStringLiteral("-i"), testCertificate().pemFilePath});
    return failure;
}

} // namespace tarvo::test

#include "core/network/environment_trust.h"

#include "core/logging/app_logger.h"

#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace tarvo {

void trustCertificateFileOfEnvironment()
{
    const QString file = qEnvironmentVariable("SSL_CERT_FILE").trimmed();
    if (file.isEmpty())
        return;
    // Many systems name their own bundle here: its certificates are the system's already, and
    // reading both sets costs a start some 150 ms.
    const QString named = QFileInfo(file).canonicalFilePath();
    for (const char* bundle : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                               "/etc/ssl/cert.pem", "/etc/ssl/ca-bundle.pem"})
        if (!named.isEmpty() && named == QFileInfo(QString::fromLatin1(bundle)).canonicalFilePath())
            return;
    const QList<QSslCertificate> added = QSslCertificate::fromPath(file, QSsl::Pem);
    if (added.isEmpty()) {
        appLogger().warning(QStringLiteral("[Network] SSL_CERT_FILE holds no certificate: ") + file);
        return;
    }
    // Adding certificates to a configuration stops it from loading the system's on demand, so
    // the system's are read here and kept beside the added ones.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + added);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace tarvo

#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

namespace tarvo::test {

// A self-signed certificate for 127.0.0.1 and localhost, made once per test process with
// OpenSSL (nothing is read from or written to the source tree).
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey privateKey;
    QByteArray certificatePem;
    // The certificate as a PEM file, for child processes and libraries that take a CA file
    // (curl's CAINFO, SSL_CERT_FILE, yt-dlp's Python).
    QString pemFilePath;
};

const TestCertificate& testCertificate();

// The default client configuration plus the test certificate as a trusted authority: set it on a
// QNetworkRequest, or make it the process default with trustTestCertificateInProcess() when the
// code under test builds its own requests.
QSslConfiguration trustingSslConfiguration();
void trustTestCertificateInProcess();

} // namespace tarvo::test

#pragma once

#include <QString>

namespace tarvo::test {

// The test authority (testCertificate()) as a trusted issuer in the NSS certificate database under
// home (home/.pki/nssdb), where the web engine looks when it first checks a certificate. Empty when
// done; else why not (certutil of libnss3-tools missing, or its complaint).
QString trustTestAuthorityIn(const QString& home);

} // namespace tarvo::test

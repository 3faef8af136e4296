#pragma once

namespace tarvo {

// Adds the certificate authorities of the PEM file named by SSL_CERT_FILE (the variable OpenSSL's
// own tools, curl and Python read) to those the process trusts, beside the system's; without the
// variable, with the system's own bundle, or with a file that holds no certificate, nothing
// changes.
void trustCertificateFileOfEnvironment();

} // namespace tarvo

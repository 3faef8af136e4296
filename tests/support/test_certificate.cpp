/*
 * Builds one throwaway P-256 certificate that is both the server's identity and its own authority,
 * then hands it to Qt. makeCertificate() fills in the fields, signs them, passes certificate and
 * key through PEM into Qt's types and writes the certificate to a temporary folder.
 * testCertificate() does this on first use and returns the same object afterwards. The trust
 * functions add that object to Qt's authorities, so a client and a server in this process agree on
 * it.
 */
#include "support/test_certificate.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace tarvo::test {

namespace {

template <class T, void (*Free)(T*)>
using OsslPtr = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

QByteArray bioContents(BIO* bio)
{
    // The pointer leads into the BIO's own buffer, so the bytes are copied out before the BIO is
    // freed.
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

void addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is issuer and subject at once, since it signs itself; the "hash" and "keyid"
    // values are worked out from it.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        throw std::runtime_error("cannot build certificate extension");
    // X509_add_ext stores a copy, so the extension is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

TestCertificate makeCertificate()
{
    OsslPtr<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    if (!key)
        throw std::runtime_error("cannot generate a test key");
    OsslPtr<X509, X509_free> cert(X509_new());
    // Versions count from zero: 2 means X.509 v3, which is what allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear the serial fits 16 bytes of DER; a first byte of 0xff becomes 0x7f
    // and needs no extra zero byte to stay positive.
    serial[0] &= 0x7f;
    OsslPtr<BIGNUM, BN_free> serialNumber(BN_bin2bn(serial, sizeof serial, nullptr));
    BN_to_ASN1_INTEGER(serialNumber.get(), X509_get_serialNumber(cert.get()));
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tarvo tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    // Order matters: the hash is taken over the public key set above, and the authority identifier
    // added next copies this one.
    addExtension(cert.get(), NID_subject_key_identifier, "hash");
    addExtension(cert.get(), NID_authority_key_identifier, "keyid:always");
    addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost,DNS:releases.test,DNS:www.youtube.com,DNS:www.tiktok.com,DNS:www.facebook.com,DNS:doubleclick.net,DNS:rr1---sn-tarvo.googlevideo.com,DNS:myaccount.google.com");
    if (!X509_sign(cert.get(), key.get(), EVP_sha256()))
        throw std::runtime_error("cannot sign the test certificate");

    OsslPtr<BIO, BIO_free_all> certBio(BIO_new(BIO_s_mem()));
    OsslPtr<BIO, BIO_free_all> keyBio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(certBio.get(), cert.get());
    PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);

    TestCertificate out;
    out.certificatePem = bioContents(certBio.get());
    out.certificate = QSslCertificate(out.certificatePem, QSsl::Pem);
    out.privateKey = QSslKey(bioContents(keyBio.get()), QSsl::Ec, QSsl::Pem);
    if (out.certificate.isNull() || out.privateKey.isNull())
        throw std::runtime_error("Qt cannot read the test certificate");

    // Static, so the folder and the PEM file outlive this call and are removed when the process
    // exits.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tarvo-test-ca-XXXXXX"));
    out.pemFilePath = folder.filePath(QStringLiteral("test-ca.pem"));
    QFile file(out.pemFilePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(out.certificatePem) != out.certificatePem.size())
        throw std::runtime_error("cannot write the test certificate file");
    return out;
}

} // namespace

const TestCertificate& testCertificate()
{
    static const TestCertificate certificate = makeCertificate();
    return certificate;
}

QSslConfiguration trustingSslConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    auto authorities = configuration.caCertificates();
    // After trustTestCertificateInProcess() the default already holds the certificate, so a second
    // call must not add it twice.
    if (!authorities.contains(testCertificate().certificate))
        authorities << testCertificate().certificate;
    configuration.setCaCertificates(authorities);
    return configuration;
}

void trustTestCertificateInProcess() { QSslConfiguration::setDefaultConfiguration(trustingSslConfiguration()); }

} // namespace tarvo::test

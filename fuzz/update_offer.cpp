// The application update offer, from the backend's answer and from the release host's version
// file: an offer or a clear error, and an offer only counts when its artifact metadata holds (an
// https download with a host and a SHA-256 checksum).
#include "core/network/backend_records.h"
#include "fuzz_support.h"
#include "core/update/release_version_file.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <cstdlib>
#include <exception>

using namespace tarvo;

namespace {

void checkOffer(const UpdateCheckResponse& offer)
{
    if (offer.hasValidArtifactMetadata()) {
        const QUrl download(offer.downloadUrl->trimmed());
        static const QRegularExpression sha256(QStringLiteral("^[0-9a-fA-F]{64}$"));
        if (download.scheme() != QLatin1String("https") || download.host().isEmpty() ||
            !sha256.match(offer.checksum->trimmed()).hasMatch() || offer.latestVersion->trimmed().isEmpty())
            std::abort();
    }
    for (const char* locale : {"en", "vi_VN", "pt-BR", ""})
        offer.localizedNotesFor(QString::fromLatin1(locale));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    const QByteArray body = fuzz::bytes(data, size);
    try {
        if (const auto offer = ReleaseVersionFile::parse(body, QStringLiteral("1.0.0"))) {
            if (!offer->latestVersion || !ReleaseVersionFile::isNewerVersion(*offer->latestVersion, QStringLiteral("1.0.0")))
                std::abort();
            checkOffer(*offer);
        }
    } catch (const std::runtime_error&) {
    }
    try {
        checkOffer(UpdateCheckResponse::fromJson(QJsonDocument::fromJson(body).object()));
    } catch (const std::exception&) {
    }
    return 0;
}

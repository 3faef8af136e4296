/*
 * Fetches the JSON manifest of the managed tools, checks it as a whole and hands out one release
 * per tool. A call to resolve goes through fetchAndValidate to parse only while no validated map
 * is held. The map is stored only after parse has returned, so a failure of any kind leaves
 * nothing behind and the next resolve fetches again. parse is static and needs no network, only
 * the body, the manifest's own URL as the origin to compare with, and the minimum sizes.
 */
#include "core/binaries/managed_tools_manifest.h"

#include "core/errors/general_errors.h"
#include "core/network/shared_http_client.h"
#include "core/binaries/reply_waits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace tarvo {

namespace {

// Upper-case digits are refused, which leaves exactly the form that sha256OfFile returns.
bool isLowerHexDigest(const QString& text)
{
    static const QRegularExpression kDigest(QStringLiteral("^[0-9a-f]{64}$"));
    return kDigest.match(text).hasMatch();
}

// A detached signature in the manifest: Base64 of 64 bytes.
std::optional<QByteArray> decodeSignature(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    // Strict decoding refuses stray characters instead of skipping them. The size check then wants
    // exactly 64 bytes, which are 88 Base64 characters with padding.
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 64)
        return std::nullopt;
    return decoded.decoded;
}

bool isInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // Outside the 64-bit range the conversion itself is undefined: such a number is no size or version.
    constexpr double kLimit = 9007199254740992.0; // 2^53, the largest range a JSON number keeps exact
    // The range test must come before the cast, and && keeps that order. 1.0 passes, 1.5 fails
    // because the cast cuts it to 1, and 2^60 fails on the range.
    return std::isfinite(d) && std::fabs(d) <= kLimit && d == static_cast<double>(static_cast<qint64>(d));
}

} // namespace

// port(443) fills in the default, so a URL that spells out port 443 equals one without a port.
// Only the origin is compared; the path is the caller's to check.
bool isPinnedHttpsUrl(const QUrl& url, const QUrl& pinned)
{
    return url.isValid() && url.scheme() == QLatin1String("https")
        && url.host().compare(pinned.host(), Qt::CaseInsensitive) == 0 && url.port(443) == pinned.port(443);
}

ManagedToolsManifest::ManagedToolsManifest(SharedHttpClient* http, QUrl manifestUrl,
                                           ToolMinimumSizes minimumSizes)
    : m_http(http), m_url(std::move(manifestUrl)), m_minimumSizes(std::move(minimumSizes))
{
}

QString ManagedToolsManifest::defaultDownloadHost() { return QStringLiteral("media.tarvo.app"); }

QUrl ManagedToolsManifest::defaultManifestUrl()
{
    // The platform in the path is the same key that parse demands inside the document, so a
    // manifest published in another platform's folder is refused.
    return QUrl(QStringLiteral("https://") + defaultDownloadHost() + QStringLiteral("/media-tools/")
                + managedToolsPlatform() + QStringLiteral("/manifest.json"));
}

QCoro::Task<BinaryInfo> ManagedToolsManifest::resolve(BinaryType type)
{
    // Calls that overlap before the first success each fetch on their own; once a map is held, no
    // call goes to the network.
    if (!m_validated)
        m_validated = co_await fetchAndValidate();
    // A copy: QCoro's co_return moves from an lvalue and would empty the held entry.
    BinaryInfo info = m_validated->at(type);
    co_return info;
}

QCoro::Task<std::map<BinaryType, BinaryInfo>> ManagedToolsManifest::fetchAndValidate()
{
    QNetworkRequest request(m_url);
    request.setRawHeader("Accept", "application/json");
    // A redirect is not followed but arrives as its own 3xx status, which the check for 200 below
    // refuses.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The deleter runs on every way out, including the throws. deleteLater leaves the deletion to
    // the event loop, as Qt asks for replies.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_http->get(request),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    if (!co_await awaitReply(reply.get(), ReplyWait::finished, kFetchTimeLimit)) {
        // Stops the transfer before the exception leaves. The text below names 15 seconds in
        // words, so it has to change together with kFetchTimeLimit.
        reply->abort();
        throw TimeoutException(QStringLiteral("Managed tools manifest did not arrive within 15 seconds"),
                               kFetchTimeLimit);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no response head came, for example after a failed host lookup, and that is
    // a network error. A 404 does have a status and becomes a StateError below.
    if (!status.isValid())
        AppException::network(reply->errorString()).raise();
    if (status.toInt() != 200)
        throw StateError(QStringLiteral("Managed tools manifest returned HTTP %1").arg(status.toInt()));
    co_return parse(reply->readAll(), m_url, m_minimumSizes);
}

std::map<BinaryType, BinaryInfo> ManagedToolsManifest::parse(const QByteArray& body, const QUrl& manifestUrl,
                                                              const ToolMinimumSizes& minimumSizes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw FormatException(parseError.errorString());
    const QJsonObject root = document.object();
    // toString gives empty text for a value that is not text, so the isString test keeps a missing
    // platform from matching an empty platform key.
    if (!document.isObject() || !isInteger(root.value(QLatin1String("schema_version")))
        || root.value(QLatin1String("schema_version")).toInt() != 1
        || root.value(QLatin1String("platform")).toString() != managedToolsPlatform()
        || !root.value(QLatin1String("platform")).isString())
        throw FormatException(QStringLiteral("Unsupported managed tools manifest"));
    if (!root.value(QLatin1String("tools")).isArray())
        throw FormatException(QStringLiteral("Managed tools list is missing"));

    std::map<BinaryType, BinaryInfo> result;
    for (const QJsonValue& element : root.value(QLatin1String("tools")).toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject tool = element.toObject();
        const auto type = binaryTypeFromId(tool.value(QLatin1String("id")).toString());
        // Unknown ids are skipped, so the manifest may list tools this build does not know. Of two
        // entries for one tool the first counts and the second is not even checked. From here on,
        // a defect in the entry rejects the whole manifest.
        if (!tool.value(QLatin1String("id")).isString() || !type || result.count(*type))
            continue;
        const QString id = binaryTypeId(*type);
        const QString expectedFile = binaryManifestFileName(*type);
        const auto invalidEntry = [&] {
            return FormatException(QStringLiteral("Invalid managed %1 entry").arg(id));
        };

        const QJsonValue version = tool.value(QLatin1String("version"));
        if (!version.isString() || version.toString().isEmpty())
            throw invalidEntry();
        if (tool.value(QLatin1String("filename")).toString() != expectedFile)
            throw invalidEntry();
        const QJsonValue urlValue = tool.value(QLatin1String("url"));
        const QJsonValue digest = tool.value(QLatin1String("sha256_after_signing"));
        if (!urlValue.isString() || !digest.isString() || !isLowerHexDigest(digest.toString()))
            throw invalidEntry();
        const QJsonValue size = tool.value(QLatin1String("size"));
        // A missing size is no number and fails here as well; a size equal to the minimum passes.
        if (!isInteger(size) || static_cast<qint64>(size.toDouble()) < minimumSizes.of(*type))
            throw invalidEntry();
        // The signatures stand where the platform's code signature stands elsewhere: mandatory.
        const auto signature = decodeSignature(tool.value(QLatin1String("signature")));
        // Read for FFmpeg only. For the other tools the field stays empty, even if their entry
        // carries such a signature.
        std::optional<QByteArray> ffprobeSignature;
        if (*type == BinaryType::ffmpeg)
            ffprobeSignature = decodeSignature(tool.value(QLatin1String("ffprobe_signature")));
        if (!signature || (*type == BinaryType::ffmpeg && !ffprobeSignature))
            throw invalidEntry();

        const QUrl url(urlValue.toString(), QUrl::StrictMode);
        const QString path = url.path();
        const QString lastSegment = path.section(QLatin1Char('/'), -1);
        // The file name must be the last path segment: "/a/b/name" yields "name", while
        // "/a/b/name/" yields an empty segment and is refused. A query is not part of the path and
        // does not count.
        if (!url.isValid() || url.isRelative() || !isPinnedHttpsUrl(url, manifestUrl) || path.isEmpty()
            || path == QLatin1String("/") || lastSegment != expectedFile)
            throw FormatException(QStringLiteral("Invalid managed %1 URL").arg(id));

        BinaryInfo info;
        info.type = *type;
        info.version = version.toString();
        info.url = url.toString(QUrl::FullyEncoded);
        info.sha256AfterSigning = digest.toString();
        info.size = static_cast<qint64>(size.toDouble());
        info.isArchive = *type == BinaryType::ffmpeg;
        // Names the executable to take out of the archive; for a plain download it stays unset.
        if (info.isArchive)
            info.archiveEntryPath = binaryExecutableName(*type);
        info.signature = *signature;
        info.ffprobeSignature = ffprobeSignature.value_or(QByteArray());
        result[*type] = info;
    }
    // Keys are unique, so equal counts mean that every tool has an entry. resolve relies on this
    // when it calls at().
    if (result.size() != kAllBinaryTypes.size())
        throw FormatException(QStringLiteral("Managed tools manifest is incomplete"));
    return result;
}

} // namespace tarvo

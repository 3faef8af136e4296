/*
 * Decodes a base64 request body under a size limit and erases it on demand.
 */
#include "features/downloads/domain/entities/adaptive_one_shot_request.h"

#include <cstring>

namespace tarvo {

AdaptiveOneShotRequest::AdaptiveOneShotRequest(QByteArray body, AdaptiveManifestHint hint, QString url)
    : m_body(std::make_shared<QByteArray>(std::move(body))), m_hint(hint), m_url(std::move(url))
{
}

std::optional<AdaptiveOneShotRequest> AdaptiveOneShotRequest::create(const QString& bodyBase64,
                                                                     AdaptiveManifestHint hint, QString url)
{
    // Strict decoding turns any malformed text into a refusal instead of a shortened body. Empty
    // text is accepted and yields a request that already counts as discarded.
    auto decoded = QByteArray::fromBase64Encoding(bodyBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() > kMaxBodyBytes)
        return std::nullopt;
    return AdaptiveOneShotRequest(std::move(decoded.decoded), hint, std::move(url));
}

void AdaptiveOneShotRequest::discard() const
{
    if (m_body->isEmpty())
        return;
    // Wipe the bytes where they lie before the buffer is released.
    volatile char* bytes = m_body->data();
    // Writing through a volatile pointer keeps the compiler from dropping these stores as dead.
    for (qsizetype i = 0; i < m_body->size(); ++i)
        bytes[i] = 0;
    m_body->clear();
}

} // namespace tarvo

#pragma once

#include "core/utils/enum_names.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

enum class AdaptiveManifestHint { hls, dash, f4m };

inline constexpr std::array<EnumName<AdaptiveManifestHint>, 3> kAdaptiveManifestHintNames{{
    {AdaptiveManifestHint::hls, "hls"},
    {AdaptiveManifestHint::dash, "dash"},
    {AdaptiveManifestHint::f4m, "f4m"},
}};

inline QString name(AdaptiveManifestHint hint) { return enumName(kAdaptiveManifestHintNames, hint); }

// A one-time POST replay of an adaptive manifest that the built-in browser resolved. The body is
// held once and shared by whoever holds the request; discard() wipes it for all of them.
class AdaptiveOneShotRequest {
public:
    static constexpr qsizetype kMaxBodyBytes = 1024 * 1024;

    // None when the text is not base64 or decodes to more than 1 MiB.
    static std::optional<AdaptiveOneShotRequest> create(const QString& bodyBase64, AdaptiveManifestHint hint,
                                                        QString url);

    AdaptiveManifestHint hint() const { return m_hint; }
    const QString& url() const { return m_url; }
    // Empty once discarded.
    QByteArray body() const { return *m_body; }
    bool isDiscarded() const { return m_body->isEmpty(); }
    // Zero-fills the stored body and drops it.
    void discard() const;

    bool operator==(const AdaptiveOneShotRequest& other) const { return m_body == other.m_body; }

private:
    AdaptiveOneShotRequest(QByteArray body, AdaptiveManifestHint hint, QString url);
    std::shared_ptr<QByteArray> m_body;
    AdaptiveManifestHint m_hint;
    QString m_url;
};

} // namespace tarvo

#pragma once

#include "core/network/backend_records.h"
#include "features/settings/domain/entities/platform_quality_preference.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarvo {

// Whether the page's own media agent runs, and for which platforms, as the remote configuration
// says.
struct BrowserMediaAgentPolicy {
    bool mediaAgentEnabled = true;
    QSet<QString> disabledPlatforms;

    bool operator==(const BrowserMediaAgentPolicy&) const = default;
    // "youtube", "tiktok", "instagram", "facebook", "x", "vimeo".
    static const QStringList& platforms();
    // One flag per platform, true unless disabled.
    QJsonObject adapterFlags() const;
    static BrowserMediaAgentPolicy fromRemoteConfig(const QList<RemoteConfigResponse>& entries);
    // "true", "1", "yes", "on" and their opposites, trimmed and in any case; none otherwise.
    static std::optional<bool> parseBoolean(const QString& text);
};

// The user's download choice the page's media agent starts from: "mode" and "intent" always,
// "targetHeight", "targetFpsCap", "targetBitrateKbps" and "container" when known. A YouTube
// choice the user saved wins over the settings' defaults.
QJsonObject browserMediaSelectionHint(const SettingsState& settings, const std::optional<PlatformQualityPreference>& youtube);

// What the media agent said it serves on the page.
struct WebViewMediaAgentCatalogStatus {
    int count = 0;
    QString pageUrl;
    bool operator==(const WebViewMediaAgentCatalogStatus&) const = default;
};

// The program's own page scripts of media detection, each one self-running function guarded by a
// window global that carries the brand word.
class MediaInterceptorService {
public:
    explicit MediaInterceptorService(QString brandWord);
    // Reports media requests, elements, buffers, DRM and the page's declared video to
    // "mediaInterceptor" in batches of at most 15.
    QString generateScript() const;
    // Reports route changes and scrolling of single-page sites to "spaUrlChange"; the engine itself
    // tells the tab each new title.
    QString generateSpaMonitorScript() const;

private:
    QString m_brand;
};

class WebViewMediaExtensionService {
public:
    // Relays the in-page agent's download requests (after a trusted gesture) and catalog status to
    // the program, stamped with the controller's bridge token.
    static QString hostActivationScript(const QString& bridgeToken);
    static std::optional<WebViewMediaAgentCatalogStatus> parseCatalogStatus(const QVariant& message, const std::optional<QString>& bridgeToken);
};

} // namespace tarvo

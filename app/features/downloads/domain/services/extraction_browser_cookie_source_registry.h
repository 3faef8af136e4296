#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace tarvo {

// Which browser's cookies made the analysis of a link succeed, remembered for 15 minutes so that a
// download started from that analysis without a cookie source of its own uses the same browser.
class ExtractionBrowserCookieSourceRegistry {
public:
    static constexpr qint64 kMaxAgeSecs = 900;

    explicit ExtractionBrowserCookieSourceRegistry(TimeSource clock = systemTimeSource())
        : m_clock(std::move(clock))
    {
    }

    // Stores the browser for url; an absent or blank browser forgets what was stored.
    void remember(const QString& url, const std::optional<QString>& browser);
    // The browser remembered at most 15 minutes ago; an older entry is dropped.
    std::optional<QString> lookup(const QString& url);

private:
    struct Entry {
        QString browser;
        QDateTime rememberedAt;
    };
    static QString keyFor(const QString& url);

    TimeSource m_clock;
    QHash<QString, Entry> m_entries;
};

inline const Provider<ExtractionBrowserCookieSourceRegistry> extractionBrowserCookieSourceRegistryProvider{
    [](ProviderRef& ref) {
        const std::shared_ptr<Clock> clock = ref.readShared(clockProvider);
        return std::make_shared<ExtractionBrowserCookieSourceRegistry>([clock] { return clock->now(); });
    },
    "extractionBrowserCookieSourceRegistryProvider"};

} // namespace tarvo

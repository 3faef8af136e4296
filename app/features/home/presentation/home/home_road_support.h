#pragma once

// Small pieces the home screen's roads share: what a web link is, the engine and cookie sources an
// analysis runs with, and a flag held while a step runs.
#include "core/utils/platform_detector.h"
#include "core/utils/url_normalizer.h"
#include "core/utils/validators.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/home/presentation/home/home_road_types.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace tarvo::home_road {

inline bool isWebLink(const QString& text)
{
    if (!Validators::isDownloadableUrl(text))
        return false;
    const QString scheme = QUrl(text).scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

// The web links of a text, each once (compared in their normal form), in their order.
inline QStringList uniqueWebLinks(const QString& text)
{
    QStringList links;
    QSet<QString> seen;
    const QStringList found = Validators::extractDownloadableUrls(text);
    for (const QString& url : found) {
        if (!isWebLink(url))
            continue;
        const QString key = UrlNormalizer::normalize(url);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        links.append(url);
    }
    return links;
}

// The engine, proxy and browser cookies an analysis runs with, into a request or options alike.
template <class Target>
void fillAnalysisSources(Target& target, const SettingsState& settings,
                         const std::function<ExtractionCookieSources()>& cookieSources)
{
    target.engine = settings.downloadEngine;
    target.proxyUrl = settings.proxyUrl;
    if (cookieSources) {
        const ExtractionCookieSources cookies = cookieSources();
        target.cookiesFromBrowser = cookies.browser;
        target.cookiesFromBrowserFallback = cookies.fallback;
        target.cookiesFromBrowserFallbackChain = cookies.fallbackChain;
    }
}

// The single link's analysis, into a request or options alike: its sources, and whether it stops
// at a sign-in wall instead of trying every fallback (a first YouTube analysis without any
// cookies: the user is asked to sign in). Whoever analyses a link ahead of the road fills its
// options here too, so that both ask for the very same analysis.
template <class Target>
void fillSingleLinkAnalysis(Target& target, const QString& url, const SettingsState& settings,
                            const std::function<ExtractionCookieSources()>& cookieSources, bool withCookiesFile = false)
{
    fillAnalysisSources(target, settings, cookieSources);
    target.stopOnLoginRequired = PlatformDetector::detectPlatform(url) == VideoPlatform::youtube && !withCookiesFile &&
                                 !target.cookiesFromBrowser;
}

// The offer that takes every image of a gallery whose offers are all images; none otherwise.
inline std::optional<Quality> allImagesQuality(const VideoInfo& info)
{
    const QList<Quality>& offered = info.availableQualities;
    if (offered.isEmpty() ||
        !std::all_of(offered.begin(), offered.end(), [](const Quality& q) { return q.mediaType == MediaType::image; }))
        return std::nullopt;
    for (const Quality& q : offered)
        if (q.encryptedUrl.startsWith(QStringLiteral("gallerydl:all:")))
            return q;
    return std::nullopt;
}

// Clears a flag of its owner when the step that set it ends, also by an exception, unless the
// owner went away meanwhile.
class FlagGuard {
public:
    FlagGuard(QObject* owner, bool* flag, std::function<void()> changed)
        : m_owner(owner), m_flag(flag), m_changed(std::move(changed))
    {
        *m_flag = true;
        m_changed();
    }
    ~FlagGuard()
    {
        if (!m_owner)
            return;
        *m_flag = false;
        m_changed();
    }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    QPointer<QObject> m_owner;
    bool* m_flag;
    std::function<void()> m_changed;
};

} // namespace tarvo::home_road

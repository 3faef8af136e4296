/*
 * Filters what pages may load, open or transfer unencrypted: ad hosts, popup windows and plain
 * http addresses. The services keep no state; their answers depend on the arguments, fixed lists
 * and, for the scripts, the brand word. The ad and popup services pair a check on addresses with a
 * script for the page, and the popup script embeds the same host list that its check uses.
 * Unreadable input is treated differently: the ad and https checks leave it alone, while the popup
 * check blocks it.
 */
#include "features/browser/domain/content_filters.h"

#include "core/config/brand_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace tarvo {

namespace {

// Parses like a browser's address field: a text with spaces or without a scheme still parses,
// and the scheme and host come out lower-cased.
QUrl parsedFilterUrl(const QString& url) { return QUrl(url.trimmed(), QUrl::StrictMode); }

// The form *= matches anywhere in the attribute, so "top-ad-banner-2" is hit by "ad-banner". All
// selectors are joined into one CSS rule, and a single invalid one would make the browser discard
// the whole rule.
const QStringList kAdSelectors{
    QStringLiteral("[id*=\"google_ads\"]"),        QStringLiteral("[id*=\"ad-container\"]"),
    QStringLiteral("[id*=\"ad_container\"]"),      QStringLiteral("[class*=\"ad-banner\"]"),
    QStringLiteral("[class*=\"ad_banner\"]"),      QStringLiteral("[class*=\"adsbygoogle\"]"),
    QStringLiteral("ins.adsbygoogle"),             QStringLiteral("iframe[src*=\"doubleclick\"]"),
    QStringLiteral("iframe[src*=\"googlesyndication\"]"), QStringLiteral("iframe[src*=\"amazon-adsystem\"]"),
    QStringLiteral("[class*=\"popup-ad\"]"),       QStringLiteral("[class*=\"interstitial\"]"),
    QStringLiteral("[id*=\"interstitial\"]"),      QStringLiteral("[class*=\"sponsored-content\"]"),
    QStringLiteral("[data-ad]"),                   QStringLiteral("[data-ad-slot]"),
};

// Requiring a web scheme and a host on both sides keeps two addresses without a host from counting
// as equal.
bool sameWebOrigin(const QUrl& a, const QUrl& b)
{
    const auto web = [](const QString& scheme) { return scheme == u"http" || scheme == u"https"; };
    return web(a.scheme()) && web(b.scheme()) && !a.host().isEmpty() && !b.host().isEmpty() && a.scheme() == b.scheme() &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

bool isPrivateIpv4(const QString& host)
{
    if (host.startsWith(u"10.") || host.startsWith(u"192.168."))
        return true;
    if (!host.startsWith(u"172."))
        return false;
    const QStringList parts = host.split(u'.');
    if (parts.size() < 2)
        return false;
    bool ok = false;
    const int second = parts[1].toInt(&ok);
    return ok && second >= 16 && second <= 31;
}

} // namespace

// Only the host is lower-cased, so entries must be lower-case and have no leading dot. The entry
// "criteo.com" covers "ads.criteo.com" but not "notcriteo.com".
bool hostMatchesList(const QString& host, const QStringList& entries)
{
    const QString lower = host.toLower();
    for (const QString& entry : entries)
        if (lower == entry || lower.endsWith(u'.' + entry))
            return true;
    return false;
}

// Each entry also covers its subdomains through hostMatchesList. The list is built on the first
// call and lives until the program ends, so the reference stays valid.
const QStringList& AdBlockService::blockedHosts()
{
    static const QStringList hosts{
        // Google's ad, syndication, ad-service, analytics and tag-manager domains
        QStringLiteral("doubleclick.net"), QStringLiteral("googlesyndication.com"), QStringLiteral("googleadservices.com"),
        QStringLiteral("google-analytics.com"), QStringLiteral("googletagmanager.com"),
        QStringLiteral("pagead2.googlesyndication.com"), QStringLiteral("ad.doubleclick.net"),
        // Amazon's ad system
        QStringLiteral("amazon-adsystem.com"),
        // programmatic exchanges
        QStringLiteral("adnxs.com"), QStringLiteral("rubiconproject.com"), QStringLiteral("pubmatic.com"),
        QStringLiteral("openx.net"), QStringLiteral("casalemedia.com"), QStringLiteral("smartadserver.com"),
        // one retargeting network
        QStringLiteral("criteo.com"), QStringLiteral("criteo.net"),
        // content recommendation
        QStringLiteral("taboola.com"), QStringLiteral("outbrain.com"), QStringLiteral("revcontent.com"),
        QStringLiteral("mgid.com"),
        // pop-under networks
        QStringLiteral("popads.net"), QStringLiteral("popcash.net"), QStringLiteral("propellerads.com"),
        // audience measurement
        QStringLiteral("scorecardresearch.com"), QStringLiteral("quantserve.com"), QStringLiteral("moatads.com"),
        // product analytics and visitor recording
        QStringLiteral("hotjar.com"), QStringLiteral("mouseflow.com"),
    };
    return hosts;
}

bool AdBlockService::shouldBlock(const QString& url) const
{
    const QUrl parsed = parsedFilterUrl(url);
    // Relative addresses and ones without a host, such as "data:" content, are not blocked.
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    return hostMatchesList(parsed.host(), blockedHosts());
}

QString AdBlockService::generateHideAdsScript() const
{
    const QString id = BrandConfig::current().brandWord() + QStringLiteral("-adblock");
    const QString css = kAdSelectors.join(QStringLiteral(", ")) +
                        QStringLiteral(" { display: none !important; visibility: hidden !important; height: 0 !important; "
                                       "overflow: hidden !important; }");
    // The selectors contain double quotes, so JSON encoding is what makes them valid inside the
    // script. The text is wrapped in an array of one element, which the script unwraps with [0].
    const QString cssLiteral = QString::fromUtf8(QJsonDocument(QJsonArray{css}).toJson(QJsonDocument::Compact));
    const QString idLiteral = QString::fromUtf8(QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact));
    // The id check adds the style only once per document, while the iframe pass repeats on every
    // run and so catches frames added since. Both values are filled in by one arg call, so a
    // percent sign inside them is not taken for a placeholder.
    return QStringLiteral(R"JS((function () {
  try {
    var id = %1[0];
    if (!document.getElementById(id)) {
      var style = document.createElement('style');
      style.id = id;
      style.textContent = %2[0];
      (document.head || document.documentElement).appendChild(style);
    }
    var frames = document.querySelectorAll('iframe');
    for (var i = 0; i < frames.length; i++) {
      var src = frames[i].src || '';
      if (src.indexOf('doubleclick') >= 0 || src.indexOf('googlesyndication') >= 0 || src.indexOf('amazon-adsystem') >= 0)
        frames[i].remove();
    }
  } catch (e) {}
})();)JS")
        .arg(idLiteral, cssLiteral);
}

const QStringList& PopupBlockerService::allowedPopupHosts()
{
    static const QStringList hosts{
        QStringLiteral("facebook.com"),  QStringLiteral("instagram.com"),         QStringLiteral("tiktok.com"),
        QStringLiteral("google.com"),    QStringLiteral("accounts.google.com"),   QStringLiteral("twitter.com"),
        QStringLiteral("x.com"),         QStringLiteral("apple.com"),             QStringLiteral("appleid.apple.com"),
        QStringLiteral("microsoft.com"), QStringLiteral("login.microsoftonline.com"), QStringLiteral("github.com"),
        QStringLiteral("amazon.com"),    QStringLiteral("linkedin.com"),
    };
    return hosts;
}

// Blocks unless the target proves acceptable: it must be readable, use http or https, and either
// share the source's origin or be on the allowed list.
bool PopupBlockerService::shouldBlockPopup(const QString& sourceUrl, const QString& targetUrl) const
{
    const QUrl source(sourceUrl, QUrl::StrictMode);
    const QString trimmed = targetUrl.trimmed();
    QUrl target(trimmed, QUrl::StrictMode);
    if (!source.isValid() || !target.isValid() || trimmed.isEmpty())
        return true;
    if (target.scheme().isEmpty())
        target = source.resolved(target);
    // Refuses schemes such as "javascript:" and "data:" before any host is considered.
    const QString scheme = target.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return true;
    if (sameWebOrigin(source, target))
        return false;
    return !hostMatchesList(target.host(), allowedPopupHosts());
}

QString PopupBlockerService::generateBlockPopupsScript() const
{
    // The brand word becomes part of a JavaScript property name written after a dot, so it must
    // hold only characters that are valid there.
    const QString flag = QStringLiteral("__%1_popup_blocked").arg(BrandConfig::current().brandWord());
    QJsonArray hosts;
    for (const QString& host : allowedPopupHosts())
        hosts.append(host);
    const QString list = QString::fromUtf8(QJsonDocument(hosts).toJson(QJsonDocument::Compact));
    // The flag stops a second run from wrapping the wrapper. Allowed calls reach the original
    // window.open with all their arguments; others get null, which pages also see when a browser
    // blocks a popup. An address that cannot be parsed ends in null too.
    return QStringLiteral(R"JS((function () {
  try {
    if (window.%1) return;
    window.%1 = true;
    var allowed = %2;
    var original = window.open;
    window.open = function (address) {
      if (!address) return null;
      try {
        var target = new URL(address, window.location.href);
        if ((target.protocol === 'http:' || target.protocol === 'https:') && target.origin === window.location.origin)
          return original.apply(window, arguments);
        var host = target.hostname.toLowerCase();
        for (var i = 0; i < allowed.length; i++) {
          if (host === allowed[i] || host.endsWith('.' + allowed[i]))
            return original.apply(window, arguments);
        }
      } catch (e) {}
      return null;
    };
  } catch (e) {}
})();)JS")
        .arg(flag, list);
}

// Loopback and private network hosts may stay on http. QUrl returns an IPv6 host without brackets,
// so "[::1]" in an address matches "::1" here.
bool HttpsEnforcementService::isExemptHost(const QString& host)
{
    const QString lower = host.toLower();
    static const QStringList loopback{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("0.0.0.0"),
                                      QStringLiteral("::1")};
    return loopback.contains(lower) || isPrivateIpv4(lower);
}

bool HttpsEnforcementService::shouldUpgrade(const QString& url) const
{
    const QUrl parsed = parsedFilterUrl(url);
    return parsed.isValid() && parsed.scheme() == u"http" && !isExemptHost(parsed.host());
}

// An address that needs no upgrade comes back exactly as given, spaces included. An upgraded one
// is trimmed and percent-encoded, and keeps any port it names.
QString HttpsEnforcementService::upgradeUrl(const QString& url) const
{
    if (!shouldUpgrade(url))
        return url;
    QUrl parsed = parsedFilterUrl(url);
    parsed.setScheme(QStringLiteral("https"));
    return parsed.toString(QUrl::FullyEncoded);
}

bool HttpsEnforcementService::isInsecure(const QString& url) const
{
    const QUrl parsed = parsedFilterUrl(url);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme();
    if (scheme != u"http" && scheme != u"https")
        return false;
    return !isExemptHost(parsed.host()) && scheme == u"http";
}

} // namespace tarvo

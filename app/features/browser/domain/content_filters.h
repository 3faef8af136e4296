#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

// The in-app browser's page filters. Each answers from the address alone; the navigation layer
// asks them for every navigation and runs their scripts after each page load.

// Navigations to ad and tracker hosts (a listed domain or any subdomain of it).
class AdBlockService {
public:
    static const QStringList& blockedHosts();
    // False for an address that does not parse or has no host.
    bool shouldBlock(const QString& url) const;
    // Hides ad elements by style and removes ad frames already on the page; runs once per load.
    QString generateHideAdsScript() const;
};

// Pop-up windows to foreign sites; same-origin windows and sign-in providers are let through.
class PopupBlockerService {
public:
    static const QStringList& allowedPopupHosts();
    // True blocks: an address that does not parse, an empty target, a non-web scheme, a foreign
    // origin that is no sign-in provider.
    bool shouldBlockPopup(const QString& sourceUrl, const QString& targetUrl) const;
    // Replaces the page's window.open with one that opens only what shouldBlockPopup allows.
    QString generateBlockPopupsScript() const;
};

// Plain-HTTP addresses upgraded to HTTPS, local and private hosts excepted.
class HttpsEnforcementService {
public:
    bool shouldUpgrade(const QString& url) const;
    // The same address over https (port, path, query and fragment kept); unchanged otherwise.
    QString upgradeUrl(const QString& url) const;
    // A plain-HTTP web address of a host that is not exempt.
    bool isInsecure(const QString& url) const;
    static bool isExemptHost(const QString& host);
};

// Whether the lower-cased host equals an entry or lies below one.
bool hostMatchesList(const QString& host, const QStringList& entries);

} // namespace tarvo

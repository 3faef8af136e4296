#include "core/services/web_view_environment.h"

namespace tarvo {

bool webViewCookieMatchesUrl(const WebViewCookie& cookie, const QUrl& url)
{
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    QString domain = cookie.domain.toLower();
    if (domain.startsWith(u'.')) {
        domain.remove(0, 1);
        if (host != domain && !host.endsWith(u'.' + domain))
            return false;
    } else if (host != domain) {
        return false;
    }
    if (cookie.secure && url.scheme().toLower() != u"https")
        return false;
    const QString cookiePath = cookie.path.isEmpty() ? QStringLiteral("/") : cookie.path;
    QString requestPath = url.path(QUrl::FullyEncoded);
    if (requestPath.isEmpty())
        requestPath = QStringLiteral("/");
    if (requestPath == cookiePath)
        return true;
    return requestPath.startsWith(cookiePath) && (cookiePath.endsWith(u'/') || requestPath.at(cookiePath.size()) == u'/');
}

} // namespace tarvo

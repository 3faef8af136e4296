#include "features/downloads/data/datasources/netscape_cookie_jar.h"

#include "features/downloads/data/datasources/direct_download_exception.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace tarvo {

namespace {

[[noreturn]] void invalidJar()
{
    throw DirectDownloadException(QStringLiteral("Invalid cookie jar"));
}

bool isTokenCharacter(QChar c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return true;
    return QStringView(u"!#$%&'*+-.^_~|`").contains(c);
}

struct Cookie {
    QString name;
    qsizetype pathLength = 0;
    QString value;
};

} // namespace

std::optional<QString> netscapeCookieHeaderFor(const QUrl& address, const std::optional<QString>& cookieFile,
                                               qint64 nowSecsSinceEpoch)
{
    if (!cookieFile || cookieFile->isEmpty())
        return std::nullopt;
    const QFileInfo info(*cookieFile);
    if (!info.isFile() || info.size() > 131072)
        invalidJar();
    QFile file(*cookieFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read the cookie file: ") + file.errorString());
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf8(bytes);
    if (!text.startsWith(QLatin1String("# Netscape HTTP Cookie File\n")) || text.contains(QChar(u'\0')))
        invalidJar();

    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    lines.removeFirst();
    const QString host = address.host().toLower();
    const QString path = address.path(QUrl::FullyEncoded);
    const bool https = address.scheme().toLower() == QLatin1String("https");
    QList<Cookie> applying;
    int cookieLines = 0;
    for (QString line : lines) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("#HttpOnly_")))
            line = line.mid(10);
        else if (line.startsWith(QLatin1Char('#')))
            continue;
        if (++cookieLines > 1024)
            invalidJar();
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 7)
            invalidJar();
        QString domain = fields[0].toLower();
        while (domain.startsWith(QLatin1Char('.')))
            domain.remove(0, 1);
        const QString& subdomains = fields[1];
        const QString& cookiePath = fields[2];
        const QString& secure = fields[3];
        bool expiryOk = false;
        const qint64 expiry = fields[4].toLongLong(&expiryOk);
        const QString& name = fields[5];
        const QString& value = fields[6];
        const bool validName = !name.isEmpty() && name.size() <= 256 && std::all_of(name.begin(), name.end(), isTokenCharacter);
        const bool validValue = value.toUtf8().size() <= 16384
            && !std::any_of(value.begin(), value.end(), [](QChar c) {
                   return c == u'\r' || c == u'\n' || c == u'\t' || c == u'\0' || c == u';';
               });
        if (domain.isEmpty() || (subdomains != QLatin1String("TRUE") && subdomains != QLatin1String("FALSE"))
            || !cookiePath.startsWith(QLatin1Char('/')) || (secure != QLatin1String("TRUE") && secure != QLatin1String("FALSE"))
            || !expiryOk || !validName || !validValue)
            invalidJar();

        const bool hostMatches = host == domain
            || (subdomains == QLatin1String("TRUE") && host.endsWith(QLatin1Char('.') + domain));
        const bool pathMatches = !path.isEmpty() && path.startsWith(cookiePath)
            && (cookiePath.endsWith(QLatin1Char('/')) || path.size() == cookiePath.size()
                || path.at(cookiePath.size()) == u'/');
        const bool secureOk = secure == QLatin1String("FALSE") || https;
        const bool fresh = expiry == 0 || expiry > nowSecsSinceEpoch;
        if (hostMatches && pathMatches && secureOk && fresh)
            applying.append(Cookie{name, cookiePath.size(), value});
    }
    if (applying.isEmpty())
        return std::nullopt;
    std::stable_sort(applying.begin(), applying.end(),
                     [](const Cookie& a, const Cookie& b) { return a.pathLength > b.pathLength; });
    QStringList pairs;
    for (const Cookie& cookie : applying)
        pairs.append(cookie.name + QLatin1Char('=') + cookie.value);
    return pairs.join(QStringLiteral("; "));
}

} // namespace tarvo

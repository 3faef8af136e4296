#include "features/downloads/domain/repositories/browser_session_cookie_vault.h"

#include "core/errors/general_errors.h"
#include "features/downloads/domain/services/failure_recovery_rules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace tarvo {

namespace {

constexpr qint64 kHeaderBytesLimit = 131072;

bool isHttpToken(const QString& text, int maxLength)
{
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9!#$%&'*+.^_`|~-]+$"));
    return !text.isEmpty() && text.size() <= maxLength && token.match(text).hasMatch();
}

bool holdsBreak(const QString& text, bool tabToo)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0))
           || (tabToo && text.contains(QLatin1Char('\t')));
}

const QSet<QString>& forbiddenHeaderNames()
{
    static const QSet<QString> names{
        QStringLiteral("accept-encoding"),   QStringLiteral("connection"),         QStringLiteral("content-length"),
        QStringLiteral("host"),              QStringLiteral("if-match"),           QStringLiteral("if-modified-since"),
        QStringLiteral("if-none-match"),     QStringLiteral("if-range"),           QStringLiteral("if-unmodified-since"),
        QStringLiteral("keep-alive"),        QStringLiteral("proxy-authorization"), QStringLiteral("proxy-connection"),
        QStringLiteral("range"),             QStringLiteral("te"),                 QStringLiteral("trailer"),
        QStringLiteral("transfer-encoding"), QStringLiteral("upgrade")};
    return names;
}

QByteArray compactHeaders(const BrowserHeaderEntries& headers)
{
    QJsonObject object;
    for (const auto& [name, value] : headers)
        object.insert(name, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool isValidScopeKey(const QString& key)
{
    const auto origin = BrowserSessionCookieVault::originOf(key);
    if (!origin)
        return false;
    if (key == *origin)
        return true;
    return key.startsWith(*origin + QLatin1Char('/')) && QUrl(key).toString(QUrl::FullyEncoded) == key;
}

std::optional<QString> headerValue(const BrowserHeaderEntries& headers, const QString& name)
{
    for (const auto& [n, v] : headers)
        if (n == name)
            return v;
    return std::nullopt;
}

BrowserHeaderEntries without(const BrowserHeaderEntries& headers, const QString& name)
{
    BrowserHeaderEntries out;
    for (const auto& entry : headers)
        if (entry.first != name)
            out.append(entry);
    return out;
}

[[noreturn]] void cookieFault(const char* code) { throw FormatException(QString::fromLatin1(code)); }

QString mergeCookieHeader(const std::optional<QString>& jar, const QString& header, const QString& url)
{
    if (!BrowserSessionCookieVault::originOf(url))
        cookieFault("cookie_scope_url_invalid");
    const QUrl target(url);
    const QString host = target.host().toLower();
    QList<std::pair<QString, QString>> pairs;
    for (const QString& rawPart : header.split(QLatin1Char(';'))) {
        const QString part = rawPart.trimmed();
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 1)
            cookieFault("cookie_header_invalid");
        const QString name = part.left(eq).trimmed();
        const QString value = part.mid(eq + 1).trimmed();
        if (!isHttpToken(name, 256) || value.toUtf8().size() > 16384 || holdsBreak(value, true))
            cookieFault("cookie_header_invalid");
        for (const auto& seen : pairs)
            if (seen.first == name)
                cookieFault("cookie_header_invalid");
        if (pairs.size() == 128)
            cookieFault("cookie_header_invalid");
        pairs.append({name, value});
    }
    if (pairs.isEmpty())
        cookieFault("cookie_header_invalid");
    QStringList lines{QStringLiteral("# Netscape HTTP Cookie File")};
    if (jar) {
        if (!BrowserSessionCookieVault::isValidCookieJar(*jar))
            cookieFault("cookie_jar_invalid");
        const QStringList old = jar->split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        for (qsizetype i = 1; i < old.size(); ++i) {
            const QString& line = old[i];
            if (line.isEmpty())
                continue;
            QString body = line;
            if (body.startsWith(QLatin1String("#HttpOnly_")))
                body = body.mid(10);
            else if (body.startsWith(QLatin1Char('#'))) {
                lines << line;
                continue;
            }
            const QStringList fields = body.split(QLatin1Char('\t'));
            QString domain = fields.value(0).toLower();
            while (domain.startsWith(QLatin1Char('.')))
                domain.remove(0, 1);
            const bool sameHost = domain == host || host.endsWith(QLatin1Char('.') + domain);
            bool replaced = false;
            for (const auto& pair : pairs)
                replaced = replaced || pair.first == fields.value(5);
            if (!(sameHost && replaced))
                lines << line;
        }
    }
    const QString secure = target.scheme().toLower() == QLatin1String("https") ? QStringLiteral("TRUE")
                                                                               : QStringLiteral("FALSE");
    for (const auto& [name, value] : pairs)
        lines << QStringList{host, QStringLiteral("FALSE"), QStringLiteral("/"), secure, QStringLiteral("0"), name, value}
                     .join(QLatin1Char('\t'));
    const QString out = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (!BrowserSessionCookieVault::isValidCookieJar(out))
        cookieFault("cookie_jar_invalid");
    return out;
}

} // namespace

bool BrowserSessionCookieVault::isBrowserIntentId(const std::optional<QString>& text)
{
    return failure_recovery::isBrowserIntentId(text);
}

std::optional<QString> BrowserSessionCookieVault::originOf(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || parsed.host().isEmpty() || !parsed.userInfo().isEmpty() || parsed.hasFragment())
        return std::nullopt;
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    const int port = parsed.port(defaultPort);
    return scheme + QStringLiteral("://") + parsed.host().toLower()
           + (port == defaultPort ? QString() : QLatin1Char(':') + QString::number(port));
}

BrowserHeaderEntries BrowserSessionCookieVault::sanitizeSensitiveHeaders(const BrowserHeaderEntries& headers)
{
    if (headers.size() > 128)
        return {};
    BrowserHeaderEntries out;
    qint64 total = 0;
    for (const auto& [rawName, rawValue] : headers) {
        const QString name = rawName.trimmed().toLower();
        const QString value = rawValue.trimmed();
        const qint64 valueBytes = value.toUtf8().size();
        if (!isHttpToken(name, 128) || forbiddenHeaderNames().contains(name)
            || name.startsWith(QLatin1String("sec-websocket-")) || value.isEmpty() || valueBytes > kHeaderBytesLimit
            || holdsBreak(value, false) || (name == QLatin1String("authorization") && valueBytes > 4096)
            || headerValue(out, name))
            continue;
        total += name.toUtf8().size() + valueBytes;
        out.append({name, value});
    }
    if (total > kHeaderBytesLimit)
        return {};
    return out;
}

BrowserHeaderScopes BrowserSessionCookieVault::sanitizeRequestHeaderScopes(const BrowserHeaderScopes& scopes)
{
    if (scopes.size() > 32)
        return {};
    BrowserHeaderScopes out;
    qint64 total = 0;
    for (const auto& [key, headers] : scopes) {
        if (!isValidScopeKey(key))
            return {};
        const BrowserHeaderEntries clean = sanitizeSensitiveHeaders(headers);
        if (clean.size() != headers.size())
            return {};
        total += key.toUtf8().size() + compactHeaders(clean).size();
        if (total > kHeaderBytesLimit)
            return {};
        out.append({key, clean});
    }
    return out;
}

BrowserHeaderEntries BrowserSessionCookieVault::requestHeadersForUrl(const BrowserHeaderScopes& scopes,
                                                                     const QString& url)
{
    const QString canonical = QUrl(url).toString(QUrl::FullyEncoded);
    for (const auto& [key, headers] : scopes)
        if (key == canonical)
            return headers;
    const auto origin = originOf(url);
    if (origin)
        for (const auto& [key, headers] : scopes)
            if (key == *origin)
                return headers;
    return {};
}

bool BrowserSessionCookieVault::isValidCookieJar(const QString& jar)
{
    if (!jar.startsWith(QLatin1String("# Netscape HTTP Cookie File\n")) || jar.contains(QChar(0))
        || jar.toUtf8().size() > 131072)
        return false;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = jar.split(lineBreak);
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() > 129)
        return false;
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("#HttpOnly_")))
            line = line.mid(10);
        else if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        const auto flag = [](const QString& s) { return s == QLatin1String("TRUE") || s == QLatin1String("FALSE"); };
        if (f.size() != 7 || f[0].isEmpty() || f[0].size() > 1024 || !flag(f[1]) || !f[2].startsWith(QLatin1Char('/'))
            || f[2].size() > 1024 || !flag(f[3]) || !integer.match(f[4]).hasMatch() || !isHttpToken(f[5], 256)
            || f[6].toUtf8().size() > 16384 || holdsBreak(f[0], true) || holdsBreak(f[2], true)
            || holdsBreak(f[6], true))
            return false;
    }
    return true;
}

BrowserSessionCredentials BrowserSessionCookieVault::scopeCookieHeaderForYtDlp(
    const BrowserSessionCredentials& credentials, const QString& url)
{
    BrowserSessionCredentials out = credentials;
    if (const auto cookie = headerValue(out.sensitiveHeaders, QStringLiteral("cookie"))) {
        out.sensitiveHeaders = without(out.sensitiveHeaders, QStringLiteral("cookie"));
        out.cookies = mergeCookieHeader(out.cookies, *cookie, url);
    }
    for (auto& [key, headers] : out.requestHeaderScopes) {
        const auto cookie = headerValue(headers, QStringLiteral("cookie"));
        if (!cookie)
            continue;
        if (!isValidScopeKey(key))
            cookieFault("cookie_scope_url_invalid");
        if (originOf(key) == key) {
            headers = without(headers, QStringLiteral("cookie"));
            out.cookies = mergeCookieHeader(out.cookies, *cookie, key);
        }
    }
    return out;
}

} // namespace tarvo

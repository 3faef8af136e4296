/*
 * Replaces personal data and secrets in text, JSON, variant maps and URLs with placeholders. Free
 * text goes through scrubString, which applies an ordered list of regular expressions until the
 * text stops changing. The structured walkers recurse through containers, replace a non-null value
 * whole when its key is sensitive, and hand other strings to scrubString. scrubHttpUrl instead
 * rebuilds the address from chosen parts and reuses some of the same expressions on its path
 * segments. installDiagnosticScrubber connects the line-by-line variant to AppLogger.
 */
#include "core/utils/pii_scrubber.h"

#include "core/utils/ordered_json.h"

#include "core/logging/app_logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <vector>

namespace tarvo {

namespace {

using RE = QRegularExpression;

// The key prefix of the API keys our backend issues.
#define TARVO_BACKEND_KEY_PREFIX "trv_"

// A group without anchors, built into larger patterns below. The optional separator with
// case-insensitive matching covers access_token, access-token and accessToken alike.
const char* const kSecretNames =
    R"re((?:access[_-]?token|refresh[_-]?token|session[_-]?token|id[_-]?token|identity[_-]?token|oauth[_-]?token|po[_-]?token|csrf[_-]?token|visitor[_-]?data|api[_-]?key|client[_-]?secret|password|credentials?|cookies?|cookie[_-]?jar))re";
// The ways an absolute path can begin: known Unix roots, a drive letter with either slash, or a
// network share with its server name.
const char* const kPathStarts = R"re((?:/Users/|/home/|/Volumes/|/(?:private|var|tmp|mnt|media)/|[A-Za-z]:[\\/]|\\\\[^\\\s]+\\))re";
// Texts that may follow a path in an error message. They mark where a path containing spaces ends.
const char* const kPathTerminators = R"re(\s?—\s|\s?\(OS Error:|,\s?errno\s?=|,\s?path\s?=|\s?->\s)re";
const char* const kMediaExtensions = "(?:mp4|mp3|mkv|avi|mov|webm|m4a|flac|wav|ogg|aac|jpg|jpeg|png|gif|webp)";

struct ScrubPattern {
    RE pattern;
    QString replacement;
};

RE make(const QString& pattern, RE::PatternOptions options = RE::NoPatternOption)
{
    RE re(pattern, options);
    re.optimize();
    return re;
}

QString u8(const char* text) { return QString::fromUtf8(text); }

// A function-local static is compiled once, on first use, and its initialization is thread-safe.
// The expressions with their own function are shared by patterns() and scrubHttpUrl.
const RE& emailRegex()
{
    static const RE re = make(u8(R"re(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\b)re"));
    return re;
}
const RE& uuidRegex()
{
    static const RE re =
        make(u8(R"re(\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b)re"));
    return re;
}
const RE& apiKeyRegex()
{
    // The prefix macro is a string literal, so the compiler joins it with its neighbours into one
    // pattern.
    static const RE re = make(u8(R"re(\b)re" TARVO_BACKEND_KEY_PREFIX R"re([A-Za-z0-9_-]{16,}\b)re"));
    return re;
}
const RE& stripeIdRegex()
{
    static const RE re = make(u8(R"re(\b(?:sk|pk|rk)_(?:live_|test_)?[A-Za-z0-9]{16,}\b)re"));
    return re;
}
const RE& opaqueTokenRegex()
{
    // Anchored at both ends: the whole segment must consist of these characters. It fits ordinary
    // words too, so the caller adds a length test.
    static const RE re = make(u8(R"re(^[A-Za-z0-9_-]+$)re"));
    return re;
}

// The order matters, because each rule sees the text left by those before it. Rules that take a
// whole header line or a named secret run first, and broader ones for paths and media names come
// later.
const std::vector<ScrubPattern>& patterns()
{
    static const std::vector<ScrubPattern> list = [] {
        const auto ci = RE::CaseInsensitiveOption;
        const auto ciml = RE::CaseInsensitiveOption | RE::MultilineOption;
        const QString secretNames = u8(kSecretNames);
        const QString pathStarts = u8(kPathStarts);
        const QString terms = u8(kPathTerminators);
        const QString media = u8(kMediaExtensions);
        std::vector<ScrubPattern> p;
        // Takes everything to the end of the line, as a header value may hold spaces and several
        // parts.
        p.push_back({make(u8(R"re(["']?(?:authorization|proxy-authorization|x-api-key|x-auth-token)["']?\s*[:=]\s*[^\r\n]+)re"), ci),
                     QStringLiteral("[AUTH_REDACTED]")});
        p.push_back({make(u8(R"re(["']?(?:set-cookie|cookie)["']?\s*[:=]\s*[^\r\n]+)re"), ci),
                     QStringLiteral("[COOKIE_REDACTED]")});
        // The quoted form runs before the unquoted one because its value may contain spaces:
        // password="two words" goes whole, whereas the next rule would stop at the space.
        p.push_back({make(u8(R"re(["']?)re") + secretNames + u8(R"re(["']?\s*[:=]\s*["'][^"'\r\n]*["'])re"), ci),
                     QStringLiteral("[SECRET_REDACTED]")});
        // For bare values, ending at a comma, space, quote or brace: "password=abc, next" becomes
        // "[SECRET_REDACTED], next".
        p.push_back({make(u8(R"re(["']?)re") + secretNames + u8(R"re(["']?\s*[:=]\s*["']?[^,\s"'{}]+)re"), ci),
                     QStringLiteral("[SECRET_REDACTED]")});
        p.push_back({make(u8(R"re(\beyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]*\b)re")),
                     QStringLiteral("[JWT_REDACTED]")});
        // Catches a scheme and its credential where no header name precedes them; the minimum of 8
        // characters spares short words after "basic".
        p.push_back({make(u8(R"re(\b(?:bearer|basic)\s+[A-Za-z0-9._~+/=-]{8,})re"), ci),
                     QStringLiteral("[TOKEN_REDACTED]")});
        p.push_back({apiKeyRegex(), QStringLiteral("[API_KEY_REDACTED]")});
        p.push_back({stripeIdRegex(), QStringLiteral("[STRIPE_ID_REDACTED]")});
        p.push_back({emailRegex(), QStringLiteral("[EMAIL_REDACTED]")});
        p.push_back({make(u8(R"re((?:https?|socks5)://[^\s\])"]+)re"), ci), QStringLiteral("[URL_REDACTED]")});
        // Path rules go from the clearest end to the vaguest: here the closing quote, then a file
        // extension, then a terminator or line end, and last the first space.
        p.push_back({make(u8(R"re(["'](?:/Users/|/home/|/Volumes/|/(?:private|var|tmp|mnt|media)/|[A-Za-z]:[\\/]|\\\\)[^"'\r\n]+["'])re"), ci),
                     QStringLiteral("[PATH_REDACTED]")});
        // The lazy match stops at the first extension, so spaces inside the name are covered:
        // "/home/u/My Notes.txt failed" becomes "[PATH_REDACTED] failed".
        p.push_back({make(pathStarts + u8(R"re([^\r\n"\)\]]+?\.[A-Za-z0-9]{1,10}\b)re"), ci),
                     QStringLiteral("[PATH_REDACTED]")});
        // The gap between a path's words stays on its line: a carriage return inside a line would
        // otherwise let the path run on once a later placeholder has swallowed the return that ended it.
        p.push_back({make(pathStarts + QStringLiteral("(?:(?!") + terms + QStringLiteral(")[^\\\"'\\r\\n])*\\h+(?:(?!") + terms
                              + QStringLiteral(")[^\\\"'\\r\\n])+(?=") + terms + QStringLiteral("|$)"),
                          ciml),
                     QStringLiteral("[PATH_REDACTED]")});
        // A share's server name holds no quote or bracket: a placeholder written before it is never
        // taken for one, so a scrubbed text scrubs to itself.
        p.push_back({make(u8(R"re((/Users/[^\s"\)\]]+|/home/[^\s"\)\]]+|/Volumes/[^\s"\)\]]+|/(?:private|var|tmp|mnt|media)/[^\s"\)\]]+|[A-Za-z]:[\\/][^\s"\)\]]+|\\\\[^\\\s"\[\]]+\\[^\s"\)\]]+))re"), ci),
                     QStringLiteral("[PATH_REDACTED]")});
        p.push_back({uuidRegex(), QStringLiteral("[UUID_REDACTED]")});
        // For names of several words, which need a line start or one of the listed signs before
        // them. The sign is replaced too: "Title: My Song.mp3" becomes "Title[MEDIA_REDACTED]".
        p.push_back({make(u8(R"re((?:^|[:=→>])\s*["']?[^:=→<>"'\r\n\\/]{1,160}\s+[^:=→<>"'\r\n\\/]{1,160}\.)re") + media
                              + u8(R"re(\b)re"),
                          ciml),
                     QStringLiteral("[MEDIA_REDACTED]")});
        // Recognizes a name by the word that introduces it, which also works in mid-sentence; that
        // word is replaced with the name.
        p.push_back({make(u8(R"re(\b(?:saved|wrote|processing|processed|downloaded|converting|converted|opening|opened|playing|file(?:name)?|input|output)(?:\s+file)?\s*(?::|=)?\s*["']?[^"'\r\n\\/]{1,160}\.)re")
                              + media + u8(R"re(\b)re"),
                          ci),
                     QStringLiteral("[MEDIA_REDACTED]")});
        // Last comes a single-word name such as clip.mp4, with no context required.
        p.push_back({make(u8(R"re(\b[\w\-\.]+\.(mp4|mp3|mkv|avi|mov|webm|m4a|flac|wav|ogg|aac|jpg|jpeg|png|gif|webp)\b)re"), ci),
                     QStringLiteral("[MEDIA_REDACTED]")});
        return p;
    }();
    return list;
}

const QSet<QString>& sensitiveKeys()
{
    // Entries are in the form reducedKeyName produces, lower-case letters and digits only; an
    // entry with a hyphen or capital would never match.
    static const QSet<QString> keys{
        QStringLiteral("authorization"), QStringLiteral("proxyauthorization"), QStringLiteral("xapikey"),
        QStringLiteral("xauthtoken"),    QStringLiteral("cookie"),             QStringLiteral("cookies"),
        QStringLiteral("cookiejar"),     QStringLiteral("setcookie"),          QStringLiteral("password"),
        QStringLiteral("passwd"),        QStringLiteral("credential"),         QStringLiteral("credentials"),
        QStringLiteral("secret"),        QStringLiteral("clientsecret"),       QStringLiteral("accesstoken"),
        QStringLiteral("refreshtoken"),  QStringLiteral("sessiontoken"),       QStringLiteral("idtoken"),
        QStringLiteral("identitytoken"), QStringLiteral("oauthtoken"),         QStringLiteral("potoken"),
        QStringLiteral("csrftoken"),     QStringLiteral("visitordata"),        QStringLiteral("apikey"),
        QStringLiteral("token"),         QStringLiteral("session"),            QStringLiteral("sessionid")};
    return keys;
}

const QString kRedacted = QStringLiteral("[REDACTED]");

// Declared ahead because scrubMap and scrubVariant call each other.
QVariant scrubVariant(const QVariant& value);

QVariantMap scrubMap(const QVariantMap& map)
{
    QVariantMap out;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // Null values stay null under sensitive keys, so the output still shows that nothing was
        // set.
        const bool isNull = !it.value().isValid() || it.value().isNull();
        out.insert(it.key(), (!isNull && isSensitiveKey(it.key())) ? QVariant(kRedacted) : scrubVariant(it.value()));
    }
    return out;
}

QVariant scrubVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString: return scrubString(value.toString());
    case QMetaType::QStringList: {
        QStringList list = value.toStringList();
        for (QString& s : list)
            s = scrubString(s);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant& v : list)
            v = scrubVariant(v);
        return list;
    }
    case QMetaType::QVariantMap: return scrubMap(value.toMap());
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        // The hash is copied into a map so that scrubMap can apply the key rule; the result is
        // therefore a QVariantMap, not a hash.
        QVariantMap map;
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            map.insert(it.key(), it.value());
        return scrubMap(map);
    }
    case QMetaType::QJsonValue: return scrubJsonValue(value.toJsonValue());
    case QMetaType::QJsonObject: return scrubJsonValue(value.toJsonObject()).toObject();
    case QMetaType::QJsonArray: return scrubJsonValue(value.toJsonArray()).toArray();
    // Numbers, booleans and types not listed above pass through unchanged.
    default: return value;
    }
}

} // namespace

// Brings spellings of a key together: "X-Api-Key", "x_api_key" and "xApiKey" all give "xapikey".
// Characters outside a-z and 0-9 are dropped.
QString reducedKeyName(const QString& key)
{
    QString reduced;
    reduced.reserve(key.size());
    for (QChar c : key.toLower())
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            reduced.append(c);
    return reduced;
}

bool isSensitiveKey(const QString& key) { return sensitiveKeys().contains(reducedKeyName(key)); }

bool isRedactedHeader(const QString& headerName)
{
    static const QSet<QString> headers{QStringLiteral("authorization"), QStringLiteral("cookie"),
                                       QStringLiteral("set-cookie"),    QStringLiteral("x-api-key"),
                                       QStringLiteral("x-auth-token"),  QStringLiteral("proxy-authorization")};
    // Compares the name with its hyphens, ignoring case only, unlike isSensitiveKey.
    return headers.contains(headerName.toLower());
}

QString scrubString(const QString& text)
{
    if (text.isEmpty())
        return text;
    // A placeholder written by one rule can join what a rule before it saw apart (a path running on
    // over a swallowed address, a name meeting an extension), so the rules run again until the text
    // stands still: what is sent out scrubs to itself. A text no rule touches costs one pass.
    constexpr int kMostPasses = 8;
    QString out = text;
    for (int pass = 0; pass < kMostPasses; ++pass) {
        QString next = out;
        // In a replacement text QString reads a backslash and a number as a captured group, so
        // backslashes are doubled to stay literal.
        for (const ScrubPattern& rule : patterns())
            next.replace(rule.pattern, QString(rule.replacement).replace(QLatin1Char('\\'), QStringLiteral("\\\\")));
        // A pass without changes ends the loop; otherwise it stops after 8 passes with the text as
        // it then is.
        if (next == out)
            break;
        out = std::move(next);
    }
    return out;
}

QJsonValue scrubJsonValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return scrubString(value.toString());
    case QJsonValue::Array: {
        QJsonArray out;
        for (const QJsonValue& v : value.toArray())
            out.append(scrubJsonValue(v));
        return out;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QJsonObject out;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const bool isNull = it.value().isNull() || it.value().isUndefined();
            // A sensitive key hides its whole value, nested objects and arrays included, without
            // walking into it.
            out.insert(it.key(), (!isNull && isSensitiveKey(it.key())) ? QJsonValue(kRedacted) : scrubJsonValue(it.value()));
        }
        return out;
    }
    default: return value;
    }
}

namespace {

// The walk of a decoded text, on a value that keeps its members in the order they were written.
OrderedJson scrubOrderedJsonValue(const OrderedJson& value)
{
    switch (value.type()) {
    case OrderedJson::Type::string: return OrderedJson::string(scrubString(value.toText()));
    case OrderedJson::Type::array: {
        OrderedJson out = OrderedJson::array();
        for (int i = 0; i < value.size(); ++i)
            out.append(scrubOrderedJsonValue(value.at(i)));
        return out;
    }
    case OrderedJson::Type::object: {
        OrderedJson out = OrderedJson::object();
        for (const QString& key : value.keys()) {
            // The key comes from value.keys(), so find cannot return null here.
            const OrderedJson& member = *value.find(key);
            out.insert(key, (!member.isNull() && isSensitiveKey(key)) ? OrderedJson::string(kRedacted)
                                                                      : scrubOrderedJsonValue(member));
        }
        return out;
    }
    default: return value;
    }
}

} // namespace

QString scrubStructuredJson(const QString& jsonText)
{
    try {
        // The result is compact, so the input's white space is lost, but member order and the
        // integer or real kind of numbers survive.
        return scrubOrderedJsonValue(OrderedJson::parse(jsonText)).toCompactString();
    } catch (const std::exception&) {
        // Text that is not valid JSON is still scrubbed, as plain text and without the key rule.
        return scrubString(jsonText);
    }
}

std::optional<QVariantMap> scrubStructuredMap(const std::optional<QVariantMap>& map)
{
    if (!map)
        return std::nullopt;
    return scrubMap(*map);
}

QVariantMap scrubStructuredMap(const QVariantMap& map) { return scrubMap(map); }

QString scrubDiagnosticLog(const QString& text)
{
    // Several rules allow white space that includes line breaks; splitting first keeps a match
    // from running into the next line and preserves the number of lines.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = scrubString(line);
    return lines.join(QLatin1Char('\n'));
}

// User info, query and fragment are left out simply by never being added. Host and port are kept
// as they are.
QString scrubHttpUrl(const QUrl& url)
{
    QString out;
    if (!url.scheme().isEmpty())
        out += url.scheme() + QStringLiteral("://");
    if (!url.host().isEmpty())
        out += url.host();
    if (url.port() != -1)
        out += QLatin1Char(':') + QString::number(url.port());
    // Decoding comes before matching so that an address written with %40 is recognized as an
    // email.
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        return out;
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString& segment : segments) {
        // The specific forms are tested before the general token: a 36-character UUID would also
        // fit that one. These searches are not anchored, so one match inside a segment replaces
        // all of it: "/users/<uuid>/orders" becomes "/users/{id}/orders".
        if (uuidRegex().match(segment).hasMatch())
            segment = QStringLiteral("{id}");
        else if (emailRegex().match(segment).hasMatch())
            segment = QStringLiteral("{email}");
        else if (stripeIdRegex().match(segment).hasMatch())
            segment = QStringLiteral("{stripe_id}");
        else if (apiKeyRegex().match(segment).hasMatch())
            segment = QStringLiteral("{api_key}");
        else if (segment.size() > 20 && opaqueTokenRegex().match(segment).hasMatch())
            segment = QStringLiteral("{token}");
    }
    return out + QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

void installDiagnosticScrubber()
{
    // The lambda captures nothing, so it depends on no object's lifetime.
    AppLogger::setDiagnosticScrubber([](const QString& text) { return scrubDiagnosticLog(text); });
}

} // namespace tarvo

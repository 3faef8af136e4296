#include "core/utils/validators.h"

#include "core/utils/url_parsing.h"

#include <QRegularExpression>
#include <QSet>

namespace tarvo {

namespace {

// Writes *opener only when it returns true.
bool isShareCloser(QChar c, QChar* opener)
{
    switch (c.unicode()) {
    case ')': *opener = QLatin1Char('('); return true;
    case ']': *opener = QLatin1Char('['); return true;
    case '}': *opener = QLatin1Char('{'); return true;
    case '>': *opener = QLatin1Char('<'); return true;
    default: return false;
    }
}

bool isSharePunctuation(QChar c)
{
    static const QString chars = QStringLiteral(".,;:!?)]}>\"'") +
                                 QString::fromUtf8("，。；：！？、）》】」』");
    return chars.contains(c);
}

// Share punctuation comes off the end; an ASCII closer stays when its opener balances it.
QString stripTrailingSharePunctuation(const QString& word)
{
    qsizetype end = word.size();
    while (end > 0) {
        const QChar c = word.at(end - 1);
        if (!isSharePunctuation(c))
            break;
        QChar opener;
        if (isShareCloser(c, &opener)) {
            // "/A_(b)" keeps its closer because the counts are equal, while "/A_(b))" has two
            // closers for one opener and loses the last. The counts cover only what is left of the
            // word, so they are taken again after each cut.
            const QStringView upTo = QStringView(word).left(end);
            if (upTo.count(opener) >= upTo.count(c))
                break;
        }
        --end;
    }
    return word.left(end);
}

QString stripLeadingWrappers(const QString& word)
{
    static const QString wrappers = QStringLiteral("([{<\"'");
    qsizetype start = 0;
    while (start < word.size() && wrappers.contains(word.at(start)))
        ++start;
    return word.mid(start);
}

bool isIpv4(const QString& host)
{
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || part.isEmpty() || value < 0 || value > 255)
            return false;
    }
    return true;
}

bool looksLikeSchemeLessUrl(const QString& word)
{
    // A word that already has a scheme would get a second one, and a backslash suggests a file
    // path instead of an address.
    if (!word.contains(QLatin1Char('.')) || word.contains(QStringLiteral("://")) || word.contains(QLatin1Char('\\')))
        return false;
    for (QChar c : word)
        if (c.isSpace())
            return false;
    const auto parsed = url::parse(QStringLiteral("https://") + word);
    if (!parsed)
        return false;
    const QString host = parsed->host(QUrl::FullyDecoded);
    if (host.isEmpty())
        return false;
    // Has to come before the top-level test, which a numeric last label would fail.
    if (isIpv4(host))
        return true;
    // The last label must be letters or punycode, which turns away names such as "song.mp3".
    static const QRegularExpression topLevel(QStringLiteral("^(?:[a-z]{2,63}|xn--[a-z0-9-]{2,59})$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Unicode top-level labels are compared in their ASCII (punycode) form.
    const QString asciiHost = QString::fromLatin1(QUrl::toAce(host));
    const QString lastLabel = (asciiHost.isEmpty() ? host : asciiHost).section(QLatin1Char('.'), -1);
    return topLevel.match(lastLabel).hasMatch();
}

// The Douyin video page for a modal link, else the link unchanged.
QString canonicalizeKnownSocialUrl(const QString& text)
{
    const auto parsed = url::parse(text);
    if (!parsed)
        return text;
    if (!url::hostMatchesDomain(url::normalizedHost(*parsed), QStringLiteral("douyin.com")))
        return text;
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // The first modal_id decides: "?modal_id=123" leads to "/video/123", and a value that is not
    // all digits leaves the link as it was.
    for (const auto& [key, value] : url::queryItems(*parsed))
        if (key == QLatin1String("modal_id"))
            return digits.match(value).hasMatch() ? QStringLiteral("https://www.douyin.com/video/") + value : text;
    return text;
}

std::optional<QString> standaloneUrl(const QString& text)
{
    const QString stripped = stripTrailingSharePunctuation(text);
    if (Validators::isDownloadableUrl(stripped))
        return canonicalizeKnownSocialUrl(stripped);
    const QString withScheme = QStringLiteral("https://") + stripped;
    if (looksLikeSchemeLessUrl(stripped) && Validators::isDownloadableUrl(withScheme))
        return canonicalizeKnownSocialUrl(withScheme);
    return std::nullopt;
}

bool showsUrlSignal(const QString& bare)
{
    if (bare.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        return true;
    const auto parsed = url::parse(QStringLiteral("https://") + bare);
    if (!parsed)
        return false;
    const QString path = parsed->path(QUrl::FullyEncoded);
    return (!path.isEmpty() && path != QLatin1String("/")) || parsed->hasQuery() || parsed->hasFragment() ||
           parsed->port() >= 0;
}

const QRegularExpression& whitespaceRuns()
{
    // The Unicode option lets \s match wide and no-break spaces as well, which shared text can
    // contain.
    static const QRegularExpression re(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

// Checks only that the text parses with an http or https scheme; the host is left to
// isDownloadableUrl().
bool Validators::isValidUrl(const QString& text)
{
    if (text.isEmpty())
        return false;
    const auto parsed = url::parse(text);
    if (!parsed)
        return false;
    const QString scheme = parsed->scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool Validators::isDownloadableUrl(const QString& text)
{
    if (!isValidUrl(text))
        return false;
    const auto parsed = url::parse(text);
    return parsed && !parsed->authority().isEmpty() && !parsed->host().isEmpty();
}

QString Validators::normalizeDownloadableInput(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (const auto standalone = standaloneUrl(trimmed))
        return *standalone;
    const QStringList found = extractDownloadableUrls(trimmed);
    // Exactly one embedded link replaces the text around it. With none or several the trimmed text
    // comes back whole, so no link is chosen on the user's behalf.
    return found.size() == 1 ? found.first() : trimmed;
}

std::optional<QString> Validators::normalizeStandaloneUrl(const QString& text) { return standaloneUrl(text); }

// Works in two passes, so links with a scheme come first in the result and bare addresses follow,
// whatever their order in the text. Repeated links are kept.
QStringList Validators::extractDownloadableUrls(const QString& text)
{
    QStringList result;
    static const QRegularExpression embedded(QStringLiteral("https?://[^\\s]+"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::UseUnicodePropertiesOption);
    auto it = embedded.globalMatch(text);
    while (it.hasNext()) {
        const QString candidate = stripTrailingSharePunctuation(it.next().captured(0));
        if (isDownloadableUrl(candidate))
            result << canonicalizeKnownSocialUrl(candidate);
    }

    for (const QString& word : text.split(whitespaceRuns())) {
        // Words with a scheme belong to the first pass; taking them here would list them twice.
        if (word.isEmpty() || word.contains(QStringLiteral("://")))
            continue;
        // The second trailing pass is needed because removing an opener can unbalance its closer:
        // "(example.com/a)" first keeps ")", then loses "(", and only then loses ")".
        const QString bare = stripTrailingSharePunctuation(stripLeadingWrappers(stripTrailingSharePunctuation(word)));
        std::optional<QString> found;
        if (isDownloadableUrl(bare))
            found = canonicalizeKnownSocialUrl(bare);
        else if (looksLikeSchemeLessUrl(bare) && isDownloadableUrl(QStringLiteral("https://") + bare))
            found = canonicalizeKnownSocialUrl(QStringLiteral("https://") + bare);
        if (found && showsUrlSignal(bare))
            result << *found;
    }
    return result;
}

bool Validators::isLikelyMediaUrl(const QString& text)
{
    if (!isDownloadableUrl(text))
        return false;
    // Dereferencing is fine because isDownloadableUrl() has already parsed this same text.
    const QString host = url::normalizedHost(*url::parse(text));
    static const QSet<QString> domains(likelyMediaDomains().begin(), likelyMediaDomains().end());
    // Walk the host's suffixes so each lookup is one hash probe.
    QStringView rest(host);
    // "m.example.com" is looked up whole, then as "example.com", then as "com", so subdomains of a
    // listed domain match, and only at label borders.
    while (!rest.isEmpty()) {
        if (domains.contains(rest.toString()))
            return true;
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 0)
            break;
        rest = rest.mid(dot + 1);
    }
    return false;
}

// Accepts absolute paths without control characters; whether the path exists is not checked.
bool Validators::isValidPath(const QString& text)
{
    if (text.isEmpty() || text.contains(QChar(0)) || !text.startsWith(QLatin1Char('/')))
        return false;
    for (QChar c : text)
        if (c.unicode() < 32)
            return false;
    // The limits count UTF-8 bytes, not characters: a name of 100 three-byte characters has 300
    // bytes and is refused.
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() >= 4096)
        return false;
    for (const QByteArray& name : bytes.split('/'))
        if (name.size() > 255)
            return false;
    return true;
}

} // namespace tarvo

#include "features/tiktok_search/data/tiktok_author_search_data_source.h"

#include "core/network/bounded_reply_reader.h"
#include "core/network/shared_http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrlQuery>

#include <cmath>

namespace tarvo {

namespace {

// Compiled once and shared by later calls. The anchors make the whole text count: "cat.s_1"
// passes, while "a" is too short and "two words" has a space.
const QRegularExpression& tasHandlePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._]{2,24}$"));
    return pattern;
}

// The dot in front of the domain keeps look-alikes out: "vm.tiktok.com" is under "tiktok.com",
// "nottiktok.com" is not. Only the host is lowered here, so the domain must arrive in lower case.
bool tasUnder(const QString& host, const QString& domain)
{
    const QString lower = host.toLower();
    return lower == domain || lower.endsWith(QLatin1Char('.') + domain);
}

// Takes numbers and numeric strings, since either may carry a count or cursor. A JSON 12.9 is cut
// to 12, but the string "12.9" gives nothing because it must parse as a whole number. Null,
// booleans, arrays and objects give nothing too, which callers keep apart from a real 0.
std::optional<qint64> tasAsInt(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return std::nullopt;
        return qint64(std::trunc(number));
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

// Gives a scalar as trimmed text, and nothing for null, a missing key, an array, an object or
// blank text. A caller can therefore chain a fallback without testing for emptiness again.
std::optional<QString> tasNonEmpty(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isDouble())
        // A whole number is kept to its last digit (ids are 64-bit: a double would round them);
        // another number keeps its fraction.
        text = value.toDouble() == std::trunc(value.toDouble()) && value.toInteger(0) != 0
            ? QString::number(value.toInteger())
            : QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    else if (value.isBool())
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        return std::nullopt;
    text = text.trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Being noreturn, it lets a switch case end in a call to it without falling into the next case.
[[noreturn]] void tasFail(const QString& message)
{
    throw TikTokAuthorSearchException(message);
}

// Cursor 0 with no further pages: one known author has nothing to load after it.
TikTokAuthorSearchPage tasExactPage(const TikTokAuthorSearchResult& author)
{
    return TikTokAuthorSearchPage{{author}, 0, false};
}

} // namespace

const QString TikTokAuthorSearchDataSource::kUserAgent = QStringLiteral(
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/136.0.0.0 Safari/537.36");

TikTokAuthorSearchDataSource::TikTokAuthorSearchDataSource(SharedHttpClient& client, Options options)
    : m_client(&client), m_options(std::move(options))
{
    // QString comparison is case-sensitive, and the checks lower only the address they are given,
    // so a configured "VM.TikTok.com" would match nothing without this.
    m_options.hosts.domain = m_options.hosts.domain.toLower();
    m_options.hosts.webHost = m_options.hosts.webHost.toLower();
    for (QString& host : m_options.hosts.shortLinkHosts)
        host = host.toLower();
}

// Demands https as well as the domain, so a redirect down to plain http is refused even on a
// TikTok host.
bool TikTokAuthorSearchDataSource::onTikTok(const QUrl& url) const
{
    return url.scheme() == QStringLiteral("https") && !url.host().isEmpty() && tasUnder(url.host(), m_options.hosts.domain);
}

// Builds an author from the handle alone: "cats" gives the id "cats", the nickname "@cats" and a
// profile path of "/@cats" on the web host. Search results start from this and replace the id and
// nickname with what the service sent.
TikTokAuthorSearchResult TikTokAuthorSearchDataSource::authorOf(const QString& handle) const
{
    TikTokAuthorSearchResult author;
    author.id = handle;
    author.uniqueId = handle;
    author.nickname = QStringLiteral("@") + handle;
    QUrl profile;
    profile.setScheme(QStringLiteral("https"));
    profile.setHost(m_options.hosts.webHost);
    profile.setPath(QStringLiteral("/@") + handle);
    author.profileUrl = profile.toString();
    return author;
}

// Accepts a profile address or a handle typed with "@". A bare word such as "cats" gives nothing,
// since it may just as well be a keyword.
std::optional<TikTokAuthorSearchResult> TikTokAuthorSearchDataSource::exactAuthorFromInput(const QString& input) const
{
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    // Without a scheme, QUrl would read "tiktok.com/@cats" as a path with no host, so one is put
    // in front before parsing.
    const QUrl candidate(scheme.match(trimmed).hasMatch() ? trimmed : QStringLiteral("https://") + trimmed, QUrl::TolerantMode);
    std::optional<QString> handle;
    if (candidate.isValid() && !candidate.host().isEmpty() && tasUnder(candidate.host(), m_options.hosts.domain)) {
        const QStringList segments = candidate.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // The first segment with "@" wins, so "/@cats/video/1" gives "cats". A TikTok address
        // without such a segment names no author.
        for (const QString& segment : segments)
            if (segment.startsWith(QLatin1Char('@'))) {
                handle = segment.mid(1);
                break;
            }
    } else {
        static const QRegularExpression typed(QStringLiteral("^@([A-Za-z0-9._]{2,24})$"));
        const QRegularExpressionMatch match = typed.match(trimmed);
        if (match.hasMatch())
            handle = match.captured(1);
    }
    // A handle cut from an address has not been checked yet, so both routes pass the same pattern
    // before an author is built.
    if (!handle || !tasHandlePattern().match(*handle).hasMatch())
        return std::nullopt;
    return authorOf(*handle);
}

// An exact author searches by its bare handle. Otherwise one leading "@" is dropped, so "@two
// words" becomes "two words", and a lone "@" becomes empty, which search refuses.
QString TikTokAuthorSearchDataSource::normalizedKeyword(const QString& input) const
{
    if (const auto author = exactAuthorFromInput(input))
        return author->uniqueId;
    QString keyword = input.trimmed();
    if (keyword.startsWith(QLatin1Char('@')))
        keyword.remove(0, 1);
    return keyword;
}

bool TikTokAuthorSearchDataSource::isTikTokShortLink(const QUrl& url) const
{
    if (url.scheme() != QStringLiteral("https"))
        return false;
    const QString host = url.host().toLower();
    if (m_options.hosts.shortLinkHosts.contains(host))
        return true;
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return host == m_options.hosts.webHost && !segments.isEmpty() && segments.first() == QStringLiteral("t");
}

// The request is taken by value because the coroutine outlives the caller's expression across its
// wait. Network failures come back in the result's ending instead of being thrown.
QCoro::Task<TikTokAuthorSearchDataSource::Exchange> TikTokAuthorSearchDataSource::exchange(QNetworkRequest request,
                                                                                           bool readBody) const
{
    // Runs after the callers have set their headers, so the hook sees the finished request and can
    // still change it.
    if (m_options.prepareRequest)
        m_options.prepareRequest(request);
    const QPointer<QNetworkReply> reply =
        m_options.get ? m_options.get(request) : m_client->get(request);
    // Every wait, the head's and each piece's, has the time limit; whatever is left of the body is never read.
    BoundedReadRules rules;
    rules.maxBytes = kMaxBodyBytes;
    rules.idleLimit = m_options.timeout;
    rules.headOnly = !readBody;
    QCoro::Task<BoundedRead> reading = readBoundedReply(reply, std::move(rules));
    BoundedRead read = co_await reading;
    Exchange answer;
    answer.status = read.status;
    // The reply may be gone after the wait, which the QPointer shows as null. Location has to be
    // copied before the reply is handed over for deletion.
    if (reply) {
        if (read.status != 0)
            answer.location = reply->rawHeader("Location");
        reply->deleteLater();
    }
    switch (read.ending) {
    // A refused status still counts as a completed exchange: the callers judge the number
    // themselves, and a redirect is just what the short-link walk needs.
    case BoundedRead::Ending::complete:
    case BoundedRead::Ending::refusedStatus:
        answer.ending = Exchange::Ending::complete;
        answer.body = std::move(read.body);
        break;
    case BoundedRead::Ending::timedOut: answer.ending = Exchange::Ending::timedOut; break;
    case BoundedRead::Ending::tooLarge: answer.ending = Exchange::Ending::tooLarge; break;
    case BoundedRead::Ending::transportError:
    case BoundedRead::Ending::dropped:
        answer.ending = Exchange::Ending::transportError;
        answer.error = read.errorText;
        break;
    }
    co_return answer;
}

// Anything but a short link comes back trimmed and without a request. For a short link, each turn
// checks the domain, then looks for a handle, then checks the limit, and only then asks for the
// next address.
QCoro::Task<QString> TikTokAuthorSearchDataSource::resolveShortLink(QString input) const
{
    const QString trimmed = input.trimmed();
    QUrl current(trimmed, QUrl::StrictMode);
    if (!current.isValid() || !isTikTokShortLink(current))
        co_return trimmed;
    for (int hop = 0;; ++hop) {
        if (!onTikTok(current))
            tasFail(QStringLiteral("TikTok short link redirected outside TikTok"));
        const QString text = current.toString();
        if (exactAuthorFromInput(text))
            co_return text;
        // Turns 0 to 4 each send a request. Turn 5 sends none, but its address has already been
        // checked for a handle, so a fifth redirect that lands on a profile still succeeds.
        if (hop == 5)
            tasFail(QStringLiteral("TikTok short link had too many redirects"));
        QNetworkRequest request(current);
        // Automatic redirects would contact the next host before onTikTok had seen it.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setRawHeader("Accept", "text/html,application/xhtml+xml");
        // Only the Location header matters, so a single byte is requested and the body is left
        // unread.
        request.setRawHeader("Range", "bytes=0-0");
        request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
        QCoro::Task<Exchange> asking = exchange(request, false);
        const Exchange answer = co_await std::move(asking);
        if (answer.ending == Exchange::Ending::timedOut)
            tasFail(QStringLiteral("TikTok short link timed out"));
        if (answer.ending != Exchange::Ending::complete)
            tasFail(QStringLiteral("TikTok short link could not be resolved: ") + answer.error);
        static const QSet<int> redirects{301, 302, 303, 307, 308};
        if (!redirects.contains(answer.status))
            tasFail(QStringLiteral("TikTok short link returned HTTP ") + QString::number(answer.status));
        if (answer.location.isEmpty())
            tasFail(QStringLiteral("TikTok short link redirected outside TikTok"));
        // Resolving against the current address allows a relative Location: "/@cats" stays on the
        // same host. The result is checked at the top of the next turn before anything is sent to
        // it.
        current = current.resolved(QUrl::fromEncoded(answer.location));
    }
}

// A failed short link throws before any exact author is known. After that, timeouts, oversized
// bodies, transport errors and statuses other than 200 yield the exact author if there is one,
// while an unreadable or refusing 200 answer throws regardless.
QCoro::Task<TikTokAuthorSearchPage> TikTokAuthorSearchDataSource::search(QString query, qint64 cursor) const
{
    QCoro::Task<QString> resolving = resolveShortLink(query);
    const QString resolved = co_await std::move(resolving);
    const std::optional<TikTokAuthorSearchResult> exact = exactAuthorFromInput(resolved);
    const QString keyword = normalizedKeyword(resolved);
    if (keyword.isEmpty())
        tasFail(QStringLiteral("A search query is required"));
    // A negative cursor starts from the first page.
    const qint64 requested = std::max<qint64>(cursor, 0);
    QUrl endpoint(m_options.hosts.apiOrigin + QStringLiteral("/api/user/search"));
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("keywords"), keyword);
    parameters.addQueryItem(QStringLiteral("count"), QStringLiteral("20"));
    parameters.addQueryItem(QStringLiteral("cursor"), QString::number(requested));
    endpoint.setQuery(parameters);
    QNetworkRequest request(endpoint);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Referer", m_options.hosts.referer.toUtf8());
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    QCoro::Task<Exchange> asking = exchange(request, true);
    const Exchange answer = co_await std::move(asking);
    switch (answer.ending) {
    case Exchange::Ending::complete:
        break;
    case Exchange::Ending::timedOut:
        if (exact)
            co_return tasExactPage(*exact);
        tasFail(QStringLiteral("TikTok search timed out"));
    case Exchange::Ending::tooLarge:
        if (exact)
            co_return tasExactPage(*exact);
        tasFail(QStringLiteral("TikTok search response was too large"));
    case Exchange::Ending::transportError:
        if (exact)
            co_return tasExactPage(*exact);
        tasFail(QStringLiteral("TikTok search failed: ") + answer.error);
    }
    if (answer.status != 200) {
        if (exact)
            co_return tasExactPage(*exact);
        tasFail(QStringLiteral("TikTok search returned HTTP ") + QString::number(answer.status));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts when its result is assigned to the string, so hasError is asked only
    // afterwards. It catches malformed bytes that decoding would have replaced silently.
    const QString text = utf8.decode(answer.body);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (utf8.hasError() || parseError.error != QJsonParseError::NoError || !document.isObject())
        tasFail(QStringLiteral("TikTok search returned invalid data"));
    const QJsonObject top = document.object();
    // A missing or unreadable code is an empty optional, which differs from 0 and so counts as a
    // failure.
    if (tasAsInt(top.value(QStringLiteral("code"))) != 0 || !top.value(QStringLiteral("data")).isObject())
        tasFail(QStringLiteral("TikTok search is temporarily unavailable"));
    const QJsonObject data = top.value(QStringLiteral("data")).toObject();
    QList<TikTokAuthorSearchResult> authors;
    QSet<QString> seen;
    const QJsonArray list = data.value(QStringLiteral("user_list")).toArray();
    for (const QJsonValue& listed : list) {
        const QJsonObject entry = listed.toObject();
        if (!entry.value(QStringLiteral("user")).isObject())
            continue;
        const QJsonObject user = entry.value(QStringLiteral("user")).toObject();
        const QString handle = tasNonEmpty(user.value(QStringLiteral("uniqueId"))).value_or(QString());
        // Handles are compared without case: after "Cats", a later "cats" is skipped and the first
        // spelling stays.
        if (handle.isEmpty() || seen.contains(handle.toLower()))
            continue;
        seen.insert(handle.toLower());
        TikTokAuthorSearchResult author = authorOf(handle);
        // The handle stands in only when the id key is absent; a key with a null or blank value
        // leaves the id empty.
        author.id = user.contains(QStringLiteral("id")) ? tasNonEmpty(user.value(QStringLiteral("id"))).value_or(QString())
                                                         : handle;
        if (const auto nickname = tasNonEmpty(user.value(QStringLiteral("nickname"))))
            author.nickname = *nickname;
        // The thumbnail is chosen by the absence of the medium key, not by its value, so a null
        // medium picture means no avatar.
        const QJsonValue avatar = user.contains(QStringLiteral("avatarMedium")) ? user.value(QStringLiteral("avatarMedium"))
                                                                               : user.value(QStringLiteral("avatarThumb"));
        if (const auto avatarText = tasNonEmpty(avatar)) {
            const QUrl parsed(*avatarText, QUrl::StrictMode);
            // Pictures come only over https.
            if (parsed.isValid() && parsed.scheme() == QStringLiteral("https") && !parsed.host().isEmpty())
                author.avatarUrl = parsed.toString();
        }
        author.signature = tasNonEmpty(user.value(QStringLiteral("signature")));
        // Only a JSON true counts; 1 or "true" leaves the flag off.
        author.isVerified = user.value(QStringLiteral("verified")) == QJsonValue(true);
        author.isPrivate = user.value(QStringLiteral("privateAccount")) == QJsonValue(true);
        if (entry.value(QStringLiteral("stats")).isObject()) {
            const QJsonObject stats = entry.value(QStringLiteral("stats")).toObject();
            author.followerCount = tasAsInt(stats.value(QStringLiteral("followerCount")));
            author.videoCount = tasAsInt(stats.value(QStringLiteral("videoCount")));
        }
        authors.append(author);
    }
    // Without a usable cursor the next one is estimated from the authors kept: 20 requested and 18
    // kept give 38.
    const qint64 next = tasAsInt(data.value(QStringLiteral("cursor"))).value_or(requested + authors.size());
    if (authors.isEmpty() && exact)
        co_return tasExactPage(*exact);
    // The cursor must move forward, or loading more would ask for the same page again: a request
    // at 20 answered with cursor 20 ends the list.
    const bool more = data.value(QStringLiteral("hasMore")) == QJsonValue(true) && !authors.isEmpty() && next > requested;
    co_return TikTokAuthorSearchPage{authors, next, more};
}

} // namespace tarvo

/*
 * Sorts failure texts into error codes with a long chain of rules in which the first match wins,
 * so the position of a rule matters as much as its phrases. Tagged messages are tested first on
 * the unchanged text, then phrases on a lower-cased copy, and operating-system error numbers come
 * last. Small predicates recognise special YouTube cases and feed the chain. The sign-in methods
 * take a finished code and look at the message again only where the code alone does not settle the
 * question.
 */
#include "features/downloads/domain/rules/download_error_classifier.h"

#include <QRegularExpression>

#include <initializer_list>

namespace tarvo {

namespace {

using Code = DownloadErrorCode;
using Phrases = std::initializer_list<const char*>;

// Compares case-sensitively, so the caller passes lower-cased text and the phrases must be written
// in lower case. UTF-8 decoding is needed for the Chinese, Japanese and Korean phrases.
bool containsAny(const QString& text, Phrases phrases)
{
    for (const char* p : phrases)
        if (text.contains(QString::fromUtf8(p)))
            return true;
    return false;
}

// The phrases may stand anywhere and in any order; an empty list would count as a match.
bool containsAll(const QString& text, Phrases phrases)
{
    for (const char* p : phrases)
        if (!text.contains(QString::fromUtf8(p)))
            return false;
    return true;
}

// Compiled once on first use and shared.
struct Patterns {
    // Matches upper case at the very start, so it must see the unchanged message. The colon has to
    // follow the three digits directly: HTTP_503: matches, HTTP_404_NOT_FOUND: does not.
    QRegularExpression nativeStatus{QStringLiteral("^HTTP_(\\d{3}):")};
    // The middle part also crosses line breaks, and the closing word boundary keeps 60 from
    // matching inside 600.
    QRegularExpression socketErrnoTimeout{
        QStringLiteral("socketexception[\\s\\S]*\\berrno\\s*=\\s*(?:60|110|10060)\\b")};
    // The lookahead refuses a longer number, so error 5000 is not taken for a 500.
    QRegularExpression status500{QStringLiteral("(?:http error|status|error)\\s+500(?!\\d)")};
    // Looks at both neighbours: 503 matches, but the same digits inside 15032 do not.
    QRegularExpression status50x{QStringLiteral("(?<!\\d)50[234](?!\\d)")};
    QRegularExpression winError{QStringLiteral("\\[winerror\\s+(\\d+)\\]")};
    QRegularExpression posixErrno{QStringLiteral("\\[errno\\s+(\\d+)\\]")};
    QRegularExpression osErrno{QStringLiteral("\\berrno\\s*=\\s*(\\d+)\\b")};
};

const Patterns& patterns()
{
    // A local static is initialised once even when several threads arrive together, and the
    // reference stays valid for later calls.
    static const Patterns p;
    return p;
}

// Pairs the start of a tagged message with its code; the tag is stored without the colon that the
// lookup adds.
struct NativeTag {
    const char* tag;
    Code code;
};

// No tag is a prefix of another, so the order only mirrors how they were added.
constexpr NativeTag kNativeTags[] = {
    {"RESUME_TARGET_INVALID", Code::pathNotFound},
    {"ONE_SHOT_POST_REPLAY_BLOCKED", Code::browserContextRequired},
    {"HTTP_REDIRECT_LIMIT", Code::contentUnavailable},
    {"HTTP_REDIRECT_INVALID", Code::contentUnavailable},
    {"HTTP_410_GONE", Code::videoNotFound},
    {"HTTP_429_ONE_SHOT_POST", Code::browserContextRequired},
    {"HTTP_429_TOO_MANY_REQUESTS", Code::rateLimited},
    {"HTTP_404_NOT_FOUND", Code::videoNotFound},
    {"RANGE_MISMATCH", Code::contentUnavailable},
    {"RANGE_NOT_HONORED", Code::contentUnavailable},
    {"INVALID_MEDIA_RESPONSE", Code::contentUnavailable},
    {"INCOMPLETE_RESPONSE", Code::networkTimeout},
    {"ONE_SHOT_POST_STREAM_FAILED", Code::browserContextRequired},
    {"ADDRESS_NOT_ALLOWED", Code::accessDenied},
};

std::optional<int> firstNumber(const QRegularExpression& re, const QString& text)
{
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    // The digits may exceed the range of int; the conversion then fails, and the caller goes on as
    // if the pattern had not matched.
    return ok ? std::optional<int>(n) : std::nullopt;
}

// The lower-cased text through the file-system rules.
std::optional<Code> fileSystemCodeFromLower(const QString& text)
{
    const auto& p = patterns();
    // The first pattern that yields a number settles the matter, even if the table does not know
    // that number. A text with an unlisted [winerror n] gives no code, although an [errno 2] may
    // follow it.
    if (auto n = firstNumber(p.winError, text))
        return DownloadErrorClassifier::fileSystemErrorCodeFor(*n, true);
    if (auto n = firstNumber(p.posixErrno, text))
        return DownloadErrorClassifier::fileSystemErrorCodeFor(*n, false);
    // A bare errno = n counts only next to the words os error, since it lacks the brackets that
    // identify the other two forms.
    if (text.contains(QLatin1String("os error"))) {
        if (auto n = firstNumber(p.osErrno, text))
            return DownloadErrorClassifier::fileSystemErrorCodeFor(*n, true);
    }
    return std::nullopt;
}

} // namespace

// Runs the rules from top to bottom and returns at the first hit. Before adding or moving a
// phrase, check which earlier rules could claim the same text and which later ones it would now
// hide.
DownloadErrorCode DownloadErrorClassifier::classifyMessage(const QString& message)
{
    if (message.isEmpty())
        return Code::unknown;

    // Rules on the unchanged message: tags are case-sensitive.
    if (message.contains(QLatin1String("YOUTUBE_POT_UNAVAILABLE:")))
        return Code::potUnavailable;
    // Has to precede the format rule: its text contains the phrase requested format, which would
    // otherwise give formatUnavailable.
    if (isPotRequiredWithoutProvider(message))
        return Code::potUnavailable;
    // Kept out of the tag table because this tag has two outcomes, depending on whether the rest
    // of the message speaks of channel membership.
    if (message.startsWith(QLatin1String("HTTP_403_FORBIDDEN:")))
        return isMembershipRequired(message) ? Code::membershipRequired : Code::accessDenied;
    for (const auto& t : kNativeTags) {
        // Requiring the colon means a longer tag that merely begins with a listed one does not
        // match.
        if (message.startsWith(QLatin1String(t.tag) + QLatin1Char(':')))
            return t.code;
    }
    if (auto status = firstNumber(patterns().nativeStatus, message)) {
        const int s = *status;
        if (s == 401 || s == 403)
            return Code::accessDenied;
        if (s == 404 || s == 410)
            return Code::videoNotFound;
        if (s == 429)
            return Code::rateLimited;
        // Whatever is left splits at 500: a 416 becomes contentUnavailable, a 503 serverError.
        return s < 500 ? Code::contentUnavailable : Code::serverError;
    }

    // From here on phrases are compared with this copy; predicates that are given the original
    // message lower-case it themselves.
    const QString text = message.toLower();
    const auto& p = patterns();

    if (containsAny(text, {"circuit breaker open", "circuit breaker half-open"}))
        return Code::circuitBreakerOpen;
    // Placed early so that a full disk is reported as such even when the text also mentions
    // postprocessing, which would lead to ffmpegError further down.
    if (containsAny(text, {"no space left", "disk full", "enospc", "not enough disk space", "not enough space"}))
        return Code::diskFull;
    if (isYouTubeSessionExpired(message))
        return Code::loginRequired;
    // The plain sentence that a video is not available matches none of the phrases below, so
    // without this rule it could end as unknown.
    if (text.contains(QLatin1String("[youtube]")) && isAmbiguousYoutubeUnavailable(message))
        return Code::serverError;
    // A text that reports both a failed challenge and a missing format gets the code for the
    // cause, because this rule stands above the format rule.
    if (containsAny(text, {"n challenge solving failed", "signature solving failed", "external javascript runtime",
                           "no usable javascript runtime", "could not find any usable javascript",
                           "jsruntimeunavailable"}))
        return Code::jsRuntimeUnavailable;
    // Comes before the login and permission rules, since such a text may also contain permission
    // denied or advice to use --cookies.
    if (containsAny(text, {"could not copy chrome cookie database", "could not copy edge cookie database",
                           "could not copy brave cookie database", "could not copy vivaldi cookie database",
                           "could not copy opera cookie database", "could not copy chromium cookie database",
                           "could not copy firefox cookie database", "could not copy safari cookie database",
                           "could not copy cookie database", "unsupported browser", "unable to load cookies from",
                           "failed to decrypt with dpapi", "failed to decrypt cookie", "failed to decrypt cookies",
                           "cryptunprotectdata", "no such table: meta"}))
        return Code::cookieDbLocked;
    // YouTube's request to sign in to confirm you're not a bot also contains sign in, so this must
    // stay above the login rule. Likewise, the rehydration phrase contains unable to extract,
    // which would give videoNotFound.
    if (containsAny(text, {"unexpected response from webpage request",
                           "unable to extract universal data for rehydration", "not a bot"}))
        return Code::botWall;
    if (containsAny(text, {"certificate_verify_failed", "handshakeexception", "decryption_failed_or_bad_record_mac",
                           "bad record mac", "bad certificate", "tlsexception", "ssl error",
                           "certificate has expired", "unable to get local issuer certificate"}))
        return Code::sslError;
    // A failed start of yt-dlp may read no such file or directory; caught here, it is not mistaken
    // for a missing download folder.
    if (text.contains(QLatin1String("processexception")) && containsAny(text, {"yt-dlp", "yt_dlp"}))
        return Code::ytdlpBinaryMissing;
    // Must run before the networkOffline rule, which accepts any socketexception: with errno = 110
    // the result is networkTimeout, not networkOffline.
    if (p.socketErrnoTimeout.match(text).hasMatch())
        return Code::networkTimeout;
    if (containsAny(text, {"timeoutexception", "timed out", "timeout", "connection timed out", "wsaetimedout",
                           "10060", "errno = 10060", "信号灯超时", "信號燈逾時",
                           "セマフォがタイムアウトしました", "세마포 시간이 초과되었습니다"}))
        return Code::networkTimeout;
    // Also ahead of the general socketexception test, so a SocketException with connection refused
    // keeps the more specific code.
    if (containsAny(text, {"connection refused", "connection reset", "connectionreseterror", "remotedisconnected",
                           "connection aborted", "remote end closed connection", "connection closed",
                           "dns resolution", "dns lookup", "getaddrinfo", "econnrefused", "econnreset", "10061",
                           "wsaeconnrefused"}))
        return Code::connectionRefused;
    if (containsAny(text, {"socketexception", "networkexception", "no internet", "network is unreachable",
                           "no address associated", "failed host lookup", "network error"}))
        return Code::networkOffline;
    // All three parts are required, as each alone is too common to prove a transfer that was cut
    // short.
    if (containsAll(text, {"bytes read", "more expected", "giving up after"}))
        return Code::networkTimeout;
    if (text.contains(QLatin1String("page needs to be reloaded")))
        return Code::serverError;
    // A bare 502, 503 or 504 may be part of a title or a count, so it needs a word such as http or
    // status in the text; the 500 pattern carries such a word itself.
    if (p.status500.match(text).hasMatch()
        || (p.status50x.match(text).hasMatch() && containsAny(text, {"http", "server", "status", "error"}))
        || containsAny(text, {"internal server error", "bad gateway", "service unavailable", "conflicting range",
                              "downloaded file is empty", "requested range not satisfiable"}))
        return Code::serverError;
    // The cut-off throttl covers both throttled and throttling.
    if (containsAny(text, {"too many requests", "http error 429", "status 429", "rate limit", "rate-limit",
                           "throttl", "please wait a few minutes"}))
        return Code::rateLimited;
    // Stands before the 403 and login rules, because a members-only text may also carry a 403 or
    // ask the user to sign in.
    if (isMembershipRequired(text))
        return Code::membershipRequired;
    // With the colon, this phrase beats a 403 in the same text; without it, login required is
    // tested only after the 403 rule.
    if (text.contains(QLatin1String("login required:")))
        return Code::loginRequired;
    // The digits 403 can turn up by chance, so they count only together with one of the context
    // words.
    if ((text.contains(QLatin1String("403")) && containsAny(text, {"http", "forbidden", "status", "error"}))
        || containsAll(text, {"http", "forbidden"}))
        return Code::accessDenied;
    // A parse failure on Facebook becomes loginRequired only with a further hint. For example,
    // access denied would otherwise lead to permissionDenied below. Without a hint the text moves
    // on, and if it ends as unknown, isAmbiguousAuthWall still recognises cannot parse data.
    if (containsAll(text, {"facebook", "cannot parse data"})
        && containsAny(text, {"login required", "please log in", "use --cookies", "cookies are needed", "sign in",
                              "login_required", "checkpoint", "access denied", "session has expired",
                              "session expired"}))
        return Code::loginRequired;
    // Sign in to confirm your age matches this rule and the next one; this order yields
    // ageRestricted.
    if (containsAny(text, {"age restrict", "age-restrict", "age gate", "age verification", "confirm your age"}))
        return Code::ageRestricted;
    if (containsAny(text, {"login required", "no usable login session", "log in for access", "please log in",
                           "sign in", "authentication", "private video", "cookies are needed",
                           "fresh cookies (not necessarily logged in) are needed", "use --cookies-from-browser",
                           "use --cookies", "use cookies", "pass cookies",
                           "does not look like a netscape format cookies file",
                           "could not find opera cookies database", "could not find chrome cookies database",
                           "could not find firefox cookies database", "could not find browser cookies database",
                           "premium", "requires payment", "requires a subscription", "subscriber only",
                           "checkpoint required"}))
        return Code::loginRequired;
    // Content is not available in your country also contains a phrase of the next rule, so the
    // country has to be tested first.
    if (containsAny(text, {"geo restrict", "geo-restrict", "not available in your country",
                           "geographically restricted", "blocked in your"}))
        return Code::geoRestricted;
    if (containsAny(text, {"copyright", "dmca", "terms of service", "community guidelines",
                           "content is not available", "removed by the uploader", "taken down", "is unavailable",
                           "has been removed", "drm protected", "drm", "terminated", "no downloadable content",
                           "no files were downloaded"}))
        return Code::contentUnavailable;
    if (containsAny(text, {"requested format", "format not available", "format is not available",
                           "no video formats found", "restricted low-quality"}))
        return Code::formatUnavailable;
    if (containsAny(text, {"http error 404", "http error 410", "video unavailable", "not a valid url",
                           "is not a valid url", "video not found", "page not found", "this video has been removed",
                           "this video is no longer available", "unable to extract", "unsupported url",
                           "content not found"}))
        return Code::videoNotFound;
    // Needs to come before the path rule, which would claim no such file or directory: yt-dlp as
    // pathNotFound.
    if (containsAny(text, {"contained_process_spawn_failed", "yt-dlp not found", "yt-dlp binary",
                           "no such file or directory: yt-dlp", "cannot find yt-dlp", "failed to execute yt-dlp",
                           "[pyi-", "pyi_rth_"}))
        return Code::ytdlpBinaryMissing;
    if (containsAll(text, {"decompression resulted in return code", "failed to extract"}))
        return Code::ytdlpBinaryMissing;
    if (containsAny(text, {"exec format error", "bad cpu type", "cannot execute binary file"}))
        return Code::binaryNotAvailable;
    // Precedes the permission and path rules, so a postprocessing step that was denied access is
    // reported as ffmpegError.
    if (containsAny(text, {"postprocessor", "postprocessing", "post-processing", "ffmpegerror", "ffmpeg not found",
                           "ffmpeg error", "ffmpeg: error", "ffmpeg or avconv", "merging formats", "merge exceeded",
                           "ffmpeg merge", "conversion failed", "recode to ", "ffprobe is required",
                           "interrupted during conversion"}))
        return Code::ffmpegError;
    if (containsAny(text, {"permission denied", "eacces", "access denied", "operation not permitted"}))
        return Code::permissionDenied;
    if (containsAny(text, {"no such file or directory", "path not found", "directory does not exist",
                           "directory not found", "path is too long", "path too long", "filename too long",
                           "file name too long", "filename or extension is too long", "enametoolong"}))
        return Code::pathNotFound;
    // Numbers are the last resort, for texts whose wording matched nothing: [Errno 122] reaches
    // this point and becomes diskFull through the POSIX table.
    if (auto code = fileSystemCodeFromLower(text))
        return *code;
    return Code::unknown;
}

// Works on numbers alone: the words permission denied without a number give no code here, while
// [WinError 32] gives permissionDenied.
std::optional<DownloadErrorCode> DownloadErrorClassifier::fileSystemCodeFromMessage(const QString& message)
{
    return fileSystemCodeFromLower(message.toLower());
}

// The two tables must stay apart because the same number can differ between systems: 5 means
// permissionDenied for Windows and is unlisted for POSIX, while 20 is pathNotFound only for POSIX.
// An unlisted number gives no value rather than unknown.
std::optional<DownloadErrorCode> DownloadErrorClassifier::fileSystemErrorCodeFor(int code, bool windows)
{
    auto in = [code](std::initializer_list<int> list) {
        for (int n : list)
            if (n == code)
                return true;
        return false;
    };
    if (windows) {
        if (in({5, 19, 32, 33}))
            return Code::permissionDenied;
        if (in({2, 3, 123, 206}))
            return Code::pathNotFound;
        if (in({112}))
            return Code::diskFull;
        return std::nullopt;
    }
    if (in({1, 13, 30}))
        return Code::permissionDenied;
    if (in({2, 20, 36, 63}))
        return Code::pathNotFound;
    if (in({28, 69, 122}))
        return Code::diskFull;
    return std::nullopt;
}

bool DownloadErrorClassifier::isYouTubeSessionExpired(const QString& message)
{
    const QString text = message.toLower();
    return text.contains(QLatin1String("youtube_session_expired:"))
        || text.contains(QLatin1String("youtube account cookies are no longer valid"))
        || containsAll(text, {"youtube", "cookies are no longer valid", "rotated in the browser"});
}

bool DownloadErrorClassifier::isPotRequiredWithoutProvider(const QString& message)
{
    return containsAll(message.toLower(), {"po token", "not provided", "requested format is not available"});
}

bool DownloadErrorClassifier::isMembershipRequired(const QString& message)
{
    return containsAny(message.toLower(),
                       {"available to this channel's members", "available to members of this channel",
                        "this video is available to members", "members-only", "members only",
                        "join this channel to get access", "requires channel membership",
                        "channel membership required"});
}

// Any word that names a reason ends the ambiguity. With in your country added, the method returns
// false, and classifyMessage can go on to geoRestricted.
bool DownloadErrorClassifier::isAmbiguousYoutubeUnavailable(const QString& message)
{
    const QString text = message.toLower();
    return text.contains(QLatin1String("this video is not available"))
        && !containsAny(text, {"removed", "deleted", "private", "copyright", "country", "region",
                               "no longer available"});
}

bool DownloadErrorClassifier::isAmbiguousAuthWall(DownloadErrorCode code, const QString& message)
{
    const QString text = message.toLower();
    if (code == Code::unknown)
        return containsAny(text, {"cannot parse data", "unable to extract video data", "unable to extract data"});
    if (code == Code::serverError)
        return text.contains(QLatin1String("tiktok"))
            && containsAny(text, {"unexpected response from webpage request",
                                  "unable to extract universal data for rehydration"});
    return false;
}

// Differs from shouldOfferLogin in one point: a botWall also counts here. Without a possible
// sign-in the answer is false whatever the code.
bool DownloadErrorClassifier::offersSignInButton(DownloadErrorCode code, const QString& message, bool signInPossible)
{
    if (!signInPossible)
        return false;
    if (code == Code::loginRequired || code == Code::botWall)
        return true;
    return isAmbiguousAuthWall(code, message);
}

bool DownloadErrorClassifier::shouldOfferLogin(DownloadErrorCode code, const QString& message, bool signInPossible)
{
    if (!signInPossible)
        return false;
    if (code == Code::loginRequired)
        return true;
    return isAmbiguousAuthWall(code, message);
}

// Adds cookieDbLocked to the cases that offer a sign-in. It passes true for signInPossible because
// the question is whether a login would help, not whether one can be started.
bool DownloadErrorClassifier::isAuthResolvableAfterLogin(DownloadErrorCode code, const QString& message)
{
    if (code == Code::loginRequired || code == Code::cookieDbLocked)
        return true;
    return offersSignInButton(code, message, true);
}

} // namespace tarvo

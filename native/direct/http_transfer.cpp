#include "direct/http_transfer.h"

#include "runtime/dispatcher.h"

#include "direct/curl_library.h"
#include "direct/downloaded_head.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::native {

namespace {

bool hasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos || text.find('\0') != std::string::npos;
}

// RFC 9110 token characters.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string trim(std::string_view text)
{
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(start, end - start + 1));
}

bool startsWithInsensitive(const std::string& text, std::string_view prefix)
{
    return text.size() >= prefix.size() && lower(text.substr(0, prefix.size())) == prefix;
}

std::string errnoCode(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "diskFull";
    case EACCES:
    case EPERM:
    case EROFS:
        return "permissionDenied";
    case ENOENT:
    case ENOTDIR:
        return "pathNotFound";
    default:
        return "unknown";
    }
}

std::string httpErrorCode(long status)
{
    if (status == 401 || status == 407)
        return "authenticationRequired";
    if (status == 403)
        return "accessDenied";
    if (status == 404 || status == 410)
        return "sourceNotFound";
    if (status == 416)
        return "rangeNotSatisfiable";
    if (status == 429)
        return "rateLimited";
    if (status >= 500)
        return "serverError";
    return "unknown";
}

std::string curlErrorCode(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "networkOffline";
    case CURLE_OPERATION_TIMEDOUT:
        return "networkTimeout";
    case CURLE_COULDNT_CONNECT:
        return "connectionRefused";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return "sslError";
    default:
        return "unknown";
    }
}

// The failure text of a transfer libcurl gave up on, led by the cause in the words the download
// error classifier reads: libcurl's own text says "Couldn't connect to server" for a refused
// connection and "SSL connect error" for a failed handshake, which name no cause a user can act on.
std::string curlFailureText(CURLcode code, long osErrno, const std::string& curlText)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        if (osErrno == ETIMEDOUT)
            return "Connection timed out: " + curlText;
        if (osErrno == ENETUNREACH || osErrno == EHOSTUNREACH)
            return "Network is unreachable: " + curlText;
        return "Connection refused: " + curlText;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "DNS lookup failed: " + curlText;
    case CURLE_OPERATION_TIMEDOUT:
        return "Connection timed out: " + curlText;
    case CURLE_GOT_NOTHING:
        return "Connection closed by the server: " + curlText;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return "Connection reset: " + curlText;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return "TLS handshake failed (SSL error): " + curlText;
    default:
        return curlText;
    }
}

struct ContentRange {
    uint64_t first = 0;
    std::optional<uint64_t> last;
    std::optional<uint64_t> total;
    bool unsatisfied = false; // "bytes */N"
};

std::optional<uint64_t> parseNumber(std::string_view text)
{
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
    }
    return value;
}

std::optional<ContentRange> parseContentRange(const std::string& header)
{
    std::string value = trim(header);
    if (!startsWithInsensitive(value, "bytes "))
        return std::nullopt;
    value = trim(std::string_view(value).substr(6));
    const auto slash = value.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const std::string range = value.substr(0, slash);
    const std::string total = value.substr(slash + 1);
    ContentRange result;
    if (total != "*") {
        result.total = parseNumber(total);
        if (!result.total)
            return std::nullopt;
    }
    if (range == "*") {
        result.unsatisfied = true;
        return result;
    }
    const auto dash = range.find('-');
    if (dash == std::string::npos)
        return std::nullopt;
    const auto first = parseNumber(range.substr(0, dash));
    const auto last = parseNumber(range.substr(dash + 1));
    if (!first || !last || *last < *first)
        return std::nullopt;
    result.first = *first;
    result.last = *last;
    return result;
}

bool pathLooksLikePage(const std::string& url)
{
    std::string path = url;
    for (char stop : {'?', '#'})
        if (const auto at = path.find(stop); at != std::string::npos)
            path.resize(at);
    path = lower(path);
    for (std::string_view ending : {".html", ".htm", ".xhtml"})
        if (path.size() >= ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    return false;
}

AddressReach reachOfIPv4(uint32_t v4)
{
    const auto in = [v4](uint32_t network, int bits) { return (v4 >> (32 - bits)) == (network >> (32 - bits)); };
    // 0.0.0.0/8 ("this network") reaches this machine; 240.0.0.0/4 is reserved, its top the broadcast.
    if (in(0x00000000u, 8) || in(0xA9FE0000u, 16) || in(0xE0000000u, 4) || in(0xF0000000u, 4))
        return AddressReach::never;
    if (in(0x7F000000u, 8) || in(0x0A000000u, 8) || in(0xAC100000u, 12) || in(0xC0A80000u, 16) || in(0x64400000u, 10))
        return AddressReach::localNetwork;
    return AddressReach::publicNetwork;
}

std::string addressText(const sockaddr& address)
{
    char text[INET6_ADDRSTRLEN] = {0};
    if (address.sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return text;
}

// The state of one run, shared with libcurl's callbacks.
struct Run {
    const CurlLibrary& curl;
    const TransferRequest& request;
    TransferControl& control;
    const HttpTransfer::ProgressFn& progress;
    CURL* easy = nullptr;

    // Headers of the response in hand (reset at every new status line, so after a redirect only
    // the final response's headers remain).
    std::string contentRange;
    std::optional<uint64_t> contentLength;
    // A Content-Length that cannot be read as a byte count, or two that disagree: the length of
    // the body is unknown, and a short body would pass for a whole one.
    bool contentLengthInvalid = false;
    std::string contentType;

    bool responseChecked = false;
    std::optional<TransferOutcome> failure;
    bool alreadyComplete = false; // 416 for a file that is already whole
    int fd = -1;
    uint64_t written = 0; // bytes in the file, kept offset included
    std::optional<uint64_t> expectedTotal;
    int writeErrno = 0;
    std::chrono::steady_clock::time_point lastReport{};
    // The reach of the transfer's first connection: a later one (a redirect's) may lead into the
    // local network only from there, and never to the never ranges.
    std::optional<AddressReach> originReach;
    int connections = 0;

    // Judges the address libcurl is about to open a connection to; false refuses it before any
    // byte leaves this machine.
    bool allowConnection(const sockaddr& address)
    {
        const AddressReach reach = request.reachOf ? request.reachOf(address) : reachOfAddress(address);
        const bool first = connections++ == 0;
        if (first)
            originReach = reach;
        if (reach == AddressReach::never) {
            fail("ADDRESS_NOT_ALLOWED: " + addressText(address) +
                     " is a link-local, unspecified, multicast or reserved address and is never downloaded from",
                 "accessDenied");
            return false;
        }
        if (reach == AddressReach::localNetwork && originReach != AddressReach::localNetwork) {
            fail("ADDRESS_NOT_ALLOWED: a redirect from a public address leads to the local address " +
                     addressText(address),
                 "accessDenied");
            return false;
        }
        return true;
    }

    void fail(std::string message, std::string code)
    {
        if (!failure)
            failure = TransferOutcome{TransferEnd::failed, std::move(message), std::move(code)};
    }

    void report(bool force)
    {
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - lastReport < std::chrono::milliseconds(100))
            return;
        lastReport = now;
        if (progress)
            progress(written, expectedTotal.value_or(0));
    }

    // Decides on the final response before its first body byte is written, or at the end when
    // it has no body. Answers false when the body must not be written.
    bool checkResponse()
    {
        if (responseChecked)
            return !failure && !alreadyComplete;
        responseChecked = true;
        long status = 0;
        curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        const uint64_t offset = request.resumeOffset;
        if (status == 416 && offset > 0) {
            const auto range = parseContentRange(contentRange);
            if (range && range->unsatisfied && range->total && *range->total == offset) {
                alreadyComplete = true;
                expectedTotal = offset;
                return false;
            }
            fail("HTTP_416: range from byte " + std::to_string(offset) + " not satisfiable", "rangeNotSatisfiable");
            return false;
        }
        if (status >= 300 && status < 400) {
            fail("HTTP_REDIRECT_INVALID: HTTP " + std::to_string(status) + " without a usable Location",
                 "serverError");
            return false;
        }
        if (status >= 400) {
            std::string message;
            if (status == 404)
                message = "HTTP_404_NOT_FOUND: the server has no file at this address";
            else if (status == 410)
                message = "HTTP_410_GONE: the file is no longer available";
            else if (status == 429 && request.oneShot())
                message = "HTTP_429_ONE_SHOT_POST: too many requests for a request that cannot be repeated";
            else if (status == 429)
                message = "HTTP_429_TOO_MANY_REQUESTS: the server asks to slow down";
            else
                message = "HTTP_" + std::to_string(status) + ": the server answered HTTP " + std::to_string(status);
            fail(std::move(message), httpErrorCode(status));
            return false;
        }
        if (status < 200) {
            fail("INVALID_MEDIA_RESPONSE: unexpected HTTP " + std::to_string(status), "serverError");
            return false;
        }
        if (contentLengthInvalid) {
            fail("INVALID_MEDIA_RESPONSE: the server sent an unreadable or contradictory Content-Length",
                 "serverError");
            return false;
        }
        if (startsWithInsensitive(trim(contentType), "text/html") && !pathLooksLikePage(request.url)) {
            fail("INVALID_MEDIA_RESPONSE: the server sent a web page instead of the file", "sourceChanged");
            return false;
        }
        if (status == 206) {
            const auto range = parseContentRange(contentRange);
            if (!range || range->unsatisfied || range->first != offset) {
                fail("RANGE_MISMATCH: asked for bytes from " + std::to_string(offset) + ", got Content-Range \"" +
                         trim(contentRange) + "\"",
                     "sourceChanged");
                return false;
            }
            if (range->total)
                expectedTotal = *range->total;
            else if (range->last)
                expectedTotal = *range->last + 1;
        } else {
            if (offset > 0) {
                fail("RANGE_NOT_HONORED: asked for bytes from " + std::to_string(offset) +
                         ", the server sent the whole file (HTTP " + std::to_string(status) + ")",
                     "rangeNotSatisfiable");
                return false;
            }
            if (contentLength)
                expectedTotal = *contentLength;
        }
        return openFile();
    }

    bool openFile()
    {
        const uint64_t offset = request.resumeOffset;
        // A link at the output path is never followed: it could point at any file of the user's.
        const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (offset > 0 ? 0 : (O_CREAT | O_TRUNC));
        fd = ::open(request.outputPath.c_str(), flags, 0644);
        if (fd < 0) {
            const int e = errno;
            fail(std::string("cannot open ") + request.outputPath + ": " + std::strerror(e), errnoCode(e));
            return false;
        }
        if (offset > 0 && (::ftruncate(fd, off_t(offset)) != 0 || ::lseek(fd, off_t(offset), SEEK_SET) < 0)) {
            const int e = errno;
            fail(std::string("cannot resume ") + request.outputPath + ": " + std::strerror(e), errnoCode(e));
            return false;
        }
        written = offset;
        report(true);
        return true;
    }

    size_t write(const char* data, size_t length)
    {
        if (!checkResponse())
            return 0; // stops the transfer; the failure is already recorded
        size_t done = 0;
        while (done < length) {
            const ssize_t n = ::write(fd, data + done, length - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                writeErrno = errno;
                return 0;
            }
            done += size_t(n);
        }
        written += length;
        report(false);
        return length;
    }

    // Every value of every Content-Length header (a list too) must be the same number.
    void takeContentLength(const std::string& value)
    {
        size_t start = 0;
        while (start <= value.size()) {
            const size_t comma = std::min(value.find(',', start), value.size());
            const auto number = parseNumber(trim(std::string_view(value).substr(start, comma - start)));
            if (!number || (contentLength && *contentLength != *number))
                contentLengthInvalid = true;
            else
                contentLength = number;
            start = comma + 1;
        }
    }

    void header(std::string_view line)
    {
        if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
            contentRange.clear();
            contentLength.reset();
            contentLengthInvalid = false;
            contentType.clear();
            return;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string name = lower(std::string(line.substr(0, colon)));
        const std::string value = trim(line.substr(colon + 1));
        if (name == "content-range")
            contentRange = value;
        else if (name == "content-length")
            takeContentLength(value);
        else if (name == "content-type")
            contentType = value;
    }
};

size_t writeCallback(char* data, size_t size, size_t count, void* user)
{
    return static_cast<Run*>(user)->write(data, size * count);
}

size_t headerCallback(char* data, size_t size, size_t count, void* user)
{
    static_cast<Run*>(user)->header(std::string_view(data, size * count));
    return size * count;
}

curl_socket_t openSocketCallback(void* user, curlsocktype, curl_sockaddr* address)
{
    if (!static_cast<Run*>(user)->allowConnection(address->addr))
        return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int progressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Run*>(user)->control.aborted() ? 1 : 0;
}

// "a=1; b=2" given for url, as lines of the cookie engine's file format, host-only, for every
// path, over http and https, for this session.
std::vector<std::string> cookieEngineLines(const CurlLibrary& curl, const std::string& url, const std::string& header)
{
    std::vector<std::string> lines;
    CURLU* parsed = curl.url();
    char* host = nullptr;
    if (curl.url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl.url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
        size_t start = 0;
        while (start < header.size()) {
            const size_t end = std::min(header.find(';', start), header.size());
            const std::string pair = trim(std::string_view(header).substr(start, end - start));
            start = end + 1;
            if (pair.empty())
                continue;
            const size_t equals = pair.find('=');
            const std::string name = trim(pair.substr(0, equals));
            const std::string value = equals == std::string::npos ? std::string() : trim(pair.substr(equals + 1));
            if (name.empty() || name.find('\t') != std::string::npos || value.find('\t') != std::string::npos)
                continue;
            lines.push_back(std::string(host) + "\tFALSE\t/\tFALSE\t0\t" + name + "\t" + value);
        }
    }
    curl.free(host);
    curl.url_cleanup(parsed);
    return lines;
}

} // namespace

void TransferControl::abort()
{
    m_aborted.store(true);
    std::lock_guard lock(m_mutex);
    // A transfer is attached only once libcurl is open.
    if (m_multi)
        openCurlLibrary()->multi_wakeup(static_cast<CURLM*>(m_multi));
}

void TransferControl::attach(void* multi)
{
    std::lock_guard lock(m_mutex);
    m_multi = multi;
}

void TransferControl::detach()
{
    std::lock_guard lock(m_mutex);
    m_multi = nullptr;
}

AddressReach reachOfAddress(const sockaddr& address)
{
    if (address.sa_family == AF_INET)
        return reachOfIPv4(ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr));
    if (address.sa_family != AF_INET6)
        return AddressReach::never;
    const auto* bytes = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr.s6_addr;
    bool mapped = bytes[10] == 0xFF && bytes[11] == 0xFF;
    for (int i = 0; i < 10 && mapped; ++i)
        mapped = bytes[i] == 0;
    if (mapped)
        return reachOfIPv4(uint32_t(bytes[12]) << 24 | uint32_t(bytes[13]) << 16 | uint32_t(bytes[14]) << 8 | bytes[15]);
    bool loopback = bytes[15] == 1;
    for (int i = 0; i < 15 && loopback; ++i)
        loopback = bytes[i] == 0;
    if (loopback)
        return AddressReach::localNetwork;
    bool zeroPrefix = true; // ::/96 other than ::1: unspecified and the retired IPv4-compatible form
    for (int i = 0; i < 12 && zeroPrefix; ++i)
        zeroPrefix = bytes[i] == 0;
    if (zeroPrefix || bytes[0] == 0xFF || (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80))
        return AddressReach::never;
    // fc00::/7 unique local, fec0::/10 the retired site-local range.
    if ((bytes[0] & 0xFE) == 0xFC || (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0xC0))
        return AddressReach::localNetwork;
    return AddressReach::publicNetwork;
}

bool isKnownHttpMethod(const std::string& method)
{
    for (std::string_view known : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
        if (method == known)
            return true;
    return false;
}

bool isWebUrl(const std::string& url)
{
    const std::string scheme = lower(url.substr(0, 8));
    return (scheme.rfind("http://", 0) == 0 || scheme.rfind("https://", 0) == 0) && !hasLineBreak(url) &&
           url.find_first_of(" \t") == std::string::npos;
}

void validateTransferRequest(const TransferRequest& request)
{
    if (!isWebUrl(request.url))
        throw OperationError("only http and https URLs can be downloaded: " + request.url);
    if (request.outputPath.empty() || request.outputPath.front() != '/' || hasLineBreak(request.outputPath))
        throw OperationError("the output path must be an absolute path: " + request.outputPath);
    if (!isKnownHttpMethod(request.method))
        throw OperationError("unsupported request method: " + request.method);
    if (request.body && (request.method == "GET" || request.method == "HEAD"))
        throw OperationError("a " + request.method + " request cannot carry a body");
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenChar))
            throw OperationError("invalid request header name: " + name);
        if (hasLineBreak(value))
            throw OperationError("request header value with a line break: " + name);
    }
    for (const auto* value : {&request.userAgent, &request.cookieHeader, &request.proxyUrl})
        if (*value && hasLineBreak(**value))
            throw OperationError("request value with a line break");
}

TransferOutcome HttpTransfer::run(const TransferRequest& request, TransferControl& control, const ProgressFn& progress)
{
    std::string unavailable;
    const CurlLibrary* library = openCurlLibrary(&unavailable);
    if (!library)
        return {TransferEnd::failed, "HTTP transfers are unavailable: " + unavailable, "unknown"};
    const CurlLibrary& curl = *library;
    Run run{curl, request, control, progress};

    if (request.resumeOffset > 0) {
        struct stat info {};
        if (::lstat(request.outputPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            uint64_t(info.st_size) < request.resumeOffset)
            return {TransferEnd::failed,
                    "RESUME_TARGET_INVALID: " + request.outputPath + " does not hold the " +
                        std::to_string(request.resumeOffset) + " bytes to resume from",
                    "sourceChanged"};
    }

    CURL* easy = curl.easy_init();
    CURLM* multi = curl.multi_init();
    run.easy = easy;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;

    curl.easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // The certificate authorities a user names for OpenSSL's tools are the ones trusted here, as
    // curl's own tool reads them.
    if (const char* authorities = std::getenv("SSL_CERT_FILE"); authorities && *authorities)
        curl.easy_setopt(easy, CURLOPT_CAINFO, authorities);
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(easy, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeCallback);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &run);
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, headerCallback);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, &run);
    // Every connection's address is judged, the first and each redirect's, as it is opened: the
    // name may resolve anywhere, and a redirect may lead anywhere.
    curl.easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openSocketCallback);
    curl.easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &run);
    curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl.easy_setopt(easy, CURLOPT_XFERINFODATA, &run);
    curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, std::min(30L, request.stallSeconds));
    // A connection that delivers nothing for a while is given up.
    curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
    curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "identity");
    if (request.maxSpeedBytes && *request.maxSpeedBytes > 0)
        curl.easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(*request.maxSpeedBytes));
    if (request.userAgent)
        curl.easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent->c_str());
    if (request.proxyUrl && !request.proxyUrl->empty())
        curl.easy_setopt(easy, CURLOPT_PROXY, request.proxyUrl->c_str());
    // The cookies go into the cookie engine as host-only cookies of the first URL's host, so that
    // a redirect to another host does not carry them (CURLOPT_COOKIE would send them anywhere).
    // libcurl itself keeps Authorization and Cookie headers of the request to the first host.
    if (request.cookieHeader && !request.cookieHeader->empty()) {
        for (const std::string& line : cookieEngineLines(curl, request.url, *request.cookieHeader))
            curl.easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
    }
    // A plain Range header: the answer to it is judged here, with the tags the callers read.
    const std::string range = std::to_string(request.resumeOffset) + "-";
    if (request.resumeOffset > 0)
        curl.easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    if (request.method == "HEAD")
        curl.easy_setopt(easy, CURLOPT_NOBODY, 1L);
    else if (request.method != "GET")
        curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.body) {
        curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
        curl.easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
        // A redirect of a one-shot request keeps its method; it is the same request.
        curl.easy_setopt(easy, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));
    }
    for (const auto& [name, value] : request.headers) {
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers = curl.slist_append(headers, line.c_str());
    }
    if (headers)
        curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    curl.multi_add_handle(multi, easy);
    control.attach(multi);
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done && !control.aborted()) {
        int running = 0;
        if (curl.multi_perform(multi, &running) != CURLM_OK)
            break;
        int queued = 0;
        while (CURLMsg* message = curl.multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (!done)
            curl.multi_poll(multi, nullptr, 0, 250, nullptr);
    }
    control.detach();
    curl.multi_remove_handle(multi, easy);

    TransferOutcome outcome;
    long redirects = 0;
    curl.easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
    long osErrno = 0;
    curl.easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    long status = 0;
    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    const std::string curlText =
        curlFailureText(result, osErrno, errorBuffer[0] ? std::string(errorBuffer) : curl.easy_strerror(result));
    bool nothingReceived = false;
    bool rejected = false;
    const bool oneShotStarted = request.oneShot() && run.written > request.resumeOffset;

    if (!done || control.aborted()) {
        outcome = {TransferEnd::aborted, {}, {}};
    } else if (run.failure) {
        outcome = *run.failure;
    } else if (run.alreadyComplete) {
        run.written = request.resumeOffset;
        outcome = {TransferEnd::completed, {}, {}};
    } else if (run.writeErrno) {
        outcome = {TransferEnd::failed,
                   std::string("cannot write ") + request.outputPath + ": " + std::strerror(run.writeErrno),
                   errnoCode(run.writeErrno)};
    } else if (result == CURLE_OK) {
        if (!run.responseChecked && !run.checkResponse() && run.failure) {
            outcome = *run.failure;
        } else if (run.alreadyComplete) {
            run.written = request.resumeOffset;
            outcome = {TransferEnd::completed, {}, {}};
        } else if (run.expectedTotal && run.written != *run.expectedTotal) {
            outcome = {TransferEnd::failed,
                       "INCOMPLETE_RESPONSE: received " + std::to_string(run.written) + " of " +
                           std::to_string(*run.expectedTotal) + " bytes",
                       "serverError"};
        } else if (run.written == 0 && request.method != "HEAD") {
            // No media is empty: a 204, or a 200 without a body, is a server that sent nothing.
            nothingReceived = true;
            outcome = {TransferEnd::failed,
                       "The server sent no data (HTTP " + std::to_string(status) +
                           "); the downloaded file is empty",
                       "serverError"};
        } else if (const auto notMedia = request.method == "HEAD" || pathLooksLikePage(request.url)
                                             ? std::nullopt
                                             : headRejection(request.outputPath)) {
            // Whatever the content type said: a page, an error object or a text is no media.
            rejected = true;
            outcome = {TransferEnd::failed, "INVALID_MEDIA_RESPONSE: " + *notMedia, "sourceChanged"};
        } else {
            outcome = {TransferEnd::completed, {}, {}};
        }
    } else if (result == CURLE_TOO_MANY_REDIRECTS) {
        outcome = {TransferEnd::failed, "HTTP_REDIRECT_LIMIT: more than " + std::to_string(request.maxRedirects) +
                                            " redirects",
                   "serverError"};
    } else if ((result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_URL_MALFORMAT) && redirects > 0) {
        outcome = {TransferEnd::failed, "HTTP_REDIRECT_INVALID: " + curlText, "serverError"};
    } else if (oneShotStarted) {
        outcome = {TransferEnd::failed, "ONE_SHOT_POST_STREAM_FAILED: " + curlText, curlErrorCode(result)};
    } else if (result == CURLE_PARTIAL_FILE || (run.responseChecked && (result == CURLE_RECV_ERROR ||
                                                                          result == CURLE_GOT_NOTHING))) {
        outcome = {TransferEnd::failed,
                   "INCOMPLETE_RESPONSE: received " + std::to_string(run.written) +
                       (run.expectedTotal ? " of " + std::to_string(*run.expectedTotal) : std::string()) +
                       " bytes: " + curlText,
                   "serverError"};
    } else {
        outcome = {TransferEnd::failed, curlText, curlErrorCode(result)};
    }

    if (run.fd >= 0 && ::close(run.fd) != 0 && outcome.end == TransferEnd::completed) {
        const int e = errno;
        outcome = {TransferEnd::failed, std::string("cannot write ") + request.outputPath + ": " + std::strerror(e),
                   errnoCode(e)};
    }
    // The empty file this run created goes with it (nothing was kept from before: no offset).
    if ((nothingReceived || (rejected && request.resumeOffset == 0)) && run.fd >= 0)
        ::unlink(request.outputPath.c_str());
    run.report(true);

    curl.slist_free_all(headers);
    curl.multi_cleanup(multi);
    curl.easy_cleanup(easy);
    return outcome;
}

} // namespace tarvo::native

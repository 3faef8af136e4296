#pragma once
// One HTTP(S) transfer of a URL into a file on libcurl's multi interface: Range resume from a
// byte offset, speed limit, proxy, extra headers and cookies, a redirect limit, and a failure
// message that starts with the tag the download error classifier looks for. Shared by the
// direct-download manager and the download daemon.

#include <atomic>
#include <cstdint>
#include <sys/socket.h>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::native {

// Where an address leads, as the app's rule for fetches made on someone else's behalf sees it.
enum class AddressReach {
    publicNetwork,
    // Loopback and the private ranges: this machine or its own network.
    localNetwork,
    // Link-local, unspecified, multicast, broadcast and reserved: never connected to.
    never,
};

// An IPv4 address written inside IPv6 (::ffff:a.b.c.d) counts as that IPv4 address.
AddressReach reachOfAddress(const sockaddr& address);

struct TransferRequest {
    std::string url;
    std::string outputPath;
    // Bytes of an earlier partial file to keep; the rest is asked for with a Range request.
    uint64_t resumeOffset = 0;
    std::optional<uint64_t> maxSpeedBytes;
    std::optional<std::string> userAgent;
    std::optional<std::string> proxyUrl;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> cookieHeader;
    std::string method = "GET";
    std::optional<std::string> body;
    long maxRedirects = 10;
    // Seconds a connection may deliver nothing (connecting and waiting for the answer included)
    // before it is given up.
    long stallSeconds = 60;
    // How each address the transfer connects to is judged; empty: reachOfAddress. A test stands a
    // server on 127.0.0.1 in for a public host with its own.
    std::function<AddressReach(const sockaddr&)> reachOf;
    // A request the browser sent once (a POST and the like): it may not be sent a second time.
    bool oneShot() const { return method != "GET" && method != "HEAD"; }
};

enum class TransferEnd { completed, failed, aborted };

struct TransferOutcome {
    TransferEnd end = TransferEnd::failed;
    // For a failure: the message, beginning with its tag where one applies.
    std::string message;
    // For a failure: the daemon's reason word ("sourceNotFound", "rateLimited", ...).
    std::string errorCode;
};

// Lets another thread stop a running transfer at once.
class TransferControl {
public:
    void abort();
    bool aborted() const { return m_aborted.load(); }
    void reset() { m_aborted.store(false); }

private:
    friend class HttpTransfer;
    void attach(void* multi);
    void detach();

    std::atomic<bool> m_aborted{false};
    std::mutex m_mutex;
    void* m_multi = nullptr;
};

// Throws OperationError for a request that must not be sent: a URL that is not http or https, a
// header name or value with CR or LF (or an invalid name), an unknown method, a body without a
// method that carries one.
void validateTransferRequest(const TransferRequest& request);

// An http or https URL with no blanks or line breaks in it.
bool isWebUrl(const std::string& url);

// Accepted request methods.
bool isKnownHttpMethod(const std::string& method);

class HttpTransfer {
public:
    using ProgressFn = std::function<void(uint64_t downloaded, uint64_t total)>;
    // Runs the transfer to its end on the calling thread. downloaded counts the kept offset too.
    static TransferOutcome run(const TransferRequest& request, TransferControl& control, const ProgressFn& progress);
};

} // namespace tarvo::native

#pragma once
// Runs yt-dlp as a contained process for one JSON answer.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::native {

struct YtDlpSourceOptions {
    std::optional<std::string> cookiesFile;
    std::optional<std::string> cookiesFromBrowser;
    std::optional<std::string> proxyUrl;
    std::optional<std::string> extractorClient;
    std::optional<std::string> denoPath;
};

struct YtDlpInvocation {
    std::string executable;
    // Options before the target; the runner adds those of the source options, then "--" and the
    // target, so that a target can never be read as an option.
    std::vector<std::string> options;
    YtDlpSourceOptions source;
    std::string target;
    std::chrono::seconds timeLimit{60};
};

// The command line for an invocation. A proxy URL that carries credentials is not on it: it goes
// into a configuration file (mode 0600) whose path is configFile, named by --config-locations.
std::vector<std::string> ytDlpArguments(const YtDlpInvocation& invocation, const std::string& configFile);

// True when the proxy URL names a user or a password.
bool proxyHasCredentials(const std::string& proxyUrl);

// Throws OperationError for an option with a line break, a malformed extractor client list or no
// executable: what runYtDlpJson refuses before it starts anything.
void checkYtDlpInvocation(const YtDlpInvocation& invocation);

// Throws OperationError when yt-dlp cannot run, fails, runs past the time limit or prints more than
// the output budget; answers the JSON document it printed.
nlohmann::json runYtDlpJson(const YtDlpInvocation& invocation);

// Refuses anything but an http or https URL.
void requireWebUrl(const std::string& url, const char* argument);

} // namespace tarvo::native

/*
 * Runs yt-dlp once and turns what it prints into one JSON object. runYtDlpJson checks the
 * invocation, puts a proxy URL with credentials into a temporary configuration file, builds the
 * command line, spawns the process and polls it until it ends or breaks a limit. Output lines are
 * sorted into stdout, from which the document is parsed, and the rest, from which error messages
 * are made. Failures on the way surface as OperationError, and the configuration file goes away
 * with the scope that made it.
 */
#include "ytdlp/ytdlp_runner.h"

#include "contained/contained_process.h"
#include "direct/http_transfer.h"
#include "runtime/dispatcher.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace tarvo::native {

namespace {

// 64 MiB, or 67108864 bytes; it limits a single line as well as the whole output of a run.
constexpr size_t kOutputBudgetBytes = 64u << 20;

// The explicit length 3 keeps the NUL in the search set; built from the bare literal, the string
// would end before it.
bool hasControl(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// A token for yt-dlp's configuration file, which is split like a POSIX shell line.
std::string configQuoted(const std::string& value)
{
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// The configuration file that carries a proxy with credentials; removed when the run ends.
class ProxyConfigFile {
public:
    explicit ProxyConfigFile(const std::string& proxyUrl)
    {
        const char* tmp = std::getenv("TMPDIR");
        // An unset and an empty TMPDIR both fall back to /tmp. The 5 given to mkstemps is the
        // length of ".conf", so the two must change together.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvo-ytdlp-XXXXXX.conf";
        // mkstemps creates the file readable and writable by its owner only.
        const int fd = ::mkstemps(pattern.data(), 5);
        if (fd < 0)
            throw OperationError("cannot create the yt-dlp proxy configuration file");
        // mkstemps has replaced the X's in place, so pattern now holds the real file name.
        m_path = pattern;
        const std::string content = "--proxy " + configQuoted(proxyUrl) + "\n";
        // A short write counts as a failure too, since yt-dlp would otherwise read a cut-off proxy
        // URL.
        const bool written = ::write(fd, content.data(), content.size()) == ssize_t(content.size());
        ::close(fd);
        // The destructor does not run for an object whose constructor throws, so the file has to
        // be removed here.
        if (!written) {
            ::unlink(m_path.c_str());
            throw OperationError("cannot write the yt-dlp proxy configuration file");
        }
    }
    ~ProxyConfigFile() { ::unlink(m_path.c_str()); }
    // A copy would unlink the same path when it dies, while the other object still needs the file.
    ProxyConfigFile(const ProxyConfigFile&) = delete;
    ProxyConfigFile& operator=(const ProxyConfigFile&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

std::string failureText(const std::vector<std::string>& stderrLines)
{
    std::string errors;
    for (const auto& line : stderrLines)
        if (line.rfind("ERROR:", 0) == 0)
            errors += (errors.empty() ? "" : "\n") + line;
    if (!errors.empty())
        return errors;
    const size_t from = stderrLines.size() > 5 ? stderrLines.size() - 5 : 0;
    for (size_t i = from; i < stderrLines.size(); ++i)
        errors += (errors.empty() ? "" : "\n") + stderrLines[i];
    return errors.empty() ? "no error output" : errors;
}

} // namespace

void requireWebUrl(const std::string& url, const char* argument)
{
    if (!isWebUrl(url))
        throw OperationError(std::string(argument) + " must be an http or https URL: " + url);
}

bool proxyHasCredentials(const std::string& proxyUrl)
{
    const size_t scheme = proxyUrl.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = proxyUrl.find_first_of("/?#", start);
    const std::string authority = proxyUrl.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return authority.find('@') != std::string::npos;
}

// Empty source options are treated like absent ones. configFile is used only for a proxy with
// credentials, so the caller may pass an empty string otherwise.
std::vector<std::string> ytDlpArguments(const YtDlpInvocation& invocation, const std::string& configFile)
{
    std::vector<std::string> arguments = invocation.options;
    const auto& source = invocation.source;
    if (source.cookiesFile && !source.cookiesFile->empty())
        arguments.insert(arguments.end(), {"--cookies", *source.cookiesFile});
    if (source.cookiesFromBrowser && !source.cookiesFromBrowser->empty())
        arguments.insert(arguments.end(), {"--cookies-from-browser", *source.cookiesFromBrowser});
    if (source.proxyUrl && !source.proxyUrl->empty()) {
        // This must be the same test runYtDlpJson uses to create the file, or --config-locations
        // would name a file that does not exist.
        if (proxyHasCredentials(*source.proxyUrl))
            arguments.insert(arguments.end(), {"--config-locations", configFile});
        else
            arguments.insert(arguments.end(), {"--proxy", *source.proxyUrl});
    }
    if (source.extractorClient && !source.extractorClient->empty())
        arguments.insert(arguments.end(), {"--extractor-args", "youtube:player_client=" + *source.extractorClient});
    if (source.denoPath && !source.denoPath->empty())
        arguments.insert(arguments.end(), {"--js-runtimes", "deno:" + *source.denoPath});
    arguments.insert(arguments.end(), {"--", invocation.target});
    return arguments;
}

void checkYtDlpInvocation(const YtDlpInvocation& invocation)
{
    const auto& source = invocation.source;
    // The outer pointer is never null; *value asks whether the optional is set, and **value is its
    // text.
    for (const auto* value : {&source.cookiesFile, &source.cookiesFromBrowser, &source.proxyUrl,
                              &source.extractorClient, &source.denoPath})
        if (*value && hasControl(**value))
            throw OperationError("yt-dlp option with a line break");
    // The allowed characters leave out ';' and ':', so the list stays a single player_client value
    // within the extractor arguments. An empty list passes here and is left out of the command
    // line later.
    if (source.extractorClient &&
        source.extractorClient->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_,-") !=
            std::string::npos)
        throw OperationError("invalid extractor client list: " + *source.extractorClient);
    if (invocation.executable.empty())
        throw OperationError("no yt-dlp path given");
}

nlohmann::json runYtDlpJson(const YtDlpInvocation& invocation)
{
    checkYtDlpInvocation(invocation);
    const auto& source = invocation.source;
    // Declared before the process so that it is destroyed after it: the file stays in place for as
    // long as yt-dlp may read it.
    std::optional<ProxyConfigFile> config;
    if (source.proxyUrl && !source.proxyUrl->empty() && proxyHasCredentials(*source.proxyUrl))
        config.emplace(*source.proxyUrl);

    ContainedSpawnRequest request;
    request.executable = invocation.executable;
    request.arguments = ytDlpArguments(invocation, config ? config->path() : std::string());
    // A JSON document often comes as one very long line, so a line may be as long as the whole
    // budget.
    request.maxLineBytes = kOutputBudgetBytes;
    request.environment = {{"PYTHONIOENCODING", "utf-8"}};
    auto process = ContainedProcess::spawn(request);

    std::vector<std::string> out;
    std::vector<std::string> err;
    size_t printed = 0;
    std::optional<int32_t> exitCode;
    const auto deadline = std::chrono::steady_clock::now() + invocation.timeLimit;
    for (;;) {
        ContainedPollResult poll = process->poll(10000);
        for (auto& line : poll.lines) {
            // Both streams count against the budget, with one byte added for each line's break.
            printed += line.text.size() + 1;
            (line.stream == "stdout" ? out : err).push_back(std::move(line.text));
        }
        if (printed > kOutputBudgetBytes) {
            process->terminateAndJoin();
            throw OperationError("yt-dlp printed more than " + std::to_string(kOutputBudgetBytes >> 20) + " MiB");
        }
        // Checked before the deadline, so a run that has ended is judged by its exit code even
        // when the time is just up.
        if (poll.finished) {
            exitCode = poll.exitCode;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            process->terminateAndJoin();
            throw OperationError("yt-dlp timed out after " + std::to_string(invocation.timeLimit.count()) + " s");
        }
        // Waits only after a round without lines, so a busy process is drained without pauses.
        if (poll.lines.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A missing exit code is read as -1 and therefore counts as a failure.
    if (exitCode.value_or(-1) != 0)
        throw OperationError("yt-dlp failed (exit code " + std::to_string(exitCode.value_or(-1)) +
                             "): " + failureText(err));

    std::string text;
    for (const auto& line : out)
        text += line + "\n";
    // With exceptions turned off, a parse error gives a discarded value. The whole text is tried
    // first, which also covers a document spread over several lines.
    auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        // Other text may surround the document, so the lines are tried from the last one back, and
        // the first that starts with '{' and parses is taken.
        for (auto it = out.rbegin(); it != out.rend() && document.is_discarded(); ++it)
            if (!it->empty() && it->front() == '{')
                document = nlohmann::json::parse(*it, nullptr, false);
    }
    // Valid JSON of another kind, such as an array or null, is refused too, so callers can rely on
    // an object.
    if (document.is_discarded() || !document.is_object())
        throw OperationError("yt-dlp printed no JSON description: " + failureText(err));
    return document;
}

} // namespace tarvo::native

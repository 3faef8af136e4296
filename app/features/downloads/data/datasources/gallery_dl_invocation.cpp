// The frame every gallery-dl run shares, the analysis run and the Instagram profile listing.
#include "features/downloads/data/datasources/gallery_dl_data_source_impl.h"

#include "bridge/bridge_errors.h"
#include "core/binaries/binary_manager.h"
#include "core/logging/app_logger.h"
#include "core/utils/pii_scrubber.h"
#include "core/storage/app_paths.h"
#include "core/utils/file_system_exception.h"
#include "core/utils/platform_detector.h"
#include "core/utils/proxy_arguments.h"
#include "features/downloads/data/datasources/gallery_dl_output_parser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace tarvo {

using namespace gallery_dl_internal;

// The returned functions capture the manager by reference, so it must outlive every copy of these
// dependencies. The result starts from the default values, and only the binary lookup and the
// repair hook are set here.
GalleryDlDataSourceDependencies GalleryDlDataSourceDependencies::fromBinaryManager(BinaryManager& manager)
{
    GalleryDlDataSourceDependencies deps;
    deps.binaryPath = [&manager](BinaryType type) { return manager.getBinaryPath(type); };
    deps.triggerRepair = [&manager](BinaryType type) { return manager.triggerRepair(type); };
    return deps;
}

GalleryDlDataSourceImpl::GalleryDlDataSourceImpl(GalleryDlDataSourceDependencies dependencies)
    : m_deps(std::move(dependencies))
{
}

GalleryDlDataSourceImpl::~GalleryDlDataSourceImpl()
{
    *m_alive = false;
}

// Returns nothing for an absent or blank proxy, which callers take as "pass no configuration
// file". A proxy that is given but cannot be normalized throws instead, so a run does not quietly
// go out without the proxy that was asked for.
std::optional<QString> buildGalleryDlProxyConfigContents(const std::optional<QString>& proxyUrl)
{
    if (!proxyUrl || proxyUrl->trimmed().isEmpty())
        return std::nullopt;
    const std::optional<QString> normalized = normalizeProxyUrl(proxyUrl);
    if (!normalized)
        throw FormatException(QStringLiteral("invalid_proxy_url"));
    const QString proxy = normalized->trimmed();
    // Built by hand to keep the key order fixed.
    const auto quoted = [](const QString& text) {
        // Wrapping the text in a one-element array lets Qt do the JSON escaping. Compact output is
        // ["text"], and dropping the first and last byte leaves "text" with its quotes.
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    };
    // One arg() call fills both %1 places and does not scan the inserted text again, so percent
    // escapes inside a proxy password survive as they are.
    return QStringLiteral("{\"extractor\":{\"proxy\":%1,\"proxy-env\":false},\"downloader\":{\"proxy\":%1}}")
        .arg(quoted(proxy));
}

namespace {

// The user information of a proxy URL as written ("user:pass"), or empty.
QString userInfoOf(const QString& url)
{
    const qsizetype start = url.indexOf(QStringLiteral("://"));
    if (start < 0)
        return {};
    QString authority = url.mid(start + 3);
    const qsizetype end = authority.indexOf(QLatin1Char('/'));
    if (end >= 0)
        authority.truncate(end);
    // The last @ is taken because a decoded password may hold one itself. An @ in first place
    // means empty user information and counts as none.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    return at > 0 ? authority.left(at) : QString();
}

// Builds a copy of the URL with the credentials replaced by three stars, then swaps it in wherever
// the whole URL occurs in the text. Host and port stay readable for diagnosis.
QString masked(QString text, const QString& url)
{
    const QString info = userInfoOf(url);
    if (info.isEmpty())
        return text;
    QString replacement = url;
    // Searching for the information together with its @ finds the credentials themselves, not an
    // equal piece of text elsewhere in the URL.
    const qsizetype at = replacement.indexOf(info + QLatin1Char('@'));
    if (at >= 0)
        replacement.replace(at, info.size() + 1, QStringLiteral("***@"));
    return text.replace(url, replacement);
}

} // namespace

// Applied to gallery-dl's stderr before it is logged or put into an exception message. Text comes
// back unchanged when the proxy is absent, cannot be normalized or has no user information.
QString redactGalleryDlProxyCredentials(const QString& text, const std::optional<QString>& proxyUrl)
{
    const std::optional<QString> normalized = normalizeProxyUrl(proxyUrl);
    if (!normalized || userInfoOf(*normalized).isEmpty())
        return text;
    QString result = masked(text, *normalized);
    // A program may print the proxy with its percent escapes resolved, for example p%40ss as p@ss.
    // The decoded spelling is masked in a second pass when it differs from the normalized one.
    const QString decoded = QUrl::fromPercentEncoding(normalized->toUtf8());
    if (decoded != *normalized)
        result = masked(result, decoded);
    return result;
}

void GalleryDlProxyConfig::remove() const
{
    // An empty path would make QDir stand for the current directory, and the recursive removal
    // would then delete that.
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

// Writes the proxy settings to a file in a fresh folder of its own. The caller owns the result and
// must call remove() once the process has ended; nothing returned means no proxy and nothing on
// disk.
std::optional<GalleryDlProxyConfig> GalleryDlDataSourceImpl::writeProxyConfig(const std::optional<QString>& proxyUrl)
{
    const std::optional<QString> contents = buildGalleryDlProxyConfigContents(proxyUrl);
    if (!contents)
        return std::nullopt;
    QDir().mkpath(AppPaths::temporaryDir());
    // Qt replaces the XXXXXX with random characters, so runs at the same time do not share a
    // folder.
    QTemporaryDir folder(QDir(AppPaths::temporaryDir()).filePath(QStringLiteral(".pelkin-gallery-proxy-XXXXXX")));
    if (!folder.isValid())
        throw FileSystemException(QStringLiteral("Cannot create the gallery-dl proxy folder (%1)").arg(folder.errorString()), AppPaths::temporaryDir());
    // The QTemporaryDir object ends with this function, while gallery-dl reads the file later.
    // Without this the folder would be gone before the process starts.
    folder.setAutoRemove(false);
    GalleryDlProxyConfig config{QDir(folder.path()).filePath(QStringLiteral("proxy.json")), folder.path()};
    QFile file(config.filePath);
    const QByteArray bytes = contents->toUtf8();
    // The file can hold proxy credentials, so it is created with read and write rights for the
    // owner alone. NewOnly refuses a file that already exists, and the flush brings write errors
    // to light before success is assumed.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(bytes) == bytes.size() && file.flush();
    // Read before close(), which resets the error text.
    const QString reason = file.errorString();
    file.close();
    if (!written) {
        // The caller gets no config object when this throws, so the folder has to be removed here.
        config.remove();
        throw FileSystemException(QStringLiteral("Cannot write the gallery-dl proxy configuration (%1)").arg(reason), config.filePath);
    }
    return config;
}

QString galleryDlConfigFlagFromHelp(const QString& helpText)
{
    // "-c FILE" reads JSON in every release we know; only a program that dropped it gets the
    // newer, format-named option.
    static const QRegularExpression shortConfig(QStringLiteral(R"((^|\s)-c,?\s)"), QRegularExpression::MultilineOption);
    // A help line such as "  -c, --config FILE" matches through the space before and the comma
    // after, while "-config" does not. Help text that mentions neither option, or is empty, still
    // ends in -c.
    if (!shortConfig.match(helpText).hasMatch() && helpText.contains(QLatin1String("--config-json")))
        return QStringLiteral("--config-json");
    return QStringLiteral("-c");
}

// Finds out which option takes the configuration file by running the program with --help. The
// answer is kept per executable path, so a second run of the same program starts without the
// question.
QCoro::Task<QString> GalleryDlDataSourceImpl::configFileFlag(QString executable)
{
    if (const auto known = m_configFlags.constFind(executable); known != m_configFlags.cend())
        co_return known.value();
    // Preset to the common option, so that any failure below leaves a usable answer. The fallback
    // is remembered like a real answer.
    QString flag = QStringLiteral("-c");
    try {
        ProcessTimeoutOptions options;
        options.environment = buildEnvironment();
        const QStringList arguments{QStringLiteral("--help")};
        QCoro::Task<ProcessResult> asking = ProcessHelper::runDirectWithTimeout(executable, arguments, std::chrono::seconds(20), options);
        const ProcessResult result = co_await asking;
        flag = galleryDlConfigFlagFromHelp(result.stdoutText);
    } catch (...) {
        appLogger().warning(QStringLiteral("[gallery-dl] --help did not answer; the configuration goes with -c"));
    }
    appLogger().debug(QStringLiteral("[gallery-dl] Configuration file option: ") + flag);
    m_configFlags.insert(executable, flag);
    co_return flag;
}

QCoro::Task<QStringList> GalleryDlDataSourceImpl::configFileArguments(QString executable,
                                                                      std::optional<GalleryDlProxyConfig> config)
{
    // Without a proxy file no option is needed, and the --help run is spared.
    if (!config)
        co_return QStringList{};
    QCoro::Task<QString> asking = configFileFlag(std::move(executable));
    const QString flag = co_await asking;
    co_return QStringList{flag, config->filePath};
}

ProcessEnvironment GalleryDlDataSourceImpl::buildEnvironment(const std::optional<QString>& ffmpegPath)
{
    // Makes Python use UTF-8 for its streams whatever the system locale is, since the output is
    // read as JSON with titles and names in any script.
    ProcessEnvironment environment{{QStringLiteral("PYTHONUTF8"), QStringLiteral("1")},
                                   {QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8")}};
    if (ffmpegPath && !ffmpegPath->isEmpty()) {
        // This platform separates PATH entries with ":".
        const QString current = qEnvironmentVariable("PATH");
        // The folder of ffmpeg goes in front of the inherited PATH, so this copy is found before
        // another one on the system. Without an ffmpeg path the list carries no PATH entry at all.
        environment.append({QStringLiteral("PATH"), QFileInfo(*ffmpegPath).absolutePath() + QLatin1Char(':') + current});
    }
    return environment;
}

namespace gallery_dl_internal {

// A cookie file wins over a browser, and the two are not combined. Blank values count as not
// given. The empty list also tells extractInfoAtDepth that the run has no cookies.
QStringList cookieArguments(const std::optional<QString>& cookiesFile, const std::optional<QString>& cookiesFromBrowser)
{
    const QString file = cookiesFile.value_or(QString()).trimmed();
    if (!file.isEmpty())
        return {QStringLiteral("--cookies"), file};
    const QString browser = cookiesFromBrowser.value_or(QString()).trimmed();
    if (!browser.isEmpty())
        return {QStringLiteral("--cookies-from-browser"), browser};
    return {};
}

QString truncate(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    // The dots count towards the limit: with 200, a longer text becomes its first 197 characters
    // plus three dots. The callers here pass 200 and 300.
    return text.left(limit - 3) + QStringLiteral("...");
}

// Turns gallery-dl's error text into a typed exception by looking for phrases, ignoring case. The
// first group that matches decides, so the order of the checks is part of the result.
GalleryDlException parseError(const QString& stderrText, bool tiktokPhotoWithoutCookies)
{
    const QString lower = stderrText.toLower();
    const auto has = [&](std::initializer_list<const char*> phrases) {
        for (const char* phrase : phrases)
            if (lower.contains(QLatin1String(phrase)))
                return true;
        return false;
    };
    // Has to come first and needs the flag: "403 Forbidden" matches none of the later groups and
    // would otherwise end as an unknown error instead of a request to sign in.
    if (tiktokPhotoWithoutCookies
        && has({"403", "forbidden", "javascript challenge", "failed to extract post", "unable to extract post"}))
        return GalleryDlException(
            QStringLiteral("TikTok photo access requires a signed-in session — open TikTok and sign in, then retry."),
            GalleryDlErrorType::loginRequired);
    // Stands before the login check because the message may quote the link. "Unsupported URL"
    // followed by an address containing "login" is still reported as unsupported.
    if (has({"no suitable extractor", "unsupported url", "no results"}))
        return GalleryDlException(QStringLiteral("URL not supported by gallery-dl: ") + truncate(stderrText, 200),
                                  GalleryDlErrorType::unsupportedUrl);
    if (has({"login", "authentication", "401"}))
        return GalleryDlException(QStringLiteral("Login required — add cookies for this platform"),
                                  GalleryDlErrorType::loginRequired);
    if (has({"429", "rate limit"}))
        return GalleryDlException(QStringLiteral("Rate limited — try again later"), GalleryDlErrorType::rateLimited);
    if (has({"connection", "timeout", "network"}))
        return GalleryDlException(QStringLiteral("Network error: ") + truncate(stderrText, 200),
                                  GalleryDlErrorType::networkError);
    return GalleryDlException(truncate(stderrText, 300), GalleryDlErrorType::unknown);
}

} // namespace gallery_dl_internal

QCoro::Task<void> GalleryDlDataSourceImpl::initialize()
{
    // Only a found path ends the search. While the binary is missing, each call asks again, so one
    // that is installed later is picked up without a restart.
    if (m_initialized && m_galleryDlPath)
        co_return;
    std::optional<QString> path;
    if (m_deps.binaryPath)
        path = co_await m_deps.binaryPath(BinaryType::galleryDl);
    m_galleryDlPath = path;
    m_initialized = true;
    if (path)
        appLogger().debug(QStringLiteral("✅ [gallery-dl] Binary found: ") + *path);
}

QCoro::Task<bool> GalleryDlDataSourceImpl::isAvailable()
{
    co_await initialize();
    co_return m_galleryDlPath.has_value();
}

QCoro::Task<GalleryDlInfo> GalleryDlDataSourceImpl::extractInfo(QString url, std::optional<QString> cookiesFile,
                                                                std::optional<QString> cookiesFromBrowser,
                                                                std::optional<QString> proxyUrl)
{
    GalleryDlInfo info = co_await extractInfoAtDepth(url, cookiesFile, cookiesFromBrowser, proxyUrl, 0);
    // Stored under the address the caller asked for, even when the answer came from a redirect. A
    // failed extraction throws above and stores nothing.
    rememberResolvedInfo(url, info, proxyUrl);
    co_return info;
}

namespace {
// A gallery-dl analysis's time limits: a link's or an Instagram profile page's, and the shorter one
// of a TikTok photo without cookies, whose sign-in wall only ever shows as a wait.
constexpr std::chrono::seconds kGalleryDlAnalysisTimeout(60);
constexpr std::chrono::seconds kGalleryDlCookielessTikTokPhotoTimeout(20);

// Only absolute web addresses reach gallery-dl, and always after "--" so that no address, ours or
// one gallery-dl printed as a redirect, can be read as an option.
void requireWebAddress(const QString& url)
{
    // Text such as "-o" parses as a relative address without a scheme and is refused here, as are
    // other schemes and addresses without a host.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || parsed.host().isEmpty())
        throw GalleryDlException(QStringLiteral("URL not supported by gallery-dl: ") + truncate(url, 200),
                                 GalleryDlErrorType::unsupportedUrl);
}
} // namespace

// Runs one analysis and, when the output only points to another address, calls itself for that
// address. Each level makes its own checks, writes its own proxy file and has its own time limit.
QCoro::Task<GalleryDlInfo> GalleryDlDataSourceImpl::extractInfoAtDepth(QString url, std::optional<QString> cookiesFile,
                                                                       std::optional<QString> cookiesFromBrowser,
                                                                       std::optional<QString> proxyUrl, int depth)
{
    co_await initialize();
    if (!m_galleryDlPath)
        throw GalleryDlException(QStringLiteral("gallery-dl binary not found"), GalleryDlErrorType::binaryNotFound);
    // Redirect targets pass through here too, because the recursion starts at the top. The check
    // comes before the proxy file is written, so a refusal leaves nothing to remove.
    requireWebAddress(url);
    const QString executable = *m_galleryDlPath;
    const std::optional<GalleryDlProxyConfig> config = writeProxyConfig(proxyUrl);

    const QStringList cookies = cookieArguments(cookiesFile, cookiesFromBrowser);
    const bool tiktokPhoto = PlatformDetector::isTikTokPhotoUrl(url);
    QCoro::Task<QStringList> configuring = configFileArguments(executable, config);
    QStringList arguments = co_await configuring;
    arguments << QStringLiteral("--dump-json") << QStringLiteral("--no-download") << cookies;
    if (tiktokPhoto)
        arguments << QStringLiteral("-o") << QStringLiteral("extractor.tiktok.user-agent=chrome");
    // The address goes last, after the "--" that ends the options; anything appended later would
    // be read as another address.
    arguments << QStringLiteral("--") << url;
    const bool photoWithoutCookies = tiktokPhoto && cookies.isEmpty();
    const std::chrono::seconds limit = photoWithoutCookies ? kGalleryDlCookielessTikTokPhotoTimeout : kGalleryDlAnalysisTimeout;

    appLogger().info(QStringLiteral("🔍 [gallery-dl] Extracting: ") + url);
    appLogger().debug(QStringLiteral("[gallery-dl] Command: ") + executable + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));

    std::optional<QString> redirect;
    // Failures are stored instead of thrown on, so that the proxy folder is removed on every
    // outcome of the run. A redirect is stored as well, because C++ does not allow co_await inside
    // a catch handler.
    std::exception_ptr failure;
    GalleryDlInfo info;
    try {
        ProcessTimeoutOptions options;
        options.environment = buildEnvironment();
        const ProcessResult result = co_await ProcessHelper::runDirectWithTimeout(executable, arguments, limit, options);
        if (result.exitCode != 0) {
            // Credentials are masked first, since this text goes into both the log and the
            // exception that parseError builds.
            const QString error = redactGalleryDlProxyCredentials(result.stderrText.trimmed(), proxyUrl);
            // gallery-dl names the link it refused; the log file keeps no links.
            appLogger().error(QStringLiteral("[gallery-dl] Exit code: %1, stderr: %2").arg(result.exitCode).arg(scrubString(error)));
            throw parseError(error, photoWithoutCookies);
        }
        const QString output = result.stdoutText.trimmed();
        if (output.isEmpty())
            throw GalleryDlException(QStringLiteral("No content found at this URL"), GalleryDlErrorType::noResults);
        info = gallery_dl_output::parseExtractOutput(url, output);
    } catch (const GalleryDlQueueRedirect& queued) {
        redirect = queued.url();
    } catch (const GalleryDlException&) {
        // Already typed by parseError, the parser or the empty-output check, so it is passed on as
        // it is.
        failure = std::current_exception();
    } catch (const TimeoutException&) {
        // The same event has two meanings. A TikTok photo without cookies that runs into its 20
        // seconds is reported as a missing sign-in; any other link gives "Extraction timed out
        // (60s)".
        failure = std::make_exception_ptr(
            photoWithoutCookies
                ? GalleryDlException(QStringLiteral("TikTok photo access requires a signed-in session — open TikTok and "
                                                    "sign in, then retry."),
                                     GalleryDlErrorType::loginRequired)
                : GalleryDlException(QStringLiteral("Extraction timed out (%1s)").arg(limit.count()),
                                     GalleryDlErrorType::timeout));
    } catch (const Exception& e) {
        failure = std::make_exception_ptr(
            GalleryDlException(QStringLiteral("Extraction failed: ") + e.toString(), GalleryDlErrorType::unknown));
    } catch (const std::exception& e) {
        failure = std::make_exception_ptr(GalleryDlException(
            QStringLiteral("Extraction failed: ") + QString::fromUtf8(e.what()), GalleryDlErrorType::unknown));
    }
    // Must stay ahead of the rethrow and the redirect below, both of which leave this function.
    if (config)
        config->remove();
    if (failure)
        std::rethrow_exception(failure);
    if (redirect) {
        // The first call has depth 0, so redirects found at depths 0 and 1 are followed and one
        // found at depth 2 is refused. That bounds the work to three runs and ends a circle of
        // addresses.
        if (depth >= 2)
            throw GalleryDlException(QStringLiteral("Too many redirects — could not resolve content URL"),
                                     GalleryDlErrorType::noResults);
        appLogger().info(QStringLiteral("🔄 [gallery-dl] Following queue redirect → ") + *redirect);
        // The result describes the address that finally gave content, and its url field holds that
        // address, not the one first asked for.
        GalleryDlInfo followed = co_await extractInfoAtDepth(*redirect, cookiesFile, cookiesFromBrowser, proxyUrl, depth + 1);
        co_return followed;
    }
    co_return info;
}

// Lists one window of a profile's posts by running gallery-dl on the profile's posts or reels
// address. It shares the pattern of extractInfoAtDepth, with the failure held back until the proxy
// folder is gone, but follows no redirects.
QCoro::Task<InstagramProfilePage> GalleryDlDataSourceImpl::extractInstagramProfilePage(
    QString url, std::optional<QString> cookiesFile, std::optional<QString> cookiesFromBrowser, int startIndex, int endIndex,
    std::optional<QString> proxyUrl)
{
    co_await initialize();
    if (!m_galleryDlPath)
        throw GalleryDlException(QStringLiteral("gallery-dl binary not found"), GalleryDlErrorType::binaryNotFound);
    // Both ends are included, so 1-12 asks for twelve posts and 5-5 for one; 0-5 and 5-4 are
    // refused before anything is written or started.
    if (startIndex < 1 || endIndex < startIndex)
        throw ArgumentError(QStringLiteral("range"), QStringLiteral("Instagram profile range must be 1-based and bounded"),
                            QStringLiteral("%1-%2").arg(startIndex).arg(endIndex));
    const std::optional<QString> collection = instagram_profile::collectionUrl(url);
    if (!collection)
        throw GalleryDlException(QStringLiteral("URL is not an Instagram profile"), GalleryDlErrorType::unsupportedUrl);
    const QString executable = *m_galleryDlPath;
    const std::optional<GalleryDlProxyConfig> config = writeProxyConfig(proxyUrl);
    const QString range = QStringLiteral("%1-%2").arg(startIndex).arg(endIndex);
    QCoro::Task<QStringList> configuring = configFileArguments(executable, config);
    QStringList arguments = co_await configuring;
    // The post range selects the window, and the child range 1-1 keeps just the first file of each
    // post, which is enough for a list with one thumbnail per post.
    arguments << QStringLiteral("--dump-json") << QStringLiteral("--no-download") << QStringLiteral("--post-range") << range
              << QStringLiteral("--child-range") << QStringLiteral("1-1") << cookieArguments(cookiesFile, cookiesFromBrowser)
              << QStringLiteral("--") << *collection;
    appLogger().info(QStringLiteral("[gallery-dl] Extracting Instagram profile page: %1 (posts %2)").arg(*collection, range));

    std::exception_ptr failure;
    InstagramProfilePage page;
    try {
        ProcessTimeoutOptions options;
        options.environment = buildEnvironment();
        const ProcessResult result =
            co_await ProcessHelper::runDirectWithTimeout(executable, arguments, kGalleryDlAnalysisTimeout, options);
        if (result.exitCode != 0) {
            const QString error = redactGalleryDlProxyCredentials(result.stderrText.trimmed(), proxyUrl);
            appLogger().error(QStringLiteral("[gallery-dl] Instagram profile exit code: %1, stderr: %2").arg(result.exitCode).arg(error));
            throw parseError(error);
        }
        const QString output = result.stdoutText.trimmed();
        // No output is a valid answer here, unlike in the analysis of a single link: the window
        // may lie past the last post. The page then carries the name and addresses taken from the
        // URL and an empty list of posts.
        if (output.isEmpty()) {
            page.username = instagram_profile::usernameFromUrl(*collection);
            page.profileUrl = instagram_profile::rootUrl(*collection, page.username);
            page.title = page.username ? QStringLiteral("@") + *page.username : QStringLiteral("Instagram profile");
        } else {
            page = gallery_dl_output::parseInstagramProfileOutput(*collection, output);
        }
    } catch (const GalleryDlException&) {
        failure = std::current_exception();
    } catch (const TimeoutException&) {
        failure = std::make_exception_ptr(
            GalleryDlException(QStringLiteral("Instagram profile extraction timed out"), GalleryDlErrorType::timeout));
    } catch (const Exception& e) {
        failure = std::make_exception_ptr(GalleryDlException(
            QStringLiteral("Instagram profile extraction failed: ") + e.toString(), GalleryDlErrorType::unknown));
    } catch (const std::exception& e) {
        failure = std::make_exception_ptr(GalleryDlException(
            QStringLiteral("Instagram profile extraction failed: ") + QString::fromUtf8(e.what()), GalleryDlErrorType::unknown));
    }
    if (config)
        config->remove();
    if (failure)
        std::rethrow_exception(failure);
    co_return page;
}

} // namespace tarvo

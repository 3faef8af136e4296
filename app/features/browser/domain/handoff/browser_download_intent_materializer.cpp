#include "features/browser/domain/handoff/browser_download_intent_materializer.h"

#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/utils/file_utils.h"
#include "core/utils/platform_detector.h"
#include "core/utils/url_normalizer.h"
#include "core/utils/video_platform.h"
#include "features/browser/domain/handoff/browser_header_entries.h"
#include "features/browser/domain/handoff/browser_recipe_planner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace tarvo {

namespace {

[[noreturn]] void unsupported(const QString& code) { throw StateError(code); }

QString capabilityOfKind(BrowserRecipeKind kind)
{
    switch (kind) {
    case BrowserRecipeKind::direct: return QStringLiteral("direct-download-v1");
    case BrowserRecipeKind::hls: return QStringLiteral("hls-download-v1");
    case BrowserRecipeKind::dash: return QStringLiteral("dash-download-v1");
    case BrowserRecipeKind::f4m: return QStringLiteral("f4m-download-v1");
    case BrowserRecipeKind::ytdlp: return QStringLiteral("ytdlp-format-v1");
    case BrowserRecipeKind::resolved: return QStringLiteral("resolved-media-v1");
    }
    return {};
}

QString fallbackTitle(const QString& sourceUrl)
{
    const QString path = QUrl(sourceUrl).path();
    QString segment = path.section(QLatin1Char('/'), -1);
    if (segment.isEmpty())
        return QStringLiteral("browser_media");
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        segment = segment.left(dot);
    const QString clean = FileUtils::sanitizeFilename(segment).trimmed();
    return clean.isEmpty() ? QStringLiteral("browser_media") : clean;
}

QString originText(const QString& url)
{
    return BrowserSessionCookieVault::originOf(url).value_or(QString());
}

} // namespace

BrowserDownloadIntentMaterializer::BrowserDownloadIntentMaterializer(BrowserDownloadMaterializerDependencies dependencies)
    : m_deps(std::move(dependencies))
{
}

const QStringList& BrowserDownloadIntentMaterializer::knownCapabilities()
{
    static const QStringList tokens{
        QStringLiteral("direct-download-v1"), QStringLiteral("hls-download-v1"),   QStringLiteral("f4m-download-v1"),
        QStringLiteral("ytdlp-format-v1"),    QStringLiteral("dash-download-v1"),  QStringLiteral("adaptive-merge-v1"),
        QStringLiteral("resolved-media-v1"),  QStringLiteral("stream-copy-v1"),    QStringLiteral("fast-trim-v1"),
        QStringLiteral("exact-trim-v1")};
    return tokens;
}

BrowserDownloadMaterializationPlan BrowserDownloadIntentMaterializer::planFor(const BrowserDownloadEnvelope& envelope)
{
    const QStringList& required = envelope.requiredDownloaderCapabilities;
    for (const QString& token : required)
        if (!knownCapabilities().contains(token))
            unsupported(QStringLiteral("runtime_incompatible:") + token);
    if (!required.contains(capabilityOfKind(envelope.recipe.kind)) || !required.contains(QStringLiteral("stream-copy-v1")))
        unsupported(QStringLiteral("recipe_capabilities_incomplete"));
    const BrowserDownloadSelection& selection = envelope.selection;
    if (selection.operation != BrowserDownloadOperation::remux)
        unsupported(QStringLiteral("transcode_not_supported"));
    if (selection.targetVideoCodec || selection.targetAudioCodec)
        unsupported(QStringLiteral("target_codec_not_supported"));
    if (selection.trim
        && !required.contains(selection.trim->accuracy == BrowserTrimAccuracy::exact ? QStringLiteral("exact-trim-v1")
                                                                                     : QStringLiteral("fast-trim-v1")))
        unsupported(QStringLiteral("trim_capability_missing"));
    const bool audio = selection.mode == BrowserSelectionMode::audio;
    const QStringList containers = audio ? QStringList{QStringLiteral("mp3"), QStringLiteral("m4a")}
                                         : QStringList{QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("webm")};
    if (!containers.contains(selection.container))
        unsupported(QStringLiteral("container_mode_mismatch"));

    const BrowserDownloadRecipe& recipe = envelope.recipe;
    BrowserDownloadMaterializationPlan plan;
    const QString given = recipe.title.value_or(QString()).trimmed();
    plan.title = given.isEmpty() ? QString() : FileUtils::sanitizeFilename(given).trimmed();
    if (plan.title.isEmpty())
        plan.title = fallbackTitle(recipe.sourceUrl);
    plan.mediaType = audio ? MediaType::audio : MediaType::video;
    plan.qualityKey = BrowserRecipePlanner::qualityKey(envelope);
    if (recipe.qualityLabel && !recipe.qualityLabel->trimmed().isEmpty())
        plan.qualityLabel = recipe.qualityLabel->trimmed();
    else if (audio)
        plan.qualityLabel = QStringLiteral("Audio");
    else if (const auto height = BrowserRecipePlanner::youtubeHeightForItag(recipe.videoFormatId))
        plan.qualityLabel = QString::number(*height) + QLatin1Char('p');
    else
        plan.qualityLabel = QStringLiteral("Best available");
    const auto retryUrl = BrowserRecipePlanner::retrySourceUrl(envelope);
    plan.sourceUrl = retryUrl.value_or(recipe.sourceUrl);
    plan.resolvedInfoJson = BrowserRecipePlanner::resolvedInfoJson(envelope);
    if (retryUrl)
        plan.retryFormatSelector = BrowserRecipePlanner::retryFormatSelector(envelope);
    if (selection.trim) {
        plan.trimStart = std::chrono::milliseconds(selection.trim->startMs);
        plan.trimEnd = std::chrono::milliseconds(selection.trim->endMs);
        plan.exactTrim = selection.trim->accuracy == BrowserTrimAccuracy::exact;
    }
    return plan;
}

QString BrowserDownloadIntentMaterializer::rejectionCodeFor(const Exception* error)
{
    static const QStringList passThrough{QStringLiteral("wifi_only_required"), QStringLiteral("vault_unlock_required"),
                                         QStringLiteral("vault_capacity_exceeded"),
                                         QStringLiteral("insufficient_disk_space"),
                                         QStringLiteral("library_root_confirmation_required")};
    if (const auto* app = dynamic_cast<const AppException*>(error))
        if ((app->kind() == AppException::Kind::Download || app->kind() == AppException::Kind::Network)
            && passThrough.contains(app->data().toString()))
            return app->data().toString();
    return QStringLiteral("materialization_not_queued");
}

void BrowserDownloadIntentMaterializer::checkCookieSnapshot(const QString& cookies)
{
    const QByteArray bytes = cookies.toUtf8();
    if (bytes.isEmpty() || bytes.size() > 131072 || !bytes.startsWith("# Netscape HTTP Cookie File\n") || bytes.contains('\0'))
        throw FormatException(QStringLiteral("browser_cookie_snapshot_invalid"));
}

namespace {

QString withoutFragment(const QString& url)
{
    return QUrl(url).adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

// The page's media as the analysis sees it, with the browser's cookies in a private folder that
// goes with its contents once the analysis ends.
QCoro::Task<std::optional<VideoInfo>> subtitleInventoryOf(
    std::function<QCoro::Task<Result<VideoInfo>>(QString, std::optional<QString>, DownloadCallContext, ProxyRouteSnapshot)> analyse,
    QString probe, std::optional<QString> cookies, DownloadCallContext context, ProxyRouteSnapshot route)
{
    std::optional<QTemporaryDir> folder;
    std::optional<QString> cookieFile;
    if (cookies) {
        BrowserDownloadIntentMaterializer::checkCookieSnapshot(*cookies);
        folder.emplace(QDir(QDir::tempPath()).filePath(QStringLiteral("tarvo-browser-extract-XXXXXX")));
        if (!folder->isValid())
            throw StateError(QStringLiteral("browser_cookie_snapshot_unwritable"));
        QFile file(folder->filePath(QStringLiteral(".cookies.txt")));
        if (!file.open(QIODevice::WriteOnly) || file.write(cookies->toUtf8()) < 0 || !file.flush())
            throw StateError(QStringLiteral("browser_cookie_snapshot_unwritable"));
        file.close();
        cookieFile = file.fileName();
    }
    std::optional<VideoInfo> info;
    try {
        QCoro::Task<Result<VideoInfo>> analysing = analyse(probe, cookieFile, context, route);
        const Result<VideoInfo> analysed = co_await analysing;
        if (analysed.isSuccess())
            info = analysed.dataOrThrow();
        else
            appLogger().warning(QStringLiteral("Browser subtitle inventory extraction failed: ") + analysed.exceptionPtr()->toString());
    } catch (const std::exception& failure) {
        appLogger().warning(QStringLiteral("Browser subtitle inventory extraction failed: ") + QString::fromUtf8(failure.what()));
    }
    co_return info;
}

} // namespace

QCoro::Task<Result<DownloadEntity>> BrowserDownloadIntentMaterializer::materialize(
    BrowserDownloadEnvelope envelope, std::optional<QString> cookies, BrowserHeaderScopes requestHeaderScopes,
    BrowserHeaderEntries sensitiveHeaders, std::optional<QString> youtubeGvsPoToken)
{
    const BrowserDownloadMaterializationPlan plan = planFor(envelope);
    const BrowserDownloadRecipe& recipe = envelope.recipe;
    const bool audio = plan.mediaType == MediaType::audio;
    // Taken once, when the hand-off begins: its analysis and its download go the same way.
    const std::optional<ProxyRouteSnapshot> route =
        m_deps.proxy ? std::optional(captureProxyRoute(m_deps.proxy)) : std::nullopt;

    // Headers: the recipe's, then the scope of the source, then the sensitive ones.
    BrowserHeaderScopes scopes = requestHeaderScopes;
    const QString sourceOrigin = originText(recipe.sourceUrl);
    if (!scopes.isEmpty()) {
        BrowserHeaderEntries merged = recipe.headers;
        for (const auto& [key, headers] : scopes)
            if (key == sourceOrigin)
                BrowserHeaderEntryLists::overlay(merged, headers);
        bool found = false;
        for (auto& [key, headers] : scopes)
            if (key == sourceOrigin) {
                headers = merged;
                found = true;
            }
        if (!found)
            scopes.append({sourceOrigin, merged});
    }
    BrowserHeaderEntries headers = recipe.headers;
    BrowserHeaderEntryLists::overlay(headers, BrowserSessionCookieVault::requestHeadersForUrl(scopes, recipe.sourceUrl));
    BrowserHeaderEntryLists::overlay(headers, sensitiveHeaders);
    std::optional<QString> referer;
    for (const auto& [name, value] : headers)
        if (name == QLatin1String("referer"))
            referer = value;
    if (!referer)
        referer = recipe.pageUrl;

    // The active preset's subtitle, codec and embedding choices; the subtitles may first need the
    // page's own track list.
    std::optional<BrowserPresetDownloadDefaults> defaults;
    if (m_deps.presetDefaults) {
        const bool singlePass = recipe.kind == BrowserRecipeKind::ytdlp;
        defaults = m_deps.presetDefaults(std::nullopt, !audio, singlePass);
        if (defaults->needsSubtitleInventory) {
            const QString probe = recipe.pageUrl.value_or(recipe.sourceUrl);
            std::optional<VideoInfo> inventory;
            if (m_deps.analyse && withoutFragment(probe) == withoutFragment(plan.sourceUrl)) {
                DownloadCallContext probing;
                if (referer || !headers.isEmpty() || !scopes.isEmpty()) {
                    SniffContext sniff;
                    sniff.referer = referer.value_or(probe);
                    sniff.title = plan.title;
                    sniff.headers = BrowserHeaderEntryLists::mapOf(headers);
                    if (!scopes.isEmpty())
                        sniff.requestHeadersByOrigin = BrowserHeaderEntryLists::mapsOf(scopes);
                    probing = probing.withSniffContext(probe, sniff);
                }
                QCoro::Task<std::optional<VideoInfo>> reading =
                    subtitleInventoryOf(m_deps.analyse, probe, cookies, probing, route.value_or(ProxyRouteSnapshot{}));
                inventory = co_await reading;
            }
            if (!inventory)
                co_return Result<DownloadEntity>::failure(AppException::download(QStringLiteral("preferred_subtitle_inventory_unavailable")));
            defaults = m_deps.presetDefaults(inventory, !audio, singlePass);
        }
        if (defaults->preferredSubtitleUnavailable)
            co_return Result<DownloadEntity>::failure(AppException::download(QStringLiteral("preferred_subtitle_unavailable")));
    }

    DownloadCallContext context;
    std::optional<QString> libraryFolder;
    if (m_deps.library) {
        QCoro::Task<Result<std::optional<BrowserHandoffDestination>>> resolving = m_deps.library(context);
        const Result<std::optional<BrowserHandoffDestination>> resolved = co_await resolving;
        if (resolved.isFailure())
            co_return Result<DownloadEntity>::failure(resolved.exceptionPtr());
        if (const std::optional<BrowserHandoffDestination>& library = resolved.dataOrThrow()) {
            libraryFolder = library->folder;
            context = library->context;
        }
    }

    Quality quality;
    quality.qualityText = plan.qualityLabel;
    quality.encryptedUrl = plan.qualityKey;
    quality.mediaType = plan.mediaType;
    quality.vcodec = recipe.videoCodec;
    quality.acodec = recipe.audioCodec;
    quality.isAudioOnly = audio;

    VideoInfo info;
    info.url = plan.sourceUrl;
    info.title = plan.title;
    // The media belongs to its page's platform, whatever host serves its bytes: the start files it
    // and names it by the page.
    const VideoPlatform platform = PlatformDetector::detectPlatform(recipe.pageUrl.value_or(recipe.sourceUrl));
    info.platform = videoPlatformName(platform);
    info.downloadMethod = QStringLiteral("ytdlp");
    info.availableQualities = {quality};

    const bool stamped = recipe.kind != BrowserRecipeKind::ytdlp
                         && (plan.sourceUrl == recipe.sourceUrl || plan.resolvedInfoJson)
                         && (referer || !headers.isEmpty() || !scopes.isEmpty());
    if (stamped) {
        SniffStampOptions options;
        options.headers = BrowserHeaderEntryLists::mapOf(headers);
        if (!scopes.isEmpty()) {
            options.requestHeadersByOrigin = BrowserHeaderEntryLists::mapsOf(scopes);
        } else if (!sensitiveHeaders.isEmpty()) {
            options.requestHeadersByOrigin = QMap<QString, HeaderMap>{{sourceOrigin, BrowserHeaderEntryLists::mapOf(headers)}};
        }
        options.isHlsManifest = recipe.kind == BrowserRecipeKind::hls;
        m_deps.referers->stamp(plan.sourceUrl, referer.value_or(plan.sourceUrl), plan.title, options);
    }

    DownloadStartChoices choices;
    choices.info = info;
    choices.quality = quality;
    choices.route = route;
    choices.exactFolder = libraryFolder;
    choices.context = context.withClassifiedLink(ClassifiedLink{plan.sourceUrl, platform, UrlNormalizer::normalize(plan.sourceUrl)});
    // The browser asked for this download now; it carries its own cookies.
    choices.forceStartNow = true;
    choices.useProgramCookies = false;
    const QString container = envelope.selection.container;
    // What this output is, so that the start's running-copy test and the download archive tell
    // another container or another cut of the same media apart from this one.
    DownloadConfig output;
    output.qualityIntent = DownloadQualityIntent::bestAvailable;
    if (audio)
        output.qualityTarget = PortableQualityTarget{.fileType = DownloadFileType::audio, .outputFormat = container};
    else
        output.containerFormatOverride = container == QLatin1String("mkv")    ? ContainerFormatPreference::mkv
                                         : container == QLatin1String("webm") ? ContainerFormatPreference::webm
                                                                              : ContainerFormatPreference::mp4;
    if (plan.trimStart)
        output.sectionStartTime = std::chrono::duration_cast<std::chrono::microseconds>(*plan.trimStart);
    if (plan.trimEnd)
        output.sectionEndTime = std::chrono::duration_cast<std::chrono::microseconds>(*plan.trimEnd);
    choices.config = output;
    const std::optional<QString> intentId = envelope.intentId;
    choices.adjustRequest = [defaults, cookies, plan, youtubeGvsPoToken, audio, container, intentId,
                             audioLanguage = recipe.audioLanguage](StartDownloadRequest& request) {
        // The recipe's quality key names the audio container for the engines.
        request.audioOutputFormat.reset();
        if (defaults)
            defaults->applyTo(request);
        request.cookiesNetscapeContent = cookies;
        request.requireWebViewSnapshot = false;
        request.resolvedMediaInfoJson = plan.resolvedInfoJson;
        request.youtubeRefreshFormat = plan.retryFormatSelector;
        request.youtubeGvsPoToken = youtubeGvsPoToken;
        request.containerFormatPreference = !audio && container == QLatin1String("mkv")    ? ContainerFormatPreference::mkv
                                            : !audio && container == QLatin1String("webm") ? ContainerFormatPreference::webm
                                                                                           : ContainerFormatPreference::mp4;
        request.postProcessing.forceRemux = !audio;
        request.sectionStartTime = plan.trimStart;
        request.sectionEndTime = plan.trimEnd;
        request.browserIntentId = intentId;
        request.audioLanguage = audioLanguage;
        request.forceKeyframesAtCuts = plan.exactTrim;
        // The settings' date and length filters sort the entries of a listing. This is the one
        // item the user chose in the browser, and a captured stream carries no length, so a
        // length bound would skip every hand-off without a word.
        request.linkFilters = {};
    };
    QCoro::Task<Result<DownloadEntity>> starting = m_deps.start(std::move(choices));
    co_return co_await starting;
}

} // namespace tarvo

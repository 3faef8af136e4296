#include "features/browser/data/handoff/download_inbox_handler.h"

#include "core/config/brand_config.h"
#include "core/database/app_database.h"
#include "core/database/queries/download_rows.h"
#include "core/errors/caught_error_text.h"
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "features/browser/data/handoff/browser_intent_journal.h"
#include "features/browser/domain/handoff/browser_header_entries.h"
#include "features/browser/domain/handoff/direct_file_handoff.h"
#include "features/browser/domain/handoff/download_inbox_request.h"
#include "features/downloads/domain/rules/download_output_metadata_policy.h"
#include "core/utils/file_utils.h"
#include "core/utils/platform_detector.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace tarvo {

namespace {

QStringList& rememberedIds()
{
    static QStringList ids;
    return ids;
}

void forgetId(const QString& id) { rememberedIds().removeAll(id); }

QString claimStatusName(BrowserIntentClaimStatus status)
{
    switch (status) {
    case BrowserIntentClaimStatus::acquired: return QStringLiteral("acquired");
    case BrowserIntentClaimStatus::inProgress: return QStringLiteral("inProgress");
    case BrowserIntentClaimStatus::alreadyQueued: return QStringLiteral("alreadyQueued");
    case BrowserIntentClaimStatus::conflict: return QStringLiteral("conflict");
    case BrowserIntentClaimStatus::exhausted: return QStringLiteral("exhausted");
    }
    return {};
}

QString inboxLogLine(const QString& text) { return DownloadInboxHandler::logPrefix() + text; }

// The request's "headers": its string entries with a value.
BrowserHeaderEntries plainHeadersOf(const QJsonObject& request)
{
    BrowserHeaderEntries headers;
    const QJsonObject plain = request.value(QStringLiteral("headers")).toObject();
    for (auto it = plain.begin(); it != plain.end(); ++it)
        if (it.value().isString() && !it.value().toString().isEmpty())
            BrowserHeaderEntryLists::put(headers, it.key(), it.value().toString());
    return headers;
}

// The journal keeps the envelope's text as received, "intent" before "recipe".
QString envelopeTextOf(const QJsonObject& request)
{
    const auto compact = [](const QJsonValue& value) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
    };
    return QStringLiteral("{\"intent\":") + compact(request.value(QStringLiteral("intent")))
           + QStringLiteral(",\"recipe\":") + compact(request.value(QStringLiteral("recipe"))) + QLatin1Char('}');
}

} // namespace

struct DownloadInboxHandler::Handling {
    QString id;
    DownloadInboxClaimStore store;
    DownloadInboxClaim claim;
    QJsonObject request;
    std::optional<BrowserDownloadEnvelope> envelope;
    std::optional<qint64> attempt;
    bool secretsStored = false;
};

DownloadInboxHandler::DownloadInboxHandler(DownloadInboxHandlerDependencies dependencies)
    : m_deps(std::move(dependencies))
{
    if (!m_deps.now)
        m_deps.now = systemTimeSource();
}

QString DownloadInboxHandler::logPrefix()
{
    return QStringLiteral("[") + BrandConfig::current().brandWord() + QStringLiteral("-dl]");
}

void DownloadInboxHandler::forgetRememberedIds() { rememberedIds().clear(); }

BrowserHeaderEntries DownloadInboxHandler::sensitiveHeadersForPayload(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    if (!value.isObject() || value.toObject().size() > 128)
        throw FormatException(QStringLiteral("sensitive_headers_invalid"));
    BrowserHeaderEntries entries;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            throw FormatException(QStringLiteral("sensitive_headers_invalid"));
        entries.append({it.key(), it.value().toString()});
    }
    BrowserHeaderEntries clean = BrowserSessionCookieVault::sanitizeSensitiveHeaders(entries);
    if (clean.size() != entries.size())
        throw FormatException(QStringLiteral("sensitive_headers_invalid"));
    return clean;
}

BrowserHeaderScopes DownloadInboxHandler::requestHeaderScopesForPayload(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    if (!value.isObject() || value.toObject().size() > 32)
        throw FormatException(QStringLiteral("request_header_scopes_invalid"));
    BrowserHeaderScopes scopes;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject())
            throw FormatException(QStringLiteral("request_header_scopes_invalid"));
        BrowserHeaderEntries headers;
        const QJsonObject inner = it.value().toObject();
        for (auto h = inner.begin(); h != inner.end(); ++h) {
            if (!h.value().isString())
                throw FormatException(QStringLiteral("request_header_scopes_invalid"));
            headers.append({h.key(), h.value().toString()});
        }
        scopes.append({it.key(), headers});
    }
    BrowserHeaderScopes clean = BrowserSessionCookieVault::sanitizeRequestHeaderScopes(scopes);
    if (clean.size() != scopes.size())
        throw FormatException(QStringLiteral("request_header_scopes_invalid"));
    return clean;
}

void DownloadInboxHandler::answer(const QString& id, const QString& status, const QString& code) const
{
    try {
        DownloadInboxClaimStore(DownloadInboxClaimStore::inboxDirectoryOf(m_deps.applicationSupportDir))
            .acknowledge(id, status, code);
    } catch (...) {
        appLogger().warning(inboxLogLine(QStringLiteral(" acknowledgement failed for ")) + id);
    }
}

QCoro::Task<> DownloadInboxHandler::handle(QUrl uri)
{
    const QString id = QUrlQuery(uri).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    if (id.isEmpty()) {
        appLogger().warning(inboxLogLine(QStringLiteral(" deep link missing id")));
        co_return;
    }
    if (!DownloadInboxClaimStore::isValidHandoffId(id)) {
        appLogger().warning(inboxLogLine(QStringLiteral(" invalid id")));
        co_return;
    }
    if (!rememberHandoffId(rememberedIds(), id))
        co_return;
    std::optional<CandidateInboxClaim> found = claimInCandidateInboxes(m_deps.applicationSupportDir, id);
    if (!found) {
        forgetId(id);
        appLogger().warning(inboxLogLine(QStringLiteral(" inbox file missing or busy for ")) + id);
        co_return;
    }
    Handling handling{.id = id, .store = std::move(found->store), .claim = std::move(found->claim)};
    try {
        handling.request = handling.store.read(handling.claim);
    } catch (...) {
        appLogger().warning(inboxLogLine(QStringLiteral(" inbox read failed for ")) + id);
        answer(id, QStringLiteral("rejected"), QStringLiteral("payload_read_failed"));
        handling.store.complete(handling.claim);
        forgetId(id);
        co_return;
    }
    if (!DownloadInboxRequest::acceptanceWindowOpen(handling.request, m_deps.now().toMSecsSinceEpoch())) {
        answer(id, QStringLiteral("rejected"), QStringLiteral("acceptance_deadline_expired"));
        handling.store.complete(handling.claim);
        co_return;
    }
    const QJsonObject& request = handling.request;
    const bool directFile = request.value(QStringLiteral("kind")) == QJsonValue(QStringLiteral("file"));
    const bool versioned = request.contains(QStringLiteral("v")) || request.contains(QStringLiteral("intent"))
                           || request.contains(QStringLiteral("recipe"));
    std::exception_ptr pending;
    try {
        QCoro::Task<> road = directFile ? directFileRoad(handling)
                             : versioned ? versionedRoad(handling)
                                         : pageRequestRoad(handling);
        co_await road;
    } catch (...) {
        pending = std::current_exception();
    }
    handling.store.complete(handling.claim);
    if (pending)
        std::rethrow_exception(pending);
}

QCoro::Task<bool> DownloadInboxHandler::answerIfQueued(Handling& handling, const QString& code)
{
    const QString intentId = handling.envelope->intentId;
    QFuture<std::optional<db::Download>> lookup = db::getDownloadByBrowserIntentId(*m_deps.database, intentId);
    const std::optional<db::Download> row = co_await lookup;
    if (!row)
        co_return false;
    BrowserIntentJournal journal(*m_deps.database, m_deps.now);
    QFuture<std::optional<qint64>> reconciling = journal.reconcileQueuedDownload(intentId);
    co_await reconciling;
    answer(handling.id, QStringLiteral("accepted"), code);
    co_return true;
}

QCoro::Task<> DownloadInboxHandler::versionedRoad(Handling& handling)
{
    const QString& id = handling.id;
    const QJsonObject& request = handling.request;
    std::optional<QString> cookies;
    BrowserHeaderEntries sensitiveHeaders;
    BrowserHeaderScopes scopes;
    try {
        handling.envelope = BrowserDownloadEnvelope::fromInboxJson(request, id);
        sensitiveHeaders = sensitiveHeadersForPayload(request.value(QStringLiteral("sensitiveHeaders")));
        scopes = requestHeaderScopesForPayload(request.value(QStringLiteral("requestHeaderScopes")));
        if (!sensitiveHeaders.isEmpty() && !scopes.isEmpty())
            throw FormatException(QStringLiteral("request_header_context_conflict"));
        DownloadInboxRequest::validateCookieContextExclusivity(request.value(QStringLiteral("cookies")), false,
                                                               !sensitiveHeaders.isEmpty(), !scopes.isEmpty());
        cookies = DownloadInboxRequest::netscapeCookies(request.value(QStringLiteral("cookies")));
        const BrowserSessionCredentials scoped = BrowserSessionCookieVault::scopeCookieHeaderForYtDlp(
            {.cookies = cookies, .sensitiveHeaders = sensitiveHeaders, .requestHeaderScopes = scopes},
            handling.envelope->recipe.sourceUrl);
        cookies = scoped.cookies;
        sensitiveHeaders = scoped.sensitiveHeaders;
        scopes = scoped.requestHeaderScopes;
    } catch (...) {
        appLogger().warning(inboxLogLine(QStringLiteral(" V2 validation failed for ")) + id);
        answer(id, QStringLiteral("rejected"), QStringLiteral("envelope_validation_failed"));
        co_return;
    }
    const BrowserDownloadEnvelope& envelope = *handling.envelope;
    BrowserIntentJournal journal(*m_deps.database, m_deps.now);

    std::exception_ptr failure;
    QString failureText;
    try {
        QFuture<BrowserIntentClaim> claiming =
            journal.claim(envelopeTextOf(request), id, envelope.handoffVersion, envelope.intentId);
        const BrowserIntentClaim claim = co_await claiming;
        switch (claim.status) {
        case BrowserIntentClaimStatus::conflict:
        case BrowserIntentClaimStatus::exhausted:
            appLogger().warning(inboxLogLine(QStringLiteral(" journal rejected ")) + envelope.intentId
                                + QStringLiteral(": ") + claimStatusName(claim.status));
            answer(id, QStringLiteral("rejected"), QStringLiteral("intent_journal_rejected"));
            co_return;
        case BrowserIntentClaimStatus::alreadyQueued:
            appLogger().info(inboxLogLine(QStringLiteral(" replay resolved to queue row "))
                             + QString::number(claim.downloadId.value_or(0)));
            answer(id, QStringLiteral("accepted"), QStringLiteral("already_queued"));
            co_return;
        case BrowserIntentClaimStatus::inProgress:
            appLogger().info(inboxLogLine(QStringLiteral(" intent already processing: ")) + envelope.intentId);
            answer(id, QStringLiteral("processing"), QStringLiteral("intent_already_processing"));
            co_return;
        case BrowserIntentClaimStatus::acquired: break;
        }
        handling.attempt = claim.attempt;

        if (cookies || !sensitiveHeaders.isEmpty() || !scopes.isEmpty()) {
            QCoro::Task<bool> writing = m_deps.cookieVault->write(envelope.intentId, cookies, scopes, sensitiveHeaders);
            if (!co_await writing) {
                QFuture<bool> marking =
                    journal.markFailed(envelope.intentId, QStringLiteral("cookie_vault_unavailable"), *handling.attempt);
                if (co_await marking)
                    answer(id, QStringLiteral("rejected"), QStringLiteral("cookie_vault_unavailable"));
                else
                    answer(id, QStringLiteral("processing"), QStringLiteral("intent_ownership_transferred"));
                co_return;
            }
            handling.secretsStored = true;
        }

        QCoro::Task<Result<DownloadEntity>> materializing =
            m_deps.materializer->materialize(envelope, cookies, scopes, sensitiveHeaders);
        const Result<DownloadEntity> result = co_await materializing;
        if (!result.exceptionOrNull()) {
            QFuture<std::optional<db::Download>> lookup =
                db::getDownloadByBrowserIntentId(*m_deps.database, envelope.intentId);
            const std::optional<db::Download> row = co_await lookup;
            if (!row)
                throw StateError(QStringLiteral("browser_intent_download_missing"));
            QFuture<bool> marking = journal.markQueued(envelope.intentId, row->id, *handling.attempt);
            if (!co_await marking) {
                QFuture<std::optional<qint64>> reconciling = journal.reconcileQueuedDownload(envelope.intentId);
                co_await reconciling;
            }
            appLogger().info(inboxLogLine(QStringLiteral(" V2 accepted: ")) + envelope.intentId);
            answer(id, QStringLiteral("accepted"), QStringLiteral("queue_created"));
            co_return;
        }
        QCoro::Task<bool> recovering = answerIfQueued(handling, QStringLiteral("queue_recovered"));
        if (co_await recovering) {
            appLogger().info(inboxLogLine(QStringLiteral(" V2 recovered queued row for ")) + envelope.intentId);
            co_return;
        }
        const Exception* error = result.exceptionOrNull();
        const QString code = BrowserDownloadIntentMaterializer::rejectionCodeFor(error);
        QFuture<bool> marking = journal.markFailed(envelope.intentId, error->toString(), *handling.attempt);
        const bool owned = co_await marking;
        if (owned && handling.secretsStored) {
            QCoro::Task<> removing = m_deps.cookieVault->remove(envelope.intentId);
            co_await removing;
        }
        if (owned) {
            appLogger().warning(inboxLogLine(QStringLiteral(" V2 was not queued for ")) + id + QStringLiteral(": ")
                                + code);
            answer(id, QStringLiteral("rejected"), code);
        } else {
            answer(id, QStringLiteral("processing"), QStringLiteral("intent_ownership_transferred"));
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
        failureText = caughtErrorText(failure);
    }

    // Something threw: a row for the intent means it succeeded after all.
    bool checkFailed = false;
    try {
        QCoro::Task<bool> recovering = answerIfQueued(handling, QStringLiteral("queue_recovered_after_error"));
        if (co_await recovering) {
            appLogger().warning(inboxLogLine(QStringLiteral(" V2 recovered a queued row after error for ")) + id);
            co_return;
        }
    } catch (...) {
        appLogger().error(inboxLogLine(QStringLiteral(" V2 queue recovery check failed for ")) + id);
        checkFailed = true;
    }
    bool owned = false;
    if (handling.attempt) {
        try {
            QFuture<bool> marking = journal.markFailed(envelope.intentId, failureText, *handling.attempt);
            owned = co_await marking;
        } catch (...) {
            owned = false;
        }
    }
    if (handling.secretsStored && !checkFailed && owned) {
        QCoro::Task<> removing = m_deps.cookieVault->remove(envelope.intentId);
        co_await removing;
    }
    if (handling.attempt && !owned) {
        answer(id, QStringLiteral("processing"), QStringLiteral("intent_ownership_transferred"));
    } else {
        appLogger().error(inboxLogLine(QStringLiteral(" V2 failed for ")) + id);
        answer(id, QStringLiteral("rejected"), QStringLiteral("materialization_failed"));
    }
}

QCoro::Task<> DownloadInboxHandler::directFileRoad(Handling& handling)
{
    bool queued = false;
    const QString id = handling.id;
    try {
        QCoro::Task<bool> materializing = materializeDirectFile(handling.request, [this, &queued, id] {
            queued = true;
            answer(id, QStringLiteral("accepted"), QStringLiteral("queue_created"));
        });
        co_await materializing;
    } catch (const Exception& error) {
        appLogger().error(inboxLogLine(QStringLiteral(" direct file failed for ")) + id);
        if (!queued)
            answer(id, QStringLiteral("rejected"), BrowserDownloadIntentMaterializer::rejectionCodeFor(&error));
    } catch (...) {
        appLogger().error(inboxLogLine(QStringLiteral(" direct file failed for ")) + id);
        if (!queued)
            answer(id, QStringLiteral("rejected"), QStringLiteral("materialization_not_queued"));
    }
}

QCoro::Task<bool> DownloadInboxHandler::materializeDirectFile(QJsonObject request, std::function<void()> queued)
{
    const DownloadInboxDirectFiles& direct = m_deps.directFiles;
    const QString address = request.value(QStringLiteral("url")).toString().trimmed();
    if (!DirectFileHandoff::isSafeDirectUrl(address))
        throw FormatException(QStringLiteral("invalid direct download URL"));
    const QString page = request.value(QStringLiteral("pageUrl")).toString().trimmed();
    if (!page.isEmpty() && !DirectFileHandoff::isSafeDirectUrl(page))
        throw FormatException(QStringLiteral("invalid direct page URL"));
    if (!direct.create || !direct.folder)
        throw StateError(QStringLiteral("direct_download_create_failed"));

    const QString name = DirectFileHandoff::filenameForPayload(request);
    const std::optional<MediaType> mediaType = DirectFileHandoff::mediaTypeForFilename(name);
    const VideoPlatform platform = PlatformDetector::detectPlatform(page.isEmpty() ? address : page);
    QCoro::Task<std::optional<BrowserHandoffDestination>> filing = libraryDestination({});
    const std::optional<BrowserHandoffDestination> library = co_await filing;
    const QString folder = !library              ? direct.folder(platform, mediaType)
                           : direct.libraryFolder ? direct.libraryFolder(library->folder)
                                                  : library->folder;
    const QString filename = FileUtils::getUniqueFilename(folder, name);
    const QString platformName = videoPlatformName(platform);
    const QString title = DownloadOutputMetadataPolicy::resolveTitle(
        mediaType.value_or(MediaType::video), platformName, request.value(QStringLiteral("title")).toString().trimmed());

    const std::optional<QString> body = DirectFileHandoff::sensitiveRequestBody(request.value(QStringLiteral("sensitiveRequest")));
    const BrowserHeaderEntries sensitiveHeaders = sensitiveHeadersForPayload(request.value(QStringLiteral("sensitiveHeaders")));
    DownloadInboxRequest::validateCookieContextExclusivity(request.value(QStringLiteral("cookies")), body.has_value(),
                                                           !sensitiveHeaders.isEmpty(), false);
    BrowserHeaderEntries headers = plainHeadersOf(request);
    BrowserHeaderEntryLists::overlay(headers, sensitiveHeaders);
    headers = BrowserSessionCookieVault::sanitizeSensitiveHeaders(headers);

    std::optional<QString> cookieHeader = DirectFileHandoff::cookieHeaderForUrl(
        request.value(QStringLiteral("cookies")), address, m_deps.now().toSecsSinceEpoch());
    if (cookieHeader) {
        cookieHeader = BrowserDirectRequestVault::sanitizeCookieHeader(cookieHeader);
        if (!cookieHeader)
            throw FormatException(QStringLiteral("invalid direct cookie header"));
    }

    CreateDownloadRequest create;
    create.url = address;
    create.title = title;
    create.filename = filename;
    create.savePath = folder;
    create.platform = platformName;
    create.downloadMethod = body ? download_method::nativePostOnce : download_method::native;
    create.sourceUrl = page;
    if (library)
        create.organization = library->context.organization;
    QCoro::Task<Result<DownloadEntity>> creating = direct.create(std::move(create));
    const Result<DownloadEntity> created = co_await creating;
    if (const Exception* error = created.exceptionOrNull())
        error->raise();
    const qint64 downloadId = created.dataOrThrow().id;

    if (!headers.isEmpty() || cookieHeader || body) {
        bool stored = false;
        if (direct.vault) {
            QCoro::Task<bool> writing = direct.vault->write(BrowserDirectRequestWrite{
                .downloadId = downloadId,
                .headers = headers,
                .url = address,
                .cookiesString = cookieHeader,
                .requestMethod = body ? QStringLiteral("POST") : QStringLiteral("GET"),
                .bodyBase64 = body});
            stored = co_await writing;
        }
        if (!stored) {
            QCoro::Task<Result<void>> removing = direct.remove(downloadId);
            const Result<void> removed = co_await removing;
            if (removed.exceptionOrNull())
                appLogger().warning(inboxLogLine(QStringLiteral(" failed to roll back direct row "))
                                    + QString::number(downloadId));
            throw StateError(QStringLiteral("direct_request_context_not_persisted"));
        }
    }
    queued();

    if (direct.autoStart && direct.autoStart()) {
        QCoro::Task<Result<void>> starting = direct.start(downloadId);
        const Result<void> started = co_await starting;
        if (const Exception* error = started.exceptionOrNull()) {
            appLogger().warning(inboxLogLine(QStringLiteral(" direct file queued but start failed")));
            if (body) {
                QCoro::Task<Result<void>> failing = direct.fail(downloadId, readableMessage(*error));
                co_await failing;
            }
        } else {
            appLogger().info(inboxLogLine(QStringLiteral(" direct file started")));
        }
    } else {
        appLogger().info(inboxLogLine(QStringLiteral(" direct file queued")));
    }
    co_return true;
}

namespace {

const QStringList& nativelyAnalysedDomains()
{
    static const QStringList domains{"youtube.com", "youtu.be",     "tiktok.com",    "facebook.com", "fb.watch",
                                     "instagram.com", "twitter.com", "x.com",        "dailymotion.com", "vimeo.com",
                                     "twitch.tv",   "bilibili.com", "douyin.com"};
    return domains;
}

bool inboxHostIsUnder(const QString& url, const QString& domain)
{
    const QString host = QUrl(url).host().toLower();
    return !host.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain));
}

bool isSpecificVideoPage(const QString& pageUrl)
{
    const QString path = QUrl(pageUrl).path().toLower();
    if (path.endsWith(QLatin1String(".html")) || path.endsWith(QLatin1String(".htm")))
        return true;
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return !segments.isEmpty() && segments.last().size() >= 20;
}

bool isInboxManifestKind(const QString& kind)
{
    return kind == QLatin1String("hls") || kind == QLatin1String("dash") || kind == QLatin1String("f4m");
}

} // namespace

bool DownloadInboxHandler::isNativelyAnalysedSite(const QString& url)
{
    for (const QString& domain : nativelyAnalysedDomains())
        if (inboxHostIsUnder(url, domain))
            return true;
    return false;
}

bool DownloadInboxHandler::isYouTubeAddress(const QString& url)
{
    return inboxHostIsUnder(url, QStringLiteral("youtube.com")) || QUrl(url).host().toLower() == QLatin1String("youtu.be");
}

QString DownloadInboxHandler::legacyTargetForPayload(const QString& url, const QString& pageUrl, const QString& kind)
{
    if (isInboxManifestKind(kind) || isNativelyAnalysedSite(pageUrl) || isNativelyAnalysedSite(url) || pageUrl.isEmpty())
        return url;
    if (pageUrl != QLatin1String("about:blank") && isSpecificVideoPage(pageUrl))
        return pageUrl;
    return url;
}

void DownloadInboxHandler::validateLegacyRequestHeaderScopes(const QString& url, const QString& kind,
                                                             const BrowserHeaderEntries& sensitiveHeaders,
                                                             const BrowserHeaderScopes& scopes)
{
    if (!sensitiveHeaders.isEmpty() && !scopes.isEmpty())
        throw FormatException(QStringLiteral("request_header_context_conflict"));
    if (scopes.isEmpty())
        return;
    if (!isInboxManifestKind(kind))
        throw FormatException(QStringLiteral("request_header_scope_kind_invalid"));
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    const std::optional<QString> origin = BrowserSessionCookieVault::originOf(url);
    const bool plain = parsed.isValid() && (scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty()
                       && parsed.userInfo().isEmpty() && !parsed.hasFragment();
    const bool named = std::any_of(scopes.cbegin(), scopes.cend(), [&](const auto& scope) {
        return scope.first == url || (origin && scope.first == *origin);
    });
    if (!plain || !named)
        throw FormatException(QStringLiteral("request_header_scope_source_invalid"));
}

QCoro::Task<> DownloadInboxHandler::pageRequestRoad(Handling& handling)
{
    const QString& id = handling.id;
    const QJsonObject& request = handling.request;
    const QString url = request.value(QStringLiteral("url")).toString();
    if (url.isEmpty()) {
        appLogger().warning(inboxLogLine(QStringLiteral(" inbox ")) + id + QStringLiteral(" has empty url"));
        answer(id, QStringLiteral("rejected"), QStringLiteral("download_url_missing"));
        co_return;
    }
    const QString pageUrl = request.value(QStringLiteral("pageUrl")).toString();
    const QString title = request.value(QStringLiteral("title")).toString();
    const QString kind = request.value(QStringLiteral("kind")).toString(QStringLiteral("page"));
    const std::optional<QString> origin = BrowserSessionCookieVault::originOf(url);

    std::optional<QString> body;
    BrowserHeaderEntries sensitiveHeaders;
    BrowserHeaderScopes scopes;
    std::optional<QString> cookieText;
    BrowserHeaderEntries headers;
    try {
        sensitiveHeaders = sensitiveHeadersForPayload(request.value(QStringLiteral("sensitiveHeaders")));
        scopes = requestHeaderScopesForPayload(request.value(QStringLiteral("requestHeaderScopes")));
        body = DirectFileHandoff::sensitiveRequestBody(request.value(QStringLiteral("sensitiveRequest")));
        if (body && !isInboxManifestKind(kind))
            throw FormatException(QStringLiteral("sensitive_request_kind_invalid"));
        validateLegacyRequestHeaderScopes(url, kind, sensitiveHeaders, scopes);
        DownloadInboxRequest::validateCookieContextExclusivity(request.value(QStringLiteral("cookies")), body.has_value(),
                                                               !sensitiveHeaders.isEmpty(), !scopes.isEmpty());
        if (!isYouTubeAddress(pageUrl) && !isYouTubeAddress(url))
            cookieText = DownloadInboxRequest::netscapeCookies(request.value(QStringLiteral("cookies")));
        if (origin) {
            const BrowserSessionCredentials scoped = BrowserSessionCookieVault::scopeCookieHeaderForYtDlp(
                {.cookies = cookieText, .sensitiveHeaders = sensitiveHeaders, .requestHeaderScopes = scopes}, url);
            cookieText = scoped.cookies;
            sensitiveHeaders = scoped.sensitiveHeaders;
            scopes = scoped.requestHeaderScopes;
        }
        headers = plainHeadersOf(request);
        if (QUrl(url).isValid())
            BrowserHeaderEntryLists::overlay(headers, BrowserSessionCookieVault::requestHeadersForUrl(scopes, url));
        BrowserHeaderEntryLists::overlay(headers, sensitiveHeaders);
    } catch (const FormatException&) {
        appLogger().warning(inboxLogLine(QStringLiteral(" legacy header validation failed")));
        answer(id, QStringLiteral("rejected"), QStringLiteral("sensitive_headers_invalid"));
        co_return;
    }
    answer(id, QStringLiteral("processing"), QStringLiteral("extraction_started"));

    const bool pageUsable = !pageUrl.isEmpty() && pageUrl != QLatin1String("about:blank");
    const QString target = legacyTargetForPayload(url, pageUrl, kind);
    if ((!sensitiveHeaders.isEmpty() || !scopes.isEmpty() || body) && !origin) {
        answer(id, QStringLiteral("rejected"), QStringLiteral("sensitive_header_scope_invalid"));
        co_return;
    }
    DownloadCallContext context;
    if (body || (!isNativelyAnalysedSite(pageUrl) && !isNativelyAnalysedSite(url))) {
        SniffStampOptions options;
        if (!headers.isEmpty())
            options.headers = BrowserHeaderEntryLists::mapOf(headers);
        if (!scopes.isEmpty()) {
            options.requestHeadersByOrigin = BrowserHeaderEntryLists::mapsOf(scopes);
        } else if (!sensitiveHeaders.isEmpty() || body) {
            options.requestHeadersByOrigin = QMap<QString, HeaderMap>{{*origin, BrowserHeaderEntryLists::mapOf(headers)}};
        }
        options.isHlsManifest = kind == QLatin1String("hls");
        const std::optional<SniffContext> stamped = m_deps.referers->stamp(
            target, pageUsable ? pageUrl : target, title.isEmpty() ? std::nullopt : std::optional(title), options);
        if (stamped)
            context = context.withSniffContext(target, *stamped);
    }

    std::optional<QString> cookieFile;
    if (!isYouTubeAddress(pageUrl) && !isYouTubeAddress(url)) {
        if (!cookieText)
            cookieText = DownloadInboxRequest::netscapeCookies(request.value(QStringLiteral("cookies")));
        if (cookieText) {
            const QString name = QStringLiteral("ck_") + id + QStringLiteral(".txt");
            try {
                handling.store.removeFile(name);
                cookieFile = handling.store.writePrivateFile(name, cookieText->toUtf8());
            } catch (...) {
                appLogger().warning(inboxLogLine(QStringLiteral(" cookies file write failed")));
            }
        }
    }
    const QJsonValue cookieElements = request.value(QStringLiteral("cookies"));
    appLogger().info(inboxLogLine(QStringLiteral(" credentials prepared cookies="))
                     + QString::number(cookieElements.isArray() ? cookieElements.toArray().size() : 0));

    // One route for the whole request, taken as it begins to run.
    const std::optional<ProxyRouteSnapshot> route =
        m_deps.pageRequests.captureRoute ? std::optional(m_deps.pageRequests.captureRoute()) : std::nullopt;
    // How the start ends is logged, not answered: the browser's last word stays "extraction_started".
    try {
        if (body) {
            const AdaptiveManifestHint hint = kind == QLatin1String("dash")  ? AdaptiveManifestHint::dash
                                              : kind == QLatin1String("f4m") ? AdaptiveManifestHint::f4m
                                                                             : AdaptiveManifestHint::hls;
            std::optional<AdaptiveOneShotRequest> oneShot = AdaptiveOneShotRequest::create(*body, hint, target);
            if (!oneShot)
                throw FormatException(QStringLiteral("sensitive_request_invalid"));
            VideoInfo info;
            info.url = target;
            info.title = title.trimmed().isEmpty() ? QStringLiteral("Browser stream") : title.trimmed();
            info.platform = QStringLiteral("browser");
            info.downloadMethod = QStringLiteral("ytdlp");
            Quality quality;
            quality.qualityText = QStringLiteral("Best Available");
            quality.size = QStringLiteral("Highest quality available");
            quality.encryptedUrl = QStringLiteral("ytdlp:best:mp4");
            quality.mediaType = MediaType::video;
            info.availableQualities = {quality};
            std::optional<QString> libraryFolder;
            DownloadCallContext startContext = context;
            QCoro::Task<std::optional<BrowserHandoffDestination>> filing = libraryDestination(context);
            if (const std::optional<BrowserHandoffDestination> library = co_await filing) {
                libraryFolder = library->folder;
                startContext = library->context;
            }
            QCoro::Task<Result<DownloadEntity>> starting = m_deps.pageRequests.start(
                {.info = info, .quality = quality, .cookieText = cookieText, .adaptiveOneShotRequest = oneShot,
                 .callContext = startContext, .folder = libraryFolder, .route = route});
            const Result<DownloadEntity> result = co_await starting;
            if (const Exception* error = result.exceptionOrNull())
                error->raise();
            appLogger().info(inboxLogLine(QStringLiteral(" one-shot adaptive download started")));
        } else {
            QCoro::Task<bool> running = extractAndDownload(target, cookieFile, cookieText, headers, scopes, context, route);
            co_await running;
        }
    } catch (...) {
        appLogger().error(inboxLogLine(QStringLiteral(" failed for ")) + id);
    }
    if (cookieFile) {
        try {
            handling.store.removeFile(QStringLiteral("ck_") + id + QStringLiteral(".txt"));
        } catch (...) {
        }
    }
}

QCoro::Task<std::optional<BrowserHandoffDestination>> DownloadInboxHandler::libraryDestination(DownloadCallContext context)
{
    if (!m_deps.library)
        co_return std::nullopt;
    QCoro::Task<Result<std::optional<BrowserHandoffDestination>>> resolving = m_deps.library(std::move(context));
    const Result<std::optional<BrowserHandoffDestination>> resolved = co_await resolving;
    if (const Exception* error = resolved.exceptionOrNull())
        error->raise();
    co_return resolved.dataOrThrow();
}

QCoro::Task<bool> DownloadInboxHandler::extractAndDownload(QString target, std::optional<QString> cookieFile,
                                                       std::optional<QString> cookieText, BrowserHeaderEntries headers,
                                                       BrowserHeaderScopes scopes, DownloadCallContext context,
                                                       std::optional<ProxyRouteSnapshot> route)
{
    const DownloadInboxPageRequests& page = m_deps.pageRequests;
    appLogger().info(inboxLogLine(QStringLiteral(" extracting Browser media")));
    QCoro::Task<Result<VideoInfo>> analysing = page.analyse(target, cookieFile, context, route.value_or(ProxyRouteSnapshot{}));
    const Result<VideoInfo> analysed = co_await analysing;
    if (!analysed.dataOrNull()) {
        appLogger().warning(inboxLogLine(QStringLiteral(" extraction failed")));
        co_return false;
    }
    VideoInfo info = *analysed.dataOrNull();
    const DownloadRefererMemory& referers = *m_deps.referers;
    const std::optional<QString> pageTitle = referers.lookupTitle(target, context);
    if (pageTitle && !pageTitle->trimmed().isEmpty())
        info.title = referers.resolveExtractedTitle(target, info.title, context);
    const std::optional<QString> thumbnail = referers.lookupThumbnail(target, context);
    if (thumbnail && !thumbnail->isEmpty() && !info.thumbnail)
        info.thumbnail = thumbnail;
    if (info.availableQualities.isEmpty()) {
        appLogger().warning(inboxLogLine(QStringLiteral(" no qualities")));
        co_return false;
    }
    const Quality quality = info.availableQualities.first();
    std::optional<BrowserPresetDownloadDefaults> defaults;
    if (page.defaults) {
        defaults = page.defaults(info, quality);
        if (defaults->preferredSubtitleUnavailable) {
            appLogger().warning(inboxLogLine(QStringLiteral(" preferred subtitle unavailable")));
            co_return false;
        }
    }
    // The library's folder is settled only for media that will be started; an unconfirmed root
    // throws and the road names it in its answer.
    std::optional<QString> libraryFolder;
    QCoro::Task<std::optional<BrowserHandoffDestination>> filing = libraryDestination(context);
    if (const std::optional<BrowserHandoffDestination> library = co_await filing) {
        libraryFolder = library->folder;
        context = library->context;
    }
    appLogger().info(inboxLogLine(QStringLiteral(" starting q=")) + quality.qualityText);
    QCoro::Task<Result<DownloadEntity>> starting = page.start({.info = info, .quality = quality, .cookieText = cookieText,
                                                               .callContext = context, .folder = libraryFolder,
                                                               .defaults = defaults, .route = route});
    const Result<DownloadEntity> result = co_await starting;
    const DownloadEntity* record = result.dataOrNull();
    if (!record) {
        appLogger().warning(inboxLogLine(QStringLiteral(" download start failed")));
        co_return false;
    }
    const bool autoStart = m_deps.directFiles.autoStart && m_deps.directFiles.autoStart();
    const BrowserHeaderEntries clean = BrowserSessionCookieVault::sanitizeSensitiveHeaders(headers);
    if ((!headers.isEmpty() || cookieText || !scopes.isEmpty()) && m_deps.directFiles.vault) {
        QCoro::Task<bool> writing = m_deps.directFiles.vault->write(BrowserDirectRequestWrite{
            .netscapeCookies = cookieText,
            .downloadId = record->id,
            .headers = clean,
            .requestHeaderScopes = scopes,
            .url = target,
            .originScopedHeaders = referers.lookupRequestHeadersByOrigin(target, context).has_value()});
        const bool stored = co_await writing;
        if (!stored && !autoStart) {
            QCoro::Task<Result<void>> removing = m_deps.directFiles.remove(record->id);
            co_await removing;
            throw StateError(QStringLiteral("legacy_request_context_not_persisted"));
        }
        if (!stored) {
            appLogger().warning(inboxLogLine(QStringLiteral(" legacy retry context could not be persisted for "))
                                + QString::number(record->id));
        } else if (autoStart && page.find) {
            QCoro::Task<std::optional<DownloadEntity>> finding = page.find(record->id);
            const std::optional<DownloadEntity> now = co_await finding;
            if (!now || now->status == DownloadStatus::completed || now->status == DownloadStatus::cancelled) {
                QCoro::Task<void> removing = m_deps.directFiles.vault->remove(record->id);
                co_await removing;
            }
        }
    }
    appLogger().info(inboxLogLine(QStringLiteral(" download started")));
    co_return true;
}

} // namespace tarvo

#include "features/support/domain/error_diagnostics.h"

#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/storage/preferences_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <map>
#include <stdexcept>

namespace tarvo {

namespace {

std::optional<QString> optionalText(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw std::invalid_argument(std::string("incident member ") + key + " is not text");
    return value.toString();
}

RecommendedAction diagnosticAction(const QString& key, RecommendedActionType type)
{
    return {l10n(QStringLiteral("diagnostics.action.") + key + QStringLiteral("Desc")), type};
}

} // namespace

ErrorIncident ErrorIncident::fromJson(const QJsonObject& json)
{
    const QJsonValue p = json.value(QStringLiteral("p"));
    const QJsonValue c = json.value(QStringLiteral("c"));
    const QJsonValue t = json.value(QStringLiteral("t"));
    if (!p.isString())
        throw std::invalid_argument("incident has no platform");
    if (!c.isString())
        throw std::invalid_argument("incident has no code");
    if (!t.isDouble() || t.toDouble() != static_cast<double>(static_cast<qint64>(t.toDouble())))
        throw std::invalid_argument("incident has no whole time");
    const QJsonValue h = json.value(QStringLiteral("h"));
    if (!h.isUndefined() && !h.isNull() && !h.isBool())
        throw std::invalid_argument("incident member h is not a boolean");
    ErrorIncident incident;
    incident.platform = p.toString();
    incident.code = downloadErrorCodeFromName(c.toString()).value_or(DownloadErrorCode::unknown);
    incident.detail = optionalText(json, "d");
    incident.address = optionalText(json, "u");
    incident.occurredAt = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(t.toDouble()));
    incident.healed = h.toBool(false);
    return incident;
}

QJsonObject ErrorIncident::toJson() const
{
    return QJsonObject{{QStringLiteral("p"), platform},
                       {QStringLiteral("c"), name(code)},
                       {QStringLiteral("d"), detail ? QJsonValue(*detail) : QJsonValue()},
                       {QStringLiteral("u"), address ? QJsonValue(*address) : QJsonValue()},
                       {QStringLiteral("t"), occurredAt.toMSecsSinceEpoch()},
                       {QStringLiteral("h"), healed}};
}

bool ErrorPattern::isHot(const QDateTime& now) const
{
    return lastSeen > now.addSecs(-86400) && count >= 3;
}

QString ErrorPattern::timeSpan() const
{
    const qint64 minutes = firstSeen.msecsTo(lastSeen) / 60000;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (minutes < 60)
        return l10n(QStringLiteral("diagnostics.timeSpanMinutes"), {{QStringLiteral("count"), QString::number(minutes)}});
    if (hours < 24)
        return l10n(QStringLiteral("diagnostics.timeSpanHours"), {{QStringLiteral("count"), QString::number(hours)}});
    return l10n(QStringLiteral("diagnostics.timeSpanDays"), {{QStringLiteral("count"), QString::number(days)}});
}

QList<ErrorPattern> computeErrorPatterns(const QList<ErrorIncident>& incidents, const QDateTime& now)
{
    auto patternOf = [](const QList<const ErrorIncident*>& group, std::optional<QString> platform) {
        ErrorPattern pattern;
        pattern.code = group.front()->code;
        pattern.platform = std::move(platform);
        pattern.count = static_cast<int>(group.size());
        pattern.firstSeen = group.front()->occurredAt;
        pattern.lastSeen = group.back()->occurredAt;
        for (const ErrorIncident* incident : group)
            pattern.healedCount += incident->healed ? 1 : 0;
        return pattern;
    };
    // Groups in the order they first appear.
    auto groupBy = [&](auto keyOf) {
        QList<QString> order;
        std::map<QString, QList<const ErrorIncident*>> groups;
        for (const ErrorIncident& incident : incidents) {
            const QString key = keyOf(incident);
            auto [it, added] = groups.try_emplace(key);
            if (added)
                order << key;
            it->second << &incident;
        }
        QList<QList<const ErrorIncident*>> ordered;
        for (const QString& key : order)
            ordered << groups[key];
        return ordered;
    };
    QList<ErrorPattern> patterns;
    for (const auto& group : groupBy([](const ErrorIncident& i) { return name(i.code) + QLatin1Char(':') + i.platform; }))
        if (group.size() >= 2)
            patterns << patternOf(group, group.front()->platform);
    for (const auto& group : groupBy([](const ErrorIncident& i) { return name(i.code); })) {
        QSet<QString> platforms;
        for (const ErrorIncident* incident : group)
            platforms.insert(incident->platform);
        if (platforms.size() >= 2 && group.size() >= 3)
            patterns << patternOf(group, std::nullopt);
    }
    std::stable_sort(patterns.begin(), patterns.end(), [&now](const ErrorPattern& a, const ErrorPattern& b) {
        const bool hotA = a.isHot(now);
        const bool hotB = b.isHot(now);
        if (hotA != hotB)
            return hotA;
        return a.count > b.count;
    });
    return patterns;
}

ErrorDiagnosticsNotifier::ErrorDiagnosticsNotifier(const PreferencesStore* store, std::function<QDateTime()> now)
    : m_now(std::move(now))
{
    load(store);
}

void ErrorDiagnosticsNotifier::load(const PreferencesStore* store)
{
    if (!store)
        return;
    const std::optional<QString> text = store->getString(kIncidentsKey);
    if (!text)
        return;
    try {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw std::invalid_argument("not JSON: " + error.errorString().toStdString());
        if (!document.isArray())
            throw std::invalid_argument("not a JSON array");
        QList<ErrorIncident> incidents;
        for (const QJsonValue& element : document.array()) {
            if (!element.isObject())
                throw std::invalid_argument("an incident is not an object");
            incidents << ErrorIncident::fromJson(element.toObject());
        }
        m_state.patterns = computeErrorPatterns(incidents, m_now());
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("ErrorDiagnostics: failed to load: ") + QString::fromUtf8(e.what()));
        m_state = {};
    }
}

QList<RecommendedAction> ErrorDiagnosticsNotifier::recommendActions(DownloadErrorCode code, bool hot) const
{
    using C = DownloadErrorCode;
    using T = RecommendedActionType;
    auto a = diagnosticAction;
    switch (code) {
    case C::networkOffline: {
        QList<RecommendedAction> actions{a(QStringLiteral("checkConnection"), T::checkNetwork)};
        if (DownloadErrorCodeX::isRetryable(code))
            actions << a(QStringLiteral("autoRetryNetwork"), T::autoRetry);
        return actions;
    }
    case C::networkTimeout:
    case C::serverError:
    case C::connectionRefused: {
        QList<RecommendedAction> actions{a(QStringLiteral("waitAndRetry"), T::waitAndRetry)};
        if (hot)
            actions << a(QStringLiteral("tryVpnHot"), T::useVpn);
        return actions;
    }
    case C::sslError:
        return {a(QStringLiteral("checkVpnAntivirus"), T::checkNetwork), a(QStringLiteral("retryManualGeneric"), T::manualRetry)};
    case C::geoRestricted:
        return {a(QStringLiteral("useVpnGeo"), T::useVpn)};
    case C::loginRequired:
    case C::ageRestricted:
        return {a(QStringLiteral("addCookies"), T::addCookies)};
    case C::membershipRequired:
    case C::browserContextRequired:
        return {};
    case C::cookieDbLocked:
        return {a(QStringLiteral("closeBrowser"), T::addCookies)};
    case C::videoNotFound:
    case C::contentUnavailable:
        return {a(QStringLiteral("retryManualUrl"), T::manualRetry)};
    case C::formatUnavailable:
        return {a(QStringLiteral("tryAltQuality"), T::tryAlternateQuality)};
    case C::rateLimited:
        return {a(QStringLiteral("autoRetryRate"), T::autoRetry), a(QStringLiteral("useVpnRate"), T::useVpn)};
    case C::circuitBreakerOpen:
        return {a(QStringLiteral("autoRetryRate"), T::autoRetry)};
    case C::botWall:
        return {a(QStringLiteral("retryManualGeneric"), T::manualRetry)};
    case C::accessDenied:
        return {a(QStringLiteral("reExtract"), T::manualRetry)};
    case C::ytdlpBinaryMissing:
    case C::binaryNotAvailable:
    case C::jsRuntimeUnavailable:
    case C::potUnavailable:
        return {a(QStringLiteral("repairTools"), T::updateYtdlp)};
    case C::ffmpegError:
        return {a(QStringLiteral("updateYtdlpFfmpeg"), T::updateYtdlp),
                a(QStringLiteral("tryAltQualityFfmpeg"), T::tryAlternateQuality)};
    case C::diskFull:
        return {a(QStringLiteral("freeDisk"), T::freeDiskSpace), a(QStringLiteral("changeSavePathDisk"), T::changeSavePath)};
    case C::permissionDenied:
    case C::pathNotFound:
        return {a(QStringLiteral("changeSavePathPerm"), T::changeSavePath)};
    case C::unknown:
        return {a(QStringLiteral("retryManualGeneric"), T::manualRetry), a(QStringLiteral("updateYtdlpUnknown"), T::updateYtdlp)};
    }
    return {};
}

ErrorDiagnosis ErrorDiagnosticsNotifier::diagnose(const DownloadEntity& download) const
{
    const DownloadErrorCode code = DownloadErrorCodeX::fromStoredMessage(download.errorMessage).value_or(DownloadErrorCode::unknown);
    const QString& platform = download.platform;
    const ErrorPattern* pattern = nullptr;
    for (const ErrorPattern& candidate : m_state.patterns) {
        if (candidate.code != code || (candidate.platform && *candidate.platform != platform))
            continue;
        if (!pattern || candidate.count > pattern->count)
            pattern = &candidate;
    }
    const bool hot = pattern && pattern->isHot(m_now());

    ErrorDiagnosis diagnosis;
    diagnosis.code = code;
    diagnosis.actions = recommendActions(code, hot);
    const QString hint = l10n(DownloadErrorCodeX::hintKey(code));
    diagnosis.title = hot ? l10n(QStringLiteral("diagnostics.titlePatternPrefix")) + hint : hint;
    const QString base = (code == DownloadErrorCode::membershipRequired || code == DownloadErrorCode::botWall)
                             ? l10n(QStringLiteral("errorFeedback.hint.") + DownloadErrorCodeX::localizationName(code))
                             : l10n(QStringLiteral("diagnostics.explanation.") + DownloadErrorCodeX::localizationName(code));
    if (!hot) {
        diagnosis.explanation = base;
        return diagnosis;
    }
    const QString healedNote = pattern->healedCount < 1
                                   ? l10n(QStringLiteral("diagnostics.patternHealedNone"))
                                   : l10n(QStringLiteral("diagnostics.patternHealedSome"),
                                          {{QStringLiteral("count"), QString::number(pattern->healedCount)}});
    diagnosis.explanation = l10n(QStringLiteral("diagnostics.patternSummary"),
                                 {{QStringLiteral("base"), base},
                                  {QStringLiteral("count"), QString::number(pattern->count)},
                                  {QStringLiteral("span"), pattern->timeSpan()},
                                  {QStringLiteral("platform"), platform},
                                  {QStringLiteral("healedNote"), healedNote}});
    return diagnosis;
}

} // namespace tarvo

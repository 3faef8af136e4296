#include "features/source_execution/domain/rules/source_execution_acceptance_factory.h"

namespace tarvo {

namespace {

std::optional<QString> safTrimmed(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

[[noreturn]] void safRefuse(const char* code)
{
    throw SourceExecutionAcceptanceDraftException(QString::fromLatin1(code));
}

} // namespace

bool SourceExecutionAcceptanceFactory::isBlockedAvailability(const std::optional<QString>& availability)
{
    static const QStringList blocked{QStringLiteral("private"),     QStringLiteral("premium_only"),
                                     QStringLiteral("subscriber_only"), QStringLiteral("needs_auth"),
                                     QStringLiteral("unavailable"), QStringLiteral("removed")};
    return availability && blocked.contains(availability->trimmed().toLower());
}

SourceExecutionAcceptance SourceExecutionAcceptanceFactory::build(const Input& input)
{
    const QList<SourceSelectedEntry>& picks = input.selection.entries();
    if (picks.isEmpty())
        safRefuse("empty_selection");
    if (input.source.kind == SourceKind::unknown)
        safRefuse("unknown_source_kind");
    for (const SourceSelectedEntry& pick : picks) {
        if (pick.key.mediaId.trimmed().isEmpty() || pick.sourceUrl.trimmed().isEmpty())
            safRefuse("invalid_selected_media_identity");
        if (isBlockedAvailability(pick.availabilityText))
            safRefuse("selected_media_unavailable");
    }

    SourceExecutionAcceptance acceptance;
    bool watchesLive = false;
    qint64 position = 0;
    for (const SourceSelectedEntry& pick : picks) {
        SourceExecutionAcceptedItem item;
        item.position = position++;
        if (const auto preset = input.requestedPresetByItem.constFind(pick.key); preset != input.requestedPresetByItem.cend())
            item.requestedPresetJson = *preset;
        item.liveStatus = safTrimmed(pick.liveStatus);
        if (item.liveStatus)
            item.liveStatus = item.liveStatus->toLower();
        const bool live = item.liveStatus == QStringLiteral("is_upcoming") || item.liveStatus == QStringLiteral("post_live");
        item.triggerKind = live ? SourceExecutionTriggerKind::liveWatch : SourceExecutionTriggerKind::immediate;
        if (live && !pick.hasStableMediaIdentity)
            safRefuse("live_watch_requires_stable_media_identity");
        watchesLive = watchesLive || live;
        item.platform = pick.key.platform;
        item.canonicalMediaId = pick.key.mediaId;
        item.rawUrl = pick.sourceUrl;
        item.canonicalUrl = pick.url;
        item.title = safTrimmed(pick.title);
        item.author = safTrimmed(pick.publisherName);
        item.thumbnail = safTrimmed(pick.thumbnailUrl);
        item.scheduledStartAt = pick.releaseTimestamp;
        acceptance.items.append(item);
    }
    acceptance.requestedAction = watchesLive ? SourceExecutionRequestedAction::watchLive : SourceExecutionRequestedAction::run;

    const SourceBrowseResult& source = input.source;
    acceptance.sourcePlatform = source.platform;
    acceptance.sourceKind = source.kind;
    acceptance.canonicalSourceId = source.canonicalId;
    acceptance.sourceUrl = source.sourceUrl;
    acceptance.canonicalSourceUrl = source.canonicalUrl;
    acceptance.title = source.title.value_or(QString());
    acceptance.thumbnail = source.thumbnailUrl;
    acceptance.uploader = source.publisher ? std::optional<QString>(source.publisher->name) : std::nullopt;
    acceptance.reportedTotal = source.totalCount ? std::optional<qint64>(*source.totalCount) : std::nullopt;
    acceptance.defaultPresetJson = input.defaultPresetJson;
    acceptance.executionId = input.executionId;
    acceptance.submissionId = input.submissionId;
    acceptance.batchSubmissionId = input.batchSubmissionId;
    acceptance.organization = input.organization;
    return acceptance;
}

} // namespace tarvo

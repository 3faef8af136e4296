#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/source_input_hint.h"
#include "core/utils/video_platform.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// Where a source's downloads go and how they are gathered: a library folder and a player
// playlist, each only when named.
struct SourceExecutionOrganizationRequest {
    QString destinationPath;
    std::optional<QString> collectionName;
    std::optional<QString> playerPlaylistName;
    bool operator==(const SourceExecutionOrganizationRequest&) const = default;
};

enum class SourceExecutionRequestedAction { run, watchLive };
enum class SourceExecutionTriggerKind { immediate, liveWatch };
enum class SourceExecutionOrganizationState { pending, preparing, ready, needsAttention };
enum class SourceExecutionHistoryProjection { item, group };

// "run", "watch_live"
QString sourceExecutionRequestedActionWire(SourceExecutionRequestedAction action);
// "immediate", "liveWatch"
QString sourceExecutionTriggerKindName(SourceExecutionTriggerKind kind);
// "pending", "preparing", "ready", "needs_attention"
QString sourceExecutionOrganizationStateWire(SourceExecutionOrganizationState state);
// "single_media", "fixed_collection", ... as the execution tables store a source's kind.
QString sourceKindStoredName(SourceKind kind);

// One picked media of an acceptance.
struct SourceExecutionAcceptedItem {
    VideoPlatform platform = VideoPlatform::unknown;
    QString canonicalMediaId;
    QString rawUrl;
    std::optional<QString> canonicalUrl;
    qint64 position = 0;
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<QString> thumbnail;
    std::optional<QString> requestedPresetJson;
    SourceExecutionTriggerKind triggerKind = SourceExecutionTriggerKind::immediate;
    std::optional<QString> liveStatus;
    std::optional<QDateTime> scheduledStartAt;

    bool operator==(const SourceExecutionAcceptedItem&) const = default;
};

// A request to download a set of media from one source, before anything is stored.
struct SourceExecutionAcceptance {
    QString executionId;
    QString submissionId;
    std::optional<QString> batchSubmissionId;
    SourceKind sourceKind = SourceKind::unknown;
    VideoPlatform sourcePlatform = VideoPlatform::unknown;
    std::optional<QString> canonicalSourceId;
    QString sourceUrl;
    std::optional<QString> canonicalSourceUrl;
    QString title;
    std::optional<QString> thumbnail;
    std::optional<QString> uploader;
    std::optional<qint64> reportedTotal;
    QString defaultPresetJson;
    SourceExecutionOrganizationRequest organization;
    SourceExecutionRequestedAction requestedAction = SourceExecutionRequestedAction::run;
    QList<SourceExecutionAcceptedItem> items;

    bool operator==(const SourceExecutionAcceptance&) const = default;

    SourceExecutionHistoryProjection historyProjection() const
    {
        return items.size() == 1 ? SourceExecutionHistoryProjection::item : SourceExecutionHistoryProjection::group;
    }
};

struct SourceExecutionAcceptanceResult {
    QString executionId;
    // The submission matched an execution already stored; nothing was written.
    bool replayed = false;

    bool operator==(const SourceExecutionAcceptanceResult&) const = default;
};

// The store refused an acceptance or a change to an execution; carries a code only.
class SourceExecutionAcceptanceConflict : public Exception {
public:
    explicit SourceExecutionAcceptanceConflict(QString code) : Exception(std::move(code)) {}
    const QString& code() const { return message(); }
    QString toString() const override { return QStringLiteral("source_execution_acceptance_conflict:") + message(); }
    std::shared_ptr<const Exception> clone() const override
    {
        return std::make_shared<SourceExecutionAcceptanceConflict>(*this);
    }
    [[noreturn]] void raise() const override { throw *this; }
};

// A draft or a selection cannot be turned into acceptances; carries a code only.
class SourceExecutionAcceptanceDraftException : public Exception {
public:
    explicit SourceExecutionAcceptanceDraftException(QString code) : Exception(std::move(code)) {}
    const QString& code() const { return message(); }
    QString toString() const override { return QStringLiteral("source_execution_acceptance_draft:") + message(); }
    std::shared_ptr<const Exception> clone() const override
    {
        return std::make_shared<SourceExecutionAcceptanceDraftException>(*this);
    }
    [[noreturn]] void raise() const override { throw *this; }
};

} // namespace tarvo

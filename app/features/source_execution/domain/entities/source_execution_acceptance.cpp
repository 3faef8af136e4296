/*
 * Turns the enums of an execution into fixed texts, one way only: nothing here reads a text back.
 * The two-valued enums go through a conditional and the larger ones through a switch without a
 * default, so a compiler can warn when a new value has no case.
 */
#include "features/source_execution/domain/entities/source_execution_acceptance.h"

namespace tarvo {

// Any action but watchLive, one added later included, comes out as "run".
QString sourceExecutionRequestedActionWire(SourceExecutionRequestedAction action)
{
    return action == SourceExecutionRequestedAction::watchLive ? QStringLiteral("watch_live") : QStringLiteral("run");
}

// Camel case, unlike the snake case of the other texts here.
QString sourceExecutionTriggerKindName(SourceExecutionTriggerKind kind)
{
    return kind == SourceExecutionTriggerKind::liveWatch ? QStringLiteral("liveWatch") : QStringLiteral("immediate");
}

QString sourceExecutionOrganizationStateWire(SourceExecutionOrganizationState state)
{
    switch (state) {
    case SourceExecutionOrganizationState::pending: return QStringLiteral("pending");
    case SourceExecutionOrganizationState::preparing: return QStringLiteral("preparing");
    case SourceExecutionOrganizationState::ready: return QStringLiteral("ready");
    case SourceExecutionOrganizationState::needsAttention: return QStringLiteral("needs_attention");
    }
    // Reached only by a value outside the enum, such as one cast from a stray integer.
    return QStringLiteral("pending");
}

QString sourceKindStoredName(SourceKind kind)
{
    switch (kind) {
    case SourceKind::singleMedia: return QStringLiteral("single_media");
    case SourceKind::fixedCollection: return QStringLiteral("fixed_collection");
    case SourceKind::invocationSnapshot: return QStringLiteral("invocation_snapshot");
    case SourceKind::search: return QStringLiteral("search");
    case SourceKind::channel: return QStringLiteral("channel");
    case SourceKind::author: return QStringLiteral("author");
    case SourceKind::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

} // namespace tarvo

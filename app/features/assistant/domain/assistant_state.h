/*
 * Names the assistant's view modes and history filters and turns each into a fixed string of type
 * and value name.
 */
#pragma once

#include <QString>

namespace tarvo {

// Which view the assistant destination shows.
enum class AssistantViewMode { welcome, chat, history };
// The history view's status filter.
enum class AssistantHistoryFilter { all, active, escalated };

// There is no default case, so a compiler that checks switches can point out a mode added without
// a string.
inline QString toString(AssistantViewMode mode)
{
    switch (mode) {
    case AssistantViewMode::welcome: return QStringLiteral("AssistantViewMode.welcome");
    case AssistantViewMode::chat: return QStringLiteral("AssistantViewMode.chat");
    case AssistantViewMode::history: return QStringLiteral("AssistantViewMode.history");
    }
    return {};
}

inline QString toString(AssistantHistoryFilter filter)
{
    switch (filter) {
    case AssistantHistoryFilter::all: return QStringLiteral("AssistantHistoryFilter.all");
    case AssistantHistoryFilter::active: return QStringLiteral("AssistantHistoryFilter.active");
    case AssistantHistoryFilter::escalated: return QStringLiteral("AssistantHistoryFilter.escalated");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace tarvo

#pragma once

#include "core/network/backend_records.h"
#include "features/assistant/domain/assistant_state.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tarvo {

// The greeting's key for the local hour of `now`.
QString assistantGreetingKey(const QDateTime& now);
// A card's age: "5m ago", "3h ago", "2d ago", then month/day/year; unparseable text as it is.
QString assistantRelativeTime(const QString& timestamp, const QDateTime& now);
// A session's creation: "5m ago", "3h ago", then day/month/year; unparseable text as it is.
QString assistantCreationDate(const QString& timestamp, const QDateTime& now);

// The history's sessions that the search text (in the title, as typed, any case) and the filter keep.
QList<SessionListResponse> filterAssistantSessions(const QList<SessionListResponse>& sessions, const QString& search,
                                                   AssistantHistoryFilter filter);

struct AssistantSessionGroup {
    QString labelKey; // "assistant.today", "assistant.yesterday", "assistant.thisWeek", "assistant.older"
    QList<SessionListResponse> sessions;
};
// Today, Yesterday, This week and Older against local midnight of `now`; empty groups left out.
QList<AssistantSessionGroup> groupAssistantSessions(const QList<SessionListResponse>& sessions, const QDateTime& now);

} // namespace tarvo

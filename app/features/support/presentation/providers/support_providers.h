#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "features/support/domain/entities/support_failures.h"
#include "features/support/presentation/providers/support_host.h"

#include <QObject>

#include <functional>

namespace tarvo {

class DismissedFailuresNotifier;
class ErrorDiagnosticsNotifier;

extern const Provider<ErrorDiagnosticsNotifier> errorDiagnosticsProvider;

extern const Provider<DismissedFailuresNotifier> dismissedFailuresProvider;

// The failure groups, recomputed whenever the queue's list or the dismissed set changes.
class RecentFailureGroups : public QObject {
    Q_OBJECT
public:
    RecentFailureGroups(std::shared_ptr<SupportHost> host, std::shared_ptr<DismissedFailuresNotifier> dismissed);
    const QList<FailureGroup>& groups() const { return m_groups; }

Q_SIGNALS:
    void changed();

private:
    void recompute();

    std::shared_ptr<SupportHost> m_host;
    std::shared_ptr<DismissedFailuresNotifier> m_dismissed;
    QList<FailureGroup> m_groups;
};

inline const Provider<RecentFailureGroups> recentFailureGroupsProvider{
    [](ProviderRef& ref) {
        return std::make_shared<RecentFailureGroups>(ref.readShared(supportHostProvider), ref.readShared(dismissedFailuresProvider));
    },
    "recentFailureGroupsProvider"};

// Ticket lists shown anywhere fetch again when a ticket was created; no list shown, nothing happens.
class TicketsRefresh : public QObject {
    Q_OBJECT
public:
    void invalidate() { Q_EMIT invalidated(); }
Q_SIGNALS:
    void invalidated();
};
inline const Provider<TicketsRefresh> ticketsProvider{[](ProviderRef&) { return std::make_shared<TicketsRefresh>(); },
                                                      "ticketsProvider"};

// The language tag the report carries: "en", "pt_BR".
QString supportLocaleKey();
// The report as it stands now, for the contact dialog.
SupportReport readSupportReport(ProviderContainer& container, const QString& localeKey);

// The download list's "Report error": the contact dialog about that download.
std::function<void(DownloadEntity)> supportReportErrorEntry(ProviderContainer& root);

} // namespace tarvo

/*
 * Keeps the list of recent failure groups up to date and gathers the diagnostics report for the
 * contact dialog. The groups are worked out from the host's downloads and the dismissed set, again
 * on a signal from either, and listeners hear of it only when the outcome differs. The report is
 * read from the host on each call, with defaults for hooks left unfilled.
 */
#include "features/support/presentation/providers/support_providers.h"

#include "core/l10n/l10n.h"
#include "core/utils/clock_provider.h"
#include "features/support/domain/dismissed_failures_notifier.h"
#include "features/support/domain/error_diagnostics.h"
#include "features/support/presentation/contact_support_dialog.h"

#include <QApplication>

namespace tarvo {

const Provider<ErrorDiagnosticsNotifier> errorDiagnosticsProvider{
    [](ProviderRef& ref) {
        // The clock is shared into the callback and lives as long as it does. The store goes in as
        // a bare pointer, which keeps nothing alive, so something else must hold it while the
        // notifier uses it.
        std::shared_ptr<PreferencesStore> store = ref.readShared(sharedPreferencesProvider);
        std::shared_ptr<Clock> clock = ref.readShared(clockProvider);
        return std::make_shared<ErrorDiagnosticsNotifier>(store.get(), [clock] { return clock->now(); });
    },
    "errorDiagnosticsProvider"};

const Provider<DismissedFailuresNotifier> dismissedFailuresProvider{
    [](ProviderRef& ref) { return std::make_shared<DismissedFailuresNotifier>(ref.readShared(sharedPreferencesProvider)); },
    "dismissedFailuresProvider"};

RecentFailureGroups::RecentFailureGroups(std::shared_ptr<SupportHost> host, std::shared_ptr<DismissedFailuresNotifier> dismissed)
    : m_host(std::move(host)), m_dismissed(std::move(dismissed))
{
    connect(m_host.get(), &SupportHost::downloadsChanged, this, &RecentFailureGroups::recompute);
    connect(m_dismissed.get(), &DismissedFailuresNotifier::stateChanged, this, &RecentFailureGroups::recompute);
    // Set without a signal, since nobody can be connected to changed() yet.
    m_groups = groupRecentFailures(m_host->currentDownloads(), m_dismissed->state());
}

void RecentFailureGroups::recompute()
{
    QList<FailureGroup> next = groupRecentFailures(m_host->currentDownloads(), m_dismissed->state());
    // The queue also announces changes that touch no failure; without this check each would make
    // the support screen rebuild its rows.
    if (next == m_groups)
        return;
    // Stored before the signal, because listeners read groups() from their slots.
    m_groups = std::move(next);
    Q_EMIT changed();
}

QString supportLocaleKey()
{
    const QString language = currentLanguage();
    return language.isEmpty() ? QStringLiteral("en") : language;
}

SupportReport readSupportReport(ProviderContainer& container, const QString& localeKey)
{
    SupportHost& host = container.read(supportHostProvider);
    const SupportReportSettings settings = host.reportSettings ? host.reportSettings() : SupportReportSettings{};
    // An unfilled hook still names the three tools, as "checking".
    std::vector<std::pair<QString, QString>> tools =
        host.toolStatuses ? host.toolStatuses()
                          : std::vector<std::pair<QString, QString>>{{QStringLiteral("yt-dlp"), QStringLiteral("checking")},
                                                                     {QStringLiteral("ffmpeg"), QStringLiteral("checking")},
                                                                     {QStringLiteral("deno"), QStringLiteral("checking")}};
    return SupportReport::build(settings.parallelDownloads, settings.engine, failuresForReport(host.currentDownloads()),
                                localeKey, settings.proxyEnabled, std::move(tools));
}

std::function<void(DownloadEntity)> supportReportErrorEntry(ProviderContainer& root)
{
    // The returned function keeps this pointer, so the container must outlive it. The report is
    // read when the function is called, not when it is made.
    ProviderContainer* container = &root;
    return [container](DownloadEntity download) {
        const QString subject = failureSubject(download);
        ContactSupportDialog::show(QApplication::activeWindow(), readSupportReport(*container, supportLocaleKey()), download.url, subject);
    };
}

} // namespace tarvo

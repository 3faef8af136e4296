#pragma once

#include "core/config/brand_config.h"
#include "core/providers/provider_container.h"
#include "features/settings/domain/entities/settings_section.h"
#include "features/support/domain/error_diagnostics.h"
#include "features/support/domain/entities/support_failures.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace tarvo {

// The first settings section the diagnosis's actions point to.
std::optional<SettingsSection> settingsSectionForRecommendedActions(const QList<RecommendedAction>& actions);

// What one failure group shows, derived the same way for the card and the row.
struct FailureGroupView {
    ErrorDiagnosis diagnosis;
    std::optional<SettingsSection> section;
    DownloadErrorCode code = DownloadErrorCode::unknown;
    bool offersSignIn = false;
    bool needsSignIn = false;
    QString titleLine;
    QString headline;
    QString summaryLine;
    QString explanation;
    QStringList tips;
    bool canRetry = false;
};
FailureGroupView describeFailureGroup(const FailureGroup& group, const ErrorDiagnosticsNotifier& diagnostics,
                                      const QStringList& signedInPlatforms);
// The ticket a failure row prefills: "<platform> — <code or failed>", the diagnosis and the address.
struct CreateTicketPrefill;
CreateTicketPrefill ticketPrefillFor(const DownloadEntity& download, const ErrorDiagnosticsNotifier& diagnostics);

// The Problems tab's list: failure groups with diagnosis and actions, dismiss and restore.
class RecentProblems : public QWidget {
    Q_OBJECT
public:
    RecentProblems(ProviderContainer& container, Brand brand, QWidget* parent = nullptr);

    // The ids of the downloads heading the entries shown, in order.
    QList<qint64> shownIds() const { return m_shownIds; }
    void setSignedInPlatforms(QStringList platforms);

    void dismissAll();
    void retry(const DownloadEntity& download);
    void openSettings(SettingsSection section);
    void openInBrowser(const DownloadEntity& download);
    void createTicket(const DownloadEntity& download);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    // Asks which platforms have saved sign-in cookies now; a different answer rebuilds the list.
    void readSignedIn();
    QWidget* failureCard(const FailureGroup& group, const FailureGroupView& view);
    QWidget* pelkinRow(const FailureGroup& group, const FailureGroupView& view, bool initiallyExpanded);
    void addFailureTitles(QHBoxLayout* header, const FailureGroupView& view, QWidget* parent);
    QPushButton* dismissButtonFor(const FailureGroup& group, QWidget* parent);
    QWidget* actionButtons(const FailureGroup& group, const FailureGroupView& view, bool pelkin, QWidget* parent);

    ProviderContainer& m_container;
    Brand m_brand;
    QVBoxLayout* m_column = nullptr;
    QStringList m_signedIn;
    QList<qint64> m_shownIds;
    QHash<qint64, bool> m_expanded;
    // The entry whose details open with the next rebuild, growing into place.
    qint64 m_opening = -1;
};

} // namespace tarvo

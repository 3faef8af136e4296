#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_error_code.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

class PreferencesStore;

// One recorded failure of the incident list other parts of the program may keep.
struct ErrorIncident {
    QString platform;
    DownloadErrorCode code = DownloadErrorCode::unknown;
    std::optional<QString> detail;  // "d"
    std::optional<QString> address; // "u"
    QDateTime occurredAt;
    bool healed = false;

    bool operator==(const ErrorIncident&) const = default;
    // Throws std::invalid_argument on a missing or mistyped member.
    static ErrorIncident fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

// A failure with one code that came back: on one platform, or (no platform) across several.
struct ErrorPattern {
    DownloadErrorCode code = DownloadErrorCode::unknown;
    std::optional<QString> platform;
    int count = 0;
    QDateTime firstSeen;
    QDateTime lastSeen;
    int healedCount = 0;

    bool operator==(const ErrorPattern&) const = default;
    bool isHot(const QDateTime& now) const;
    QString timeSpan() const;
};

enum class RecommendedActionType {
    autoRetry,
    updateYtdlp,
    checkNetwork,
    useVpn,
    addCookies,
    changeSavePath,
    freeDiskSpace,
    tryAlternateQuality,
    waitAndRetry,
    manualRetry,
};

struct RecommendedAction {
    QString description;
    RecommendedActionType type = RecommendedActionType::manualRetry;
    bool operator==(const RecommendedAction&) const = default;
};

struct ErrorDiagnosis {
    DownloadErrorCode code = DownloadErrorCode::unknown;
    QString title;
    QString explanation;
    QList<RecommendedAction> actions;
    bool operator==(const ErrorDiagnosis&) const = default;
};

struct ErrorDiagnosticsState {
    QList<ErrorPattern> patterns;
    bool operator==(const ErrorDiagnosticsState&) const = default;
};

// Patterns of a stored incident list, hot first and then by size.
QList<ErrorPattern> computeErrorPatterns(const QList<ErrorIncident>& incidents, const QDateTime& now);

// Diagnoses failed downloads from their code and the patterns read once from the incident list.
class ErrorDiagnosticsNotifier {
public:
    static inline const QString kIncidentsKey = QStringLiteral("agent_error_incidents");

    // Reads the incident list at once; a list that cannot be read gives no patterns and a warning.
    ErrorDiagnosticsNotifier(const PreferencesStore* store, std::function<QDateTime()> now);

    const ErrorDiagnosticsState& state() const { return m_state; }
    ErrorDiagnosis diagnose(const DownloadEntity& download) const;

private:
    void load(const PreferencesStore* store);
    QList<RecommendedAction> recommendActions(DownloadErrorCode code, bool hot) const;

    std::function<QDateTime()> m_now;
    ErrorDiagnosticsState m_state;
};

} // namespace tarvo

#pragma once

#include "core/binaries/binary_type.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>


namespace tarvo {

class SharedHttpClient;

class Clock;
class PreferencesStore;

// Classified reason of a failed tool update, with the translation key of its hint.
enum class BinaryUpdateErrorCode {
    networkOffline,
    networkTimeout,
    httpError,
    permissionDenied,
    diskFull,
    backupFailed,
    extractionFailed,
    archiveCorrupt,
    unknown
};

struct BinaryUpdateErrorCodeX {
    static QString name(BinaryUpdateErrorCode code);
    static std::optional<BinaryUpdateErrorCode> fromName(const QString& name);
    static QString hintKey(BinaryUpdateErrorCode code);
    static BinaryUpdateErrorCode classify(const QString& text);
};

// One entry of the tool update history.
struct BinaryUpdateRecord {
    QString id;
    BinaryType binaryType = BinaryType::ytDlp;
    QDateTime timestamp;
    bool success = false;
    std::optional<QString> oldVersion;
    std::optional<QString> newVersion;
    std::optional<BinaryUpdateErrorCode> errorCode;
    std::optional<QString> errorDetail;

    QJsonObject toJson() const;
    // Throws FormatException when a required field is missing or of the wrong kind.
    static BinaryUpdateRecord fromJson(const QJsonObject& json);
    bool operator==(const BinaryUpdateRecord&) const = default;
};

// Whether the periodic yt-dlp update check is due (a 2-hour cooldown kept in the preferences).
class UpdateScheduleService {
public:
    static constexpr std::chrono::hours kCooldown{2};
    static inline const QString kLastCheckKey = QStringLiteral("last_ytdlp_update_check");

    UpdateScheduleService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<Clock> clock);
    bool shouldCheckForUpdate() const;
    void recordCheckTime();

private:
    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<Clock> m_clock;
};

// The last 20 tool updates, newest first, kept in the preferences.
class BinaryUpdateHistoryService {
public:
    static constexpr int kMaxEntries = 20;
    static inline const QString kHistoryKey = QStringLiteral("binary_update_history");

    explicit BinaryUpdateHistoryService(std::shared_ptr<PreferencesStore> preferences);
    QList<BinaryUpdateRecord> getHistory() const;
    void addRecord(const BinaryUpdateRecord& record);

private:
    std::shared_ptr<PreferencesStore> m_preferences;
};

// Holds the process's shared HTTP client for the yt-dlp update; offers no operation of its own,
// and disposing it leaves the client open.
class YtDlpVersionService {
public:
    explicit YtDlpVersionService(SharedHttpClient* http) : m_http(http) {}
    SharedHttpClient* http() const { return m_http; }
    void dispose() {}

private:
    SharedHttpClient* m_http;
};

} // namespace tarvo

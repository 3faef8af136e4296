#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvo {

// How a source's new items are downloaded without asking; stored as compact JSON in the source's
// auto_download_options_json.
struct SubscriptionAutoDownloadConfig {
    static constexpr int kSchemaVersion = 1;

    QString presetId;
    // The whole format preset in its JSON form, copied when the settings were saved.
    QJsonObject preset;
    QString destinationPath;
    std::optional<QString> collectionId;

    // Null for blank, malformed or no-longer-valid text: such a stored configuration counts as none.
    static std::optional<SubscriptionAutoDownloadConfig> tryParse(const std::optional<QString>& text);
    QString toJsonString() const;
    // "missing_preset", "interactive_preset_fallback", "invalid_destination", or null.
    std::optional<QString> validate() const;
    bool operator==(const SubscriptionAutoDownloadConfig&) const = default;
};

struct SubscriptionAutoDownloadPolicy {
    static constexpr qint64 kMinLookbackHours = 1;
    static constexpr qint64 kMaxLookbackHours = 720;

    // "missing_enable_timestamp", "invalid_lookback", "missing_config", a configuration code, or null.
    static std::optional<QString> validate(const std::optional<SubscriptionAutoDownloadConfig>& config,
                                           const std::optional<QDateTime>& enabledAt, qint64 lookbackHours);
};

} // namespace tarvo

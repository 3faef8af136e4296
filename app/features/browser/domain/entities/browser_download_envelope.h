#pragma once

// The one message through which a browser side asks for one piece of media it has already
// analysed: the user's choice and how the media is fetched. It arrives as untrusted JSON, so
// fromJson is the single strict parser; everything downstream works on the parsed value.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tarvo {

enum class BrowserRecipeKind { direct, hls, dash, f4m, ytdlp, resolved };
enum class BrowserSelectionMode { video, audio };
enum class BrowserDownloadOperation { remux, transcode };
enum class BrowserTrimAccuracy { fast, exact };

QString browserRecipeKindName(BrowserRecipeKind kind);

struct BrowserDownloadTrim {
    qint64 startMs = 0;
    qint64 endMs = 0;
    BrowserTrimAccuracy accuracy = BrowserTrimAccuracy::fast;
    bool operator==(const BrowserDownloadTrim&) const = default;
};

struct BrowserDownloadSelection {
    BrowserSelectionMode mode = BrowserSelectionMode::video;
    QString container;
    BrowserDownloadOperation operation = BrowserDownloadOperation::remux;
    std::optional<QString> targetVideoCodec;
    std::optional<QString> targetAudioCodec;
    std::optional<BrowserDownloadTrim> trim;
    bool operator==(const BrowserDownloadSelection&) const = default;
};

// Header names lower-cased, in the order they arrived.
using BrowserHeaderList = QList<std::pair<QString, QString>>;

struct BrowserDownloadRecipe {
    BrowserRecipeKind kind = BrowserRecipeKind::direct;
    QString sourceUrl;
    std::optional<QString> pageUrl;
    QString mimeType;
    BrowserHeaderList headers;
    std::optional<QString> videoFormatId;
    QStringList audioFormatIds;
    QStringList audioSourceUrls;
    std::optional<QString> audioLanguage;
    std::optional<QString> videoCodec;
    std::optional<QString> audioCodec;
    std::optional<QString> audioMimeType;
    std::optional<QString> title;
    std::optional<QString> qualityLabel;

    std::optional<QString> header(const QString& lowerName) const;
    bool operator==(const BrowserDownloadRecipe&) const = default;
};

struct BrowserDownloadEnvelope {
    static constexpr int kMaxEncodedBytes = 32768;

    QString intentId;
    int handoffVersion = 2;
    QString analysisId;
    BrowserDownloadSelection selection;
    QStringList requiredDownloaderCapabilities;
    BrowserDownloadRecipe recipe;

    bool operator==(const BrowserDownloadEnvelope&) const = default;

    // `json` is the decoded {"intent", "recipe"} object; `encodedBytes` its size as received, or
    // the UTF-8 size of its compact encoding. Throws FormatException whose message is the code.
    static BrowserDownloadEnvelope fromJson(const QJsonObject& json, int handoffVersion = 2,
                                            std::optional<qint64> encodedBytes = std::nullopt);
    // An inbox request of the versioned form: its keys, version ("v", 2 or 3) and id are checked
    // ("handoff_shape_invalid", "handoff_version_invalid", "handoff_identity_invalid") before
    // the body is parsed as above.
    static BrowserDownloadEnvelope fromInboxJson(const QJsonObject& request, const QString& handoffId);
};

// Host tests shared by the parser and the planner.
bool isYouTubePageHost(const QString& lowerHost);
bool isYouTubeHost(const QString& lowerHost);

} // namespace tarvo

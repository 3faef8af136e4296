#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarvo {

// What the main window tells the popup about the download it started for the popup: started,
// completed, failed or in need of a sign-in. One record for the four kinds; the fields a kind does
// not carry stay empty, so equality over all fields is the kind's own equality.
struct PopupActionResult {
    enum class Kind { started, completed, failed, authRequired };

    Kind kind = Kind::started;
    // The id the popup gave in "onDownloadClicked" (1 to 128 characters), and the captured link.
    std::optional<QString> operationId;
    std::optional<QString> sourceUrl;
    // started, completed
    QString filename;
    // started: the notice that the output container will change
    std::optional<QString> containerRecodeNotice;
    // completed: full path of the saved file
    QString savedPath;
    // failed: what the popup shows, and the classified error's code name
    QString message;
    std::optional<QString> errorCode;

    bool operator==(const PopupActionResult&) const = default;

    static PopupActionResult started(std::optional<QString> operationId, std::optional<QString> sourceUrl,
                                     QString filename, std::optional<QString> containerRecodeNotice = std::nullopt);
    static PopupActionResult completed(std::optional<QString> operationId, std::optional<QString> sourceUrl,
                                       QString filename, QString savedPath);
    static PopupActionResult failed(std::optional<QString> operationId, std::optional<QString> sourceUrl,
                                    QString message, std::optional<QString> errorCode = std::nullopt);
    static PopupActionResult authRequired(std::optional<QString> operationId, std::optional<QString> sourceUrl);

    // "type", then the identity pair (each only when set).
    QJsonObject identityJson() const;
    QJsonObject toJson() const;
    // None for a record that does not hold (no text "type", an operation id out of 1..128
    // characters, an empty source link, a missing required field, an unknown type). A kind field
    // present with a value that is not text throws FormatException: it is a fault of the sender.
    static std::optional<PopupActionResult> fromJson(const QJsonObject& json);
    static std::optional<PopupActionResult> fromVariant(const QVariant& value);

    static QString typeName(Kind kind);
};

} // namespace tarvo

/*
 * Builds the popup's action results and carries them to and from JSON. The factories fill in only
 * what belongs to their kind, toJson writes the shared identity followed by those fields, and
 * fromJson checks a message and ends in the same factories. Bad input has two outcomes: most
 * problems give no result, while a kind's own field of the wrong type throws FormatException,
 * which callers must be ready for.
 */
#include "features/floating_capture/domain/entities/popup_action_result.h"

#include "core/errors/general_errors.h"

namespace tarvo {

namespace {

// Counted in UTF-16 units, as QString::size does; an id of exactly 128 is still accepted.
constexpr int kMaxOperationIdLength = 128;

// A kind's own field: absent (or null) is none; present and not text is the sender's fault.
std::optional<QString> kindText(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw FormatException(QStringLiteral("PopupActionResult field \"") + key + QStringLiteral("\" is not text"));
    return value.toString();
}

// Leaves the key out rather than writing null; fromJson reads both as no value.
void insertIfSet(QJsonObject& json, const QString& key, const std::optional<QString>& value)
{
    if (value)
        json.insert(key, *value);
}

} // namespace

PopupActionResult PopupActionResult::started(std::optional<QString> operationId, std::optional<QString> sourceUrl,
                                             QString filename, std::optional<QString> containerRecodeNotice)
{
    PopupActionResult r;
    r.kind = Kind::started;
    r.operationId = std::move(operationId);
    r.sourceUrl = std::move(sourceUrl);
    r.filename = std::move(filename);
    r.containerRecodeNotice = std::move(containerRecodeNotice);
    return r;
}

PopupActionResult PopupActionResult::completed(std::optional<QString> operationId, std::optional<QString> sourceUrl,
                                               QString filename, QString savedPath)
{
    PopupActionResult r;
    r.kind = Kind::completed;
    r.operationId = std::move(operationId);
    r.sourceUrl = std::move(sourceUrl);
    r.filename = std::move(filename);
    r.savedPath = std::move(savedPath);
    return r;
}

PopupActionResult PopupActionResult::failed(std::optional<QString> operationId, std::optional<QString> sourceUrl,
                                            QString message, std::optional<QString> errorCode)
{
    PopupActionResult r;
    r.kind = Kind::failed;
    r.operationId = std::move(operationId);
    r.sourceUrl = std::move(sourceUrl);
    r.message = std::move(message);
    r.errorCode = std::move(errorCode);
    return r;
}

PopupActionResult PopupActionResult::authRequired(std::optional<QString> operationId, std::optional<QString> sourceUrl)
{
    PopupActionResult r;
    r.kind = Kind::authRequired;
    r.operationId = std::move(operationId);
    r.sourceUrl = std::move(sourceUrl);
    return r;
}

// These words are the "type" values fromJson compares with, so a change here must be made there as
// well. The authRequired case leaves the switch for the final return, which also gives the
// function a value on every path.
QString PopupActionResult::typeName(Kind kind)
{
    switch (kind) {
    case Kind::started:
        return QStringLiteral("started");
    case Kind::completed:
        return QStringLiteral("completed");
    case Kind::failed:
        return QStringLiteral("failed");
    case Kind::authRequired:
        break;
    }
    return QStringLiteral("authRequired");
}

// The part common to all kinds; ids and links that are not set leave no key behind.
QJsonObject PopupActionResult::identityJson() const
{
    QJsonObject json{{QStringLiteral("type"), typeName(kind)}};
    insertIfSet(json, QStringLiteral("operationId"), operationId);
    insertIfSet(json, QStringLiteral("sourceUrl"), sourceUrl);
    return json;
}

QJsonObject PopupActionResult::toJson() const
{
    QJsonObject json = identityJson();
    switch (kind) {
    case Kind::started:
        json.insert(QStringLiteral("filename"), filename);
        insertIfSet(json, QStringLiteral("containerRecodeNotice"), containerRecodeNotice);
        break;
    case Kind::completed:
        json.insert(QStringLiteral("filename"), filename);
        json.insert(QStringLiteral("savedPath"), savedPath);
        break;
    case Kind::failed:
        json.insert(QStringLiteral("message"), message);
        insertIfSet(json, QStringLiteral("errorCode"), errorCode);
        break;
    // This kind has nothing beyond its identity.
    case Kind::authRequired:
        break;
    }
    return json;
}

// The type must be text, and the identity is checked before the kind is looked at, so a bad id or
// link rejects a message of any kind. Fields that belong to another kind are not read and do no
// harm.
std::optional<PopupActionResult> PopupActionResult::fromJson(const QJsonObject& json)
{
    const QJsonValue type = json.value(QStringLiteral("type"));
    if (!type.isString())
        return std::nullopt;
    const QJsonValue id = json.value(QStringLiteral("operationId"));
    std::optional<QString> operationId;
    // A missing or null id is fine, but one that is present must be text of 1 to 128 units;
    // otherwise the whole message is refused instead of going on without its id.
    if (!id.isUndefined() && !id.isNull()) {
        if (!id.isString() || id.toString().isEmpty() || id.toString().size() > kMaxOperationIdLength)
            return std::nullopt;
        operationId = id.toString();
    }
    const QJsonValue source = json.value(QStringLiteral("sourceUrl"));
    std::optional<QString> sourceUrl;
    if (!source.isUndefined() && !source.isNull()) {
        if (!source.isString() || source.toString().isEmpty())
            return std::nullopt;
        sourceUrl = source.toString();
    }
    const QString name = type.toString();
    if (name == QLatin1String("started")) {
        // Both fields are read before the required one is tested. So {"type":"started"} gives no
        // result, while {"type":"started","filename":5} throws, and so does a notice that is not
        // text even when the filename is missing. An empty filename passes, as only its presence
        // is required.
        const auto filename = kindText(json, QStringLiteral("filename"));
        const auto notice = kindText(json, QStringLiteral("containerRecodeNotice"));
        if (!filename)
            return std::nullopt;
        return started(operationId, sourceUrl, *filename, notice);
    }
    if (name == QLatin1String("completed")) {
        const auto filename = kindText(json, QStringLiteral("filename"));
        const auto savedPath = kindText(json, QStringLiteral("savedPath"));
        if (!filename || !savedPath)
            return std::nullopt;
        return completed(operationId, sourceUrl, *filename, *savedPath);
    }
    if (name == QLatin1String("failed")) {
        const auto message = kindText(json, QStringLiteral("message"));
        const auto errorCode = kindText(json, QStringLiteral("errorCode"));
        // The error code may be absent, as it is for cancelled downloads; the message may not.
        if (!message)
            return std::nullopt;
        return failed(operationId, sourceUrl, *message, errorCode);
    }
    if (name == QLatin1String("authRequired"))
        return authRequired(operationId, sourceUrl);
    return std::nullopt;
}

// Only a value that holds exactly a QVariantMap is taken; other types, including ones Qt could
// convert to a map, give no result. A FormatException from fromJson passes through to the caller.
std::optional<PopupActionResult> PopupActionResult::fromVariant(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return fromJson(QJsonObject::fromVariantMap(value.toMap()));
}

} // namespace tarvo

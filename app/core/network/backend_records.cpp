#include "core/network/backend_records.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

namespace tarvo {

namespace {

class Reader {
public:
    Reader(const QJsonValue& json, const char* record) : m_record(QString::fromLatin1(record))
    {
        if (!json.isObject())
            throw FormatException(m_record + QStringLiteral(": expected an object"));
        m_object = json.toObject();
    }

    QString requiredText(const char* key) const
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (!v.isString())
            fail(key);
        return v.toString();
    }
    QString text(const char* key, const QString& fallback = {}) const
    {
        return optionalText(key).value_or(fallback);
    }
    std::optional<QString> optionalText(const char* key) const
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString())
            fail(key);
        return v.toString();
    }
    bool requiredBool(const char* key) const
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (!v.isBool())
            fail(key);
        return v.toBool();
    }
    bool boolean(const char* key, bool fallback) const
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isBool())
            fail(key);
        return v.toBool();
    }
    std::optional<qint64> optionalInt(const char* key) const
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isDouble() || v.toDouble() != static_cast<double>(v.toInteger()))
            fail(key);
        return v.toInteger();
    }
    QJsonValue value(const char* key) const { return m_object.value(QLatin1String(key)); }
    template <class T> std::optional<QList<T>> optionalList(const char* key) const
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return listFromJson<T>(v);
    }

private:
    [[noreturn]] void fail(const char* key) const
    {
        throw FormatException(m_record + QStringLiteral(": missing or invalid \"%1\"").arg(QLatin1String(key)));
    }
    QString m_record;
    QJsonObject m_object;
};

} // namespace

FeatureFlagResponse FeatureFlagResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "FeatureFlagResponse");
    return {r.requiredText("key"), r.boolean("enabled", false), r.optionalText("min_app_version"), r.optionalText("metadata")};
}

RemoteConfigResponse RemoteConfigResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "RemoteConfigResponse");
    return {r.requiredText("key"), r.text("value"), r.text("value_type", QStringLiteral("string"))};
}

QJsonObject RemoteConfigResponse::toJson() const
{
    return {{QStringLiteral("key"), key}, {QStringLiteral("value"), value}, {QStringLiteral("value_type"), valueType}};
}

AnnouncementResponse AnnouncementResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "AnnouncementResponse");
    return {r.requiredText("id"),           r.text("title"),           r.text("content"),
            r.text("type", QStringLiteral("info")), r.optionalText("starts_at"), r.optionalText("expires_at"),
            r.optionalText("created_at")};
}

UpdateCheckResponse UpdateCheckResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "UpdateCheckResponse");
    UpdateCheckResponse u;
    u.updateAvailable = r.boolean("update_available", false);
    u.authoritative = r.boolean("authoritative", false);
    u.latestVersion = r.optionalText("latest_version");
    u.currentVersion = r.text("current_version");
    u.isMandatory = r.boolean("is_mandatory", false);
    u.releaseNotes = r.optionalText("release_notes");
    u.downloadUrl = r.optionalText("download_url");
    u.fileSize = r.optionalInt("file_size");
    u.checksum = r.optionalText("checksum");
    u.publishedAt = r.optionalText("published_at");
    return u;
}

bool UpdateCheckResponse::hasValidArtifactMetadata() const
{
    if (!updateAvailable || !latestVersion || latestVersion->trimmed().isEmpty())
        return false;
    if (!downloadUrl)
        return false;
    const QUrl url(downloadUrl->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    static const QRegularExpression sha(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return checksum && sha.match(checksum->trimmed()).hasMatch();
}

std::optional<QString> UpdateCheckResponse::localizedNotesFor(const QString& locale) const
{
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    const QString language = locale.trimmed().toLower().split(separators).value(0);
    if (changelogs) {
        const auto it = changelogs->constFind(language);
        if (it != changelogs->constEnd() && !it.value().isEmpty())
            return it.value();
    }
    if (language == QLatin1String("en") && releaseNotes && !releaseNotes->isEmpty())
        return releaseNotes;
    return std::nullopt;
}

std::optional<QString> UpdateCheckResponse::notesFor(const QString& locale) const
{
    if (auto notes = localizedNotesFor(locale))
        return notes;
    return localizedNotesFor(QStringLiteral("en"));
}

HeartbeatResponse HeartbeatResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "HeartbeatResponse");
    return {r.requiredText("server_time")};
}

RegisterResponse RegisterResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "RegisterResponse");
    return {r.requiredText("device_id"), r.requiredText("api_key"), r.requiredBool("is_new")};
}

TicketListResponse TicketListResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "TicketListResponse");
    return {r.requiredText("id"),          r.text("subject"),        r.text("category"),
            r.text("status", QStringLiteral("open")), r.optionalText("priority"), r.optionalText("created_at"),
            r.text("updated_at")};
}

MessageResponse MessageResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "MessageResponse");
    return {r.requiredText("id"), r.text("sender_type"), r.optionalText("sender_id"), r.text("content"), r.text("created_at")};
}

TicketResponse TicketResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "TicketResponse");
    TicketResponse t;
    t.id = r.requiredText("id");
    t.deviceId = r.requiredText("device_id");
    t.subject = r.text("subject");
    t.category = r.text("category");
    t.status = r.text("status", QStringLiteral("open"));
    t.priority = r.optionalText("priority");
    t.aiSessionId = r.optionalText("ai_session_id");
    t.createdAt = r.optionalText("created_at");
    t.updatedAt = r.optionalText("updated_at");
    t.messages = r.optionalList<MessageResponse>("messages");
    return t;
}

SessionListResponse SessionListResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "SessionListResponse");
    return {r.requiredText("id"), r.text("title"), r.text("status", QStringLiteral("active")), r.optionalText("created_at"),
            r.text("updated_at")};
}

ChatMessageResponse ChatMessageResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "ChatMessageResponse");
    return {r.requiredText("id"), r.optionalText("session_id"), r.text("role"), r.text("content"),
            r.optionalInt("tokens_used"), r.text("created_at")};
}

SessionResponse SessionResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "SessionResponse");
    SessionResponse s;
    s.id = r.requiredText("id");
    s.deviceId = r.requiredText("device_id");
    s.title = r.text("title");
    s.status = r.text("status", QStringLiteral("active"));
    s.createdAt = r.text("created_at");
    s.updatedAt = r.optionalText("updated_at");
    s.messages = r.optionalList<ChatMessageResponse>("messages");
    return s;
}

ChatResponse ChatResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "ChatResponse");
    return {ChatMessageResponse::fromJson(r.value("user_message")), ChatMessageResponse::fromJson(r.value("assistant_message"))};
}

EscalationResponse EscalationResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "EscalationResponse");
    return {SessionResponse::fromJson(r.value("session")), r.optionalText("ticket_id")};
}

CrashResponse CrashResponse::fromJson(const QJsonValue& json)
{
    Reader r(json, "CrashResponse");
    return {r.requiredText("id"),         r.requiredText("device_id"), r.optionalText("stack_trace"),
            r.optionalText("error_message"), r.optionalText("app_version"), r.optionalText("os"),
            r.optionalText("os_version"), r.optionalText("severity"),   r.optionalText("created_at")};
}

} // namespace tarvo

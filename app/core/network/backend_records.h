/*
 * Holds the plain value types that backend answers are turned into, so the rest of the program
 * works with typed fields instead of raw JSON. Each record has a static fromJson that takes one
 * JSON value, and listFromJson applies it across an array. BackendService wraps the records in its
 * results, while AppUpdateOfferHolder keeps an UpdateCheckResponse and relies on its equality. The
 * records nest by value: a ticket or session can carry its messages, and an escalation carries a
 * whole session.
 */
#pragma once

#include "core/network/network_errors.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tarvo {

// The answer formats of the maker's backend. Required keys must hold their type; keys with a
// default or optional keys may be missing or null; any other type fails the whole read.

struct FeatureFlagResponse {
    QString key;
    bool enabled = false;
    // An empty optional and an optional holding empty text are different values, also to
    // operator==, so test for presence before reading the text.
    std::optional<QString> minAppVersion;
    std::optional<QString> metadata;
    bool operator==(const FeatureFlagResponse&) const = default;
    static FeatureFlagResponse fromJson(const QJsonValue& json);
};

struct RemoteConfigResponse {
    QString key;
    QString value;
    // The record keeps value as text whatever type is named here; converting it is left to the
    // reader of the record.
    QString valueType = QStringLiteral("string");
    bool operator==(const RemoteConfigResponse&) const = default;
    static RemoteConfigResponse fromJson(const QJsonValue& json);
    // This is the one record with a way back to JSON; the others are only read.
    QJsonObject toJson() const;
};

struct AnnouncementResponse {
    QString id;
    QString title;
    QString content;
    QString type = QStringLiteral("info");
    // Times stay as text, here and in the other records. Equality therefore compares spelling:
    // 10:00Z and 10:00:00Z count as different.
    std::optional<QString> startsAt;
    std::optional<QString> expiresAt;
    std::optional<QString> createdAt;
    bool operator==(const AnnouncementResponse&) const = default;
    static AnnouncementResponse fromJson(const QJsonValue& json);
};

struct UpdateCheckResponse {
    bool updateAvailable = false;
    bool authoritative = false;
    std::optional<QString> latestVersion;
    QString currentVersion;
    bool isMandatory = false;
    std::optional<QString> releaseNotes;
    std::optional<QString> downloadUrl;
    // 64 bits wide because a size such as 3000000000 bytes would not fit a 32-bit int, which ends
    // at 2147483647.
    std::optional<qint64> fileSize;
    std::optional<QString> checksum;
    std::optional<QString> publishedAt;
    // Release notes by language code; the backend does not fill it, the version-file check does.
    std::optional<QMap<QString, QString>> changelogs;
    // AppUpdateOfferHolder::setOffer uses this to drop a repeated offer. Every field counts, so a
    // change in the release notes alone still emits offerChanged.
    bool operator==(const UpdateCheckResponse&) const = default;
    static UpdateCheckResponse fromJson(const QJsonValue& json);

    // An update with a version, an https download address and a 64-digit SHA-256.
    bool hasValidArtifactMetadata() const;
    std::optional<QString> localizedNotesFor(const QString& locale) const;
    std::optional<QString> notesFor(const QString& locale) const;
};

struct HeartbeatResponse {
    QString serverTime;
    bool operator==(const HeartbeatResponse&) const = default;
    static HeartbeatResponse fromJson(const QJsonValue& json);
};

struct RegisterResponse {
    QString deviceId;
    QString apiKey;
    bool isNew = false;
    bool operator==(const RegisterResponse&) const = default;
    static RegisterResponse fromJson(const QJsonValue& json);
};

struct TicketListResponse {
    QString id;
    QString subject;
    QString category;
    QString status = QStringLiteral("open");
    std::optional<QString> priority;
    std::optional<QString> createdAt;
    QString updatedAt;
    bool operator==(const TicketListResponse&) const = default;
    static TicketListResponse fromJson(const QJsonValue& json);
};

// Stands before TicketResponse because that record holds a list of these and its defaulted
// equality needs the complete type.
struct MessageResponse {
    QString id;
    QString senderType;
    std::optional<QString> senderId;
    QString content;
    QString createdAt;
    bool operator==(const MessageResponse&) const = default;
    static MessageResponse fromJson(const QJsonValue& json);
};

struct TicketResponse {
    QString id;
    QString deviceId;
    QString subject;
    QString category;
    QString status = QStringLiteral("open");
    std::optional<QString> priority;
    std::optional<QString> aiSessionId;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    // No value means the answer carried no messages, while an empty list means it carried an array
    // without elements.
    std::optional<QList<MessageResponse>> messages;
    bool operator==(const TicketResponse&) const = default;
    static TicketResponse fromJson(const QJsonValue& json);
};

struct SessionListResponse {
    QString id;
    QString title;
    QString status = QStringLiteral("active");
    std::optional<QString> createdAt;
    // The list form requires updatedAt and may lack createdAt; SessionResponse has it the other
    // way round.
    QString updatedAt;
    bool operator==(const SessionListResponse&) const = default;
    static SessionListResponse fromJson(const QJsonValue& json);
};

struct ChatMessageResponse {
    QString id;
    std::optional<QString> sessionId;
    QString role;
    QString content;
    std::optional<qint64> tokensUsed;
    QString createdAt;
    bool operator==(const ChatMessageResponse&) const = default;
    static ChatMessageResponse fromJson(const QJsonValue& json);
};

struct SessionResponse {
    QString id;
    QString deviceId;
    QString title;
    QString status = QStringLiteral("active");
    QString createdAt;
    std::optional<QString> updatedAt;
    std::optional<QList<ChatMessageResponse>> messages;
    bool operator==(const SessionResponse&) const = default;
    static SessionResponse fromJson(const QJsonValue& json);
};

// Both halves of one exchange, held by value, so neither can be absent once the record has been
// read.
struct ChatResponse {
    ChatMessageResponse userMessage;
    ChatMessageResponse assistantMessage;
    bool operator==(const ChatResponse&) const = default;
    static ChatResponse fromJson(const QJsonValue& json);
};

struct EscalationResponse {
    SessionResponse session;
    // Check for a value before passing it to BackendService::getTicket; an escalation can be
    // answered without one.
    std::optional<QString> ticketId;
    bool operator==(const EscalationResponse&) const = default;
    static EscalationResponse fromJson(const QJsonValue& json);
};

struct CrashResponse {
    QString id;
    QString deviceId;
    std::optional<QString> stackTrace;
    std::optional<QString> errorMessage;
    std::optional<QString> appVersion;
    std::optional<QString> os;
    std::optional<QString> osVersion;
    std::optional<QString> severity;
    std::optional<QString> createdAt;
    bool operator==(const CrashResponse&) const = default;
    static CrashResponse fromJson(const QJsonValue& json);
};

// A JSON array read element by element as the record; anything else is a format error.
template <class T>
QList<T> listFromJson(const QJsonValue& json)
{
    // Null and a missing value fail here too, so a lost list is never mistaken for an empty one.
    if (!json.isArray())
        throw FormatException(QStringLiteral("Expected a list"));
    // An empty array gives an empty list. If the third of five elements throws, the two already
    // read are discarded with it and the caller gets no partial list.
    QList<T> out;
    for (const QJsonValue& element : json.toArray())
        out.append(T::fromJson(element));
    return out;
}

} // namespace tarvo

// Answers of the maker's backend: registration, remote configuration, flags, announcements,
// update offers, tickets and the assistant. Any JSON reads into a record or a clear error.
#include "core/network/backend_records.h"
#include "fuzz_support.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <exception>

using namespace tarvo;

// Parses the input as JSON once and hands the same value to each record reader in turn, dropping
// what they return. A reader passes by returning or by throwing a std::exception; anything else it
// throws escapes and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytes(data, size));
    // Text that does not parse gives a null document, whose object() is empty, so the readers then
    // get {} and must cope with every field being absent.
    const QJsonValue json = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    // Each call has its own try block, so one reader's refusal does not keep the later ones from
    // seeing the input.
    auto read = [&](auto parse) {
        try {
            parse(json);
        } catch (const std::exception&) {
        }
    };
    read([](const QJsonValue& v) { return FeatureFlagResponse::fromJson(v); });
    read([](const QJsonValue& v) { return RemoteConfigResponse::fromJson(v); });
    read([](const QJsonValue& v) { return AnnouncementResponse::fromJson(v); });
    read([](const QJsonValue& v) { return UpdateCheckResponse::fromJson(v); });
    read([](const QJsonValue& v) { return HeartbeatResponse::fromJson(v); });
    read([](const QJsonValue& v) { return RegisterResponse::fromJson(v); });
    read([](const QJsonValue& v) { return TicketListResponse::fromJson(v); });
    read([](const QJsonValue& v) { return MessageResponse::fromJson(v); });
    read([](const QJsonValue& v) { return TicketResponse::fromJson(v); });
    read([](const QJsonValue& v) { return SessionListResponse::fromJson(v); });
    read([](const QJsonValue& v) { return ChatMessageResponse::fromJson(v); });
    read([](const QJsonValue& v) { return SessionResponse::fromJson(v); });
    read([](const QJsonValue& v) { return ChatResponse::fromJson(v); });
    read([](const QJsonValue& v) { return EscalationResponse::fromJson(v); });
    read([](const QJsonValue& v) { return CrashResponse::fromJson(v); });
    return 0;
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tarvo {

// The frames a later start sends to the running instance over its local socket: a four-letter
// tag, the payload length as a 32-bit big-endian number, then the payload. "TRVO" carries a link
// (its UTF-8 bytes and one NUL); "TRVA" asks the instance to come forward and carries the
// desktop's activation token (its bytes and one NUL). The instance answers one byte: 1 taken, 0
// refused.
namespace handoff {

inline constexpr char kLinkTag[4] = {'T', 'R', 'V', 'O'};
inline constexpr char kActivateTag[4] = {'T', 'R', 'V', 'A'};
inline constexpr int kHeaderBytes = 8;
// Largest payload, NUL included; checked before any of the payload is read.
inline constexpr quint32 kMaxPayloadBytes = 16384;
inline constexpr int kDeadlineMs = 2000;
inline constexpr int kMaxPendingLinks = 64;

enum class Tag { link, activate, unknown };

Tag tagOf(const QByteArray& header);
// The payload length of a header, or nothing when it lies outside what the tag allows (a link
// needs at least one byte and its NUL; an activation at least its NUL).
std::optional<quint32> payloadLength(const QByteArray& header);

QByteArray encodeFrame(const char (&tag)[4], const QByteArray& payload);
QByteArray linkFrame(const QByteArray& linkUtf8);
QByteArray activateFrame(const QByteArray& token);

// The link a "TRVO" payload carries, or nothing when it is refused: no final NUL, a NUL inside,
// not UTF-8, or not of the scheme (ASCII case ignored; the link is kept as it arrived).
std::optional<QString> acceptLinkPayload(const QByteArray& payload, const QString& scheme);
// The token of a "TRVA" payload (empty when none was given), or nothing when malformed.
std::optional<QByteArray> acceptActivatePayload(const QByteArray& payload);

// True when text starts with "<scheme>://", ASCII case ignored on both sides.
bool hasSchemePrefix(const QByteArray& text, const QString& scheme);
// The first argument that is a link of the scheme; empty when there is none.
QByteArray pendingLink(const QList<QByteArray>& arguments, const QString& scheme);
// An argument as UTF-8 text; one that is not valid UTF-8 becomes empty and can never be a link.
QByteArray strictUtf8(const QByteArray& argument);

} // namespace handoff

} // namespace tarvo

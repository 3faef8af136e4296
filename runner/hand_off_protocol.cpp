/*
 * Builds and checks the frames in which one start of the program hands a link or an activation
 * token to another. A frame is a four-byte tag, a big-endian length and a payload ending in NUL. A
 * reader first passes the header to payloadLength, then the payload to the accept function for its
 * tag; each refuses bad input with an empty optional.
 */
#include "hand_off_protocol.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>

namespace tarvo::handoff {

Tag tagOf(const QByteArray& header)
{
    // The comparisons below read four bytes, so a shorter header must stop here.
    if (header.size() < 4)
        return Tag::unknown;
    if (std::memcmp(header.constData(), kLinkTag, 4) == 0)
        return Tag::link;
    if (std::memcmp(header.constData(), kActivateTag, 4) == 0)
        return Tag::activate;
    return Tag::unknown;
}

std::optional<quint32> payloadLength(const QByteArray& header)
{
    if (header.size() < kHeaderBytes)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(header.constData() + 4);
    const Tag tag = tagOf(header);
    // A link needs at least one character and its NUL, an activation only the NUL, as its token
    // may be empty. Zero marks an unknown tag, which is refused whatever its length.
    const quint32 minimum = tag == Tag::link ? 2 : tag == Tag::activate ? 1 : 0;
    if (minimum == 0 || length < minimum || length > kMaxPayloadBytes)
        return std::nullopt;
    return length;
}

QByteArray encodeFrame(const char (&tag)[4], const QByteArray& payload)
{
    QByteArray frame(kHeaderBytes, '\0');
    std::memcpy(frame.data(), tag, 4);
    qToBigEndian<quint32>(quint32(payload.size()), frame.data() + 4);
    return frame + payload;
}

// The closing NUL counts in the length: a link of 20 bytes gives a payload of 21.
QByteArray linkFrame(const QByteArray& linkUtf8) { return encodeFrame(kLinkTag, linkUtf8 + QByteArray(1, '\0')); }

QByteArray activateFrame(const QByteArray& token) { return encodeFrame(kActivateTag, token + QByteArray(1, '\0')); }

bool hasSchemePrefix(const QByteArray& text, const QString& scheme)
{
    const QByteArray prefix = scheme.toLatin1() + "://";
    if (text.size() < prefix.size())
        return false;
    return qstrnicmp(text.constData(), prefix.constData(), prefix.size()) == 0;
}

QByteArray strictUtf8(const QByteArray& argument)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is converted to QString, so hasError has to be asked
    // after this line. Stateless makes a sequence cut off at the end an error as well.
    const QString text = decoder(argument);
    if (decoder.hasError())
        return {};
    return argument;
}

// The first match wins and is returned unchanged; its encoding is not checked here.
QByteArray pendingLink(const QList<QByteArray>& arguments, const QString& scheme)
{
    for (const QByteArray& argument : arguments)
        if (hasSchemePrefix(argument, scheme))
            return argument;
    return {};
}

std::optional<QString> acceptLinkPayload(const QByteArray& payload, const QString& scheme)
{
    // The size test comes first because back() must not be called on an empty array.
    if (payload.size() < 2 || payload.size() > qsizetype(kMaxPayloadBytes) || payload.back() != '\0')
        return std::nullopt;
    const QByteArray text = payload.left(payload.size() - 1);
    // The closing NUL is already cut off, so one found here lies inside the link.
    if (text.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString link = decoder(text);
    if (decoder.hasError() || !hasSchemePrefix(text, scheme))
        return std::nullopt;
    return link;
}

// An empty token is a valid result and differs from nullopt, which means the payload was refused.
std::optional<QByteArray> acceptActivatePayload(const QByteArray& payload)
{
    if (payload.isEmpty() || payload.size() > qsizetype(kMaxPayloadBytes) || payload.back() != '\0')
        return std::nullopt;
    const QByteArray token = payload.left(payload.size() - 1);
    // A token is printable ASCII; anything else is not a token the desktop issued.
    for (const char c : token)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e)
            return std::nullopt;
    return token;
}

} // namespace tarvo::handoff

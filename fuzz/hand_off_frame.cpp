// The frames a second start sends the running instance over its local socket, read the way the
// instance reads them: the header's tag and length first, then exactly that many payload bytes. A
// link or token that is taken carries no NUL, keeps its scheme and encodes back to the same frame.
#include "fuzz_support.h"
#include "hand_off_protocol.h"

#include <QList>

#include <cstdlib>

using namespace tarvo;

namespace {

const QString kScheme = QStringLiteral("tarvo");

void checkFrame(const QByteArray& stream)
{
    const QByteArray header = stream.left(handoff::kHeaderBytes);
    const handoff::Tag tag = handoff::tagOf(header);
    const std::optional<quint32> length = handoff::payloadLength(header);
    if (tag == handoff::Tag::unknown && length)
        std::abort();
    if (!length || stream.size() < handoff::kHeaderBytes + qsizetype(*length))
        return;
    if (*length > handoff::kMaxPayloadBytes)
        std::abort();
    const QByteArray payload = stream.mid(handoff::kHeaderBytes, *length);
    const QByteArray frame = stream.left(handoff::kHeaderBytes + qsizetype(*length));
    if (tag == handoff::Tag::link) {
        const std::optional<QString> link = handoff::acceptLinkPayload(payload, kScheme);
        if (!link)
            return;
        const QByteArray bytes = link->toUtf8();
        if (bytes.contains('\0') || !handoff::hasSchemePrefix(bytes, kScheme) || handoff::linkFrame(bytes) != frame)
            std::abort();
        return;
    }
    const std::optional<QByteArray> token = handoff::acceptActivatePayload(payload);
    if (token && (token->contains('\0') || handoff::activateFrame(*token) != frame))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    const QByteArray input = fuzz::bytes(data, size);
    checkFrame(input);
    // The same bytes as launch arguments: the link picked from them is one of them, of the scheme,
    // and valid UTF-8 once filtered.
    QList<QByteArray> arguments;
    for (const QByteArray& argument : input.split('\n'))
        arguments << handoff::strictUtf8(argument);
    const QByteArray pending = handoff::pendingLink(arguments, kScheme);
    if (!pending.isEmpty() && (!arguments.contains(pending) || !handoff::hasSchemePrefix(pending, kScheme)))
        std::abort();
    return 0;
}

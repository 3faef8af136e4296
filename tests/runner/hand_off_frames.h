#pragma once

// Frames as a later start (or anything else on the socket) may send them, for the tests of the
// instance's end in-process and of the real program.
#include <QByteArray>

#include <vector>

namespace tarvo::test {

inline QByteArray frameHeader(const char* tag, quint32 length)
{
    QByteArray bytes(tag, 4);
    bytes.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    return bytes;
}

inline QByteArray rawLinkFrame(const QByteArray& payload) { return frameHeader("TRVO", quint32(payload.size())) + payload; }

struct MalformedFrame {
    const char* name;
    QByteArray frame;
};

// Every kind of frame the running instance refuses, while it goes on taking good ones.
inline std::vector<MalformedFrame> malformedFrames()
{
    const QByteArray longest = "tarvo://" + QByteArray(16383 - 8, 'a');
    return {
        {"cbData 1", frameHeader("TRVO", 1) + QByteArray(1, '\0')},
        {"cbData 16,385", frameHeader("TRVO", 16385) + longest + "a" + QByteArray(1, '\0')},
        {"wrong tag", frameHeader("TRVX", 10) + "tarvo://a\0"_qba},
        {"no final NUL", rawLinkFrame("tarvo://abc")},
        {"NUL inside", rawLinkFrame("tarvo://a\0b\0"_qba)},
        {"bad UTF-8", rawLinkFrame("tarvo://\xff\xfe\0"_qba)},
        {"other scheme", rawLinkFrame("https://example.test/\0"_qba)},
        {"1 MiB of garbage", QByteArray(1 << 20, '\x5a')},
    };
}

} // namespace tarvo::test

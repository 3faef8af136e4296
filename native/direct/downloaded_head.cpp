#include "direct/downloaded_head.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fcntl.h>
#include <unistd.h>

namespace tarvo::native {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Valid UTF-8 throughout (a character cut at the head's end allowed), no control characters but
// line breaks, tabs and form feeds. Every binary media format has such bytes in its first
// kilobyte (box sizes, frame headers, chunk lengths).
bool isText(std::string_view head)
{
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') || byte == 0x7F)
            return false;
    }
    std::size_t i = 0;
    while (i < head.size()) {
        const auto byte = static_cast<unsigned char>(head[i]);
        std::size_t length = 1;
        if (byte >= 0x80) {
            if (byte >= 0xC2 && byte <= 0xDF)
                length = 2;
            else if (byte >= 0xE0 && byte <= 0xEF)
                length = 3;
            else if (byte >= 0xF0 && byte <= 0xF4)
                length = 4;
            else
                return false;
            if (i + length > head.size())
                return true; // cut by the head's end
            for (std::size_t k = 1; k < length; ++k)
                if ((static_cast<unsigned char>(head[i + k]) & 0xC0) != 0x80)
                    return false;
            const auto second = static_cast<unsigned char>(head[i + 1]);
            // Overlong forms, surrogates and code points past U+10FFFF are not text.
            if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second >= 0xA0) ||
                (byte == 0xF0 && second < 0x90) || (byte == 0xF4 && second >= 0x90))
                return false;
            // U+FFFD itself is what a decoder writes for broken bytes: not taken as text.
            if (byte == 0xEF && second == 0xBF && static_cast<unsigned char>(head[i + 2]) == 0xBD)
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace

HeadKind classifyHead(std::string_view head)
{
    head = head.substr(0, kHeadBytes);
    std::string_view trimmed = head;
    if (startsWith(trimmed, "\xEF\xBB\xBF"))
        trimmed.remove_prefix(3);
    while (!trimmed.empty() && (trimmed[0] == ' ' || trimmed[0] == '\t' || trimmed[0] == '\r' || trimmed[0] == '\n'))
        trimmed.remove_prefix(1);
    if (trimmed.empty())
        return HeadKind::empty;
    if (!isText(head))
        return HeadKind::media;
    const std::string low = lower(trimmed);
    static constexpr std::array<std::string_view, 16> kHtmlStarts{
        "<!doctype html", "<html", "<head", "<body", "<meta", "<title", "<script", "<div",
        "<p>",            "<p ",   "<a ",   "<br",   "<table", "<form", "<link",  "<style"};
    for (std::string_view start : kHtmlStarts)
        if (startsWith(low, start))
            return HeadKind::htmlDocument;
    // An SVG is an image, even with an XML declaration before it.
    if (low.find("<svg") != std::string::npos)
        return HeadKind::media;
    if (startsWith(low, "<!--") || startsWith(low, "<?xml") || startsWith(low, "<!doctype"))
        return low.find("<html") != std::string::npos ? HeadKind::htmlDocument : HeadKind::xmlDocument;
    if (low.size() > 1 && low[0] == '<' && std::isalpha(static_cast<unsigned char>(low[1])))
        return HeadKind::xmlDocument;
    // Only the head is read, so the object may be cut: readable text opening a bracket is enough.
    if (trimmed[0] == '{' || trimmed[0] == '[')
        return HeadKind::jsonDocument;
    return HeadKind::text;
}

bool namesDocument(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    std::string name = lower(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1));
    // A partial file ("name.json.XXXXXX.part") is named for the file it becomes.
    const bool partial = name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0;
    if (partial)
        name.resize(name.size() - 5);
    static constexpr std::array<std::string_view, 16> kDocuments{"html", "htm", "xhtml", "xml", "json", "txt",
                                                                 "md",   "csv", "pdf",   "epub", "srt", "vtt",
                                                                 "ass",  "ssa", "lrc",   "ttml"};
    for (int segment = 0; segment < (partial ? 2 : 1); ++segment) {
        const auto dot = name.find_last_of('.');
        if (dot == std::string::npos || dot == 0)
            return false;
        const std::string_view suffix = std::string_view(name).substr(dot + 1);
        if (std::find(kDocuments.begin(), kDocuments.end(), suffix) != kDocuments.end())
            return true;
        name.resize(dot);
    }
    return false;
}

std::optional<std::string> headRejection(const std::string& path)
{
    std::string head(kHeadBytes, '\0');
    std::size_t got = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        while (got < head.size()) {
            const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        ::close(fd);
    }
    head.resize(got);
    const HeadKind kind = classifyHead(head);
    if (kind == HeadKind::media || (kind != HeadKind::empty && namesDocument(path)))
        return std::nullopt;
    switch (kind) {
    case HeadKind::empty: return "the server sent an empty file instead of the media";
    case HeadKind::htmlDocument: return "the server sent a web page instead of the media";
    case HeadKind::xmlDocument: return "the server sent an XML document instead of the media";
    case HeadKind::jsonDocument: return "the server sent a JSON response instead of the media (an error answer)";
    case HeadKind::text: return "the server sent a text instead of the media";
    case HeadKind::media: break;
    }
    return std::nullopt;
}

} // namespace tarvo::native

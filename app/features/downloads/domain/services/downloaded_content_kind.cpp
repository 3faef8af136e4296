/*
 * Judges from a file's first kilobyte whether it holds media or some other answer from a server.
 * classifyFile reads the head and hands it to classify, which rules out empty and binary content
 * first and then tells the kinds of text apart by how they begin. rejectionReason combines that
 * result with the file name, so a document that was asked for by name is accepted. The order of
 * the tests in classify matters, since several of them would match the same input.
 */
#include "features/downloads/domain/services/downloaded_content_kind.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <cctype>

namespace tarvo::DownloadedContent {

namespace {

QByteArray withoutLeadingWhitespace(QByteArray bytes)
{
    // The byte order mark has to go first, as it stands before any whitespace and would otherwise
    // hide the opening tag or bracket from the prefix tests.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    qsizetype i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.mid(i);
}

// Readable text throughout: valid UTF-8 (a character cut at the end of the head is allowed) with
// no control characters but line breaks and tabs. Every binary media format has such bytes in
// its first kilobyte (box sizes, frame headers, chunk lengths).
bool isText(const QByteArray& head)
{
    for (const char c : head) {
        // Plain char may be signed, in which case bytes from 0x80 up would be negative and pass
        // for control characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') || byte == 0x7F)
            return false;
    }
    QByteArray whole = head;
    // Drop a multi-byte character that the head's end cut in two.
    qsizetype end = whole.size();
    // A UTF-8 character has at most four bytes, so a cut one leaves at most three behind. With a
    // head ending in E2 82, the first step skips the continuation byte 82, the second finds E2,
    // which announces three bytes where two are present, and both are dropped. With E2 82 AC the
    // character is complete and stays.
    for (qsizetype back = 1; back <= 3 && back <= whole.size(); ++back) {
        const auto byte = static_cast<unsigned char>(whole[whole.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        if (byte >= 0xC0) {
            const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            if (length > back)
                end = whole.size() - back;
        }
        // Reached at an ASCII byte or a lead byte, where the last character begins; looking
        // further back would examine characters that are already complete.
        break;
    }
    whole.truncate(end);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(whole);
    return !decoder.hasError() && !decoded.contains(QChar::ReplacementCharacter);
}

} // namespace

DownloadedContentKind classify(const QByteArray& head)
{
    const QByteArray trimmed = withoutLeadingWhitespace(head.left(kHeadBytes));
    // A file of nothing but whitespace, or just a byte order mark, counts as empty too.
    if (trimmed.isEmpty())
        return DownloadedContentKind::empty;
    // The untrimmed head is tested, before any markup test, so binary data that happens to contain
    // a tag name is still media.
    if (!isText(head.left(kHeadBytes)))
        return DownloadedContentKind::media;
    const QByteArray lower = trimmed.toLower();
    // "<p" and "<a" carry a closing bracket or a space so that longer names such as "<param" or
    // "<abbr" do not match. The entries are in lower case because they are compared with the
    // lower-cased head.
    static const QByteArray kHtmlStarts[] = {"<!doctype html", "<html", "<head", "<body", "<meta", "<title", "<script",
                                             "<div", "<p>", "<p ", "<a ", "<br", "<table", "<form", "<link", "<style"};
    for (const QByteArray& start : kHtmlStarts)
        if (lower.startsWith(start))
            return DownloadedContentKind::htmlDocument;
    // An SVG is an image, even with an XML declaration before it.
    if (lower.contains("<svg"))
        return DownloadedContentKind::media;
    // These openings are shared by XHTML pages and plain XML, so the rest of the head is searched
    // for an html tag to decide. A page starting with "<!doctype html" has already returned above.
    if (lower.startsWith("<!--") || lower.startsWith("<?xml") || lower.startsWith("<!doctype")) {
        if (lower.contains("<html"))
            return DownloadedContentKind::htmlDocument;
        return DownloadedContentKind::xmlDocument;
    }
    // A letter must follow the bracket: "<rss" is taken for XML, while "<3 thanks" goes on to end
    // as text.
    if (lower.startsWith('<') && lower.size() > 1 && std::isalpha(static_cast<unsigned char>(lower[1])))
        return DownloadedContentKind::xmlDocument;
    // Only the head is read, so the object may be cut: readable text opening a bracket is enough.
    if (trimmed.startsWith('{') || trimmed.startsWith('['))
        return DownloadedContentKind::jsonDocument;
    return DownloadedContentKind::text;
}

DownloadedContentKind classifyFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened is reported as empty, which rejectionReason then turns into a
    // rejection.
    if (!file.open(QIODevice::ReadOnly))
        return DownloadedContentKind::empty;
    return classify(file.read(kHeadBytes));
}

bool namesDocument(const QString& fileName)
{
    static const QSet<QString> kDocuments{
        QStringLiteral("html"), QStringLiteral("htm"),  QStringLiteral("xhtml"), QStringLiteral("xml"),
        QStringLiteral("json"), QStringLiteral("txt"),  QStringLiteral("md"),    QStringLiteral("csv"),
        QStringLiteral("pdf"),  QStringLiteral("epub"), QStringLiteral("srt"),   QStringLiteral("vtt"),
        QStringLiteral("ass"),  QStringLiteral("ssa"),  QStringLiteral("lrc"),   QStringLiteral("ttml"),
    };
    // The suffix is what follows the last dot, compared without regard to case, so "Page.HTML" is
    // a document and "notes.txt.mp4" is not.
    return kDocuments.contains(QFileInfo(fileName).suffix().toLower());
}

std::optional<QString> rejectionReason(const QString& path)
{
    const DownloadedContentKind kind = classifyFile(path);
    if (kind == DownloadedContentKind::media)
        return std::nullopt;
    // An empty file is refused even when its name asks for a document, because there is nothing in
    // it to deliver.
    if (kind != DownloadedContentKind::empty && namesDocument(path))
        return std::nullopt;
    switch (kind) {
    case DownloadedContentKind::empty: return QStringLiteral("The server sent an empty file instead of the media");
    case DownloadedContentKind::htmlDocument: return QStringLiteral("The server sent a web page instead of the media");
    case DownloadedContentKind::xmlDocument: return QStringLiteral("The server sent an XML document instead of the media");
    case DownloadedContentKind::jsonDocument:
        return QStringLiteral("The server sent a JSON response instead of the media (an error answer)");
    case DownloadedContentKind::text: return QStringLiteral("The server sent a text instead of the media");
    // Media has already returned above; the case is listed so that the switch covers each kind.
    case DownloadedContentKind::media: break;
    }
    return std::nullopt;
}

} // namespace tarvo::DownloadedContent

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tarvo {

// What a finished file holds, read from its first bytes. A server that answers a media link with
// a web page, an error object or a short text still gives a "successful" file: this tells it
// apart from media before it completes a download.
enum class DownloadedContentKind {
    media,
    empty,
    htmlDocument,
    xmlDocument,
    jsonDocument,
    text,
};

namespace DownloadedContent {

// How many leading bytes the judgement reads.
inline constexpr qint64 kHeadBytes = 1024;

DownloadedContentKind classify(const QByteArray& head);
// The file's first bytes judged; empty when the file cannot be read.
DownloadedContentKind classifyFile(const QString& path);
// Whether the file's own name asks for a page, a document or a text (an .html, .json, .txt, .pdf,
// a subtitle): those are what was wanted, whatever they hold.
bool namesDocument(const QString& fileName);
// Why the file is no media result, or none when it is one (or was asked for as a document).
std::optional<QString> rejectionReason(const QString& path);

} // namespace DownloadedContent

} // namespace tarvo

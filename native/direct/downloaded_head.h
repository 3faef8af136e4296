#pragma once
// What the first bytes of a finished transfer hold. A server may answer a media link with a web
// page, an error object or a short text under any content type (or none): the body itself tells
// such an answer from media, the same judgement the app makes of the files gallery-dl leaves.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::native {

enum class HeadKind { media, empty, htmlDocument, xmlDocument, jsonDocument, text };

inline constexpr std::size_t kHeadBytes = 1024;

HeadKind classifyHead(std::string_view head);
// Whether the file's own name asks for a page, a document or a text (.html, .json, .txt, .pdf, a
// subtitle): those are what was wanted, whatever they hold. A partial file counts by the name it
// is to get.
bool namesDocument(const std::string& path);
// Why the file at path is no media result (none when it is one, or was asked for as a document).
std::optional<std::string> headRejection(const std::string& path);

} // namespace tarvo::native

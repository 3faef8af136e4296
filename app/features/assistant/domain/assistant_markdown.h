#pragma once

#include <QList>
#include <QString>

namespace tarvo {

// The only formatting an assistant reply may carry. Everything else (markup, links, images,
// headings) stays literal text, so nothing the backend sends is ever interpreted.
enum class AssistantRunKind { plain, strong, emphasis, code };

struct AssistantRun {
    AssistantRunKind kind = AssistantRunKind::plain;
    QString text;
    bool operator==(const AssistantRun&) const = default;
};

// Splits a reply into runs: **strong**, *emphasis* (not opened by "*." or "**", and a backslash
// before a single asterisk keeps it literal), `code`, and plain text; no formatted run crosses a
// line and runs do not nest.
QList<AssistantRun> parseAssistantMarkdown(const QString& text);

} // namespace tarvo

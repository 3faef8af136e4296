/*
 * Cuts a reply into formatted and plain runs in one pass from left to right. At each mark
 * parseAssistantMarkdown asks assistantCloser for a partner. With one, it appends the inner text
 * without its marks and jumps past it; without one, the mark falls through to plain text.
 */
#include "features/assistant/domain/assistant_markdown.h"

namespace tarvo {

namespace {

bool assistantLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

// The end of the shortest inner run (at least one character, no line break) starting at `from`
// that is followed by `closer`; -1 when there is none.
qsizetype assistantCloser(const QString& text, qsizetype from, const QString& closer, bool singleAsteriskRules)
{
    // Starting one past `from` rules out an empty run: in "****" the search finds no closer and
    // all four asterisks stay literal.
    for (qsizetype j = from + 1; j + closer.size() <= text.size(); ++j) {
        if (assistantLineBreak(text[j - 1]))
            return -1;
        if (QStringView(text).mid(j, closer.size()) != closer)
            continue;
        // An asterisk after a backslash does not close the run; the backslash itself stays in the
        // text.
        if (singleAsteriskRules && text[j - 1] == u'\\')
            continue;
        return j;
    }
    return -1;
}

void assistantAppend(QList<AssistantRun>& runs, AssistantRunKind kind, const QString& text)
{
    // Only plain text is joined. Neighbouring code runs stay apart, so each can become its own
    // chip.
    if (kind == AssistantRunKind::plain && !runs.isEmpty() && runs.last().kind == AssistantRunKind::plain)
        runs.last().text += text;
    else
        runs.append({kind, text});
}

} // namespace

QList<AssistantRun> parseAssistantMarkdown(const QString& text)
{
    static const QString strong = QStringLiteral("**");
    static const QString asterisk = QStringLiteral("*");
    static const QString backquote = QStringLiteral("`");
    QList<AssistantRun> runs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        // Double asterisks are tried before single ones. "**bold**" finds its closer at 6, yields
        // the four characters from 2 and goes on at 8.
        if (c == u'*' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = assistantCloser(text, i + 2, strong, false);
            if (end >= 0) {
                assistantAppend(runs, AssistantRunKind::strong, text.mid(i + 2, end - i - 2));
                i = end + 2;
                continue;
            }
        }
        if (c == u'*' && (i == 0 || text[i - 1] != u'\\') && i + 1 < n && text[i + 1] != u'.' && text[i + 1] != u'*') {
            const qsizetype end = assistantCloser(text, i + 1, asterisk, true);
            if (end >= 0) {
                assistantAppend(runs, AssistantRunKind::emphasis, text.mid(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
        }
        if (c == u'`') {
            const qsizetype end = assistantCloser(text, i + 1, backquote, false);
            if (end >= 0) {
                assistantAppend(runs, AssistantRunKind::code, text.mid(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
        }
        // Plain text up to the next asterisk or backquote; an unpartnered one is kept as it is.
        qsizetype j = i + 1;
        // The scan starts past the current character, so an unpartnered mark is consumed and the
        // outer loop moves on.
        while (j < n && text[j] != u'*' && text[j] != u'`')
            ++j;
        assistantAppend(runs, AssistantRunKind::plain, text.mid(i, j - i));
        i = j;
    }
    return runs;
}

} // namespace tarvo

#pragma once

#include <QList>
#include <QString>

namespace tarvo {

// One cue; the studio edits its fields in place. Nothing is enforced (a start after the end,
// negative times and empty text can all be held).
struct SubtitleLine {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;
    bool operator==(const SubtitleLine&) const = default;
};

// SRT and WebVTT-style cues, or ASS/SSA events, in start order; what does not read is skipped.
QList<SubtitleLine> parseSubtitles(const QString& text);
// SRT text of the lines in start order, numbered from 1; lines with blank text are left out.
QString serializeSrt(const QList<SubtitleLine>& lines);

} // namespace tarvo

#include "features/converter/domain/services/subtitle_utils.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace tarvo {

namespace {

void sortByStart(QList<SubtitleLine>& lines)
{
    std::stable_sort(lines.begin(), lines.end(),
                     [](const SubtitleLine& a, const SubtitleLine& b) { return a.startMs < b.startMs; });
}

// Subtitle files come from anywhere: every step below reads each character a bounded number of
// times (no pattern that is retried at every position), so a hostile file costs as much as its size.

// A clock token longer than this is not a time; nothing that ever wrote a subtitle file writes one.
constexpr qsizetype kMaxClockLength = 32;
constexpr qsizetype kMaxHourDigits = 9;

struct Digits {
    qint64 value = 0;
    qsizetype count = 0;
};

// The run of ASCII digits at the start of text, taken off it; none when it is empty or longer than max.
std::optional<Digits> takeDigits(QStringView& text, qsizetype max)
{
    Digits digits;
    while (digits.count < text.size() && text[digits.count] >= QLatin1Char('0') && text[digits.count] <= QLatin1Char('9')) {
        if (digits.count == max)
            return std::nullopt;
        digits.value = digits.value * 10 + (text[digits.count].unicode() - '0');
        ++digits.count;
    }
    if (digits.count == 0)
        return std::nullopt;
    text = text.mid(digits.count);
    return digits;
}

bool takeOneOf(QStringView& text, QLatin1String accepted)
{
    if (text.isEmpty() || !accepted.contains(text.front()))
        return false;
    text = text.mid(1);
    return true;
}

// "[h:]mm:ss[,.]f" at the start of the token; what follows the fraction is ignored.
std::optional<qint64> parseClock(QStringView token, bool hoursRequired, qsizetype fractionDigits, qint64 fractionUnit)
{
    if (token.size() > kMaxClockLength)
        return std::nullopt;
    const std::optional<Digits> first = takeDigits(token, kMaxHourDigits);
    if (!first || !takeOneOf(token, QLatin1String(":")))
        return std::nullopt;
    const std::optional<Digits> second = takeDigits(token, 2);
    if (!second || second->count != 2)
        return std::nullopt;
    qint64 hours = 0;
    qint64 minutes = first->value;
    qint64 seconds = second->value;
    if (takeOneOf(token, QLatin1String(":"))) {
        const std::optional<Digits> third = takeDigits(token, 2);
        if (!third || third->count != 2)
            return std::nullopt;
        hours = first->value;
        minutes = second->value;
        seconds = third->value;
    } else if (hoursRequired || first->count != 2) {
        return std::nullopt;
    }
    if (!takeOneOf(token, QLatin1String(",.")))
        return std::nullopt;
    qsizetype digits = 0;
    qint64 fraction = 0;
    for (; digits < fractionDigits; ++digits) {
        if (digits >= token.size() || token[digits] < QLatin1Char('0') || token[digits] > QLatin1Char('9'))
            break;
        fraction = fraction * 10 + (token[digits].unicode() - '0');
    }
    if (digits == 0)
        return std::nullopt;
    for (qsizetype i = digits; i < fractionDigits; ++i)
        fraction *= 10;
    return hours * 3600000 + minutes * 60000 + seconds * 1000 + fraction * fractionUnit;
}

// WebVTT may leave the hours out ("00:01.000"), as ffmpeg writes cues below an hour.
std::optional<qint64> parseSrtTime(QStringView token) { return parseClock(token, false, 3, 1); }
std::optional<qint64> parseAssTime(QStringView token) { return parseClock(token.trimmed(), true, 2, 10); }

// The times beside a cue's arrow: the last word before it and the first after it, so that cue
// settings after the end time ("align:start", "X1:10") are passed over.
std::optional<std::pair<qint64, qint64>> parseTiming(QStringView row)
{
    const qsizetype arrow = row.indexOf(QLatin1String("-->"));
    if (arrow < 0)
        return std::nullopt;
    QStringView before = row.left(arrow).trimmed();
    QStringView after = row.mid(arrow + 3).trimmed();
    qsizetype from = before.size();
    while (from > 0 && !before[from - 1].isSpace() && before.size() - from <= kMaxClockLength)
        --from;
    qsizetype to = 0;
    while (to < after.size() && !after[to].isSpace() && to <= kMaxClockLength)
        ++to;
    const std::optional<qint64> start = parseSrtTime(before.mid(from));
    const std::optional<qint64> end = parseSrtTime(after.left(to));
    if (!start || !end)
        return std::nullopt;
    return std::pair{*start, *end};
}

QList<SubtitleLine> parseSrt(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QList<SubtitleLine> lines;
    // A block is a run of lines that are not blank; its first line with an arrow is its timing.
    QList<QStringView> rows;
    const auto finishBlock = [&lines, &rows] {
        const auto timingRow = std::find_if(rows.cbegin(), rows.cend(),
                                            [](QStringView row) { return row.contains(QLatin1String("-->")); });
        if (timingRow != rows.cend()) {
            if (const auto timing = parseTiming(*timingRow)) {
                QString cue;
                for (auto row = timingRow + 1; row != rows.cend(); ++row) {
                    if (!cue.isEmpty())
                        cue += QLatin1Char('\n');
                    cue += *row;
                }
                lines.append(SubtitleLine{timing->first, timing->second, cue.trimmed()});
            }
        }
        rows.clear();
    };
    for (const QStringView row : QStringView(text).split(QLatin1Char('\n'))) {
        if (row.trimmed().isEmpty())
            finishBlock();
        else
            rows << row;
    }
    finishBlock();
    return lines;
}

// Drops ASS override blocks ("{\i1}"); an opening brace that is never closed stays as text.
QString withoutOverrideBlocks(const QString& cue)
{
    QString out;
    out.reserve(cue.size());
    qsizetype at = 0;
    while (at < cue.size()) {
        const qsizetype open = cue.indexOf(QLatin1Char('{'), at);
        const qsizetype close = open < 0 ? -1 : cue.indexOf(QLatin1Char('}'), open);
        if (close < 0) {
            out += QStringView(cue).mid(at);
            break;
        }
        out += QStringView(cue).mid(at, open - at);
        at = close + 1;
    }
    return out;
}

QList<SubtitleLine> parseAss(QString text)
{
    static const QRegularExpression hardBreak(QStringLiteral(R"(\\[Nn])"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QList<SubtitleLine> lines;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString row = raw.trimmed();
        if (!row.startsWith(QLatin1String("dialogue:"), Qt::CaseInsensitive))
            continue;
        const QStringList fields = row.mid(row.indexOf(QLatin1Char(':')) + 1).split(QLatin1Char(','));
        if (fields.size() < 10)
            continue;
        const auto start = parseAssTime(fields[1]);
        const auto end = parseAssTime(fields[2]);
        if (!start || !end)
            continue;
        QString cue = withoutOverrideBlocks(fields.mid(9).join(QLatin1Char(',')));
        cue.replace(hardBreak, QStringLiteral("\n"));
        lines.append(SubtitleLine{*start, *end, cue.trimmed()});
    }
    return lines;
}

QString srtTime(qint64 ms)
{
    ms = std::max<qint64>(ms, 0);
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

QList<SubtitleLine> parseSubtitles(const QString& text)
{
    const QString lower = text.toLower();
    QList<SubtitleLine> lines;
    if (lower.contains(QLatin1String("[script info]")) || lower.contains(QLatin1String("dialogue:")))
        lines = parseAss(text);
    // A cue that merely says "Dialogue:" makes an SRT file look like ASS; with no event read, its
    // cues are read as SRT rather than the whole file coming back empty.
    if (lines.isEmpty())
        lines = parseSrt(text);
    sortByStart(lines);
    return lines;
}

QString serializeSrt(const QList<SubtitleLine>& lines)
{
    QList<SubtitleLine> sorted = lines;
    sortByStart(sorted);
    QString out;
    int counter = 1;
    for (const SubtitleLine& line : sorted) {
        const QString text = line.text.trimmed();
        if (text.isEmpty())
            continue;
        out += QString::number(counter++) + QLatin1Char('\n');
        out += srtTime(line.startMs) + QStringLiteral(" --> ") + srtTime(line.endMs) + QLatin1Char('\n');
        out += text + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace tarvo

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

qint64 clockMs(const QRegularExpressionMatch& m, int fractionDigits, qint64 fractionUnit)
{
    QString fraction = m.captured(4);
    while (fraction.size() < fractionDigits)
        fraction += QLatin1Char('0');
    return m.captured(1).toLongLong() * 3600000 + m.captured(2).toLongLong() * 60000 + m.captured(3).toLongLong() * 1000 +
        fraction.toLongLong() * fractionUnit;
}

// WebVTT may leave the hours out ("00:01.000"), as ffmpeg writes cues below an hour.
std::optional<qint64> parseSrtTime(const QString& text)
{
    static const QRegularExpression clock(QStringLiteral(R"((?:(\d+):)?(\d{2}):(\d{2})[,.](\d{1,3}))"));
    const QRegularExpressionMatch m = clock.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return clockMs(m, 3, 1);
}

std::optional<qint64> parseAssTime(const QString& text)
{
    static const QRegularExpression clock(QStringLiteral(R"((\d+):(\d{2}):(\d{2})[.,](\d{1,2}))"));
    const QRegularExpressionMatch m = clock.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return clockMs(m, 2, 10);
}

QList<SubtitleLine> parseSrt(QString text)
{
    static const QRegularExpression blockBreak(QStringLiteral(R"(\n\s*\n)"));
    static const QRegularExpression timing(QStringLiteral(R"((.+?)\s*-->\s*(.+))"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QList<SubtitleLine> lines;
    for (const QString& block : text.split(blockBreak)) {
        QStringList rows;
        for (const QString& row : block.split(QLatin1Char('\n')))
            if (!row.trimmed().isEmpty())
                rows << row;
        const qsizetype at = std::find_if(rows.cbegin(), rows.cend(),
                                          [](const QString& row) { return row.contains(QLatin1String("-->")); }) -
            rows.cbegin();
        if (at >= rows.size())
            continue;
        const QRegularExpressionMatch m = timing.match(rows[at]);
        if (!m.hasMatch())
            continue;
        const auto start = parseSrtTime(m.captured(1));
        const auto end = parseSrtTime(m.captured(2));
        if (!start || !end)
            continue;
        lines.append(SubtitleLine{*start, *end, rows.mid(at + 1).join(QLatin1Char('\n')).trimmed()});
    }
    return lines;
}

QList<SubtitleLine> parseAss(QString text)
{
    static const QRegularExpression overrideBlock(QStringLiteral(R"(\{[^}]*\})"));
    static const QRegularExpression hardBreak(QStringLiteral(R"(\\[Nn])"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QList<SubtitleLine> lines;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString row = raw.trimmed();
        if (!row.toLower().startsWith(QLatin1String("dialogue:")))
            continue;
        const QStringList fields = row.mid(row.indexOf(QLatin1Char(':')) + 1).split(QLatin1Char(','));
        if (fields.size() < 10)
            continue;
        const auto start = parseAssTime(fields[1]);
        const auto end = parseAssTime(fields[2]);
        if (!start || !end)
            continue;
        QString cue = fields.mid(9).join(QLatin1Char(','));
        cue.remove(overrideBlock);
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
    QList<SubtitleLine> lines = lower.contains(QLatin1String("[script info]")) || lower.contains(QLatin1String("dialogue:"))
        ? parseAss(text)
        : parseSrt(text);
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

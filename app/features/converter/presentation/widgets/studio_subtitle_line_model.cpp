#include "features/converter/presentation/widgets/studio_subtitle_line_model.h"

#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

namespace tarvo {

void StudioSubtitleLineModel::setLines(const QList<SubtitleLine>& lines)
{
    if (lines.size() != m_lines.size()) {
        beginResetModel();
        m_lines = lines;
        endResetModel();
        return;
    }
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i] == m_lines[i])
            continue;
        m_lines[i] = lines[i];
        Q_EMIT dataChanged(index(i, 0), index(i, 2), {Qt::DisplayRole});
    }
}

QVariant StudioSubtitleLineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const SubtitleLine& line = m_lines[index.row()];
    switch (index.column()) {
    case 0: return studioSubClock(line.startMs);
    case 1: return studioSubClock(line.endMs);
    // Text goes into a cell as plain text, line breaks shown as a mark.
    default: return QString(line.text).replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
    }
}

QVariant StudioSubtitleLineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const keys[] = {"subtitles.start", "subtitles.end", "subtitles.text"};
    return studioPanelText(QLatin1String(keys[std::clamp(section, 0, 2)]));
}

} // namespace tarvo

/*
 * Presents subtitle lines as table rows with number, timing, duration and text cells, worked out
 * on request from the stored lines. The selected and the active row are kept as plain row numbers
 * beside the lines, and changing one announces just the old and the new row. New lines are
 * compared by position with the stored ones, so an edit that keeps their count repaints only the
 * rows that differ.
 */
#include "features/converter/presentation/widgets/studio_subtitle_line_model.h"

#include "core/theme/app_colors.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace tarvo {

// A changed count resets the model, which makes views drop their own selection and current index;
// with an equal count they keep both. During a reset an active row past the new end is cleared:
// row 9 of 10 becomes -1 when 8 lines arrive.
void StudioSubtitleLineModel::setLines(const QList<SubtitleLine>& lines)
{
    if (lines.size() != m_lines.size()) {
        beginResetModel();
        m_lines = lines;
        if (m_active >= m_lines.size())
            m_active = -1;
        endResetModel();
        return;
    }
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i] == m_lines[i])
            continue;
        m_lines[i] = lines[i];
        Q_EMIT dataChanged(index(i, 0), index(i, columnCount_ - 1));
    }
}

// The new row is stored before the signals go out, because a view may ask data() for colours while
// handling them.
void StudioSubtitleLineModel::setSelected(int row)
{
    if (row == m_selected)
        return;
    const int was = m_selected;
    m_selected = row;
    changedRow(was);
    changedRow(row);
}

void StudioSubtitleLineModel::setActive(int row)
{
    if (row == m_active)
        return;
    const int was = m_active;
    m_active = row;
    changedRow(was);
    changedRow(row);
}

// Rows outside the list are skipped, so -1 can stand for no row: going from -1 to 4 announces row
// 4 alone.
void StudioSubtitleLineModel::changedRow(int row)
{
    if (row >= 0 && row < m_lines.size())
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount_ - 1));
}

// 1500 gives "1.5s" and 40 gives "0.0s"; an end before its start gives a negative figure.
QString StudioSubtitleLineModel::durationText(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1) + QLatin1Char('s');
}

// The pair "\r\n" is replaced first so that it becomes one space; taking "\n" first would leave a
// stray "\r" behind.
QString StudioSubtitleLineModel::rowText(const QString& text)
{
    QString one = text;
    one.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    one.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return one;
}

QVariant StudioSubtitleLineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const SubtitleLine& line = m_lines[index.row()];
    const int row = index.row();
    const AppSemanticColors roles = AppColors::roles();
    const bool emptyText = line.text.trimmed().isEmpty();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case number: return QString::number(row + 1);
        case timing: return studioLeftToRight(studioSubClock(line.startMs) + QStringLiteral(" > ") + studioSubClock(line.endMs));
        case duration: return studioLeftToRight(durationText(line.endMs - line.startMs));
        default: return emptyText ? studioPanelText(QStringLiteral("overlay.emptyCaption")) : rowText(line.text);
        }
    case Qt::ToolTipRole:
        return index.column() == text && !emptyText ? QVariant(line.text) : QVariant();
    case Qt::ForegroundRole:
        if (index.column() == number)
            return QBrush(AppColors::qcolor(row == m_selected ? roles.accent : roles.textSecondary));
        // A line that ends at or before its start, such as 5000 to 5000, shows its duration in the
        // danger colour.
        if (index.column() == duration && line.endMs - line.startMs <= 0)
            return QBrush(AppColors::qcolor(roles.danger));
        if (index.column() == text && !emptyText)
            return QBrush(AppColors::qcolor(roles.textPrimary));
        return QBrush(AppColors::qcolor(roles.textSecondary));
    case Qt::BackgroundRole:
        // Selection is tested first, so a row both selected and active gets the stronger tint; its
        // bar still marks it as active.
        if (row == m_selected)
            return QBrush(AppColors::qcolor(AppColors::withOpacity(roles.accent, 0.14)));
        if (row == m_active)
            return QBrush(AppColors::qcolor(AppColors::withOpacity(roles.accent, 0.06)));
        return {};
    case Qt::FontRole:
        if (index.column() == number) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::DecorationRole:
        // The playing line's small bar before its number.
        if (index.column() == number && row == m_active) {
            QPixmap bar(3, 14);
            bar.fill(AppColors::qcolor(roles.accent));
            return bar;
        }
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == text ? QVariant(int(Qt::AlignVCenter | Qt::AlignLeading)) : QVariant(int(Qt::AlignCenter));
    default: return {};
    }
}

QVariant StudioSubtitleLineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case number: return QStringLiteral("#");
    case timing: return studioPanelText(QStringLiteral("subtitles.colTiming"));
    case duration: return studioPanelText(QStringLiteral("subtitles.colDuration"));
    default: return studioPanelText(QStringLiteral("subtitles.colText"));
    }
}

} // namespace tarvo

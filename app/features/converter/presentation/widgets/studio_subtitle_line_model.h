#pragma once

#include "features/converter/domain/services/subtitle_utils.h"

#include <QAbstractTableModel>

namespace tarvo {

// The open track's lines as the line editor's table shows them: number, timing, length, text,
// with the selected and the playing line marked. A new list of the same length changes only the
// rows that differ, and a new mark only the rows it leaves and reaches; another length lays the
// table out anew.
class StudioSubtitleLineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { number, timing, duration, text, columnCount_ };
    static constexpr int kColumnWidths[] = {24, 116, 52};

    explicit StudioSubtitleLineModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setLines(const QList<SubtitleLine>& lines);
    const QList<SubtitleLine>& lines() const { return m_lines; }
    void setSelected(int row);
    void setActive(int row);
    int selected() const { return m_selected; }
    int active() const { return m_active; }

    // A line's length in seconds with one decimal: 1,240 ms reads 1.2s, -500 ms -0.5s.
    static QString durationText(qint64 ms);
    // The text on one line: its breaks read as blanks.
    static QString rowText(const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columnCount_; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void changedRow(int row);

    QList<SubtitleLine> m_lines;
    int m_selected = -1;
    int m_active = -1;
};

} // namespace tarvo

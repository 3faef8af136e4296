#pragma once

#include "features/converter/domain/services/subtitle_utils.h"

#include <QAbstractTableModel>

namespace tarvo {

// The open track's lines as the line editor's table shows them: start, end, text. A new list of
// the same length changes only the rows that differ; another length lays the table out anew.
class StudioSubtitleLineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StudioSubtitleLineModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setLines(const QList<SubtitleLine>& lines);
    const QList<SubtitleLine>& lines() const { return m_lines; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<SubtitleLine> m_lines;
};

} // namespace tarvo

#pragma once

#include "core/conversion/conversion_job.h"
#include "features/converter/domain/rules/studio_library.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QSet>
#include <QStringList>

namespace tarvo {

// What a library row offers, in the order the row shows its buttons.
enum class StudioLibraryAction { cancel, play, openFolder, retry, more, removeFromList, deleteFile };
// The buttons of a job's row by its status; a completed job split into parts has no Play.
QList<StudioLibraryAction> studioLibraryRowActions(const ConversionJob& job);
// The entries of the row's more menu.
QList<StudioLibraryAction> studioLibraryMoreActions(const ConversionJob& job);
// The row's one-line summary by status.
QString studioLibraryMetaLine(const ConversionJob& job);

// The library's rows: a heading per group, then its jobs. A change that keeps every row where it
// was (a progress tick, a selection) tells only the rows that changed; the rows are laid out again
// only when membership, order or grouping change.
class StudioLibraryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { headerRole = Qt::UserRole + 1, jobIdRole, countRole, selectedRole };

    struct Row {
        bool header = false;
        QString label;
        int count = 0;
        // The job's place in the inputs' list; -1 on a heading.
        int jobIndex = -1;
        bool selected = false;
    };

    struct Inputs {
        QList<ConversionJob> jobs;
        QString search;
        StudioStatusFilter filter = StudioStatusFilter::all;
        StudioGroupBy groupBy = StudioGroupBy::date;
        QSet<QString> selection;
        QDateTime now;
    };

    using QAbstractListModel::QAbstractListModel;

    void setInputs(Inputs inputs);
    const Row& rowAt(int row) const { return m_rows.at(row); }
    // The job of a job row.
    const ConversionJob& jobAt(int row) const { return m_inputs.jobs.at(m_rows.at(row).jobIndex); }
    // The ids that pass the search and the tab, in queue order (before grouping).
    const QStringList& visibleIds() const { return m_visibleIds; }
    int totalCount() const { return int(m_inputs.jobs.size()); }
    // How often the rows were laid out anew; a test's and benchmark's measure of the quiet path.
    int resets() const { return m_resets; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Inputs m_inputs;
    QList<Row> m_rows;
    QStringList m_visibleIds;
    int m_resets = 0;
};

} // namespace tarvo

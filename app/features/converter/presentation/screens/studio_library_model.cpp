/*
 * Turns the job list into the flat rows of the studio library and decides which actions and which
 * detail line a job gets. setInputs filters and groups the jobs, then compares the result with the
 * rows on show: a different sequence resets the model, while the same sequence only repaints the
 * rows that look different. The action and text functions depend on nothing but the job passed in.
 */
#include "features/converter/presentation/screens/studio_library_model.h"

#include "core/l10n/localization.h"

namespace tarvo {

QList<StudioLibraryAction> studioLibraryRowActions(const ConversionJob& job)
{
    switch (job.status) {
    case ConversionStatus::queued:
    case ConversionStatus::probing:
    case ConversionStatus::converting:
        return {StudioLibraryAction::cancel};
    case ConversionStatus::completed:
        // Splitting gives several files, so there is no single one to offer for playing.
        if (job.config.splitInterval)
            return {StudioLibraryAction::openFolder, StudioLibraryAction::more};
        return {StudioLibraryAction::play, StudioLibraryAction::openFolder, StudioLibraryAction::more};
    case ConversionStatus::failed:
        return {StudioLibraryAction::retry, StudioLibraryAction::more};
    // A paused job is treated like a cancelled one, here and in the detail line.
    case ConversionStatus::paused:
    case ConversionStatus::cancelled:
        return {StudioLibraryAction::more};
    }
    // Reached only by a value outside the listed ones; the switch has no default, so a compiler
    // can warn when a new status is not handled.
    return {};
}

QList<StudioLibraryAction> studioLibraryMoreActions(const ConversionJob& job)
{
    QList<StudioLibraryAction> actions;
    if (job.status == ConversionStatus::completed)
        actions << StudioLibraryAction::openFolder;
    actions << StudioLibraryAction::removeFromList << StudioLibraryAction::deleteFile;
    return actions;
}

QString studioLibraryMetaLine(const ConversionJob& job)
{
    const QString separator = QStringLiteral("  ·  ");
    switch (job.status) {
    case ConversionStatus::completed: {
        QString text = job.inputSizeLabel() + QStringLiteral(" → ") + job.outputSizeLabel();
        const QString saved = job.spaceSaved();
        // With nothing saved the separator is left out too, so the line does not end in a dangling
        // dot.
        if (!saved.isEmpty())
            text += separator + saved;
        return text;
    }
    case ConversionStatus::queued:
        return l10n(QStringLiteral("converter.status.queued"));
    case ConversionStatus::probing:
        return l10n(QStringLiteral("studioLibrarySurface.statusPreparing"));
    case ConversionStatus::converting:
        return job.speed ? job.progressPercent() + separator + *job.speed : job.progressPercent();
    case ConversionStatus::failed: {
        QString text = l10n(QStringLiteral("converter.status.failed"));
        if (job.errorMessage && !job.errorMessage->isEmpty()) {
            // The queue stores one message as a text key; it reads translated.
            const QString& message = *job.errorMessage;
            // Both tests are needed: "converter.errors.x" is looked up, whereas a raw message that
            // merely begins that way and goes on with words contains a space and is shown as it
            // is.
            const bool key = message.startsWith(QLatin1String("converter.errors.")) && !message.contains(QLatin1Char(' '));
            text += QStringLiteral(": ") + (key ? l10n(message) : message);
        }
        return text;
    }
    case ConversionStatus::paused:
    case ConversionStatus::cancelled:
        return l10n(QStringLiteral("converter.status.cancelled"));
    }
    return QString();
}

namespace {

// What a row shows of a job beyond its place: a change of these alone repaints the row.
bool studioLibraryRowLooksSame(const ConversionJob& a, const ConversionJob& b)
{
    // A field newly shown in a row must be added here, or a change of it alone will not repaint
    // the row.
    return a.status == b.status && a.progress == b.progress && a.speed == b.speed && a.outputSize == b.outputSize
           && a.outputFilename == b.outputFilename && a.errorMessage == b.errorMessage && a.inputSize == b.inputSize
           && a.outputPath == b.outputPath;
}

} // namespace

// Takes a complete new set of inputs each time and works out by itself how little the view has to
// be told.
void StudioLibraryModel::setInputs(Inputs inputs)
{
    const QList<ConversionJob> visible = studioVisibleJobs(inputs.jobs, inputs.search, inputs.filter);
    QList<Row> rows;
    QStringList ids;
    ids.reserve(visible.size());
    for (const ConversionJob& job : visible)
        ids << job.id;
    // Each group gives one header row followed by its jobs: groups of two and one jobs make five
    // rows, with headers at 0 and 3.
    for (const StudioJobGroup& group : studioLibraryGroups(visible, inputs.groupBy, inputs.now)) {
        rows << Row{true, group.label, int(group.jobs.size()), {}, false};
        for (const ConversionJob& job : group.jobs)
            rows << Row{false, {}, 0, job, inputs.selection.contains(job.id)};
    }
    // The inputs may be moved only now, because the loops above still read the selection and the
    // grouping from them.
    m_inputs = std::move(inputs);
    m_visibleIds = std::move(ids);
    bool sameShape = rows.size() == m_rows.size();
    for (int i = 0; sameShape && i < rows.size(); ++i) {
        const Row& a = rows[i];
        const Row& b = m_rows[i];
        // Headers are compared by label and count, job rows by id alone. Progress from 10 to 11
        // percent therefore keeps the shape, while a job joining a group changes the row total and
        // leads to a reset.
        sameShape = a.header == b.header && (a.header ? a.label == b.label && a.count == b.count : a.job.id == b.job.id);
    }
    if (!sameShape) {
        // The rows are swapped between begin and end, as views must drop their indexes; a reset
        // also costs them their current item and often the scroll position, hence the effort to
        // avoid it.
        beginResetModel();
        m_rows = std::move(rows);
        ++m_resets;
        endResetModel();
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].header)
            continue;
        // Selection belongs to the row and not to the job, so it is compared separately.
        if (rows[i].selected == m_rows[i].selected && studioLibraryRowLooksSame(rows[i].job, m_rows[i].job))
            continue;
        m_rows[i] = std::move(rows[i]);
        const QModelIndex changed = index(i);
        // No roles are named, which tells views that any of them may have changed.
        Q_EMIT dataChanged(changed, changed);
    }
}

int StudioLibraryModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StudioLibraryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.header ? row.label : row.job.outputFilename;
    case Qt::AccessibleTextRole:
        // A header is read out with its count, such as "Today 3"; a job with its file name and
        // detail line.
        return row.header ? QStringLiteral("%1 %2").arg(row.label).arg(row.count)
                          : row.job.outputFilename + QStringLiteral(", ") + studioLibraryMetaLine(row.job);
    case headerRole:
        return row.header;
    case jobIdRole:
        return row.job.id;
    case countRole:
        return row.count;
    case selectedRole:
        return row.selected;
    default:
        return {};
    }
}

} // namespace tarvo

/*
 * Turns the queue's jobs into the flat list of rows the library shows, and decides which actions
 * and which summary text a job gets. setInputs filters the jobs, groups them, and builds one
 * heading row per group followed by its job rows. A job row holds no job, only an index into the
 * stored inputs, so rows and inputs must change together. The new rows are compared with the old:
 * a different layout resets the model, the same layout emits dataChanged just for job rows that
 * look different. The free functions read nothing but the job, so painting and click handling get
 * the same answer.
 */
#include "features/converter/presentation/studio_screen/studio_library_model.h"

#include "core/l10n/localization.h"
#include "core/widgets/reading_arrow.h"
#include "features/converter/domain/entities/conversion_error_text.h"

namespace tarvo {

// The position in the returned list matters: the delegate lays out, paints and hit-tests button i
// as entry i of this list.
QList<StudioLibraryAction> studioLibraryRowActions(const ConversionJob& job)
{
    switch (job.status) {
    case ConversionStatus::queued:
    case ConversionStatus::probing:
    case ConversionStatus::converting:
        return {StudioLibraryAction::cancel};
    case ConversionStatus::completed:
        if (job.config.splitInterval)
            return {StudioLibraryAction::openFolder, StudioLibraryAction::more};
        return {StudioLibraryAction::play, StudioLibraryAction::openFolder, StudioLibraryAction::more};
    case ConversionStatus::failed:
        return {StudioLibraryAction::retry, StudioLibraryAction::more};
    case ConversionStatus::paused:
    case ConversionStatus::cancelled:
        return {StudioLibraryAction::more};
    }
    return {};
}

QList<StudioLibraryAction> studioLibraryMoreActions(const ConversionJob& job)
{
    QList<StudioLibraryAction> actions;
    if (job.status == ConversionStatus::completed)
        actions << StudioLibraryAction::openFolder;
    // These two entries are offered whatever the status, so the menu is never empty.
    actions << StudioLibraryAction::removeFromList << StudioLibraryAction::deleteFile;
    return actions;
}

QString studioLibraryMetaLine(const ConversionJob& job)
{
    const QString separator = QStringLiteral("  ·  ");
    switch (job.status) {
    case ConversionStatus::completed: {
        QString text = readingStep(job.inputSizeLabel(), job.outputSizeLabel());
        const QString saved = studioSpaceSavedText(job);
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
        // A missing and an empty message are treated alike, so the line never ends in a bare
        // colon.
        if (job.errorMessage && !job.errorMessage->isEmpty()) {
            text += QStringLiteral(": ") + conversion_error_text::shown(*job.errorMessage);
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
    // Whatever a row draws from its job has to be compared here. A field that is drawn but left
    // out would keep its old look on screen until one of the others changed.
    return a.status == b.status && a.progress == b.progress && a.speed == b.speed && a.outputSize == b.outputSize
           && a.outputFilename == b.outputFilename && a.errorMessage == b.errorMessage && a.inputSize == b.inputSize
           && a.outputPath == b.outputPath;
}

} // namespace

void StudioLibraryModel::setInputs(Inputs inputs)
{
    // Read through a const view: a write access would copy every job of a shared list.
    const QList<ConversionJob>& jobs = inputs.jobs;
    // Indices into the unfiltered list, not positions on screen; the rows and the ids are both
    // built from them.
    const QList<int> visible = studioVisibleIndices(jobs, inputs.search, inputs.filter);
    QList<Row> rows;
    QStringList ids;
    ids.reserve(visible.size());
    for (int i : visible)
        ids << jobs[i].id;
    for (const StudioJobGroupIndices& group : studioLibraryGroupIndices(jobs, visible, inputs.groupBy, inputs.now)) {
        rows << Row{true, group.label, int(group.jobs.size()), -1, false};
        for (int i : group.jobs)
            rows << Row{false, {}, 0, i, inputs.selection.contains(jobs[i].id)};
    }
    // The old rows still point into the old list, so it is kept for the comparison below. The copy
    // is cheap, as QList shares its data. After the move the jobs reference above no longer names
    // the new list, hence the separate after.
    const QList<ConversionJob> before = m_inputs.jobs;
    m_inputs = std::move(inputs);
    m_visibleIds = std::move(ids);
    const QList<ConversionJob>& after = m_inputs.jobs;
    bool sameShape = rows.size() == m_rows.size();
    const QList<Row>& current = m_rows;
    for (int i = 0; sameShape && i < rows.size(); ++i) {
        const Row& a = std::as_const(rows)[i];
        const Row& b = current[i];
        // Headings match by label and count, jobs by id. Indices are not compared: if a job the
        // filter hides is added in front, a row may go from index 3 to 4 and still be the same
        // row.
        sameShape = a.header == b.header && (a.header ? a.label == b.label && a.count == b.count : after[a.jobIndex].id == before[b.jobIndex].id);
    }
    if (!sameShape) {
        beginResetModel();
        m_rows = std::move(rows);
        ++m_resets;
        endResetModel();
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        const Row& next = std::as_const(rows)[i];
        const Row& was = current[i];
        if (next.header)
            continue;
        // This must be worked out before the row is written: was refers to the stored row itself,
        // and once its jobIndex is new it would pick the wrong job from the old list.
        const bool same = next.selected == was.selected && studioLibraryRowLooksSame(after[next.jobIndex], before[was.jobIndex]);
        // A moved index is stored even when nothing is repainted, or jobAt would return a
        // neighbour's job.
        if (next.jobIndex != was.jobIndex)
            m_rows[i].jobIndex = next.jobIndex;
        if (same)
            continue;
        m_rows[i] = next;
        const QModelIndex changed = index(i);
        Q_EMIT dataChanged(changed, changed);
    }
}

int StudioLibraryModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StudioLibraryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    if (row.header) {
        switch (role) {
        case Qt::DisplayRole:
            return row.label;
        case Qt::AccessibleTextRole:
            return QStringLiteral("%1 %2").arg(row.label).arg(row.count);
        case headerRole:
            return true;
        case countRole:
            return row.count;
        default:
            return {};
        }
    }
    const ConversionJob& job = m_inputs.jobs.at(row.jobIndex);
    switch (role) {
    case Qt::DisplayRole:
        return job.outputFilename;
    case Qt::AccessibleTextRole:
        return job.outputFilename + QStringLiteral(", ") + studioLibraryMetaLine(job);
    case headerRole:
        return false;
    case jobIdRole:
        return job.id;
    case countRole:
        return row.count;
    case selectedRole:
        return row.selected;
    default:
        return {};
    }
}

} // namespace tarvo

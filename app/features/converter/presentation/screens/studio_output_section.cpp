/*
 * Shows the newest jobs as tiles with buttons that fit their status, above a button leading to the
 * full library. The owner calls showAnew() when jobs or hidden ids change; it fetches both through
 * the functions given to the constructor. A key made from the shown jobs decides between
 * rebuilding the tiles and merely updating the progress texts. Clicks go out through the action
 * functions, and the section changes no job itself.
 */
#include "features/converter/presentation/screens/studio_output_section.h"

#include "core/l10n/localization.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/reading_arrow.h"
#include "features/converter/domain/entities/conversion_error_text.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

QString outputStatusText(const ConversionJob& job)
{
    return l10n(QStringLiteral("converter.status.") + conversionStatusName(job.status));
}

} // namespace

StudioOutputSection::StudioOutputSection(std::function<QList<ConversionJob>()> jobs, Actions actions, QWidget* parent,
                                         std::function<QSet<QString>()> hidden)
    : QWidget(parent), m_jobs(std::move(jobs)), m_hidden(std::move(hidden)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("studio-output-section"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The tiles get a layout of their own, so rebuilt content always lands above the button added
    // after it.
    m_column = new QVBoxLayout();
    outer->addLayout(m_column);
    m_seeAll = new QPushButton(this);
    m_seeAll->setFlat(true);
    outer->addWidget(m_seeAll, 0, Qt::AlignLeft);
    connect(m_seeAll, &QPushButton::clicked, this, [this] {
        if (m_actions.seeAll)
            m_actions.seeAll();
    });
    // Comes last, because it needs the column and the button created above.
    showAnew();
}

void StudioOutputSection::showAnew()
{
    // Either function may be empty; that reads as no jobs or nothing hidden.
    const QList<ConversionJob> jobs = m_jobs ? m_jobs() : QList<ConversionJob>();
    const QSet<QString> hidden = m_hidden ? m_hidden() : QSet<QString>();
    // The queue lists what it loaded newest first and appends what is added after: only the
    // creation times give the newest jobs.
    QList<ConversionJob> recent;
    for (const ConversionJob& job : jobs)
        if (!hidden.contains(job.id))
            recent << job;
    // Newest first; being stable, the sort leaves jobs with equal times in the queue's order.
    // Cutting the list must wait until after it, or newer jobs at the end would be lost.
    std::stable_sort(recent.begin(), recent.end(),
                     [](const ConversionJob& a, const ConversionJob& b) { return a.createdAt > b.createdAt; });
    if (recent.size() > kShown)
        recent.resize(kShown);
    // For five jobs in all the key is "5#" followed by id, colon, status name and semicolon per
    // shown job. Progress is left out on purpose: it changes often, and including it would rebuild
    // the tiles at each step. The total is in because the button below shows it.
    QString key = QString::number(jobs.size()) + QLatin1Char('#');
    for (const ConversionJob& job : std::as_const(recent))
        key += job.id + QLatin1Char(':') + conversionStatusName(job.status) + QLatin1Char(';');
    // Same jobs in the same states: the widgets stay, which keeps focus and a half-made click
    // alive, and just the progress of active jobs is rewritten.
    if (key == m_key && m_content) {
        for (const ConversionJob& job : std::as_const(recent))
            if (QLabel* line = m_lines.value(job.id); line && isActiveConversionStatus(job.status))
                line->setText(job.progressPercent());
        return;
    }
    ++m_resets;
    m_key = key;
    // The labels belong to the content about to go, so their pointers are dropped first; jobTile()
    // fills the map again.
    m_lines.clear();
    if (m_content) {
        m_content->hide();
        // A rebuild can be set off by a click on a button inside this content, so deletion waits
        // for the event loop. Hiding it at once keeps old and new tiles from showing together.
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_content);
    // Asks for the total, not for the shown jobs: when all are hidden there is no empty text, and
    // the button stays visible.
    if (jobs.isEmpty())
        column->addWidget(StudioPanelKit::plainLabel(StudioPanelKit::studioText(QStringLiteral("output.empty")), m_content));
    for (const ConversionJob& job : std::as_const(recent))
        column->addWidget(jobTile(job, m_content));
    // Hidden jobs count too: with two jobs and one of them hidden, one is fewer than two, so the
    // button offers to see all 2.
    m_seeAll->setText(recent.size() < jobs.size()
                          ? StudioPanelKit::studioText(QStringLiteral("output.seeAll"), {{QStringLiteral("count"), QString::number(jobs.size())}})
                          : StudioPanelKit::studioText(QStringLiteral("output.openLibrary")));
    m_seeAll->setVisible(!jobs.isEmpty());
}

// Builds one tile and registers its detail label in m_lines, where showAnew() finds it for later
// progress.
QWidget* StudioOutputSection::jobTile(const ConversionJob& job, QWidget* parent)
{
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("studio-job-tile"));
    tile->setStyleSheet(QStringLiteral("#studio-job-tile { border: 1px solid palette(mid); border-radius: 10px; }"));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 10, 12, 10);
    auto* name = StudioPanelKit::plainLabel(job.outputFilename, tile);
    column->addWidget(name);
    auto* status = StudioPanelKit::plainLabel(outputStatusText(job), tile);
    // A screen reader gets the file name along with the status, which alone would not say whose it
    // is.
    status->setAccessibleName(job.outputFilename + QStringLiteral(", ") + outputStatusText(job));
    column->addWidget(status);
    QString line;
    if (isActiveConversionStatus(job.status))
        line = job.progressPercent();
    if (job.status == ConversionStatus::completed)
        line = readingStep(job.inputSizeLabel(), job.outputSizeLabel());
    if (job.status == ConversionStatus::failed && job.errorMessage) {
        line = conversion_error_text::shown(*job.errorMessage);
    }
    auto* lineLabel = StudioPanelKit::plainLabel(line, tile);
    // A Latin file name or size line would stick to the left beside an Arabic status.
    for (QLabel* label : {name, status, lineLabel})
        followLayoutDirection(label);
    // An active job's label is visible even when empty, since later updates only set its text and
    // never show it.
    lineLabel->setVisible(!line.isEmpty() || isActiveConversionStatus(job.status));
    column->addWidget(lineLabel);
    m_lines.insert(job.id, lineLabel);
    auto* actions = new QHBoxLayout();
    // The handlers run long after this call, so they capture copies of the id or the job; the job
    // reference would no longer be valid then.
    const QString id = job.id;
    // Capturing by reference is fine for this helper and the next: both are called before
    // jobTile() returns. The click handlers inside them copy what they need.
    const auto addLog = [&] {
        auto* log = new QPushButton(StudioPanelKit::studioText(QStringLiteral("job.log")), tile);
        actions->addWidget(log);
        // The log gets the job as it was when the tile was built.
        connect(log, &QPushButton::clicked, this, [this, job] {
            if (m_actions.log)
                m_actions.log(job);
        });
    };
    const auto addDismiss = [&] {
        auto* dismiss = new QPushButton(StudioPanelKit::studioText(QStringLiteral("job.dismiss")), tile);
        dismiss->setObjectName(QStringLiteral("studio-job-dismiss"));
        actions->addWidget(dismiss);
        connect(dismiss, &QPushButton::clicked, this, [this, id] {
            if (m_actions.dismiss)
                m_actions.dismiss(id);
        });
    };
    if (job.status == ConversionStatus::completed) {
        // A split result is a set of files, not one to play.
        if (!job.config.splitInterval) {
            auto* open = new QPushButton(StudioPanelKit::studioText(QStringLiteral("job.open")), tile);
            actions->addWidget(open);
            connect(open, &QPushButton::clicked, this, [this, job] {
                if (m_actions.open)
                    m_actions.open(job);
            });
        }
        auto* reveal = new QPushButton(StudioPanelKit::studioText(QStringLiteral("job.showInFolder")), tile);
        actions->addWidget(reveal);
        connect(reveal, &QPushButton::clicked, this, [this, id] {
            if (m_actions.reveal)
                m_actions.reveal(id);
        });
        addLog();
        addDismiss();
    } else if (isActiveConversionStatus(job.status) || job.status == ConversionStatus::queued) {
        auto* cancel = new QPushButton(StudioPanelKit::studioText(QStringLiteral("job.cancel")), tile);
        actions->addWidget(cancel);
        connect(cancel, &QPushButton::clicked, this, [this, id] {
            if (m_actions.cancel)
                m_actions.cancel(id);
        });
    } else if (job.status == ConversionStatus::failed) {
        auto* retry = new QPushButton(StudioPanelKit::studioText(QStringLiteral("job.retry")), tile);
        actions->addWidget(retry);
        connect(retry, &QPushButton::clicked, this, [this, id] {
            if (m_actions.retry)
                m_actions.retry(id);
        });
        addLog();
        addDismiss();
    } else {
        // What remains, such as cancelled or paused, can just be dismissed.
        addDismiss();
    }
    // The stretch takes up the spare width and keeps the buttons together at the leading edge.
    actions->addStretch(1);
    column->addLayout(actions);
    return tile;
}


} // namespace tarvo

/*
 * Lists the newest jobs as tiles with their status, progress and actions, above a link to the
 * whole library. showAnew reads the jobs and the hidden ids through functions given at
 * construction, picks the newest and compares a key made of their ids and statuses with the last
 * one. When the key is the same it only refreshes the text and bars of running jobs, found by id
 * in two maps; otherwise it throws the tiles away and builds them again through jobTile. The
 * buttons change nothing themselves: they call the actions they were given, and what follows shows
 * up at the next showAnew.
 */
#include "features/converter/presentation/studio_screen/studio_output_section.h"

#include "core/l10n/localization.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/reading_arrow.h"
#include "features/converter/domain/entities/conversion_error_text.h"
#include "features/converter/domain/rules/studio_library.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Parts the pieces of a status line with a middle dot.
const QString kOutputJoin = QStringLiteral("  \u00B7  ");

// A tile's own status words; a paused job reads as cancelled, as it does in the library.
QString tileStatusText(ConversionStatus status)
{
    const ConversionStatus shown = status == ConversionStatus::paused ? ConversionStatus::cancelled : status;
    return l10n(QStringLiteral("conversionStatus.") + conversionStatusName(shown));
}

// What a job still under way says under its name: where it stands (waiting, reading the input or
// the share done), then its speed and time left when known.
QString outputRunningLine(const ConversionJob& job)
{
    QStringList parts;
    if (job.status == ConversionStatus::queued)
        parts << tileStatusText(job.status);
    else if (job.status == ConversionStatus::probing)
        parts << StudioPanelKit::studioText(QStringLiteral("job.preparing"));
    else
        parts << job.progressPercent();
    // Speed and time left are added only when there is something to say, so the line never ends in
    // a stray dot.
    if (job.speed && !job.speed->isEmpty())
        parts << *job.speed;
    if (const QString eta = studioEtaText(job); !eta.isEmpty())
        parts << eta;
    return parts.join(kOutputJoin);
}

QFrame* outputDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("studio-output-divider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(AppColors::roles().border)));
    return line;
}

// One test for three decisions: which tiles get a progress bar, which ones show the running line,
// and which ones are refreshed in place.
bool outputRunning(ConversionStatus status)
{
    return status == ConversionStatus::queued || isActiveConversionStatus(status);
}

// The status at a glance: its mark on a square tinted with the mark's colour.
class StudioJobGlyph : public QWidget {
public:
    // The status is fixed for the glyph's life. A job whose status changes gets a new tile, and
    // with it a new glyph.
    StudioJobGlyph(ConversionStatus status, QWidget* parent) : QWidget(parent), m_status(status)
    {
        setObjectName(QStringLiteral("studio-job-glyph"));
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppSemanticColors roles = AppColors::roles();
        QString name = QStringLiteral("sync_rounded");
        QRgb colour = roles.accent;
        // A queued job changes only the mark and keeps the accent colour. Statuses without a case
        // keep both starting values, the sync mark in the accent colour.
        switch (m_status) {
        case ConversionStatus::queued: name = QStringLiteral("schedule_rounded"); break;
        case ConversionStatus::completed: name = QStringLiteral("check_circle_rounded"); colour = roles.success; break;
        case ConversionStatus::failed: name = QStringLiteral("error_rounded"); colour = AppColors::dangerText(AppTheme::installed().brightness); break;
        case ConversionStatus::cancelled: name = QStringLiteral("cancel"); colour = AppColors::withOpacity(roles.textPrimary, 0.4); break;
        default: break;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::qcolor(AppColors::withOpacity(colour, 0.12)));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        // The mark is centred: 7 + 20 + 7 makes the glyph's 34.
        AppIcon::paint(painter, QRectF(7, 7, 20, 20), name, AppColors::qcolor(colour));
    }

private:
    ConversionStatus m_status;
};

} // namespace

// Ends by calling showAnew, so jobs and hidden are already called during construction and what
// they read must exist by then. Either may be empty: no jobs, or none hidden.
StudioOutputSection::StudioOutputSection(std::function<QList<ConversionJob>()> jobs, Actions actions, QWidget* parent,
                                         std::function<QSet<QString>()> hidden)
    : QWidget(parent), m_jobs(std::move(jobs)), m_hidden(std::move(hidden)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("studio-output-section"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A column of its own for the tiles, so that a rebuilt content lands above the link, which is
    // made once and stays.
    m_column = new QVBoxLayout();
    outer->addLayout(m_column);
    m_seeAll = new QPushButton(this);
    m_seeAll->setObjectName(QStringLiteral("studio-output-library-link"));
    m_seeAll->setFlat(true);
    m_seeAll->setCursor(Qt::PointingHandCursor);
    // The arrow points the reading way: it is drawn mirrored in a right-to-left language.
    m_seeAll->setIcon(AppIcon::icon(QStringLiteral("arrow_forward_rounded"), AppColors::qcolor(AppColors::roles().accent), 16));
    outer->addWidget(m_seeAll, 0, Qt::AlignLeft);
    connect(m_seeAll, &QPushButton::clicked, this, [this] {
        // An action left unset makes its button do nothing; the tiles' buttons follow the same
        // rule.
        if (m_actions.seeAll)
            m_actions.seeAll();
    });
    showAnew();
}

// Cheap enough for progress updates: as long as the shown jobs and their statuses stay the same,
// the widgets are kept, and with them the hover and the keyboard focus.
void StudioOutputSection::showAnew()
{
    const QList<ConversionJob> jobs = m_jobs ? m_jobs() : QList<ConversionJob>();
    const QSet<QString> hidden = m_hidden ? m_hidden() : QSet<QString>();
    // The queue lists what it loaded newest first and appends what is added after: only the
    // creation times give the newest jobs.
    QList<ConversionJob> recent;
    // Hidden jobs go before the list is cut to kShown, so a dismissed tile makes room for the next
    // older job.
    for (const ConversionJob& job : jobs)
        if (!hidden.contains(job.id))
            recent << job;
    // Stable, so jobs created at the same moment keep the queue's order and do not swap places
    // between two calls.
    std::stable_sort(recent.begin(), recent.end(),
                     [](const ConversionJob& a, const ConversionJob& b) { return a.createdAt > b.createdAt; });
    if (recent.size() > kShown)
        recent.resize(kShown);
    // The total belongs in the key because the link's text depends on it, even when the tiles do
    // not change. Twelve jobs with a and b shown give "12#a:", a's status, ";b:", b's status and
    // ";". A tile that is to follow another field of a finished job needs that field in the key
    // too.
    QString key = QString::number(jobs.size()) + QLatin1Char('#');
    for (const ConversionJob& job : std::as_const(recent))
        key += job.id + QLatin1Char(':') + conversionStatusName(job.status) + QLatin1Char(';');
    // Without content nothing has been built yet, so the first call always goes on to build.
    if (key == m_key && m_content) {
        for (const ConversionJob& job : std::as_const(recent)) {
            // A finished job's line does not move while its status stays, and a changed status
            // changes the key.
            if (!outputRunning(job.status))
                continue;
            if (QLabel* line = m_lines.value(job.id)) {
                line->setText(outputRunningLine(job));
                // The spoken name repeats the line's text and has to be renewed with it.
                line->setAccessibleName(job.outputFilename + QStringLiteral(", ") + line->text());
            }
            if (QProgressBar* bar = m_bars.value(job.id))
                showOutputProgress(bar, job);
        }
        return;
    }
    // Counts the rebuilds; a refresh in place returns before it.
    ++m_resets;
    m_key = key;
    // The maps point into the old tiles. They are emptied before those tiles go, so no later
    // refresh can reach a deleted label or bar.
    m_lines.clear();
    m_bars.clear();
    if (m_content) {
        // Deletion waits for the event loop, so that a rebuild set off by a tile's own button does
        // not destroy that button in the middle of its click. Hiding keeps the old tiles from
        // showing beside the new ones until then.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_column->addWidget(m_content);
    // Asks for all jobs, not for the shown ones: when every job is hidden the queue is not empty,
    // so neither this text nor a tile appears, only the link.
    if (jobs.isEmpty()) {
        // Nothing queued yet: an inbox mark over a title and what will appear here.
        const AppSemanticColors roles = AppColors::roles();
        auto* empty = new QWidget(m_content);
        empty->setObjectName(QStringLiteral("studio-output-empty"));
        auto* lines = new QVBoxLayout(empty);
        lines->setContentsMargins(0, 12, 0, 12);
        lines->setSpacing(4);
        auto* mark = new QLabel(empty);
        mark->setPixmap(AppIcon::icon(QStringLiteral("inbox"), AppColors::qcolor(roles.textSecondary), 32).pixmap(32, 32));
        mark->setAlignment(Qt::AlignCenter);
        lines->addWidget(mark);
        auto* title = StudioPanelKit::plainLabel(StudioPanelKit::studioText(QStringLiteral("recent.emptyTitle")), empty);
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
        lines->addWidget(title);
        auto* body = wrappedBodyLabel(StudioPanelKit::studioText(QStringLiteral("recent.emptyBody")), empty);
        body->setAlignment(Qt::AlignCenter);
        body->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(roles.textSecondary)));
        lines->addWidget(body);
        column->addWidget(empty);
    }
    // Thin lines part the tiles, and one more parts the last tile from the library link.
    for (const ConversionJob& job : std::as_const(recent)) {
        // Nothing stands before the first tile. Two tiles give tile, line, tile, and the line
        // after the loop closes the list.
        if (column->count() > 0)
            column->addWidget(outputDivider(m_content));
        column->addWidget(jobTile(job, m_content));
    }
    if (!recent.isEmpty())
        column->addWidget(outputDivider(m_content));
    // Names the total as soon as a job is left out, whether cut off by kShown or hidden: with 3
    // jobs and 1 hidden, 2 < 3 and the link says 3. When all are shown it just opens the library.
    m_seeAll->setText(recent.size() < jobs.size()
                          ? StudioPanelKit::studioText(QStringLiteral("recent.seeAll"), {{QStringLiteral("count"), QString::number(jobs.size())}})
                          : StudioPanelKit::studioText(QStringLiteral("recent.openLibrary")));
    m_seeAll->setVisible(!jobs.isEmpty());
}

// Builds one tile and enters its line, and its bar if it has one, in the maps that showAnew
// refreshes from. The maps must therefore be emptied before the first tile of a rebuild.
QWidget* StudioOutputSection::jobTile(const ConversionJob& job, QWidget* parent)
{
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("studio-job-tile"));
    const AppSemanticColors roles = AppColors::roles();
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(4, 10, 4, 10);
    row->setSpacing(12);
    row->addWidget(new StudioJobGlyph(job.status, tile), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    row->addLayout(column, 1);
    // A long name keeps to one line and ends in an ellipsis rather than pushing the actions away.
    auto* name = new OneLineLabel(job.outputFilename, tile);
    name->setObjectName(QStringLiteral("studio-job-name"));
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    name->setToolTip(job.outputFilename);
    column->addWidget(name);
    QString line;
    QRgb lineColour = roles.textSecondary;
    // The blocks down to the cancelled one each fill the line for their own statuses. A status
    // that none of them covers leaves it empty, and the label is then hidden further down.
    if (outputRunning(job.status))
        line = outputRunningLine(job);
    if (job.status == ConversionStatus::completed) {
        // The input's size leads to the output's size in the reading direction; the space saved
        // follows only when there is a text for it.
        line = readingStep(job.inputSizeLabel(), job.outputSizeLabel());
        if (const QString saved = studioSpaceSavedText(job); !saved.isEmpty())
            line += kOutputJoin + saved;
        lineColour = roles.success;
    }
    if (job.status == ConversionStatus::failed) {
        // A missing or empty message falls back to the plain status word, so that no sentence with
        // an empty reason appears.
        line = job.errorMessage && !job.errorMessage->isEmpty()
                   ? StudioPanelKit::studioText(QStringLiteral("job.failedWithReason"),
                                                {{QStringLiteral("reason"), conversion_error_text::shown(*job.errorMessage)}})
                   : tileStatusText(job.status);
        lineColour = AppColors::dangerText(AppTheme::installed().brightness);
    }
    if (job.status == ConversionStatus::cancelled || job.status == ConversionStatus::paused)
        line = tileStatusText(job.status);
    auto* lineLabel = StudioPanelKit::plainLabel(line, tile);
    lineLabel->setObjectName(QStringLiteral("studio-job-line"));
    // Read aloud, the line alone would not say which job it belongs to, so the file name goes
    // first.
    lineLabel->setAccessibleName(job.outputFilename + QStringLiteral(", ") + line);
    lineLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(lineColour)));
    // A failure reads on at most two lines.
    lineLabel->setWordWrap(job.status == ConversionStatus::failed);
    // Two lines and 2 pixels to spare: with a line spacing of 17 the limit is 36, and whatever
    // runs past it is cut off.
    if (job.status == ConversionStatus::failed)
        lineLabel->setMaximumHeight(lineLabel->fontMetrics().lineSpacing() * 2 + 2);
    // A Latin file name or size line would stick to the left beside an Arabic status.
    for (QLabel* label : {static_cast<QLabel*>(name), lineLabel})
        followLayoutDirection(label);
    // An active job keeps its label even with an empty line, because the refresh in showAnew sets
    // only the text and would leave a hidden label hidden.
    lineLabel->setVisible(!line.isEmpty() || isActiveConversionStatus(job.status));
    column->addWidget(lineLabel);
    if (outputRunning(job.status)) {
        auto* bar = new QProgressBar(tile);
        bar->setObjectName(QStringLiteral("studio-job-progress"));
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 2px; background: %1; }"
                                          "QProgressBar::chunk { border-radius: 2px; background: %2; }")
                               .arg(AppColors::css(AppColors::withOpacity(roles.textPrimary, 0.08)), AppColors::css(roles.accent)));
        // The first value is set here, so the bar is right before the first refresh.
        showOutputProgress(bar, job);
        column->addWidget(bar);
        m_bars.insert(job.id, bar);
    }
    // Entered for all tiles, though only those of running jobs are looked up again.
    m_lines.insert(job.id, lineLabel);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(2);
    // The click handlers outlive this call and the list that job refers to, so they hold copies:
    // the id where that is enough, or the whole job as it was when the tile was built.
    const QString id = job.id;
    // Icon buttons named by their tooltip, so that a tile's actions fit beside one another.
    const auto action = [tile, &roles](const char* icon, const char* key) {
        const QString text = l10n(QLatin1String(key));
        auto* button = new QPushButton(tile);
        button->setIcon(AppIcon::icon(QLatin1String(icon), AppColors::qcolor(roles.textSecondary), 18));
        button->setIconSize(QSize(18, 18));
        button->setFlat(true);
        button->setFixedSize(32, 32);
        // Its own sheet: the program's sheet gives every button a least width wider than an icon.
        button->setStyleSheet(QStringLiteral("QPushButton { min-width: 32px; max-width: 32px; min-height: 32px; padding: 0px; border: none;"
                                             " background: transparent; border-radius: 8px; }"
                                             "QPushButton:hover { background: %1; }")
                                  .arg(AppColors::css(AppColors::withOpacity(roles.textPrimary, 0.08))));
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(text);
        button->setAccessibleName(text);
        return button;
    };
    // This helper and the next one capture by reference, which holds only because they are called
    // before jobTile returns. The click handlers inside them capture by value.
    const auto addLog = [&] {
        auto* log = action("article", "converter.studio.viewLog");
        actions->addWidget(log);
        connect(log, &QPushButton::clicked, this, [this, job] {
            if (m_actions.log)
                m_actions.log(job);
        });
    };
    const auto addDismiss = [&] {
        auto* dismiss = action("close_rounded", "converter.studio.job.dismiss");
        dismiss->setObjectName(QStringLiteral("studio-job-dismiss"));
        actions->addWidget(dismiss);
        connect(dismiss, &QPushButton::clicked, this, [this, id] {
            if (m_actions.dismiss)
                m_actions.dismiss(id);
        });
    };
    // The status decides the buttons: a finished job can be played, found in its folder and
    // dismissed, a running or queued one only cancelled, a failed one retried or dismissed. The
    // log is offered for finished and failed jobs.
    if (job.status == ConversionStatus::completed) {
        // A split result is a set of files, not one to play.
        if (!job.config.splitInterval) {
            auto* open = action("play_arrow", "converter.studio.job.play");
            actions->addWidget(open);
            connect(open, &QPushButton::clicked, this, [this, job] {
                if (m_actions.open)
                    m_actions.open(job);
            });
        }
        auto* reveal = action("folder_open", "converter.studio.job.openFolder");
        actions->addWidget(reveal);
        connect(reveal, &QPushButton::clicked, this, [this, id] {
            if (m_actions.reveal)
                m_actions.reveal(id);
        });
        addLog();
        addDismiss();
    } else if (isActiveConversionStatus(job.status) || job.status == ConversionStatus::queued) {
        // No dismiss here: a job under way stays in the list until it ends or is cancelled. The
        // cross is the same as the dismiss icon, so the tooltip tells the two apart.
        auto* cancel = action("close_rounded", "common.cancel");
        actions->addWidget(cancel);
        connect(cancel, &QPushButton::clicked, this, [this, id] {
            if (m_actions.cancel)
                m_actions.cancel(id);
        });
    } else if (job.status == ConversionStatus::failed) {
        auto* retry = action("refresh", "common.retry");
        actions->addWidget(retry);
        connect(retry, &QPushButton::clicked, this, [this, id] {
            if (m_actions.retry)
                m_actions.retry(id);
        });
        addLog();
        addDismiss();
    } else {
        // Statuses not caught above, with nothing to open, stop or retry, can only be taken off
        // the list.
        addDismiss();
    }
    row->addLayout(actions);
    return tile;
}

// Used both for a new bar and for each refresh, so both branches set the range: a bar that started
// endless has to get its scale back once progress arrives.
void StudioOutputSection::showOutputProgress(QProgressBar* bar, const ConversionJob& job)
{
    // Nothing done yet runs as an endless bar; then the share done.
    if (job.progress > 0) {
        bar->setRange(0, 1000);
        // A thousand steps move more smoothly than whole percents: 0.4267 becomes 427. The clamp
        // keeps a share above 1 at 1000, since QProgressBar ignores values outside its range.
        bar->setValue(int(std::lround(std::clamp(job.progress, 0.0, 1.0) * 1000)));
    } else {
        // With both ends at 0, QProgressBar shows its busy state instead of a share.
        bar->setRange(0, 0);
    }
}


} // namespace tarvo

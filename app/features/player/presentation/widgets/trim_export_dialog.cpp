/*
 * Builds and drives a modal dialog that cuts the section between two times out of a downloaded
 * video. The constructor creates the widgets of all phases at once, and refresh() shows those that
 * fit the current phase, so a change of state is a change of fields followed by refresh().
 * startExport() enters the exporting phase and hands the section, the mode and the download to the
 * trim use case; the run then reports to onReport(), which stores what it is told and moves the
 * phase on. Both reject() and closeEvent() check the phase, which keeps the dialog open while a
 * cut runs.
 */
#include "features/player/presentation/widgets/trim_export_dialog.h"

#include "core/l10n/localization.h"
#include "core/process/process_helper.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/modal_dialog_shell.h"
#include "core/widgets/reading_arrow.h"
#include "core/widgets/elided_label.h"
#include "features/player/data/trim_video_use_case.h"
#include "features/player/domain/entities/trim_run.h"
#include "features/player/presentation/providers/player_providers.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tarvo {

namespace {

// A mode's row: a click anywhere on it chooses the mode.
class TrimModeRow : public QFrame {
public:
    TrimModeRow(std::function<void()> chosen, QWidget* parent) : QFrame(parent), m_chosen(std::move(chosen)) {}

protected:
    // Plain labels ignore the mouse, so a release on the icon or the title travels up to the row.
    // It acts on release and only with the pointer still inside: a press dragged off the row
    // chooses nothing. The radio mark takes its own clicks and has a connection of its own.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // An empty callback is skipped, since calling an empty std::function throws.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_chosen)
            m_chosen();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_chosen;
};

// The section's range in one line, its length standing out in the accent and bold. Laid out as one
// paragraph so that the words, times and brackets keep their order in either reading direction.
class TrimRangeLabel : public QLabel {
public:
    TrimRangeLabel(QColor accent, QWidget* parent) : QLabel(parent), m_accent(accent) {}

    // Takes a start index and a length within text(), so call it after setText(); a start of -1 or
    // a length of 0 marks nothing. Bold letters are wider, so the size hint may change along with
    // the picture, and both are renewed.
    void setHighlight(qsizetype from, qsizetype length)
    {
        m_from = from;
        m_length = length;
        updateGeometry();
        update();
    }
    // Measures the text in one practically endless line with its bold part, which QLabel's own
    // hint would leave out. A natural width of 210.3 gives 211 rounded up and 213 with the spare 2
    // px.
    QSize sizeHint() const override
    {
        QTextLayout layout;
        lay(layout, QWIDGETSIZE_MAX);
        return QSize(int(std::ceil(layout.lineAt(0).naturalTextWidth())) + 2, fontMetrics().height() + 4);
    }
    // The line never wraps, so a width below the hint would cut it.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QTextLayout layout;
        const QTextLine line = lay(layout, width());
        painter.setPen(palette().color(foregroundRole()));
        // The layout draws from its top, so the line is centred by hand: a 16 px line in a 20 px
        // label starts at y = 2.
        layout.draw(&painter, QPointF(0, (height() - line.height()) / 2));
    }

private:
    // Shared by sizeHint() and paintEvent(), so the measured and the painted line agree. The
    // caller owns the layout because the returned QTextLine is only a handle into it. The
    // direction comes from the widget rather than from the first letters, as a line may begin with
    // a time or a bracket.
    QTextLine lay(QTextLayout& layout, int width) const
    {
        layout.setText(text());
        layout.setFont(font());
        QTextOption option(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter));
        option.setTextDirection(layoutDirection());
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        if (m_from >= 0 && m_length > 0) {
            QTextLayout::FormatRange stands;
            stands.start = int(m_from);
            stands.length = int(m_length);
            stands.format.setForeground(m_accent);
            stands.format.setFontWeight(QFont::Bold);
            layout.setFormats({stands});
        }
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(width);
        layout.endLayout();
        return line;
    }

    QColor m_accent;
    qsizetype m_from = -1;
    qsizetype m_length = 0;
};

} // namespace

// Only a reference to the container is kept, so it must outlive the dialog. refresh() uses the
// widgets without null checks and therefore runs at the end, once all of them exist.
TrimExportDialog::TrimExportDialog(ProviderContainer& container, std::chrono::milliseconds start, std::chrono::milliseconds end,
                                   DownloadEntity download, QWidget* parent)
    : QDialog(parent), m_container(container), m_start(start), m_end(end), m_download(std::move(download))
{
    setObjectName(QStringLiteral("trim_export_dialog"));
    setWindowTitle(l10n(QStringLiteral("player.trim.title")));
    setModal(true);
    setMaximumWidth(460);
    // Kept 24 px from the window's sides and 32 px from its top and bottom.
    ModalDialogShell::setWindowMargins(this, QMargins(24, 32, 24, 32));
    // The limit is 86 % of the height of the parent's window, so 1000 px give 860; without a
    // parent it is not set.
    if (parent && parent->window())
        setMaximumHeight(int(parent->window()->height() * 0.86));
    const AppThemeData theme = AppTheme::installed();
    auto* outer = new QVBoxLayout(this);

    auto* titleRow = new QHBoxLayout;
    const QColor ink = QColor::fromRgba(theme.scheme.onSurface);
    auto* scissors = new QLabel(this);
    scissors->setPixmap(AppIcon::icon(QStringLiteral("content_cut"), ink, 20).pixmap(20, 20));
    titleRow->addWidget(scissors);
    auto* title = new QLabel(l10n(QStringLiteral("player.trim.title")), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titleRow->addWidget(title, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("trim_export_close"));
    m_close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgba(theme.scheme.onSurfaceVariant), 20));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setToolTip(l10n(QStringLiteral("common.close")));
    m_close->setAccessibleName(m_close->toolTip());
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(m_close);
    outer->addLayout(titleRow);

    // Only the body scrolls: the title row and the action buttons lie outside the area and stay in
    // view in a low window.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body lies on the dialog's own ground.
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("trim_export_body"));
    // The selectors name the area and the body alone, so the rows and boxes inside keep their own
    // backgrounds.
    scroll->setStyleSheet(QStringLiteral("QScrollArea,#trim_export_body{background:transparent;}"));
    auto* column = new QVBoxLayout(body);
    auto* range = new TrimRangeLabel(QColor::fromRgba(theme.scheme.primary), body);
    range->setObjectName(QStringLiteral("trim_export_range"));
    range->setTextFormat(Qt::PlainText);
    // Each time stays one left-to-right run, and the arrow points the reading way.
    onReadingDirection(range, [this, range] {
        // U+E000 is a private-use character, which ordinary translated text does not contain. Put
        // in where the length belongs, it tells by its index where the highlight starts, whatever
        // the word order. With the marker at 14 and a length of 7 characters, characters 14 to 20
        // stand out.
        const QString marker(QChar(0xE000));
        const QString length = leftToRightRun(TrimVideoUseCase::formatDur(m_end - m_start));
        QString shown = l10n(QStringLiteral("player.trim.range"),
                             {{QStringLiteral("start"), leftToRightRun(TrimVideoUseCase::formatDur(m_start))},
                              {QStringLiteral("arrow"), readingArrow(ReadingArrow::arrowOn, range->layoutDirection())},
                              {QStringLiteral("end"), leftToRightRun(TrimVideoUseCase::formatDur(m_end))},
                              {QStringLiteral("length"), marker}});
        // A translation without the length gives -1: nothing is replaced, and setHighlight(-1, 0)
        // leaves the line plain.
        const qsizetype at = shown.indexOf(marker);
        if (at >= 0)
            shown.replace(at, marker.size(), length);
        range->setText(shown);
        range->setHighlight(at, at >= 0 ? length.size() : 0);
    });
    column->addWidget(range);

    m_modes = new QWidget(body);
    auto* modes = new QVBoxLayout(m_modes);
    modes->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(l10n(QStringLiteral("player.trim.mode")), m_modes);
    heading->setFont(bold);
    modes->addWidget(heading);
    // Each mode is a row of its own: the radio mark, the icon, the title and under it the subtitle,
    // which wraps to the dialog's width; a click anywhere on the row chooses it.
    auto modeRow = [this, modes, &bold, ink](TrimMode mode, const QString& key, const QString& icon, const QString& title,
                                        const QString& subtitle) {
        // The row and its radio mark both lead to setMode(). The two marks have different parents,
        // so Qt does not make them exclude each other; refresh() keeps exactly one checked.
        auto* row = new TrimModeRow([this, mode] { setMode(mode); }, m_modes);
        // refresh() builds a style selector from this name, so it must differ from row to row.
        row->setObjectName(QStringLiteral("trim_export_mode_") + key + QStringLiteral("_row"));
        row->setAttribute(Qt::WA_StyledBackground);
        row->setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(10);
        auto* mark = new QRadioButton(row);
        mark->setObjectName(QStringLiteral("trim_export_mode_") + key);
        connect(mark, &QRadioButton::clicked, this, [this, mode] { setMode(mode); });
        line->addWidget(mark, 0, Qt::AlignTop);
        auto* glyph = new QLabel(row);
        glyph->setPixmap(AppIcon::icon(icon, ink, 20).pixmap(20, 20));
        line->addWidget(glyph, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        auto* heading = new QLabel(title, row);
        heading->setFont(bold);
        words->addWidget(heading);
        auto* detail = wrappedBodyLabel(subtitle, row);
        detail->setObjectName(QStringLiteral("trim_export_mode_subtitle"));
        words->addWidget(detail);
        line->addLayout(words, 1);
        modes->addWidget(row);
        return std::pair{row, mark};
    };
    std::tie(m_fastRow, m_fast) = modeRow(TrimMode::fast, QStringLiteral("fast"), QStringLiteral("bolt"),
                                          l10n(QStringLiteral("player.trim.fastTitle")), l10n(QStringLiteral("player.trim.fastSubtitle")));
    std::tie(m_preciseRow, m_precise) =
        modeRow(TrimMode::precise, QStringLiteral("precise"), QStringLiteral("high_quality"), l10n(QStringLiteral("player.trim.preciseTitle")),
                l10n(QStringLiteral("player.trim.preciseSubtitle")));
    m_outputLine = new QLabel(m_modes);
    m_outputLine->setTextFormat(Qt::PlainText);
    // Only a forecast of the name; the result box takes its name from the path that the run
    // reports.
    m_outputLine->setText(readingArrow(ReadingArrow::arrowOn, QGuiApplication::layoutDirection()) + QLatin1Char(' ') + leftToRightRun(expectedOutputName()));
    modes->addWidget(m_outputLine);
    column->addWidget(m_modes);

    m_progressBox = new QWidget(body);
    auto* progress = new QVBoxLayout(m_progressBox);
    progress->setContentsMargins(0, 0, 0, 0);
    m_progressBar = new QProgressBar(m_progressBox);
    // A thousand steps move the bar more finely than the whole percents beside it: a progress of
    // 0.4567 sets 456 and reads 45%.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    progress->addWidget(m_progressBar);
    auto* progressRow = new QHBoxLayout;
    m_processing = new QLabel(m_progressBox);
    m_percent = new QLabel(m_progressBox);
    progressRow->addWidget(m_processing, 1);
    progressRow->addWidget(m_percent);
    progress->addLayout(progressRow);
    column->addWidget(m_progressBox);

    // The outcome: a drawn mark (the check, or the error sign) beside the words, in a tinted box.
    m_resultBox = new QFrame(body);
    m_resultBox->setObjectName(QStringLiteral("trim_export_result_box"));
    auto* resultRow = new QHBoxLayout(m_resultBox);
    resultRow->setContentsMargins(12, 10, 12, 10);
    resultRow->setSpacing(10);
    m_resultIcon = new QLabel(m_resultBox);
    m_resultIcon->setObjectName(QStringLiteral("trim_export_result_icon"));
    m_resultIcon->setFixedSize(20, 20);
    resultRow->addWidget(m_resultIcon, 0, Qt::AlignTop);
    m_result = wrappedBodyLabel(QString(), m_resultBox);
    m_result->setObjectName(QStringLiteral("trim_export_result"));
    resultRow->addWidget(m_result, 1);
    column->addWidget(m_resultBox);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    // Adds a button to the action row for good; refresh() only shows or hides it. The primary ones
    // are export, done and retry, and no phase shows more than one of them.
    auto button = [this, actions](const QString& text, const QString& name, bool primary) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setDefault(primary);
        if (primary)
            b->setProperty("variant", QStringLiteral("filled"));
        actions->addWidget(b);
        return b;
    };
    m_cancel = button(l10n(QStringLiteral("common.cancel")), QStringLiteral("trim_export_cancel"), false);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // During a cut this only asks the use case to stop, and the dialog closes when the
        // cancelled report reaches onReport(). In the idle phase there is nothing to stop, so it
        // closes at once.
        if (m_phase == Phase::exporting)
            cancelExport();
        else
            QDialog::reject();
    });
    m_export = button(l10n(QStringLiteral("player.trimExport")), QStringLiteral("trim_export_start"), true);
    m_export->setIcon(AppIcon::icon(QStringLiteral("content_cut"), QColor::fromRgba(theme.scheme.onPrimary), 18));
    connect(m_export, &QPushButton::clicked, this, &TrimExportDialog::startExport);
    m_show = button(l10n(QStringLiteral("player.trim.showInFinder")), QStringLiteral("trim_export_show"), false);
    m_show->setIcon(AppIcon::icon(QStringLiteral("folder_open"), QColor::fromRgba(theme.scheme.primary), 18));
    connect(m_show, &QPushButton::clicked, this, [this] {
        if (!m_outputPath)
            return;
        // The result of the task is neither awaited nor read, so the dialog goes on at once.
        QCoro::Task<ProcessResult> revealing = ProcessHelper::revealInFileManager(*m_outputPath, QFileInfo(*m_outputPath).absolutePath());
        Q_UNUSED(revealing);
    });
    m_done = button(l10n(QStringLiteral("player.done")), QStringLiteral("trim_export_done"), true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    m_closeAction = button(l10n(QStringLiteral("player.close")), QStringLiteral("trim_export_close_action"), false);
    connect(m_closeAction, &QPushButton::clicked, this, &QDialog::reject);
    m_retry = button(l10n(QStringLiteral("common.retry")), QStringLiteral("trim_export_retry"), true);
    connect(m_retry, &QPushButton::clicked, this, &TrimExportDialog::retry);
    outer->addLayout(actions);
    refresh();
    // The wrapped subtitles ask for little width; the dialog takes the whole width it may have.
    resize(maximumWidth(), std::min(sizeHint().height() + 80, maximumHeight()));
}

// No dot is added here, so fileExtension() has to bring its own: "clip" and ".MP4" give "clip
// (trimmed).mp4".
QString TrimExportDialog::expectedOutputName() const
{
    return m_download.filenameWithoutExtension() + QStringLiteral(" (trimmed)") + m_download.fileExtension().toLower();
}

// Refreshes even when the mode stays the same, because a click on a radio mark may have flipped
// its check and refresh() puts it back.
void TrimExportDialog::setMode(TrimMode mode)
{
    m_mode = mode;
    refresh();
}

// A second call during a cut does nothing, so two cuts cannot run from one dialog. The phase
// changes before the use case is called, which already blocks closing while the run is being set
// up.
void TrimExportDialog::startExport()
{
    if (m_phase == Phase::exporting)
        return;
    m_progress = 0.0;
    m_currentTime = std::chrono::milliseconds(0);
    setPhase(Phase::exporting);
    // The shared pointer keeps the run alive while the dialog listens to it; the next start
    // replaces it.
    m_run = m_container.read(trimVideoUseCaseProvider).call(m_start, m_end, m_mode, m_download);
    // Reports come from the event loop, after this connection.
    connect(m_run.get(), &TrimRun::progressed, this, &TrimExportDialog::onReport);
}

// Leaves the phase as it is: it stays at exporting until the run reports its end to onReport().
void TrimExportDialog::cancelExport()
{
    m_container.read(trimVideoUseCaseProvider).cancel();
}

// Starts no cut. It returns to the mode choice, where the other mode can be picked before
// startExport() is called again.
void TrimExportDialog::retry()
{
    setPhase(Phase::idle);
}

void TrimExportDialog::onReport(const TrimProgress& value)
{
    switch (value.status) {
    // startExport() has already set the phase and zeroed the progress.
    case TrimStatus::starting: return;
    case TrimStatus::processing:
        m_progress = value.progress;
        m_currentTime = value.currentTime;
        refresh();
        return;
    case TrimStatus::completed:
        // Stored before setPhase(), because refresh() and the listeners of phaseChanged may read
        // the path. The error message below follows the same order.
        m_outputPath = value.outputPath;
        m_progress = 1.0;
        setPhase(Phase::completed);
        return;
    case TrimStatus::error:
        m_error = value.errorMessage;
        setPhase(Phase::error);
        return;
    case TrimStatus::cancelled:
        // The phase leaves exporting directly, so no phaseChanged is sent; the dialog just closes
        // with the rejected result.
        m_phase = Phase::idle;
        QDialog::reject();
        return;
    }
}

// The widgets are up to date before the signal goes out, so a listener finds the dialog in its new
// phase.
void TrimExportDialog::setPhase(Phase phase)
{
    m_phase = phase;
    refresh();
    Q_EMIT phaseChanged(phase);
}

// The close buttons connect to QDialog::reject, which is virtual, so their clicks and the Escape
// key land in this check.
void TrimExportDialog::reject()
{
    // A running cut is stopped only by its cancel.
    if (m_phase != Phase::exporting)
        QDialog::reject();
}

// Covers the window's own close button: an ignored event leaves the window open.
void TrimExportDialog::closeEvent(QCloseEvent* event)
{
    if (m_phase == Phase::exporting)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Derives the whole view from the fields, so it may follow any change and repeat without harm.
void TrimExportDialog::refresh()
{
    const bool idle = m_phase == Phase::idle;
    const bool exporting = m_phase == Phase::exporting;
    const bool completed = m_phase == Phase::completed;
    const bool failed = m_phase == Phase::error;
    const AppThemeData theme = AppTheme::installed();
    m_close->setVisible(!exporting);
    m_modes->setVisible(idle);
    m_fast->setChecked(m_mode == TrimMode::fast);
    m_precise->setChecked(m_mode == TrimMode::precise);
    // Each mode is a row of its own; the chosen one is framed in the accent.
    for (const auto& [row, chosen] : {std::pair{m_fastRow, m_mode == TrimMode::fast}, std::pair{m_preciseRow, m_mode == TrimMode::precise}}) {
        const QColor edge = QColor::fromRgba(chosen ? theme.scheme.primary : theme.scheme.outlineVariant);
        // The selector names the row itself, which keeps the border off the labels inside it.
        row->setStyleSheet(QStringLiteral("#%1 { border: %2px solid %3; border-radius: %4px; }")
                               .arg(row->objectName())
                               .arg(chosen ? 2 : 1)
                               .arg(edge.name(QColor::HexArgb))
                               .arg(theme.inputRadius));
    }
    m_progressBox->setVisible(exporting);
    m_progressBar->setValue(int(m_progress * 1000));
    m_processing->setText(l10n(QStringLiteral("player.trim.processing"),
                               {{QStringLiteral("current"), leftToRightRun(TrimVideoUseCase::formatDur(m_currentTime))},
                                {QStringLiteral("total"), leftToRightRun(TrimVideoUseCase::formatDur(m_end - m_start))}}));
    // Cut, not rounded: 0.999 still reads 99%, and 100% needs a full progress of 1.
    m_percent->setText(QString::number(int(m_progress * 100)) + QStringLiteral("%"));
    m_resultBox->setVisible(completed || failed);
    if (completed) {
        // The same green as rgba(46,160,67) in the box style below; change both together.
        const QColor green(0x2E, 0xA0, 0x43);
        m_resultIcon->setPixmap(AppIcon::icon(QStringLiteral("check_circle_rounded"), green, 20).pixmap(20, 20));
        m_result->setText(l10n(QStringLiteral("player.trim.completed")) +
                          (m_outputPath ? QStringLiteral("\n") + leftToRightRun(QFileInfo(*m_outputPath).fileName()) : QString()));
        // Clears the danger colour that an earlier failed try may have left on the label.
        m_result->setStyleSheet(QString());
        m_resultBox->setStyleSheet(QStringLiteral("#trim_export_result_box{background:rgba(46,160,67,40);border:1px solid %1;border-radius:8px;}")
                                       .arg(green.name()));
    } else if (failed) {
        const QColor danger = QColor::fromRgba(theme.roles.danger);
        m_resultIcon->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), danger, 20).pixmap(20, 20));
        // A missing and an empty message both fall back to the general text, so the box is never
        // blank.
        m_result->setText(m_error && !m_error->isEmpty() ? *m_error : l10n(QStringLiteral("player.trim.unknownError")));
        m_result->setStyleSheet(QStringLiteral("color:%1;").arg(danger.name()));
        m_resultBox->setStyleSheet(QStringLiteral("#trim_export_result_box{border:1px solid %1;border-radius:8px;}").arg(danger.name()));
    }
    m_cancel->setVisible(idle || exporting);
    m_export->setVisible(idle);
    m_show->setVisible(completed && m_outputPath.has_value());
    m_done->setVisible(completed);
    m_closeAction->setVisible(failed);
    m_retry->setVisible(failed);
}

} // namespace tarvo

#include "features/converter/presentation/widgets/studio_merge_panel.h"

#include "features/converter/presentation/state/studio_workspace.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarvo {

StudioMergePanel::StudioMergePanel(StudioWorkspace& workspace, std::function<void(QCoro::Task<>)> run, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_run(std::move(run))
{
    setObjectName(QStringLiteral("studio-merge-panel"));
    setAcceptDrops(true);
    QVBoxLayout* column = studioPanelCard(this);
    column->addWidget(new StudioPanelKit::FieldLabel(studioPanelText(QStringLiteral("merge.files")), this));
    m_empty = new StudioPanelKit::CaptionText(studioPanelText(QStringLiteral("merge.empty")), this);
    column->addWidget(m_empty);
    m_rows = new QListWidget(this);
    m_rows->setObjectName(QStringLiteral("merge-rows"));
    m_rows->setAccessibleName(studioPanelText(QStringLiteral("merge.files")));
    m_rows->setMinimumHeight(120);
    column->addWidget(m_rows);
    auto* actions = new QHBoxLayout();
    auto button = [this, actions](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        actions->addWidget(b);
        return b;
    };
    QPushButton* add = button(studioPanelText(QStringLiteral("merge.addFiles")), QStringLiteral("merge-add"));
    QPushButton* home = button(studioPanelText(QStringLiteral("merge.fromDownloads")), QStringLiteral("merge-home"));
    m_up = button(QStringLiteral("↑ ") + studioPanelText(QStringLiteral("merge.up")), QStringLiteral("merge-up"));
    m_down = button(QStringLiteral("↓ ") + studioPanelText(QStringLiteral("merge.down")), QStringLiteral("merge-down"));
    m_remove = button(studioPanelText(QStringLiteral("merge.remove")), QStringLiteral("merge-remove"));
    actions->addStretch(1);
    column->addLayout(actions);
    connect(add, &QPushButton::clicked, this, [this] { m_run(m_workspace.mergeAddFiles()); });
    connect(home, &QPushButton::clicked, this, [this] { m_run(m_workspace.mergeAddFromHome()); });
    // A moved row stays selected, so it can be moved again at once.
    auto move = [this](int by) {
        const int row = m_rows->currentRow();
        if (row < 0)
            return;
        m_workspace.mergeMove(row, by);
        m_rows->setCurrentRow(std::clamp(row + by, 0, m_rows->count() - 1));
    };
    connect(m_up, &QPushButton::clicked, this, [move] { move(-1); });
    connect(m_down, &QPushButton::clicked, this, [move] { move(1); });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (m_rows->currentRow() >= 0)
            m_workspace.mergeRemove(m_rows->currentRow());
    });
    connect(m_rows, &QListWidget::currentRowChanged, this, [this] { setValues(m_workspace.state()); });
    m_crossfade = new StudioPanelKit::ToggleRow(studioPanelText(QStringLiteral("merge.crossfade")), QString(), false,
                                                [this](bool on) { m_workspace.setMergeCrossfade(on); }, this);
    m_crossfade->setObjectName(QStringLiteral("merge-crossfade"));
    column->addWidget(m_crossfade);
    auto* transitions = new QHBoxLayout();
    for (double seconds : {0.3, 0.7, 1.0, 1.5}) {
        auto* chip = new StudioPanelKit::FormatChip(QString::number(seconds) + QStringLiteral(" s"), false, [this, seconds] {
            m_workspace.setMergeTransitionSec(seconds);
        }, this);
        chip->setProperty("seconds", seconds);
        transitions->addWidget(chip);
        m_transitions << chip;
    }
    transitions->addStretch(1);
    column->addLayout(transitions);
    m_process = new StudioPanelKit::ProcessButton(true, studioPanelText(QStringLiteral("merge.action")),
                                                  [this] { m_run(m_workspace.mergeProcess()); }, false, this);
    column->addWidget(m_process);
    connect(&m_workspace, &StudioWorkspace::stateChanged, this, [this] { setValues(m_workspace.state()); });
    setValues(m_workspace.state());
}

void StudioMergePanel::setValues(const StudioState& state)
{
    if (state.mergeFiles != m_shownFiles) {
        const QSignalBlocker quiet(m_rows);
        const int current = m_rows->currentRow();
        m_rows->clear();
        for (int i = 0; i < state.mergeFiles.size(); ++i) {
            // File names are shown as they stand.
            auto* item = new QListWidgetItem(QStringLiteral("%1. %2").arg(i + 1).arg(QFileInfo(state.mergeFiles[i]).fileName()), m_rows);
            item->setToolTip(state.mergeFiles[i]);
        }
        m_rows->setCurrentRow(std::min(current, int(m_rows->count()) - 1));
        m_shownFiles = state.mergeFiles;
    }
    const int row = m_rows->currentRow();
    const bool locked = state.mergeBusy;
    m_empty->setVisible(state.mergeFiles.isEmpty());
    m_up->setEnabled(!locked && row > 0);
    m_down->setEnabled(!locked && row >= 0 && row + 1 < m_rows->count());
    m_remove->setEnabled(!locked && row >= 0);
    m_crossfade->setValue(state.mergeCrossfade);
    for (StudioPanelKit::FormatChip* chip : m_transitions) {
        chip->setVisible(state.mergeCrossfade);
        chip->setSelected(chip->property("seconds").toDouble() == state.mergeTransitionSec);
    }
    m_process->setValues(!locked, studioPanelText(QStringLiteral("merge.action")), false);
}

void StudioMergePanel::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void StudioMergePanel::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    m_workspace.mergeAddPaths(paths);
    event->acceptProposedAction();
}

} // namespace tarvo

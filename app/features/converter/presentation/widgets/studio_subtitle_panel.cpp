#include "features/converter/presentation/widgets/studio_subtitle_panel.h"

#include "core/widgets/edit_panel_parts.h"
#include "features/converter/domain/entities/subtitle_languages.h"
#include "features/converter/presentation/state/studio_workspace.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"
#include "features/converter/presentation/widgets/studio_subtitle_line_model.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace tarvo {

namespace {

QString studioTrackLabel(const StudioSubTrack& track)
{
    const std::optional<SubtitleLanguage> language = subtitleLanguage(track.lang);
    QString label = language ? language->english : track.lang;
    if (track.loaded)
        label += QStringLiteral(" · ") + studioPanelPlural(QStringLiteral("subtitles.lines"), track.lines.size(),
                                                          {{QStringLiteral("count"), QString::number(track.lines.size())}});
    if (!track.sourceIndex)
        label += QStringLiteral(" · ") + studioPanelText(QStringLiteral("subtitles.new"));
    else if (track.edited)
        label += QStringLiteral(" · ") + studioPanelText(QStringLiteral("subtitles.edited"));
    return label;
}

} // namespace

StudioSubtitlePanel::StudioSubtitlePanel(StudioWorkspace& workspace, std::function<void(QCoro::Task<>)> run, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_run(std::move(run))
{
    setObjectName(QStringLiteral("studio-subtitle-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    column->addWidget(new StudioPanelKit::FieldLabel(studioPanelText(QStringLiteral("subtitles.tracks")), this));
    m_loading = new StudioPanelKit::CaptionText(studioPanelText(QStringLiteral("subtitles.reading")), this);
    column->addWidget(m_loading);
    m_tracks = new QListWidget(this);
    m_tracks->setObjectName(QStringLiteral("subtitle-tracks"));
    m_tracks->setAccessibleName(studioPanelText(QStringLiteral("subtitles.tracks")));
    m_tracks->setMaximumHeight(140);
    column->addWidget(m_tracks);
    auto selected = [this] { return m_tracks->currentRow(); };
    // Three a row, so the labels keep their room in every language.
    auto* trackRow = new QGridLayout();
    auto action = [this, trackRow](const QString& key, const QString& name, std::function<void()> press, bool perTrack) {
        auto* b = new QPushButton(studioPanelText(key), this);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        const int placed = trackRow->count();
        trackRow->addWidget(b, placed / 3, placed % 3);
        connect(b, &QPushButton::clicked, this, [press] { press(); });
        if (perTrack)
            m_trackActions << b;
        return b;
    };
    action(QStringLiteral("subtitles.openLines"), QStringLiteral("subtitle-open"), [this, selected] {
        if (selected() >= 0)
            m_run(m_workspace.openTrack(selected()));
    }, true);
    action(QStringLiteral("subtitles.shiftEarlier"), QStringLiteral("subtitle-shift-earlier"), [this, selected] {
        if (selected() >= 0)
            m_run(m_workspace.shiftTrack(selected(), -500));
    }, true);
    action(QStringLiteral("subtitles.shiftLater"), QStringLiteral("subtitle-shift-later"), [this, selected] {
        if (selected() >= 0)
            m_run(m_workspace.shiftTrack(selected(), 500));
    }, true);
    action(QStringLiteral("subtitles.exportSrt"), QStringLiteral("subtitle-export"), [this, selected] {
        if (selected() >= 0)
            m_run(m_workspace.exportTrackSrt(selected()));
    }, true);
    action(QStringLiteral("subtitles.burn"), QStringLiteral("subtitle-burn"), [this, selected] {
        if (selected() >= 0)
            m_run(m_workspace.burnTrack(selected()));
    }, true);
    action(QStringLiteral("subtitles.remove"), QStringLiteral("subtitle-remove"), [this, selected] {
        if (selected() >= 0)
            m_workspace.removeSubTrack(selected());
    }, true);
    column->addLayout(trackRow);
    auto* addRow = new QHBoxLayout();
    m_language = new QComboBox(this);
    m_language->setObjectName(QStringLiteral("subtitle-language"));
    m_language->setAccessibleName(studioPanelText(QStringLiteral("subtitles.language")));
    for (const auto& [key, language] : subtitleLanguages())
        m_language->addItem(language.native.isEmpty() || language.native == language.english
                                ? language.english
                                : QStringLiteral("%1 (%2)").arg(language.english, language.native),
                            key);
    addRow->addWidget(m_language, 1);
    auto* rename = new QPushButton(studioPanelText(QStringLiteral("subtitles.rename")), this);
    rename->setObjectName(QStringLiteral("subtitle-rename"));
    m_trackActions << rename;
    addRow->addWidget(rename);
    column->addLayout(addRow);
    addRow = new QHBoxLayout();
    connect(rename, &QPushButton::clicked, this, [this, selected] {
        if (selected() >= 0)
            m_workspace.setTrackLanguage(selected(), m_language->currentData().toString());
    });
    auto* add = new QPushButton(studioPanelText(QStringLiteral("subtitles.addBlank")), this);
    add->setObjectName(QStringLiteral("subtitle-add"));
    addRow->addWidget(add);
    connect(add, &QPushButton::clicked, this, [this] { m_run(m_workspace.addSubTrack(m_language->currentData().toString())); });
    auto* import = new QPushButton(studioPanelText(QStringLiteral("subtitles.import")), this);
    import->setObjectName(QStringLiteral("subtitle-import"));
    addRow->addWidget(import);
    connect(import, &QPushButton::clicked, this, [this] { m_run(m_workspace.importSubTrack(m_language->currentData().toString())); });
    addRow->addStretch(1);
    column->addLayout(addRow);
    connect(m_tracks, &QListWidget::currentRowChanged, this, [this] { setValues(m_workspace.state()); });

    // The line editor of the open track.
    m_editor = new QWidget(this);
    auto* editor = new QVBoxLayout(m_editor);
    editor->setContentsMargins(0, 8, 0, 0);
    auto* titleRow = new QHBoxLayout();
    m_editorTitle = new StudioPanelKit::FieldLabel(QString(), m_editor);
    titleRow->addWidget(m_editorTitle, 1);
    auto* close = new QPushButton(studioPanelText(QStringLiteral("subtitles.closeEditor")), m_editor);
    close->setObjectName(QStringLiteral("subtitle-close"));
    titleRow->addWidget(close);
    connect(close, &QPushButton::clicked, this, [this] { m_workspace.closeTrack(); });
    editor->addLayout(titleRow);
    m_model = new StudioSubtitleLineModel(this);
    m_lines = new QTableView(m_editor);
    m_lines->setObjectName(QStringLiteral("subtitle-lines"));
    m_lines->setModel(m_model);
    m_lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lines->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lines->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_lines->verticalHeader()->setDefaultSectionSize(kLineRowHeight);
    m_lines->verticalHeader()->hide();
    m_lines->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lines->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_lines->setMinimumHeight(kLineRowHeight * 6);
    editor->addWidget(m_lines);
    connect(m_lines->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && current.row() != m_workspace.state().selLineIndex)
            m_workspace.selectSubLine(current.row());
    });
    m_lineText = new QLineEdit(m_editor);
    m_lineText->setObjectName(QStringLiteral("subtitle-line-text"));
    m_lineText->setAccessibleName(studioPanelText(QStringLiteral("subtitles.text")));
    editor->addWidget(m_lineText);
    connect(m_lineText, &QLineEdit::textEdited, this, [this](const QString& text) { m_workspace.setSubLineText(text); });
    m_timingError = new StudioPanelKit::CaptionText(studioPanelText(QStringLiteral("subtitles.badTiming")), m_editor);
    m_timingError->setObjectName(QStringLiteral("subtitle-bad-timing"));
    m_timingError->setStyleSheet(QStringLiteral("color: %1;").arg(editCssColor(editDanger())));
    editor->addWidget(m_timingError);
    auto* lineRow = new QGridLayout();
    auto lineButton = [this, lineRow](const QString& text, const QString& name, std::function<void()> press) {
        auto* b = new QPushButton(text, m_editor);
        b->setObjectName(name);
        const int placed = lineRow->count();
        lineRow->addWidget(b, placed / 4, placed % 4);
        connect(b, &QPushButton::clicked, this, [press] { press(); });
    };
    lineButton(studioPanelText(QStringLiteral("subtitles.addLine")), QStringLiteral("subtitle-add-line"), [this] { m_workspace.addSubLine(); });
    lineButton(studioPanelText(QStringLiteral("subtitles.removeLine")), QStringLiteral("subtitle-remove-line"), [this] {
        m_workspace.removeSubLine(m_workspace.state().selLineIndex);
    });
    lineButton(studioPanelText(QStringLiteral("subtitles.startHere")), QStringLiteral("subtitle-start-here"), [this] { m_workspace.setSubLineEdgeFromPlayhead(0); });
    lineButton(studioPanelText(QStringLiteral("subtitles.endHere")), QStringLiteral("subtitle-end-here"), [this] { m_workspace.setSubLineEdgeFromPlayhead(1); });
    lineButton(QStringLiteral("⟨ −0.1s"), QStringLiteral("subtitle-start-earlier"), [this] { m_workspace.nudgeSubLine(0, -100); });
    lineButton(QStringLiteral("⟨ +0.1s"), QStringLiteral("subtitle-start-later"), [this] { m_workspace.nudgeSubLine(0, 100); });
    lineButton(QStringLiteral("−0.1s ⟩"), QStringLiteral("subtitle-end-earlier"), [this] { m_workspace.nudgeSubLine(1, -100); });
    lineButton(QStringLiteral("+0.1s ⟩"), QStringLiteral("subtitle-end-later"), [this] { m_workspace.nudgeSubLine(1, 100); });
    editor->addLayout(lineRow);
    column->addWidget(m_editor);
    m_apply = new StudioPanelKit::ProcessButton(true, studioPanelText(QStringLiteral("subtitles.apply")),
                                                [this] { m_run(m_workspace.applySubTracks()); }, false, this);
    column->addWidget(m_apply);

    connect(&m_workspace, &StudioWorkspace::stateChanged, this, [this] { setValues(m_workspace.state()); });
    m_workspace.ensureSubTracks();
    setValues(m_workspace.state());
}

void StudioSubtitlePanel::setValues(const StudioState& state)
{
    QString key = QString::number(state.subTracksReady);
    for (const StudioSubTrack& track : state.subTracks)
        key += QLatin1Char('|') + studioTrackLabel(track);
    if (key != m_tracksKey) {
        const QSignalBlocker quiet(m_tracks);
        const int current = m_tracks->currentRow();
        m_tracks->clear();
        for (const StudioSubTrack& track : state.subTracks)
            m_tracks->addItem(studioTrackLabel(track));
        // A new track opens in the editor: it becomes the selected row.
        const int wanted = state.openTrackIndex >= 0 ? state.openTrackIndex : current;
        m_tracks->setCurrentRow(std::min(wanted, int(m_tracks->count()) - 1));
        m_tracksKey = key;
    }
    m_loading->setVisible(!state.subTracksReady || state.trackLoading);
    const bool busy = state.subApplying;
    for (QPushButton* b : m_trackActions)
        b->setEnabled(!busy && m_tracks->currentRow() >= 0);
    m_apply->setValues(!state.subTracks.isEmpty(), studioPanelText(QStringLiteral("subtitles.apply")), busy);
    const bool open = state.openTrackIndex >= 0 && state.openTrackIndex < state.subTracks.size();
    m_editor->setVisible(open);
    if (!open) {
        m_model->setLines({});
        m_shownSelection = -2;
        return;
    }
    const StudioSubTrack& track = state.subTracks[state.openTrackIndex];
    m_editorTitle->setText(studioTrackLabel(track));
    m_model->setLines(track.lines);
    const int sel = state.selLineIndex;
    const bool hasLine = sel >= 0 && sel < track.lines.size();
    if (m_lineText->text() != state.lineText)
        m_lineText->setText(state.lineText);
    m_lineText->setEnabled(hasLine);
    m_timingError->setVisible(hasLine && track.lines[sel].endMs <= track.lines[sel].startMs);
    if (sel != m_shownSelection) {
        m_shownSelection = sel;
        if (hasLine) {
            const QSignalBlocker quiet(m_lines->selectionModel());
            m_lines->selectRow(sel);
            scrollToSelection(sel);
        }
    }
}

void StudioSubtitlePanel::scrollToSelection(int row)
{
    // The selected line comes to rest two rows below the top, so the lines before it show.
    QScrollBar* bar = m_lines->verticalScrollBar();
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(std::clamp((row - 2) * kLineRowHeight, 0, std::max(bar->maximum(), 0)));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace tarvo

#include "features/converter/presentation/studio_screen/studio_tool_step.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/widgets/turning_ring.h"
#include "core/widgets/elided_label.h"
#include "features/converter/domain/services/studio_recipes.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/kit/studio_tool_panel.h"
#include "features/converter/presentation/state/studio_workspace.h"
#include "features/converter/presentation/studio_screen/studio_looks.h"
#include "features/converter/presentation/studio_screen/studio_output_row.h"
#include "features/converter/presentation/studio_screen/studio_tool_preview.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"
#include "features/converter/presentation/widgets/studio_tool_panels.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Nothing to set yet: a faint box with the tuning mark, its title and why it waits.
QWidget* studioAwaitUploadBox(QWidget* parent)
{
    const AppSemanticColors roles = AppColors::roles();
    auto* await = new QFrame(parent);
    await->setObjectName(QStringLiteral("studio-await-upload"));
    await->setStyleSheet(QStringLiteral("#studio-await-upload { background: %1; border: 1px solid %2; border-radius: 12px; }")
                             .arg(AppColors::css(AppColors::withOpacity(roles.textPrimary, 0.03)), AppColors::css(roles.border)));
    auto* inner = new QVBoxLayout(await);
    inner->setContentsMargins(20, 24, 20, 24);
    inner->setSpacing(6);
    auto* mark = new QLabel(await);
    mark->setPixmap(studioZonePixmap(QStringLiteral("tune"), roles.textSecondary, 28));
    mark->setAlignment(Qt::AlignCenter);
    inner->addWidget(mark);
    auto* title = StudioPanelKit::plainLabel(StudioPanelKit::studioText(QStringLiteral("awaitUpload.title")), await);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    inner->addWidget(title);
    auto* subtitle = wrappedBodyLabel(StudioPanelKit::studioText(QStringLiteral("awaitUpload.subtitle")), await);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(roles.textSecondary)));
    inner->addWidget(subtitle);
    return await;
}

// While the file is read: a panel card with a small spinner in the accent beside the text, centred
// on one line.
QWidget* studioReadingCard(QWidget* parent)
{
    auto* reading = new QFrame(parent);
    reading->setObjectName(QStringLiteral("studio-reading-file"));
    auto* card = studioPanelCard(reading);
    auto* line = new QHBoxLayout();
    line->setSpacing(10);
    line->addStretch(1);
    auto* spinner = new TurningRing(2, 2, reading);
    spinner->setFixedSize(18, 18);
    line->addWidget(spinner);
    line->addWidget(StudioPanelKit::plainLabel(StudioPanelKit::studioText(QStringLiteral("readingFile")), reading));
    line->addStretch(1);
    card->addLayout(line);
    return reading;
}

} // namespace

StudioToolStep::StudioToolStep(StudioWorkspace& workspace, std::optional<StudioPlayback> playback, std::function<void(QCoro::Task<>)> run,
                               StudioOutputRow* outputRow, QWidget* park, QVBoxLayout* step)
    : QObject(park), m_workspace(workspace), m_playback(std::move(playback)), m_run(std::move(run)), m_outputRow(outputRow), m_park(park),
      m_toolStep(step)
{
}

void StudioToolStep::showState()
{
    const StudioState& s = m_workspace.state();
    const StudioSource source = s.source();
    const bool convert = s.tool() == StudioToolId::convert;
    const QList<OutputFormat> targets = convert ? studioConvertTargets(source) : QList<OutputFormat>();
    // The step is made again only when what it shows changes, so typing and focus survive.
    QString key = s.toolId + QLatin1Char('|') + QString::number(int(s.filePath.has_value())) + QLatin1Char('|')
                  + QString::number(int(s.reading)) + QLatin1Char('|') + QString::number(s.fileGen);
    for (OutputFormat f : targets)
        key += outputFormatName(f);
    if (key == m_toolStepKey && m_toolStepContent) {
        showStudioToolPreview(m_preview, s.tool(), s);
        if (m_toolPanel)
            m_toolPanel->showState(s);
        return;
    }
    m_toolStepKey = key;
    m_toolPanel = nullptr;
    m_preview = nullptr;
    // The output row outlives the panels it stands in, and with it the name being typed.
    m_outputRow->park(m_park);
    // The old step leaves the layout at once; it may be the sender of the change that rebuilds it.
    if (m_toolStepContent) {
        m_toolStepContent->hide();
        m_toolStepContent->deleteLater();
    }
    m_toolStepContent = new QWidget(m_park);
    auto* column = new QVBoxLayout(m_toolStepContent);
    column->setContentsMargins(0, 0, 0, 0);
    m_toolStep->addWidget(m_toolStepContent);
    // The merge tool takes its own list of files, none chosen above.
    if (s.tool() == StudioToolId::merge) {
        QWidget* merge = createStudioToolPanel(s.tool(), m_workspace, [this](QCoro::Task<> task) { m_run(std::move(task)); }, m_toolStepContent);
        column->addWidget(merge);
        m_outputRow->placeIn(merge);
        return;
    }
    if (!s.filePath) {
        column->addWidget(studioAwaitUploadBox(m_toolStepContent));
        return;
    }
    if (s.reading) {
        column->addWidget(studioReadingCard(m_toolStepContent));
        return;
    }
    const StudioToolId tool = s.tool();
    const QString toolName = l10n(QStringLiteral("converter.") + studioTool(tool).nameKey());
    const bool videoOnlyTool = tool == StudioToolId::transform || tool == StudioToolId::resize || tool == StudioToolId::music
                               || tool == StudioToolId::overlay || tool == StudioToolId::blur || tool == StudioToolId::frames
                               || tool == StudioToolId::subtitles;
    // A view standing in for a tool's panel sits on the same card as the panels.
    auto onPanelCard = [this, column](QWidget* view) {
        auto* card = new QFrame(m_toolStepContent);
        card->setObjectName(QStringLiteral("studio-stand-in-card"));
        studioPanelCard(card)->addWidget(view);
        column->addWidget(card);
    };
    if (videoOnlyTool && source.audioOnly()) {
        onPanelCard(new StudioPanelKit::ToolNotForAudio(toolName));
        return;
    }
    if (tool == StudioToolId::tovideo && !source.audioOnly()) {
        onPanelCard(new StudioPanelKit::ToolNotForVideo(toolName));
        return;
    }
    // Only the preview is made anew with the file: the tools that pick times or place things on
    // the picture watch it as the first item of their panel's card.
    m_preview = createStudioToolPreview(tool, m_workspace, m_playback.value_or(StudioPlayback::standard()), m_toolStepContent);
    // A tool with a panel of its own; the rest keep the step's basic panel or its stand-in.
    if (QWidget* own = createStudioToolPanel(tool, m_workspace, [this](QCoro::Task<> task) { m_run(std::move(task)); }, m_toolStepContent)) {
        auto* card = qobject_cast<QBoxLayout*>(own->layout());
        if (m_preview && card) {
            m_preview->setParent(own);
            card->insertWidget(0, m_preview);
        } else if (m_preview) {
            column->addWidget(m_preview);
        }
        column->addWidget(own);
        m_outputRow->placeIn(own);
        return;
    }
    if (m_preview)
        column->addWidget(m_preview);
    StudioToolPanel* panel = makeToolPanel(tool, m_toolStepContent);
    if (!panel) {
        onPanelCard(new StudioPanelKit::ConfigurePlaceholder(tool));
        return;
    }
    m_toolPanel = panel;
    panel->showState(s);
    column->addWidget(panel);
    m_outputRow->placeIn(panel);
}

namespace {

// The step of a tool whose own panel is not in yet: convert's format chips and the start button.
class StudioBasicToolPanel : public StudioToolPanel {
public:
    StudioBasicToolPanel(StudioWorkspace& workspace, QWidget* parent) : StudioToolPanel(parent), m_workspace(workspace)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        const StudioState& s = workspace.state();
        if (s.tool() == StudioToolId::convert) {
            column->addWidget(new StudioPanelKit::FieldLabel(StudioPanelKit::studioText(QStringLiteral("convert.format")), this));
            auto* chips = new QGridLayout();
            chips->setSpacing(4);
            int placed = 0;
            for (OutputFormat format : studioConvertTargets(s.source())) {
                auto* chip = new StudioPanelKit::FormatChip(outputFormatName(format).toUpper(), false, [this, format] {
                    m_workspace.updateSettings([format](StudioSettings& settings, const StudioSource&) { settings.convertFormat = format; });
                }, this);
                chip->setProperty("format", outputFormatName(format));
                chip->setMinimumWidth(64);
                chips->addWidget(chip, placed / 7, placed % 7);
                m_chips << chip;
                ++placed;
            }
            chips->setColumnStretch(7, 1);
            column->addLayout(chips);
        }
        m_start = new StudioPanelKit::ProcessButton(true, StudioPanelKit::studioText(QStringLiteral("process")), [this] {
            QCoro::connect(m_workspace.process(), this, [] {});
        }, false, this);
        column->addWidget(m_start);
    }

    void showState(const StudioState& s) override
    {
        const OutputFormat chosen = studioEffectiveConvertFormat(s.source(), s.settings);
        for (StudioPanelKit::FormatChip* chip : m_chips)
            chip->setSelected(chip->property("format").toString() == outputFormatName(chosen));
        m_start->setValues(s.filePath.has_value() && !s.reading, StudioPanelKit::studioText(QStringLiteral("process")), s.reading);
    }

private:
    StudioWorkspace& m_workspace;
    QList<StudioPanelKit::FormatChip*> m_chips;
    StudioPanelKit::ProcessButton* m_start = nullptr;
};

} // namespace

// The one place where a tool finds its panel; none gives the stand-in of a tool without one.
StudioToolPanel* StudioToolStep::makeToolPanel(StudioToolId tool, QWidget* parent)
{
    const StudioState& s = m_workspace.state();
    switch (tool) {
    default:
        if (tool != StudioToolId::compress && !studioRecipe(tool, s.source(), s.settings))
            return nullptr;
        return new StudioBasicToolPanel(m_workspace, parent);
    }
}

} // namespace tarvo

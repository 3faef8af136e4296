#include "features/converter/presentation/studio_screen/studio_preset_bar.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/button_text.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/providers/studio_presets_notifier.h"
#include "features/converter/presentation/state/studio_workspace.h"
#include "features/converter/presentation/studio_screen/studio_looks.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>

#include <cstdlib>

namespace tarvo {

namespace {

// A row of chips wider than its room: no bars, and the wheel moves it sideways.
class SidewaysChipRow : public QScrollArea {
public:
    explicit SidewaysChipRow(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // As high as its chips; as narrow as the bar needs it, the chips it cannot hold scrolled to.
    QSize sizeHint() const override
    {
        const QSize row = widget() ? widget()->sizeHint() : QSize();
        return {row.width(), row.height()};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        QScrollBar* bar = horizontalScrollBar();
        if (step == 0 || bar->maximum() == 0) {
            event->ignore();
            return;
        }
        bar->setValue(bar->value() - step * bar->singleStep() / 40);
        event->accept();
    }
};

} // namespace

StudioPresetBar::StudioPresetBar(StudioWorkspace& workspace, std::shared_ptr<StudioPresetsNotifier> presets,
                                 std::function<void(QCoro::Task<>)> run, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_presets(std::move(presets)), m_run(std::move(run))
{
    const QColor muted = AppColors::qcolor(AppColors::roles().textSecondary);
    setObjectName(QStringLiteral("studio-preset-bar"));
    auto* presetRow = new QHBoxLayout(this);
    presetRow->setContentsMargins(0, 0, 0, 0);
    auto* presetMark = new QLabel(this);
    presetMark->setObjectName(QStringLiteral("studio-preset-mark"));
    presetMark->setPixmap(AppIcon::icon(QStringLiteral("bookmark_border"), muted, 18).pixmap(18, 18));
    presetRow->addWidget(presetMark);
    m_presetNone = StudioPanelKit::plainLabel(StudioPanelKit::studioText(QStringLiteral("preset.none")), this);
    m_presetNone->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // Without chips the words take the row up to the save button.
    presetRow->addWidget(m_presetNone, 1);
    // However many presets a tool keeps, the bar stays one row as wide as the panel: the chips
    // scroll sideways under the wheel.
    m_presetScroll = new SidewaysChipRow(this);
    m_presetScroll->setObjectName(QStringLiteral("studio-preset-chips"));
    auto* chipRow = new QWidget(m_presetScroll);
    m_presetChips = new QHBoxLayout(chipRow);
    m_presetChips->setContentsMargins(0, 0, 0, 0);
    m_presetChips->setSpacing(6);
    m_presetChips->addStretch(1);
    m_presetScroll->setWidget(chipRow);
    studioSeeThrough(m_presetScroll);
    presetRow->addWidget(m_presetScroll, 1);
    auto* savePreset = new QPushButton(l10n(QStringLiteral("common.save")), this);
    savePreset->setObjectName(QStringLiteral("studio-preset-save"));
    // The plus in the colour of the word beside it.
    savePreset->setIcon(AppIcon::icon(QStringLiteral("add"), savePreset->palette().color(QPalette::ButtonText), 18));
    savePreset->setIconSize(QSize(18, 18));
    savePreset->setFlat(true);
    presetRow->addWidget(savePreset);
    connect(savePreset, &QPushButton::clicked, this, [this] { m_run(m_workspace.savePresetDialog()); });
}

void StudioPresetBar::showState()
{
    const StudioState& s = m_workspace.state();
    const bool shown = s.filePath.has_value() && !s.reading && s.toolHasPresets() && m_presets;
    setVisible(shown);
    if (!shown)
        return;
    const QList<StudioPreset> presets = m_presets->presetsOf(s.toolId);
    QString key = s.toolId;
    for (const StudioPreset& preset : presets)
        key += QLatin1Char('\n') + preset.name;
    if (key == m_presetKey)
        return;
    m_presetKey = key;
    // Later: a long press removes its chip from inside the chip's own timer.
    // The row's last item is the stretch that keeps the chips at its start.
    while (m_presetChips->count() > 1) {
        QLayoutItem* item = m_presetChips->takeAt(0);
        if (QWidget* chip = item->widget()) {
            chip->hide();
            chip->deleteLater();
        }
        delete item;
    }
    m_presetNone->setVisible(presets.isEmpty());
    m_presetScroll->setVisible(!presets.isEmpty());
    const QString tool = s.toolId;
    for (const StudioPreset& preset : presets) {
        auto* chip = new QPushButton(asButtonText(preset.name), this);
        chip->setObjectName(QStringLiteral("studio-preset-chip"));
        chip->setToolTip(StudioPanelKit::studioText(QStringLiteral("preset.chipTooltip")));
        chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: 12px; padding: 4px 12px; }"));
        // A press held past the long-press time removes the preset; a shorter one applies it.
        auto* hold = new QTimer(chip);
        hold->setSingleShot(true);
        hold->setInterval(QApplication::styleHints()->mousePressAndHoldInterval());
        auto held = std::make_shared<bool>(false);
        connect(chip, &QPushButton::pressed, hold, [hold, held] {
            *held = false;
            hold->start();
        });
        connect(hold, &QTimer::timeout, this, [this, tool, name = preset.name, held] {
            *held = true;
            m_presets->remove(tool, name);
        });
        connect(chip, &QPushButton::clicked, this, [this, hold, held, data = preset.data] {
            hold->stop();
            if (!*held)
                m_workspace.applyPreset(data);
        });
        m_presetChips->insertWidget(m_presetChips->count() - 1, chip);
        chip->show();
    }
    // The row's height follows its chips.
    m_presetScroll->updateGeometry();
}

} // namespace tarvo

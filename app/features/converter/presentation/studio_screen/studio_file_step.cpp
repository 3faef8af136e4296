/*
 * Builds and refreshes the step in which the user chooses what to work on: a single file in a drop
 * zone, or a numbered list of files in batch mode. The widgets are built once, and showState then
 * brings them in line with the workspace's state as often as it is called. Clicks go the other
 * way: they call the workspace, with asynchronous actions handed to the runner given at
 * construction. Pictures, style sheets and batch rows are remade only when a stored key of what
 * they depend on has changed.
 */
#include "features/converter/presentation/studio_screen/studio_file_step.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/state/studio_workspace.h"
#include "features/converter/presentation/studio_screen/studio_looks.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QFileInfo>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tarvo {

// The batch switch beside step 1: a pill with its mark, its label and a small switch. The switch
// reports its own new value; a tap anywhere else on the pill asks for the opposite of the shown
// one. Switched on, the pill takes the accent colour.
class StudioBatchToggle : public QFrame {
public:
    // Builds the pill and its parts. The switch and a tap on the pill report through the same
    // callback.
    StudioBatchToggle(std::function<void(bool)> onChange, QWidget* parent) : QFrame(parent), m_onChange(std::move(onChange))
    {
        setObjectName(QStringLiteral("studio-batch-toggle"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 4, 0);
        row->setSpacing(6);
        m_mark = new QLabel(this);
        m_mark->setFixedSize(16, 16);
        row->addWidget(m_mark);
        m_label = StudioPanelKit::plainLabel(StudioPanelKit::studioText(QStringLiteral("batch.label")), this);
        m_label->setObjectName(QStringLiteral("studio-batch-toggle-label"));
        row->addWidget(m_label);
        m_switch = new BrandSwitch(false, [this](bool on) {
            if (m_onChange)
                m_onChange(on);
        }, std::nullopt, std::nullopt, this);
        m_switch->setObjectName(QStringLiteral("studio-batch-switch"));
        m_switch->setAccessibleName(m_label->text());
        row->addWidget(m_switch);
        setFixedHeight(34);
        // Has to come last, as it uses the mark, the label and the switch. The stored key is still
        // empty, so this call gives the pill its first colours.
        setValue(false);
    }
    bool value() const { return m_switch->value(); }
    BrandSwitch* switchControl() const { return m_switch; }
    // Shows a value without calling onChange from here. The switch is set on each call, while the
    // icon and the style sheets are remade only when the value or one of the colours differs from
    // the last time; a change of theme therefore repaints the pill even if the value stays.
    void setValue(bool on)
    {
        const AppSemanticColors roles = AppColors::roles();
        const QRgb accent = roles.accent;
        const QString look = QStringLiteral("%1/%2/%3/%4").arg(on).arg(accent).arg(roles.textSecondary).arg(roles.border);
        m_switch->setValue(on);
        if (look == m_look)
            return;
        m_look = look;
        const QRgb ink = on ? accent : roles.textSecondary;
        m_mark->setPixmap(AppIcon::icon(QStringLiteral("layers"), AppColors::qcolor(ink), 16).pixmap(16, 16));
        m_label->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; background: transparent;").arg(AppColors::css(on ? accent : roles.textPrimary)));
        // The name selector keeps the border and background off the child widgets, which would
        // otherwise take them over. A radius of 17 is half the fixed height of 34, which makes the
        // ends fully round.
        setStyleSheet(QStringLiteral("#studio-batch-toggle { border: 1px solid %1; border-radius: 17px; background: %2; }")
                          .arg(AppColors::css(on ? accent : roles.border),
                               AppColors::css(on ? AppColors::withOpacity(accent, 0.10) : AppColors::withOpacity(roles.textPrimary, 0.0))));
    }

protected:
    // A tap counts on release of the left button inside the pill, so dragging off before letting
    // go cancels it. The shown value is not changed here: the new one is reported, and it shows
    // once setValue is called with it.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()) && m_onChange)
            m_onChange(!m_switch->value());
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void(bool)> m_onChange;
    QLabel* m_mark = nullptr;
    QLabel* m_label = nullptr;
    BrandSwitch* m_switch = nullptr;
    // The value and colours last drawn, joined into one string for comparison.
    QString m_look;
};

// The file zone's ground: a dashed, rounded outline that, while files are dragged over it, turns
// to a thicker line in the accent on a light accent tint, easing over 160 ms either way. The
// invitation and the chosen file share that outline and ground; whichever comes in fades in over
// the same 160 ms, so the zone's height and what it holds are final at once.
class StudioFileZoneFrame : public QFrame {
public:
    // Both animations are children of the frame and go with it. The fade runs from 0 to 1 each
    // time, so its ends are set here, while the highlight gets its ends whenever it starts. The
    // progress of both is mirrored in dynamic properties that can be read from outside.
    explicit StudioFileZoneFrame(QWidget* parent)
        : QFrame(parent), m_animation(new QVariantAnimation(this)), m_reveal(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("studio-file-zone"));
        setProperty("highlight", 0.0);
        setProperty("reveal", 1.0);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setHighlightValue(value.toDouble()); });
        m_reveal->setEasingCurve(QEasingCurve::OutCubic);
        m_reveal->setStartValue(0.0);
        m_reveal->setEndValue(1.0);
        connect(m_reveal, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            setProperty("reveal", value.toDouble());
            // The effect is looked up on each step, not stored, because the widget owns it and
            // deletes it when it is taken off.
            if (m_incoming)
                if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_incoming->graphicsEffect()))
                    fade->setOpacity(value.toDouble());
        });
        connect(m_reveal, &QVariantAnimation::finished, this, [this] { endReveal(); });
    }
    // How far the highlight is drawn: 0 plain, 1 fully lit.
    double highlight() const { return m_highlight; }
    // Called on every refresh, so a target already reached or already being approached must not
    // restart the easing. While the animation runs, its end value is compared; at rest, the drawn
    // level is.
    void setHighlighted(bool on)
    {
        const double target = on ? 1.0 : 0.0;
        if (m_animation->state() == QAbstractAnimation::Running ? m_animation->endValue().toDouble() == target : m_highlight == target)
            return;
        m_animation->stop();
        if (easeMs() == 0) {
            setHighlightValue(target);
            return;
        }
        m_animation->setDuration(easeMs());
        // Starts from the level now drawn: if the files leave when the highlight stands at 0.6, it
        // eases from 0.6 back to 0 without a jump.
        m_animation->setStartValue(m_highlight);
        m_animation->setEndValue(target);
        m_animation->start();
    }
    // Must be called before the first setFilled, which uses both widgets without a check.
    void setContents(QWidget* empty, QWidget* file)
    {
        m_empty = empty;
        m_file = file;
    }
    // Shows the chosen file or the invitation; a change after the first fades the new one in.
    void setFilled(bool filled)
    {
        if (m_filled == filled)
            return;
        // The first call has nothing to fade from, so it shows its widget at once.
        const bool first = !m_filled.has_value();
        m_filled = filled;
        // An animation stopped halfway does not emit finished, so a fade that is still running has
        // to be cleaned up by hand before the next begins.
        m_reveal->stop();
        endReveal();
        QWidget* in = filled ? m_file : m_empty;
        (filled ? m_empty : m_file)->setVisible(false);
        // The other widget is hidden first, so the layout does not give room to both and the zone
        // does not grow for a moment.
        in->setVisible(true);
        if (first || easeMs() == 0)
            return;
        // The widget takes ownership of the effect. Opacity starts at 0, so the new content does
        // not flash up before the first step of the animation.
        auto* fade = new QGraphicsOpacityEffect(in);
        fade->setOpacity(0.0);
        in->setGraphicsEffect(fade);
        m_incoming = in;
        setProperty("reveal", 0.0);
        m_reveal->setDuration(easeMs());
        m_reveal->start();
    }

protected:
    // Draws the whole ground from the highlight level t, where 0 is the plain look and 1 the lit
    // one, so any step between them needs no case of its own.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppSemanticColors roles = AppColors::roles();
        const QRgb accent = AppColors::brand();
        const double t = m_highlight;
        // Blends the four channels, alpha included, in a straight line: from 200 to 100 at t = 0.5
        // gives 150.
        const auto mix = [t](QRgb from, QRgb to) {
            return QColor::fromRgbF(float(qRed(from) / 255.0 * (1 - t) + qRed(to) / 255.0 * t),
                                    float(qGreen(from) / 255.0 * (1 - t) + qGreen(to) / 255.0 * t),
                                    float(qBlue(from) / 255.0 * (1 - t) + qBlue(to) / 255.0 * t),
                                    float(qAlpha(from) / 255.0 * (1 - t) + qAlpha(to) / 255.0 * t));
        };
        // The line grows from 1 to 2 pixels. A pen is drawn centred on its path, so the box is
        // drawn in by half the width; without that the outer half of the line would be cut off at
        // the widget's edge.
        const double line = 1.0 + t;
        const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
        QPen pen(mix(roles.border, accent), line, Qt::DashLine);
        // Qt counts dash lengths in pen widths. Dividing by the width keeps dashes of 4 and gaps
        // of 3 pixels while the line thickens: at width 2 the pattern is 2 and 1.5, which is again
        // 4 and 3.
        pen.setDashPattern({4.0 / line, 3.0 / line});
        painter.setPen(pen);
        // The tint's opacity grows with the highlight, from none at 0 to 0.08 when fully lit.
        painter.setBrush(AppColors::qcolor(AppColors::withOpacity(accent, 0.08 * t)));
        painter.drawRoundedRect(box, 12, 12);
    }

private:
    // Asked anew for each animation. A result of 0 means no animation: the callers then go
    // straight to the final look.
    static int easeMs() { return AppTransitions::durationMs(160); }
    // The one place that changes the level, so the property and the repaint cannot be forgotten.
    void setHighlightValue(double value)
    {
        m_highlight = value;
        setProperty("highlight", m_highlight);
        update();
    }
    // The effect goes once the fade ends, so that nothing draws through it afterwards.
    void endReveal()
    {
        // Passing null deletes the effect. With no fade under way this step is skipped, so the
        // method can be called at any time.
        if (m_incoming)
            m_incoming->setGraphicsEffect(nullptr);
        m_incoming = nullptr;
        setProperty("reveal", 1.0);
    }

    QVariantAnimation* m_animation;
    QVariantAnimation* m_reveal;
    double m_highlight = 0.0;
    QWidget* m_empty = nullptr;
    QWidget* m_file = nullptr;
    // A guarded pointer: it turns null if the widget is destroyed during a fade.
    QPointer<QWidget> m_incoming;
    // Empty until the first setFilled, so that neither true nor false is taken for already shown.
    std::optional<bool> m_filled;
};

// Builds the widgets into the given column and makes this object a child of the content widget,
// which then deletes it. Texts, icons and visibility that depend on the state are not set here, so
// showState has to be called before the step is shown.
StudioFileStep::StudioFileStep(StudioWorkspace& workspace, std::function<void(QCoro::Task<>)> run, QWidget* content, QVBoxLayout* column)
    : QObject(content), m_workspace(workspace), m_run(std::move(run))
{
    auto* stepRow = new QHBoxLayout();
    m_stepFiles = new StudioPanelKit::StepLabel(QStringLiteral("1"), QString(), content);
    // A value that matches the state already, or one that arrives while a batch is busy, is
    // dropped.
    m_batchToggle = new StudioBatchToggle([this](bool on) {
        if (on != m_workspace.state().batchMode && !m_workspace.state().batchBusy)
            m_workspace.setBatchMode(on);
    }, content);
    stepRow->addWidget(m_stepFiles, 1);
    stepRow->addWidget(m_batchToggle, 0, Qt::AlignVCenter);
    column->addLayout(stepRow);
    buildFileZone(content, column);
    buildBatchList(content, column);
}

// The invitation to drop or choose a file, and the chosen file with its facts and its buttons,
// on one ground that lights up under dragged files.
void StudioFileStep::buildFileZone(QWidget* content, QVBoxLayout* column)
{
    m_fileZone = new StudioFileZoneFrame(content);
    auto* zone = new QVBoxLayout(m_fileZone);
    zone->setContentsMargins(16, 16, 16, 16);
    // No file: an invitation to drop one or to choose one.
    m_zoneEmpty = new QWidget(m_fileZone);
    auto* invite = new QVBoxLayout(m_zoneEmpty);
    invite->setContentsMargins(0, 8, 0, 8);
    invite->setSpacing(6);
    // Gets its picture in showFileZone, because the colour depends on whether files are being
    // dragged over.
    m_zoneIcon = new QLabel(m_zoneEmpty);
    m_zoneIcon->setAlignment(Qt::AlignCenter);
    invite->addWidget(m_zoneIcon);
    m_dropHeading = StudioPanelKit::plainLabel(QString(), m_zoneEmpty);
    m_dropHeading->setObjectName(QStringLiteral("studio-drop-heading"));
    m_dropHeading->setAlignment(Qt::AlignCenter);
    m_dropHeading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    invite->addWidget(m_dropHeading);
    auto* hint = wrappedBodyLabel(StudioPanelKit::studioText(QStringLiteral("drop.hint")), m_zoneEmpty);
    hint->setObjectName(QStringLiteral("studio-drop-hint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().textSecondary)));
    invite->addWidget(hint);
    auto* inviteButtons = new QHBoxLayout();
    inviteButtons->setSpacing(8);
    inviteButtons->addStretch(1);
    m_pickButton = new QPushButton(StudioPanelKit::studioText(QStringLiteral("drop.chooseFile")), m_zoneEmpty);
    m_pickButton->setObjectName(QStringLiteral("studio-pick-file"));
    m_homeButton = new QPushButton(StudioPanelKit::studioText(QStringLiteral("fromHome")), m_zoneEmpty);
    m_homeButton->setObjectName(QStringLiteral("studio-pick-home"));
    inviteButtons->addWidget(m_pickButton);
    inviteButtons->addWidget(m_homeButton);
    inviteButtons->addStretch(1);
    invite->addSpacing(6);
    invite->addLayout(inviteButtons);
    zone->addWidget(m_zoneEmpty);
    // A file: its kind, its name, its facts, and the buttons to replace or remove it.
    m_zoneFile = new QWidget(m_fileZone);
    auto* fileRow = new QHBoxLayout(m_zoneFile);
    fileRow->setContentsMargins(0, 0, 0, 0);
    fileRow->setSpacing(12);
    m_kindIcon = new QLabel(m_zoneFile);
    m_kindIcon->setFixedSize(40, 40);
    m_kindIcon->setAlignment(Qt::AlignCenter);
    fileRow->addWidget(m_kindIcon);
    auto* facts = new QVBoxLayout();
    facts->setSpacing(2);
    m_fileName = new ElidedLabel(QString(), 1, m_zoneFile);
    m_fileName->setObjectName(QStringLiteral("studio-file-name"));
    m_fileName->setStyleSheet(QStringLiteral("font-weight: 600;"));
    facts->addWidget(m_fileName);
    auto* detailRow = new QHBoxLayout();
    detailRow->setSpacing(6);
    m_readingSpinner = new TurningRing(2, 2, m_zoneFile);
    m_readingSpinner->setObjectName(QStringLiteral("studio-file-reading"));
    m_readingSpinner->setFixedSize(14, 14);
    detailRow->addWidget(m_readingSpinner);
    m_fileDetails = new ElidedLabel(QString(), 1, m_zoneFile);
    m_fileDetails->setObjectName(QStringLiteral("studio-file-details"));
    m_fileDetails->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().textSecondary)));
    detailRow->addWidget(m_fileDetails, 1);
    facts->addLayout(detailRow);
    fileRow->addLayout(facts, 1);
    m_replaceButton = new QPushButton(StudioPanelKit::studioText(QStringLiteral("replaceFile")), m_zoneFile);
    m_replaceButton->setObjectName(QStringLiteral("studio-replace-file"));
    fileRow->addWidget(m_replaceButton);
    m_clearButton = new QToolButton(m_zoneFile);
    m_clearButton->setObjectName(QStringLiteral("studio-remove-file"));
    m_clearButton->setAutoRaise(true);
    m_clearButton->setToolTip(StudioPanelKit::studioText(QStringLiteral("removeFile")));
    // The button shows an icon and no text, so a screen reader needs a name from elsewhere; the
    // tool tip supplies it.
    m_clearButton->setAccessibleName(m_clearButton->toolTip());
    fileRow->addWidget(m_clearButton);
    zone->addWidget(m_zoneFile);
    // Until setFilled is first called with these two, neither has been hidden.
    m_fileZone->setContents(m_zoneEmpty, m_zoneFile);
    column->addWidget(m_fileZone);
    // Picking is a coroutine, so its task goes to the runner. Removing the file, further down, is
    // a plain call.
    connect(m_pickButton, &QPushButton::clicked, this, [this] { m_run(m_workspace.pickFile()); });
    // Replacing always goes through the file dialog.
    connect(m_replaceButton, &QPushButton::clicked, this, [this] { m_run(m_workspace.pickFile()); });
    connect(m_homeButton, &QPushButton::clicked, this, [this] { m_run(m_workspace.pickFromHome()); });
    connect(m_clearButton, &QToolButton::clicked, this, [this] { m_workspace.clearFile(); });
}

void StudioFileStep::buildBatchList(QWidget* content, QVBoxLayout* column)
{
    // Batch mode: the numbered files in a card, each with its own remove button, and the add buttons.
    m_batchList = new QFrame(content);
    m_batchList->setObjectName(QStringLiteral("studio-batch-list"));
    auto* batchColumn = studioPanelCard(m_batchList);
    m_batchEmpty = StudioPanelKit::plainLabel(StudioPanelKit::studioText(QStringLiteral("batch.empty")), m_batchList);
    m_batchEmpty->setObjectName(QStringLiteral("studio-batch-empty"));
    m_batchEmpty->setAlignment(Qt::AlignCenter);
    m_batchEmpty->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().textSecondary)));
    batchColumn->addWidget(m_batchEmpty);
    // The rows have a layout to themselves, so showBatchList can empty and refill it without
    // touching the note above or the buttons below.
    m_batchRows = new QVBoxLayout();
    m_batchRows->setSpacing(2);
    batchColumn->addLayout(m_batchRows);
    auto* batchControls = new QHBoxLayout();
    batchControls->setSpacing(8);
    batchControls->addStretch(1);
    // Made without a text, since the wording depends on whether the list already holds files.
    m_batchAdd = new QPushButton(m_batchList);
    m_batchAdd->setObjectName(QStringLiteral("studio-batch-add"));
    m_batchHome = new QPushButton(StudioPanelKit::studioText(QStringLiteral("fromHome")), m_batchList);
    m_batchHome->setObjectName(QStringLiteral("studio-batch-home"));
    m_batchHome->setFlat(true);
    m_batchCount = StudioPanelKit::plainLabel(QString(), m_batchList);
    m_batchCount->setObjectName(QStringLiteral("studio-batch-count"));
    batchControls->addWidget(m_batchAdd);
    batchControls->addWidget(m_batchHome);
    batchControls->addWidget(m_batchCount);
    batchControls->addStretch(1);
    batchColumn->addLayout(batchControls);
    connect(m_batchAdd, &QPushButton::clicked, this, [this] { m_run(m_workspace.batchAddFiles()); });
    connect(m_batchHome, &QPushButton::clicked, this, [this] { m_run(m_workspace.batchAddFromHome()); });
    column->addWidget(m_batchList);
}

// The frame's class is defined in this source file, so callers get it as a plain widget.
QWidget* StudioFileStep::fileZone() const
{
    return m_fileZone;
}

// Brings the whole step in line with the current state and may be called after any change, in any
// order. Which parts are visible follows from the tool and the batch mode.
void StudioFileStep::showState()
{
    const StudioState& s = m_workspace.state();
    // Batch mode may be on while the tool takes no batch. The switch is then hidden and the single
    // file zone shown, but the stored mode is not altered.
    const bool batch = s.batchMode && s.toolSupportsBatch();
    // The merge tool takes its own list of files: its panel is step 1, and no file is chosen above it.
    const bool merge = s.tool() == StudioToolId::merge;
    m_stepFiles->setValues(QStringLiteral("1"), StudioPanelKit::studioText(batch ? QStringLiteral("step.files") : QStringLiteral("step.sourceFile")));
    m_stepFiles->setVisible(!merge);
    m_batchToggle->setVisible(!merge && s.toolSupportsBatch());
    m_batchToggle->setValue(s.batchMode);
    // Held still while a batch is being worked on, so that the mode cannot change under it.
    m_batchToggle->setEnabled(!s.batchBusy);
    // The batch list stands in the file zone's place while batch mode is on for a tool that takes one.
    m_batchList->setVisible(batch);
    showBatchList();
    m_fileZone->setVisible(!merge && !batch);
    // Runs even when the zone is hidden, as showBatchList does for its list, so what comes into
    // view later is already up to date.
    showFileZone();
}

void StudioFileStep::showFileZone()
{
    const StudioState& s = m_workspace.state();
    const AppSemanticColors roles = AppColors::roles();
    const QRgb accent = AppColors::brand();
    const bool chosen = s.filePath.has_value();
    m_fileZone->setFilled(chosen);
    // Dragged over, the zone takes the accent: a fuller, thicker border on a light tint.
    m_fileZone->setHighlighted(s.dragOver);
    // Holds what the icons and style sheets below depend on. Refreshes that change neither colours
    // nor the drag state skip that work.
    const QString look = QStringLiteral("%1/%2/%3").arg(accent).arg(roles.textSecondary).arg(s.dragOver);
    if (look != m_zoneLook) {
        m_zoneLook = look;
        m_zoneIcon->setPixmap(studioZonePixmap(QStringLiteral("upload_file"), s.dragOver ? accent : roles.textSecondary, 36));
        m_pickButton->setIcon(AppIcon::icon(QStringLiteral("folder_open"), QColor(Qt::white), 18));
        m_pickButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 8px 14px; font-weight: 600; }"
                                                   "QPushButton:disabled { background: %2; }")
                                        .arg(AppColors::css(accent), AppColors::css(AppColors::withOpacity(roles.textPrimary, 0.2))));
        const QString outlined = QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 7px 14px; background: transparent; }")
                                     .arg(AppColors::css(roles.border));
        m_homeButton->setIcon(AppIcon::icon(QStringLiteral("download_done"), AppColors::qcolor(accent), 18));
        m_homeButton->setStyleSheet(outlined);
        m_replaceButton->setIcon(AppIcon::icon(QStringLiteral("swap_horiz"), AppColors::qcolor(accent), 18));
        m_replaceButton->setStyleSheet(outlined);
        m_clearButton->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), AppColors::qcolor(roles.textSecondary), 18));
        // The kind icon's own key is just the icon name, which would not show a change of accent.
        // Clearing it makes the code below draw the icon again in the new colour.
        m_kindLook.clear();
    }
    m_dropHeading->setText(StudioPanelKit::studioText(s.dragOver ? QStringLiteral("drop.active") : QStringLiteral("drop.idle")));
    m_pickButton->setEnabled(!s.batchBusy);
    m_homeButton->setEnabled(!s.batchBusy);
    // What follows dereferences the file path, so it must not be reached without a file.
    if (!chosen)
        return;
    const QString kind = studioKindIconName(*s.filePath);
    if (kind != m_kindLook) {
        m_kindLook = kind;
        m_kindIcon->setPixmap(studioZonePixmap(kind, accent, 24));
        m_kindIcon->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(AppColors::css(AppColors::withOpacity(accent, 0.12))));
    }
    m_fileName->setFullText(QFileInfo(*s.filePath).fileName());
    m_readingSpinner->setVisible(s.reading);
    // While the file is being read, the line is built from its path and size alone; the media
    // facts join once reading is over.
    m_fileDetails->setFullText(studioLeftToRight(studioFileDetailLine(*s.filePath, s.fileSize, s.reading ? std::nullopt : s.info)));
}

void StudioFileStep::showBatchList()
{
    const StudioState& s = m_workspace.state();
    const bool any = !s.batchFiles.isEmpty();
    m_batchEmpty->setVisible(!any);
    m_batchAdd->setText(StudioPanelKit::studioText(any ? QStringLiteral("addMore") : QStringLiteral("batch.addFiles")));
    m_batchAdd->setEnabled(!s.batchBusy);
    m_batchHome->setEnabled(!s.batchBusy);
    m_batchCount->setVisible(any);
    // The number is passed twice: once to choose the plural form and once as the text that goes
    // into it.
    m_batchCount->setText(any ? l10nPlural(QStringLiteral("converter.studio.batch.fileCount"), s.batchFiles.size(), {{QStringLiteral("count"), QString::number(s.batchFiles.size())}})
                              : QString());
    const AppSemanticColors roles = AppColors::roles();
    const QRgb accent = AppColors::brand();
    const QString look = QStringLiteral("%1/%2").arg(accent).arg(roles.border);
    if (look != m_batchLook) {
        m_batchLook = look;
        m_batchAdd->setIcon(AppIcon::icon(QStringLiteral("add"), AppColors::qcolor(accent), 18));
        m_batchAdd->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 7px 14px; background: transparent; }")
                                      .arg(AppColors::css(roles.border)));
        m_batchHome->setIcon(AppIcon::icon(QStringLiteral("download_done"), AppColors::qcolor(accent), 18));
        // The rows take their colours when they are built, so a new look has to force a rebuild.
        // An emptied key differs from that of a list with files in it.
        m_batchKey.clear();
    }
    // The paths in order, one per line, so adding, removing and reordering files each give another
    // key.
    const QString key = s.batchFiles.join(QLatin1Char('\n'));
    // The row count is compared too, because an empty list has the same key as a cleared one. If
    // two rows remain when the list is emptied and the colours change together, both keys are
    // empty, but 2 is not 0 and the rows are removed.
    if (key == m_batchKey && m_batchRows->count() == s.batchFiles.size())
        return;
    m_batchKey = key;
    // A remove button may be the sender of the change that rebuilds the rows: they go later.
    while (QLayoutItem* item = m_batchRows->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // Taken out of the layout, a row would stay visible at its old place until its
            // deferred deletion, so it is hidden at once.
            row->hide();
            row->deleteLater();
        }
        // takeAt hands over the layout item but not its widget, so the two are disposed of
        // separately.
        delete item;
    }
    for (int i = 0; i < s.batchFiles.size(); ++i) {
        auto* row = new QWidget(m_batchList);
        row->setObjectName(QStringLiteral("studio-batch-row"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 0, 2);
        line->setSpacing(10);
        auto* number = StudioPanelKit::plainLabel(QString::number(i + 1), row);
        number->setObjectName(QStringLiteral("studio-batch-number"));
        number->setMinimumWidth(20);
        number->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppColors::css(roles.textSecondary)));
        line->addWidget(number);
        auto* name = new ElidedLabel(QFileInfo(s.batchFiles[i]).fileName(), 1, row);
        name->setObjectName(QStringLiteral("studio-batch-name"));
        line->addWidget(name, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("studio-batch-remove"));
        remove->setAutoRaise(true);
        remove->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), AppColors::qcolor(roles.textSecondary), 16));
        remove->setToolTip(l10n(QStringLiteral("common.delete")));
        // The file name is added so that the remove buttons, which share one tool tip, can be told
        // apart by a screen reader.
        remove->setAccessibleName(remove->toolTip() + QLatin1Char(' ') + name->fullText());
        line->addWidget(remove);
        // The index is fixed when the row is built. It stays right because a changed list rebuilds
        // the rows: after B is removed from A, B, C, the new row for C carries index 1 instead of
        // 2.
        connect(remove, &QToolButton::clicked, this, [this, i] { m_run(m_workspace.batchRemove(i)); });
        m_batchRows->addWidget(row);
    }
}

} // namespace tarvo

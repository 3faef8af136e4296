/*
 * Builds the panels for rotating and cropping, resizing and looping, and writes new values into
 * their controls. Each constructor stores the callbacks, lays the controls out once and ends with
 * setValues on default values, so the panel is in a consistent state before its owner sends real
 * ones. User choices leave through the callbacks, and the panels keep no copy of the settings. The
 * captions and size lines are rewritten when the owner calls setValues. A callback may be left
 * empty, since each is tested before it is called.
 */
#include "features/converter/presentation/widgets/studio_transform_panels.h"

#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPixmap>
#include <QTransform>
#include <QVBoxLayout>

#include <tuple>

namespace tarvo {

using namespace StudioPanelKit;

namespace {

// Takes the address of a callback, not a copy, so a click runs whatever function is stored there
// at that moment. The address must stay valid as long as the button does: the panels pass members
// of their own m_callbacks and are the parent of the button.
QPushButton* transformButton(const QString& label, const QString& name, std::function<void()>* callback, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    // The button is also the context of the connection, so the link ends with it. The test inside
    // matters because calling an empty std::function throws std::bad_function_call.
    QObject::connect(button, &QPushButton::clicked, button, [callback] {
        if (*callback)
            (*callback)();
    });
    return button;
}

// Both are sides of a square in pixels: the 20 pixel icon sits in a 40 pixel button, with 10
// pixels left on each side.
constexpr int kToolButtonSide = 40;
constexpr int kToolIconSide = 20;

// The picture of a square tool: an icon, turned a quarter for the top-bottom mirror, which has no
// icon of its own.
QIcon transformToolIcon(const QString& icon, bool quarterTurned)
{
    // The colour is read at the time of the call and drawn into the pixmap, so a finished icon
    // does not follow a later change of the roles.
    const QColor ink = AppColors::qcolor(AppColors::roles().textPrimary);
    // The icon is drawn to a pixmap first because a QIcon cannot be turned itself. A quarter turn
    // of a square picture gives the same square, so both mirror icons come out equally large.
    QPixmap drawn = AppIcon::icon(icon, ink, kToolIconSide).pixmap(kToolIconSide, kToolIconSide);
    if (quarterTurned)
        drawn = drawn.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
    return QIcon(drawn);
}

// A square tool button: its icon alone, its name as the tooltip and to a reader.
QPushButton* transformTool(const QString& icon, bool quarterTurned, const QString& label, const QString& name,
                           std::function<void()>* callback, QWidget* parent)
{
    QPushButton* button = transformButton(QString(), name, callback, parent);
    button->setIcon(transformToolIcon(icon, quarterTurned));
    button->setIconSize(QSize(kToolIconSide, kToolIconSide));
    // The fixed size also keeps the button from shifting its neighbours when transformMarkActive
    // swaps in a style with a border.
    button->setFixedSize(kToolButtonSide, kToolButtonSide);
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

// A highlighted tool is tinted and outlined in the accent colour.
void transformMarkActive(QPushButton* button, bool active)
{
    // The look comes from the style sheet that is rebuilt here; no selector reads the "active"
    // property, which only makes the state readable from outside. The inactive case sets a full
    // style too, so the tint and outline of an earlier active state are replaced. Both styles set
    // the padding to 0, so that the icon keeps its room inside the fixed square.
    const AppSemanticColors roles = AppColors::roles();
    button->setProperty("active", active);
    button->setStyleSheet(active ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; padding: 0px; }")
                                       .arg(AppColors::css(AppColors::withOpacity(roles.accent, 0.14)), AppColors::css(roles.accent))
                                 : QStringLiteral("QPushButton { border-radius: 8px; padding: 0px; }"));
}

} // namespace

// The callbacks are moved into m_callbacks before the body runs, which the buttons rely on: they
// are given the addresses of its members, not of the constructor argument.
StudioTransformPanel::StudioTransformPanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-transform-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    column->addWidget(new CaptionText(studioPanelText(QStringLiteral("transform.caption")), this));
    auto* heading = new QHBoxLayout();
    // The stretch of 1 gives the heading all the spare width and pushes the reset button to the
    // far end of the row.
    heading->addWidget(new FieldLabel(studioPanelText(QStringLiteral("transform.rotateFlip")), this), 1);
    m_reset = transformButton(studioPanelText(QStringLiteral("transform.reset")), QStringLiteral("transform-reset"), &m_callbacks.onReset, this);
    m_reset->setIcon(AppIcon::icon(QStringLiteral("refresh"), AppColors::qcolor(AppColors::roles().accent), 18));
    m_reset->setFlat(true);
    heading->addWidget(m_reset);
    column->addLayout(heading);
    auto* turns = new QHBoxLayout();
    // The two turn buttons differ only in their data. The last element of each tuple is a pointer
    // to a std::function<void()>, so both tuples have one type, which a braced list in a range-for
    // needs.
    for (auto [icon, key, name, callback] :
         {std::tuple{QStringLiteral("rotate_left"), QStringLiteral("transform.rotateLeft"), QStringLiteral("transform-left"), &m_callbacks.onRotateLeft},
          std::tuple{QStringLiteral("rotate_right"), QStringLiteral("transform.rotateRight"), QStringLiteral("transform-right"),
                     &m_callbacks.onRotateRight}}) {
        QPushButton* turn = transformTool(icon, false, studioPanelText(key), name, callback, this);
        // A turn acts at once and has no lasting "on" state. The mark is set to inactive here just
        // to give these buttons the same style as the mirrors, and setValues leaves them alone.
        transformMarkActive(turn, false);
        turns->addWidget(turn);
    }
    m_flipH = transformTool(QStringLiteral("flip"), false, studioPanelText(QStringLiteral("transform.flipHorizontal")), QStringLiteral("transform-flip-h"),
                            &m_callbacks.onFlipH, this);
    // Uses the same "flip" picture as the horizontal mirror; the true flag asks for the quarter
    // turn.
    m_flipV = transformTool(QStringLiteral("flip"), true, studioPanelText(QStringLiteral("transform.flipVertical")), QStringLiteral("transform-flip-v"),
                            &m_callbacks.onFlipV, this);
    turns->addSpacing(12);
    turns->addWidget(m_flipH);
    turns->addWidget(m_flipV);
    // Takes up the spare width, so the degrees stand at the far end of the row, away from the
    // buttons.
    turns->addStretch(1);
    m_turned = new FieldLabel(QString(), this);
    m_turned->setObjectName(QStringLiteral("transform-turned"));
    // The degrees are a few characters at the end of a row and must not break over two lines when
    // it gets narrow.
    m_turned->setWordWrap(false);
    turns->addWidget(m_turned);
    column->addLayout(turns);
    column->addWidget(new FieldLabel(studioPanelText(QStringLiteral("transform.cropRatio")), this));
    // The layout helper takes plain widgets, while setValues needs the chips by their own type, so
    // each chip goes into two lists.
    QList<QWidget*> ratioRow;
    // The ratio chips act once and are never shown chosen; the whole frame is while nothing is cropped.
    const QList<std::pair<QString, std::optional<double>>> choices{
        {studioPanelText(QStringLiteral("transform.cropFull")), std::nullopt}, {QStringLiteral("1:1"), 1.0}, {QStringLiteral("16:9"), 16.0 / 9.0},
        {QStringLiteral("9:16"), 9.0 / 16.0}, {QStringLiteral("4:3"), 4.0 / 3.0}, {QStringLiteral("3:4"), 0.75}};
    // A ratio is width over height: 16:9 is passed on as about 1.78 and 9:16 as 0.5625, while the
    // first entry passes no value. The lambda holds its own copy, because the list of choices is
    // gone once the constructor returns.
    for (const auto& [label, ratio] : choices) {
        auto* chip = new FormatChip(label, false, [this, ratio] {
            if (m_callbacks.onCropRatio)
                m_callbacks.onCropRatio(ratio);
        }, this);
        chip->setObjectName(QStringLiteral("transform-ratio"));
        ratioRow << chip;
        // The order of the choices is kept here, and setValues takes the first chip for the whole
        // frame. A new ratio therefore has to go after that entry.
        m_ratios << chip;
    }
    column->addLayout(studioChipRows(ratioRow));
    column->addWidget(new ProcessButton(true, studioPanelText(QStringLiteral("transform.action")), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this));
    // Has to come last: setValues uses the labels, the buttons and the first chip without testing
    // that they exist.
    setValues({});
}

// Updates the existing widgets in place. Turns and mirrors are independent of each other, and any
// one of them, or a crop, is enough to bring up the reset.
void StudioTransformPanel::setValues(const Values& values)
{
    // Degrees only once the picture is turned; the reset only once something is changed.
    m_turned->setVisible(values.quarterTurns != 0);
    // One quarter turn reads 90° and three read 270°. The text is written even while the label is
    // hidden, where 0° is never seen.
    m_turned->setText(QString::number(values.quarterTurns * 90) + QStringLiteral("\u00B0"));
    m_reset->setVisible(values.quarterTurns != 0 || values.flipH || values.flipV || values.cropActive);
    transformMarkActive(m_flipH, values.flipH);
    transformMarkActive(m_flipV, values.flipV);
    // Only the whole-frame chip is updated. With a crop active no chip is marked here, not even
    // the one whose ratio was picked.
    m_ratios.first()->setSelected(!values.cropActive);
}

// The lookup for the still is moved on to the preview and not kept here. The preview is created
// first and stands at the top, centred at its own width.
StudioResizePanel::StudioResizePanel(Callbacks callbacks, StudioResizePreview::StillLookup still, QWidget* parent)
    : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-resize-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    m_preview = new StudioResizePreview(std::move(still), this);
    column->addWidget(m_preview, 0, Qt::AlignHCenter);
    m_size = new TabularLabel(QString(), this);
    m_size->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().textSecondary)));
    m_size->setObjectName(QStringLiteral("resize-size"));
    m_size->setAlignment(Qt::AlignCenter);
    column->addWidget(m_size);
    // What the new frame is made for: one chip per format, the stored one chosen.
    column->addWidget(new FieldLabel(studioPanelText(QStringLiteral("resize.madeFor")), this));
    QList<QWidget*> targetRow;
    // The target is stored on the chip as a number, since setValues later has to find the chip
    // that belongs to a format. The click itself uses the copy in the lambda.
    for (const auto& [target, label] : {std::pair{StudioSocialTarget::vertical, QStringLiteral("9:16")}, std::pair{StudioSocialTarget::square, QStringLiteral("1:1")},
                                        std::pair{StudioSocialTarget::portrait, QStringLiteral("4:5")}, std::pair{StudioSocialTarget::wide, QStringLiteral("16:9")}}) {
        auto* chip = new FormatChip(label, false, [this, target] {
            if (m_callbacks.onTarget)
                m_callbacks.onTarget(target);
        }, this);
        chip->setObjectName(QStringLiteral("resize-target"));
        chip->setProperty("target", int(target));
        targetRow << chip;
        m_targets << chip;
    }
    column->addLayout(studioChipRows(targetRow));
    m_targetCaption = new CaptionText(QString(), this);
    m_targetCaption->setObjectName(QStringLiteral("resize-target-caption"));
    column->addWidget(m_targetCaption);
    // Starts on blur, the default of Values, so the setValues call at the end of the constructor
    // agrees with it. It gets no parent here and is placed through the ConfigRow below.
    m_fill = new SegmentedOf<StudioResizeFill>(StudioResizeFill::blur, [this](StudioResizeFill fill) {
        if (m_callbacks.onFill)
            m_callbacks.onFill(fill);
    }, {{StudioResizeFill::blur, studioPanelText(QStringLiteral("resize.fillBlur"))}, {StudioResizeFill::bars, studioPanelText(QStringLiteral("resize.fillBars"))},
        {StudioResizeFill::crop, studioPanelText(QStringLiteral("resize.fillCrop"))}});
    m_fill->setObjectName(QStringLiteral("resize-fill"));
    column->addWidget(new ConfigRow(studioPanelText(QStringLiteral("resize.fillWith")), m_fill, QString(), this));
    m_fillCaption = new CaptionText(QString(), this);
    m_fillCaption->setObjectName(QStringLiteral("resize-fill-caption"));
    column->addWidget(m_fillCaption);
    column->addWidget(new ProcessButton(true, studioPanelText(QStringLiteral("resize.action")), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this));
    // Needs each widget above to exist, because the preview, the chips, the size line and both
    // captions are all written in one go.
    setValues({});
}

// The target, its size and the fill arrive as separate values and are shown as given. Nothing is
// worked out from the target here, so the caller has to send a size that fits the chosen format.
void StudioResizePanel::setValues(const Values& values)
{
    m_preview->setValues(values.filePath, values.aspectRatio, values.fill, values.targetWidth, values.targetHeight);
    for (FormatChip* chip : m_targets)
        chip->setSelected(chip->property("target").toInt() == int(values.target));
    // The source size, when known, then where it goes.
    QString line;
    // Both sides must be known. A source of 1920 by 1080 going to 1080 by 1920 reads "1920 × 1080
    // →  1080 × 1920"; with either side at 0 the line starts at the arrow.
    if (values.sourceWidth >= 1 && values.sourceHeight >= 1)
        line = QStringLiteral("%1 \u00D7 %2  ").arg(values.sourceWidth).arg(values.sourceHeight);
    line += QStringLiteral("\u2192  %1 \u00D7 %2").arg(values.targetWidth).arg(values.targetHeight);
    m_size->setText(studioLeftToRight(line));
    // Indexed by the number of the enum value, so the names must stand in the order of
    // StudioSocialTarget. A format added there needs an entry here as well, or the read goes past
    // the end of the array.
    static const char* targets[] = {"vertical", "square", "portrait", "wide"};
    m_targetCaption->setText(studioPanelText(QStringLiteral("resize.target.") + QLatin1String(targets[int(values.target)])));
    m_fill->setValue(values.fill);
    // The same rule holds for StudioResizeFill: blur, for instance, must be number 0 to give the
    // key "resize.fillCaptionBlur".
    static const char* fills[] = {"fillCaptionBlur", "fillCaptionBars", "fillCaptionCrop"};
    m_fillCaption->setText(studioPanelText(QStringLiteral("resize.") + QLatin1String(fills[int(values.fill)])));
}

StudioLoopPanel::StudioLoopPanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-loop-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    m_mode = new SegmentedOf<StudioLoopMode>(StudioLoopMode::loop, [this](StudioLoopMode mode) {
        if (m_callbacks.onMode)
            m_callbacks.onMode(mode);
    }, {{StudioLoopMode::loop, studioPanelText(QStringLiteral("loop.modeLoop"))}, {StudioLoopMode::reverse, studioPanelText(QStringLiteral("loop.modeReverse"))}});
    m_mode->setObjectName(QStringLiteral("loop-mode"));
    column->addWidget(new ConfigRow(studioPanelText(QStringLiteral("modeLabel")), m_mode, QString(), this));
    // The repeat heading and its chips share one container, so setValues can hide them together
    // with a single call when the mode is reverse.
    m_countBox = new QWidget(this);
    auto* counts = new QVBoxLayout(m_countBox);
    counts->setContentsMargins(0, 0, 0, 0);
    counts->addWidget(new FieldLabel(studioPanelText(QStringLiteral("loop.repeat")), m_countBox));
    QList<QWidget*> chips;
    // The count is kept on the chip as a property for the comparison in setValues, and in the
    // lambda for the click.
    for (int count : {2, 3, 4, 5, 10}) {
        auto* chip = new FormatChip(QStringLiteral("%1×").arg(count), false, [this, count] {
            if (m_callbacks.onRepeatCount)
                m_callbacks.onRepeatCount(count);
        }, m_countBox);
        chip->setObjectName(QStringLiteral("loop-count"));
        chip->setProperty("count", count);
        chips << chip;
        m_counts << chip;
    }
    counts->addLayout(studioChipRows(chips));
    column->addWidget(m_countBox);
    m_caption = new CaptionText(QString(), this);
    m_caption->setObjectName(QStringLiteral("loop-caption"));
    column->addWidget(m_caption);
    m_process = new ProcessButton(true, studioPanelText(QStringLiteral("loop.actionLoop")), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this);
    column->addWidget(m_process);
    setValues({});
}

// The mode decides three things together: whether the counts are visible, which caption is used
// and what the button says.
void StudioLoopPanel::setValues(const Values& values)
{
    const bool loop = values.mode == StudioLoopMode::loop;
    m_mode->setValue(values.mode);
    m_countBox->setVisible(loop);
    // A count that has no chip, such as 7, leaves them all unselected, while the caption still
    // names it.
    for (FormatChip* chip : m_counts)
        chip->setSelected(chip->property("count").toInt() == values.repeatCount);
    // Three captions are possible. With a length of 45000 ms and a count of 3 the longer one shows
    // the clock for 135000 ms. The product is computed in 64 bits, because the length is a qint64.
    const QString count = QString::number(values.repeatCount);
    // Without a probed length the caption says only how often the file plays.
    if (!loop)
        m_caption->setText(studioPanelText(QStringLiteral("loop.reverseCaption")));
    else if (values.durationMs < 1)
        m_caption->setText(studioPanelText(QStringLiteral("loop.caption"), {{QStringLiteral("count"), count}}));
    else
        m_caption->setText(studioPanelText(QStringLiteral("loop.captionWithLength"),
                                           {{QStringLiteral("duration"), studioLeftToRight(studioClock(values.durationMs * values.repeatCount))},
                                            {QStringLiteral("count"), count}}));
    // The two flags repeat those given to the constructor, so only the label changes with the
    // mode.
    m_process->setValues(true, studioPanelText(loop ? QStringLiteral("loop.actionLoop") : QStringLiteral("loop.actionReverse")), false);
}

} // namespace tarvo

/*
 * Builds the overlay card, which puts either captions or a logo on a video, and shows a Values
 * snapshot in it. Edits are not applied here: each control passes its new value to a callback, and
 * the owner is expected to return the result through setValues. That method picks the visible half
 * by mode, matches the caption rows to the list, fills the editor from the selected caption and
 * decides whether processing can start. The editor and the logo box are built once and then only
 * shown, hidden and refilled.
 */
#include "features/converter/presentation/widgets/studio_overlay_panel.h"

#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/range_slider.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/domain/services/studio_recipes.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

using namespace StudioPanelKit;

namespace {

QString overlayText(const QString& key, const TrNamedArgs& named = {})
{
    return studioPanelText(QStringLiteral("overlay.") + key, named);
}

// One unwrapped line of plain text, used for the times, which are short enough to need no
// ellipsis.
QLabel* overlayPlainLine(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    return label;
}

// One line cut with an ellipsis at the label's width, as typed.
ElidedLabel* overlayElidedLine(QWidget* parent)
{
    auto* label = new ElidedLabel(QString(), 1, parent);
    label->setTextFormat(Qt::PlainText);
    // The width of the text is ignored in the layout, so a long caption or file name is cut
    // instead of pushing the panel wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

StudioCaptionRow::StudioCaptionRow(std::function<void()> onTap, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("overlay-caption-row"));
    // A subclass of QWidget does not paint a style sheet background by itself. Without this
    // attribute the border and fill set in setValues would not appear.
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 6, 6);
    row->setSpacing(10);
    m_badge = new QLabel(this);
    m_badge->setFixedSize(24, 24);
    m_badge->setAlignment(Qt::AlignCenter);
    row->addWidget(m_badge);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(2);
    m_text = overlayElidedLine(this);
    m_text->setObjectName(QStringLiteral("overlay-caption-text"));
    // The label's size policy ignores its content, so this minimum keeps a readable piece of the
    // caption when space is tight.
    m_text->setMinimumWidth(40);
    lines->addWidget(m_text);
    m_time = overlayPlainLine(this);
    m_time->setObjectName(QStringLiteral("overlay-caption-time"));
    lines->addWidget(m_time);
    row->addLayout(lines, 1);
    m_delete = new QToolButton(this);
    m_delete->setObjectName(QStringLiteral("overlay-caption-delete"));
    m_delete->setAutoRaise(true);
    m_delete->setToolTip(l10n(QStringLiteral("common.delete")));
    m_delete->setAccessibleName(l10n(QStringLiteral("common.delete")));
    m_delete->setFixedSize(28, 28);
    row->addWidget(m_delete);
    // The button handles its own clicks, so deleting a caption does not also count as a tap on the
    // row.
    connect(m_delete, &QToolButton::clicked, this, [onDelete = std::move(onDelete)] {
        if (onDelete)
            onDelete();
    });
}

// Refills the whole row for one caption, as the same row may show another caption after the list
// changes. The index counts from 0 and the badge from 1, so index 2 is shown as 3.
void StudioCaptionRow::setValues(int index, const StudioCaption& caption, bool selected)
{
    const AppSemanticColors roles = AppColors::roles();
    m_badge->setText(QString::number(index + 1));
    m_badge->setStyleSheet(QStringLiteral("QLabel { border-radius: 12px; font-weight: bold; background: %1; color: %2; }")
                               .arg(AppColors::css(selected ? roles.accent : AppColors::withOpacity(roles.textPrimary, 0.08)),
                                    AppColors::css(selected ? roles.onAccent : roles.textPrimary)));
    // Trimmed for display only. A caption of blanks counts as empty and gets the placeholder in
    // the secondary colour, so the row never looks blank.
    const QString trimmed = caption.text.trimmed();
    m_text->setStyleSheet(trimmed.isEmpty() ? QStringLiteral("color: %1;").arg(AppColors::css(roles.textSecondary)) : QString());
    m_text->setFullText(trimmed.isEmpty() ? overlayText(QStringLiteral("emptyCaption")) : trimmed);
    // Start and end matter only for a timed caption; otherwise the row says that it covers the
    // full clip, whatever times are stored.
    m_time->setText(caption.timed ? studioClock(caption.startMs) + QStringLiteral(" – ") + studioClock(caption.endMs)
                                  : overlayText(QStringLiteral("fullClip")));
    m_time->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::css(roles.textSecondary)));
    m_delete->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), AppColors::qcolor(roles.textSecondary), 16));
    setProperty("selected", selected);
    // Bound to the object name so that border and fill stay on the row and do not spread to its
    // labels and button. An unselected row gets a fully transparent fill.
    setStyleSheet(QStringLiteral("#overlay-caption-row { border-radius: 10px; border: 1px solid %1; background: %2; }")
                      .arg(AppColors::css(selected ? roles.accent : AppColors::withOpacity(roles.textPrimary, 0.1)),
                           AppColors::css(selected ? AppColors::withOpacity(roles.accent, 0.1) : 0x00000000u)));
}

// Selects on release within the row, so dragging off before letting go cancels the tap.
void StudioCaptionRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

// The names serve as keys: the editor makes one swatch per name in this order, and setValues
// compares them with the caption's stored colour and turns them into a colour to paint. Renaming
// one affects captions that already use it.
const QStringList& StudioOverlayPanel::colourNames()
{
    static const QStringList names{QStringLiteral("white"), QStringLiteral("black"), QStringLiteral("yellow"), QStringLiteral("red"),
                                   QStringLiteral("cyan")};
    return names;
}

// Each name is both the value reported to onCaptionFont and the end of a text key, so "mono" is
// labelled by "overlay.font.mono". A new name needs a text as well.
const QStringList& StudioOverlayPanel::fontNames()
{
    static const QStringList names{QStringLiteral("sans"), QStringLiteral("bold"), QStringLiteral("serif"), QStringLiteral("mono"),
                                   QStringLiteral("impact")};
    return names;
}

StudioOverlayPanel::StudioOverlayPanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-overlay-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    m_mode = new SegmentedOf<StudioOverlayMode>(StudioOverlayMode::text, [this](StudioOverlayMode mode) {
        if (m_callbacks.onMode)
            m_callbacks.onMode(mode);
    }, {{StudioOverlayMode::text, overlayText(QStringLiteral("modeText"))}, {StudioOverlayMode::logo, overlayText(QStringLiteral("modeLogo"))}});
    m_mode->setObjectName(QStringLiteral("overlay-mode"));
    column->addWidget(m_mode);

    // Holds all that belongs to text mode, so one call in setValues hides it together. It must
    // exist before buildEditor runs, which uses it as parent.
    m_textBox = new QWidget(this);
    auto* text = new QVBoxLayout(m_textBox);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(8);
    auto* heading = new QHBoxLayout();
    m_heading = new FieldLabel(QString(), m_textBox);
    m_heading->setObjectName(QStringLiteral("overlay-captions-heading"));
    m_heading->setWordWrap(false);
    heading->addWidget(m_heading, 1);
    m_add = new MiniBtn(QStringLiteral("add_rounded"), overlayText(QStringLiteral("addCaption")), [this] {
        if (m_callbacks.onAddCaption)
            m_callbacks.onAddCaption();
    }, m_textBox);
    m_add->setObjectName(QStringLiteral("overlay-add-caption"));
    heading->addWidget(m_add);
    text->addLayout(heading);
    // Left empty here; setValues adds one row per caption. Having a layout of its own keeps the
    // rows between the heading and the hint.
    m_rowColumn = new QVBoxLayout();
    m_rowColumn->setSpacing(6);
    text->addLayout(m_rowColumn);
    m_hint = new CaptionText(overlayText(QStringLiteral("captionsHint")), m_textBox);
    m_hint->setObjectName(QStringLiteral("overlay-captions-hint"));
    text->addWidget(m_hint);
    m_editor = buildEditor();
    text->addWidget(m_editor);
    column->addWidget(m_textBox);

    m_logoBox = buildLogo();
    column->addWidget(m_logoBox);

    m_process = new ProcessButton(false, overlayText(QStringLiteral("action")), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this);
    column->addWidget(m_process);
    // Starts in the state of default Values. It has to come last because it reaches into both
    // boxes and the process button.
    setValues({});
}

// Creates the controls for a single caption and stores them in members. It does not know which
// caption is selected: the callbacks carry only the new value, and the owner has to apply it to
// its current selection.
QWidget* StudioOverlayPanel::buildEditor()
{
    auto* editor = new QWidget(m_textBox);
    editor->setObjectName(QStringLiteral("overlay-caption-editor"));
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    m_textField = new QLineEdit(editor);
    m_textField->setObjectName(QStringLiteral("overlay-caption-field"));
    m_textField->setPlaceholderText(overlayText(QStringLiteral("captionTextHint")));
    m_textField->setAccessibleName(overlayText(QStringLiteral("captionTextHint")));
    // textEdited fires for typing but not for setText, so setValues can fill the field without
    // reporting a change and needs no blocker.
    connect(m_textField, &QLineEdit::textEdited, this, [this](const QString& typed) {
        if (m_callbacks.onCaptionText)
            m_callbacks.onCaptionText(typed);
    });
    column->addWidget(m_textField);

    // The segments report the font size itself, not the letter: choosing L reports 56. A caption
    // whose size is none of these three matches no segment value.
    m_size = new SegmentedOf<int>(40, [this](int size) {
        if (m_callbacks.onCaptionSize)
            m_callbacks.onCaptionSize(size);
    }, {{28, QStringLiteral("S")}, {40, QStringLiteral("M")}, {56, QStringLiteral("L")}}, editor);
    m_size->setObjectName(QStringLiteral("overlay-size"));
    column->addWidget(new ConfigRow(overlayText(QStringLiteral("size")), m_size, QString(), editor));

    auto* swatchRow = new QWidget(editor);
    auto* swatches = new QHBoxLayout(swatchRow);
    swatches->setContentsMargins(0, 0, 0, 0);
    swatches->setSpacing(10);
    for (const QString& name : colourNames()) {
        // The same callback serves all swatches, as the swatch hands over its colour name as an
        // argument. The buttons are also collected in m_swatches so that setValues can mark the
        // current one.
        auto* swatch = studioColourSwatch(QStringLiteral("overlay-swatch"), name, [this](QString colour) {
            if (m_callbacks.onCaptionColour)
                m_callbacks.onCaptionColour(colour);
        }, swatchRow);
        swatches->addWidget(swatch);
        m_swatches << swatch;
    }
    swatches->addStretch(1);
    column->addWidget(new ConfigRow(overlayText(QStringLiteral("colour")), swatchRow, QString(), editor));

    column->addWidget(new FieldLabel(overlayText(QStringLiteral("font.label")), editor));
    QList<QWidget*> fontRow;
    for (const QString& name : fontNames()) {
        auto* chip = new FormatChip(overlayText(QStringLiteral("font.") + name), false, [this, name] {
            if (m_callbacks.onCaptionFont)
                m_callbacks.onCaptionFont(name);
        }, editor);
        chip->setObjectName(QStringLiteral("overlay-font"));
        chip->setProperty("font", name);
        fontRow << chip;
        m_fonts << chip;
    }
    column->addLayout(studioChipRows(fontRow));

    m_outline = new ToggleRow(overlayText(QStringLiteral("outline")), overlayText(QStringLiteral("outlineHint")), true,
                              [this](bool on) {
                                  if (m_callbacks.onCaptionOutline)
                                      m_callbacks.onCaptionOutline(on);
                              }, editor);
    m_outline->setObjectName(QStringLiteral("overlay-outline"));
    column->addWidget(m_outline);
    m_bgBar = new ToggleRow(overlayText(QStringLiteral("bgBar")), overlayText(QStringLiteral("bgBarHint")), false,
                            [this](bool on) {
                                if (m_callbacks.onCaptionBgBar)
                                    m_callbacks.onCaptionBgBar(on);
                            }, editor);
    m_bgBar->setObjectName(QStringLiteral("overlay-bgbar"));
    column->addWidget(m_bgBar);
    column->addWidget(new CaptionText(overlayText(QStringLiteral("dragCaption")), editor));
    m_timed = new ToggleRow(overlayText(QStringLiteral("timed")), overlayText(QStringLiteral("timedHint")), true,
                            [this](bool on) {
                                if (m_callbacks.onCaptionTimed)
                                    m_callbacks.onCaptionTimed(on);
                            }, editor);
    m_timed->setObjectName(QStringLiteral("overlay-timed"));
    column->addWidget(m_timed);

    // Groups the slider with its three time labels, so they vanish together when the caption is
    // not timed or the length of the video is unknown.
    m_rangeBox = new QWidget(editor);
    auto* range = new QVBoxLayout(m_rangeBox);
    range->setContentsMargins(0, 0, 0, 0);
    range->setSpacing(2);
    m_range = new RangeSlider(m_rangeBox);
    m_range->setObjectName(QStringLiteral("overlay-range"));
    // The slider works in doubles while captions are kept in whole milliseconds, so both ends are
    // rounded: 1499.6 is reported as 1500.
    connect(m_range, &RangeSlider::valuesChanged, this, [this](double lower, double upper) {
        if (m_callbacks.onCaptionRange)
            m_callbacks.onCaptionRange(std::llround(lower), std::llround(upper));
    });
    range->addWidget(m_range);
    auto* times = new QHBoxLayout();
    m_rangeStart = overlayPlainLine(m_rangeBox);
    m_shownFor = overlayPlainLine(m_rangeBox);
    m_shownFor->setAlignment(Qt::AlignCenter);
    m_rangeEnd = overlayPlainLine(m_rangeBox);
    m_rangeEnd->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    times->addWidget(m_rangeStart);
    times->addWidget(m_shownFor, 1);
    times->addWidget(m_rangeEnd);
    range->addLayout(times);
    column->addWidget(m_rangeBox);
    return editor;
}

// Builds the logo half: a button with the file name beside it, and below that a details box with
// the drag hint and size control. The details have their own widget because setValues hides them
// until a logo is chosen.
QWidget* StudioOverlayPanel::buildLogo()
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* pick = new QHBoxLayout();
    m_logoButton = new QPushButton(box);
    m_logoButton->setObjectName(QStringLiteral("overlay-pick-logo"));
    m_logoButton->setCursor(Qt::PointingHandCursor);
    connect(m_logoButton, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onPickLogo)
            m_callbacks.onPickLogo();
    });
    pick->addWidget(m_logoButton);
    m_logoName = overlayElidedLine(box);
    m_logoName->setObjectName(QStringLiteral("overlay-logo-name"));
    pick->addWidget(m_logoName, 1);
    column->addLayout(pick);
    m_logoDetails = new QWidget(box);
    auto* details = new QVBoxLayout(m_logoDetails);
    details->setContentsMargins(0, 0, 0, 0);
    details->addWidget(new CaptionText(overlayText(QStringLiteral("dragLogo")), m_logoDetails));
    auto* sizeLine = new QHBoxLayout();
    sizeLine->addWidget(new FieldLabel(overlayText(QStringLiteral("size")), m_logoDetails), 1);
    m_logoSize = new FieldLabel(QString(), m_logoDetails);
    m_logoSize->setObjectName(QStringLiteral("overlay-logo-size"));
    m_logoSize->setWordWrap(false);
    sizeLine->addWidget(m_logoSize);
    details->addLayout(sizeLine);
    m_logoSlider = new QSlider(Qt::Horizontal, m_logoDetails);
    m_logoSlider->setObjectName(QStringLiteral("overlay-logo-slider"));
    m_logoSlider->setAccessibleName(overlayText(QStringLiteral("size")));
    m_logoSlider->setRange(5, 60);
    // Connected after setRange, since raising the minimum to 5 moves the new slider from 0 and
    // would otherwise report a scale nobody chose. The slider counts in percent and the callback
    // gets a fraction: 35 becomes 0.35.
    connect(m_logoSlider, &QSlider::valueChanged, this, [this](int percent) {
        if (m_callbacks.onLogoScale)
            m_callbacks.onLogoScale(percent / 100.0);
    });
    details->addWidget(m_logoSlider);
    column->addWidget(m_logoDetails);
    return box;
}

// Brings the whole card in line with one snapshot. Both halves are refreshed whichever mode is
// shown, so a switch of mode finds the other half up to date.
void StudioOverlayPanel::setValues(const Values& values)
{
    m_values = values;
    const AppSemanticColors roles = AppColors::roles();
    const bool textMode = values.mode == StudioOverlayMode::text;
    m_mode->setValue(values.mode);
    m_textBox->setVisible(textMode);
    m_logoBox->setVisible(!textMode);

    const int count = int(values.captions.size());
    m_heading->setText(count > 0 ? overlayText(QStringLiteral("captions")) + QStringLiteral(" (%1)").arg(count) : overlayText(QStringLiteral("captions")));
    // Rows are made or dropped only as the count changes; the others are shown anew in place.
    while (m_rows.size() > count)
        delete m_rows.takeLast();
    // The index captured here stays right because rows are added and dropped only at the end.
    // Going from three captions to two drops the last row, and the loop below writes the remaining
    // captions into rows 0 and 1.
    while (m_rows.size() < count) {
        const int index = int(m_rows.size());
        auto* row = new StudioCaptionRow([this, index] {
            if (m_callbacks.onSelectCaption)
                m_callbacks.onSelectCaption(index);
        }, [this, index] {
            if (m_callbacks.onRemoveCaption)
                m_callbacks.onRemoveCaption(index);
        }, m_textBox);
        m_rowColumn->addWidget(row);
        m_rows << row;
    }
    for (int i = 0; i < count; ++i)
        m_rows[i]->setValues(i, values.captions[i], i == values.selectedCaption);
    m_hint->setVisible(count == 0);

    // Guards the list access below. With two captions a selection of 2 or -1 is out of range, so
    // the editor is hidden and keeps its old content unseen.
    const bool editing = values.selectedCaption >= 0 && values.selectedCaption < count;
    m_editor->setVisible(editing);
    if (editing) {
        const StudioCaption& c = values.captions[values.selectedCaption];
        // Only a text that differs is put back, so the cursor stays where the user types.
        if (m_textField->text() != values.captionText)
            m_textField->setText(values.captionText);
        m_size->setValue(c.fontSize);
        for (QPushButton* swatch : m_swatches) {
            const QString name = swatch->property("colour").toString();
            // The OR sets the alpha byte to full, so the swatch is painted opaque whatever alpha
            // the named colour carries.
            studioShowSwatch(swatch, 0xFF000000u | studioNamedColor(name), name == c.color);
        }
        for (FormatChip* chip : m_fonts)
            chip->setSelected(chip->property("font").toString() == c.font);
        m_outline->setValue(c.outline);
        m_bgBar->setValue(c.bgBar);
        m_timed->setValue(c.timed);
        // A duration of 0 or less gives the slider no scale, so the range is hidden even for a
        // timed caption.
        const bool ranged = c.timed && values.durationMs > 0;
        m_rangeBox->setVisible(ranged);
        if (ranged) {
            const qint64 d = values.durationMs;
            const qint64 start = std::clamp<qint64>(c.startMs, 0, d);
            // An end that is not after the start is taken as the end of the clip. In a clip of
            // 10000 ms, a start of 2000 with an end of 0 puts the handles at 2000 and 10000; a
            // later end is clamped to 10000.
            const qint64 end = c.endMs > c.startMs ? std::clamp<qint64>(c.endMs, 0, d) : d;
            // The last argument is the length in milliseconds, capped before it is narrowed to
            // int. A clip of two hours has 7200000 ms and passes 1000000.
            m_range->setRange(0, double(d), int(std::min<qint64>(d, 1000000)));
            m_range->setValues(double(start), double(end));
            m_rangeStart->setText(studioClock(c.startMs));
            // The difference is held at 0 or more, so a start of 5000 and an end of 3000 do not
            // lead to a negative duration.
            m_shownFor->setText(overlayText(QStringLiteral("shownFor"), {{QStringLiteral("duration"), studioClock(std::max<qint64>(0, c.endMs - c.startMs))}}));
            m_rangeEnd->setText(studioClock(c.endMs));
        }
    }

    m_logoButton->setText(values.logoPath ? l10n(QStringLiteral("converter.studio.replaceFile")) : overlayText(QStringLiteral("chooseLogo")));
    m_logoButton->setIcon(AppIcon::icon(QStringLiteral("image_rounded"), AppColors::qcolor(roles.accent), 18));
    m_logoName->setVisible(values.logoPath.has_value());
    // Only the file name is shown, without its folders.
    if (values.logoPath)
        m_logoName->setFullText(QFileInfo(*values.logoPath).fileName());
    m_logoDetails->setVisible(values.logoPath.has_value());
    {
        // Keeps the refresh from reporting back. A scale of 0.333 is shown at position 33, and the
        // signal would replace the stored value with 0.33.
        const QSignalBlocker quiet(m_logoSlider);
        m_logoSlider->setValue(int(std::lround(std::clamp(values.logoScale, 0.05, 0.6) * 100)));
    }
    m_logoSize->setText(QStringLiteral("%1%").arg(std::lround(values.logoScale * 100)));

    // A throwaway settings object that exists only to hand the captions to studioHasCaptionText,
    // so the test for usable text is not repeated here. In logo mode a chosen file is enough, and
    // captions have no say.
    StudioSettings probe;
    probe.captions = values.captions;
    const bool ready = textMode ? studioHasCaptionText(probe) : values.logoPath.has_value();
    m_process->setValues(ready, overlayText(QStringLiteral("action")), false);
}

} // namespace tarvo

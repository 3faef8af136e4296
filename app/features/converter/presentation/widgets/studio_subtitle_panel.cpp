/*
 * Builds the subtitle panel: a progress card, a reading notice, the list of tracks and the line
 * editor, one of them shown at a time. State flows in through setValues, which stores a copy of
 * the values and refreshes the widgets from it, and through setPlayhead, which only moves the
 * playing mark. User actions flow out through the callbacks, each checked for being set before it
 * is called. The panel changes no track or line itself: a click or an edit shows its result when
 * the owner passes new values. The small row and card classes are built by the panel and follow
 * the same pattern, with handlers given at construction.
 */
#include "features/converter/presentation/widgets/studio_subtitle_panel.h"

#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"
#include "features/converter/domain/entities/subtitle_languages.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"
#include "features/converter/presentation/widgets/studio_subtitle_line_model.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QtMath>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace {

// Puts the panel's own prefix before the key, so "tracks" is looked up as "subtitles.tracks".
// Callers pass the short key only; one with the prefix already in it would get it twice.
QString subPanelText(const char* key, const TrNamedArgs& named = {})
{
    return studioPanelText(QStringLiteral("subtitles.") + QLatin1String(key), named);
}

// The count goes in twice: as the number handed to the plural lookup and, as text, as the named
// value "count" that a phrase can place.
QString subPanelPlural(const char* key, qint64 count)
{
    return studioPanelPlural(QStringLiteral("subtitles.") + QLatin1String(key), count, {{QStringLiteral("count"), QString::number(count)}});
}

// Plain text format is set so that a text holding angle brackets shows as written; a QLabel would
// otherwise guess whether it is rich text.
QLabel* subPanelLabel(const QString& text, QWidget* parent, QRgb colour, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1;%2").arg(AppColors::css(colour), bold ? QStringLiteral(" font-weight: 600;") : QString()));
    studioAlignLeading(label);
    return label;
}

// A note or a hint that may take several lines, in the body style.
QLabel* subPanelNote(const QString& text, QWidget* parent, QRgb colour)
{
    QLabel* label = wrappedBodyLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(colour)));
    studioAlignLeading(label);
    return label;
}

// An empty icon name gives a button of text alone. The look is written as a full QPushButton rule,
// so a caller can append further rules to the style sheet, as the nudge buttons do for their hover
// colour.
QPushButton* subPanelTextButton(const QString& icon, const QString& text, QRgb colour, QWidget* parent, bool bold = true)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty()) {
        button->setIcon(AppIcon::icon(icon, AppColors::qcolor(colour), 16));
        button->setIconSize(QSize(16, 16));
    }
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 4px 8px;%2 }")
                              .arg(AppColors::css(colour), bold ? QStringLiteral(" font-weight: 600;") : QString()));
    return button;
}

// The timing and duration cells: the item's own look, its text with figures of equal width, so
// the times of the lines stand in columns.
class SubtitleTimingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws in two passes: the style paints the cell without its text, then the text goes on top
    // with equal-width figures. Background and other item decoration thus stay the style's own.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        // The text is taken out before the style draws; left in, it would be painted twice, once
        // in ordinary figures and once in tabular ones.
        item.text.clear();
        // An option may come without a widget; the application's style then stands in.
        QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        // The view uses one painter for many cells, so the pen set here has to be undone before
        // the next cell is drawn.
        painter->save();
        painter->setPen(item.palette.color(QPalette::Text));
        // The text is inset by 4 pixels on the left and right, the same 8 pixels that sizeHint
        // adds to the width.
        drawTabularFigures(*painter, QRectF(item.rect).adjusted(4, 0, -4, 0), item.displayAlignment, text, item.font, item.direction);
        painter->restore();
    }

    // The width is measured with the tabular figures that paint draws, rounded up so no part of a
    // pixel is lost: a text 100.3 wide asks for 101 + 8 = 109. The height stays the base class's.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        return {qCeil(tabularFiguresWidth(item.text, item.font)) + 8, QStyledItemDelegate::sizeHint(option, index).height()};
    }
};

} // namespace

// A small outlined chip with an icon and a label. The handler is moved into the click connection
// and lives as long as the button; an empty one makes a chip that does nothing when clicked.
StudioTinyAction::StudioTinyAction(const QString& label, const QString& icon, std::function<void()> onTap, QWidget* parent)
    : QPushButton(label, parent)
{
    const AppSemanticColors roles = AppColors::roles();
    setObjectName(QStringLiteral("subtitle-tiny-action"));
    setCursor(Qt::PointingHandCursor);
    setIcon(AppIcon::icon(icon, AppColors::qcolor(roles.textSecondary), 13));
    setIconSize(QSize(13, 13));
    setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 11px; padding: 2px 8px; background: transparent; }")
                      .arg(AppColors::css(roles.textSecondary), AppColors::css(AppColors::withOpacity(roles.textPrimary, 0.12))));
    connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

// One track of the list: its name and detail with edit and remove on the first line, the chips for
// language, shift, export and burn below. The row shows the track as it was at construction and
// has no way to refresh, so a changed track needs a new row.
StudioSubTrackRow::StudioSubTrackRow(const StudioSubTrack& track, const QString& languageName, Callbacks callbacks, QWidget* parent)
    : QFrame(parent)
{
    const AppSemanticColors roles = AppColors::roles();
    setObjectName(QStringLiteral("subtitle-track-row"));
    // Marked rows get the accent border: tracks that have no source index, and source tracks that
    // were edited. The test is for the index being present, not for its value, so a track with
    // source index 0 counts as having a source.
    m_marked = !track.sourceIndex || track.edited;
    setStyleSheet(QStringLiteral("#subtitle-track-row { border: 1px solid %1; border-radius: 10px; }")
                      .arg(AppColors::css(m_marked ? AppColors::withOpacity(roles.accent, 0.4) : AppColors::withOpacity(roles.textPrimary, 0.1))));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 8, 8);
    column->setSpacing(6);
    auto* first = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon::icon(QStringLiteral("subtitles_rounded"), AppColors::qcolor(roles.accent), 20).pixmap(20, 20));
    first->addWidget(icon);
    auto* names = new QVBoxLayout();
    names->setSpacing(0);
    m_name = subPanelLabel(languageName, this, roles.textPrimary, true);
    names->addWidget(m_name);
    m_detail = subPanelLabel(detailText(track), this, roles.textSecondary);
    names->addWidget(m_detail);
    first->addLayout(names, 1);
    m_edit = subPanelTextButton(QString(), l10n(QStringLiteral("common.edit")), roles.accent, this);
    m_edit->setObjectName(QStringLiteral("subtitle-edit"));
    // The handler is copied into the connection because the callbacks parameter is gone once the
    // constructor returns, long before a click.
    connect(m_edit, &QPushButton::clicked, this, [f = callbacks.onOpen] {
        if (f)
            f();
    });
    first->addWidget(m_edit);
    auto* remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("subtitle-remove"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), AppColors::qcolor(roles.textSecondary), 16));
    remove->setToolTip(subPanelText("removeTrack"));
    remove->setAccessibleName(subPanelText("removeTrack"));
    connect(remove, &QToolButton::clicked, this, [f = callbacks.onRemove] {
        if (f)
            f();
    });
    first->addWidget(remove);
    column->addLayout(first);

    auto* chips = new QHBoxLayout();
    chips->setSpacing(6);
    // Makes a chip, records it in m_actions and appends it to the row, so the order of the calls
    // below is both the order on screen and the order in that list. It captures by reference and
    // is therefore only for use inside this constructor.
    auto chip = [&](const QString& label, const char* iconName, std::function<void()> tap) {
        auto* action = new StudioTinyAction(label, QLatin1String(iconName), std::move(tap), this);
        m_actions << action;
        chips->addWidget(action);
    };
    chip(languageName, "language_rounded", callbacks.onLanguage);
    // Both shift chips need this handler, so each lambda takes its own copy. They pass a signed
    // step in milliseconds: -500 moves the track half a second earlier, 500 half a second later.
    auto shift = callbacks.onShift;
    chip(studioLeftToRight(QStringLiteral("-0.5s")), "fast_rewind_rounded", [shift] {
        if (shift)
            shift(-500);
    });
    chip(studioLeftToRight(QStringLiteral("+0.5s")), "fast_forward_rounded", [shift] {
        if (shift)
            shift(500);
    });
    // The stretch keeps language and shift at the leading edge and pushes export and burn to the
    // far one.
    chips->addStretch(1);
    chip(studioLeftToRight(QStringLiteral(".srt")), "save_rounded", callbacks.onExport);
    chip(subPanelText("burn"), "local_fire_department_rounded", callbacks.onBurn);
    column->addLayout(chips);
    m_remove = remove;
}

// The order of the tests decides the text. A track without a source reads as new even when its
// edited flag is set. A source track that is not loaded gets a text without a count, since its
// list of lines says nothing yet. Only then do edited and plain tracks differ: 12 lines give the
// edited or the ordinary phrase for 12.
QString StudioSubTrackRow::detailText(const StudioSubTrack& track)
{
    const qint64 n = track.lines.size();
    if (!track.sourceIndex)
        return subPanelPlural("detailNew", n);
    if (!track.loaded)
        return subPanelText("detailFromVideo");
    if (track.edited)
        return subPanelPlural("detailEdited", n);
    return subPanelPlural("lineCount", n);
}

// The card shown during transcription: stage and percentage, bar, note and stop button. The labels
// start empty and get their texts from setValues. Stopping only calls the handler; the card does
// not hide itself.
StudioTranscribeProgress::StudioTranscribeProgress(std::function<void()> onStop, QWidget* parent) : QFrame(parent)
{
    const AppSemanticColors roles = AppColors::roles();
    setObjectName(QStringLiteral("subtitle-transcribe-progress"));
    setStyleSheet(QStringLiteral("#subtitle-transcribe-progress { border: 1px solid %1; border-radius: 10px; background: %2; }")
                      .arg(AppColors::css(AppColors::withOpacity(roles.accent, 0.5)), AppColors::css(AppColors::withOpacity(roles.accent, 0.06))));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 8);
    auto* top = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon::icon(QStringLiteral("graphic_eq_rounded"), AppColors::qcolor(roles.accent), 18).pixmap(18, 18));
    top->addWidget(icon);
    m_stage = subPanelLabel(QString(), this, roles.textPrimary, true);
    top->addWidget(m_stage, 1);
    m_percent = subPanelLabel(QString(), this, roles.textSecondary, true);
    top->addWidget(m_percent);
    column->addLayout(top);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);
    m_note = subPanelNote(QString(), this, roles.textSecondary);
    column->addWidget(m_note);
    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    m_stop = subPanelTextButton(QStringLiteral("close_rounded"), studioPanelText(QStringLiteral("transcribe.stop")), roles.accent, this);
    m_stop->setObjectName(QStringLiteral("subtitle-transcribe-stop"));
    connect(m_stop, &QPushButton::clicked, this, [onStop = std::move(onStop)] {
        if (onStop)
            onStop();
    });
    bottom->addWidget(m_stop);
    column->addLayout(bottom);
}

int StudioTranscribeProgress::percent(double fraction)
{
    return int(std::lround(std::clamp(fraction, 0.0, 1.0) * 100.0));
}

// An empty stage falls back to a general working text, and an empty eta to a note without a time.
// A fraction of zero or less shows 0% beside a bar that runs without a value.
void StudioTranscribeProgress::setValues(double fraction, const QString& stage, const QString& eta)
{
    m_stage->setText(stage.isEmpty() ? studioPanelText(QStringLiteral("transcribe.working")) : stage);
    m_percent->setText(studioLeftToRight(QString::number(percent(fraction)) + QLatin1Char('%')));
    if (fraction > 0) {
        // The range is set on each call because the other branch may have left it at 0 to 0. A
        // thousand steps move the bar more finely than the percentage: 0.4567 sets it to 457 while
        // the label reads 46%.
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
    } else {
        // Running without a known share.
        m_bar->setRange(0, 0);
    }
    m_note->setText(eta.isEmpty() ? studioPanelText(QStringLiteral("transcribe.localNote"))
                                  : studioPanelText(QStringLiteral("transcribe.localNoteEta"), {{QStringLiteral("eta"), eta}}));
}

// One end of a line's timing: caption, time, four nudge buttons and the button that takes the
// playhead's position. It does not know whether it is the start or the end; the owner tells them
// apart through the handlers it passes.
StudioSubTimingRow::StudioSubTimingRow(const QString& label, std::function<void()> onToPlayhead, std::function<void(qint64)> onNudge,
                                       QWidget* parent)
    : QWidget(parent)
{
    const AppSemanticColors roles = AppColors::roles();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* caption = subPanelLabel(label, this, roles.textSecondary);
    caption->setMinimumWidth(40);
    row->addWidget(caption);
    // Figures of equal width: the time keeps its width as the nudges change it.
    m_time = new TabularLabel(QString(), this);
    m_time->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppColors::css(roles.textPrimary)));
    studioAlignLeading(m_time);
    row->addWidget(m_time);
    row->addStretch(1);
    // Each label is paired with the milliseconds it reports, so the two must be changed together.
    // The minus is a real minus sign outside Latin-1, which is why the labels are read as UTF-8.
    for (const auto& [text, ms] : {std::pair{"\u2212100", -100}, std::pair{"\u221210", -10}, std::pair{"+10", 10}, std::pair{"+100", 100}}) {
        QPushButton* nudge = subPanelTextButton(QString(), studioLeftToRight(QString::fromUtf8(text)), roles.accent, this);
        nudge->setObjectName(QStringLiteral("subtitle-nudge"));
        // The hover rule is added to the button's existing sheet; setting it alone would replace
        // the colour and padding.
        nudge->setStyleSheet(nudge->styleSheet() + QStringLiteral(" QPushButton:hover { background: %1; border-radius: 6px; }")
                                                       .arg(AppColors::css(AppColors::withOpacity(roles.accent, 0.1))));
        // The handler is copied, not moved, since four buttons share it. A nudge reports only the
        // difference, so the time shown stays as it is until setValue is called.
        connect(nudge, &QPushButton::clicked, this, [onNudge, ms] {
            if (onNudge)
                onNudge(ms);
        });
        m_nudges << nudge;
        row->addWidget(nudge);
    }
    m_playhead = new StudioPanelKit::MiniBtn(QStringLiteral("gps_fixed_rounded"), subPanelText("playhead"), std::move(onToPlayhead), this);
    m_playhead->setObjectName(QStringLiteral("subtitle-to-playhead"));
    // A script drawn in a made-up bold runs wider than its measure: the chip keeps room for it.
    m_playhead->setMinimumWidth(m_playhead->sizeHint().width() + m_playhead->fontMetrics().averageCharWidth() * 2);
    row->addWidget(m_playhead);
}

// Changes the text and calls no handler, so showing a new value cannot come back as a user's
// change.
void StudioSubTimingRow::setValue(qint64 ms)
{
    m_time->setText(studioSubClock(ms));
}

// Builds the four areas one under the other; setValues later decides which of them is visible.
StudioSubtitlePanel::StudioSubtitlePanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-subtitle-panel"));
    QVBoxLayout* column = studioPanelCard(this);

    m_progress = new StudioTranscribeProgress([this] {
        if (m_callbacks.onCancelTranscribe)
            m_callbacks.onCancelTranscribe();
    }, this);
    column->addWidget(m_progress);
    column->addWidget(buildReadingRow());
    column->addWidget(buildTrackList());
    column->addWidget(buildEditor());

    // Runs last because it touches widgets of all four areas. It brings the panel to a defined
    // state before the owner passes anything.
    setValues({});
}

// A small notice while the file's tracks are read.
QWidget* StudioSubtitlePanel::buildReadingRow()
{
    const AppSemanticColors roles = AppColors::roles();
    m_reading = new QWidget(this);
    auto* readingRow = new QHBoxLayout(m_reading);
    readingRow->setContentsMargins(0, 4, 0, 4);
    // A small turning ring rather than a bar: reading a track has no share to show.
    auto* spinner = new TurningRing(2, 2, m_reading);
    spinner->setObjectName(QStringLiteral("studio-subtitle-reading-spinner"));
    spinner->setFixedSize(16, 16);
    readingRow->addWidget(spinner);
    readingRow->addWidget(subPanelLabel(subPanelText("reading"), m_reading, roles.textSecondary), 1);
    return m_reading;
}

// The file's tracks: their count and hint, a row each, the add button and the save button.
QWidget* StudioSubtitlePanel::buildTrackList()
{
    const AppSemanticColors roles = AppColors::roles();
    m_trackList = new QWidget(this);
    auto* list = new QVBoxLayout(m_trackList);
    list->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QHBoxLayout();
    heading->addWidget(new StudioPanelKit::FieldLabel(subPanelText("tracks"), m_trackList), 1);
    m_count = subPanelLabel(QString(), m_trackList, roles.textSecondary);
    heading->addWidget(m_count);
    list->addLayout(heading);
    m_hint = new StudioPanelKit::CaptionText(QString(), m_trackList);
    list->addWidget(m_hint);
    // Left empty here: showTracks fills this layout and replaces its rows, while the heading above
    // and the buttons below stay in place.
    m_rowsColumn = new QVBoxLayout();
    m_rowsColumn->setSpacing(6);
    list->addLayout(m_rowsColumn);
    auto* addRow = new QHBoxLayout();
    m_addTrack = new QPushButton(subPanelText("addTrack"), m_trackList);
    m_addTrack->setObjectName(QStringLiteral("subtitle-add-track"));
    m_addTrack->setCursor(Qt::PointingHandCursor);
    m_addTrack->setIcon(AppIcon::icon(QStringLiteral("add_rounded"), AppColors::qcolor(roles.accent), 16));
    m_addTrack->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 16px; padding: 6px 14px; "
                                             "background: transparent; font-weight: 600; }")
                                  .arg(AppColors::css(roles.accent), AppColors::css(AppColors::withOpacity(roles.accent, 0.5))));
    connect(m_addTrack, &QPushButton::clicked, this, [this] { openAddTrackDialog(); });
    addRow->addWidget(m_addTrack);
    addRow->addStretch(1);
    list->addLayout(addRow);
    // The label given here is only the first one; showTracks sets text, enabled state and saving
    // state with each new set of values.
    m_save = new StudioPanelKit::ProcessButton(false, subPanelText("saveVideo"), [this] {
        if (m_callbacks.onSaveVideo)
            m_callbacks.onSaveVideo();
    }, false, m_trackList);
    list->addWidget(m_save);
    list->addWidget(new StudioPanelKit::CaptionText(subPanelText("saveHint"), m_trackList));
    return m_trackList;
}

// The open track's line editor: its title and tools, the lines, the chosen line and the done button.
QWidget* StudioSubtitlePanel::buildEditor()
{
    m_editor = new QWidget(this);
    auto* editor = new QVBoxLayout(m_editor);
    editor->setContentsMargins(0, 0, 0, 0);
    buildEditorHeader(editor);
    editor->addWidget(buildLineTable());
    editor->addWidget(buildLineBlock());
    // Does the same as the way back in the header: both ask the owner to close the track, and the
    // list returns once the values no longer name an open one.
    auto* done = new StudioPanelKit::ProcessButton(true, subPanelText("doneEditing"), [this] {
        if (m_callbacks.onCloseTrack)
            m_callbacks.onCloseTrack();
    }, false, m_editor);
    editor->addWidget(done);
    return m_editor;
}

// The way back to all tracks and the track's name; under them, adding a line, clearing the text and the line count.
void StudioSubtitlePanel::buildEditorHeader(QVBoxLayout* editor)
{
    const AppSemanticColors roles = AppColors::roles();
    auto* titleRow = new QHBoxLayout();
    QPushButton* back = subPanelTextButton(QStringLiteral("arrow_back_rounded"), subPanelText("allTracks"), roles.accent, m_editor);
    back->setObjectName(QStringLiteral("subtitle-all-tracks"));
    connect(back, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onCloseTrack)
            m_callbacks.onCloseTrack();
    });
    titleRow->addWidget(back);
    titleRow->addStretch(1);
    m_editorTitle = subPanelLabel(QString(), m_editor, roles.textPrimary, true);
    titleRow->addWidget(m_editorTitle);
    editor->addLayout(titleRow);
    auto* tools = new QHBoxLayout();
    auto* addLine = new StudioPanelKit::MiniBtn(QStringLiteral("add_rounded"), subPanelText("addLine"), [this] {
        if (m_callbacks.onAddLine)
            m_callbacks.onAddLine();
    }, m_editor);
    addLine->setObjectName(QStringLiteral("subtitle-add-line"));
    tools->addWidget(addLine);
    auto* clear = new StudioPanelKit::MiniBtn(QStringLiteral("translate_rounded"), subPanelText("clearText"), [this] {
        if (m_callbacks.onClearText)
            m_callbacks.onClearText();
    }, m_editor);
    clear->setObjectName(QStringLiteral("subtitle-clear-text"));
    tools->addWidget(clear);
    tools->addStretch(1);
    m_lineCount = subPanelLabel(QString(), m_editor, roles.textSecondary);
    tools->addWidget(m_lineCount);
    editor->addLayout(tools);
}

// The track's lines in a table of fixed columns, with the hint a track without lines shows.
QTableView* StudioSubtitlePanel::buildLineTable()
{
    const AppSemanticColors roles = AppColors::roles();
    m_model = new StudioSubtitleLineModel(this);
    m_lines = new QTableView(m_editor);
    m_lines->setObjectName(QStringLiteral("subtitle-lines"));
    m_lines->setAccessibleName(subPanelText("tracks"));
    m_lines->setModel(m_model);
    // The view's own selection is off because the chosen line is marked by the model, from the
    // values passed in. Clicks are still reported.
    m_lines->setSelectionMode(QAbstractItemView::NoSelection);
    m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without a focus of its own the table leaves the keyboard where it was when a line is
    // clicked, for instance in the text field.
    m_lines->setFocusPolicy(Qt::NoFocus);
    m_lines->setShowGrid(false);
    m_lines->setWordWrap(false);
    m_lines->setTextElideMode(Qt::ElideRight);
    m_lines->setCursor(Qt::PointingHandCursor);
    m_lines->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows all have this height, and scrollTarget and scrollToSelected count on it to turn row
    // numbers into pixels. Rows sized by content would make them scroll to the wrong place.
    m_lines->verticalHeader()->setDefaultSectionSize(kLineRowHeight);
    m_lines->verticalHeader()->hide();
    // Makes the scroll bar's value a number of pixels, the unit scrollToSelected works in;
    // scrolling per item would read the same value as a row.
    m_lines->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = m_lines->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    // The columns keep their widths, widened where the font needs more for a whole timing.
    const QFont cellFont = m_lines->font();
    // Measured with a sample of the longest usual text plus 14 pixels of room. If the timing
    // sample is 130.2 wide, the column gets 131 + 14 = 145 instead of 116; with a narrow font the
    // 116 stands.
    const int widths[] = {StudioSubtitleLineModel::kColumnWidths[0],
                          std::max(StudioSubtitleLineModel::kColumnWidths[1], qCeil(tabularFiguresWidth(QStringLiteral("00:00.000 > 00:00.000"), cellFont)) + 14),
                          std::max(StudioSubtitleLineModel::kColumnWidths[2], qCeil(tabularFiguresWidth(QStringLiteral("-00.0s"), cellFont)) + 14)};
    // A view does not take ownership of its delegates, so this one is a child of the table and
    // goes with it. It keeps no state per cell and can serve both columns.
    auto* timingCells = new SubtitleTimingDelegate(m_lines);
    m_lines->setItemDelegateForColumn(StudioSubtitleLineModel::timing, timingCells);
    m_lines->setItemDelegateForColumn(StudioSubtitleLineModel::duration, timingCells);
    // These are the number, timing and duration columns; the text column after them takes the
    // width that is left.
    for (int c = 0; c < 3; ++c) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        header->resizeSection(c, widths[c]);
    }
    header->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    header->setSectionResizeMode(StudioSubtitleLineModel::text, QHeaderView::Stretch);
    header->setStyleSheet(QStringLiteral("QHeaderView::section { background: %1; color: %2; font-weight: bold; border: none; padding: 4px; }")
                              .arg(AppColors::css(AppColors::withOpacity(roles.textPrimary, 0.04)), AppColors::css(roles.textSecondary)));
    m_lines->setStyleSheet(QStringLiteral("QTableView { border: 1px solid %1; border-radius: 8px; background: transparent; }")
                               .arg(AppColors::css(AppColors::withOpacity(roles.textPrimary, 0.1))));
    // The body, the header and one pixel of border above and below. The header is measured after
    // its style sheet is set, because the padding in it adds to the height.
    m_lines->setFixedHeight(kLineBodyHeight + header->sizeHint().height() + 2);
    // Only reports the row. The mark moves when the owner answers with values that have a new
    // selectedLine.
    connect(m_lines, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && m_callbacks.onSelectLine)
            m_callbacks.onSelectLine(index.row());
    });
    // A track without lines keeps the table's frame and column titles; its body holds the hint.
    m_noLines = subPanelNote(subPanelText("noLinesHint"), m_lines->viewport(), roles.textSecondary);
    m_noLines->setObjectName(QStringLiteral("subtitle-no-lines"));
    m_noLines->setAlignment(Qt::AlignCenter);
    // The hint lies over the table's body; mouse events pass through it to the view beneath.
    m_noLines->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* hintPlace = new QVBoxLayout(m_lines->viewport());
    hintPlace->setContentsMargins(12, 0, 12, 0);
    hintPlace->addWidget(m_noLines);
    return m_lines;
}

// The chosen line: its text, its start and end, the warning about its timing and its delete button.
QWidget* StudioSubtitlePanel::buildLineBlock()
{
    const AppSemanticColors roles = AppColors::roles();
    m_lineBlock = new QWidget(m_editor);
    auto* block = new QVBoxLayout(m_lineBlock);
    block->setContentsMargins(0, 6, 0, 0);
    m_lineText = new QPlainTextEdit(m_lineBlock);
    m_lineText->setObjectName(QStringLiteral("subtitle-line-text"));
    m_lineText->setFixedHeight(74);
    block->addWidget(m_lineText);
    // Fires for each change of the field, not only for typing, so code that sets the text has to
    // block the signal, as showEditor does.
    connect(m_lineText, &QPlainTextEdit::textChanged, this, [this] {
        if (m_callbacks.onLineTextChanged)
            m_callbacks.onLineTextChanged(m_lineText->toPlainText());
    });
    // Both timing rows share onNudge, and its first argument tells them apart: 0 is the start, 1
    // the end. A click on +100 in the end row calls onNudge(1, 100).
    m_startRow = new StudioSubTimingRow(subPanelText("start"), [this] {
        if (m_callbacks.onStartToPlayhead)
            m_callbacks.onStartToPlayhead();
    }, [this](qint64 ms) {
        if (m_callbacks.onNudge)
            m_callbacks.onNudge(0, ms);
    }, m_lineBlock);
    block->addWidget(m_startRow);
    m_endRow = new StudioSubTimingRow(subPanelText("end"), [this] {
        if (m_callbacks.onEndToPlayhead)
            m_callbacks.onEndToPlayhead();
    }, [this](qint64 ms) {
        if (m_callbacks.onNudge)
            m_callbacks.onNudge(1, ms);
    }, m_lineBlock);
    block->addWidget(m_endRow);
    m_badTiming = new QWidget(m_lineBlock);
    m_badTiming->setObjectName(QStringLiteral("subtitle-bad-timing"));
    auto* warning = new QHBoxLayout(m_badTiming);
    warning->setContentsMargins(0, 0, 0, 0);
    auto* warnIcon = new QLabel(m_badTiming);
    warnIcon->setPixmap(AppIcon::icon(QStringLiteral("warning_rounded"), AppColors::qcolor(roles.warning), 16).pixmap(16, 16));
    warning->addWidget(warnIcon);
    warning->addWidget(subPanelLabel(subPanelText("badTiming"), m_badTiming, roles.warning), 1);
    block->addWidget(m_badTiming);
    auto* deleteRow = new QHBoxLayout();
    deleteRow->addStretch(1);
    m_deleteLine = subPanelTextButton(QStringLiteral("delete_outline"), subPanelText("deleteLine"), roles.textSecondary, m_lineBlock, false);
    m_deleteLine->setObjectName(QStringLiteral("subtitle-delete-line"));
    // The line is read from m_values at the click, so the button follows the current selection.
    // The block around it is only shown while that selection names an existing line.
    connect(m_deleteLine, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onRemoveLine)
            m_callbacks.onRemoveLine(m_values.selectedLine);
    });
    deleteRow->addWidget(m_deleteLine);
    block->addLayout(deleteRow);
    return m_lineBlock;
}

// A code missing from the language table is shown in capitals, so "xyz" reads XYZ rather than
// leaving the name empty.
QString StudioSubtitlePanel::langName(const QString& code)
{
    const std::optional<SubtitleLanguage> language = subtitleLanguage(code);
    return language ? language->english : code.toUpper();
}

int StudioSubtitlePanel::activeAt(const QList<SubtitleLine>& lines, qint64 t)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startMs <= t && t <= lines[i].endMs)
            return i;
    return -1;
}

// Leaves two rows of context above the chosen one: row 5 scrolls to the top of row 3, while rows 0
// to 2 stay at offset 0. A negative maxOffset is raised to 0 because std::clamp needs its lower
// bound not to exceed the upper.
int StudioSubtitlePanel::scrollTarget(int selectedLine, int maxOffset)
{
    return std::clamp(selectedLine * kLineRowHeight - 2 * kLineRowHeight, 0, std::max(maxOffset, 0));
}

// The order matters: the values are stored first because showTracks and showEditor read them from
// m_values, and scrolling comes last because it needs the table filled and the editor's visibility
// settled.
void StudioSubtitlePanel::setValues(const Values& values)
{
    const bool first = !m_shownOnce;
    m_shownOnce = true;
    // Read before m_values is overwritten. The first call has nothing shown to compare with and
    // counts as having had no selection.
    const int previousSelection = first ? -1 : m_values.selectedLine;
    m_values = values;
    // An index outside the tracks counts as no open track, so an outdated one leads back to the
    // list instead of reading past its end.
    const bool open = values.openTrack >= 0 && values.openTrack < values.tracks.size();
    // The four conditions exclude each other: transcribing goes before reading, reading before the
    // editor, and the track list shows when none of them applies.
    m_progress->setVisible(values.transcribing);
    m_reading->setVisible(!values.transcribing && values.readingTrack);
    m_editor->setVisible(!values.transcribing && !values.readingTrack && open);
    m_trackList->setVisible(!values.transcribing && !values.readingTrack && !open);
    if (values.transcribing)
        m_progress->setValues(values.transcribeProgress, values.transcribeStage, values.transcribeEta);
    showTracks();
    showEditor();
    // Only a changed selection scrolls, so updates that keep it, such as those following typed
    // text, leave the table where the user scrolled it.
    if (values.selectedLine != previousSelection)
        scrollToSelected();
}

// The count, the hint and the save button are refreshed on each call; the rows only when the key
// built from the tracks differs.
void StudioSubtitlePanel::showTracks()
{
    const Values& v = m_values;
    const qint64 n = v.tracks.size();
    m_count->setText(n == 0 ? subPanelText("noneYet") : subPanelPlural("trackCount", n));
    m_hint->setText(subPanelText(n == 0 ? "emptyHint" : "listHint"));
    m_save->setValues(n > 0, n == 0 ? subPanelText("saveVideo") : subPanelPlural("saveVideoWith", n), v.saving);
    // The rows are made anew only when a track changes.
    QString key;
    // Holds what a row displays or is marked by: an English track with source index 0, loaded,
    // unedited, with 12 lines, adds "en|0|1012;". A missing source index is written as -1.
    // Anything new that a row shows has to be added here, or the row would keep its old look.
    for (const StudioSubTrack& t : v.tracks)
        key += t.lang + QLatin1Char('|') + QString::number(t.sourceIndex.value_or(-1)) + QLatin1Char('|') + QString::number(t.loaded)
               + QString::number(t.edited) + QString::number(t.lines.size()) + QLatin1Char(';');
    if (key == m_rowsKey && m_rows.size() == n)
        return;
    m_rowsKey = key;
    // Deletion is deferred because this can run inside a click on one of these rows, when the
    // owner's handler passes new values at once. Deleting the row there would destroy the button
    // still sending its signal.
    for (StudioSubTrackRow* row : m_rows)
        row->deleteLater();
    m_rows.clear();
    // The handlers capture the position, not the track. That holds for kept rows too, since a
    // row's place in the list does not change until the rows are rebuilt.
    for (int i = 0; i < n; ++i) {
        StudioSubTrackRow::Callbacks row;
        row.onOpen = [this, i] {
            if (m_callbacks.onOpenTrack)
                m_callbacks.onOpenTrack(i);
        };
        // Unlike the other actions this one does not go straight to the owner: the panel's dialog
        // asks for the language first, and onTrackLanguage follows when it is accepted.
        row.onLanguage = [this, i] { openLanguageDialog(i); };
        row.onShift = [this, i](qint64 ms) {
            if (m_callbacks.onShiftTrack)
                m_callbacks.onShiftTrack(i, ms);
        };
        row.onExport = [this, i] {
            if (m_callbacks.onExportSrt)
                m_callbacks.onExportSrt(i);
        };
        row.onBurn = [this, i] {
            if (m_callbacks.onBurnTrack)
                m_callbacks.onBurnTrack(i);
        };
        row.onRemove = [this, i] {
            if (m_callbacks.onRemoveTrack)
                m_callbacks.onRemoveTrack(i);
        };
        auto* trackRow = new StudioSubTrackRow(v.tracks[i], langName(v.tracks[i].lang), row, m_trackList);
        m_rowsColumn->addWidget(trackRow);
        m_rows << trackRow;
    }
}

// Fills the editor from m_values. With no open track it empties the table and drops both marks,
// then leaves the labels alone, as the editor is hidden.
void StudioSubtitlePanel::showEditor()
{
    const Values& v = m_values;
    const bool open = v.openTrack >= 0 && v.openTrack < v.tracks.size();
    const QList<SubtitleLine>& lines = open ? v.openLines : QList<SubtitleLine>();
    // The lines go in before the marks, because the marks are row numbers in the new list.
    m_model->setLines(lines);
    const bool hasLine = open && v.selectedLine >= 0 && v.selectedLine < lines.size();
    m_model->setSelected(hasLine ? v.selectedLine : -1);
    // Worked out again from the last known playhead, since new lines or timings can put another
    // line under the same moment.
    m_model->setActive(open ? activeAt(lines, m_playheadMs) : -1);
    if (!open)
        return;
    m_editorTitle->setText(subPanelText("editingTrack", {{QStringLiteral("language"), langName(v.tracks[v.openTrack].lang)}}));
    m_lineCount->setText(lines.isEmpty() ? subPanelText("noLines") : subPanelPlural("lineCount", lines.size()));
    m_noLines->setVisible(lines.isEmpty());
    m_lineBlock->setVisible(hasLine);
    if (!hasLine)
        return;
    const SubtitleLine& line = lines[v.selectedLine];
    const QString hint = subPanelText("lineHint", {{QStringLiteral("index"), QString::number(v.selectedLine + 1)}});
    m_lineText->setPlaceholderText(hint);
    m_lineText->setAccessibleName(hint);
    // The field is the studio's text holder: shown anew only when the studio's text differs, so
    // typing keeps its cursor.
    if (m_lineText->toPlainText() != v.lineText) {
        // Without the blocker textChanged would send the owner's own text back to it as if it had
        // been typed.
        const QSignalBlocker quiet(m_lineText);
        m_lineText->setPlainText(v.lineText);
        // setPlainText puts the cursor at the start; moving it to the end lets typing continue
        // after the text.
        m_lineText->moveCursor(QTextCursor::End);
    }
    m_startRow->setValue(line.startMs);
    m_endRow->setValue(line.endMs);
    // A line of no length is warned about too: 2000 to 2000 shows the warning, 2000 to 2001 does
    // not.
    m_badTiming->setVisible(line.startMs >= line.endMs);
}

// Remembers the time even when no track is open, so that showEditor can mark the right line once
// one is. Only the active row is updated here, without going through setValues, and the table does
// not scroll along.
void StudioSubtitlePanel::setPlayhead(qint64 ms)
{
    m_playheadMs = ms;
    const bool open = m_values.openTrack >= 0 && m_values.openTrack < m_values.tracks.size();
    m_model->setActive(open ? activeAt(m_values.openLines, ms) : -1);
}

void StudioSubtitlePanel::scrollToSelected()
{
    const int sel = m_values.selectedLine;
    // The visibility is asked relative to the panel: a hidden editor stops the scroll, but a panel
    // that is itself not on screen yet does not.
    if (sel < 0 || sel >= m_model->rowCount() || !m_lines->isVisibleTo(this))
        return;
    // The range is the list's own: rows below the body's height, known before the view lays out.
    QScrollBar* bar = m_lines->verticalScrollBar();
    // If 20 rows are listed and the body has room for 8, the range ends at 12 row heights. A list
    // that fits gives 0, and nothing scrolls.
    const int maxOffset = std::max(0, m_model->rowCount() * kLineRowHeight - kLineBodyHeight);
    bar->setRange(0, maxOffset);
    // No start value is set, so the movement begins wherever the bar stands. The animation deletes
    // itself when it stops.
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(scrollTarget(sel, maxOffset));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The dialog gets a copy of the current values, so later updates to the panel do not reach it.
// Quality and translation changes go to the owner through their own callbacks while it is open.
StudioAddTrackDialog* StudioSubtitlePanel::openAddTrackDialog()
{
    StudioAddTrackDialog::Inputs inputs;
    inputs.tracks = m_values.tracks;
    inputs.quality = m_values.quality;
    inputs.translate = m_values.translateToEnglish;
    inputs.eta = m_values.transcribeEta;
    inputs.onQualityChanged = m_callbacks.onQualityChanged;
    inputs.onTranslateChanged = m_callbacks.onTranslateChanged;
    auto* dialog = new StudioAddTrackDialog(std::move(inputs), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the answer is handled here when the dialog is accepted.
    // Cancelling does nothing, nor does an accepted dialog without a choice.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        if (dialog->choice())
            dispatch(*dialog->choice());
    });
    m_dialog = dialog;
    dialog->open();
    return dialog;
}

// Returns null and opens nothing when the index names no track. Otherwise the dialog starts from
// the track's present language, and the owner is told only if a language was chosen.
StudioLangPickDialog* StudioSubtitlePanel::openLanguageDialog(int index)
{
    if (index < 0 || index >= m_values.tracks.size())
        return nullptr;
    auto* dialog = new StudioLangPickDialog(m_values.tracks[index].lang, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, index] {
        if (dialog->chosen() && m_callbacks.onTrackLanguage)
            m_callbacks.onTrackLanguage(index, *dialog->chosen());
    });
    m_dialog = dialog;
    dialog->open();
    return dialog;
}

// Turns the dialog's choice into one call to the owner. Copying timings and a blank track share
// onAddTrack: the first passes the track to copy from, the second no track. Transcribing and
// importing pass the language alone.
void StudioSubtitlePanel::dispatch(const StudioAddTrackChoice& choice)
{
    switch (choice.source) {
    case StudioAddTrackSource::copyTimings:
        if (m_callbacks.onAddTrack)
            m_callbacks.onAddTrack(choice.language, choice.sourceTrack);
        break;
    case StudioAddTrackSource::blank:
        if (m_callbacks.onAddTrack)
            m_callbacks.onAddTrack(choice.language, std::nullopt);
        break;
    case StudioAddTrackSource::transcribe:
        if (m_callbacks.onTranscribe)
            m_callbacks.onTranscribe(choice.language);
        break;
    case StudioAddTrackSource::importFile:
        if (m_callbacks.onImportTrack)
            m_callbacks.onImportTrack(choice.language);
        break;
    }
}

} // namespace tarvo

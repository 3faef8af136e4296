/*
 * Shows a modal editor for a playlist preset that works on two drafts, one for video and one for
 * audio, with m_tabIndex saying which is current. Clicks on chips, tab changes and a newly picked
 * folder change the drafts or the index, and rebuild() then recreates the chips and the footer
 * text from that state, so the widgets hold no state of their own that counts. apply() copies the
 * current draft into m_result and accepts, while the cancel and close buttons reject and leave
 * m_result empty. choose() wraps this in a coroutine that awaits the dialog's answer.
 */
#include "features/youtube_playlist/presentation/playlist_preset_selector_dialog.h"

#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "features/youtube_playlist/presentation/playlist_preset_labels.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

namespace labels = playlist_preset_labels;

// The look is fixed when the chip is made: tick, weight and border follow `selected`, not the
// later checked state. A click toggles the checkable button by itself, even on the chip already
// selected, and the rebuild after the click puts the right state back.
QToolButton* ppsChip(const QString& key, const QString& label, bool selected, QWidget* parent)
{
    auto* chip = new QToolButton(parent);
    chip->setObjectName(key);
    chip->setCheckable(true);
    chip->setChecked(selected);
    // The accessible name has the whole label without the tick, since the visible text may be cut.
    chip->setAccessibleName(label);
    chip->setMaximumWidth(132);
    // One line, cut at the end, within the chip's most width (its padding and border aside).
    const QString shown = selected ? QStringLiteral("\u2713 ") + label : label;
    // Measured in the weight the style sheet draws, as the heavier text is wider. The room for
    // text is 132 - 2 * 12 = 108 pixels, where 12 is the selected chip's 2 of border plus 10 of
    // padding on one side.
    QFont face = chip->font();
    face.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    chip->setText(QFontMetrics(face).elidedText(shown, Qt::ElideRight, 132 - 2 * 12));
    if (chip->text() != shown)
        chip->setToolTip(label);
    chip->setMinimumHeight(36);
    chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
    chip->setStyleSheet(selected ? QStringLiteral("QToolButton{border:2px solid palette(highlight);border-radius:8px;"
                                                  "padding:4px 10px;font-weight:600;}")
                                 : QStringLiteral("QToolButton{border:1px solid palette(mid);border-radius:8px;"
                                                  "padding:4px 10px;}"));
    return chip;
}

// Takes over the chips: they move from the parent they were made with into this box, so deleting
// the box deletes them too. rebuild() relies on that, as it discards only the sections it finds in
// the pane's layout.
QWidget* ppsSection(const QString& title, const QList<QToolButton*>& chips, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(box);
    auto* heading = new QLabel(title, box);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto* chipsArea = new QWidget(box);
    auto* flow = new FlowLayout(chipsArea, 8);
    for (QToolButton* chip : chips) {
        chip->setParent(chipsArea);
        flow->addWidget(chip);
    }
    column->addWidget(chipsArea);
    return box;
}

QFrame* ppsDivider(QWidget* parent)
{
    auto* rule = new QFrame(parent);
    rule->setObjectName(QStringLiteral("playlist_preset_divider"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    return rule;
}

} // namespace

std::optional<QString> pickPlaylistFolder(const PlaylistFolderPicker& picker, QWidget* parent, const QString& title,
                                          const QString& start)
{
    if (picker)
        return picker(parent, title, start);
    const QString chosen = QFileDialog::getExistingDirectory(parent, title, start);
    // The system dialog reports a cancel as an empty string, which becomes none here. A custom
    // picker's answer is passed on unchanged, so a caller must still expect a blank path from it.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

// Both drafts come from the same starting preset, so switching tabs converts nothing and the edits
// made in one tab survive a visit to the other. `preset` is read for three members and therefore
// not moved from.
PlaylistPresetSelectorDialog::PlaylistPresetSelectorDialog(FormatPresetExtended preset, QString defaultSaveFolder,
                                                           PlaylistFolderPicker pickFolder, QWidget* parent)
    : DismissibleDialog(parent),
      m_videoDraft(labels::asVideoPreset(preset)),
      m_audioDraft(labels::asAudioPreset(preset)),
      m_tabIndex(preset.audioOnly ? 1 : 0),
      m_defaultSaveFolder(std::move(defaultSaveFolder)),
      m_pickFolder(std::move(pickFolder))
{
    setObjectName(QStringLiteral("playlist_preset_selector"));
    setWindowTitle(l10n(QStringLiteral("home.preset.popoverTitle")));
    setMaximumWidth(460);
    // 32 in from the window's edges: at most 460 wide, and as tall as the window less 64 within
    // 360 to 540.
    QWidget* window = parent ? parent->window() : nullptr;
    // A window 500 wide and 500 high gives a dialog of 436 by 436; one 700 high gives 636, held to
    // 540. With no parent the size is 440 by 536, from the assumed height of 600.
    const int windowHeight = window ? window->height() : 600;
    resize(window ? qMin(460, window->width() - 64) : 440, qBound(360, windowHeight - 64, 540));
    const QColor ink = palette().color(QPalette::WindowText);

    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* tune = new QLabel(this);
    tune->setPixmap(AppIcon::icon(QStringLiteral("tune"), ink, 20).pixmap(20, 20));
    header->addWidget(tune);
    auto* title = new ElidedLabel(l10n(QStringLiteral("home.preset.popoverTitle")), 1, this);
    title->setObjectName(QStringLiteral("playlist_preset_title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("playlist_preset_close_button"));
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), ink, 20));
    close->setToolTip(l10n(QStringLiteral("common.cancel")));
    close->setAccessibleName(close->toolTip());
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(ppsDivider(this));

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("playlist_preset_tabs"));
    m_tabs->addTab(l10n(QStringLiteral("configDialog.video")));
    m_tabs->addTab(l10n(QStringLiteral("configDialog.audio")));
    // The tab is selected before the signal is connected. For an audio preset the index changes to
    // 1 here, and setTabIndex() would otherwise call rebuild() while m_paneLayout and m_location
    // are still null.
    m_tabs->setCurrentIndex(m_tabIndex);
    connect(m_tabs, &QTabBar::currentChanged, this, &PlaylistPresetSelectorDialog::setTabIndex);
    layout->addWidget(m_tabs);
    layout->addWidget(ppsDivider(this));

    auto* scroll = new QScrollArea(this);
    // The pane follows the width of the scroll area, which lets the chips wrap to it and leaves
    // the scrolling to the height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_pane = new QWidget(scroll);
    m_paneLayout = new QVBoxLayout(m_pane);
    scroll->setWidget(m_pane);
    layout->addWidget(scroll, 1);
    layout->addWidget(ppsDivider(this));

    auto* footer = new QHBoxLayout;
    auto* folderIcon = new QLabel(this);
    folderIcon->setPixmap(AppIcon::icon(QStringLiteral("folder_open"), ink, 20).pixmap(20, 20));
    footer->addWidget(folderIcon);
    auto* locationColumn = new QVBoxLayout;
    locationColumn->addWidget(new QLabel(l10n(QStringLiteral("home.preset.saveLocation")), this));
    // Starts out empty; rebuild() fills in the text and the tooltip.
    m_location = new ElidedLabel(QString(), 1, this);
    m_location->setObjectName(QStringLiteral("playlist_preset_save_location"));
    locationColumn->addWidget(m_location);
    footer->addLayout(locationColumn, 1);
    auto* change = new QToolButton(this);
    change->setObjectName(QStringLiteral("playlist_preset_folder_button"));
    change->setIcon(AppIcon::icon(QStringLiteral("folder_open"), ink, 20));
    change->setToolTip(l10n(QStringLiteral("home.preset.changeAction")));
    change->setAccessibleName(change->toolTip());
    connect(change, &QToolButton::clicked, this, &PlaylistPresetSelectorDialog::pickFolder);
    footer->addWidget(change);
    layout->addLayout(footer);
    layout->addWidget(ppsDivider(this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    cancel->setObjectName(QStringLiteral("playlist_preset_cancel_button"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* save = new QPushButton(AppIcon::icon(QStringLiteral("check"), ink, 18), l10n(QStringLiteral("common.save")), this);
    save->setObjectName(QStringLiteral("playlist_preset_apply_button"));
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &PlaylistPresetSelectorDialog::apply);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    // Has to come last, since it writes to the pane's layout and the location label created above.
    rebuild();
}

// Only a draft with no saveLocation falls back to the default folder. One that is set but empty is
// returned as it is, and the footer then shows a prompt instead of a path.
QString PlaylistPresetSelectorDialog::shownLocation() const
{
    const std::optional<QString>& own = currentDraft().saveLocation;
    return own ? *own : m_defaultSaveFolder;
}

// Serves both the tab bar's signal and calls from code; any index other than 0 means audio.
// m_tabIndex is set first because setCurrentIndex() emits currentChanged and enters this method
// again: the nested call finds the two indexes equal and does not go round once more.
void PlaylistPresetSelectorDialog::setTabIndex(int index)
{
    m_tabIndex = index == 0 ? 0 : 1;
    if (m_tabs->currentIndex() != m_tabIndex)
        m_tabs->setCurrentIndex(m_tabIndex);
    rebuild();
}

void PlaylistPresetSelectorDialog::pickFolder()
{
    const QString title = l10n(QStringLiteral("home.preset.saveLocationPickerTitle"));
    const QString start = shownLocation();
    // The picker may run its own event loop, during which this dialog can be closed or destroyed.
    // After it returns, `self` must be tested before any member is used, which is why it stands
    // first in the condition below. A dialog that is hidden by then drops the answer, and so does
    // a cancelled or blank one.
    QPointer<PlaylistPresetSelectorDialog> self(this);
    const std::optional<QString> picked = pickPlaylistFolder(m_pickFolder, this, title, start);
    if (!self || !isVisible() || !picked || picked->trimmed().isEmpty())
        return;
    // Both working copies, so that switching tabs keeps the folder.
    m_videoDraft.saveLocation = picked->trimmed();
    m_audioDraft.saveLocation = picked->trimmed();
    rebuild();
}

// The result is stored before accept(), because accepting ends the dialog and whoever waits for it
// may read result() from then on. The draft of the other tab is dropped.
void PlaylistPresetSelectorDialog::apply()
{
    m_result = currentDraft();
    accept();
}

// Recreates the format and quality sections for the current tab and refreshes the footer. It only
// reads the drafts, so it can be run again at any time after construction; code that changes a
// draft or the tab must see that it runs, or the ticks and the folder go stale.
void PlaylistPresetSelectorDialog::rebuild()
{
    // takeAt() hands over the layout item but not its widget, so the two are deleted separately.
    // The stretch at the end has no widget and only its item goes. The loop ends when takeAt()
    // returns null for an empty layout.
    while (QLayoutItem* item = m_paneLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const bool audio = m_tabIndex != 0;
    const QString prefix = audio ? QStringLiteral("playlist_preset_audio") : QStringLiteral("playlist_preset_video");
    const FormatPresetExtended& draft = currentDraft();
    const QString selectedFormat = labels::formatChoiceFor(draft).id;

    QList<QToolButton*> formatChips;
    QList<PlaylistFormatChoice> choices;
    // The audio tab gets the five audio containers; the video tab gets the four platforms followed
    // by the seven video containers, as values() orders them.
    for (const PlaylistFormatChoice& choice : PlaylistFormatChoice::values())
        if (choice.isAudio == audio)
            choices << choice;
    for (const PlaylistFormatChoice& choice : std::as_const(choices)) {
        // Object names look like "playlist_preset_video_format_mkv". Platforms need their own part
        // in the name, since their container is "mp4" and they would otherwise share the name of
        // the MP4 chip.
        const QString key = prefix + QStringLiteral("_format_") +
                            (choice.playbackTarget ? QStringLiteral("platform_") + toDbString(*choice.playbackTarget)
                                                   : choice.container);
        QToolButton* chip = ppsChip(key, choice.label, choice.id == selectedFormat, m_pane);
        // `choice` is captured by copy because the list it comes from ends with this call. The
        // draft is looked up through `this` at click time, so the choice is applied to its latest
        // state, such as a folder picked since.
        connect(chip, &QToolButton::clicked, this, [this, choice, audio] {
            FormatPresetExtended& target = audio ? m_audioDraft : m_videoDraft;
            target = choice.apply(target);
            // Queued so that the click is finished before its own chip is taken out of the pane.
            // With `this` as the context, the call is dropped if the dialog is destroyed first.
            QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        formatChips << chip;
    }
    m_paneLayout->addWidget(ppsSection(l10n(QStringLiteral("home.preset.format")), formatChips, m_pane));

    QList<QToolButton*> qualityChips;
    if (!audio) {
        // 0 stands for no limit. A draft with a height outside this list, such as 360, gets no
        // ticked chip and keeps its value until one is clicked.
        for (const int value : {0, 2160, 1440, 1080, 720, 480}) {
            const QString label = value == 0 ? l10n(QStringLiteral("home.preset.qualityBestAvailable"))
                                             : QString::number(value) + QLatin1Char('p');
            QToolButton* chip = ppsChip(prefix + QStringLiteral("_quality_") + QString::number(value), label,
                                        draft.maxResolution == value, m_pane);
            connect(chip, &QToolButton::clicked, this, [this, value] {
                // Only the limit changes; the container and a chosen platform stay, so the format
                // chip remains ticked.
                m_videoDraft.maxResolution = value;
                m_videoDraft.audioOnly = false;
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            });
            qualityChips << chip;
        }
    } else {
        const AudioQualityChoice current = draft.audioQualityChoice();
        for (const AudioQualityChoice& option : AudioQualityChoice::optionsIncluding(current)) {
            // The tick depends on comparing whole AudioQualityChoice values; the key serves only
            // for the object name.
            QToolButton* chip = ppsChip(prefix + QStringLiteral("_quality_") + labels::audioQualityKey(option),
                                        labels::audioQualityLabel(option), option == current, m_pane);
            connect(chip, &QToolButton::clicked, this, [this, option] {
                // These two fields are set first because the next statement replaces the whole
                // draft with a copy made from it.
                m_audioDraft.audioOnly = true;
                m_audioDraft.maxResolution = 0;
                m_audioDraft = m_audioDraft.copyWithAudioQuality(option);
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            });
            qualityChips << chip;
        }
    }
    m_paneLayout->addWidget(ppsSection(l10n(QStringLiteral("home.preset.quality")), qualityChips, m_pane));
    // Takes up the spare height so that the sections stay at the top of the pane.
    m_paneLayout->addStretch(1);

    // The label has room for one line, so it shows just the last folder name, with the full path
    // in the tooltip. A blank location shows the picker's title as a prompt.
    const QString location = shownLocation();
    m_location->setFullText(location.trimmed().isEmpty() ? l10n(QStringLiteral("home.preset.saveLocationPickerTitle"))
                                                         : labels::shortPath(location));
    m_location->setToolTip(location);
}

// The arguments are taken by value so that they live in the coroutine itself and do not depend on
// the caller's variables while it waits. With no context the dialog has no parent and uses the
// constructor's sizes for that case.
QCoro::Task<std::optional<FormatPresetExtended>> PlaylistPresetSelectorDialog::choose(QWidget* context,
                                                                                    QString defaultSaveFolder,
                                                                                    FormatPresetExtended preset,
                                                                                    PlaylistFolderPicker pickFolder)
{
    auto* dialog = new PlaylistPresetSelectorDialog(std::move(preset), std::move(defaultSaveFolder),
                                                    std::move(pickFolder), context ? context->window() : nullptr);
    QCoro::Task<std::optional<FormatPresetExtended>> waiting = openAndAwaitResult(dialog);
    co_return co_await std::move(waiting);
}

} // namespace tarvo

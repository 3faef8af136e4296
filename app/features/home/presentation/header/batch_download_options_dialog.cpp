/*
 * Lets the user edit the media type, format and quality of a download preset and hands the chosen
 * configuration back to an awaiting caller. The drop-downs never change the form themselves: a
 * selection sends a change to the preset holder, the holder's changed signal schedules a rebuild,
 * and the rebuild reads the configuration back from the holder's view. m_shown keeps the
 * configuration the form was last built from; the handlers derive the next one from it and Apply
 * returns it. The static value and label functions feed both the drop-downs and the one-line
 * summary, so the two word a preset alike.
 */
#include "features/home/presentation/header/batch_download_options_dialog.h"

#include "core/l10n/localization.h"
#include "core/theme/app_typography.h"
#include "core/widgets/dialog_finished.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace tarvo {

namespace {


const QStringList kVideoContainers = {"auto", "mp4", "webm", "mkv", "avi", "mov", "m4v", "flv"};
const QStringList kAudioContainers = {"mp3", "m4a", "opus", "wav", "flac"};
// Each entry must equal "platform:" plus the toDbString() of a target. Otherwise formatValues()
// would not recognise the current target and would list it a second time.
const QStringList kTargets = {"platform:windows", "platform:macos", "platform:ios", "platform:android"};

// A playback target takes precedence over the container: with a target set, containerFormat does
// not show in the choice at all.
QString formatChoiceOf(const FormatPresetExtended& config)
{
    if (config.playbackTarget)
        return QStringLiteral("platform:") + toDbString(*config.playbackTarget);
    return config.containerFormat;
}

// A drop-down with its floating label above it.
QComboBox* labelledCombo(QVBoxLayout* column, const QString& label, const QString& key)
{
    auto* caption = new QLabel(label);
    caption->setObjectName(key + QStringLiteral("-label"));
    auto* combo = new QComboBox;
    combo->setObjectName(key);
    combo->setAccessibleName(label);
    // The width follows the minimum length below, not the longest item, so a long translated label
    // cannot force the column wider than its fixed width.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    caption->setBuddy(combo);
    column->addWidget(caption);
    column->addWidget(combo);
    return combo;
}

} // namespace

// The current choice is always in the list, which rebuild() relies on to select it. An audio
// preset whose container is "ogg", for instance, gets the five audio containers, the four targets
// and then "ogg".
QStringList BatchDownloadOptionsDialog::formatValues(const FormatPresetExtended& config)
{
    QStringList values = config.audioOnly ? kAudioContainers : kVideoContainers;
    values << kTargets;
    const QString current = formatChoiceOf(config);
    if (!values.contains(current))
        values << current;
    return values;
}

QString BatchDownloadOptionsDialog::formatLabel(const QString& choice)
{
    // Platform ids get their display name; other choices are container names and are shown in
    // capitals, so "mp4" reads "MP4" and "auto" reads "AUTO".
    if (const std::optional<PlaybackPlatformTarget> target = playbackTargetFromFormatChoice(choice))
        return playbackTargetDisplayName(*target);
    return choice.toUpper();
}

QList<int> BatchDownloadOptionsDialog::videoQualityValues(int currentHeight)
{
    QList<int> heights = {4320, 2160, 1440, 1080, 720, 480, 360, 240, 144, 0};
    // A height outside the standard steps is added once and sorted into place: 540 lands between
    // 720 and 480.
    if (!heights.contains(currentHeight))
        heights << currentHeight;
    // Highest first; best available (0) sorts last.
    std::sort(heights.begin(), heights.end(), std::greater<int>());
    return heights;
}

QString BatchDownloadOptionsDialog::videoLabel(int height)
{
    return height == 0 ? l10n(QStringLiteral("home.preset.qualityBestAvailable")) : QString::number(height) + QStringLiteral("p");
}

QString BatchDownloadOptionsDialog::audioLabel(const AudioQualityChoice& choice)
{
    // An explicit choice without a bitrate reads "0 kbps"; the bounded automatic intent leaves the
    // switch for the label below it.
    switch (choice.intent) {
    case AudioQualityIntent::bestAvailable: return l10n(QStringLiteral("home.preset.qualityBestAvailable"));
    case AudioQualityIntent::explicitBitrate: return QString::number(choice.bitrateKbps.value_or(0)) + QStringLiteral(" kbps");
    case AudioQualityIntent::boundedAutomatic: break;
    }
    return l10n(QStringLiteral("home.advancedDefaults.automatic"));
}

QString batchDownloadOptionsSummary(const FormatPresetExtended& preset)
{
    const QString type = l10n(preset.audioOnly ? QStringLiteral("navigation.audio") : QStringLiteral("navigation.video"));
    // The target hides the container here just as in formatChoiceOf(). A video preset with no
    // target, "mp4" and 1080 ends in "MP4 - 1080p".
    const QString format = preset.playbackTarget ? playbackTargetDisplayName(*preset.playbackTarget) : preset.containerFormat.toUpper();
    const QString quality = preset.audioOnly ? BatchDownloadOptionsDialog::audioLabel(preset.audioQualityChoice())
                                             : BatchDownloadOptionsDialog::videoLabel(preset.maxResolution);
    return QStringList{type, format, quality}.join(QStringLiteral(" - "));
}

BatchDownloadOptionsDialog::BatchDownloadOptionsDialog(std::shared_ptr<ActivePresetAccess> preset, QWidget* parent)
    : DismissibleDialog(parent), m_preset(std::move(preset))
{
    setObjectName(QStringLiteral("batch-options-dialog"));
    setWindowTitle(l10n(QStringLiteral("downloadOptions.title")));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(l10n(QStringLiteral("downloadOptions.title")));
    title->setObjectName(QStringLiteral("batch-options-title"));
    title->setTextFormat(Qt::PlainText);
    // The theme's fonts are sized in pixels: the heading takes the title style, not a scaled point size.
    title->setFont(AppTypography::textTheme().titleLarge.font(title->font()));
    column->addWidget(title);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The fields lie on the dialog's own surface, not on the scroll area's darker base.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("batch-options-fields"));
    // The selector names the content widget, so the transparent background does not spread to the
    // drop-downs inside it.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#batch-options-fields { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    content->setFixedWidth(400);
    m_fields = new QVBoxLayout(content);
    m_fields->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(content);
    scroll->setMinimumWidth(400 + 4);
    column->addWidget(scroll, 1);

    // The desktop's order on Linux: Cancel first, the affirmative button at the row's end (its
    // left end in a right-to-left language). A button box without a desktop theme would put Apply first.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The program's own word for it: the toolkit's stays English in every language.
    auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    cancel->setObjectName(QStringLiteral("batch-options-cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* apply = new QPushButton(l10n(QStringLiteral("mixedBatch.applyOptions")), this);
    apply->setObjectName(QStringLiteral("batch-options-apply"));
    apply->setProperty("variant", QStringLiteral("filled"));
    apply->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addSpacing(8);
    buttons->addWidget(apply);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, [this] {
        // Stored before accept() finishes the dialog, so that whoever reacts to the finish finds
        // the result set. Cancel leaves it empty.
        m_result = m_shown;
        accept();
    });
    column->addLayout(buttons);

    connect(m_preset.get(), &ActivePresetAccess::changed, this, [this] {
        // Rebuilt from the event loop: the change may come from inside a drop-down's own signal.
        if (m_rebuildPending)
            return;
        m_rebuildPending = true;
        // Several changes before the timer fires share one rebuild. The flag is cleared first, so
        // a change arriving during the rebuild schedules another, and with the dialog as context
        // the timer does nothing once the dialog is gone.
        QTimer::singleShot(0, this, [this] {
            m_rebuildPending = false;
            rebuild();
        });
    });
    // Needs m_fields, created above. The first build also has to precede resize(), which takes the
    // size hint from the filled form.
    rebuild();
    // 448 by 360 is a floor for each dimension separately: a hint of 420 by 500 opens at 448 by
    // 500.
    resize(sizeHint().expandedTo(QSize(448, 360)));
}

// The outcome is ignored because the form refreshes through the holder's changed signal, not
// through the finished task.
void BatchDownloadOptionsDialog::run(QCoro::Task<bool> change)
{
    QCoro::connect(std::move(change), this, [](bool) {});
}

void BatchDownloadOptionsDialog::rebuild()
{
    // takeAt() passes the layout item to the caller, hence the delete; spacings and the stretch
    // have no widget. The widgets go through deleteLater(), so they remain children of the content
    // until the event loop runs.
    while (QLayoutItem* item = m_fields->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Taken afresh on every rebuild, so the handlers below start from what the holder has now and
    // not from an earlier selection.
    m_shown = m_preset->view().config;
    const FormatPresetExtended config = m_shown;

    QComboBox* type = labelledCombo(m_fields, l10n(QStringLiteral("home.advancedDefaults.contentType")),
                                    QStringLiteral("batch-options-type"));
    type->addItem(l10n(QStringLiteral("navigation.video")), false);
    type->addItem(l10n(QStringLiteral("navigation.audio")), true);
    type->setCurrentIndex(config.audioOnly ? 1 : 0);
    // activated comes only from the user, so setting the index above writes nothing back. It also
    // comes when the same item is picked again, hence the comparison.
    connect(type, &QComboBox::activated, this, [this, type](int index) {
        const bool audio = type->itemData(index).toBool();
        if (audio != m_shown.audioOnly)
            run(m_preset->setMediaType(audio));
    });
    m_fields->addSpacing(16);

    QComboBox* format = labelledCombo(m_fields, l10n(QStringLiteral("home.preset.format")), QStringLiteral("batch-options-format"));
    const QString current = formatChoiceOf(config);
    for (const QString& value : formatValues(config))
        format->addItem(formatLabel(value), value);
    format->setCurrentIndex(format->findData(current));
    connect(format, &QComboBox::activated, this, [this, format, current](int index) {
        const QString choice = format->itemData(index).toString();
        if (choice == current)
            return;
        // A platform id has to go to the target setter; passed on as a container it would be
        // stored as a format named "platform:ios".
        if (const std::optional<PlaybackPlatformTarget> target = playbackTargetFromFormatChoice(choice))
            run(m_preset->setPlaybackTarget(*target));
        else
            run(m_preset->setContainerFormat(choice));
    });
    m_fields->addSpacing(16);

    if (config.audioOnly) {
        QComboBox* quality = labelledCombo(m_fields, l10n(QStringLiteral("home.preset.quality")),
                                           QStringLiteral("batch-options-audio-quality"));
        const std::vector<AudioQualityChoice> choices = AudioQualityChoice::optionsIncluding(config.audioQualityChoice());
        for (const AudioQualityChoice& choice : choices) {
            quality->addItem(audioLabel(choice));
            if (choice == config.audioQualityChoice())
                quality->setCurrentIndex(quality->count() - 1);
        }
        // The items carry no data, so a row is matched to its choice by position, and the list is
        // captured by value because the local one ends with this function.
        connect(quality, &QComboBox::activated, this, [this, choices](int index) {
            if (index >= 0 && index < int(choices.size()))
                run(m_preset->updateConfig(m_shown.copyWithAudioQuality(choices[size_t(index)])));
        });
    } else {
        QComboBox* quality = labelledCombo(m_fields, l10n(QStringLiteral("home.preset.quality")),
                                           QStringLiteral("batch-options-video-quality"));
        for (int height : videoQualityValues(config.maxResolution))
            quality->addItem(videoLabel(height), height);
        quality->setCurrentIndex(quality->findData(config.maxResolution));
        connect(quality, &QComboBox::activated, this, [this, quality](int index) {
            // There is no check for an unchanged height: picking the current one again still sends
            // an update, with the MKV switch turned off.
            FormatPresetExtended next = m_shown;
            next.maxResolution = quality->itemData(index).toInt();
            // A height chosen here is the one wanted: no switch to MKV above 1080p.
            next.autoUseMkvForHighResolution = false;
            run(m_preset->updateConfig(next));
        });
    }
    m_fields->addStretch(1);
}

QCoro::Task<std::optional<FormatPresetExtended>> showBatchDownloadOptions(QWidget* context, TransientPresetFactory transient,
                                                                          FormatPresetExtended preset)
{
    // Without a factory there is no holder to edit, so no dialog opens and the caller gets the
    // same empty answer as after Cancel.
    if (!transient)
        co_return std::nullopt;
    // The private holder lives as long as the dialog and goes with it.
    QCoro::Task<std::optional<FormatPresetExtended>> shown =
        openAndAwaitResult(new BatchDownloadOptionsDialog(transient(std::move(preset)), context));
    co_return co_await shown;
}

} // namespace tarvo

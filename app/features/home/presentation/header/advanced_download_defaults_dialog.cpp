/*
 * Runs the dialog in which the active download configuration is edited, and returns that
 * configuration on Done or nothing otherwise. A control writes its change to the
 * ActivePresetAccess at once; the holder's changed signal then schedules a rebuild from the event
 * loop, which reads a new view and builds form and summary anew. Little is carried from one build
 * to the next: the scroll position, the media type last shown, the layout flags and the result of
 * the folder check. The opening configuration is kept so that closing without Done can put it
 * back. Folder pickers, vault setup and folder checks run asynchronously, and the code after such
 * a wait first makes sure the dialog still exists.
 */
#include "features/home/presentation/header/advanced_download_defaults_dialog.h"

#include "core/utils/concurrent_run.h"
#include "features/vault/domain/entities/vault_download_destination.h"

#include "core/config/brand_look.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "features/home/presentation/header/active_save_location_edit.h"
#include "features/home/presentation/header/advanced_defaults_controls.h"
#include "features/home/presentation/header/command_bar_automation_row.h"

#include <QComboBox>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cmath>

namespace tarvo {

namespace {


// The list is offered in this order. Entries starting with "platform:" are playback targets, not
// containers; formatChoice builds the same text to find the selected entry, so both spellings have
// to stay alike.
const QStringList videoFormats{"auto", "mp4", "webm", "mkv", "avi", "mov", "m4v", "flv",
                               "platform:windows", "platform:macos", "platform:ios", "platform:android"};
// There is no "auto" here, which is why normalizedFormat accepts "auto" for video only.
const QStringList audioFormats{"mp3", "m4a", "opus", "wav", "flac",
                               "platform:windows", "platform:macos", "platform:ios", "platform:android"};
// The containers alone, without "auto" and the playback targets: normalizedFormat checks a stored
// container against these lists.
const QStringList plainAudioContainers{"mp3", "m4a", "opus", "wav", "flac"};
const QStringList plainVideoContainers{"mp4", "webm", "mkv", "avi", "mov", "m4v", "flv"};

QVariantList variants(const QStringList& values)
{
    QVariantList list;
    for (const QString& value : values)
        list << value;
    return list;
}

QColor role(QRgb AppSemanticColors::*member) { return QColor::fromRgba(AppTheme::installed().roles.*member); }

// Qt answers with an empty path when it cannot tell the desktop folder. That becomes no value, so
// an empty save location is never taken for the desktop.
std::optional<QString> platformDesktop()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.trimmed().isEmpty())
        return std::nullopt;
    return desktop;
}

bool blank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

// A summary button whose width is its share of the row, not its label's: a label longer than the
// button is drawn smaller until it fits, down to 60 % of its size. It keeps its least height over
// the application's sheet, which would otherwise set the buttons' own.
class SummaryShrinkingButton : public QPushButton {
public:
    // The ignored horizontal size hint lets the row's stretch factors alone decide the width, so a
    // long translation cannot widen the button at the cost of its neighbour.
    SummaryShrinkingButton(const QString& text, int leastHeight, QWidget* parent)
        : QPushButton(text, parent), m_leastHeight(leastHeight)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumHeight(leastHeight);
    }

    // The base class runs first, as the style may set a minimum height while it handles these
    // events. Taking the larger of the two afterwards restores the least height without cutting a
    // greater one.
    bool event(QEvent* event) override
    {
        const bool handled = QPushButton::event(event);
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            setMinimumHeight(std::max(minimumHeight(), m_leastHeight));
        return handled;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPushButton::resizeEvent(event);
        refit();
    }
    // A font set from outside makes the remembered full-size font stale. The setFont in refit
    // raises the same event, and m_fitting keeps that one out; otherwise the shrunken font would
    // become the new base and the label could only ever get smaller.
    void changeEvent(QEvent* event) override
    {
        QPushButton::changeEvent(event);
        if (event->type() == QEvent::FontChange && !m_fitting)
            m_base.reset();
    }

private:
    // Starts from the full-size font on every pass, not from the present one, so a button that
    // becomes wider gets its larger text back.
    void refit()
    {
        if (!m_base)
            m_base = font();
        // What is left for the text after 24 for the sides and, with an icon, its width plus 6. A
        // button 160 wide with an icon of 16 leaves 160 - 24 - 22 = 114.
        const int room = width() - 24 - (icon().isNull() ? 0 : iconSize().width() + 6);
        // The sheet may give the font in pixels; the size is scaled in whichever unit it has.
        const bool inPixels = m_base->pointSizeF() <= 0;
        const double full = inPixels ? std::max(1, m_base->pixelSize()) : m_base->pointSizeF();
        const double step = inPixels ? 1.0 : 0.25;
        QFont fitted = *m_base;
        double size = full;
        // Goes down step by step until the text fits or 60 % is reached; text still too wide then
        // stays at that size. From 10 points it moves in steps of 0.25 down to 6. From 13 pixels
        // it moves by whole pixels, and the limit of 7.8 is rounded to 8.
        while (size > full * 0.6 && QFontMetrics(fitted).horizontalAdvance(text()) > room) {
            size = std::max(size - step, full * 0.6);
            if (inPixels)
                fitted.setPixelSize(std::max(1, int(std::lround(size))));
            else
                fitted.setPointSizeF(size);
        }
        // The font is only set when it differs, which spares a needless font change and repaint on
        // each resize.
        if (fitted != font()) {
            m_fitting = true;
            setFont(fitted);
            m_fitting = false;
        }
    }

    int m_leastHeight;
    // The font before shrinking; empty until the first fit and again after a font change from
    // outside.
    std::optional<QFont> m_base;
    bool m_fitting = false;
};

} // namespace

// ---- pure rules

QString AdvancedDownloadDefaultsDialog::normalizedFormat(const FormatPresetExtended& config)
{
    // The stored configuration is left alone; this only says what the form treats as its format.
    // An audio-only configuration that still holds "mp4" reads as "mp3", and a video one holding
    // "opus" reads as "mp4".
    const QString container = config.containerFormat;
    if (!config.audioOnly && container == QLatin1String("auto"))
        return container;
    const QStringList& allowed = config.audioOnly ? plainAudioContainers : plainVideoContainers;
    if (allowed.contains(container))
        return container;
    return config.audioOnly ? QStringLiteral("mp3") : QStringLiteral("mp4");
}

QString AdvancedDownloadDefaultsDialog::formatChoice(const FormatPresetExtended& config)
{
    // A playback target wins over the container: with the target for iOS the list shows
    // "platform:ios" whichever container is stored.
    if (config.playbackTarget)
        return QStringLiteral("platform:") + toDbString(*config.playbackTarget);
    return normalizedFormat(config);
}

// Every list starts with "auto", which normalizedVideoCodec relies on as the value to fall back
// to. The last line serves mp4, mov and m4v, and any format not named above.
QStringList AdvancedDownloadDefaultsDialog::videoCodecsFor(const QString& format)
{
    if (format == QLatin1String("auto") || format == QLatin1String("mkv"))
        return {"auto", "h264", "h265", "vp9", "av1"};
    if (format == QLatin1String("webm"))
        return {"auto", "vp9", "av1"};
    if (format == QLatin1String("avi") || format == QLatin1String("flv"))
        return {"auto", "h264"};
    return {"auto", "h264", "h265"};
}

QStringList AdvancedDownloadDefaultsDialog::audioCodecsFor(const QString& format)
{
    // "auto" stands in each list here too, for the same fallback. mp4, avi, mov, m4v and flv all
    // reach the last line.
    if (format == QLatin1String("auto") || format == QLatin1String("mkv"))
        return {"auto", "aac", "opus"};
    if (format == QLatin1String("webm"))
        return {"auto", "opus"};
    return {"auto", "aac"};
}

QString AdvancedDownloadDefaultsDialog::normalizedVideoCodec(const FormatPresetExtended& config)
{
    // A codec the container does not offer is shown as "auto": with webm, a stored "h264" gives
    // "auto". The stored codec itself stays, so it shows again once a container that offers it is
    // chosen.
    return videoCodecsFor(normalizedFormat(config)).contains(config.videoCodec) ? config.videoCodec : QStringLiteral("auto");
}

QString AdvancedDownloadDefaultsDialog::normalizedAudioCodec(const FormatPresetExtended& config)
{
    return audioCodecsFor(normalizedFormat(config)).contains(config.audioCodec) ? config.audioCodec : QStringLiteral("auto");
}

// In audio-only mode the container settles the codec, so there is a text to show and nothing to
// choose. The codec names are not translated; the texts for mp3 and for any other format are.
QString AdvancedDownloadDefaultsDialog::fixedAudioCodecText(const QString& format)
{
    if (format == QLatin1String("mp3"))
        return l10n(QStringLiteral("home.advancedDefaults.mp3Transcode"));
    if (format == QLatin1String("m4a"))
        return QStringLiteral("AAC");
    if (format == QLatin1String("opus"))
        return QStringLiteral("Opus");
    if (format == QLatin1String("wav"))
        return QStringLiteral("PCM");
    if (format == QLatin1String("flac"))
        return QStringLiteral("FLAC");
    return l10n(QStringLiteral("home.advancedDefaults.automatic"));
}

QString AdvancedDownloadDefaultsDialog::formatChoiceLabel(const QString& choice)
{
    return CommandBarAutomationRow::formatLabel(choice);
}

QString AdvancedDownloadDefaultsDialog::videoQualityLabel(int height)
{
    // A height of 0 means no limit. Any other height is an upper bound and gets the word for
    // maximum in front; 1080 becomes "1080p" behind it, and only 1440, 2160 and 4320 have a second
    // name.
    if (height == 0)
        return l10n(QStringLiteral("home.advancedDefaults.bestAvailable"));
    QString value = QString::number(height) + QLatin1Char('p');
    if (height == 4320)
        value = QStringLiteral("4320p (8K)");
    else if (height == 2160)
        value = QStringLiteral("2160p (4K)");
    else if (height == 1440)
        value = QStringLiteral("1440p (2K)");
    return l10n(QStringLiteral("home.advancedDefaults.maximum")) + QLatin1Char(' ') + value;
}

QString AdvancedDownloadDefaultsDialog::audioQualityLabel(const AudioQualityChoice& choice)
{
    switch (choice.intent) {
    case AudioQualityIntent::bestAvailable:
        return l10n(QStringLiteral("home.advancedDefaults.bestAvailable"));
    case AudioQualityIntent::explicitBitrate:
        return QString::number(choice.bitrateKbps.value_or(0)) + QStringLiteral(" kbps");
    // The automatic case leaves the switch and shares the final return, which also covers a value
    // outside the enumeration.
    case AudioQualityIntent::boundedAutomatic:
        break;
    }
    return l10n(QStringLiteral("home.advancedDefaults.automatic"));
}

QString AdvancedDownloadDefaultsDialog::videoCodecLabel(const QString& codec)
{
    // The table is built once, but the fallback text is looked up on each call and so follows the
    // current language. "auto" is not in the table and therefore reads as automatic.
    static const QHash<QString, QString> names{
        {"h264", "H.264 / AVC"}, {"h265", "H.265 / HEVC"}, {"vp9", "VP9"}, {"av1", "AV1"}};
    return names.value(codec, l10n(QStringLiteral("home.advancedDefaults.automatic")));
}

QString AdvancedDownloadDefaultsDialog::audioCodecLabel(const QString& codec)
{
    static const QHash<QString, QString> names{{"aac", "AAC"}, {"opus", "Opus"}};
    return names.value(codec, l10n(QStringLiteral("home.advancedDefaults.automatic")));
}

QString AdvancedDownloadDefaultsDialog::locationChoice(const FormatPresetExtended& config, const QString& downloadPath,
                                                       const std::optional<QString>& desktopPath)
{
    // The order decides. The vault marker is no folder and would otherwise end up as "previous".
    // The download folder comes before the desktop, so when both are the same path the answer is
    // "downloads". Paths are compared as plain text: "/media/clips/" is not the same as
    // "/media/clips" and gives "previous".
    if (VaultDownloadDestination::isMarker(config.saveLocation))
        return QStringLiteral("vault");
    if (!config.saveLocation || *config.saveLocation == downloadPath)
        return QStringLiteral("downloads");
    if (desktopPath && *config.saveLocation == *desktopPath)
        return QStringLiteral("desktop");
    return QStringLiteral("previous");
}

std::optional<QString> AdvancedDownloadDefaultsDialog::lastSegment(const QString& path)
{
    // Both kinds of slash separate, so a path written on another platform is split as well. The
    // search runs from the end and passes over blank parts: "/media/clips/ /" gives "clips", while
    // "/" has no part and gives no value.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]+"));
    const QStringList parts = path.split(separators, Qt::SkipEmptyParts);
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
        if (!it->trimmed().isEmpty())
            return *it;
    return std::nullopt;
}

// Picks the containers for which the output band shows its conversion alert; "auto", mp4, webm and
// mkv go without it.
bool AdvancedDownloadDefaultsDialog::requiresConversion(const QString& format)
{
    return format == QLatin1String("avi") || format == QLatin1String("mov") || format == QLatin1String("m4v") ||
           format == QLatin1String("flv");
}

// ---- the dialog

AdvancedDownloadDefaultsDialog::AdvancedDownloadDefaultsDialog(std::shared_ptr<ActivePresetAccess> preset,
                                                               AdvancedDefaultsServices services,
                                                               bool initialFfmpegAvailable, QWidget* parent)
    : DismissibleDialog(parent), m_preset(std::move(preset)), m_services(std::move(services)), m_initialFfmpeg(initialFfmpegAvailable)
{
    // The picker, the desktop lookup and the folder check get defaults here, so later code calls
    // them without a test. The settings, ffmpeg, vault and watch functions may stay empty and are
    // tested where they are used.
    if (!m_services.pickFolder)
        m_services.pickFolder = &pickSystemFolder;
    if (!m_services.desktopPath)
        m_services.desktopPath = &platformDesktop;
    // The path is copied into the task, since the check runs on another thread after this call has
    // returned.
    if (!m_services.directoryExists)
        m_services.directoryExists = [](QString path) { return runConcurrently([path] { return QFileInfo(path).isDir(); }); };
    // Taken before any control exists that could write to the preset. done() puts this
    // configuration back, and compares the id to see whether the same preset is still active.
    const ActivePresetView opening = m_preset->view();
    m_openingConfig = opening.config;
    m_openingActiveId = opening.presetId;

    setObjectName(QStringLiteral("advanced-download-defaults-dialog"));
    setWindowTitle(l10n(QStringLiteral("home.downloadOptions.advancedTitle")));
    setModal(true);
    setMaximumSize(1120, 820);
    ModalDialogShell::setWindowMargins(this, QMargins(24, 24, 24, 24));
    // Leaves 24 free on each side of the parent window, between 480 x 420 and 1120 x 820. A parent
    // of 900 x 700 gives 852 x 652; one 400 wide still gives a dialog 480 wide.
    if (parent && parent->window()) {
        const QSize room = parent->window()->size() - QSize(48, 48);
        resize(std::min(1120, std::max(room.width(), 480)), std::min(820, std::max(room.height(), 420)));
    } else {
        resize(1000, 760);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(24, 16, 8, 16);
    header->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("advanced-defaults-header-icon"));
    icon->setPixmap(AppIcon::icon(QStringLiteral("settings_rounded"), role(&AppSemanticColors::accent), 20).pixmap(20, 20));
    header->addWidget(icon);
    auto* title = new QLabel(l10n(QStringLiteral("home.downloadOptions.advancedTitle")), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("advanced-defaults-close"));
    close->setAutoRaise(true);
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), role(&AppSemanticColors::textPrimary), 20));
    close->setToolTip(QDialog::tr("Close"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    auto* topRule = new QFrame(this);
    topRule->setFrameShape(QFrame::HLine);
    column->addWidget(topRule);

    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_scroll = new QScrollArea(this);
    // The content follows the width of the viewport, so grids and wrapped labels adapt to it and
    // no horizontal bar is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the form at one width, whether or not the bands overflow
    // the height.
    if (currentBrandLook().home.advancedDefaultsCompactBands)
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body->addWidget(m_scroll, 1);
    m_rule = new QFrame(this);
    static_cast<QFrame*>(m_rule)->setFrameShape(QFrame::VLine);
    body->addWidget(m_rule);
    m_summaryColumn = new QWidget(this);
    m_summaryColumn->setFixedWidth(300);
    m_summaryLayout = new QVBoxLayout(m_summaryColumn);
    m_summaryLayout->setContentsMargins(16, 16, 16, 16);
    body->addWidget(m_summaryColumn);
    column->addLayout(body, 1);

    // Every change of the holder rebuilds the form from the event loop, so a control is never
    // replaced inside its own signal.
    connect(m_preset.get(), &ActivePresetAccess::changed, this, &AdvancedDownloadDefaultsDialog::scheduleRebuild);
    if (m_services.watch)
        m_services.watch(this, [this] { scheduleRebuild(); });
    // Has to be set before the first build, which places the summary by it. A widget that is not
    // shown yet gets its resize event only later, so resizeEvent cannot be relied on for the first
    // value.
    m_wide = width() >= 760;
    // The first build is made directly, so the dialog has its content before it is shown.
    rebuildNow();
}

AdvancedDownloadDefaultsDialog::~AdvancedDownloadDefaultsDialog() = default;

QString AdvancedDownloadDefaultsDialog::t(const QString& suffix) const
{
    return l10n(QStringLiteral("home.advancedDefaults.") + suffix);
}

// A dialog 759 wide leaves 727 for the form, so the halves stand side by side. At 760 the summary
// column appears and leaves 427, so they are stacked until 893 leaves 560 again. Below 592 they
// are stacked too. The numbers repeat the margins and the column width set elsewhere in this class
// and must change with them.
bool AdvancedDownloadDefaultsDialog::subtitlesSideBySide(int dialogWidth)
{
    // The band is as wide as the form: the dialog less its margins, and in the wide layout less
    // the summary column and its rule.
    const int form = dialogWidth - 32 - (dialogWidth >= 760 ? 301 : 0);
    return form >= 560;
}

bool AdvancedDownloadDefaultsDialog::ffmpegAvailable() const
{
    // The live answer counts when there is one; as long as it is unknown, the value given at
    // opening is used.
    const std::optional<bool> live = m_services.ffmpegAvailable ? m_services.ffmpegAvailable() : std::nullopt;
    return live.value_or(m_initialFfmpeg);
}

// Several requests before the event loop turns give one rebuild. The timer looks at the flag again
// because a direct rebuildNow in between clears it and has already done the work. The timer is
// bound to the dialog, so nothing runs after its destruction.
void AdvancedDownloadDefaultsDialog::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuildNow();
    });
}

// Starts the task without waiting. The returned bool is not used: what the form shows comes from
// the view read at the next rebuild.
void AdvancedDownloadDefaultsDialog::run(QCoro::Task<bool> task) { QCoro::connect(std::move(task), this, [](bool) {}); }

// Reads the configuration at the moment of the change, not when the control was built, so a
// control changes only its own field and does not bring back old values of the others.
void AdvancedDownloadDefaultsDialog::update(std::function<void(FormatPresetExtended&)> change)
{
    FormatPresetExtended config = m_preset->view().config;
    change(config);
    run(m_preset->updateConfig(std::move(config)));
}

void AdvancedDownloadDefaultsDialog::rebuildNow()
{
    // Cleared before the work: the location check at the end may ask for another rebuild, and with
    // the flag still set that request would be dropped.
    m_rebuildPending = false;
    const ActivePresetView view = m_preset->view();
    const SettingsState settings = m_services.settings ? m_services.settings() : SettingsState{};
    const bool ffmpeg = ffmpegAvailable();
    // Read before the content is replaced, as the new content starts at the top; it is put back at
    // the end, once the new widget is in place.
    const int scrollPosition = m_scroll->verticalScrollBar()->value();

    auto* content = new QWidget();
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(16, 16, 16, 16);
    contentColumn->setSpacing(0);
    m_form = buildForm(view, settings, ffmpeg);
    contentColumn->addWidget(m_form);
    // In the wide layout the summary stands outside the scroll area, so replacing the content
    // would not remove it and a second one would appear below it. deleteLater leaves the old one
    // alive until the event loop runs again.
    if (m_summary)
        m_summary->deleteLater();
    m_summary = buildSummary(view, settings);
    // In the narrow layout the summary becomes part of the scrolled content and follows the form;
    // the column beside it is hidden further down.
    if (m_wide) {
        m_summaryLayout->addWidget(m_summary, 1);
        contentColumn->addStretch(1);
    } else {
        contentColumn->addSpacing(16);
        contentColumn->addWidget(m_summary);
    }
    m_scroll->setObjectName(m_wide ? QStringLiteral("advanced-defaults-form-scroll")
                                   : QStringLiteral("advanced-defaults-narrow-scroll"));
    // The scroll area deletes the widget it held before, and all old controls with it. Pointers to
    // controls of an earlier build are invalid from here on.
    m_scroll->setWidget(content);
    m_rule->setVisible(m_wide);
    m_summaryColumn->setVisible(m_wide);
    m_scroll->verticalScrollBar()->setValue(scrollPosition);

    const FormatPresetExtended& config = view.config;
    // Checks the folder downloads really go to: the configuration's own, or the download folder of
    // the settings. This runs on each rebuild; the check itself skips a path it has already asked
    // about.
    scheduleLocationCheck(config.saveLocation.value_or(settings.downloadPath));
}

QWidget* AdvancedDownloadDefaultsDialog::buildForm(const ActivePresetView& view, const SettingsState& settings, bool ffmpeg)
{
    const FormatPresetExtended& config = view.config;
    // window() of a dialog is the dialog itself, so its own height decides about compact spacing,
    // not that of the window behind it.
    const bool compact = Band::isCompact(currentBrandLook().home.advancedDefaultsCompactBands,
                                         window() ? std::optional<double>(window()->height()) : std::nullopt);
    auto* form = new QWidget();
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildOutputBand(config, settings, ffmpeg, compact));
    column->addWidget(buildCodecBand(config, compact));
    column->addWidget(buildSubtitlesBand(config, settings, ffmpeg, compact));
    // Missing data, only in automatic mode.
    if (!view.useManualMode)
        column->addWidget(buildFallbackBand(config, compact));
    return form;
}

QWidget* AdvancedDownloadDefaultsDialog::buildOutputBand(const FormatPresetExtended& config, const SettingsState& settings,
                                                         bool ffmpeg, bool compact)
{
    const bool audio = config.audioOnly;
    const QString format = normalizedFormat(config);
    auto* media = new MediaTypeControl(audio, l10n(QStringLiteral("configDialog.video")),
                                       l10n(QStringLiteral("configDialog.audio")),
                                       [this](bool audioOnly) { run(m_preset->setMediaType(audioOnly)); }, nullptr,
                                       m_shownAudioOnly);
    // Must follow the construction above, which takes the old value as the fill's starting point.
    // Set earlier, both values would be equal and the fill would never slide. A rebuild for
    // another reason finds them equal and draws the fill at rest.
    m_shownAudioOnly = audio;
    const QStringList formats = audio ? audioFormats : videoFormats;
    QStringList formatLabels;
    for (const QString& choice : formats)
        formatLabels << formatChoiceLabel(choice);
    auto* formatSelect = new DirectSelect(QStringLiteral("advanced-defaults-format"), l10n(QStringLiteral("home.preset.format")),
                                          variants(formats), formatLabels, formatChoice(config), [this](const QVariant& value) {
                                              // One list stands for two settings, so the text
                                              // decides which is written: "platform:android" sets
                                              // the playback target, "mkv" the container.
                                              const QString choice = value.toString();
                                              if (const auto target = playbackTargetFromFormatChoice(choice))
                                                  run(m_preset->setPlaybackTarget(*target));
                                              else
                                                  run(m_preset->setContainerFormat(choice));
                                          });
    // The playback targets read as their devices: a window, a laptop, a phone, the robot.
    formatSelect->setEntryIcons([](const QVariant& value) {
        // A plain container has no target and gives an empty name, which setEntryIcons takes as no
        // icon.
        const std::optional<PlaybackPlatformTarget> target = playbackTargetFromFormatChoice(value.toString());
        if (!target)
            return QString();
        switch (*target) {
        case PlaybackPlatformTarget::windows: return QStringLiteral("desktop_windows");
        case PlaybackPlatformTarget::macos: return QStringLiteral("laptop_mac");
        case PlaybackPlatformTarget::ios: return QStringLiteral("phone_iphone");
        case PlaybackPlatformTarget::android: return QStringLiteral("android");
        }
        return QString();
    });
    DirectSelect* quality = nullptr;
    if (audio) {
        const AudioQualityChoice current = config.audioQualityChoice();
        QVariantList values;
        QStringList labels;
        // The entries carry their index in this vector as value. The handler holds a copy of the
        // same vector, so an index always points at the choice that was shown. If no option equals
        // the current one, the first is shown as selected.
        const std::vector<AudioQualityChoice> options = AudioQualityChoice::optionsIncluding(current);
        int currentIndex = 0;
        for (size_t i = 0; i < options.size(); ++i) {
            values << int(i);
            labels << audioQualityLabel(options[i]);
            if (options[i] == current)
                currentIndex = int(i);
        }
        quality = new DirectSelect(QStringLiteral("advanced-defaults-quality"), l10n(QStringLiteral("home.preset.quality")),
                                   values, labels, currentIndex, [this, options](const QVariant& value) {
                                       const AudioQualityChoice choice = options[size_t(value.toInt())];
                                       update([choice](FormatPresetExtended& c) { c = c.copyWithAudioQuality(choice); });
                                   });
    } else {
        QVariantList values;
        QStringList labels;
        // Here the heights themselves are the values, 0 for the best available included. The
        // present maximum is passed along when the list is asked for.
        for (int height : CommandBarAutomationRow::videoQualityValues(config.maxResolution)) {
            values << height;
            labels << videoQualityLabel(height);
        }
        quality = new DirectSelect(QStringLiteral("advanced-defaults-quality"), l10n(QStringLiteral("home.preset.quality")),
                                   values, labels, config.maxResolution, [this](const QVariant& value) {
                                       const int height = value.toInt();
                                       update([height](FormatPresetExtended& c) { c.maxResolution = height; });
                                   });
    }
    const std::optional<QString> desktop = m_services.desktopPath();
    const QString choice = locationChoice(config, settings.downloadPath, desktop);
    QStringList locations{"downloads", "desktop"};
    // Offered only while the configuration holds a folder that is neither the download folder nor
    // the desktop; its label is the last part of that path, "clips" for "/media/clips".
    if (choice == QLatin1String("previous"))
        locations << "previous";
    // The vault is listed if it is already the location, if it can be set up from here, or if it
    // exists.
    if (choice == QLatin1String("vault") || m_services.setUpVault || (m_services.vaultConfigured && m_services.vaultConfigured()))
        locations << "vault";
    // locationChoice never returns "choose", so this entry is never the current one and picking it
    // always reaches the handler.
    locations << "choose";
    QStringList locationLabels;
    for (const QString& entry : locations) {
        if (entry == QLatin1String("downloads"))
            locationLabels << t("folderDownloads");
        else if (entry == QLatin1String("desktop"))
            locationLabels << t("folderDesktop");
        else if (entry == QLatin1String("choose"))
            locationLabels << t("chooseFolder");
        else if (entry == QLatin1String("vault"))
            locationLabels << l10n(QStringLiteral("vault.saveLocation"));
        else
            locationLabels << lastSegment(config.saveLocation.value_or(QString())).value_or(t("previousFolder"));
    }
    auto* location = new DirectSelect(QStringLiteral("advanced-defaults-location"), l10n(QStringLiteral("home.preset.saveLocation")),
                                      variants(locations), locationLabels, choice, [this](const QVariant& value) {
                                          QCoro::connect(chooseLocation(value.toString()), this, [] {});
                                      });
    // Only the entry shown in the closed field gets the folder icon; the others in the open list
    // stay plain.
    location->field()->setItemIcon(location->field()->currentIndex(),
                                   AppIcon::icon(QStringLiteral("folder_open"), role(&AppSemanticColors::textMuted), 17));
    auto* outputBox = new QWidget();
    auto* outputColumn = new QVBoxLayout(outputBox);
    outputColumn->setContentsMargins(0, 0, 0, 0);
    outputColumn->setSpacing(12);
    // The media control brings no label of its own, unlike the three selects, so it is wrapped to
    // line up with them in the grid.
    outputColumn->addWidget(new ResponsiveGrid({labeledControl(t("contentType"), media), formatSelect, quality, location}));
    // With avi, for example, the alert says that a conversion to AVI is needed if ffmpeg is there,
    // and that it is not possible if ffmpeg is missing.
    if (!audio && requiresConversion(format)) {
        outputColumn->addWidget(inlineAlert(QStringLiteral("advanced-defaults-conversion-alert"),
                                            ffmpeg ? l10n(QStringLiteral("home.advancedDefaults.conversionRequired"),
                                                          {{QStringLiteral("format"), format.toUpper()}})
                                                   : t("conversionUnavailable")));
    }
    if (audio && !ffmpeg)
        outputColumn->addWidget(inlineAlert(QStringLiteral("advanced-defaults-audio-conversion-alert"), t("conversionUnavailable")));
    // The flag comes from a check that ends after an earlier build and then asks for a new one, so
    // this alert can appear a moment after the form.
    if (m_locationMissing)
        outputColumn->addWidget(inlineAlert(QStringLiteral("advanced-defaults-location-missing-alert"), t("saveLocationMissing")));
    return new Band(QStringLiteral("advanced-defaults-output-band"), QStringLiteral("download"), t("output"),
                    std::nullopt, outputBox, compact);
}

QWidget* AdvancedDownloadDefaultsDialog::buildCodecBand(const FormatPresetExtended& config, bool compact)
{
    const bool audio = config.audioOnly;
    const QString format = normalizedFormat(config);
    const auto languageLabel = [this](const QString& code) { return m_languages.label(code); };
    QList<QWidget*> codecControls;
    // Takes a plain function pointer, so the static label functions for video and audio codecs
    // share one loop.
    const auto codecLabels = [](const QStringList& codecs, QString (*label)(const QString&)) {
        QStringList labels;
        for (const QString& codec : codecs)
            labels << label(codec);
        return labels;
    };
    if (!audio) {
        const QStringList videoCodecs = videoCodecsFor(format);
        codecControls << new DirectSelect(QStringLiteral("advanced-defaults-video-codec"), t("preferredVideoCodec"),
                                          variants(videoCodecs), codecLabels(videoCodecs, &videoCodecLabel),
                                          normalizedVideoCodec(config), [this](const QVariant& value) {
                                              const QString codec = value.toString();
                                              update([codec](FormatPresetExtended& c) {
                                                  c.videoCodec = codec;
                                                  // A codec chosen by hand no longer belongs to a
                                                  // playback target. Without the reset, formatChoice
                                                  // would go on showing the target; with it the format
                                                  // list shows the container again, "mp4" in place of
                                                  // "platform:ios".
                                                  c.playbackTarget.reset();
                                              });
                                          });
        const QStringList audioCodecs = audioCodecsFor(format);
        codecControls << new DirectSelect(QStringLiteral("advanced-defaults-audio-codec"), t("preferredAudioCodec"),
                                          variants(audioCodecs), codecLabels(audioCodecs, &audioCodecLabel),
                                          normalizedAudioCodec(config), [this](const QVariant& value) {
                                              const QString codec = value.toString();
                                              update([codec](FormatPresetExtended& c) {
                                                  c.audioCodec = codec;
                                                  // Dropped for the same reason as with the video
                                                  // codec.
                                                  c.playbackTarget.reset();
                                              });
                                          });
        // Values and labels are matched by position, so both lists must keep the same order and
        // length.
        const QStringList rates{"auto", "prefer60", "prefer30"};
        const QStringList rateLabels{t("automatic"), t("prefer60Fps"), t("prefer30Fps")};
        codecControls << new DirectSelect(QStringLiteral("advanced-defaults-fps"), t("frameRate"), variants(rates), rateLabels,
                                          config.fpsPreference, [this](const QVariant& value) {
                                              const QString rate = value.toString();
                                              update([rate](FormatPresetExtended& c) { c.fpsPreference = rate; });
                                          });
    } else {
        const QString fixed = fixedAudioCodecText(format);
        // A single disabled entry that only informs. Its value is the text itself, and with no
        // handler there is nothing it could change. It carries the same key as the audio codec
        // select of the video mode; only one of them exists at a time.
        codecControls << new DirectSelect(QStringLiteral("advanced-defaults-audio-codec"), t("outputCodec"), {fixed}, {fixed},
                                          fixed, {}, false);
    }
    auto* audioTrack = new LanguagePreferenceField(QStringLiteral("advanced-defaults-audio-policy"), [this](std::optional<QString> code) {
        // No code means the source's default. The policy alone is changed then, and the language
        // chosen before stays in the configuration.
        update([code](FormatPresetExtended& c) {
            if (code) {
                c.audioLanguagePolicy = LanguagePreferencePolicy::preferredIfAvailable;
                c.preferredAudioLanguage = *code;
            } else {
                c.audioLanguagePolicy = LanguagePreferencePolicy::sourceDefault;
            }
        });
    });
    audioTrack->setInputs({t("preferredAudioTrack"), config.audioLanguagePolicy, config.preferredAudioLanguage,
                           m_languages.sortedCodes(), m_languages.featured(), languageLabel, t("useDefault"),
                           t("ifAvailable"), true});
    codecControls << audioTrack;
    return new Band(QStringLiteral("advanced-defaults-codec-band"), QStringLiteral("memory"), t("codecAndAudio"),
                    std::nullopt, new ResponsiveGrid(codecControls), compact);
}

QWidget* AdvancedDownloadDefaultsDialog::buildSubtitlesBand(const FormatPresetExtended& config, const SettingsState& settings,
                                                            bool ffmpeg, bool compact)
{
    const bool audio = config.audioOnly;
    const auto languageLabel = [this](const QString& code) { return m_languages.label(code); };
    // An unset value in the configuration follows the settings. Audio-only counts as off whatever
    // is stored, and most of the controls below are enabled or shown by this one flag.
    const bool subtitlesOn = !audio && config.subtitlesEnabled.value_or(settings.subtitlesEnabled);
    auto* subtitles = new QWidget();
    auto* subtitleColumn = new QVBoxLayout(subtitles);
    subtitleColumn->setContentsMargins(0, 0, 0, 0);
    subtitleColumn->setSpacing(8);
    subtitleColumn->addWidget(new SwitchRow(QStringLiteral("advanced-defaults-subtitles-enabled"), t("downloadSubtitles"),
                                            subtitlesOn, !audio, [this](bool on) {
                                                update([on](FormatPresetExtended& c) { c.subtitlesEnabled = on; });
                                            }));
    auto* subtitleLanguage = new LanguagePreferenceField(QStringLiteral("advanced-defaults-subtitle-policy"),
                                                         [this](std::optional<QString> code) {
                                                             // As with the audio track, going back to the default
                                                             // leaves the preferred language stored.
                                                             update([code](FormatPresetExtended& c) {
                                                                 if (code) {
                                                                     c.subtitleLanguagePolicy = LanguagePreferencePolicy::preferredIfAvailable;
                                                                     c.preferredSubtitleLanguage = *code;
                                                                 } else {
                                                                     c.subtitleLanguagePolicy = LanguagePreferencePolicy::sourceDefault;
                                                                 }
                                                             });
                                                         });
    subtitleLanguage->setInputs({t("languagePolicy"), config.subtitleLanguagePolicy, config.preferredSubtitleLanguage,
                                 m_languages.sortedCodes(), m_languages.featured(), languageLabel, t("useDefault"),
                                 t("ifAvailable"), subtitlesOn});
    subtitleColumn->addWidget(subtitleLanguage);
    // Original or automatic captions only matter once a certain language is preferred, so the
    // select is left out otherwise. The rebuild after a change of policy brings it in or takes it
    // away.
    if (subtitlesOn && config.subtitleLanguagePolicy == LanguagePreferencePolicy::preferredIfAvailable) {
        subtitleColumn->addWidget(new DirectSelect(
            QStringLiteral("advanced-defaults-subtitle-source"), t("subtitles"), {false, true},
            {l10n(QStringLiteral("configDialog.subtitleOriginal")), l10n(QStringLiteral("configDialog.autoGeneratedCaptions"))},
            config.preferredSubtitleIsAutoGenerated, [this](const QVariant& value) {
                const bool automatic = value.toBool();
                update([automatic](FormatPresetExtended& c) { c.preferredSubtitleIsAutoGenerated = automatic; });
            }));
    }
    // The configuration's own format comes before that of the settings. One that is not in the
    // list is shown as "srt", without being written back.
    const QString subtitleFormat = config.subtitlesFormat.value_or(settings.subtitlesFormat);
    const QStringList subtitleFormats{"srt", "vtt", "ass"};
    subtitleColumn->addWidget(new DirectSelect(
        QStringLiteral("advanced-defaults-subtitle-format"), l10n(QStringLiteral("configDialog.subtitleFormat")),
        variants(subtitleFormats), {"SRT", "VTT", "ASS"},
        subtitleFormats.contains(subtitleFormat) ? subtitleFormat : QStringLiteral("srt"),
        [this](const QVariant& value) {
            const QString chosen = value.toString();
            update([chosen](FormatPresetExtended& c) { c.subtitlesFormat = chosen; });
        },
        subtitlesOn));
    // While subtitles are off this switch keeps showing its value and only stops reacting, so the
    // user sees what will apply when they are turned on.
    const bool autoSubs = config.includeAutoSubtitles.value_or(settings.includeAutoSubs);
    subtitleColumn->addWidget(new SwitchRow(QStringLiteral("advanced-defaults-auto-subtitles"), t("includeAutomaticSubtitles"),
                                            autoSubs, subtitlesOn, [this](bool on) {
                                                update([on](FormatPresetExtended& c) { c.includeAutoSubtitles = on; });
                                            }));
    auto* embedding = new QWidget();
    auto* embeddingColumn = new QVBoxLayout(embedding);
    embeddingColumn->setContentsMargins(0, 0, 0, 0);
    embeddingColumn->setSpacing(8);
    // A row of the embedding list. The pointer to a member lets one loop read and write three
    // different fields; `setting` is the value used while the configuration leaves its own unset.
    struct Embed {
        const char* key;
        const char* label;
        std::optional<bool> FormatPresetExtended::*field;
        bool setting;
    };
    const Embed embeds[] = {
        {"advanced-defaults-embed-thumbnail", "embedThumbnail", &FormatPresetExtended::embedThumbnail,
         settings.postProcessing.embedThumbnail},
        {"advanced-defaults-embed-metadata", "embedMetadata", &FormatPresetExtended::embedMetadata,
         settings.postProcessing.embedMetadata},
        {"advanced-defaults-embed-chapters", "embedChapters", &FormatPresetExtended::embedChapters,
         settings.postProcessing.embedChapters}};
    for (const Embed& embed : embeds) {
        const bool on = (config.*embed.field).value_or(embed.setting);
        // Copied out of the loop variable because the handler lives on after this function, when
        // the local array is gone.
        const auto field = embed.field;
        // Without ffmpeg an embedding can be switched off but not on.
        embeddingColumn->addWidget(new SwitchRow(QString::fromLatin1(embed.key), t(QString::fromLatin1(embed.label)), on,
                                                 ffmpeg || on, [this, field](bool value) {
                                                     update([field, value](FormatPresetExtended& c) { c.*field = value; });
                                                 }));
    }
    embeddingColumn->addStretch(1);
    auto* subtitlesBox = new QWidget();
    const bool sideBySide = subtitlesSideBySide(width());
    // Records the arrangement just built. resizeEvent compares against it and asks for a rebuild
    // only when the width calls for the other one.
    m_sideBySide = sideBySide;
    auto* subtitlesLayout = new QBoxLayout(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, subtitlesBox);
    subtitlesLayout->setContentsMargins(0, 0, 0, 0);
    subtitlesLayout->setSpacing(16);
    // Both halves get the same share of the width and start at the top, so the shorter one is not
    // centred against the longer.
    subtitlesLayout->addWidget(subtitles, 1, Qt::AlignTop);
    subtitlesLayout->addWidget(embedding, 1, Qt::AlignTop);
    return new Band(QStringLiteral("advanced-defaults-subtitles-band"), QStringLiteral("closed_caption"),
                    t("subtitlesAndEmbedded"), std::nullopt, subtitlesBox, compact);
}

// The four selects work alike: toDbString gives the text to select, and the chosen text is turned
// back into its enumeration value. The texts listed here must therefore be the ones those name
// tables use.
QWidget* AdvancedDownloadDefaultsDialog::buildFallbackBand(const FormatPresetExtended& config, bool compact)
{
    QList<QWidget*> fallbacks;
    fallbacks << new DirectSelect(QStringLiteral("advanced-defaults-quality-fallback"), t("qualityMissing"),
                                  {"nearest", "higher", "block"}, {t("useNearestQuality"), t("preferHigherQuality"), t("stopDownload")},
                                  toDbString(config.fallbackBehavior), [this](const QVariant& value) {
                                      // A text the table does not know gives no value, and the
                                      // configuration stays as it is.
                                      const auto chosen = enumFromName(kFormatPresetFallbackNames, value.toString());
                                      if (chosen)
                                          update([v = *chosen](FormatPresetExtended& c) { c.fallbackBehavior = v; });
                                  });
    fallbacks << new DirectSelect(QStringLiteral("advanced-defaults-audio-fallback"), t("audioMissing"),
                                  {"original", "any", "block"}, {t("useOriginalTrack"), t("useAnyTrack"), t("stopDownload")},
                                  toDbString(config.audioTrackFallback), [this](const QVariant& value) {
                                      const auto chosen = enumFromName(kAudioTrackFallbackNames, value.toString());
                                      if (chosen)
                                          update([v = *chosen](FormatPresetExtended& c) { c.audioTrackFallback = v; });
                                  });
    fallbacks << new DirectSelect(QStringLiteral("advanced-defaults-subtitle-fallback"), t("subtitleMissing"),
                                  {"skip", "automatic", "block"},
                                  {t("skipSubtitles"), t("useAutomaticSubtitles"), t("stopDownload")},
                                  toDbString(config.subtitleTrackFallback), [this](const QVariant& value) {
                                      const auto chosen = enumFromName(kSubtitleTrackFallbackNames, value.toString());
                                      if (chosen)
                                          update([v = *chosen](FormatPresetExtended& c) { c.subtitleTrackFallback = v; });
                                  });
    fallbacks << new DirectSelect(QStringLiteral("advanced-defaults-conversion-fallback"), t("conversionMissing"),
                                  {"compatible", "block"}, {t("useCompatibleFormat"), t("stopDownload")},
                                  toDbString(config.conversionFallback), [this](const QVariant& value) {
                                      const auto chosen = enumFromName(kConversionFallbackNames, value.toString());
                                      if (chosen)
                                          update([v = *chosen](FormatPresetExtended& c) { c.conversionFallback = v; });
                                  });
    // The only band of this form with an info text, so the only one with a mark behind its title.
    return new Band(QStringLiteral("advanced-defaults-fallback-band"), QStringLiteral("account_tree"),
                    t("missingData"), t("missingDataNote"), new ResponsiveGrid(fallbacks), compact);
}

// Reads the same view and the same rules as the form, so both tell the same story after each
// rebuild. The widget is returned without a parent; rebuildNow puts it into the side column or
// below the form.
QWidget* AdvancedDownloadDefaultsDialog::buildSummary(const ActivePresetView& view, const SettingsState& settings)
{
    const FormatPresetExtended& config = view.config;
    const bool audio = config.audioOnly;
    const QString format = normalizedFormat(config);
    auto* summary = new QWidget();
    summary->setObjectName(QStringLiteral("advanced-defaults-summary"));
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* title = new QLabel(t("summary"), summary);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    QLabel* scope = wrappedBodyLabel(t("defaultsScope"), summary);
    column->addWidget(scope);
    column->addSpacing(12);

    QString formatText;
    // The same precedence as in formatChoice: a target's name stands in for the container.
    if (config.playbackTarget)
        formatText = playbackTargetDisplayName(*config.playbackTarget);
    else if (format == QLatin1String("auto"))
        formatText = l10n(QStringLiteral("home.preset.formatAuto"));
    else
        formatText = format.toUpper();
    const QString qualityText = audio ? audioQualityLabel(config.audioQualityChoice()) : videoQualityLabel(config.maxResolution);
    column->addWidget(summaryRow(QStringLiteral("video_file"), t("output"), formatText + QStringLiteral(" · ") + qualityText));
    column->addWidget(summaryRow(QStringLiteral("memory"), t("codec"),
                                 audio ? fixedAudioCodecText(format) : videoCodecLabel(normalizedVideoCodec(config))));
    // Must stay the same rule as in the subtitles band, or the summary would contradict the
    // switch.
    const bool subtitlesOn = !audio && config.subtitlesEnabled.value_or(settings.subtitlesEnabled);
    QString subtitleText;
    if (!subtitlesOn)
        subtitleText = t("none");
    else if (config.subtitleLanguagePolicy == LanguagePreferencePolicy::sourceDefault)
        subtitleText = t("defaultValue");
    else
        subtitleText = m_languages.label(config.preferredSubtitleLanguage) + QStringLiteral(" · ") +
                       l10n(config.preferredSubtitleIsAutoGenerated ? QStringLiteral("configDialog.autoGeneratedCaptions")
                                                                    : QStringLiteral("configDialog.subtitleOriginal")) +
                       QLatin1Char(' ') + t("ifAvailable");
    column->addWidget(summaryRow(QStringLiteral("closed_caption"), t("subtitles"), subtitleText));
    const QString audioText = config.audioLanguagePolicy == LanguagePreferencePolicy::sourceDefault
                                  ? t("defaultValue")
                                  : m_languages.label(config.preferredAudioLanguage) + QLatin1Char(' ') + t("ifAvailable");
    column->addWidget(summaryRow(QStringLiteral("language"), t("audio"), audioText));
    // For a configuration that holds "/media/clips" the line reads "clips". The fixed text is
    // reached when the stored location is set but empty while the download folder is not; a path
    // without a usable last part gives the general name for an earlier folder.
    const QString effective = config.saveLocation.value_or(settings.downloadPath);
    const QString choice = locationChoice(config, settings.downloadPath, m_services.desktopPath());
    QString saveAt;
    if (choice == QLatin1String("downloads"))
        saveAt = t("folderDownloads");
    else if (choice == QLatin1String("desktop"))
        saveAt = t("folderDesktop");
    else if (choice == QLatin1String("vault"))
        saveAt = l10n(QStringLiteral("vault.saveLocation"));
    else if (effective.isEmpty())
        saveAt = QStringLiteral("Downloads");
    else
        saveAt = lastSegment(effective).value_or(t("previousFolder"));
    column->addWidget(summaryRow(QStringLiteral("folder"), t("saveAt"), saveAt));
    column->addWidget(summaryRow(QStringLiteral("bolt"), t("downloadMethod"),
                                 view.useManualMode ? t("askEachTime") : t("automaticDownload")));
    // In the wide layout the stretch pushes the buttons to the bottom of the column; in the narrow
    // one the summary ends with the content, so a fixed gap is enough.
    if (m_wide)
        column->addStretch(1);
    else
        column->addSpacing(16);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    // Cancel and Done share the row 1 to 2 whatever their labels say. In the wide layout 300 less
    // the margins leaves 268, and less the gap of 8 that is about 87 and 173.
    auto* cancel = new SummaryShrinkingButton(l10n(QStringLiteral("common.cancel")), 46, summary);
    cancel->setObjectName(QStringLiteral("advanced-defaults-cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel, 1);
    auto* doneButton = new SummaryShrinkingButton(t("done"), 46, summary);
    doneButton->setObjectName(QStringLiteral("advanced-defaults-done"));
    doneButton->setDefault(true);
    doneButton->setIcon(AppIcon::icon(QStringLiteral("check"), role(&AppSemanticColors::onAccent), 18));
    doneButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; }")
                                  .arg(role(&AppSemanticColors::accent).name(), role(&AppSemanticColors::onAccent).name()));
    connect(doneButton, &QPushButton::clicked, this, [this] {
        // Set before accept(), which ends in done(): without the flag, done() would empty the
        // result and put the opening configuration back. The result is read from the preset, not
        // from the controls, since each change has already been sent there.
        m_committed = true;
        m_result = m_preset->view().config;
        accept();
    });
    buttons->addWidget(doneButton, 2);
    column->addLayout(buttons);
    return summary;
}

// Turns an entry of the location list into a stored location. The vault is settled first and
// returns early; the other entries lead to a folder path that is written at the end. The control
// is already showing the new entry, so the ways out that change nothing after a setup or a picker
// ask for a rebuild to show the stored choice again.
QCoro::Task<> AdvancedDownloadDefaultsDialog::chooseLocation(QString choice)
{
    // The user can close the dialog during any wait below. The pointer turns null when it is
    // destroyed and is tested before members are used again.
    QPointer<AdvancedDownloadDefaultsDialog> self(this);
    // The state before any waiting; after the vault setup it is compared with the present one.
    const FormatPresetExtended config = m_preset->view().config;
    const QString downloadPath = m_services.settings ? m_services.settings().downloadPath : QString();
    std::optional<QString> target;
    if (choice == QLatin1String("vault")) {
        const bool exists = m_services.vaultConfigured && m_services.vaultConfigured();
        // Setup is only started if no vault exists and a setup function was given; otherwise the
        // marker is written straight away.
        if (!exists && m_services.setUpVault) {
            QCoro::Task<bool> setup = m_services.setUpVault(this);
            const bool ready = co_await setup;
            if (!self)
                co_return;
            // A cancelled setup leaves the location as it was, and so does a location that
            // changed while the setup was open; the control shows it again.
            const FormatPresetExtended now = m_preset->view().config;
            if (!ready || now.saveLocation != config.saveLocation || now.saveToVault != config.saveToVault) {
                scheduleRebuild();
                co_return;
            }
        }
        // Marker and flag are written in one change. They have to agree, which is why the folder
        // branch below clears the flag together with setting a path.
        update([](FormatPresetExtended& c) {
            c.saveLocation = VaultDownloadDestination::kMarker;
            c.saveToVault = true;
        });
        // The rebuild comes later from the event loop, so it finds the flag cleared and looks at
        // the location afresh, even if the path is one already tested.
        m_locationTestStarted = false;
        co_return;
    }
    if (choice == QLatin1String("downloads")) {
        // The download folder is stored as a path; locationChoice recognises it by comparing it
        // with the settings.
        target = downloadPath;
    } else if (choice == QLatin1String("desktop")) {
        target = m_services.desktopPath();
    } else if (choice == QLatin1String("previous")) {
        target = config.saveLocation.value_or(downloadPath);
    } else {
        // The picker starts at the folder in use, or at the download folder if the configuration
        // has none of its own.
        QCoro::Task<std::optional<QString>> picking = pickLocation(config.saveLocation.value_or(downloadPath));
        target = co_await picking;
        if (!self)
            co_return;
        // The control shows the real choice again, whatever the picker answered.
        scheduleRebuild();
    }
    // Covers a cancelled picker, an unknown desktop and an empty download folder alike: nothing is
    // written.
    if (blank(target))
        co_return;
    const QString folder = *target;
    update([folder](FormatPresetExtended& c) {
        c.saveLocation = folder;
        c.saveToVault = false;
    });
    m_locationTestStarted = false;
}

// Opens the folder picker at `start` if that folder exists, and once more without a starting
// folder if the picker throws. No value comes back when the user cancels or the dialog is gone.
QCoro::Task<std::optional<QString>> AdvancedDownloadDefaultsDialog::pickLocation(QString start)
{
    QPointer<AdvancedDownloadDefaultsDialog> self(this);
    // The starting folder's existence is asked off the UI thread: a dead mount must not freeze the window.
    std::optional<QString> startFolder;
    if (!start.trimmed().isEmpty()) {
        QFuture<bool> exists = m_services.directoryExists(start);
        const bool present = co_await exists;
        if (!self)
            co_return std::nullopt;
        // A missing folder is not passed on; the picker then opens without a starting point.
        if (present)
            startFolder = start;
    }
    const QString title = l10n(QStringLiteral("home.preset.saveLocationPickerTitle"));
    // A copy in the coroutine's own frame, because the dialog and its services can be destroyed
    // while the picker is open and the function is still running.
    auto pick = m_services.pickFolder;
    try {
        QCoro::Task<std::optional<QString>> picking = pick(this, title, startFolder.value_or(QString()));
        const std::optional<QString> chosen = co_await picking;
        co_return chosen;
    } catch (const std::exception& error) {
        // Only the starting folder is given a second chance. If none was passed, a repeat would
        // make the same call, so the exception goes on to the caller.
        if (!startFolder)
            throw;
        appLogger().warning(QStringLiteral("Folder picker refused the starting folder; retrying without it"),
                            QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return std::nullopt;
    // The second attempt stands behind the try block because C++ does not allow co_await inside a
    // catch handler. The check above is needed since `this` is handed to the picker again.
    QCoro::Task<std::optional<QString>> again = pick(this, title, QString());
    const std::optional<QString> chosen = co_await again;
    co_return chosen;
}

// Finds out whether the save folder exists and keeps m_locationMissing in step, which the output
// band turns into an alert at the next rebuild.
void AdvancedDownloadDefaultsDialog::scheduleLocationCheck(const QString& path)
{
    // Breaks a circle: a result may cause a rebuild, and each rebuild calls this again. The same
    // path is asked about once, until chooseLocation clears the flag.
    if (m_locationTestStarted && m_testedLocation == path)
        return;
    // The vault is no folder that could be missing.
    if (VaultDownloadDestination::isMarker(path)) {
        m_testedLocation = path;
        m_locationTestStarted = true;
        // A warning left from the folder used before is taken down, with a rebuild only if there
        // was one.
        if (m_locationMissing) {
            m_locationMissing = false;
            scheduleRebuild();
        }
        return;
    }
    m_testedLocation = path;
    m_locationTestStarted = true;
    const auto apply = [this, path](bool present) {
            // A slow answer about an earlier folder must not mark the present one, so it is
            // dropped if another path was asked about meanwhile. An answer that arrives while the
            // dialog is not visible is dropped as well.
            if (m_testedLocation != path || !isVisible())
            return;
        // Rebuilds only when the state turns. With no warning shown and the folder absent, false
        // differs from true, so the flag is set and the form rebuilt; a second absent folder
        // changes nothing.
        if (m_locationMissing != !present) {
            m_locationMissing = !present;
            scheduleRebuild();
        }
    };
    // An empty path names no folder that could be missing, so it counts as present and removes an
    // earlier warning.
    if (path.trimmed().isEmpty()) {
        apply(true);
        return;
    }
    // The watcher belongs to the dialog and goes with it, so a check that ends after the dialog
    // was destroyed calls nothing.
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [watcher, apply] {
        const QFuture<bool> result = watcher->future();
        watcher->deleteLater();
        // A cancelled check or one without a result is no answer: the flag stays as it was. Asking
        // for the result of such a future would not be allowed.
        if (!result.isCanceled() && result.resultCount() > 0)
            apply(result.result());
    });
    // Set after the signal is connected, so that the end of a check that finishes at once is not
    // missed.
    watcher->setFuture(m_services.directoryExists(path));
}

// Rebuilds only when the width crosses a limit, not at every step of a drag. From 800 to 750 the
// summary moves below the form. From 800 to 900 the layout stays wide, but the form grows from 467
// to 567 and the subtitle halves move side by side.
void AdvancedDownloadDefaultsDialog::resizeEvent(QResizeEvent* event)
{
    DismissibleDialog::resizeEvent(event);
    const bool wide = event->size().width() >= 760;
    if (wide != m_wide || subtitlesSideBySide(event->size().width()) != m_sideBySide) {
        m_wide = wide;
        scheduleRebuild();
    }
}

// accept() and reject() both end here, so the Cancel button, the close button and the Escape key
// are all handled in one place.
void AdvancedDownloadDefaultsDialog::done(int code)
{
    if (!m_committed) {
        // Without Done the caller gets no value, even if the preset was changed while the dialog
        // was open.
        m_result.reset();
        // Anything but Done puts the opening configuration back, unless another preset became active meanwhile.
        if (m_preset->view().presetId == m_openingActiveId) {
            m_preset->clearMediaTypeSnapshots();
            // Started without waiting for it; the dialog closes straight away.
            run(m_preset->updateConfig(m_openingConfig));
        }
    }
    DismissibleDialog::done(code);
}

// Shows the dialog and waits for its end without blocking the event loop. Gives the configuration
// on Done, and no value if the dialog was left another way or destroyed with its context.
QCoro::Task<std::optional<FormatPresetExtended>> showAdvancedDownloadDefaults(QWidget* context, AdvancedDefaultsServices services,
                                                                                std::optional<FormatPresetExtended> initialConfig)
{
    // ffmpeg state and preset are both taken from the services before these are moved into the
    // dialog below. An unknown state counts as not available until the live answer says otherwise.
    const std::optional<bool> ffmpeg = services.ffmpegAvailable ? services.ffmpegAvailable() : std::nullopt;
    std::shared_ptr<ActivePresetAccess> preset = services.presetFor(initialConfig);
    QPointer<AdvancedDownloadDefaultsDialog> dialog =
        new AdvancedDownloadDefaultsDialog(std::move(preset), std::move(services), ffmpeg.value_or(false), context);
    // open() returns at once. No event is handled between it and the wait below, so the user
    // cannot close the dialog before finished is listened to.
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    co_await finished;
    if (!dialog)
        co_return std::nullopt;
    // Copied out while the dialog is alive; deleteLater then frees it, as closing a dialog does
    // not delete it by itself.
    const std::optional<FormatPresetExtended> result = dialog->result();
    dialog->deleteLater();
    co_return result;
}

} // namespace tarvo

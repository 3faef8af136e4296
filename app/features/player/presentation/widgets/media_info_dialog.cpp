/*
 * Shows the technical facts of the open media in a modal card with sections for video, audio and
 * file. The player is queried for a snapshot of optional facts, which formatters turn into text
 * for labelled rows; file name and size come from the download entity instead. The constructor
 * builds the fixed frame once, then fills the scrollable body, and a change of the player's tracks
 * throws the rows away and fills it again. Row labels carry object names made of section and key,
 * and reading a value back depends on those names.
 */
#include "features/player/presentation/widgets/media_info_dialog.h"

#include "core/l10n/localization.h"
#include "core/platform/mpv_player.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/modal_dialog_shell.h"
#include "features/player/domain/services/media_info_format.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace {

// Turns the empty string into an absent value, so that a missing property can be told from a
// reported one and a fallback can step in.
std::optional<QString> mediaInfoText(const QString& value)
{
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// Text that is no number, zero and negative numbers count as unknown. The text is parsed as a
// double first, so "44100.0" is accepted and gives 44100.
std::optional<qint64> mediaInfoWhole(const QString& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && number > 0 ? std::optional<qint64>(std::llround(number)) : std::nullopt;
}

} // namespace

// Asks for the track's own properties first and, for channels and sample rate, falls back to the
// parameters of the decoded audio. Facts that neither source gives stay unset.
MediaInfoFacts MediaInfoFacts::read(const std::shared_ptr<ShellMediaPlayer>& player)
{
    MediaInfoFacts facts;
    // The cast gives null for a null player as well as for another kind of player, so both end
    // with empty facts, as a disposed one does.
    auto* mpv = dynamic_cast<MpvPlayer*>(player.get());
    if (!mpv || mpv->isDisposed())
        return facts;
    try {
        const QVariantMap video = mpv->videoParameters();
        // A missing key converts to 0, so the test for a positive number also covers a picture
        // size that isn't known yet.
        if (video.value(QStringLiteral("w")).toInt() > 0)
            facts.width = video.value(QStringLiteral("w")).toInt();
        if (video.value(QStringLiteral("h")).toInt() > 0)
            facts.height = video.value(QStringLiteral("h")).toInt();
        facts.pixelFormat = mediaInfoText(video.value(QStringLiteral("pixelformat")).toString());
        const QVariantMap audio = mpv->audioParameters();
        // Builds the property path of the current track: "audio" and "codec" ask for
        // current-tracks/audio/codec.
        auto track = [mpv](const char* kind, const char* field) {
            return mpv->engineProperty(QStringLiteral("current-tracks/%1/%2").arg(QLatin1String(kind), QLatin1String(field)));
        };
        facts.videoCodec = mediaInfoText(track("video", "codec"));
        bool fpsOk = false;
        // The frame rate is parsed here and not by mediaInfoWhole, which would round 23.976 to 24.
        const double fps = track("video", "demux-fps").toDouble(&fpsOk);
        if (fpsOk && fps > 0)
            facts.frameRate = fps;
        // The engine reports bits per second; the dialog shows kilobits.
        if (const auto bits = mediaInfoWhole(track("video", "demux-bitrate")))
            facts.videoBitrate = std::llround(*bits / 1000.0);
        facts.audioCodec = mediaInfoText(track("audio", "codec"));
        facts.channelLayout = mediaInfoText(track("audio", "demux-channels"));
        if (!facts.channelLayout)
            facts.channelLayout = mediaInfoText(audio.value(QStringLiteral("hr-channels")).toString());
        if (const auto count = mediaInfoWhole(track("audio", "demux-channel-count")))
            facts.channelCount = int(*count);
        else if (audio.value(QStringLiteral("channel-count")).toInt() > 0)
            facts.channelCount = audio.value(QStringLiteral("channel-count")).toInt();
        facts.sampleRate = mediaInfoWhole(track("audio", "demux-samplerate"));
        if (!facts.sampleRate && audio.value(QStringLiteral("samplerate")).toLongLong() > 0)
            facts.sampleRate = audio.value(QStringLiteral("samplerate")).toLongLong();
        // Converted to kilobits like the video rate: 127999 bits per second becomes 128.
        if (const auto bits = mediaInfoWhole(track("audio", "demux-bitrate")))
            facts.audioBitrate = std::llround(*bits / 1000.0);
    } catch (const std::exception&) {
        // A player disposed meanwhile knows nothing.
    }
    // When a query throws, the facts gathered before it are still returned and the later ones stay
    // unset.
    return facts;
}

// The order matters towards the end: m_body and m_rows must exist before the first rebuild, which
// fills them.
MediaInfoDialog::MediaInfoDialog(std::shared_ptr<ShellMediaPlayer> player, DownloadEntity download, QWidget* parent)
    : QDialog(parent), m_player(std::move(player)), m_download(std::move(download))
{
    setObjectName(QStringLiteral("media_info_dialog"));
    setWindowTitle(l10n(QStringLiteral("mediaInfo.title")));
    setModal(true);
    setMaximumWidth(460);
    // The card may take at most 78 % of the height of the window it opens over: 780 px for one of
    // 1000 px. Without a parent there is no such cap.
    if (parent && parent->window())
        setMaximumHeight(int(parent->window()->height() * 0.78));
    const AppThemeData theme = AppTheme::installed();
    const QColor accent = QColor::fromRgba(theme.scheme.primary);
    // A card on its own: rounded, hairline-outlined, over a shadow that a dark theme needs stronger
    // to be seen at all, and kept 24 px inside the window it opens over.
    const bool dark = theme.brightness == Brightness::dark;
    ModalDialogShell::setCardLook(this, {int(theme.cardRadius), 15, dark ? 97 : 31, dark ? 28 : 22, 16});
    ModalDialogShell::setWindowMargins(this, QMargins(24, 24, 24, 24));
    QPalette surface = palette();
    surface.setColor(QPalette::Window, QColor::fromRgb(dark ? AppColors::darkElevated() : theme.scheme.surface));
    setPalette(surface);
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* header = new QHBoxLayout;
    auto* tile = new QLabel(this);
    tile->setObjectName(QStringLiteral("media_info_mark"));
    tile->setPixmap(AppIcon::icon(QStringLiteral("info_rounded"), accent, 20).pixmap(20, 20));
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,38);border-radius:8px;")
                            .arg(accent.red())
                            .arg(accent.green())
                            .arg(accent.blue()));
    header->addWidget(tile);
    auto* title = new QLabel(l10n(QStringLiteral("mediaInfo.title")), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // The stretch gives the title the spare width, which pushes the close button to the far end of
    // the header.
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("media_info_close"));
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgba(theme.scheme.onSurfaceVariant), 20));
    close->setAutoRaise(true);
    close->setToolTip(l10n(QStringLiteral("common.close")));
    // The button shows only an icon, so a screen reader needs the tooltip's text as its name.
    close->setAccessibleName(close->toolTip());
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    header->addWidget(close);
    outer->addLayout(header);
    auto* scroll = new QScrollArea(this);
    // Lets the body follow the width of the viewport, so the rows fill the card and long values
    // wrap within it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows lie on the card itself.
    scroll->viewport()->setAutoFillBackground(false);
    m_body = new QWidget(scroll);
    m_body->setObjectName(QStringLiteral("media_info_body"));
    // The selectors name just the scroll area and the body by its object name, so the rows keep a
    // background of their own.
    scroll->setStyleSheet(QStringLiteral("QScrollArea,#media_info_body{background:transparent;}"));
    m_rows = new QVBoxLayout(m_body);
    m_rows->setContentsMargins(0, 8, 0, 0);
    scroll->setWidget(m_body);
    outer->addWidget(scroll, 1);
    // The maximum size set above still holds: over a window 600 px high the cap is 468, and the
    // dialog gets that height instead of 520.
    resize(460, 520);
    // The dialog shares ownership of the player, so the sender lives at least as long as the
    // dialog. Having the dialog as receiver ends the connection when it is destroyed.
    if (m_player)
        connect(m_player.get(), &ShellMediaPlayer::tracksChanged, this, &MediaInfoDialog::rebuild);
    rebuild();
}

// Finds the label by the object name that rebuild gave it: "video" and "resolution" look for
// media_info_video_resolution. A row that doesn't exist gives an empty string.
QString MediaInfoDialog::value(const QString& section, const QString& row) const
{
    auto* label = m_body->findChild<QLabel*>(QStringLiteral("media_info_") + section + QStringLiteral("_") + row);
    // The label may display a shortened text, so the full one is asked for.
    if (auto* elided = dynamic_cast<ElidedLabel*>(label))
        return elided->fullText();
    return label ? label->text() : QString();
}

void MediaInfoDialog::rebuild()
{
    // Taking an item out of the layout leaves its widget a child of m_body, so the widget is
    // deleted too, and its rows go with it. Deleting at once, not later, keeps value() from
    // finding an old label under the same name. The stretch at the end has no widget, and deleting
    // null does nothing.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const MediaInfoFacts facts = MediaInfoFacts::read(m_player);
    const AppThemeData theme = AppTheme::installed();
    const QColor accent = QColor::fromRgba(theme.scheme.primary);
    const QColor muted = QColor::fromRgba(theme.roles.textMuted);
    // Adds one section. The id and the keys serve both as translation keys and as parts of object
    // names, so renaming one changes the text looked up and the name value() searches for. The
    // section id is needed in the name because "codec" and "bitrate" occur under both video and
    // audio.
    auto section = [&](const QString& id, const QString& icon, const QList<std::pair<QString, QString>>& rows) {
        auto* box = new QWidget(m_body);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 16);
        column->setSpacing(4);
        auto* headingRow = new QHBoxLayout;
        headingRow->setSpacing(8);
        auto* mark = new QLabel(box);
        mark->setPixmap(AppIcon::icon(icon, accent, 18).pixmap(18, 18));
        headingRow->addWidget(mark);
        // The translation is placed inside markup, so it is escaped: an ampersand or angle bracket
        // in it shows as written.
        auto* heading = new QLabel(QStringLiteral("<b>%1</b>").arg(l10n(QStringLiteral("mediaInfo.") + id).toHtmlEscaped()), box);
        headingRow->addWidget(heading, 1);
        column->addLayout(headingRow);
        for (const auto& [key, text] : rows) {
            auto* row = new QWidget(box);
            // Has the plain QWidget draw the background and border that its style sheet gives it.
            row->setAttribute(Qt::WA_StyledBackground);
            // Rows in the second surface tone of the theme.
            row->setObjectName(QStringLiteral("media_info_row"));
            const QColor outline = QColor::fromRgb(theme.scheme.outline);
            // Selecting by object name keeps the border and the fill from spreading to the labels
            // inside the row.
            row->setStyleSheet(QStringLiteral("#media_info_row{background:%1;border-radius:%2px;border:1px solid rgba(%3,%4,%5,15);}")
                                   .arg(QColor::fromRgb(theme.roles.surface2).name())
                                   .arg(theme.cardRadius)
                                   .arg(outline.red())
                                   .arg(outline.green())
                                   .arg(outline.blue()));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(10, 6, 10, 6);
            auto* label = new QLabel(l10n(QStringLiteral("mediaInfo.") + key), row);
            // One fixed width for the names lines up the values from row to row.
            label->setFixedWidth(100);
            label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(muted.name()));
            // A long value (a path, a codec profile) ends after two lines; its whole text is its tooltip.
            auto* value = new ElidedLabel(text, 2, row);
            value->setObjectName(QStringLiteral("media_info_") + id + QStringLiteral("_") + key);
            value->setToolTip(text);
            value->setStyleSheet(QStringLiteral("background:transparent;"));
            line->addWidget(label);
            line->addWidget(value, 1);
            column->addWidget(row);
        }
        m_rows->addWidget(box);
    };
    // Unset facts are passed on as they are, and the formatters choose the text for them. The
    // pixel format has no formatter, so its placeholder is filled in here.
    section(QStringLiteral("video"), QStringLiteral("videocam"),
            {{QStringLiteral("codec"), MediaInfoFormat::codecName(facts.videoCodec)},
             {QStringLiteral("resolution"), MediaInfoFormat::resolution(facts.width, facts.height)},
             {QStringLiteral("frameRate"), MediaInfoFormat::frameRate(facts.frameRate)},
             {QStringLiteral("bitrate"), MediaInfoFormat::bitrate(facts.videoBitrate)},
             {QStringLiteral("pixelFormat"), facts.pixelFormat.value_or(MediaInfoFormat::kNone)}});
    section(QStringLiteral("audio"), QStringLiteral("music_note"),
            {{QStringLiteral("codec"), MediaInfoFormat::codecName(facts.audioCodec)},
             {QStringLiteral("channels"), MediaInfoFormat::channels(facts.channelLayout, facts.channelCount)},
             {QStringLiteral("sampleRate"), MediaInfoFormat::sampleRate(facts.sampleRate)},
             {QStringLiteral("bitrate"), MediaInfoFormat::bitrate(facts.audioBitrate)}});
    // These rows don't depend on the player, so they are filled even when it is null or disposed.
    section(QStringLiteral("file"), QStringLiteral("insert_drive_file"),
            {{QStringLiteral("fileName"), m_download.filename}, {QStringLiteral("fileSize"), MediaInfoFormat::fileSize(m_download.totalBytes)}});
    // Takes up the height left over, so that the sections stay together at the top.
    m_rows->addStretch(1);
}

} // namespace tarvo

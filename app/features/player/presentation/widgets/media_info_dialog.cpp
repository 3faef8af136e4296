#include "features/player/presentation/widgets/media_info_dialog.h"

#include "core/l10n/localization.h"
#include "core/platform/mpv_player.h"
#include "core/theme/app_theme.h"
#include "core/widgets/elided_label.h"
#include "features/player/domain/services/media_info_format.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace {

std::optional<QString> mediaInfoText(const QString& value)
{
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

std::optional<qint64> mediaInfoWhole(const QString& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && number > 0 ? std::optional<qint64>(std::llround(number)) : std::nullopt;
}

} // namespace

MediaInfoFacts MediaInfoFacts::read(const std::shared_ptr<ShellMediaPlayer>& player)
{
    MediaInfoFacts facts;
    auto* mpv = dynamic_cast<MpvPlayer*>(player.get());
    if (!mpv || mpv->isDisposed())
        return facts;
    try {
        const QVariantMap video = mpv->videoParameters();
        if (video.value(QStringLiteral("w")).toInt() > 0)
            facts.width = video.value(QStringLiteral("w")).toInt();
        if (video.value(QStringLiteral("h")).toInt() > 0)
            facts.height = video.value(QStringLiteral("h")).toInt();
        facts.pixelFormat = mediaInfoText(video.value(QStringLiteral("pixelformat")).toString());
        const QVariantMap audio = mpv->audioParameters();
        auto track = [mpv](const char* kind, const char* field) {
            return mpv->engineProperty(QStringLiteral("current-tracks/%1/%2").arg(QLatin1String(kind), QLatin1String(field)));
        };
        facts.videoCodec = mediaInfoText(track("video", "codec"));
        bool fpsOk = false;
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
        if (const auto bits = mediaInfoWhole(track("audio", "demux-bitrate")))
            facts.audioBitrate = std::llround(*bits / 1000.0);
    } catch (const std::exception&) {
        // A player disposed meanwhile knows nothing.
    }
    return facts;
}

MediaInfoDialog::MediaInfoDialog(std::shared_ptr<ShellMediaPlayer> player, DownloadEntity download, QWidget* parent)
    : QDialog(parent), m_player(std::move(player)), m_download(std::move(download))
{
    setObjectName(QStringLiteral("media_info_dialog"));
    setWindowTitle(l10n(QStringLiteral("mediaInfo.title")));
    setModal(true);
    setMaximumWidth(460);
    if (parent && parent->window())
        setMaximumHeight(int(parent->window()->height() * 0.78));
    const AppThemeData theme = AppTheme::installed();
    const QColor accent = QColor::fromRgba(theme.scheme.primary);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* header = new QHBoxLayout;
    auto* tile = new QLabel(QStringLiteral("ℹ"), this);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("color:%1;background:rgba(%2,%3,%4,38);border-radius:8px;font-size:18px;")
                            .arg(accent.name())
                            .arg(accent.red())
                            .arg(accent.green())
                            .arg(accent.blue()));
    header->addWidget(tile);
    auto* title = new QLabel(l10n(QStringLiteral("mediaInfo.title")), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title, 1);
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setFlat(true);
    close->setToolTip(l10n(QStringLiteral("common.close")));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(close);
    outer->addLayout(header);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_body);
    m_rows->setContentsMargins(0, 8, 0, 0);
    scroll->setWidget(m_body);
    outer->addWidget(scroll, 1);
    resize(460, 520);
    if (m_player)
        connect(m_player.get(), &ShellMediaPlayer::tracksChanged, this, &MediaInfoDialog::rebuild);
    rebuild();
}

QString MediaInfoDialog::value(const QString& section, const QString& row) const
{
    auto* label = m_body->findChild<QLabel*>(QStringLiteral("media_info_") + section + QStringLiteral("_") + row);
    if (auto* elided = dynamic_cast<ElidedLabel*>(label))
        return elided->fullText();
    return label ? label->text() : QString();
}

void MediaInfoDialog::rebuild()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const MediaInfoFacts facts = MediaInfoFacts::read(m_player);
    const AppThemeData theme = AppTheme::installed();
    const QColor accent = QColor::fromRgba(theme.scheme.primary);
    const QColor muted = QColor::fromRgba(theme.roles.textMuted);
    auto section = [&](const QString& id, const QString& icon, const QList<std::pair<QString, QString>>& rows) {
        auto* box = new QWidget(m_body);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 16);
        column->setSpacing(4);
        auto* heading = new QLabel(QStringLiteral("<span style=\"color:%1\">%2</span>  <b>%3</b>")
                                       .arg(accent.name(), icon, l10n(QStringLiteral("mediaInfo.") + id).toHtmlEscaped()),
                                   box);
        column->addWidget(heading);
        for (const auto& [key, text] : rows) {
            auto* row = new QWidget(box);
            row->setAttribute(Qt::WA_StyledBackground);
            // Rows in the second surface tone of the theme.
            row->setObjectName(QStringLiteral("media_info_row"));
            row->setStyleSheet(QStringLiteral("#media_info_row{background:%1;border-radius:%2px;}")
                                   .arg(QColor::fromRgb(theme.roles.surface2).name())
                                   .arg(theme.cardRadius));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(10, 6, 10, 6);
            auto* label = new QLabel(l10n(QStringLiteral("mediaInfo.") + key), row);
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
    section(QStringLiteral("video"), QStringLiteral("🎥"),
            {{QStringLiteral("codec"), MediaInfoFormat::codecName(facts.videoCodec)},
             {QStringLiteral("resolution"), MediaInfoFormat::resolution(facts.width, facts.height)},
             {QStringLiteral("frameRate"), MediaInfoFormat::frameRate(facts.frameRate)},
             {QStringLiteral("bitrate"), MediaInfoFormat::bitrate(facts.videoBitrate)},
             {QStringLiteral("pixelFormat"), facts.pixelFormat.value_or(MediaInfoFormat::kNone)}});
    section(QStringLiteral("audio"), QStringLiteral("♪"),
            {{QStringLiteral("codec"), MediaInfoFormat::codecName(facts.audioCodec)},
             {QStringLiteral("channels"), MediaInfoFormat::channels(facts.channelLayout, facts.channelCount)},
             {QStringLiteral("sampleRate"), MediaInfoFormat::sampleRate(facts.sampleRate)},
             {QStringLiteral("bitrate"), MediaInfoFormat::bitrate(facts.audioBitrate)}});
    section(QStringLiteral("file"), QStringLiteral("🗎"),
            {{QStringLiteral("fileName"), m_download.filename}, {QStringLiteral("fileSize"), MediaInfoFormat::fileSize(m_download.totalBytes)}});
    m_rows->addStretch(1);
}

} // namespace tarvo

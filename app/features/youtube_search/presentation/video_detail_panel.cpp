#include "features/youtube_search/presentation/video_detail_panel.h"

#include "core/widgets/app_icon.h"

#include "features/youtube_search/presentation/video_preview_dialog.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/color_scheme.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/turning_ring.h"

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

QString VideoDetailPanel::shortCodec(const QString& codec)
{
    static const QList<QPair<QString, QString>> names{{QStringLiteral("avc1"), QStringLiteral("H.264")},
                                                      {QStringLiteral("av01"), QStringLiteral("AV1")},
                                                      {QStringLiteral("vp9"), QStringLiteral("VP9")},
                                                      {QStringLiteral("vp09"), QStringLiteral("VP9")},
                                                      {QStringLiteral("hev1"), QStringLiteral("H.265")},
                                                      {QStringLiteral("hvc1"), QStringLiteral("H.265")}};
    for (const auto& [prefix, name] : names)
        if (codec.startsWith(prefix))
            return name;
    return codec;
}

QString VideoDetailPanel::shortAudioCodec(const QString& codec)
{
    static const QList<QPair<QString, QString>> names{{QStringLiteral("mp4a"), QStringLiteral("AAC")},
                                                      {QStringLiteral("opus"), QStringLiteral("Opus")},
                                                      {QStringLiteral("vorbis"), QStringLiteral("Vorbis")},
                                                      {QStringLiteral("flac"), QStringLiteral("FLAC")}};
    for (const auto& [prefix, name] : names)
        if (codec.startsWith(prefix))
            return name;
    return codec;
}

QString VideoDetailPanel::formatFileSize(std::optional<qint64> bytes)
{
    if (!bytes || *bytes <= 0)
        return {};
    const double size = double(*bytes);
    if (*bytes < 1048576)
        return QString::number(qRound64(size / 1024)) + QStringLiteral(" KB");
    if (*bytes < 1073741824)
        return QString::number(size / 1048576, 'f', 1) + QStringLiteral(" MB");
    return QString::number(size / 1073741824, 'f', 2) + QStringLiteral(" GB");
}

QString VideoDetailPanel::metadataLine(const YtDlpVideoInfo& info)
{
    const QList<YtDlpFormat> video = info.videoFormats();
    const QList<YtDlpFormat> audio = info.audioFormats();
    QStringList parts;
    if (!video.isEmpty() && video.first().tbr.value_or(0) > 0) {
        const double tbr = *video.first().tbr;
        parts << (tbr / 1000 >= 1 ? QString::number(tbr / 1000, 'f', 1) + QStringLiteral(" Mbps")
                                  : QString::number(qRound64(tbr)) + QStringLiteral(" kbps"));
    }
    if (!audio.isEmpty() && audio.first().acodec && *audio.first().acodec != QLatin1String("none"))
        parts << shortAudioCodec(*audio.first().acodec);
    if (!video.isEmpty() && video.first().fps.value_or(0) > 0) {
        parts << QString::number(qRound64(*video.first().fps)) + QStringLiteral(" FPS");
    } else if (info.uploadDate) {
        static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        parts << QStringLiteral("%1 %2, %3")
                     .arg(QLatin1String(months[info.uploadDate->month() - 1]))
                     .arg(info.uploadDate->day())
                     .arg(info.uploadDate->year(), 4, 10, QLatin1Char('0'));
    }
    return parts.join(QStringLiteral("  ·  "));
}

QList<YtDlpFormat> VideoDetailPanel::videoCards(const YtDlpVideoInfo& info)
{
    QList<YtDlpFormat> kept;
    QList<int> heights;
    for (const YtDlpFormat& format : info.videoFormats()) {
        if (!format.height || heights.contains(*format.height))
            continue;
        heights << *format.height;
        kept << format;
    }
    return kept.mid(0, 5);
}

QList<YtDlpFormat> VideoDetailPanel::audioCards(const YtDlpVideoInfo& info) { return info.audioFormats().mid(0, 3); }

QString VideoDetailPanel::cardDetail(const YtDlpFormat& format, bool video)
{
    QStringList parts;
    if (video && format.vcodec && *format.vcodec != QLatin1String("none"))
        parts << shortCodec(*format.vcodec);
    if (format.fps.value_or(0) > 0)
        parts << QString::number(qRound64(*format.fps)) + QStringLiteral(" FPS");
    if (const QString size = formatFileSize(format.filesize); !size.isEmpty())
        parts << size;
    return parts.join(QStringLiteral(" • "));
}

VideoDetailPanel::VideoDetailPanel(VideoDetailInputs inputs, QWidget* parent) : QFrame(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("video-detail-panel"));
    const bool dark = parent && parent->palette().color(QPalette::Window).lightness() < 128;
    const AppColorScheme& scheme =
        dark ? AppColorScheme::dark(BrandConfig::current().brand()) : AppColorScheme::light(BrandConfig::current().brand());
    const QString accent = QColor::fromRgb(scheme.primary).name();
    const QString muted = QColor::fromRgb(scheme.onSurfaceVariant).name();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);

    auto* header = new QHBoxLayout;
    auto* current = new QLabel(l10n(QStringLiteral("youtubeSearch.currentlySelected")), this);
    current->setStyleSheet(QStringLiteral("font-weight: 600;"));
    header->addWidget(current, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("video-detail-close"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(l10n(QStringLiteral("common.close")));
    close->setAccessibleName(l10n(QStringLiteral("common.close")));
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_inputs.onClose)
            m_inputs.onClose();
    });
    header->addWidget(close);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 8, 0, 8);
    const YouTubeSearchResult& video = m_inputs.video;
    const QString image = video.maxResThumbnail().value_or(video.highQualityThumbnail().value_or(video.thumbnail.value_or(QString())));
    // Not every video has a full-size still: the medium one stands in before the broken-image view.
    QString fallback = video.highQualityThumbnail().value_or(video.thumbnail.value_or(QString()));
    if (fallback == image)
        fallback.clear();
    // The thumbnail opens the preview, whose Download is the panel's own.
    auto* preview = new QPushButton(body);
    preview->setObjectName(QStringLiteral("video-detail-preview"));
    preview->setFlat(true);
    preview->setCursor(Qt::PointingHandCursor);
    preview->setAccessibleName(l10n(QStringLiteral("search.preview")));
    preview->setFixedSize(320, 180);
    preview->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    auto* previewStack = new QVBoxLayout(preview);
    previewStack->setContentsMargins(0, 0, 0, 0);
    auto* thumbnail = new AppCachedImage({.address = image,
                                          .width = 320,
                                          .height = 180,
                                          .fit = ImageFit::cover,
                                          .background = QColor::fromRgb(scheme.surfaceContainerHigh),
                                          .radius = 8,
                                          .fallbackAddress = fallback},
                                         nullptr, preview);
    thumbnail->setObjectName(QStringLiteral("video-detail-thumbnail"));
    thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    previewStack->addWidget(thumbnail);
    // Darkened, with a large play mark and the length in the corner: it reads as something to play.
    auto* veil = new QWidget(preview);
    veil->setObjectName(QStringLiteral("video-detail-preview-veil"));
    veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    veil->setAttribute(Qt::WA_StyledBackground);
    veil->setGeometry(0, 0, 320, 180);
    veil->setStyleSheet(QStringLiteral("#video-detail-preview-veil { background: rgba(0, 0, 0, 64); border-radius: 8px; }"));
    auto* veilLayout = new QGridLayout(veil);
    veilLayout->setContentsMargins(8, 8, 8, 8);
    auto* play = new QLabel(veil);
    play->setPixmap(AppIcon::icon(QStringLiteral("play_circle_filled"), QColor(255, 255, 255, 230), 56).pixmap(56, 56));
    veilLayout->addWidget(play, 0, 0, 2, 2, Qt::AlignCenter);
    if (const QString length = video.formattedDuration(); !length.isEmpty()) {
        auto* badge = new QLabel(length, veil);
        badge->setObjectName(QStringLiteral("video-detail-duration"));
        badge->setTextFormat(Qt::PlainText);
        badge->setStyleSheet(QStringLiteral("#video-detail-duration { background: rgba(0, 0, 0, 200); color: white; "
                                            "border-radius: 4px; padding: 1px 5px; font-size: 11px; font-weight: 600; }"));
        veilLayout->addWidget(badge, 1, 1, Qt::AlignRight | Qt::AlignBottom);
    }
    veil->raise();
    connect(preview, &QPushButton::clicked, this, [this] {
        VideoPreviewDialog::open(this, {.video = m_inputs.video, .onDownload = m_inputs.onDownload, .webViews = m_inputs.previewWebViews});
    });
    bodyColumn->addWidget(preview);
    auto* title = new QLabel(video.title, body);
    title->setObjectName(QStringLiteral("video-detail-title"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    // Three lines at most; the whole title stays in the tooltip.
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setMaximumHeight(QFontMetrics(titleFont).lineSpacing() * 3 + 2);
    title->setToolTip(video.title);
    bodyColumn->addWidget(title);
    QStringList byline;
    if (video.channel && !video.channel->isEmpty())
        byline << *video.channel;
    if (const QString views = video.formattedViewCount(); !views.isEmpty())
        byline << views;
    auto* bylineLabel = new QLabel(byline.join(QStringLiteral(" · ")), body);
    bylineLabel->setTextFormat(Qt::PlainText);
    bylineLabel->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    bodyColumn->addWidget(bylineLabel);
    if (m_inputs.videoDetail) {
        if (const QString line = metadataLine(*m_inputs.videoDetail); !line.isEmpty()) {
            auto* summary = new QLabel(line, body);
            summary->setObjectName(QStringLiteral("video-detail-summary"));
            summary->setTextFormat(Qt::PlainText);
            bodyColumn->addWidget(summary);
        }
    }

    const auto addCard = [&](const YtDlpFormat& format, bool videoCard, bool recommended) {
        auto* card = new QPushButton(body);
        card->setObjectName(QStringLiteral("video-detail-quality"));
        card->setCursor(Qt::PointingHandCursor);
        const QString cardTitle = format.qualityLabel() + QStringLiteral(" • ") + format.ext.toUpper();
        const QString detail = cardDetail(format, videoCard);
        card->setText(detail.isEmpty() ? cardTitle : cardTitle + QStringLiteral("\n") + detail);
        card->setAccessibleName(card->text());
        card->setStyleSheet(recommended ? QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; font-weight: 600;"
                                                         " border-left: 3px solid %1; }")
                                              .arg(accent)
                                        : QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; }"));
        connect(card, &QPushButton::clicked, this, [this] {
            if (!m_inputs.isPreparing && m_inputs.onDownload)
                m_inputs.onDownload();
        });
        bodyColumn->addWidget(card);
    };
    // A note leads with a turning ring while the qualities are read, or with a warning mark.
    enum class NoteMark { none, loading, warning };
    const auto addNote = [&](const QString& key, const QString& name, NoteMark lead) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (lead == NoteMark::loading) {
            auto* ring = new TurningRing(2, 2, body);
            ring->setObjectName(QStringLiteral("video-detail-quality-progress"));
            ring->setFixedSize(16, 16);
            row->addWidget(ring, 0, Qt::AlignTop);
        } else if (lead == NoteMark::warning) {
            auto* mark = new QLabel(body);
            mark->setObjectName(QStringLiteral("video-detail-quality-warning"));
            mark->setPixmap(AppIcon::icon(QStringLiteral("warning_rounded"), QColor::fromRgb(scheme.error), 18).pixmap(18, 18));
            row->addWidget(mark, 0, Qt::AlignTop);
        }
        auto* note = new QLabel(l10n(key), body);
        note->setObjectName(name);
        note->setWordWrap(true);
        row->addWidget(note, 1);
        bodyColumn->addLayout(row);
    };
    if (m_inputs.isLoadingDetail) {
        addNote(QStringLiteral("youtubeSearch.loadingQuality"), QStringLiteral("video-detail-quality-loading"), NoteMark::loading);
    } else if (m_inputs.detailError) {
        addNote(QStringLiteral("youtubeSearch.qualityError"), QStringLiteral("video-detail-quality-error"), NoteMark::warning);
    } else if (m_inputs.videoDetail) {
        const QList<YtDlpFormat> videoFormats = videoCards(*m_inputs.videoDetail);
        const QList<YtDlpFormat> audioFormats = audioCards(*m_inputs.videoDetail);
        bodyColumn->addWidget(new QLabel(l10n(QStringLiteral("youtubeSearch.availableQuality")), body));
        for (qsizetype i = 0; i < videoFormats.size(); ++i)
            addCard(videoFormats.at(i), true, i == 0);
        if (!audioFormats.isEmpty()) {
            bodyColumn->addWidget(new QLabel(l10n(QStringLiteral("youtubeSearch.audioOnly")), body));
            for (const YtDlpFormat& format : audioFormats)
                addCard(format, false, false);
        }
        if (videoFormats.isEmpty() && audioFormats.isEmpty())
            addNote(QStringLiteral("youtubeSearch.noFormats"), QStringLiteral("video-detail-no-formats"), NoteMark::none);
    }
    bodyColumn->addStretch();
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    m_download = new QPushButton(m_inputs.isPreparing ? l10n(QStringLiteral("youtubeSearch.preparing"))
                                                      : l10n(QStringLiteral("youtubeSearch.download")),
                                 this);
    m_download->setObjectName(QStringLiteral("video-detail-download"));
    m_download->setMinimumHeight(44);
    m_download->setEnabled(!m_inputs.isPreparing);
    connect(m_download, &QPushButton::clicked, this, [this] {
        if (!m_inputs.isPreparing && m_inputs.onDownload)
            m_inputs.onDownload();
    });
    column->addWidget(m_download);
}

} // namespace tarvo

/*
 * Turns one fixed set of inputs into a finished column of widgets: the constructor stores the
 * inputs, picks light or dark colours and runs the builders from top to bottom, the middle three
 * filling a scroll area. The static helpers touch no widget; they turn the analysed formats into
 * short texts and choose which of them become cards. Nothing here updates the content afterwards,
 * so a changed state needs a new panel. Clicks go back out through the callbacks held in the
 * inputs, and a resize only refits the still.
 */
#include "features/youtube_search/presentation/video_detail_panel.h"

#include "core/widgets/app_icon.h"

#include "features/youtube_search/presentation/video_detail_widgets.h"
#include "features/youtube_search/presentation/video_preview_dialog.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/color_scheme.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

// Matches by prefix because a codec string often carries a profile after its family name:
// "avc1.640028" starts with "avc1" and gives "H.264". A string that matches nothing comes back
// unchanged, so an unlisted codec is still shown.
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

// The same prefix search with a table of its own: "mp4a.40.2" gives "AAC". The marker "none" is
// not in the table and would come back as it is, so metadataLine filters it out before calling.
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

// Empty for a missing, zero or negative size, which cardDetail takes as a sign to leave the size
// out.
QString VideoDetailPanel::formatFileSize(std::optional<qint64> bytes)
{
    if (!bytes || *bytes <= 0)
        return {};
    const double size = double(*bytes);
    // The unit is chosen from the raw byte count, before any rounding. 1536 bytes are 1.5 units of
    // 1024 and give "2 KB"; 5767168 bytes are past this limit and give "5.5 MB".
    if (*bytes < 1048576)
        return QString::number(qRound64(size / 1024)) + QStringLiteral(" KB");
    if (*bytes < 1073741824)
        return QString::number(size / 1048576, 'f', 1) + QStringLiteral(" MB");
    return QString::number(size / 1073741824, 'f', 2) + QStringLiteral(" GB");
}

// Looks only at the first video and the first audio format, so their order in the analysis decides
// what is described. Each part is added only when it is known; if none is, the result is empty and
// buildFacts leaves the whole row out.
QString VideoDetailPanel::metadataLine(const YtDlpVideoInfo& info)
{
    const QList<YtDlpFormat> video = info.videoFormats();
    const QList<YtDlpFormat> audio = info.audioFormats();
    QStringList parts;
    // A missing bit rate counts as zero here, so the dereference below is reached only when there
    // is a value.
    if (!video.isEmpty() && video.first().tbr.value_or(0) > 0) {
        const double tbr = *video.first().tbr;
        // The switch of unit comes at 1000: a rate of 2500 gives "2.5 Mbps", while 800 stays "800
        // kbps".
        parts << (tbr / 1000 >= 1 ? QString::number(tbr / 1000, 'f', 1) + QStringLiteral(" Mbps")
                                  : QString::number(qRound64(tbr)) + QStringLiteral(" kbps"));
    }
    if (!audio.isEmpty() && audio.first().acodec && *audio.first().acodec != QLatin1String("none"))
        parts << shortAudioCodec(*audio.first().acodec);
    // The upload date is used only when the first video format has no frame rate, so the two never
    // appear together. A rate of 29.97 is rounded to "30 FPS".
    if (!video.isEmpty() && video.first().fps.value_or(0) > 0) {
        parts << QString::number(qRound64(*video.first().fps)) + QStringLiteral(" FPS");
    } else if (info.uploadDate) {
        // The month names are English whatever the interface language. Months count from 1 and the
        // array from 0, hence the subtraction below: 5 March 2024 reads index 2 and gives "Mar 5,
        // 2024".
        static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        parts << QStringLiteral("%1 %2, %3")
                     .arg(QLatin1String(months[info.uploadDate->month() - 1]))
                     .arg(info.uploadDate->day())
                     .arg(info.uploadDate->year(), 4, 10, QLatin1Char('0'));
    }
    return parts.join(QStringLiteral("  ·  "));
}

// Keeps the first format met at each height, so the order of videoFormats() decides which one
// wins: heights 1080, 1080, 720 give two cards, and the second 1080 is dropped. buildQualities
// marks the first kept format as recommended, so that order decides the mark too.
QList<YtDlpFormat> VideoDetailPanel::videoCards(const YtDlpVideoInfo& info)
{
    QList<YtDlpFormat> kept;
    QList<int> heights;
    for (const YtDlpFormat& format : info.videoFormats()) {
        // The test for a missing height has to come first, because the search dereferences it. A
        // format without a height gets no card.
        if (!format.height || heights.contains(*format.height))
            continue;
        heights << *format.height;
        kept << format;
    }
    // mid() returns a shorter list whole, so fewer than five heights need no check of their own.
    return kept.mid(0, 5);
}

// Unlike videoCards this drops no duplicates: two audio formats with the same codec can both get a
// card.
QList<YtDlpFormat> VideoDetailPanel::audioCards(const YtDlpVideoInfo& info) { return info.audioFormats().mid(0, 3); }

// The second line of a card, made of the parts that are known. A video format with codec
// "avc1.640028", 29.97 frames and 5767168 bytes gives "H.264 • 30 FPS • 5.5 MB". For an audio card
// the video codec is skipped. An empty result makes the card leave the line out.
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

// The inputs are moved into the member before the body runs, because the builders called below
// read them from there.
VideoDetailPanel::VideoDetailPanel(VideoDetailInputs inputs, QWidget* parent) : QFrame(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("video-detail-panel"));
    // The scheme follows the parent's window colour: lightness runs from 0 to 255, and below 128
    // counts as dark. Without a parent the light scheme is used.
    const bool dark = parent && parent->palette().color(QPalette::Window).lightness() < 128;
    const AppColorScheme& scheme =
        dark ? AppColorScheme::dark(BrandConfig::current().brand()) : AppColorScheme::light(BrandConfig::current().brand());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    buildHeader(column, scheme);

    // Only the middle part scrolls. The header and footer go straight into the outer column, and
    // the stretch of 1 given to the scroll area below hands it all the spare height, so Close and
    // Download stay in view.
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    // The body follows the width of the viewport. With the horizontal bar switched off below,
    // anything wider would be cut, which is why resizeEvent fits the still to the width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 8, 0, 8);
    bodyColumn->setSpacing(8);
    buildStill(body, bodyColumn, scheme);
    buildFacts(body, bodyColumn, scheme);
    buildQualities(body, bodyColumn, scheme);
    // Takes up the height left over, so that short content stays at the top and is not spread out.
    bodyColumn->addStretch();
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    buildFooter(column, scheme);
}

// Goes into the outer column, above the scroll area. The stretch on the label pushes the close
// button to the right edge.
void VideoDetailPanel::buildHeader(QVBoxLayout* column, const AppColorScheme& scheme)
{
    auto* header = new QHBoxLayout;
    auto* current = new OneLineLabel(l10n(QStringLiteral("youtubeSearch.currentlySelected")), this);
    current->setObjectName(QStringLiteral("video-detail-current"));
    current->setStyleSheet(QStringLiteral("font-weight: 600;"));
    header->addWidget(current, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("video-detail-close"));
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgb(scheme.onSurface), 18));
    close->setAutoRaise(true);
    close->setToolTip(l10n(QStringLiteral("common.close")));
    // The button shows only an icon, so this name is what a screen reader has to announce.
    close->setAccessibleName(l10n(QStringLiteral("common.close")));
    // Calling an empty std::function throws, so a panel made without onClose has to be tested for
    // here; its close button then does nothing.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_inputs.onClose)
            m_inputs.onClose();
    });
    header->addWidget(close);
    column->addLayout(header);
    auto* hairline = new QFrame(this);
    hairline->setObjectName(QStringLiteral("video-detail-header-line"));
    hairline->setFixedHeight(1);
    hairline->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(QColor::fromRgb(scheme.outlineVariant).name()));
    column->addWidget(hairline);
}

// Builds a button with two layers on it, the picture below and the veil above. The picture's
// address is the first one present of full size, high quality and plain thumbnail, and it is empty
// when the video has none.
void VideoDetailPanel::buildStill(QWidget* body, QVBoxLayout* bodyColumn, const AppColorScheme& scheme)
{
    const QColor mutedInk = QColor::fromRgb(scheme.onSurfaceVariant);
    const QString plainBox = QColor::fromRgb(scheme.surfaceContainerHigh).name();
    const YouTubeSearchResult& video = m_inputs.video;
    const QString image = video.maxResThumbnail().value_or(video.highQualityThumbnail().value_or(video.thumbnail.value_or(QString())));
    // Not every video has a full-size still: the medium one stands in before the broken-image view.
    QString fallback = video.highQualityThumbnail().value_or(video.thumbnail.value_or(QString()));
    // Without a full-size address both chains end at the same one, and an address is no fallback
    // for itself.
    if (fallback == image)
        fallback.clear();
    // The thumbnail opens the preview, whose Download is the panel's own.
    auto* preview = new VideoDetailStill(body);
    m_still = preview;
    // A starting size only: resizeEvent replaces it with one fitted to the width of the pane.
    preview->setFixedSize(320, 180);
    preview->setObjectName(QStringLiteral("video-detail-preview"));
    preview->setFlat(true);
    preview->setCursor(Qt::PointingHandCursor);
    preview->setAccessibleName(l10n(QStringLiteral("search.preview")));
    preview->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    auto* broken = new QLabel;
    broken->setObjectName(QStringLiteral("video-detail-thumbnail-broken"));
    broken->setAlignment(Qt::AlignCenter);
    broken->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(plainBox));
    broken->setPixmap(AppIcon::icon(QStringLiteral("broken_image"), mutedInk, 40).pixmap(40, 40));
    // Decoded at 640 by 360 whatever the pane's width, shown at the still's own size.
    auto* thumbnail = new AppCachedImage({.address = image,
                                          .width = 640,
                                          .height = 360,
                                          .fit = ImageFit::cover,
                                          .background = QColor::fromRgb(scheme.surfaceContainerHigh),
                                          .radius = 8,
                                          .fallbackAddress = fallback},
                                         broken, preview);
    thumbnail->setObjectName(QStringLiteral("video-detail-thumbnail"));
    // The picture covers the whole button, so it has to let the mouse through or the click would
    // never reach the button. The veil does the same, which also covers its children, the play
    // mark and the length.
    thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    thumbnail->setFixedSize(320, 180);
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
    // The mark spans all four cells and is centred over the whole veil, while the length below
    // sits in the last cell only. Sharing the grid lets them overlap, so the length does not push
    // the mark off centre.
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
    // The layers are in no layout of the button, so the still has to know them to resize them
    // along with itself.
    preview->setLayers(thumbnail, veil);
    // The dialog gets its inputs at the moment of the click, and its parent is this panel.
    connect(preview, &QPushButton::clicked, this, [this] {
        VideoPreviewDialog::open(this, {.video = m_inputs.video, .onDownload = m_inputs.onDownload, .webViews = m_inputs.previewWebViews});
    });
    bodyColumn->addWidget(preview);
}

// Fills the scrolling body below the still. The title and the byline are there from the search
// result alone; the technical row needs a finished analysis as well.
void VideoDetailPanel::buildFacts(QWidget* body, QVBoxLayout* bodyColumn, const AppColorScheme& scheme)
{
    const QColor mutedInk = QColor::fromRgb(scheme.onSurfaceVariant);
    const QString muted = mutedInk.name();
    const YouTubeSearchResult& video = m_inputs.video;
    // Three lines at most, the last cut with an ellipsis; the whole title stays in the tooltip.
    auto* title = new ElidedLabel(video.title, 3, body);
    title->setObjectName(QStringLiteral("video-detail-title"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setToolTip(video.title);
    bodyColumn->addWidget(title);
    // Empty parts are left out before joining, so a video without a channel or a view count shows
    // no stray separator. With neither, the label is still added, with no text.
    QStringList byline;
    if (video.channel && !video.channel->isEmpty())
        byline << *video.channel;
    if (const QString views = video.formattedViewCount(); !views.isEmpty())
        byline << views;
    auto* bylineLabel = new OneLineLabel(byline.join(QStringLiteral(" · ")), body);
    bylineLabel->setObjectName(QStringLiteral("video-detail-byline"));
    bylineLabel->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    bodyColumn->addWidget(bylineLabel);
    if (m_inputs.videoDetail) {
        if (const QString line = metadataLine(*m_inputs.videoDetail); !line.isEmpty()) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            auto* info = new QLabel(body);
            info->setPixmap(AppIcon::icon(QStringLiteral("info_rounded"), mutedInk, 14).pixmap(14, 14));
            row->addWidget(info, 0, Qt::AlignTop);
            auto* summary = new ElidedLabel(line, 2, body);
            summary->setObjectName(QStringLiteral("video-detail-summary"));
            summary->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
            row->addWidget(summary, 1);
            bodyColumn->addLayout(row);
        }
    }
}

// Shows one state, tested in a fixed order: loading, then an error, then the analysed formats.
// When none of them applies, nothing is added and the pane goes from the facts to the footer. The
// lambdas share the body, the column and the scheme by reference, so they must not be kept beyond
// this call.
void VideoDetailPanel::buildQualities(QWidget* body, QVBoxLayout* bodyColumn, const AppColorScheme& scheme)
{
    const QString accent = QColor::fromRgb(scheme.primary).name();
    const auto addHeading = [&](const QString& key) {
        auto* heading = new QLabel(l10n(key), body);
        heading->setObjectName(QStringLiteral("video-detail-quality-heading"));
        heading->setStyleSheet(QStringLiteral("font-weight: 700; margin-top: 6px;"));
        bodyColumn->addWidget(heading);
    };
    // Builds one card and wires its click. The title joins the quality label and the container in
    // capitals, so "mp4" is shown as "MP4".
    const auto addCard = [&](const YtDlpFormat& format, bool videoCard, bool recommended) {
        auto* card = new VideoDetailQualityCard(format.qualityLabel() + QStringLiteral(" • ") + format.ext.toUpper(),
                                                cardDetail(format, videoCard), recommended, m_inputs.isPreparing, scheme, body);
        // Captures only the panel, because the format and the scheme are references that may be
        // gone by the time of a click. The callback takes no argument: a card starts the same
        // download as the footer, whichever format it shows.
        connect(card, &QPushButton::clicked, this, [this] {
            if (!m_inputs.isPreparing && m_inputs.onDownload)
                m_inputs.onDownload();
        });
        bodyColumn->addWidget(card);
    };
    // A note leads with a turning ring while the qualities are read, or with a warning mark.
    enum class NoteMark { none, loading, warning };
    // The name given here goes to the text label, and the box around it gets the same name with
    // "-box" added, so that the two can be told apart.
    const auto addNote = [&](const QString& key, const QString& name, NoteMark lead) {
        auto* box = new QFrame(body);
        box->setObjectName(name + QStringLiteral("-box"));
        // The selector names the box itself, so the background and the rounded corners do not
        // spread to the labels inside. While loading there is no background at all.
        if (lead != NoteMark::loading)
            box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                                   .arg(box->objectName(), lead == NoteMark::warning ? QColor::fromRgb(scheme.errorContainer).name()
                                                                                     : QColor::fromRgb(scheme.surfaceContainerLow).name()));
        auto* row = new QHBoxLayout(box);
        // Without a background there is no edge to keep away from, so the ring lines up with the
        // left side of the other content.
        row->setContentsMargins(lead == NoteMark::loading ? 0 : 12, 8, 12, 8);
        row->setSpacing(8);
        if (lead == NoteMark::loading) {
            auto* ring = new TurningRing(2, 2, box);
            ring->setObjectName(QStringLiteral("video-detail-quality-progress"));
            ring->setFixedSize(16, 16);
            row->addWidget(ring, 0, Qt::AlignTop);
        } else if (lead == NoteMark::warning) {
            auto* mark = new QLabel(box);
            mark->setObjectName(QStringLiteral("video-detail-quality-warning"));
            mark->setPixmap(AppIcon::icon(QStringLiteral("warning_rounded"), QColor::fromRgb(scheme.error), 18).pixmap(18, 18));
            row->addWidget(mark, 0, Qt::AlignTop);
        }
        QLabel* note = wrappedBodyLabel(l10n(key), box);
        note->setObjectName(name);
        if (lead == NoteMark::warning)
            note->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgb(scheme.onErrorContainer).name()));
        row->addWidget(note, 1);
        bodyColumn->addWidget(box);
    };
    // Tested first, so an error or a result still present in the inputs stays hidden while a new
    // analysis runs.
    if (m_inputs.isLoadingDetail) {
        addNote(QStringLiteral("youtubeSearch.loadingQuality"), QStringLiteral("video-detail-quality-loading"), NoteMark::loading);
        // Where the cards will stand: three bars of a card's height, the first marked as the
        // recommended one will be.
        for (int i = 0; i < 3; ++i) {
            auto* bar = new QFrame(body);
            bar->setObjectName(QStringLiteral("video-detail-quality-placeholder"));
            bar->setFixedHeight(48);
            // The width and the colour of the left edge change together: the first bar gets "3px
            // solid" in the accent colour, the other two "0px solid transparent".
            bar->setStyleSheet(QStringLiteral("#video-detail-quality-placeholder { background: %1; border-radius: 8px; border-left: %2px solid %3; }")
                                   .arg(QColor::fromRgb(scheme.surfaceContainerLow).name())
                                   .arg(i == 0 ? 3 : 0)
                                   .arg(i == 0 ? accent : QStringLiteral("transparent")));
            bodyColumn->addWidget(bar);
        }
    } else if (m_inputs.detailError) {
        // Only the presence of the error matters here. Its text is not shown; the note is a fixed,
        // translated one.
        addNote(QStringLiteral("youtubeSearch.qualityError"), QStringLiteral("video-detail-quality-error"), NoteMark::warning);
    } else if (m_inputs.videoDetail) {
        const QList<YtDlpFormat> videoFormats = videoCards(*m_inputs.videoDetail);
        const QList<YtDlpFormat> audioFormats = audioCards(*m_inputs.videoDetail);
        addHeading(QStringLiteral("youtubeSearch.availableQuality"));
        // The first card is the recommended one, whatever its height. Audio cards never are, even
        // when there is no video card.
        for (qsizetype i = 0; i < videoFormats.size(); ++i)
            addCard(videoFormats.at(i), true, i == 0);
        if (!audioFormats.isEmpty()) {
            addHeading(QStringLiteral("youtubeSearch.audioOnly"));
            for (const YtDlpFormat& format : audioFormats)
                addCard(format, false, false);
        }
        // Needs both lists to be empty: with audio formats alone, the audio cards are shown and no
        // note is added.
        if (videoFormats.isEmpty() && audioFormats.isEmpty())
            addNote(QStringLiteral("youtubeSearch.noFormats"), QStringLiteral("video-detail-no-formats"), NoteMark::none);
    }
}

// Goes into the outer column after the scroll area, so it stays at the bottom while the body
// scrolls.
void VideoDetailPanel::buildFooter(QVBoxLayout* column, const AppColorScheme& scheme)
{
    const QString accent = QColor::fromRgb(scheme.primary).name();
    // The footer's Download, or while a download is prepared a ring and "preparing", not pressable.
    const QString footerText = l10n(m_inputs.isPreparing ? QStringLiteral("youtubeSearch.preparing") : QStringLiteral("youtubeSearch.download"));
    // The button has no text of its own, because its icon and label are child widgets in a layout.
    // That is why the accessible name is set by hand below.
    m_download = new QPushButton(this);
    m_download->setObjectName(QStringLiteral("video-detail-download"));
    m_download->setAccessibleName(footerText);
    m_download->setMinimumHeight(44);
    m_download->setEnabled(!m_inputs.isPreparing);
    const QColor onAccent = QColor::fromRgb(scheme.onPrimary);
    // The disabled background is the accent colour at 55 percent opacity. It has to be written
    // with HexArgb below, since the plain name() leaves the alpha out and the button would look
    // enabled.
    QColor faded = QColor::fromRgb(scheme.primary);
    faded.setAlphaF(0.55);
    m_download->setStyleSheet(QStringLiteral("QPushButton#video-detail-download { background: %1; border: none; border-radius: 8px; }"
                                             "QPushButton#video-detail-download:hover { background: %2; }"
                                             "QPushButton#video-detail-download:disabled { background: %3; }")
                                  .arg(accent, QColor::fromRgb(scheme.primary).darker(115).name(), faded.name(QColor::HexArgb)));
    auto* footerLine = new QHBoxLayout(m_download);
    footerLine->setContentsMargins(12, 0, 12, 0);
    footerLine->setSpacing(8);
    // Together with the stretch at the end, this keeps the mark and the text centred as one group.
    footerLine->addStretch(1);
    if (m_inputs.isPreparing) {
        auto* ring = new TurningRing(2, 2, m_download);
        ring->setObjectName(QStringLiteral("video-detail-download-preparing"));
        ring->setFixedSize(16, 16);
        footerLine->addWidget(ring);
    } else {
        auto* mark = new QLabel(m_download);
        mark->setObjectName(QStringLiteral("video-detail-download-mark"));
        // The mark and the label lie on top of the button, so both let the mouse through;
        // otherwise a press on them would not count as a press on Download.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->setPixmap(AppIcon::icon(QStringLiteral("file_download"), onAccent, 18).pixmap(18, 18));
        footerLine->addWidget(mark);
    }
    auto* footerLabel = new QLabel(footerText, m_download);
    footerLabel->setObjectName(QStringLiteral("video-detail-download-text"));
    footerLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    footerLabel->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; background: transparent;").arg(onAccent.name()));
    footerLine->addWidget(footerLabel);
    footerLine->addStretch(1);
    // The button is already disabled while a download is prepared, so the first test only repeats
    // that rule. The second one matters for a panel made without onDownload, where the call would
    // throw.
    connect(m_download, &QPushButton::clicked, this, [this] {
        if (!m_inputs.isPreparing && m_inputs.onDownload)
            m_inputs.onDownload();
    });
    column->addWidget(m_download);
}

// Refits the still whenever the pane changes size. Both pointers are used without a test, because
// the constructor has set them through its own body and buildStill.
void VideoDetailPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // 16:9 of the pane's width, measured as if its scroll bar showed: the still's height then
    // never depends on whether the bar shows, which its height decides.
    const int wide = std::max(160, m_scroll->width() - m_scroll->verticalScrollBar()->sizeHint().width());
    // With a scroll area 356 wide and a bar of 14, the still is 342 wide and 192 high, as 342 * 9
    // / 16 is cut to a whole number. The lower limit of 160 gives a height of 90 and keeps a very
    // narrow pane from asking for a zero or negative size.
    m_still->setFixedSize(wide, wide * 9 / 16);
}

} // namespace tarvo

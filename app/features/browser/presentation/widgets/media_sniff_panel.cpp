/*
 * Shows the media found on the current page as cards and hands the chosen ones over for download.
 * Changes of the providers, the extraction, the downloads and their progress all lead to
 * rebuild(), which picks one of four views and, for the list, describes each entry as a Card
 * value. Card's comparison decides whether a card still looks the same; buildCard and buildActions
 * make the widgets. Clicks run through appDownloadTarget to the onDownloadTarget service, one
 * entry at a time in downloadItem or in sequence in downloadAll. The services are optional, so
 * each is checked before use.
 */
#include "features/browser/presentation/widgets/media_sniff_panel.h"

#include "core/l10n/bidi_text.h"
#include "core/l10n/l10n.h"
#include "core/theme/platform_style_helper.h"
#include "core/utils/file_utils.h"
#include "core/utils/url_normalizer.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/turning_ring.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/downloads/domain/entities/download_status.h"
#include "features/downloads/domain/repositories/download_progress_source.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"

#include <QCoroSignal>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// The addresses by which an entry is recognised among the downloads and in the running extraction.
// Either may be missing; an entry with neither gives an empty list and so matches nothing.
QStringList sniffCandidateUrls(const UnifiedMediaItem& entry)
{
    QStringList urls;
    if (entry.downloadUrl)
        urls << *entry.downloadUrl;
    if (entry.pageUrl)
        urls << *entry.pageUrl;
    return urls;
}

// A centred message with an icon. The stretches of 1 above and 2 below put the block a third of
// the way down the free height. The labels take their object names from the view's, as in
// media_sniff_drm_title, and an empty text leaves out the second label.
QWidget* sniffMessageView(const QString& icon, const QString& title, const QString& text, const QString& name, QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName(name);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(8);
    column->addStretch(1);
    auto* glyph = new QLabel(view);
    glyph->setPixmap(AppIcon::icon(icon, view->palette().color(QPalette::PlaceholderText), 32).pixmap(32, 32));
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    QLabel* heading = wrappedBodyLabel(title, view);
    heading->setObjectName(name + QStringLiteral("_title"));
    heading->setAlignment(Qt::AlignCenter);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    if (!text.isEmpty()) {
        QLabel* body = wrappedBodyLabel(text, view);
        body->setObjectName(name + QStringLiteral("_text"));
        body->setAlignment(Qt::AlignCenter);
        column->addWidget(body);
    }
    column->addStretch(2);
    return view;
}

// The status box's ring while a download runs with a known share: the share of the circle done.
class SniffProgressRing : public QWidget {
public:
    // The share is fixed for the widget's life: a card with a new percentage is built with a new
    // ring. Values outside 0 to 1 are clamped, so the arc stays within one turn.
    SniffProgressRing(double progress, QWidget* parent) : QWidget(parent), m_progress(std::clamp(progress, 0.0, 1.0))
    {
        setObjectName(QStringLiteral("media_sniff_ring_progress"));
        setProperty("progress", m_progress);
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the 2 px pen, half of which falls outside the box it follows.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        QColor track = palette().color(QPalette::Link);
        track.setAlphaF(0.2f);
        p.setPen(QPen(track, 2));
        p.drawEllipse(box);
        QPen done(palette().color(QPalette::Link), 2);
        done.setCapStyle(Qt::RoundCap);
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. 90 *
        // 16 starts at the top and the minus sign turns clockwise: a share of 0.25 gives -1440,
        // which ends at three o'clock.
        p.setPen(done);
        // From twelve o'clock, the way the clock turns.
        p.drawArc(box, 90 * 16, -int(std::lround(m_progress * 360 * 16)));
    }

private:
    double m_progress;
};

// The text is set as plain text because a badge must show its words as they are. The one colour
// fills both places marked %1, the letters and the border.
QLabel* sniffBadge(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* badge = new QLabel(text, parent);
    badge->setTextFormat(Qt::PlainText);
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 6px; padding: 0 5px; }")
                             .arg(colour.name()));
    return badge;
}

} // namespace

// Builds the three views once and stacks them; later rebuilds switch between them and replace only
// the cards, the count and the summary. The connections come after the widgets, since rebuild()
// uses all of them.
MediaSniffPanel::MediaSniffPanel(ProviderContainer& container, MediaSniffPanelServices services, QWidget* parent)
    : QWidget(parent), m_container(container), m_services(std::move(services))
{
    setObjectName(QStringLiteral("media_sniff_panel"));
    setAutoFillBackground(true);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_drmView = sniffMessageView(QStringLiteral("lock"), l10n(QStringLiteral("browser.drmTitle")), l10n(QStringLiteral("browser.drmMessage")),
                                 QStringLiteral("media_sniff_drm"), this);
    m_waitingView = sniffMessageView(QStringLiteral("sensors"), l10n(QStringLiteral("browser.mediaSniffEnabled")),
                                     l10n(QStringLiteral("browser.mediaSniffFeedTip")), QStringLiteral("media_sniff_waiting"), this);

    m_listView = new QWidget(this);
    m_listView->setObjectName(QStringLiteral("media_sniff_list"));
    auto* column = new QVBoxLayout(m_listView);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    auto* sensor = new QLabel(m_listView);
    sensor->setPixmap(AppIcon::icon(QStringLiteral("sensors"), palette().color(QPalette::Link), 18).pixmap(18, 18));
    header->addWidget(sensor);
    auto* title = new QLabel(l10n(QStringLiteral("browser.mediaSniffTitle")), m_listView);
    title->setObjectName(QStringLiteral("media_sniff_title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title, 1);
    m_countBadge = sniffBadge(QString(), palette().color(QPalette::Link), m_listView);
    m_countBadge->setObjectName(QStringLiteral("media_sniff_count"));
    header->addWidget(m_countBadge);
    auto* close = new QToolButton(m_listView);
    close->setObjectName(QStringLiteral("media_sniff_close"));
    close->setAutoRaise(true);
    close->setIcon(AppIcon::icon(QStringLiteral("close"), palette().color(QPalette::WindowText), 16));
    close->setToolTip(l10n(QStringLiteral("common.close")));
    close->setAccessibleName(l10n(QStringLiteral("common.close")));
    // The button changes the shared open state and leaves the hiding to rebuild(), so the panel
    // and that state cannot disagree.
    connect(close, &QToolButton::clicked, this, [this] { m_container.read(sniffPanelOpenProvider).set(false); });
    header->addWidget(close);
    column->addLayout(header);
    auto* enabled = new QLabel(l10n(QStringLiteral("browser.mediaSniffEnabled")), m_listView);
    enabled->setObjectName(QStringLiteral("media_sniff_enabled"));
    column->addWidget(enabled);
    auto* scroll = new QScrollArea(m_listView);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* cardsHost = new QWidget(scroll);
    auto* cards = new QVBoxLayout(cardsHost);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(8);
    // The stretch takes the spare height, so a few cards stay together at the top.
    cards->addStretch(1);
    m_cards.emplace(cards);
    scroll->setWidget(cardsHost);
    column->addWidget(scroll, 1);
    m_downloadAll = new QPushButton(AppIcon::icon(QStringLiteral("download"), palette().color(QPalette::ButtonText), 16),
                                    l10n(QStringLiteral("browser.mediaSniffDownloadAll")), m_listView);
    m_downloadAll->setObjectName(QStringLiteral("media_sniff_download_all"));
    connect(m_downloadAll, &QPushButton::clicked, this, [this] { QCoro::connect(downloadAll(), this, [] {}); });
    column->addWidget(m_downloadAll);
    m_summary = wrappedBodyLabel(QString(), m_listView);
    m_summary->setObjectName(QStringLiteral("media_sniff_summary"));
    column->addWidget(m_summary);

    m_stack->addWidget(m_drmView);
    m_stack->addWidget(m_waitingView);
    m_stack->addWidget(m_listView);

    // Every input queues one rebuild; several changes in one turn of the loop rebuild once.
    const auto queue = [this] {
        // The flag falls before rebuild() runs, so a change that arrives during the rebuild queues
        // another one. The timer is bound to the panel and does not fire once the panel is gone.
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuild();
        });
    };
    // Opening and closing skip the queue: the panel appears or disappears in the same turn as the
    // change.
    connect(&m_container.read(sniffPanelOpenProvider), &ValueHolderBase::changed, this, [this] { rebuild(); });
    connect(&m_container.read(browserDrmDetectedProvider), &ValueHolderBase::changed, this, queue);
    connect(&m_container.read(unifiedMediaProvider), &UnifiedMediaNotifier::stateChanged, this, queue);
    if (m_services.extraction)
        connect(m_services.extraction.data(), &ExtractionNotifier::stateChanged, this, queue);
    if (m_services.watchDownloads)
        m_services.watchDownloads(this, queue);
    if (m_services.progress)
        connect(m_services.progress.data(), &DownloadProgressSource::changed, this, queue);
    // Brings the panel in line with the state it was created in, before the first change arrives.
    rebuild();
}

// A window 979 px wide gives a panel of 280, one of 980 gives 320.
int MediaSniffPanel::widthFor(int windowWidth) { return windowWidth < 980 ? 280 : 320; }

// Takes the width from the top-level window, not from the panel's own size. That lets resizeEvent
// call it: setting the same fixed width again changes nothing, so the resizes come to an end.
void MediaSniffPanel::syncWidth()
{
    if (QWidget* top = window())
        setFixedWidth(widthFor(top->width()));
}

void MediaSniffPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    syncWidth();
}

void MediaSniffPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncWidth();
}

// Turns an entry into what the download service is given, or nothing when the entry cannot be
// downloaded or has no usable address. Static and free of panel state, so downloadAll can go on
// calling it after the panel is gone.
std::optional<BrowserDownloadTarget> MediaSniffPanel::appDownloadTarget(const UnifiedMediaItem& entry,
                                                                        const std::optional<QString>& shownPage)
{
    if (entry.type == MediaItemType::undownloadable)
        return std::nullopt;
    const bool hls = entry.type == MediaItemType::hlsManifest;
    // The page's address goes out instead of the file's when it is a content page, and for an HLS
    // manifest also when it is a specific article page. A plain file found on an article page
    // therefore keeps its own address, with the article as its pageUrl.
    const bool usePage = entry.pageUrl && (BrowserDownloadTarget::isContentPage(*entry.pageUrl) ||
                                           (hls && BrowserDownloadTarget::isSpecificArticlePage(*entry.pageUrl)));
    const std::optional<QString> url = usePage ? entry.pageUrl : entry.downloadUrl;
    if (!url)
        return std::nullopt;
    BrowserDownloadTarget target;
    target.url = *url;
    // A file the page plays was found on the page shown: that page is its referer.
    target.pageUrl = entry.pageUrl ? *entry.pageUrl : shownPage && !shownPage->isEmpty() ? *shownPage : *url;
    target.title = entry.title;
    target.thumbnailUrl = entry.thumbnailUrl;
    // An HLS entry counts as direct media even when its page's address was chosen; for the other
    // types the flag is false exactly when the page is used.
    target.isDirectMedia = !usePage || hls;
    target.isHlsManifest = hls;
    return target;
}

// Finds the download that belongs to an entry by comparing normalized addresses: either of the
// entry's against the download's url or its sourceUrl. With several matches the highest id wins,
// so of 4 and 9 it is 9, whatever the order of the list. Gives nothing when no address of the
// entry survives normalizing.
std::optional<DownloadEntity> MediaSniffPanel::matchingDownload(const UnifiedMediaItem& entry, const DownloadList& downloads,
                                                                const DownloadProgressSource* progress)
{
    QStringList candidates;
    for (const QString& url : sniffCandidateUrls(entry)) {
        const QString normalized = UrlNormalizer::normalize(url);
        // An empty candidate would match a download whose own address also normalizes to nothing.
        if (!normalized.isEmpty())
            candidates << normalized;
    }
    if (candidates.isEmpty())
        return std::nullopt;
    std::optional<DownloadEntity> best;
    for (const DownloadEntity& download : downloads) {
        const QString url = UrlNormalizer::normalize(download.url);
        const QString source = download.sourceUrl.isEmpty() ? QString() : UrlNormalizer::normalize(download.sourceUrl);
        const bool matches = candidates.contains(url) || (!source.isEmpty() && candidates.contains(source));
        if (matches && (!best || download.id > best->id))
            best = download;
    }
    // The live numbers replace those of the copy taken from the list; its status and the other
    // fields stay as the list has them.
    if (best && progress)
        if (const std::optional<DownloadProgressSnapshot> live = progress->snapshotFor(best->id)) {
            best->downloadedBytes = live->downloadedBytes;
            best->totalBytes = live->totalBytes;
            best->speed = live->speed;
        }
    return best;
}

QString MediaSniffPanel::typeLabel(const UnifiedMediaItem& entry)
{
    switch (entry.type) {
    case MediaItemType::videoPageLink: return l10n(QStringLiteral("browser.mediaSniffVideo"));
    case MediaItemType::directMediaFile:
        // Any category other than audio is labelled as video.
        return l10n(entry.category == MediaCategory::audio ? QStringLiteral("browser.mediaSniffAudio") : QStringLiteral("browser.mediaSniffVideo"));
    case MediaItemType::hlsManifest: return QStringLiteral("HLS");
    case MediaItemType::streamingSignal: return l10n(QStringLiteral("browser.mediaSniffStream"));
    case MediaItemType::undownloadable: return l10n(QStringLiteral("browser.mediaSniffUnknown"));
    }
    return QString();
}

// Joins the total with the counts of signals and of direct files, and leaves out a count of zero.
// One page link, two files and one undownloadable entry give a total of 4, a signal count of 1 and
// a direct count of 2: the undownloadable entry is part of the total alone.
QString MediaSniffPanel::summaryText(const QList<UnifiedMediaItem>& shown)
{
    int signalCount = 0;
    int direct = 0;
    for (const UnifiedMediaItem& entry : shown) {
        signalCount += entry.type == MediaItemType::videoPageLink || entry.type == MediaItemType::streamingSignal ? 1 : 0;
        direct += entry.type == MediaItemType::directMediaFile || entry.type == MediaItemType::hlsManifest ? 1 : 0;
    }
    QString text = l10nArgs(QStringLiteral("browser.mediaSniffCount"), {QString::number(shown.size())});
    if (signalCount >= 1)
        text += QStringLiteral(" · ") + l10nPlural(QStringLiteral("browser.mediaSniffSignalCount"), signalCount,
                                                    {{QStringLiteral("count"), QString::number(signalCount)}});
    if (direct >= 1)
        text += QStringLiteral(" · ") + l10nPlural(QStringLiteral("browser.mediaSniffDirectCount"), direct,
                                                    {{QStringLiteral("count"), QString::number(direct)}});
    return text;
}

// True while the running extraction works on one of this entry's addresses. isExtracting is asked
// first, so an address still held in the state while nothing is extracted does not count.
bool MediaSniffPanel::isPreparing(const UnifiedMediaItem& entry) const
{
    if (!m_services.extraction)
        return false;
    const ExtractionState& state = m_services.extraction->state();
    if (!state.isExtracting)
        return false;
    for (const QString& url : sniffCandidateUrls(entry))
        if (UrlNormalizer::same(state.url, url))
            return true;
    return false;
}

// Brings the whole panel up to date with the present state. The order of the checks is the order
// of precedence: closed, then DRM, then nothing found, then the list. Since each case returns
// early, m_view and the visible page of the stack are set together in every branch that shows
// something.
void MediaSniffPanel::rebuild()
{
    const bool open = m_container.read(sniffPanelOpenProvider).value();
    // A closed panel does no further work. Its cards stay as they were and are compared afresh at
    // the next opening.
    if (!open) {
        m_view = View::hidden;
        hide();
        return;
    }
    show();
    // Detected DRM wins over entries already found: the message takes the place of the list.
    if (m_container.read(browserDrmDetectedProvider).value()) {
        m_view = View::drm;
        m_stack->setCurrentWidget(m_drmView);
        return;
    }
    const QList<UnifiedMediaItem> shown = m_container.read(unifiedMediaProvider).shownEntries();
    if (shown.isEmpty()) {
        m_view = View::waiting;
        m_stack->setCurrentWidget(m_waitingView);
        return;
    }
    m_view = View::list;
    m_stack->setCurrentWidget(m_listView);
    const QString count = l10nArgs(QStringLiteral("browser.mediaSniffCount"), {QString::number(shown.size())});
    m_countBadge->setText(QString::number(shown.size()));
    m_countBadge->setAccessibleName(count);
    // Fetched once for the pass, so all cards are matched against the same list.
    const DownloadList downloads = m_services.downloads ? m_services.downloads() : DownloadList();
    // The fallback of 1000 leads to the wider panel, 320 px.
    const int panelWidth = widthFor(window() ? window()->width() : 1000);
    QList<KeyedRows<Card>::Row> cards;
    cards.reserve(shown.size());
    QHash<QString, int> seen;
    for (const UnifiedMediaItem& entry : shown) {
        // Two entries of one address still get a card each.
        const int repeat = seen[entry.url]++;
        // Everything a card's look depends on goes into this value, because a difference left out
        // of it would not lead to a new card. The palette's key is there for theme changes: the
        // icons and badge colours are fixed when the card is built.
        cards.append({repeat == 0 ? entry.url : entry.url + u'#' + QString::number(repeat),
                      {entry, matchingDownload(entry, downloads, m_services.progress.data()), isPreparing(entry), panelWidth,
                       palette().cacheKey()}});
    }
    m_cards->apply(cards, [this](const Card& card) { return buildCard(card.entry, card.download); });
    // With a single entry its own button does the same.
    m_downloadAll->setVisible(shown.size() >= 2);
    m_summary->setText(summaryText(shown));
}

// Decides whether a card can stay. The fields are compared as they are, except for a running
// download, which is first reduced to what its card shows.
bool MediaSniffPanel::Card::operator==(const Card& other) const
{
    // A running download's card shows its percentage only: a new speed or byte count that leaves
    // it as it was keeps the card.
    const auto shown = [](std::optional<DownloadEntity> download) {
        if (download && download->status == DownloadStatus::downloading) {
            // At 41.2 % and 41.4 % both sides become 41 of 100 with speed 0 and compare equal;
            // 41.6 % becomes 42 and differs. The rounding must stay the same as that of the status
            // label in buildActions, or a changed label could go unnoticed. The lambda takes its
            // argument by value, so the stored download keeps its real numbers.
            const int percent = std::clamp(int(std::lround(download->progress() * 100)), 0, 100);
            download->downloadedBytes = percent;
            download->totalBytes = 100;
            download->speed = 0;
        }
        return download;
    };
    return entry.sameContent(other.entry) && preparing == other.preparing && panelWidth == other.panelWidth &&
           palette == other.palette && shown(download) == shown(other.download);
}

// Builds one card from top to bottom: type and size, picture, title, badges, actions. It is
// created without a parent and goes to the caller, which passes it on to the row list. Nothing in
// it is updated later except the picture, which arrives when it has been loaded.
QWidget* MediaSniffPanel::buildCard(const UnifiedMediaItem& entry, const std::optional<DownloadEntity>& download)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("media_sniff_card"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    const QColor muted = palette().color(QPalette::PlaceholderText);
    QString strip = typeLabel(entry);
    if (entry.size)
        strip += QStringLiteral(" · ") + leftToRightRun(FileUtils::formatBytes(*entry.size));
    auto* stripLabel = new QLabel(strip, card);
    stripLabel->setObjectName(QStringLiteral("media_sniff_card_strip"));
    stripLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(muted.name()));
    column->addWidget(stripLabel);

    const QString thumb = entry.thumbnailUrl.value_or(QString()).trimmed();
    const QUrl thumbUrl(thumb, QUrl::StrictMode);
    // A missing, malformed or other kind of address, such as data: or file:, gives a card without
    // a picture.
    if (thumbUrl.isValid() && (thumbUrl.scheme() == u"https" || thumbUrl.scheme() == u"http")) {
        auto* image = new QLabel(card);
        image->setObjectName(QStringLiteral("media_sniff_card_thumbnail"));
        image->setAlignment(Qt::AlignCenter);
        image->setMaximumHeight(140);
        // Hidden until there is a picture, so a slow or failed load leaves no gap in the card.
        image->hide();
        QPointer<QLabel> shownImage(image);
        widgetImageCache().load(thumb, DecodeBound{480, std::nullopt, false}, image, [shownImage](const QImage& decoded, const QString&) {
            // The card may have been replaced while the picture was loading; the pointer is null
            // then.
            if (!shownImage || decoded.isNull())
                return;
            // A hidden label may not have its final width yet, hence the lower bound of 120. The
            // height follows 16:9 up to 140: a width of 240 gives 135, while 260 would give 146
            // and is held at 140.
            const int width = std::max(120, shownImage->width());
            const int height = std::min(140, width * 9 / 16);
            // Scaled to cover the whole area, then cut to it from the top left corner, so what
            // overhangs is lost at the right or at the bottom.
            const QImage cropped = decoded.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                       .copy(0, 0, width, height);
            shownImage->setPixmap(QPixmap::fromImage(cropped));
            shownImage->setFixedHeight(height);
            shownImage->show();
        });
        column->addWidget(image);
    }

    // The page names its media: what it wrote is shown, never read as markup. At most two lines, as
    // far apart as the body style's line height.
    SpacedLabel* title = wrappedBodyLabel(QString(), card);
    title->setObjectName(QStringLiteral("media_sniff_card_title"));
    title->setMaxLines(2);
    const QFontMetrics metrics(title->font());
    // The room is that of two lines less 20 px: a 320 px panel gives (320 - 40) * 2 - 20 = 540, a
    // 280 px one gives 460. This depends on the panel's width, which is why Card carries it too.
    // The tooltip keeps the whole title.
    title->setText(metrics.elidedText(entry.title, Qt::ElideRight, (widthFor(window() ? window()->width() : 1000) - 40) * 2 - 20));
    title->setToolTip(entry.title);
    // A page's title is often Latin inside an Arabic screen: it starts at the screen's reading start.
    followLayoutDirection(title);
    column->addWidget(title);

    // The row needs a known platform or a MIME type. Without either it would hold little more than
    // the type, which the strip at the top already names.
    if (entry.platform != VideoPlatform::unknown || entry.mimeType) {
        auto* badges = new QHBoxLayout;
        badges->setSpacing(4);
        if (entry.platform != VideoPlatform::unknown) {
            const QString name = videoPlatformName(entry.platform);
            badges->addWidget(sniffBadge(name, QColor::fromRgb(PlatformStyleHelper::getColorForPlatform(name)), card));
        }
        // Only a definite yes earns this badge.
        if (entry.supportsRanges == true) {
            QLabel* fast = sniffBadge(l10n(QStringLiteral("browser.mediaSniffFast")), QColor(0x15, 0x80, 0x3D), card);
            fast->setObjectName(QStringLiteral("media_sniff_card_fast"));
            badges->addWidget(fast);
        }
        badges->addWidget(sniffBadge(typeLabel(entry), muted, card));
        badges->addStretch(1);
        column->addLayout(badges);
    }
    column->addWidget(buildActions(entry, download, card));
    return card;
}

// Chooses the controls by state, in this order: being prepared, not downloaded, completed, failed,
// and everything else as a ring with a status. Each case but the last returns its own row. The
// handlers capture copies, because the references passed in do not outlive the rebuild, and they
// check the panel and the service before calling.
QWidget* MediaSniffPanel::buildActions(const UnifiedMediaItem& entry, const std::optional<DownloadEntity>& download, QWidget* parent)
{
    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("media_sniff_card_actions"));
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QColor ink = palette().color(QPalette::ButtonText);
    QPointer<MediaSniffPanel> self(this);
    // Comes before the download is looked at: an entry being fetched again shows the disabled
    // button and not the play or retry button of its earlier download.
    if (isPreparing(entry)) {
        auto* button = new QPushButton(l10n(QStringLiteral("youtubeSearch.preparing")), area);
        button->setObjectName(QStringLiteral("media_sniff_preparing"));
        button->setEnabled(false);
        auto* ring = new TurningRing(2, 2, button);
        // Placed by hand inside the button, which has no layout of its own.
        ring->setGeometry(6, 6, 14, 14);
        row->addWidget(button, 1);
        return area;
    }
    if (!download) {
        // Entries that are a page or a stream signal get a different icon from those with a file
        // or manifest.
        const bool sparkle = entry.type == MediaItemType::videoPageLink || entry.type == MediaItemType::streamingSignal;
        auto* button = new QPushButton(AppIcon::icon(sparkle ? QStringLiteral("auto_awesome") : QStringLiteral("download"), ink, 16),
                                       l10n(QStringLiteral("browser.mediaSniffDownload")), area);
        button->setObjectName(QStringLiteral("media_sniff_download"));
        connect(button, &QPushButton::clicked, this, [self, entry] {
            if (self)
                self->downloadItem(entry);
        });
        row->addWidget(button, 1);
        return area;
    }
    const DownloadEntity found = *download;
    if (found.status == DownloadStatus::completed) {
        auto* play = new QPushButton(AppIcon::icon(QStringLiteral("play_arrow"), ink, 16), l10n(QStringLiteral("youtubeSearch.play")), area);
        play->setObjectName(QStringLiteral("media_sniff_play"));
        connect(play, &QPushButton::clicked, this, [self, found] {
            if (self && self->m_services.openPlayer)
                self->m_services.openPlayer(self, found);
        });
        auto* folder = new QToolButton(area);
        folder->setObjectName(QStringLiteral("media_sniff_open_folder"));
        folder->setIcon(AppIcon::icon(QStringLiteral("folder_open"), ink, 16));
        folder->setToolTip(l10n(QStringLiteral("youtubeSearch.openFolder")));
        folder->setAccessibleName(folder->toolTip());
        connect(folder, &QToolButton::clicked, this, [self, found] {
            if (self && self->m_services.openFolder)
                self->m_services.openFolder(self, found);
        });
        auto* again = new QToolButton(area);
        again->setObjectName(QStringLiteral("media_sniff_download_again"));
        again->setIcon(AppIcon::icon(QStringLiteral("download"), ink, 16));
        again->setToolTip(l10n(QStringLiteral("browser.mediaSniffDownload")));
        again->setAccessibleName(again->toolTip());
        // A finished download can be started again; it takes the same path as a first one.
        connect(again, &QToolButton::clicked, this, [self, entry] {
            if (self)
                self->downloadItem(entry);
        });
        row->addWidget(play, 1);
        row->addWidget(folder);
        row->addWidget(again);
        return area;
    }
    if (found.status == DownloadStatus::failed) {
        auto* retry = new QPushButton(AppIcon::icon(QStringLiteral("refresh"), ink, 16), l10n(QStringLiteral("youtubeSearch.retry")), area);
        retry->setObjectName(QStringLiteral("media_sniff_retry"));
        // The id is enough for a retry, so the handler does not carry the whole download.
        const qint64 id = found.id;
        connect(retry, &QPushButton::clicked, this, [self, id] {
            if (self && self->m_services.retry)
                self->m_services.retry(id);
        });
        row->addWidget(retry, 1);
        return area;
    }
    const bool downloading = found.status == DownloadStatus::downloading;
    // In any other status the progress counts as 0, which selects the turning ring below.
    const double progress = downloading ? found.progress() : 0.0;
    // A share is drawn once there is one; before that, and in every other status, the ring turns.
    if (downloading && progress > 0) {
        row->addWidget(new SniffProgressRing(progress, area));
    } else {
        auto* ring = new TurningRing(2, 2, area);
        ring->setObjectName(QStringLiteral("media_sniff_ring_turning"));
        ring->setFixedSize(16, 16);
        row->addWidget(ring);
    }
    auto* status = new QLabel(area);
    status->setObjectName(QStringLiteral("media_sniff_status"));
    // A share of 0.456 reads as 46%. Other statuses, such as waiting ones, show their translated
    // name instead.
    if (downloading)
        status->setText(QString::number(std::clamp(int(std::lround(progress * 100)), 0, 100)) + u'%');
    else
        status->setText(l10n(displayLabelKey(found.status)));
    row->addWidget(status, 1);
    return area;
}

// The shown page is read at the click and not when the card was built, so the referer fits the
// page open now. The result of the handover is not used here.
void MediaSniffPanel::downloadItem(const UnifiedMediaItem& entry)
{
    const std::optional<BrowserDownloadTarget> target =
        appDownloadTarget(entry, m_container.read(browserPageUrlProvider).value());
    if (!target || !m_services.onDownloadTarget)
        return;
    QCoro::connect(m_services.onDownloadTarget(*target), this, [](bool) {});
}

// Hands the shown entries over one after another, waiting for each extraction to settle before the
// next begins. The panel may be destroyed at any co_await, so what the loop needs is copied into
// locals first and members are touched only through self. It stops at the first handover that is
// refused and at the first extraction that ends in an error.
QCoro::Task<> MediaSniffPanel::downloadAll()
{
    // A second click during a run does nothing.
    if (m_downloadingAll || !m_services.onDownloadTarget)
        co_return;
    m_downloadingAll = true;
    QPointer<MediaSniffPanel> self(this);
    // The list is fixed here: entries found during the run are not included.
    const QList<UnifiedMediaItem> entries = m_container.read(unifiedMediaProvider).shownEntries();
    const std::optional<QString> shownPage = m_container.read(browserPageUrlProvider).value();
    const auto handOver = m_services.onDownloadTarget;
    const QPointer<ExtractionNotifier> extraction = m_services.extraction;
    QSet<QString> handed;
    for (const UnifiedMediaItem& entry : entries) {
        const std::optional<BrowserDownloadTarget> target =
            appDownloadTarget(entry, shownPage);
        // Several entries can lead to one address, as two manifests on the same article page do;
        // it is handed over once. Entries without a target are passed over and do not end the run.
        if (!target || handed.contains(target->url))
            continue;
        handed.insert(target->url);
        auto started = handOver(*target);
        const bool ok = co_await started;
        if (!ok || !self)
            break;
        // Nothing to wait for when the handover left no extraction busy, so the next entry follows
        // at once.
        if (!extraction || !extraction->state().isBusy())
            continue;
        bool failed = false;
        // The state changes several times during an extraction. Each change is awaited in turn
        // until one is no longer busy, and that one tells whether the extraction failed.
        while (self && extraction && extraction->state().isBusy()) {
            auto next = qCoro(extraction.data(), &ExtractionNotifier::stateChanged);
            const ExtractionState state = co_await next;
            if (!state.isBusy()) {
                failed = state.error.has_value();
                break;
            }
        }
        // The wait can also end because the panel or the notifier is gone; the remaining entries
        // are dropped then.
        if (!self || !extraction || failed)
            break;
    }
    // All ways out of the loop lead here, so a run that stopped early does not block the next
    // click.
    if (self)
        self->m_downloadingAll = false;
}

} // namespace tarvo

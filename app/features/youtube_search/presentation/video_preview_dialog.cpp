/*
 * Previews one search result in a dialog with a player area, and draws placeholder rows for a
 * result list that is still loading. The player area opens with a spinner while startPlayer()
 * waits for a web view factory; then either the watch page loads beneath the spinner or a browser
 * button takes its place, and m_state records which. The address to load comes from videoId(),
 * which reduces several link forms to one id, and previewUrl(), which builds the watch page from
 * it. The wait can outlast the dialog, so startPlayer() checks that the dialog still exists before
 * it touches a member again.
 */
#include "features/youtube_search/presentation/video_preview_dialog.h"

#include "core/l10n/localization.h"
#include "core/services/web_view_environment.h"
#include "core/services/web_view_environment_service.h"
#include "core/services/web_view_factory.h"
#include "core/utils/url_parsing.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_scheme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/shimmer.h"
#include "core/widgets/turning_ring.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Accepts exactly 11 characters out of letters, digits, '-' and '_': "abcdefghijk" passes,
// "playlist" does not. videoId() puts each candidate through this test, whether it comes from the
// id field, the query or the path.
bool isYoutubeVideoId(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    return pattern.match(text).hasMatch();
}

// A start that throws and a service left without an environment both end as a null factory, so
// startPlayer() has a single case to handle: null means the browser button.
QCoro::Task<WebViewFactory*> sharedFactoryOf(WebViewEnvironmentService& environments)
{
    try {
        QCoro::Task<> opening = environments.init();
        co_await opening;
    } catch (...) {
        co_return nullptr;
    }
    const std::shared_ptr<WebViewEnvironment> environment = environments.environment();
    co_return environment ? environment->viewFactory() : nullptr;
}

} // namespace

VideoPreviewDialog::WebViews VideoPreviewDialog::sharedWebViews(WebViewEnvironmentService& environments)
{
    // The lambda only starts sharedFactoryOf() and is no coroutine itself. A coroutine lambda
    // would read its capture through the std::function stored in the dialog, which can be gone
    // before the wait ends. The service is held by plain pointer and must outlive both the
    // returned function and a running wait.
    return [shared = &environments] { return sharedFactoryOf(*shared); };
}

std::optional<QString> VideoPreviewDialog::videoId(const YouTubeSearchResult& video)
{
    // A valid id field wins and the address is not looked at; an empty or malformed id falls
    // through to the address.
    const QString id = video.id.trimmed();
    if (isYoutubeVideoId(id))
        return id;
    const QUrl url(video.url.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (host.contains(QLatin1String("youtu.be"))) {
        if (!segments.isEmpty() && isYoutubeVideoId(segments.first()))
            return segments.first();
        return std::nullopt;
    }
    if (!host.contains(QLatin1String("youtube.com")))
        return std::nullopt;
    const QUrlQuery query(url);
    // An invalid v does not end the search; the path is still tried below.
    if (query.hasQueryItem(QStringLiteral("v"))) {
        const QString v = query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
        if (isYoutubeVideoId(v))
            return v;
    }
    // For "/shorts/abcdefghijk" the marker is at 0 and the id at 1. When the marker is the last
    // segment, as in "/shorts", the bound check moves on to the next marker instead of reading
    // past the list.
    for (const QString& marker : {QStringLiteral("embed"), QStringLiteral("shorts")}) {
        const qsizetype at = segments.indexOf(marker);
        if (at < 0 || at + 1 >= segments.size())
            continue;
        // The first marker followed by a segment decides, valid or not.
        if (isYoutubeVideoId(segments.at(at + 1)))
            return segments.at(at + 1);
        return std::nullopt;
    }
    return std::nullopt;
}

WebViewOptions VideoPreviewDialog::webViewOptions()
{
    // A desktop browser's agent gets the full watch page, whose player starts by itself; the page
    // opens no window of its own (one it asks for is refused anyway: the preview is one view).
    return WebViewOptions{.userAgent = QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
                                                      "like Gecko) Chrome/134.0.0.0 Safari/537.36"),
                          .mediaAutoplay = true,
                          .fullScreenFromFrames = true,
                          .scriptsOpenWindows = false};
}

QString VideoPreviewDialog::previewUrl(const YouTubeSearchResult& video)
{
    // Embed and shorts addresses also become watch pages here, since only their id is kept.
    if (const std::optional<QString> id = videoId(video))
        return QStringLiteral("https://www.youtube.com/watch?v=") + *id;
    return video.url;
}

VideoPreviewDialog::VideoPreviewDialog(Inputs inputs, QWidget* parent) : DismissibleDialog(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("video-preview-dialog"));
    setWindowTitle(m_inputs.video.title);
    setMaximumWidth(780);
    resize(780, 600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(10);

    m_player = new QWidget(this);
    m_player->setObjectName(QStringLiteral("video-preview-player"));
    m_player->setAutoFillBackground(true);
    QPalette black = m_player->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_player->setPalette(black);
    // Integer arithmetic gives 438 (438.75 cut off), the 16:9 height for a player at the dialog's
    // full width of 780.
    m_player->setMinimumHeight(780 * 9 / 16);
    m_playerStack = new QStackedLayout(m_player);
    // All layers stay visible at once, so the spinner can lie over a page that is loading; the
    // default mode would show just one of them.
    m_playerStack->setStackingMode(QStackedLayout::StackAll);
    m_spinner = new QWidget(m_player);
    auto* spinnerLine = new QHBoxLayout(m_spinner);
    // Small and white, on the player's black.
    auto* ring = new TurningRing(2.5, 2, m_spinner);
    ring->setObjectName(QStringLiteral("video-preview-spinner"));
    ring->setColor(Qt::white);
    ring->setFixedSize(24, 24);
    spinnerLine->addWidget(ring, 0, Qt::AlignCenter);
    // The spinner's widget covers the whole player, so the mouse has to pass through it to reach
    // the page below.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_playerStack->addWidget(m_spinner);
    column->addWidget(m_player);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(16, 0, 16, 0);
    // Two lines at most, the last cut with an ellipsis, in the label's own font where it is cut.
    auto* title = new ElidedLabel(m_inputs.video.title, 2, this);
    title->setObjectName(QStringLiteral("video-preview-title"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    texts->addWidget(title);
    if (m_inputs.video.channel && !m_inputs.video.channel->isEmpty()) {
        auto* channel = new OneLineLabel(*m_inputs.video.channel, this);
        channel->setObjectName(QStringLiteral("video-preview-channel"));
        // It starts where the screen's language starts its lines, whichever way its own text runs.
        channel->setAlignment(Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft)
                              | Qt::AlignVCenter);
        texts->addWidget(channel);
    }
    column->addLayout(texts);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(16, 0, 16, 0);
    auto* browser = new QPushButton(l10n(QStringLiteral("youtubeSearch.openInBrowser")), this);
    browser->setObjectName(QStringLiteral("video-preview-open-browser"));
    browser->setFlat(true);
    // Push buttons in a QDialog are auto-default, so Enter could press one that nobody chose. The
    // other buttons of this dialog switch it off too.
    browser->setAutoDefault(false);
    connect(browser, &QPushButton::clicked, this, [this] { openInBrowser(); });
    actions->addWidget(browser);
    actions->addStretch();
    auto* close = new QPushButton(l10n(QStringLiteral("common.close")), this);
    close->setObjectName(QStringLiteral("video-preview-close"));
    close->setFlat(true);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(close);
    const AppColorScheme scheme = AppTheme::installed().scheme;
    const QColor onAccent = QColor::fromRgb(scheme.onPrimary);
    auto* download = new QPushButton(AppIcon::icon(QStringLiteral("file_download"), onAccent, 18),
                                     l10n(QStringLiteral("youtubeSearch.download")), this);
    download->setObjectName(QStringLiteral("video-preview-download"));
    download->setStyleSheet(QStringLiteral("QPushButton#video-preview-download { background: %1; color: %2; border: none; border-radius: 8px;"
                                           " padding: 8px 16px; font-weight: 600; }"
                                           "QPushButton#video-preview-download:hover { background: %3; }")
                                .arg(QColor::fromRgb(scheme.primary).name(), onAccent.name(), QColor::fromRgb(scheme.primary).darker(115).name()));
    download->setAutoDefault(false);
    connect(download, &QPushButton::clicked, this, [this] {
        // Closed first, then the caller's download: its sheet or snack bar shows over the screen.
        const std::function<void()> onDownload = m_inputs.onDownload;
        // open() sets WA_DeleteOnClose, so accepting may start the dialog's deletion. The callback
        // therefore runs from the local copy, and no member is read after this call.
        accept();
        if (onDownload)
            onDownload();
    });
    actions->addWidget(download);
    column->addLayout(actions);

    // This has to stay last: the coroutine runs at once up to its first real wait. Without a
    // webViews function it never waits, so showFallback() runs inside the constructor, and
    // playerStateChanged is emitted before a caller can connect. Callers should read playerState()
    // first.
    QCoro::connect(startPlayer(), this, [] {});
}

QCoro::Task<> VideoPreviewDialog::startPlayer()
{
    QPointer<VideoPreviewDialog> self(this);
    WebViewFactory* factory = nullptr;
    if (m_inputs.webViews) {
        QCoro::Task<WebViewFactory*> waiting = m_inputs.webViews();
        factory = co_await waiting;
    }
    // The dialog may have been closed and deleted during the wait; m_inputs below would then be
    // freed memory.
    if (!self)
        co_return;
    // Only web pages are shown in the player; anything else is left to the browser button.
    if (factory && url::isWebAddress(QUrl(previewUrl(m_inputs.video))))
        showWebView(*factory);
    else
        showFallback();
}

void VideoPreviewDialog::showWebView(WebViewFactory& factory)
{
    m_view = factory.createView(m_player, webViewOptions());
    m_view->setObjectName(QStringLiteral("video-preview-web-view"));
    m_playerStack->insertWidget(0, m_view);
    m_spinner->raise();
    QPointer<VideoPreviewDialog> self(this);
    // Connected before load() so that no end of loading is missed. The success flag is ignored: a
    // failed load takes the spinner away as well.
    connect(m_view->page(), &WebPage::loadFinished, this, [this](bool) { setPageLoading(false); });
    m_state = PlayerState::webView;
    m_view->page()->load(QUrl(previewUrl(m_inputs.video)));
    m_view->show();
    Q_EMIT playerStateChanged();
}

void VideoPreviewDialog::showFallback()
{
    m_spinner->hide();
    auto* holder = new QWidget(m_player);
    auto* line = new QHBoxLayout(holder);
    const AppColorScheme scheme = AppTheme::installed().scheme;
    const QColor onAccent = QColor::fromRgb(scheme.onPrimary);
    auto* open = new QPushButton(AppIcon::icon(QStringLiteral("open_in_new"), onAccent, 18),
                                 l10n(QStringLiteral("youtubeSearch.openInBrowser")), holder);
    open->setObjectName(QStringLiteral("video-preview-fallback"));
    open->setStyleSheet(QStringLiteral("QPushButton#video-preview-fallback { background: %1; color: %2; border: none; border-radius: 8px;"
                                       " padding: 10px 18px; font-weight: 600; }"
                                       "QPushButton#video-preview-fallback:hover { background: %3; }")
                            .arg(QColor::fromRgb(scheme.primary).name(), onAccent.name(), QColor::fromRgb(scheme.primary).darker(115).name()));
    open->setAutoDefault(false);
    connect(open, &QPushButton::clicked, this, [this] { openInBrowser(); });
    line->addWidget(open, 0, Qt::AlignCenter);
    m_playerStack->addWidget(holder);
    // With all layers visible, making the holder current is what raises it to the top, where the
    // button can be clicked.
    m_playerStack->setCurrentWidget(holder);
    holder->show();
    m_state = PlayerState::fallback;
    Q_EMIT playerStateChanged();
}

// m_pageLoading starts as true and the one caller passes false, so the signal is emitted at most
// once, for the first load that ends while the dialog is visible. Later navigation in the page
// does not bring the spinner back.
void VideoPreviewDialog::setPageLoading(bool loading)
{
    if (m_pageLoading == loading || !isVisible())
        return;
    m_pageLoading = loading;
    m_spinner->setVisible(loading);
    Q_EMIT pageLoadingChanged(loading);
}

// Opens the result's own address, not the one previewUrl() builds, and does nothing when that is
// not a web address.
void VideoPreviewDialog::openInBrowser() const
{
    const QUrl url(m_inputs.video.url.trimmed(), QUrl::StrictMode);
    if (url::isWebAddress(url))
        QDesktopServices::openUrl(url);
}

// Returns at once, as show() does not block. The pointer is good only until the dialog closes, so
// a caller that keeps it needs a QPointer.
VideoPreviewDialog* VideoPreviewDialog::open(QWidget* context, Inputs inputs)
{
    auto* dialog = new VideoPreviewDialog(std::move(inputs), context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->show();
    return dialog;
}

namespace {

// The row's height is fixed because the skeleton computes its total from kRowHeight. The text
// column has no spacing of its own; the explicit gaps set it, and the stretch takes what is left.
QWidget* searchSkeletonRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setFixedHeight(YouTubeSearchSkeleton::kRowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    line->addWidget(new SkeletonBox(160, 90, 8, row), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(0, 4, 0, 0);
    column->addWidget(new SkeletonLine(std::nullopt, 14, row));
    column->addSpacing(6);
    column->addWidget(new SkeletonLine(200, 14, row));
    column->addSpacing(10);
    column->addWidget(new SkeletonLine(130, 11, row));
    column->addSpacing(6);
    column->addWidget(new SkeletonLine(170, 11, row));
    column->addStretch();
    line->addLayout(column, 1);
    return row;
}

} // namespace

YouTubeSearchSkeleton::YouTubeSearchSkeleton(int itemCount, bool inlineRows, QWidget* parent)
    : QWidget(parent), m_count(std::max(0, itemCount))
{
    setObjectName(QStringLiteral("youtube-search-skeleton"));
    setAccessibleName(l10n(QStringLiteral("common.loading")));
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowSpacing);
    for (int i = 0; i < m_count; ++i)
        column->addWidget(searchSkeletonRow(rows));
    if (!inlineRows)
        column->addStretch();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Shimmer(rows, 1500, this));
    // Four rows give 4 * 90 + 3 * 12 = 396. Zero is handled apart because the formula would give
    // -12; a negative itemCount has already become 0.
    const int height = m_count == 0 ? 0 : m_count * kRowHeight + (m_count - 1) * kRowSpacing;
    if (inlineRows)
        setFixedHeight(height);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

} // namespace tarvo

#include "features/player/presentation/screens/player_screens_impl.h"

#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/theme/desktop_appearance.h"
#include "core/process/process_helper.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/fade_slide.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "core/navigation/full_page_navigator.h"
#include "core/navigation/navigation_notifier.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "core/providers/provider_container.h"
#include "core/utils/file_utils.h"
#include "features/player/presentation/playback_core_impl.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/screens/audio_player_screen/audio_player_screen.h"
#include "features/player/presentation/screens/image_viewer_screen.h"
#include "features/player/presentation/screens/keyboard_shortcuts_dialog.h"
#include "features/player/presentation/screens/video_player_screen.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileInfo>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>
#include <QTimer>

#include <algorithm>

namespace tarvo {

namespace {

bool isMediaFile(const QString& name)
{
    return FileUtils::isVideoFile(name) || FileUtils::isAudioFile(name);
}

// Where a notice of an open that failed shows: the window in front, else the first one shown.
QWidget* noticeWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->isWindow())
            return top;
    return nullptr;
}

bool playableMedia(const DownloadEntity& download)
{
    return download.status == DownloadStatus::completed && isMediaFile(download.filename);
}

} // namespace

CornerGrowthCurtain::CornerGrowthCurtain(QWidget* host, QPixmap page, QPixmap backdrop, QPoint backdropOffset, bool leaving)
    : QWidget(host), m_page(std::move(page)), m_backdrop(std::move(backdrop)), m_backdropOffset(backdropOffset), m_leaving(leaving),
      m_run(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("player_screen_corner_growth"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(host->rect());
    m_run->setDuration(leaving ? kLeaveMs : kEnterMs);
    m_run->setEasingCurve(leaving ? QEasingCurve::InCubic : QEasingCurve::OutCubic);
    m_run->setStartValue(leaving ? 1.0 : 0.0);
    m_run->setEndValue(leaving ? 0.0 : 1.0);
    m_shown = m_run->startValue().toDouble();
    connect(m_run, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        update();
    });
    // Gone once it has run: the live page (or the shell under a closed one) is what stays.
    connect(m_run, &QVariantAnimation::finished, this, &QObject::deleteLater);
    show();
    raise();
    m_run->start();
}

void CornerGrowthCurtain::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Coming in, the shell as it was stands in for what the live page already covers.
    if (!m_leaving && !m_backdrop.isNull()) {
        const qreal ratio = m_backdrop.devicePixelRatio();
        painter.drawPixmap(QRectF(rect()), m_backdrop, QRectF(QPointF(m_backdropOffset) * ratio, QSizeF(size()) * ratio));
    }
    const double scale = kFromScale + (1.0 - kFromScale) * m_shown;
    const QSizeF grown = QSizeF(size()) * scale;
    painter.setOpacity(std::clamp(m_shown, 0.0, 1.0));
    painter.drawPixmap(QRectF(QPointF(width() - grown.width(), height() - grown.height()), grown), m_page, QRectF(m_page.rect()));
}

void CornerGrowthCurtain::enter(QWidget* page, const QPixmap& windowBefore)
{
    QWidget* host = page ? page->parentWidget() : nullptr;
    if (!host || DesktopAppearance::instance().animationsDisabled())
        return;
    // A picture of another window (the page went elsewhere) would show the wrong backdrop.
    if (windowBefore.isNull() || windowBefore.deviceIndependentSize().toSize() != host->window()->size())
        return;
    if (page->layout())
        page->layout()->activate();
    const QPoint offset = host->mapTo(host->window(), QPoint(0, 0));
    new CornerGrowthCurtain(host, page->grab(), windowBefore, offset, false);
}

void CornerGrowthCurtain::leave(QWidget* page)
{
    QWidget* host = page ? page->parentWidget() : nullptr;
    // A page that has faded itself out (handing its player over) has nothing left to show.
    if (!host || !page->isVisible() || page->graphicsEffect() || DesktopAppearance::instance().animationsDisabled())
        return;
    // A page that another has already covered (the next item of a queue) leaves under it, unseen.
    for (QObject* sibling : host->children()) {
        auto* other = qobject_cast<FullPlayerScreen*>(sibling);
        if (other && other != page && other->isVisible())
            return;
    }
    new CornerGrowthCurtain(host, page->grab(), QPixmap(), QPoint(), true);
}

PlayerScreensImpl::PlayerScreensImpl(ProviderContainer& container, QObject* parent) : QObject(parent), m_container(container) {}

std::pair<QList<DownloadEntity>, int> PlayerScreensImpl::queueSeed(const DownloadEntity& download, const QList<DownloadEntity>& siblings)
{
    QList<DownloadEntity> queue;
    int start = -1;
    for (const DownloadEntity& item : siblings) {
        if (!playableMedia(item))
            continue;
        if (item.id == download.id)
            start = int(queue.size());
        queue << item;
    }
    if (start < 0)
        return {QList<DownloadEntity>{download}, 0};
    return {queue, start};
}

QList<DownloadEntity> PlayerScreensImpl::galleryCarousel(const DownloadEntity& download, const QList<DownloadEntity>& siblings)
{
    if (!download.isGalleryDlDownload())
        return {};
    QList<DownloadEntity> images;
    for (const DownloadEntity& item : siblings)
        if (item.url == download.url && item.isGalleryDlDownload() && item.status == DownloadStatus::completed &&
            FileUtils::isImageFile(item.filename))
            images << item;
    std::sort(images.begin(), images.end(), [](const DownloadEntity& a, const DownloadEntity& b) { return a.filename < b.filename; });
    return images.size() >= 2 ? images : QList<DownloadEntity>{};
}

bool PlayerScreensImpl::destinationAllowsRightPanel(int destination)
{
    return destination == 0 || (destination >= 4 && destination <= 999) || destination == 1018;
}

PlayerScreenHooks PlayerScreensImpl::hooksFor(std::shared_ptr<QPointer<FullPlayerScreen>> screen)
{
    PlayerScreenHooks hooks;
    // Fullscreen is the screen's own window's, whichever window is active; before the page is
    // placed in its window, the one in front stands for it.
    const auto windowOf = [screen]() -> QWidget* {
        QWidget* page = screen->data();
        if (page && page->window() != page)
            return page->window();
        return noticeWindow();
    };
    hooks.readFullscreen = [windowOf] {
        const QWidget* window = windowOf();
        return window && window->isFullScreen();
    };
    hooks.setFullscreen = [windowOf](bool on) -> QCoro::Task<bool> {
        QWidget* window = windowOf();
        if (!window)
            co_return false;
        if (on)
            window->showFullScreen();
        else
            window->showNormal();
        co_return window->isFullScreen();
    };
    QPointer<PlayerScreensImpl> self(this);
    hooks.openQueueItem = [self](DownloadEntity item) {
        if (!self)
            return;
        PlayerScreenLaunch launch;
        launch.download = item;
        launch.autoPlay = true;
        const bool video = FileUtils::isVideoFile(item.filename);
        if (video || FileUtils::isAudioFile(item.filename)) {
            QCoro::Task<std::optional<PlayerHandoffResult>> opening = self->openScreen(std::move(launch), video, true);
            Q_UNUSED(opening);
        }
    };
    hooks.showShortcuts = [](QWidget* over) {
        auto* dialog = new KeyboardShortcutsDialog(over);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    };
    return hooks;
}

QCoro::Task<std::optional<PlayerHandoffResult>> PlayerScreensImpl::openScreen(PlayerScreenLaunch launch, bool video, bool queueStep)
{
    auto screen = std::make_shared<QPointer<FullPlayerScreen>>();
    PlayerScreenHooks hooks = hooksFor(screen);
    // A queue step opens the next screen and then closes this one: a screen of the same kind only
    // takes this one's place (a queue watched in fullscreen stays fullscreen), a screen of the other
    // kind follows a full close, and an item that is neither leaves the stopped player on screen.
    auto openNext = hooks.openQueueItem;
    hooks.openQueueItem = [openNext, screen, video](DownloadEntity item) {
        QPointer<FullPlayerScreen> current = *screen;
        const bool nextVideo = FileUtils::isVideoFile(item.filename);
        if (!nextVideo && !FileUtils::isAudioFile(item.filename))
            return;
        const bool replaces = nextVideo == video;
        // Replaced, a page leaves under the next one's transition, not with its own.
        if (current && replaces)
            current->setProperty("pageRouteLeaves", false);
        if (openNext)
            openNext(std::move(item));
        if (current)
            QTimer::singleShot(0, current.data(), [current, replaces] {
                if (current) {
                    QCoro::Task<> closing = replaces ? current->closeForReplacement() : current->closeScreen();
                    Q_UNUSED(closing);
                }
            });
    };
    const bool grows = launch.growFromCorner && !DesktopAppearance::instance().animationsDisabled();
    // The window as it is before the page covers it, for the page to grow over.
    const QPixmap before = grows && noticeWindow() ? noticeWindow()->grab() : QPixmap();
    FullPlayerScreen* page = nullptr;
    if (video)
        page = new VideoPlayerScreen(m_container, std::move(launch), std::move(hooks));
    else
        page = new AudioPlayerScreen(m_container, std::move(launch), std::move(hooks));
    *screen = page;
    m_container.read(fullPageNavigatorProvider).push(page);
    // The next item of the queue replaces this screen with the page transition.
    if (queueStep) {
        pageRouteTransition(page);
        leaveWithPageRoute(page);
    }
    if (grows)
        CornerGrowthCurtain::enter(page, before);
    Q_EMIT pageOpened(page);
    page->setFocus(Qt::OtherFocusReason);
    // Told while the page is still up: it goes back to the corner it came from.
    if (grows)
        connect(page, &FullPlayerScreen::finished, page, [page] { CornerGrowthCurtain::leave(page); });
    const std::optional<PlayerHandoffResult> result = co_await qCoro(page, &FullPlayerScreen::finished);
    co_return result;
}

QCoro::Task<std::optional<PlayerHandoffResult>> PlayerScreensImpl::openVideoPlayerScreen(PlayerScreenLaunch launch)
{
    QCoro::Task<std::optional<PlayerHandoffResult>> opening = openScreen(std::move(launch), true);
    co_return co_await opening;
}

QCoro::Task<std::optional<PlayerHandoffResult>> PlayerScreensImpl::openAudioPlayerScreen(PlayerScreenLaunch launch)
{
    QCoro::Task<std::optional<PlayerHandoffResult>> opening = openScreen(std::move(launch), false);
    co_return co_await opening;
}

void PlayerScreensImpl::openImageViewerScreen(DownloadEntity download, QList<DownloadEntity> carousel)
{
    auto* page = new ImageViewerScreen(std::move(download), std::move(carousel));
    m_container.read(fullPageNavigatorProvider).push(page);
    Q_EMIT pageOpened(page);
    page->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> PlayerScreensImpl::openPlayerForDownload(DownloadEntity download, OpenPlayerOptions options)
{
    if (download.status != DownloadStatus::completed)
        co_return;
    const std::optional<QString> path = FileUtils::resolvePathWithinRoot(download.filename, download.savePath);
    if (!path) {
        appLogger().warning(QStringLiteral("Refused to open download outside its save directory: #") + QString::number(download.id));
        co_return;
    }
    if (!QFileInfo::exists(*path)) {
        // Wherever it was opened from (the library, the studio, the capture), the user is told,
        // and the download is marked missing so its rows show it.
        appLogger().warning(QStringLiteral("The file of download #%1 is missing").arg(download.id));
        m_container.read(downloadFileChecksProvider).revalidateFile(download.id, download.savePath, download.filename);
        if (QWidget* window = noticeWindow())
            AppSnackBar::error(window, l10n(QStringLiteral("downloads.fileMissingError")));
        co_return;
    }
    if (!isMediaFile(download.filename) && !FileUtils::isImageFile(download.filename)) {
        // Nothing of ours shows it: its folder opens with the file selected, and the user is told
        // which file it opened, or why it did not open, as from the list.
        QString failure;
        try {
            QCoro::Task<ProcessResult> revealing = ProcessHelper::revealInFileManager(*path, download.savePath);
            const ProcessResult result = co_await revealing;
            // The desktop's opener answers 0 when the folder opened and anything else when not.
            if (result.exitCode != 0)
                failure = result.stderrText.trimmed().isEmpty() ? QStringLiteral("Process exited with code %1").arg(result.exitCode)
                                                                : result.stderrText.trimmed();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty())
            appLogger().error(QStringLiteral("Failed to open file location"), failure);
        if (QWidget* window = noticeWindow()) {
            if (failure.isEmpty())
                AppSnackBar::info(window, l10n(QStringLiteral("downloads.fileOpened"), {{QStringLiteral("filename"), download.filename}}));
            else
                AppSnackBar::error(window, l10n(QStringLiteral("downloads.failedToOpenLocation"), {{QStringLiteral("error"), failure}}));
        }
        co_return;
    }
    QPointer<PlayerScreensImpl> self(this);
    const bool media = isMediaFile(download.filename);
    if (options.seedQueue && media) {
        const auto [queue, start] = queueSeed(download, options.siblings);
        m_container.read(playbackQueueProvider).setQueue(queue, start);
    }
    if (media) {
        QCoro::Task<PlaybackSurfaceRouteOutcome> routing = m_container.read(playbackCoreProvider).routeToActiveOverlay(download, false);
        const PlaybackSurfaceRouteOutcome outcome = co_await routing;
        if (!self || outcome == PlaybackSurfaceRouteOutcome::routed || outcome == PlaybackSurfaceRouteOutcome::superseded)
            co_return;
        RightPanelNotifier& panel = m_container.read(rightPanelProvider);
        const bool showsDetail = panel.state().mode == RightPanelMode::detail && panel.state().item.has_value();
        if (destinationAllowsRightPanel(m_container.read(navigationProvider).state()) && (options.preferRightPanelPlayback || showsDetail)) {
            panel.showDetail(download, true);
            co_return;
        }
    }
    PlayerScreenLaunch launch;
    launch.download = download;
    launch.autoPlay = true;
    if (FileUtils::isVideoFile(download.filename)) {
        QCoro::Task<std::optional<PlayerHandoffResult>> opening = openVideoPlayerScreen(launch);
        co_await opening;
    } else if (FileUtils::isAudioFile(download.filename)) {
        QCoro::Task<std::optional<PlayerHandoffResult>> opening = openAudioPlayerScreen(launch);
        co_await opening;
    } else if (FileUtils::isImageFile(download.filename)) {
        openImageViewerScreen(download, options.carouselDownloads ? *options.carouselDownloads : galleryCarousel(download, options.siblings));
    }
}

} // namespace tarvo

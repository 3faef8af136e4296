#pragma once

#include "features/player/presentation/providers/player_screens.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace tarvo {

class ProviderContainer;

// The player's screens as pages the shell raises over its content (through the full-page
// navigator), and the one road by which a finished download is opened for viewing.
class PlayerScreensImpl final : public QObject, public PlayerScreens {
    Q_OBJECT
public:
    // The window whose fullscreen state the video screen follows; none: the page's own window.
    explicit PlayerScreensImpl(ProviderContainer& container, QObject* parent = nullptr);

    QCoro::Task<> openPlayerForDownload(DownloadEntity download, OpenPlayerOptions options = {}) override;
    QCoro::Task<std::optional<PlayerHandoffResult>> openVideoPlayerScreen(PlayerScreenLaunch launch) override;
    QCoro::Task<std::optional<PlayerHandoffResult>> openAudioPlayerScreen(PlayerScreenLaunch launch) override;
    void openImageViewerScreen(DownloadEntity download, QList<DownloadEntity> carousel) override;

    // The queue the list would seed: the finished media among the siblings, the download among them.
    static std::pair<QList<DownloadEntity>, int> queueSeed(const DownloadEntity& download, const QList<DownloadEntity>& siblings);
    // The images of the same gallery run, by file name, when there are two or more.
    static QList<DownloadEntity> galleryCarousel(const DownloadEntity& download, const QList<DownloadEntity>& siblings);
    // Whether the right panel may play on this destination.
    static bool destinationAllowsRightPanel(int destination);

Q_SIGNALS:
    // A page was raised (for tests and the shell's own bookkeeping).
    void pageOpened(QWidget* page);

private:
    QCoro::Task<std::optional<PlayerHandoffResult>> openScreen(PlayerScreenLaunch launch, bool video, bool queueStep = false);
    struct PlayerScreenHooks hooksFor();

    ProviderContainer& m_container;
};

} // namespace tarvo

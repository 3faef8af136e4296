#pragma once

#include "features/player/presentation/providers/player_screens.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace tarvo {

class FullPlayerScreen;
class ProviderContainer;

// The player's screens as pages the shell raises over its content (through the full-page
// navigator), and the one road by which a finished download is opened for viewing.
class PlayerScreensImpl final : public QObject, public PlayerScreens {
    Q_OBJECT
public:
    // The screens follow and set the fullscreen state of the window they are placed in.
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
    // The hooks of the screen that will be held in screen.
    struct PlayerScreenHooks hooksFor(std::shared_ptr<QPointer<FullPlayerScreen>> screen);

    ProviderContainer& m_container;
};

// The expand route's transition, drawn over the shell: coming in (300 ms, ease-out cubic) a picture
// of the page fades in while it grows from 85 % to full size about the window's bottom-right
// corner; leaving (250 ms, ease-in cubic) the same backwards. The live page takes its place at once
// underneath, so nothing that reads the page waits for it, and the video's OpenGL surface needs no
// effect. None runs while the desktop asks for no animations.
class CornerGrowthCurtain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEnterMs = 300;
    static constexpr int kLeaveMs = 250;
    static constexpr double kFromScale = 0.85;

    // Over a page just pushed, with a picture of the window taken before it came.
    static void enter(QWidget* page, const QPixmap& windowBefore);
    // For a page about to close, unless another page already covers it.
    static void leave(QWidget* page);

    // How far the page has come: 0 at 85 % and transparent, 1 at full size and opaque.
    double progress() const { return m_shown; }
    bool isLeaving() const { return m_leaving; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CornerGrowthCurtain(QWidget* host, QPixmap page, QPixmap backdrop, QPoint backdropOffset, bool leaving);

    QPixmap m_page;
    QPixmap m_backdrop;
    QPoint m_backdropOffset;
    bool m_leaving;
    QVariantAnimation* m_run;
    double m_shown = 0.0;
};

} // namespace tarvo

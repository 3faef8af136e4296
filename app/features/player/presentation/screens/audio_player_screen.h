#pragma once

#include "features/player/presentation/screens/full_player_screen.h"

class QLabel;
class QSlider;
class QToolButton;

namespace tarvo {

// The full-window player of one downloaded audio file: artwork, title and details, a timeline,
// transport, speed and volume, and its keys. Its player is registered as "audio_" + the download id.
class AudioPlayerScreen : public FullPlayerScreen {
    Q_OBJECT
public:
    AudioPlayerScreen(ProviderContainer& container, PlayerScreenLaunch launch, PlayerScreenHooks hooks, QWidget* parent = nullptr);

    bool handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat = false);
    // The next step of 0.5, 0.75, 1, 1.25, 1.5, 2 after the rate (0.5 after 2 and off the list).
    static double nextCycledSpeed(double rate);
    // The track's title line: its title, else the file name without extension.
    static QString trackTitle(const DownloadEntity& download);
    static QString trackDetails(const DownloadEntity& download);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QCoro::Task<> prepareEngine(std::shared_ptr<ShellMediaPlayer> player) override;

private:
    void build();
    void refresh();

    QLabel* m_position = nullptr;
    QLabel* m_duration = nullptr;
    QSlider* m_timeline = nullptr;
    QSlider* m_volume = nullptr;
    QToolButton* m_playPause = nullptr;
    QToolButton* m_speed = nullptr;
    QToolButton* m_mute = nullptr;
};

} // namespace tarvo

/*
 * Shows the player screen for one audio download: builds its widgets, turns buttons, sliders and
 * keys into playback calls, and redraws from the shared cells. The constructor calls start()
 * first, then builds the widgets, then connects the signals. Player events are written to the
 * provider cells, a change in a watched cell triggers refresh(), and refresh() copies the held
 * values into the widgets. User input goes the other way, through calls such as seekTo(),
 * changeVolume() and changeSpeed(). Signal blocking and the slider-down test keep the two
 * directions from feeding each other.
 */
#include "features/player/presentation/screens/audio_player_screen.h"

#include "core/l10n/localization.h"
#include "core/platform/shell_media_player.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/file_utils.h"
#include "core/utils/formatters.h"
#include "features/player/domain/services/player_playback_calculators.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/widgets/player_tool_button.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

AudioPlayerScreen::AudioPlayerScreen(ProviderContainer& container, PlayerScreenLaunch launch, PlayerScreenHooks hooks, QWidget* parent)
    : FullPlayerScreen(container, std::move(launch), std::move(hooks), QStringLiteral("audio_"), parent)
{
    setObjectName(QStringLiteral("audio_player_screen"));
    m_handoffRegistryId = QStringLiteral("mini_audio_") + QString::number(download().id);
    start();
    build();
    // These connections wait until build() is done, because refresh() writes to the widgets
    // without testing for null.
    for (ValueHolderBase* holder : std::initializer_list<ValueHolderBase*>{
             &m_container.read(playerPositionProvider), &m_container.read(playerDurationProvider),
             &m_container.read(playerVolumeProvider), &m_container.read(playbackSpeedProvider)})
        connect(holder, &ValueHolderBase::changed, this, &AudioPlayerScreen::refresh);
    if (m_player) {
        // While the user drags the handle, position reports are dropped, so the held position does
        // not jump back to the spot still playing.
        connect(m_player.get(), &ShellMediaPlayer::positionChanged, this, [this](qint64 ms) {
            if (!m_timeline->isSliderDown())
                m_container.read(playerPositionProvider).set(std::chrono::milliseconds(ms));
        });
        connect(m_player.get(), &ShellMediaPlayer::durationChanged, this,
                [this](qint64 ms) { m_container.read(playerDurationProvider).set(std::chrono::milliseconds(ms)); });
        connect(m_player.get(), &ShellMediaPlayer::bufferingChanged, this, [this](bool b) { m_container.read(isBufferingProvider).set(b); });
        connect(m_player.get(), &ShellMediaPlayer::playingChanged, this, &AudioPlayerScreen::refresh);
    }
    // The cells may hold values from before the connections were made, and those would send no
    // signal.
    refresh();
}

QCoro::Task<> AudioPlayerScreen::prepareEngine(std::shared_ptr<ShellMediaPlayer> player)
{
    // No picture here (a cover is shown as artwork): without a video output the engine need not
    // wait for one to draw.
    try {
        QCoro::Task<> setting = player->setEngineProperty(QStringLiteral("vid"), QStringLiteral("no"));
        co_await setting;
    } catch (const std::exception&) {
    }
}

double AudioPlayerScreen::nextCycledSpeed(double rate)
{
    const double steps[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
    for (int i = 0; i < 6; ++i)
        if (std::abs(steps[i] - rate) < 0.01)
            return i == 5 ? 0.5 : steps[i + 1];
    return 0.5;
}

QString AudioPlayerScreen::trackTitle(const DownloadEntity& download)
{
    // value_or covers only a missing title; one of blanks alone becomes empty after trimming and
    // falls back to the file name on the next line.
    const QString title = download.title.value_or(download.filenameWithoutExtension()).trimmed();
    return title.isEmpty() ? download.filenameWithoutExtension() : title;
}

QString AudioPlayerScreen::trackDetails(const DownloadEntity& download)
{
    QStringList parts;
    if (download.uploader && !download.uploader->trimmed().isEmpty())
        parts << download.uploader->trimmed();
    // The last dot counts: live.set.mp3 gives MP3. A name without a dot is shown whole in
    // capitals.
    const int dot = download.filename.lastIndexOf(QLatin1Char('.'));
    parts << (dot < 0 ? download.filename : download.filename.mid(dot + 1)).toUpper();
    parts << FileUtils::formatBytes(download.totalBytes);
    return parts.join(QStringLiteral("  •  "));
}


void AudioPlayerScreen::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* topBar = new QWidget(this);
    topBar->setFixedHeight(52);
    auto* top = new QHBoxLayout(topBar);
    top->setContentsMargins(8, 4, 8, 4);
    QToolButton* close = playerToolButton(topBar, QStringLiteral("✕"), QStringLiteral("common.close"), QStringLiteral("audio_player_close_button"));
    connect(close, &QToolButton::clicked, this, [this] {
        // A QCoro task begins running at the call and goes on when its object is dropped, so the
        // click handler need not wait for the screen to close.
        QCoro::Task<> closing = closeScreen();
        Q_UNUSED(closing);
    });
    top->addWidget(close);
    auto* title = new QLabel(l10n(QStringLiteral("player.audioPlayerTitle")), topBar);
    title->setObjectName(QStringLiteral("audio_player_screen_title"));
    title->setAlignment(Qt::AlignCenter);
    top->addWidget(title, 1);
    m_speed = playerToolButton(topBar, QStringLiteral("1x"), QStringLiteral("player.playbackSpeed"), QStringLiteral("audio_player_speed_button"));
    connect(m_speed, &QToolButton::clicked, this, [this] { changeSpeed(nextCycledSpeed(heldSpeed())); });
    top->addWidget(m_speed);
    column->addWidget(topBar);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(32, 16, 32, 16);
    body->setSpacing(16);
    body->addStretch(1);
    auto* art = new QLabel(this);
    art->setObjectName(QStringLiteral("audio_player_artwork"));
    art->setAlignment(Qt::AlignCenter);
    art->setFixedSize(240, 240);
    const AppThemeData theme = AppTheme::installed();
    art->setStyleSheet(QStringLiteral("background:%1;border-radius:16px;font-size:96px;color:%2;")
                           .arg(QColor::fromRgba(theme.scheme.primaryContainer).name(), QColor::fromRgba(theme.scheme.onPrimaryContainer).name()));
    QImage cover;
    if (download().localThumbnailPath && QFileInfo::exists(*download().localThumbnailPath)) {
        QImageReader reader(*download().localThumbnailPath);
        // Set before read() so the reader delivers a 240 by 240 image and no full-size copy is
        // kept here. With no path, no file or a failed read, cover stays null and the note sign is
        // shown.
        reader.setScaledSize(QSize(240, 240));
        cover = reader.read();
    }
    if (!cover.isNull())
        art->setPixmap(QPixmap::fromImage(cover));
    else
        art->setText(QStringLiteral("♪"));
    body->addWidget(art, 0, Qt::AlignHCenter);
    auto* name = new QLabel(trackTitle(download()), this);
    name->setObjectName(QStringLiteral("audio_player_track_title"));
    // Left on automatic detection, the label would render a title that contains HTML-like tags as
    // rich text instead of showing it as written.
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    QFont font = name->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    name->setFont(font);
    body->addWidget(name);
    auto* details = new QLabel(trackDetails(download()), this);
    details->setTextFormat(Qt::PlainText);
    details->setAlignment(Qt::AlignCenter);
    body->addWidget(details);

    m_timeline = new QSlider(Qt::Horizontal, this);
    m_timeline->setObjectName(QStringLiteral("audio_player_timeline"));
    m_timeline->setRange(0, 1000);
    // The slider counts thousandths of the track: at 250 in a track of 240000 ms the seek goes to
    // 60000 ms. sliderMoved reports dragging, so the setValue() in refresh() does not cause a
    // seek.
    connect(m_timeline, &QSlider::sliderMoved, this,
            [this](int value) { seekTo(std::llround(value / 1000.0 * double(heldDurationMs()))); });
    // Time runs left to right in every language: the bar and its two times are not mirrored.
    m_timeline->setLayoutDirection(Qt::LeftToRight);
    body->addWidget(m_timeline);
    // Layout direction is a widget property, so the two time labels sit in a widget of their own.
    auto* timesRow = new QWidget(this);
    timesRow->setLayoutDirection(Qt::LeftToRight);
    auto* times = new QHBoxLayout(timesRow);
    times->setContentsMargins(0, 0, 0, 0);
    m_position = new QLabel(this);
    m_duration = new QLabel(this);
    times->addWidget(m_position);
    times->addStretch(1);
    times->addWidget(m_duration);
    body->addWidget(timesRow);

    auto* transport = new QHBoxLayout;
    transport->addStretch(1);
    QToolButton* previous = playerToolButton(this, QStringLiteral("⏮"), QStringLiteral("playbackQueue.skipPrevious"), QStringLiteral("audio_player_previous_button"));
    connect(previous, &QToolButton::clicked, this, [this] { skipPrevious(); });
    transport->addWidget(previous);
    QToolButton* back = playerToolButton(this, QStringLiteral("↺10"), QStringLiteral("player.rewind10s"), QStringLiteral("audio_player_rewind_button"));
    connect(back, &QToolButton::clicked, this, [this] { seekTo(std::max<qint64>(0, heldPositionMs() - 10000)); });
    transport->addWidget(back);
    m_playPause = playerToolButton(this, QStringLiteral("▶"), QStringLiteral("player.play"), QStringLiteral("audio_player_play_pause"), 64);
    m_playPause->setStyleSheet(QStringLiteral("QToolButton{font-size:26px;border-radius:32px;background:%1;color:%2;}")
                                   .arg(QColor::fromRgba(theme.scheme.primary).name(), QColor::fromRgba(theme.scheme.onPrimary).name()));
    connect(m_playPause, &QToolButton::clicked, this, [this] { togglePlayPause(); });
    transport->addWidget(m_playPause);
    QToolButton* forward = playerToolButton(this, QStringLiteral("10↻"), QStringLiteral("player.forward10s"), QStringLiteral("audio_player_forward_button"));
    connect(forward, &QToolButton::clicked, this, [this] {
        const qint64 target = heldPositionMs() + 10000;
        const qint64 duration = heldDurationMs();
        // The end caps the jump only when the length is known: from 95000 ms in a 100000 ms track
        // it goes to 100000, and with a length of 0 it goes to 105000.
        seekTo(duration > 0 && duration < target ? duration : target);
    });
    transport->addWidget(forward);
    QToolButton* next = playerToolButton(this, QStringLiteral("⏭"), QStringLiteral("playbackQueue.skipNext"), QStringLiteral("audio_player_next_button"));
    connect(next, &QToolButton::clicked, this, [this] { skipNext(); });
    transport->addWidget(next);
    transport->addStretch(1);
    body->addLayout(transport);

    auto* volumeRow = new QHBoxLayout;
    volumeRow->addStretch(1);
    m_mute = playerToolButton(this, QStringLiteral("🔊"), QStringLiteral("player.toggleMute"), QStringLiteral("audio_player_mute_button"), 36);
    // Muted means volume 0, with no flag beside it; the button sets full volume when it finds 0.
    connect(m_mute, &QToolButton::clicked, this, [this] { changeVolume(heldVolume() > 0 ? 0.0 : 1.0); });
    volumeRow->addWidget(m_mute);
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName(QStringLiteral("audio_player_volume_slider"));
    m_volume->setRange(0, 100);
    m_volume->setFixedWidth(120);
    m_volume->setLayoutDirection(Qt::LeftToRight);
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) {
        // The slider holds whole percents. A held volume of 0.333 shows as 33, and this test keeps
        // that 33 from being written back as 0.33.
        if (std::lround(heldVolume() * 100) != value)
            changeVolume(value / 100.0);
    });
    volumeRow->addWidget(m_volume);
    volumeRow->addStretch(1);
    body->addLayout(volumeRow);
    body->addStretch(1);
    auto* holder = new QWidget(this);
    holder->setMaximumWidth(680);
    holder->setLayout(body);
    column->addWidget(holder, 1, Qt::AlignHCenter);
}

void AudioPlayerScreen::refresh()
{
    const qint64 position = heldPositionMs();
    const qint64 duration = heldDurationMs();
    m_position->setText(Formatters::formatDuration(std::chrono::milliseconds(position)));
    m_duration->setText(Formatters::formatDuration(std::chrono::milliseconds(duration)));
    if (!m_timeline->isSliderDown()) {
        const QSignalBlocker block(m_timeline);
        // 60000 ms of 240000 ms gives 250. A length below 1 is caught first to avoid dividing by
        // zero, and the clamp covers a position reported past the end.
        m_timeline->setValue(duration < 1 ? 0 : int(std::lround(std::clamp(double(position) / double(duration), 0.0, 1.0) * 1000)));
    }
    const bool playing = playerPlaying();
    m_playPause->setText(playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
    m_playPause->setToolTip(l10n(playing ? QStringLiteral("player.pause") : QStringLiteral("player.play")));
    m_playPause->setAccessibleName(m_playPause->toolTip());
    const double volume = heldVolume();
    {
        // Were the held volume 1.2, the slider would stop at 100 and its valueChanged handler,
        // seeing 100 against 120, would write 1.0 back; blocking the signal prevents that.
        const QSignalBlocker block(m_volume);
        m_volume->setValue(int(std::lround(volume * 100)));
    }
    m_mute->setText(volume <= 0 ? QStringLiteral("🔇") : (volume < 0.5 ? QStringLiteral("🔉") : QStringLiteral("🔊")));
    m_speed->setText(PlayerSpeedService::formatLabel(heldSpeed()));
}

void AudioPlayerScreen::keyPressEvent(QKeyEvent* event)
{
    // An ignored key event travels on to the parent widget, so keys not handled here can still
    // work for the surrounding window.
    if (handleKey(event->key(), event->modifiers(), event->text(), event->isAutoRepeat()))
        event->accept();
    else
        event->ignore();
}

bool AudioPlayerScreen::handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat)
{
    // Holding a key down acts once, as the repeats are turned away. After disposal no key may
    // reach the playback calls.
    if (autoRepeat || m_disposed)
        return false;
    // Tested ahead of the switch so that Ctrl+K or Ctrl+P does not act as the bare letter. On
    // macOS Qt reports Command as ControlModifier, so the usual W shortcut closes the screen there
    // too.
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
        if (key != Qt::Key_W)
            return false;
        QCoro::Task<> closing = closeScreen();
        Q_UNUSED(closing);
        return true;
    }
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_K: togglePlayPause(); return true;
    case Qt::Key_Left:
    case Qt::Key_J: seekTo(std::max<qint64>(0, heldPositionMs() - 10000)); return true;
    case Qt::Key_Right:
    case Qt::Key_L: {
        const qint64 target = heldPositionMs() + 10000;
        const qint64 duration = heldDurationMs();
        seekTo(duration > 0 && duration < target ? duration : target);
        return true;
    }
    case Qt::Key_N: seekToNextChapter(); return true;
    case Qt::Key_P: seekToPreviousChapter(); return true;
    case Qt::Key_Up: changeVolume(heldVolume() + 0.1); return true;
    case Qt::Key_Down: changeVolume(heldVolume() - 0.1); return true;
    case Qt::Key_M: changeVolume(heldVolume() > 0 ? 0.0 : 1.0); return true;
    case Qt::Key_Escape: {
        QCoro::Task<> closing = closeScreen();
        Q_UNUSED(closing);
        return true;
    }
    case Qt::Key_Comma:
    case Qt::Key_Less:
        // Keyboard layouts differ in which key code they report for this sign, so the typed text
        // decides; a plain comma is left unhandled.
        if (text != QStringLiteral("<"))
            return false;
        changeSpeed(PlayerSpeedService::clamp(heldSpeed() - 0.25));
        return true;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        if (text != QStringLiteral(">"))
            return false;
        changeSpeed(PlayerSpeedService::clamp(heldSpeed() + 0.25));
        return true;
    default: break;
    }
    // Qt numbers the digit keys in sequence, so one range test covers all ten.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        seekToTenth(text);
        return true;
    }
    return false;
}

} // namespace tarvo

/*
 * Builds the audio player's widgets and keeps them in step with playback values held in the
 * provider container. The player's signals write position, duration and buffering into shared
 * cells; a change in one of these calls refresh, which reads the held values back and repaints the
 * controls. Clicks, slider moves and keys go the other way, through calls such as seekTo,
 * changeVolume and changeSpeed. Queue changes take their own path through refreshQueue, and size
 * changes reach the layout through resizeEvent and an event filter. The widgets must exist before
 * the first refresh.
 */
#include "features/player/presentation/screens/audio_player_screen/audio_player_screen.h"

#include "core/l10n/localization.h"
#include "core/platform/shell_media_player.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/utils/file_utils.h"
#include "core/utils/formatters.h"
#include "features/player/domain/services/player_playback_calculators.h"
#include "core/logging/app_logger.h"
#include "core/services/player_manager.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/slider_geometry.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/providers/player_state_notifiers.h"
#include "features/player/presentation/screens/audio_player_screen/default_artwork.h"
#include "features/player/presentation/screens/audio_player_screen/slider_jump.h"
#include "features/player/presentation/widgets/player_tool_button.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tarvo {

AudioPlayerScreen::AudioPlayerScreen(ProviderContainer& container, PlayerScreenLaunch launch, PlayerScreenHooks hooks, QWidget* parent)
    : FullPlayerScreen(container, std::move(launch), std::move(hooks), QStringLiteral("audio_"), parent)
{
    setObjectName(QStringLiteral("audio_player_screen"));
    // For download 42 this gives "mini_audio_42", beside the "audio_" prefix handed to the base
    // class. It is set before start() runs.
    m_handoffRegistryId = QStringLiteral("mini_audio_") + QString::number(download().id);
    start();
    // The widgets must be in place before the connections below are made: refresh and refreshQueue
    // use m_position, m_timeline, m_previous and the others without a null check.
    build();
    // One slot serves all four cells. It repaints the whole set of controls from the held values,
    // so it doesn't matter which cell changed or in what order they change.
    for (ValueHolderBase* holder : std::initializer_list<ValueHolderBase*>{
             &m_container.read(playerPositionProvider), &m_container.read(playerDurationProvider),
             &m_container.read(playerVolumeProvider), &m_container.read(playbackSpeedProvider)})
        connect(holder, &ValueHolderBase::changed, this, &AudioPlayerScreen::refresh);
    // Without a player the screen is still built and shows whatever the cells hold; it just gets
    // no reports from an engine.
    if (m_player) {
        // The position cell moves only by 100 ms or more: the timeline is all that follows it.
        connect(m_player.get(), &ShellMediaPlayer::positionChanged, this, [this](qint64 ms) {
            // While the handle is held, the player's reports are dropped, so the playing point
            // doesn't pull the position cell back under the user's drag.
            if (m_timeline->isSliderDown())
                return;
            // The comparison is with the last published value, not the last reported one, so small
            // steps add up: after 5000, reports of 5040 and 5080 are dropped and 5120 is
            // published. The difference is absolute, so a jump backwards gets through too, and the
            // first report passes because nothing has been published yet.
            if (m_lastPublished && std::llabs(*m_lastPublished - ms) < 100)
                return;
            m_lastPublished = ms;
            m_container.read(playerPositionProvider).set(std::chrono::milliseconds(ms));
        });
        connect(m_player.get(), &ShellMediaPlayer::durationChanged, this,
                [this](qint64 ms) { m_container.read(playerDurationProvider).set(std::chrono::milliseconds(ms)); });
        connect(m_player.get(), &ShellMediaPlayer::bufferingChanged, this, [this](bool b) { m_container.read(isBufferingProvider).set(b); });
        // Playing or paused has no cell among those connected above, so refresh is called straight
        // from the player and asks playerPlaying() for the state.
        connect(m_player.get(), &ShellMediaPlayer::playingChanged, this, &AudioPlayerScreen::refresh);
    }
    connect(&m_container.read(isBufferingProvider), &ValueHolderBase::changed, this, &AudioPlayerScreen::refresh);
    connect(&m_container.read(playbackQueueProvider), &PlaybackQueueNotifier::stateChanged, this, &AudioPlayerScreen::refreshQueue);
    // The connections report only later changes, so the values already held have to be painted
    // once by hand.
    refresh();
    refreshQueue();
}

// The 'g' format with 15 digits drops trailing zeros and hides the tiny errors of binary
// fractions: 1.25 gives "1.25x". A whole rate comes out without a point, so 2 becomes "2" and then
// "2.0x". QString::number ignores the locale, which is why looking for a full stop is enough.
QString AudioPlayerScreen::speedBadgeText(double rate)
{
    QString text = QString::number(rate, 'g', 15);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text + QLatin1Char('x');
}

// Moves playback to the mini player: fade out, publish the player in the mini player's state,
// close this screen, then resume. The coroutine is suspended during the fade and the close, and
// the screen can change meanwhile, so what was checked before the fade is checked again after it.
QCoro::Task<> AudioPlayerScreen::openMiniPlayer()
{
    if (m_disposed || isClosing() || m_openingMiniPlayer || !m_player || m_player->isDisposed())
        co_return;
    // Set before the first suspension, so a second click during the fade returns at the check
    // above instead of starting another handoff.
    m_openingMiniPlayer = true;
    QCoro::Task<bool> fading = fadeOutForHandoff();
    if (!co_await fading)
        co_return;
    // A screen closed while it faded has already given its result to its opener, which resumes
    // the player itself: the card must not take it too.
    if (m_disposed || isClosing() || !m_player || m_player->isDisposed()) {
        // The screen may still be open here, as when only the player was disposed during the fade.
        // Clearing the flag and undoing the fade leaves it visible and lets the button work again.
        m_openingMiniPlayer = false;
        undoHandoffFade();
        co_return;
    }
    stopFollowingCompletion();
    const QString mediaId = QString::number(download().id);
    // From here the local state carries the player. After the close below, the code goes on with
    // state.player and touches no member of the screen.
    MiniPlayerState state;
    state.player = m_player;
    state.download = download();
    state.playerId = mediaId;
    // Set before closeScreen() is called, so the flag already holds while the screen is closing.
    m_handedOff = true;
    // The surface is claimed before the state is published, so whoever reacts to the new state
    // finds the session already under the mini player and this media id.
    m_container.read(playbackSurfaceSessionProvider).claim(PlaybackSurfaceKind::miniPlayer, mediaId);
    m_container.read(miniPlayerStateProvider).set(state);
    // Read before the close and used after it, since it has to tell what this screen was playing,
    // not what is left once it has closed.
    const bool playing = m_player->playing();
    QCoro::Task<> closing = closeScreen();
    co_await closing;
    // The card plays on what this screen played.
    if (playing && !state.player->isDisposed()) {
        // The lambda keeps its own copy of the player pointer, so resuming doesn't depend on this
        // screen.
        const std::function<QCoro::Task<>()> resume = [player = state.player] { return player->play(); };
        PlayerSafety::safeCall(resume);
    }
}

// The player is taken by value, so the coroutine holds its own share of it while suspended. A
// standard exception from the property call is swallowed: the setting only spares a wait, and
// preparing the engine should not fail over it.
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
    // The rate is matched within 0.01 because it is a double that may have been through
    // arithmetic; the steps lie at least 0.25 apart, so no rate can match two. A rate of 1.25 is
    // found at index 3 and gives 1.5. At index 5 the test returns 0.5, which also keeps steps[i +
    // 1] inside the array. A rate of 1.75 matches nothing and gives 0.5.
    const double steps[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
    for (int i = 0; i < 6; ++i)
        if (std::abs(steps[i] - rate) < 0.01)
            return i == 5 ? 0.5 : steps[i + 1];
    return 0.5;
}

QString AudioPlayerScreen::trackTitle(const DownloadEntity& download)
{
    // Two cases fall back to the file name: value_or covers a record with no title, and the check
    // below covers a title that holds only spaces and is empty once trimmed.
    const QString title = download.title.value_or(download.filenameWithoutExtension()).trimmed();
    return title.isEmpty() ? download.filenameWithoutExtension() : title;
}

QString AudioPlayerScreen::trackDetails(const DownloadEntity& download)
{
    QStringList parts;
    if (download.uploader && !download.uploader->trimmed().isEmpty())
        parts << download.uploader->trimmed();
    // The last dot counts, so "live.set.mp3" gives "MP3". A name without a dot, such as "track",
    // is shown whole as "TRACK". The uploader is left out when missing or blank, so the line
    // doesn't open with a separator.
    const int dot = download.filename.lastIndexOf(QLatin1Char('.'));
    parts << (dot < 0 ? download.filename : download.filename.mid(dot + 1)).toUpper();
    parts << FileUtils::formatBytes(download.totalBytes);
    return parts.join(QStringLiteral("  •  "));
}


// Works out sizes from the scroll area. The 64 taken from the width equals the two 32 side margins
// of the page; the 420 or 360 taken from the height is left for everything but the artwork. At 700
// high and 400 wide the art is min(336, 340) = 336; at 500 high the result of 140 is raised to
// 160; at 900 by 800 it is held at 360. In a wide window, crossing from 719 to 720 high shrinks
// the art from 359 to 300, because the tall layout also widens its gaps.
AudioPlayerViewportMetrics AudioPlayerViewportMetrics::resolve(double maxHeight, double maxWidth)
{
    const bool tall = maxHeight >= 720;
    AudioPlayerViewportMetrics m;
    m.artSize = std::clamp(std::min(maxWidth - 64, maxHeight - (tall ? 420 : 360)), 160.0, 360.0);
    m.verticalPadding = tall ? 16 : 8;
    m.sectionSpacing = tall ? 32 : 16;
    m.controlsSpacing = tall ? 20 : 12;
    return m;
}

namespace {

// The installed theme is read on each call, so an icon redrawn later takes the colour in force at
// that time.
QColor audioIconColour()
{
    return QColor::fromRgba(AppTheme::installed().scheme.onSurface);
}

} // namespace

void AudioPlayerScreen::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildTopBar());

    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // This stretch and the one after the last group share the spare height equally, which centres
    // the content when the window is taller than it needs.
    body->addStretch(1);
    buildArtwork(body);
    buildTrackInfo(body);
    buildTimeline(body);
    buildTransport(body);
    buildSecondaryControls(body);
    body->addStretch(1);
    column->addWidget(buildScrollingBody(body), 1);
    // This has to come last: it uses the artwork, the gaps, the page margins and the scroll area,
    // which the calls above create.
    applyViewportMetrics();
}

// Close, the centred title, the speed badge and button, and the mini player.
QWidget* AudioPlayerScreen::buildTopBar()
{
    auto* topBar = new QWidget(this);
    topBar->setObjectName(QStringLiteral("audio_player_top_bar"));
    topBar->setFixedHeight(52);
    // Lets the plain widget paint its style sheet's border. The sheet selects the bar by its
    // object name, so the buttons inside don't get the same line under them.
    topBar->setAttribute(Qt::WA_StyledBackground);
    topBar->setStyleSheet(QStringLiteral("#audio_player_top_bar{border-bottom:1px solid %1;}")
                              .arg(QColor::fromRgba(AppTheme::installed().scheme.outlineVariant).name()));
    m_topBar = topBar;
    auto* top = new QHBoxLayout(topBar);
    top->setContentsMargins(8, 4, 8, 4);
    QToolButton* close = playerToolButton(topBar, QString(), QStringLiteral("common.close"), QStringLiteral("audio_player_close_button"));
    showPlayerIcon(close, QStringLiteral("close"), audioIconColour());
    // A QCoro task starts running as soon as it is called and runs on after its handle is dropped,
    // so the click handler need not wait for it.
    connect(close, &QToolButton::clicked, this, [this] {
        QCoro::Task<> closing = closeScreen();
        Q_UNUSED(closing);
    });
    top->addWidget(close);
    // The title is centred in the bar, 220 clear of both sides, and lets the pointer through.
    m_title = new ElidedLabel(l10n(QStringLiteral("player.audioPlayerTitle")), 1, topBar);
    m_title->setObjectName(QStringLiteral("audio_player_screen_title"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The title is not part of this layout; resizeEvent places it. The stretch therefore only
    // pushes the speed and mini player buttons to the far end of the bar.
    top->addStretch(1);
    // The badge's text is a starting value that refresh replaces. Since refresh hides the badge at
    // normal speed, the separate speed button after it offers the same action when the badge isn't
    // there.
    m_speedBadge = playerToolButton(topBar, QStringLiteral("1.0x"), QStringLiteral("player.playbackSpeed"), QStringLiteral("audio_player_speed_badge"), 28);
    m_speedBadge->setFixedSize(QSize(56, 28));
    m_speedBadge->setStyleSheet(QStringLiteral("QToolButton{font-weight:700;border-radius:14px;background:%1;color:%2;}")
                                    .arg(QColor::fromRgba(AppTheme::installed().scheme.primaryContainer).name(),
                                         QColor::fromRgba(AppTheme::installed().scheme.onPrimaryContainer).name()));
    connect(m_speedBadge, &QToolButton::clicked, this, [this] { changeSpeed(nextCycledSpeed(heldSpeed())); });
    top->addWidget(m_speedBadge);
    m_speed = playerToolButton(topBar, QString(), QStringLiteral("player.playbackSpeed"), QStringLiteral("audio_player_speed_button"));
    showPlayerIcon(m_speed, QStringLiteral("speed"), audioIconColour());
    connect(m_speed, &QToolButton::clicked, this, [this] { changeSpeed(nextCycledSpeed(heldSpeed())); });
    top->addWidget(m_speed);
    QToolButton* mini = playerToolButton(topBar, QString(), QStringLiteral("player.openMiniPlayer"), QStringLiteral("audio_open_mini_player"));
    showPlayerIcon(mini, QStringLiteral("picture_in_picture_alt"), audioIconColour());
    connect(mini, &QToolButton::clicked, this, [this] {
        QCoro::Task<> opening = openMiniPlayer();
        Q_UNUSED(opening);
    });
    top->addWidget(mini);
    return topBar;
}

// The artwork: the thumbnail covering the square, then the record's remote one, then the
// default artwork, or an equaliser mark on a plain surface when that cannot be loaded. Its
// square follows the viewport.
void AudioPlayerScreen::buildArtwork(QVBoxLayout* body)
{
    // Equals the upper limit of artSize in AudioPlayerViewportMetrics::resolve, so the image is
    // asked for at the largest size it can be shown at. applyViewportMetrics then sets the real
    // size of the square.
    constexpr int kArtSize = 360;
    const AppThemeData theme = AppTheme::installed();
    // Remembers the label in m_defaultArt so that applyViewportMetrics can give it the equaliser
    // mark, whose size isn't known until the viewport is. The theme is captured by reference, so
    // this lambda must not be kept beyond this method.
    const auto defaultArtwork = [this, &theme](QWidget* parent) {
        auto* plain = new AudioDefaultArtwork(parent);
        plain->setObjectName(QStringLiteral("audio_player_default_wave_artwork"));
        plain->setAlignment(Qt::AlignCenter);
        if (audioDefaultArtworkImage().isNull())
            plain->setStyleSheet(QStringLiteral("background:%1;border-radius:16px;").arg(QColor::fromRgba(theme.scheme.primaryContainer).name()));
        m_defaultArt = plain;
        return plain;
    };
    QWidget* art = nullptr;
    if (const std::optional<QString> thumbnail = download().preferredThumbnail()) {
        AppCachedImage::Options options;
        options.address = *thumbnail;
        // The remote address is a fallback only when it differs from the preferred one; otherwise
        // a failed load would just be tried again at the same address.
        if (download().thumbnail && *download().thumbnail != *thumbnail)
            options.fallbackAddress = *download().thumbnail;
        options.fit = ImageFit::cover;
        options.width = kArtSize;
        options.height = kArtSize;
        options.radius = 16;
        art = new AppCachedImage(options, defaultArtwork(nullptr), this);
    } else {
        art = new QWidget(this);
        auto* holds = new QVBoxLayout(art);
        holds->setContentsMargins(0, 0, 0, 0);
        holds->addWidget(defaultArtwork(art));
    }
    art->setObjectName(QStringLiteral("audio_player_artwork"));
    m_art = art;
    body->addWidget(art, 0, Qt::AlignHCenter);
    // The layout owns the spacer. The pointer is kept so that applyViewportMetrics can change its
    // height, and 16 is only the height it starts with. The other gap members work the same way.
    m_artGap = new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Fixed);
    body->addSpacerItem(m_artGap);
}

// The title on up to two lines and the details under it.
void AudioPlayerScreen::buildTrackInfo(QVBoxLayout* body)
{
    // At most two lines, the second cut with an ellipsis.
    auto* name = new ElidedLabel(trackTitle(download()), 2, this);
    name->setObjectName(QStringLiteral("audio_player_track_title"));
    name->setAlignment(Qt::AlignCenter);
    // The size is scaled from the label's own font rather than fixed, so the title follows the
    // base size: 10 points becomes 14.
    QFont font = name->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    name->setFont(font);
    body->addWidget(name);
    body->addSpacing(12);
    auto* details = new ElidedLabel(trackDetails(download()), 1, this);
    details->setAlignment(Qt::AlignCenter);
    body->addWidget(details);
    m_infoGap = new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Fixed);
    body->addSpacerItem(m_infoGap);
}

// The timeline, with the position and duration under it and, for a chaptered file, the chapter button between them.
void AudioPlayerScreen::buildTimeline(QVBoxLayout* body)
{
    m_timeline = new QSlider(Qt::Horizontal, this);
    m_timeline->setObjectName(QStringLiteral("audio_player_timeline"));
    // The slider counts thousandths of the track, not milliseconds, so its range stays the same
    // when the duration arrives or changes. With a 200-second track one step is 200 ms, and the
    // value 500 seeks to 100 seconds.
    m_timeline->setRange(0, 1000);
    m_timeline->installEventFilter(new AudioSliderJumpToPress(m_timeline));
    // The screen's own keys (arrows seek and set the volume) stay the screen's after a click here.
    m_timeline->setFocusPolicy(Qt::NoFocus);
    // Every change the user makes (a drag, a press on the track, a key) seeks; the screen's own
    // updates come with the signals blocked.
    connect(m_timeline, &QSlider::valueChanged, this,
            [this](int value) { seekTo(std::llround(value / 1000.0 * double(heldDurationMs()))); });
    // Time runs from the screen's reading start, as on the video's seek bar and as the 10-second
    // steps beneath it are laid out: right to left, forward is towards the left.
    body->addWidget(m_timeline);
    auto* timesRow = new QWidget(this);
    auto* times = new QHBoxLayout(timesRow);
    times->setContentsMargins(0, 0, 0, 0);
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("audio_player_position"));
    m_duration = new QLabel(this);
    m_duration->setObjectName(QStringLiteral("audio_player_duration"));
    times->addWidget(m_position);
    times->addStretch(1);
    // Without chapters the button and its title label are not created, which is why refresh tests
    // m_chapterTitle before using it. The second stretch balances the first and keeps the button
    // between the two times.
    if (!download().chapters().isEmpty()) {
        times->addWidget(buildChapterButton(timesRow), 0, Qt::AlignCenter);
        times->addStretch(1);
    }
    times->addWidget(m_duration);
    body->addWidget(timesRow);
    m_timelineGap = new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Fixed);
    body->addSpacerItem(m_timelineGap);
}

// The current chapter's title between a list mark and a drop-down arrow; a click opens the chapter menu.
QPushButton* AudioPlayerScreen::buildChapterButton(QWidget* timesRow)
{
    m_chapters = new QPushButton(timesRow);
    m_chapters->setObjectName(QStringLiteral("audio_player_chapters_button"));
    m_chapters->setToolTip(l10n(QStringLiteral("player.chapters")));
    m_chapters->setFlat(true);
    m_chapters->setCursor(Qt::PointingHandCursor);
    m_chapters->setMaximumWidth(320);
    auto* inner = new QHBoxLayout(m_chapters);
    inner->setContentsMargins(10, 2, 10, 2);
    inner->setSpacing(6);
    auto* listIcon = new QLabel(m_chapters);
    listIcon->setPixmap(AppIcon::icon(QStringLiteral("list"), audioIconColour(), 18).pixmap(18, 18));
    inner->addWidget(listIcon);
    m_chapterTitle = new ElidedLabel(l10n(QStringLiteral("player.chapters")), 1, m_chapters);
    m_chapterTitle->setObjectName(QStringLiteral("audio_player_current_chapter"));
    inner->addWidget(m_chapterTitle, 1);
    auto* arrow = new QLabel(m_chapters);
    arrow->setPixmap(AppIcon::icon(QStringLiteral("arrow_drop_down"), audioIconColour(), 18).pixmap(18, 18));
    inner->addWidget(arrow);
    // The labels lie over the button and would otherwise take the pointer from it. The cast gives
    // the list a single element type, which the loop needs.
    for (QLabel* label : {listIcon, static_cast<QLabel*>(m_chapterTitle), arrow})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A QPushButton works out its size from its own text and icon, and here both are empty. The
    // minimum size makes room for the layout inside it.
    m_chapters->setMinimumHeight(32);
    m_chapters->setMinimumWidth(140);
    connect(m_chapters, &QPushButton::clicked, this, &AudioPlayerScreen::showChapterMenu);
    return m_chapters;
}

// Previous, back 10 s, play or pause, forward 10 s and next: centred, and scrolling sideways when
// the screen is too narrow for them.
void AudioPlayerScreen::buildTransport(QVBoxLayout* body)
{
    const AppThemeData theme = AppTheme::installed();
    auto* transportRow = new QWidget;
    auto* transport = new QHBoxLayout(transportRow);
    transport->setContentsMargins(0, 0, 0, 0);
    transport->addStretch(1);
    m_previous = playerToolButton(this, QString(), QStringLiteral("playbackQueue.skipPrevious"), QStringLiteral("audio_player_previous_button"));
    connect(m_previous, &QToolButton::clicked, this, [this] { skipPrevious(); });
    transport->addWidget(m_previous);
    QToolButton* back = playerToolButton(this, QString(), QStringLiteral("player.rewind10s"), QStringLiteral("audio_player_rewind_button"));
    // Near the start the step is cut short: from 4 seconds it goes to 0 instead of below it.
    connect(back, &QToolButton::clicked, this, [this] { seekTo(std::max<qint64>(0, heldPositionMs() - 10000)); });
    transport->addWidget(back);
    transport->addSpacing(20);
    m_playPause = playerToolButton(this, QString(), QStringLiteral("player.play"), QStringLiteral("audio_player_play_pause"), 64);
    m_playPause->setFixedSize(64, 64);
    m_playPause->setIconSize(QSize(32, 32));
    m_playPause->setStyleSheet(QStringLiteral("QToolButton{font-size:26px;border-radius:32px;background:%1;color:%2;}")
                                   .arg(QColor::fromRgba(theme.scheme.primary).name(), QColor::fromRgba(theme.scheme.onPrimary).name()));
    connect(m_playPause, &QToolButton::clicked, this, [this] { togglePlayPause(); });
    transport->addWidget(m_playPause);
    transport->addSpacing(20);
    QToolButton* forward = playerToolButton(this, QString(), QStringLiteral("player.forward10s"), QStringLiteral("audio_player_forward_button"));
    connect(forward, &QToolButton::clicked, this, [this] {
        // The target is held to the end of the track only when the duration is known. At 175 of
        // 180 seconds the seek goes to 180; with a duration of 0 it goes to 185, because a limit
        // of 0 would throw playback back to the start.
        const qint64 target = heldPositionMs() + 10000;
        const qint64 duration = heldDurationMs();
        seekTo(duration > 0 && duration < target ? duration : target);
    });
    transport->addWidget(forward);
    m_next = playerToolButton(this, QString(), QStringLiteral("playbackQueue.skipNext"), QStringLiteral("audio_player_next_button"));
    connect(m_next, &QToolButton::clicked, this, [this] { skipNext(); });
    transport->addWidget(m_next);
    transport->addStretch(1);
    for (QToolButton* button : {m_previous, back, forward, m_next})
        button->setIconSize(QSize(28, 28));
    showPlayerIcon(m_previous, QStringLiteral("skip_previous"), audioIconColour());
    showPlayerIcon(back, QStringLiteral("replay_10"), audioIconColour());
    showPlayerIcon(forward, QStringLiteral("forward_10"), audioIconColour());
    showPlayerIcon(m_next, QStringLiteral("skip_next"), audioIconColour());
    QScrollArea* transportScroll = sidewaysScroller(transportRow, this);
    transportScroll->setObjectName(QStringLiteral("audio_player_transport"));
    body->addWidget(transportScroll);
    m_transportGap = new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Fixed);
    body->addSpacerItem(m_transportGap);
}

// The volume group and, while the queue holds items, the shuffle and repeat group: one row
// from 420 wide, else wrapped and centred; the buffering line under them.
void AudioPlayerScreen::buildSecondaryControls(QVBoxLayout* body)
{
    m_secondary = new QWidget(this);
    m_secondary->setObjectName(QStringLiteral("audio_player_secondary_controls"));
    // The grid stays empty here. Both groups are children of m_secondary, and
    // placeSecondaryControls puts them into cells according to the width.
    m_secondaryGrid = new QGridLayout(m_secondary);
    m_secondaryGrid->setContentsMargins(0, 0, 0, 0);
    m_secondaryGrid->setHorizontalSpacing(16);
    m_secondaryGrid->setVerticalSpacing(8);
    m_volumeGroup = new QWidget(m_secondary);
    auto* volumeRow = new QHBoxLayout(m_volumeGroup);
    volumeRow->setContentsMargins(0, 0, 0, 0);
    m_mute = playerToolButton(m_volumeGroup, QString(), QStringLiteral("player.toggleMute"), QStringLiteral("audio_player_mute_button"), 36);
    // Mute is simply volume 0, with no earlier level kept: from 0.4 one click gives 0 and the next
    // gives 1.0. The M key does the same.
    connect(m_mute, &QToolButton::clicked, this, [this] { changeVolume(heldVolume() > 0 ? 0.0 : 1.0); });
    volumeRow->addWidget(m_mute);
    m_volume = new QSlider(Qt::Horizontal, m_volumeGroup);
    m_volume->setObjectName(QStringLiteral("audio_player_volume_slider"));
    m_volume->setRange(0, 100);
    m_volume->setFixedWidth(120);
    m_volume->installEventFilter(new AudioSliderJumpToPress(m_volume));
    m_volume->setFocusPolicy(Qt::NoFocus);
    // The slider knows whole percents only, while the held volume may be finer. If 0.333 is held,
    // the slider stands at 33, and the check stops that 33 from being written back as 0.33.
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) {
        if (std::lround(heldVolume() * 100) != value)
            changeVolume(value / 100.0);
    });
    volumeRow->addWidget(m_volume);
    m_queueGroup = new QWidget(m_secondary);
    auto* queueRow = new QHBoxLayout(m_queueGroup);
    queueRow->setContentsMargins(0, 0, 0, 0);
    queueRow->setSpacing(4);
    m_shuffle = playerToolButton(m_queueGroup, QString(), QStringLiteral("playbackQueue.shuffle"), QStringLiteral("audio_player_shuffle_button"), 36);
    connect(m_shuffle, &QToolButton::clicked, this, [this] { m_container.read(playbackQueueProvider).toggleShuffle(); });
    queueRow->addWidget(m_shuffle);
    m_repeat = playerToolButton(m_queueGroup, QString(), QStringLiteral("playbackQueue.repeat"), QStringLiteral("audio_player_repeat_button"), 36);
    connect(m_repeat, &QToolButton::clicked, this, [this] { m_container.read(playbackQueueProvider).cycleRepeatMode(); });
    queueRow->addWidget(m_repeat);
    body->addWidget(m_secondary);
    // The arrangement depends on this widget's own width, which the layout sets, so its resize
    // events are watched in eventFilter as well as the screen's.
    m_secondary->installEventFilter(this);
    m_buffering = new QProgressBar(this);
    m_buffering->setObjectName(QStringLiteral("audio_player_buffering"));
    // An empty range makes QProgressBar show a busy animation instead of a share of work done.
    m_buffering->setRange(0, 0);
    m_buffering->setTextVisible(false);
    m_buffering->setFixedHeight(2);
    m_buffering->hide();
    body->addSpacing(12);
    body->addWidget(m_buffering);
    placeSecondaryControls();
}

// The body scrolls up and down; its content is centred, at most 680 wide and at least as tall
// as the body without its padding.
QScrollArea* AudioPlayerScreen::buildScrollingBody(QVBoxLayout* body)
{
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("audio_player_content"));
    m_content->setMaximumWidth(680);
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Setting the layout moves the widgets it manages under m_content, although several were
    // created with the screen as their parent. That is what makes them scroll with the page.
    m_content->setLayout(body);
    auto* page = new QWidget;
    auto* centred = new QHBoxLayout(page);
    m_bodyMargins = centred;
    centred->setContentsMargins(32, 8, 32, 8);
    // The 1 : 100 : 1 stretch gives the content nearly the whole width until it meets its maximum
    // of 680; after that the sides share what is left. In a page 1000 wide, the margins leave 936,
    // so the content takes 680 and about 128 goes to each side.
    centred->addStretch(1);
    centred->addWidget(m_content, 100);
    centred->addStretch(1);
    m_body = new QScrollArea(this);
    m_body->setObjectName(QStringLiteral("audio_player_body"));
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->setWidgetResizable(true);
    m_body->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    page->setObjectName(QStringLiteral("audio_player_page"));
    page->setStyleSheet(QStringLiteral("#audio_player_page{background:transparent;}"));
    m_body->setWidget(page);
    // The viewport also changes size when a scroll bar comes or goes, so it is watched itself
    // instead of relying on the screen's resize.
    m_body->viewport()->installEventFilter(this);
    return m_body;
}

AudioPlayerViewportMetrics AudioPlayerScreen::viewportMetrics() const
{
    // The scroll area is measured, not its viewport, so the artwork's size doesn't depend on
    // whether a vertical scroll bar is taking up room.
    return AudioPlayerViewportMetrics::resolve(m_body->height(), m_body->width());
}

// Runs at the end of build() and again on each resize of the viewport. It changes sizes that can
// themselves lead to another resize, so the artwork is given a new size only when that size
// differs.
void AudioPlayerScreen::applyViewportMetrics()
{
    const AudioPlayerViewportMetrics m = viewportMetrics();
    const int art = int(std::lround(m.artSize));
    if (m_art->width() != art)
        m_art->setFixedSize(art, art);
    // The mark is needed only when the default artwork image could not be loaded. It is drawn anew
    // when its size changes, not on every resize.
    if (m_defaultArt && audioDefaultArtworkImage().isNull()) {
        const int mark = audioArtworkMarkSize(m.artSize);
        if (m_defaultArt->pixmap().width() != mark)
            m_defaultArt->setPixmap(AppIcon::icon(QStringLiteral("equalizer"), QColor::fromRgba(AppTheme::installed().scheme.onPrimaryContainer), mark)
                                        .pixmap(mark, mark));
    }
    const int padding = int(m.verticalPadding);
    m_bodyMargins->setContentsMargins(32, padding, 32, padding);
    m_artGap->changeSize(0, int(m.sectionSpacing), QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_infoGap->changeSize(0, int(m.sectionSpacing), QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_timelineGap->changeSize(0, int(m.controlsSpacing), QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_transportGap->changeSize(0, int(m.controlsSpacing), QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Filling the visible height gives the stretches above and below the controls something to
    // share: a viewport 800 high with padding 16 gives at least 768. Taller content goes past this
    // minimum and scrolls.
    m_content->setMinimumHeight(std::max(0, m_body->viewport()->height() - 2 * padding));
    // QSpacerItem::changeSize does not tell the layout about the change. Without this call the new
    // gaps could go unused until something else made the layout work out its sizes again.
    m_content->layout()->invalidate();
}

// Paints the controls from the held values alone, so it can be called at any time after build()
// and as often as needed. It must not set off a user action while doing so, hence the signal
// blockers.
void AudioPlayerScreen::refresh()
{
    const qint64 position = heldPositionMs();
    const qint64 duration = heldDurationMs();
    m_position->setText(Formatters::formatDuration(std::chrono::milliseconds(position)));
    m_duration->setText(Formatters::formatDuration(std::chrono::milliseconds(duration)));
    if (!m_timeline->isSliderDown()) {
        // With signals on, this would seek as if the user had moved the handle. At 61,234 ms of
        // 200,000 the value rounds to 306, which the handler would turn into a seek to 61,200, so
        // playback would be nudged on each update.
        const QSignalBlocker block(m_timeline);
        // A duration below 1 ms puts the handle at the start and avoids dividing by zero. The
        // clamp keeps the handle at the end if the position runs past the duration.
        m_timeline->setValue(duration < 1 ? 0 : int(std::lround(std::clamp(double(position) / double(duration), 0.0, 1.0) * 1000)));
    }
    const bool playing = playerPlaying();
    showPlayerIcon(m_playPause, playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
                  QColor::fromRgba(AppTheme::installed().scheme.onPrimary));
    m_playPause->setToolTip(l10n(playing ? QStringLiteral("player.pause") : QStringLiteral("player.play")));
    m_playPause->setAccessibleName(m_playPause->toolTip());
    const double volume = heldVolume();
    {
        // The braces end the blocker right after this one setValue, so the slider answers the user
        // again at once.
        const QSignalBlocker block(m_volume);
        m_volume->setValue(int(std::lround(volume * 100)));
    }
    // The limits are exact: 0 shows the crossed-out icon, 0.49 the low one and 0.5 already the
    // high one.
    showPlayerIcon(m_mute, volume <= 0 ? QStringLiteral("volume_off") : (volume < 0.5 ? QStringLiteral("volume_down") : QStringLiteral("volume_up")),
                  audioIconColour());
    const double speed = heldSpeed();
    m_speedBadge->setVisible(speed != 1.0);
    m_speedBadge->setText(speedBadgeText(speed));
    m_buffering->setVisible(m_container.read(isBufferingProvider).value());
    // Chapter times are in seconds and the position is in milliseconds, hence the division. When
    // no chapter covers the position, the general chapters label is shown instead of a title.
    if (m_chapterTitle) {
        const std::optional<ChapterInfo> chapter = PlayerChapterService::getCurrentChapter(download().chapters(), position / 1000.0);
        static_cast<ElidedLabel*>(m_chapterTitle)->setFullText(chapter ? chapter->title : l10n(QStringLiteral("player.chapters")));
    }
}

// Previous and next while the queue can step that way; shuffle and repeat while it holds items.
void AudioPlayerScreen::refreshQueue()
{
    const PlaybackQueueState& queue = m_container.read(playbackQueueProvider).state();
    const bool repeats = queue.repeatMode != QueueRepeatMode::off;
    const bool filled = queue.isNotEmpty();
    // With three items and repeat off, the first shows only next, the last only previous, and the
    // middle one both. With either repeat mode on, both show at every index. An empty queue hides
    // both, whatever the repeat mode.
    m_previous->setVisible(filled && (repeats || queue.currentIndex > 0));
    m_next->setVisible(filled && (repeats || queue.currentIndex < queue.items.size() - 1));
    m_queueGroup->setVisible(filled);
    const AppThemeData theme = AppTheme::installed();
    // Gives a toggle its filled look while its mode is on. An empty style sheet takes that look
    // away again when the mode goes off.
    auto look = [&theme](QToolButton* button, bool on) {
        button->setProperty("active", on);
        button->setStyleSheet(on ? QStringLiteral("QToolButton{border-radius:18px;background:%1;color:%2;}")
                                       .arg(QColor::fromRgba(theme.scheme.primaryContainer).name(),
                                            QColor::fromRgba(theme.scheme.onPrimaryContainer).name())
                                 : QString());
    };
    look(m_shuffle, queue.shuffle);
    look(m_repeat, repeats);
    const QColor on = QColor::fromRgba(theme.scheme.onPrimaryContainer);
    showPlayerIcon(m_shuffle, queue.shuffle ? QStringLiteral("shuffle_on") : QStringLiteral("shuffle"), queue.shuffle ? on : audioIconColour());
    showPlayerIcon(m_repeat, queue.repeatMode == QueueRepeatMode::repeatOne ? QStringLiteral("repeat_one") : QStringLiteral("repeat"),
                  repeats ? on : audioIconColour());
    placeSecondaryControls();
}

void AudioPlayerScreen::placeSecondaryControls()
{
    // A resize can ask for this before buildSecondaryControls has made the grid.
    if (!m_secondaryGrid)
        return;
    // Widths of 420 and more are wide; 419 wraps. If the arrangement already fits, nothing is
    // touched: taking the groups out and adding them again on every resize would keep invalidating
    // the layout that sends those resizes.
    const bool wide = m_secondary->width() >= 420;
    if (m_secondaryWide == wide)
        return;
    m_secondaryWide = wide;
    m_secondaryGrid->removeWidget(m_volumeGroup);
    m_secondaryGrid->removeWidget(m_queueGroup);
    // A column's stretch belongs to the grid and outlives the widgets taken out of it, so the wide
    // arrangement's stretch has to be cleared before the groups are placed again.
    for (int column = 0; column < 3; ++column)
        m_secondaryGrid->setColumnStretch(column, 0);
    if (wide) {
        // The empty middle column takes all the spare width and pushes the groups to opposite
        // ends. Leading and trailing follow the layout direction, so the two sides swap in a
        // right-to-left language.
        m_secondaryGrid->addWidget(m_volumeGroup, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
        m_secondaryGrid->setColumnStretch(1, 1);
        m_secondaryGrid->addWidget(m_queueGroup, 0, 2, Qt::AlignTrailing | Qt::AlignVCenter);
    } else {
        m_secondaryGrid->addWidget(m_volumeGroup, 0, 0, 1, 3, Qt::AlignHCenter);
        m_secondaryGrid->addWidget(m_queueGroup, 1, 0, 1, 3, Qt::AlignHCenter);
    }
}

void AudioPlayerScreen::resizeEvent(QResizeEvent* event)
{
    FullPlayerScreen::resizeEvent(event);
    placeSecondaryControls();
    // The 440 is the 220 kept free on both sides. In a bar 1000 wide the title gets 560; at 440 or
    // less its width is 0 and it disappears instead of running under the buttons.
    m_title->setGeometry(220, 0, std::max(0, m_topBar->width() - 440), m_topBar->height());
}

// Only reacts to the two resizes and then leaves the decision to the base class, so neither event
// is used up here.
bool AudioPlayerScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_secondary && event->type() == QEvent::Resize)
        placeSecondaryControls();
    // The filter on m_secondary is installed before the scroll area is created, so an event may
    // arrive while m_body is still null.
    if (m_body && watched == m_body->viewport() && event->type() == QEvent::Resize)
        applyViewportMetrics();
    return FullPlayerScreen::eventFilter(watched, event);
}

// Every chapter in order in rows 48 high: its start in a column 52 wide, its title in up to two
// lines, a check on the current one. The list scrolls past 420 high; a choice seeks to its start.
void AudioPlayerScreen::showChapterMenu()
{
    const QList<ChapterInfo> chapters = download().chapters();
    const std::optional<ChapterInfo> current = PlayerChapterService::getCurrentChapter(chapters, heldPositionMs() / 1000.0);
    const AppThemeData theme = AppTheme::installed();
    // The menu lives on the stack and owns the list built below. exec() at the end doesn't return
    // until the menu closes, so the row handlers can hold a reference to it, and they go away with
    // their rows.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("audio_player_chapters_menu"));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("audio_player_chapters_list"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QColor ink = menu.palette().color(QPalette::Active, QPalette::Text);
    for (int i = 0; i < chapters.size(); ++i) {
        const ChapterInfo& chapter = chapters.at(i);
        auto* row = new QPushButton(list);
        row->setObjectName(QStringLiteral("audio_player_chapter_row_%1").arg(i));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(48);
        row->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:0;min-height:48px;min-width:0;text-align:left;background:transparent;}"
                                          "QPushButton:hover{background:%1;}")
                               .arg(AppColors::css(AppColors::withOpacity(theme.roles.textPrimary, 0.08))));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 4, 12, 4);
        line->setSpacing(8);
        auto* start = new QLabel(chapter.formattedStartTime(), row);
        start->setObjectName(QStringLiteral("audio_player_chapter_start"));
        start->setFixedWidth(52);
        start->setStyleSheet(QStringLiteral("color:%1;").arg(ink.name()));
        line->addWidget(start);
        auto* title = new ElidedLabel(chapter.title, 2, row);
        title->setObjectName(QStringLiteral("audio_player_chapter_title"));
        title->setStyleSheet(QStringLiteral("color:%1;").arg(ink.name()));
        line->addWidget(title, 1);
        auto* mark = new QLabel(row);
        mark->setObjectName(QStringLiteral("audio_player_chapter_check"));
        mark->setFixedSize(20, 20);
        if (current && *current == chapter)
            mark->setPixmap(AppIcon::icon(QStringLiteral("check"), QColor::fromRgba(theme.scheme.primary), 20).pixmap(20, 20));
        line->addWidget(mark);
        // The labels cover most of the row; letting the pointer through makes the row as a whole
        // react to hovering and clicks.
        for (QLabel* label : row->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Rounded to the nearest millisecond, so 83.5 seconds gives 83500 and a product just short
        // of a whole number isn't cut down by one. The handler captures this number by value
        // instead of the loop's reference to the chapter.
        const qint64 startMs = std::llround(chapter.startTime * 1000.0);
        connect(row, &QPushButton::clicked, this, [this, &menu, startMs] {
            // A click on a widget inside a QWidgetAction does not close the menu by itself.
            // Closing it ends the exec() call below.
            menu.close();
            seekTo(startMs);
        });
        rows->addWidget(row);
    }
    auto* scroll = new QScrollArea(&menu);
    scroll->setObjectName(QStringLiteral("audio_player_chapters_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    list->setStyleSheet(QStringLiteral("#audio_player_chapters_list{background:transparent;}"));
    const QSize wanted = list->sizeHint();
    // The width includes room for the scroll bar and is held between 280 and 420. The list gives
    // up the bar's width only when it will need one: ten rows of 48 make 480, past the limit of
    // 420, while five make 240 and use the full width.
    const int width = std::clamp(wanted.width() + scroll->verticalScrollBar()->sizeHint().width(), 280, 420);
    list->setFixedWidth(width - (wanted.height() > 420 ? scroll->verticalScrollBar()->sizeHint().width() : 0));
    // Titles may wrap, so the height is asked for again at the final list width. A result of 0 or
    // less means that the layout has no height tied to its width, and then the size hint is used.
    scroll->setFixedSize(width, std::min(list->heightForWidth(list->width()) > 0 ? list->heightForWidth(list->width()) : wanted.height(), 420));
    auto* holder = new QWidgetAction(&menu);
    holder->setDefaultWidget(scroll);
    menu.addAction(holder);
    menu.exec(m_chapters->mapToGlobal(QPoint(0, m_chapters->height())));
}

// A key that handleKey doesn't use is ignored, and Qt then offers it to the parent widget.
void AudioPlayerScreen::keyPressEvent(QKeyEvent* event)
{
    if (handleKey(event->key(), event->modifiers(), event->text(), event->isAutoRepeat()))
        event->accept();
    else
        event->ignore();
}

// Returns true when the key was used. The modifier check comes before the switch so that a
// combination such as Ctrl+K doesn't act as a plain K.
bool AudioPlayerScreen::handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat)
{
    // Repeats from a held key are refused, so holding Space doesn't flip between play and pause,
    // and holding an arrow makes a single step.
    if (autoRepeat || m_disposed)
        return false;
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
    // N and P step through the chapters of this file, unlike the previous and next buttons, which
    // step through the queue.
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
    // Depending on the keyboard layout, Qt may report the key as a comma or as the less-than sign,
    // so both are listed and the typed text decides. A plain comma is left unused, while "<" takes
    // 1.25 down to 1.0. The ">" case below works the same way upwards.
    case Qt::Key_Comma:
    case Qt::Key_Less:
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
    // Only the main row's digits seek; the keypad's do nothing here. A digit key that typed
    // something else (held with Shift) is not ours either: it goes on to the window's shortcuts.
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && !(modifiers & Qt::KeypadModifier)) {
        if (!text.isEmpty() && !text.at(0).isDigit())
            return false;
        seekToTenth(text);
        return true;
    }
    return false;
}

} // namespace tarvo

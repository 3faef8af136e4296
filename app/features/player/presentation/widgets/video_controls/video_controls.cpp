/*
 * Stacks the player's controls over the picture and ties them to the shared providers and the
 * media player. User actions and the player's signals write to the providers; a change in a
 * watched provider leads back to refresh, which redraws the widgets from the values now held.
 * Commands reach the player through runOnPlayer, and seeking, pausing and changes of speed or
 * volume also bring the bars back and restart their hide timer. Single-shot timers tell a click
 * from a double click and a hold, and hide the bars, the cursor and the feedback.
 */
#include "features/player/presentation/widgets/video_controls/video_controls.h"

#include "core/l10n/bidi_text.h"
#include "core/l10n/localization.h"
#include "core/platform/shell_media_player.h"
#include "core/providers/provider_container.h"
#include "core/services/player_manager.h"
#include "core/utils/formatters.h"
#include "features/player/domain/services/player_playback_calculators.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/widgets/media_info_dialog.h"
#include "features/player/presentation/widgets/player_commands.h"
#include "features/player/presentation/widgets/player_seek_bar.h"
#include "features/player/presentation/widgets/player_tool_button.h"
#include "features/player/presentation/widgets/seek_preview_loader.h"
#include "features/player/presentation/widgets/subtitle_dialogs.h"
#include "features/player/presentation/widgets/trim_export_dialog.h"
#include "features/player/presentation/widgets/video_controls/button_row.h"
#include "features/player/presentation/widgets/video_controls/chapter_panel.h"
#include "features/player/presentation/widgets/video_controls/chapter_title_line.h"
#include "features/player/presentation/widgets/video_controls/control_buttons.h"
#include "features/player/presentation/widgets/video_controls/menus.h"
#include "features/player/presentation/widgets/video_controls/section_controller.h"
#include "features/player/presentation/widgets/video_controls/seek_tip.h"
#include "features/player/presentation/widgets/video_controls/speed_sheet.h"
#include "features/player/presentation/widgets/video_controls/top_bar.h"
#include "features/player/presentation/widgets/video_controls/trim_toolbar.h"

#include <QApplication>
#include <QDir>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyleHints>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Below this width the button row keeps a fixed gap and scrolls sideways instead of squeezing.
constexpr int kVideoCompactButtonRowWidth = 760;

} // namespace

// The order here matters. The timers are set up first, then build makes the widgets, and only then
// are the providers connected, because refresh uses most widgets without a null test. The refresh
// at the end shows what the providers already hold.
VideoControls::VideoControls(ProviderContainer& container, std::shared_ptr<ShellMediaPlayer> player, DownloadEntity download,
                             VideoControlsCallbacks callbacks, QWidget* parent)
    : QWidget(parent), m_container(container), m_player(std::move(player)), m_download(std::move(download)),
      m_callbacks(std::move(callbacks)),
      m_sections(m_container, m_player, [this](const QString& text) { showFeedbackText(text); }, [this] { showControls(); })
{
    setObjectName(QStringLiteral("video_controls"));
    // Without tracking, Qt sends move events only while a button is held, and plain hovering would
    // not bring back the bars or the cursor.
    setMouseTracking(true);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        // During a drag the timeout passes without hiding anything and the timer is not started
        // again here; the next seek starts it through showControls.
        if (!m_seekBar->isDragging())
            m_container.read(showControlsProvider).set(false);
    });
    m_feedbackTimer.setSingleShot(true);
    m_feedbackTimer.setInterval(800);
    connect(&m_feedbackTimer, &QTimer::timeout, this, [this] { m_feedback->hide(); });
    // A click counts once no second click follows: a double click never toggles the bars.
    m_clickTimer.setSingleShot(true);
    m_clickTimer.setInterval(QApplication::doubleClickInterval());
    connect(&m_clickTimer, &QTimer::timeout, this, [this] {
        // This is a reference to the holder, so the value read after set is the new one: the hide
        // timer starts only when this click has brought the bars up.
        ValueHolder<bool>& shown = m_container.read(showControlsProvider);
        shown.set(!shown.value());
        if (shown.value())
            startHideTimer();
    });
    m_cursorHideTimer.setSingleShot(true);
    m_cursorHideTimer.setInterval(kCursorHideMs);
    connect(&m_cursorHideTimer, &QTimer::timeout, this, [this] {
        // Fullscreen may have ended while the timer ran, so it is tested again before the cursor
        // goes blank.
        if (!m_container.read(isFullscreenProvider).value())
            return;
        m_cursorVisible = false;
        setCursor(Qt::BlankCursor);
    });
    // A press held for the platform's hold time plays at double speed until it is released.
    m_longPressTimer.setSingleShot(true);
    m_longPressTimer.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(&m_longPressTimer, &QTimer::timeout, this, &VideoControls::startSpeedBoost);
    setCursor(Qt::ArrowCursor);
    build();

    // All these providers share one full refresh. It must go on only reading them, since a write
    // from there would call it again.
    auto watch = [this](ValueHolderBase& holder) { connect(&holder, &ValueHolderBase::changed, this, &VideoControls::refresh); };
    watch(m_container.read(showControlsProvider));
    watch(m_container.read(isFullscreenProvider));
    watch(m_container.read(playerPositionProvider));
    watch(m_container.read(playerDurationProvider));
    watch(m_container.read(playerVolumeProvider));
    watch(m_container.read(playbackSpeedProvider));
    watch(m_container.read(abRepeatPointAProvider));
    watch(m_container.read(abRepeatPointBProvider));
    watch(m_container.read(isTrimModeProvider));
    watch(m_container.read(trimStartProvider));
    watch(m_container.read(trimEndProvider));
    watch(m_container.read(cinemaModeProvider));
    watch(m_container.read(trimDurationProvider));
    watch(m_container.read(canExportTrimProvider));
    watch(m_container.read(chaptersPanelOpenProvider));
    // Leaving trim mode lets the bars hide again after the usual delay.
    connect(&m_container.read(isTrimModeProvider), &ValueHolderBase::changed, this, [this] {
        if (!m_container.read(isTrimModeProvider).value())
            startHideTimer();
        else
            m_hideTimer.stop();
    });
    // The controls also work without a player: the providers alone then feed the widgets.
    if (m_player) {
        connect(m_player.get(), &ShellMediaPlayer::positionChanged, this, &VideoControls::onPosition);
        connect(m_player.get(), &ShellMediaPlayer::durationChanged, this,
                [this](qint64 d) { m_container.read(playerDurationProvider).set(std::chrono::milliseconds(d)); });
        connect(m_player.get(), &ShellMediaPlayer::bufferingChanged, this,
                [this](bool b) { m_container.read(isBufferingProvider).set(b); });
        // The playing state has no provider here. The signal only asks for a refresh, which reads
        // the state from the player.
        connect(m_player.get(), &ShellMediaPlayer::playingChanged, this, &VideoControls::refresh);
    }
    startHideTimer();
    refresh();
}

// The equal stretches keep the play button halfway between the two bars. The fade needs both bars
// to exist, so it follows them, and the overlays come last so that they are stacked above the
// widgets made before them.
void VideoControls::build()
{
    const QString bandStyle = QStringLiteral("background:rgba(0,0,0,150);");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(buildTopBar(bandStyle));

    column->addStretch(1);
    column->addLayout(buildCentre());
    column->addStretch(1);

    column->addWidget(buildBottomBar(bandStyle));

    buildBarsFade();
    buildOverlays();
}

QWidget* VideoControls::buildTopBar(const QString& bandStyle)
{
    VideoTopBarActions actions;
    actions.close = [this] {
        // Fullscreen is left before the close callback runs. Each callback is optional, and a
        // missing one skips just its own step.
        if (m_container.read(isFullscreenProvider).value() && m_callbacks.onToggleFullscreen)
            m_callbacks.onToggleFullscreen();
        if (m_callbacks.onClose)
            m_callbacks.onClose();
    };
    actions.toggleChapters = [this] {
        ValueHolder<bool>& open = m_container.read(chaptersPanelOpenProvider);
        open.set(!open.value());
    };
    actions.screenshot = [this] {
        if (m_callbacks.onScreenshot)
            m_callbacks.onScreenshot();
    };
    // These two are handed over as they are, so an empty callback stays empty and the top bar
    // leaves its button out. A lambda around them would count as set even with nothing behind it.
    actions.openMiniPlayer = m_callbacks.onOpenMiniPlayer;
    actions.openPiP = m_callbacks.onOpenPiP;
    actions.showSettings = [this] { showSettingsMenu(); };
    actions.showMore = [this] { showOverflowMenu(); };
    m_top = new VideoTopBar(m_download.filename, m_download.totalBytes, !m_download.chapters().isEmpty(), std::move(actions), bandStyle, this);
    return m_top;
}

// The round play button in the middle of the picture.
QHBoxLayout* VideoControls::buildCentre()
{
    auto* centerRow = new QHBoxLayout;
    // The icon and the tooltip are left empty because refresh sets both, depending on whether the
    // player is playing.
    m_center = videoControlButton(this, QString(), QString(), QStringLiteral("video_player_center_play_pause"));
    m_center->setFixedSize(56, 56);
    m_center->setIconSize(QSize(34, 34));
    // The radius of 28 is half the fixed side of 56, which makes the button a circle.
    m_center->setStyleSheet(QStringLiteral("QToolButton{color:white;font-size:28px;border:none;border-radius:28px;background:rgba(0,0,0,140);}"));
    connect(m_center, &QToolButton::clicked, this, &VideoControls::togglePlayPause);
    centerRow->addStretch(1);
    centerRow->addWidget(m_center);
    centerRow->addStretch(1);
    return centerRow;
}

// The chapter's title, the time row with the seek bar, the trim toolbar and the button row.
QWidget* VideoControls::buildBottomBar(const QString& bandStyle)
{
    m_bottom = new QWidget(this);
    m_bottom->setObjectName(QStringLiteral("video_player_bottom_bar"));
    m_bottom->setAttribute(Qt::WA_StyledBackground);
    m_bottom->setStyleSheet(bandStyle);
    auto* bottom = new QVBoxLayout(m_bottom);
    bottom->setContentsMargins(12, 6, 12, 8);
    // One line cut with an ellipsis: a long title must not widen the bar past the window.
    m_chapterTitle = new ChapterTitleLine(m_bottom);
    m_chapterTitle->setObjectName(QStringLiteral("video_player_chapter_title"));
    QFont italic = m_chapterTitle->font();
    italic.setItalic(true);
    m_chapterTitle->setFont(italic);
    m_chapterTitle->setStyleSheet(QStringLiteral("color:#DDDDDD;background:transparent;"));
    bottom->addWidget(m_chapterTitle);
    bottom->addLayout(buildTimeRow());
    bottom->addWidget(buildTrimToolbar());
    m_buttonRow = buildButtonRow();
    m_buttonScroll = sidewaysScroller(m_buttonRow, m_bottom);
    m_buttonScroll->setObjectName(QStringLiteral("video_player_button_row"));
    bottom->addWidget(m_buttonScroll);
    return m_bottom;
}

// The position, the seek bar with its hover preview, and the duration.
QHBoxLayout* VideoControls::buildTimeRow()
{
    auto* timeRow = new QHBoxLayout;
    m_positionText = new QLabel(m_bottom);
    m_durationText = new QLabel(m_bottom);
    for (QLabel* label : {m_positionText, m_durationText})
        label->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    m_seekBar = new PlayerSeekBar(m_bottom);
    m_seekBar->setChapters(m_download.chapters());
    // A drag writes only to the provider, so the time and the chapter title follow the handle
    // while the player stays where it is. The player moves on seekRequested.
    connect(m_seekBar, &PlayerSeekBar::dragMoved, this,
            [this](qint64 ms) { m_container.read(playerPositionProvider).set(std::chrono::milliseconds(ms)); });
    connect(m_seekBar, &PlayerSeekBar::seekRequested, this, &VideoControls::seek);
    buildSeekPreview();
    timeRow->addWidget(m_positionText);
    timeRow->addWidget(m_seekBar, 1);
    timeRow->addWidget(m_durationText);
    return timeRow;
}

// The seek bar's hover preview: a frame of the file under the pointer and the time it shows.
void VideoControls::buildSeekPreview()
{
    // If either part is missing the path stays empty, rather than naming just a folder or a bare
    // file name.
    const QString path = m_download.savePath.isEmpty() || m_download.filename.isEmpty()
                             ? QString()
                             : QDir(m_download.savePath).filePath(m_download.filename);
    // A player that lists only "no" for video has no picture; a list not yet known counts as video.
    bool hasVideo = true;
    // Without a usable player there is no picture to preview, and a disposed one is not asked for
    // its tracks.
    if (m_player && !m_player->isDisposed()) {
        const QList<MediaTrack> video = m_player->tracks(TrackKind::video);
        // A list holding just "no" gives false. An empty list, or one with "no" and a real track,
        // gives true.
        hasVideo = !(video.size() == 1 && video.first().id == QStringLiteral("no"));
    } else {
        hasVideo = false;
    }
    m_preview = new SeekPreviewLoader(m_container.readShared(ffmpegDatasourceProvider), path, hasVideo, this);
    connect(m_seekBar, &PlayerSeekBar::hoverMoved, m_preview, &SeekPreviewLoader::hover);
    connect(m_seekBar, &PlayerSeekBar::hoverLeft, m_preview, &SeekPreviewLoader::leave);
    SeekHoverTip::Sources sources;
    sources.chaptered = !m_download.chapters().isEmpty();
    sources.chapterTitleAt = [this](qint64 ms) -> std::optional<QString> {
        // The seek bar counts in milliseconds and the chapter lookup in seconds, so 90500 is
        // looked up as 90.5.
        const std::optional<ChapterInfo> chapter = PlayerChapterService::getCurrentChapter(m_download.chapters(), ms / 1000.0);
        if (!chapter)
            return std::nullopt;
        return chapter->title;
    };
    // The duration is read when it is asked for, because the player may report it only after this
    // tip has been built.
    sources.durationMs = [this] { return qint64(m_container.read(playerDurationProvider).value().count()); };
    m_hoverTip = new SeekHoverTip(this, m_seekBar, m_preview, std::move(sources));
}

// All five entries are filled because the toolbar connects them without testing. The export lambda
// drops the dialog that openTrimExport returns, as the action type returns nothing.
QWidget* VideoControls::buildTrimToolbar()
{
    VideoTrimToolbarActions actions;
    actions.markIn = [this] { markTrimIn(); };
    actions.markOut = [this] { markTrimOut(); };
    actions.preview = [this] { previewTrim(); };
    actions.reset = [this] { resetTrim(); };
    actions.exportCut = [this] { openTrimExport(); };
    m_trimBar = new VideoTrimToolbar(std::move(actions), m_bottom);
    return m_trimBar;
}

VideoButtonRow* VideoControls::buildButtonRow()
{
    SubtitleMenuCallbacks subtitleCallbacks;
    subtitleCallbacks.onDelay = [this] { showSubtitleDelayDialog(); };
    subtitleCallbacks.onAppearance = [this] { showSubtitleAppearanceDialog(); };
    subtitleCallbacks.onLoadFile = [this] {
        if (m_callbacks.onLoadExternalSubtitle)
            m_callbacks.onLoadExternalSubtitle();
    };
    subtitleCallbacks.onSearchOnline = [this] {
        if (m_callbacks.onSearchSubtitlesOnline)
            m_callbacks.onSearchSubtitlesOnline();
    };
    VideoButtonRowActions actions;
    // The skip entries are filled only when the caller gave a callback, so an empty entry tells
    // the row that there is nothing to skip to.
    if (m_callbacks.onSkipPrevious)
        actions.skipPrevious = [this] { m_callbacks.onSkipPrevious(); };
    actions.togglePlayPause = [this] { togglePlayPause(); };
    if (m_callbacks.onSkipNext)
        actions.skipNext = [this] { m_callbacks.onSkipNext(); };
    // The result is held at the start of the file: from 4000 ms, ten seconds back would be -6000,
    // so the seek goes to 0.
    actions.rewind = [this] { seek(std::max<qint64>(0, m_container.read(playerPositionProvider).value().count() - 10000)); };
    actions.forward = [this] { seek(m_container.read(playerPositionProvider).value().count() + 10000); };
    // Any volume above 0 goes to 0, and 0 goes to full volume.
    actions.toggleMute = [this] { changeVolume(m_container.read(playerVolumeProvider).value() > 0 ? 0.0 : 1.0); };
    actions.volumeSlid = [this](int value) {
        // A slider value that only mirrors the provider must not come back as a command. Both
        // sides are compared as whole percentages: 0.29 * 100 falls just under 29 in floating
        // point, and rounding makes it equal to the slider's 29.
        if (std::lround(m_container.read(playerVolumeProvider).value() * 100) != value)
            changeVolume(value / 100.0);
    };
    actions.openSpeedSheet = [this] { openSpeedSheet(); };
    actions.toggleFullscreen = [this] {
        if (m_callbacks.onToggleFullscreen)
            m_callbacks.onToggleFullscreen();
        showControls();
    };
    return new VideoButtonRow(m_container, m_player, std::move(subtitleCallbacks), std::move(actions));
}

// Hidden bars are only faded out: their buttons keep their places and still answer clicks.
void VideoControls::buildBarsFade()
{
    // The target starts at the present state, so the first refresh finds nothing to fade and the
    // bars appear without an animation.
    m_barsTarget = barsShown();
    // The cast gives both list entries the same pointer type, which the braced list needs. The
    // widget takes ownership of its effect, and m_barEffects only refers to it.
    for (QWidget* bar : {static_cast<QWidget*>(m_top), m_bottom}) {
        auto* effect = new QGraphicsOpacityEffect(bar);
        effect->setOpacity(m_barsTarget ? 1.0 : 0.0);
        bar->setGraphicsEffect(effect);
        m_barEffects << effect;
    }
    m_barsFade = new QVariantAnimation(this);
    m_barsFade->setDuration(kFadeMs);
    // One animated value drives both the opacity and the slide, so the two cannot drift apart.
    connect(m_barsFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        for (QGraphicsOpacityEffect* effect : std::as_const(m_barEffects))
            effect->setOpacity(value.toDouble());
        slideBars(value.toDouble());
    });
}

// What stands over the picture apart from the bars: the chapter panel (for a chaptered file), the
// double-speed badge and the centred feedback.
void VideoControls::buildOverlays()
{
    // Without chapters m_chapterPanel stays null, and code that uses it has to test for that.
    if (!m_download.chapters().isEmpty()) {
        QList<VideoChapterRow> rows;
        // Start times are in seconds and seeking takes milliseconds: 12.3456 s becomes 12346 ms
        // after rounding.
        for (const ChapterInfo& chapter : m_download.chapters())
            rows.append({std::llround(chapter.startTime * 1000.0), chapter.formattedStartTime(), chapter.title});
        m_chapterPanel = new VideoChapterPanel(
            rows, [this](qint64 startMs) { seek(startMs); }, [this] { m_container.read(chaptersPanelOpenProvider).set(false); }, this);
    }

    m_boostBadge = new QLabel(QStringLiteral("⏩ 2x"), this);
    m_boostBadge->setObjectName(QStringLiteral("video_player_speed_boost_badge"));
    // Mouse events pass through the badge, so a press on it reaches the controls below.
    m_boostBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_boostBadge->setStyleSheet(QStringLiteral("color:white;font-size:15px;font-weight:700;background:rgba(0,0,0,160);border-radius:8px;padding:6px 12px;"));
    m_boostBadge->hide();

    m_feedback = new QLabel(this);
    m_feedback->setObjectName(QStringLiteral("video_player_seek_feedback"));
    m_feedback->setAlignment(Qt::AlignCenter);
    m_feedback->setStyleSheet(QStringLiteral("color:white;font-size:22px;font-weight:700;background:rgba(0,0,0,160);border-radius:12px;padding:10px 18px;"));
    m_feedback->hide();
}

SubtitleMenuButton* VideoControls::subtitleButton() const
{
    return m_buttonRow->subtitleButton();
}

QLabel* VideoControls::hoverPreview() const
{
    return m_hoverTip->label();
}

QWidget* VideoControls::trimToolbar() const
{
    return m_trimBar;
}

// Null for a file without chapters.
QFrame* VideoControls::chapterPanel() const
{
    return m_chapterPanel;
}

// This is the wanted state, not what is on screen: while the bars fade out it is already false.
bool VideoControls::barsShown() const
{
    return m_container.read(showControlsProvider).value();
}

// Redraws the controls from the providers and the player's playing state. It runs on each watched
// change, including each published position, so it has to stay cheap and give the same result when
// repeated.
void VideoControls::refresh()
{
    const bool shown = barsShown();
    fadeBars(shown);
    const bool playing = m_player && !m_player->isDisposed() && m_player->playing();
    // Unlike the bars, the centre button is really hidden, so it takes no clicks while the
    // controls are away.
    m_center->setVisible(shown);
    for (QToolButton* button : {m_center, m_buttonRow->playPauseButton()}) {
        showVideoControlIcon(button, playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"), videoActiveIconColour());
        button->setToolTip(l10n(playing ? QStringLiteral("player.pause") : QStringLiteral("player.play")));
        button->setAccessibleName(button->toolTip());
    }
    const qint64 position = m_container.read(playerPositionProvider).value().count();
    const qint64 duration = m_container.read(playerDurationProvider).value().count();
    m_positionText->setText(Formatters::formatDuration(std::chrono::milliseconds(position)));
    m_durationText->setText(Formatters::formatDuration(std::chrono::milliseconds(duration)));
    m_seekBar->setDuration(duration);
    m_seekBar->setPosition(position);
    // Turns a duration into the plain count the seek bar takes. An unset mark stays unset instead
    // of becoming 0, which would be a real position.
    auto optionalMs = [](const std::optional<std::chrono::milliseconds>& v) -> std::optional<qint64> {
        if (!v)
            return std::nullopt;
        return v->count();
    };
    m_seekBar->setTrim(m_container.read(isTrimModeProvider).value(), optionalMs(m_container.read(trimStartProvider).value()),
                       optionalMs(m_container.read(trimEndProvider).value()));
    m_seekBar->setAbPoints(optionalMs(m_container.read(abRepeatPointAProvider).value()), optionalMs(m_container.read(abRepeatPointBProvider).value()));
    const std::optional<ChapterInfo> chapter = PlayerChapterService::getCurrentChapter(m_download.chapters(), position / 1000.0);
    m_chapterTitle->setVisible(chapter.has_value());
    m_chapterTitle->showTitle(chapter ? chapter->title : QString());
    m_buttonRow->showState(m_container.read(playerVolumeProvider).value(),
                           PlayerSpeedService::formatLabel(m_container.read(playbackSpeedProvider).value()),
                           m_container.read(isFullscreenProvider).value());
    // A command in trim mode may call for the hide timer, and startHideTimer refuses; this stops
    // one that was already running when the mode began.
    if (m_container.read(isTrimModeProvider).value())
        m_hideTimer.stop();
    refreshTrimToolbar();
    refreshChapterPanel();
}

// The marks are not updated while the toolbar is hidden. Switching trim mode on triggers a
// refresh, which fills them in then.
void VideoControls::refreshTrimToolbar()
{
    const bool on = m_container.read(isTrimModeProvider).value();
    m_trimBar->setVisible(on);
    if (!on)
        return;
    m_trimBar->showMarks(m_container.read(trimStartProvider).value(), m_container.read(trimEndProvider).value(),
                         m_container.read(trimDurationProvider).value(), m_container.read(canExportTrimProvider).value());
}

void VideoControls::refreshChapterPanel()
{
    const bool open = m_container.read(chaptersPanelOpenProvider).value();
    // The top bar is told even when there is no panel, since it tests for its own button.
    m_top->showChaptersOpen(open);
    if (!m_chapterPanel)
        return;
    m_chapterPanel->setVisible(open);
    if (!open)
        return;
    // The panel belongs to no layout, so it is placed and raised each time it is found open.
    placeOverlays();
    m_chapterPanel->raise();
    const QList<ChapterInfo> chapters = m_download.chapters();
    const std::optional<ChapterInfo> current =
        PlayerChapterService::getCurrentChapter(chapters, m_container.read(playerPositionProvider).value().count() / 1000.0);
    // The lookup returns a chapter and not its row, so the row is found by comparing. The first
    // equal chapter wins: if the second of three matches, the index is 1. With no current chapter
    // the loop does not run and the index stays empty.
    std::optional<int> index;
    for (int i = 0; current && i < chapters.size(); ++i)
        if (chapters.at(i) == *current) {
            index = i;
            break;
        }
    m_chapterPanel->showCurrent(index);
}

// Both effects are always given the same value, so the first speaks for both. Before the effects
// exist the bars count as fully shown.
double VideoControls::barsOpacity() const
{
    return m_barEffects.isEmpty() ? 1.0 : m_barEffects.first()->opacity();
}

// Hidden bars sit 2 % of the layer's height lower than shown ones; the layout places them shown.
void VideoControls::slideBars(double opacity)
{
    // On a layer 700 high, hidden bars sit 14 lower, and bars at half opacity 7 lower; at full
    // opacity the offset is 0.
    const int offset = int(std::lround((1.0 - opacity) * 0.02 * height()));
    m_top->move(m_top->x(), offset);
    // Both bars move down by the same offset, the lower one measured from the bottom edge. Only y
    // is changed, so x stays as the layout set it.
    m_bottom->move(m_bottom->x(), height() - m_bottom->height() + offset);
}

// The top bar stands at 0 when fully shown, so its y is the offset itself.
int VideoControls::barsOffset() const
{
    return m_top->y();
}

void VideoControls::fadeBars(bool shown)
{
    // refresh calls this on each change, so an unchanged target has to return here; otherwise each
    // new position would restart the fade.
    if (shown == m_barsTarget)
        return;
    m_barsTarget = shown;
    m_barsFade->stop();
    // Starting from the opacity reached so far lets a fade that is turned round at 0.5 go on from
    // there without a jump.
    m_barsFade->setStartValue(barsOpacity());
    m_barsFade->setEndValue(shown ? 1.0 : 0.0);
    m_barsFade->setEasingCurve(shown ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    m_barsFade->start();
}

// showControls calls this too, so a command such as a seek brings the cursor back just as a mouse
// move does.
void VideoControls::handleMouseMove()
{
    if (!m_cursorVisible) {
        m_cursorVisible = true;
        setCursor(Qt::ArrowCursor);
    }
    // Outside fullscreen the cursor is never hidden.
    if (!m_container.read(isFullscreenProvider).value())
        return;
    // Starting a running timer restarts it, so the wait counts from the latest move.
    m_cursorHideTimer.start();
}

void VideoControls::startSpeedBoost()
{
    // The speed has to be saved before the provider is overwritten below, as endSpeedBoost
    // restores it from this field.
    m_speedBeforeBoost = m_container.read(playbackSpeedProvider).value();
    runOnPlayer(m_player, [](ShellMediaPlayer& p) { return p.setRate(kBoostRate); });
    m_container.read(playbackSpeedProvider).set(kBoostRate);
    // This flag tells mouseReleaseEvent to end the boost rather than count the release as a click.
    m_speedBoosted = true;
    placeOverlays();
    m_boostBadge->show();
    m_boostBadge->raise();
    showControls();
}

void VideoControls::endSpeedBoost()
{
    const double rate = m_speedBeforeBoost;
    runOnPlayer(m_player, [rate](ShellMediaPlayer& p) { return p.setRate(rate); });
    m_container.read(playbackSpeedProvider).set(rate);
    m_speedBoosted = false;
    m_boostBadge->hide();
}

// These overlays are outside the layout, so their places are worked out from the current size when
// they are shown and again on each resize.
void VideoControls::placeOverlays()
{
    if (m_chapterPanel)
        m_chapterPanel->setGeometry(width() - VideoChapterPanel::kWidth, 0, VideoChapterPanel::kWidth, height());
    if (m_boostBadge) {
        m_boostBadge->adjustSize();
        // The badge keeps 20 from the right edge: on a layer 1000 wide, a badge of 70 starts at
        // 910. Its size has to be adjusted first, because the sum uses its width.
        m_boostBadge->move(width() - 20 - m_boostBadge->width(), 80);
    }
}

// Stops the old countdown before anything else, so trim mode leaves no timer running. Otherwise
// the full delay starts afresh, with cinema mode using its own.
void VideoControls::startHideTimer()
{
    m_hideTimer.stop();
    if (m_container.read(isTrimModeProvider).value())
        return;
    m_hideTimer.start(m_container.read(cinemaModeProvider).value() ? kCinemaHideMs : kHideMs);
}

void VideoControls::showControls()
{
    m_container.read(showControlsProvider).set(true);
    startHideTimer();
    handleMouseMove();
}

void VideoControls::onPosition(qint64 positionMs)
{
    // During a drag the provider holds the dragged position, and a report from the player would
    // pull the handle back. The A-B repeat below waits as well.
    if (m_seekBar->isDragging())
        return;
    // A published position costs a full refresh, so smaller steps are dropped. The distance is
    // taken without its sign, so a jump backwards is published as readily as one forwards.
    if (!m_lastPublished || std::llabs(*m_lastPublished - positionMs) >= kPublishStepMs) {
        m_lastPublished = positionMs;
        m_container.read(playerPositionProvider).set(std::chrono::milliseconds(positionMs));
    }
    // A-B repeat: past B, back to A.
    const auto a = m_container.read(abRepeatPointAProvider).value();
    const auto b = m_container.read(abRepeatPointBProvider).value();
    // This is tested on each report, published or not. With A at 10 s and B at 20 s, a report of
    // 20040 ms sends the player back to 10000.
    if (a && b && positionMs >= b->count()) {
        const qint64 target = a->count();
        runOnPlayer(m_player, [target](ShellMediaPlayer& p) { return p.seek(target); });
    }
}

// The position provider is not written here: the new position arrives through onPosition once the
// player reports it.
void VideoControls::seek(qint64 positionMs)
{
    const qint64 target = std::max<qint64>(0, positionMs);
    runOnPlayer(m_player, [target](ShellMediaPlayer& p) { return p.seek(target); });
    showControls();
}

void VideoControls::togglePlayPause()
{
    runOnPlayer(m_player, [](ShellMediaPlayer& p) { return p.playOrPause(); });
    showControls();
}

void VideoControls::openSpeedSheet()
{
    // An earlier sheet is removed first, so two never lie on top of each other; deleting a null
    // pointer does nothing.
    delete m_speedSheet;
    auto* sheet = new VideoSpeedSheet(
        m_container.read(playbackSpeedProvider).value(),
        [this](double speed) {
            changeSpeed(speed);
            closeSpeedSheet();
        },
        [this] { closeSpeedSheet(); }, this);
    m_speedSheet = sheet;
    sheet->setGeometry(rect());
    sheet->show();
    sheet->raise();
    // Focus goes to the sheet so that key presses reach it rather than the widget that opened it.
    sheet->setFocus();
}

// The sheet's own callbacks call this, so it is deleted later, from the event loop, and not while
// its code is still running.
void VideoControls::closeSpeedSheet()
{
    if (m_speedSheet)
        m_speedSheet->deleteLater();
    m_speedSheet = nullptr;
}

void VideoControls::changeSpeed(double rate)
{
    runOnPlayer(m_player, [rate](ShellMediaPlayer& p) { return p.setRate(rate); });
    m_container.read(playbackSpeedProvider).set(rate);
    showControls();
}

void VideoControls::changeVolume(double fraction)
{
    // The provider holds a fraction from 0 to 1 and the player takes 0 to 100: 0.35 is sent as 35,
    // and 1.2 is cut to 1 and sent as 100.
    const double value = std::clamp(fraction, 0.0, 1.0);
    runOnPlayer(m_player, [value](ShellMediaPlayer& p) { return p.setVolume(value * 100.0); });
    m_container.read(playerVolumeProvider).set(value);
    showControls();
}

void VideoControls::showSettingsMenu()
{
    execVideoSettingsMenu(this, m_container, [this](double rate) { changeSpeed(rate); });
}

void VideoControls::showOverflowMenu()
{
    VideoOverflowActions actions;
    actions.toggleAbRepeatPoint = [this] { toggleAbRepeatPoint(); };
    actions.toggleTrimMode = [this] { toggleTrimMode(); };
    // The edit entry is set only when there is a callback for it, so the menu can tell whether
    // editing is on offer.
    if (m_callbacks.onToggleEdit)
        actions.toggleEdit = [this] { m_callbacks.onToggleEdit(); };
    actions.editMode = m_editMode;
    actions.toggleCinemaMode = m_callbacks.onToggleCinemaMode;
    // The queued call opens the dialog from the event loop, not from inside the menu's handler.
    actions.showMediaInfo = [this] { QMetaObject::invokeMethod(this, &VideoControls::showMediaInfoDialog, Qt::QueuedConnection); };
    execVideoOverflowMenu(this, m_container, actions);
}

void VideoControls::setExternalSubtitles(QList<ExternalSubtitle> files)
{
    m_buttonRow->subtitleButton()->setExternalSubtitles(std::move(files));
}

// Only stores the mode; the overflow menu is given it the next time it opens.
void VideoControls::setEditMode(bool on)
{
    m_editMode = on;
}

// The label also counts as invisible while the controls or their window are hidden, and the result
// is then empty.
QString VideoControls::feedbackText() const
{
    return m_feedback->isVisible() ? m_feedback->text() : QString();
}

// This and the trim calls below pass straight to m_sections, which can show text and bring up the
// bars through the two callbacks it got in the constructor.
void VideoControls::toggleAbRepeatPoint()
{
    m_sections.toggleAbRepeatPoint();
}

void VideoControls::clearAbRepeat()
{
    m_sections.clearAbRepeat();
}

void VideoControls::toggleTrimMode()
{
    m_sections.toggleTrimMode();
}

void VideoControls::markTrimIn()
{
    m_sections.markTrimIn();
}

void VideoControls::markTrimOut()
{
    m_sections.markTrimOut();
}

void VideoControls::previewTrim()
{
    m_sections.previewTrim();
}

void VideoControls::resetTrim()
{
    m_sections.resetTrim();
}

// Returns null unless both marks are set and the export is allowed; only after that test are the
// marks dereferenced. The dialog opens without blocking and deletes itself on closing, so a caller
// must not keep the pointer beyond that.
TrimExportDialog* VideoControls::openTrimExport()
{
    const auto in = m_container.read(trimStartProvider).value();
    const auto out = m_container.read(trimEndProvider).value();
    if (!in || !out || !m_container.read(canExportTrimProvider).value())
        return nullptr;
    auto* dialog = new TrimExportDialog(m_container, *in, *out, m_download, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void VideoControls::showSubtitleAppearanceDialog()
{
    auto* dialog = new SubtitleAppearanceDialog(m_container, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// The returned dialog deletes itself when it is closed, so the pointer is good only until then.
MediaInfoDialog* VideoControls::showMediaInfoDialog()
{
    auto* dialog = new MediaInfoDialog(m_player, m_download, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void VideoControls::showSubtitleDelayDialog()
{
    auto* dialog = new SubtitleDelayDialog(m_container, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void VideoControls::showFeedbackText(const QString& text)
{
    m_feedback->setText(text);
    // The label must take the size of the new text before it is centred, as the position is worked
    // out from its width and height.
    m_feedback->adjustSize();
    m_feedback->move((width() - m_feedback->width()) / 2, (height() - m_feedback->height()) / 2);
    m_feedback->show();
    m_feedback->raise();
    // A new text restarts the 800 ms, so a quick run of messages stays up until the last one has
    // had its time.
    m_feedbackTimer.start();
}

void VideoControls::mousePressEvent(QMouseEvent* event)
{
    // A left press only starts the hold timer. Its timeout turns the press into a speed boost, and
    // an earlier release turns it into a click.
    if (event->button() == Qt::LeftButton)
        m_longPressTimer.start();
    QWidget::mousePressEvent(event);
}

void VideoControls::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A release has three outcomes: it ends a boost, counts as a click if the hold timer still
        // runs, or does nothing. The last is the case after a double click, whose handler has
        // stopped that timer.
        if (m_speedBoosted) {
            endSpeedBoost();
        } else if (m_longPressTimer.isActive()) {
            // A press released before the hold time is a click.
            m_longPressTimer.stop();
            m_clickTimer.start();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void VideoControls::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first click's release has started this timer; stopping it keeps the bars from being
    // toggled as well. The base handler is not called in this method, because it would pass the
    // event to mousePressEvent and start the hold timer again.
    m_clickTimer.stop();
    m_longPressTimer.stop();
    const QWidget* window = this->window();
    const double half = window ? window->width() / 2.0 : width() / 2.0;
    const qint64 position = m_container.read(playerPositionProvider).value().count();
    // The side is judged by the middle of the window, not of this widget, so the point is first
    // mapped to the window. In a window 1200 wide, an x of 600 already counts as the right half
    // and skips forward.
    const double x = window ? mapTo(window, event->position().toPoint()).x() : event->position().x();
    if (x >= half) {
        seek(position + 10000);
        showFeedbackText(QStringLiteral("10s ▶▶"));
    } else {
        seek(std::max<qint64>(0, position - 10000));
        showFeedbackText(QStringLiteral("◀◀ 10s"));
    }
}

void VideoControls::mouseMoveEvent(QMouseEvent* event)
{
    showControls();
    QWidget::mouseMoveEvent(event);
}

void VideoControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_buttonRow->setCompact(buttonRowCompact());
    // The layout places the bars as if they were shown, so the offset for the present opacity has
    // to be applied again after a resize.
    slideBars(barsOpacity());
    placeOverlays();
    if (m_speedSheet)
        m_speedSheet->setGeometry(rect());
    if (m_feedback->isVisible())
        m_feedback->move((width() - m_feedback->width()) / 2, (height() - m_feedback->height()) / 2);
}

// The limit itself is not compact: 759 is, 760 is not.
bool VideoControls::buttonRowCompact() const
{
    return width() < kVideoCompactButtonRowWidth;
}

void VideoControls::paintEvent(QPaintEvent*)
{
    // Transparent over the picture; the bars draw their own bands.
}

} // namespace tarvo

/*
 * Lays a transparent layer of player controls over the picture: two bars, a centre button, a
 * chapter panel, and tips and sheets placed by hand. Shared state lives in the container's value
 * holders; user actions go to the player through runOnPlayer() and into the holders, and a change
 * in a watched holder runs refresh(), which redraws the controls from them. Player reports enter
 * by onPosition() and the signals connected in the constructor. Single-shot timers tell clicks,
 * double clicks and long presses apart and hide the bars and the cursor. The widgets must be built
 * before the holders are watched, since refresh() expects them to exist.
 */
#include "features/player/presentation/widgets/video_controls.h"

#include "core/l10n/localization.h"
#include "core/platform/shell_media_player.h"
#include "core/providers/provider_container.h"
#include "core/services/player_manager.h"
#include "core/theme/app_theme.h"
#include "core/utils/file_utils.h"
#include "core/utils/formatters.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/reading_arrow.h"
#include "features/player/domain/services/player_playback_calculators.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/widgets/media_info_dialog.h"
#include "features/player/presentation/widgets/player_commands.h"
#include "features/player/presentation/widgets/player_seek_bar.h"
#include "features/player/presentation/widgets/seek_preview_loader.h"
#include "features/player/presentation/widgets/player_tool_button.h"
#include "features/player/presentation/widgets/subtitle_dialogs.h"
#include "features/player/presentation/widgets/subtitle_menu_button.h"
#include "features/player/presentation/widgets/trim_export_dialog.h"

#include <QApplication>
#include <QDir>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

// The current chapter's title over the time row. A new title cross-fades with the one it follows
// over 200 ms, so a chapter boundary passing under the playhead reads as a change, not a flicker.
class ChapterTitleLine : public ElidedLabel {
public:
    // The animated value is the new title's share of the picture, from 0 to 1; the old title gets
    // the rest. Each step only asks for a repaint, and the end drops the old title so that normal
    // painting takes over.
    explicit ChapterTitleLine(QWidget* parent) : ElidedLabel(QString(), 1, parent)
    {
        m_fade.setDuration(200);
        m_fade.setStartValue(0.0);
        m_fade.setEndValue(1.0);
        m_fade.setEasingCurve(QEasingCurve::InOutQuad);
        connect(&m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
        connect(&m_fade, &QVariantAnimation::finished, this, [this] {
            m_outgoing.clear();
            update();
        });
    }

    // refresh() calls this with each published position, so an unchanged title must return early
    // or the fade would start again and again. The old text is read before setFullText() replaces
    // it.
    void showTitle(const QString& title)
    {
        if (title == fullText())
            return;
        // Only a title that was on show fades out; one coming after none just fades in.
        m_outgoing = isVisible() ? text() : QString();
        setFullText(title);
        m_fade.stop();
        m_fade.start();
    }

    // The title still fading out, empty once the change has settled.
    const QString& outgoingTitle() const { return m_outgoing; }
    bool fading() const { return m_fade.state() == QAbstractAnimation::Running; }

protected:
    // Outside a fade the base class paints. During one, both titles are drawn in the same place
    // with opacities that add up to 1: after 100 ms the easing gives 0.5, and each is half
    // visible.
    void paintEvent(QPaintEvent* event) override
    {
        if (!fading()) {
            ElidedLabel::paintEvent(event);
            return;
        }
        const double shown = m_fade.currentValue().toDouble();
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        // Turns a leading alignment into the left or right side that fits the layout direction, so
        // the titles do not jump sides when the fade ends.
        const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask)) |
                          int(Qt::AlignVCenter) | int(Qt::TextSingleLine);
        painter.setOpacity(1.0 - shown);
        painter.drawText(contentsRect(), flags, m_outgoing);
        painter.setOpacity(shown);
        painter.drawText(contentsRect(), flags, text());
    }

private:
    QVariantAnimation m_fade;
    QString m_outgoing;
};

namespace {

// Takes a volume from 0 to 1: 0 shows the muted icon, 0.49 the low one and 0.5 already the loud
// one.
QString volumeIconName(double volume)
{
    if (volume <= 0)
        return QStringLiteral("volume_off");
    return volume < 0.5 ? QStringLiteral("volume_down") : QStringLiteral("volume_up");
}

// Below this width the button row keeps a fixed gap and scrolls sideways instead of squeezing.
constexpr int kCompactButtonRowWidth = 760;
// The fixed gap, in pixels, that layOutButtonRows() puts before the speed button in a narrow
// layer.
constexpr int kCompactButtonGap = 24;

// Buttons draw in the secondary text colour; an active one in the light text colour on a faint
// wash of the accent.
const QColor kControlIconColour(0xBD, 0xBD, 0xBD);
const QColor kActiveIconColour(Qt::white);
constexpr int kControlIconSize = 20;
constexpr int kHoverTipRise = 100;

QString inactiveButtonStyle()
{
    return QStringLiteral("QToolButton{color:#BDBDBD;font-size:16px;border:none;border-radius:20px;padding:4px 8px;}"
                          "QToolButton:hover{background:rgba(255,255,255,30);}");
}

// Reads the accent anew on each call, so a button styled after a theme change gets the new colour.
QString activeButtonStyle()
{
    const QRgb accent = AppTheme::installed().scheme.primary;
    return QStringLiteral("QToolButton{color:#FFFFFF;font-size:16px;border:none;border-radius:20px;padding:4px 8px;"
                          "background:rgba(%1,%2,%3,60);}")
        .arg(qRed(accent))
        .arg(qGreen(accent))
        .arg(qBlue(accent));
}

void showControlIcon(QToolButton* button, const QString& name, const QColor& colour = kControlIconColour)
{
    showPlayerIcon(button, name, colour);
}

// The chapter panel keeps its clicks: none of them reaches the layer's click and double-click rules.
class ChapterPanelFrame : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // Accepting ends the event here. Let through, a press would start the layer's long-press timer
    // and its release would count as a click that toggles the bars.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

// One chapter of the panel: a click on it seeks to the chapter's start.
class ChapterRow : public QWidget {
public:
    // A plain QWidget subclass paints no style sheet background without WA_StyledBackground, and
    // refreshChapterPanel() marks the current row by just such a background.
    ChapterRow(std::function<void()> onClick, QWidget* parent) : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    // Acts on release and only inside the row, so a press dragged away seeks nowhere.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

VideoControls::VideoControls(ProviderContainer& container, std::shared_ptr<ShellMediaPlayer> player, DownloadEntity download,
                             VideoControlsCallbacks callbacks, QWidget* parent)
    : QWidget(parent), m_container(container), m_player(std::move(player)), m_download(std::move(download)),
      m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("video_controls"));
    // Moves with no button pressed must arrive too, since they bring back the bars and the cursor.
    setMouseTracking(true);
    m_hideTimer.setSingleShot(true);
    // If the delay ends during a drag on the seek bar, the bars stay, as hiding them would take
    // the bar from under the pointer. The next showControls(), such as the one in seek(), starts
    // the delay again.
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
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
        // The holder is read again after the change: bars just shown get a hide delay, bars just
        // hidden need none.
        ValueHolder<bool>& shown = m_container.read(showControlsProvider);
        shown.set(!shown.value());
        if (shown.value())
            startHideTimer();
    });
    m_cursorHideTimer.setSingleShot(true);
    m_cursorHideTimer.setInterval(kCursorHideMs);
    // Fullscreen may have ended while the timer ran, so it is checked again here; a windowed
    // player keeps its cursor.
    connect(&m_cursorHideTimer, &QTimer::timeout, this, [this] {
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
    // Must come before the watching below, because refresh() uses the widgets that build()
    // creates.
    build();

    // One watched holder changing refreshes the whole layer, so code that sets a holder need not
    // touch the widgets. The buffering and aspect ratio holders are set in this class but not
    // watched, as refresh() shows neither.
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
    // Without a player the layer still works on the holders; it just gets no reports.
    if (m_player) {
        connect(m_player.get(), &ShellMediaPlayer::positionChanged, this, &VideoControls::onPosition);
        // The player gives milliseconds as a plain number and the holder keeps a chrono value.
        // Setting it leads to refresh(), which passes the duration to the seek bar.
        connect(m_player.get(), &ShellMediaPlayer::durationChanged, this,
                [this](qint64 d) { m_container.read(playerDurationProvider).set(std::chrono::milliseconds(d)); });
        connect(m_player.get(), &ShellMediaPlayer::bufferingChanged, this,
                [this](bool b) { m_container.read(isBufferingProvider).set(b); });
        // Play and pause icons follow this signal, not the click, so a pause from elsewhere shows
        // as well.
        connect(m_player.get(), &ShellMediaPlayer::playingChanged, this, &VideoControls::refresh);
    }
    // The first refresh fills labels and icons that build() left blank, such as the play button's
    // icon and tooltip.
    startHideTimer();
    refresh();
}

// Creates the button as a child of the layer; adding it to a bar's layout later moves it under
// that bar. An empty icon name leaves the icon to the caller or to refresh(), as with play and
// speed.
QToolButton* VideoControls::iconButton(const QString& iconName, const QString& tooltipKey, const QString& objectName)
{
    QToolButton* button = playerToolButton(this, QString(), tooltipKey, objectName);
    button->setStyleSheet(inactiveButtonStyle());
    button->setIconSize(QSize(kControlIconSize, kControlIconSize));
    if (!iconName.isEmpty())
        showControlIcon(button, iconName);
    return button;
}

// The bars and the centre button share one column, with equal stretches above and below the
// button. Order matters: the seek bar exists before buildSeekPreview() connects to it, m_bottom
// before the rows that take it as parent, and both bars before they get their opacity effects.
void VideoControls::build()
{
    const QString bandStyle = QStringLiteral("background:rgba(0,0,0,150);");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(buildTopBar(bandStyle));

    column->addStretch(1);
    auto* centerRow = new QHBoxLayout;
    m_center = iconButton(QString(), QString(), QStringLiteral("video_player_center_play_pause"));
    m_center->setFixedSize(56, 56);
    m_center->setIconSize(QSize(34, 34));
    m_center->setStyleSheet(QStringLiteral("QToolButton{color:white;font-size:28px;border:none;border-radius:28px;background:rgba(0,0,0,140);}"));
    connect(m_center, &QToolButton::clicked, this, &VideoControls::togglePlayPause);
    centerRow->addStretch(1);
    centerRow->addWidget(m_center);
    centerRow->addStretch(1);
    column->addLayout(centerRow);
    column->addStretch(1);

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
    auto* timeRow = new QHBoxLayout;
    m_positionText = new QLabel(m_bottom);
    m_durationText = new QLabel(m_bottom);
    for (QLabel* label : {m_positionText, m_durationText})
        label->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    m_seekBar = new PlayerSeekBar(m_bottom);
    m_seekBar->setChapters(m_download.chapters());
    // A drag writes only the position holder, so the time label and the chapter follow the pointer
    // while the player stays where it is. The player moves on seekRequested. onPosition() is
    // silent during a drag, otherwise playback reports would pull the handle back.
    connect(m_seekBar, &PlayerSeekBar::dragMoved, this,
            [this](qint64 ms) { m_container.read(playerPositionProvider).set(std::chrono::milliseconds(ms)); });
    connect(m_seekBar, &PlayerSeekBar::seekRequested, this, &VideoControls::seek);
    buildSeekPreview();
    timeRow->addWidget(m_positionText);
    timeRow->addWidget(m_seekBar, 1);
    timeRow->addWidget(m_durationText);
    bottom->addLayout(timeRow);
    buildTrimToolbar(m_bottom);
    // m_trimBar comes from buildTrimToolbar() one step earlier; refreshTrimToolbar() shows it in
    // trim mode only.
    bottom->addWidget(m_trimBar);

    // The scroller takes a widget, not a layout, so the row is wrapped. layOutButtonRows() reaches
    // this widget again through m_buttonScroll.
    auto* buttonRow = new QWidget;
    buttonRow->setLayout(buildButtonRow());
    m_buttonScroll = sidewaysScroller(buttonRow, m_bottom);
    m_buttonScroll->setObjectName(QStringLiteral("video_player_button_row"));
    bottom->addWidget(m_buttonScroll);
    column->addWidget(m_bottom);

    // Hidden bars are only faded out: their buttons keep their places and still answer clicks.
    m_barsTarget = barsShown();
    // The bars start at their final opacity without a fade. Each widget owns its effect; the list
    // only lets the fade set them together.
    for (QWidget* bar : {m_top, m_bottom}) {
        auto* effect = new QGraphicsOpacityEffect(bar);
        effect->setOpacity(m_barsTarget ? 1.0 : 0.0);
        bar->setGraphicsEffect(effect);
        m_barEffects << effect;
    }
    m_barsFade = new QVariantAnimation(this);
    m_barsFade->setDuration(kFadeMs);
    // Opacity and the small slide come from the same value, so they stay in step even when a fade
    // turns round halfway.
    connect(m_barsFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        for (QGraphicsOpacityEffect* effect : std::as_const(m_barEffects))
            effect->setOpacity(value.toDouble());
        slideBars(value.toDouble());
    });

    buildChapterPanel();

    // The badge and the feedback label belong to no layout: placeOverlays() and showFeedbackText()
    // position them, and raise() lifts them above the bars when they show.
    m_boostBadge = new QLabel(QStringLiteral("⏩ 2x"), this);
    m_boostBadge->setObjectName(QStringLiteral("video_player_speed_boost_badge"));
    m_boostBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_boostBadge->setStyleSheet(QStringLiteral("color:white;font-size:15px;font-weight:700;background:rgba(0,0,0,160);border-radius:8px;padding:6px 12px;"));
    m_boostBadge->hide();

    m_feedback = new QLabel(this);
    m_feedback->setObjectName(QStringLiteral("video_player_seek_feedback"));
    m_feedback->setAlignment(Qt::AlignCenter);
    m_feedback->setStyleSheet(QStringLiteral("color:white;font-size:22px;font-weight:700;background:rgba(0,0,0,160);border-radius:12px;padding:10px 18px;"));
    m_feedback->hide();
}

// Close, the title and size, and the screenshot, mini player, picture-in-picture, settings and more buttons.
QWidget* VideoControls::buildTopBar(const QString& bandStyle)
{
    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("video_player_top_bar"));
    m_top->setAttribute(Qt::WA_StyledBackground);
    m_top->setStyleSheet(bandStyle);
    auto* top = new QHBoxLayout(m_top);
    top->setContentsMargins(8, 6, 8, 6);
    QToolButton* close = iconButton(QStringLiteral("close"), QStringLiteral("player.close"), QStringLiteral("video_player_close_button"));
    // Fullscreen is left before the close callback runs, so that the window is back in its normal
    // state when the player closes. Each callback may be empty.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_container.read(isFullscreenProvider).value() && m_callbacks.onToggleFullscreen)
            m_callbacks.onToggleFullscreen();
        if (m_callbacks.onClose)
            m_callbacks.onClose();
    });
    top->addWidget(close);
    auto* titleBlock = new QVBoxLayout;
    auto* title = new ElidedLabel(m_download.filename, 1, m_top);
    title->setObjectName(QStringLiteral("video_player_media_title"));
    title->setStyleSheet(QStringLiteral("color:white;font-weight:600;background:transparent;"));
    title->setMinimumWidth(40);
    // The ignored width hint keeps a long file name from widening the bar; the label shortens it
    // instead.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* size = new QLabel(FileUtils::formatBytes(m_download.totalBytes), m_top);
    size->setStyleSheet(QStringLiteral("color:#BBBBBB;font-size:11px;background:transparent;"));
    titleBlock->addWidget(title);
    titleBlock->addWidget(size);
    // The title takes half of the free width; the actions at most the other half, right-aligned.
    top->addLayout(titleBlock, 1);
    auto* actionsRow = new QWidget;
    auto* actions = new QHBoxLayout(actionsRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    actions->addStretch(1);
    // Without chapters the button is never made and m_chaptersButton stays null, which
    // refreshChapterPanel() checks.
    if (!m_download.chapters().isEmpty()) {
        m_chaptersButton = iconButton(QStringLiteral("bookmark_border"), QStringLiteral("player.chapters"), QStringLiteral("video_player_chapters_button"));
        connect(m_chaptersButton, &QToolButton::clicked, this, [this] {
            ValueHolder<bool>& open = m_container.read(chaptersPanelOpenProvider);
            open.set(!open.value());
        });
        actions->addWidget(m_chaptersButton);
    }
    QToolButton* shot = iconButton(QStringLiteral("photo_camera"), QStringLiteral("player.controls.screenshotTooltip"), QStringLiteral("video_player_screenshot_button"));
    connect(shot, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onScreenshot)
            m_callbacks.onScreenshot();
    });
    actions->addWidget(shot);
    // The optional buttons exist only if their callback was given at construction, so their
    // handlers call it without a check. The screenshot button is there in any case and checks at
    // the click.
    if (m_callbacks.onOpenMiniPlayer) {
        QToolButton* mini = iconButton(QStringLiteral("picture_in_picture_alt"), QStringLiteral("player.openMiniPlayer"), QStringLiteral("video_open_mini_player"));
        connect(mini, &QToolButton::clicked, this, [this] { m_callbacks.onOpenMiniPlayer(); });
        actions->addWidget(mini);
    }
    if (m_callbacks.onOpenPiP) {
        QToolButton* pip = iconButton(QStringLiteral("picture_in_picture"), QStringLiteral("player.pictureInPicture"), QStringLiteral("video_open_picture_in_picture"));
        connect(pip, &QToolButton::clicked, this, [this] { m_callbacks.onOpenPiP(); });
        actions->addWidget(pip);
    }
    QToolButton* settings = iconButton(QStringLiteral("settings"), QStringLiteral("player.settings"), QStringLiteral("video_player_settings_button"));
    connect(settings, &QToolButton::clicked, this, &VideoControls::showSettingsMenu);
    actions->addWidget(settings);
    QToolButton* more = iconButton(QStringLiteral("more_vert"), QStringLiteral("common.more"), QStringLiteral("video_player_more_button"));
    connect(more, &QToolButton::clicked, this, &VideoControls::showOverflowMenu);
    actions->addWidget(more);
    m_actionScroll = sidewaysScroller(actionsRow, m_top);
    m_actionScroll->setObjectName(QStringLiteral("video_player_top_actions"));
    // The settings and overflow menus end the action row: they stay in view when it scrolls. Both
    // reading directions keep that end at the bar's largest value.
    QScrollBar* actionsBar = m_actionScroll->horizontalScrollBar();
    // The largest value is known only after layout, so the bar moves to its end whenever the range
    // changes.
    connect(actionsBar, &QScrollBar::rangeChanged, this, [actionsBar](int, int maximum) { actionsBar->setValue(maximum); });
    top->addWidget(m_actionScroll, 1);
    return m_top;
}

// The seek bar's hover preview: a frame of the file under the pointer and the time it shows.
void VideoControls::buildSeekPreview()
{
    // Both the folder and the file name are needed; with either one empty the loader gets an empty
    // path.
    const QString path = m_download.savePath.isEmpty() || m_download.filename.isEmpty()
                             ? QString()
                             : QDir(m_download.savePath).filePath(m_download.filename);
    // A player that lists only "no" for video has no picture; a list not yet known counts as video.
    bool hasVideo = true;
    // A missing or disposed player counts as having no picture, and the track list is read only
    // from a live one.
    if (m_player && !m_player->isDisposed()) {
        const QList<MediaTrack> video = m_player->tracks(TrackKind::video);
        hasVideo = !(video.size() == 1 && video.first().id == QStringLiteral("no"));
    } else {
        hasVideo = false;
    }
    m_preview = new SeekPreviewLoader(m_container.readShared(ffmpegDatasourceProvider), path, hasVideo, this);
    // A hover feeds two receivers: the loader, which delivers its frame later through
    // thumbnailReady, and the handler below, which shows the time at once. The tip is therefore
    // drawn again when the frame arrives.
    connect(m_seekBar, &PlayerSeekBar::hoverMoved, m_preview, &SeekPreviewLoader::hover);
    connect(m_seekBar, &PlayerSeekBar::hoverLeft, m_preview, &SeekPreviewLoader::leave);
    connect(m_preview, &SeekPreviewLoader::thumbnailReady, this, [this](const QImage& image) {
        m_hoverImage = image;
        m_seekBar->setHoverThumbnail(image);
        updateHoverTip();
    });
    connect(m_seekBar, &PlayerSeekBar::hoverMoved, this, [this](qint64 ms) {
        m_hoverMs = ms;
        updateHoverTip();
    });
    // The frame is dropped with the time, so the next hover does not open with a picture from the
    // last place.
    connect(m_seekBar, &PlayerSeekBar::hoverLeft, this, [this] {
        m_hoverMs.reset();
        m_hoverImage = QImage();
        updateHoverTip();
    });
}

// Skip, play, step, volume, subtitles, speed and full screen.
QHBoxLayout* VideoControls::buildButtonRow()
{
    auto* buttons = new QHBoxLayout;
    if (m_callbacks.onSkipPrevious) {
        // Built only with a callback, like the next button below, so the handler may call it
        // directly.
        QToolButton* previous = iconButton(QStringLiteral("skip_previous"), QStringLiteral("playbackQueue.skipPrevious"), QStringLiteral("video_player_previous_button"));
        connect(previous, &QToolButton::clicked, this, [this] { m_callbacks.onSkipPrevious(); });
        buttons->addWidget(previous);
    }
    m_playPause = iconButton(QString(), QString(), QStringLiteral("video_player_play_pause"));
    // The row's main action always stands out from the buttons around it.
    m_playPause->setStyleSheet(activeButtonStyle());
    connect(m_playPause, &QToolButton::clicked, this, &VideoControls::togglePlayPause);
    buttons->addWidget(m_playPause);
    if (m_callbacks.onSkipNext) {
        QToolButton* next = iconButton(QStringLiteral("skip_next"), QStringLiteral("playbackQueue.skipNext"), QStringLiteral("video_player_next_button"));
        connect(next, &QToolButton::clicked, this, [this] { m_callbacks.onSkipNext(); });
        buttons->addWidget(next);
    }
    QToolButton* back = iconButton(QStringLiteral("replay_10"), QStringLiteral("player.rewind10s"), QStringLiteral("video_player_rewind_button"));
    connect(back, &QToolButton::clicked, this, [this] {
        // Ten seconds back, but not before the start: from 4000 ms the result is 0, not -6000.
        seek(std::max<qint64>(0, m_container.read(playerPositionProvider).value().count() - 10000));
    });
    buttons->addWidget(back);
    QToolButton* forward = iconButton(QStringLiteral("forward_10"), QStringLiteral("player.forward10s"), QStringLiteral("video_player_forward_button"));
    connect(forward, &QToolButton::clicked, this, [this] { seek(m_container.read(playerPositionProvider).value().count() + 10000); });
    buttons->addWidget(forward);
    m_volumeButton = iconButton(QStringLiteral("volume_up"), QStringLiteral("player.volume"), QStringLiteral("video_player_volume_button"));
    // Works as a mute switch between two fixed levels: any volume above 0 goes to 0, and 0 goes to
    // full.
    connect(m_volumeButton, &QToolButton::clicked, this, [this] { changeVolume(m_container.read(playerVolumeProvider).value() > 0 ? 0.0 : 1.0); });
    buttons->addWidget(m_volumeButton);
    m_volume = new QSlider(Qt::Horizontal, m_bottom);
    m_volume->setObjectName(QStringLiteral("video_player_volume_slider"));
    m_volume->setRange(0, 100);
    m_volume->setFixedWidth(100);
    // Compares in whole percents before acting, so a slider that merely shows the current volume
    // does not write it back. At a volume of 0.504 the slider stands at 50, and a change to 50 is
    // ignored rather than cutting the volume to 0.5.
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) {
        if (std::lround(m_container.read(playerVolumeProvider).value() * 100) != value)
            changeVolume(value / 100.0);
    });
    buttons->addWidget(m_volume);
    SubtitleMenuCallbacks subtitleCallbacks;
    subtitleCallbacks.onDelay = [this] { showSubtitleDelayDialog(); };
    subtitleCallbacks.onAppearance = [this] { showSubtitleAppearanceDialog(); };
    // The two file callbacks may be empty and are checked when used; the two dialogs above belong
    // to this class and need no check.
    subtitleCallbacks.onLoadFile = [this] {
        if (m_callbacks.onLoadExternalSubtitle)
            m_callbacks.onLoadExternalSubtitle();
    };
    subtitleCallbacks.onSearchOnline = [this] {
        if (m_callbacks.onSearchSubtitlesOnline)
            m_callbacks.onSearchSubtitlesOnline();
    };
    m_subtitleButton = new SubtitleMenuButton(m_container, m_player, std::move(subtitleCallbacks), m_bottom);
    buttons->addWidget(m_subtitleButton);
    // The layout owns both spacers. The pointers are kept because layOutButtonRows() changes their
    // sizes when the layer becomes narrow or wide.
    m_buttonGap = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    buttons->addSpacerItem(m_buttonGap);
    m_speedButton = iconButton(QString(), QStringLiteral("player.playbackSpeed"), QStringLiteral("video_player_speed_button"));
    m_speedButton->setText(QStringLiteral("1x"));
    connect(m_speedButton, &QToolButton::clicked, this, &VideoControls::openSpeedSheet);
    buttons->addWidget(m_speedButton);
    m_fullscreenButton = iconButton(QStringLiteral("fullscreen"), QStringLiteral("player.fullscreen"), QStringLiteral("video_player_fullscreen_button"));
    connect(m_fullscreenButton, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onToggleFullscreen)
            m_callbacks.onToggleFullscreen();
        // Entering or leaving fullscreen also shows the bars and restarts the hide delay and, in
        // fullscreen, the cursor delay.
        showControls();
    });
    buttons->addWidget(m_fullscreenButton);
    // Empty while the gap above takes the free space; the free space once the gap is fixed.
    m_buttonTail = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    buttons->addSpacerItem(m_buttonTail);
    buttons->setContentsMargins(0, 0, 0, 0);
    return buttons;
}

bool VideoControls::barsShown() const
{
    return m_container.read(showControlsProvider).value();
}

// Redraws the controls from the holders and the player. It runs on each change of a watched
// holder, the position included, so the dearer steps inside check for a real change first:
// fadeBars(), showTitle() and refreshChapterPanel(). It must not set a watched holder to a new
// value, as that would call it again.
void VideoControls::refresh()
{
    const bool shown = barsShown();
    fadeBars(shown);
    const bool playing = m_player && !m_player->isDisposed() && m_player->playing();
    // The centre button has no opacity effect, so it appears and goes at once while the bars fade.
    m_center->setVisible(shown);
    for (QToolButton* button : {m_center, m_playPause}) {
        showControlIcon(button, playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"), kActiveIconColour);
        button->setToolTip(l10n(playing ? QStringLiteral("player.pause") : QStringLiteral("player.play")));
        button->setAccessibleName(button->toolTip());
    }
    const qint64 position = m_container.read(playerPositionProvider).value().count();
    const qint64 duration = m_container.read(playerDurationProvider).value().count();
    m_positionText->setText(Formatters::formatDuration(std::chrono::milliseconds(position)));
    m_durationText->setText(Formatters::formatDuration(std::chrono::milliseconds(duration)));
    m_seekBar->setDuration(duration);
    m_seekBar->setPosition(position);
    // The seek bar takes plain milliseconds; an unset mark must stay unset and not turn into 0,
    // which is a valid position.
    auto optionalMs = [](const std::optional<std::chrono::milliseconds>& v) -> std::optional<qint64> {
        if (!v)
            return std::nullopt;
        return v->count();
    };
    m_seekBar->setTrim(m_container.read(isTrimModeProvider).value(), optionalMs(m_container.read(trimStartProvider).value()),
                       optionalMs(m_container.read(trimEndProvider).value()));
    m_seekBar->setAbPoints(optionalMs(m_container.read(abRepeatPointAProvider).value()), optionalMs(m_container.read(abRepeatPointBProvider).value()));
    // Chapters are kept in seconds, the position in milliseconds: 90500 ms looks up the chapter at
    // 90.5 s.
    const std::optional<ChapterInfo> chapter = PlayerChapterService::getCurrentChapter(m_download.chapters(), position / 1000.0);
    m_chapterTitle->setVisible(chapter.has_value());
    // With no chapter the text is emptied as well, so the next title fades in alone instead of
    // crossing with an old one.
    m_chapterTitle->showTitle(chapter ? chapter->title : QString());
    const double volume = m_container.read(playerVolumeProvider).value();
    showControlIcon(m_volumeButton, volumeIconName(volume));
    {
        // Moving the slider from here must not come back through valueChanged as if the user had
        // changed the volume.
        const QSignalBlocker block(m_volume);
        m_volume->setValue(int(std::lround(volume * 100)));
    }
    m_speedButton->setText(PlayerSpeedService::formatLabel(m_container.read(playbackSpeedProvider).value()));
    const bool fullscreen = m_container.read(isFullscreenProvider).value();
    m_fullscreenButton->setToolTip(l10n(fullscreen ? QStringLiteral("player.exitFullscreen") : QStringLiteral("player.fullscreen")));
    showControlIcon(m_fullscreenButton, fullscreen ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen"));
    // A delay started before trim mode may still be running; the bars have to stay while marks are
    // set.
    if (m_container.read(isTrimModeProvider).value())
        m_hideTimer.stop();
    refreshTrimToolbar();
    refreshChapterPanel();
}

// Both bars get the same opacity at each step, so the first effect speaks for the two. Before any
// effect exists the bars count as fully shown.
double VideoControls::barsOpacity() const
{
    return m_barEffects.isEmpty() ? 1.0 : m_barEffects.first()->opacity();
}

// Hidden bars sit 2 % of the layer's height lower than shown ones; the layout places them shown.
void VideoControls::slideBars(double opacity)
{
    // In a layer 1000 px high, opacity 0 gives 20 px, 0.5 gives 10 and 1 gives 0. A bottom bar 120
    // px high then stands at y = 900, 890 and 880.
    const int offset = int(std::lround((1.0 - opacity) * 0.02 * height()));
    m_top->move(m_top->x(), offset);
    m_bottom->move(m_bottom->x(), height() - m_bottom->height() + offset);
}

int VideoControls::barsOffset() const
{
    // The layout puts the top bar at y = 0, so its position is the offset itself.
    return m_top->y();
}

// Compares with the target, not with the present opacity, because refresh() calls this again and
// again during a fade and must not restart it.
void VideoControls::fadeBars(bool shown)
{
    if (shown == m_barsTarget)
        return;
    m_barsTarget = shown;
    m_barsFade->stop();
    // Starts from the opacity reached so far: bars called back at 0.4 on their way out rise from
    // 0.4 without a jump.
    m_barsFade->setStartValue(barsOpacity());
    m_barsFade->setEndValue(shown ? 1.0 : 0.0);
    m_barsFade->setEasingCurve(shown ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    m_barsFade->start();
}

// Shows the cursor again if it was hidden and, in fullscreen, starts its delay from the beginning.
// Each move restarts the timer, so the cursor goes only after a full pause.
void VideoControls::handleMouseMove()
{
    if (!m_cursorVisible) {
        m_cursorVisible = true;
        setCursor(Qt::ArrowCursor);
    }
    // Outside fullscreen the cursor is never hidden.
    if (!m_container.read(isFullscreenProvider).value())
        return;
    m_cursorHideTimer.start();
}

// Runs when a press outlasts the hold time. The speed in use is saved before the holder is
// overwritten, and m_speedBoosted makes the coming release end the boost instead of counting as a
// click.
void VideoControls::startSpeedBoost()
{
    m_speedBeforeBoost = m_container.read(playbackSpeedProvider).value();
    runOnPlayer(m_player, [](ShellMediaPlayer& p) { return p.setRate(kBoostRate); });
    m_container.read(playbackSpeedProvider).set(kBoostRate);
    m_speedBoosted = true;
    // The badge is sized and placed before it shows, as no layout does it.
    placeOverlays();
    m_boostBadge->show();
    m_boostBadge->raise();
    showControls();
}

// The counterpart of startSpeedBoost(), called on release: the player and the holder return to the
// saved speed together, so the speed button's label matches what plays.
void VideoControls::endSpeedBoost()
{
    const double rate = m_speedBeforeBoost;
    runOnPlayer(m_player, [rate](ShellMediaPlayer& p) { return p.setRate(rate); });
    m_container.read(playbackSpeedProvider).set(rate);
    m_speedBoosted = false;
    m_boostBadge->hide();
}

// The chapter list at the right edge: the start time, the title on up to two lines, the current
// chapter marked; it does not fade with the bars.
void VideoControls::buildChapterPanel()
{
    // A video without chapters gets no panel. m_chapterPanel stays null, and refreshChapterPanel()
    // and placeOverlays() check for that.
    const QList<ChapterInfo> chapters = m_download.chapters();
    if (chapters.isEmpty())
        return;
    const AppThemeData theme = AppTheme::installed();
    const QString accent = QColor::fromRgba(theme.scheme.primary).name();
    m_chapterPanel = new ChapterPanelFrame(this);
    m_chapterPanel->setObjectName(QStringLiteral("video_player_chapter_panel"));
    m_chapterPanel->setAttribute(Qt::WA_StyledBackground);
    m_chapterPanel->setStyleSheet(QStringLiteral("#video_player_chapter_panel{background:rgb(20,20,20);border-left:1px solid rgba(255,255,255,25);}"));
    m_chapterPanel->setFixedWidth(kChapterPanelWidth);
    auto* column = new QVBoxLayout(m_chapterPanel);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(4);
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(16, 0, 8, 0);
    auto* title = new QLabel(l10n(QStringLiteral("player.chapters")), m_chapterPanel);
    title->setStyleSheet(QStringLiteral("color:white;font-size:16px;font-weight:700;background:transparent;"));
    heading->addWidget(title, 1);
    QToolButton* close = iconButton(QStringLiteral("close"), QStringLiteral("common.close"), QStringLiteral("video_player_chapter_panel_close"));
    // iconButton() made the button a child of the layer; here it moves into the panel.
    close->setParent(m_chapterPanel);
    connect(close, &QToolButton::clicked, this, [this] { m_container.read(chaptersPanelOpenProvider).set(false); });
    heading->addWidget(close);
    column->addLayout(heading);
    auto* scroll = new QScrollArea(m_chapterPanel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* list = new QWidget(scroll);
    list->setStyleSheet(QStringLiteral("background:transparent;"));
    m_chapterRows = new QVBoxLayout(list);
    m_chapterRows->setContentsMargins(0, 0, 0, 0);
    m_chapterRows->setSpacing(0);
    for (int i = 0; i < chapters.size(); ++i) {
        const ChapterInfo& chapter = chapters.at(i);
        // Seconds become whole milliseconds by rounding: 12.3456 s gives 12346. The row's callback
        // copies the number, as the loop's variables do not outlive it.
        const qint64 startMs = std::llround(chapter.startTime * 1000.0);
        auto* row = new ChapterRow([this, startMs] { seek(startMs); }, list);
        row->setObjectName(QStringLiteral("video_player_chapter_%1").arg(i));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 12, 0);
        line->setSpacing(10);
        auto* bar = new QWidget(row);
        bar->setObjectName(QStringLiteral("chapter_current_bar"));
        bar->setFixedWidth(3);
        bar->setAttribute(Qt::WA_StyledBackground);
        line->addWidget(bar);
        auto* time = new QLabel(chapter.formattedStartTime(), row);
        time->setObjectName(QStringLiteral("chapter_time"));
        // A time reads left to right even in a right-to-left layout.
        time->setLayoutDirection(Qt::LeftToRight);
        line->addWidget(time);
        auto* name = new ElidedLabel(chapter.title, 2, row);
        name->setObjectName(QStringLiteral("chapter_title"));
        line->addWidget(name, 1);
        auto* playing = new QLabel(QStringLiteral("▶"), row);
        playing->setObjectName(QStringLiteral("chapter_playing"));
        playing->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(accent));
        line->addWidget(playing);
        row->setMinimumHeight(48);
        m_chapterRows->addWidget(row);
        // The rows are kept in chapter order, so a row's index here equals its chapter's index;
        // refreshChapterPanel() relies on that to mark the current one.
        m_chapterRowWidgets << row;
    }
    m_chapterRows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    m_chapterPanel->hide();
}

// Updates the button and the panel from the open flag, then marks the row of the chapter that is
// playing. A closed panel returns early, so its rows are restyled only while they can be seen.
void VideoControls::refreshChapterPanel()
{
    const bool open = m_container.read(chaptersPanelOpenProvider).value();
    if (m_chaptersButton) {
        showControlIcon(m_chaptersButton, open ? QStringLiteral("bookmark") : QStringLiteral("bookmark_border"),
                        open ? kActiveIconColour : kControlIconColour);
        m_chaptersButton->setStyleSheet(open ? activeButtonStyle() : inactiveButtonStyle());
    }
    if (!m_chapterPanel)
        return;
    m_chapterPanel->setVisible(open);
    if (!open)
        return;
    // The panel is placed by hand, so its geometry is set again here before it is raised over the
    // bars.
    placeOverlays();
    m_chapterPanel->raise();
    const QList<ChapterInfo> chapters = m_download.chapters();
    const std::optional<ChapterInfo> current =
        PlayerChapterService::getCurrentChapter(chapters, m_container.read(playerPositionProvider).value().count() / 1000.0);
    std::optional<int> index;
    // The service returns a chapter, not its index, so the list is searched for an equal one. Of
    // two equal chapters the first is marked, and with no current chapter the loop does not run.
    for (int i = 0; current && i < chapters.size(); ++i)
        if (chapters.at(i) == *current) {
            index = i;
            break;
        }
    // Restyling is costly and this runs with each published position, so an unchanged chapter
    // stops here. The property covers the first opening, when the index may already match though
    // no row has been styled. A first row surely exists, since the panel is built only for a list
    // with chapters.
    if (index == m_shownChapter && m_chapterRowWidgets.first()->property("styled").toBool())
        return;
    m_shownChapter = index;
    for (int i = 0; i < m_chapterRowWidgets.size(); ++i) {
        QWidget* row = m_chapterRowWidgets.at(i);
        row->setProperty("styled", true);
        // An empty index equals no number, so before the first chapter no row is marked.
        const bool isCurrent = index == i;
        row->setProperty("current", isCurrent);
        row->findChild<QWidget*>(QStringLiteral("chapter_current_bar"))
            ->setStyleSheet(isCurrent ? QStringLiteral("background:%1;").arg(QColor::fromRgba(AppTheme::installed().scheme.primary).name())
                                      : QStringLiteral("background:transparent;"));
        row->findChild<QWidget*>(QStringLiteral("chapter_playing"))->setVisible(isCurrent);
        const QString weight = isCurrent ? QStringLiteral("700") : QStringLiteral("400");
        row->findChild<QLabel*>(QStringLiteral("chapter_time"))
            ->setStyleSheet(QStringLiteral("color:#BDBDBD;font-family:monospace;font-weight:%1;background:transparent;").arg(weight));
        row->findChild<QLabel*>(QStringLiteral("chapter_title"))
            ->setStyleSheet(QStringLiteral("color:white;font-weight:%1;background:transparent;").arg(weight));
        // The selector names the row, so the wash does not repeat on the widgets inside it.
        row->setStyleSheet(isCurrent ? QStringLiteral("#%1{background:rgba(255,255,255,18);}").arg(row->objectName()) : QString());
    }
}

// Sets the geometry of the parts that no layout manages; called on resize and just before they
// show. The panel keeps to the physical right edge and takes the full height.
void VideoControls::placeOverlays()
{
    if (m_chapterPanel)
        m_chapterPanel->setGeometry(width() - kChapterPanelWidth, 0, kChapterPanelWidth, height());
    if (m_boostBadge) {
        // The size comes first, as the position depends on it: in a layer 1000 px wide a badge of
        // 70 px starts at x = 910, leaving 20 px at the right.
        m_boostBadge->adjustSize();
        m_boostBadge->move(width() - 20 - m_boostBadge->width(), 80);
    }
}

// Starts the delay from the beginning on each call. It stops the timer before the trim check, so
// in trim mode a call also ends a delay already running. Cinema mode has a delay of its own.
void VideoControls::startHideTimer()
{
    m_hideTimer.stop();
    if (m_container.read(isTrimModeProvider).value())
        return;
    m_hideTimer.start(m_container.read(cinemaModeProvider).value() ? kCinemaHideMs : kHideMs);
}

// The common end of nearly every user action: bars shown, hide delay restarted and the cursor
// brought back, even if the action did not come from the mouse.
void VideoControls::showControls()
{
    m_container.read(showControlsProvider).set(true);
    startHideTimer();
    handleMouseMove();
}

// Takes each position the player reports. During a drag it returns at once, which holds back both
// the label and the A-B repeat until the handle is let go.
void VideoControls::onPosition(qint64 positionMs)
{
    if (m_seekBar->isDragging())
        return;
    // The holder is set only after a step of at least kPublishStepMs, because each change
    // refreshes the whole layer. The distance is absolute, so a jump backwards is published as
    // well.
    if (!m_lastPublished || std::llabs(*m_lastPublished - positionMs) >= kPublishStepMs) {
        m_lastPublished = positionMs;
        m_container.read(playerPositionProvider).set(std::chrono::milliseconds(positionMs));
    }
    // A-B repeat: past B, back to A.
    const auto a = m_container.read(abRepeatPointAProvider).value();
    const auto b = m_container.read(abRepeatPointBProvider).value();
    // Checked on each report, published or not, so B is not overrun by a publishing step. With A
    // at 10000 and B at 20000, a report of 20040 sends the player to 10000. The player is called
    // directly because seek() would bring up the bars on every round.
    if (a && b && positionMs >= b->count()) {
        const qint64 target = a->count();
        runOnPlayer(m_player, [target](ShellMediaPlayer& p) { return p.seek(target); });
    }
}

// Leaves the position holder alone: the label and the seek bar move when the player reports its
// new place to onPosition(). A negative target becomes 0.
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
    // An open sheet is replaced, so two never lie on top of each other.
    delete m_speedSheet;
    // A sheet over the whole layer: its half-dark backdrop takes every click meant for what lies below.
    auto* sheet = new QWidget(this);
    m_speedSheet = sheet;
    sheet->setObjectName(QStringLiteral("video_player_speed_sheet"));
    sheet->setAttribute(Qt::WA_StyledBackground);
    sheet->setStyleSheet(QStringLiteral("#video_player_speed_sheet { background: rgba(0, 0, 0, 138); }"));
    // No layout holds the sheet, so it gets the layer's size here and again in resizeEvent().
    sheet->setGeometry(rect());
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto* panel = new QWidget(sheet);
    panel->setObjectName(QStringLiteral("video_player_speed_panel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    const AppThemeData theme = AppTheme::installed();
    panel->setStyleSheet(QStringLiteral("#video_player_speed_panel { background: %1; border-top-left-radius: 16px; "
                                        "border-top-right-radius: 16px; }")
                             .arg(QColor::fromRgba(theme.scheme.surfaceContainerHigh).name()));
    auto* inside = new QVBoxLayout(panel);
    inside->setContentsMargins(20, 10, 20, 24);
    inside->setSpacing(14);
    auto* handle = new QWidget(panel);
    handle->setObjectName(QStringLiteral("video_player_speed_handle"));
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("#video_player_speed_handle { background: %1; border-radius: 2px; }")
                              .arg(QColor::fromRgba(theme.scheme.onSurfaceVariant).name()));
    inside->addWidget(handle, 0, Qt::AlignHCenter);
    auto* heading = new QHBoxLayout;
    auto* icon = new QLabel(panel);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MediaSeekForward).pixmap(20, 20));
    heading->addWidget(icon);
    auto* title = new QLabel(l10n(QStringLiteral("player.playbackSpeed")), panel);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    heading->addWidget(title, 1);
    inside->addLayout(heading);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    const double current = m_container.read(playbackSpeedProvider).value();
    // The sheet offers fewer speeds than the settings menu, so a current speed of 0.75 leaves
    // every chip unfilled.
    for (const double speed : {0.5, 1.0, 1.25, 1.5, 2.0}) {
        auto* chip = new QPushButton(PlayerSpeedService::formatLabel(speed), panel);
        chip->setObjectName(QStringLiteral("video_player_speed_chip_") + QString::number(speed));
        chip->setCheckable(true);
        // The chosen chip is filled rather than ticked.
        chip->setChecked(std::abs(speed - current) < 0.01);
        chip->setProperty("variant", chip->isChecked() ? QStringLiteral("filled") : QStringLiteral("outlined"));
        // The choice is applied first and the sheet closed after it; the chip itself goes with the
        // sheet.
        connect(chip, &QPushButton::clicked, this, [this, speed] {
            changeSpeed(speed);
            closeSpeedSheet();
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    inside->addLayout(chips);
    column->addWidget(panel);
    // Presses and keys on the sheet come to eventFilter() of this class. The focus set below is
    // what lets Escape reach the sheet.
    sheet->installEventFilter(this);
    sheet->show();
    sheet->raise();
    sheet->setFocus();
}

bool VideoControls::eventFilter(QObject* watched, QEvent* event)
{
    // A press on the backdrop, outside the panel, or Escape, closes the sheet without a choice.
    if (m_speedSheet && watched == m_speedSheet) {
        // A press on an empty part of the panel passes up to the sheet, so the position is checked
        // against the panel, both in the sheet's coordinates. In either case the press ends here
        // and never becomes a click on the video layer.
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            QWidget* panel = m_speedSheet->findChild<QWidget*>(QStringLiteral("video_player_speed_panel"));
            if (!panel || !panel->geometry().contains(press->position().toPoint()))
                closeSpeedSheet();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            closeSpeedSheet();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Uses deleteLater() because it may run inside a click of a chip that belongs to the sheet, or
// inside the sheet's own event. The pointer is cleared at once, so the layer treats the sheet as
// gone.
void VideoControls::closeSpeedSheet()
{
    if (m_speedSheet)
        m_speedSheet->deleteLater();
    m_speedSheet = nullptr;
}

// The player gets the rate and the holder records it; the speed button and the menus read only the
// holder.
void VideoControls::changeSpeed(double rate)
{
    runOnPlayer(m_player, [rate](ShellMediaPlayer& p) { return p.setRate(rate); });
    m_container.read(playbackSpeedProvider).set(rate);
    showControls();
}

// Takes a fraction and gives the player a percentage: 0.5 becomes 50. Values outside 0 to 1 are
// clamped first, so 1.3 is stored as 1.
void VideoControls::changeVolume(double fraction)
{
    const double value = std::clamp(fraction, 0.0, 1.0);
    runOnPlayer(m_player, [value](ShellMediaPlayer& p) { return p.setVolume(value * 100.0); });
    m_container.read(playerVolumeProvider).set(value);
    showControls();
}

// Builds the menu anew at each opening, so the check marks show the speed and aspect ratio of that
// moment.
void VideoControls::showSettingsMenu()
{
    QMenu menu(this);
    auto heading = [&menu](const QString& text) {
        // A heading is a disabled action in bold: it can be read but not chosen.
        QAction* action = menu.addAction(text);
        QFont font = action->font();
        font.setBold(true);
        action->setFont(font);
        action->setEnabled(false);
    };
    heading(l10n(QStringLiteral("player.playbackSpeed")));
    const double speed = m_container.read(playbackSpeedProvider).value();
    // Each speed as written for it; normal speed by its name.
    const std::pair<double, const char*> speeds[] = {{0.25, "0.25x"}, {0.5, "0.5x"}, {0.75, "0.75x"}, {1.0, nullptr},
                                                     {1.25, "1.25x"}, {1.5, "1.5x"}, {2.0, "2.0x"}};
    for (const auto& [value, written] : speeds) {
        const QString label = written ? QString::fromLatin1(written) : l10n(QStringLiteral("player.speedNormal"));
        QAction* action = menu.addAction(label);
        action->setCheckable(true);
        // An exact comparison is enough for these speeds: they are multiples of 0.25, which a
        // double holds without error.
        action->setChecked(speed == value);
        // The handler copies the value, since the loop's variables are gone when the menu runs.
        connect(action, &QAction::triggered, this, [this, value = value] { changeSpeed(value); });
    }
    menu.addSeparator();
    heading(l10n(QStringLiteral("player.aspectRatio")));
    const AspectRatioMode mode = m_container.read(aspectRatioModeProvider).value();
    const std::pair<AspectRatioMode, const char*> modes[] = {{AspectRatioMode::fit, "player.aspectFit"},
                                                             {AspectRatioMode::fill, "player.aspectFill"},
                                                             {AspectRatioMode::stretch, "player.aspectStretch"},
                                                             {AspectRatioMode::original, "player.aspectOriginal"}};
    for (const auto& [value, key] : modes) {
        QAction* action = menu.addAction(l10n(QString::fromLatin1(key)));
        action->setCheckable(true);
        action->setChecked(mode == value);
        connect(action, &QAction::triggered, this, [this, value = value] { m_container.read(aspectRatioModeProvider).set(value); });
    }
    // Returns only when the menu closes. The menu and its actions live on the stack, so they end
    // with this method.
    menu.exec(QCursor::pos());
}

void VideoControls::showOverflowMenu()
{
    QMenu menu(this);
    const bool a = m_container.read(abRepeatPointAProvider).value().has_value();
    const bool b = m_container.read(abRepeatPointBProvider).value().has_value();
    // One entry goes through three states: set A, then set B, then clear, matching
    // toggleAbRepeatPoint(). The tick appears as soon as A is set.
    QAction* ab = menu.addAction(l10n(!a ? QStringLiteral("player.abSetPointA") : (!b ? QStringLiteral("player.abSetPointB") : QStringLiteral("player.abClear"))));
    ab->setCheckable(true);
    ab->setChecked(a);
    connect(ab, &QAction::triggered, this, &VideoControls::toggleAbRepeatPoint);
    const bool trim = m_container.read(isTrimModeProvider).value();
    QAction* trimAction = menu.addAction(l10n(trim ? QStringLiteral("player.exitTrimMode") : QStringLiteral("player.trimVideo")));
    trimAction->setCheckable(true);
    trimAction->setChecked(trim);
    connect(trimAction, &QAction::triggered, this, &VideoControls::toggleTrimMode);
    if (m_callbacks.onToggleEdit) {
        QAction* edit = menu.addAction(l10n(QStringLiteral("player.controls.editTooltip")));
        edit->setCheckable(true);
        edit->setChecked(m_editMode);
        connect(edit, &QAction::triggered, this, [this] { m_callbacks.onToggleEdit(); });
    }
    QAction* cinema = menu.addAction(l10n(QStringLiteral("player.controls.cinemaModeTooltip")));
    cinema->setCheckable(true);
    cinema->setChecked(m_container.read(cinemaModeProvider).value());
    connect(cinema, &QAction::triggered, this, [this] {
        if (m_callbacks.onToggleCinemaMode)
            m_callbacks.onToggleCinemaMode();
    });
    QAction* info = menu.addAction(l10n(QStringLiteral("mediaInfo.title")));
    // The queued call opens the dialog from the event loop instead of inside the menu's own
    // handling of the click.
    connect(info, &QAction::triggered, this, [this] { QMetaObject::invokeMethod(this, &VideoControls::showMediaInfoDialog, Qt::QueuedConnection); });
    menu.exec(QCursor::pos());
}

void VideoControls::setExternalSubtitles(QList<ExternalSubtitle> files)
{
    m_subtitleButton->setExternalSubtitles(std::move(files));
}

// Only records the state; the tick in the overflow menu shows it at the next opening.
void VideoControls::setEditMode(bool on)
{
    m_editMode = on;
}

// Empty as soon as the label is hidden, although the label keeps its old text.
QString VideoControls::feedbackText() const
{
    return m_feedback->isVisible() ? m_feedback->text() : QString();
}

// Each call moves one step on: set A, set B, clear both. The marks come from the published
// position, the same one that the time label shows.
void VideoControls::toggleAbRepeatPoint()
{
    auto& a = m_container.read(abRepeatPointAProvider);
    auto& b = m_container.read(abRepeatPointBProvider);
    const std::chrono::milliseconds position = m_container.read(playerPositionProvider).value();
    if (!a.value()) {
        a.set(position);
        showFeedbackText(QStringLiteral("A: ") + leftToRightRun(Formatters::formatDuration(position)));
    } else if (!b.value()) {
        // B must lie after A. With both at 12000 ms onPosition() would jump back at every report,
        // so the mark is refused with a hint and A stays as it is.
        if (*a.value() >= position) {
            showFeedbackText(l10n(QStringLiteral("player.abLaterB")));
            return;
        }
        b.set(position);
        showFeedbackText(l10n(QStringLiteral("player.abPointB"), {{QStringLiteral("time"), leftToRightRun(Formatters::formatDuration(position))}}));
        const qint64 target = a.value()->count();
        runOnPlayer(m_player, [target](ShellMediaPlayer& p) { return p.seek(target); });
        // The holder is moved to A by hand, so the display jumps with the seek and does not wait
        // for the next report.
        m_container.read(playerPositionProvider).set(*a.value());
    } else {
        // clearAbRepeat() shows its own message and the bars, hence the early return.
        clearAbRepeat();
        return;
    }
    showControls();
}

void VideoControls::clearAbRepeat()
{
    m_container.read(abRepeatPointAProvider).set(std::nullopt);
    m_container.read(abRepeatPointBProvider).set(std::nullopt);
    showFeedbackText(l10n(QStringLiteral("player.abCleared")));
    showControls();
}

// Leaving trim mode also drops both marks. Entering it pauses the player and shows the bars; the
// handler on the trim holder, set in the constructor, stops or restarts the hide delay.
void VideoControls::toggleTrimMode()
{
    ValueHolder<bool>& trim = m_container.read(isTrimModeProvider);
    if (trim.value()) {
        trim.set(false);
        m_container.read(trimStartProvider).set(std::nullopt);
        m_container.read(trimEndProvider).set(std::nullopt);
        return;
    }
    trim.set(true);
    runOnPlayer(m_player, [](ShellMediaPlayer& p) { return p.pause(); });
    m_container.read(showControlsProvider).set(true);
}

// Takes the published position, so the mark agrees with the time on screen. A second call simply
// moves the mark.
void VideoControls::markTrimIn()
{
    m_container.read(trimStartProvider).set(m_container.read(playerPositionProvider).value());
}

void VideoControls::markTrimOut()
{
    m_container.read(trimEndProvider).set(m_container.read(playerPositionProvider).value());
}

// Needs only the start mark. The seek is sent before the play, so playback begins at the mark and
// not at the old place.
void VideoControls::previewTrim()
{
    const auto in = m_container.read(trimStartProvider).value();
    if (!in)
        return;
    const qint64 target = in->count();
    runOnPlayer(m_player, [target](ShellMediaPlayer& p) { return p.seek(target); });
    runOnPlayer(m_player, [](ShellMediaPlayer& p) { return p.play(); });
}

// Clears the marks but stays in trim mode, unlike toggleTrimMode().
void VideoControls::resetTrim()
{
    m_container.read(trimStartProvider).set(std::nullopt);
    m_container.read(trimEndProvider).set(std::nullopt);
}

// Returns null when a mark is missing or the section may not be exported. Otherwise the dialog is
// open on return and deletes itself when closed, so a caller must not keep the pointer beyond
// that.
TrimExportDialog* VideoControls::openTrimExport()
{
    const auto in = m_container.read(trimStartProvider).value();
    const auto out = m_container.read(trimEndProvider).value();
    if (!in || !out || !m_container.read(canExportTrimProvider).value())
        return nullptr;
    // The window, not the layer, is the parent: the dialog takes its greatest height from it.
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

// Opens without blocking. The dialog deletes itself on closing, so the returned pointer is good
// only until then.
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

// Creates the marks, the length and the actions once; refreshTrimToolbar() fills in the texts and
// decides what is seen. The two chips differ in name and border colour only, green for the start
// and red for the end.
void VideoControls::buildTrimToolbar(QWidget* parent)
{
    m_trimBar = new QWidget(parent);
    m_trimBar->setObjectName(QStringLiteral("video_player_trim_toolbar"));
    auto* row = new QHBoxLayout(m_trimBar);
    row->setContentsMargins(0, 2, 0, 2);
    auto chip = [this](const QString& name, const QString& colour) {
        auto* b = new QPushButton(m_trimBar);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton{color:white;font-family:monospace;border:1px solid %1;border-radius:4px;"
                                        "background:transparent;padding:2px 8px;}")
                             .arg(colour));
        return b;
    };
    m_trimIn = chip(QStringLiteral("video_player_trim_in"), QStringLiteral("#4CAF50"));
    connect(m_trimIn, &QPushButton::clicked, this, &VideoControls::markTrimIn);
    row->addWidget(m_trimIn);
    auto* arrow = new QLabel(m_trimBar);
    showReadingArrow(arrow, ReadingArrow::arrowOn);
    arrow->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    row->addWidget(arrow);
    m_trimOut = chip(QStringLiteral("video_player_trim_out"), QStringLiteral("#F44336"));
    connect(m_trimOut, &QPushButton::clicked, this, &VideoControls::markTrimOut);
    row->addWidget(m_trimOut);
    m_trimLength = new QLabel(m_trimBar);
    m_trimLength->setObjectName(QStringLiteral("video_player_trim_length"));
    m_trimLength->setStyleSheet(QStringLiteral("color:white;font-family:monospace;font-weight:700;background:transparent;"));
    row->addWidget(m_trimLength);
    row->addStretch(1);
    // Preview and reset start as children of the layer, as iconButton() makes them, and move under
    // the toolbar when its layout takes them.
    m_trimPreview = iconButton(QStringLiteral("play_circle_fill"), QStringLiteral("player.trimPreview"), QStringLiteral("video_player_trim_preview"));
    connect(m_trimPreview, &QToolButton::clicked, this, &VideoControls::previewTrim);
    row->addWidget(m_trimPreview);
    m_trimReset = iconButton(QStringLiteral("restart_alt"), QStringLiteral("player.trimReset"), QStringLiteral("video_player_trim_reset"));
    connect(m_trimReset, &QToolButton::clicked, this, &VideoControls::resetTrim);
    row->addWidget(m_trimReset);
    m_trimExport = new QPushButton(l10n(QStringLiteral("player.trimExport")), m_trimBar);
    m_trimExport->setObjectName(QStringLiteral("video_player_trim_export"));
    // Filled in the accent, so it reads on the dark bar in every theme rather than taking the bar's ground.
    const AppThemeData theme = AppTheme::installed();
    m_trimExport->setCursor(Qt::PointingHandCursor);
    m_trimExport->setIcon(AppIcon::icon(QStringLiteral("content_cut"), QColor::fromRgba(theme.scheme.onPrimary), 18));
    m_trimExport->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:6px;padding:4px 12px;font-weight:600;}"
                                               "QPushButton:hover{background:%3;}")
                                    .arg(QColor::fromRgba(theme.scheme.primary).name(), QColor::fromRgba(theme.scheme.onPrimary).name(),
                                         QColor::fromRgba(theme.scheme.primary).lighter(115).name()));
    connect(m_trimExport, &QPushButton::clicked, this, [this] { openTrimExport(); });
    row->addWidget(m_trimExport);
}

// Outside trim mode it stops after hiding the bar; the texts are brought up to date when the bar
// shows again.
void VideoControls::refreshTrimToolbar()
{
    if (!m_trimBar)
        return;
    const bool on = m_container.read(isTrimModeProvider).value();
    m_trimBar->setVisible(on);
    if (!on)
        return;
    const auto in = m_container.read(trimStartProvider).value();
    const auto out = m_container.read(trimEndProvider).value();
    // An unset mark reads "--:--", which cannot be mistaken for the start of the video.
    auto timeOf = [](const std::optional<std::chrono::milliseconds>& v) { return v ? Formatters::formatDuration(*v) : QStringLiteral("--:--"); };
    m_trimIn->setText(l10n(QStringLiteral("player.trimIn"), {{QStringLiteral("time"), leftToRightRun(timeOf(in))}}));
    m_trimOut->setText(l10n(QStringLiteral("player.trimOut"), {{QStringLiteral("time"), leftToRightRun(timeOf(out))}}));
    const auto length = m_container.read(trimDurationProvider).value();
    // The length exists only when the holder has a value, so the label goes away instead of
    // showing a wrong time.
    m_trimLength->setVisible(length.has_value());
    m_trimLength->setText(length ? Formatters::formatDuration(*length) : QString());
    m_trimPreview->setVisible(in.has_value());
    m_trimReset->setVisible(in.has_value() || out.has_value());
    m_trimExport->setVisible(m_container.read(canExportTrimProvider).value());
}

// Returns a picture of fixed size, with its corners rounded, for a screen of the given pixel
// ratio. A null frame gives a transparent one of the same size.
QImage hoverTipPicture(const QImage& frame, qreal ratio)
{
    const QSize box(VideoControls::kHoverPictureWidth, VideoControls::kHoverPictureHeight);
    // The image has the screen's real pixels: at a ratio of 2 it is twice the box each way. With
    // the ratio set on it, the painter below still works in the box's own units.
    QImage out(box * ratio, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    if (frame.isNull())
        return out;
    // Cover: the frame scaled to fill the box, the overflow cut off evenly on both sides.
    const QSizeF filled = QSizeF(frame.size()).scaled(QSizeF(box), Qt::KeepAspectRatioByExpanding);
    // The offsets are zero or negative. For a box of 160 by 90, a frame of 640 by 480 would scale
    // to 160 by 120 and start at y = -15, losing 15 px above and 15 below.
    const QRectF target((box.width() - filled.width()) / 2.0, (box.height() - filled.height()) / 2.0, filled.width(), filled.height());
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), VideoControls::kHoverPictureRadius, VideoControls::kHoverPictureRadius);
    painter.setClipPath(corners);
    painter.drawImage(target, frame);
    return out;
}

// Called when the pointer moves along the bar, when it leaves and when a frame arrives; it then
// decides anew whether to show a tip and of which kind. The label is made at the first call.
void VideoControls::updateHoverTip()
{
    if (!m_hoverTip) {
        m_hoverTip = new QLabel(this);
        m_hoverTip->setObjectName(QStringLiteral("video_player_seek_preview"));
        // The tip must not catch the pointer, or it could take the hover from the seek bar
        // beneath.
        m_hoverTip->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_hoverTip->setAlignment(Qt::AlignCenter);
        m_hoverTip->setStyleSheet(QStringLiteral("color:white;background:rgba(0,0,0,200);border:1px solid rgba(255,255,255,40);border-radius:6px;padding:4px;"));
        m_hoverTip->setMaximumWidth(kHoverTipMaxWidth);
        m_hoverTip->hide();
    }
    const QList<ChapterInfo> chapters = m_download.chapters();
    // A frame counts only while the loader is enabled; otherwise the tip falls back to text.
    const bool picture = !m_hoverImage.isNull() && m_preview && m_preview->enabled();
    const qint64 duration = m_container.read(playerDurationProvider).value().count();
    const std::optional<double> x = m_seekBar->hoverX();
    // The time alone is not worth a tooltip.
    if (!m_hoverMs || !x || duration <= 0 || (chapters.isEmpty() && !picture)) {
        m_hoverTip->hide();
        return;
    }
    const std::optional<ChapterInfo> chapter = PlayerChapterService::getCurrentChapter(chapters, *m_hoverMs / 1000.0);
    // A long chapter title keeps to one line, so the tip stays within its 200 px over the bar.
    const QFontMetrics metrics(m_hoverTip->font());
    // The 8 px are the label's 4 px padding on both sides. In the picture tip the title has the
    // picture's width instead.
    const int titleRoom = picture ? kHoverPictureWidth : kHoverTipMaxWidth - 8;
    const QString title = chapter ? metrics.elidedText(chapter->title, Qt::ElideRight, titleRoom) : QString();
    const QString time = Formatters::formatDuration(std::chrono::milliseconds(*m_hoverMs));
    if (picture) {
        // The frame fills a 16:9 box, cropped rather than letterboxed, with small rounded corners;
        // under it the chapter (4 px below the picture) and the time (2 px below the chapter).
        const QImage frame = hoverTipPicture(m_hoverImage, devicePixelRatioF());
        const int pictureHeight = kHoverPictureHeight;
        const int lineHeight = metrics.height();
        // The sum must match the steps of y below. With a line height of 16 px and gaps of 4 and
        // 2, a chapter and the time add 4 + 16 + 2 + 16 = 38 px under the picture; the time alone
        // adds 2 + 16 = 18.
        const int height = pictureHeight + (chapter ? kHoverPictureChapterGap + lineHeight + kHoverChapterTimeGap : kHoverChapterTimeGap) +
                           lineHeight;
        const qreal ratio = devicePixelRatioF();
        QPixmap card(QSize(kHoverPictureWidth, height) * ratio);
        card.setDevicePixelRatio(ratio);
        card.fill(Qt::transparent);
        QPainter painter(&card);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, kHoverPictureWidth, pictureHeight), frame);
        painter.setPen(Qt::white);
        painter.setFont(m_hoverTip->font());
        int y = pictureHeight;
        if (chapter) {
            y += kHoverPictureChapterGap;
            painter.drawText(QRect(0, y, kHoverPictureWidth, lineHeight), Qt::AlignCenter, title);
            y += lineHeight;
        }
        y += kHoverChapterTimeGap;
        painter.drawText(QRect(0, y, kHoverPictureWidth, lineHeight), Qt::AlignCenter, time);
        // The painter has to let go of the card before the label takes it.
        painter.end();
        m_hoverTip->setPixmap(card);
    } else {
        m_hoverTip->setText((chapter ? title + QStringLiteral("\n") : QString()) + time);
    }
    m_hoverTip->adjustSize();
    const QPoint barTop = m_seekBar->mapTo(this, QPoint(0, 0));
    const int w = m_seekBar->width();
    // Keeps the tip within the bar's ends. On a bar of 900 px, x = 50 gives 0, x = 500 gives 420
    // and x = 880 stops at 732. The check for a narrow bar comes first because std::clamp needs
    // its upper bound not to lie below the lower one.
    const int left = w < 168 ? 0 : std::clamp(int(*x) - 80, 0, w - 168);
    // Its top stands a fixed 100 px above the bar's, whatever the tip holds, so it does not jump
    // when a picture joins the chapter's name.
    m_hoverTip->move(barTop.x() + left, barTop.y() - kHoverTipRise);
    m_hoverTip->show();
    m_hoverTip->raise();
}

// Sized before it is centred, as the position depends on the size. Starting the timer again gives
// a second message its full time instead of what the first one left over.
void VideoControls::showFeedbackText(const QString& text)
{
    m_feedback->setText(text);
    m_feedback->adjustSize();
    m_feedback->move((width() - m_feedback->width()) / 2, (height() - m_feedback->height()) / 2);
    m_feedback->show();
    m_feedback->raise();
    m_feedbackTimer.start();
}

// A left press may become a click, a double click or a speed boost; only the timer starts here,
// and what follows decides.
void VideoControls::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_longPressTimer.start();
    QWidget::mousePressEvent(event);
}

// A left release ends one of three cases: a boost under way stops, a short press becomes a click
// that waits for a possible second one, and the release after a double click finds both conditions
// false and does nothing.
void VideoControls::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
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

// The first click of the pair has already started the click timer; stopping it keeps the bars from
// toggling. Stopping the hold timer means that the second release is not taken for a click either.
void VideoControls::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_clickTimer.stop();
    m_longPressTimer.stop();
    const QWidget* window = this->window();
    const double half = window ? window->width() / 2.0 : width() / 2.0;
    const qint64 position = m_container.read(playerPositionProvider).value().count();
    // The halves are those of the window, so the point is mapped to it. In a window 1000 px wide,
    // a layer starting at 200 and clicked at its own x = 350 gives 550, which is in the right half
    // and seeks forward.
    const double x = window ? mapTo(window, event->position().toPoint()).x() : event->position().x();
    if (x >= half) {
        seek(position + 10000);
        showFeedbackText(QStringLiteral("10s ▶▶"));
    } else {
        seek(std::max<qint64>(0, position - 10000));
        showFeedbackText(QStringLiteral("◀◀ 10s"));
    }
}

// Any movement over the layer shows the bars and starts their hide delay again.
void VideoControls::mouseMoveEvent(QMouseEvent* event)
{
    showControls();
    QWidget::mouseMoveEvent(event);
}

void VideoControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutButtonRows();
    // The layout has just put the bars at their shown places, so hidden or fading bars need their
    // offset again.
    slideBars(barsOpacity());
    placeOverlays();
    if (m_speedSheet)
        m_speedSheet->setGeometry(rect());
    // The message is centred for the old size; only a visible one has to move, since the next is
    // centred when it shows.
    if (m_feedback->isVisible())
        m_feedback->move((width() - m_feedback->width()) / 2, (height() - m_feedback->height()) / 2);
}

// At 760 px the row still stretches; from 759 down it is compact.
bool VideoControls::buttonRowCompact() const
{
    return width() < kCompactButtonRowWidth;
}

// The two spacers swap roles. In a wide layer the gap expands and pushes speed and fullscreen to
// the far end; in a narrow one the gap is fixed and the tail takes what is left, so the buttons
// stay together and scroll.
void VideoControls::layOutButtonRows()
{
    const bool compact = buttonRowCompact();
    m_buttonGap->changeSize(compact ? kCompactButtonGap : 0, 0, compact ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_buttonTail->changeSize(0, 0, compact ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A changed spacer takes effect only when its layout is invalidated and computed again.
    m_buttonScroll->widget()->layout()->invalidate();
}

void VideoControls::paintEvent(QPaintEvent*)
{
    // Transparent over the picture; the bars draw their own bands.
}

} // namespace tarvo

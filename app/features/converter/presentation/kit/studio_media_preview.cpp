/*
 * Plays one file through a ShellMediaPlayer and shows it in a compact preview or a larger stage,
 * both built on StudioPlaybackView. The player is made on the first show; its position, duration
 * and playing signals are copied into the view's fields, after which showState() updates the
 * controls and calls the virtual refresh() so the derived widget can place what lies over its
 * picture. The slider, the button and setSeek() send requests to the player, and the stored state
 * follows when the player reports back. Those requests run detached, so a shared flag, cleared in
 * the destructor, tells late completions that the view is gone.
 */
#include "features/converter/presentation/kit/studio_media_preview.h"

#include "core/l10n/localization.h"
#include "core/platform/mpv_player.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"
#include "core/widgets/video_output_controller.h"
#include "features/converter/domain/services/studio_formatting.h"

#include <QAbstractScrollArea>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// The slider counts fractions of the length, not milliseconds, so its range stays the same when
// the duration arrives. On a file of 100 seconds one step is 1 ms, on one of two hours 72 ms.
constexpr int kStudioSliderSteps = 100000;

QString previewText(const char* key)
{
    return l10n(QStringLiteral("converter.studio.preview.") + QLatin1String(key));
}

// Starts a player call that nobody awaits; a refusal (a disposed or failed player) is dropped.
void previewDetach(QCoro::Task<> task, QObject* context)
{
    QCoro::connect(std::move(task), context, [] {});
}

// Everything is taken by value because the coroutine outlives the caller's statement: its frame
// keeps the player, the path and the flag in existence while the open is suspended. `done` runs
// after a success and after a caught failure alike.
QCoro::Task<> previewOpen(std::shared_ptr<ShellMediaPlayer> player, QString path, std::shared_ptr<bool> alive, std::function<void()> done)
{
    try {
        QCoro::Task<> opening = player->open(path);
        co_await opening;
    } catch (const std::exception&) {
        // A file that cannot be opened shows black at 0:00 / 0:00.
    }
    // Read after the await, not before: the view that `done` writes to may have been deleted while
    // the file was opening.
    if (*alive)
        done();
}

// Turns a failure of the awaited task into a normal finish, so the detached caller has nothing to
// handle. Just exceptions derived from std::exception are swallowed.
QCoro::Task<> previewSafely(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (const std::exception&) {
    }
}

QWidget* previewBlackArea(QWidget* parent)
{
    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("studio-preview-area"));
    area->setAttribute(Qt::WA_StyledBackground);
    // The id selector holds the black and the rounded corners to this widget; a rule without it
    // would also reach the strip and the labels placed inside.
    area->setStyleSheet(QStringLiteral("#studio-preview-area { background: black; border-radius: 10px; }"));
    return area;
}

} // namespace

// The stage's black area. It asks for the picture's size but may be narrowed, so the column can
// still shrink the stage: a fixed width would hold it at its widest.
class StudioStageArea : public QWidget {
public:
    explicit StudioStageArea(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("studio-preview-area"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#studio-preview-area { background: black; border-radius: 10px; }"));
    }

    // The width is only capped while the height is fixed, so the layout may squeeze the area
    // sideways. The early return matters because fitArea() calls this from resize handling:
    // without it an unchanged size would ask for another layout pass.
    void setPictureSize(QSize size)
    {
        if (size == m_size)
            return;
        m_size = size;
        setMaximumWidth(size.width());
        setFixedHeight(size.height());
        updateGeometry();
    }

    QSize sizeHint() const override { return m_size; }
    // Zero width is what lets the column become narrower than the current picture; the next
    // fitArea() then shrinks the picture to match.
    QSize minimumSizeHint() const override { return QSize(0, m_size.height()); }

private:
    QSize m_size{1, 1};
};

StudioPlayback StudioPlayback::standard()
{
    StudioPlayback playback;
    // A factory, not a player: each call makes a new one, so views built from copies of this setup
    // do not share an engine.
    playback.makePlayer = [] { return std::make_shared<MpvPlayer>(); };
    // The previews are small and drawn in software, as the list's embedded player is: the OpenGL
    // output left the stage black at 0:00 / 0:00 in the program under Xvfb.
    playback.output.hardwareAcceleration = false;
    return playback;
}

// With a length of 3001 ms, 0.5 gives 1500.5 and so 1501, and 1.2 is held to 1 and gives 3001. A
// known length cannot give a negative result, which is why callers can test for `target < 0`.
qint64 studioSeekTargetMs(double fraction, qint64 durationMs)
{
    if (durationMs <= 0)
        return -1;
    return std::llround(std::clamp(fraction, 0.0, 1.0) * double(durationMs));
}

// The result is multiplied by a width: 16:9 gives 0.5625 upright and about 1.78 after one quarter
// turn. Comparing with `!= 0` also catches negative odd turns, since -1 % 2 is -1 in C++.
double studioStageHeightForWidth(double aspectRatio, int quarterTurns)
{
    const double ratio = aspectRatio > 0 ? aspectRatio : 16.0 / 9.0;
    return quarterTurns % 2 != 0 ? ratio : 1.0 / ratio;
}

// At 16:9 and a width of 1600 the height is 900; with a limit of 600 the result becomes 1067 x
// 600. The floors of 1 keep the size from being empty while the widget has no real width yet.
QSize studioStagePictureSize(double aspectRatio, int quarterTurns, int width, int heightLimit)
{
    const double ratio = studioStageHeightForWidth(aspectRatio, quarterTurns);
    width = std::max(1, width);
    heightLimit = std::max(1, heightLimit);
    const int height = std::max(1, int(std::lround(width * ratio)));
    if (height <= heightLimit)
        return QSize(width, height);
    return QSize(std::max(1, int(std::lround(heightLimit / ratio))), heightLimit);
}

// Builds the controls without placing them: the derived constructor adds controlsRow() to its own
// column. No player is made here.
StudioPlaybackView::StudioPlaybackView(QString filePath, std::function<void(qint64)> onPosition, int seekToken, qint64 seekMs,
                                       StudioPlayback playback, QWidget* parent)
    : QWidget(parent), m_filePath(std::move(filePath)), m_onPosition(std::move(onPosition)), m_seekToken(seekToken),
      m_playback(std::move(playback))
{
    Q_UNUSED(seekMs);
    m_controls = new QWidget(this);
    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(0, 4, 0, 0);
    m_play = new QToolButton(m_controls);
    m_play->setObjectName(QStringLiteral("studio-preview-play"));
    m_play->setAutoRaise(true);
    m_play->setIconSize(QSize(22, 22));
    row->addWidget(m_play);
    m_slider = new QSlider(Qt::Horizontal, m_controls);
    m_slider->setObjectName(QStringLiteral("studio-preview-slider"));
    m_slider->setRange(0, kStudioSliderSteps);
    row->addWidget(m_slider, 1);
    // Its figures are of one width, so the label does not jitter as the time runs.
    m_time = new TabularLabel(QString(), m_controls);
    m_time->setObjectName(QStringLiteral("studio-preview-time"));
    row->addWidget(m_time);
    connect(m_play, &QToolButton::clicked, this, &StudioPlaybackView::togglePlay);
    // While the handle is held, showState() leaves the slider alone, so position reports do not
    // pull it away from the user's hand.
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_sliding = true; });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { m_sliding = false; });
    // Covers steps made without dragging, such as keys and clicks in the groove. Qt emits this
    // after moving sliderPosition() but before updating value(), so value() would still give the
    // old place.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int) {
        seekFraction(double(m_slider->sliderPosition()) / kStudioSliderSteps);
    });
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) { seekFraction(double(value) / kStudioSliderSteps); });
}

// The flag goes down first, so an open that finishes later, or a signal raised during the
// teardown, returns before touching this object. The picture is held by a QPointer and is null if
// its parent has already deleted it; the player is null if the view was never shown.
StudioPlaybackView::~StudioPlaybackView()
{
    *m_alive = false;
    // The picture goes before the player's engine does.
    if (m_picture)
        delete m_picture.data();
    // Reset by hand because, as a member, it would otherwise be destroyed after this body, and so
    // after the player was disposed.
    m_output.reset();
    if (m_player)
        m_player->dispose();
}

// A view is shown again each time its page comes back; m_started keeps that from making a second
// player.
void StudioPlaybackView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_started)
        start();
}

// Runs from the show event, when the derived object is complete: pictureArea() and drawsPicture()
// are pure virtual here and could not be called from the base constructor.
void StudioPlaybackView::start()
{
    m_started = true;
    // With no factory the view counts as ready and stays without a player; seeking and playing
    // test m_player and do nothing.
    if (!m_playback.makePlayer) {
        m_ready = true;
        showState();
        return;
    }
    m_player = m_playback.makePlayer();
    m_output = std::make_unique<VideoOutputController>(m_player, m_playback.output);
    if (drawsPicture()) {
        m_picture = m_output->createView(pictureArea());
        auto* fill = new QVBoxLayout(pictureArea());
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(m_picture);
        m_picture->hide();
    }
    std::shared_ptr<bool> alive = m_alive;
    // The lambda holds its own copy of the flag, so the flag can still be read after the view's
    // member is gone. The position is stored and shown before anyone is told, so a listener that
    // calls positionMs() or timeText() gets the new value.
    connect(m_player.get(), &ShellMediaPlayer::positionChanged, this, [this, alive](qint64 ms) {
        if (!*alive)
            return;
        m_position = ms;
        showState();
        Q_EMIT positionReported(ms);
        if (m_onPosition)
            m_onPosition(ms);
    });
    // Until a positive length arrives the handle rests at 0 and seekFraction() has nowhere to go.
    connect(m_player.get(), &ShellMediaPlayer::durationChanged, this, [this, alive](qint64 ms) {
        if (!*alive)
            return;
        m_duration = ms;
        showState();
    });
    connect(m_player.get(), &ShellMediaPlayer::playingChanged, this, [this, alive](bool on) {
        if (!*alive)
            return;
        m_playing = on;
        showState();
    });
    // Called before the open is requested, so a derived view can set up the player ahead of the
    // file; the stage hands over its filters here.
    started();
    showState();
    previewDetach(previewOpen(m_player, m_filePath, alive, [this] {
                      m_ready = true;
                      showState();
                  }),
                  this);
}

// Comparing tokens, not times, lets the owner ask for the same moment twice. The token is noted
// even when there is no player, so repeating it after the first show does not seek.
void StudioPlaybackView::setSeek(int token, qint64 ms)
{
    if (token == m_seekToken)
        return;
    m_seekToken = token;
    if (!m_player)
        return;
    m_lastSeek = ms;
    previewDetach(previewSafely(m_player->seek(ms)), this);
}

void StudioPlaybackView::seekFraction(double fraction)
{
    const qint64 target = studioSeekTargetMs(fraction, m_duration);
    if (target < 0 || !m_player)
        return;
    m_lastSeek = target;
    previewDetach(previewSafely(m_player->seek(target)), this);
}

// m_playing is left alone: the icon changes when the player reports playingChanged.
void StudioPlaybackView::togglePlay()
{
    if (m_player)
        previewDetach(previewSafely(m_player->playOrPause()), this);
}

QString StudioPlaybackView::timeText() const
{
    return studioClock(m_position) + QStringLiteral(" / ") + studioClock(m_duration);
}

void StudioPlaybackView::showState()
{
    const QRgb icon = AppColors::roles().textPrimary;
    m_play->setIcon(AppIcon::icon(m_playing ? QStringLiteral("pause_rounded") : QStringLiteral("play_arrow_rounded"), AppColors::qcolor(icon), 22));
    m_play->setToolTip(l10n(m_playing ? QStringLiteral("player.pause") : QStringLiteral("player.play")));
    m_play->setAccessibleName(m_play->toolTip());
    // For example 30000 ms of 120000 ms is 0.25, step 25000. A length below 1 would mean dividing
    // by zero, and the clamp holds a position reported past the end to the last step.
    if (!m_sliding) {
        const double fraction = m_duration < 1 ? 0.0 : std::clamp(double(m_position) / double(m_duration), 0.0, 1.0);
        // Blocks the slider's signals during the update, so code listening through slider() does
        // not take playback progress for a user's change.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(int(std::lround(fraction * kStudioSliderSteps)));
    }
    m_time->setText(timeText());
    if (m_picture)
        m_picture->setVisible(m_ready);
    // Last, so that overrides see the state and the picture's visibility already updated.
    refresh();
}

void StudioPlaybackView::refresh()
{
}

StudioMediaPreview::StudioMediaPreview(QString filePath, bool showVideo, std::function<void(qint64)> onSetStart,
                                       std::function<void(qint64)> onSetEnd, std::function<void(qint64)> onPosition, int seekToken,
                                       qint64 seekMs, StudioPlayback playback, QWidget* parent)
    : StudioPlaybackView(std::move(filePath), std::move(onPosition), seekToken, seekMs, std::move(playback), parent), m_showVideo(showVideo)
{
    setObjectName(QStringLiteral("studio-media-preview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_area = previewBlackArea(this);
    m_area->setFixedHeight(showVideo ? 190 : 62);
    column->addWidget(m_area);
    // The strip and the spinner sit inside the area, over the picture.
    m_audioStrip = new QWidget(m_area);
    auto* strip = new QHBoxLayout(m_audioStrip);
    strip->setAlignment(Qt::AlignCenter);
    auto* note = new QLabel(m_audioStrip);
    note->setPixmap(AppIcon::icon(QStringLiteral("music_note_rounded"), QColor(Qt::white), 22).pixmap(22, 22));
    strip->addWidget(note);
    auto* label = new QLabel(previewText("audio"), m_audioStrip);
    label->setObjectName(QStringLiteral("studio-preview-audio"));
    label->setStyleSheet(QStringLiteral("color: white;"));
    strip->addWidget(label);
    column->addWidget(controlsRow());
    // One callback is enough to show both buttons; the button whose callback is empty does nothing
    // when clicked.
    if (onSetStart || onSetEnd) {
        auto* range = new QHBoxLayout();
        auto* start = new QPushButton(AppIcon::icon(QStringLiteral("first_page_rounded"), AppColors::qcolor(AppColors::roles().accent), 16),
                                      previewText("setStart"), this);
        start->setObjectName(QStringLiteral("studio-preview-set-start"));
        auto* end = new QPushButton(previewText("setEnd"), this);
        end->setObjectName(QStringLiteral("studio-preview-set-end"));
        end->setIcon(AppIcon::icon(QStringLiteral("last_page_rounded"), AppColors::qcolor(AppColors::roles().accent), 16));
        // Reversing the button's own direction puts the icon after the text, on the outer side of
        // the row. The direction is read once, when the button is made.
        end->setLayoutDirection(layoutDirection() == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight);
        for (QPushButton* b : {start, end})
            b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 4px 12px; }")
                                 .arg(AppColors::css(AppColors::roles().border)));
        range->addWidget(start);
        range->addStretch(1);
        range->addWidget(end);
        column->addLayout(range);
        // The position is read at the click, so the range takes the moment shown then.
        connect(start, &QPushButton::clicked, this, [this, onSetStart] {
            if (onSetStart)
                onSetStart(positionMs());
        });
        connect(end, &QPushButton::clicked, this, [this, onSetEnd] {
            if (onSetEnd)
                onSetEnd(positionMs());
        });
    }
    auto* ring = new TurningRing(2, 2, m_area);
    // refresh() finds the ring by this name; renaming it in one place alone would leave the
    // spinner unplaced and unmanaged.
    ring->setObjectName(QStringLiteral("studio-preview-spinner"));
    ring->setFixedSize(22, 22);
    // Inside this constructor the call reaches this class's own refresh(), which needs m_area and
    // m_audioStrip to exist already. The view is not ready yet, so the ring shows and the strip is
    // hidden.
    refresh();
}

// The ring and the strip belong to no layout of the area, so they are placed by hand here.
void StudioMediaPreview::refresh()
{
    auto* ring = m_area->findChild<TurningRing*>(QStringLiteral("studio-preview-spinner"));
    if (ring) {
        ring->move((m_area->width() - ring->width()) / 2, (m_area->height() - ring->height()) / 2);
        ring->setVisible(!ready());
        ring->raise();
    }
    m_audioStrip->setGeometry(m_area->rect());
    m_audioStrip->setVisible(ready() && !m_showVideo);
}

StudioStageLayer::StudioStageLayer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("studio-stage-layer"));
}

// An unchanged position costs no repaint, and update() only schedules one, so several quick
// reports can share a paint.
void StudioStageLayer::setPosition(qint64 ms)
{
    if (ms == m_positionMs)
        return;
    m_positionMs = ms;
    update();
}

StudioVideoStage::StudioVideoStage(QString filePath, double aspectRatio, StudioStageLayer* layer, std::function<void(qint64)> onPosition,
                                   int quarterTurns, bool flipH, bool flipV, int seekToken, qint64 seekMs, StudioPlayback playback,
                                   QWidget* parent)
    : StudioPlaybackView(std::move(filePath), std::move(onPosition), seekToken, seekMs, std::move(playback), parent), m_aspectRatio(aspectRatio),
      m_quarterTurns(quarterTurns), m_flipH(flipH), m_flipV(flipV)
{
    setObjectName(QStringLiteral("studio-video-stage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_area = new StudioStageArea(this);
    // The alignment makes the column use the area's size hint instead of stretching it, which
    // centres a narrowed picture.
    column->addWidget(m_area, 0, Qt::AlignHCenter);
    column->addWidget(controlsRow());
    auto* ring = new TurningRing(2, 2, m_area);
    ring->setObjectName(QStringLiteral("studio-preview-spinner"));
    ring->setFixedSize(22, 22);
    if (layer) {
        // The new parent owns the layer from here on. It stays hidden until refresh() finds the
        // view ready.
        m_overlay = layer;
        layer->setParent(m_area);
        layer->hide();
    }
    fitArea();
}

// The fields are stored first because fitArea() and mirrorFilter() read them. A change of ratio
// alone only resizes the area; the filters are sent again just for a new turn or mirror.
void StudioVideoStage::setLook(double aspectRatio, int quarterTurns, bool flipH, bool flipV)
{
    const bool turned = quarterTurns != m_quarterTurns || flipH != m_flipH || flipV != m_flipV;
    m_aspectRatio = aspectRatio;
    m_quarterTurns = quarterTurns;
    m_flipH = flipH;
    m_flipV = flipV;
    fitArea();
    if (turned)
        applyLook();
    refresh();
}

// A horizontal mirror with one quarter turn gives `hflip,transpose=clock`.
QString StudioVideoStage::mirrorFilter() const
{
    QStringList filters;
    if (m_flipH)
        filters << QStringLiteral("hflip");
    if (m_flipV)
        filters << QStringLiteral("vflip");
    // The turn follows the mirrors. It is made on the frames themselves: the software picture
    // cannot draw the engine's own output rotation.
    switch (rotationDegrees()) {
    case 90:
        filters << QStringLiteral("transpose=clock");
        break;
    case 180:
        // Both mirrors together make a half turn. After a horizontal mirror the chain is
        // `hflip,hflip,vflip`, where the first two cancel out.
        filters << QStringLiteral("hflip") << QStringLiteral("vflip");
        break;
    case 270:
        filters << QStringLiteral("transpose=cclock");
        break;
    default:
        break;
    }
    return filters.join(QLatin1Char(','));
}

// The added 4 handles negative counts, whose remainder is negative in C++: -1 becomes 3 and so 270
// degrees, while 5 becomes 90.
int StudioVideoStage::rotationDegrees() const
{
    return ((m_quarterTurns % 4) + 4) % 4 * 90;
}

void StudioVideoStage::started()
{
    applyLook();
}

// Before the first show there is no player and the call does nothing; started() sends the stored
// look later. `vf` is mpv's video filter chain, and it is set as a whole, not added to.
void StudioVideoStage::applyLook()
{
    std::shared_ptr<ShellMediaPlayer> engine = player();
    if (!engine)
        return;
    previewDetach(previewSafely(engine->setEngineProperty(QStringLiteral("vf"), mirrorFilter())), this);
}

void StudioVideoStage::resizeEvent(QResizeEvent* event)
{
    StudioPlaybackView::resizeEvent(event);
    fitArea();
    refresh();
}

// The search is repeated at each show because the stage may have been moved to another page. It
// stops at the innermost scroll area and moves the event filter from the old viewport to the new
// one.
void StudioVideoStage::showEvent(QShowEvent* event)
{
    StudioPlaybackView::showEvent(event);
    // The page the stage scrolls in: the height it shows follows the window.
    QWidget* shown = nullptr;
    for (QWidget* w = parentWidget(); w && !shown; w = w->parentWidget())
        if (auto* page = qobject_cast<QAbstractScrollArea*>(w))
            shown = page->viewport();
    if (shown != m_shownArea) {
        if (m_shownArea)
            m_shownArea->removeEventFilter(this);
        m_shownArea = shown;
        if (shown)
            shown->installEventFilter(this);
    }
    fitArea();
}

// A window that only gets lower leaves the stage's width alone, so resizeEvent() may not come; the
// viewport's resize is what reports it. The event is passed on, not consumed.
bool StudioVideoStage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_shownArea && event->type() == QEvent::Resize) {
        fitArea();
        refresh();
    }
    return StudioPlaybackView::eventFilter(watched, event);
}

// With a viewport of 700, controls of 30 and a spacing of 6 the limit is 700 - 36 - 32 = 632. A
// viewport of 150 would leave 82, so the minimum of 120 applies.
int StudioVideoStage::pictureHeightLimit() const
{
    if (!m_shownArea)
        return QWIDGETSIZE_MAX;
    const int controls = controlsRow()->sizeHint().height() + (layout() ? layout()->spacing() : 0);
    return std::max(kMinPictureHeight, m_shownArea->height() - controls - kShownHeightMargin);
}

// The cast relies on the constructor making m_area a StudioStageArea; the header can only hold it
// as a QWidget because the class is defined in this source.
void StudioVideoStage::fitArea()
{
    // A picture taller than the shown height is narrowed to it and centred, at its own ratio.
    static_cast<StudioStageArea*>(m_area)->setPictureSize(studioStagePictureSize(m_aspectRatio, m_quarterTurns, width(), pictureHeightLimit()));
}

void StudioVideoStage::refresh()
{
    auto* ring = m_area->findChild<TurningRing*>(QStringLiteral("studio-preview-spinner"));
    if (ring) {
        ring->move((m_area->width() - ring->width()) / 2, (m_area->height() - ring->height()) / 2);
        ring->setVisible(!ready());
        // The picture view is created later than the ring and the layer and would cover them, so
        // they are raised here. The layer is raised last and ends on top.
        ring->raise();
    }
    if (!m_overlay)
        return;
    m_overlay->setGeometry(m_area->rect());
    m_overlay->setPosition(positionMs());
    m_overlay->setVisible(ready());
    m_overlay->raise();
}

} // namespace tarvo

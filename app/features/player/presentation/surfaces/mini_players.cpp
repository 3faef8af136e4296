/*
 * Shows the small audio and video players that float in a corner of the main window, and keeps
 * them in step with what the playback core says should be playing there. MiniPlayersHost::sync
 * compares the core's overlay records and surface session with the cards on screen, then retires
 * or builds cards to match. A card reads position, length and playing state live from the shared
 * player on its change signals, and sends its commands back through one guarded coroutine. The
 * shared card base keeps the place as a distance from the window's bottom-right corner, and passes
 * size changes, dragging and the entrance through a single placing step. Close, expand and
 * picture-in-picture leave a card as signals: the host carries them out, and the card goes when
 * the core's state changes.
 */
#include "features/player/presentation/surfaces/mini_players.h"

#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/theme/desktop_appearance.h"
#include "features/player/presentation/providers/player_screens.h"
#include "core/services/player_manager.h"
#include "core/theme/app_colors.h"
#include "core/utils/formatters.h"
#include "core/widgets/adaptive_video_output.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/fade_slide.h"
#include "core/widgets/video_output_controller.h"
#include "features/player/presentation/widgets/player_tool_button.h"

#include <QCoroTask>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Limits of the width the user can choose; the height follows from the ratio, so a card 240 wide
// is 135 high and one 640 wide is 360 high.
constexpr double kVideoMinWidth = 240;
constexpr double kVideoMaxWidth = 640;
constexpr double kVideoRatio = 16.0 / 9.0;
// Side of the square in the bottom-right corner of the video card where a press resizes instead of
// dragging.
constexpr int kResizeHandle = 20;

// An empty tooltipKey leaves the button without tooltip and accessible name. The play buttons use
// that, because their text changes with the playing state and is set in refresh().
QToolButton* miniCardButton(QWidget* parent, const QString& name, const QString& icon, const QString& tooltipKey, int size = 18)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(playerIcon(icon, Qt::white, size));
    button->setIconSize(QSize(size, size));
    if (!tooltipKey.isEmpty()) {
        button->setToolTip(l10n(tooltipKey));
        button->setAccessibleName(button->toolTip());
    }
    return button;
}

// Both arguments are taken by value so that the coroutine frame owns them: the player and the
// action's captures stay alive across the await even if the card that sent the command is deleted
// meanwhile. Failures derived from std::exception end here, so callers need no error path.
QCoro::Task<> safeMiniCall(std::shared_ptr<ShellMediaPlayer> player, std::function<QCoro::Task<>(ShellMediaPlayer&)> action)
{
    try {
        QCoro::Task<> running = action(*player);
        co_await running;
    } catch (const std::exception& e) {
        // A player can be disposed between the click and the command reaching it. That is an
        // ordinary end of playback and is not logged.
        if (!PlayerSafety::isDisposedPlayerError(e))
            appLogger().warning(QStringLiteral("Mini player command failed: ") + QString::fromUtf8(e.what()));
    }
}

QString miniDuration(qint64 ms) { return Formatters::formatDuration(std::chrono::milliseconds(ms)); }

} // namespace

// Leaves 40 pixels of the window's width free, within 280 to 400. A window 1280 wide gives 400 by
// 240, one 380 wide gives 340 by 220, and one 300 wide still gives 280 by 220, although only 260
// would be left.
QSizeF audioMiniPlayerSize(double windowWidth)
{
    const double width = std::clamp(windowWidth - 40, 280.0, 400.0);
    return QSizeF(width, width < 360 ? 220 : 240);
}

// Size at which a chosen width is shown in a window of this width. The choice itself is not
// changed, so the card grows back when the window does: a choice of 500 shows as 360 by 202.5 in a
// window 400 wide.
QSizeF videoMiniPlayerDisplaySize(double chosenWidth, double windowWidth)
{
    // In a window narrower than 280 the upper limit becomes the minimum width. Otherwise it would
    // fall below the lower one, and std::clamp is undefined for crossed limits.
    const double largest = windowWidth - 40 < kVideoMinWidth ? kVideoMinWidth : std::min(windowWidth - 40, kVideoMaxWidth);
    const double width = std::clamp(chosenWidth, kVideoMinWidth, largest);
    return QSizeF(width, width / kVideoRatio);
}

// Applies the fixed limits only, not the window's: 620 widened by 50 gives 640. What the window
// has room for is decided when the size is shown.
double videoMiniPlayerResizedWidth(double chosenWidth, double dx) { return std::clamp(chosenWidth + dx, kVideoMinWidth, kVideoMaxWidth); }

// Keeps a skip inside the media. From 4000 a step of -10000 gives 0, and from 175000 a step of
// 10000 in a length of 180000 gives 180000. A length of 0 or less counts as unknown and sets no
// upper limit.
qint64 miniPlayerSkipTarget(qint64 positionMs, qint64 stepMs, qint64 durationMs)
{
    qint64 target = std::max<qint64>(0, positionMs + stepMs);
    if (durationMs > 0)
        target = std::min(target, durationMs);
    return target;
}

// Share played, from 0 to 1. An unknown length gives 0 and avoids the division by zero; a position
// past the end gives 1. 45000 of 180000 gives 0.25, which the bars show as 250 of 1000.
double miniPlayerProgress(qint64 positionMs, qint64 durationMs)
{
    if (durationMs < 1)
        return 0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

// ---- card

MiniPlayerCard::MiniPlayerCard(std::shared_ptr<ShellMediaPlayer> player, std::shared_ptr<MiniPlayerPositionService> positions, QWidget* window)
    : QWidget(window), m_player(std::move(player)), m_positions(std::move(positions)), m_window(window)
{
    // A plain QWidget subclass does not paint the background from its style sheet without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The card is placed against the window's right and bottom edges, so it has to follow each
    // resize of the window; see eventFilter().
    window->installEventFilter(this);
    // After the first frame, and only while still shown: the saved place.
    QPointer<MiniPlayerCard> self(this);
    // The delay also matters for dispatch: inside this constructor a virtual call would reach the
    // base restoreSaved(), while from the timer it reaches the override, which loads the saved
    // width too.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->restoreSaved();
    });
}

// With nothing saved, m_position keeps the value it has. The clamp here is a first one; place()
// clamps again for the size the card really has in this window.
void MiniPlayerCard::restoreSaved()
{
    if (const std::optional<QPointF> saved = m_positions->loadPosition())
        // Against the standard 400 by 240, whatever size the card shows in this window: the held
        // place is the same for every window it opens in.
        m_position = MiniPlayerPositionService::clampPosition(*saved, m_window->size());
    relayout();
}

// Moves the card towards the size displaySize() asks for. The first call takes the size at once,
// and so does a change while animations are disabled; other changes run for 200 ms. An unchanged
// size only leads to place(), which is what a drag or a change in the window's height needs.
void MiniPlayerCard::relayout()
{
    const QSizeF target = displaySize();
    if (!m_sizeTarget) {
        m_animatedSize = target;
        m_sizeTarget = target;
    } else if (target != *m_sizeTarget && DesktopAppearance::instance().animationsDisabled()) {
        // A running change has to stop first, or its next tick would overwrite the size set below.
        if (m_sizeChange)
            m_sizeChange->stop();
        m_animatedSize = target;
        m_sizeTarget = target;
    } else if (target != *m_sizeTarget) {
        if (!m_sizeChange) {
            m_sizeChange = new QVariantAnimation(this);
            m_sizeChange->setDuration(200);
            m_sizeChange->setStartValue(0.0);
            m_sizeChange->setEndValue(1.0);
            connect(m_sizeChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                // A straight line between the two sizes: from 400 by 225 to 320 by 180, the
                // half-way tick shows 360 by 202.5.
                m_animatedSize = m_sizeFrom + (*m_sizeTarget - m_sizeFrom) * v.toDouble();
                place();
            });
        }
        // Starts from the size shown at this moment, not from the former target, so a change that
        // arrives in the middle of another does not jump. The tick handler reads both ends, so
        // both are set before the start.
        m_sizeFrom = m_animatedSize;
        m_sizeTarget = target;
        // start() does nothing on an animation that is still running, so it is stopped first to
        // begin again from 0.
        m_sizeChange->stop();
        m_sizeChange->start();
    }
    place();
}

void MiniPlayerCard::place()
{
    if (!m_window)
        return;
    const QSizeF target = displaySize();
    // Clamped for the target size, not the animated one, so the corner stays still while the size
    // changes. The result is not written to m_position: a window made small for a while does not
    // lose the place the user chose.
    const QPointF at = MiniPlayerPositionService::clampPosition(m_position, m_window->size(), target.width(), target.height());
    // Drawn from the same bottom-right corner whatever size it shows at the moment, lower by what
    // is left of its rise.
    const QSizeF size = shownSize();
    setGeometry(int(std::round(m_window->width() - at.x() - size.width())),
                int(std::round(m_window->height() - at.y() - size.height() + m_entranceRise * size.height())),
                std::max(1, int(std::round(size.width()))), std::max(1, int(std::round(size.height()))));
    // Widgets of the window that were raised or created later would otherwise cover the card.
    raise();
}

// Called at the end of the subclasses' constructors, since it reaches their displaySize() and
// entranceRunning() and needs a size already set by relayout().
void MiniPlayerCard::beginEntrance(const Entrance& entrance)
{
    // Asked for no animations, the card is simply there.
    if (DesktopAppearance::instance().animationsDisabled()) {
        place();
        return;
    }
    if (entrance.fade) {
        // The widget takes ownership of the effect, so the effect must be removed through
        // setGraphicsEffect() and not deleted separately.
        m_entranceFade = new QGraphicsOpacityEffect(this);
        m_entranceFade->setOpacity(0);
        setGraphicsEffect(m_entranceFade);
    }
    // The starting scale and rise are in force before place() is called below, so the card does
    // not flash at full size before the first tick.
    m_entranceScale = entrance.fromScale;
    m_entranceRise = entrance.riseFraction;
    entranceRunning(true);
    m_entrance = new QVariantAnimation(this);
    m_entrance->setDuration(entrance.durationMs);
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this, entrance](const QVariant& v) {
        // The animation itself runs evenly from 0 to 1, because two different curves are taken
        // from the same time: scaleCurve for the size, OutCubic for rise and opacity. Half-way,
        // OutCubic is at 0.875, so a rise of 0.15 has 0.01875 left, which is 4.5 pixels of a
        // height of 240.
        const double t = v.toDouble();
        const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        m_entranceScale = entrance.fromScale + (1.0 - entrance.fromScale) * entrance.scaleCurve.valueForProgress(t);
        m_entranceRise = entrance.riseFraction * (1.0 - eased);
        if (m_entranceFade)
            m_entranceFade->setOpacity(eased);
        place();
    });
    // The fade leaves the card once it has come in.
    connect(m_entrance, &QVariantAnimation::finished, this, [this] {
        // Sets the exact end values, so the resting place does not depend on what the last tick
        // computed.
        m_entranceScale = 1.0;
        m_entranceRise = 0;
        // Removing the effect also deletes it, which is why the pointer is cleared right after.
        if (m_entranceFade)
            setGraphicsEffect(nullptr);
        m_entranceFade = nullptr;
        // Comes after the card's own effect has gone: a subclass may now turn on effects inside
        // the card that could not be nested in it.
        entranceRunning(false);
        place();
    });
    place();
    m_entrance->start();
}

// False before the entrance has been created, and all along when animations are disabled.
bool MiniPlayerCard::entering() const { return m_entrance && m_entrance->state() == QAbstractAnimation::Running; }

// The first movement starts the drag, not the press, so a plain click never counts as one.
void MiniPlayerCard::dragBy(QPointF delta)
{
    if (!m_dragging) {
        m_dragging = true;
        dragStateChanged();
    }
    const QSizeF size = displaySize();
    // The place is a distance from the right and bottom edges, so the pointer's movement is
    // subtracted: 10 to the right turns a distance of 30 into 20. The clamped value is stored, so
    // movement beyond the window's edge does not pile up and have to be undone on the way back.
    m_position = MiniPlayerPositionService::clampPosition(m_position - delta, m_window->size(), size.width(), size.height());
    relayout();
    update();
}

void MiniPlayerCard::endDrag()
{
    if (!m_dragging)
        return;
    // Cleared before dragStateChanged(), whose overrides read it to choose the opacity to fade to.
    m_dragging = false;
    dragStateChanged();
    m_positions->savePosition(m_position);
    update();
}

// The whole card drags by default. Subclasses take out the parts where a press means something
// else.
bool MiniPlayerCard::dragsFrom(QPoint) const { return true; }

// Only observes the window. The base class's answer is passed on, so the window still handles its
// own resize.
bool MiniPlayerCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void MiniPlayerCard::mousePressEvent(QMouseEvent* event)
{
    // Global coordinates, because the card moves under the pointer during a drag and local ones
    // would move with it.
    if (event->button() == Qt::LeftButton && dragsFrom(event->position().toPoint()))
        m_dragFrom = event->globalPosition();
    QWidget::mousePressEvent(event);
}

void MiniPlayerCard::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragFrom) {
        dragBy(event->globalPosition() - *m_dragFrom);
        // The reference point moves along with each event, so dragBy() gets only the step since
        // the last one.
        m_dragFrom = event->globalPosition();
    }
    QWidget::mouseMoveEvent(event);
}

void MiniPlayerCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A click writes nothing; a drag writes once, at its end.
    m_dragFrom.reset();
    endDrag();
    QWidget::mouseReleaseEvent(event);
}

void MiniPlayerCard::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = QColor::fromRgba(AppColors::colorScheme(Brightness::dark, false).outlineVariant);
    if (m_dragging || underMouse())
        border = QColor::fromRgba(AppColors::colorScheme(Brightness::dark, false).primary);
    painter.setPen(QPen(border, 1));
    // A pen one pixel wide is centred on its path. Half a pixel inwards puts the line wholly
    // inside the card: from 0.5 to 399.5 for a width of 400.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// Sends a command without waiting for it. A hidden card sends none: a retired card is hidden at
// once but deleted later, and must not steer a player that has moved on to another surface. The
// callback is empty because safeMiniCall() has already dealt with failures.
void MiniPlayerCard::runOnPlayer(std::function<QCoro::Task<>(ShellMediaPlayer&)> action)
{
    if (!isVisible())
        return;
    QCoro::connect(safeMiniCall(m_player, std::move(action)), this, [] {});
}

// This and the two reads below pass a fallback for a player that cannot be read. A position or
// length of 0 then shows as no progress, so refresh() needs no handling of its own.
qint64 MiniPlayerCard::livePosition() const
{
    return PlayerSafety::readOr(*m_player, [](const ShellMediaPlayer& p) { return p.positionMs(); }, qint64(0));
}

qint64 MiniPlayerCard::liveDuration() const
{
    return PlayerSafety::readOr(*m_player, [](const ShellMediaPlayer& p) { return p.durationMs(); }, qint64(0));
}

bool MiniPlayerCard::livePlaying() const
{
    return PlayerSafety::readOr(*m_player, [](const ShellMediaPlayer& p) { return p.playing(); }, false);
}

// ---- audio

AudioMiniPlayer::AudioMiniPlayer(const MiniPlayerState& state, std::shared_ptr<MiniPlayerPositionService> positions, QWidget* window,
                                 bool expandable)
    : MiniPlayerCard(state.player, std::move(positions), window)
{
    // The style sheets select by object name, which keeps the gradient on the card and off its
    // children. A name and its selector have to be changed together.
    setObjectName(QStringLiteral("audio_mini_player"));
    setStyleSheet(QStringLiteral("#audio_mini_player { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #3a2d5c, stop:1 #14213d); "
                                 "border-radius: 12px; } QLabel { color: white; }"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    const std::optional<QString> thumbnail = state.download.preferredThumbnail();
    // Only this widget is in the card's layout, and it carries the two bars. Note, thumbnail and
    // veil are plain children of the card, sized in resizeEvent() and stacked at the end of the
    // constructor.
    auto* background = new QWidget(this);
    background->setObjectName(QStringLiteral("audio_mini_player_content"));
    auto* column = new QVBoxLayout(background);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Back to front: the thumbnail (or the gradient with a music note), a black veil of 32 %, then
    // the bars on dark gradients of their own.
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("audio_mini_player_note"));
    m_note->setPixmap(AppIcon::icon(QStringLiteral("music_note"), QColor(255, 255, 255, 150), 72).pixmap(72, 72));
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (thumbnail && !thumbnail->isEmpty()) {
        AppCachedImage::Options options;
        options.address = *thumbnail;
        // A second address is given only if it differs from the first; the same one again would
        // offer nothing new.
        if (state.download.thumbnail && *state.download.thumbnail != *thumbnail)
            options.fallbackAddress = *state.download.thumbnail;
        options.fit = ImageFit::cover;
        // The largest size audioMiniPlayerSize() returns.
        options.width = 400;
        options.height = 240;
        options.radius = 12;
        // Neither address shown: the card's gradient and its note, not a broken-image tile.
        auto* nothing = new QWidget;
        nothing->setAttribute(Qt::WA_NoSystemBackground);
        auto* art = new AppCachedImage(options, nothing, this);
        art->setObjectName(QStringLiteral("audio_mini_player_thumbnail"));
        art->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_art = art;
        const auto showNote = [this](AppCachedImage::State shown) {
            m_note->setVisible(shown == AppCachedImage::State::errorView || shown == AppCachedImage::State::defaultError);
        };
        connect(art, &AppCachedImage::stateChanged, this, showNote);
        // Applied once by hand, since the image may have reached its state before the connection
        // existed. Without a thumbnail this never runs and the note stays visible.
        showNote(art->state());
    }
    m_veil = new QWidget(this);
    m_veil->setObjectName(QStringLiteral("audio_mini_player_veil"));
    m_veil->setAttribute(Qt::WA_StyledBackground);
    m_veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_veil->setStyleSheet(QStringLiteral("#audio_mini_player_veil { background: rgba(0,0,0,82); border-radius: 12px; }"));

    m_topBar = new QWidget(background);
    m_topBar->setObjectName(QStringLiteral("audio_mini_player_top_bar"));
    m_topBar->setAttribute(Qt::WA_StyledBackground);
    m_topBar->setStyleSheet(QStringLiteral("#audio_mini_player_top_bar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                           "stop:0 rgba(0,0,0,150), stop:1 rgba(0,0,0,0)); border-top-left-radius: 12px; "
                                           "border-top-right-radius: 12px; }"));
    // Drawn at 92 %, at full strength while the pointer is over the card or it is dragged.
    m_topFade = new QGraphicsOpacityEffect(m_topBar);
    m_topFade->setOpacity(m_topBarOpacity);
    m_topBar->setGraphicsEffect(m_topFade);
    m_topChange = new QVariantAnimation(this);
    connect(m_topChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The opacity is kept in a member as well, so that a fade turned round half-way can go on
        // from the value shown.
        m_topBarOpacity = v.toDouble();
        m_topFade->setOpacity(m_topBarOpacity);
    });
    auto* top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(12, 8, 12, 8);
    auto* handle = new QLabel(m_topBar);
    handle->setPixmap(AppIcon::icon(QStringLiteral("drag_indicator"), Qt::white, 16).pixmap(16, 16));
    top->addWidget(handle);
    // One line in the room the buttons leave, cut with an ellipsis.
    auto* title = new ElidedLabel(state.download.filename, 1, background);
    title->setObjectName(QStringLiteral("audio_mini_player_title"));
    // With an ignored width hint the title takes the room the stretch gives it, and a long file
    // name cannot push the buttons out of the bar.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setToolTip(state.download.filename.toHtmlEscaped());
    top->addWidget(title, 1);
    // The host passes false when it has no player screens to open, and the button is then left
    // out.
    if (expandable) {
        QToolButton* expand = miniCardButton(background, QStringLiteral("audio_mini_player_expand"), QStringLiteral("open_in_full"),
                                             QStringLiteral("player.expand"));
        top->addWidget(expand);
        connect(expand, &QToolButton::clicked, this, &AudioMiniPlayer::expandRequested);
    }
    QToolButton* close = miniCardButton(background, QStringLiteral("audio_mini_player_close"), QStringLiteral("close_rounded"),
                                        QStringLiteral("player.close"));
    top->addWidget(close);
    connect(close, &QToolButton::clicked, this, &AudioMiniPlayer::closeRequested);
    column->addWidget(m_topBar);
    column->addStretch(1);

    m_bottom = new QWidget(background);
    m_bottom->setObjectName(QStringLiteral("audio_mini_player_bottom"));
    m_bottom->setAttribute(Qt::WA_StyledBackground);
    m_bottom->setStyleSheet(QStringLiteral("#audio_mini_player_bottom { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                           "stop:0 rgba(0,0,0,0), stop:1 rgba(0,0,0,170)); border-bottom-left-radius: 12px; "
                                           "border-bottom-right-radius: 12px; }"));
    auto* bottom = new QVBoxLayout(m_bottom);
    bottom->setContentsMargins(12, 10, 12, 10);
    bottom->setSpacing(2);
    m_slider = new QSlider(Qt::Horizontal, m_bottom);
    m_slider->setObjectName(QStringLiteral("audio_mini_player_slider"));
    // Thousandths of the length, not milliseconds, so the range need not change with the media. In
    // a length of 180000 one step is 180 ms.
    m_slider->setRange(0, 1000);
    bottom->addWidget(m_slider);
    auto* times = new QHBoxLayout();
    m_elapsed = new QLabel(m_bottom);
    m_total = new QLabel(m_bottom);
    m_total->setObjectName(QStringLiteral("audio_mini_player_total"));
    times->addWidget(m_elapsed);
    times->addStretch(1);
    times->addWidget(m_total);
    bottom->addLayout(times);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QToolButton* rewind = miniCardButton(m_bottom, QStringLiteral("audio_mini_player_rewind"), QStringLiteral("replay_10"),
                                         QStringLiteral("player.rewind10s"), 22);
    m_play = miniCardButton(m_bottom, QStringLiteral("audio_mini_player_play"), QStringLiteral("play_arrow"), QString(), 30);
    QToolButton* forward = miniCardButton(m_bottom, QStringLiteral("audio_mini_player_forward"), QStringLiteral("forward_10"),
                                          QStringLiteral("player.forward10s"), 22);
    buttons->addWidget(rewind);
    buttons->addSpacing(12);
    buttons->addWidget(m_play);
    buttons->addSpacing(12);
    buttons->addWidget(forward);
    buttons->addStretch(1);
    bottom->addLayout(buttons);
    column->addWidget(m_bottom);
    stack->addWidget(background);

    connect(rewind, &QToolButton::clicked, this, [this] { skip(-10000); });
    connect(forward, &QToolButton::clicked, this, [this] { skip(10000); });
    connect(m_play, &QToolButton::clicked, this, [this] { runOnPlayer([](ShellMediaPlayer& p) { return p.playOrPause(); }); });
    // Fires for the user's moves and for refresh() alike. m_applying tells them apart; without
    // that test each position update would seek the player back to a rounded place. A value of 250
    // in a length of 180000 seeks to 45000, and with an unknown length there is nothing to seek
    // to.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        const qint64 duration = effectiveDuration();
        if (m_applying || duration < 1)
            return;
        const qint64 target = std::llround(value / 1000.0 * double(duration));
        runOnPlayer([target](ShellMediaPlayer& p) { return p.seek(target); });
    });
    ShellMediaPlayer* raw = m_player.get();
    connect(raw, &ShellMediaPlayer::positionChanged, this, &AudioMiniPlayer::refresh);
    connect(raw, &ShellMediaPlayer::durationChanged, this, &AudioMiniPlayer::refresh);
    connect(raw, &ShellMediaPlayer::playingChanged, this, &AudioMiniPlayer::refresh);
    // Each raise() puts a widget on top of those before it, so the order of this list is the order
    // from back to front. m_art is null when there is no thumbnail.
    for (QWidget* layer : {m_art, static_cast<QWidget*>(m_note), m_veil, background})
        if (layer)
            layer->raise();
    refresh();
    // The first layout happens here and not in the base constructor, because displaySize() is
    // answered by this class. It has to come before the entrance, which places the card at a share
    // of its size.
    relayout();
    // 250 ms: it fades in, grows from 85 % about its bottom-right corner and rises from 15 % of its
    // height below its place.
    Entrance entrance;
    entrance.riseFraction = 0.15;
    beginEntrance(entrance);
}

// The top bar's own fade would sit inside the card's while it comes in, which cannot be drawn: it
// waits until the card is in.
void AudioMiniPlayer::entranceRunning(bool running)
{
    if (m_topFade)
        m_topFade->setEnabled(!running);
}

void AudioMiniPlayer::resizeEvent(QResizeEvent* event)
{
    MiniPlayerCard::resizeEvent(event);
    // The thumbnail is cropped to the card's own size, about its centre.
    if (m_art)
        m_art->setFixedSize(size());
    // These layers are in no layout, so they are fitted by hand here, including on the ticks of a
    // size change.
    for (QWidget* layer : {static_cast<QWidget*>(m_art), m_veil, static_cast<QWidget*>(m_note)})
        if (layer)
            layer->setGeometry(rect());
}

void AudioMiniPlayer::enterEvent(QEnterEvent* event)
{
    MiniPlayerCard::enterEvent(event);
    m_hovered = true;
    dragStateChanged();
}

void AudioMiniPlayer::leaveEvent(QEvent* event)
{
    MiniPlayerCard::leaveEvent(event);
    m_hovered = false;
    dragStateChanged();
}

// Hover and drag share one fade, so the bar stays at full strength when the pointer leaves the
// card in the middle of a drag. The last argument is the distance between the two strengths, 0.08.
void AudioMiniPlayer::dragStateChanged()
{
    turnFade(m_topChange, m_topBarOpacity, m_hovered || m_dragging ? 1.0 : 0.92, 200, 1.0 - 0.92);
}

QSizeF AudioMiniPlayer::displaySize() const { return audioMiniPlayerSize(m_window ? m_window->width() : 1280); }

// The bar's geometry is in its parent's coordinates, so the point is mapped there first. Presses
// on the bottom bar are left out so that a near miss of the slider or a button does not move the
// card.
bool AudioMiniPlayer::dragsFrom(QPoint local) const { return !m_bottom->geometry().contains(m_bottom->parentWidget()->mapFrom(this, local)); }

// The target is computed from the position at the time of the click. With an unknown length only
// the lower end is limited.
void AudioMiniPlayer::skip(qint64 stepMs)
{
    const qint64 target = miniPlayerSkipTarget(livePosition(), stepMs, effectiveDuration());
    runOnPlayer([target](ShellMediaPlayer& p) { return p.seek(target); });
}

// Called after construction, when refresh() has already run once without this source; running it
// again shows the held length straight away.
void AudioMiniPlayer::setHeldDuration(std::function<qint64()> held)
{
    m_heldDuration = std::move(held);
    refresh();
}

// The player's own length wins as soon as it has one. Until then the held length is used; no
// source or a negative value gives 0, which refresh() takes as unknown and disables the slider.
qint64 AudioMiniPlayer::effectiveDuration() const
{
    const qint64 own = liveDuration();
    if (own > 0)
        return own;
    const qint64 held = m_heldDuration ? m_heldDuration() : 0;
    return std::max<qint64>(0, held);
}

void AudioMiniPlayer::refresh()
{
    const qint64 position = livePosition();
    const qint64 duration = effectiveDuration();
    const bool playing = livePlaying();
    // setValue() emits valueChanged before it returns, so the flag has to stand around the call to
    // keep the slider's handler from seeking.
    m_applying = true;
    m_slider->setEnabled(duration > 0);
    m_slider->setValue(int(std::round(miniPlayerProgress(position, duration) * 1000)));
    m_applying = false;
    m_elapsed->setText(miniDuration(position));
    m_total->setText(miniDuration(duration));
    m_play->setIcon(AppIcon::icon(playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"), Qt::white, 30));
    // The text names what a click will do, not the present state, and serves as the accessible
    // name too.
    m_play->setToolTip(l10n(playing ? QStringLiteral("player.pause") : QStringLiteral("player.play")));
    m_play->setAccessibleName(m_play->toolTip());
}

// ---- video

VideoMiniPlayer::VideoMiniPlayer(const MiniVideoPlayerState& state, std::shared_ptr<MiniPlayerPositionService> positions, QWidget* window,
                                 bool expandable, bool pictureInPicture)
    : MiniPlayerCard(state.player, std::move(positions), window), m_controller(state.videoController)
{
    setObjectName(QStringLiteral("video_mini_player"));
    setAccessibleName(l10n(QStringLiteral("player_surfaces.videoMiniPlayer")));
    setStyleSheet(QStringLiteral("#video_mini_player { background: black; border-radius: 12px; } QLabel { color: white; }"));
    // Without tracking, move events arrive only while a button is held, and the cursor could not
    // change over the resize corner.
    setMouseTracking(true);
    // A record without a controller still gets a card: its controls work over the black
    // background.
    if (m_controller) {
        m_output = new AdaptiveVideoOutput(m_controller.get(), VideoFit::contain, true, this);
        m_output->setObjectName(QStringLiteral("video_mini_player_output"));
        // The picture covers the whole card. Presses and moves have to pass through it to reach
        // the dragging, resizing and cursor code.
        m_output->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("video_mini_player_title_bar"));
    m_titleBar->setStyleSheet(QStringLiteral("#video_mini_player_title_bar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                             "stop:0 rgba(0,0,0,180), stop:1 rgba(0,0,0,0)); }"));
    auto* top = new QHBoxLayout(m_titleBar);
    top->setContentsMargins(10, 6, 6, 6);
    auto* handle = new QLabel(m_titleBar);
    handle->setPixmap(AppIcon::icon(QStringLiteral("drag_indicator"), Qt::white, 16).pixmap(16, 16));
    top->addWidget(handle);
    // One line, cut where the buttons begin.
    auto* title = new ElidedLabel(QString(), 1, m_titleBar);
    title->setObjectName(QStringLiteral("video_mini_player_title"));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setFullText(state.displayName);
    top->addWidget(title, 1);
    if (expandable) {
        QToolButton* expand = miniCardButton(m_titleBar, QStringLiteral("video_mini_player_expand"), QStringLiteral("open_in_full"),
                                             QStringLiteral("player.expand"));
        top->addWidget(expand);
        connect(expand, &QToolButton::clicked, this, &VideoMiniPlayer::expandRequested);
    }
    // The host passes true only when it has an action for it.
    if (pictureInPicture) {
        QToolButton* pip = miniCardButton(m_titleBar, QStringLiteral("video_mini_player_pip"), QStringLiteral("picture_in_picture_alt"),
                                          QStringLiteral("player.pictureInPicture"));
        top->addWidget(pip);
        connect(pip, &QToolButton::clicked, this, &VideoMiniPlayer::pictureInPictureRequested);
    }
    QToolButton* close = miniCardButton(m_titleBar, QStringLiteral("video_mini_player_close"), QStringLiteral("close_rounded"),
                                        QStringLiteral("player.close"));
    top->addWidget(close);
    connect(close, &QToolButton::clicked, this, &VideoMiniPlayer::closeRequested);
    m_play = miniCardButton(this, QStringLiteral("video_mini_player_play"), QStringLiteral("play_arrow"), QString(), 36);
    m_play->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,140); border-radius: 28px; }"));
    // Twice the style sheet's radius of 28, which makes the button a circle.
    m_play->setFixedSize(56, 56);
    connect(m_play, &QToolButton::clicked, this, [this] { runOnPlayer([](ShellMediaPlayer& p) { return p.playOrPause(); }); });
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("video_mini_player_progress"));
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    // The bar runs along the bottom 4 pixels, across the resize corner as well, so the pointer has
    // to pass through it.
    m_progress->setAttribute(Qt::WA_TransparentForMouseEvents);
    ShellMediaPlayer* raw = m_player.get();
    connect(raw, &ShellMediaPlayer::positionChanged, this, &VideoMiniPlayer::refresh);
    connect(raw, &ShellMediaPlayer::durationChanged, this, &VideoMiniPlayer::refresh);
    connect(raw, &ShellMediaPlayer::playingChanged, this, &VideoMiniPlayer::refresh);
    // The title bar and the resize handle fade over 200 ms, the centre button over 120 ms.
    m_titleFade = new QGraphicsOpacityEffect(m_titleBar);
    m_titleFade->setOpacity(0);
    m_titleBar->setGraphicsEffect(m_titleFade);
    m_playFade = new QGraphicsOpacityEffect(m_play);
    m_playFade->setOpacity(0);
    m_play->setGraphicsEffect(m_playFade);
    m_titleChange = new QVariantAnimation(this);
    connect(m_titleChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_titleOpacity = v.toDouble();
        m_titleFade->setOpacity(m_titleOpacity);
        // Hidden outright at opacity 0: an effect makes the bar invisible, but its buttons would
        // still take clicks.
        m_titleBar->setVisible(m_titleOpacity > 0);
        // The effect alone does not repaint a part that has just been shown again.
        m_titleBar->update();
    });
    m_playChange = new QVariantAnimation(this);
    connect(m_playChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_playOpacity = v.toDouble();
        m_playFade->setOpacity(m_playOpacity);
        m_play->setVisible(m_playOpacity > 0);
        m_play->update();
    });
    m_handleChange = new QVariantAnimation(this);
    connect(m_handleChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_handleOpacity = v.toDouble();
        // The handle is not a widget but is drawn in paintEvent(), so a repaint of the card is
        // enough.
        update();
    });
    // Hidden by hand at the start, in agreement with the opacity of 0, without relying on a fade
    // to do it.
    m_titleBar->hide();
    m_play->hide();
    // Needs the three animations and the play button to exist, just as placeParts() needs the
    // bars. That is why these calls stand at the end.
    setHovered(false);
    refresh();
    relayout();
    // The entrance: 300 ms, growing from 30 % about the bottom-right corner with a slight
    // overshoot while it fades in. An OpenGL picture cannot be drawn through an effect, so a card
    // showing one only grows.
    Entrance entrance;
    entrance.durationMs = 300;
    entrance.fromScale = 0.3;
    // OutBack passes 1 before it settles. At its peak of about 1.1 the scale is 0.3 + 0.7 * 1.1,
    // so the card is briefly about 7 % larger than its final size.
    entrance.scaleCurve = QEasingCurve::OutBack;
    entrance.fade = !m_controller || !m_controller->configuration().hardwareAcceleration;
    beginEntrance(entrance);
}

VideoMiniPlayer::~VideoMiniPlayer()
{
    // The video view belongs to the controller's next surface, not to this card.
    if (m_controller)
        if (QWidget* inner = m_controller->view(); inner && inner->parentWidget() == m_output) {
            inner->hide();
            inner->setParent(nullptr);
        }
}

// m_chosenWidth is what the user asked for, and the shown size may be smaller in a narrow window.
QSizeF VideoMiniPlayer::displaySize() const { return videoMiniPlayerDisplaySize(m_chosenWidth, m_window ? m_window->width() : 1280); }

// Only the saved width counts, and the height is derived from it again. It is clamped because a
// stored value may lie outside the limits, and the second relayout() then moves the card to that
// width.
void VideoMiniPlayer::restoreSaved()
{
    MiniPlayerCard::restoreSaved();
    if (const std::optional<QSizeF> saved = m_positions->loadSize())
        m_chosenWidth = std::clamp(saved->width(), kVideoMinWidth, kVideoMaxWidth);
    relayout();
}

// For a card of 320 by 180, the corner from (300, 160) onwards is kept for resizing.
bool VideoMiniPlayer::dragsFrom(QPoint local) const { return !QRect(width() - kResizeHandle, height() - kResizeHandle, kResizeHandle, kResizeHandle).contains(local); }

void VideoMiniPlayer::resizeBy(double dx)
{
    m_chosenWidth = videoMiniPlayerResizedWidth(m_chosenWidth, dx);
    relayout();
}

// Stores the chosen width and not the shown one, so a narrow window does not shrink the setting. A
// width of 320 is stored with a height of 180.
void VideoMiniPlayer::endResize() { m_positions->saveSize(m_chosenWidth, m_chosenWidth / kVideoRatio); }

// A press in the corner does not reach the base class, so m_dragFrom stays empty and resizing
// cannot also drag the card.
void VideoMiniPlayer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !dragsFrom(event->position().toPoint())) {
        m_resizeFrom = event->globalPosition().x();
        // The hover state is the same; the call is made again so that the handle's fade takes
        // account of m_resizeFrom.
        setHovered(m_hovered);
        return;
    }
    MiniPlayerCard::mousePressEvent(event);
}

void VideoMiniPlayer::mouseMoveEvent(QMouseEvent* event)
{
    // Only the horizontal movement counts, since the height follows the width. As with dragging,
    // each event contributes its own step.
    if (m_resizeFrom) {
        resizeBy(event->globalPosition().x() - *m_resizeFrom);
        m_resizeFrom = event->globalPosition().x();
        return;
    }
    setCursor(dragsFrom(event->position().toPoint()) ? Qt::ArrowCursor : Qt::SizeFDiagCursor);
    MiniPlayerCard::mouseMoveEvent(event);
}

void VideoMiniPlayer::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_resizeFrom) {
        // Cleared before setHovered(), which would otherwise keep the handle visible as if the
        // resize were still going on.
        m_resizeFrom.reset();
        endResize();
        setHovered(underMouse());
        return;
    }
    MiniPlayerCard::mouseReleaseEvent(event);
    // A drag kept the title bar in; it goes once the pointer has left.
    setHovered(underMouse());
}

void VideoMiniPlayer::enterEvent(QEnterEvent* event)
{
    MiniPlayerCard::enterEvent(event);
    setHovered(true);
}

void VideoMiniPlayer::leaveEvent(QEvent* event)
{
    MiniPlayerCard::leaveEvent(event);
    setHovered(false);
}


// Works out all three fades again from hover, drag and resize, so it is also called with an
// unchanged value when one of the others has changed. The title bar stays during a drag and the
// handle during a resize, while the centre button depends on hover alone.
void VideoMiniPlayer::setHovered(bool hovered)
{
    m_hovered = hovered;
    turnFade(m_titleChange, m_titleOpacity, hovered || m_dragging ? 1.0 : 0.0, 200);
    turnFade(m_playChange, m_playOpacity, hovered ? 1.0 : 0.0, 120);
    turnFade(m_handleChange, m_handleOpacity, hovered || m_resizeFrom ? 1.0 : 0.0, 200);
    // While it fades out the centre button takes no clicks.
    m_play->setAttribute(Qt::WA_TransparentForMouseEvents, !hovered);
    update();
}

void VideoMiniPlayer::resizeEvent(QResizeEvent* event)
{
    MiniPlayerCard::resizeEvent(event);
    placeParts();
}

void VideoMiniPlayer::placeParts()
{
    // On every size, not at the next paint: while the card comes in it is painted through its
    // fade, and the picture must already have its place then.
    const QRect box = rect();
    if (m_output)
        m_output->setGeometry(box);
    m_titleBar->setGeometry(0, 0, box.width(), 40);
    // Centred with whole pixels: in 320 by 180 the button of 56 is placed at (132, 62).
    m_play->move((box.width() - m_play->width()) / 2, (box.height() - m_play->height()) / 2);
    m_progress->setGeometry(0, box.height() - 4, box.width(), 4);
}

void VideoMiniPlayer::paintEvent(QPaintEvent* event)
{
    const QRect box = rect();
    MiniPlayerCard::paintEvent(event);
    if (m_handleOpacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor stroke = QColor::fromRgba(AppColors::darkMuted());
    stroke.setAlphaF(float(0.7 * m_handleOpacity));
    painter.setPen(QPen(stroke, 1.5, Qt::SolidLine, Qt::RoundCap));
    // Three parallel diagonals across the corner, 4 pixels apart. In a card of 320 by 180 the
    // shortest runs from (316, 180) to (320, 176) and the longest from (308, 180) to (320, 168).
    for (int i = 1; i <= 3; ++i)
        painter.drawLine(QPointF(box.width() - 4 * i, box.height()), QPointF(box.width(), box.height() - 4 * i));
}

// Takes the length from the player alone, so the bar stays empty until the player reports one. The
// bar takes no input, so no flag like the audio card's m_applying is needed.
void VideoMiniPlayer::refresh()
{
    const bool playing = livePlaying();
    m_progress->setValue(int(std::round(miniPlayerProgress(livePosition(), liveDuration()) * 1000)));
    m_play->setIcon(AppIcon::icon(playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"), Qt::white, 36));
    m_play->setToolTip(l10n(playing ? QStringLiteral("player.pause") : QStringLiteral("player.play")));
    m_play->setAccessibleName(m_play->toolTip());
}

// ---- host

MiniPlayersHost::MiniPlayersHost(std::shared_ptr<PlaybackCore> core, std::shared_ptr<MiniPlayerPositionService> positions, QWidget* window,
                                 Actions actions, PlayerScreens* screens)
    : QObject(window), m_core(std::move(core)), m_positions(std::move(positions)), m_window(window), m_actions(std::move(actions)),
      m_screens(screens)
{
    // All three signals lead to the same full comparison, so the order in which the core changes
    // its records and its session does not matter to the final result. The call at the end picks
    // up what was there before the host.
    connect(m_core.get(), &PlaybackCore::audioOverlayChanged, this, &MiniPlayersHost::sync);
    connect(m_core.get(), &PlaybackCore::videoOverlayChanged, this, &MiniPlayersHost::sync);
    connect(m_core.get(), &PlaybackCore::surfaceSessionChanged, this, &MiniPlayersHost::sync);
    sync();
}

// The cards are children of the window, which may have deleted them first. The guarded pointers
// are null in that case, and deleting null does nothing.
MiniPlayersHost::~MiniPlayersHost()
{
    delete m_audio;
    delete m_video;
}

template <class Card>
void MiniPlayersHost::retire(QPointer<Card>& card)
{
    // Later, not now: the card's own close button may be what led here.
    if (Card* gone = card.data()) {
        gone->hide();
        gone->deleteLater();
    }
    // The guarded pointer would clear itself only when the card is really deleted. Cleared now, it
    // lets sync() build the successor in the same call.
    card = nullptr;
}

// Brings the cards in line with the core and changes nothing when they already agree. Retiring
// comes before building, so when the player is exchanged, the old card goes and the new one
// appears in one pass.
void MiniPlayersHost::sync()
{
    if (!m_window)
        return;
    const PlaybackSurfaceSession session = m_core->surfaceSession();
    const std::optional<MiniPlayerState> audio = m_core->audioOverlay();
    // The record alone is not enough: the surface session must also belong to the mini player with
    // the same player id. That is what takes the card away as soon as the expanded screen claims
    // the player.
    const bool showAudio = audio && audio->player && session.owns(PlaybackSurfaceKind::miniPlayer, audio->playerId);
    // Compares the player objects themselves. A different player needs a new card, because a card
    // is tied to its player's signals from construction; other changes in the record leave the
    // card as it is.
    if (!showAudio || (m_audio && &m_audio->player() != audio->player.get()))
        retire(m_audio);
    if (showAudio && !m_audio) {
        m_audio = new AudioMiniPlayer(*audio, m_positions, m_window, m_screens != nullptr);
        m_audio->setHeldDuration(m_actions.heldDuration);
        // A copy, so that closing acts on the record this card was built from, whatever the
        // overlay holds by then.
        const MiniPlayerState shown = *audio;
        connect(m_audio, &AudioMiniPlayer::closeRequested, this, [this, shown] {
            if (m_actions.closeAudio)
                m_actions.closeAudio(shown);
        });
        connect(m_audio, &AudioMiniPlayer::expandRequested, this, [this] { QCoro::connect(expandAudio(), this, [] {}); });
        // A child created after its parent has been shown stays hidden until it is shown itself.
        m_audio->show();
    }
    const std::optional<MiniVideoPlayerState> video = m_core->videoOverlay();
    // Follows the audio rule with one more condition: a record that carries a sessionId gets no
    // card here.
    const bool showVideo = video && video->player && !video->sessionId && session.owns(PlaybackSurfaceKind::miniPlayer, video->playerId);
    if (!showVideo || (m_video && &m_video->player() != video->player.get()))
        retire(m_video);
    if (showVideo && !m_video) {
        m_video = new VideoMiniPlayer(*video, m_positions, m_window, m_screens != nullptr, bool(m_actions.enterPictureInPicture));
        const MiniVideoPlayerState shown = *video;
        connect(m_video, &VideoMiniPlayer::closeRequested, this, [this, shown] {
            if (m_actions.closeVideo)
                m_actions.closeVideo(shown);
        });
        connect(m_video, &VideoMiniPlayer::expandRequested, this, [this] { QCoro::connect(expandVideo(), this, [] {}); });
        connect(m_video, &VideoMiniPlayer::pictureInPictureRequested, this, [this, shown] {
            // The card goes once the window takes the media; its click has ended by then.
            if (m_actions.enterPictureInPicture)
                QTimer::singleShot(0, this, [this, shown] {
                    // The overlay can change between the click and the timer. The request goes on
                    // only for the same player, and with the current record, not the copy from
                    // when the card was built.
                    if (const std::optional<MiniVideoPlayerState> now = m_core->videoOverlay(); now && now->player == shown.player)
                        m_actions.enterPictureInPicture(*now);
                });
        });
        m_video->show();
    }
}

// Hands the playing media to the full screen. The record is a copy that holds the player, so
// clearing the overlay further down does not take the player away before the screen has it.
QCoro::Task<> MiniPlayersHost::expandAudio()
{
    const std::optional<MiniPlayerState> record = m_core->audioOverlay();
    if (!record || !m_screens)
        co_return;
    // Position and playing state are read before the overlay is given up, and travel in the launch
    // so that the screen has the moment of the click to go by.
    const qint64 position = PlayerSafety::readOr(*record->player, [](const ShellMediaPlayer& p) { return p.positionMs(); }, qint64(0));
    const bool playing = PlayerSafety::readOr(*record->player, [](const ShellMediaPlayer& p) { return p.playing(); }, false);
    appLogger().info(QStringLiteral("Expanding mini player: Capturing position at %1s").arg(position / 1000));
    m_core->unregisterPlayer(audioOverlayRegistryId(record->playerId), false);
    // The expanded surface claims the player before the overlay is cleared, so the session names
    // the new owner by the time the record goes. sync() then retires the card, whose own button
    // may still be handling the click.
    m_core->claimSurface(PlaybackSurfaceKind::expanded, record->playerId);
    m_core->setAudioOverlay(std::nullopt);
    PlayerScreenLaunch launch{record->download, record->player, nullptr, position, playing};
    launch.growFromCorner = true;
    QCoro::Task<std::optional<PlayerHandoffResult>> opening = m_screens->openAudioPlayerScreen(std::move(launch));
    // The rest of the coroutine uses no member of the host. It should stay that way, as the window
    // and the host with it can go while this is pending.
    co_await opening;
}

// Takes the same steps in the same order as expandAudio(), but passes the video controller along
// too, so the picture moves to the screen with the player.
QCoro::Task<> MiniPlayersHost::expandVideo()
{
    const std::optional<MiniVideoPlayerState> record = m_core->videoOverlay();
    if (!record || !m_screens)
        co_return;
    const qint64 position = PlayerSafety::readOr(*record->player, [](const ShellMediaPlayer& p) { return p.positionMs(); }, qint64(0));
    const bool playing = PlayerSafety::readOr(*record->player, [](const ShellMediaPlayer& p) { return p.playing(); }, false);
    // Whole seconds, cut and not rounded: 45900 ms is logged as 45.
    appLogger().info(QStringLiteral("Expanding miniplayer: captured position at %1s").arg(position / 1000));
    m_core->unregisterPlayer(videoOverlayRegistryId(record->playerId), false);
    m_core->claimSurface(PlaybackSurfaceKind::expanded, record->playerId);
    m_core->setVideoOverlay(std::nullopt);
    PlayerScreenLaunch launch{record->download, record->player, record->videoController, position, playing};
    launch.growFromCorner = true;
    QCoro::Task<std::optional<PlayerHandoffResult>> opening = m_screens->openVideoPlayerScreen(std::move(launch));
    co_await opening;
}

} // namespace tarvo

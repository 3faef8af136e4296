/*
 * Draws and runs the content of a small floating video window: the picture fills it, and a title
 * bar, a centre button, a progress strip and a resize grip lie on top. Player signals lead to
 * refresh(), which reads the player again and updates the button, strip and times; commands go the
 * other way through safeCall(). Pointer enter and leave drive setControlsVisible(), with a delay
 * before hiding, and three animations carry the opacities. The actions that end the window share
 * finish() and its m_finishing flag, so one runs at a time. The constructor builds the parts
 * before the first retranslate(), refresh() and relayout(), because those touch nearly all of
 * them.
 */
#include "features/player/presentation/surfaces/picture_in_picture_view.h"

#include "core/config/brand_look.h"
#include "core/errors/app_exception.h"
#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/services/player_manager.h"
#include "core/theme/app_colors.h"
#include "core/widgets/adaptive_video_output.h"
#include "core/widgets/app_icon.h"
#include "core/theme/app_typography.h"
#include "core/widgets/fade_slide.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/video_output_controller.h"
#include "features/player/presentation/surfaces/desktop_pip_protocol.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

constexpr int kPipTitleBarHeight = 44;
constexpr int kPipBottomHeight = 38;
// Also the width relayout() cuts from the bottom bar, so that the bar does not cover the grip.
constexpr int kPipGripSize = 16;

// The progress strip: a 4 px bar in the middle of a 12 px tappable strip.
class SystemPipProgressStrip final : public QWidget {
public:
    explicit SystemPipProgressStrip(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(12);
        setCursor(Qt::PointingHandCursor);
    }
    // Clamped so that the filled part is never wider than the bar; update() schedules the repaint.
    void setFraction(double fraction)
    {
        m_fraction = std::clamp(fraction, 0.0, 1.0);
        update();
    }
    // Gets the x of the press in the strip's own coordinates, not a ratio, so the receiver has to
    // set it against the strip's width. While it is empty a press does nothing.
    std::function<void(double)> tapped;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred by height: (12 - 4) / 2 puts the bar at y 4 to 8, and the rest of the strip only
        // widens the area that takes a press.
        const QRectF bar(0, (height() - 4) / 2.0, width(), 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 38));
        p.drawRoundedRect(bar, 2, 2);
        QRectF filled = bar;
        // A fraction of 0.25 on a 280 px strip fills 70 px from the left.
        filled.setWidth(bar.width() * m_fraction);
        p.setBrush(QColor::fromRgba(AppColors::set().downloadAction));
        p.drawRoundedRect(filled, 2, 2);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (tapped)
            tapped(event->position().x());
    }

private:
    double m_fraction = 0;
};

// The bottom-right grip: two short diagonal strokes; a drag on it resizes the window.
class SystemPipGrip final : public QWidget {
public:
    explicit SystemPipGrip(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(kPipGripSize, kPipGripSize);
        setCursor(Qt::SizeFDiagCursor);
    }
    // Applied by paintEvent() itself, not by a graphics effect, so whoever changes it must call
    // update() as well.
    double opacity = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // At zero nothing is drawn, but the widget is still shown and still takes the press that
        // starts a resize.
        if (opacity <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity);
        QPen pen(QColor(255, 255, 255, 128), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // With a 16 px side the strokes run from (12, 16) to (16, 12) and from (8, 16) to (16, 8),
        // both parallel across the corner.
        const double w = width();
        const double h = height();
        for (double d : {4.0, 8.0})
            p.drawLine(QPointF(w - d, h), QPointF(w, h - d));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // The native window may not exist yet, hence the null check. The window system carries the
        // resize on from here; the top-left corner stays put while the bottom and right edges
        // follow the pointer.
        if (event->button() == Qt::LeftButton)
            if (QWindow* handle = window()->windowHandle())
                handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
    }
};

// The soft glow of the brand's download colour around the centre button.
class SystemPipGlow final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        QColor glow = QColor::fromRgba(AppColors::set().downloadAction);
        // The holder is 92 px wide, so the radius is 46 and the first stop falls at 28 / 46, about
        // 0.61: the edge of the 56 px button. Inside it the colour stays at 0.45, and from there
        // it fades to nothing at the holder's edge.
        QRadialGradient shade(centre, width() / 2.0);
        glow.setAlphaF(0.45);
        shade.setColorAt(28.0 / (width() / 2.0), glow);
        glow.setAlphaF(0);
        shade.setColorAt(1.0, glow);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawEllipse(centre, width() / 2.0, height() / 2.0);
    }
};

// The button belongs to the parent given. Its tooltip and accessible name are left to
// retranslate(), since they depend on the language.
QToolButton* systemPipTitleButton(QWidget* parent, const QString& name, const QString& icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(AppIcon::icon(icon, Qt::white, 15));
    button->setIconSize(QSize(15, 15));
    button->setFixedSize(30, 30);
    button->setCursor(Qt::PointingHandCursor);
    const int radius = currentBrandLook().screens.cardRadius;
    button->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255,255,255,20); border: 1px solid rgba(255,255,255,36); "
                                         "border-radius: %1px; }")
                              .arg(radius));
    return button;
}

} // namespace

// Engine properties as name and value pairs, which the constructor sends one at a time. mpv reads
// the colours with alpha first, so the AA in the background colour makes it about two thirds
// opaque.
QList<std::pair<QString, QString>> systemPipSubtitleLook()
{
    // mpv has no line height of its own; its default spacing stands in for it.
    return {{QStringLiteral("sub-font-size"), QStringLiteral("32")},    {QStringLiteral("sub-bold"), QStringLiteral("no")},
            {QStringLiteral("sub-color"), QStringLiteral("#FFFFFFFF")}, {QStringLiteral("sub-back-color"), QStringLiteral("#AA000000")},
            {QStringLiteral("sub-align-x"), QStringLiteral("center")},  {QStringLiteral("sub-margin-x"), QStringLiteral("16")},
            {QStringLiteral("sub-margin-y"), QStringLiteral("24")}};
}

// Cuts to whole seconds and shows hours only when there are some: 65,999 ms gives "01:05" and
// 3,725,000 ms gives "01:02:05". A negative time counts as zero, and hours past 99 simply take
// more digits.
QString systemPipDuration(qint64 ms)
{
    const qint64 total = std::max<qint64>(0, ms) / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (hours > 0)
        return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
    return two(minutes) + QLatin1Char(':') + two(seconds);
}

// Returns early for a duration below 1 ms, which avoids dividing by zero. 30,000 of 120,000 ms
// gives 0.25, and a position past the end gives 1.
double systemPipProgress(qint64 positionMs, qint64 durationMs)
{
    if (durationMs < 1)
        return 0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

// x and width must be measured on the same widget. The cast drops the part below a millisecond: a
// ratio of 0.5 on 90,001 ms gives 45,000.
qint64 systemPipSeekTarget(double x, double width, qint64 durationMs)
{
    return qint64(double(durationMs) * desktopPipSeekRatio(x, width));
}

// The player must not be null, since it is connected to and read here. The clock is also used
// later, without a check, to delay the hiding of the controls.
SystemPipView::SystemPipView(std::shared_ptr<ShellMediaPlayer> player, VideoOutputController* videoController, const QString& title,
                             Actions actions, std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_player(std::move(player)), m_actions(std::move(actions)), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("system_pip_view"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setMouseTracking(true);

    auto* output = new AdaptiveVideoOutput(videoController, VideoFit::contain, true, this, m_clock);
    output->setObjectName(QStringLiteral("system_pip_video"));
    output->setCursor(Qt::PointingHandCursor);
    // The video is the window's drag area: its presses come to this view.
    output->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_video = output;

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("system_pip_title_bar"));
    m_titleBar->setAttribute(Qt::WA_StyledBackground);
    // The selector by object name keeps the gradient on the bar alone; without it the labels and
    // buttons inside would take the rule too.
    m_titleBar->setStyleSheet(QStringLiteral("#system_pip_title_bar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                             "stop:0 rgba(0,0,0,217), stop:1 rgba(0,0,0,0)); }"));
    m_titleOpacity = new QGraphicsOpacityEffect(m_titleBar);
    m_titleBar->setGraphicsEffect(m_titleOpacity);
    auto* top = new QHBoxLayout(m_titleBar);
    top->setContentsMargins(10, 6, 8, 6);
    top->setSpacing(6);
    auto* handle = new QLabel(m_titleBar);
    handle->setPixmap(AppIcon::icon(QStringLiteral("drag_indicator"), QColor::fromRgba(AppColors::set().darkMetaText), 14).pixmap(14, 14));
    // Lets a press on the icon reach the bar, which ignores it as a plain widget does, so it goes
    // up to the view and starts a window move. The title label below does the same.
    handle->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(handle);
    m_title = new QLabel(m_titleBar);
    m_title->setObjectName(QStringLiteral("system_pip_title"));
    // A title holding something like "<b>" is shown as written instead of being read as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 500;"));
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A file's Latin name starts at the reading start of the language shown.
    followLayoutDirection(m_title);
    top->addWidget(m_title, 1);
    m_back = systemPipTitleButton(m_titleBar, QStringLiteral("system_pip_back"), QStringLiteral("open_in_new"));
    m_open = systemPipTitleButton(m_titleBar, QStringLiteral("system_pip_open"), QStringLiteral("open_in_full"));
    m_close = systemPipTitleButton(m_titleBar, QStringLiteral("system_pip_close"), QStringLiteral("close_rounded"));
    for (QToolButton* b : {m_back, m_open, m_close})
        top->addWidget(b);
    // All three buttons go through finish(), so while one action is under way a click on another
    // does nothing.
    connect(m_back, &QToolButton::clicked, this, [this] { QCoro::connect(finish(m_actions.backToApp), this, [] {}); });
    connect(m_open, &QToolButton::clicked, this, [this] { QCoro::connect(finish(m_actions.openPlayer), this, [] {}); });
    connect(m_close, &QToolButton::clicked, this, [this] { QCoro::connect(finish(m_actions.close), this, [] {}); });

    // The holder draws the button's glow and carries its fade: an effect on the button itself
    // would not be drawn through the holder's.
    m_playHolder = new SystemPipGlow(this);
    m_playHolder->setObjectName(QStringLiteral("system_pip_play_holder"));
    // 56 px for the button and 18 px on each side for the glow make 92; moving the button to (18,
    // 18) then centres it.
    m_playHolder->setFixedSize(56 + 2 * 18, 56 + 2 * 18);
    m_play = new QToolButton(m_playHolder);
    m_play->move(18, 18);
    m_play->setObjectName(QStringLiteral("system_pip_play"));
    m_play->setFixedSize(56, 56);
    m_play->setIconSize(QSize(32, 32));
    const QColor accent = QColor::fromRgba(AppColors::set().downloadAction);
    m_play->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,217); border: 1.25px solid rgba(%1,%2,%3,153); "
                                         "border-radius: 28px; }")
                              .arg(accent.red())
                              .arg(accent.green())
                              .arg(accent.blue()));
    connect(m_play, &QToolButton::clicked, this, [this] { safeCall([](ShellMediaPlayer& p) { return p.playOrPause(); }); });

    m_bottom = new QWidget(this);
    m_bottom->setObjectName(QStringLiteral("system_pip_bottom"));
    auto* bottom = new QVBoxLayout(m_bottom);
    bottom->setContentsMargins(12, 0, 12, 4);
    bottom->setSpacing(0);
    auto* strip = new SystemPipProgressStrip(m_bottom);
    strip->setObjectName(QStringLiteral("system_pip_progress"));
    // The strip is a descendant of this view and is destroyed with it, so the captured pointer
    // stays valid for as long as the strip can call it.
    strip->tapped = [this](double x) { tapProgress(x); };
    m_strip = strip;
    bottom->addWidget(strip);
    auto* times = new QHBoxLayout;
    const QString timeStyle = QStringLiteral("color: %1; font-size: 12px; font-weight: 600;")
                                  .arg(QColor::fromRgba(AppColors::set().darkMetaText).name());
    m_elapsed = new QLabel(m_bottom);
    m_elapsed->setObjectName(QStringLiteral("system_pip_elapsed"));
    m_total = new QLabel(m_bottom);
    m_total->setObjectName(QStringLiteral("system_pip_total"));
    for (QLabel* l : {m_elapsed, m_total})
        l->setStyleSheet(timeStyle);
    times->addWidget(m_elapsed);
    times->addStretch(1);
    times->addWidget(m_total);
    bottom->addLayout(times);

    m_grip = new SystemPipGrip(this);
    m_grip->setObjectName(QStringLiteral("system_pip_grip"));

    // The title bar goes between 72 % and full over 200 ms; the centre button and the progress
    // bar fade over 200 ms, the grip over 150 ms.
    m_playFade = new QGraphicsOpacityEffect(m_playHolder);
    m_playFade->setOpacity(0);
    m_playHolder->setGraphicsEffect(m_playFade);
    m_bottomFade = new QGraphicsOpacityEffect(m_bottom);
    m_bottomFade->setOpacity(0);
    m_bottom->setGraphicsEffect(m_bottomFade);
    m_titleOpacity->setOpacity(m_titleBarOpacity);
    m_titleChange = new QVariantAnimation(this);
    connect(m_titleChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The current value is kept because setControlsVisible() passes it to the next fade, which
        // may begin while this one is still running.
        m_titleBarOpacity = v.toDouble();
        m_titleOpacity->setOpacity(m_titleBarOpacity);
    });
    m_controlsChange = new QVariantAnimation(this);
    connect(m_controlsChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_controlsOpacity = v.toDouble();
        m_playFade->setOpacity(m_controlsOpacity);
        m_bottomFade->setOpacity(m_controlsOpacity);
        // Hidden altogether at zero and shown again with the first value above it, so one
        // animation drives both the fade and the visibility.
        m_playHolder->setVisible(m_controlsOpacity > 0);
        m_bottom->setVisible(m_controlsOpacity > 0);
        // The effect alone does not repaint a part that has just been shown again.
        m_playHolder->update();
        m_bottom->update();
    });
    m_gripChange = new QVariantAnimation(this);
    connect(m_gripChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_gripOpacity = v.toDouble();
        // The cast relies on m_grip having been created above as a SystemPipGrip.
        static_cast<SystemPipGrip*>(m_grip)->opacity = m_gripOpacity;
        m_grip->update();
    });
    m_playHolder->hide();
    m_bottom->hide();

    // The whole view fades in over 300 ms. An OpenGL picture cannot be drawn through an effect, so
    // over one the window itself fades, where the desktop can fade windows.
    m_entrance = new QVariantAnimation(this);
    m_entrance->setDuration(300);
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    m_entrance->setEasingCurve(QEasingCurve::OutCubic);
    // Asked for no animations, the view is simply there.
    m_entrance->setDuration(AppTransitions::durationMs(300));
    // The effect starts at opacity 0, and only the running animation raises it. With a zero
    // duration the animation is never started, so installing the effect then would leave the view
    // invisible.
    if (m_entrance->duration() > 0 && (!videoController || !videoController->configuration().hardwareAcceleration)) {
        m_entranceFade = new QGraphicsOpacityEffect(this);
        m_entranceFade->setOpacity(0);
        setGraphicsEffect(m_entranceFade);
    }
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (m_entranceFade)
            m_entranceFade->setOpacity(v.toDouble());
        else
            window()->setWindowOpacity(v.toDouble());
    });
    connect(m_entrance, &QVariantAnimation::finished, this, [this] {
        // Removing the effect deletes it, so the pointer is cleared straight after. The window's
        // opacity is set to full for the other path, where the window itself was fading.
        if (m_entranceFade)
            setGraphicsEffect(nullptr);
        m_entranceFade = nullptr;
        window()->setWindowOpacity(1.0);
    });

    setTitle(title);
    // Ends in a refresh(), so the centre button, the strip and both time labels must exist by now.
    retranslate();
    // The window stays open while the main window's language changes: its names follow.
    onLanguageChanged(this, &SystemPipView::retranslate);
    // The raw pointer serves only to connect; m_player keeps the player alive for as long as the
    // view exists.
    ShellMediaPlayer* raw = m_player.get();
    connect(raw, &ShellMediaPlayer::playingChanged, this, &SystemPipView::refresh);
    connect(raw, &ShellMediaPlayer::positionChanged, this, &SystemPipView::refresh);
    connect(raw, &ShellMediaPlayer::durationChanged, this, &SystemPipView::refresh);
    // The pointer over a child is still over the window.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    // Opens in the resting state: title bar at 72 % and the other controls out, until the pointer
    // enters.
    setControlsVisible(false);
    refresh();
    relayout();
    // Name and value are copied into each call, so it does not depend on the loop's list. Sending
    // them singly also means that an exception caught for one property does not stop the next.
    for (const auto& [name, value] : systemPipSubtitleLook())
        safeCall([name = name, value = value](ShellMediaPlayer& p) { return p.setEngineProperty(name, value); });
    if (m_entrance->duration() > 0)
        m_entrance->start();
}

bool SystemPipView::entering() const { return m_entrance && m_entrance->state() == QAbstractAnimation::Running; }

SystemPipView::~SystemPipView()
{
    // Lets go of a pending hide while the view is still whole.
    m_hideTimer.reset();
}

// Keeps the full title apart from the shortened text in the label, so that relayout() can shorten
// it afresh when the window grows or shrinks. The tooltip carries the full title.
void SystemPipView::setTitle(const QString& title)
{
    m_fullTitle = title;
    m_title->setToolTip(title);
    // The bar's margins, icon, gaps and three buttons take 146 px, so 150 leaves the rest for the
    // text: 170 px in a 320 px window. Below 190 px the text is still given 40.
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, std::max(40, width() - 150)));
}

void SystemPipView::retranslate()
{
    const std::pair<QToolButton*, QString> named[] = {{m_back, l10n(QStringLiteral("player.pipBackToApp"))},
                                                      {m_open, l10n(QStringLiteral("player.pipOpenPlayer"))},
                                                      {m_close, l10n(QStringLiteral("common.close"))}};
    for (const auto& [button, text] : named) {
        button->setToolTip(text);
        button->setAccessibleName(text);
    }
    // The centre button's accessible name depends on the language and on whether the player is
    // playing, so refresh() sets it.
    refresh();
}

// Reads everything from the player again whichever signal came, so the order of the signals does
// not matter.
void SystemPipView::refresh()
{
    // A failed read is logged and gives the fallback, so one bad value does not stop the others.
    // Both returns must have the same type, which is why the times pass qint64(0) and not a plain
    // 0.
    const auto read = [this](auto reader, auto fallback) {
        try {
            return PlayerSafety::readOr(*m_player, reader, fallback);
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("System PiP cannot read player state"), exceptionText(e));
            return fallback;
        }
    };
    const bool playing = read([](const ShellMediaPlayer& pl) { return pl.playing(); }, false);
    const qint64 position = read([](const ShellMediaPlayer& pl) { return pl.positionMs(); }, qint64(0));
    const qint64 duration = read([](const ShellMediaPlayer& pl) { return pl.durationMs(); }, qint64(0));
    m_play->setIcon(AppIcon::icon(playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"), Qt::white, 32));
    m_play->setAccessibleName(l10n(playing ? QStringLiteral("player.pause") : QStringLiteral("player.play")));
    // At 30,000 of 120,000 ms the strip is a quarter full and the labels show "00:30" and "02:00".
    // A duration read as 0 leaves the strip empty.
    static_cast<SystemPipProgressStrip*>(m_strip)->setFraction(systemPipProgress(position, duration));
    m_elapsed->setText(systemPipDuration(position));
    m_total->setText(systemPipDuration(duration));
}

// Places the parts by hand, since they overlap and no layout holds them. In a 320 by 180 window
// the holder goes to (114, 44), the bottom bar to y 142 with a width of 304, and the grip to (304,
// 164).
void SystemPipView::relayout()
{
    m_video->setGeometry(rect());
    m_titleBar->setGeometry(0, 0, width(), kPipTitleBarHeight);
    m_playHolder->move((width() - m_playHolder->width()) / 2, (height() - m_playHolder->height()) / 2);
    m_bottom->setGeometry(0, height() - kPipBottomHeight, width() - kPipGripSize, kPipBottomHeight);
    m_grip->move(width() - kPipGripSize, height() - kPipGripSize);
    // The order of the raises is the stacking order: the video stays lowest and the grip ends on
    // top, which matters when a small window makes the parts overlap.
    m_titleBar->raise();
    m_playHolder->raise();
    m_bottom->raise();
    m_grip->raise();
    // The space for the title depends on the new width, so it is shortened again from the full
    // text.
    setTitle(m_fullTitle);
}

void SystemPipView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SystemPipView::setControlsVisible(bool visible)
{
    m_controlsVisible = visible;
    // The title bar never fades out entirely. Its last argument is the length of its own range,
    // 1.0 - 0.72 = 0.28; the other two fades cover 0 to 1 and pass none.
    turnFade(m_titleChange, m_titleBarOpacity, visible ? 1.0 : 0.72, 200, 1.0 - 0.72);
    turnFade(m_controlsChange, m_controlsOpacity, visible ? 1.0 : 0.0, 200);
    turnFade(m_gripChange, m_gripOpacity, visible ? 1.0 : 0.0, 150);
    // While they fade out the centre button and the progress bar take no input; the grip still
    // takes its drag.
    m_playHolder->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    m_play->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    m_bottom->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    m_strip->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
}

// Drops the pending hide first, so a pointer that comes back within the delay keeps the controls.
// The check avoids starting the fades again each time the pointer crosses into another child.
void SystemPipView::pointerEntered()
{
    m_hideTimer.reset();
    if (!m_controlsVisible)
        setControlsVisible(true);
}

void SystemPipView::pointerLeft()
{
    // The view may be gone when the delay ends, so the callback goes through a guarded pointer.
    QPointer<SystemPipView> self(this);
    m_hideTimer = m_clock->callAfter(kHideDelay, this, [self] {
        if (self)
            self->setControlsVisible(false);
    });
}

void SystemPipView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    pointerEntered();
}

void SystemPipView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Moving onto a child is no leave.
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        pointerLeft();
}

// Watches the children for the pointer entering them, which the view's own enterEvent() does not
// report. The event is then passed on, so the child still handles it.
bool SystemPipView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter)
        pointerEntered();
    return QWidget::eventFilter(watched, event);
}

// Gets presses on the video and those the title bar ignores. The window system takes over the
// drag, so the view needs no move handling of its own.
void SystemPipView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        if (QWindow* handle = window()->windowHandle())
            handle->startSystemMove();
    QWidget::mousePressEvent(event);
}

void SystemPipView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The window is not maximizable: a double click on the video is "Back to App".
    if (event->button() == Qt::LeftButton)
        QCoro::connect(finish(m_actions.backToApp), this, [] {});
}

// Reads the duration at the moment of the press, with 0 when that fails, and measures x against
// the strip's width, which is smaller than the view's.
void SystemPipView::tapProgress(double x)
{
    const qint64 duration = [this] {
        try {
            return PlayerSafety::readOr(*m_player, [](const ShellMediaPlayer& p) { return p.durationMs(); }, qint64(0));
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("System PiP cannot read player state"), exceptionText(e));
            return qint64(0);
        }
    }();
    const qint64 target = systemPipSeekTarget(x, m_strip->width(), duration);
    safeCall([target](ShellMediaPlayer& p) { return p.seek(target); });
}

void SystemPipView::safeCall(std::function<QCoro::Task<>(ShellMediaPlayer&)> call)
{
    // The command holds its own share of the player, so the player lives at least as long as the
    // command, even if the view is closed meanwhile.
    std::shared_ptr<ShellMediaPlayer> player = m_player;
    try {
        const std::function<QCoro::Task<>()> command = [player, call]() { return call(*player); };
        PlayerSafety::safeCall(command);
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("System PiP player call failed: ") + exceptionText(e));
    }
}

// The action is taken by value, so the coroutine keeps its own copy even if the view and m_actions
// go away while it runs. An action that gives true means the window is ending.
QCoro::Task<> SystemPipView::finish(Action action)
{
    if (m_finishing || !action)
        co_return;
    // Set before the first wait, so a second click or a double click meanwhile returns at once.
    m_finishing = true;
    QPointer<SystemPipView> self(this);
    bool ending = false;
    try {
        // Held in a local so that the task lives until the wait on it is over.
        QCoro::Task<bool> running = action();
        ending = co_await running;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("System PiP terminal action failed"), exceptionText(e));
        ending = false;
    }
    // After the wait the view may have been destroyed, so it is reached only through the guarded
    // pointer. A refused or failed action opens the way for another try; after a success the flag
    // stays set and further requests are ignored.
    if (!ending && self)
        m_finishing = false;
}

} // namespace tarvo

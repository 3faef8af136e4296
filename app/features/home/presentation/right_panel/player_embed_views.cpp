// The views the panel's player shows: the player with its controls, the loading skeleton, the
// picture, and the cards that say why nothing plays here.
#include "features/home/presentation/right_panel/player_embed_body.h"
#include "features/home/presentation/right_panel/player_embed_support.h"
#include "core/l10n/l10n.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/utils/formatters.h"
#include "core/widgets/adaptive_video_output.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/shimmer.h"
#include "core/widgets/video_output_controller.h"
#include "features/home/presentation/right_panel/right_panel_item_view.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// The frame's focus mark: a 1.5-wide ring in the theme's accent role (a brand's accent need not be
// its scheme's primary), laid over the media so that neither the picture nor the frame's own border
// hides it.
class PlayerEmbedFocusRing : public QWidget {
public:
    explicit PlayerEmbedFocusRing(QWidget* frame) : QWidget(frame)
    {
        setObjectName(QStringLiteral("player_embed_focus_ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        frame->installEventFilter(this);
        setGeometry(frame->rect());
        hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(AppColors::rolesFor(playerEmbedBrightness(this)).accent), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
};

} // namespace

void PlayerEmbedBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_frame)
        m_frame->setFixedHeight(width() * 9 / 16);
    fitPicture();
}

void PlayerEmbedBody::fitPicture()
{
    auto* frame = qobject_cast<QLabel*>(m_frame.data());
    if (m_view != View::image || !frame || m_picture.isNull() || width() <= 0)
        return;
    const QSize box(width(), width() * 9 / 16);
    const qreal dpr = devicePixelRatioF();
    QPixmap fitted = m_picture.scaled(box * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(dpr);
    frame->setPixmap(fitted);
}

void PlayerEmbedBody::showFocusRing()
{
    if (m_focusRing) {
        m_focusRing->setVisible(m_hasFocus);
        m_focusRing->raise();
    }
}

// ---- drawing

void PlayerEmbedBody::redraw()
{
    if (m_disposed)
        return;
    View next = View::player;
    const PlaybackSurfaceSession session = m_core.surfaceSession();
    const QString mediaId = QString::number(m_download.id);
    if (m_isImage)
        next = QFileInfo::exists(m_filePath) ? View::image : View::missingImage;
    else if (!m_isVideo && !m_isAudio)
        next = View::unsupported;
    else if (m_initError)
        next = View::error;
    else if (!session.owns(PlaybackSurfaceKind::rightPanel, mediaId) && session.kind != PlaybackSurfaceKind::none)
        next = View::elsewhere;
    else {
        if (m_suspended && !m_player && session.owns(PlaybackSurfaceKind::rightPanel, mediaId) && m_inputs.panelVisible &&
            !m_resumeScheduled && !m_initializing) {
            m_resumeScheduled = true;
            QPointer<PlayerEmbedBody> self(this);
            QTimer::singleShot(0, this, [self] {
                if (!self)
                    return;
                self->m_resumeScheduled = false;
                if (!self->m_disposed && self->m_suspended)
                    QCoro::connect(self->initializePlayer(false, self->m_positionMs), self.data(), [] {});
            });
        }
        next = !m_ready || !m_player ? View::loading : View::player;
    }
    const bool rebuild = next != m_view || !m_content || (next == View::player && m_controls == nullptr) ||
                         next == View::elsewhere || next == View::error;
    const bool switched = next != m_view;
    m_view = next;
    if (rebuild) {
        if (m_videoOutput && m_videoOutput->parentWidget() != this) {
            m_videoOutput->hide();
            m_videoOutput->setParent(this);
        }
        delete m_content;
        m_controls = nullptr;
        m_card = nullptr;
        m_frame = nullptr;
        QWidget* content = nullptr;
        switch (next) {
        case View::image:
            content = buildImageView();
            break;
        case View::player:
            content = buildPlayerView();
            break;
        case View::loading:
            content = buildLoadingSkeleton();
            break;
        default:
            content = buildCard(next);
            break;
        }
        m_content = content;
        m_column->addWidget(content);
        if (m_frame && width() > 0)
            m_frame->setFixedHeight(width() * 9 / 16);
        fitPicture();
    }
    if (m_controls)
        m_controls->apply(m_playing, m_positionMs, m_durationMs, m_volume, m_speed);
    if (m_audioBadge) {
        const QString icon = m_playing ? QStringLiteral("equalizer") : QStringLiteral("music_note");
        if (m_audioBadge->property("icon").toString() != icon) {
            m_audioBadge->setProperty("icon", icon);
            m_audioBadge->setPixmap(AppIcon::icon(icon, QColor::fromRgba(AppColors::muted(playerEmbedBrightness(this))), 42).pixmap(42, 42));
        }
    }
    update();
    if (switched)
        Q_EMIT viewChanged();
}

QWidget* PlayerEmbedBody::buildPlayerView()
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("player_embed_view"));
    content->setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* frame = new QFrame(content);
    frame->setObjectName(QStringLiteral("player_embed_frame"));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    const Brightness brightness = playerEmbedBrightness(this);
    if (m_isVideo && m_videoController && m_videoOutput) {
        frame->setStyleSheet(QStringLiteral("#player_embed_frame { background: black; }"));
        frameLayout->addWidget(m_videoOutput);
        m_videoOutput->show();
    } else {
        frame->setStyleSheet(QStringLiteral("#player_embed_frame { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                 .arg(QColor::fromRgba(AppColors::surface2(brightness)).name(), QColor::fromRgba(AppColors::border(brightness)).name()));
        // The placeholder: the frame's colour with the badge in its centre, also what a cover that
        // cannot be loaded falls back to.
        auto* placeholder = new QWidget();
        placeholder->setObjectName(QStringLiteral("player_embed_audio_placeholder"));
        auto* centre = new QVBoxLayout(placeholder);
        centre->setContentsMargins(0, 0, 0, 0);
        auto* badge = new QLabel(placeholder);
        badge->setObjectName(QStringLiteral("player_embed_audio_badge"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(82, 82);
        badge->setStyleSheet(QStringLiteral("#player_embed_audio_badge { border: 1px solid %1; border-radius: 12px; }")
                                 .arg(QColor::fromRgba(AppColors::border(brightness)).name()));
        centre->addWidget(badge, 0, Qt::AlignCenter);
        m_audioBadge = badge;
        const std::optional<QString> preferred = m_download.preferredThumbnail();
        if (preferred && !preferred->isEmpty()) {
            AppCachedImage::Options options;
            options.address = *preferred;
            options.fit = ImageFit::cover;
            options.width = std::max(288, width());
            options.height = options.width * 9 / 16;
            if (m_download.thumbnail && !m_download.thumbnail->isEmpty() && *m_download.thumbnail != *preferred)
                options.fallbackAddress = *m_download.thumbnail;
            auto* cover = new AppCachedImage(options, placeholder, frame);
            cover->setObjectName(QStringLiteral("player_embed_audio_cover"));
            frameLayout->addWidget(cover);
        } else {
            placeholder->setParent(frame);
            frameLayout->addWidget(placeholder);
        }
    }
    m_frame = frame;
    m_focusRing = new PlayerEmbedFocusRing(frame);
    showFocusRing();
    column->addWidget(frame);
    column->addSpacing(16);
    m_controls = new PlayerEmbedControls(m_isAudio, content);
    column->addWidget(m_controls);
    connect(m_controls, &PlayerEmbedControls::playPauseRequested, this, &PlayerEmbedBody::togglePlayPause);
    connect(m_controls, &PlayerEmbedControls::seekRequested, this, &PlayerEmbedBody::seek);
    connect(m_controls, &PlayerEmbedControls::volumeRequested, this, [this](double v) { QCoro::connect(setVolume(v), this, [] {}); });
    connect(m_controls, &PlayerEmbedControls::speedRequested, this, [this](double r) { QCoro::connect(setSpeed(r), this, [] {}); });
    connect(m_controls, &PlayerEmbedControls::muteRequested, this, [this] { QCoro::connect(toggleMute(), this, [] {}); });
    connect(m_controls, &PlayerEmbedControls::expandRequested, this, [this] { QCoro::connect(expandFullscreen(), this, [] {}); });
    column->addSpacing(8);
    auto* name = new ElidedLabel(m_download.filename, 2, content);
    name->setObjectName(QStringLiteral("player_embed_filename"));
    // A style sheet colour: the theme's own label style would outrank a palette.
    name->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(QColor::fromRgba(AppColors::muted(brightness)).name()));
    column->addWidget(name);
    column->addStretch(1);
    return content;
}

QWidget* PlayerEmbedBody::buildLoadingSkeleton()
{
    // The outline of the player view: the frame, the control bar's rows and the name's two lines.
    // The shimmer paints every opaque pixel of it in the bone colour, so only the shapes count.
    auto* bones = new QWidget();
    auto* column = new QVBoxLayout(bones);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* frame = new QFrame(bones);
    frame->setObjectName(QStringLiteral("player_embed_skeleton"));
    frame->setStyleSheet(QStringLiteral("#player_embed_skeleton { border: 1px solid black; border-radius: 8px; }"));
    auto* centre = new QVBoxLayout(frame);
    centre->addWidget(new SkeletonCircle(42, frame), 0, Qt::AlignCenter);
    m_frame = frame;
    column->addWidget(frame);
    column->addSpacing(16);
    auto* controls = new QHBoxLayout();
    controls->setSpacing(0);
    controls->addWidget(new SkeletonCircle(44, bones));
    controls->addSpacing(8);
    controls->addWidget(new SkeletonLine(std::nullopt, 8, bones), 1);
    controls->addSpacing(8);
    controls->addWidget(new SkeletonLine(42, 18, bones));
    controls->addSpacing(4);
    controls->addWidget(new SkeletonCircle(32, bones));
    column->addLayout(controls);
    column->addSpacing(8);
    column->addWidget(new SkeletonLine(std::nullopt, 12, bones));
    column->addSpacing(4);
    column->addWidget(new SkeletonLine(180, 12, bones), 0, Qt::AlignLeading);
    column->addStretch(1);
    auto* shimmer = new Shimmer(bones, 1500, this);
    shimmer->setObjectName(QStringLiteral("player_embed_loading"));
    return shimmer;
}

QWidget* PlayerEmbedBody::buildImageView()
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("player_embed_image"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* frame = new QLabel(content);
    frame->setObjectName(QStringLiteral("player_embed_image_frame"));
    frame->setAlignment(Qt::AlignCenter);
    frame->setCursor(Qt::PointingHandCursor);
    QImageReader reader(m_filePath);
    reader.setAutoTransform(true);
    m_picture = QPixmap::fromImage(reader.read());
    // The frame takes the panel's width and fits the picture into it, never the other way round.
    frame->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    frame->setMinimumSize(1, 1);
    m_frame = frame;
    column->addWidget(frame);
    const Brightness brightness = playerEmbedBrightness(this);
    auto* hint = new QFrame(content);
    hint->setObjectName(QStringLiteral("player_embed_image_hint"));
    // The dark theme's card colour, else the second surface tone.
    hint->setStyleSheet(QStringLiteral("#player_embed_image_hint { border: 1px solid %1; border-radius: 8px; background: %2; }")
                            .arg(QColor::fromRgba(AppColors::border(brightness)).name(),
                                 QColor::fromRgba(brightness == Brightness::dark ? AppColors::homeDarkCardBg() : AppColors::surface2(brightness)).name()));
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(16, 16, 16, 16);
    hintRow->setSpacing(8);
    const QColor mutedText = QColor::fromRgba(AppColors::muted(brightness));
    auto* touch = new QLabel(hint);
    touch->setObjectName(QStringLiteral("player_embed_image_hint_icon"));
    touch->setPixmap(AppIcon::icon(QStringLiteral("touch_app"), mutedText, 20).pixmap(20, 20));
    hintRow->addWidget(touch, 0, Qt::AlignVCenter);
    QLabel* hintText = wrappedBodyLabel(l10n(QStringLiteral("home.carouselClickHint")), hint);
    hintText->setObjectName(QStringLiteral("player_embed_image_hint_text"));
    hintText->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(mutedText.name()));
    hintRow->addWidget(hintText, 1);
    column->addWidget(hint);
    column->addStretch(1);
    frame->installEventFilter(this);
    return content;
}

bool PlayerEmbedBody::eventFilter(QObject* watched, QEvent* event)
{
    // The picture opens in the image viewer.
    if (m_view == View::image && watched == m_frame && event->type() == QEvent::MouseButtonRelease && m_screens) {
        m_screens->openImageViewerScreen(m_download, {});
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* PlayerEmbedBody::buildCard(View view)
{
    auto* card = new RightPanelStatusCard(this);
    card->setObjectName(QStringLiteral("player_embed_card"));
    RightPanelCard model;
    model.subtitle = m_download.filename;
    model.thumbnailUrl = m_download.preferredThumbnail();
    if (m_download.thumbnail && m_download.thumbnail != model.thumbnailUrl)
        model.fallbackThumbnailUrl = m_download.thumbnail;
    switch (view) {
    case View::missingImage:
        model.icon = QStringLiteral("broken_image");
        model.tone = RightPanelTone::error;
        model.title = l10n(QStringLiteral("rightPanel.imageFileMissingTitle"));
        break;
    case View::unsupported:
        model.icon = QStringLiteral("help_outline");
        model.title = l10n(QStringLiteral("rightPanel.unsupportedTitle"));
        break;
    case View::error:
        model.icon = QStringLiteral("error_outline");
        model.tone = RightPanelTone::error;
        model.title = l10n(QStringLiteral("rightPanel.noEmbedTitle"));
        model.subtitle = l10n(QStringLiteral("rightPanel.noEmbedSubtitle"));
        model.actions = {RightPanelAction{QStringLiteral("retry"), QStringLiteral("refresh"), l10n(QStringLiteral("common.retry")), true, false}};
        if (m_screens)
            model.actions << RightPanelAction{QStringLiteral("fullscreen"), QStringLiteral("fullscreen"),
                                              l10n(QStringLiteral("rightPanel.actionFullscreen")), false, false};
        break;
    default: {
        const PlaybackSurfaceKind kind = m_core.surfaceSession().kind;
        // Where the playback went is told in the information colour.
        model.tone = RightPanelTone::info;
        if (kind == PlaybackSurfaceKind::miniPlayer) {
            model.icon = QStringLiteral("minimize");
            model.title = l10n(QStringLiteral("player.openMiniPlayer"));
        } else if (kind == PlaybackSurfaceKind::pictureInPicture) {
            model.icon = QStringLiteral("picture_in_picture");
            model.title = l10n(QStringLiteral("player.pictureInPicture"));
        } else {
            model.icon = QStringLiteral("fullscreen");
            model.title = l10n(QStringLiteral("rightPanel.actionFullscreen"));
        }
        break;
    }
    }
    card->apply(model, playerEmbedBrightness(this));
    m_card = card;
    connect(card, &RightPanelStatusCard::actionTriggered, this, [this](const QString& id) {
        if (id == QLatin1String("retry"))
            retryPlayerInitialization();
        else if (id == QLatin1String("fullscreen") && m_screens) {
            // The full screen makes a player of its own: the panel's one could not start.
            PlayerScreenLaunch launch{m_download, nullptr, nullptr, std::nullopt, true};
            if (m_isAudio)
                QCoro::connect(m_screens->openAudioPlayerScreen(std::move(launch)), this, [](const auto&) {});
            else
                QCoro::connect(m_screens->openVideoPlayerScreen(std::move(launch)), this, [](const auto&) {});
        }
    });
    return card;
}

} // namespace tarvo

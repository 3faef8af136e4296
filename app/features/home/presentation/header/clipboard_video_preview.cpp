/*
 * Builds a fixed-height card from one VideoPreview: a thumbnail or a platform placeholder, a title
 * above a detail line, and a clear button. The constructor does the whole build once, using
 * compactUrl() for the detail text and fallbackThumbnailUrl() for the image's second address.
 * Afterwards only the width matters: resizeEvent() calls elide(), which cuts the detail line anew
 * from the full text. The origin of the fallback images is shared by the whole process, so it has
 * to be set before a card is built to affect that card.
 */
#include "features/home/presentation/header/clipboard_video_preview.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/platform_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Handed out by reference, so the setter and fallbackThumbnailUrl() work on the same string. There
// is no lock around it.
QString& youTubeThumbnailOrigin()
{
    static QString origin = QStringLiteral("https://i.ytimg.com");
    return origin;
}


// The platform's icon on a surface-coloured box.
QWidget* platformPlaceholder(VideoPlatform platform, int width, int height)
{
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("home-clipboard-video-preview-placeholder"));
    box->setFixedSize(width, height);
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box itself, so the background and radius do not spread to the icon
    // inside it.
    box->setStyleSheet(QStringLiteral("QWidget#home-clipboard-video-preview-placeholder { background: %1; border-radius: 4px; }")
                           .arg(AppColors::css(installedRole(&AppSemanticColors::surface2))));
    auto* center = new QVBoxLayout(box);
    center->setContentsMargins(0, 0, 0, 0);
    center->addWidget(new PlatformIcon(videoPlatformName(platform), 22, QColor::fromRgba(installedRole(&AppSemanticColors::textMuted)), box),
                      0, Qt::AlignCenter);
    return box;
}

} // namespace

QString ClipboardVideoPreview::compactUrl(const QString& address)
{
    // A text without a scheme parses as a bare path, so its host is empty and it comes back whole.
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return address;
    QString host = url.host();
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    QString out = host;
    const QString path = url.path(QUrl::FullyEncoded);
    if (path != QLatin1String("/"))
        out += path;
    if (url.hasQuery())
        out += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return out;
}

QString ClipboardVideoPreview::fallbackThumbnailUrl(const VideoPreview& preview)
{
    const QString id = preview.itemId.value_or(QString()).trimmed();
    const QString own = preview.thumbnailUrl.value_or(QString()).trimmed();
    // When the preview's own image already is the standard one, a fallback would only request the
    // same picture again.
    if (preview.platform != VideoPlatform::youtube || id.isEmpty() || own.endsWith(QLatin1String("/hqdefault.jpg")))
        return {};
    // The id is percent-encoded so that a character such as "/" stays inside its one path segment.
    return youTubeThumbnailOrigin() + QStringLiteral("/vi/%1/hqdefault.jpg").arg(QString::fromLatin1(QUrl::toPercentEncoding(id)));
}

void ClipboardVideoPreview::setYouTubeThumbnailOrigin(const QString& origin)
{
    // An empty origin restores the default.
    youTubeThumbnailOrigin() = origin.isEmpty() ? QStringLiteral("https://i.ytimg.com") : origin;
}

ClipboardVideoPreview::ClipboardVideoPreview(VideoPreview preview, int height, std::function<void()> onClear, QWidget* parent)
    : QFrame(parent), m_preview(std::move(preview))
{
    setObjectName(QStringLiteral("home-clipboard-video-preview"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(height);
    const QString platformName = l10n(videoPlatformDisplayNameKey(m_preview.platform));
    m_titleText = m_preview.title.value_or(QString()).trimmed();
    setAccessibleName(platformName + QStringLiteral(": ") + m_titleText);
    const Brightness brightness = AppTheme::installed().brightness;
    const QRgb background = brightness == Brightness::dark ? AppColors::darkBg() : AppColors::surfaceLowest(brightness);
    setStyleSheet(QStringLiteral("QFrame#home-clipboard-video-preview { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(AppColors::css(background), AppColors::css(installedRole(&AppSemanticColors::border))));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 4, 4, 4);
    row->setSpacing(0);
    const int thumbHeight = qMax(0, height - 10);
    // Multiplied before dividing, because integer 16 / 9 would be 1. A card 56 high gives a
    // thumbnail 46 high and 736 / 9 = 81 wide.
    const int thumbWidth = thumbHeight * 16 / 9;
    const QString thumbnail = m_preview.thumbnailUrl.value_or(QString()).trimmed();
    if (thumbnail.isEmpty()) {
        row->addWidget(platformPlaceholder(m_preview.platform, thumbWidth, thumbHeight), 0, Qt::AlignVCenter);
    } else {
        AppCachedImage::Options options;
        options.address = thumbnail;
        options.width = thumbWidth;
        options.height = thumbHeight;
        options.fit = ImageFit::cover;
        options.radius = 4;
        options.fallbackAddress = fallbackThumbnailUrl(m_preview);
        m_thumbnail = new AppCachedImage(options, platformPlaceholder(m_preview.platform, thumbWidth, thumbHeight), this);
        m_thumbnail->setObjectName(QStringLiteral("home-clipboard-video-preview-thumbnail"));
        m_thumbnail->setFixedSize(thumbWidth, thumbHeight);
        row->addWidget(m_thumbnail, 0, Qt::AlignVCenter);
    }
    row->addSpacing(12);

    auto* column = new QVBoxLayout();
    column->setSpacing(1);
    column->addStretch(1);
    // One line, 1.15 times its size high, cut with an ellipsis by the label itself.
    auto* title = new SpacedLabel(m_titleText, 1.15, this);
    title->setWordWrap(false);
    m_title = title;
    m_title->setObjectName(QStringLiteral("home-clipboard-video-preview-title"));
    // Ignored horizontally, so that a long title is cut instead of forcing the card wider. The
    // detail label below does the same.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(14);
    m_title->setFont(titleFont);
    // Kept in full beside the label, so that a card that grows wider again can show more of it.
    m_detailText = platformName + QStringLiteral(" · ") + compactUrl(m_preview.rawUrl);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("home-clipboard-video-preview-detail"));
    // The address comes from outside, so it is shown literally and not tried as rich text.
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_detail->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(installedRole(&AppSemanticColors::textMuted))));
    // Under the title, from where the screen's language starts its lines, whatever the address's letters.
    followLayoutDirection(m_detail);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    column->addStretch(1);
    row->addLayout(column, 1);
    row->addSpacing(4);

    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("home-clipboard-video-preview-clear"));
    m_clear->setFixedSize(36, 36);
    m_clear->setIconSize(QSize(18, 18));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgba(installedRole(&AppSemanticColors::textMuted)), 18));
    m_clear->setToolTip(l10n(QStringLiteral("home.clear")));
    m_clear->setCursor(Qt::PointingHandCursor);
    connect(m_clear, &QToolButton::clicked, this, [onClear] {
        if (onClear)
            onClear();
    });
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    elide();
}

void ClipboardVideoPreview::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    elide();
}

void ClipboardVideoPreview::elide()
{
    // Title and detail share a column, so the title's width serves for both. The floor of 40
    // covers a title that has hardly any width yet. Because the detail label ignores its own width
    // hint, the new text does not change the width it was cut for.
    const int width = qMax(40, m_title->width());
    m_detail->setText(m_detail->fontMetrics().elidedText(m_detailText, Qt::ElideRight, width));
}

} // namespace tarvo

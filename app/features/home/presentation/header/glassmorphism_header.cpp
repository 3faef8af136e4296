#include "features/home/presentation/header/glassmorphism_header.h"

#include "features/home/presentation/header/clipboard_video_preview.h"

#include "core/config/brand_look.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/theme/desktop_appearance.h"
#include "core/theme/app_typography.h"
#include "core/utils/batch_import_service.h"
#include "core/utils/url_normalizer.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/leading_icon_button.h"
#include "core/widgets/turning_ring.h"
#include "core/widgets/platform_icon.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QEasingCurve>
#include <QFrame>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <array>
#include <cmath>

namespace tarvo {

namespace {

QColor accentColor()
{
    const AppThemeData theme = AppTheme::installed();
    return QColor::fromRgba(theme.scheme.primary);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return color;
}

QColor blend(const QColor& from, const QColor& to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

bool isDarkTheme() { return AppTheme::installed().brightness == Brightness::dark; }

// The attention shake: 0 to -5, to +5, to -3, to 0, weighted 1:2:2:1.
double shakeOffset(double t)
{
    struct Leg {
        double from, to, weight;
        QEasingCurve::Type curve;
    };
    static const std::array<Leg, 4> legs{{{0, -5, 1, QEasingCurve::OutCubic},
                                          {-5, 5, 2, QEasingCurve::InOutCubic},
                                          {5, -3, 2, QEasingCurve::InOutCubic},
                                          {-3, 0, 1, QEasingCurve::OutCubic}}};
    double start = 0;
    for (const Leg& leg : legs) {
        const double span = leg.weight / 6.0;
        if (t <= start + span || &leg == &legs.back()) {
            const double local = std::clamp((t - start) / span, 0.0, 1.0);
            return leg.from + (leg.to - leg.from) * QEasingCurve(leg.curve).valueForProgress(local);
        }
        start += span;
    }
    return 0;
}

} // namespace

// ---- the pieces of the card

// The square command under the field row: icon, label under it, an optional count badge.
class IconColumnButton : public QToolButton {
public:
    IconColumnButton(const QString& identifier, const QIcon& icon, const QString& label, const QString& tooltip,
                     QWidget* parent)
        : QToolButton(parent)
    {
        setObjectName(identifier);
        setIcon(icon);
        setIconSize(QSize(22, 22));
        setText(label);
        setToolTip(tooltip);
        setAccessibleName(label);
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setAutoRaise(false);
        setCursor(Qt::PointingHandCursor);
    }

    void setBadgeCount(int count)
    {
        if (m_badge == count)
            return;
        m_badge = count;
        update();
    }
    int badgeCount() const { return m_badge; }

    void setTapEnabled(bool enabled)
    {
        setEnabled(enabled);
        setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    // Its tooltip stands centred under it, half its height plus 8 below its centre, rather than
    // under the pointer wherever the pointer rests on it.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || toolTip().isEmpty())
            return QToolButton::event(event);
        QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), toolTip(), this);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->inherits("QTipLabel"))
                top->move(mapToGlobal(QPoint(width() / 2, height() / 2 + height() / 2 + 8)) - QPoint(top->frameGeometry().width() / 2, 0));
        }
        return true;
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (isEnabled() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            click();
            return;
        }
        QToolButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        QToolButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (hasFocus()) {
            painter.setPen(QPen(accentColor(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        }
        if (m_badge <= 0)
            return;
        const QString text = GlassmorphismHeader::badgeText(m_badge);
        QFont small = font();
        small.setPixelSize(10);
        small.setBold(true);
        painter.setFont(small);
        const int w = std::max(16, QFontMetrics(small).horizontalAdvance(text) + 8);
        const QRect pill(width() / 2 + 4, 4, w, 16);
        const AppThemeData theme = AppTheme::installed();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(theme.badgeBackground));
        painter.drawRoundedRect(pill, 8, 8);
        painter.setPen(QColor::fromRgba(theme.badgeText));
        painter.drawText(pill, Qt::AlignCenter, text);
    }

private:
    int m_badge = 0;
};

// The URL field's box: it draws the resting, focus, loading-glow, flash and drag-hover looks
// itself, so the glow repaints without a relayout. A change between those looks eases over 150 ms
// from what was shown; the glow and the flash move on their own.
class CommandFieldFrame : public QWidget {
public:
    explicit CommandFieldFrame(QWidget* parent) : QWidget(parent), m_ease(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("home-url-input"));
        m_ease->setStartValue(0.0);
        m_ease->setEndValue(1.0);
        connect(m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_progress = value.toDouble();
            update();
        });
    }

    double glow = 0;
    double flash = 0;

    // The states that pick the look; a change eases from the look shown at that moment.
    void setStates(bool loading, bool dragHover, bool focused)
    {
        if (loading == m_loading && dragHover == m_dragHover && focused == m_focused)
            return;
        const Look shown = shownLook();
        m_loading = loading;
        m_dragHover = dragHover;
        m_focused = focused;
        m_from = shown;
        m_ease->stop();
        if (DesktopAppearance::instance().animationsDisabled() || !isVisible()) {
            m_progress = 1.0;
        } else {
            m_progress = 0;
            m_ease->setDuration(150);
            m_ease->start();
        }
        update();
    }
    bool easing() const { return m_ease->state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Look look = shownLook();
        painter.setPen(QPen(look.border, look.width));
        painter.setBrush(look.fill);
        const double inset = look.width / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 14, 14);
    }

private:
    struct Look {
        QColor fill;
        QColor border;
        double width = 1;
    };

    Look targetLook() const
    {
        const AppThemeData theme = AppTheme::installed();
        const QColor accent = accentColor();
        const bool dark = theme.brightness == Brightness::dark;
        const QColor resting = QColor::fromRgba(theme.inputFill);
        Look look;
        look.fill = resting;
        if (m_dragHover)
            look.fill = withAlpha(accent, 0.08);
        else if (m_loading)
            look.fill = blend(resting, accent, (dark ? 0.12 : 0.06) * glow);
        look.border = dark ? QColor::fromRgba(theme.inputBorder.color) : QColor(0, 0, 0, 41);
        if (flash > 0) {
            look.border = blend(QColor(0, 0, 0, 0), accent, flash);
            look.width = 1.5;
        } else if (m_loading) {
            look.border = blend(withAlpha(accent, 0.25), withAlpha(accent, 0.70), glow);
            look.width = 1 + 0.5 * glow;
        }
        if (m_focused && !m_loading && flash == 0) {
            look.border = withAlpha(accent, 0.70);
            look.width = 1.25;
        }
        return look;
    }

    Look shownLook() const
    {
        const Look target = targetLook();
        if (!m_from.fill.isValid() || m_progress >= 1.0)
            return target;
        return {blend(m_from.fill, target.fill, m_progress), blend(m_from.border, target.border, m_progress),
                m_from.width + (target.width - m_from.width) * m_progress};
    }

    QVariantAnimation* m_ease;
    Look m_from;
    double m_progress = 1.0;
    bool m_loading = false;
    bool m_dragHover = false;
    bool m_focused = false;
};

// The download button. When what it is for changes, its old label fades out over 150 ms while the
// new one fades in; its icon and its width change at once.
class CtaButton : public LeadingIconButton {
public:
    explicit CtaButton(QWidget* parent) : LeadingIconButton(parent), m_fade(new QVariantAnimation(this))
    {
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_progress = value.toDouble();
            update();
        });
        connect(m_fade, &QVariantAnimation::finished, this, [this] {
            m_leaving.clear();
            update();
        });
    }

    void setShades(const QColor& rest, const QColor& hover, const QColor& pressed)
    {
        m_rest = rest;
        m_hover = hover;
        m_pressed = pressed;
    }

    // The text is the new label at once (for the layout and assistive technology); only the
    // painting crosses over.
    void setLabel(const QString& text, const QString& switchKey)
    {
        const bool switched = !m_switchKey.isEmpty() && switchKey != m_switchKey;
        m_switchKey = switchKey;
        if (switched && isVisible() && !DesktopAppearance::instance().animationsDisabled()) {
            m_leaving = placement().shownText;
            m_progress = 0;
            m_fade->stop();
            m_fade->setDuration(150);
            m_fade->start();
        }
        setText(text);
    }
    bool crossFading() const { return m_fade->state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        LeadingIconButton::paintEvent(event);
        if (m_leaving.isEmpty() || m_progress >= 1.0)
            return;
        // While the labels cross, the icon and both labels stand as one centred group whose label
        // slot is as wide as the wider label, both labels centred in it; the group settles to the
        // new label's width when the old one is gone.
        const Placement placed = placement();
        const QRect group = placed.icon.isValid() && !icon().isNull() ? placed.icon.united(placed.text) : placed.text;
        const int iconWidth = placed.icon.isValid() && !icon().isNull() ? placed.icon.width() : 0;
        const int spacing = iconWidth > 0 ? std::max(0, group.width() - iconWidth - placed.text.width()) : 0;
        const int leavingWidth = fontMetrics().horizontalAdvance(m_leaving);
        const int slot = std::max(placed.text.width(), leavingWidth);
        const int width = iconWidth + spacing + slot;
        const int left = group.center().x() - width / 2;
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        const int slotLeft = rightToLeft ? left : left + iconWidth + spacing;
        const QRect slotRect(slotLeft, placed.text.top(), slot, placed.text.height());

        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? m_pressed : (underMouse() && isEnabled() ? m_hover : m_rest));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
        if (iconWidth > 0) {
            const QRect iconRect(rightToLeft ? left + slot + spacing : left, placed.icon.top(), iconWidth, placed.icon.height());
            painter.drawPixmap(iconRect, icon().pixmap(iconSize(), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled));
        }
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.setOpacity(1.0 - m_progress);
        painter.drawText(slotRect, Qt::AlignCenter | Qt::TextSingleLine, m_leaving);
        painter.setOpacity(m_progress);
        painter.drawText(slotRect, Qt::AlignCenter | Qt::TextSingleLine, placed.shownText);
    }

private:
    QVariantAnimation* m_fade;
    QString m_switchKey;
    QString m_leaving;
    double m_progress = 1.0;
    QColor m_rest, m_hover, m_pressed;
};

// Lays the command bar out by hand: the single row or the stack depends on measured widths.
class CommandBar : public QWidget {
public:
    CommandBar(GlassmorphismHeader* header, QWidget* parent) : QWidget(parent), m_header(header)
    {
        setObjectName(QStringLiteral("home-command-bar"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_header->layoutFor(width).height; }
    QSize sizeHint() const override { return QSize(800, m_header->layoutFor(width() > 0 ? width() : 800).height); }
    QSize minimumSizeHint() const override { return QSize(200, m_header->layoutFor(200).height); }

    CommandBarLayout current;
    double shake = 0;

    void place()
    {
        current = m_header->layoutFor(width());
        QRect field = current.field;
        field.translate(static_cast<int>(std::lround(shake)), 0);
        m_header->m_field->setGeometry(field);
        if (m_header->m_previewCard)
            m_header->m_previewCard->setGeometry(current.field);
        m_header->m_download->setGeometry(current.download);
        m_header->m_history->setGeometry(current.history);
        QWidget* batch = m_header->batchButton();
        batch->setGeometry(current.batch);
        if (height() != current.height)
            updateGeometry();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    GlassmorphismHeader* m_header;
};

// ---- brand measures and pure rules

CommandBarMetrics CommandBarMetrics::forBrand(Brand brand, bool largeText)
{
    const HomeLook& look = brandLook(brand).home;
    return {look.commandBarHeight,
            look.commandBarCtaWide,
            look.commandBarCtaNarrow,
            look.commandBarGap,
            largeText ? look.commandBarMinFieldWidthLargeText : look.commandBarMinFieldWidth,
            look.batchButtonOutlined,
            look.commandBarTitleRow,
            look.emptyInputOpensBrowser};
}

bool GlassmorphismHeader::shouldUsePasteAndDownloadCta(const std::optional<QString>& clipboardUrl, const QString& fieldText)
{
    if (!fieldText.trimmed().isEmpty() || !clipboardUrl || clipboardUrl->trimmed().isEmpty())
        return false;
    const SmartInputType type = UrlClassifierService::classify(clipboardUrl->trimmed());
    return type == SmartInputType::singleVideo || type == SmartInputType::unsupportedUrl;
}

QString GlassmorphismHeader::detectPlatform(const QString& text)
{
    struct Needle {
        QLatin1String needle;
        QLatin1String platform;
    };
    static const std::array<Needle, 11> needles{{
        {QLatin1String("youtube.com"), QLatin1String("youtube")},
        {QLatin1String("youtu.be"), QLatin1String("youtube")},
        {QLatin1String("tiktok.com"), QLatin1String("tiktok")},
        {QLatin1String("instagram.com"), QLatin1String("instagram")},
        {QLatin1String("facebook.com"), QLatin1String("facebook")},
        {QLatin1String("fb.watch"), QLatin1String("facebook")},
        {QLatin1String("x.com/"), QLatin1String("x")},
        {QLatin1String("twitter.com"), QLatin1String("x")},
        {QLatin1String("reddit.com"), QLatin1String("reddit")},
        {QLatin1String("pinterest.com"), QLatin1String("pinterest")},
        {QLatin1String("pin.it"), QLatin1String("pinterest")},
    }};
    const QString lower = text.toLower();
    for (const Needle& n : needles)
        if (lower.contains(n.needle))
            return n.platform;
    return QString();
}

QString GlassmorphismHeader::effectiveActionInput(const QString& fieldText, const std::optional<QString>& clipboardUrl)
{
    const QString trimmed = fieldText.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    return clipboardUrl ? clipboardUrl->trimmed() : QString();
}

QString GlassmorphismHeader::extractionPhaseKey(int phase)
{
    switch (std::clamp(phase, 0, 3)) {
    case 0: return QStringLiteral("home.extractionAnalyzing");
    case 1: return QStringLiteral("home.extractionExtracting");
    case 2: return QStringLiteral("home.extractionFetching");
    default: return QStringLiteral("home.extractionAlmostReady");
    }
}

QString GlassmorphismHeader::badgeText(int count)
{
    if (count <= 0)
        return QString();
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

HeaderCta GlassmorphismHeader::computeCta(Brand brand, const QString& fieldText, const std::optional<QString>& clipboardUrl,
                                          const std::optional<QString>& browserFallbackUrl, bool isLoading,
                                          int extractionPhase)
{
    const bool paste = shouldUsePasteAndDownloadCta(clipboardUrl, fieldText);
    const QString effective = effectiveActionInput(fieldText, clipboardUrl);
    const SmartInputType type = UrlClassifierService::classify(effective);
    const bool fallback = UrlNormalizer::same(browserFallbackUrl, fieldText);
    const bool emptyOpensBrowser = brandLook(brand).home.emptyInputOpensBrowser;
    const bool browser = fallback || (emptyOpensBrowser && type == SmartInputType::empty && !paste);

    HeaderCta cta;
    cta.mode = browser ? HeaderCtaMode::browser : (paste ? HeaderCtaMode::pasteAndDownload : HeaderCtaMode::download);
    if (isLoading) {
        cta.labelKey = extractionPhaseKey(extractionPhase);
        cta.switchKey = QStringLiteral("extract-") + QString::number(std::clamp(extractionPhase, 0, 3));
        return cta;
    }
    cta.switchKey = paste ? QStringLiteral("idle-paste-and-download") : QStringLiteral("idle-") + smartInputTypeName(type);
    if (!emptyOpensBrowser && type == SmartInputType::empty) {
        cta.labelKey = QStringLiteral("home.startDownload");
        return cta;
    }
    if (fallback) {
        cta.labelKey = QStringLiteral("home.cta.openInBrowser");
        return cta;
    }
    if (paste) {
        cta.labelKey = QStringLiteral("home.cta.pasteAndDownload");
        return cta;
    }
    const bool youtube = detectPlatform(effective) == QLatin1String("youtube");
    switch (type) {
    case SmartInputType::empty: cta.labelKey = QStringLiteral("home.openBrowser"); break;
    case SmartInputType::multipleUrls:
        cta.labelKey = QStringLiteral("homeBatchDownload.downloadCount");
        cta.count = static_cast<int>(BatchImportService::parseUrls(effective).validUrls.size());
        break;
    case SmartInputType::channel:
        cta.labelKey = youtube ? QStringLiteral("home.cta.viewChannel") : QStringLiteral("home.startDownload");
        break;
    case SmartInputType::playlist:
        cta.labelKey = youtube ? QStringLiteral("home.cta.viewPlaylist") : QStringLiteral("home.startDownload");
        break;
    case SmartInputType::singleVideo:
    case SmartInputType::unsupportedUrl: cta.labelKey = QStringLiteral("home.startDownload"); break;
    case SmartInputType::searchKeyword: cta.labelKey = QStringLiteral("home.cta.search"); break;
    }
    return cta;
}

CommandBarLayout GlassmorphismHeader::layoutCommandBar(const CommandBarMetrics& m, int widthOrUnbounded, int ctaWidth,
                                                       int historyWidth, int batchWidth)
{
    const int w = widthOrUnbounded < 0 ? 1200 : widthOrUnbounded;
    const int h = m.controlHeight;
    CommandBarLayout layout;
    layout.stacked = w < 760 || w - ctaWidth - historyWidth - batchWidth - 3 * m.gap < m.minFieldWidth;
    if (!layout.stacked) {
        const int fieldWidth = w - ctaWidth - historyWidth - batchWidth - 3 * m.gap;
        layout.field = QRect(0, 0, fieldWidth, h);
        layout.download = QRect(layout.field.right() + 1 + m.gap, 0, ctaWidth, h);
        layout.history = QRect(layout.download.right() + 1 + m.gap, 0, historyWidth, h);
        layout.batch = QRect(layout.history.right() + 1 + m.gap, 0, batchWidth, h);
        layout.height = h;
        return layout;
    }
    layout.field = QRect(0, 0, w, h);
    layout.download = QRect(0, h + 8, w, h);
    const int half = (w - 8) / 2;
    layout.history = QRect(0, 2 * (h + 8), half, h);
    layout.batch = QRect(half + 8, 2 * (h + 8), w - half - 8, h);
    layout.height = 3 * h + 16;
    return layout;
}

bool GlassmorphismHeader::isLargeText()
{
    const double themeSize = AppTypography::textTheme().bodyMedium.size;
    const QFont appFont = QApplication::font();
    const double size = appFont.pixelSize() > 0 ? appFont.pixelSize() : QFontInfo(appFont).pixelSize();
    return themeSize > 0 && size >= 1.5 * themeSize;
}

// ---- the header

GlassmorphismHeader::GlassmorphismHeader(QLineEdit* urlField, Brand brand, GlassmorphismHeaderCallbacks callbacks,
                                         QWidget* parent)
    : QWidget(parent), m_brand(brand), m_callbacks(std::move(callbacks)), m_url(urlField)
{
    setObjectName(QStringLiteral("home-header"));
    const CommandBarMetrics metrics = CommandBarMetrics::forBrand(brand, isLargeText());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    // Created first so that assistive technology meets the field before its title.
    // The title and, while a copied video stands in the field, the note that it was read: beside the
    // title on one line where the row is wide, under it on at most two where it is narrow.
    m_titleRow = new QWidget(this);
    m_titleRow->setObjectName(QStringLiteral("home-url-title-row"));
    auto* titleRow = new QBoxLayout(QBoxLayout::TopToBottom, m_titleRow);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(2);
    m_title = new QLabel(l10n(QStringLiteral("home.urlLabel")), m_titleRow);
    m_title->setObjectName(QStringLiteral("home-url-title"));
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setVisible(metrics.titleRow);
    titleRow->addWidget(m_title);
    auto* note = new ElidedLabel(l10n(QStringLiteral("home.advancedDefaults.clipboardReadVideo")), 2, m_titleRow);
    note->setObjectName(QStringLiteral("home-clipboard-read-video"));
    note->hide();
    m_clipboardRead = note;
    titleRow->addWidget(m_clipboardRead, 1);
    m_titleRow->setVisible(metrics.titleRow);
    m_titleRow->installEventFilter(this);
    column->addWidget(m_titleRow);

    m_bar = new CommandBar(this, this);
    buildUrlField();

    buildActionButtons(metrics);
    column->addWidget(m_bar);

    // The error line: an error mark and the message in the error colour, 12 below what is above it.
    m_errorRow = new QWidget(this);
    auto* errorRow = new QHBoxLayout(m_errorRow);
    errorRow->setContentsMargins(0, 12, 0, 0);
    errorRow->setSpacing(6);
    const QColor errorColor = QColor::fromRgba(AppTheme::installed().scheme.error);
    auto* errorMark = new QLabel(m_errorRow);
    errorMark->setObjectName(QStringLiteral("home-url-error-icon"));
    errorMark->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), errorColor, 16).pixmap(16, 16));
    errorRow->addWidget(errorMark, 0, Qt::AlignTop);
    m_error = new QLabel(m_errorRow);
    m_error->setObjectName(QStringLiteral("home-url-error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, errorColor);
    m_error->setPalette(errorPalette);
    errorRow->addWidget(m_error, 1);
    m_errorRow->hide();
    column->addWidget(m_errorRow);

    buildAnimations();

    connect(m_url, &QLineEdit::textChanged, this, [this] {
        if (m_callbacks.onUrlChanged)
            m_callbacks.onUrlChanged();
        refresh();
    });
    connect(m_url, &QLineEdit::returnPressed, this, &GlassmorphismHeader::submitFromField);
    connect(m_clear, &QToolButton::clicked, this, &GlassmorphismHeader::clearUrlInput);
    connect(m_pastePill, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onPaste)
            m_callbacks.onPaste();
    });
    connect(m_download, &QPushButton::clicked, this, &GlassmorphismHeader::onDownloadPressed);
    connect(m_history, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onHistoryTap)
            m_callbacks.onHistoryTap();
    });
    connect(static_cast<QToolButton*>(batchButton()), &QToolButton::clicked, this, [this] {
        if (!m_inputs.isLoading && m_callbacks.onBatchDownload)
            m_callbacks.onBatchDownload();
    });
    m_history->setTapEnabled(static_cast<bool>(m_callbacks.onHistoryTap));
    refresh();
}

// The field's row: the leading icon, the link field, the preview spinner, clear and paste.
void GlassmorphismHeader::buildUrlField()
{
    const Brand brand = m_brand;
    m_field = new CommandFieldFrame(m_bar);
    auto* row = new QHBoxLayout(m_field);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(0);
    m_leadingIcon = new QLabel(m_field);
    m_leadingIcon->setObjectName(QStringLiteral("home-url-leading-icon"));
    const int iconSize = brandLook(brand).home.urlLeadingIconSize;
    m_leadingIcon->setFixedSize(iconSize, iconSize);
    row->addWidget(m_leadingIcon);
    row->addSpacing(12);
    m_url->setParent(m_field);
    m_url->setFrame(false);
    m_url->setClearButtonEnabled(false);
    m_url->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_url->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_url->installEventFilter(this);
    row->addWidget(m_url, 1);
    row->addSpacing(8);
    auto* spinner = new QProgressBar(m_field);
    spinner->setObjectName(QStringLiteral("home-clipboard-preview-loading"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    spinner->hide();
    m_previewSpinner = spinner;
    row->addWidget(spinner);
    m_clear = new QToolButton(m_field);
    m_clear->setObjectName(QStringLiteral("home-url-clear"));
    m_clear->setFixedSize(36, 36);
    m_clear->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), palette().color(QPalette::Text), 18));
    m_clear->setToolTip(l10n(QStringLiteral("home.clear")));
    m_clear->setAccessibleName(l10n(QStringLiteral("home.clear")));
    m_clear->setAutoRaise(true);
    row->addWidget(m_clear);
    const int pill = brandLook(brand).home.pastePillSize;
    m_pastePill = new QToolButton(m_field);
    m_pastePill->setObjectName(QStringLiteral("home-paste-pill"));
    m_pastePill->setFixedSize(pill, pill);
    m_pastePill->setIcon(AppIcon::icon(QStringLiteral("content_copy"), palette().color(QPalette::Text),
                                       brandLook(brand).home.pasteIconSize));
    m_pastePill->setToolTip(l10n(QStringLiteral("home.pasteTooltip")));
    m_pastePill->setAccessibleName(l10n(QStringLiteral("home.pasteTooltip")));
    m_pastePill->setAutoRaise(true);
    m_pastePill->setFocusPolicy(Qt::StrongFocus);
    {
        // Hover tints it and draws a soft accent edge; keyboard focus draws a full accent edge of 2.
        const QColor accent = accentColor();
        QColor tint = accent;
        tint.setAlphaF(0.08);
        QColor edge = accent;
        edge.setAlphaF(0.7);
        m_pastePill->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: 1px solid transparent; border-radius: 8px; }"
                                                  "QToolButton:hover { background: %1; border: 1px solid %2; }"
                                                  "QToolButton:focus { border: 2px solid %3; }")
                                       .arg(tint.name(QColor::HexArgb), edge.name(QColor::HexArgb), accent.name()));
    }
    m_pastePill->installEventFilter(this);
    row->addWidget(m_pastePill);
    row->addSpacing(8);
}

// The download button in the accent colour, the clipboard button and the batch button.
void GlassmorphismHeader::buildActionButtons(const CommandBarMetrics& metrics)
{
    const Brand brand = m_brand;
    auto* cta = new CtaButton(m_bar);
    m_download = cta;
    m_download->setObjectName(QStringLiteral("home-download-primary"));
    m_download->setCursor(Qt::PointingHandCursor);
    m_download->installEventFilter(this);
    QFont ctaFont = m_download->font();
    ctaFont.setPixelSize(brandLook(brand).home.ctaFontSize);
    ctaFont.setWeight(brandLook(brand).home.ctaFontWeight);
    m_download->setFont(ctaFont);
    m_download->setIconSize(QSize(20, 20));
    // Disabled while loading, yet it keeps the accent and white content.
    const QColor accent = accentColor();
    m_download->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 14px;"
                                             " padding: 0 16px; }"
                                             "QPushButton:hover { background: %2; }"
                                             "QPushButton:pressed { background: %3; }"
                                             "QPushButton:disabled { background: %1; color: white; }")
                                  .arg(accent.name(), accent.darker(110).name(), accent.darker(125).name()));
    cta->setShades(accent, accent.darker(110), accent.darker(125));

    auto* ring = new TurningRing(2, 2, m_download);
    ring->setObjectName(QStringLiteral("home-download-primary-spinner"));
    ring->setColor(Qt::white);
    ring->setFixedSize(18, 18);
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    ring->hide();
    m_downloadRing = ring;
    // A brand whose colours give the button a top highlight draws it as a hairline along its top edge.
    if (const std::optional<QRgb> highlight = BrandColors::forBrand(brand).ctaHighlight) {
        m_downloadHighlight = new QWidget(m_download);
        m_downloadHighlight->setObjectName(QStringLiteral("home-download-primary-highlight"));
        m_downloadHighlight->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_downloadHighlight->setAttribute(Qt::WA_StyledBackground);
        m_downloadHighlight->setStyleSheet(
            QStringLiteral("background: %1; border: none;").arg(QColor::fromRgba(*highlight).name(QColor::HexArgb)));
    }

    const QColor iconColor = palette().color(QPalette::Text);
    m_history = new IconColumnButton(QStringLiteral("home-clipboard-radar"),
                                     AppIcon::icon(QStringLiteral("content_copy"), iconColor, 22),
                                     l10n(QStringLiteral("home.clipboard")), l10n(QStringLiteral("home.clipboard")), m_bar);
    if (metrics.outlinedBatch) {
        m_outlinedBatch = new QToolButton(m_bar);
        m_outlinedBatch->setObjectName(QStringLiteral("home-batch-download"));
        m_outlinedBatch->setCursor(Qt::PointingHandCursor);
        const AppColorScheme& scheme = AppTheme::installed().scheme;
        QColor hover = QColor::fromRgba(scheme.primary);
        hover.setAlphaF(0.08);
        m_outlinedBatch->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: 1px solid %1; border-radius: 14px; }"
                                                      "QToolButton:hover { background: %2; }"
                                                      "QToolButton:focus { border: 2px solid %3; }")
                                           .arg(QColor::fromRgba(scheme.outlineVariant).name(QColor::HexArgb),
                                                hover.name(QColor::HexArgb), QColor::fromRgba(scheme.primary).name()));
        // The layers mark, a divider and the open-more arrow, drawn by children the pointer passes through.
        auto* inside = new QHBoxLayout(m_outlinedBatch);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->setSpacing(12);
        inside->addStretch(1);
        auto* layers = new QLabel(m_outlinedBatch);
        layers->setObjectName(QStringLiteral("home-batch-download-layers"));
        layers->setPixmap(AppIcon::icon(QStringLiteral("layers"), iconColor, 22).pixmap(22, 22));
        auto* rule = new QFrame(m_outlinedBatch);
        rule->setObjectName(QStringLiteral("home-batch-download-divider"));
        rule->setFixedSize(1, 34);
        rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(QColor::fromRgba(scheme.outlineVariant).name(QColor::HexArgb)));
        auto* more = new QLabel(m_outlinedBatch);
        more->setObjectName(QStringLiteral("home-batch-download-more"));
        more->setPixmap(AppIcon::icon(QStringLiteral("expand_more"), iconColor, 20).pixmap(20, 20));
        for (QWidget* part : std::initializer_list<QWidget*>{layers, rule, more}) {
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
            inside->addWidget(part, 0, Qt::AlignVCenter);
        }
        inside->addStretch(1);
        m_outlinedBatch->setToolTip(l10n(QStringLiteral("home.batchButtonTooltip")));
        m_outlinedBatch->setAccessibleName(l10n(QStringLiteral("home.batchButtonTooltip")));
    } else {
        m_batch = new IconColumnButton(QStringLiteral("home-batch-download"),
                                       AppIcon::icon(QStringLiteral("layers"), iconColor, 22),
                                       l10n(QStringLiteral("home.batchButton")),
                                       l10n(QStringLiteral("home.batchButtonTooltip")), m_bar);
        m_batch->setAccessibleName(l10n(QStringLiteral("home.batchButtonTooltip")));
    }
}

// The analysis's phase texts, the field's glow while it runs, the shake of a refused link and the
// flash of an automatic paste.
void GlassmorphismHeader::buildAnimations()
{
    m_phaseTimer = new QTimer(this);
    m_phaseTimer->setInterval(3000);
    connect(m_phaseTimer, &QTimer::timeout, this, &GlassmorphismHeader::advanceExtractionPhase);

    m_glow = new QVariantAnimation(this);
    m_glow->setDuration(2000);
    m_glow->setStartValue(0.0);
    m_glow->setKeyValueAt(0.5, 1.0);
    m_glow->setEndValue(0.0);
    m_glow->setEasingCurve(QEasingCurve::InOutQuad);
    m_glow->setLoopCount(-1);
    connect(m_glow, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_field->glow = value.toDouble();
        m_field->update();
        paintLeadingIcon();
        // The glow changes the header's border only; a whole-header repaint each frame repainted
        // every control in it (and the window beneath its translucent fill) while an analysis ran.
        update(borderRegion());
    });

    m_shake = new QVariantAnimation(this);
    m_shake->setDuration(240);
    m_shake->setStartValue(0.0);
    m_shake->setEndValue(1.0);
    connect(m_shake, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_bar->shake = shakeOffset(value.toDouble());
        m_bar->place();
    });

    m_autoPaste = new QVariantAnimation(this);
    m_autoPaste->setDuration(600);
    m_autoPaste->setStartValue(0.0);
    m_autoPaste->setEndValue(1.0);
    m_autoPaste->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_autoPaste, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_field->flash = value.toDouble();
        m_field->update();
    });
    connect(m_autoPaste, &QVariantAnimation::finished, this, [this] {
        if (m_disposed)
            return;
        if (m_autoPaste->direction() == QAbstractAnimation::Forward) {
            QTimer::singleShot(400, this, [this] {
                if (m_disposed)
                    return;
                m_autoPaste->setDirection(QAbstractAnimation::Backward);
                m_autoPaste->start();
            });
            return;
        }
        m_field->flash = 0;
        m_field->update();
        if (m_callbacks.onAutoPasteAnimationDone)
            m_callbacks.onAutoPasteAnimationDone();
    });
}

void GlassmorphismHeader::setAutomationSection(QWidget* section)
{
    delete m_automation;
    m_automation = section;
    if (!section)
        return;
    section->setParent(this);
    // The error line stays under the automation section.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(m_errorRow), section);
    section->show();
}

GlassmorphismHeader::~GlassmorphismHeader()
{
    m_disposed = true;
    m_phaseTimer->stop();
    m_glow->stop();
    m_autoPaste->stop();
    m_shake->stop();
    // The field belongs to the home screen: it leaves with the header only as the screen's child.
    if (m_url)
        m_url->removeEventFilter(this);
}

QWidget* GlassmorphismHeader::historyButton() const { return m_history; }

QWidget* GlassmorphismHeader::batchButton() const
{
    return m_outlinedBatch ? static_cast<QWidget*>(m_outlinedBatch) : static_cast<QWidget*>(m_batch);
}

const CommandBarLayout& GlassmorphismHeader::currentLayout() const { return m_bar->current; }

bool GlassmorphismHeader::isGlowing() const { return m_glow->state() == QAbstractAnimation::Running; }

bool GlassmorphismHeader::isEasingLooks() const
{
    return m_field->easing() || static_cast<const CtaButton*>(m_download)->crossFading();
}

void GlassmorphismHeader::setInputs(const GlassmorphismHeaderInputs& next)
{
    const GlassmorphismHeaderInputs previous = m_inputs;
    m_inputs = next;
    if (m_disposed)
        return;
    if (next.inputAttentionRequest != previous.inputAttentionRequest)
        triggerInputAttention();
    if (next.isAutoPasting && !previous.isAutoPasting)
        startAutoPasteFlash();
    if (next.isLoading && !previous.isLoading) {
        // Loading closes the suggestions and keeps them closed while it lasts.
        if (m_suggestions)
            m_suggestions->sync();
        m_extractionPhase = 0;
        m_phaseTimer->start();
        // Without animations the field keeps the loading look at rest instead of breathing.
        if (!DesktopAppearance::instance().animationsDisabled())
            m_glow->start();
    } else if (!next.isLoading && previous.isLoading) {
        m_phaseTimer->stop();
        m_extractionPhase = 0;
        m_glow->stop();
        m_field->glow = 0;
        paintLeadingIcon();
    }
    refresh();
}

HeaderCta GlassmorphismHeader::currentCta() const
{
    // Asked several times per change (label, widths, layout): the classification runs once per text.
    CtaInputs key{m_url ? m_url->text() : QString(), m_inputs.clipboardUrl, m_inputs.browserFallbackUrl,
                  m_inputs.isLoading, m_extractionPhase};
    if (m_ctaCache && m_ctaCache->first == key)
        return m_ctaCache->second;
    HeaderCta cta = computeCta(m_brand, key.text, key.clipboardUrl, key.browserFallbackUrl, key.isLoading, key.phase);
    m_ctaCache.emplace(std::move(key), cta);
    return cta;
}

QString GlassmorphismHeader::labelText(const HeaderCta& cta) const
{
    if (cta.count)
        return l10n(cta.labelKey, {{QStringLiteral("count"), QString::number(*cta.count)}});
    return l10n(cta.labelKey);
}

QString GlassmorphismHeader::ctaLabel() const { return labelText(currentCta()); }

void GlassmorphismHeader::advanceExtractionPhase()
{
    if (m_disposed || !m_inputs.isLoading)
        return;
    if (m_extractionPhase < 3) {
        ++m_extractionPhase;
        refresh();
    }
}

void GlassmorphismHeader::clearUrlInput()
{
    if (!m_url)
        return;
    m_url->clear();
    if (m_callbacks.onDismissClipboardPreview)
        m_callbacks.onDismissClipboardPreview();
    if (m_suggestions)
        m_suggestions->dismiss();
    m_url->setFocus(Qt::OtherFocusReason);
}

void GlassmorphismHeader::setSuggestionSources(UrlSuggestionsOverlay::Sources sources)
{
    delete m_suggestions;
    m_suggestions = nullptr;
    if (!m_url)
        return;
    sources.isLoading = [this] { return m_inputs.isLoading; };
    sources.onDownload = [this] {
        if (m_callbacks.onDownload)
            m_callbacks.onDownload();
    };
    m_suggestions = new UrlSuggestionsOverlay(m_url, std::move(sources),
                                              CommandBarMetrics::forBrand(m_brand, isLargeText()).controlHeight, this);
}

ClipboardVideoPreview* GlassmorphismHeader::previewCard() const { return m_previewCard; }

void GlassmorphismHeader::syncPreviewCard()
{
    const QString text = m_url->text().trimmed();
    const std::optional<VideoPreview>& preview = m_inputs.clipboardPreview;
    const bool shown = preview && !text.isEmpty() && preview->rawUrl.trimmed() == text;
    if (!shown) {
        if (m_previewCard) {
            m_previewCard->hide();
            m_previewCard->deleteLater();
            m_previewCard = nullptr;
            m_field->show();
        }
        m_clipboardRead->hide();
        return;
    }
    if (!m_previewCard || m_previewCard->preview() != *preview) {
        if (m_previewCard) {
            m_previewCard->hide();
            m_previewCard->deleteLater();
        }
        const int height = CommandBarMetrics::forBrand(m_brand, isLargeText()).controlHeight;
        m_previewCard = new ClipboardVideoPreview(*preview, height, [this] { clearUrlInput(); }, m_bar);
        m_previewCard->setGeometry(m_bar->current.field);
        m_previewCard->show();
    }
    // The card stands in for the whole field (and so for the suggestions' anchor).
    m_field->hide();
    m_clipboardRead->setVisible(m_title->isVisible());
}

void GlassmorphismHeader::triggerInputAttention()
{
    if (m_disposed || !m_url)
        return;
    m_url->setFocus(Qt::OtherFocusReason);
    ++m_shakes;
    m_shake->stop();
    // Without animations the shake jumps to its end, where the field stands in its place.
    m_shake->setDuration(AppTransitions::durationMs(240));
    m_shake->start();
}

void GlassmorphismHeader::startAutoPasteFlash()
{
    if (DesktopAppearance::instance().animationsDisabled()) {
        // No flash: the paste is over at once, told from the event loop as a finished flash is.
        m_autoPaste->stop();
        m_field->flash = 0;
        m_field->update();
        QTimer::singleShot(0, this, [this] {
            if (!m_disposed && m_callbacks.onAutoPasteAnimationDone)
                m_callbacks.onAutoPasteAnimationDone();
        });
        return;
    }
    m_autoPaste->stop();
    m_autoPaste->setDirection(QAbstractAnimation::Forward);
    m_autoPaste->start();
}

void GlassmorphismHeader::onDownloadPressed()
{
    if (m_inputs.isLoading)
        return;
    QPointer<GlassmorphismHeader> self(this);
    if (m_callbacks.onRefreshClipboard)
        m_callbacks.onRefreshClipboard();
    if (!self)
        return;
    const HeaderCta cta = currentCta();
    if (cta.mode == HeaderCtaMode::browser) {
        if (m_callbacks.onOpenInBrowser)
            m_callbacks.onOpenInBrowser();
        return;
    }
    if (m_callbacks.onDownload)
        m_callbacks.onDownload();
}

void GlassmorphismHeader::submitFromField()
{
    if (m_inputs.isLoading)
        return;
    if (m_callbacks.onDownload)
        m_callbacks.onDownload();
}

int GlassmorphismHeader::textWidth(const QString& text, const QFont& font) const
{
    const QString key = font.key() + QLatin1Char('\x1f') + text;
    const auto cached = m_widthCache.constFind(key);
    if (cached != m_widthCache.constEnd())
        return *cached;
    const int width = QFontMetrics(font).horizontalAdvance(text);
    if (m_widthCache.size() > 256)
        m_widthCache.clear();
    m_widthCache.insert(key, width);
    return width;
}

int GlassmorphismHeader::ctaWidthForLabel(const QString& label, int base) const
{
    return std::max(base, textWidth(label, m_download->font()) + 80);
}

int GlassmorphismHeader::iconCommandWidthForLabel(const QString& label) const
{
    QFont small = font();
    small.setPixelSize(12);
    small.setWeight(QFont::DemiBold);
    return std::max(66, textWidth(label, small) + 32);
}

CommandBarLayout GlassmorphismHeader::layoutFor(int width) const
{
    const CommandBarMetrics metrics = CommandBarMetrics::forBrand(m_brand, isLargeText());
    const int effective = width < 0 ? 1200 : width;
    const int base = effective >= 1040 ? metrics.ctaBaseWide : metrics.ctaBaseNarrow;
    const int cta = ctaWidthForLabel(ctaLabel(), base);
    const int history = iconCommandWidthForLabel(l10n(QStringLiteral("home.clipboard")));
    const int batch = metrics.outlinedBatch ? 112 : iconCommandWidthForLabel(l10n(QStringLiteral("home.batchButton")));
    return layoutCommandBar(metrics, width, cta, history, batch);
}

void GlassmorphismHeader::relayoutBar()
{
    const int before = m_bar->current.height;
    m_bar->place();
    if (m_bar->current.height != before)
        m_bar->updateGeometry();
}

void GlassmorphismHeader::refresh()
{
    if (m_disposed || !m_url)
        return;
    const HeaderCta cta = currentCta();
    const QString label = labelText(cta);
    static_cast<CtaButton*>(m_download)->setLabel(label, cta.switchKey);
    m_download->setAccessibleName(label);
    m_download->setEnabled(!m_inputs.isLoading);
    if (m_inputs.isLoading) {
        // An empty picture keeps the icon's slot, where the ring turns.
        QPixmap blank(20, 20);
        blank.fill(Qt::transparent);
        m_download->setIcon(QIcon(blank));
    } else if (cta.mode == HeaderCtaMode::browser)
        m_download->setIcon(AppIcon::icon(QStringLiteral("public"), Qt::white, 20));
    else if (cta.mode == HeaderCtaMode::pasteAndDownload)
        m_download->setIcon(AppIcon::icon(QStringLiteral("content_copy"), Qt::white, 20));
    else
        m_download->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    m_downloadRing->setVisible(m_inputs.isLoading);
    if (m_inputs.isLoading)
        placeDownloadRing();
    m_lastSwitchKey = cta.switchKey;

    const QString text = m_url->text();
    const QString platform = detectPlatform(text);
    if (platform != m_lastPlatform || m_leadingIcon->pixmap().isNull()) {
        m_lastPlatform = platform;
        paintLeadingIcon();
    }
    m_url->setPlaceholderText(l10n(m_dragHovering ? QStringLiteral("home.dropUrlHint") : QStringLiteral("home.urlHint")));
    m_clear->setVisible(!text.isEmpty());
    m_pastePill->setVisible(text.isEmpty());
    const bool previewLoading = m_inputs.isClipboardPreviewLoading && !text.trimmed().isEmpty() && m_inputs.clipboardUrl &&
                                text.trimmed() == m_inputs.clipboardUrl->trimmed();
    m_previewSpinner->setVisible(previewLoading);
    syncPreviewCard();

    m_history->setBadgeCount(m_inputs.pendingHistoryCount);
    batchButton()->setEnabled(!m_inputs.isLoading);
    if (m_batch)
        m_batch->setTapEnabled(!m_inputs.isLoading);

    m_field->setStates(m_inputs.isLoading, m_dragHovering, m_url->hasFocus());
    m_field->update();
    m_errorRow->setVisible(m_inputs.urlFieldError.has_value());
    m_error->setText(m_inputs.urlFieldError.value_or(QString()));
    relayoutBar();
    update();
}

// The platform's mark, or a link when no platform is known; while an analysis runs it leans toward
// the accent with the glow, by at most 60 %.
void GlassmorphismHeader::paintLeadingIcon()
{
    QPixmap pixmap(m_leadingIcon->size() * devicePixelRatioF());
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), QSizeF(m_leadingIcon->size()));
    if (m_lastPlatform.isEmpty())
        AppIcon::paint(painter, box, QStringLiteral("link"), palette().color(QPalette::PlaceholderText));
    else
        PlatformIcon::paint(painter, box, m_lastPlatform, std::nullopt, isDarkTheme());
    const double lean = 0.6 * m_field->glow;
    if (lean > 0) {
        QColor accent = accentColor();
        accent.setAlphaF(std::min(1.0, lean));
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(box, accent);
    }
    painter.end();
    m_leadingIcon->setPixmap(pixmap);
}

void GlassmorphismHeader::arrangeTitleRow()
{
    auto* row = static_cast<QBoxLayout*>(m_titleRow->layout());
    const bool beside = m_titleRow->width() >= kTitleNoteBesideWidth;
    const QBoxLayout::Direction direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    auto* note = static_cast<ElidedLabel*>(m_clipboardRead);
    row->setDirection(direction);
    row->setSpacing(beside ? 16 : 2);
    note->setMaxLines(beside ? 1 : 2);
    // Beside the title it ends where the language ends its lines; under it, it starts where they start.
    const bool towardLeft = beside == note->isRightToLeft();
    note->setAlignment(Qt::AlignAbsolute | (towardLeft ? Qt::AlignLeft : Qt::AlignRight) |
                       (beside ? Qt::AlignVCenter : Qt::AlignTop));
}

void GlassmorphismHeader::placeDownloadRing()
{
    const auto* button = static_cast<LeadingIconButton*>(m_download);
    const QRect slot = button->placement().icon;
    const QPoint centre = slot.isValid() ? slot.center() : QPoint(16 + 10, m_download->height() / 2);
    m_downloadRing->move(centre - QPoint(9, 9));
}

bool GlassmorphismHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_url) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            m_field->setStates(m_inputs.isLoading, m_dragHovering, m_url->hasFocus());
            break;
        case QEvent::DragEnter: {
            // The field only shows that text hovers over it: the drop itself is the window's, which
            // starts a dropped link, so the field turns the drag down (it would type the text into
            // itself) and the toolkit offers it to the ancestors in turn. Its later moves, its
            // leaving and its drop go to the ancestor that took it, where they are watched.
            auto* enter = static_cast<QDragEnterEvent*>(event);
            QWidget* taker = m_url->parentWidget();
            while (taker && !taker->acceptDrops())
                taker = taker->isWindow() ? nullptr : taker->parentWidget();
            if (enter->mimeData()->hasText() && taker) {
                for (QWidget* up = m_url->parentWidget(); up; up = up->isWindow() ? nullptr : up->parentWidget())
                    if (up->acceptDrops() && !m_dropWatched.contains(up)) {
                        up->installEventFilter(this);
                        m_dropWatched.append(up);
                    }
                m_dragHovering = true;
                refresh();
            }
            enter->ignore();
            return true;
        }
        default: break;
        }
    } else if (m_dragHovering && (event->type() == QEvent::DragLeave || event->type() == QEvent::Drop) &&
               m_dropWatched.contains(qobject_cast<QWidget*>(watched))) {
        for (const QPointer<QWidget>& up : std::as_const(m_dropWatched))
            if (up)
                up->removeEventFilter(this);
        m_dropWatched.clear();
        m_dragHovering = false;
        refresh();
    } else if (watched == m_titleRow && event->type() == QEvent::Resize) {
        arrangeTitleRow();
    } else if (watched == m_download && event->type() == QEvent::Resize) {
        if (m_downloadRing && m_downloadRing->isVisible())
            placeDownloadRing();
        if (m_downloadHighlight)
            m_downloadHighlight->setGeometry(12, 0, std::max(0, m_download->width() - 24), 1);
    } else if (watched == m_download && event->type() == QEvent::Enter) {
        if (m_callbacks.onRefreshClipboard)
            m_callbacks.onRefreshClipboard();
    } else if (watched == m_pastePill && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_pastePill->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QRegion GlassmorphismHeader::borderRegion() const
{
    // The border's pen lies within two pixels of the edge; its rounded corners within their squares.
    const QRect box = rect();
    constexpr int edge = 2;
    constexpr int corner = kCornerRadius + edge;
    QRegion ring = QRegion(box).subtracted(QRegion(box.adjusted(edge, edge, -edge, -edge)));
    ring += QRect(box.left(), box.top(), corner, corner);
    ring += QRect(box.right() - corner + 1, box.top(), corner, corner);
    ring += QRect(box.left(), box.bottom() - corner + 1, corner, corner);
    ring += QRect(box.right() - corner + 1, box.bottom() - corner + 1, corner, corner);
    return ring.intersected(box);
}

void GlassmorphismHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = AppTheme::installed();
    const QColor accent = accentColor();
    QColor border = QColor::fromRgba(theme.dividerColor);
    if (m_inputs.urlFieldError)
        border = withAlpha(QColor::fromRgba(theme.scheme.error), 0.75);
    else if (m_inputs.isLoading)
        border = withAlpha(accent, 0.4 + 0.2 * m_field->glow);
    QColor fill = QColor::fromRgba(theme.scheme.surface);
    fill.setAlphaF(isDarkTheme() ? 0.72 : 0.85);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

} // namespace tarvo

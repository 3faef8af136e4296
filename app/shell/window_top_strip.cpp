/*
 * Draws and runs the window's own title strip, with the brand slot, a drag region and the three
 * caption buttons, as well as the thin frame that resizes a window without a system border. The
 * owner passes in the window's width, which sizes the brand slot and also makes the strip start
 * watching its top-level window for state changes. Changes of brightness or maximized state end in
 * restyle(), which rebuilds the style sheets and icons from the current members. Mouse handling
 * for the drag region and the close button goes through one event filter, since both are plain
 * child widgets.
 */
#include "shell/window_top_strip.h"

#include "core/config/brand_look.h"
#include "core/desktop/window_service.h"
#include "core/l10n/l10n.h"
#include "core/widgets/app_icon.h"
#include "shell/left_nav_rail.h"
#include "shell/shell_layout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QWindow>

#include <algorithm>

namespace tarvo {

namespace {

QString tooltip(const QString& item) { return l10n(QStringLiteral("keyboardShortcuts.item.") + item); }

int stripLogoRadius(Brand brand) { return brandLook(brand).screens.stripLogoRadius; }

// The brand's logo, 24 pixels square, with the brand's corner radius cut into it.
QPixmap stripRoundedLogo(Brand brand)
{
    // Drawn at twice the size for sharp output on dense screens: 24 logical pixels become a
    // 48-pixel square, and a corner radius of 6 would be cut as 12.
    const qreal ratio = 2.0;
    const QPixmap source(QStringLiteral(":/assets/brands/%1/logo.png").arg(brandName(brand)));
    QPixmap rounded(int(24 * ratio), int(24 * ratio));
    rounded.fill(Qt::transparent);
    if (source.isNull())
        return rounded;
    {
        // The inner block ends the painter before the pixmap is changed and returned.
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, rounded.width(), rounded.height()), stripLogoRadius(brand) * ratio,
                            stripLogoRadius(brand) * ratio);
        painter.setClipPath(clip);
        painter.drawPixmap(rounded.rect(), source);
    }
    // Set only after painting. With the ratio set earlier, the painter would work in logical units
    // and the doubled sizes above would come out twice too large.
    rounded.setDevicePixelRatio(ratio);
    return rounded;
}

// The brand's name in the wide slot: a name wider than the room beside the logo is drawn smaller
// as a whole rather than cut off. "fitScale" tells how far it was shrunk (1 when it fits).
class StripWordmark : public QLabel {
public:
    using QLabel::QLabel;

    // A minimum width of zero lets the layout squeeze the label below its text's width; otherwise
    // the shrinking would have nothing to do.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

    // A name 200 pixels wide in a 150-pixel label gives 0.75. The width is taken as at least 1, so
    // the scale stays above zero and paintEvent can divide by it.
    double fitScale() const
    {
        const int natural = fontMetrics().horizontalAdvance(text());
        return natural > width() && natural > 0 ? double(std::max(1, width())) / natural : 1.0;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // The property is refreshed on resize only, whereas painting works the scale out again
        // each time.
        setProperty("fitScale", fitScale());
    }

    void paintEvent(QPaintEvent* event) override
    {
        const double scale = fitScale();
        if (scale >= 1.0) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        const int natural = fontMetrics().horizontalAdvance(text());
        // Shrunk about the reading start and the middle of the line, as the slot aligns it.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Moves the origin to the edge where reading starts, the right one for right-to-left text,
        // and to half the height, so that scaling shrinks the text towards that point.
        painter.translate(rtl ? width() : 0, height() / 2.0);
        painter.scale(scale, scale);
        // The rectangle is in scaled units, so its height is divided by the scale: 40 pixels at
        // 0.5 become 80 units, which are drawn as 40 pixels again. For right-to-left text it
        // extends leftwards from the origin.
        const QRectF line(rtl ? -natural : 0, -height() / 2.0 / scale, natural, height() / scale);
        // The side is already chosen by direction, and AlignAbsolute stops Qt from mirroring it a
        // second time.
        painter.drawText(line, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::TextSingleLine, text());
    }
};

// The key becomes the object name, while the item selects the translated text that serves as both
// tooltip and accessible name.
QPushButton* captionButton(QWidget* parent, const QString& key, const QString& item)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    button->setFixedSize(46, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tooltip(item));
    button->setAccessibleName(tooltip(item));
    button->setIconSize(QSize(16, 16));
    return button;
}

} // namespace

WindowTopStrip::WindowTopStrip(Brand brand, bool showBrandSlot, QWidget* parent)
    : QWidget(parent), m_brand(brand), m_showBrandSlot(showBrandSlot)
{
    setObjectName(QStringLiteral("window-top-strip"));
    setFixedHeight(shell_layout::kStripHeight);
    setLayoutDirection(Qt::LeftToRight);
    auto* row = new QHBoxLayout(this);
    // The bottom pixel is kept free of children, because paintEvent draws the dividing rule there.
    row->setContentsMargins(0, 0, 0, 1);
    row->setSpacing(0);
    if (m_showBrandSlot) {
        m_brandSlot = new QWidget(this);
        // restyle() addresses the slot by this name in its style sheet, so the two must change
        // together.
        m_brandSlot->setObjectName(QStringLiteral("window-strip-brand"));
        m_brandRow = new QHBoxLayout(m_brandSlot);
        m_brandRow->setContentsMargins(12, 0, 12, 0);
        m_brandRow->setSpacing(8);
        if (brandLook(brand).screens.stripBrandLogo) {
            // A narrow slot centres the logo alone; a wide one starts with it, the name beside.
            m_brandRow->addStretch(0);
            m_brandLogo = new QPushButton(m_brandSlot);
            m_brandLogo->setObjectName(QStringLiteral("window-strip-brand-logo"));
            m_brandLogo->setCursor(Qt::PointingHandCursor);
            m_brandLogo->setIcon(QIcon(stripRoundedLogo(brand)));
            m_brandLogo->setIconSize(QSize(24, 24));
            m_brandLogo->setFixedSize(24, 24);
            m_brandLogo->setFlat(true);
            // Its own sizes and fill, so the window's button style cannot widen or paint it.
            m_brandLogo->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; margin: 0; border-radius: %1px;"
                                                      " background: transparent; min-width: 24px; max-width: 24px;"
                                                      " min-height: 24px; max-height: 24px; }")
                                           .arg(stripLogoRadius(brand)));
            m_brandLogo->setAccessibleName(BrandConfig::forBrand(brand).displayName());
            connect(m_brandLogo, &QPushButton::clicked, this, &WindowTopStrip::brandTapped);
            m_brandRow->addWidget(m_brandLogo);
            m_brandName = new StripWordmark(BrandConfig::forBrand(brand).displayName(), m_brandSlot);
            m_brandName->setObjectName(QStringLiteral("rail_brand_wordmark"));
            m_brandName->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
            m_brandName->setWordWrap(false);
            m_brandRow->addWidget(m_brandName);
            m_brandRow->addStretch(1);
        }
        row->addWidget(m_brandSlot);
    }
    m_dragRegion = new QWidget(this);
    m_dragRegion->setObjectName(QStringLiteral("window-strip-drag-region"));
    m_dragRegion->installEventFilter(this);
    // The only stretching item in the row: it takes all the width left over and so pushes the
    // caption buttons to the far end.
    row->addWidget(m_dragRegion, 1);
    m_minimize = captionButton(this, QStringLiteral("window-control-minimize"), QStringLiteral("minimizeWindow"));
    m_maximize = captionButton(this, QStringLiteral("window-control-maximize"), QStringLiteral("maximizeWindow"));
    m_close = captionButton(this, QStringLiteral("window-control-close"), QStringLiteral("closeWindow"));
    row->addWidget(m_minimize);
    row->addWidget(m_maximize);
    row->addWidget(m_close);
    connect(m_minimize, &QPushButton::clicked, this, [this] {
        if (QWidget* w = window())
            w->showMinimized();
    });
    connect(m_maximize, &QPushButton::clicked, this, &WindowTopStrip::toggleMaximize);
    connect(m_close, &QPushButton::clicked, this, &WindowTopStrip::closeRequested);
    m_close->installEventFilter(this);
    // These last calls need the widgets above to exist: restyle() uses all three caption buttons
    // without checking them.
    placeBrandSlot();
    onLanguageChanged(this, &WindowTopStrip::placeBrandSlot);
    restyle();
}

void WindowTopStrip::placeBrandSlot()
{
    if (!m_brandSlot)
        return;
    // The row keeps its order in every language, the brand first and the caption buttons last;
    // only the brand's logo and name read in the language's direction.
    m_brandSlot->setLayoutDirection(QGuiApplication::layoutDirection());
}

void WindowTopStrip::setBackground(std::optional<QColor> colour)
{
    // Without a colour, paintEvent skips the fill and draws only the rule.
    m_background = colour;
    update();
}

void WindowTopStrip::setBrightness(Brightness brightness)
{
    m_brightness = brightness;
    restyle();
}

void WindowTopStrip::setWindowWidth(int width)
{
    // Uses the navigation rail's own width for this window width, so the slot ends where the rail
    // does.
    if (m_brandSlot)
        m_brandSlot->setFixedWidth(shell_layout::railWidth(width));
    if (m_brandName) {
        // Item 0 is the stretch before the logo. At 0 the trailing stretch takes all the spare
        // room and the logo stands at the start; at 1 the two balance and centre the logo, with
        // the name hidden.
        const bool expanded = shell_layout::railExpanded(width);
        m_brandName->setVisible(expanded);
        m_brandRow->setStretch(0, expanded ? 0 : 1);
    }
    // Done here and not in the constructor, since the strip may not be inside its window by then
    // and would find itself as the top level. Once a window is tracked, later calls skip this.
    if (!m_trackedWindow && window() != this) {
        m_trackedWindow = window();
        m_trackedWindow->installEventFilter(this);
        syncMaximizedState();
    }
}

void WindowTopStrip::toggleMaximize()
{
    // Changing the window state can deliver events before the call returns; the flag turns a
    // nested toggle into nothing.
    if (m_toggling)
        return;
    QWidget* w = window();
    if (!w || w == this)
        return;
    m_toggling = true;
    const bool was = w->isMaximized();
    if (was)
        w->showNormal();
    else
        w->showMaximized();
    // The requested state is assumed at once, so the icon changes without delay. If the window
    // ends up otherwise, its state-change event corrects this through syncMaximizedState().
    m_maximized = !was;
    m_toggling = false;
    restyle();
}

void WindowTopStrip::syncMaximizedState()
{
    QWidget* w = window();
    // A strip that is its own top-level window counts as not maximized.
    const bool maximized = w && w != this && w->isMaximized();
    if (maximized != m_maximized) {
        m_maximized = maximized;
        restyle();
    }
}

bool WindowTopStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dragRegion) {
        // The press is handed to the window system, which moves the window from there on. It is
        // consumed even when the window has no native handle yet.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (QWindow* handle = window()->windowHandle())
                handle->startSystemMove();
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            toggleMaximize();
            return true;
        }
    }
    if (watched == m_close) {
        // These events are only observed. They go on to the button, and the queued call looks at
        // its state afterwards.
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            // After the button has taken the event: whether it is down or under the pointer then.
            QMetaObject::invokeMethod(this, [this] { paintCloseGlyph(false); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    if (watched == m_trackedWindow && event->type() == QEvent::WindowStateChange)
        syncMaximizedState();
    return QWidget::eventFilter(watched, event);
}

void WindowTopStrip::restyle()
{
    const AppColorScheme& scheme = m_brightness == Brightness::dark ? AppColorScheme::dark(m_brand) : AppColorScheme::light(m_brand);
    const QColor onSurface = QColor::fromRgba(scheme.onSurface);
    // The pressed colour mixes 88 percent of this with 12 percent of the on-surface colour:
    // channels of 0.20 and 0.90 give 0.176 + 0.108 = 0.284.
    const QColor highest = QColor::fromRgba(scheme.surfaceContainerHighest);
    // The on-surface veil is laid over the highest surface, not over whatever lies behind the strip.
    const QColor pressed = QColor::fromRgbF(highest.redF() * 0.88f + onSurface.redF() * 0.12f,
                                            highest.greenF() * 0.88f + onSurface.greenF() * 0.12f,
                                            highest.blueF() * 0.88f + onSurface.blueF() * 0.12f);
    const QString base = QStringLiteral("QPushButton { border: none; border-radius: 0; padding: 0; background: transparent; }"
                                        " QPushButton:focus { border: 2px solid %1; }")
                             .arg(QColor::fromRgba(scheme.primary).name());
    // The pressed rule comes after the hover rule because a pressed button is usually hovered too,
    // and of two equally specific rules the later one wins.
    for (QPushButton* button : {m_minimize, m_maximize})
        button->setStyleSheet(base + QStringLiteral(" QPushButton:hover { background: %1; } QPushButton:pressed { background: %2; }")
                                         .arg(highest.name(), pressed.name()));
    m_close->setStyleSheet(base + QStringLiteral(" QPushButton:hover { background: #C42B1C; } QPushButton:pressed { background: #A82316; }"));
    m_minimize->setIcon(AppIcon::icon(QStringLiteral("minimize"), onSurface, 16));
    // The object name follows the state as well, so a lookup by name finds the button under the
    // action it currently offers.
    m_maximize->setObjectName(m_maximized ? QStringLiteral("window-control-restore") : QStringLiteral("window-control-maximize"));
    m_maximize->setIcon(AppIcon::icon(m_maximized ? QStringLiteral("filter_none") : QStringLiteral("crop_square"), onSurface, 16));
    m_maximize->setToolTip(tooltip(m_maximized ? QStringLiteral("restoreWindow") : QStringLiteral("maximizeWindow")));
    m_maximize->setAccessibleName(m_maximize->toolTip());
    // Forced, because the scheme's colour may have changed while the hover state stayed the same,
    // and the shortcut in paintCloseGlyph() would then keep the old icon.
    paintCloseGlyph(true);
    if (m_brandSlot) {
        const NavRailPalette palette = NavRailPalette::of(m_brand, m_brightness);
        const QColor fill = brandLook(m_brand).screens.stripBrandSlotFilled ? palette.background : QColor(Qt::transparent);
        // Written with the alpha channel, as a plain colour name would turn the transparent fill
        // into opaque black.
        m_brandSlot->setStyleSheet(QStringLiteral("#window-strip-brand { background: %1; border-right: 1px solid %2; }")
                                       .arg(fill.name(QColor::HexArgb), palette.rule.name(QColor::HexArgb)));
        // Makes a plain QWidget draw the background and border from its style sheet.
        m_brandSlot->setAttribute(Qt::WA_StyledBackground);
    }
    update();
}

void WindowTopStrip::paintCloseGlyph(bool force)
{
    // A button held down stays hot even when the pointer has left it, so both conditions are
    // asked.
    const bool hot = m_close->underMouse() || m_close->isDown();
    if (hot == m_closeHot && !force)
        return;
    m_closeHot = hot;
    const AppColorScheme& scheme = m_brightness == Brightness::dark ? AppColorScheme::dark(m_brand) : AppColorScheme::light(m_brand);
    // White on the red of a hovered or pressed close button.
    m_close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), hot ? QColor(Qt::white) : QColor::fromRgba(scheme.onSurface), 16));
}

void WindowTopStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_background)
        painter.fillRect(rect(), *m_background);
    // Painted after the background so that the fill does not cover it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), NavRailPalette::of(m_brand, m_brightness).rule);
}

AppWindowFrame::AppWindowFrame(QWidget* child, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-window-frame"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(child);
}

void AppWindowFrame::setShowBorder(bool show)
{
    if (show == m_showBorder)
        return;
    m_showBorder = show;
    // Without the border the child fills the whole frame, which leaves no strip of the frame to
    // catch a press.
    layout()->setContentsMargins(show ? QMargins(1, 1, 1, 1) : QMargins());
    update();
}

void AppWindowFrame::setBorderColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

void AppWindowFrame::paintEvent(QPaintEvent*)
{
    if (!m_showBorder)
        return;
    QPainter painter(this);
    painter.setPen(QPen(m_colour, 1));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height. For an 800 by
    // 600 frame the rectangle is 799 by 599, which keeps the right and bottom lines inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void AppWindowFrame::mousePressEvent(QMouseEvent* event)
{
    // Only the 1-pixel border reaches here: it resizes a frameless window from that edge.
    QWindow* handle = window()->windowHandle();
    if (!handle || !m_showBorder || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    // Edges add up, so a press in a corner resizes both ways. In an 800-pixel-wide frame, x of 0
    // or 1 means left and 798 or more means right; a press at (0, 0) gives left and top.
    Qt::Edges edges;
    if (p.x() <= 1)
        edges |= Qt::LeftEdge;
    if (p.x() >= width() - 2)
        edges |= Qt::RightEdge;
    if (p.y() <= 1)
        edges |= Qt::TopEdge;
    if (p.y() >= height() - 2)
        edges |= Qt::BottomEdge;
    if (edges)
        handle->startSystemResize(edges);
}

} // namespace tarvo

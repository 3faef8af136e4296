#include "features/browser/presentation/browser_screen/browser_tab_strip.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/button_text.h"
#include "core/widgets/fade_slide.h"
#include "features/browser/domain/entities/browser_tabs.h"
#include "features/browser/presentation/browser_screen/browser_tool_button.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QPropertyAnimation>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

namespace tarvo {

namespace {

// The colours a chip eases between, from the host's palette.
struct ChipTones {
    QColor hover, border, muted, raised, ink;

    explicit ChipTones(const QPalette& p)
        : hover(p.color(QPalette::WindowText)), border(p.color(QPalette::WindowText)), muted(p.color(QPalette::WindowText)),
          raised(p.color(QPalette::Base)), ink(p.color(QPalette::WindowText))
    {
        hover.setAlphaF(0.06f);
        border.setAlphaF(0.12f);
        muted.setAlphaF(0.7f);
    }
};

QColor cleared(QColor colour)
{
    colour.setAlpha(0);
    return colour;
}

} // namespace

struct BrowserTabStrip::Chip {
    explicit Chip(QObject* bar) : owner(new QObject(bar)) {}
    ~Chip() { delete owner; }
    Chip(const Chip&) = delete;
    Chip& operator=(const Chip&) = delete;
    // Owns the chip's eases, so that they end with it (or with the bar).
    QPointer<QObject> owner;
    QColor fill, edge, ink;
    QVariantAnimation* fillEase = nullptr;
    QVariantAnimation* edgeEase = nullptr;
    QVariantAnimation* inkEase = nullptr;
};

BrowserTabStrip::~BrowserTabStrip() = default;

BrowserTabStrip::BrowserTabStrip(const BrowserTabState& tabs, QWidget* host) : QObject(host), m_tabs(tabs), m_host(host)
{
    m_strip = new QWidget(m_host);
    auto* stripRow = new QHBoxLayout(m_strip);
    stripRow->setContentsMargins(8, 4, 8, 0);
    stripRow->setSpacing(4);
    m_bar = new QTabBar(m_strip);
    m_bar->setObjectName(QStringLiteral("browser_tab_bar"));
    m_bar->setExpanding(false);
    m_bar->setElideMode(Qt::ElideRight);
    m_bar->setDocumentMode(true);
    m_bar->setUsesScrollButtons(true);
    m_bar->setDrawBase(false);
    // Its tabs are raised chips; the selected one stands out by its surface, with no underline.
    m_bar->setProperty("tabIndicator", QStringLiteral("none"));
    // The chip under the pointer shows its close control.
    m_bar->setMouseTracking(true);
    m_bar->installEventFilter(this);
    m_strip->setObjectName(QStringLiteral("browser_tab_strip"));
    m_strip->setAttribute(Qt::WA_StyledBackground, true);
    m_strip->setFixedHeight(40);
    // New tabs come from Ctrl+T: the strip holds the tabs only.
    stripRow->addWidget(m_bar, 0);
    stripRow->addStretch(1);
    connect(m_bar, &QTabBar::currentChanged, this, [this](int index) {
        refreshCloses();
        refreshChips(false);
        if (m_rebuilding || index < 0 || index >= m_tabs.tabs.size())
            return;
        Q_EMIT tabChosen(m_tabs.tabs[index].id);
    });
    // A press on the chip that is already active changes no index, so the bar tells nothing of it;
    // it still starts that tab's page state over from its record. The bar names the pressed chip
    // before it makes another one current.
    connect(m_bar, &QTabBar::tabBarClicked, this, [this](int index) {
        if (m_rebuilding || index < 0 || index != m_bar->currentIndex() || index >= m_tabs.tabs.size())
            return;
        Q_EMIT tabChosen(m_tabs.tabs[index].id);
    });
    connect(m_bar, &QTabBar::tabCloseRequested, this, [this](int index) {
        if (index >= 0 && index < m_tabs.tabs.size())
            Q_EMIT closeRequested(m_tabs.tabs[index].id);
    });

}

void BrowserTabStrip::rebuild()
{
    m_rebuilding = true;
    while (m_bar->count() > m_tabs.tabs.size())
        m_bar->removeTab(m_bar->count() - 1);
    for (int i = 0; i < m_tabs.tabs.size(); ++i) {
        const BrowserTab& tab = m_tabs.tabs[i];
        if (i >= m_bar->count())
            m_bar->addTab(QString());
        const QString title = tab.title.isEmpty() ? l10n(QStringLiteral("browser.newTab")) : tab.title;
        m_bar->setTabText(i, asButtonText(title));
        m_bar->setTabToolTip(i, title);
        m_bar->setTabData(i, tab.id);
        if (!m_bar->tabButton(i, QTabBar::ButtonPosition(closeSide())))
            m_bar->setTabButton(i, QTabBar::ButtonPosition(closeSide()), makeClose());
    }
    m_bar->setCurrentIndex(m_tabs.indexOf(m_tabs.activeTabId));
    m_rebuilding = false;
    refreshCloses();
    refreshChips(false);
}

void BrowserTabStrip::refreshChips(bool atOnce)
{
    const ChipTones tones(m_host->palette());
    QSet<QString> shown;
    for (int i = 0; i < m_bar->count(); ++i) {
        const QString id = m_bar->tabData(i).toString();
        const bool active = i == m_bar->currentIndex();
        const QColor fill = active ? tones.raised : i == m_hovered ? tones.hover : cleared(tones.hover);
        const QColor edge = active ? tones.border : cleared(tones.border);
        const QColor ink = active ? tones.ink : tones.muted;
        shown.insert(id);
        std::unique_ptr<Chip>& chip = m_chips[id];
        if (!chip)
            chip = std::make_unique<Chip>(m_bar);
        if (atOnce) {
            for (QVariantAnimation* ease : {chip->fillEase, chip->edgeEase, chip->inkEase})
                if (ease)
                    ease->stop();
            chip->fill = fill;
            chip->edge = edge;
            chip->ink = ink;
        } else {
            // A new chip takes its colours at once; easeColour does so for a colour not yet set.
            const auto step = [this] { m_bar->update(); };
            easeColour(chip->fillEase, chip->owner, chip->fill, fill, 150, step);
            easeColour(chip->edgeEase, chip->owner, chip->edge, edge, 150, step);
            easeColour(chip->inkEase, chip->owner, chip->ink, ink, 150, step);
            for (QVariantAnimation* ease : {chip->fillEase, chip->edgeEase, chip->inkEase})
                if (ease)
                    ease->setObjectName(QStringLiteral("browser_tab_chip_ease"));
        }
    }
    // The chips of closed tabs go, and their eases with them.
    std::erase_if(m_chips, [&shown](const auto& entry) { return !shown.contains(entry.first); });
    m_bar->update();
}

void BrowserTabStrip::paintLabels()
{
    // The bar's own labels are see-through: the application's style sheet would colour them at
    // once. Each is written here in its chip's eased colour, cut with an ellipsis, clear of the
    // chip's 12 and 8 of padding and of its close control.
    QPainter painter(m_bar);
    const bool mirrored = m_bar->layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_bar->count(); ++i) {
        const auto found = m_chips.find(m_bar->tabData(i).toString());
        if (found == m_chips.end() || !found->second)
            continue;
        QRect r = m_bar->tabRect(i).adjusted(mirrored ? 2 : 0, 6, mirrored ? 0 : -2, 0);
        r = mirrored ? r.adjusted(8, 0, -12, 0) : r.adjusted(12, 0, -8, 0);
        if (const QWidget* close = m_bar->tabButton(i, QTabBar::ButtonPosition(closeSide())); close && close->isVisible()) {
            const QRect button = close->geometry();
            if (button.center().x() > r.center().x())
                r.setRight(std::min(r.right(), button.left() - 4));
            else
                r.setLeft(std::max(r.left(), button.right() + 4));
        }
        QFont font = m_bar->font();
        font.setWeight(i == m_bar->currentIndex() ? QFont::DemiBold : QFont::Medium);
        painter.setFont(font);
        painter.setPen(found->second->ink);
        const QString title = m_bar->tabToolTip(i);
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, QFontMetrics(font).elidedText(title, Qt::ElideRight, r.width()));
    }
}

void BrowserTabStrip::paintChips()
{
    // Under the labels the bar draws: each chip's fill, and its outline along the top and sides,
    // the top corners rounded by 3; 6 from the top and 2 from the next chip.
    QPainter painter(m_bar);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool mirrored = m_bar->layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_bar->count(); ++i) {
        const auto found = m_chips.find(m_bar->tabData(i).toString());
        if (found == m_chips.end() || !found->second)
            continue;
        const Chip& chip = *found->second;
        QRectF r = QRectF(m_bar->tabRect(i)).adjusted(mirrored ? 2 : 0, 6, mirrored ? 0 : -2, 0).adjusted(0.5, 0.5, -0.5, 0);
        QPainterPath outline;
        outline.moveTo(r.left(), r.bottom() + 1);
        outline.lineTo(r.left(), r.top() + 3);
        outline.quadTo(r.topLeft(), QPointF(r.left() + 3, r.top()));
        outline.lineTo(r.right() - 3, r.top());
        outline.quadTo(r.topRight(), QPointF(r.right(), r.top() + 3));
        outline.lineTo(r.right(), r.bottom() + 1);
        if (chip.fill.alpha() > 0)
            painter.fillPath(outline, chip.fill);
        if (chip.edge.alpha() > 0) {
            painter.setPen(QPen(chip.edge, 1));
            painter.drawPath(outline);
        }
    }
}

int BrowserTabStrip::closeSide() const
{
    return m_host->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, m_bar);
}

QToolButton* BrowserTabStrip::makeClose()
{
    auto* close = new QToolButton(m_bar);
    close->setObjectName(QStringLiteral("browser_tab_close"));
    close->setAutoRaise(true);
    close->setFixedSize(18, 18);
    close->setIconSize(QSize(14, 14));
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), m_host->palette().color(QPalette::WindowText), 14));
    close->setProperty(kBrowserInkIconProperty, QStringLiteral("close_rounded"));
    close->setToolTip(l10n(QStringLiteral("browser.closeTab")));
    close->setAccessibleName(close->toolTip());
    auto* fade = new QGraphicsOpacityEffect(close);
    fade->setOpacity(0.0);
    close->setGraphicsEffect(fade);
    connect(close, &QToolButton::clicked, this, [this, close] {
        for (int i = 0; i < m_bar->count(); ++i)
            if (m_bar->tabButton(i, QTabBar::ButtonPosition(closeSide())) == close && i < m_tabs.tabs.size()) {
                Q_EMIT closeRequested(m_tabs.tabs[i].id);
                return;
            }
    });
    return close;
}

void BrowserTabStrip::refreshCloses()
{
    // Shown on the active chip and on the chip under the pointer, faded in and out over 150 ms.
    for (int i = 0; i < m_bar->count(); ++i) {
        auto* close = m_bar->tabButton(i, QTabBar::ButtonPosition(closeSide()));
        auto* fade = close ? qobject_cast<QGraphicsOpacityEffect*>(close->graphicsEffect()) : nullptr;
        if (!fade)
            continue;
        const double target = (i == m_bar->currentIndex() || i == m_hovered) ? 1.0 : 0.0;
        close->setProperty("browserTabCloseShown", target > 0.5);
        if (qFuzzyCompare(fade->opacity() + 1.0, target + 1.0))
            continue;
        auto* animation = new QPropertyAnimation(fade, "opacity", fade);
        animation->setDuration(150);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void BrowserTabStrip::refreshLook()
{
    // Chips 96 to 190 wide with 3 px top corners; the active one filled and outlined, another
    // washed only while the pointer is over it.
    // The strip, like the toolbar above it, stands on the first surface colour over a hairline.
    const AppThemeData theme = AppTheme::installed();
    m_bar->parentWidget()->setStyleSheet(QStringLiteral("#browser_tab_strip { background: %1; border-bottom: 1px solid %2; }")
                                             .arg(QColor::fromRgb(AppColors::surface1(theme.brightness)).name(),
                                                  QColor::fromRgb(AppColors::border(theme.brightness)).name()));
    // The chips' fills, outlines and label colours are the strip's own, eased between states;
    // the style sheet gives their size and the labels' weight.
    m_bar->setStyleSheet(QStringLiteral("QTabBar#browser_tab_bar::tab { min-width: 96px; max-width: 190px; height: 30px; margin-right: 2px;"
                                        " margin-top: 6px; padding: 0 8px 0 12px; border: 1px solid transparent; border-bottom: none;"
                                        " background: transparent; color: transparent; font-weight: 500; }"
                                        "QTabBar#browser_tab_bar::tab:selected { font-weight: 600; }"));
    refreshChips(true);
}

bool BrowserTabStrip::eventFilter(QObject* watched, QEvent* event)
{
    // A live change of the reading order mirrors the chips but leaves their close controls where
    // they were: laying the tabs out again takes the controls along.
    if (watched == m_bar && event->type() == QEvent::LayoutDirectionChange)
        QTimer::singleShot(0, m_bar, [bar = QPointer<QTabBar>(m_bar)] {
            if (bar)
                bar->setElideMode(bar->elideMode());
        });
    if (watched == m_bar && (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave)) {
        const int hovered =
            event->type() == QEvent::Leave ? -1 : m_bar->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (hovered != m_hovered) {
            m_hovered = hovered;
            refreshCloses();
            refreshChips(false);
        }
    }
    if (watched == m_bar && event->type() == QEvent::Paint) {
        // The fills under what the bar draws, the labels over it.
        paintChips();
        static_cast<QObject*>(m_bar)->event(event);
        paintLabels();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarvo

#include "features/browser/presentation/browser_screen/browser_tab_strip.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/button_text.h"
#include "features/browser/domain/entities/browser_tabs.h"
#include "features/browser/presentation/browser_screen/browser_tool_button.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

namespace tarvo {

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
    const QPalette p = m_host->palette();
    QColor hover = p.color(QPalette::WindowText);
    hover.setAlphaF(0.06f);
    QColor border = p.color(QPalette::WindowText);
    border.setAlphaF(0.12f);
    QColor muted = p.color(QPalette::WindowText);
    muted.setAlphaF(0.7f);
    // The strip, like the toolbar above it, stands on the first surface colour over a hairline.
    const AppThemeData theme = AppTheme::installed();
    m_bar->parentWidget()->setStyleSheet(QStringLiteral("#browser_tab_strip { background: %1; border-bottom: 1px solid %2; }")
                                             .arg(QColor::fromRgb(AppColors::surface1(theme.brightness)).name(),
                                                  QColor::fromRgb(AppColors::border(theme.brightness)).name()));
    m_bar->setStyleSheet(QStringLiteral("QTabBar#browser_tab_bar::tab { min-width: 96px; max-width: 190px; height: 30px; margin-right: 2px;"
                                           " margin-top: 6px; padding: 0 8px 0 12px; border: 1px solid transparent; border-bottom: none;"
                                           " border-top-left-radius: 3px; border-top-right-radius: 3px; background: transparent;"
                                           " color: %1; font-weight: 500; }"
                                           "QTabBar#browser_tab_bar::tab:hover:!selected { background: %2; }"
                                           "QTabBar#browser_tab_bar::tab:selected { background: %3; border-color: %4; color: %5;"
                                           " font-weight: 600; }")
                               .arg(muted.name(QColor::HexArgb), hover.name(QColor::HexArgb), p.color(QPalette::Base).name(),
                                    border.name(QColor::HexArgb), p.color(QPalette::WindowText).name()));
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
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarvo

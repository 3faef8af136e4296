// How the browser screen shows its state: the toolbar's buttons and shield, the address, the load's
// progress and error, the media pill, the tab chips and what the detected page changes.
#include "features/browser/presentation/browser_screen/browser_screen.h"

#include "core/l10n/l10n.h"
#include "core/services/app_web_view_controller.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "features/browser/domain/address_bar.h"
#include "features/browser/domain/security_indicators.h"
#include "features/browser/presentation/browser_screen/browser_addresses.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/providers/browser_tab_providers.h"
#include "features/browser/data/browser_data_providers.h"

#include "features/browser/presentation/browser_screen/browser_address_prefix.h"
#include "features/browser/presentation/browser_screen/browser_tab_strip.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

namespace tarvo {

void BrowserScreen::refreshProgressLook()
{
    // An accent bar on a faint track of the same colour, running to and fro until a share is known.
    const QColor accent = palette().color(QPalette::Highlight);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 1px; background: rgba(%1, %2, %3, 20); }"
                                             "QProgressBar::chunk { border-radius: 1px; background: %4; }")
                                  .arg(accent.red())
                                  .arg(accent.green())
                                  .arg(accent.blue())
                                  .arg(accent.name()));
}

void BrowserScreen::refreshErrorLook()
{
    // The theme's error container, its ink for the icon and the words.
    const AppColorScheme& scheme = AppTheme::installed().scheme;
    const QColor fill = QColor::fromRgba(scheme.errorContainer ? scheme.errorContainer : scheme.error);
    const QColor ink = QColor::fromRgba(scheme.errorContainer ? scheme.onErrorContainer : scheme.onError);
    m_error->setStyleSheet(QStringLiteral("#browser_load_error { background: %1; } #browser_load_error QLabel { color: %2; } "
                                          "#browser_load_error QPushButton { color: %2; background: transparent; border: none; }")
                               .arg(fill.name(QColor::HexArgb), ink.name(QColor::HexArgb)));
    if (auto* icon = m_error->findChild<QLabel*>(QStringLiteral("browser_load_error_icon")))
        icon->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), ink, 16).pixmap(16, 16));
}

void BrowserScreen::refreshToolbarLook()
{
    // The row stands on the first surface colour with a thin line below it.
    const AppThemeData theme = AppTheme::installed();
    if (auto* bar = findChild<QWidget*>(QStringLiteral("browser_toolbar")))
        bar->setStyleSheet(QStringLiteral("#browser_toolbar { background: %1; border-bottom: 1px solid %2; }")
                               .arg(QColor::fromRgb(AppColors::surface1(theme.brightness)).name(),
                                    QColor::fromRgb(AppColors::border(theme.brightness)).name()));
}

void BrowserScreen::showAddress(const QString& url)
{
    if (!m_address->hasFocus())
        m_address->setText(shownAddress(url));
}

void BrowserScreen::refreshToolbar()
{
    const std::optional<BrowserTab> active = m_tabs.activeTab();
    AppWebViewController* controller = active ? m_controllers.value(active->id) : nullptr;
    const bool hasPage = active && !shownAddress(active->url).isEmpty();
    m_back->setEnabled(controller && controller->canGoBack());
    m_forward->setEnabled(controller && controller->canGoForward());
    m_reload->setEnabled(hasPage);
    const QColor ink = palette().color(QPalette::WindowText);
    m_reload->setIcon(AppIcon::icon(m_loading ? QStringLiteral("close_rounded") : QStringLiteral("refresh"), ink, 20));
    m_reload->setToolTip(l10n(m_loading ? QStringLiteral("browser.stop") : QStringLiteral("browser.refresh")));
    m_reload->setAccessibleName(m_reload->toolTip());
    // The bookmark stands for the committed page, not an address still loading.
    const std::optional<QString> committed = m_container.read(browserPageUrlProvider).value();
    const bool hasCommitted = committed && !shownAddress(*committed).isEmpty();
    const bool bookmarked = hasCommitted && m_container.read(browserBookmarkServiceProvider).isBookmarked(committed->trimmed());
    m_star->setEnabled(hasCommitted);
    m_star->setToolTip(l10n(bookmarked ? QStringLiteral("browser.removeBookmark") : QStringLiteral("browser.addBookmark")));
    m_star->setAccessibleName(m_star->toolTip());
    m_star->setIcon(AppIcon::icon(bookmarked ? QStringLiteral("bookmark") : QStringLiteral("bookmark_border"),
                                  bookmarked ? palette().color(QPalette::Link) : ink, 20));
    // The shield, like the bookmark, judges the committed page: an address still loading has not
    // shown whether it is reached securely. A local page over plain HTTP is not called insecure:
    // it never leaves the machine.
    const SecurityShield shield = hasCommitted ? securityShieldFor(committed->trimmed()) : SecurityShield::none;
    m_shield->setVisible(shield != SecurityShield::none);
    m_shield->setToolTip(shield == SecurityShield::none ? QString() : l10n(securityShieldTooltipKey(shield)));
    // A green shield with a check, or an orange one with a question mark for plain HTTP.
    m_shield->setPixmap(AppIcon::icon(shield == SecurityShield::insecure ? QStringLiteral("shield_question") : QStringLiteral("verified_user"),
                                      shield == SecurityShield::insecure ? QColor(0xF5, 0x7C, 0x00) : QColor(0x15, 0x80, 0x3D), 18)
                            .pixmap(18, 18));
    m_openExternal->setEnabled(hasCommitted && externalBrowserPageUri(*committed).has_value());
    // The strip says the page could not be loaded; the engine's own description stays in the log.
    m_error->setVisible(m_loadError.has_value());
    if (m_loadError)
        m_errorText->setText(l10n(QStringLiteral("browser.errorLoading")));
}

void BrowserScreen::refreshSniffPill()
{
    const int count = int(m_container.read(unifiedMediaProvider).shownEntries().size());
    m_sniffPill->setVisible(count >= 1);
    if (count < 1)
        return;
    QFont bold = m_sniffPill->font();
    bold.setBold(true);
    m_sniffPill->setFont(bold);
    // A pill in the download action's colour, its icon and count on it.
    const QColor action = palette().color(QPalette::Highlight);
    const QColor onAction = palette().color(QPalette::HighlightedText);
    m_sniffPill->setStyleSheet(QStringLiteral("QToolButton#browser_media_sniff { background: %1; color: %2; border: none;"
                                              " border-radius: 14px; padding: 3px 10px; }")
                                   .arg(action.name(), onAction.name()));
    m_sniffPill->setIcon(AppIcon::icon(QStringLiteral("download"), onAction, 18));
    m_sniffPill->setText(QString::number(count));
    m_sniffPill->setAccessibleName(l10n(QStringLiteral("browser.mediaSniffTitle")) + u' ' + QString::number(count));
}

void BrowserScreen::rebuildTabBar()
{
    m_tabStrip->rebuild();
    // The list's page entry takes the active tab's title.
    m_container.read(unifiedMediaProvider).recompute();
}

void BrowserScreen::setVideoDetection(std::optional<VideoUrlDetection> detection)
{
    const bool changed = detection != m_videoDetection;
    const bool wasVideo = m_videoDetection && m_videoDetection->isMediaPage;
    m_videoDetection = std::move(detection);
    if (!changed)
        return;
    // The camera pulses once each time a video comes to be detected.
    m_prefix->setVideo(m_videoDetection && m_videoDetection->isMediaPage);
    if (m_built && !wasVideo && m_videoDetection && m_videoDetection->isMediaPage)
        m_prefix->pulse();
    m_sessionHealth->setDetection(m_videoDetection);
    m_prefix->refresh();
}

} // namespace tarvo

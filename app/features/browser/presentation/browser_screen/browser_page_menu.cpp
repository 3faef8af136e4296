#include "features/browser/presentation/browser_screen/browser_page_menu.h"

#include "core/config/brand_look.h"
#include "core/desktop/clipboard_service.h"
#include "core/desktop/window_compositing.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "features/browser/domain/video_url_detector.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidgetAction>

#include <algorithm>

namespace tarvo {

namespace {

// A page-menu row that ends in a shortcut hint on a faint chip: the menu's own rows can only set
// the hint as plain text. A click or Enter triggers the row's action like any other entry.
class BrowserMenuHintRow : public QWidget {
public:
    BrowserMenuHintRow(QAction* action, const QIcon& icon, const QString& label, const QString& hint, const QColor& ink, QWidget* parent)
        : QWidget(parent), m_action(action)
    {
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(38);
        auto* row = new QHBoxLayout(this);
        // Icon and label in line with the menu's other rows.
        row->setContentsMargins(4, 0, 16, 0);
        row->setSpacing(12);
        auto* mark = new QLabel(this);
        mark->setPixmap(icon.pixmap(16, 16));
        mark->setFixedSize(16, 16);
        row->addWidget(mark);
        auto* text = new QLabel(label, this);
        text->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 16px; background: transparent; }").arg(ink.name()));
        row->addWidget(text, 1);
        auto* chip = new QLabel(hint, this);
        chip->setObjectName(QStringLiteral("browser_menu_shortcut_hint"));
        QColor faint = QColor::fromRgba(AppTheme::installed().scheme.onSurface);
        faint.setAlphaF(0.08f);
        chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; padding: 1px 6px; font-size: 12px; color: %2; }")
                                .arg(faint.name(QColor::HexArgb), ink.name()));
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action->trigger();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse())
            return;
        QPainter p(this);
        QColor wash = QColor::fromRgba(AppTheme::installed().scheme.onSurface);
        wash.setAlphaF(0.08f);
        p.fillRect(rect(), wash);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QPointer<QAction> m_action;
};

// The page menu. Where the desktop composites, the menu's window is clear around its panel and
// paints the panel's shadow there itself, as a raised surface casts it (the window system draws
// none around a popup of ours); elsewhere the panel fills the window, its edge drawn instead.
class BrowserPageMenu : public QMenu {
public:
    BrowserPageMenu(bool shadowed, int radius, QWidget* parent) : QMenu(parent), m_shadowed(shadowed), m_radius(radius)
    {
        if (!m_shadowed)
            return;
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    QMargins shadowMargins() const { return m_shadowed ? kShadow : QMargins(); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (m_shadowed) {
            // Rings widening from the panel, each as faint as the next: where they overlap, near
            // the panel, the shade is deepest. They reach lower than they are wide, the light
            // coming from above.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 11));
            const QRectF panel = QRectF(rect()).marginsRemoved(QMarginsF(kShadow));
            QPainterPath inner;
            inner.addRoundedRect(panel, m_radius, m_radius);
            for (int spread = kShadow.left(); spread >= 1; --spread) {
                QPainterPath ring;
                ring.addRoundedRect(panel.adjusted(-spread, -spread + 2, spread, spread + 2), m_radius + spread, m_radius + spread);
                painter.drawPath(ring.subtracted(inner));
            }
        }
        QMenu::paintEvent(event);
    }

private:
    static constexpr QMargins kShadow{8, 6, 8, 10};
    bool m_shadowed;
    int m_radius;
};

} // namespace

QMenu* buildBrowserPageMenu(QWidget* parent, QWidget* owner, const QString& address, BrowserPageMenuActions actions)
{
    return buildBrowserPageMenu(parent, owner, address, std::move(actions), windowSystemComposites());
}

QMenu* buildBrowserPageMenu(QWidget* parent, QWidget* owner, const QString& address, BrowserPageMenuActions actions, bool shadowed)
{
    const int radius = std::min(currentBrandLook().screens.cardRadius, 16);
    auto* menu = new BrowserPageMenu(shadowed, radius, parent);
    menu->setObjectName(QStringLiteral("browser_context_menu"));
    menu->setMinimumWidth(200 + menu->shadowMargins().left() + menu->shadowMargins().right());
    // Icons in the on-surface colour at 60 %, labels of 16 px in the on-surface variant.
    const AppColorScheme scheme = AppTheme::installed().scheme;
    QColor ink = QColor::fromRgba(scheme.onSurface);
    ink.setAlphaF(0.6f);
    QPointer<QWidget> self(owner);
    // Rows 38 high with a 16 px icon, on the raised surface with the brand's corners; around it,
    // the room of its shadow, or, with no room for one, a fine edge.
    const QMargins room = menu->shadowMargins();
    const QString edge = shadowed ? QStringLiteral("margin: %1px %2px %3px %4px; border: none;")
                                        .arg(room.top()).arg(room.right()).arg(room.bottom()).arg(room.left())
                                  : QStringLiteral("border: 1px solid %1;").arg(QColor::fromRgba(scheme.outlineVariant).name());
    menu->setStyleSheet(QStringLiteral("QMenu { padding: 4px 0; border-radius: %1px; background: %2; color: %3; font-size: 16px; %4 }"
                                       "QMenu::item { min-height: 38px; padding: 0 16px 0 12px; }"
                                       "QMenu::separator { height: 1px; margin: 2px 0; background: palette(mid); }")
                            .arg(radius)
                            .arg(QColor::fromRgba(scheme.surfaceContainerHigh ? scheme.surfaceContainerHigh : scheme.surface).name(),
                                 QColor::fromRgba(scheme.onSurfaceVariant ? scheme.onSurfaceVariant : scheme.onSurface).name(),
                                 edge));
    // The page's own address tells, also while a video page is still coming in and the toolbar's
    // detection waits for it to finish.
    if (VideoUrlDetector::detect(address).isMediaPage) {
        QAction* download = menu->addAction(AppIcon::icon(QStringLiteral("download"), owner->palette().color(QPalette::Link), 16),
                                            l10n(QStringLiteral("browserMenu.downloadVideo")));
        download->setObjectName(QStringLiteral("browser_menu_download_video"));
        QFont bold = download->font();
        bold.setBold(true);
        bold.setPixelSize(16);
        download->setFont(bold);
        QObject::connect(download, &QAction::triggered, owner, [self, downloadVideo = actions.downloadVideo] {
            if (self && downloadVideo)
                downloadVideo();
        });
        menu->addSeparator();
    }
    // "⌘C" is a hint only: the menu binds no key.
    const QIcon copyIcon = AppIcon::icon(QStringLiteral("content_copy"), ink, 16);
    auto* copy = new QWidgetAction(menu);
    copy->setIcon(copyIcon);
    copy->setText(l10n(QStringLiteral("browserMenu.copyLink")));
    copy->setObjectName(QStringLiteral("browser_menu_copy_link"));
    copy->setDefaultWidget(new BrowserMenuHintRow(copy, copyIcon, copy->text(), QStringLiteral("⌘C"),
                                                  QColor::fromRgba(scheme.onSurfaceVariant ? scheme.onSurfaceVariant : scheme.onSurface), menu));
    menu->addAction(copy);
    // A row of its own closes the menu itself once chosen.
    QObject::connect(copy, &QAction::triggered, menu, &QMenu::close);
    QObject::connect(copy, &QAction::triggered, owner, [self, address] {
        QCoro::connect(ClipboardService::setText(address), self.data(), [](bool) {});
        if (self)
            AppSnackBar::info(self, l10n(QStringLiteral("browserMenu.linkCopied")), std::nullopt, 2000);
    });
    QAction* external = menu->addAction(AppIcon::icon(QStringLiteral("open_in_browser"), ink, 16),
                                        l10n(QStringLiteral("browserMenu.openExternal")));
    external->setObjectName(QStringLiteral("browser_menu_open_external"));
    QObject::connect(external, &QAction::triggered, owner, [self, address, openExternal = actions.openExternal] {
        if (self && openExternal)
            openExternal(address);
    });
    return menu;
}

void popUpBrowserPageMenu(QMenu* menu, const QPoint& at, const QRect& within)
{
    const auto* page = dynamic_cast<BrowserPageMenu*>(menu);
    const QMargins room = page ? page->shadowMargins() : QMargins();
    // The panel, not the shadow around it, opens at the pointer and stays inside `within`.
    const QSize panel = menu->sizeHint().shrunkBy(room);
    QPoint origin = at;
    origin.setX(std::max(within.left(), std::min(origin.x(), within.right() + 1 - panel.width())));
    origin.setY(std::max(within.top(), std::min(origin.y(), within.bottom() + 1 - panel.height())));
    menu->popup(origin - QPoint(room.left(), room.top()));
}

} // namespace tarvo

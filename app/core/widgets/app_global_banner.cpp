/*
 * Shows the application's status banners as a column of rows, one widget for each banner id. An
 * update sorts the banners by priority, finds the rows already there by object name and hands them
 * the new content, builds the rows that are new and retires the rest. A row rebuilds its icon,
 * message and button from the banner it is given, and keeps a copy so that it can do so again when
 * the palette changes. Row colours come from one static function that reads the installed theme.
 * New rows are announced to assistive technology last, once the column is laid out and visible.
 */
#include "core/widgets/app_global_banner.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/reader_names.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

// Has no Q_OBJECT, so the stack looks rows up as plain QWidgets by object name and casts them.
class BannerRow : public QWidget {
public:
    BannerRow(const AppGlobalBanner& banner, QWidget* parent) : QWidget(parent)
    {
        // This name is the key setBanners searches by: the id "offline" gives
        // "app-global-banner-offline".
        setObjectName(QStringLiteral("app-global-banner-") + banner.id);
        setMinimumHeight(40);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(0);
        // Comes last because apply fills the layout installed above.
        apply(banner);
    }

    // The row keeps its place (and its identity for assistive technology) under its id; what it
    // says, its tone and its action always follow the latest banner given under that id.
    void apply(const AppGlobalBanner& banner)
    {
        // False on the first call, made from the constructor: a new row is announced as an alert
        // instead, and a repeated message stays silent.
        const bool changed = m_applied && m_message != banner.message;
        m_applied = true;
        // Kept for changeEvent, which passes this same member back in; the copy is then a
        // self-assignment and the values read below stay as they were.
        m_banner = banner;
        m_message = banner.message;
        setAccessibleName(banner.message);
        // Set before the parts are built, because the icon, the message and the button each take
        // m_foreground into themselves.
        std::tie(m_background, m_foreground) = AppGlobalStatusBannerStack::colorsFor(banner.tone);
        QLayout* row = layout();
        // Taking an item out of the layout does not delete its widget, which is still a child of
        // the row. Spacers have no widget and go with their item.
        while (QLayoutItem* item = row->takeAt(0)) {
            // Later: the action being pressed may be what changed the banner. Until then the old
            // parts are hidden and nameless, so that nothing finds them.
            if (QWidget* widget = item->widget()) {
                widget->setObjectName(QString());
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        // Holds because the constructor installs a QHBoxLayout; QLayout itself has no spacing or
        // stretch calls.
        auto* line = static_cast<QHBoxLayout*>(row);
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("banner-icon"));
        hideFromReaders(icon);
        icon->setPixmap(AppIcon::icon(banner.icon, QColor::fromRgba(m_foreground), 18).pixmap(18, 18));
        icon->setFixedSize(18, 18);
        line->addWidget(icon);
        line->addSpacing(8);
        auto* message = new SpacedLabel(banner.message, 1.5, this);
        message->setObjectName(QStringLiteral("banner-message"));
        QFont f = font();
        f.setPixelSize(16);
        f.setWeight(QFont::Normal);
        message->setFont(f);
        message->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(m_foreground)));
        // The stretch gives the message all the spare width and pushes the button to the far end.
        line->addWidget(message, 1);
        // The callback decides whether there is a button: an actionLabel without one shows
        // nothing.
        if (banner.onAction) {
            line->addSpacing(8);
            auto* button = new QPushButton(banner.actionLabel, this);
            button->setObjectName(QStringLiteral("banner-action"));
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                                 "font-weight: 600; font-size: 16px; min-height: 32px; min-width: 0; "
                                                 "padding: 4px 12px; } QPushButton:hover { background: %2; }")
                                      .arg(AppColors::css(m_foreground), AppColors::css(AppColors::withOpacity(m_foreground, 0.08))));
            // The connection holds its own copy, so a press that replaces m_banner halfway does
            // not destroy the function being run.
            const std::function<void()> callback = banner.onAction;
            connect(button, &QPushButton::clicked, this, [callback] { callback(); });
            line->addWidget(button);
        }
        // The background is painted from m_background in paintEvent, so a new tone needs a
        // repaint.
        update();
        // A live region: a new banner and a changed message are announced.
        if (changed) {
            QAccessibleEvent event(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }

    void announce()
    {
        QAccessibleEvent event(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }

protected:
    // A theme switch installs a new application palette: the banner takes its tone's colours in
    // the new theme.
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        // m_recolouring stops a palette change raised while apply builds the new parts from
        // starting another rebuild.
        if (event->type() != QEvent::PaletteChange || !m_applied || m_recolouring)
            return;
        const auto [background, foreground] = AppGlobalStatusBannerStack::colorsFor(m_banner.tone);
        // A palette change that leaves this tone's colours alone keeps the present widgets.
        if (background == m_background && foreground == m_foreground)
            return;
        m_recolouring = true;
        apply(m_banner);
        m_recolouring = false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Fills the whole row first, then lays a one-pixel line along its top edge, which sets
        // stacked banners apart.
        p.fillRect(rect(), QColor::fromRgba(m_background));
        p.fillRect(QRect(0, 0, width(), 1), QColor::fromRgba(AppColors::withOpacity(m_foreground, 0.28)));
    }

private:
    QRgb m_background = 0;
    QRgb m_foreground = 0;
    // The message last applied, compared in apply to tell whether the change has to be announced.
    QString m_message;
    AppGlobalBanner m_banner;
    bool m_applied = false;
    bool m_recolouring = false;
};

} // namespace

AppGlobalStatusBannerStack::AppGlobalStatusBannerStack(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-global-status-banner-stack"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Maximum keeps the stack from growing taller than its rows need.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setVisible(false);
}

std::pair<QRgb, QRgb> AppGlobalStatusBannerStack::colorsFor(AppGlobalBannerTone tone)
{
    const AppThemeData theme = AppTheme::installed();
    if (tone == AppGlobalBannerTone::error)
        return {theme.scheme.errorContainer, theme.scheme.onErrorContainer};
    const bool dark = theme.brightness == Brightness::dark;
    return {AppColors::statusWaitingForNetworkContainer(theme.brightness), dark ? 0xFFFCD34D : 0xFF92400E};
}

void AppGlobalStatusBannerStack::setBanners(const std::vector<AppGlobalBanner>& banners)
{
    m_banners = banners;
    // Stable, so banners of equal priority keep the order they were given: advisory A, blocking B,
    // advisory C becomes A, C, B.
    std::stable_sort(m_banners.begin(), m_banners.end(), [](const AppGlobalBanner& a, const AppGlobalBanner& b) {
        return static_cast<int>(a.priority) < static_cast<int>(b.priority);
    });
    // Rows of banners still shown keep their widgets, taking what the banner says now; only new
    // ones are built.
    QLayout* column = layout();
    // Holds old and new rows in display order, while added holds just those to announce.
    std::vector<QWidget*> keep;
    std::vector<BannerRow*> added;
    for (const AppGlobalBanner& banner : std::as_const(m_banners)) {
        auto* existing = static_cast<BannerRow*>(
            findChild<QWidget*>(QStringLiteral("app-global-banner-") + banner.id, Qt::FindDirectChildrenOnly));
        if (existing) {
            existing->apply(banner);
            keep.push_back(existing);
        } else {
            added.push_back(new BannerRow(banner, this));
            keep.push_back(added.back());
        }
    }
    // Deletes the layout's items, not the rows; the column is refilled below because the order may
    // have changed.
    while (QLayoutItem* item = column->takeAt(0))
        delete item;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (std::find(keep.begin(), keep.end(), child) == keep.end()) {
            // A banner given again before the old row is gone gets a new row.
            child->setObjectName(QString());
            // Hidden at once, since the widget lives on until the event loop deletes it.
            child->hide();
            child->deleteLater();
        }
    for (QWidget* row : keep)
        column->addWidget(row);
    setVisible(!m_banners.empty());
    updateGeometry();
    for (BannerRow* row : added)
        row->announce();
}

QStringList AppGlobalStatusBannerStack::shownIds() const
{
    // Read from the sorted list rather than the child widgets, so rows waiting for deletion do not
    // appear.
    QStringList ids;
    for (const AppGlobalBanner& banner : std::as_const(m_banners))
        ids << banner.id;
    return ids;
}

} // namespace tarvo

#include "core/widgets/app_global_banner.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

class BannerRow : public QWidget {
public:
    BannerRow(const AppGlobalBanner& banner, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("app-global-banner-") + banner.id);
        setAccessibleName(banner.message);
        std::tie(m_background, m_foreground) = AppGlobalStatusBannerStack::colorsFor(banner.tone);
        setMinimumHeight(40);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(0);
        auto* icon = new QLabel(this);
        icon->setPixmap(AppIcon::icon(banner.icon, QColor::fromRgba(m_foreground), 18).pixmap(18, 18));
        icon->setFixedSize(18, 18);
        row->addWidget(icon);
        row->addSpacing(8);
        auto* message = new QLabel(banner.message, this);
        message->setObjectName(QStringLiteral("banner-message"));
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        QFont f = font();
        f.setPixelSize(16);
        f.setWeight(QFont::Normal);
        message->setFont(f);
        message->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(m_foreground)));
        row->addWidget(message, 1);
        if (banner.onAction) {
            row->addSpacing(8);
            auto* button = new QPushButton(banner.actionLabel, this);
            button->setObjectName(QStringLiteral("banner-action"));
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                                 "font-weight: 600; font-size: 16px; min-height: 24px; min-width: 0; "
                                                 "padding: 4px 12px; } QPushButton:hover { background: %2; }")
                                      .arg(AppColors::css(m_foreground), AppColors::css(AppColors::withOpacity(m_foreground, 0.08))));
            const std::function<void()> callback = banner.onAction;
            connect(button, &QPushButton::clicked, this, [callback] { callback(); });
            row->addWidget(button);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(m_background));
        p.fillRect(QRect(0, 0, width(), 1), QColor::fromRgba(AppColors::withOpacity(m_foreground, 0.28)));
    }

private:
    QRgb m_background = 0;
    QRgb m_foreground = 0;
};

} // namespace

AppGlobalStatusBannerStack::AppGlobalStatusBannerStack(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-global-status-banner-stack"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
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
    std::stable_sort(m_banners.begin(), m_banners.end(), [](const AppGlobalBanner& a, const AppGlobalBanner& b) {
        return static_cast<int>(a.priority) < static_cast<int>(b.priority);
    });
    // Rows of banners still shown keep their widgets; only new ones are built.
    QLayout* column = layout();
    std::vector<QWidget*> keep;
    for (const AppGlobalBanner& banner : std::as_const(m_banners)) {
        auto* existing = findChild<QWidget*>(QStringLiteral("app-global-banner-") + banner.id, Qt::FindDirectChildrenOnly);
        keep.push_back(existing ? existing : new BannerRow(banner, this));
    }
    while (QLayoutItem* item = column->takeAt(0))
        delete item;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (std::find(keep.begin(), keep.end(), child) == keep.end())
            child->deleteLater();
    for (QWidget* row : keep)
        column->addWidget(row);
    setVisible(!m_banners.empty());
    updateGeometry();
}

QStringList AppGlobalStatusBannerStack::shownIds() const
{
    QStringList ids;
    for (const AppGlobalBanner& banner : std::as_const(m_banners))
        ids << banner.id;
    return ids;
}

} // namespace tarvo

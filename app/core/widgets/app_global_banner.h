#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace tarvo {

enum class AppGlobalBannerTone { warning, error };
// Stacked in this order from the top down: a blocking banner lies lowest.
enum class AppGlobalBannerPriority { advisory, connectivity, blocking };

struct AppGlobalBanner {
    QString id;
    QString icon;
    QString message;
    AppGlobalBannerTone tone = AppGlobalBannerTone::warning;
    AppGlobalBannerPriority priority = AppGlobalBannerPriority::advisory;
    QString actionLabel;
    std::function<void()> onAction;
};

// The application-wide status banners along the window's bottom edge, sorted by priority; takes no
// space when empty.
class AppGlobalStatusBannerStack : public QWidget {
    Q_OBJECT
public:
    explicit AppGlobalStatusBannerStack(QWidget* parent = nullptr);

    void setBanners(const std::vector<AppGlobalBanner>& banners);
    // The ids in the order shown, top first.
    QStringList shownIds() const;
    // Background and foreground of a banner of the tone in the installed theme.
    static std::pair<QRgb, QRgb> colorsFor(AppGlobalBannerTone tone);

private:
    std::vector<AppGlobalBanner> m_banners;
};

} // namespace tarvo

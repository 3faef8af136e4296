#pragma once

#include "core/network/backend_records.h"
#include "core/network/backend_service.h"
#include "core/services/remote_config_service.h"
#include "core/update/auto_update_notifier.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVariantAnimation;

namespace tarvo {

class ElidedLabel;
class PreferencesStore;

// ---- pure rules of the two banners

// The first https link of an announcement's text, without trailing punctuation; none when the
// text holds no https link with a host.
std::optional<QUrl> announcementLink(const QString& content);
// The title key of the update banner for a status.
QString updateBannerTitleKey(UpdateStatus status, bool mandatory);
// The line under the title: progress with sizes, the failure, or the release notes of the UI
// language; none when there is nothing to say.
std::optional<QString> updateBannerSubtitle(const UpdateState& state, const UpdateCheckResponse& offer,
                                            const QString& languageCode);

// Where the banners reach outside themselves. Every callback may be left empty.
struct HomeBannerServices {
    // Usage events ("update_banner_visible", "update_banner_dismissed"); failures are ignored.
    std::function<void(const QString& event, const QVariantMap& properties)> track;
    // The update dialog over the published offer.
    std::function<void()> showUpdateDialog;
    // Opens a link in the external browser.
    std::function<void(const QUrl& url)> openExternal;
};

// Follows an offered new version from the offer through download, verification and installation,
// between the command bar and the download list. Takes no space without an offer.
class UpdateBanner : public QFrame {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 840;

    UpdateBanner(std::shared_ptr<AppUpdateOfferHolder> offer, std::shared_ptr<AutoUpdateNotifier> updater,
                 HomeBannerServices services, QWidget* parent = nullptr);

    bool isCompact() const { return m_compact; }
    bool autoDownloadStarted() const { return m_autoDownloadStarted; }
    QLabel* titleLabel() const;
    QLabel* subtitleLabel() const;
    QPushButton* primaryAction() const { return m_primary; }
    QToolButton* dismissButton() const { return m_dismiss; }
    QProgressBar* progressBar() const { return m_progress; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    void arrange();
    void startDownload(const QString& source);
    void onPrimary();
    void dismiss();

    std::shared_ptr<AppUpdateOfferHolder> m_offer;
    std::shared_ptr<AutoUpdateNotifier> m_updater;
    HomeBannerServices m_services;
    bool m_autoDownloadStarted = false;
    std::optional<QString> m_trackedVersion;
    bool m_compact = false;
    QGridLayout* m_grid = nullptr;
    QLabel* m_icon = nullptr;
    ElidedLabel* m_title = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    QPushButton* m_primary = nullptr;
    QToolButton* m_dismiss = nullptr;
    QProgressBar* m_progress = nullptr;
};

// The first current announcement of the maker's backend; dismissing it brings the next forward.
class AnnouncementBanner : public QFrame {
    Q_OBJECT
public:
    AnnouncementBanner(std::shared_ptr<AnnouncementsHolder> announcements, std::shared_ptr<DismissedAnnouncementIds> dismissed,
                       std::shared_ptr<PreferencesStore> preferences, HomeBannerServices services,
                       QWidget* parent = nullptr);

    const std::optional<AnnouncementResponse>& shown() const { return m_shown; }
    QPushButton* linkButton() const { return m_link; }
    QToolButton* dismissButton() const { return m_dismiss; }
    // The whole announcement in a dialog (a click on the row).
    void showFullAnnouncement();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    void dismiss();

    std::shared_ptr<AnnouncementsHolder> m_announcements;
    std::shared_ptr<DismissedAnnouncementIds> m_dismissed;
    std::shared_ptr<PreferencesStore> m_preferences;
    HomeBannerServices m_services;
    std::optional<AnnouncementResponse> m_shown;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    ElidedLabel* m_content = nullptr;
    QPushButton* m_link = nullptr;
    QToolButton* m_dismiss = nullptr;
};

// Holds one banner in the home column and eases its own height to the banner's over 200 ms, so
// that a banner appearing, changing size or going away moves what stands under it smoothly. A
// banner leaves its content at once; only the room it takes moves. A hidden banner, once the room
// has closed, hides its holder too and takes no space.
class BannerSizeHost : public QWidget {
public:
    explicit BannerSizeHost(QWidget* parent = nullptr);
    // Takes the banner, made as a child of this room (a banner shows itself while it is made).
    void hold(QWidget* banner);
    QWidget* banner() const { return m_banner; }
    bool easing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    int naturalHeight() const;
    void settle(int height);

    QWidget* m_banner = nullptr;
    QVariantAnimation* m_ease;
};

} // namespace tarvo

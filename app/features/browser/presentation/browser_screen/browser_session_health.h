#pragma once

#include "core/providers/provider_container.h"
#include "features/browser/domain/cookie_inspector_service.h"
#include "features/browser/domain/video_url_detector.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace tarvo {

// The sign-in session of the detected page's platform: a small dot in the toolbar that opens the
// sign-ins, and a banner above the page while the session is about to expire, with a sign-in again.
class BrowserSessionHealth : public QObject {
    Q_OBJECT
public:
    struct Screen {
        // The sign-ins screen, opened from the dot.
        std::function<void()> openSignIns;
        // A sign-in dialog lies over the browser while it is open.
        std::function<void(bool showing)> setShowingDialog;
    };

    BrowserSessionHealth(ProviderContainer& container, QWidget* host, Screen screen);

    QToolButton* buildDot(QWidget* bar);
    QWidget* buildBanner();
    // The detected page changed: its platform's session is read again (none without a platform).
    void setDetection(std::optional<VideoUrlDetection> detection);

    std::optional<CookieSessionSummary> summary() const { return m_session; }
    QToolButton* dot() const { return m_dot; }
    QWidget* banner() const { return m_banner; }

Q_SIGNALS:
    void changed();

private:
    void refresh();
    void show();

    ProviderContainer& m_container;
    QWidget* m_host;
    Screen m_screen;
    std::optional<VideoUrlDetection> m_detection;
    QToolButton* m_dot = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_relogin = nullptr;
    std::optional<CookieSessionSummary> m_session;
    quint64 m_generation = 0;
    // Platforms whose expiry banner the user closed; not shown again while this screen lives.
    QSet<QString> m_dismissedPlatforms;
};

} // namespace tarvo

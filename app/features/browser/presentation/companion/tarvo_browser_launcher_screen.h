#pragma once

// What the browser destination shows when the companion browser is the program's browser: its
// install state and the one next step that makes sense (install, cancel, open, update, retry).
// All state lives in the install controller and the pending-address holder, so leaving and
// coming back loses nothing.

#include "core/navigation/browser_open_coordinator.h"
#include "features/browser/data/companion/tarvo_browser_install_controller.h"

#include <QPointer>
#include <QRgb>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvo {

class DestinationBar;
class ElidedLabel;

class TarvoBrowserLauncherScreen : public QWidget {
    Q_OBJECT
public:
    struct StatusPresentation {
        QString message;
        std::optional<QString> detail;
        QRgb color = 0;
        QString icon;
    };

    TarvoBrowserLauncherScreen(TarvoBrowserInstallController* controller, BrowserPendingChromiumUrlHolder* pending,
                               QWidget* parent = nullptr);

    static StatusPresentation presentationOf(const TarvoBrowserInstallState& state);
    static QString errorText(const std::optional<QString>& code);
    static QString formatBytes(qint64 bytes);

    // The card's column layout below this width.
    static constexpr int kRowWidth = 560;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void openBrowser();
    enum class ButtonLook { filled, outlined, text };
    QPushButton* addButton(const QString& text, const QString& icon, const QString& key, ButtonLook look);

    QPointer<TarvoBrowserInstallController> m_controller;
    QPointer<BrowserPendingChromiumUrlHolder> m_pending;
    DestinationBar* m_bar = nullptr;
    ElidedLabel* m_title = nullptr;
    QString m_titleText;
    QWidget* m_card = nullptr;
    QBoxLayout* m_cardLayout = nullptr;
    QLabel* m_productIcon = nullptr;
    QLabel* m_statusIcon = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_version = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_bytesRow = nullptr;
    QLabel* m_bytes = nullptr;
    QLabel* m_percent = nullptr;
    QWidget* m_actions = nullptr;
};

} // namespace tarvo

#pragma once

#include "bridge/native_bridge_failure.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace tarvo {

class FlowLayout;
class MandatoryUpdateGate;
class NativeCaptionSurfaceObserver;
class ProviderContainer;
struct WebsiteDownloadDeepLinkRequest;

// Full-window screen shown when the native library did not come up: what happened, the failure's
// text to copy, and the ways out (an optional update when one is offered, reinstall from the
// brand's site, quit). A mandatory update is the gate's to offer, not this screen's.
class NativeBridgeFailureScreen : public QWidget {
    Q_OBJECT
public:
    explicit NativeBridgeFailureScreen(NativeBridgeFailure failure, ProviderContainer* container = nullptr,
                                       QWidget* parent = nullptr);
    const NativeBridgeFailure& failure() const { return m_failure; }
    // The buttons in their order ("update", "reinstall", "quit").
    QList<QPushButton*> buttons() const;

private:
    void syncUpdateButton();

    NativeBridgeFailure m_failure;
    ProviderContainer* m_container;
    QPushButton* m_update = nullptr;
    FlowLayout* m_buttons = nullptr;
};

// What stands in place of a shell whose building failed: the failure's details in the error
// view; the failure itself goes to the error reporter as the toolkit's error hook reports it.
QWidget* shellFailureView(ProviderContainer& container, const QString& error, QWidget* parent = nullptr);

// The root view: a splash while the tools are checked, then the shell (or the tool set-up when a
// tool is missing); the native-bridge failure screen overrides everything, a database failure
// everything but that.
class TarvoApp : public QWidget {
    Q_OBJECT
public:
    enum class Screen { splash, toolSetup, shell, nativeBridgeFailure, databaseFailure };

    explicit TarvoApp(ProviderContainer& container, QWidget* parent = nullptr);
    ~TarvoApp() override;

    Screen screen() const { return m_screen; }
    QWidget* currentContent() const;
    MandatoryUpdateGate* updateGate() const { return m_gate; }
    // The one caption observer of the process: the root page, the pages pushed over it and the
    // screen shown decide whether the window's caption area is live.
    NativeCaptionSurfaceObserver& captionObserver() const { return *m_captionObserver; }
    // Offers to go on with an empty database when the root container's database failed; once the
    // user goes on, the view starts over from the splash (and the tool check, when one was asked).
    void showDatabaseFailure(const QString& error);
    // The tool check of the entry screen; runs after the first frame.
    void checkBinaries();
    // Keeps the host window's backdrop in step with the theme mode and the desktop's dark
    // preference from now on; started after the first frame (reading the settings is not free).
    void followThemeMode();

Q_SIGNALS:
    void screenChanged(tarvo::TarvoApp::Screen screen);
    // The damaged database was set aside, an empty one is open and the user went on.
    void databaseReplaced();

private:
    void setScreen(Screen screen, QWidget* content);
    void showShell();
    // The automatic yt-dlp update, when switched on, each time the shell is reached through the tool check.
    void triggerAutoUpdateIfEnabled();

    ProviderContainer& m_container;
    std::shared_ptr<NativeCaptionSurfaceObserver> m_captionObserver;
    QStackedLayout* m_stack = nullptr;
    MandatoryUpdateGate* m_gate = nullptr;
    Screen m_screen = Screen::splash;
    bool m_checked = false;
    bool m_checkAsked = false;
};

QString screenName(TarvoApp::Screen screen);

} // namespace tarvo

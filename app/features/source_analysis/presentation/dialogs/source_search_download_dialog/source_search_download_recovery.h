#pragma once

#include "core/utils/video_platform.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class QLabel;
class QPushButton;

namespace tarvo {

// What the recovery's presses ask for, and what it may offer.
struct SourcePickerRecoveryActions {
    // Signing in here (Instagram), choosing a browser to read cookies from, or trying again.
    std::function<void()> signIn;
    std::function<void(const QString& browser)> chooseBrowser;
    std::function<void()> retry;
    // The browsers found on this computer (stored value and display name), asked when the menu
    // opens; none: no browser is offered.
    std::function<QList<std::pair<QString, QString>>()> detectedBrowsers;
    bool signInOffered = false;
    bool browserChoiceOffered = false;
};

// The sign-in recovery of an author whose listing needs a signed-in browser session: what the
// platform asks, and its roads (sign in here, choose a browser, try again).
class SourcePickerRecovery : public QWidget {
public:
    SourcePickerRecovery(SourcePickerRecoveryActions actions, QWidget* parent);

    // The words for the author's platform; while a road runs, its buttons show rings and rest.
    void showState(VideoPlatform platform, bool retrying);

private:
    SourcePickerRecoveryActions m_actions;
    bool m_retrying = false;
    QLabel* m_recoveryText = nullptr;
    QLabel* m_recoveryHint = nullptr;
    QPushButton* m_signIn = nullptr;
    QPushButton* m_chooseBrowser = nullptr;
    QPushButton* m_recoveryRetry = nullptr;
};

} // namespace tarvo

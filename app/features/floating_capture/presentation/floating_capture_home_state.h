#pragma once

#include "core/utils/clock.h"
#include "features/floating_capture/domain/entities/popup_action_result.h"
#include "features/floating_capture/domain/snooze_duration.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvo {

// One link the popup offers, read from a preview's JSON form; its link is its identity.
struct PopupPreviewState {
    QString url;
    std::optional<QString> title;
    std::optional<QString> uploader;
    std::optional<QString> thumbnailUrl;
    QString platform;
    QString urlType = QStringLiteral("video");
    bool operator==(const PopupPreviewState&) const = default;

    static PopupPreviewState fromJson(const QJsonObject& json);
};

enum class PopupPhase { idle, pending, resultStarted, resultCompleted, resultFailed, resultAuthRequired };

// Where the popup's operation for one link stands.
struct CaptureItemState {
    PopupPhase phase = PopupPhase::idle;
    std::optional<PopupActionResult> actionResult;
    std::optional<QString> activeOperationId;
    std::optional<QString> activeOperationUrl;
    // The user acted on the link, or its completed result was closed by the auto-close.
    bool handled = false;
};

// The popup's state: the queue of offered links, each link's operation, the auto-close timers and
// the countdown, the popup's end of the channel "tarvo.floating_capture", and what each user
// action sends. Lives in the popup window only; the main window is reached by messages.
class FloatingCaptureHomeState : public QObject {
    Q_OBJECT
public:
    // What the state asks of its window.
    struct WindowControl {
        std::function<void()> hide;
        // Places the window again off the rectangles; completes when done, never fails.
        std::function<QCoro::Task<>(std::vector<QRectF>)> place;
    };

    static constexpr std::chrono::milliseconds kIdleClose{30000};
    static constexpr std::chrono::milliseconds kCompletedClose{8000};
    static constexpr std::chrono::milliseconds kTick{100};
    static constexpr int kQueueLimit = 5;

    FloatingCaptureHomeState(const QJsonObject& initialPreview, std::shared_ptr<Clock> clock, WindowControl window,
                             QObject* parent = nullptr);
    ~FloatingCaptureHomeState() override;

    // Installs the handler, starts the idle countdown and tells the main window it is ready.
    void connectChannel();
    // The popup's handler of calls from the main window.
    QCoro::Task<QVariant> handleCommand(const QString& method, const QVariant& argument);

    const QList<PopupPreviewState>& queue() const { return m_queue; }
    int selectedIndex() const { return m_selectedIndex; }
    const PopupPreviewState& selected() const { return m_queue.at(m_selectedIndex); }
    CaptureItemState itemState(const QString& url) const { return m_itemStates.value(url); }
    bool hasItemState(const QString& url) const { return m_itemStates.contains(url); }
    PopupPhase phase() const;
    std::optional<PopupActionResult> actionResult() const;
    bool inResultPhase() const;
    bool selectedItemOwnsOperation() const;
    bool actionLocked() const;
    bool showResultBanner() const;
    bool canAutoHide() const;
    std::optional<double> countdownProgress() const;
    bool hiddenLocally() const { return m_hiddenLocally; }
    bool menuOpen() const { return m_menuOpen; }

    // User actions (the screen's controls).
    QCoro::Task<> emitDownload();
    QCoro::Task<> emitMoreOptions();
    QCoro::Task<> emitOpenInApp();
    QCoro::Task<> emitSnooze(SnoozeDuration duration);
    QCoro::Task<> emitThumbnailClick();
    QCoro::Task<> emitDismiss();
    QCoro::Task<> emitOpenMainApp();
    QCoro::Task<> emitOpenSettings();
    QCoro::Task<> emitOpenAppFromResult();
    QCoro::Task<> emitOpenInAppFromResult();
    QCoro::Task<> emitOpenSavedFolder();
    QCoro::Task<> emitPlayFile();
    void selectQueueItem(int index);
    void onMenuActivity(bool open);
    void onHoverEnter();
    void onHoverExit();
    void onFocusActivity(bool hasFocus);

Q_SIGNALS:
    // Any change the screen shows, the countdown's ticks included.
    void stateChanged();
    // The main window switched its language: the popup shows its texts in that one from now on.
    void languageRequested(const QString& code);

private:
    CaptureItemState& selectedState();
    void appendQueuePreview(const PopupPreviewState& preview);
    void applyResult(const QVariant& argument);
    void enterPhase(PopupPhase phase, std::optional<PopupActionResult> result);
    void syncResultTimersForSelection();
    void resetIdleTimer() { scheduleIdleAutoClose(kIdleClose, true); }
    void scheduleIdleAutoClose(std::chrono::milliseconds duration, bool resetVisual);
    void scheduleResultAutoClose(std::chrono::milliseconds duration, bool resetVisual);
    void scheduleAutoClose(PopupPhase closing, std::unique_ptr<ScheduledCall>& timer, std::chrono::milliseconds duration,
                           bool resetVisual);
    bool resumePausedAutoCloseIfPossible();
    void startCountdownVisual(std::chrono::milliseconds duration);
    void resumeCountdownVisual(std::chrono::milliseconds duration);
    void stopCountdownVisual();
    void startCountdownTicker();
    void hideIdleViaAutoClose();
    void hideViaAutoClose();
    void hideLocally();
    void hideWindow();
    QCoro::Task<> send(QString method, QVariant argument = {});
    void sendIgnoringFailure(QString method, QVariant argument = {});
    void changed() { Q_EMIT stateChanged(); }

    std::shared_ptr<Clock> m_clock;
    WindowControl m_window;
    QList<PopupPreviewState> m_queue;
    int m_selectedIndex = 0;
    QHash<QString, CaptureItemState> m_itemStates;
    std::unique_ptr<ScheduledCall> m_idleTimer;
    std::unique_ptr<ScheduledCall> m_resultTimer;
    std::unique_ptr<ScheduledCall> m_countdownTicker;
    std::optional<QDateTime> m_countdownDeadline;
    std::optional<std::chrono::milliseconds> m_countdownPausedRemaining;
    std::chrono::milliseconds m_countdownTotal{0};
    bool m_hovering = false;
    bool m_menuOpen = false;
    bool m_focused = false;
    bool m_hiddenLocally = false;
    int m_operationSequence = 0;
    bool m_connected = false;
};

} // namespace tarvo

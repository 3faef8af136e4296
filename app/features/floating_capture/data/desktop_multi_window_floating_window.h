#pragma once

#include "core/platform/secondary_windows.h"
#include "core/utils/clock.h"
#include "core/utils/clock_waits.h"
#include "features/floating_capture/domain/floating_window.h"

#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The main window's end of the floating capture popup: owns the popup's secondary window (one per
// process, found again by its launch JSON after a failed spawn) and the main-window side of the
// channel "tarvo.floating_capture", and turns the popup's calls into events.
class DesktopMultiWindowFloatingWindow final : public FloatingWindow {
public:
    // Asked at every spawn and placement: the last bounds of the picture-in-picture window.
    using AvoidRectSource = std::function<std::optional<QRectF>()>;

    DesktopMultiWindowFloatingWindow(std::shared_ptr<SecondaryWindows> windows, std::shared_ptr<Clock> clock,
                                     AvoidRectSource avoidRect = {});
    ~DesktopMultiWindowFloatingWindow() override;

    // The UI language code written into the launch JSON ("en" until set).
    void setLocaleCode(QString code) { m_localeCode = std::move(code); }
    // A language chosen while the program runs: the popup already open takes it at once, a later
    // one starts in it. A popup that does not answer keeps its texts until it opens again.
    QCoro::Task<> changeLanguage(QString code);
    const QString& localeCode() const { return m_localeCode; }
    std::optional<qint64> windowId() const { return m_window; }

    QCoro::Task<> spawn(VideoPreview preview) override;
    QCoro::Task<> show() override;
    QCoro::Task<> hide() override;
    bool isVisible() const override;
    bool isSpawned() const override { return m_window.has_value() && !m_disposed; }
    QCoro::Task<> showPreview(VideoPreview preview) override;
    QCoro::Task<> pushQueue(VideoPreview preview) override;
    QCoro::Task<> setActionResult(PopupActionResult result) override;
    QCoro::Task<> dispose() override;

    static constexpr std::chrono::milliseconds kReadyLimit{3000};
    static constexpr std::chrono::milliseconds kPollPause{50};
    static constexpr std::chrono::milliseconds kDisposeLimit{700};

private:
    void requireAlive(const char* operation) const;
    [[noreturn]] void throwBeforeSpawn(const char* operation) const;
    QCoro::Task<QVariant> send(QString method, QVariant argument);
    QCoro::Task<QVariant> handleIncoming(const QString& method, const QVariant& argument);
    QCoro::Task<> pollUntilReady();
    QCoro::Task<> applyPlacement();
    void installHandler();
    void removeHandler();
    QJsonObject placementArguments() const;

    std::shared_ptr<SecondaryWindows> m_windows;
    std::shared_ptr<Clock> m_clock;
    AvoidRectSource m_avoidRect;
    QString m_localeCode = QStringLiteral("en");
    std::optional<qint64> m_window;
    bool m_channelHeld = false;
    bool m_disposed = false;
    bool m_visible = false;
    std::shared_ptr<Signal> m_ready;
};

} // namespace tarvo

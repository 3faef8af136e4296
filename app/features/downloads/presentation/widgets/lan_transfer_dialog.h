#pragma once

#include "features/downloads/domain/repositories/lan_transfer_service.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

class QLabel;
class QTimer;

namespace tarvo {

// The session is being opened.
struct LanTransferPreparing {
    bool operator==(const LanTransferPreparing&) const = default;
};
// The session runs; the latest status read.
struct LanTransferRunning {
    LanTransferState state;
    bool operator==(const LanTransferRunning&) const = default;
};
// Opening or reading the session failed; nothing more is read.
struct LanTransferFailed {
    QString message;
    bool operator==(const LanTransferFailed&) const = default;
};
using LanTransferUiState = std::variant<LanTransferPreparing, LanTransferRunning, LanTransferFailed>;

// Opens one transfer session and reads its status every 400 ms until it finishes or fails. Once
// disposed (or destroyed) it ends the session it holds, ends a session whose handle arrives later,
// and drops every result that comes after.
class LanTransferController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{400};
    // The literal the user is shown when there is no one local network to offer the files on.
    static QString networkUnavailableMessage();

    LanTransferController(std::shared_ptr<LanTransferService> service, QList<qint64> downloadIds, QObject* parent = nullptr);
    ~LanTransferController() override;

    const LanTransferUiState& state() const { return m_state; }
    bool isPolling() const { return m_poll != nullptr; }

    QCoro::Task<> start();
    void dispose();

Q_SIGNALS:
    void stateChanged(const LanTransferUiState& state);

private:
    QCoro::Task<> refresh();
    void fail(const QString& message);
    void setState(LanTransferUiState state);
    void stopPolling();
    bool isOver() const;

    std::shared_ptr<LanTransferService> m_service;
    QList<qint64> m_downloadIds;
    std::optional<LanTransferSessionHandle> m_handle;
    QTimer* m_poll = nullptr;
    bool m_disposed = false;
    // Reads overlap (a tick does not wait for the one before): only a newer one is shown.
    quint64 m_readsStarted = 0;
    quint64 m_readShown = 0;
    LanTransferUiState m_state = LanTransferPreparing{};
};

// The modal window of one transfer: preparing, the running session, or why it failed. Only its
// Close button ends it (a click beside it does not), and closing ends the session.
class LanTransferDialog : public QDialog {
    Q_OBJECT
public:
    LanTransferDialog(std::shared_ptr<LanTransferService> service, QList<qint64> downloadIds, QWidget* parent = nullptr);
    ~LanTransferDialog() override;

    const LanTransferUiState& shownState() const { return m_shown; }
    LanTransferController* controller() const { return m_controller; }

    static constexpr int kContentWidth = 420;

private:
    void present(const LanTransferUiState& state);

    LanTransferController* m_controller = nullptr;
    LanTransferUiState m_shown = LanTransferPreparing{};
    QWidget* m_preparing = nullptr;
    QWidget* m_running = nullptr;
    QWidget* m_failed = nullptr;
    QWidget* m_runningRing = nullptr;
    QLabel* m_runningIcon = nullptr;
    QLabel* m_runningText = nullptr;
    QLabel* m_failure = nullptr;
};

} // namespace tarvo

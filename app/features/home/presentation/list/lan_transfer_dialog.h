#pragma once

#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

class QTimer;

namespace tarvo {

// One started session, as the service knows it.
struct LanTransferSessionHandle {
    QString id;
    bool operator==(const LanTransferSessionHandle&) const = default;
};

// A session's status: whether it has ended, whether the receiving device is still awaited, and
// what the service says to show.
struct LanTransferState {
    bool finished = false;
    bool awaitingDevice = true;
    QString message;
    bool operator==(const LanTransferState&) const = default;
};

// The computer is on no usable local network, or on several.
class LanTransferNetworkException : public std::runtime_error {
public:
    LanTransferNetworkException() : std::runtime_error("no single local network") {}
};

// The engine that sends files to a device on the local network. This system has none (the
// list's entry points check for one first); the dialog runs over any that is given.
class LanTransferService {
public:
    virtual ~LanTransferService() = default;
    virtual QCoro::Task<LanTransferSessionHandle> start(QList<qint64> downloadIds) = 0;
    virtual QCoro::Task<LanTransferState> status(LanTransferSessionHandle handle) = 0;
    virtual void end(const LanTransferSessionHandle& handle) = 0;
    virtual int activeSessionCount() const = 0;
};

struct LanTransferPreparing {
    bool operator==(const LanTransferPreparing&) const = default;
};
struct LanTransferRunning {
    LanTransferState state;
    bool operator==(const LanTransferRunning&) const = default;
};
struct LanTransferFailed {
    QString message;
    bool operator==(const LanTransferFailed&) const = default;
};
using LanTransferUiState = std::variant<LanTransferPreparing, LanTransferRunning, LanTransferFailed>;

// Starts one session and reads its status every 400 ms until it ends or fails. After dispose()
// late answers are dropped and a handle that still arrives is ended at once.
class LanTransferController : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 400;
    static inline const QString kNetworkMessage = QStringLiteral("Connect this computer to a single Wi-Fi or LAN network first.");

    LanTransferController(std::shared_ptr<LanTransferService> service, QList<qint64> downloadIds, QObject* parent = nullptr);
    ~LanTransferController() override;

    const LanTransferUiState& state() const { return m_state; }
    bool polling() const;
    QCoro::Task<> start();
    void dispose();

Q_SIGNALS:
    void stateChanged(const tarvo::LanTransferUiState& state);

private:
    QCoro::Task<> refresh();
    void fail(const QString& message);
    void setState(LanTransferUiState state);

    std::shared_ptr<LanTransferService> m_service;
    QList<qint64> m_ids;
    std::optional<LanTransferSessionHandle> m_handle;
    QTimer* m_timer = nullptr;
    bool m_disposed = false;
    LanTransferUiState m_state = LanTransferPreparing{};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The send dialog: preparing, the session's status, or what failed; only its close button ends it.
class LanTransferDialog : public QDialog {
    Q_OBJECT
public:
    LanTransferDialog(std::shared_ptr<LanTransferService> service, QList<qint64> downloadIds, QWidget* parent = nullptr);
    ~LanTransferDialog() override;
    LanTransferController* controller() const { return m_controller; }
    QString shownText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showState(const LanTransferUiState& state);

    LanTransferController* m_controller = nullptr;
    QWidget* m_content = nullptr;
};

// Opens the dialog and completes when it has closed.
QCoro::Task<> showLanTransferDialog(QWidget* context, QList<qint64> downloadIds, std::shared_ptr<LanTransferService> service);

} // namespace tarvo

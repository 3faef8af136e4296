#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>

namespace tarvo {

// One started session of the transfer service; only the service knows what it names.
struct LanTransferSessionHandle {
    QString id;
    bool operator==(const LanTransferSessionHandle&) const = default;
};

// What a status read of a session answers.
struct LanTransferState {
    // The session has ended (sent, or given up by the other side): there is nothing more to read.
    bool finished = false;
    // Another device has connected to the session; until then it waits to be reached.
    bool receiverConnected = false;
    bool operator==(const LanTransferState&) const = default;
};

// A failure of the service, with the text the user is shown.
class LanTransferError : public std::runtime_error {
public:
    explicit LanTransferError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The computer is on no local network, or on more than one, so there is no one address to offer.
class LanTransferNetworkUnavailable : public LanTransferError {
public:
    LanTransferNetworkUnavailable() : LanTransferError(QStringLiteral("no single local network")) {}
};

// None of the downloads handed to the session has a file that can be sent.
class LanTransferNothingToSend : public LanTransferError {
public:
    LanTransferNothingToSend() : LanTransferError(QStringLiteral("nothing to send")) {}
};

// Sends finished downloads to another device on the local network.
class LanTransferService {
public:
    virtual ~LanTransferService() = default;

    // Opens a session offering the files of these downloads.
    virtual QCoro::Task<LanTransferSessionHandle> start(QList<qint64> downloadIds) = 0;
    virtual QCoro::Task<LanTransferState> status(LanTransferSessionHandle handle) = 0;
    // Closes the session; a session already ended or unknown is left alone.
    virtual void end(const LanTransferSessionHandle& handle) = 0;
    // Sessions still open, counted as running work when the program is asked to quit.
    virtual int activeSessionCount() const = 0;
};

// The program has no transfer service: every place that offers sending asks this first and offers
// nothing while it is null.
inline const Provider<LanTransferService> lanTransferServiceProvider{
    [](ProviderRef&) { return std::shared_ptr<LanTransferService>(); }, "lanTransferServiceProvider"};

} // namespace tarvo

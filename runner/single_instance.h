#pragma once

#include "hand_off_protocol.h"

#include <QByteArray>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalSocket;

namespace tarvo {

// The user's private folder for this program's lock and socket: "<XDG_RUNTIME_DIR>/<application
// id>", created 0700 and refused when another user owns it or others may enter it. Nothing when
// the desktop gives no runtime folder (the start is then independent).
std::optional<QString> instanceFolder(const QString& applicationId);

// One running instance per user: a lock file whose owner is a live process of ours. A lock left
// by a process that died is taken over.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const QString& folder);
    bool tryAcquire(int waitMs = 0);
    bool owned() const { return m_owned; }
    void release();

private:
    QLockFile m_file;
    bool m_owned = false;
};

// The running instance's end of the hand-off: a local socket in the instance folder that takes one
// frame per connection from a process of the same user, within the deadline, and answers one byte.
class HandOffServer : public QObject {
    Q_OBJECT
public:
    // Answers whether the link was taken.
    using LinkHandler = std::function<bool(const QString& link)>;
    using ActivateHandler = std::function<void(const QByteArray& token)>;

    HandOffServer(QString scheme, LinkHandler onLink, ActivateHandler onActivate, QObject* parent = nullptr);
    ~HandOffServer() override;

    // Listens at "<folder>/handoff"; a stale socket file of a dead instance is replaced.
    bool listen(const QString& folder);
    QString socketPath() const;
    // For tests: the uid that a peer must have (the process's own by default).
    void setExpectedUid(uint uid) { m_expectedUid = uid; }

Q_SIGNALS:
    void refused(const QString& reason);

private:
    void onNewConnection();
    void onReadable(QLocalSocket* socket);
    void answer(QLocalSocket* socket, bool taken, const QString& reason = {});

    QString m_scheme;
    LinkHandler m_onLink;
    ActivateHandler m_onActivate;
    QLocalServer m_server;
    uint m_expectedUid;
};

enum class HandOffResult {
    noInstance, // nothing listens at the path
    taken,
    refused,    // refused, no answer within the deadline, or the connection broke
};

// A later start's end of the hand-off: one frame on one connection, waiting for the answer byte.
HandOffResult sendHandOffFrame(const QString& socketPath, const QByteArray& frame, int deadlineMs = handoff::kDeadlineMs);

} // namespace tarvo

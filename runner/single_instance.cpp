/*
 * Implements both ends of the hand-off and the lock that decides which end a process plays. The
 * lock's owner listens in the instance folder, checks each peer's user, gathers one frame across
 * as many reads as it takes, passes the payload to a handler and answers one byte. The sender uses
 * plain blocking system calls, so it needs no event loop and can run before the application object
 * exists. Lock before listen is a required order, because listening deletes whatever socket file
 * is at the path.
 */
#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace tarvo {

namespace {

// The partial frame is kept as a property on its socket, so each connection has its own and it
// goes away with the socket.
const char kFrameProperty[] = "tarvoHandOffBuffer";

// Unlike wall-clock time, this clock does not jump when the system time is set, so deadlines keep
// their length.
qint64 monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

std::optional<QString> instanceFolder(const QString& applicationId)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return std::nullopt;
    const QByteArray folder = runtime + '/' + applicationId.toUtf8();
    // An existing folder is accepted here and judged by the checks below.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test. The mask 077 refuses any group or other permission: 0700 passes, 0750 leaves 050 and
    // is refused.
    if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
        return std::nullopt;
    return QString::fromUtf8(folder);
}

SingleInstanceLock::SingleInstanceLock(const QString& folder) : m_file(folder + QStringLiteral("/single_instance.lock"))
{
    // The owner holds the lock for its whole life: only a dead owner makes it stale, never its age.
    m_file.setStaleLockTime(0);
}

bool SingleInstanceLock::tryAcquire(int waitMs)
{
    // Once owned, further calls return true without touching the file; a wait of 0 tries once and
    // returns.
    if (!m_owned)
        m_owned = m_file.tryLock(waitMs);
    return m_owned;
}

void SingleInstanceLock::release()
{
    if (m_owned)
        m_file.unlock();
    m_owned = false;
}

HandOffServer::HandOffServer(QString scheme, LinkHandler onLink, ActivateHandler onActivate, QObject* parent)
    : QObject(parent), m_scheme(std::move(scheme)), m_onLink(std::move(onLink)), m_onActivate(std::move(onActivate)),
      m_expectedUid(::getuid())
{
    connect(&m_server, &QLocalServer::newConnection, this, &HandOffServer::onNewConnection);
}

HandOffServer::~HandOffServer() { m_server.close(); }

bool HandOffServer::listen(const QString& folder)
{
    const QString path = folder + QStringLiteral("/handoff");
    // Only the lock's owner gets here, so a socket file left behind is a dead instance's.
    QLocalServer::removeServer(path);
    // The option sets the socket file's permissions, so it must come before listen.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    return m_server.listen(path);
}

QString HandOffServer::socketPath() const { return m_server.fullServerName(); }

void HandOffServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        ucred peer{};
        socklen_t size = sizeof(peer);
        // The kernel supplies these credentials, so the uid does not depend on anything the peer
        // sends.
        if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != m_expectedUid) {
            Q_EMIT refused(QStringLiteral("peer of another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // One frame per connection, whole within the deadline; a stalled sender is cut off.
        QPointer<QLocalSocket> guard(socket);
        // With the socket as context, the timer dies with it. A connection already answered and
        // closing is no longer in ConnectedState and is not reported.
        QTimer::singleShot(handoff::kDeadlineMs, socket, [this, guard] {
            if (guard && guard->state() == QLocalSocket::ConnectedState) {
                Q_EMIT refused(QStringLiteral("frame not complete within the deadline"));
                guard->abort();
                guard->deleteLater();
            }
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // Bytes that came before the connect above may raise no further readyRead, so they are
        // read now.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

// Runs again for each arrival and resumes from the stored buffer. For an 11-byte payload the frame
// is 19 bytes: if 12 arrive first, they are stored and the next call asks for the remaining 7.
void HandOffServer::onReadable(QLocalSocket* socket)
{
    // After the answer, further input is discarded, which keeps it to one frame per connection.
    if (socket->property("tarvoAnswered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray buffer = socket->property(kFrameProperty).toByteArray();
    if (buffer.size() < handoff::kHeaderBytes)
        buffer += socket->read(handoff::kHeaderBytes - buffer.size());
    if (buffer.size() < handoff::kHeaderBytes) {
        socket->setProperty(kFrameProperty, buffer);
        return;
    }
    const handoff::Tag tag = handoff::tagOf(buffer);
    const std::optional<quint32> length = handoff::payloadLength(buffer);
    // The header is judged before any payload is read, so an excessive length is refused without
    // buffering.
    if (tag == handoff::Tag::unknown || !length) {
        answer(socket, false, tag == handoff::Tag::unknown ? QStringLiteral("unknown tag") : QStringLiteral("length out of range"));
        return;
    }
    const qsizetype wanted = handoff::kHeaderBytes + qsizetype(*length);
    buffer += socket->read(wanted - buffer.size());
    if (buffer.size() < wanted) {
        socket->setProperty(kFrameProperty, buffer);
        return;
    }
    socket->setProperty(kFrameProperty, QVariant());
    const QByteArray payload = buffer.mid(handoff::kHeaderBytes);
    if (tag == handoff::Tag::link) {
        const std::optional<QString> link = handoff::acceptLinkPayload(payload, m_scheme);
        if (!link) {
            answer(socket, false, QStringLiteral("malformed link"));
            return;
        }
        // Without a link handler the link is refused; a missing activation handler below still
        // leads to "taken".
        const bool taken = m_onLink && m_onLink(*link);
        answer(socket, taken, taken ? QString() : QStringLiteral("link queue full"));
        return;
    }
    const std::optional<QByteArray> token = handoff::acceptActivatePayload(payload);
    if (!token) {
        answer(socket, false, QStringLiteral("malformed activation"));
        return;
    }
    if (m_onActivate)
        m_onActivate(*token);
    answer(socket, true);
}

void HandOffServer::answer(QLocalSocket* socket, bool taken, const QString& reason)
{
    if (!taken)
        Q_EMIT refused(reason);
    // Marked before writing, so input arriving during the flush cannot start a second frame.
    // disconnectFromServer lets pending bytes go out before it closes.
    socket->setProperty("tarvoAnswered", true);
    const char byte = taken ? 1 : 0;
    socket->write(&byte, 1);
    socket->flush();
    socket->disconnectFromServer();
}

// One deadline covers sending and waiting together. Once connected, every failure returns refused;
// noInstance is kept for failures up to the connect, which callers may retry.
HandOffResult sendHandOffFrame(const QString& socketPath, const QByteArray& frame, int deadlineMs)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    // A path that exactly fills sun_path would leave no room for its final NUL; the zeroed struct
    // supplies that NUL for shorter ones.
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return HandOffResult::noInstance;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return HandOffResult::noInstance;
    const auto close = qScopeGuard([fd] { ::close(fd); });
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return HandOffResult::noInstance;
    const qint64 deadline = monotonicMs() + deadlineMs;
    qsizetype sent = 0;
    while (sent < frame.size()) {
        pollfd out{fd, POLLOUT, 0};
        const qint64 left = deadline - monotonicMs();
        if (left <= 0 || ::poll(&out, 1, int(left)) <= 0)
            return HandOffResult::refused;
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process. A send may take only part of the frame, so the loop advances
        // by n.
        const ssize_t n = ::send(fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            // The instance may refuse and close before reading it all; its answer byte still counts.
            break;
        }
        sent += n;
    }
    for (;;) {
        pollfd in{fd, POLLIN, 0};
        const qint64 left = deadline - monotonicMs();
        if (left <= 0)
            return HandOffResult::refused;
        const int ready = ::poll(&in, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return HandOffResult::refused;
        char reply = 0;
        const ssize_t n = ::recv(fd, &reply, 1, 0);
        // Zero bytes means the peer closed without answering, which falls through to refused.
        if (n == 1)
            return reply == 1 ? HandOffResult::taken : HandOffResult::refused;
        if (n < 0 && errno == EINTR)
            continue;
        return HandOffResult::refused;
    }
}

} // namespace tarvo

/*
 * Serves canned and stateful HTTP answers on the loopback interface, so a test can drive a client
 * without an outside network. handleRequest turns a request into a record, stores and signals it,
 * and only then picks an answer: a queued one first, then a standing one, then route. Keys issued
 * at registration live in a map that later requests are checked against, and tickets and sessions
 * posted by the client land in the lists a test can fill beforehand. One counter numbers devices,
 * tickets, messages and sessions alike, so ids of one kind may have gaps.
 */
#include "support/fake_backend.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpSocket>

namespace tarvo::test {

namespace {

// The result is the first half of the "METHOD path" keys under which scripted answers are stored,
// so these spellings must match what tests pass to enqueue and setAlways.
QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    default: return QStringLiteral("OTHER");
    }
}

QString randomKey()
{
    // 26 + 26 + 10 characters make 62, and bounded(62) yields 0 to 61, so the string's terminating
    // null at index 62 is not picked. A change to the alphabet needs the same change to the bound.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString key = QStringLiteral("trv_");
    for (int i = 0; i < 32; ++i)
        key += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
    return key;
}

// Whole seconds in UTC: two records made within the same second carry equal stamps, so order has
// to be read from list position instead.
QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

} // namespace

// An empty or malformed body, or one whose top level is an array, gives an empty object; routes
// then see missing fields rather than a parse error.
QJsonObject RecordedRequest::json() const { return QJsonDocument::fromJson(body).object(); }

FakeBackend::FakeBackend()
{
    // Port 0 lets the system choose a free port, so several backends can run side by side. listen
    // returns the port it got, or 0 when it could not bind, and baseUrl is built from that number.
    m_port = listen(QHostAddress::LocalHost, 0);
}

FakeBackend::~FakeBackend() = default;

QUrl FakeBackend::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(m_port)); }

// The path is compared whole, without "/api/v1" and without the query string; an empty method
// matches requests of whatever method.
QList<RecordedRequest> FakeBackend::requestsTo(const QString& path, const QString& method) const
{
    QList<RecordedRequest> out;
    for (const auto& r : m_requests)
        if (r.path == path && (method.isEmpty() || r.method == method))
            out << r;
    return out;
}

// The hardware map stays, so a device that registers again gets its old id with is_new false,
// along with a fresh key.
void FakeBackend::revokeAllKeys() { m_keyToDevice.clear(); }

void FakeBackend::enqueue(const QString& method, const QString& path, Scripted answer)
{
    // The key has one space and the shortened path, as in "GET /config/flags"; a path given with
    // "/api/v1" or a query would not match.
    m_queued[method + QLatin1Char(' ') + path].push_back(std::move(answer));
}

// An empty optional removes the standing answer, and does nothing if there was none. Queued
// answers for the same route are left alone and still go first.
void FakeBackend::setAlways(const QString& method, const QString& path, std::optional<Scripted> answer)
{
    const QString key = method + QLatin1Char(' ') + path;
    if (answer)
        m_always[key] = *answer;
    else
        m_always.erase(key);
}

QByteArray FakeBackend::envelope(const QJsonValue& data)
{
    QJsonObject o{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The HTTP status is not part of this body, so a scripted error has to set a fitting status of its
// own next to it.
QByteArray FakeBackend::errorEnvelope(const QString& code, const QString& message)
{
    QJsonObject o{{QStringLiteral("success"), false},
                  {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Returning true tells the base class that the request is taken, even where no answer is written.
bool FakeBackend::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    QString path = request.url().path();
    // "/api/v1" is 7 characters long, so "/api/v1/tickets" is recorded as "/tickets". A path
    // without the prefix is kept as it came.
    if (path.startsWith(QLatin1String("/api/v1")))
        path = path.mid(7);
    recorded.path = path;
    recorded.query = request.query();
    // Lower-casing here pairs with the lower-casing in RecordedRequest::header. When a name is
    // repeated, the last value replaces the earlier ones.
    for (const auto& [name, value] : request.headers())
        recorded.headers.insert(name.toLower(), value);
    recorded.body = request.body();
    // Recording comes before the answer, so hung and refused requests are counted too. A directly
    // connected slot runs before the lookup below and can still script the answer to this very
    // request.
    m_requests << recorded;
    Q_EMIT requestReceived(recorded);

    const QString key = recorded.method + QLatin1Char(' ') + recorded.path;
    Reply reply;
    bool scripted = false;
    // A drained queue stays in the map as an empty deque; without the empty check it would hide
    // the standing answer and front() would have nothing to return.
    if (auto it = m_queued.find(key); it != m_queued.end() && !it->second.empty()) {
        // Copied, because pop_front destroys the element. Popping before the hang check means a
        // queued hang swallows exactly one request, while a standing hang below lasts until it is
        // cleared.
        const Scripted s = it->second.front();
        it->second.pop_front();
        if (s.hang)
            return true;
        reply = {s.status, s.body, s.contentType};
        scripted = true;
    } else if (auto always = m_always.find(key); always != m_always.end()) {
        if (always->second.hang)
            return true;
        reply = {always->second.status, always->second.body, always->second.contentType};
        scripted = true;
    }
    // A scripted answer bypasses route altogether: no key is checked and no state changes, so a
    // scripted 500 for "POST /tickets" leaves the ticket list as it was.
    if (!scripted)
        reply = route(recorded);

    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(reply.body, reply.contentType, static_cast<QHttpServerResponder::StatusCode>(reply.status));
    return true;
}

// The base class requires this override. handleRequest returns true on each of its paths, so
// unknown addresses get their 404 from route, with a JSON body, rather than from here.
void FakeBackend::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

// Nullopt means the key is live. An absent header and an empty one both read as empty and count as
// missing; a revoked key counts as invalid.
std::optional<QString> FakeBackend::authFailure(const RecordedRequest& request) const
{
    const QByteArray key = request.header("X-API-Key");
    if (key.isEmpty())
        return QStringLiteral("MISSING_API_KEY");
    if (!m_keyToDevice.contains(QString::fromUtf8(key)))
        return QStringLiteral("INVALID_API_KEY");
    return std::nullopt;
}

QString FakeBackend::deviceForKey(const QByteArray& key) const { return m_keyToDevice.value(QString::fromUtf8(key)); }

// Branches are tried from top to bottom and the first match returns. What stands above the
// authFailure check is open to clients without a key, so a new route's position decides whether it
// needs one.
FakeBackend::Reply FakeBackend::route(const RecordedRequest& r)
{
    const QJsonObject body = r.json();
    const QString& m = r.method;
    const QString& p = r.path;
    // Skipping empty parts drops the one before the leading slash: "/tickets/ticket-3/messages"
    // gives "tickets", "ticket-3", "messages", so the id is at index 1.
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    if (m == QLatin1String("POST") && p == QLatin1String("/devices/register")) {
        const QString hardware = body.value(QStringLiteral("hardware_id")).toString();
        if (hardware.isEmpty())
            return {400, errorEnvelope(QStringLiteral("VALIDATION_ERROR"), QStringLiteral("hardware_id is required"))};
        // Known hardware keeps its device id but still receives a new key. Earlier keys stay live
        // until revokeAllKeys.
        const bool isNew = !m_hardwareToDevice.contains(hardware);
        if (isNew)
            m_hardwareToDevice.insert(hardware, QStringLiteral("dev-%1").arg(m_nextId++));
        const QString device = m_hardwareToDevice.value(hardware);
        const QString key = randomKey();
        m_keyToDevice.insert(key, device);
        m_issuedKeys << key;
        m_lastIssuedKey = key;
        return {200, envelope(QJsonObject{{QStringLiteral("device_id"), device},
                                          {QStringLiteral("api_key"), key},
                                          {QStringLiteral("is_new"), isNew}})};
    }
    if (m == QLatin1String("POST") && p == QLatin1String("/bootstrap/events"))
        return {200, envelope(QJsonObject{{QStringLiteral("accepted"), true}})};

    // Below this point the key is known to be live, so deviceForKey finds a device. An unknown
    // path without a key therefore gets 401, not 404.
    if (const auto failure = authFailure(r))
        return {401, errorEnvelope(*failure, QStringLiteral("API key is missing or not valid"))};
    const QString device = deviceForKey(r.header("X-API-Key"));

    if (m == QLatin1String("POST") && p == QLatin1String("/devices/heartbeat"))
        return {200, envelope(QJsonObject{{QStringLiteral("server_time"), now()}})};
    if (m == QLatin1String("GET") && p == QLatin1String("/config/flags"))
        return {200, envelope(flags)};
    if (m == QLatin1String("GET") && p == QLatin1String("/config/remote"))
        return {200, envelope(remoteConfig)};
    if (m == QLatin1String("GET") && p == QLatin1String("/announcements"))
        return {200, envelope(announcements)};
    if (m == QLatin1String("GET") && p == QLatin1String("/updates/check")) {
        if (updateAnswer)
            return {200, envelope(*updateAnswer)};
        // Without an answer set by the test, the client's own version is echoed back with no
        // update on offer.
        return {200, envelope(QJsonObject{{QStringLiteral("update_available"), false},
                                          {QStringLiteral("authoritative"), true},
                                          {QStringLiteral("current_version"), r.query.queryItemValue(QStringLiteral("version"))}})};
    }
    if (m == QLatin1String("POST") && (p == QLatin1String("/analytics/events") || p == QLatin1String("/analytics/download-errors")))
        return {200, envelope(QJsonObject{{QStringLiteral("accepted"), true}})};
    if (m == QLatin1String("POST") && p == QLatin1String("/crashes")) {
        QJsonObject crash{{QStringLiteral("id"), QStringLiteral("crash-%1").arg(m_nextId++)},
                          {QStringLiteral("device_id"), device},
                          {QStringLiteral("created_at"), now()}};
        // A field absent from the body is undefined, and inserting an undefined value leaves the
        // key out. The crash is not kept; a test finds it among the recorded requests.
        for (const char* k : {"stack_trace", "error_message", "app_version", "os", "os_version", "severity"})
            crash.insert(QLatin1String(k), body.value(QLatin1String(k)));
        return {200, envelope(crash)};
    }
    if (parts.value(0) == QLatin1String("tickets")) {
        if (m == QLatin1String("GET") && parts.size() == 1) {
            QJsonArray list;
            for (const auto& t : tickets)
                list.append(t);
            return {200, envelope(list)};
        }
        if (m == QLatin1String("POST") && parts.size() == 1) {
            // Braced initialisers are evaluated left to right, so the ticket takes its number
            // before its first message: with the counter at 3, "ticket-3" holds "msg-4".
            QJsonObject t{{QStringLiteral("id"), QStringLiteral("ticket-%1").arg(m_nextId++)},
                          {QStringLiteral("device_id"), device},
                          {QStringLiteral("subject"), body.value(QStringLiteral("subject"))},
                          {QStringLiteral("category"), body.value(QStringLiteral("category"))},
                          {QStringLiteral("status"), QStringLiteral("open")},
                          {QStringLiteral("created_at"), now()},
                          {QStringLiteral("updated_at"), now()},
                          {QStringLiteral("messages"),
                           QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("msg-%1").arg(m_nextId++)},
                                                  {QStringLiteral("sender_type"), QStringLiteral("customer")},
                                                  {QStringLiteral("content"), body.value(QStringLiteral("message"))},
                                                  {QStringLiteral("created_at"), now()}}}}};
            tickets << t;
            return {200, envelope(t)};
        }
        // Iterating by reference matters, since a posted message has to change the stored ticket
        // and not a copy.
        for (auto& t : tickets) {
            if (t.value(QStringLiteral("id")).toString() != parts.value(1))
                continue;
            if (m == QLatin1String("GET") && parts.size() == 2)
                return {200, envelope(t)};
            if (m == QLatin1String("POST") && parts.size() == 3 && parts[2] == QLatin1String("messages")) {
                QJsonObject msg{{QStringLiteral("id"), QStringLiteral("msg-%1").arg(m_nextId++)},
                                {QStringLiteral("sender_type"), QStringLiteral("customer")},
                                {QStringLiteral("content"), body.value(QStringLiteral("content"))},
                                {QStringLiteral("created_at"), now()}};
                // toArray gives a copy, so the longer array must be inserted back. A ticket made
                // by escalation has no "messages" yet; it reads as an empty array and gains the
                // key here.
                QJsonArray messages = t.value(QStringLiteral("messages")).toArray();
                messages.append(msg);
                t.insert(QStringLiteral("messages"), messages);
                t.insert(QStringLiteral("updated_at"), now());
                return {200, envelope(msg)};
            }
        }
        // Also reached when the ticket exists but the method or the rest of the path fits nothing
        // above.
        return {404, errorEnvelope(QStringLiteral("NOT_FOUND"), QStringLiteral("Ticket not found"))};
    }
    if (parts.value(0) == QLatin1String("assistant") && parts.value(1) == QLatin1String("sessions")) {
        // Builds a message and uses up a number, but stores nothing; the caller puts it into the
        // session.
        auto chat = [this](const QString& session, const QString& role, const QString& content) {
            return QJsonObject{{QStringLiteral("id"), QStringLiteral("chat-%1").arg(m_nextId++)},
                               {QStringLiteral("session_id"), session},
                               {QStringLiteral("role"), role},
                               {QStringLiteral("content"), content},
                               {QStringLiteral("created_at"), now()}};
        };
        if (m == QLatin1String("GET") && parts.size() == 2) {
            QJsonArray list;
            for (const auto& s : sessions)
                list.append(s);
            return {200, envelope(list)};
        }
        if (m == QLatin1String("POST") && parts.size() == 2) {
            // Taken ahead of the object because both opening messages must carry it. With the
            // counter at 5 this gives "session-5" with "chat-6" and "chat-7".
            const QString id = QStringLiteral("session-%1").arg(m_nextId++);
            QJsonObject s{{QStringLiteral("id"), id},
                          {QStringLiteral("device_id"), device},
                          {QStringLiteral("title"), body.value(QStringLiteral("message")).toString().left(40)},
                          {QStringLiteral("status"), QStringLiteral("active")},
                          {QStringLiteral("created_at"), now()},
                          {QStringLiteral("messages"),
                           QJsonArray{chat(id, QStringLiteral("user"), body.value(QStringLiteral("message")).toString()),
                                      chat(id, QStringLiteral("assistant"), QStringLiteral("How can I help?"))}}};
            sessions << s;
            return {200, envelope(s)};
        }
        for (auto& s : sessions) {
            const QString id = s.value(QStringLiteral("id")).toString();
            if (id != parts.value(2))
                continue;
            if (m == QLatin1String("GET") && parts.size() == 3)
                return {200, envelope(s)};
            if (m == QLatin1String("POST") && parts.size() == 4 && parts[3] == QLatin1String("messages")) {
                // Separate statements keep the user's message numbered before the reply. The
                // session's status is not consulted, so an escalated one still accepts messages.
                const QJsonObject user = chat(id, QStringLiteral("user"), body.value(QStringLiteral("message")).toString());
                const QJsonObject assistant = chat(id, QStringLiteral("assistant"), QStringLiteral("Noted."));
                QJsonArray messages = s.value(QStringLiteral("messages")).toArray();
                messages.append(user);
                messages.append(assistant);
                s.insert(QStringLiteral("messages"), messages);
                return {200, envelope(QJsonObject{{QStringLiteral("user_message"), user},
                                                  {QStringLiteral("assistant_message"), assistant}})};
            }
            if (m == QLatin1String("POST") && parts.size() == 4 && parts[3] == QLatin1String("escalate")) {
                // Set before the answer is built, so the returned session already reads
                // "escalated". Each call adds another ticket, linked back through "ai_session_id".
                s.insert(QStringLiteral("status"), QStringLiteral("escalated"));
                const QString ticketId = QStringLiteral("ticket-%1").arg(m_nextId++);
                tickets << QJsonObject{{QStringLiteral("id"), ticketId},
                                       {QStringLiteral("device_id"), device},
                                       {QStringLiteral("subject"), body.value(QStringLiteral("subject"))},
                                       {QStringLiteral("status"), QStringLiteral("open")},
                                       {QStringLiteral("ai_session_id"), id},
                                       {QStringLiteral("updated_at"), now()}};
                return {200, envelope(QJsonObject{{QStringLiteral("session"), s}, {QStringLiteral("ticket_id"), ticketId}})};
            }
        }
        return {404, errorEnvelope(QStringLiteral("NOT_FOUND"), QStringLiteral("Session not found"))};
    }
    return {404, errorEnvelope(QStringLiteral("NOT_FOUND"), QStringLiteral("Not found"))};
}

} // namespace tarvo::test

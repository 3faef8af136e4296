#include "core/platform/platform_channels.h"

#include <QMutex>
#include <QTimer>

#include <coroutine>

namespace tarvo {

namespace {

struct Registry {
    QMutex mutex;
    QHash<QString, std::shared_ptr<MethodChannel::Handler>> handlers[4];
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

int slot(ChannelSide side) { return int(side); }
ChannelSide other(ChannelSide side)
{
    switch (side) {
    case ChannelSide::application:
        return ChannelSide::platform;
    case ChannelSide::platform:
        return ChannelSide::application;
    case ChannelSide::mainWindow:
        return ChannelSide::secondaryWindow;
    case ChannelSide::secondaryWindow:
        break;
    }
    return ChannelSide::mainWindow;
}

bool interWindow(ChannelSide side) { return side == ChannelSide::mainWindow || side == ChannelSide::secondaryWindow; }

// Resumes the awaiting call from the event loop.
struct EventLoopHop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QTimer::singleShot(0, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

std::shared_ptr<MethodChannel::Handler> handlerFor(const QString& name, ChannelSide side)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.handlers[slot(side)].value(name);
}

constexpr const char* kNotImplementedMarker = "__tarvo_method_not_implemented__";

} // namespace

MissingPluginException::MissingPluginException(QString channel, QString method)
    : Exception(QStringLiteral("No implementation found for method ") + method + QStringLiteral(" on channel ")
                + channel),
      m_channel(std::move(channel)), m_method(std::move(method))
{
}

QString MethodChannel::key() const
{
    return m_window == 0 ? m_name : m_name + QLatin1Char('#') + QString::number(m_window);
}

void MethodChannel::setMethodCallHandler(Handler handler) const
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    if (handler)
        r.handlers[slot(m_side)].insert(key(), std::make_shared<Handler>(std::move(handler)));
    else
        r.handlers[slot(m_side)].remove(key());
}

bool MethodChannel::hasHandler() const { return handlerFor(key(), m_side) != nullptr; }

QVariant MethodChannel::notImplemented() { return QVariant(QString::fromLatin1(kNotImplementedMarker)); }

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const
{
    // Copies first: the channel object may be gone once the call resumes from the event loop.
    const QString key = this->key();
    const QString channel = m_name;
    const ChannelSide target = other(m_side);
    if (interWindow(m_side)) {
        // The other window takes the call on its own turn of the event loop.
        EventLoopHop hop;
        co_await hop;
    }
    // The handler is held for the whole call: replacing it meanwhile must not destroy it mid-call.
    const auto handler = handlerFor(key, target);
    if (!handler)
        throw MissingPluginException(channel, method);
    QCoro::Task<QVariant> call = (*handler)(method, arguments);
    QVariant reply = co_await call;
    if (reply.typeId() == QMetaType::QString && reply.toString() == QLatin1String(kNotImplementedMarker))
        throw MissingPluginException(channel, method);
    co_return reply;
}

void MethodChannel::resetAll()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    for (auto& handlers : r.handlers)
        handlers.clear();
}

EventChannelHub& EventChannelHub::instance()
{
    static EventChannelHub hub;
    return hub;
}

// Channels are named values that any side opens by name, with no container to share.
void EventChannel::send(const QVariant& value) const { Q_EMIT EventChannelHub::instance().event(m_name, value); }

QMetaObject::Connection EventChannel::listen(QObject* context, std::function<void(const QVariant&)> listener) const
{
    return QObject::connect(&EventChannelHub::instance(), &EventChannelHub::event, context,
                            [name = m_name, listener = std::move(listener)](const QString& channel, const QVariant& value) {
                                if (channel == name)
                                    listener(value);
                            });
}

} // namespace tarvo

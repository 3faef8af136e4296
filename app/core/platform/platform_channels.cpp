#include "core/platform/platform_channels.h"

#include <QMutex>

namespace tarvo {

namespace {

struct Registry {
    QMutex mutex;
    QHash<QString, std::shared_ptr<MethodChannel::Handler>> handlers[2];
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

int slot(ChannelSide side) { return side == ChannelSide::application ? 0 : 1; }
ChannelSide other(ChannelSide side)
{
    return side == ChannelSide::application ? ChannelSide::platform : ChannelSide::application;
}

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

void MethodChannel::setMethodCallHandler(Handler handler) const
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    if (handler)
        r.handlers[slot(m_side)].insert(m_name, std::make_shared<Handler>(std::move(handler)));
    else
        r.handlers[slot(m_side)].remove(m_name);
}

bool MethodChannel::hasHandler() const { return handlerFor(m_name, m_side) != nullptr; }

QVariant MethodChannel::notImplemented() { return QVariant(QString::fromLatin1(kNotImplementedMarker)); }

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const
{
    // The handler is held for the whole call: replacing it meanwhile must not destroy it mid-call.
    const auto handler = handlerFor(m_name, other(m_side));
    if (!handler)
        throw MissingPluginException(m_name, method);
    const QString channel = m_name;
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
    r.handlers[0].clear();
    r.handlers[1].clear();
}

EventChannelHub& EventChannelHub::instance()
{
    static EventChannelHub hub;
    return hub;
}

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

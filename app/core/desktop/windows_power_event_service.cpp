/*
 * Takes calls from the power_events channel and turns a valid one into a suspend or resume for a
 * single callback. start installs handle on the channel, handle checks method, payload and event
 * name in turn before it awaits the callback, and stop removes both. The installed handler holds a
 * raw this, so the destructor must stop a started service.
 */
#include "core/desktop/windows_power_event_service.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace tarvo {

namespace {

// How an argument that is not text shows in the log.
QString describe(const QVariant& argument)
{
    if (!argument.isValid())
        return QStringLiteral("null");
    // Maps and lists go through JSON because QVariant::toString gives an empty text for a map; a
    // number such as 5 is neither and falls through to toString.
    const QJsonValue json = QJsonValue::fromVariant(argument);
    if (json.isArray() || json.isObject())
        return QString::fromUtf8(json.isArray() ? QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact)
                                                : QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    return argument.toString();
}

} // namespace

WindowsPowerEventService& WindowsPowerEventService::instance()
{
    // Built on the first call, so the channel name keeps the application id that was current then.
    static WindowsPowerEventService service(BrandConfig::current().applicationId());
    return service;
}

WindowsPowerEventService::WindowsPowerEventService(QString applicationId)
    : m_channel(applicationId + QStringLiteral("/power_events"))
{
}

WindowsPowerEventService::~WindowsPowerEventService()
{
    if (m_started)
        stop();
}

void WindowsPowerEventService::start(Callback callback)
{
    m_callback = std::move(callback);
    m_started = true;
    m_channel.setMethodCallHandler(
        [this](const QString& method, const QVariant& argument) { return handle(method, argument); });
    appLogger().info(QStringLiteral("Windows power event service started"));
}

void WindowsPowerEventService::stop()
{
    m_callback = {};
    m_started = false;
    m_channel.setMethodCallHandler({});
}

// Both parameters are taken by value: the handler's references may be gone once this coroutine
// suspends, while copies live in its frame.
QCoro::Task<QVariant> WindowsPowerEventService::handle(QString method, QVariant argument)
{
    if (method != QLatin1String("handlePowerEvent"))
        co_return QVariant();
    if (argument.typeId() != QMetaType::QString) {
        appLogger().warning(QStringLiteral("Windows power event ignored: invalid payload ") + describe(argument));
        co_return QVariant();
    }
    const QString name = argument.toString();
    WindowsPowerEvent event;
    if (name == QLatin1String("suspend")) {
        event = WindowsPowerEvent::suspend;
    } else if (name == QLatin1String("resume")) {
        event = WindowsPowerEvent::resume;
    } else {
        appLogger().warning(QStringLiteral("Windows power event ignored: unknown event \"") + name + QLatin1Char('"'));
        co_return QVariant();
    }
    appLogger().info(QStringLiteral("Windows power event received: ") + name);
    // A copy: the shell may stop the service (and drop its callback) while this one runs.
    const Callback callback = m_callback;
    // Awaiting here keeps the copy, and whatever it captured, alive until the callback's task
    // ends; with an empty callback the event is only logged.
    if (callback) {
        QCoro::Task<> run = callback(event);
        co_await run;
    }
    co_return QVariant();
}

} // namespace tarvo

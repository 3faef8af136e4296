/*
 * Turns calls on a power event channel into suspend or resume and awaits the callback given to
 * start(). A call with another method name, an argument that is not text or an unknown event name
 * ends with an empty result and does not reach the callback. Callback and channel handler are set
 * together by start() and dropped together by stop().
 */
#include "core/desktop/power_event_service.h"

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
    // An invalid QVariant would print as an empty string, so it gets a visible word.
    if (!argument.isValid())
        return QStringLiteral("null");
    // Lists and maps print as compact JSON on one line; a plain number such as 5 falls through to
    // toString() and logs as 5.
    const QJsonValue json = QJsonValue::fromVariant(argument);
    if (json.isArray() || json.isObject())
        return QString::fromUtf8(json.isArray() ? QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact)
                                                : QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    return argument.toString();
}

} // namespace

PowerEventService& PowerEventService::instance()
{
    static PowerEventService service(BrandConfig::current().applicationId());
    return service;
}

PowerEventService::PowerEventService(QString applicationId)
    : m_channel(applicationId + QStringLiteral("/power_events"))
{
}

PowerEventService::~PowerEventService()
{
    if (m_started)
        stop();
}

void PowerEventService::start(Callback callback)
{
    // Stored before the handler is installed, so that the first event already finds it.
    m_callback = std::move(callback);
    m_started = true;
    m_channel.setMethodCallHandler(
        [this](const QString& method, const QVariant& argument) { return handle(method, argument); });
    appLogger().info(QStringLiteral("Power event service started"));
}

void PowerEventService::stop()
{
    m_callback = {};
    m_started = false;
    m_channel.setMethodCallHandler({});
}

QCoro::Task<QVariant> PowerEventService::handle(QString method, QVariant argument)
{
    if (method != QLatin1String("handlePowerEvent"))
        co_return QVariant();
    if (argument.typeId() != QMetaType::QString) {
        appLogger().warning(QStringLiteral("Power event ignored: invalid payload ") + describe(argument));
        co_return QVariant();
    }
    const QString name = argument.toString();
    PowerEvent event;
    if (name == QLatin1String("suspend")) {
        event = PowerEvent::suspend;
    } else if (name == QLatin1String("resume")) {
        event = PowerEvent::resume;
    } else {
        appLogger().warning(QStringLiteral("Power event ignored: unknown event \"") + name + QLatin1Char('"'));
        co_return QVariant();
    }
    appLogger().info(QStringLiteral("Power event received: ") + name);
    // A copy: the shell may stop the service (and drop its callback) while this one runs.
    const Callback callback = m_callback;
    if (callback) {
        // This coroutine finishes only after the callback's task has, so whoever awaits it knows
        // that the callback is done.
        QCoro::Task<> run = callback(event);
        co_await run;
    }
    co_return QVariant();
}

} // namespace tarvo

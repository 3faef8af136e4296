/*
 * Keeps a list of notices in memory and mirrors it as one JSON array in the preferences. The
 * constructor loads the stored list; after that each add() changes the memory list, rewrites the
 * whole array and then signals the new list. Reading is strict about the required keys and the
 * time, and lenient about type, read flag and metadata. The names written for the types are part
 * of the stored format.
 */
#include "core/services/notification_center_service.h"

#include "core/logging/app_logger.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <array>
#include <stdexcept>

namespace tarvo {

namespace {

// Used in both directions, for writing and for reading. A new type needs a row here and a larger
// array size; without a row it is saved with an empty name and comes back as downloadComplete.
// Renaming a text has the same effect on notices already stored under the old one.
constexpr std::array<std::pair<AppNotificationType, const char*>, 12> kTypeNames{{
    {AppNotificationType::downloadStarted, "downloadStarted"},
    {AppNotificationType::downloadComplete, "downloadComplete"},
    {AppNotificationType::downloadFailed, "downloadFailed"},
    {AppNotificationType::ytdlpUpdateCompleted, "ytdlpUpdateCompleted"},
    {AppNotificationType::ytdlpUpdateFailed, "ytdlpUpdateFailed"},
    {AppNotificationType::ffmpegUpdateCompleted, "ffmpegUpdateCompleted"},
    {AppNotificationType::ffmpegUpdateFailed, "ffmpegUpdateFailed"},
    {AppNotificationType::qualityFallbackApplied, "qualityFallbackApplied"},
    {AppNotificationType::ticketReply, "ticketReply"},
    {AppNotificationType::youtubeNewVideo, "youtubeNewVideo"},
    {AppNotificationType::followingNewUpload, "followingNewUpload"},
    {AppNotificationType::appUpdateNotApplied, "appUpdateNotApplied"},
}};

// Local time without offset, milliseconds, or microseconds when they are not zero (Qt keeps
// milliseconds only, so three digits).
QString isoLocal(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace

QString appNotificationTypeName(AppNotificationType type)
{
    for (const auto& [value, name] : kTypeNames)
        if (value == type)
            return QString::fromLatin1(name);
    return {};
}

AppNotificationType appNotificationTypeFromName(const QString& name)
{
    for (const auto& [value, text] : kTypeNames)
        if (name == QLatin1String(text))
            return value;
    return AppNotificationType::downloadComplete;
}

OrderedJson AppNotification::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("id"), OrderedJson::string(id));
    json.insert(QStringLiteral("type"), OrderedJson::string(appNotificationTypeName(type)));
    json.insert(QStringLiteral("title"), OrderedJson::string(title));
    json.insert(QStringLiteral("body"), OrderedJson::string(body));
    json.insert(QStringLiteral("timestamp"), OrderedJson::string(isoLocal(timestamp)));
    json.insert(QStringLiteral("isRead"), OrderedJson::boolean(isRead));
    // Absent metadata leaves the key out, while an empty map is written as an empty object, so the
    // two stay distinct after reading back.
    if (metadata) {
        OrderedJson meta = OrderedJson::object();
        for (auto it = metadata->begin(); it != metadata->end(); ++it)
            meta.insert(it.key(), OrderedJson::string(it.value()));
        json.insert(QStringLiteral("metadata"), std::move(meta));
    }
    return json;
}

AppNotification AppNotification::fromJson(const QJsonObject& json)
{
    // Only presence as a string is checked, so an empty title or body is accepted. The type is not
    // required: when missing it reads as an empty name and becomes downloadComplete.
    for (const char* key : {"id", "title", "body", "timestamp"})
        if (!json.value(QLatin1String(key)).isString())
            throw std::invalid_argument(std::string("missing ") + key);
    AppNotification n;
    n.id = json.value(QStringLiteral("id")).toString();
    n.type = appNotificationTypeFromName(json.value(QStringLiteral("type")).toString());
    n.title = json.value(QStringLiteral("title")).toString();
    n.body = json.value(QStringLiteral("body")).toString();
    QString stamp = json.value(QStringLiteral("timestamp")).toString();
    // Six fraction digits (microseconds) are read to the millisecond.
    static const QRegularExpression micro(QStringLiteral("(\\.\\d{3})\\d{3}$"));
    // For example "10:20:30.123456" becomes "10:20:30.123". The pattern wants exactly six digits
    // at the end, so a stamp written by isoLocal(), with three, passes unchanged.
    stamp.replace(micro, QStringLiteral("\\1"));
    // A stamp without an offset is read as local time, which matches what isoLocal() writes.
    n.timestamp = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    if (!n.timestamp.isValid())
        throw std::invalid_argument("bad timestamp");
    n.isRead = json.value(QStringLiteral("isRead")).toBool(false);
    if (json.value(QStringLiteral("metadata")).isObject()) {
        QMap<QString, QString> meta;
        const QJsonObject object = json.value(QStringLiteral("metadata")).toObject();
        // A value that is not a string becomes an empty string; its key is kept.
        for (auto it = object.begin(); it != object.end(); ++it)
            meta.insert(it.key(), it.value().toString());
        n.metadata = meta;
    }
    return n;
}

NotificationCenterService::NotificationCenterService(std::shared_ptr<PreferencesStore> preferences, QObject* parent)
    : QObject(parent), m_preferences(std::move(preferences))
{
    load();
}

void NotificationCenterService::load()
{
    const auto text = m_preferences->getString(QString::fromLatin1(kPreferenceKey));
    // Nothing stored yet, as on a first run: the list stays empty and no warning is logged.
    if (!text)
        return;
    try {
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
        if (!document.isArray())
            throw std::invalid_argument("not a list");
        // Entries gather in a local list and replace the member only after the last one has been
        // read. One bad entry therefore rejects the whole list: with 20 notices of which the 7th
        // lacks a title, the centre starts with none, not with six.
        QList<AppNotification> list;
        for (const QJsonValue& element : document.array()) {
            if (!element.isObject())
                throw std::invalid_argument("an entry is not an object");
            list << AppNotification::fromJson(element.toObject());
        }
        m_list = list;
    } catch (const std::exception& e) {
        // The unreadable text itself stays in the preferences until the next save() overwrites it.
        appLogger().warning(QStringLiteral("Notification centre data unreadable; starting empty"), QString::fromUtf8(e.what()));
        m_list.clear();
    }
}

void NotificationCenterService::save()
{
    OrderedJson array = OrderedJson::array();
    for (const AppNotification& n : std::as_const(m_list))
        array.append(n.toJson());
    // A failed write is only logged; the list in memory keeps the change and the next save()
    // writes it again in full.
    if (!m_preferences->setString(QString::fromLatin1(kPreferenceKey), array.toCompactString()))
        appLogger().warning(QStringLiteral("Notification centre could not be saved"), m_preferences->lastError());
}

void NotificationCenterService::add(AppNotificationType type, const QString& title, const QString& body,
                                    const std::optional<QString>& id, const std::optional<QMap<QString, QString>>& metadata)
{
    AppNotification n;
    n.id = id.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    n.type = type;
    n.title = title;
    n.body = body;
    n.timestamp = QDateTime::currentDateTime();
    n.isRead = false;
    n.metadata = metadata;
    // Has to come before the prepend, or the new notice would be removed along with the old ones
    // of the same id. Without a given id the fresh UUID has nothing to replace.
    if (id)
        m_list.removeIf([&](const AppNotification& existing) { return existing.id == *id; });
    m_list.prepend(n);
    // The newest is in front, so trimming from the back drops the oldest: adding to a full list of
    // 50 makes 51 and removes one.
    while (m_list.size() > kMaxEntries)
        m_list.removeLast();
    // Saved before the signal, so a slot that calls add() again starts from a list already
    // written. The signal is sent even when saving failed.
    save();
    Q_EMIT changed(m_list);
}

// Creating the service reads the stored list at once, so the preferences provider has to be usable
// by the first read of this one.
const Provider<NotificationCenterService> notificationCenterServiceProvider{
    [](ProviderRef& ref) { return std::make_shared<NotificationCenterService>(ref.readShared(sharedPreferencesProvider)); },
    "notificationCenterServiceProvider"};

} // namespace tarvo

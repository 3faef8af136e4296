#include "core/storage/preferences_store.h"

#include "core/logging/app_logger.h"
#include "core/storage/app_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace tarvo {

namespace {

constexpr int kFormatVersion = 1;
constexpr qint64 kMaxExactJsonInt = (qint64(1) << 53);

const char* typeName(PreferencesStore::Type type)
{
    switch (type) {
    case PreferencesStore::Type::boolean: return "bool";
    case PreferencesStore::Type::integer: return "int";
    case PreferencesStore::Type::real: return "double";
    case PreferencesStore::Type::string: return "string";
    case PreferencesStore::Type::stringList: return "stringList";
    case PreferencesStore::Type::none: break;
    }
    return "none";
}

std::mutex g_instanceMutex;
std::shared_ptr<PreferencesStore> g_instance;

} // namespace

PreferencesStore::PreferencesStore(QString filePath) : m_filePath(std::move(filePath))
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

std::shared_ptr<PreferencesStore> PreferencesStore::instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = std::make_shared<PreferencesStore>(defaultFilePath());
    return g_instance;
}

QString PreferencesStore::defaultFilePath()
{
    return QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("preferences.json"));
}

void PreferencesStore::resetInstanceForTesting()
{
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

QString PreferencesStore::lastError() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

bool PreferencesStore::loadLocked()
{
    m_values.clear();
    m_unreadable = false;
    QFile file(m_filePath);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        // Writing now would replace settings we could not even read: refuse writes until a reload works.
        m_unreadable = true;
        m_lastError = QStringLiteral("Cannot read preferences file: ") + file.errorString();
        appLogger().warning(QStringLiteral("[Preferences] ") + m_lastError);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (!doc.isObject() || !doc.object().value(QStringLiteral("values")).isObject()) {
        // Keep the unreadable file beside the new one rather than losing it on the next write.
        // A name of its own: a second bad file within the same second must not stay in place and
        // be overwritten by the next write.
        const QString stem = m_filePath + QStringLiteral(".corrupt-") +
                             QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        QString backup = stem;
        for (int n = 1; QFileInfo::exists(backup); ++n)
            backup = stem + QLatin1Char('-') + QString::number(n);
        QFile::rename(m_filePath, backup);
        m_lastError = QStringLiteral("Preferences file could not be read (%1); kept as %2")
                          .arg(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                            : QStringLiteral("unexpected layout"),
                               QFileInfo(backup).fileName());
        appLogger().warning(QStringLiteral("[Preferences] ") + m_lastError);
        return false;
    }
    const QJsonObject values = doc.object().value(QStringLiteral("values")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QString type = entry.value(QStringLiteral("type")).toString();
        const QJsonValue v = entry.value(QStringLiteral("value"));
        Value value;
        if (type == QLatin1String("bool") && v.isBool()) {
            value = {Type::boolean, v.toBool()};
        } else if (type == QLatin1String("int") && (v.isDouble() || v.isString())) {
            bool ok = true;
            const qint64 n = v.isString() ? v.toString().toLongLong(&ok) : qint64(v.toDouble());
            if (!ok)
                continue;
            value = {Type::integer, n};
        } else if (type == QLatin1String("double") && (v.isDouble() || v.isString())) {
            double d = v.toDouble();
            if (v.isString()) {
                const QString s = v.toString();
                if (s == QLatin1String("nan"))
                    d = std::nan("");
                else if (s == QLatin1String("inf"))
                    d = INFINITY;
                else if (s == QLatin1String("-inf"))
                    d = -INFINITY;
                else
                    continue; // not a number this store wrote
            }
            value = {Type::real, d};
        } else if (type == QLatin1String("string") && v.isString()) {
            value = {Type::string, v.toString()};
        } else if (type == QLatin1String("stringList") && v.isArray()) {
            QStringList list;
            for (const QJsonValue& item : v.toArray())
                list << item.toString();
            value = {Type::stringList, list};
        } else {
            appLogger().warning(QStringLiteral("[Preferences] skipped an entry of unknown type (key length %1)")
                                    .arg(it.key().size()));
            continue;
        }
        m_values.insert(it.key(), value);
    }
    return true;
}

bool PreferencesStore::writeLocked(const QMap<QString, Value>& values)
{
    if (m_unreadable) {
        m_lastError = QStringLiteral("Preferences file could not be read; not overwriting it");
        appLogger().warning(QStringLiteral("[Preferences] ") + m_lastError);
        return false;
    }
    QJsonObject out;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QJsonObject entry{{QStringLiteral("type"), QLatin1String(typeName(it->type))}};
        const QVariant& v = it->value;
        switch (it->type) {
        case Type::boolean: entry.insert(QStringLiteral("value"), v.toBool()); break;
        case Type::integer: {
            const qint64 n = v.toLongLong();
            // Beyond 2^53 a JSON number loses digits, so the value goes as text (no llabs: it
            // overflows for the smallest qint64).
            const bool exact = n > -kMaxExactJsonInt && n < kMaxExactJsonInt;
            entry.insert(QStringLiteral("value"), exact ? QJsonValue(double(n)) : QJsonValue(QString::number(n)));
            break;
        }
        case Type::real: {
            const double d = v.toDouble();
            if (std::isnan(d))
                entry.insert(QStringLiteral("value"), QStringLiteral("nan"));
            else if (std::isinf(d))
                entry.insert(QStringLiteral("value"), d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
            else
                entry.insert(QStringLiteral("value"), d);
            break;
        }
        case Type::string: entry.insert(QStringLiteral("value"), v.toString()); break;
        case Type::stringList: entry.insert(QStringLiteral("value"), QJsonArray::fromStringList(v.toStringList())); break;
        case Type::none: continue;
        }
        out.insert(it.key(), entry);
    }
    const QJsonObject root{{QStringLiteral("version"), kFormatVersion}, {QStringLiteral("values"), out}};

    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit()) {
        m_lastError = QStringLiteral("Cannot write preferences file: ") + file.errorString();
        appLogger().warning(QStringLiteral("[Preferences] ") + m_lastError);
        return false;
    }
    QFile::setPermissions(m_filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_lastError.clear();
    return true;
}

bool PreferencesStore::put(const QString& key, std::optional<Value> value)
{
    QMutexLocker lock(&m_mutex);
    QMap<QString, Value>& target = m_pending ? *m_pending : m_values;
    QMap<QString, Value> next = target;
    if (value)
        next.insert(key, *value);
    else
        next.remove(key);
    if (m_pending) {
        *m_pending = std::move(next);
        return true;
    }
    if (next == m_values)
        return true;
    if (!writeLocked(next))
        return false;
    m_values = std::move(next);
    return true;
}

bool PreferencesStore::batch(const std::function<void(PreferencesStore&)>& changes)
{
    {
        QMutexLocker lock(&m_mutex);
        m_pending = m_values;
    }
    changes(*this);
    QMutexLocker lock(&m_mutex);
    QMap<QString, Value> next = std::move(*m_pending);
    m_pending.reset();
    if (next == m_values)
        return true;
    if (!writeLocked(next))
        return false;
    m_values = std::move(next);
    return true;
}

bool PreferencesStore::reload()
{
    QMutexLocker lock(&m_mutex);
    return loadLocked();
}

bool PreferencesStore::setBool(const QString& key, bool value) { return put(key, Value{Type::boolean, value}); }
bool PreferencesStore::setInt(const QString& key, qint64 value) { return put(key, Value{Type::integer, value}); }
bool PreferencesStore::setDouble(const QString& key, double value) { return put(key, Value{Type::real, value}); }
bool PreferencesStore::setString(const QString& key, const QString& value) { return put(key, Value{Type::string, value}); }
bool PreferencesStore::setStringList(const QString& key, const QStringList& value)
{
    return put(key, Value{Type::stringList, value});
}
bool PreferencesStore::remove(const QString& key) { return put(key, std::nullopt); }

bool PreferencesStore::clear()
{
    QMutexLocker lock(&m_mutex);
    if (m_pending) {
        m_pending->clear();
        return true;
    }
    if (!writeLocked({}))
        return false;
    m_values.clear();
    return true;
}

PreferencesStore::Type PreferencesStore::typeOf(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QMap<QString, Value>& source = m_pending ? *m_pending : m_values;
    auto it = source.constFind(key);
    return it == source.cend() ? Type::none : it->type;
}

QVariant PreferencesStore::get(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const QMap<QString, Value>& source = m_pending ? *m_pending : m_values;
    auto it = source.constFind(key);
    return it == source.cend() ? QVariant() : it->value;
}

bool PreferencesStore::containsKey(const QString& key) const { return typeOf(key) != Type::none; }

QStringList PreferencesStore::keys() const
{
    QMutexLocker lock(&m_mutex);
    return (m_pending ? *m_pending : m_values).keys();
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const
{
    if (typeOf(key) != Type::boolean) return std::nullopt;
    return get(key).toBool();
}
std::optional<qint64> PreferencesStore::getInt(const QString& key) const
{
    if (typeOf(key) != Type::integer) return std::nullopt;
    return get(key).toLongLong();
}
std::optional<double> PreferencesStore::getDouble(const QString& key) const
{
    if (typeOf(key) != Type::real) return std::nullopt;
    return get(key).toDouble();
}
std::optional<QString> PreferencesStore::getString(const QString& key) const
{
    if (typeOf(key) != Type::string) return std::nullopt;
    return get(key).toString();
}
std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const
{
    if (typeOf(key) != Type::stringList) return std::nullopt;
    return get(key).toStringList();
}

} // namespace tarvo

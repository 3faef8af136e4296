#include "features/downloads/domain/entities/json_fields.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QVariant>

#include <limits>

namespace tarvo {

bool isJsonInteger(const QJsonValue& value)
{
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

bool JsonFieldReader::isAbsent(const QString& key) const
{
    const QJsonValue v = m_object.value(key);
    return v.isUndefined() || v.isNull();
}

std::optional<QString> JsonFieldReader::optText(const QString& key)
{
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        fail();
        return std::nullopt;
    }
    return v.toString();
}

std::optional<qint64> JsonFieldReader::optInteger(const QString& key)
{
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!isJsonInteger(v)) {
        fail();
        return std::nullopt;
    }
    return v.toInteger();
}

std::optional<int> JsonFieldReader::optInt(const QString& key)
{
    const auto v = optInteger(key);
    if (!v)
        return std::nullopt;
    if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
        fail();
        return std::nullopt;
    }
    return int(*v);
}

std::optional<double> JsonFieldReader::optNumber(const QString& key)
{
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble()) {
        fail();
        return std::nullopt;
    }
    return v.toDouble();
}

std::optional<bool> JsonFieldReader::optBoolean(const QString& key)
{
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isBool()) {
        fail();
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<QJsonArray> JsonFieldReader::optArray(const QString& key)
{
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isArray()) {
        fail();
        return std::nullopt;
    }
    return v.toArray();
}

std::optional<QJsonObject> JsonFieldReader::optObject(const QString& key)
{
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isObject()) {
        fail();
        return std::nullopt;
    }
    return v.toObject();
}

std::optional<QDateTime> JsonFieldReader::optDateTime(const QString& key)
{
    const auto text = optText(key);
    if (!text)
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        fail();
        return std::nullopt;
    }
    return parsed;
}

QJsonArray jsonStringArray(const QStringList& list)
{
    QJsonArray array;
    for (const QString& s : list)
        array.append(s);
    return array;
}

namespace {
// The compact text of one JSON value (QJsonDocument encodes only arrays and objects).
QByteArray encodeValue(const QJsonValue& value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}
} // namespace

OrderedJsonObject& OrderedJsonObject::insert(const QString& key, const QJsonValue& value)
{
    m_members.append({key, value});
    return *this;
}

QString OrderedJsonObject::toJsonString() const
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            out += ',';
        out += encodeValue(m_members[i].first);
        out += ':';
        out += encodeValue(m_members[i].second);
    }
    out += '}';
    return QString::fromUtf8(out);
}

QJsonObject OrderedJsonObject::toObject() const
{
    QJsonObject object;
    for (const auto& [key, value] : m_members)
        object.insert(key, value);
    return object;
}

QString isoDateTime(const QDateTime& value)
{
    return value.toString(Qt::ISODateWithMs);
}

QJsonValue jsonDateTimeOrNull(const std::optional<QDateTime>& value)
{
    return value ? QJsonValue(isoDateTime(*value)) : QJsonValue(QJsonValue::Null);
}

} // namespace tarvo

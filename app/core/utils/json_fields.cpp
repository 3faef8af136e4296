#include "core/utils/json_fields.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QVariant>

#include <limits>

namespace tarvo {

bool isJsonInteger(const QJsonValue& value)
{
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

std::optional<QJsonObject> parseJsonObject(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

void readField(JsonFieldReader& r, const QString& key, QString& out)
{
    if (auto v = r.optText(key))
        out = *v;
}
void readField(JsonFieldReader& r, const QString& key, qint64& out)
{
    if (auto v = r.optInteger(key))
        out = *v;
}
void readField(JsonFieldReader& r, const QString& key, int& out)
{
    if (auto v = r.optInt(key))
        out = *v;
}
void readField(JsonFieldReader& r, const QString& key, bool& out)
{
    if (auto v = r.optBoolean(key))
        out = *v;
}
void readField(JsonFieldReader& r, const QString& key, QDateTime& out)
{
    if (auto v = r.optDateTime(key))
        out = *v;
}
void readField(JsonFieldReader& r, const QString& key, std::optional<QString>& out) { out = r.optText(key); }
void readField(JsonFieldReader& r, const QString& key, std::optional<qint64>& out) { out = r.optInteger(key); }
void readField(JsonFieldReader& r, const QString& key, std::optional<int>& out) { out = r.optInt(key); }
void readField(JsonFieldReader& r, const QString& key, std::optional<QDateTime>& out) { out = r.optDateTime(key); }

QJsonValue toJsonValue(const QDateTime& v) { return isoDateTime(v); }

bool JsonFieldReader::isAbsent(const QString& key) const
{
    const QJsonValue v = m_object.value(key);
    return v.isUndefined() || v.isNull();
}

std::optional<QJsonValue> JsonFieldReader::typed(const QString& key, bool (*isType)(const QJsonValue&))
{
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!isType(v)) {
        fail();
        return std::nullopt;
    }
    return v;
}

std::optional<QString> JsonFieldReader::optText(const QString& key)
{
    const auto v = typed(key, [](const QJsonValue& x) { return x.isString(); });
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

std::optional<qint64> JsonFieldReader::optInteger(const QString& key)
{
    const auto v = typed(key, &isJsonInteger);
    return v ? std::optional<qint64>(v->toInteger()) : std::nullopt;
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
    const auto v = typed(key, [](const QJsonValue& x) { return x.isDouble(); });
    return v ? std::optional<double>(v->toDouble()) : std::nullopt;
}

std::optional<int> JsonFieldReader::optTruncatedInt(const QString& key)
{
    const auto v = optNumber(key);
    if (!v)
        return std::nullopt;
    if (!(*v > double(std::numeric_limits<int>::min()) - 1 && *v < double(std::numeric_limits<int>::max()) + 1)) {
        fail();
        return std::nullopt;
    }
    return int(*v);
}

std::optional<bool> JsonFieldReader::optBoolean(const QString& key)
{
    const auto v = typed(key, [](const QJsonValue& x) { return x.isBool(); });
    return v ? std::optional<bool>(v->toBool()) : std::nullopt;
}

std::optional<QJsonArray> JsonFieldReader::optArray(const QString& key)
{
    const auto v = typed(key, [](const QJsonValue& x) { return x.isArray(); });
    return v ? std::optional<QJsonArray>(v->toArray()) : std::nullopt;
}

std::optional<QJsonObject> JsonFieldReader::optObject(const QString& key)
{
    const auto v = typed(key, [](const QJsonValue& x) { return x.isObject(); });
    return v ? std::optional<QJsonObject>(v->toObject()) : std::nullopt;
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
    for (const auto& [key, value] : std::as_const(m_members))
        object.insert(key, value);
    return object;
}

QString isoDateTime(const QDateTime& value)
{
    return value.toString(Qt::ISODateWithMs);
}

} // namespace tarvo

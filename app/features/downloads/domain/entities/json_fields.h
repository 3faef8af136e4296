#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// Typed reads of JSON object members for the stored forms of the download records. A missing or
// null member is "absent"; a present member of the wrong JSON type marks the whole read failed, so
// that a record is never partly filled from a damaged text.
class JsonFieldReader {
public:
    explicit JsonFieldReader(const QJsonObject& object) : m_object(object) {}

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    bool isAbsent(const QString& key) const;
    QJsonValue value(const QString& key) const { return m_object.value(key); }

    std::optional<QString> optText(const QString& key);
    QString text(const QString& key, const QString& fallback = {}) { return optText(key).value_or(fallback); }
    // Integral JSON numbers only; a fraction fails the read.
    std::optional<qint64> optInteger(const QString& key);
    qint64 integer(const QString& key, qint64 fallback) { return optInteger(key).value_or(fallback); }
    // As optInteger, and a value outside the range of int fails the read.
    std::optional<int> optInt(const QString& key);
    // Any JSON number.
    std::optional<double> optNumber(const QString& key);
    double number(const QString& key, double fallback) { return optNumber(key).value_or(fallback); }
    std::optional<bool> optBoolean(const QString& key);
    bool boolean(const QString& key, bool fallback) { return optBoolean(key).value_or(fallback); }
    // An array member; absent gives none.
    std::optional<QJsonArray> optArray(const QString& key);
    std::optional<QJsonObject> optObject(const QString& key);
    // An ISO 8601 date-time text; absent gives none, an unparsable text fails the read.
    std::optional<QDateTime> optDateTime(const QString& key);

private:
    QJsonObject m_object;
    bool m_ok = true;
};

// Whether a JSON value holds an integral number (as opposed to a fraction).
bool isJsonInteger(const QJsonValue& value);

// Helpers for writing: an absent optional becomes JSON null.
template <class T>
QJsonValue jsonOrNull(const std::optional<T>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
QJsonArray jsonStringArray(const QStringList& list);

// A JSON object that keeps its members in insertion order when written as text (QJsonObject sorts
// them), for stored texts whose member order is part of the format.
class OrderedJsonObject {
public:
    OrderedJsonObject& insert(const QString& key, const QJsonValue& value);
    QString toJsonString() const;
    QJsonObject toObject() const;

private:
    QList<std::pair<QString, QJsonValue>> m_members;
};

// The extended ISO 8601 form with milliseconds; "Z" only for UTC values.
QString isoDateTime(const QDateTime& value);
QJsonValue jsonDateTimeOrNull(const std::optional<QDateTime>& value);

} // namespace tarvo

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
    // A number cut toward zero to an int; one that no int holds fails the read.
    std::optional<int> optTruncatedInt(const QString& key);
    double number(const QString& key, double fallback) { return optNumber(key).value_or(fallback); }
    std::optional<bool> optBoolean(const QString& key);
    bool boolean(const QString& key, bool fallback) { return optBoolean(key).value_or(fallback); }
    // An array member; absent gives none.
    std::optional<QJsonArray> optArray(const QString& key);
    std::optional<QJsonObject> optObject(const QString& key);
    // An ISO 8601 date-time text; absent gives none, an unparsable text fails the read.
    std::optional<QDateTime> optDateTime(const QString& key);

private:
    // The member when present and of the right type; absent gives none, a wrong type fails.
    std::optional<QJsonValue> typed(const QString& key, bool (*isType)(const QJsonValue&));

    QJsonObject m_object;
    bool m_ok = true;
};

// Whether a JSON value holds an integral number (as opposed to a fraction).
bool isJsonInteger(const QJsonValue& value);

// The JSON object a stored text holds; none for an absent or empty text, bad JSON or another value.
std::optional<QJsonObject> parseJsonObject(const std::optional<QString>& text);

// Reads one member into a field of a record. Absent members keep the field's current value
// (its default) for plain fields and clear optional ones; wrong types fail the reader.
void readField(JsonFieldReader& r, const QString& key, QString& out);
void readField(JsonFieldReader& r, const QString& key, qint64& out);
void readField(JsonFieldReader& r, const QString& key, int& out);
void readField(JsonFieldReader& r, const QString& key, bool& out);
void readField(JsonFieldReader& r, const QString& key, QDateTime& out);
void readField(JsonFieldReader& r, const QString& key, std::optional<QString>& out);
void readField(JsonFieldReader& r, const QString& key, std::optional<qint64>& out);
void readField(JsonFieldReader& r, const QString& key, std::optional<int>& out);
void readField(JsonFieldReader& r, const QString& key, std::optional<QDateTime>& out);

QJsonArray jsonStringArray(const QStringList& list);

// The written forms of field values; an absent optional is JSON null, times are ISO 8601.
inline QJsonValue toJsonValue(const QString& v) { return v; }
inline QJsonValue toJsonValue(qint64 v) { return v; }
inline QJsonValue toJsonValue(int v) { return v; }
inline QJsonValue toJsonValue(bool v) { return v; }
inline QJsonValue toJsonValue(double v) { return v; }
inline QJsonValue toJsonValue(const QStringList& v) { return jsonStringArray(v); }
QJsonValue toJsonValue(const QDateTime& v);
template <class T>
QJsonValue toJsonValue(const std::optional<T>& v)
{
    return v ? toJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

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

} // namespace tarvo

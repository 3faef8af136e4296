#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarvo {

// A JSON value whose objects keep their members in insertion order, and whose numbers stay
// integers or reals as written. QJsonObject sorts its keys and loses "2.0" against "2"; stored
// texts that serve as equality keys, or whose maps carry meaning in their order, need both kept.
class OrderedJson {
public:
    enum class Type { null, boolean, integer, real, string, array, object };

    OrderedJson() = default;
    static OrderedJson boolean(bool value);
    static OrderedJson integer(qint64 value);
    static OrderedJson real(double value);
    static OrderedJson string(QString value);
    static OrderedJson array();
    static OrderedJson object();
    static OrderedJson stringArray(const QStringList& values);

    // Parses a whole text; throws FormatException on anything that is not one JSON value.
    static OrderedJson parse(const QString& text);
    // Compact text without white space; reals always carry a point or an exponent ("2.0").
    QString toCompactString() const;

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::null; }
    bool isObject() const { return m_type == Type::object; }
    bool isArray() const { return m_type == Type::array; }
    bool isString() const { return m_type == Type::string; }
    bool isBool() const { return m_type == Type::boolean; }
    bool isInteger() const { return m_type == Type::integer; }
    bool isNumber() const { return m_type == Type::integer || m_type == Type::real; }

    bool toBool() const { return m_bool; }
    qint64 toInteger() const { return m_integer; }
    // Any number as a real.
    double toReal() const { return m_type == Type::integer ? double(m_integer) : m_real; }
    const QString& toText() const { return m_text; }

    // Arrays.
    int size() const { return int(m_values.size()); }
    const OrderedJson& at(int index) const { return m_values[size_t(index)]; }
    void append(OrderedJson value);

    // Objects: members in order; insert replaces a present key in its place, else appends.
    const QStringList& keys() const { return m_keys; }
    const OrderedJson* find(const QString& key) const;
    void insert(const QString& key, OrderedJson value);

    bool operator==(const OrderedJson& other) const;

private:
    void write(QString& out) const;

    Type m_type = Type::null;
    bool m_bool = false;
    qint64 m_integer = 0;
    double m_real = 0;
    QString m_text;
    QStringList m_keys;
    std::vector<OrderedJson> m_values; // array elements, or the values of m_keys
};

} // namespace tarvo
